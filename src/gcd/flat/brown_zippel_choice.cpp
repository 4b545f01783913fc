// GCDs of flat polynomials over a finite field: the choice between Brown's
// and Zippel's method, the contents and leading coefficients Zippel's needs,
// and the proof of a candidate by degree bounds and exact division.
//
// The proof. For each variable x_i, the univariate GCD of the images of A
// and B at a point of the other variables that keeps both degrees in x_i
// bounds the degree in x_i of gcd(A, B) from above. A candidate G that
// divides A and B divides gcd(A, B); when its degree in every variable
// reaches the bound, the quotient gcd(A, B) / G has degree 0 in every
// variable: G is the GCD (up to a constant, and both are monic).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/interrupts.h"
#include "core/thresholds.h"
#include "gcd/flat/flat_gcd_impl.h"
#include "gcd/flat_gcd.h"

namespace tavrin::flat {

namespace {

bool is_constant(const MPoly& p) { return p.size() == 1 && p.key[0] == 0; }

// Terms below which a GCD not to be proven still looks for the bound 0 first.
constexpr std::size_t small_gcd_terms = 2000;

MPoly one_poly() {
  MPoly p;
  p.push(0, 1);
  return p;
}

template <class F>
void make_monic(const F& f, MPoly* p) {
  if (p->empty() || p->coef[0] == 1) return;
  const elem i = f.inv(p->coef[0]);
  for (elem& c : p->coef) c = f.mul(c, i);
}

template <class F>
elem random_nonzero(const F& f, Rng& rng) {
  for (;;) {
    const elem x = f.element(rng.next() % f.size());
    if (x != 0) return x;
  }
}

// The terms lo .. hi - 1 of a polynomial: its coefficient of x0^e.
struct Slice0 {
  std::int32_t e;
  std::size_t lo, hi;
  std::size_t size() const { return hi - lo; }
};

// The slices of p by the powers of variable 0, highest power first.
std::vector<Slice0> slices0(const Layout& lay, const MPoly& p) {
  std::vector<Slice0> out;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const std::int32_t e = lay.exponent(p.key[i], 0);
    if (out.empty() || out.back().e != e) out.push_back({e, i, i});
    out.back().hi = i + 1;
  }
  return out;
}

// The slice of p's highest power of variable 0 (p not zero).
Slice0 top_slice0(const Layout& lay, const MPoly& p) {
  const std::int32_t e = lay.exponent(p.key[0], 0);
  std::size_t hi = 1;
  while (hi < p.size() && lay.exponent(p.key[hi], 0) == e) ++hi;
  return {e, 0, hi};
}

// The coefficient of a slice of p (keys with variable 0's field 0).
MPoly coefficient0(const Layout& lay, const MPoly& p, const Slice0& s) {
  MPoly c;
  c.key.reserve(s.size());
  c.coef.assign(p.coef.begin() + static_cast<std::ptrdiff_t>(s.lo),
                p.coef.begin() + static_cast<std::ptrdiff_t>(s.hi));
  for (std::size_t i = s.lo; i < s.hi; ++i) c.key.push_back(lay.without(p.key[i], 0));
  return c;
}

// The monic GCD of p's coefficients in variable 0 (not proven), from the
// smallest on: the others are read only while it is not 1.
template <class F>
engine_status content0(const F& f, const Layout& lay, const MPoly& p, const std::vector<Slice0>& c,
                       Rng& rng, MPoly* g) {
  std::vector<std::size_t> idx(c.size());
  for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
  std::sort(idx.begin(), idx.end(),
            [&c](std::size_t a, std::size_t b) { return c[a].size() < c[b].size(); });
  *g = coefficient0(lay, p, c[idx[0]]);
  make_monic(f, g);
  for (std::size_t j = 1; j < idx.size() && !is_constant(*g); ++j) {
    MPoly t;
    const engine_status st = field_gcd(f, lay, *g, coefficient0(lay, p, c[idx[j]]), rng, &t, false);
    if (st != engine_status::done) return st;
    *g = std::move(t);
  }
  return engine_status::done;
}

// The primitive part of p in variable 0, p divided by its content g
// (coefficient by coefficient): p itself when g is 1, else the quotient in
// *store; nil when a division is not exact.
template <class F>
const MPoly* divide_content0(const F& f, const Layout& lay, const MPoly& p,
                             const std::vector<Slice0>& c, const MPoly& g, MPoly* store) {
  if (is_constant(g)) return &p;  // a monic constant: 1
  store->clear();
  MPoly q;
  for (const Slice0& s : c) {
    if (!mpoly_divides(f, lay, coefficient0(lay, p, s), g, &q)) return nullptr;
    for (std::size_t i = 0; i < q.size(); ++i)
      store->push(q.key[i] + static_cast<std::uint64_t>(s.e) * lay.unit(0), q.coef[i]);
  }
  return store;
}

// p in the variable order `order` (see reorder): p itself when that is
// its own, else the reordered terms in *store.
const MPoly& in_order(const Layout& lay, const MPoly& p, const std::vector<int>& order,
                      MPoly* store) {
  for (std::size_t j = 0; j < order.size(); ++j)
    if (order[j] != static_cast<int>(j)) return *store = reorder(lay, p, order);
  return p;
}

// The candidate of Zippel's method: A and B in the order of the plan (the
// main variable first), their contents in it, gamma, H, and G = cont pp(H).
// bounds: the degree bounds of gcd(A0, B0) when known (else nil), which
// bound those of the primitive parts' GCD.
template <class F>
engine_status sparse_candidate(const F& f, const Layout& lay, const MPoly& A0, const MPoly& B0,
                               Rng& rng, MPoly* G, ZippelPlan& plan,
                               const std::vector<std::int32_t>* bounds) {
  MPoly a_order, b_order;
  const MPoly& A = in_order(lay, A0, plan.order, &a_order);
  const MPoly& B = in_order(lay, B0, plan.order, &b_order);
  std::vector<std::int32_t> ordered;
  if (bounds != nullptr)
    for (const int v : plan.order) ordered.push_back((*bounds)[static_cast<std::size_t>(v)]);
  const std::vector<Slice0> ca = slices0(lay, A), cb = slices0(lay, B);
  MPoly conta, contb, cg, qa, qb;
  engine_status st = content0(f, lay, A, ca, rng, &conta);
  if (st != engine_status::done) return st;
  st = content0(f, lay, B, cb, rng, &contb);
  if (st != engine_status::done) return st;
  const MPoly* pa = divide_content0(f, lay, A, ca, conta, &qa);
  const MPoly* pb = divide_content0(f, lay, B, cb, contb, &qb);
  if (pa == nullptr || pb == nullptr) return engine_status::failed;
  if (is_constant(conta) || is_constant(contb)) {
    cg = one_poly();
  } else {
    st = field_gcd(f, lay, conta, contb, rng, &cg, false);
    if (st != engine_status::done) return st;
  }
  MPoly h;
  if (lay.exponent(pa->key[0], 0) == 0 || lay.exponent(pb->key[0], 0) == 0) {
    h = one_poly();  // a primitive part free of the main variable is a constant
  } else {
    MPoly gamma;
    st = field_gcd(f, lay, coefficient0(lay, *pa, top_slice0(lay, *pa)),
                   coefficient0(lay, *pb, top_slice0(lay, *pb)), rng, &gamma, false);
    if (st != engine_status::done) return st;
    st = zippel_core(f, lay, *pa, *pb, gamma, rng, plan.skeleton.empty() ? nullptr : &plan.skeleton,
                     &h, bounds != nullptr ? &ordered : nullptr);
    if (st != engine_status::done) return st;
    plan.skeleton = h.key;
    const std::vector<Slice0> ch = slices0(lay, h);
    MPoly conth, qh;
    st = content0(f, lay, h, ch, rng, &conth);
    if (st != engine_status::done) return st;
    const MPoly* ph = divide_content0(f, lay, h, ch, conth, &qh);
    if (ph == nullptr) return engine_status::failed;
    if (ph != &h) h = std::move(qh);
  }
  MPoly g;
  if (is_constant(cg)) {
    g = std::move(h);
  } else {
    mpoly_mul(f, lay, cg, h, &g);
  }
  std::vector<int> back(plan.order.size());
  for (std::size_t j = 0; j < back.size(); ++j)
    back[static_cast<std::size_t>(plan.order[j])] = static_cast<int>(j);
  *G = reorder(lay, g, back);
  make_monic(f, G);
  return engine_status::done;
}

// The number of terms of the leading coefficient of p in variable v.
std::size_t lc_terms(const Layout& lay, const MPoly& p, int v) {
  std::int32_t d = -1;
  std::size_t n = 0;
  for (std::uint64_t key : p.key) {
    const std::int32_t e = lay.exponent(key, v);
    if (e > d) {
      d = e;
      n = 0;
    }
    if (e == d) ++n;
  }
  return n;
}

}  // namespace

bool choose_plan(const Layout& lay, const MPoly& A, const MPoly& B, ZippelPlan* p) {
  const std::vector<std::int32_t> da = degrees_of(lay, A), db = degrees_of(lay, B);
  p->sparse = flat_gcd_choice == flat_gcd_method::sparse ||
              (flat_gcd_choice == flat_gcd_method::automatic &&
               !dense_preferred(lay, A.size(), B.size(), da, db, p->brown_points));
  // the main variable: in both, with the fewest terms in the leading coefficients
  int main = -1;
  std::size_t best = 0;
  for (int v = 0; v < lay.nvars; ++v) {
    if (da[static_cast<std::size_t>(v)] == 0 || db[static_cast<std::size_t>(v)] == 0) continue;
    const std::size_t t = lc_terms(lay, A, v) + lc_terms(lay, B, v);
    if (main < 0 || t < best) {
      main = v;
      best = t;
    }
  }
  if (main < 0) return false;
  p->order.push_back(main);
  for (int v = 0; v < lay.nvars; ++v)
    if (v != main) p->order.push_back(v);
  return true;
}

namespace {

template <class F>
engine_status candidate(const F& f, const Layout& lay, const MPoly& A, const MPoly& B, Rng& rng,
                        MPoly* G, ZippelPlan* plan, const std::vector<std::int32_t>* bounds) {
  ZippelPlan local;
  ZippelPlan& p = plan != nullptr ? *plan : local;
  if (p.order.empty() && !choose_plan(lay, A, B, &p)) {
    // No variable in both: gcd(A, B) = gcd(content of A in one of its variables, B).
    const std::vector<std::int32_t> da = degrees_of(lay, A);
    int main = -1;
    for (int v = 0; v < lay.nvars && main < 0; ++v)
      if (da[static_cast<std::size_t>(v)] > 0) main = v;
    std::vector<int> order{main};
    for (int v = 0; v < lay.nvars; ++v)
      if (v != main) order.push_back(v);
    const MPoly a = reorder(lay, A, order);
    MPoly c;
    const engine_status st = content0(f, lay, a, slices0(lay, a), rng, &c);
    if (st != engine_status::done) return st;
    std::vector<int> back(order.size());
    for (std::size_t j = 0; j < back.size(); ++j)
      back[static_cast<std::size_t>(order[j])] = static_cast<int>(j);
    return field_gcd(f, lay, reorder(lay, c, back), B, rng, G, false);
  }
  if (!p.sparse) {
    const engine_status st = brown_gcd(f, lay, A, B, lay.nvars, rng, G, nullptr, nullptr, bounds);
    if (st == engine_status::done) ++gcd_tally().dense;
    return st;
  }
  const engine_status st = sparse_candidate(f, lay, A, B, rng, G, p, bounds);
  if (st == engine_status::done) ++gcd_tally().sparse;
  return st;
}

}  // namespace

bool dense_preferred(const Layout& lay, std::size_t terms_a, std::size_t terms_b,
                     const std::vector<std::int32_t>& da, const std::vector<std::int32_t>& db,
                     double brown_points) {
  if (lay.nvars <= 2) return true;
  // Brown: one univariate GCD for each point of the box of the other
  // variables' degrees (a GCD's degree plus two points each), or of the
  // caller's count, each with the evaluations and interpolations of every
  // level above it. Zippel: for each interpolated variable as many images,
  // each one pass over the terms of both operands and t geometric passes
  // (vectorised, a quarter of a term each) with a GCD at each; t is the
  // GCD's terms (estimated as the square root of the smaller operand's)
  // over the cells of the images: the powers of variable 0, or of the
  // variables 0 and 1 when the images are in both (zippel_plane_terms).
  const double d0 = std::max(da[0], db[0]) + 1.0, d1 = std::max(da[1], db[1]) + 1.0;
  double points = 1;
  for (int l = 1; l < lay.nvars; ++l)
    points *= std::min(da[static_cast<std::size_t>(l)], db[static_cast<std::size_t>(l)]) + 2.0;
  if (brown_points >= 0) points = brown_points;
  const double brown = points * (d0 * d0 + 200.0 * (lay.nvars - 1));
  const double terms = static_cast<double>(terms_a + terms_b);
  const bool plane = terms >= static_cast<double>(zippel_plane_terms);
  const double cells = plane ? d0 * d1 : d0, gcd = plane ? d0 * d0 * d1 : d0 * d0;
  const double t =
      std::max(1.0, std::sqrt(static_cast<double>(std::min(terms_a, terms_b))) / cells);
  double images = 0;
  for (int l = plane ? 2 : 1; l < lay.nvars; ++l)
    images += std::min(da[static_cast<std::size_t>(l)], db[static_cast<std::size_t>(l)]) + 2.0;
  const double zippel = images * (terms + t * (terms / 4 + gcd));
  return brown <= zippel * flat_dense_ratio;
}

namespace {

// The variable that order moves to the front, the others keeping their
// order behind it; -1 when order is not of that form.
int moved_to_front(const std::vector<int>& order) {
  if (order.empty()) return -1;
  const int m = order[0];
  for (std::size_t j = 1; j < order.size(); ++j)
    if (order[j] != static_cast<int>(j) - (static_cast<int>(j) <= m ? 1 : 0)) return -1;
  return m;
}

// reorder when variable m (order[0]) moves to the front: terms of equal
// exponent in m keep their order (their keys compare as before without m's
// field), so a counting sort by that exponent, highest first, sorts them
// (unless the exponents spread far wider than the terms).
template <class C>
Poly<C> reorder_front(const Layout& lay, const Poly<C>& p, const std::vector<int>& order) {
  const int m = order[0];
  // the fields of the variables before m (one field lower in the new key) and after it
  const std::uint64_t before = m == 0 ? 0 : ~((std::uint64_t{1} << (lay.shift(m - 1))) - 1);
  const std::uint64_t after = (std::uint64_t{1} << lay.shift(m)) - 1;
  std::int32_t top = 0;
  for (std::uint64_t key : p.key) top = std::max(top, lay.exponent(key, m));
  if (static_cast<std::size_t>(top) > 4 * p.size() + 64) return reorder_sorted(lay, p, order);
  std::vector<std::size_t> start(static_cast<std::size_t>(top) + 1, 0);
  for (std::uint64_t key : p.key) ++start[static_cast<std::size_t>(lay.exponent(key, m))];
  std::size_t at = 0;
  for (std::size_t e = start.size(); e-- > 0;) {
    const std::size_t count = start[e];
    start[e] = at;
    at += count;
  }
  Poly<C> out;
  out.key.resize(p.size());
  out.coef.resize(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) {
    const std::uint64_t key = p.key[i];
    const auto e = static_cast<std::uint64_t>(lay.exponent(key, m));
    const std::size_t to = start[e]++;
    out.key[to] = e * lay.unit(0) + ((key & before) >> lay.width) + (key & after);
    out.coef[to] = p.coef[i];
  }
  return out;
}

}  // namespace

template <class C>
Poly<C> reorder(const Layout& lay, const Poly<C>& p, const std::vector<int>& order) {
  bool same = true;
  for (std::size_t j = 0; j < order.size(); ++j) same = same && order[j] == static_cast<int>(j);
  if (same) return p;
  if (moved_to_front(order) >= 0) return reorder_front(lay, p, order);
  return reorder_sorted(lay, p, order);
}

template <class C>
Poly<C> reorder_sorted(const Layout& lay, const Poly<C>& p, const std::vector<int>& order) {
  std::vector<std::pair<std::uint64_t, C>> t(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) {
    std::uint64_t k = 0;
    for (int j = 0; j < lay.nvars; ++j)
      k += static_cast<std::uint64_t>(lay.exponent(p.key[i], order[static_cast<std::size_t>(j)])) *
           lay.unit(j);
    t[i] = {k, p.coef[i]};
  }
  std::sort(t.begin(), t.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  Poly<C> out;
  for (const auto& [k, c] : t) out.push(k, c);
  return out;
}

template <class F>
bool degree_bounds(const F& f, const Layout& lay, const MPoly& A, const MPoly& B, Rng& rng,
                   std::vector<std::int32_t>* bounds) {
  const std::vector<std::int32_t> da = degrees_of(lay, A), db = degrees_of(lay, B);
  const auto n = static_cast<std::size_t>(lay.nvars);
  bounds->assign(n, 0);
  std::vector<bool> open(n);
  for (std::size_t i = 0; i < n; ++i) open[i] = da[i] > 0 && db[i] > 0;
  std::vector<std::vector<elem>> pw(n), ipw(n);
  // the images in every open variable at one point of the others, summed in
  // one pass over the terms lo .. hi - 1: a term's value at the point over
  // its own variable's power. The products of the values of the first
  // variables (pre) carry over from the term before (the keys sorted, the
  // first exponents often the same).
  auto images_of = [&](const MPoly& p, const std::vector<std::int32_t>& d, std::size_t lo,
                       std::size_t hi) {
    std::vector<std::vector<elem>> u(n);
    for (std::size_t i = 0; i < n; ++i)
      if (open[i]) u[i].assign(static_cast<std::size_t>(d[i]) + 1, 0);
    std::vector<elem> pre(n + 1);
    std::vector<std::int32_t> e(n), last(n, -1);
    pre[0] = 1;
    for (std::size_t t = lo; t < hi; ++t) {
      if (((t - lo) & 0xFFFF) == 0) check_interrupt();  // each piece, and large ones on the way
      std::size_t from = n;
      for (std::size_t l = 0; l < n; ++l) {
        e[l] = lay.exponent(p.key[t], static_cast<int>(l));
        if (from == n && e[l] != last[l]) from = l;
      }
      for (std::size_t l = from; l < n; ++l) {
        pre[l + 1] = f.mul(pre[l], pw[l][static_cast<std::size_t>(e[l])]);
        last[l] = e[l];
      }
      const elem all = f.mul(p.coef[t], pre[n]);
      for (std::size_t i = 0; i < n; ++i)
        if (open[i]) {
          elem& x = u[i][static_cast<std::size_t>(e[i])];
          x = f.add(x, f.mul(all, ipw[i][static_cast<std::size_t>(e[i])]));
        }
    }
    return u;
  };
  // a large operand's pieces on the pool, their sums added up
  auto images = [&](const MPoly& p, const std::vector<std::int32_t>& d) {
    const std::size_t pieces = pieces_for(p.size());
    std::vector<std::vector<std::vector<elem>>> part(pieces);
    run_pieces(pieces, p.size(), [&](std::size_t t, std::size_t lo, std::size_t hi) {
      part[t] = images_of(p, d, lo, hi);
    });
    for (std::size_t t = 1; t < pieces; ++t)
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < part[t][i].size(); ++k)
          part[0][i][k] = f.add(part[0][i][k], part[t][i][k]);
    return std::move(part[0]);
  };
  for (int tries = 0; tries < 16; ++tries) {
    if (std::none_of(open.begin(), open.end(), [](bool o) { return o; })) return true;
    for (std::size_t l = 0; l < n; ++l) {
      pw[l].assign(static_cast<std::size_t>(std::max(da[l], db[l])) + 1, 1);
      ipw[l].assign(pw[l].size(), 1);
      const elem x = random_nonzero(f, rng), ix = f.inv(x);
      for (std::size_t k = 1; k < pw[l].size(); ++k) {
        pw[l][k] = f.mul(pw[l][k - 1], x);
        ipw[l][k] = f.mul(ipw[l][k - 1], ix);
      }
    }
    auto ua = images(A, da), ub = images(B, db);
    for (std::size_t i = 0; i < n; ++i) {
      if (!open[i]) continue;
      Dense<F>::trim(ua[i]);
      Dense<F>::trim(ub[i]);
      // a point where a leading coefficient vanishes bounds nothing
      if (static_cast<std::int32_t>(ua[i].size()) != da[i] + 1 ||
          static_cast<std::int32_t>(ub[i].size()) != db[i] + 1)
        continue;
      (*bounds)[i] = static_cast<std::int32_t>(Dense<F>::gcd(f, ua[i], ub[i]).size()) - 1;
      open[i] = false;
    }
  }
  return std::none_of(open.begin(), open.end(), [](bool o) { return o; });
}

template <class F>
engine_status field_gcd(const F& f, const Layout& lay, const MPoly& A, const MPoly& B, Rng& rng,
                        MPoly* G, bool verify, ZippelPlan* plan, Cofactors* cof,
                        const std::vector<std::int32_t>* known) {
  if (cof != nullptr) cof->found = false;
  if (A.empty() || B.empty()) {
    *G = A.empty() ? B : A;
    make_monic(f, G);
    return engine_status::done;
  }
  if (is_constant(A) || is_constant(B)) {
    *G = one_poly();
    return engine_status::done;
  }
  if (A.size() == 1 || B.size() == 1) {
    // a monomial: the least exponents of the two
    const MPoly& m = A.size() == 1 ? A : B;
    const MPoly& o = A.size() == 1 ? B : A;
    std::uint64_t key = 0;
    for (int v = 0; v < lay.nvars; ++v) {
      std::int32_t e = lay.exponent(m.key[0], v);
      for (std::size_t i = 0; i < o.size() && e > 0; ++i)
        e = std::min(e, lay.exponent(o.key[i], v));
      key += static_cast<std::uint64_t>(e) * lay.unit(v);
    }
    G->clear();
    G->push(key, 1);
    return engine_status::done;
  }
  std::vector<std::int32_t> bounds;
  // the bounds prove a GCD 1 at once; small problems look for that first
  if (known != nullptr) {
    bounds = *known;
  } else if (verify || A.size() + B.size() <= small_gcd_terms) {
    if (!degree_bounds(f, lay, A, B, rng, &bounds)) return engine_status::failed;
    if (std::all_of(bounds.begin(), bounds.end(), [](std::int32_t b) { return b == 0; })) {
      *G = one_poly();
      return engine_status::done;
    }
  }
  for (int attempt = 0; attempt < 4; ++attempt) {
    const engine_status st =
        candidate(f, lay, A, B, rng, G, plan, bounds.empty() ? nullptr : &bounds);
    if (st == engine_status::out_of_points) return st;
    if (st != engine_status::done) {
      if (plan != nullptr) *plan = ZippelPlan();
      continue;
    }
    if (!verify) return st;
    if (degrees_of(lay, *G) != bounds) continue;
    const MPoly& small = A.size() <= B.size() ? A : B;
    const MPoly& large = A.size() <= B.size() ? B : A;
    MPoly qs, ql;
    if (mpoly_divides(f, lay, small, *G, &qs) && mpoly_divides(f, lay, large, *G, &ql)) {
      if (cof != nullptr) {
        cof->found = true;
        cof->a = std::move(A.size() <= B.size() ? qs : ql);
        cof->b = std::move(A.size() <= B.size() ? ql : qs);
      }
      return st;
    }
  }
  return engine_status::failed;
}

template MPoly reorder<elem>(const Layout&, const MPoly&, const std::vector<int>&);
template MPoly reorder_sorted<elem>(const Layout&, const MPoly&, const std::vector<int>&);
template engine_status field_gcd<PrimeField>(const PrimeField&, const Layout&, const MPoly&,
                                             const MPoly&, Rng&, MPoly*, bool, ZippelPlan*,
                                             Cofactors*, const std::vector<std::int32_t>*);
template engine_status field_gcd<LogField>(const LogField&, const Layout&, const MPoly&,
                                           const MPoly&, Rng&, MPoly*, bool, ZippelPlan*,
                                           Cofactors*, const std::vector<std::int32_t>*);
template bool degree_bounds<PrimeField>(const PrimeField&, const Layout&, const MPoly&,
                                        const MPoly&, Rng&, std::vector<std::int32_t>*);
template bool degree_bounds<LogField>(const LogField&, const Layout&, const MPoly&, const MPoly&,
                                      Rng&, std::vector<std::int32_t>*);

}  // namespace tavrin::flat

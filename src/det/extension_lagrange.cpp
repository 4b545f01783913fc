// The modular interpolation over an extension field, for a prime modulus
// with fewer elements than the points a degree needs (see lagrange_impl.h).
//
// GF(p^k) is built as GF(p)[X] / f, f monic of degree k with X of order
// p^k - 1 (so f is irreducible and X generates the multiplicative group).
// An element is its discrete logarithm to the base X, 0 .. p^k - 2, and
// p^k - 1 stands for zero: a product is a sum of logarithms, a sum goes
// through Zech's table, zech[d] = log(1 + X^d). The tables have p^k
// entries; k is the least with p^k above every degree bound + 1, so they
// stay small (64 or 81 elements for degree 50 modulo 2 or 3).
//
// The points are X^0, X^1, ...; one variable a level as in mod_det, but a
// bound on the total degree decides how many points each coefficient needs
// (SimplexDet), so the determinants taken are about the monomials of that
// total degree rather than the box of the degrees in each variable.
//
// The same interpolation serves a field relation of the bottom variable,
// GF(p)[t]/(f) of p^d elements (relation_field_det): k is then a multiple
// of d, t maps to a root theta of f in GF(p^k), and the answer's
// coefficients, which lie in the subfield of p^d elements, map back to
// polynomials in t of degree below d. Where those tables would have more
// than 2^16 elements (GF(101^3), and GF(32003^2), too large for any) the
// field is computed in itself (CodeRing, an element the code c0 + c1 p +
// ... of c0 + c1 t + ...), at the elements of codes 0, 1, ...
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "core/interrupts.h"
#include "core/ring.h"
#include "core/thresholds.h"
#include "numbers/word_field.h"
#include "numbers/word_mod.h"
#include "dense/dense_extension.h"
#include "poly/field_relations.h"
#include "matrix/image_tasks.h"
#include "det/lagrange_impl.h"
#include "det/lagrange_ring.h"

namespace tavrin::lagrange {

namespace {

// The most elements of an extension field the route builds.
constexpr std::uint32_t ext_field_most = std::uint32_t{1} << 20;
// The most elements of the tables of a field relation's extension when the
// field itself would do (its tables cost 0.3 s at 2^20 elements).
constexpr std::uint32_t cheap_tables = std::uint32_t{1} << 16;

struct ExtRing {
  std::uint32_t order = 1;                      // p^k - 1, also the logarithm of zero
  std::uint32_t half = 0;                       // log(-1)
  std::vector<std::uint32_t> zech, power, log;  // power: X^i as base-p digits; log: its inverse

  std::uint32_t zero() const { return order; }
  std::uint32_t one() const { return 0; }
  bool is_zero(std::uint32_t a) const { return a == order; }
  std::uint32_t mul(std::uint32_t a, std::uint32_t b) const {
    if (a == order || b == order) return order;
    const std::uint32_t s = a + b;
    return s >= order ? s - order : s;
  }
  std::uint32_t add(std::uint32_t a, std::uint32_t b) const {
    if (a == order) return b;
    if (b == order) return a;
    const std::uint32_t z = zech[b >= a ? b - a : b + order - a];
    if (z == order) return order;
    const std::uint32_t s = a + z;
    return s >= order ? s - order : s;
  }
  std::uint32_t neg(std::uint32_t a) const {
    if (a == order) return order;
    const std::uint32_t s = a + half;
    return s >= order ? s - order : s;
  }
  std::uint32_t sub(std::uint32_t a, std::uint32_t b) const { return add(a, neg(b)); }
  std::uint32_t inv(std::uint32_t a) const { return a == 0 ? 0 : order - a; }
  // The point j: X^j.
  std::uint32_t point(std::int64_t j) const { return static_cast<std::uint32_t>(j); }
  // y^e for y not zero.
  std::uint32_t pow(std::uint32_t y, std::int64_t e) const {
    return static_cast<std::uint32_t>((std::uint64_t{y} * static_cast<std::uint64_t>(e)) % order);
  }
};

// GF(p^k) of q = p^k elements: tries the monic f of degree k in turn until X
// has order q - 1 modulo f.
ExtRing make_field(std::uint32_t p, std::uint32_t k, std::uint32_t q) {
  ExtRing f;
  f.order = q - 1;
  f.half = p == 2 ? 0 : (q - 1) / 2;
  f.power.assign(q, 0);
  f.log.assign(q, 0);
  std::vector<std::uint32_t> digits(k), low(k);
  for (std::uint32_t code = 1; code < q; ++code) {
    // The low coefficients of f, from the digits of code (constant term not 0).
    if (code % p == 0) continue;
    check_interrupt();
    for (std::uint32_t i = 0, c = code; i < k; ++i, c /= p) low[i] = c % p;
    std::fill(digits.begin(), digits.end(), 0);
    digits[0] = 1;
    bool primitive = true;
    for (std::uint32_t i = 0; i < q - 1 && primitive; ++i) {
      std::uint32_t v = 0;
      for (std::uint32_t j = k; j-- > 0;) v = v * p + digits[j];
      if (i > 0 && v == 1) primitive = false;
      f.power[i] = v;
      // digits := X * digits mod f.
      const std::uint32_t top = digits[k - 1];
      for (std::uint32_t j = k - 1; j > 0; --j)
        digits[j] = (digits[j - 1] + (p - top) * low[j]) % p;
      digits[0] = ((p - top) * low[0]) % p;
    }
    bool back_to_one = digits[0] == 1;
    for (std::uint32_t j = 1; j < k; ++j) back_to_one = back_to_one && digits[j] == 0;
    if (!primitive || !back_to_one) continue;
    for (std::uint32_t i = 0; i < q - 1; ++i) f.log[f.power[i]] = i;
    f.zech.assign(q, f.order);
    for (std::uint32_t d = 0; d < q - 1; ++d) {
      const std::uint32_t v = f.power[d];
      const std::uint32_t w = v - v % p + (v % p + 1) % p;  // 1 + X^d
      f.zech[d] = w == 0 ? f.order : f.log[w];
    }
    return f;
  }
  f.order = 0;  // not reached: primitive polynomials exist for every k
  return f;
}

// The determinant of the m x m matrix a (column by column; destroyed) by
// Gaussian elimination in the field r.
template <class R>
std::uint32_t ext_determinant(const R& r, std::vector<std::uint32_t>& a, std::int32_t m) {
  const auto n = static_cast<std::size_t>(m);
  std::uint32_t det = r.one();
  for (std::size_t k = 0; k < n; ++k) {
    if (k % 64 == 63) check_interrupt();
    std::uint32_t* col = a.data() + k * n;
    std::size_t piv = k;
    while (piv < n && r.is_zero(col[piv])) ++piv;
    if (piv == n) return r.zero();
    if (piv != k) {
      for (std::size_t j = k; j < n; ++j) std::swap(a[j * n + k], a[j * n + piv]);
      det = r.neg(det);
    }
    det = r.mul(det, col[k]);
    const std::uint32_t pinv = r.inv(col[k]);
    // Multipliers -a[i][k] / a[k][k] in place of column k.
    for (std::size_t i = k + 1; i < n; ++i) col[i] = r.neg(r.mul(col[i], pinv));
    for (std::size_t j = k + 1; j < n; ++j) {
      std::uint32_t* cj = a.data() + j * n;
      const std::uint32_t top = cj[k];
      if (r.is_zero(top)) continue;
      for (std::size_t i = k + 1; i < n; ++i)
        if (!r.is_zero(col[i])) cj[i] = r.add(cj[i], r.mul(col[i], top));
    }
  }
  return det;
}

// A polynomial in the variables not yet evaluated: exponent vector (nv
// wide, 0 for the evaluated variables) -> non-zero element.
using Terms = std::map<std::vector<std::int32_t>, std::uint32_t>;

std::int64_t total_degree(const std::vector<std::int32_t>& e) {
  std::int64_t t = 0;
  for (std::int32_t x : e) t += x;
  return t;
}

// The determinant of a matrix whose determinant has total degree at most
// top, one variable a level: with the determinant written as sum r(rest) *
// d_r(v), d_r has degree at most top - deg r, so d_r is known after that
// many + 1 points, and at later points its value is passed down as known
// and the level below looks for a polynomial of lower total degree only.
// The points are r.point(0), r.point(1), ...
//
// Which points each level takes follows from the degrees alone, never from
// the values: the images (one determinant at each tuple of points, a leaf)
// are taken first, as tasks of the pool, each on the field r (read only)
// and the matrix (read only) alone; the levels then read them in their
// order. So every thread count takes the same images and gives the same
// answer.
template <class R>
class SimplexDet {
 public:
  SimplexDet(const R& r, std::int32_t m, std::int32_t nv, std::vector<std::int32_t> vars,
             std::vector<std::int64_t> bounds)
      : r_(r),
        m_(m),
        nv_(nv),
        vars_(std::move(vars)),
        bounds_(std::move(bounds)),
        origin_(static_cast<std::size_t>(nv), 0) {}

  // out := det(a), whose total degree in vars_ is at most top (and its
  // degree in each variable at most its bound).
  // reads: lagrange_last (its points counted, on the caller)
  void run(const std::vector<Flat<std::uint32_t>>& a, std::int64_t top, Terms& out) {
    leaves_.clear();
    count_ = 0;
    std::vector<std::int32_t> tuple(vars_.size());
    list_leaves(0, top, tuple);
    take_images(a);
    next_ = 0;
    interpolate_level(0, top, Terms{}, out);
  }

 private:
  // Leaves a task takes at most, in consecutive runs of the list; a run
  // evaluates a level again only where its point changes.
  static constexpr std::size_t leaf_tasks = 64;

  // The tuples of points of the levels [level ..) whose sum is at most
  // top, after the points of the levels above in tuple: appended to
  // leaves_ in the order the levels take them.
  void list_leaves(std::size_t level, std::int64_t top, std::vector<std::int32_t>& tuple) {
    if (level == vars_.size()) {
      leaves_.insert(leaves_.end(), tuple.begin(), tuple.end());
      ++count_;
      return;
    }
    const std::int64_t b = std::min(bounds_[static_cast<std::size_t>(vars_[level])], top);
    for (std::int64_t j = 0; j <= b; ++j) {
      tuple[level] = static_cast<std::int32_t>(j);
      list_leaves(level + 1, top - j, tuple);
    }
  }

  // dets_[i] := det(a) at leaf i, the leaves in runs as tasks.
  void take_images(const std::vector<Flat<std::uint32_t>>& a) {
    dets_.assign(count_, r_.zero());
    Plan top_plan;
    if (!vars_.empty()) top_plan = make_plan(a, nv_, vars_[0]);
    std::size_t terms = 0;
    for (const auto& e : a) terms += e.c.size();
    const std::size_t tasks = std::min(count_, leaf_tasks);
    const double side = m_;
    const double steps = (side * side * side / 3 + static_cast<double>(terms)) *
                         static_cast<double>(count_) / static_cast<double>(tasks);
    run_images(tasks, steps, [&](std::size_t k) {
      take_run(a, top_plan, count_ * k / tasks, count_ * (k + 1) / tasks);
    });
  }

  // The leaves [first, last): the matrix of each level at the leaf's
  // points above it, kept while those points stay; the last level's
  // entries evaluated into the cells when they are in its variable alone.
  void take_run(const std::vector<Flat<std::uint32_t>>& a, const Plan& top_plan, std::size_t first,
                std::size_t last) {
    const std::size_t levels = vars_.size();
    // at[l]: a at the points of the levels above l (at[0] unused: a), and
    // its plan in the variable of level l; the first `ready` hold.
    std::vector<std::vector<Flat<std::uint32_t>>> at(levels + 1);
    std::vector<Plan> plans(levels);
    const auto matrix = [&](std::size_t l) -> const std::vector<Flat<std::uint32_t>>& {
      return l == 0 ? a : at[l];
    };
    const auto plan = [&](std::size_t l) -> const Plan& { return l == 0 ? top_plan : plans[l]; };
    std::vector<std::uint32_t> powers, scratch, cells(a.size());
    std::size_t ready = 1;
    for (std::size_t i = first; i < last; ++i) {
      check_interrupt();
      const std::int32_t* tuple = leaves_.data() + i * levels;
      if (i > first) {
        const std::int32_t* before = tuple - levels;
        std::size_t same = 0;
        while (same < levels && tuple[same] == before[same]) ++same;
        ready = std::min(ready, same + 1);
      }
      for (std::size_t l = ready; l < levels; ++l) {
        evaluate(r_, matrix(l - 1), plan(l - 1), nv_, r_.point(tuple[l - 1]), powers, scratch,
                 at[l]);
        plans[l] = make_plan(at[l], nv_, vars_[l]);
      }
      ready = levels;
      if (levels > 0 && plan(levels - 1).numbers_after) {
        const std::vector<Flat<std::uint32_t>>& b = matrix(levels - 1);
        const Plan& pl = plan(levels - 1);
        const std::uint32_t y = r_.point(tuple[levels - 1]);
        powers.assign(static_cast<std::size_t>(pl.max_power) + 1, r_.one());
        for (std::size_t k = 1; k < powers.size(); ++k) powers[k] = r_.mul(powers[k - 1], y);
        for (std::size_t e = 0; e < b.size(); ++e) {
          std::uint32_t sum = r_.zero();
          for (std::size_t t = pl.term_start[e], k = 0; t < pl.term_start[e + 1]; ++t, ++k)
            sum = r_.add(sum, r_.mul(b[e].c[k], powers[static_cast<std::size_t>(pl.power[t])]));
          cells[e] = sum;
        }
      } else {
        if (levels > 0)
          evaluate(r_, matrix(levels - 1), plan(levels - 1), nv_, r_.point(tuple[levels - 1]),
                   powers, scratch, at[levels]);
        const std::vector<Flat<std::uint32_t>>& b = matrix(levels);
        for (std::size_t e = 0; e < b.size(); ++e)
          cells[e] = b[e].c.empty() ? r_.zero() : b[e].c[0];
      }
      dets_[i] = ext_determinant(r_, cells, m_);
    }
  }

  // out := det - known over the levels [level ..), whose total degree is
  // at most top, from the images from next_ on.
  void interpolate_level(std::size_t level, std::int64_t top, const Terms& known, Terms& out) {
    out.clear();
    if (level == vars_.size()) {
      ++lagrange_last.points;
      std::uint32_t d = dets_[next_++];
      if (!known.empty()) d = r_.sub(d, known.begin()->second);
      if (!r_.is_zero(d)) out.emplace(origin_, d);
      return;
    }
    const auto v = static_cast<std::size_t>(vars_[level]);
    const std::int64_t b = std::min(bounds_[v], top);
    // The coefficient (a polynomial in variable v) of each monomial of the
    // other variables: its values at the points so far, or, once it has
    // all it needs, its coefficients from degree 0 up.
    std::map<std::vector<std::int32_t>, std::vector<std::uint32_t>> values, found;
    Terms here, part;
    for (std::int64_t j = 0; j <= b; ++j) {
      check_interrupt();
      const std::uint32_t y = r_.point(j);
      // What is known at the point: the caller's part and the coefficients
      // found.
      here.clear();
      for (const auto& [e, c] : known) {
        std::vector<std::int32_t> rest = e;
        const std::uint32_t yp = power_of(y, rest[v]);
        rest[v] = 0;
        add_to(here, rest, r_.mul(c, yp));
      }
      for (const auto& [e, coefs] : found) add_to(here, e, horner(coefs, y));
      interpolate_level(level + 1, top - j, here, part);
      for (auto& [e, c] : part) values[e].resize(static_cast<std::size_t>(j), r_.zero());
      for (auto& [e, vals] : values) {
        const auto it = part.find(e);
        vals.resize(static_cast<std::size_t>(j), r_.zero());
        vals.push_back(it == part.end() ? r_.zero() : it->second);
      }
      // Every coefficient whose degree is at most j is now determined.
      for (auto it = values.begin(); it != values.end();) {
        if (j < b && top - total_degree(it->first) > j) {
          ++it;
          continue;
        }
        found.emplace(it->first, interpolate_prefix(std::move(it->second)));
        it = values.erase(it);
      }
    }
    for (const auto& [e, coefs] : found)
      for (std::size_t d = 0; d < coefs.size(); ++d) {
        if (r_.is_zero(coefs[d])) continue;
        std::vector<std::int32_t> x = e;
        x[v] = static_cast<std::int32_t>(d);
        out.emplace(std::move(x), coefs[d]);
      }
  }

  std::uint32_t power_of(std::uint32_t y, std::int32_t e) const {
    return e == 0 ? r_.one() : r_.pow(y, e);
  }
  void add_to(Terms& t, const std::vector<std::int32_t>& e, std::uint32_t c) const {
    if (r_.is_zero(c)) return;
    auto [it, fresh] = t.emplace(e, c);
    if (fresh) return;
    it->second = r_.add(it->second, c);
    if (r_.is_zero(it->second)) t.erase(it);
  }
  std::uint32_t horner(const std::vector<std::uint32_t>& coefs, std::uint32_t y) const {
    std::uint32_t s = r_.zero();
    for (std::size_t d = coefs.size(); d-- > 0;) s = r_.add(r_.mul(s, y), coefs[d]);
    return s;
  }
  // The coefficients of the polynomial of degree < n taking the n values
  // at the points 0 .. n - 1, by Newton's divided differences.
  std::vector<std::uint32_t> interpolate_prefix(std::vector<std::uint32_t> c) const {
    const std::size_t n = c.size();
    for (std::size_t j = 1; j < n; ++j)
      for (std::size_t i = n - 1; i >= j; --i) {
        const std::uint32_t xi = r_.point(static_cast<std::int64_t>(i)),
                            xk = r_.point(static_cast<std::int64_t>(i - j));
        c[i] = r_.mul(r_.sub(c[i], c[i - 1]), r_.inv(r_.sub(xi, xk)));
      }
    std::vector<std::uint32_t> coefs(n, r_.zero());
    for (std::size_t i = n; i-- > 0;) {
      // coefs := coefs * (Y - point i) + c[i]
      const std::uint32_t xi = r_.point(static_cast<std::int64_t>(i));
      for (std::size_t k = n - 1; k > 0; --k) coefs[k] = r_.sub(coefs[k - 1], r_.mul(xi, coefs[k]));
      coefs[0] = r_.add(r_.neg(r_.mul(xi, coefs[0])), c[i]);
    }
    while (!coefs.empty() && r_.is_zero(coefs.back())) coefs.pop_back();
    return coefs;
  }

  const R& r_;
  std::int32_t m_, nv_;
  std::vector<std::int32_t> vars_;
  std::vector<std::int64_t> bounds_;
  std::vector<std::int32_t> origin_;
  std::vector<std::int32_t> leaves_;  // the leaves' points, vars_.size() a leaf
  std::size_t count_ = 0;             // the leaves
  std::vector<std::uint32_t> dets_;   // the image at each leaf
  std::size_t next_ = 0;              // the next image the levels read
};

// The variables among the first `used` that occur in a, the degree bounds
// in each of them and in all of them together (max-plus over the
// permutations), and the widest of the bounds (at least 1).
struct DegreeShape {
  std::vector<std::int64_t> bounds;
  std::vector<std::int32_t> vars;
  std::int64_t widest = 1;
  std::int64_t top = 0;
};

DegreeShape shape_of(const std::vector<Flat<std::uint32_t>>& a, std::int32_t m, std::int32_t nv,
                     std::int32_t used) {
  DegreeShape s;
  s.bounds.assign(static_cast<std::size_t>(nv), 0);
  std::vector<std::int64_t> D(a.size());
  auto bound_of = [&](auto&& degree) {
    for (std::int32_t c = 0; c < m; ++c)
      for (std::int32_t r = 0; r < m; ++r)
        D[static_cast<std::size_t>(r * m + c)] = degree(a[static_cast<std::size_t>(c * m + r)]);
    return compute_degree(D.data(), m);
  };
  for (std::int32_t v = 0; v < used; ++v) {
    s.bounds[static_cast<std::size_t>(v)] =
        bound_of([v](const Flat<std::uint32_t>& e) { return e.degree_in(v); });
    bool occurs = false;
    for (const auto& e : a) occurs = occurs || (!e.c.empty() && e.degree_in(v) > 0);
    if (occurs) s.vars.push_back(v);
    s.widest = std::max(s.widest, s.bounds[static_cast<std::size_t>(v)]);
  }
  s.top = bound_of([used](const Flat<std::uint32_t>& e) {
    std::int64_t d = e.c.empty() ? lagrange_zero_entry : 0;
    for (std::size_t t = 0; t < e.c.size(); ++t) {
      std::int64_t sum = 0;
      for (std::int32_t k = 0; k < used; ++k) sum += e.exp(t)[k];
      d = std::max(d, sum);
    }
    return d;
  });
  return s;
}

// The least k, a multiple of step, with p^k above widest + 1 (*q := p^k);
// false when that field has more than ext_field_most elements.
bool least_field(std::uint32_t p, std::uint32_t step, std::int64_t widest, std::uint32_t* k,
                 std::uint32_t* q) {
  std::uint64_t size = 1;
  std::uint32_t e = 0;
  do {
    for (std::uint32_t i = 0; i < step; ++i) {
      size *= p;
      if (size > ext_field_most) return false;
    }
    e += step;
  } while (size <= static_cast<std::uint64_t>(widest) + 1);
  *k = e;
  *q = static_cast<std::uint32_t>(size);
  return true;
}

// The field GF(p)[t]/(f), f monic of degree d, inside the field r of p^k
// elements (d | k): t is a root theta of f, and the subfield's elements
// are 0 and the powers of the generator whose logarithms are multiples of
// step = (p^k - 1) / (p^d - 1).
struct Subfield {
  std::uint32_t theta = 0;  // log(theta)
  std::uint32_t step = 1;
  std::vector<std::uint32_t> code;  // log / step -> c0 + c1 p + ... of c0 + c1 t + ...
  std::uint32_t power(const ExtRing& r, std::int64_t e) const {
    return static_cast<std::uint32_t>((std::uint64_t{theta} * static_cast<std::uint64_t>(e)) %
                                      r.order);
  }
};

// The subfield with its theta: the first root of f in it whose conjugates
// theta^(p^i), i < d, are d distinct elements, so that f is its minimal
// polynomial; false when there is none (f not irreducible).
bool embed(const ExtRing& r, std::uint32_t p, const std::vector<std::uint32_t>& f, Subfield& s) {
  const auto d = static_cast<std::uint32_t>(f.size());
  std::uint32_t small = 1;
  for (std::uint32_t i = 0; i < d; ++i) small *= p;
  s.step = r.order / (small - 1);
  bool found = false;
  for (std::uint32_t j = 0; j < small - 1 && !found; ++j) {
    check_interrupt();
    s.theta = j * s.step;
    std::uint32_t value = s.power(r, d);
    for (std::uint32_t i = 0; i < d; ++i)
      if (f[i] != 0) value = r.add(value, r.mul(r.log[f[i]], s.power(r, i)));
    if (!r.is_zero(value)) continue;
    found = true;
    std::uint64_t conj = s.theta;
    for (std::uint32_t i = 1; i < d && found; ++i) {
      conj = conj * p % r.order;
      found = conj != s.theta;
    }
  }
  if (!found) return false;
  s.code.assign(small - 1, 0);
  for (std::uint32_t c = 1; c < small; ++c) {
    std::uint32_t value = r.zero();
    for (std::uint32_t i = 0, rest = c; i < d; ++i, rest /= p)
      if (rest % p != 0) value = r.add(value, r.mul(r.log[rest % p], s.power(r, i)));
    s.code[value / s.step] = c;
  }
  return true;
}

// The tables of GF(p^k) and, for a field relation f (empty: none), its
// subfield GF(p)[t]/(f) in them: built once for (p, k, f) and kept while
// they are among the latest four asked for and hold at most
// kept_elements elements in all, so that a Det in the same field (small
// sides above all) builds none. Once made they are only read, by the tasks
// too. Built without the lock held: a poll while building may open a
// level that asks for other tables.
struct FieldTables {
  std::uint32_t p = 0, k = 0;
  std::vector<std::uint32_t> f;
  ExtRing r;
  Subfield sub;
  bool ok = false;  // r made and, for a relation, f embedded (it is irreducible)
};

constexpr std::uint64_t kept_elements = std::uint64_t{1} << 21;

std::shared_ptr<const FieldTables> field_tables(std::uint32_t p, std::uint32_t k, std::uint32_t q,
                                                const std::vector<std::uint32_t>& f) {
  static std::mutex lock;
  static std::vector<std::shared_ptr<const FieldTables>> kept;  // the latest last
  const auto same = [&](const std::shared_ptr<const FieldTables>& t) {
    return t->p == p && t->k == k && t->f == f;
  };
  {
    const std::lock_guard<std::mutex> hold(lock);
    const auto it = std::find_if(kept.begin(), kept.end(), same);
    if (it != kept.end()) {
      std::rotate(it, it + 1, kept.end());
      return kept.back();
    }
  }
  auto t = std::make_shared<FieldTables>();
  t->p = p;
  t->k = k;
  t->f = f;
  t->r = make_field(p, k, q);
  t->ok = t->r.order != 0 && (f.empty() || embed(t->r, p, f, t->sub));
  const std::lock_guard<std::mutex> hold(lock);
  if (std::find_if(kept.begin(), kept.end(), same) == kept.end()) kept.push_back(t);
  std::uint64_t elements = 0;
  for (const auto& x : kept) elements += x->r.order + 1;
  while (kept.size() > 4 || elements > kept_elements) {
    elements -= kept.front()->r.order + 1;
    kept.erase(kept.begin());
  }
  return t;
}

// GF(p)[t]/(f) itself, for fields with too many elements for tables
// (p^d up to 2^32): an element is its code c0 + c1 p + ... + c_{d-1}
// p^(d-1) (c0 + c1 t + ...); a product is taken digit by digit and reduced
// by f, the inverse of a residue modulo p and of any other element is
// a^(p^d - 2). The points are the elements of codes 0, 1, ..., the
// residues first.
class CodeRing {
 public:
  CodeRing(std::uint32_t p, const std::vector<std::uint32_t>& f)
      : p_(p), d_(f.size()), f_(f), kit_(p) {
    for (std::size_t i = 0; i < d_ && q_ <= std::uint64_t{1} << 32; ++i) q_ *= p;
  }
  std::uint64_t size() const { return q_; }
  std::uint32_t variable() const { return p_; }  // t
  std::uint32_t zero() const { return 0; }
  std::uint32_t one() const { return 1; }
  bool is_zero(std::uint32_t a) const { return a == 0; }
  std::uint32_t point(std::int64_t j) const { return static_cast<std::uint32_t>(j); }
  std::uint32_t add(std::uint32_t a, std::uint32_t b) const {
    Digits x, y;
    split(a, x);
    split(b, y);
    for (std::size_t i = 0; i < d_; ++i) x[i] = kit_.add(x[i], y[i]);
    return join(x);
  }
  std::uint32_t neg(std::uint32_t a) const {
    Digits x;
    split(a, x);
    for (std::size_t i = 0; i < d_; ++i) x[i] = kit_.neg(x[i]);
    return join(x);
  }
  std::uint32_t sub(std::uint32_t a, std::uint32_t b) const { return add(a, neg(b)); }
  std::uint32_t mul(std::uint32_t a, std::uint32_t b) const {
    if (a < p_ && b < p_) return kit_.mul(a, b);
    Digits x, y;
    split(a, x);
    split(b, y);
    std::array<std::uint32_t, 2 * max_degree> prod{};
    for (std::size_t i = 0; i < d_; ++i)
      if (x[i] != 0)
        for (std::size_t j = 0; j < d_; ++j) prod[i + j] = kit_.mul_add(x[i], y[j], prod[i + j]);
    // t^d = -(f[d-1] t^(d-1) + ... + f[0])
    for (std::size_t i = 2 * d_ - 1; i-- > d_;)
      if (prod[i] != 0)
        for (std::size_t j = 0; j < d_; ++j)
          prod[i - d_ + j] = kit_.sub(prod[i - d_ + j], kit_.mul(prod[i], f_[j]));
    std::copy(prod.begin(), prod.begin() + static_cast<std::ptrdiff_t>(d_), x.begin());
    return join(x);
  }
  std::uint32_t pow(std::uint32_t a, std::uint64_t e) const {
    return power_by_squaring(a, e, 1,
                             [this](std::uint32_t x, std::uint32_t y) { return mul(x, y); });
  }
  std::uint32_t inv(std::uint32_t a) const { return a < p_ ? kit_.inv(a) : pow(a, q_ - 2); }
  // The coefficients of a, low first.
  std::vector<std::uint32_t> digits(std::uint32_t a) const {
    Digits x;
    split(a, x);
    return {x.begin(), x.begin() + static_cast<std::ptrdiff_t>(d_)};
  }
  const WordField& kit() const { return kit_; }
  std::size_t degree() const { return d_; }
  // The code of the digits x[0 .. d-1].
  std::uint32_t code(const std::uint32_t* x) const {
    std::uint32_t c = 0;
    for (std::size_t i = d_; i-- > 0;) c = c * p_ + x[i];
    return c;
  }

 private:
  // p^d <= 2^32 with p >= 2.
  static constexpr std::size_t max_degree = 32;
  using Digits = std::array<std::uint32_t, max_degree>;
  // The digits of a, each division by p through its reciprocal: the
  // quotient found is exact or one less.
  void split(std::uint32_t a, Digits& x) const {
    for (std::size_t i = 0; i < d_; ++i) {
      auto q = static_cast<std::uint32_t>((static_cast<unsigned __int128>(a) * recip_) >> 64);
      std::uint32_t r = a - q * p_;
      if (r >= p_) {
        r -= p_;
        ++q;
      }
      x[i] = r;
      a = q;
    }
  }
  std::uint32_t join(const Digits& x) const { return code(x.data()); }
  std::uint32_t p_;
  std::size_t d_;
  std::vector<std::uint32_t> f_;
  WordField kit_;
  std::uint64_t q_ = 1;
  std::uint64_t recip_ = ~std::uint64_t{0} / p_;  // floor((2^64 - 1) / p)
};

// The rows operation of the elimination on digits: for each of the count
// entries x (d digits each, in a row), target += the product of the d x d
// matrix times by x, its sums in Acc reduced once.
// (D: d when known at compile time, else 0.)
template <class Acc, std::size_t D = 0>
void add_rows(const WordField& k, const std::uint32_t* times, std::size_t degree,
              const std::uint32_t* x, std::uint32_t* target, std::size_t count) {
  const std::size_t d = D != 0 ? D : degree;
  std::array<Acc, 32> sum{};
  for (std::size_t e = 0; e < count; ++e, x += d, target += d) {
    if (std::all_of(x, x + d, [](std::uint32_t c) { return c == 0; })) continue;
    for (std::size_t row = 0; row < d; ++row) {
      Acc s = target[row];
      for (std::size_t col = 0; col < d; ++col) s += Acc{times[row * d + col]} * x[col];
      sum[row] = s;
    }
    for (std::size_t row = 0; row < d; ++row) {
      if constexpr (std::is_same_v<Acc, std::uint64_t>)
        target[row] = k.reduce(sum[row]);
      else
        target[row] = k.reduce_wide(sum[row]);
    }
  }
}

// The determinant over r of the m x m matrix a of codes (column by column;
// destroyed): the elimination on the digits, each row operation c += x y
// (y fixed for a column) as the product of x's digits by the matrix of
// multiplication by y, its sums reduced once.
std::uint32_t ext_determinant(const CodeRing& r, std::vector<std::uint32_t>& a, std::int32_t m) {
  const auto n = static_cast<std::size_t>(m);
  const std::size_t d = r.degree();
  const WordField& k = r.kit();
  std::vector<std::uint32_t> digits(n * n * d);
  for (std::size_t e = 0; e < n * n; ++e) {
    const std::vector<std::uint32_t> x = r.digits(a[e]);
    std::copy(x.begin(), x.end(), digits.begin() + static_cast<std::ptrdiff_t>(e * d));
  }
  const auto at = [&](std::size_t col, std::size_t row) {
    return digits.data() + (col * n + row) * d;
  };
  const auto zero = [d](const std::uint32_t* x) {
    return std::all_of(x, x + d, [](std::uint32_t c) { return c == 0; });
  };
  std::vector<std::uint32_t> times(d * d);  // times[i * d + j]: digit i of y t^j
  // Whether a digit plus d products of digits stays below 2^64.
  const std::uint64_t top_digit = k.modulus() - 1;
  const bool narrow = top_digit * top_digit <= ~std::uint64_t{0} / (d + 1);
  std::uint32_t det = r.one();
  for (std::size_t c = 0; c < n; ++c) {
    if (c % 64 == 63) check_interrupt();
    std::size_t piv = c;
    while (piv < n && zero(at(c, piv))) ++piv;
    if (piv == n) return r.zero();
    if (piv != c) {
      for (std::size_t j = c; j < n; ++j) std::swap_ranges(at(j, c), at(j, c) + d, at(j, piv));
      det = r.neg(det);
    }
    const std::uint32_t pivot = r.code(at(c, c));
    det = r.mul(det, pivot);
    const std::uint32_t minus_inv = r.neg(r.inv(pivot));
    // Multipliers -a[i][c] / a[c][c] in place of column c.
    for (std::size_t i = c + 1; i < n; ++i) {
      const std::vector<std::uint32_t> x = r.digits(r.mul(r.code(at(c, i)), minus_inv));
      std::copy(x.begin(), x.end(), at(c, i));
    }
    for (std::size_t j = c + 1; j < n; ++j) {
      const std::uint32_t top = r.code(at(j, c));
      if (top == 0) continue;
      for (std::size_t col = 0, y = top; col < d; ++col, y = r.mul(y, r.variable())) {
        const std::vector<std::uint32_t> x = r.digits(y);
        for (std::size_t i = 0; i < d; ++i) times[i * d + col] = x[i];
      }
      if (narrow && d == 2)
        add_rows<std::uint64_t, 2>(k, times.data(), d, at(c, c + 1), at(j, c + 1), n - c - 1);
      else if (narrow && d == 3)
        add_rows<std::uint64_t, 3>(k, times.data(), d, at(c, c + 1), at(j, c + 1), n - c - 1);
      else if (narrow)
        add_rows<std::uint64_t>(k, times.data(), d, at(c, c + 1), at(j, c + 1), n - c - 1);
      else
        add_rows<unsigned __int128>(k, times.data(), d, at(c, c + 1), at(j, c + 1), n - c - 1);
    }
  }
  return det;
}

// The determinant over the field r of the residue matrix a (t the last of
// the nv variables, of degree below d in the answer): each entry's terms
// c t^e of one monomial of the variables above gathered into one element,
// the sum of in(c, e), and the answer's coefficients written back as the
// digits of code(element, &c); false when an element has no code.
template <class R, class In, class Code>
bool det_in_field(const R& r, const DegreeShape& s, const std::vector<Flat<std::uint32_t>>& a,
                  std::int32_t m, std::int32_t nv, std::uint32_t d, In in, Code code,
                  Flat<std::uint32_t>& out) {
  const auto p = static_cast<std::uint32_t>(modulus);
  const auto tv = static_cast<std::size_t>(nv - 1);
  std::vector<Flat<std::uint32_t>> b(a.size());
  std::vector<std::int32_t> x(static_cast<std::size_t>(nv));
  for (std::size_t e = 0; e < a.size(); ++e) {
    const Flat<std::uint32_t>& entry = a[e];
    for (std::size_t t = 0; t < entry.c.size();) {
      std::copy(entry.exp(t), entry.exp(t) + nv, x.begin());
      x[tv] = 0;
      std::uint32_t value = r.zero();
      for (; t < entry.c.size() && std::equal(x.begin(), x.end() - 1, entry.exp(t)); ++t)
        value = r.add(value, in(entry.c[t], entry.exp(t)[tv]));
      if (!r.is_zero(value)) b[e].push(x.data(), nv, value);
    }
  }
  Terms det;
  SimplexDet(r, m, nv, s.vars, s.bounds).run(b, std::max<std::int64_t>(s.top, 1), det);
  out.clear();
  for (const auto& [e, c] : det) {
    std::uint32_t rest = 0;
    if (!code(c, &rest)) return false;
    x = e;
    for (std::uint32_t i = 0; i < d; ++i, rest /= p) {
      if (rest % p == 0) continue;
      x[tv] = static_cast<std::int32_t>(i);
      out.push(x.data(), nv, rest % p);
    }
  }
  return true;
}

}  // namespace

bool ext_field_det(const std::vector<Flat<std::uint32_t>>& a, std::int32_t m, std::int32_t nv,
                   Flat<std::uint32_t>& out) {
  const auto p = static_cast<std::uint32_t>(modulus);
  const DegreeShape s = shape_of(a, m, nv, nv);
  // The least field with more than widest + 1 elements.
  std::uint32_t k = 1, q = p;
  if (!least_field(p, 1, s.widest, &k, &q)) return false;
  const std::shared_ptr<const FieldTables> tables = field_tables(p, k, q, {});
  if (!tables->ok) return false;
  const ExtRing& r = tables->r;
  std::vector<Flat<std::uint32_t>> b(a.size());
  for (std::size_t e = 0; e < a.size(); ++e)
    for (std::size_t t = 0; t < a[e].c.size(); ++t)
      b[e].push(a[e].exp(t), nv, r.log[a[e].c[t] % p]);
  Terms f;
  SimplexDet(r, m, nv, s.vars, s.bounds).run(b, std::max<std::int64_t>(s.top, 1), f);
  // Back to residues: a determinant over GF(p) has its coefficients there.
  out.clear();
  for (const auto& [e, c] : f) {
    const std::uint32_t x = r.power[c];
    if (x >= p) return false;
    out.push(e.data(), nv, x);
  }
  return true;
}

bool relation_field_det(const std::vector<Flat<std::uint32_t>>& a, std::int32_t m, std::int32_t nv,
                        const std::vector<std::uint32_t>& f, Flat<std::uint32_t>& out) {
  const auto p = static_cast<std::uint32_t>(modulus);
  const auto d = static_cast<std::uint32_t>(f.size());
  const std::int32_t tv = nv - 1;  // the field's variable
  if (d < 2 || tv < 1) return false;
  const DegreeShape s = shape_of(a, m, nv, tv);
  // Tables of more than cheap_tables elements take longer to build than
  // the field itself loses in its products: there the field itself is
  // taken when it has points enough and at most 2^32 elements.
  const CodeRing codes(p, f);
  const bool in_itself = codes.size() <= std::uint64_t{1} << 32 &&
                         static_cast<std::uint64_t>(s.widest) + 1 < codes.size();
  std::uint32_t k = d, q = p;
  if (least_field(p, d, s.widest, &k, &q) && (q <= cheap_tables || !in_itself)) {
    const std::shared_ptr<const FieldTables> tables = field_tables(p, k, q, f);
    if (!tables->ok) return false;
    const ExtRing& r = tables->r;
    const Subfield& sub = tables->sub;
    return det_in_field(
        r, s, a, m, nv, d,
        [&](std::uint32_t c, std::int32_t e) { return r.mul(r.log[c % p], sub.power(r, e)); },
        [&](std::uint32_t c, std::uint32_t* code) {
          if (c % sub.step != 0) return false;
          *code = sub.code[c / sub.step];
          return true;
        },
        out);
  }
  if (!in_itself ||
      !ExtensionField(static_cast<std::int32_t>(p), std::vector<std::int32_t>(f.begin(), f.end()))
           .is_field())
    return false;
  const std::uint32_t t = codes.variable();
  return det_in_field(
      codes, s, a, m, nv, d,
      [&](std::uint32_t c, std::int32_t e) { return codes.mul(c, codes.pow(t, e)); },
      [](std::uint32_t c, std::uint32_t* code) {
        *code = c;
        return true;
      },
      out);
}

bool relation_interpolate(workptr ar, std::int32_t m, quolyptr q) {
  const Ring ring = Ring::current();
  if (ring.laurent || lagrangedepth + 1 > lagrangecut) return false;
  std::vector<std::uint32_t> f, tf, tg;  // one field relation, or a tower of two
  if (!bottom_field_relation(ring, &f)) {
    f.clear();
    if (!tower_field_relations(ring, &tf, &tg)) return false;
  }
  DepthLevel level;
  const std::int32_t nv = number_polys;
  std::vector<Flat<std::uint32_t>> a;
  Flat<std::uint32_t> out;
  if (!read_residues(ar, m, nv, a) ||
      !(f.empty() ? tower_field_det(a, m, nv, tf, tg, out) : relation_field_det(a, m, nv, f, out)))
    return false;
  set_residue_answer(q, out, nv);
  return true;
}

}  // namespace tavrin::lagrange

// The residue rings, the evaluation plans and the Lagrange interpolation
// step shared by the dense and the sparse interpolation drivers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/records.h"
#include "numbers/limb_array.h"
#include "numbers/word_field.h"
#include "numbers/word_mod.h"
#include "matrix/image_tasks.h"
#include "det/lagrange_impl.h"

namespace tavrin::lagrange {

// Residue arithmetic modulo p through the kit's fields: WordField, or in
// characteristic 2 (char2) the field of p = 256 or 65536 elements, whose
// sums are exclusive ors.
template <bool char2>
struct ModField {
  using Kit = std::conditional_t<char2, Char2Field, WordField>;
  static Kit make(std::uint32_t q) {
    if constexpr (char2) {
      return Char2Field(static_cast<std::int32_t>(q));
    } else {
      return WordField(q < 2 ? 2 : q);
    }
  }
  std::uint32_t p = 2;
  Kit kit = make(p);
  std::uint32_t add(std::uint32_t a, std::uint32_t b) const { return kit.add(a, b); }
  std::uint32_t sub(std::uint32_t a, std::uint32_t b) const { return kit.sub(a, b); }
  std::uint32_t mul(std::uint32_t a, std::uint32_t b) const { return kit.mul(a, b); }
  // x mod p for any 64-bit x (not in characteristic 2).
  std::uint32_t reduce(std::uint64_t x) const { return kit.reduce(x); }
  std::uint32_t inv(std::uint32_t a) const { return kit.inv(a); }
};

using kit::TaskVector;

// For one variable: every entry split into the monomials of the other
// variables (its "slots") and, per term, the slot and the exponent of the
// variable. Evaluating at a point is then one pass over the terms.
struct Plan {
  TaskVector<std::int32_t> slot_of_term;
  TaskVector<std::int32_t> power;
  TaskVector<std::size_t> term_start;  // per entry
  TaskVector<std::size_t> slot_start;  // per entry
  TaskVector<std::int32_t> slot_exps;  // nv per slot, the variable's exponent 0
  std::int32_t max_power = 0;
  bool numbers_after = true;  // every entry is in the variable alone
};

// The plan of the entries [lo, hi) of a, its slots numbered from 0, without
// the closing entries of term_start and slot_start.
template <class C>
Plan plan_of(const std::vector<Flat<C>>& a, std::size_t lo, std::size_t hi, std::int32_t nv,
             std::int32_t v) {
  Plan pl;
  const auto w = static_cast<std::size_t>(nv);
  std::vector<std::int32_t> key(w);
  for (std::size_t i = lo; i < hi; ++i) {
    const Flat<C>& e = a[i];
    pl.term_start.push_back(pl.power.size());
    pl.slot_start.push_back(pl.slot_exps.size() / w);
    const auto first = static_cast<std::int32_t>(pl.slot_exps.size() / w);
    // Entries in the variable alone (the common case at the last level)
    // have one slot and need no lookup.
    bool alone = true;
    for (std::size_t t = 0; t < e.c.size() && alone; ++t)
      for (std::size_t k = 0; k < w; ++k)
        if (k != static_cast<std::size_t>(v) && e.exp(t)[k] != 0) {
          alone = false;
          break;
        }
    pl.numbers_after = pl.numbers_after && alone;
    if (alone) {
      if (!e.c.empty()) pl.slot_exps.insert(pl.slot_exps.end(), w, 0);
      for (std::size_t t = 0; t < e.c.size(); ++t) {
        pl.slot_of_term.push_back(first);
        pl.power.push_back(e.exp(t)[v]);
        pl.max_power = std::max(pl.max_power, e.exp(t)[v]);
      }
      continue;
    }
    std::map<std::vector<std::int32_t>, std::int32_t> slots;
    for (std::size_t t = 0; t < e.c.size(); ++t) {
      const std::int32_t* x = e.exp(t);
      std::copy(x, x + w, key.begin());
      key[static_cast<std::size_t>(v)] = 0;
      auto [it, fresh] = slots.emplace(key, 0);
      if (fresh) {
        it->second = static_cast<std::int32_t>(pl.slot_exps.size() / w) - first;
        pl.slot_exps.insert(pl.slot_exps.end(), key.begin(), key.end());
      }
      pl.slot_of_term.push_back(first + it->second);
      pl.power.push_back(x[v]);
      pl.max_power = std::max(pl.max_power, x[v]);
    }
  }
  return pl;
}

// Entries a block of plans takes (make_plan, and the copies of the
// coefficients in the same order), and the word steps of an entry.
constexpr std::size_t plan_block = 1024;
constexpr double plan_cell_steps = 64;

template <class C>
Plan make_plan(const std::vector<Flat<C>>& a, std::int32_t nv, std::int32_t v) {
  const auto w = static_cast<std::size_t>(nv);
  const std::size_t blocks = (a.size() + plan_block - 1) / plan_block;
  if (!images_in_parallel(blocks, plan_block * plan_cell_steps)) {
    Plan pl = plan_of(a, 0, a.size(), nv, v);
    pl.term_start.push_back(pl.power.size());
    pl.slot_start.push_back(pl.slot_exps.size() / w);
    return pl;
  }
  // Blocks of entries planned apart, then joined with their terms and
  // slots renumbered: the plan of the whole.
  std::vector<Plan> parts(blocks);
  for_blocks(a.size(), plan_block, plan_cell_steps, [&](std::size_t first, std::size_t last) {
    parts[first / plan_block] = plan_of(a, first, last, nv, v);
  });
  // Each part's first term and slot, then the parts copied in place.
  std::vector<std::size_t> terms(parts.size() + 1, 0), slots(parts.size() + 1, 0);
  Plan pl;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    terms[k + 1] = terms[k] + parts[k].power.size();
    slots[k + 1] = slots[k] + parts[k].slot_exps.size() / w;
    pl.max_power = std::max(pl.max_power, parts[k].max_power);
    pl.numbers_after = pl.numbers_after && parts[k].numbers_after;
  }
  pl.term_start.resize(a.size() + 1);
  pl.slot_start.resize(a.size() + 1);
  pl.slot_of_term.resize(terms.back());
  pl.power.resize(terms.back());
  pl.slot_exps.resize(slots.back() * w);
  for_blocks(a.size(), plan_block, plan_cell_steps, [&](std::size_t first, std::size_t) {
    const std::size_t k = first / plan_block;
    const Plan& part = parts[k];
    const auto slot0 = static_cast<std::int32_t>(slots[k]);
    for (std::size_t i = 0; i < part.term_start.size(); ++i) {
      pl.term_start[first + i] = part.term_start[i] + terms[k];
      pl.slot_start[first + i] = part.slot_start[i] + slots[k];
    }
    for (std::size_t t = 0; t < part.power.size(); ++t) {
      pl.slot_of_term[terms[k] + t] = part.slot_of_term[t] + slot0;
      pl.power[terms[k] + t] = part.power[t];
    }
    std::copy(part.slot_exps.begin(), part.slot_exps.end(),
              pl.slot_exps.begin() + static_cast<std::ptrdiff_t>(slots[k] * w));
  });
  pl.term_start.back() = terms.back();
  pl.slot_start.back() = slots.back();
  return pl;
}

// The top level of the dense images of an integer matrix, made once for
// all its primes when every entry is in the top variable v alone (v < 0:
// not so): its plan and, per term in the plan's order, the index of its
// coefficient.
struct SharedTop {
  Plan plan;
  std::int32_t v = -1;
  TaskVector<std::size_t> coef_index;
};
SharedTop shared_top(const std::vector<Flat<std::size_t>>& a, std::int32_t nv);

// The shallowest variable with a non-zero exponent in some entry; -1: none.
template <class C>
std::int32_t shallowest(const std::vector<Flat<C>>& a, std::int32_t nv) {
  std::int32_t best = nv;
  for (const auto& e : a)
    for (std::size_t t = 0; t < e.c.size(); ++t) {
      const std::int32_t* x = e.exp(t);
      for (std::int32_t k = 0; k < best; ++k)
        if (x[k] != 0) {
          best = k;
          break;
        }
    }
  return best == nv ? -1 : best;
}

// Word steps of a ring operation, and the points a block of the
// interpolation's tasks takes.
constexpr double ring_op_steps = 4;
constexpr std::size_t point_block = 64;

// f = prod (X - a) over the points, low coefficient first.
template <class R, class C>
std::vector<C> node_polynomial(const R& ring, const std::vector<C>& pts) {
  std::vector<C> f(1, ring.one()), g;
  for (const C& a : pts) {
    g.assign(f.size() + 1, ring.zero());
    for (std::size_t k = 0; k < f.size(); ++k) {
      g[k + 1] = ring.add(g[k + 1], f[k]);
      g[k] = ring.sub(g[k], ring.mul(f[k], a));
    }
    f.swap(g);
  }
  return f;
}

// w_i = 1 / prod_{j != i} (a_i - a_j) for every point, the products by
// blocks of points on the pool.
template <class R, class C>
std::vector<C> lagrange_weights(const R& ring, const std::vector<C>& pts) {
  const std::size_t n = pts.size();
  std::vector<C> w_all(n);
  for_blocks(n, point_block, ring_op_steps * 2 * static_cast<double>(n),
             [&](std::size_t first, std::size_t last) {
               for (std::size_t i = first; i < last; ++i) {
                 C prod = ring.one();
                 for (std::size_t j = 0; j < n; ++j)
                   if (j != i) prod = ring.mul(prod, ring.sub(pts[i], pts[j]));
                 w_all[i] = prod;
               }
             });
  // (Long doubles are inverted one by one: the running product could overflow.)
  if constexpr (std::is_floating_point_v<C>) {
    for (std::size_t i = 0; i < n; ++i) w_all[i] = ring.inv(w_all[i]);
  } else {
    // All from one inverse.
    std::vector<C> prefix(n + 1, ring.one());
    for (std::size_t i = 0; i < n; ++i) prefix[i + 1] = ring.mul(prefix[i], w_all[i]);
    C back = ring.inv(prefix[n]);
    for (std::size_t i = n; i-- > 0;) {
      const C wi = ring.mul(back, prefix[i]);
      back = ring.mul(back, w_all[i]);
      w_all[i] = wi;
    }
  }
  return w_all;
}

// The Lagrange basis of the points, n = pts.size(): entry d * n + i is the
// coefficient of X^d in w_i f / (X - a_i), where f = prod (X - a_j) and
// w_i = 1 / prod_{j != i} (a_i - a_j). The points' columns by blocks on
// the pool.
template <class R, class C>
std::vector<C> lagrange_basis(const R& ring, const std::vector<C>& pts) {
  const std::size_t n = pts.size();
  const std::vector<C> f = node_polynomial(ring, pts);
  const std::vector<C> w_all = lagrange_weights(ring, pts);
  std::vector<C> basis(n * n);
  for_blocks(n, point_block, ring_op_steps * 2 * static_cast<double>(n),
             [&](std::size_t first, std::size_t last) {
               for (std::size_t i = first; i < last; ++i) {
                 const C wi = w_all[i];
                 C carry = ring.zero();
                 for (std::size_t k = n; k-- > 0;) {
                   carry = ring.add(f[k + 1], ring.mul(carry, pts[i]));
                   basis[k * n + i] = ring.mul(carry, wi);
                 }
               }
             });
  return basis;
}

template <bool char2>
struct ModRing;

namespace detail {

// The terms of the n images grouped by their exponents (each group's terms
// contiguous, the groups in ascending order of exponents): what the
// interpolations share.
template <class C>
struct ImageTerms {
  struct Term {
    std::uint64_t key;  // the exponents packed, when they fit
    const std::int32_t* e;
    std::uint32_t i;
    C y;
  };
  std::vector<Term> terms;
  std::vector<std::size_t> group;  // the groups' first terms, then terms.size()
  ImageTerms(std::size_t n, const std::vector<Flat<C>>& images, std::size_t w) {
    std::size_t count = 0;
    std::int32_t top = 0, low = 0;
    for (std::size_t i = 0; i < n; ++i) {
      count += images[i].c.size();
      for (std::int32_t x : images[i].e) {
        top = std::max(top, x);
        low = std::min(low, x);
      }
    }
    terms.reserve(count);
    for (std::size_t i = 0; i < n; ++i) {
      const auto& img = images[i];
      for (std::size_t t = 0; t < img.c.size(); ++t)
        terms.push_back({0, img.exp(t), static_cast<std::uint32_t>(i), img.c[t]});
    }
    // Exponents of up to 64 / w bits each are compared as one word, the
    // first the most significant: the same order. (Terms of one exponent
    // vector come from different images, so their order among themselves
    // does not matter.)
    const std::size_t bits = w == 0 ? 64 : 64 / w;
    if (w > 0 && low >= 0 && (bits >= 32 || top < (std::int32_t{1} << bits))) {
      for (Term& t : terms)
        for (std::size_t k = 0; k < w; ++k)
          t.key = (bits >= 64 ? 0 : t.key << bits) | static_cast<std::uint32_t>(t.e[k]);
      std::sort(terms.begin(), terms.end(),
                [](const Term& a, const Term& b) { return a.key < b.key; });
    } else {
      std::stable_sort(terms.begin(), terms.end(), [w](const Term& a, const Term& b) {
        return std::lexicographical_compare(a.e, a.e + w, b.e, b.e + w);
      });
    }
    for (std::size_t lo = 0; lo < terms.size();) {
      group.push_back(lo);
      std::size_t hi = lo + 1;
      while (hi < terms.size() && std::equal(terms[lo].e, terms[lo].e + w, terms[hi].e)) ++hi;
      lo = hi;
    }
    group.push_back(terms.size());
  }
  std::size_t groups() const { return group.size() - 1; }
  // ys := the values of group g at the n points (0 where absent).
  void values(std::size_t g, std::vector<C>& ys, C zero) const {
    std::fill(ys.begin(), ys.end(), zero);
    for (std::size_t k = group[g]; k < group[g + 1]; ++k) ys[terms[k].i] = terms[k].y;
  }
  // out += the coefficients acc of group g (the variable v's exponent d at
  // acc[d]), from the top power down, zero coefficients left out.
  template <class R>
  void emit(const R& ring, std::size_t g, const std::vector<C>& acc, std::size_t nv, std::int32_t v,
            std::vector<std::int32_t>& e, Flat<C>& out) const {
    std::copy(terms[group[g]].e, terms[group[g]].e + nv, e.begin());
    for (std::size_t d = acc.size(); d-- > 0;) {
      if (ring.is_zero(acc[d])) continue;
      e[static_cast<std::size_t>(v)] = static_cast<std::int32_t>(d);
      out.push(e.data(), static_cast<std::int32_t>(nv), acc[d]);
    }
  }
};

}  // namespace detail

// Interpolation from images at n points with their basis (lagrange_basis):
// the coefficient of X^d of each monomial of the other variables (its
// "slot") is sum_i y_i basis[d * n + i]. out: the terms in ascending order
// of the slots' exponents, each slot from its top power down. The slots by
// blocks on the pool.
template <class R, class C>
void interpolate_on(const R& ring, const std::vector<C>& basis, std::size_t n,
                    const std::vector<Flat<C>>& images, std::int32_t nv, std::int32_t v,
                    Flat<C>& out) {
  const auto w = static_cast<std::size_t>(nv);
  const detail::ImageTerms<C> it(n, images, w);
  out.clear();
  [[maybe_unused]] int limbs = 0;  // of the word dot products below
  if constexpr (std::is_same_v<R, ModRing<false>>) limbs = dot_limbs(n, ring.f.kit);
  constexpr std::size_t slot_block = 16;
  const std::size_t groups = it.groups();
  const double steps = ring_op_steps * static_cast<double>(n * n);
  // On several threads each block of slots writes a part of its own, the
  // parts then joined in order; else every block writes to out.
  const std::size_t blocks = (groups + slot_block - 1) / slot_block;
  std::vector<Flat<C>> parts(images_in_parallel(blocks, slot_block * steps) ? blocks : 0);
  // (About as many terms come out as go in.)
  if (parts.empty()) out.reserve(it.terms.size(), w);
  for_blocks(groups, slot_block, steps, [&](std::size_t first, std::size_t last) {
    std::vector<C> ys(n), acc(n);
    std::vector<std::int32_t> e(w);
    Flat<C>& part = parts.empty() ? out : parts[first / slot_block];
    for (std::size_t g = first; g < last; ++g) {
      it.values(g, ys, ring.zero());
      for (std::size_t d = 0; d < n; ++d) {
        const C* row = basis.data() + d * n;
        if constexpr (std::is_same_v<R, ModRing<false>>) {
          acc[d] = word_dot(ring.f.kit, ys.data(), row, n, limbs);
        } else {
          C sum = ring.zero();
          for (std::size_t i = 0; i < n; ++i)
            if (!ring.is_zero(ys[i])) sum = ring.add(sum, ring.mul(ys[i], row[i]));
          acc[d] = sum;
        }
      }
      it.emit(ring, g, acc, w, v, e, part);
    }
  });
  for (const Flat<C>& part : parts) {
    out.e.insert(out.e.end(), part.e.begin(), part.e.end());
    out.c.insert(out.c.end(), part.c.begin(), part.c.end());
    if (!part.c.empty()) out.nv = part.nv;
  }
}

// Interpolation of a single slot without the basis: its coefficients
// sum_i y_i w_i f / (X - a_i) (the same as interpolate_on's), the points by
// blocks on the pool, their sums then added in block order. Exact rings
// only.
template <class R, class C>
void interpolate_slot(const R& ring, const std::vector<C>& pts, const std::vector<C>& ys,
                      std::vector<C>& acc) {
  const std::size_t n = pts.size();
  const std::vector<C> f = node_polynomial(ring, pts);
  const std::vector<C> w_all = lagrange_weights(ring, pts);
  std::vector<std::vector<C>> sums((n + point_block - 1) / point_block);
  for_blocks(n, point_block, ring_op_steps * 4 * static_cast<double>(n),
             [&](std::size_t first, std::size_t last) {
               std::vector<C>& sum = sums[first / point_block];
               sum.assign(n, ring.zero());
               for (std::size_t i = first; i < last; ++i) {
                 if (ring.is_zero(ys[i])) continue;
                 const C s = ring.mul(ys[i], w_all[i]);
                 C carry = ring.zero();
                 for (std::size_t k = n; k-- > 0;) {
                   carry = ring.add(f[k + 1], ring.mul(carry, pts[i]));
                   sum[k] = ring.add(sum[k], ring.mul(carry, s));
                 }
               }
             });
  acc.assign(n, ring.zero());
  for (const std::vector<C>& sum : sums)
    for (std::size_t k = 0; k < n; ++k) acc[k] = ring.add(acc[k], sum[k]);
}

// Points from which one slot of an exact ring is interpolated without its
// basis (n^2 words).
constexpr std::size_t slot_without_basis = 256;

// Interpolation from images at the points (see interpolate_on): one slot
// of an exact ring at many points without the basis (interpolate_slot).
template <class R, class C>
void interpolate(const R& ring, const std::vector<C>& pts, const std::vector<Flat<C>>& images,
                 std::int32_t nv, std::int32_t v, Flat<C>& out) {
  const std::size_t n = pts.size();
  if constexpr (!std::is_floating_point_v<C>) {
    if (n < slot_without_basis) {
      interpolate_on(ring, lagrange_basis(ring, pts), n, images, nv, v, out);
      return;
    }
    const auto w = static_cast<std::size_t>(nv);
    const detail::ImageTerms<C> it(n, images, w);
    if (it.groups() <= 1) {
      out.clear();
      if (it.groups() == 0) return;
      std::vector<C> ys(n), acc;
      std::vector<std::int32_t> e(w);
      it.values(0, ys, ring.zero());
      interpolate_slot(ring, pts, ys, acc);
      it.emit(ring, 0, acc, w, v, e, out);
      return;
    }
  }
  interpolate_on(ring, lagrange_basis(ring, pts), n, images, nv, v, out);
}

template <class R, class C>
void evaluate(const R& ring, const std::vector<Flat<C>>& a, const Plan& pl, std::int32_t nv,
              C point, std::vector<C>& powers, std::vector<C>& scratch, std::vector<Flat<C>>& out) {
  powers.assign(static_cast<std::size_t>(pl.max_power) + 1, ring.one());
  for (std::size_t k = 1; k < powers.size(); ++k) powers[k] = ring.mul(powers[k - 1], point);
  const auto w = static_cast<std::size_t>(nv);
  out.resize(a.size());
  for (std::size_t e = 0; e < a.size(); ++e) {
    const std::size_t s0 = pl.slot_start[e], s1 = pl.slot_start[e + 1];
    scratch.assign(s1 - s0, ring.zero());
    for (std::size_t t = pl.term_start[e], k = 0; t < pl.term_start[e + 1]; ++t, ++k)
      scratch[static_cast<std::size_t>(pl.slot_of_term[t]) - s0] =
          ring.add(scratch[static_cast<std::size_t>(pl.slot_of_term[t]) - s0],
                   ring.mul(a[e].c[k], powers[static_cast<std::size_t>(pl.power[t])]));
    out[e].clear();
    for (std::size_t s = s0; s < s1; ++s)
      if (!ring.is_zero(scratch[s - s0]))
        out[e].push(pl.slot_exps.data() + s * w, nv, scratch[s - s0]);
  }
}

template <bool char2>
struct ModRing {
  ModField<char2> f;
  std::uint32_t zero() const { return 0; }
  std::uint32_t one() const { return 1; }
  bool is_zero(std::uint32_t a) const { return a == 0; }
  std::uint32_t add(std::uint32_t a, std::uint32_t b) const { return f.add(a, b); }
  std::uint32_t sub(std::uint32_t a, std::uint32_t b) const { return f.sub(a, b); }
  std::uint32_t mul(std::uint32_t a, std::uint32_t b) const { return f.mul(a, b); }
  std::uint32_t inv(std::uint32_t a) const { return f.inv(a); }
};

// The value at one point of an entry in the variable alone: the sum of its
// n coefficients c[t] times powers[power[t]] (the point's powers). In
// characteristic 2 the products are summed by exclusive or; otherwise by
// word_dot, reduced once.
template <bool char2>
inline std::uint32_t entry_at_point(const ModRing<char2>& ring, const std::uint32_t* c,
                                    const std::int32_t* power, std::size_t n,
                                    const std::uint32_t* powers) {
  if constexpr (char2) {
    std::uint32_t sum = 0;
    for (std::size_t t = 0; t < n; ++t)
      sum ^= ring.mul(c[t], powers[static_cast<std::size_t>(power[t])]);
    return sum;
  } else {
    return word_dot(ring.f.kit, n, dot_limbs(n, ring.f.kit), [c, power, powers](std::size_t t) {
      return std::uint64_t{c[t]} * powers[static_cast<std::size_t>(power[t])];
    });
  }
}

template <bool char2>
inline std::uint32_t entry_at_point(const ModRing<char2>& ring, const std::uint32_t* c,
                                    const std::int32_t* power, std::size_t n,
                                    const std::vector<std::uint32_t>& powers) {
  return entry_at_point(ring, c, power, n, powers.data());
}

}  // namespace tavrin::lagrange

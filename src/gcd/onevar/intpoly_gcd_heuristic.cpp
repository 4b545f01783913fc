// The GCD of one-variable integer polynomials by one integer GCD: the
// values at X = 2^k, their GCD, and its balanced digits in base X as a
// candidate, proved to divide both (the heuristic GCD of Char, Geddes and
// Gonnet).
//
// Why a candidate that divides is the GCD. Let N = min(|a|_inf, |b|_inf),
// X >= 2 N + 2, G the polynomial of the balanced digits of gcd(a(X), b(X))
// (|G|_inf <= X / 2, G(X) = gcd(a(X), b(X))), and g its primitive part.
// Let g divide a and b; then g divides h, the primitive part of their GCD:
// h = g c. Since h divides a and b, h(X) divides G(X) = cont(G) g(X), so
// c(X) divides cont(G), a non-zero integer of at most X / 2. Every root z of
// c is a root of a and of b, so |z| < 1 + N (Cauchy's bound) and
// |X - z| > X - 1 - N >= X / 2: were deg c >= 1, |c(X)| > X / 2. So c is
// a constant, and g = h up to sign.
//
// Why g divides a without a division. g(X) = G(X) / cont(G) divides a(X):
// let q be the balanced digits of the quotient. When |g|_1 |q|_inf and
// |a|_inf stay below X / 2, g q and a are both the balanced digits of a(X),
// so g q = a.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/thresholds.h"
#include "numbers/word_array.h"
#include "poly/intpoly.h"
#include "gcd/intpoly_gcd.h"

namespace tavrin {

using word = IntPoly::word;
using Words = std::vector<word>;

Words intpoly_pack_bits(const IntPoly& a, std::int64_t k, bool* negative) {
  // Room for the top slot's coefficient at its full length, and a carry.
  const std::int64_t bits = std::int64_t{a.degree()} * k + a.max_bits() + 1;
  const auto n = static_cast<std::size_t>((bits + 63) / 64 + 1);
  Words pos(n, 0), neg;
  bool any_neg = false;
  // dst[j ..] += v, the carry carried on (it stops within the array).
  auto add_at = [](word* dst, std::size_t j, word v) {
    for (; v != 0; ++j) {
      dst[j] += v;
      v = dst[j] < v ? 1 : 0;
    }
  };
  for (std::int32_t i = 0; i <= a.degree(); ++i) {
    const std::int32_t len = a.len(i);
    if (len == 0) continue;
    if (a.neg(i) && !any_neg) {
      neg.assign(n, 0);
      any_neg = true;
    }
    word* dst = a.neg(i) ? neg.data() : pos.data();
    const std::int64_t at = std::int64_t{i} * k;
    const auto w = static_cast<std::size_t>(at >> 6);
    const int sh = static_cast<int>(at & 63);
    const word* m = a.mag(i);
    // Added, not or-ed: a coefficient of the operand of the larger norm
    // may pass 2^k and reach the next slot.
    for (std::int32_t j = 0; j < len; ++j) {
      const auto to = w + static_cast<std::size_t>(j);
      add_at(dst, to, sh == 0 ? m[j] : m[j] << sh);
      if (sh != 0) add_at(dst, to + 1, m[j] >> (64 - sh));
    }
  }
  *negative = false;
  if (!any_neg) return pos;
  const auto len = static_cast<std::int32_t>(n);
  if (kit::wcmp(pos.data(), neg.data(), len) >= 0) {
    kit::wsub_n(pos.data(), pos.data(), neg.data(), len);
    return pos;
  }
  kit::wsub_n(neg.data(), neg.data(), pos.data(), len);
  *negative = true;
  return neg;
}

IntPoly intpoly_unpack_balanced(const word* x, std::int32_t n, std::int64_t k) {
  IntPoly r;
  const std::int64_t total = 64 * std::int64_t{n};
  const auto digits = static_cast<std::int32_t>((total + k - 1) / k);
  const auto dw = static_cast<std::int32_t>((k + 63) / 64);  // words of a digit
  r.reserve(digits + 1, static_cast<std::int64_t>(digits + 1) * dw);
  auto word_at = [&](std::int64_t j) { return j < n ? x[j] : word{0}; };
  word borrow = 0;
  if (k < 64) {
    const word half = word{1} << (k - 1), full = word{1} << k, mask = full - 1;
    for (std::int32_t i = 0; i < digits || borrow != 0; ++i) {
      const std::int64_t at = std::int64_t{i} * k;
      const std::int64_t w = at >> 6;
      const int sh = static_cast<int>(at & 63);
      word v = word_at(w) >> sh;
      if (sh != 0 && sh + k > 64) v |= word_at(w + 1) << (64 - sh);
      v = (v & mask) + borrow;
      if (v >= half) {
        const word m = full - v;
        r.push(&m, 1, true);
        borrow = 1;
      } else {
        r.push(&v, 1, false);
        borrow = 0;
      }
    }
    r.trim();
    return r;
  }
  // Digits of dw words (the top one partial unless 64 divides k), one spare
  // word for the borrow's carry.
  Words v(static_cast<std::size_t>(dw) + 1), m(static_cast<std::size_t>(dw) + 1);
  const int top_bits = static_cast<int>(k - 64 * std::int64_t{dw - 1});  // bits in word dw - 1
  for (std::int32_t i = 0; i < digits || borrow != 0; ++i) {
    const std::int64_t at = std::int64_t{i} * k;
    const std::int64_t w = at >> 6;
    const int sh = static_cast<int>(at & 63);
    for (std::int32_t j = 0; j < dw; ++j) {
      word y = word_at(w + j) >> sh;
      if (sh != 0) y |= word_at(w + j + 1) << (64 - sh);
      v[static_cast<std::size_t>(j)] = y;
    }
    if (top_bits < 64) v[static_cast<std::size_t>(dw) - 1] &= (word{1} << top_bits) - 1;
    v[static_cast<std::size_t>(dw)] = 0;
    if (borrow != 0) kit::wadd_1(v.data(), v.data(), dw + 1, 1);
    // v >= 2^(k - 1): the digit is v - 2^k, of magnitude 2^k - v.
    const std::int64_t hb = k - 1;
    const bool high = ((v[static_cast<std::size_t>(hb >> 6)] >> (hb & 63)) & 1) != 0 ||
                      (k % 64 == 0 ? v[static_cast<std::size_t>(dw)] != 0
                                   : (v[static_cast<std::size_t>(dw) - 1] >> top_bits) != 0);
    if (high) {
      std::fill(m.begin(), m.end(), 0);
      m[static_cast<std::size_t>(k >> 6)] |= word{1} << (k & 63);
      kit::wsub_n(m.data(), m.data(), v.data(), dw + 1);
      r.push(m.data(), dw + 1, true);
      borrow = 1;
    } else {
      r.push(v.data(), dw + 1, false);
      borrow = 0;
    }
  }
  r.trim();
  return r;
}

namespace {

// Bits of |c|_1, the sum of the magnitudes of c's coefficients: exact for
// one-word coefficients, else from each magnitude's top word plus one (an
// upper bound), summed in long doubles with room for their rounding.
std::int64_t one_norm_bits(const IntPoly& c) {
  unsigned __int128 sum = 0;
  bool one_word = true;
  for (std::int32_t i = 0; i <= c.degree() && one_word; ++i) {
    const std::int32_t n = c.len(i);
    if (n == 1) sum += c.mag(i)[0];
    one_word = n <= 1;
  }
  if (one_word) {
    const auto hi = static_cast<std::uint64_t>(sum >> 64), lo = static_cast<std::uint64_t>(sum);
    return hi != 0 ? 128 - __builtin_clzll(hi) : lo != 0 ? 64 - __builtin_clzll(lo) : 0;
  }
  // In units of 2^(64 (top - 1)), top the longest length, so that no term
  // passes the range of a long double.
  std::int32_t top = 0;
  for (std::int32_t i = 0; i <= c.degree(); ++i) top = std::max(top, c.len(i));
  long double wide = 0;
  for (std::int32_t i = 0; i <= c.degree(); ++i) {
    const std::int32_t n = c.len(i);
    if (n > 0 && n + 2 >= top)
      wide += std::ldexp(static_cast<long double>(c.mag(i)[n - 1]) + 1, 64 * (n - top));
    else if (n > 0)
      wide += std::ldexp(1.0L, -128);  // below 2^(64 (n - 1) + 64) with n <= top - 3
  }
  int e = 0;
  std::frexp(wide * (1 + 1e-9L), &e);  // above the sum with its rounding: < 2^e
  return e + 64 * std::int64_t{top - 1};
}

// Bits bounding the coefficients of g q: |g q|_inf <= |g|_1 |q|_inf and
// <= |g|_inf |q|_1.
std::int64_t product_bits(const IntPoly& g, const IntPoly& q) {
  return std::min(one_norm_bits(g) + q.max_bits(), g.max_bits() + one_norm_bits(q));
}

// c's primitive part with a positive leading coefficient; *content := the
// content (its magnitude), *turned := the sign was changed.
IntPoly primitive(IntPoly c, Words* content, bool* turned) {
  *content = intpoly_content(c);
  if (content->size() != 1 || (*content)[0] != 1) c = intpoly_div_integer(c, *content);
  *turned = c.neg(c.degree());
  if (*turned) return intpoly_add(IntPoly{}, c, true);
  return c;
}

// The quotients x / gamma and, when ny > 0, y / gamma (x[0 .. nx),
// y[0 .. ny) normalised non-zero multiples of gamma[0 .. ng)): both by one
// exact division of x + y B^s, s the room of x's quotient, so that the
// divisor's reciprocal is found once where two divisions would each find
// it.
void exact_quotients(const Words& x, std::int32_t nx, const Words& y, std::int32_t ny,
                     const Words& gamma, std::int32_t ng, Words* qx, Words* qy) {
  const std::int32_t s = nx - ng + 1;
  const std::int32_t nn = ny > 0 ? std::max(nx, s + ny) + 1 : nx;
  Words num(static_cast<std::size_t>(nn), 0), q(static_cast<std::size_t>(nn - ng + 1), 0);
  kit::fit_exactly(q);
  std::copy(x.begin(), x.begin() + nx, num.begin());
  if (ny > 0) kit::wadd(num.data() + s, num.data() + s, nn - s, y.data(), ny);
  const std::int32_t nq =
      kit::wdivexact(q.data(), num.data(), kit::wnormalised(num.data(), nn), gamma.data(), ng);
  const std::int32_t low = std::min(s, nq);
  qx->assign(q.begin(), q.begin() + kit::wnormalised(q.data(), low));
  if (ny > 0) qy->assign(q.begin() + low, q.begin() + nq);
}

// The cofactor c q of g = G / c (q[0 .. nq) = x / G(X), normalised, for x
// a or b; c = cont(G), negative when g's sign was turned) as the polynomial
// of its balanced digits, negated when flip.
IntPoly cofactor(const Words& q0, const Words& c, std::int64_t k, bool flip) {
  Words q = q0;
  auto nq = static_cast<std::int32_t>(q.size());
  if (c.size() != 1 || c[0] != 1) {
    const auto nc = static_cast<std::int32_t>(c.size());
    Words cq(static_cast<std::size_t>(nq + nc), 0);
    kit::fit_exactly(cq);
    if (nq >= nc) {
      kit::wmul(cq.data(), q.data(), nq, c.data(), nc);
    } else {
      kit::wmul(cq.data(), c.data(), nc, q.data(), nq);
    }
    q.swap(cq);
    nq = kit::wnormalised(q.data(), nq + nc);
  }
  IntPoly r = intpoly_unpack_balanced(q.data(), nq, k);
  if (flip) return intpoly_add(IntPoly{}, r, true);
  return r;
}

}  // namespace

bool intpoly_heuristic_gcd(const IntPoly& a0, const IntPoly& b0, IntPoly* out, std::int32_t tries) {
  const IntPoly& a = a0.degree() >= b0.degree() ? a0 : b0;
  const IntPoly& b = a0.degree() >= b0.degree() ? b0 : a0;
  if (b.degree() < 1) return false;
  // X = 2^k >= 2 N + 2: N < 2^nb, so k = nb + 1 would do; two bits more
  // leave room for a small common factor of the cofactors' values. While it
  // costs at most half as many bits again, X / 2 passes both operands'
  // coefficients with three bits to spare, so that the cofactors' bound
  // (a few bits above the coefficients of a product) may prove the
  // divisions (below), at a fraction of the cost of dividing.
  const std::int64_t low = std::min(a.max_bits(), b.max_bits()) + 3;
  const std::int64_t top = std::max(a.max_bits(), b.max_bits()) + 4;
  std::int64_t k = top <= low + std::max<std::int64_t>(8, low / 2) ? std::max(low, top) : low;
  for (std::int32_t attempt = 0; attempt < tries; ++attempt, k += k / 2 + 16) {
    bool na = false, nbneg = false;
    const Words A = intpoly_pack_bits(a, k, &na), B = intpoly_pack_bits(b, k, &nbneg);
    const std::int32_t la = kit::wnormalised(A.data(), static_cast<std::int32_t>(A.size()));
    const std::int32_t lb = kit::wnormalised(B.data(), static_cast<std::int32_t>(B.size()));
    Words G;
    std::int32_t lg = 0;
    // An operand whose norm passes N may have the root X: the GCD of the
    // values is then the other's value (none when both vanish).
    const bool a_root = la == 1 && A[0] == 0, b_root = lb == 1 && B[0] == 0;
    if (a_root && b_root) continue;
    if (a_root || b_root) {
      G.assign(a_root ? B.begin() : A.begin(), a_root ? B.begin() + lb : A.begin() + la);
      lg = a_root ? lb : la;
    } else {
      const std::int32_t room = std::max(la, lb);
      Words x(static_cast<std::size_t>(room), 0), y(static_cast<std::size_t>(room), 0);
      std::copy(A.begin(), A.begin() + la, x.begin());
      std::copy(B.begin(), B.begin() + lb, y.begin());
      G.assign(static_cast<std::size_t>(room), 0);
      kit::fit_exactly(G);
      lg = kit::wgcd(G.data(), x.data(), la, y.data(), lb);
    }
    IntPoly g = intpoly_unpack_balanced(G.data(), lg, k);
    if (g.degree() > b.degree()) continue;
    if (g.degree() == 0) {  // the primitive parts are coprime
      const word one = 1;
      g.clear();
      g.push(&one, 1, false);
      *out = std::move(g);
      return true;
    }
    // g = G / cont(G) divides x (a or b) when the cofactor's digits times
    // g's stay below X / 2, as x's do: g times the cofactor and x are then
    // both the balanced digits of x(X), so they are equal. Else an exact
    // division.
    Words content;
    bool turned = false;
    IntPoly pg = primitive(std::move(g), &content, &turned);
    // The cofactors' values, both by one division when both are needed.
    const bool digits_b = b.max_bits() <= k - 1 && !b_root,
               digits_a = a.max_bits() <= k - 1 && !a_root;
    Words qa, qb;
    if (digits_b) {
      exact_quotients(B, lb, A, digits_a ? la : 0, G, lg, &qb, &qa);
    } else if (digits_a) {
      exact_quotients(A, la, B, 0, G, lg, &qa, &qb);
    }
    auto divides = [&](const IntPoly& x, bool digits, const Words& qx, bool neg) {
      if (digits) {
        const IntPoly q = cofactor(qx, content, k, neg != turned);
        if (product_bits(pg, q) <= k - 1) return q.degree() + pg.degree() == x.degree();
      }
      IntPoly q;
      ++intpoly_gcd_stats.heuristic_divisions;
      return intpoly_divexact(x, pg, &q);
    };
    if (divides(b, digits_b, qb, nbneg) && divides(a, digits_a, qa, na)) {
      *out = std::move(pg);
      return true;
    }
  }
  return false;
}

}  // namespace tavrin

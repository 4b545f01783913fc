// Long division on dense arrays, by the elimination loop of dense_impl.h,
// and on residue vectors of any length (dense_modular.h).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "core/errors.h"
#include "core/globals.h"
#include "numbers/freelists.h"
#include "numbers/poly_nodes.h"
#include "numbers/word_field.h"
#include "numbers/word_mod.h"
#include "dense/dense_arrays.h"
#include "dense/dense_divide.h"
#include "dense/dense_impl.h"
#include "dense/dense_modular.h"
#include "dense/dense_upcalls.h"
#include "dense/residue_vectors.h"

namespace tavrin {

using dense_detail::eliminate;
using dense_detail::FieldForm;

namespace {

// Dividends of greater degree are not run on the xx, yy and zz arrays.
constexpr std::int32_t largest_array_dividend = 15000;

// x - c*y as (y*(p - c) + x) mod p in unsigned 32 bits; p <= 65536.
class Unsigned32Form {
 public:
  explicit Unsigned32Form(std::int32_t p)
      : red_(static_cast<std::uint32_t>(p)), p_(static_cast<std::uint32_t>(p)) {}
  // lead and inv are below p <= 65536, so their product, at most 65535^2, fits in 32 bits.
  std::int32_t quotient(std::int32_t lead, std::int32_t inv) const {
    return static_cast<std::int32_t>(
        red_.reduce(static_cast<std::uint32_t>(lead) * static_cast<std::uint32_t>(inv)));
  }
  // cp_ lies in 1..p; c = 0 gives cp_ = p, and update then leaves x unchanged modulo p.
  void set(std::int32_t c) { cp_ = p_ - static_cast<std::uint32_t>(c); }
  std::int32_t update(std::int32_t x, std::int32_t y) const {
    // The value stays within 32 bits: for p = 65536, 65535 * 65536 + 65535 = 2^32 - 1.
    return static_cast<std::int32_t>(
        red_.reduce(static_cast<std::uint32_t>(y) * cp_ + static_cast<std::uint32_t>(x)));
  }

 private:
  SmallReducer red_;
  std::uint32_t p_;
  std::uint32_t cp_ = 0;
};

// x - modmult(c, y), plus p when negative, for any word modulus below
// 2^31: with c fixed for a pass, its Shoup quotient is taken once, so each
// update is one Shoup product (word_field.h) and one subtraction.
class WordForm {
 public:
  explicit WordForm(std::int32_t p)
      : field_(static_cast<std::uint32_t>(p)), p_(static_cast<std::uint32_t>(p)) {}
  std::int32_t quotient(std::int32_t lead, std::int32_t inv) const {
    return static_cast<std::int32_t>(
        field_.mul(static_cast<std::uint32_t>(lead), static_cast<std::uint32_t>(inv)));
  }
  void set(std::int32_t c) {
    c_ = static_cast<std::uint32_t>(c);
    // c is fixed for a whole pass, so its Shoup quotient is computed here once rather than once
    // per entry.
    scaled_ = shoup_quotient(c_, p_);
  }
  std::int32_t update(std::int32_t x, std::int32_t y) const {
    const std::uint32_t r = shoup_mul(static_cast<std::uint32_t>(y), c_, scaled_, p_);
    const std::uint32_t d = static_cast<std::uint32_t>(x) - r;
    // The subtraction wraps in unsigned arithmetic, and p is added back exactly when x < r.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(x) < r ? d + p_ : d);
  }

 private:
  WordField field_;
  std::uint32_t p_;
  std::uint32_t c_ = 0;
  std::uint32_t scaled_ = 0;
};

// x mod y for *xdeg = ydeg + 1 >= 2 and a word modulus below 2^31, in one
// pass: the quotient q1 t + q0, then x[i] := x[i] - q1 y[i-1] - q0 y[i],
// formed as x[i] + (p - q1) y[i-1] + (p - q0) y[i] (below 2^64) and reduced
// once (WordField).
void word_two_term_step(std::int32_t* x, const std::int32_t* y, std::int32_t* xdeg,
                        std::int32_t ydeg, std::int32_t inv, bool* all_zeros, const Ring& ring) {
  const WordField field(static_cast<std::uint32_t>(ring.modulus));
  auto mul = [&](std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(
        field.mul(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)));
  };
  // q1 is the top of x divided by y's leading coefficient.
  const std::int32_t q1 = mul(x[*xdeg], inv);
  // After q1 t y is taken away, the entry at ydeg is x[ydeg] - q1 y[ydeg - 1]. Both terms are
  // below p, so adding p once makes it non-negative.
  std::int32_t t = x[ydeg] - mul(y[ydeg - 1], q1);
  if (t < 0) t += ring.modulus;
  const std::int32_t q0 = mul(t, inv);
  const auto p = static_cast<std::uint64_t>(ring.modulus);
  // n1 and n0 lie in 1..p. Each sum is then below p + 2p^2, which is below 2^64 for p < 2^31.
  const std::uint64_t n1 = p - static_cast<std::uint64_t>(q1);
  const std::uint64_t n0 = p - static_cast<std::uint64_t>(q0);
  auto reduce = [&field](std::uint64_t v) { return static_cast<std::int32_t>(field.reduce(v)); };
  // x[*xdeg] and x[ydeg] are not written here. The new degree is searched from ydeg - 1 down, so
  // they lie outside the result.
  for (std::int32_t i = ydeg - 1; i >= 1; --i)
    x[i] = reduce(static_cast<std::uint64_t>(x[i]) + n1 * static_cast<std::uint64_t>(y[i - 1]) +
                  n0 * static_cast<std::uint64_t>(y[i]));
  // x[0] has no y[-1] term.
  x[0] = reduce(static_cast<std::uint64_t>(x[0]) + n0 * static_cast<std::uint64_t>(y[0]));
  std::int32_t top = ydeg - 1;
  while (top >= 0 && x[top] == 0) --top;
  *xdeg = top;
  *all_zeros = top < 0;
}

// The elimination in the unsigned 32-bit form, with or without quotient;
// the general path of the in-array routines.
void array_division(std::int32_t* x, const std::int32_t* y, std::int32_t* q, std::int32_t* xdeg,
                    std::int32_t ydeg, std::int32_t* qdeg, bool* all_zeros, const Ring& ring) {
  std::int32_t inv = 0;
  mod_inverse(y[ydeg], &inv);
  const std::int32_t d = *xdeg - ydeg;
  // When x is already below y, the quotient is 0 with qdeg 0. all_zeros is set only when x is the
  // zero constant.
  if (d < 0) {
    if (q != nullptr) {
      *qdeg = 0;
      q[0] = 0;
    }
    *all_zeros = *xdeg == 0 && x[0] == 0;
    return;
  }
  if (q != nullptr) {
    *qdeg = d;
    // The quotient entries are cleared before the elimination writes them.
    std::fill(q, q + d + 1, 0);
  }
  *xdeg = eliminate(x, y, q, *xdeg, ydeg, inv, Unsigned32Form(ring.modulus), all_zeros);
}

// x mod y for *xdeg = ydeg + 1 >= 2 in one pass; *q0, *q1 the quotient.
void two_term_step(std::int32_t* x, const std::int32_t* y, std::int32_t* xdeg, std::int32_t ydeg,
                   bool* all_zeros, std::int32_t* q0, std::int32_t* q1, const Ring& ring) {
  const std::int32_t p = ring.modulus;
  const SmallReducer red(static_cast<std::uint32_t>(p));
  auto mul = [&](std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(
        red.reduce(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b)));
  };
  std::int32_t inv = 0;
  mod_inverse(y[ydeg], &inv);
  *q1 = mul(x[*xdeg], inv);
  std::int32_t t = x[ydeg] - mul(y[ydeg - 1], *q1);
  if (t < 0) t += p;
  *q0 = mul(t, inv);
  // Multipliers in the symmetric range keep every value of the pass,
  // x[i] - s1*y[i-1] - s0*y[i] + p^2, within [0, 2^32) for p below 46,340,
  // so it is formed exactly in wrapping unsigned arithmetic.
  const std::int32_t half = p / 2;
  // Example: p = 7 gives half = 3, and q1 = 5 is taken as -2, wrapping in unsigned arithmetic. The
  // bias of p^2 absorbs these negative multipliers.
  const auto s1 = static_cast<std::uint32_t>(*q1 <= half ? *q1 : *q1 - p);
  const auto s0 = static_cast<std::uint32_t>(*q0 <= half ? *q0 : *q0 - p);
  const std::uint32_t bias = static_cast<std::uint32_t>(p) * static_cast<std::uint32_t>(p);
  // The top two entries are cleared directly, because q1 and q0 were chosen to cancel them.
  x[*xdeg] = 0;
  x[ydeg] = 0;
  for (std::int32_t i = ydeg - 1; i >= 1; --i) {
    const std::uint32_t v = static_cast<std::uint32_t>(x[i]) + bias -
                            s1 * static_cast<std::uint32_t>(y[i - 1]) -
                            s0 * static_cast<std::uint32_t>(y[i]);
    x[i] = static_cast<std::int32_t>(red.reduce(v));
  }
  x[0] = static_cast<std::int32_t>(
      red.reduce(static_cast<std::uint32_t>(x[0]) + bias - s0 * static_cast<std::uint32_t>(y[0])));
  std::int32_t top = ydeg - 1;
  while (top >= 1 && x[top] == 0) --top;
  // The scan stops at index 1, so index 0 is checked on its own; -1 marks a zero remainder.
  if (top == 0 && x[0] == 0) top = -1;
  *xdeg = top;
  *all_zeros = top < 0;
}

// A number node has degree 0; otherwise the node's exp is the degree.
std::int32_t degree_of(poly p) { return p->numb ? 0 : p->exp; }
std::int32_t leading_residue(poly p) { return p->numb ? p->ncoef->lint : p->pcoef->ncoef->lint; }

void scale_array(std::int32_t* x, std::int32_t deg, std::int32_t c) {
  for (std::int32_t i = 0; i <= deg; ++i)
    x[i] = modmult(static_cast<std::uint32_t>(x[i]), static_cast<std::uint32_t>(c));
}

// fastest_poly_div for dividends above the array loop's range: the
// divide-and-conquer division, which needs a monic divisor, divides by m/c,
// and its quotient is divided by c.
bool divide_by_halves(poly n, poly m, poly* q) {
  // The divisor m is rescaled by c^-1 through the yy array when its leading residue c is not 1.
  // The rescaled copy is built as a new list.
  const std::int32_t c = leading_residue(m);
  std::int32_t cinv = 1;
  poly monic = m;
  if (c != 1) {
    mod_inverse(c, &cinv);
    std::int32_t dm = 0;
    fill_poly1_array(m, yy, &dm);
    scale_array(yy, dm, cinv);
    monic = nullptr;
    array_to_poly(yy, dm, &monic);
  }
  poly r = nullptr;
  poly qt = nullptr;
  fast_mod_and_div(n, monic, &r, &qt, nilpol, true);
  // The monic copy is freed only when it was built here, never m itself.
  if (monic != m) free_poly(&monic);
  // The division counts as exact only when both results were formed and the remainder is zero.
  const bool exact = r != nullptr && qt != nullptr && poly_iszero(r);
  free_poly(&r);
  free_poly(q);
  if (!exact) {
    free_poly(&qt);
    return false;
  }
  // n = qt (m / c) means n = (qt / c) m, so the quotient is scaled by cinv.
  if (c != 1) {
    std::int32_t dq = 0;
    fill_poly1_array(qt, xx, &dq);
    scale_array(xx, dq, cinv);
    array_to_poly(xx, dq, &qt);
  }
  *q = qt;
  return true;
}

// The residues of the one-variable list p, top zeros dropped.
DensePoly trimmed_residues(poly p) {
  DensePoly x = element_vector(p);
  dense_trim(x);
  return x;
}

}  // namespace

void residue_divrem(poly n, poly m, poly* q, poly* r) {
  residue_divrem(n, m, q, r, Ring::current());
}

void residue_divrem(poly n, poly m, poly* q, poly* r, const Ring& ring) {
  const DensePoly a = trimmed_residues(n), b = trimmed_residues(m);
  DensePoly qv, rv;
  // Only the outputs that were asked for are requested.
  dense_divrem(a, b, ring.modulus, q != nullptr ? &qv : nullptr, r != nullptr ? &rv : nullptr);
  // Both lists are formed before either cell is written, so a cell may hold n or m.
  poly qp = q != nullptr ? list_of_vector(std::move(qv)) : nullptr;
  poly rp = r != nullptr ? list_of_vector(std::move(rv)) : nullptr;
  // The old list in each cell is freed before the new one is stored.
  if (q != nullptr) {
    free_poly(q);
    *q = qp;
  }
  if (r != nullptr) {
    free_poly(r);
    *r = rp;
  }
}

namespace {

// fastest_poly_div on residue vectors.
bool divide_on_vectors(poly n, poly m, poly* q, const Ring& ring) {
  // *q is freed first, so it does not keep its old list when the result is false.
  free_poly(q);
  // A dividend of lower degree than the divisor reports false.
  if (degree_of(n) < degree_of(m)) return false;
  const DensePoly a = trimmed_residues(n), b = trimmed_residues(m);
  DensePoly qv, rv;
  dense_divrem(a, b, ring.modulus, &qv, &rv);
  // A non-zero remainder means the division is not exact, so false is returned.
  if (!rv.empty()) return false;
  *q = list_of_vector(std::move(qv));
  return true;
}

}  // namespace

bool fastest_poly_div(poly n, poly m, poly* q) {
  return fastest_poly_div(n, m, q, Ring::current());
}

// Returns true, with the quotient in *q, only when m divides n. Odd characteristic goes to residue
// vectors above the array range or when newton_division_pays. A characteristic-2 dividend above
// the range goes to the divide-and-conquer division. Everything else runs on the arrays.
bool fastest_poly_div(poly n, poly m, poly* q, const Ring& ring) {
  const std::int32_t dn = degree_of(n), dm = degree_of(m);
  if (!ring.char2 && (dn > largest_array_dividend || newton_division_pays(dn, dm)))
    return divide_on_vectors(n, m, q, ring);
  if (dn > largest_array_dividend) return divide_by_halves(n, m, q);
  // filled only receives the fill degrees; dn and dm come from degree_of.
  std::int32_t filled = 0;
  fill_poly1_array(n, xx, &filled);
  fill_poly1_array(m, yy, &filled);
  std::int32_t inv = 0;
  mod_inverse(yy[dm], &inv);
  const std::int32_t d = dn - dm;
  bool all_zeros = false;
  if (d >= 0) {
    // zz is cleared for d + 1 quotient entries before the elimination.
    std::fill(zz, zz + d + 1, 0);
    if (ring.char2) {
      eliminate(xx, yy, zz, dn, dm, inv, FieldForm(), &all_zeros);
    } else if (ring.small_modulus()) {
      // The wider WordForm is used only when the modulus is not small.
      eliminate(xx, yy, zz, dn, dm, inv, Unsigned32Form(ring.modulus), &all_zeros);
    } else {
      eliminate(xx, yy, zz, dn, dm, inv, WordForm(ring.modulus), &all_zeros);
    }
  }
  // *q is freed on every path, before the result is decided.
  free_poly(q);
  // A dividend of lower degree, or one leaving a remainder, is not divisible.
  if (d < 0 || !all_zeros) return false;
  if (d == 0 && zz[0] == 0) {
    poly_set(0, q);  // a zero dividend: the quotient 0, not a malformed constant
  } else {
    array_to_poly(zz, d, q);
  }
  return true;
}

void simplest_div_no_q(poly n, poly m, poly* r) { simplest_div_no_q(n, m, r, Ring::current()); }

void simplest_div_no_q(poly n, poly m, poly* r, const Ring& ring) {
  std::int32_t dn = 0, dm = 0;
  fill_poly1_array(n, xx, &dn);
  fill_poly1_array(m, yy, &dm);
  std::int32_t inv = 0;
  mod_inverse(yy[dm], &inv);
  // When n is below m, the remainder is n itself, rebuilt from xx. A constant goes through
  // poly_set.
  if (dn < dm) {
    if (dn == 0) {
      poly_set(xx[0], r);
    } else {
      array_to_poly(xx, dn, r);
    }
    return;
  }
  bool all_zeros = false;
  const std::int32_t deg =
      ring.char2 ? eliminate(xx, yy, nullptr, dn, dm, inv, FieldForm(), &all_zeros)
                 : eliminate(xx, yy, nullptr, dn, dm, inv, WordForm(ring.modulus), &all_zeros);
  // A zero remainder becomes the polynomial 0 through poly_set rather than an array conversion.
  if (all_zeros) {
    poly_set(0, r);
  } else {
    array_to_poly(xx, deg, r);
  }
}

// This overload and the others taking no Ring pass Ring::current() to the full form.
void onevar_one(std::int32_t* x, const std::int32_t* y, std::int32_t* xdeg, std::int32_t ydeg,
                bool* all_zeros) {
  onevar_one(x, y, xdeg, ydeg, all_zeros, Ring::current());
}

void onevar_one(std::int32_t* x, const std::int32_t* y, std::int32_t* xdeg, std::int32_t ydeg,
                bool* all_zeros, const Ring& ring) {
  // A constant divisor takes the general elimination. Otherwise the two-term step is used, whose
  // comment requires *xdeg = ydeg + 1.
  if (ydeg == 0) {
    array_division(x, y, nullptr, xdeg, ydeg, nullptr, all_zeros, ring);
    return;
  }
  std::int32_t q0 = 0, q1 = 0;
  // The quotient is computed but discarded; only the remainder left in x is kept.
  two_term_step(x, y, xdeg, ydeg, all_zeros, &q0, &q1, ring);
}

void onevar_one_div(std::int32_t* x, const std::int32_t* y, std::int32_t* q, std::int32_t* xdeg,
                    std::int32_t ydeg, std::int32_t* qdeg, bool* all_zeros) {
  onevar_one_div(x, y, q, xdeg, ydeg, qdeg, all_zeros, Ring::current());
}

void onevar_one_div(std::int32_t* x, const std::int32_t* y, std::int32_t* q, std::int32_t* xdeg,
                    std::int32_t ydeg, std::int32_t* qdeg, bool* all_zeros, const Ring& ring) {
  if (ydeg == 0) {
    array_division(x, y, q, xdeg, ydeg, qdeg, all_zeros, ring);
    return;
  }
  // q0 goes to q[0] and q1 to q[1], so the quotient always has degree 1.
  two_term_step(x, y, xdeg, ydeg, all_zeros, &q[0], &q[1], ring);
  *qdeg = 1;
}

void onevar_array_div_mod(std::int32_t* x, const std::int32_t* y, std::int32_t* q,
                          std::int32_t* xdeg, std::int32_t ydeg, std::int32_t* qdeg,
                          bool* all_zeros) {
  onevar_array_div_mod(x, y, q, xdeg, ydeg, qdeg, all_zeros, Ring::current());
}

void onevar_array_div_mod(std::int32_t* x, const std::int32_t* y, std::int32_t* q,
                          std::int32_t* xdeg, std::int32_t ydeg, std::int32_t* qdeg,
                          bool* all_zeros, const Ring& ring) {
  array_division(x, y, q, xdeg, ydeg, qdeg, all_zeros, ring);
}

void onevar_array_mod(std::int32_t* x, const std::int32_t* y, std::int32_t* xdeg, std::int32_t ydeg,
                      bool* all_zeros) {
  onevar_array_mod(x, y, xdeg, ydeg, all_zeros, Ring::current());
}

void onevar_array_mod(std::int32_t* x, const std::int32_t* y, std::int32_t* xdeg, std::int32_t ydeg,
                      bool* all_zeros, const Ring& ring) {
  // A non-zero constant divides every polynomial, so the remainder is 0. A zero divisor is
  // reported through tavrin_error.
  if (ydeg == 0) {
    if (y[0] != 0) {
      *xdeg = 0;
      x[0] = 0;
      *all_zeros = true;
      return;
    }
    tavrin_error(" y is 0 in onevar_array_mod.", true);
  }
  array_division(x, y, nullptr, xdeg, ydeg, nullptr, all_zeros, ring);
}

void word_array_mod(std::int32_t* x, const std::int32_t* y, std::int32_t* xdeg, std::int32_t ydeg,
                    bool* all_zeros) {
  word_array_mod(x, y, xdeg, ydeg, all_zeros, Ring::current());
}

void word_array_mod(std::int32_t* x, const std::int32_t* y, std::int32_t* xdeg, std::int32_t ydeg,
                    bool* all_zeros, const Ring& ring) {
  *all_zeros = false;
  // When x is already below y it is left untouched, with all_zeros false.
  if (*xdeg < ydeg) return;
  std::int32_t inv = 0;
  mod_inverse(y[ydeg], &inv);
  // Characteristic 2 uses the field form. A modulus up to 65536 uses the unsigned 32-bit form,
  // whose bound it meets. A single step uses the one-pass word routine, and every other case uses
  // WordForm.
  if (ring.char2) {
    *xdeg = eliminate(x, y, nullptr, *xdeg, ydeg, inv, FieldForm(), all_zeros);
  } else if (ring.modulus <= 65536) {
    *xdeg = eliminate(x, y, nullptr, *xdeg, ydeg, inv, Unsigned32Form(ring.modulus), all_zeros);
  } else if (*xdeg == ydeg + 1 && ydeg >= 1) {
    word_two_term_step(x, y, xdeg, ydeg, inv, all_zeros, ring);
  } else {
    *xdeg = eliminate(x, y, nullptr, *xdeg, ydeg, inv, WordForm(ring.modulus), all_zeros);
  }
}

// This splits x at t^m. z gets x div t^m and x keeps x mod t^m. Example: xb = 5 and m = 2 give z =
// x[2..5] with zb = 3, and xb = 1 before the trim.
void onevar_split_poly(std::int32_t* x, std::int32_t* z, std::int32_t m, std::int32_t* xb,
                       std::int32_t* zb) {
  if (m == 0) {
    std::printf("m is 0 in onevar_split\n");
    tavrin_error(" onevar_split_poly.", true);
  }
  if (*xb < m) {
    *zb = 0;
    // When x has degree below m, z is zero and x is left unchanged.
    z[0] = 0;
    return;
  }
  // After the copy, x's degree drops below m. The trim loop stops at 0, so a zero x keeps degree
  // 0.
  std::copy(x + m, x + *xb + 1, z);
  *zb = *xb - m;
  *xb = m - 1;
  while (*xb > 0 && x[*xb] == 0) --*xb;
}

}  // namespace tavrin

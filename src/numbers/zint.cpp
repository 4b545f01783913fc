// Integers as plain values (see zint.h).
#include "numbers/zint.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "core/thresholds.h"
#include "numbers/bigint.h"
#include "numbers/integer_gcd.h"
#include "numbers/limb_array.h"
#include "numbers/node_handles.h"
#include "numbers/word_hgcd_impl.h"

namespace tavrin {

namespace {

// Digits hold 28 bits, so a digit times a factor below 2^28 plus a carry still fits a 64-bit
// accumulator, as add_mul_small, mul_add and divmod's one-digit loop need.
constexpr std::uint32_t base_bits = 28;
constexpr std::uint32_t digit_mask = (1u << base_bits) - 1;

// Folds the digits from the most significant down and ignores the sign; callers pass magnitudes of
// is_small values (below 2^62), so the result is non-negative. Example: digits {5, 1} give 1 *
// 2^28 + 5.
std::int64_t to_i64(const ZDigits& m) {
  std::uint64_t v = 0;
  for (std::size_t i = m.size(); i-- > 0;) v = (v << base_bits) | m[i];
  return static_cast<std::int64_t>(v);
}

// The magnitude m as one 128-bit word (at most 128 bits).
unsigned __int128 to_u128(const ZDigits& m) {
  // Bits above 128 would be shifted out, so callers pass magnitudes of at most 124 bits.
  unsigned __int128 v = 0;
  for (std::size_t i = m.size(); i-- > 0;) v = (v << base_bits) | m[i];
  return v;
}

// v as a ZInt.
ZInt from_wide(__int128 v) {
  // Negating in unsigned arithmetic gives the magnitude even for the most negative __int128. For v
  // = 0 the digits stay empty, and from_digits' trim then sets the sign to 0.
  auto m = v < 0 ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
  ZDigits d;
  for (; m != 0; m >>= base_bits) d.push_back(static_cast<std::uint32_t>(m & digit_mask));
  return ZInt::from_digits(std::move(d), v < 0 ? -1 : 1);
}

// Bits [pos, pos + 124) of the magnitude m.
unsigned __int128 leading_bits(const ZDigits& m, std::int64_t pos) {
  using u128 = unsigned __int128;
  // i is the digit holding bit pos and off is the bit's place in it. Example: pos = 60 gives i = 2
  // and off = 4, so 24 bits come from digit 2, then 28 per digit until 124 or more are held or the
  // digits run out. A pos past the top gives 0.
  auto i = static_cast<std::size_t>(pos / base_bits);
  const auto off = static_cast<int>(pos % base_bits);
  if (i >= m.size()) return 0;
  u128 v = m[i] >> off;
  for (int have = static_cast<int>(base_bits) - off; have < 124 && ++i < m.size();
       have += static_cast<int>(base_bits))
    v |= static_cast<u128>(m[i]) << have;
  return v & ((static_cast<u128>(1) << 124) - 1);
}

// (u, v) := (A u + B v, C u + D v): a matrix of Euclidean steps.
void apply_steps(const kit::Matrix& m, ZInt* u, ZInt* v) {
  // Both new values are built before either is stored, because nv still needs the old *u.
  ZInt nu = ZInt(m.A) * *u;
  nu += ZInt(m.B) * *v;
  ZInt nv = ZInt(m.C) * *u;
  nv += ZInt(m.D) * *v;
  *u = std::move(nu);
  *v = std::move(nv);
}

}  // namespace

// Euclid runs on |a| and |b|, and the cofactors take the signs back at the end. Trace for (12, 8):
// q = 1 gives (8, 4), then q = 2 gives (4, 0), with s0 = 1 and t0 = -1, so 12 - 8 = 4.
std::int64_t word_xgcd(std::int64_t a, std::int64_t b, std::int64_t* s, std::int64_t* t) {
  std::int64_t r0 = a < 0 ? -a : a, r1 = b < 0 ? -b : b;
  std::int64_t s0 = 1, s1 = 0, t0 = 0, t1 = 1;
  while (r1 != 0) {
    const std::int64_t q = r0 / r1;
    std::swap(r0, r1);
    r1 -= q * r0;
    std::swap(s0, s1);
    s1 -= q * s0;
    std::swap(t0, t1);
    t1 -= q * t0;
  }
  *s = a < 0 ? -s0 : s0;
  *t = b < 0 ? -t0 : t0;
  return r0;
}

// The negation is done in unsigned arithmetic so that INT64_MIN gives 2^63, which takes three
// digits. Zero keeps the default empty digits and sign 0.
ZInt::ZInt(std::int64_t v) {
  if (v == 0) return;
  sign_ = v < 0 ? -1 : 1;
  std::uint64_t m = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  while (m != 0) {
    mag_.push_back(static_cast<std::uint32_t>(m & digit_mask));
    m >>= base_bits;
  }
}

// Restores the normal form that compare_abs and bit_length depend on: no leading zero digit, and
// sign 0 exactly when there are no digits.
void ZInt::trim() {
  while (!mag_.empty() && mag_.back() == 0) mag_.pop_back();
  if (mag_.empty()) sign_ = 0;
}

// The store is sized to x->size digits for gather to fill; trim then drops leading zeros and gives
// a zero value sign 0.
ZInt ZInt::from_number(imptr x) {
  ZInt r;
  r.mag_.resize_for_overwrite(static_cast<std::size_t>(x->size));
  kit::gather(x, r.mag_.data());
  r.sign_ = kit::sign_of_number(x);
  r.trim();
  return r;
}

// Any sign other than a negative one becomes +1 before trim, so sign 0 with non-zero digits yields
// a positive value.
ZInt ZInt::from_digits(ZDigits magnitude, int sign) {
  ZInt r;
  r.mag_ = std::move(magnitude);
  r.sign_ = sign < 0 ? -1 : 1;
  r.trim();
  return r;
}

ZInt ZInt::from_digits(std::span<const std::uint32_t> magnitude, int sign) {
  ZInt r;
  r.mag_.assign(magnitude.data(), magnitude.size());
  r.sign_ = sign < 0 ? -1 : 1;
  r.trim();
  return r;
}

// Sign 0 is passed as +1; with no digits the value is zero either way.
imptr ZInt::to_number() const {
  return number_from_digits(mag_.data(), static_cast<std::int32_t>(mag_.size()),
                            sign_ < 0 ? -1 : 1);
}

void ZInt::store(imptr x) const { store_digits(mag_.data(), digits(), sign_, x); }

void ZInt::store_digits(const std::uint32_t* d, std::int32_t n, int sign, imptr x) {
  // When every digit is zero, build_limbs is still handed one zero digit through this static.
  static const std::uint32_t zero = 0;
  while (n > 0 && d[n - 1] == 0) --n;
  if (n == 0) d = &zero;
  kit::install_limbs(x, kit::build_limbs(d, n == 0 ? 1 : n, sign < 0 ? -1 : 1));
}

void ZInt::store_word(std::int64_t v, imptr x) {
  std::uint64_t m = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  // 64 bits need at most three 28-bit digits.
  std::uint32_t d[3];
  std::int32_t n = 0;
  for (; m != 0; m >>= base_bits) d[n++] = static_cast<std::uint32_t>(m & ((1u << base_bits) - 1));
  store_digits(d, n, v < 0 ? -1 : 1, x);
}

std::uint32_t ZInt::mod_word(std::uint32_t p) const {
  std::uint64_t r = 0;
  // r stays below p < 2^32, so r shifted by 28 bits stays below 2^60. For a negative value the
  // remainder is reflected: -7 mod 5 gives r = 2 and then 5 - 2 = 3.
  for (std::size_t i = mag_.size(); i-- > 0;) r = ((r << base_bits) | mag_[i]) % p;
  if (sign_ < 0 && r != 0) r = p - r;
  return static_cast<std::uint32_t>(r);
}

int compare_abs(const ZInt& a, const ZInt& b) {
  // Because both values are normalised, more digits means a larger magnitude.
  if (a.mag_.size() != b.mag_.size()) return a.mag_.size() < b.mag_.size() ? -1 : 1;
  for (std::size_t i = a.mag_.size(); i-- > 0;)
    if (a.mag_[i] != b.mag_[i]) return a.mag_[i] < b.mag_[i] ? -1 : 1;
  return 0;
}

int compare(const ZInt& a, const ZInt& b) {
  // Zero has sign 0, so it orders between the negatives and the positives; for two negatives the
  // magnitude order is reversed.
  if (a.sign_ != b.sign_) return a.sign_ < b.sign_ ? -1 : 1;
  const int c = compare_abs(a, b);
  return a.sign_ < 0 ? -c : c;
}

// When b is zero the result is a copy of a. When a is zero it is b's magnitude with sign bs. Equal
// signs add the magnitudes into max + 1 digits of room. Unequal signs subtract the smaller
// magnitude from the larger and keep the larger one's sign, and equal magnitudes give zero.
ZInt ZInt::add_signed(const ZInt& a, const ZInt& b, int bs) {
  if (b.sign_ == 0) return a;
  if (a.sign_ == 0) {
    ZInt r = b;
    r.sign_ = bs;
    return r;
  }
  ZInt r;
  if (a.sign_ == bs) {
    r.mag_.resize_for_overwrite(std::max(a.mag_.size(), b.mag_.size()) + 1);
    const std::int32_t n =
        kit::mag_add(r.mag_.data(), a.mag_.data(), a.digits(), b.mag_.data(), b.digits());
    r.mag_.resize(static_cast<std::size_t>(n));
    r.sign_ = a.sign_;
  } else {
    const int c = compare_abs(a, b);
    if (c == 0) return r;
    const ZInt& big = c > 0 ? a : b;
    const ZInt& small = c > 0 ? b : a;
    r.mag_ = big.mag_;
    r.sign_ = c > 0 ? a.sign_ : bs;
    const std::int32_t n =
        kit::mag_sub_inplace(r.mag_.data(), r.digits(), small.mag_.data(), small.digits());
    r.mag_.resize(static_cast<std::size_t>(n));
  }
  r.trim();
  return r;
}

ZInt operator+(const ZInt& a, const ZInt& b) { return ZInt::add_signed(a, b, b.sign_); }

// Subtraction is addition with the sign taken for b flipped.
ZInt operator-(const ZInt& a, const ZInt& b) { return ZInt::add_signed(a, b, -b.sign_); }

ZInt operator*(const ZInt& a, const ZInt& b) {
  ZInt r;
  if (a.sign_ == 0 || b.sign_ == 0) return r;
  r.mag_.resize_for_overwrite(a.mag_.size() + b.mag_.size());
  // A one-digit factor takes the single-digit kernel, whose result has the longer factor's length
  // plus one digit; other sizes go to mag_mul with the multcut threshold.
  if (a.mag_.size() == 1 || b.mag_.size() == 1) {
    const ZInt& longer = a.mag_.size() == 1 ? b : a;
    const std::uint32_t m = a.mag_.size() == 1 ? a.mag_[0] : b.mag_[0];
    kit::mag_mul_1(r.mag_.data(), longer.mag_.data(), longer.digits(), m);
    r.mag_.resize(longer.mag_.size() + 1);
  } else {
    kit::mag_mul(r.mag_.data(), a.mag_.data(), a.digits(), b.mag_.data(), b.digits(), multcut);
  }
  r.sign_ = a.sign_ * b.sign_;
  r.trim();
  return r;
}

// Requires *this to be non-zero. Equal signs add in place, an equal magnitude of the opposite sign
// gives zero, and a larger own magnitude subtracts in place. Otherwise m is copied into the
// thread_local buffer and this value's magnitude is subtracted from it; the buffer keeps its
// capacity between calls on one thread.
void ZInt::add_digits_inplace(const std::uint32_t* m, std::int32_t n, int s) {
  const auto had = static_cast<std::int32_t>(mag_.size());
  if (s == sign_) {
    mag_.resize_for_overwrite(static_cast<std::size_t>(std::max(had, n)) + 1);
    mag_.resize(static_cast<std::size_t>(kit::mag_add(mag_.data(), mag_.data(), had, m, n)));
    return;
  }
  const int c = kit::mag_compare(mag_.data(), had, m, n);
  if (c == 0) {
    mag_.clear();
    sign_ = 0;
    return;
  }
  if (c > 0) {
    mag_.resize(static_cast<std::size_t>(kit::mag_sub_inplace(mag_.data(), had, m, n)));
    return;
  }
  // |m| exceeds: m - |this|, with m's sign.
  thread_local std::vector<std::uint32_t> big;
  big.assign(m, m + n);
  big.resize(static_cast<std::size_t>(kit::mag_sub_inplace(big.data(), n, mag_.data(), had)));
  mag_.assign(big.data(), big.size());
  sign_ = s;
}

ZInt& ZInt::operator+=(const ZInt& b) {
  if (b.sign_ == 0) return *this;
  // add_digits_inplace takes digits other than this value's own, so adding a ZInt to itself goes
  // through operator+.
  if (this == &b) return *this = *this + b;
  if (sign_ == 0) {  // b's digits into this store's room
    mag_ = b.mag_;
    sign_ = b.sign_;
    return *this;
  }
  add_digits_inplace(b.mag_.data(), b.digits(), b.sign_);
  return *this;
}

ZInt& ZInt::operator-=(const ZInt& b) {
  if (b.sign_ == 0) return *this;
  if (this == &b) return *this = *this - b;
  if (sign_ == 0) {  // b's digits into this store's room
    mag_ = b.mag_;
    sign_ = -b.sign_;
    return *this;
  }
  add_digits_inplace(b.mag_.data(), b.digits(), -b.sign_);
  return *this;
}

// The sign s combines a's sign with m's: a = 5 and m = -3 add 15 with sign -1.
void ZInt::add_mul_small(const ZInt& a, std::int32_t m) {
  if (a.sign_ == 0 || m == 0) return;
  const auto um = static_cast<std::uint32_t>(m < 0 ? -m : m);
  const int s = m < 0 ? -a.sign_ : a.sign_;
  const std::size_t na = a.mag_.size();
  if (sign_ == 0 || sign_ == s) {
    // One pass adding a * |m| into the digits (a may be this ZInt: each
    // digit is read before it is written).
    mag_.resize(std::max(na + 1, mag_.size()) + 1);
    std::uint32_t* r = mag_.data();
    const std::uint32_t* ad = a.mag_.data();
    std::uint64_t carry = 0;
    std::size_t i = 0;
    for (; i < na; ++i) {
      const std::uint64_t v = r[i] + std::uint64_t{ad[i]} * um + carry;
      r[i] = static_cast<std::uint32_t>(v & digit_mask);
      carry = v >> base_bits;
    }
    for (; carry != 0; ++i) {
      const std::uint64_t v = r[i] + carry;
      r[i] = static_cast<std::uint32_t>(v & digit_mask);
      carry = v >> base_bits;
    }
    sign_ = s;
    trim();
    return;
  }
  // With opposite signs, a * |m| is formed in a per-thread buffer, its leading zeros are stripped,
  // and add_digits_inplace subtracts it; *this is non-zero on this path, as that call requires.
  thread_local std::vector<std::uint32_t> p;
  p.resize(na + 1);
  kit::mag_mul_1(p.data(), a.mag_.data(), a.digits(), um);
  auto n = static_cast<std::int32_t>(p.size());
  while (n > 0 && p[static_cast<std::size_t>(n) - 1] == 0) --n;
  add_digits_inplace(p.data(), n, s);
}

// The value is treated as non-negative, and the sign is set from whether any digits remain. An
// empty value with a = 5 becomes 5, while a = 0 leaves it zero.
void ZInt::mul_add(std::uint32_t m, std::uint32_t a) {
  std::uint64_t carry = a;
  for (std::uint32_t& d : mag_) {
    const std::uint64_t v = std::uint64_t{d} * m + carry;
    d = static_cast<std::uint32_t>(v & digit_mask);
    carry = v >> base_bits;
  }
  for (; carry != 0; carry >>= base_bits)
    mag_.push_back(static_cast<std::uint32_t>(carry & digit_mask));
  sign_ = mag_.empty() ? 0 : 1;
  trim();
}

// The first pass gives the truncated quotient and remainder. |a| < |d| keeps a as the remainder. A
// one-digit divisor is divided digit by digit, with acc below 2^56. Longer divisors go to
// mag_divmod with one extra top digit.
void ZInt::divmod(const ZInt& a, const ZInt& d, ZInt* q, ZInt* r) {
  ZInt quot, rem;
  if (a.sign_ != 0) {
    if (compare_abs(a, d) < 0) {
      rem = a;
    } else if (d.mag_.size() == 1) {
      const std::uint64_t dv = d.mag_[0];
      quot.mag_.resize_for_overwrite(a.mag_.size());
      std::uint64_t acc = 0;
      for (std::size_t i = a.mag_.size(); i-- > 0;) {
        acc = (acc << base_bits) | a.mag_[i];
        quot.mag_[i] = static_cast<std::uint32_t>(acc / dv);
        acc %= dv;
      }
      rem = ZInt(static_cast<std::int64_t>(acc));
      quot.sign_ = 1;
      quot.trim();
      if (rem.sign_ != 0) rem.sign_ = a.sign_;
    } else {
      ZDigits u = a.mag_;
      u.resize_for_overwrite(a.mag_.size() + 1);  // u[na] is the kernel's to write
      quot.mag_.resize_for_overwrite(a.mag_.size() - d.mag_.size() + 1);
      kit::mag_divmod(u.data(), a.digits(), d.mag_.data(), d.digits(), quot.mag_.data());
      quot.sign_ = 1;
      quot.trim();
      u.resize(d.mag_.size());
      rem.mag_ = std::move(u);
      rem.sign_ = a.sign_;
      rem.trim();
    }
    // Truncated so far (quotient of |a| by |d|, remainder with a's sign).
    if (quot.sign_ != 0) quot.sign_ = a.sign_ * d.sign_;
    // A negative remainder is moved into [0, |d|) by adding |d| and taking sign(d) off the
    // quotient. Example: a = -7 and d = 2 give truncated (-3, -1), which becomes (-4, 1). With d =
    // -2 they give (3, -1), which becomes (4, 1).
    if (rem.sign_ < 0) {
      rem.add_digits_inplace(d.mag_.data(), d.digits(), 1);
      quot -= ZInt(d.sign_);
    }
  }
  if (q != nullptr) *q = std::move(quot);
  if (r != nullptr) *r = std::move(rem);
}

ZInt ZInt::mod(const ZInt& m) const {
  // A value already in [0, m) is returned without dividing.
  if (sign_ >= 0 && compare_abs(*this, m) < 0) return *this;
  ZInt r;
  divmod(*this, m, nullptr, &r);
  return r;
}

bool ZInt::divides(const ZInt& a, const ZInt& d, ZInt* q) {
  ZInt quot, rem;
  divmod(a, d, &quot, &rem);
  if (!rem.is_zero()) return false;
  *q = std::move(quot);
  return true;
}

// When one operand is small, gcd(o, s) = gcd(|s|, o mod |s|), and divmod puts that remainder in
// [0, |s|); word Euclid finishes from there. Larger operands are copied into scratch numbers, the
// temporaries are freed, and binary_gcd's result is read back from x.
ZInt ZInt::gcd(const ZInt& a, const ZInt& b) {
  if (a.is_zero()) return b.abs();
  if (b.is_zero()) return a.abs();
  if (a.is_small() || b.is_small()) {
    const ZInt& s = a.is_small() ? a : b;
    const ZInt& o = a.is_small() ? b : a;
    std::uint64_t x = static_cast<std::uint64_t>(to_i64(s.mag_));
    ZInt r;  // o mod |s|, which has gcd(o, s) with |s|
    divmod(o, s, nullptr, &r);
    std::uint64_t y = static_cast<std::uint64_t>(r.to_int64());
    while (y != 0) {
      x %= y;
      std::swap(x, y);
    }
    return ZInt(static_cast<std::int64_t>(x));
  }
  nodes::ScratchNumber x, y;
  imptr xa = a.to_number(), yb = b.to_number();
  num_assign(xa, x.get());
  num_assign(yb, y.get());
  special_free(xa);
  free_imag(&xa);
  special_free(yb);
  free_imag(&yb);
  binary_gcd(x.get(), y.get(), x.get());
  return from_number(x.get());
}

void ZInt::set_combination(std::int64_t x, const ZDigits& u, std::int64_t y, const ZDigits& v,
                           std::size_t n) {
  using i128 = __int128;
  // Each step adds two products below 2^90 to a carry below 2^92.
  mag_.resize_for_overwrite(n + 4);
  i128 carry = 0;
  // Digits missing from the shorter magnitude read as zero. The n + 4 digits of room hold the n
  // digits plus the final carry, which is below 2^64 and takes at most three more digits.
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t du = i < u.size() ? u[i] : 0, dv = i < v.size() ? v[i] : 0;
    carry += static_cast<i128>(x) * du + static_cast<i128>(y) * dv;
    mag_[i] = static_cast<std::uint32_t>(carry & digit_mask);
    carry >>= base_bits;  // floored: the digits stay in [0, 2^28)
  }
  sign_ = 1;
  // Trace: n = 1, x = -1, du = 1 leave digit mask and carry -1. The complement loop gives digit 1
  // with borrow 0, so carry becomes 0 and the value is -1.
  if (carry < 0) {
    // The value is carry 2^(28 n) + D with 0 <= D < 2^(28 n): its negative
    // is (-carry - 1) 2^(28 n) + (2^(28 n) - D).
    std::uint32_t borrow = 1;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t e = (digit_mask - mag_[i]) + borrow;
      mag_[i] = e & digit_mask;
      borrow = e >> base_bits;
    }
    carry = -carry - 1 + borrow;
    sign_ = -1;
  }
  std::size_t k = n;
  for (; carry != 0; carry >>= base_bits)
    mag_[k++] = static_cast<std::uint32_t>(carry & digit_mask);
  mag_.resize(k);
  trim();
}

void ZInt::apply_matrix(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d, ZInt* u,
                        ZInt* v) {
  // Each sign is folded into its coefficient so that set_combination reads bare magnitudes. n is
  // the longer length, so neither value is cut short.
  const std::size_t n = std::max(u->mag_.size(), v->mag_.size());
  ZInt nu, nv;
  nu.set_combination(a * u->sign_, u->mag_, b * v->sign_, v->mag_, n);
  nv.set_combination(c * u->sign_, u->mag_, d * v->sign_, v->mag_, n);
  *u = std::move(nu);
  *v = std::move(nv);
}

void ZInt::remainder_below(const ZInt& a, const ZInt& b, std::int64_t bits, ZInt* r, ZInt* t) {
  ZInt r0 = a, r1 = b, t0 = 0, t1 = 1, q, rem;
  // t0 and t1 follow the cofactors of b alone. Lehmer's matrix is used only when r1 lies more than
  // 128 bits above the bound and r0 exceeds r1 by fewer than 62 bits; the 124 leading bits of both
  // are taken from the same position. When lehmer_matrix fails, one division step is done instead.
  while (r1.bit_length() > bits) {
    // A matrix of Lehmer's steps takes the pair down by fewer than 128 bits
    // (its entries are below 2^62), so while the smaller remainder is more
    // than that above 2^bits, every remainder it passes stays above too.
    const std::int64_t la = r0.bit_length();
    if (r1.bit_length() > bits + 128 && la - r1.bit_length() < 62) {
      const std::int64_t pos = std::max<std::int64_t>(la - 124, 0);
      kit::Matrix m{};
      if (kit::lehmer_matrix(leading_bits(r0.mag_, pos), leading_bits(r1.mag_, pos), m)) {
        apply_matrix(m.A, m.B, m.C, m.D, &r0, &r1);
        apply_matrix(m.A, m.B, m.C, m.D, &t0, &t1);
        continue;
      }
    }
    divmod(r0, r1, &q, &rem);
    r0 = std::move(r1);
    r1 = std::move(rem);
    t0 -= q * t1;
    std::swap(t0, t1);
  }
  *r = std::move(r1);
  *t = std::move(t1);
}

ZInt ZInt::xgcd(const ZInt& a, const ZInt& b, ZInt* s, ZInt* t) {
  // There are three tiers: both small use word Euclid; both within min(xgcd_wide_bits, 124) bits
  // use 128-bit Euclid on the magnitudes with signed cofactors; anything larger uses ZInt Euclid
  // with Lehmer's steps.
  if (a.is_small() && b.is_small()) {
    std::int64_t ss = 0, tt = 0;
    const std::int64_t g = word_xgcd(a.to_int64(), b.to_int64(), &ss, &tt);
    *s = ZInt(ss);
    *t = ZInt(tt);
    return ZInt(g);
  }
  const std::int64_t wide = std::min(xgcd_wide_bits, 124);  // cofactors and q s stay below 2^126
  if (a.bit_length() <= wide && b.bit_length() <= wide) {
    using u128 = unsigned __int128;
    using i128 = __int128;
    u128 r0 = to_u128(a.mag_), r1 = to_u128(b.mag_);
    i128 s0 = 1, s1 = 0, t0 = 0, t1 = 1;
    while (r1 != 0) {
      const u128 q = r0 / r1, r = r0 % r1;
      r0 = r1;
      r1 = r;
      const i128 ns = s0 - static_cast<i128>(q) * s1, nt = t0 - static_cast<i128>(q) * t1;
      s0 = s1;
      s1 = ns;
      t0 = t1;
      t1 = nt;
    }
    *s = from_wide(a.sign() < 0 ? -s0 : s0);
    *t = from_wide(b.sign() < 0 ? -t0 : t0);
    return from_wide(static_cast<i128>(r0));
  }
  ZInt r0 = a.abs(), r1 = b.abs(), s0 = 1, s1 = 0, t0 = 0, t1 = 1, q, r;
  while (!r1.is_zero()) {
    // Lehmer's step: the quotients certain from the leading bits of both
    // (Knuth, TAOCP vol. 2, 4.5.2, Algorithm L), applied as one matrix to
    // the remainders and the cofactors: the quotients of the divisions.
    const std::int64_t la = r0.bit_length();
    // compare_abs guards the first round, where |a| may be below |b|. In that case the plain
    // division has quotient 0 and only swaps the pair.
    if (la > xgcd_lehmer_bits && la - r1.bit_length() < 62 && compare_abs(r0, r1) >= 0) {
      const std::int64_t pos = std::max<std::int64_t>(la - 124, 0);
      kit::Matrix m{};
      if (kit::lehmer_matrix(leading_bits(r0.mag_, pos), leading_bits(r1.mag_, pos), m)) {
        apply_steps(m, &r0, &r1);
        apply_steps(m, &s0, &s1);
        apply_steps(m, &t0, &t1);
        continue;
      }
    }
    divmod(r0, r1, &q, &r);
    std::swap(r0, r1);
    std::swap(r1, r);
    s0 -= q * s1;
    std::swap(s0, s1);
    t0 -= q * t1;
    std::swap(t0, t1);
  }
  // Euclid ran on |a| and |b|, so each cofactor takes its operand's sign to keep s a + t b = g.
  if (a.sign() < 0) s0.sign_ = -s0.sign_;
  if (b.sign() < 0) t0.sign_ = -t0.sign_;
  *s = std::move(s0);
  *t = std::move(t0);
  return r0;
}

bool ZInt::inverse_mod(const ZInt& a, const ZInt& m, ZInt* x) {
  ZInt s, t;
  // a is reduced into [0, m) before xgcd. When s a + t m = 1, s is the inverse, and it is reduced
  // into [0, m) as well.
  const ZInt g = xgcd(a.mod(m), m, &s, &t);
  if (!g.is_one()) return false;
  *x = s.mod(m);
  return true;
}

}  // namespace tavrin

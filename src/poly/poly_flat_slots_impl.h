// The product's terms with long coefficients and the slots of the
// Kronecker substitution that turns a polynomial over the integers into one
// big integer and back (poly_flat_mult.cpp's one big-integer product or
// quotient).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "numbers/bigint.h"
#include "numbers/freelists.h"
#include "numbers/limb_array.h"
#include "numbers/word_array.h"
#include "poly/poly_flat_impl.h"

namespace tavrin::detail {

using kit::digit;
using kit::word;

// The product's terms in decreasing key order; the numbers are owned here
// until the lists take them.
struct LongTerms {
  std::vector<std::uint64_t> key;
  std::vector<imptr> num;
  LongTerms() = default;
  LongTerms(const LongTerms&) = delete;
  LongTerms& operator=(const LongTerms&) = delete;
  ~LongTerms() {
    for (imptr& x : num)
      if (x != nullptr) free_imag(&x);
  }
  void push(std::uint64_t k, imptr c) {
    key.push_back(k);
    num.push_back(c);
  }
  // Back to the first n terms, the numbers past them freed.
  void truncate(std::size_t n) {
    for (std::size_t i = n; i < num.size(); ++i)
      if (num[i] != nullptr) free_imag(&num[i]);
    key.resize(n);
    num.resize(n);
  }
};

// The product of a and b (long coefficients as numbers; b may be a) whose
// coefficients are below 2^(bound - 1) in magnitude, from its images
// modulo word primes whose product passes 2^(bound + 1), each summed as residues
// (sum_word_products) and the coefficients remaindered in the symmetric
// range: the same terms as any other product. Taken when its cost is
// estimated below `budget` nanoseconds (the other routes' estimate): first
// from the term products and the primes (at most
// flat_image_product_primes), then, once the first image has given the
// product's terms, from their remaindering too (always, past
// image_product_estimated_primes). False, nothing emitted, otherwise. sa,
// sb: the scans of a and b.
// reads: flat_image_product_primes, flat_fold_sums and the summations' thresholds
bool image_product(const Flat& a, const Flat& b, const Packing& pk, const FlatScan& sa,
                   const FlatScan& sb, std::int64_t bound, double budget, LongTerms& out);

// A polynomial becomes one integer, the sum of its coefficients times
// 2^(28 L i), i its term's exponents read in a mixed radix (level k's digit
// below radix[k], the lowest level the least significant). While exponent
// sums stay below the radices and coefficients below 2^(28 L - 1) in
// magnitude, products and exact quotients of polynomials are those of
// their integers, read back slot by slot as balanced digits.
struct KroneckerSlots {
  const Packing& pk;
  std::array<std::uint64_t, flat_max_levels> radix{}, stride{};
  std::size_t L = 1;       // digits a slot
  std::uint64_t span = 1;  // the slots of all exponent vectors

  explicit KroneckerSlots(const Packing& p) : pk(p) {}
  // Radices from the largest exponents per level; false when the slots of
  // all exponent vectors would pass 2^30.
  bool set_radices(const std::array<std::int64_t, flat_max_levels>& top) {
    double span = 1;
    for (int k = pk.depth - 1; k >= 0; --k) {
      const auto kk = static_cast<std::size_t>(k);
      radix[kk] = static_cast<std::uint64_t>(top[kk]) + 1;
      stride[kk] = static_cast<std::uint64_t>(span);
      span *= static_cast<double>(radix[kk]);
      if (span > 1e9) return false;
    }
    this->span = static_cast<std::uint64_t>(span);
    return true;
  }
  std::uint64_t index_of(std::uint64_t key) const {
    std::uint64_t i = 0;
    for (int k = 0; k < pk.depth; ++k) {
      const auto kk = static_cast<std::size_t>(k);
      i += static_cast<std::uint64_t>(pk.field(key, k)) * stride[kk];
    }
    return i;
  }
  std::uint64_t key_of(std::uint64_t index) const {
    std::uint64_t key = 0;
    for (int k = pk.depth - 1; k >= 0; --k) {
      const auto kk = static_cast<std::size_t>(k);
      key |= (index % radix[kk]) << pk.shift[kk];
      index /= radix[kk];
    }
    return key;
  }
  // *w := |integer of f| as normalised words in buf (their count returned),
  // *sign its sign. f's keys decrease, so its first term has the highest slot.
  std::int32_t pack_words(const Flat& f, kit::scratch_block<word>& buf, const word** w,
                          int* sign) const {
    return pack_words(f, 0, f.key.size(), 0, buf, w, sign);
  }
  // The same for the terms [t0, t1) of f, their slots taken less `base` (at
  // most the lowest of them). One pass from the lowest slot: each digit of
  // a signed coefficient (zero in empty slots) with the borrow from below
  // goes straight into the words; a borrow out of the top leaves the
  // two's complement of the magnitude, negated at the end.
  std::int32_t pack_words(const Flat& f, std::size_t t0, std::size_t t1, std::uint64_t base,
                          kit::scratch_block<word>& buf, const word** w, int* sign) const {
    const std::uint64_t slots = index_of(f.key[t0]) - base + 1;
    const auto len = static_cast<std::int32_t>(slots * L);
    const std::int32_t nw = kit::words_for_digits(len);
    word* out = buf.get(static_cast<std::size_t>(nw));
    std::vector<digit> c(L);
    std::int32_t k = 0;
    word acc = 0;             // bits not yet a whole word
    int held = 0;             // their count
    std::int64_t borrow = 0;  // 0 or -1
    auto push = [&](std::int64_t v) {
      v += borrow;
      borrow = v < 0 ? -1 : 0;
      const word d = static_cast<word>(v) & kit::digit_mask;
      acc |= d << held;
      if (held + limb_bits >= 64) {
        out[k++] = acc;
        held += limb_bits - 64;
        acc = held == 0 ? 0 : d >> (limb_bits - held);
      } else {
        held += limb_bits;
      }
    };
    std::uint64_t next = 0;  // the lowest slot not yet written
    for (std::size_t t = t1; t-- > t0;) {
      const std::uint64_t slot = index_of(f.key[t]) - base;
      for (std::uint64_t i = next * L; i < slot * L; ++i) push(0);
      const imptr x = f.num[t];
      std::fill(c.begin(), c.end(), digit{0});
      kit::gather(x, c.data());
      if (kit::sign_of_number(x) < 0) {
        for (const digit d : c) push(-static_cast<std::int64_t>(d));
      } else {
        for (const digit d : c) push(static_cast<std::int64_t>(d));
      }
      next = slot + 1;
    }
    if (held > 0) out[k++] = acc;
    std::fill(out + k, out + nw, word{0});
    *sign = 1;
    if (borrow < 0) {
      // the magnitude: 2^(28 len) less the words
      word carry = 1;
      for (std::int32_t i = 0; i < nw; ++i) {
        const word v = ~out[i] + carry;
        carry = carry != 0 && v == 0 ? 1 : 0;
        out[i] = v;
      }
      const int top = static_cast<int>((std::int64_t{len} * limb_bits) % 64);
      if (top != 0) out[nw - 1] &= (word{1} << top) - 1;
      *sign = -1;
    }
    *w = out;
    return kit::wnormalised(out, std::max<std::int32_t>(nw, 1));
  }
  // The terms of sign * w (nw words), read slot by slot from the lowest: a
  // slot of 2^(28 L - 1) or more is negative and lends one to the next. The
  // lending may reach one slot past w's words: a top coefficient 1 over a
  // negative one packs to an empty top slot. False when a term lands past
  // the slots of the exponent vectors (w is no such integer).
  bool unpack(const word* w, std::int32_t nw, int sign, LongTerms& out) const {
    const std::size_t nd = static_cast<std::size_t>(kit::digits_for_words(nw));
    const std::size_t slots = (nd + L - 1) / L + 1;
    // The digits read off the words as they are needed (no copy of the
    // whole integer in digits), zeros past the words.
    std::int64_t bit = 0;
    auto next = [w, nw, &bit]() {
      const std::int64_t k = bit >> 6;
      const int off = static_cast<int>(bit & 63);
      bit += limb_bits;
      if (k >= nw) return digit{0};
      word v = w[k] >> off;
      if (off + limb_bits > 64 && k + 1 < nw) v |= w[k + 1] << (64 - off);
      return static_cast<digit>(v) & kit::digit_mask;
    };
    return unpack_from(next, slots, sign, out);
  }
  // The same from the digits z[0 .. slots L) of |integer|.
  bool unpack_digits(const digit* z, std::size_t slots, int sign, LongTerms& out) const {
    return unpack_from([z, k = std::size_t{0}]() mutable { return z[k++]; }, slots, sign, out);
  }
  // The same from the digits next() gives, the lowest first.
  template <class Next>
  bool unpack_from(Next next, std::size_t slots, int sign, LongTerms& out) const {
    std::vector<std::uint64_t> keys;
    std::vector<imptr> nums;
    struct Free {
      std::vector<imptr>& v;
      ~Free() {
        for (imptr& x : v)
          if (x != nullptr) free_imag(&x);
      }
    } guard{nums};
    std::vector<digit> v(L);
    digit carry = 0;
    constexpr digit half = digit{1} << (limb_bits - 1);
    for (std::size_t i = 0; i < slots; ++i) {
      bool zero = true;
      for (std::size_t d = 0; d < L; ++d) {
        digit x = next() + carry;
        carry = x >> limb_bits;
        x &= kit::digit_mask;
        v[d] = x;
        zero = zero && x == 0;
      }
      if (zero) continue;
      if (i >= span) return false;
      std::int32_t value_sign = sign;
      if (v[L - 1] >= half) {  // v - 2^(28 L): magnitude 2^(28 L) - v
        value_sign = -sign;
        digit borrow = 0;
        for (std::size_t d = 0; d < L; ++d) {
          const std::int64_t x = -static_cast<std::int64_t>(v[d]) - borrow;
          borrow = x < 0 ? 1 : 0;
          v[d] = static_cast<digit>(x + (borrow != 0 ? static_cast<std::int64_t>(limb_base) : 0));
        }
        carry = 1;
      }
      imptr x;
      newimag(&x);
      x->lint = 0;
      x->flote = 0;
      x->size = 0;
      nums.push_back(x);
      const kit::limb_list l = kit::build_limbs(v.data(), static_cast<std::int32_t>(L), value_sign);
      x->head = l.head;
      x->tail = l.tail;
      x->size = l.size;
      keys.push_back(key_of(i));
    }
    if (carry != 0) return false;
    for (std::size_t t = keys.size(); t-- > 0;) {
      out.push(keys[t], nums[t]);
      nums[t] = nullptr;
    }
    return true;
  }
};

}  // namespace tavrin::detail

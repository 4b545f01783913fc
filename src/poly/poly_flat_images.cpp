// Products over the integers with long coefficients from their images
// modulo word primes: each image is a product of residues by the word
// summations (dense cells or the heap), and the coefficients come back by
// Chinese remaindering in the symmetric range.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <vector>

#include "core/interrupts.h"
#include "numbers/garner.h"
#include "numbers/primes.h"
#include "numbers/word_field.h"
#include "numbers/zint.h"
#include "poly/poly_flat_impl.h"
#include "poly/poly_flat_mult.h"
#include "poly/poly_flat_slots_impl.h"

namespace tavrin {

std::size_t flat_image_product_primes = 64;

}  // namespace tavrin

namespace tavrin::detail {

namespace {

// The product's residues modulo one prime: its keys (decreasing) and the
// residues at them, none 0.
struct Image {
  std::vector<std::uint64_t> key;
  std::vector<std::uint32_t> val;
};

// r := f with its coefficients' residues modulo p.
void residues_of(const Flat& f, const WordField& p, Flat* r) {
  r->val.resize(f.num.size());
  for (std::size_t i = 0; i < f.num.size(); ++i) r->val[i] = number_residue(f.num[i], p);
}

// The keys of every image, each once, decreasing.
std::vector<std::uint64_t> all_keys(const std::vector<Image>& images) {
  std::vector<std::uint64_t> keys = images[0].key;
  std::vector<std::uint64_t> merged;
  for (std::size_t k = 1; k < images.size(); ++k) {
    if (images[k].key == keys) continue;
    merged.clear();
    std::set_union(keys.begin(), keys.end(), images[k].key.begin(), images[k].key.end(),
                   std::back_inserter(merged), std::greater<>());
    keys.swap(merged);
  }
  return keys;
}

// The word primes (below 2^31, each above 2^30.9) whose product passes
// 2^(bound + 1).
std::size_t primes_for(std::int64_t bound) {
  return static_cast<std::size_t>(std::ceil(static_cast<double>(bound + 2) / 30.9));
}

// Measured costs, in nanoseconds: about 2 a term product and image, a
// nanosecond and a half a limb of the residues taken, and 2 a digit pair
// of the remaindering of each of the product's terms.
double images_cost(double products, double terms, double limbs, double primes) {
  return primes * (2.0 * products + 1.5 * terms * limbs);
}
double remaindering_cost(double out, double primes) { return 2.0 * primes * primes * out; }

// The limbs of f's longest coefficient.
double longest(const Flat& f) {
  std::int32_t most = 0;
  for (imptr x : f.num) most = std::max(most, static_cast<std::int32_t>(x->size));
  return most;
}

}  // namespace

bool image_product(const Flat& a, const Flat& b, const Packing& pk, const FlatScan& sa,
                   const FlatScan& sb, std::int64_t bound, double budget, LongTerms& out) {
  const std::size_t k = primes_for(bound);
  if (k > flat_image_product_primes) return false;
  const double products = static_cast<double>(a.key.size()) * static_cast<double>(b.key.size());
  const double cost = images_cost(products, static_cast<double>(a.key.size() + b.key.size()),
                                  std::max(longest(a), longest(b)), static_cast<double>(k));
  const bool estimated = flat_image_product_primes <= image_product_estimated_primes;
  if (estimated && cost >= budget) return false;
  const bool square = &a == &b;
  Flat ra, rb;
  ra.key = a.key;
  if (!square) rb.key = b.key;
  Garner crt;
  std::vector<Image> images(k);
  const int count_bits = std::bit_width(static_cast<std::uint64_t>(std::min(sa.terms, sb.terms)));
  for (std::size_t j = 0; j < k; ++j) {
    const std::uint32_t p = word_prime(j);
    crt.add_prime(p);
    const WordField field(p);
    residues_of(a, field, &ra);
    if (!square) residues_of(b, field, &rb);
    WordTerms terms;
    sum_word_products(ra, square ? ra : rb, pk, sa, sb, residue_sums(p, count_bits), terms);
    if (estimated && j == 0 &&
        cost + remaindering_cost(static_cast<double>(terms.key.size()), static_cast<double>(k)) >=
            budget)
      return false;
    images[j].key.assign(terms.key.data(), terms.key.data() + terms.key.size());
    images[j].val.resize(terms.val.size());
    for (std::size_t t = 0; t < terms.val.size(); ++t)
      images[j].val[t] = static_cast<std::uint32_t>(terms.val[t]);
  }
  const std::vector<std::uint64_t> keys = all_keys(images);
  // residues[t * k + j]: term t's residue modulo prime j (0 where image j has none)
  std::vector<std::uint32_t> residues(keys.size() * k, 0);
  for (std::size_t j = 0; j < k; ++j) {
    std::size_t t = 0;
    for (std::size_t i = 0; i < images[j].key.size(); ++i) {
      while (keys[t] != images[j].key[i]) ++t;
      residues[t * k + j] = images[j].val[i];
    }
  }
  std::vector<std::uint32_t> digits(k);
  out.key.reserve(keys.size());
  out.num.reserve(keys.size());
  for (std::size_t t = 0; t < keys.size(); ++t) {
    if ((t & 1023) == 1023) check_interrupt();
    crt.digits(residues.data() + t * k, digits.data());
    const ZInt c = crt.symmetric(digits.data());
    if (c.is_zero()) continue;
    out.push(keys[t], c.to_number());
  }
  return true;
}

}  // namespace tavrin::detail

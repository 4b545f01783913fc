// Products over the integers with long coefficients from their images
// modulo word primes: each image is a product of residues by the word
// summations (dense cells or the heap), and the coefficients come back by
// Chinese remaindering in the symmetric range.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#include "core/interrupts.h"
#include "core/thread_pool.h"
#include "numbers/bigint.h"
#include "numbers/garner.h"
#include "numbers/primes.h"
#include "numbers/stash/stash.h"
#include "numbers/word_field.h"
#include "numbers/zint.h"
#include "poly/poly_flat_impl.h"
#include "poly/poly_flat_mult.h"
#include "poly/poly_flat_slots_impl.h"

namespace tavrin {

std::size_t flat_image_product_primes = 64;
std::size_t flat_image_pool_products = std::size_t{1} << 18;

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

struct ImageScratch {
  Flat ra, rb;
  WordTerms terms;
};

// The product's residues modulo the word prime p: a task of its own (it
// reads a and b, and sums in its thread's scratch).
Image one_image(const Flat& a, const Flat& b, const Packing& pk, const FlatScan& sa,
                const FlatScan& sb, std::uint32_t p) {
  const bool square = &a == &b;
  const WordField field(p);
  // The residues and the sums are kept from one image to the next, one set
  // a thread and depth of running products (a nested level may run a
  // product of its own inside an image's summation).
  thread_local std::deque<ImageScratch> sets;
  ImageScratch& scratch = scratch_at_depth(sets);
  Flat& ra = scratch.ra;
  Flat& rb = scratch.rb;
  WordTerms& terms = scratch.terms;
  ra.key.assign(a.key.begin(), a.key.end());
  residues_of(a, field, &ra);
  if (!square) {
    rb.key.assign(b.key.begin(), b.key.end());
    residues_of(b, field, &rb);
  }
  const int count_bits = std::bit_width(static_cast<std::uint64_t>(std::min(sa.terms, sb.terms)));
  terms.clear();
  sum_word_products(ra, square ? ra : rb, pk, sa, sb, residue_sums(p, count_bits), terms);
  Image image;
  image.key.assign(terms.key.data(), terms.key.data() + terms.key.size());
  image.val.resize(terms.val.size());
  for (std::size_t t = 0; t < terms.val.size(); ++t)
    image.val[t] = static_cast<std::uint32_t>(terms.val[t]);
  return image;
}

// Terms a task of the remaindering takes.
constexpr std::size_t digit_chunk = 1024;

// The values of a chunk's terms: term t's magnitude (base 2^28) in
// digits[end[t - 1] .. end[t]) and its sign (0: the term vanishes).
struct ChunkValues {
  std::vector<std::uint32_t> digits;
  std::vector<std::uint32_t> end;
  std::vector<std::int8_t> sign;
  void clear() {
    digits.clear();
    end.clear();
    sign.clear();
  }
  void push(const ZInt& x) {
    const std::span<const std::uint32_t> m = x.magnitude();
    digits.insert(digits.end(), m.begin(), m.end());
    end.push_back(static_cast<std::uint32_t>(digits.size()));
    sign.push_back(static_cast<std::int8_t>(x.sign()));
  }
  void swap(ChunkValues& o) noexcept {
    digits.swap(o.digits);
    end.swap(o.end);
    sign.swap(o.sign);
  }
};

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
  // Images past a size run side by side on the pool.
  const bool pooled = k > 1 && products >= static_cast<double>(flat_image_pool_products);
  // The primes are found here: their list is shared.
  Garner crt;
  for (std::size_t j = 0; j < k; ++j) crt.add_prime(word_prime(j));
  std::vector<Image> images(k);
  const auto image = [&](std::size_t j) { images[j] = one_image(a, b, pk, sa, sb, crt.prime(j)); };
  // The first image decides the route (its length prices the remaindering).
  // On the pool the images the other threads would take next run beside
  // it, one a thread: the route's refusal then costs no more time than the
  // first image alone, and its acceptance a round of images less.
  const std::size_t threads = in_pool_task() ? 1 : static_cast<std::size_t>(thread_count());
  const std::size_t first = pooled ? std::min(k, threads) : 1;
  if (first > 1) {
    run_tasks(first, image);
  } else {
    image(0);
  }
  if (estimated &&
      cost + remaindering_cost(static_cast<double>(images[0].key.size()), static_cast<double>(k)) >=
          budget)
    return false;
  // Every image is about as long as the first; with the residues, 16 bytes
  // a term a prime.
  const ScratchCharge images_room(static_cast<std::uint64_t>(images[0].key.size()) * k * 16);
  if (pooled) {
    run_tasks(k - first, [&](std::size_t j) { image(first + j); });
  } else {
    for (std::size_t j = first; j < k; ++j) image(j);
  }
  const std::vector<std::uint64_t> keys = all_keys(images);
  const std::size_t n = keys.size();
  // residues[j * n + t]: term t's residue modulo prime j (0 where image j
  // has none); a column a task on the pool, which also writes its pages
  // first (the task cannot fail, so it never runs again on an image it
  // has given back)
  const std::unique_ptr<std::uint32_t[]> residues(new std::uint32_t[n * k]);
  const auto column_of = [&](std::size_t j) {
    std::uint32_t* column = residues.get() + j * n;
    std::fill(column, column + n, 0u);
    std::size_t t = 0;
    for (std::size_t i = 0; i < images[j].key.size(); ++i) {
      while (keys[t] != images[j].key[i]) ++t;
      column[t] = images[j].val[i];
    }
    std::vector<std::uint32_t>().swap(images[j].val);
    std::vector<std::uint64_t>().swap(images[j].key);
  };
  if (pooled) {
    run_tasks(k, column_of);
  } else {
    for (std::size_t j = 0; j < k; ++j) column_of(j);
  }
  // The coefficients chunk by chunk: a task takes its chunk's residues to
  // digits of the mixed radix and to values (in a copy: the residues stay,
  // so that a stopped or faulted task can run again), and the caller makes
  // them numbers in order.
  const std::size_t chunks = (n + digit_chunk - 1) / digit_chunk;
  std::vector<ChunkValues> values(chunks);
  const auto chunk_values = [&](std::size_t c) {
    check_interrupt();
    const std::size_t t0 = c * digit_chunk, count = std::min(n - t0, digit_chunk);
    thread_local std::vector<std::uint32_t> d;
    d.resize(count * k);
    for (std::size_t j = 0; j < k; ++j) {
      const std::uint32_t* column = residues.get() + j * n + t0;
      std::copy(column, column + count, d.data() + j * count);
      crt.digits_of(j, d.data() + j * count, d.data(), count, count, d.data() + j * count);
    }
    ChunkValues& v = values[c];
    v.clear();
    for (std::size_t t = 0; t < count; ++t) v.push(crt.symmetric(d.data() + t, count));
  };
  const auto make_numbers = [&](std::size_t c) {
    const std::size_t t0 = c * digit_chunk, before = out.key.size();
    ChunkValues& v = values[c];
    try {
      for (std::size_t t = 0, at = 0; t < v.sign.size(); at = v.end[t], ++t)
        if (v.sign[t] != 0)
          out.push(keys[t0 + t],
                   number_from_digits(v.digits.data() + at,
                                      static_cast<std::int32_t>(v.end[t] - at), v.sign[t]));
    } catch (...) {
      out.truncate(before);
      throw;
    }
    ChunkValues().swap(v);
  };
  if (pooled && chunks > 1) {
    // a coefficient below the primes' product: 31 bits a prime
    make_room_for_terms(n, (31 * k + limb_bits - 1) / limb_bits);
    run_tasks_consumed(chunks, chunk_values, make_numbers);
  } else {
    for (std::size_t c = 0; c < chunks; ++c) {
      chunk_values(c);
      make_numbers(c);
    }
  }
  return true;
}

}  // namespace tavrin::detail

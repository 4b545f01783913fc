// The word-size sums of flat products on the pool's threads, by dense
// chunks cut into runs of whole chunks and by the heap cut into slabs of
// keys: the same terms at 1, 2, 3 and 8 threads as the heap's sums in one
// pass and the reference product, in every ring and accumulator width;
// Ctrl-C among the runs opens the level within a second and the product
// resumes or unwinds without losing a node.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "core/globals.h"
#include "core/thread_pool.h"
#include "core/thresholds.h"
#include "poly/poly_flat_mult.h"
#include "support/flat_products.h"
#include "support/interrupt_rounds.h"
#include "support/node_accounting.h"
#include "support/poly_support.h"
#include "support/rings.h"
#include "support/thread_scope.h"

namespace tavrin::test {
namespace {

// Every monomial of total degree <= deg in 4 variables (a few left out),
// coefficients of up to `bits` bits and random signs.
RefPoly dense_operand(std::mt19937_64& rng, std::int32_t deg, unsigned bits) {
  return total_degree_operand(deg, [&] {
    if (rng() % 8 == 0) return BigRef(0);
    const auto c = static_cast<std::int64_t>(rng() >> (64 - bits)) | 1;  // below 2^bits, not 0
    return rng() % 2 == 0 ? BigRef(c) : BigRef(-c);
  });
}

// The heap's sums in one pass, on one thread: the oracle of the runs.
std::string one_pass_heap(poly n, poly m) {
  const Threads one(1);
  return flat_product_by_terms(n, m, 0);
}

TEST(FlatSumThreads, TheSameTermsAtEveryThreadCountInEveryRingAndWidth) {
  // Over the integers: sums in one word (10-bit coefficients), in 128 bits
  // (40) and in 192 bits (62); modulo primes of one, two and four bytes
  // (the last folded). Cells of 4, 9 and 16 bits give many chunks or few;
  // the operands' products run from some 10^4 to 10^6 term products, a
  // square among them.
  PolyVars vars{"x", "y", "z", "w"};
  std::mt19937_64 rng(test_seed() + 21);
  const flat_mult_counts before = flat_mult_methods;
  for (Ring ring : {Ring::integers, Ring::mod7, Ring::mod65521, Ring::mod_big}) {
    SCOPED_TRACE(ring_name(ring));
    RingScope scope(ring);
    NodeBalance balance;
    for (const unsigned bits : {10u, 40u, 62u}) {
      if (ring != Ring::integers && bits != 62) continue;
      for (const auto& [deg_a, deg_b] : {std::pair{4, 9}, std::pair{8, 8}, std::pair{11, 6}}) {
        const RefPoly a = in_ring(ring, dense_operand(rng, deg_a, bits));
        const RefPoly b = deg_a == 8 ? a : in_ring(ring, dense_operand(rng, deg_b, bits));
        Poly n(a), m(b);
        poly right = deg_a == 8 ? n.get() : m.get();
        const std::string heap = one_pass_heap(n, right);
        {
          Poly r;
          ASSERT_TRUE(flat_poly_mult(n, right, r.cell(), nilpol));
          ASSERT_EQ(read_poly(r), ring_product(ring, a, b));
        }
        for (const std::int32_t cell_bits : {4, 9, 16}) {
          const ScopedValue<std::int32_t> cells(flat_cell_bits, cell_bits);
          for (const std::size_t run : {std::size_t{1} << 40, std::size_t{1} << 10}) {
            const ScopedValue<std::size_t> runs_from(flat_pool_products, run);
            for (const int threads : thread_counts) {
              const Threads pool(threads);
              ASSERT_EQ(flat_product_by_terms(n, right, 1 << 20), heap)
                  << bits << " bits, degrees " << deg_a << " and " << deg_b << ", cells of "
                  << cell_bits << " bits, runs from " << run << ", " << threads << " threads";
              if (cell_bits == 16) {
                ASSERT_EQ(flat_product_by_terms(n, right, 0), heap)
                    << "heap slabs: " << bits << " bits, degrees " << deg_a << " and " << deg_b
                    << ", runs from " << run << ", " << threads << " threads";
              }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(flat_mult_methods.runs, before.runs);
}

// 300 random distinct exponents of x and y, each with the terms z^0 .. z^2:
// with cells over z alone, 300 groups of three terms a chunk.
RefPoly grouped_operand(std::mt19937_64& rng) {
  RefPoly p(4);
  while (p.terms().size() < 900) {
    const auto i = static_cast<std::int32_t>(rng() % 40), j = static_cast<std::int32_t>(rng() % 40);
    for (std::int32_t k = 0; k < 3; ++k)
      p.add_term({i, j, k, 0}, BigRef(static_cast<std::int64_t>(rng() % 2001) - 1000));
  }
  return p;
}

TEST(FlatSumThreads, ManyPairsOfGroupsSortedOnThePoolGiveTheSameTerms) {
  // Some 90,000 pairs of groups, past the count sorted on the pool; the
  // sums in one pass and in runs, over the integers and modulo a prime.
  PolyVars vars{"x", "y", "z", "w"};
  std::mt19937_64 rng(test_seed() + 23);
  const ScopedValue<std::int32_t> cells(flat_cell_bits, 4);
  for (Ring ring : {Ring::integers, Ring::mod65521}) {
    SCOPED_TRACE(ring_name(ring));
    RingScope scope(ring);
    NodeBalance balance;
    const RefPoly a = in_ring(ring, grouped_operand(rng)), b = in_ring(ring, grouped_operand(rng));
    Poly n(a), m(b);
    const std::string heap = one_pass_heap(n, m);
    {
      Poly r;
      ASSERT_TRUE(flat_poly_mult(n, m, r.cell(), nilpol));
      ASSERT_EQ(read_poly(r), ring_product(ring, a, b));
    }
    for (const std::size_t run : {std::size_t{1} << 40, std::size_t{1} << 12}) {
      const ScopedValue<std::size_t> runs_from(flat_pool_products, run);
      for (const int threads : thread_counts) {
        const Threads pool(threads);
        ASSERT_EQ(flat_product_by_terms(n, m, 1 << 20), heap)
            << threads << " threads, runs from " << run;
        ASSERT_EQ(flat_product_by_terms(n, m, 0), heap) << "heap slabs, " << threads << " threads";
      }
    }
  }
}

TEST(FlatSumThreads, AnInterruptAmongTheRunsOrSlabsOpensTheLevelAndResumesOrAbandons) {
  PolyVars vars{"x", "y", "z", "w"};
  RingScope scope(Ring::integers);
  std::mt19937_64 rng(test_seed() + 22);
  const RefPoly a = dense_operand(rng, 20, 40), b = dense_operand(rng, 20, 40);
  const Poly n(a), m(b);
  const std::string want = one_pass_heap(n, m);
  const ScopedValue<std::size_t> runs_from(flat_pool_products, std::size_t{1} << 16);
  const Threads pool(8);
  expect_interrupt_rounds(
      {3, 30}, [&] { return flat_product_by_terms(n, m, 1 << 20); }, want);
  expect_interrupt_rounds(
      {3, 30}, [&] { return flat_product_by_terms(n, m, 0); }, want);
}

}  // namespace
}  // namespace tavrin::test

// Products over the integers with long coefficients from their images
// modulo word primes, on the pool's threads: the same terms at 1, 2, 3 and
// 8 threads, below and above the size where the images and their
// remaindering run side by side (and each image's sums in runs of chunks),
// equal to the product by terms and to the reference; Ctrl-C among the tasks opens the level within
// a second, and the product resumes or unwinds without losing a node.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <tuple>

#include "core/errors.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/mode_guard.h"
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

// Every monomial of total degree <= deg in 4 variables, with random
// coefficients of 1 to `limbs` limbs and random signs.
RefPoly dense_operand(std::mt19937_64& rng, std::int32_t deg, int limbs) {
  return total_degree_operand(deg, [&] {
    BigRef c = random_big_exact(rng, 1 + static_cast<int>(rng() % limbs));
    return rng() % 2 == 0 ? c : BigRef(0) - c;
  });
}

// The product by images, whatever the estimate.
std::string product_by_images(poly n, poly m) {
  const ScopedValue<std::size_t> always(flat_image_product_primes,
                                        image_product_estimated_primes + 1);
  const flat_mult_counts before = flat_mult_methods;
  Poly r;
  EXPECT_TRUE(flat_poly_mult(n, m, r.cell(), nilpol));
  EXPECT_GT(flat_mult_methods.images, before.images);
  return dump_poly(r);
}

TEST(FlatImageProductThreads, TheSameProductAtEveryThreadCount) {
  // Dense operands whose products have some 200 to 7,000 terms (one to
  // seven chunks of the remaindering), coefficients of up to 3 or 9 limbs
  // (5 to 19 primes), a square among them; each below and above the
  // products where the images go to the pool.
  PolyVars vars{"x", "y", "z", "w"};
  RingScope scope(Ring::integers);
  NodeBalance balance;
  std::mt19937_64 rng(test_seed() + 11);
  for (const auto& [deg_a, deg_b, limbs] :
       {std::tuple{3, 4, 9}, std::tuple{9, 9, 3}, std::tuple{8, 6, 9}, std::tuple{7, 7, 5}}) {
    const RefPoly a = dense_operand(rng, deg_a, limbs);
    const RefPoly b = deg_a == 7 ? a : dense_operand(rng, deg_b, limbs);
    SCOPED_TRACE("degrees " + std::to_string(deg_a) + " and " + std::to_string(deg_b));
    Poly n(a), m(b);
    poly right = deg_a == 7 ? n.get() : m.get();
    const std::string want = flat_product_by_terms(n, right);
    {
      const ScopedValue<std::size_t> no_images(flat_image_product_primes, 0);
      Poly t;
      ASSERT_TRUE(flat_poly_mult(n, right, t.cell(), nilpol));
      ASSERT_EQ(read_poly(t), a * b);
    }
    for (const std::size_t cut : {std::size_t{1} << 40, std::size_t{1}}) {
      const ScopedValue<std::size_t> pool_from(flat_image_pool_products, cut);
      // Each image's sums in one pass, or in runs of chunks that the threads
      // whose images have ended help with.
      for (const std::size_t run : {std::size_t{1} << 40, std::size_t{1} << 10}) {
        const ScopedValue<std::size_t> runs_from(flat_pool_products, run);
        for (const int threads : thread_counts) {
          const Threads pool(threads);
          ASSERT_EQ(product_by_images(n, right), want)
              << threads << " threads, cut " << cut << ", runs from " << run;
        }
      }
    }
  }
}

TEST(FlatImageProductThreads, AnInterruptAmongTheTasksOpensTheLevelAndResumesOrAbandons) {
  PolyVars vars{"x", "y", "z", "w"};
  RingScope scope(Ring::integers);
  std::mt19937_64 rng(test_seed() + 12);
  const RefPoly a = dense_operand(rng, 12, 30), b = dense_operand(rng, 12, 30);
  const Poly n(a), m(b);
  const std::string want = flat_product_by_terms(n, m);
  const Threads pool(8);
  expect_interrupt_rounds(
      {3, 30}, [&] { return product_by_images(n, m); }, want);
}

// The level an interrupt opens runs a product by images of its own.
struct ProductInLevel {
  static inline const Poly* n = nullptr;
  static inline const Poly* m = nullptr;
  static inline std::string got;
  static inline int calls = 0;
  static void runner() {
    if (++calls == 1) got = product_by_images(*n, *m);
  }
};

TEST(FlatImageProductThreads, AProductInTheLevelLeavesTheInterruptedOneWhole) {
  // On one thread the level opens inside an image's summation; a product
  // run there must not take the interrupted one's residues or sums.
  PolyVars vars{"x", "y", "z", "w"};
  RingScope scope(Ring::integers);
  NodeBalance balance;
  std::mt19937_64 rng(test_seed() + 13);
  const RefPoly a = dense_operand(rng, 12, 20), b = dense_operand(rng, 12, 20);
  const RefPoly c = dense_operand(rng, 10, 8), d = dense_operand(rng, 9, 12);
  const Poly n(a), m(b), k(c), l(d);
  const std::string want = flat_product_by_terms(n, m), inner = flat_product_by_terms(k, l);
  ProductInLevel::n = &k;
  ProductInLevel::m = &l;
  const Threads one(1);
  int reached = 0;
  for (const int delay_ms : {2, 10, 40}) {
    const ScopedValue<command_level_runner> runner(run_command_level, &ProductInLevel::runner);
    const ScopedValue<bool> interrupts(command_int, true);
    ProductInLevel::calls = 0;
    ProductInLevel::got.clear();
    std::thread ctrl_c([delay_ms] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      interrupt_requested = 1;
    });
    const std::string got = product_by_images(n, m);
    ctrl_c.join();
    interrupt_requested = 0;
    EXPECT_EQ(got, want) << delay_ms << " ms";
    if (ProductInLevel::calls > 0) {
      ++reached;
      EXPECT_EQ(ProductInLevel::got, inner) << delay_ms << " ms";
    }
  }
  EXPECT_GT(reached, 0);
}

}  // namespace
}  // namespace tavrin::test

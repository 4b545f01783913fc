// Products over the integers with coefficients past two limbs but below
// 2^63, summed as word values (128-bit or 192-bit accumulators), against the
// routes of long coefficients they replace and the reference product: both
// sides of the 127-bit cut-off, both summations, signs, sums that cross and
// cancel the 128-bit boundary, squares, and a long one-variable product
// left to the packed route.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "core/globals.h"
#include "core/thresholds.h"
#include "poly/poly_flat_mult.h"
#include "poly/poly_repr.h"
#include "support/node_accounting.h"
#include "support/poly_support.h"
#include "support/rings.h"

namespace tavrin::test {
namespace {

// A magnitude of exactly `bits` bits, or 2^bits - 1 now and then.
BigRef of_bits(std::mt19937_64& rng, unsigned bits) {
  if (rng() % 4 == 0) return BigRef::pow2(bits) - BigRef(1);
  BigRef r(0);
  for (unsigned k = 0; k + 1 < bits; k += 30)
    r = r + (BigRef(static_cast<std::int64_t>(rng() % (1u << 30))) << k);
  return BigRef::pow2(bits - 1) + r % BigRef::pow2(bits - 1);
}

// `terms` random terms in x, y, z of degree below 6 each, `bits`-bit
// coefficients of random signs (all positive when `positive`).
RefPoly random_operand(std::mt19937_64& rng, int terms, unsigned bits, bool positive) {
  RefPoly p(4);
  for (int t = 0; t < terms; ++t) {
    const BigRef c = of_bits(rng, bits);
    p.add_term({static_cast<std::int32_t>(rng() % 6), static_cast<std::int32_t>(rng() % 6),
                static_cast<std::int32_t>(rng() % 6), 0},
               positive || rng() % 2 == 0 ? c : BigRef(0) - c);
  }
  return p;
}

// n m by the flat product, as it is and with the long routes alone; both
// must give the reference product.
void check_against_long_routes(const RefPoly& a, const RefPoly& b, bool square,
                               const std::string& what) {
  SCOPED_TRACE(what);
  Poly n(a), m(b);
  poly right = square ? static_cast<poly>(n) : static_cast<poly>(m);
  Poly got, old;
  ASSERT_TRUE(flat_poly_mult(n, right, got.cell(), nilpol));
  {
    ScopedValue<std::int32_t> off(flat_three_limb_sums, 0);
    ASSERT_TRUE(flat_poly_mult(n, right, old.cell(), nilpol));
  }
  ASSERT_TRUE(valid_poly(got));
  ASSERT_EQ(dump_poly(got), dump_poly(old));
  ASSERT_EQ(read_poly(got), square ? a * a : a * b);
}

class ThreeLimbSumsTest : public ::testing::Test {
 protected:
  PolyVars vars{"x", "y", "z", "w"};
  RingScope ring{Ring::integers};
};

TEST_F(ThreeLimbSumsTest, RandomProductsOnBothSidesOfTheCutOff) {
  NodeBalance balance;
  std::mt19937_64 rng(test_seed());
  const flat_mult_counts before = flat_mult_methods;
  // 60 + 60 + 3 bits fit 128-bit sums for 7 terms; 62 + 62 + 3 and 56 +
  // 57 + 15 do not; 63 bits is the largest word value, 64 goes to numbers.
  const struct {
    unsigned bits_a, bits_b;
    int terms_a, terms_b;
  } shapes[] = {{57, 57, 7, 40},   {60, 60, 7, 60},   {62, 62, 7, 60},  {63, 63, 30, 30},
                {56, 57, 40, 120}, {62, 20, 12, 100}, {64, 62, 10, 10}, {63, 64, 10, 10}};
  for (std::int32_t ratio : {0, 1 << 20}) {
    ScopedValue<std::int32_t> scan(flat_scan_ratio, ratio);
    for (const auto& s : shapes) {
      for (int i = 0; i < test_iterations(3); ++i) {
        const bool positive = i == 0;
        const RefPoly a = random_operand(rng, s.terms_a, s.bits_a, positive);
        const RefPoly b = random_operand(rng, s.terms_b, s.bits_b, positive);
        if (a.terms().size() <= 1 || b.terms().size() <= 1) continue;
        const std::string what = std::to_string(s.bits_a) + " by " + std::to_string(s.bits_b) +
                                 " bits, ratio " + std::to_string(ratio) + ": " +
                                 a.to_string(vars.names()) + "  times  " +
                                 b.to_string(vars.names());
        check_against_long_routes(a, b, false, what);
        check_against_long_routes(a, b, true, what + " (square)");
        if (HasFatalFailure()) return;
      }
    }
  }
  EXPECT_GT(flat_mult_methods.triple, before.triple);
}

TEST_F(ThreeLimbSumsTest, SumsThatCrossAndCancelTheLowWords) {
  NodeBalance balance;
  const flat_mult_counts before = flat_mult_methods;
  // a = c sum x^i y^(K-1-i), b = d sum x^(K-1-j) y^j: the K products with
  // i = j land on x^(K-1) y^(K-1), K c d in all (2^128 and past it for c =
  // d = 2^63 - 1 and K >= 5); with b's signs alternating they cancel to c d
  // or 0, the sum passing back through every carry it took.
  const BigRef top = BigRef::pow2(63) - BigRef(1);
  for (const BigRef& d : {top, BigRef(0) - top, BigRef::pow2(62) + BigRef(1)}) {
    for (int K : {4, 5, 9, 33}) {
      for (bool alternate : {false, true}) {
        RefPoly a(4), b(4);
        for (int i = 0; i < K; ++i) {
          a.add_term({i, K - 1 - i, 0, 0}, top);
          b.add_term({K - 1 - i, i, 0, 0}, alternate && i % 2 != 0 ? BigRef(0) - d : d);
        }
        const BigRef centre = alternate ? (K % 2 != 0 ? top * d : BigRef(0)) : BigRef(K) * top * d;
        for (std::int32_t ratio : {0, 1 << 20}) {
          ScopedValue<std::int32_t> scan(flat_scan_ratio, ratio);
          const std::string what = "K = " + std::to_string(K) + (alternate ? ", alternating" : "") +
                                   ", ratio " + std::to_string(ratio);
          check_against_long_routes(a, b, false, what);
          Poly n(a), m(b), r;
          ASSERT_TRUE(flat_poly_mult(n, m, r.cell(), nilpol));
          const RefPoly got = read_poly(r);
          const auto at = got.terms().find({K - 1, K - 1, 0, 0});
          EXPECT_EQ(at == got.terms().end() ? BigRef(0) : at->second, centre) << what;
        }
      }
    }
  }
  EXPECT_GT(flat_mult_methods.triple, before.triple);
}

TEST_F(ThreeLimbSumsTest, ALongOneVariableProductStaysWithThePackedProduct) {
  NodeBalance balance;
  std::mt19937_64 rng(test_seed());
  RefPoly a(4), b(4);
  for (std::int32_t e = 0; e < 1200; ++e) {
    a.add_term({e, 0, 0, 0}, of_bits(rng, 60));
    b.add_term({e, 0, 0, 0}, BigRef(0) - of_bits(rng, 61));
  }
  const flat_mult_counts before = flat_mult_methods;
  Poly n(a), m(b), got, old;
  ASSERT_TRUE(flat_poly_mult(n, m, got.cell(), nilpol));
  EXPECT_EQ(flat_mult_methods.triple, before.triple);
  EXPECT_GT(flat_mult_methods.kronecker, before.kronecker);
  ScopedValue<std::int32_t> off(flat_three_limb_sums, 0);
  ASSERT_TRUE(flat_poly_mult(n, m, old.cell(), nilpol));
  EXPECT_EQ(dump_poly(got), dump_poly(old));
}

}  // namespace
}  // namespace tavrin::test

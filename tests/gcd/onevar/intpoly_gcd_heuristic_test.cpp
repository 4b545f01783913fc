// The GCD of one-variable integer polynomials by one integer GCD against the
// images modulo primes (heuristic_gcd_words -1): planted factors with
// contents and signs over short and long coefficients, coprime pairs, an
// operand of much larger coefficients (proved by division), either operand
// vanishing at the evaluation point, a point that fails; and the values at
// 2^k and their balanced digits against a reference evaluation.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/mode_guard.h"
#include "core/thresholds.h"
#include "poly/intpoly.h"
#include "gcd/intpoly_gcd.h"
#include "support/bigref.h"
#include "support/intpoly_support.h"
#include "support/node_accounting.h"
#include "support/poly_support.h"

namespace tavrin::test {
namespace {

RefPoly random_x(std::mt19937_64& rng, int deg, unsigned bits) {
  RefPoly r(1);
  for (int e = 0; e <= deg; ++e) {
    if (rng() % 5 == 0 && e < deg) continue;
    BigRef c(0);
    for (unsigned k = 0; k < bits; k += 30)
      c = (c << 30) + BigRef(static_cast<std::int64_t>(rng() % (1U << 30)));
    c = c % (BigRef(1) << bits);
    if (c.is_zero()) c = BigRef(1);
    r.add_term({e}, rng() % 2 ? -c : c);
  }
  return r;
}

// The GCD by the images alone.
RefPoly by_images(const RefPoly& a, const RefPoly& b) {
  ScopedValue<std::int64_t> off(heuristic_gcd_words, -1);
  return ref_of(intpoly_gcd(int_of(a), int_of(b)));
}

// Sum of the coefficients times 2^(k e).
BigRef value_at_power(const RefPoly& a, unsigned k) {
  BigRef v(0);
  for (const auto& [e, c] : a.terms()) v = v + (c << (k * static_cast<unsigned>(e[0])));
  return v;
}

BigRef of_words(const std::vector<IntPoly::word>& w) {
  BigRef v(0);
  for (auto i = w.size(); i-- > 0;)
    v = (v << 64) + (BigRef(static_cast<std::int64_t>(w[i] >> 32)) << 32) +
        BigRef(static_cast<std::int64_t>(w[i] & 0xffffffffU));
  return v;
}

// Packing at 2^k gives the value (slots overlapping when a coefficient
// passes 2^k included); unpacking it in balanced digits gives the
// polynomial back while every coefficient lies in [-2^(k-1), 2^(k-1)),
// both ends of that range included.
TEST(IntPolyHeuristicGcd, ValuesAtPowersOfTwoAndTheirBalancedDigits) {
  PolyVars vars{"x"};
  std::mt19937_64 rng(test_seed() + 41);
  for (const unsigned k : {2U, 7U, 30U, 63U, 64U, 65U, 127U, 128U, 200U}) {
    for (int round = 0; round < test_iterations(12); ++round) {
      const BigRef half = BigRef(1) << (k - 1);
      RefPoly a = random_x(rng, 1 + static_cast<int>(rng() % 20), k - 1);
      // A positive leading coefficient makes a(2^k) positive: its digits
      // are a's own, -2^(k-1) included.
      if (round % 3 != 0 && (--a.terms().end())->second.negative()) a = -a;
      if (round % 3 == 1) a.add_term({0}, -half - a.coefficient({0}));     // the lowest digit
      if (round % 3 == 2) a.add_term({3}, half - 1 - a.coefficient({3}));  // the highest
      if (a.is_zero()) continue;
      const std::string what = "k " + std::to_string(k) + ": " + a.to_string({"x"});
      bool negative = false;
      const auto w = intpoly_pack_bits(int_of(a), k, &negative);
      const BigRef v = value_at_power(a, k);
      EXPECT_EQ(of_words(w), v.abs()) << what;
      EXPECT_EQ(negative, v.negative()) << what;
      const IntPoly back =
          intpoly_unpack_balanced(w.data(), static_cast<std::int32_t>(w.size()), k);
      EXPECT_EQ(ref_of(back), negative ? -a : a) << what;
      // Coefficients past 2^k run into the next slot: the value still holds.
      const RefPoly wide = a.scaled(BigRef(1) << (k + 3)) + a;
      const auto ww = intpoly_pack_bits(int_of(wide), k, &negative);
      EXPECT_EQ(of_words(ww), value_at_power(wide, k).abs()) << what;
    }
  }
}

TEST(IntPolyHeuristicGcd, SameAsTheImagesOnPlantedFactors) {
  PolyVars vars{"x"};
  NodeBalance balance;
  std::mt19937_64 rng(test_seed() + 43);
  const long runs = intpoly_gcd_stats.heuristic_runs, misses = intpoly_gcd_stats.heuristic_misses;
  const int rounds = test_iterations(60);
  for (int round = 0; round < rounds; ++round) {
    const unsigned bits = round % 5 == 0 ? 300 : round % 5 == 1 ? 64 : 4 + round % 40;
    const int deg = 1 + static_cast<int>(rng() % (round % 7 == 0 ? 200 : 12));
    RefPoly c = random_x(rng, static_cast<int>(rng() % 6), bits);
    if (round % 4 == 1) c = c.scaled(BigRef(-12));  // a content and a sign
    RefPoly a = random_x(rng, deg, bits) * c, b = random_x(rng, deg / 2 + 1, bits) * c;
    if (round % 6 == 5) b = random_x(rng, deg, bits);  // as a rule coprime
    if (round % 9 == 8) b = b.scaled(BigRef(35));      // contents of their own
    if (int_of(a).is_constant() || int_of(b).is_constant()) continue;
    const std::string what = "round " + std::to_string(round);
    const RefPoly want = by_images(a, b);
    ScopedValue<std::int64_t> on(heuristic_gcd_words, INT64_MAX);
    EXPECT_EQ(ref_of(intpoly_gcd(int_of(a), int_of(b))), want) << what;
    EXPECT_EQ(ref_of(intpoly_gcd(int_of(b), int_of(a))), want) << what << " (swapped)";
  }
  // The heuristic ran on every pair, and settled nearly all.
  EXPECT_GE(intpoly_gcd_stats.heuristic_runs - runs, rounds);
  EXPECT_LE(10 * (intpoly_gcd_stats.heuristic_misses - misses),
            intpoly_gcd_stats.heuristic_runs - runs);
}

// Products of a planted factor with cofactors of like norms are proved by
// the cofactors' bound, with no division; an operand whose coefficients
// are far longer than the other's (X chosen for the shorter) is divided.
// The GCD is the images' either way.
TEST(IntPolyHeuristicGcd, CofactorBoundOrDivisionProveTheCandidate) {
  PolyVars vars{"x"};
  NodeBalance balance;
  std::mt19937_64 rng(test_seed() + 47);
  ScopedValue<std::int64_t> on(heuristic_gcd_words, INT64_MAX);
  for (int round = 0; round < test_iterations(10); ++round) {
    const RefPoly h = random_x(rng, 5 + round, 20);
    const RefPoly a = random_x(rng, 30, 20) * h, b = random_x(rng, 20, 22) * h;
    const long divisions = intpoly_gcd_stats.heuristic_divisions;
    const RefPoly want = by_images(a, b);
    EXPECT_EQ(ref_of(intpoly_gcd(int_of(a), int_of(b))), want) << round;
    EXPECT_EQ(intpoly_gcd_stats.heuristic_divisions, divisions) << round;
    const RefPoly big = a * random_x(rng, 2, 200);
    const RefPoly want_big = by_images(big, b);
    EXPECT_EQ(ref_of(intpoly_gcd(int_of(big), int_of(b))), want_big) << round;
    EXPECT_GT(intpoly_gcd_stats.heuristic_divisions, divisions) << round;
  }
}

// The cofactors' values come from one division when both operands' digits
// can prove the candidate, and from one each when only the operand of
// higher degree or only that of lower degree has coefficients below X / 2
// (the other, with long coefficients, divided as polynomials): once per
// long operand, never otherwise, and the images' GCD every time.
TEST(IntPolyHeuristicGcd, EitherOrBothCofactorsFromTheValues) {
  PolyVars vars{"x"};
  NodeBalance balance;
  std::mt19937_64 rng(test_seed() + 53);
  ScopedValue<std::int64_t> on(heuristic_gcd_words, INT64_MAX);
  for (int round = 0; round < test_iterations(8); ++round) {
    const RefPoly h = random_x(rng, 3 + round, 30);
    const RefPoly a = random_x(rng, 25 + round, 30) * h, b = random_x(rng, 12, 28) * h;
    const RefPoly lng = random_x(rng, 1, 300);
    const struct {
      RefPoly x, y;
      long divisions;
    } cases[] = {{a, b, 0}, {a * lng, b, 1}, {a, b * lng, 1}};
    for (const auto& c : cases) {
      const long divisions = intpoly_gcd_stats.heuristic_divisions;
      const RefPoly want = by_images(c.x, c.y);
      IntPoly g;
      ASSERT_TRUE(intpoly_heuristic_gcd(int_of(c.x), int_of(c.y), &g, 1)) << round;
      EXPECT_EQ(ref_of(g), want) << round << " " << c.divisions;
      EXPECT_EQ(intpoly_gcd_stats.heuristic_divisions, divisions + c.divisions) << round;
      EXPECT_EQ(ref_of(intpoly_gcd(int_of(c.y), int_of(c.x))), want) << round;
    }
  }
}

// a = (x - 2^j)(x + 1)(x + 2^40) against b = (x + 1)(x + 2): X is chosen
// from b's short coefficients alone, so for one j, a vanishes at X and the
// candidate is b's value; every j gives x + 1.
TEST(IntPolyHeuristicGcd, AnOperandVanishingAtThePoint) {
  PolyVars vars{"x"};
  ScopedValue<std::int64_t> on(heuristic_gcd_words, INT64_MAX);
  const RefPoly x1 = parse_ref("x + 1", {"x"});
  const RefPoly b = x1 * parse_ref("x + 2", {"x"});
  for (unsigned j = 2; j <= 12; ++j) {
    const RefPoly x = RefPoly::variable(1, 0);
    const RefPoly a = (x - RefPoly::constant(1, BigRef(1) << j)) * x1 *
                      (x + RefPoly::constant(1, BigRef(1) << 40));
    EXPECT_EQ(ref_of(intpoly_gcd(int_of(a), int_of(b))), x1) << j;
    EXPECT_EQ(ref_of(intpoly_gcd(int_of(a * x1), int_of(b * x1))), x1 * x1) << j;
  }
}

// The operand of lower degree vanishing at X (chosen from the other's
// short coefficients): a = (x + 1)(x^3 + x + 1) has 2-bit coefficients, so
// X = 2^5, and b = (x + 1)(x - 32)(x + 2^20) has X as a root. The values'
// GCD is a(X), whose digits (a) cannot divide b: that point fails, the
// next settles it.
TEST(IntPolyHeuristicGcd, TheLowerOperandVanishingAtThePoint) {
  PolyVars vars{"x"};
  ScopedValue<std::int64_t> on(heuristic_gcd_words, INT64_MAX);
  const RefPoly x1 = parse_ref("x + 1", {"x"});
  const RefPoly a = x1 * parse_ref("x^3 + x + 1", {"x"});
  const RefPoly b = x1 * parse_ref("(x - 32)*(x + 1048576)", {"x"});
  bool negative = false;
  const auto at = intpoly_pack_bits(int_of(b), 5, &negative);
  ASSERT_EQ(of_words(at), BigRef(0));
  IntPoly g;
  EXPECT_FALSE(intpoly_heuristic_gcd(int_of(a), int_of(b), &g, 1));
  ASSERT_TRUE(intpoly_heuristic_gcd(int_of(a), int_of(b), &g, 2));
  EXPECT_EQ(ref_of(g), x1);
  EXPECT_EQ(ref_of(intpoly_gcd(int_of(b.scaled(BigRef(6))), int_of(a.scaled(BigRef(-4))))),
            x1.scaled(BigRef(2)));
}

// p = x^3 + 5x^2 - 6x - 6 and q = 2x^3 - 4x^2 + 3x - 1 are coprime, but
// gcd(p(2^8), q(2^8)) = 411 passes 2^8 / 2: at the first point (X = 2^8
// for their 5-bit coefficients times x + 1) the candidate 2x - 101 divides
// neither, and one try fails, leaving *g as it was; the second point
// settles it. With one try, intpoly_gcd turns to the images: the same GCD.
TEST(IntPolyHeuristicGcd, AFailedPointIsPassedOverAndTheImagesFollow) {
  PolyVars vars{"x"};
  ScopedValue<std::int64_t> on(heuristic_gcd_words, INT64_MAX);
  const RefPoly x1 = parse_ref("x + 1", {"x"});
  const RefPoly p = parse_ref("x^3 + 5*x^2 - 6*x - 6", {"x"});
  const RefPoly q = parse_ref("2*x^3 - 4*x^2 + 3*x - 1", {"x"});
  const RefPoly a = p * x1, b = q * x1;
  IntPoly g = int_of(p);
  EXPECT_FALSE(intpoly_heuristic_gcd(int_of(a), int_of(b), &g, 1));
  EXPECT_EQ(ref_of(g), p);
  ASSERT_TRUE(intpoly_heuristic_gcd(int_of(a), int_of(b), &g, 2));
  EXPECT_EQ(ref_of(g), x1);
  const long misses = intpoly_gcd_stats.heuristic_misses;
  ScopedValue<std::int32_t> once(heuristic_gcd_tries, 1);
  for (const RefPoly& c : {x1, -x1}) {
    EXPECT_EQ(ref_of(intpoly_gcd(int_of(p * c), int_of(q * c))), x1);
    EXPECT_EQ(ref_of(intpoly_gcd(int_of(q * c), int_of(p * c))), by_images(p * c, q * c));
  }
  EXPECT_EQ(intpoly_gcd_stats.heuristic_misses - misses, 4);
}

// heuristic_gcd_words on both sides of a pair's size: the route is taken
// only from it on, with the same GCD.
TEST(IntPolyHeuristicGcd, TakenUpToItsSize) {
  PolyVars vars{"x"};
  std::mt19937_64 rng(test_seed() + 53);
  const RefPoly h = random_x(rng, 40, 30);
  const RefPoly a = random_x(rng, 60, 30) * h, b = random_x(rng, 50, 30) * h;
  const RefPoly want = by_images(a, b);
  // 101 coefficients of some 64 bits each: about 100 words.
  for (const std::int64_t words : {std::int64_t{0}, std::int64_t{50}, std::int64_t{200}}) {
    ScopedValue<std::int64_t> cut(heuristic_gcd_words, words);
    const long runs = intpoly_gcd_stats.heuristic_runs;
    EXPECT_EQ(ref_of(intpoly_gcd(int_of(a), int_of(b))), want) << words;
    EXPECT_EQ(intpoly_gcd_stats.heuristic_runs - runs, words == 200 ? 1 : 0) << words;
  }
}

}  // namespace
}  // namespace tavrin::test

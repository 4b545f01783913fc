// Derivatives in every ground ring against the reference polynomial's own
// falling factorials, the composition of derivatives, Laurent exponents,
// and the out-of-range reports.
#include "poly/poly_diff.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/globals.h"
#include "core/jumps.h"
#include "core/mode_guard.h"
#include "numbers/freelists.h"
#include "poly/poly_repr.h"
#include "support/node_accounting.h"
#include "support/poly_build.h"
#include "support/poly_support.h"
#include "support/rings.h"

namespace tavrin::test {
namespace {

// The k-th derivative of a with respect to variable `var` (0 = top), exact.
RefPoly derivative(const RefPoly& a, int var, int k) {
  // Each term c x^e becomes c·e(e-1)…(e-k+1)·x^(e-k) in variable var, so the result is exact in
  // the integers and negative exponents follow the same rule; for example, 5x^3 with k = 2 gives
  // 30x.
  RefPoly r(a.nvars());
  const std::size_t v = static_cast<std::size_t>(var);
  for (const auto& [e, c] : a.terms()) {
    BigRef f(1);
    // The falling factorial is built one factor at a time; when 0 <= e < k one factor is e - e =
    // 0, so the coefficient is zero, as for x with k = 2.
    for (int j = 0; j < k; ++j) f = f * BigRef(e[v] - j);
    RefPoly::Exps e2 = e;
    // The exponent may go below zero here, which the Laurent tests rely on: x^-1 with k = 1 gives
    // exponent -2 and factor -1.
    e2[v] -= k;
    r.add_term(e2, c * f);
  }
  return r;
}

// The same in characteristic 2 on field elements: c x^e gives c x^(e-1)
// for odd e when k = 1; every other term vanishes.
RefPoly char2_derivative(const RefPoly& a, int var, int k) {
  RefPoly r(a.nvars());
  const std::size_t v = static_cast<std::size_t>(var);
  for (const auto& [e, c] : a.terms()) {
    // In characteristic 2, e(e-1) is even for any e, so every order above 1 contributes nothing;
    // for k = 1 the factor e is 0 for even e and 1 for odd e, so the coefficient stays c.
    if (k != 1 || e[v] % 2 == 0) continue;
    RefPoly::Exps e2 = e;
    e2[v] -= 1;
    r.add_term(e2, c);
  }
  return r;
}

// Picks the oracle for ring r: gf256 reduces the operand first and applies the characteristic-2
// rule, while every other ring reduces the exact integer derivative afterwards.
RefPoly expected_derivative(Ring r, const RefPoly& a, int var, int k) {
  if (r == Ring::gf256) return char2_derivative(in_ring(r, a), var, k);
  return in_ring(r, derivative(a, var, k));
}

// A random Laurent polynomial: exponents -3 .. 3 at every level.
RefPoly random_laurent(std::mt19937_64& rng, int nvars, int terms) {
  RefPoly r(nvars);
  // The term count lies in 0..terms, so the result may be the zero polynomial.
  const int count = static_cast<int>(rng() % static_cast<unsigned>(terms + 1));
  for (int t = 0; t < count; ++t) {
    RefPoly::Exps e(static_cast<std::size_t>(nvars));
    // rng() % 7 is 0..6, so each exponent is -3..3, and at least one of the two variables can be
    // negative.
    for (auto& x : e) x = static_cast<std::int32_t>(rng() % 7) - 3;
    r.add_term(e, random_big(rng, 2));
  }
  return r;
}

// ---- Known values --------------------------------------------------------------------------

TEST(Derivative, KnownCases) {
  PolyVars vars({"x"});
  NodeBalance balance;
  {
    Poly p("x^3 + x");
    // Order 2 in the only variable: x^3 gives 3·2·x = 6x and x vanishes.
    poly_diff(p.cell(), 2);
    EXPECT_TRUE(valid_poly(p));
    EXPECT_EQ(p.ref(), parse_ref("6*x", vars.names()));
  }
  {
    // Modulo 3 the coefficient 6 of the second derivative is 0, so the whole result is zero.
    ModulusScope mod(3);
    Poly p("x^3 + x");
    poly_diff(p.cell(), 2);  // x^3 gives 3 * 2 = 0, x is removed
    EXPECT_TRUE(poly_iszero(p));
  }
  {
    // Here 3x^2 + 2x reduces to x^2 because 3 acts as 1 and 2 acts as 0, matching the
    // characteristic-2 rule in char2_derivative.
    ModulusScope mod(256);
    Poly p("x^3 + x^2 + 1");
    poly_diff(p.cell(), 1);
    EXPECT_TRUE(valid_poly(p));
    EXPECT_EQ(p.ref(), parse_ref("x^2", vars.names()));
  }
  {
    // Negative exponents are allowed only while laurent is set; x^-1 then differentiates to -x^-2.
    ScopedValue<bool> neg(laurent, true);
    Poly p("x^-1");
    poly_diff(p.cell(), 1);
    EXPECT_TRUE(valid_poly(p));
    EXPECT_EQ(p.ref(), parse_ref("-x^-2", vars.names()));
  }
  {
    // A constant, and an order above the degree (3 on a quadratic), both give zero.
    Poly p("5");
    poly_diff(p.cell(), 1);
    EXPECT_TRUE(poly_iszero(p));
    Poly q("x^2 + 4*x");
    poly_diff(q.cell(), 3);
    EXPECT_TRUE(poly_iszero(q));
  }
}

TEST(Derivative, LowerVariablesAndCollapsingConstantTerms) {
  PolyVars vars({"x", "y", "z"});
  NodeBalance balance;
  // degree is the order of the derivative and height chooses the variable, with height h meaning
  // variable index h - 1, so 1 is x, 2 is y and 3 is z; for example, "x*y^2 + y" at height 2 gives
  // 2xy + 1.
  struct Case {
    const char* text;
    int degree, height;
    const char* result;
  };
  const Case cases[] = {
      {"x*y^2 + y", 1, 2, "2*x*y + 1"},  // the constant term collapses to a leaf
      {"x^2*y + x + 7", 1, 2, "x^2"},    // leaves at the top level go
      {"x*y*z^3 + z^2", 2, 3, "6*x*y*z + 2"},
      {"x^3 + y^3", 2, 2, "6*y"},  // a pad is left over y
      {"x^4*y + 2*x", 1, 3, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Poly p(c.text);
    general_poly_diff(p.cell(), c.degree, c.height);
    EXPECT_TRUE(valid_poly(p));
    EXPECT_EQ(p.ref(), parse_ref(c.result, vars.names()));
  }
}

// ---- Random polynomials in every ring ---------------------------------------------------------

TEST(Derivative, AgreesWithTheReferenceInEveryRing) {
  PolyVars vars({"x", "y", "z"});
  std::mt19937_64 rng(test_seed());
  const Ring rings[] = {Ring::integers, Ring::mod3,  Ring::mod7, Ring::mod65521,
                        Ring::mod_big,  Ring::gf256, Ring::word, Ring::floating};
  for (Ring ring : rings) {
    RingScope scope(ring);
    for (int i = 0; i < test_iterations(120); ++i) {
      // The floating ring keeps to one-limb coefficients and, on the next lines, to orders of at
      // most 3, while the other rings take three limbs and orders up to 5.
      const int limbs = ring == Ring::floating ? 1 : 3;
      const RefPoly a = random_refpoly(rng, 3, 10, 7, limbs);
      // Height is 1..3, so each of x, y and z is the variable of differentiation.
      const int height = 1 + static_cast<int>(rng() % 3);
      const int degree = 1 + static_cast<int>(rng() % (ring == Ring::floating ? 3 : 5));
      SCOPED_TRACE(std::string(ring_name(ring)) + ": " + a.to_string(vars.names()) + ", order " +
                   std::to_string(degree) + ", height " + std::to_string(height));
      NodeBalance balance;
      Poly p(a);
      general_poly_diff(p.cell(), degree, height);
      ASSERT_TRUE(valid_poly(p));
      // height - 1 converts the height to the reference variable index used by derivative and
      // char2_derivative.
      EXPECT_EQ(p.ref(), expected_derivative(ring, a, height - 1, degree));
    }
  }
}

TEST(Derivative, LaurentPolynomialsAgreeWithTheReference) {
  PolyVars vars({"x", "y"});
  ScopedValue<bool> neg(laurent, true);
  std::mt19937_64 rng(test_seed());
  for (Ring ring : {Ring::integers, Ring::mod7, Ring::gf256}) {
    RingScope scope(ring);
    for (int i = 0; i < test_iterations(150); ++i) {
      const RefPoly a = random_laurent(rng, 2, 8);
      const int height = 1 + static_cast<int>(rng() % 2);
      const int degree = 1 + static_cast<int>(rng() % 3);
      SCOPED_TRACE(std::string(ring_name(ring)) + ": " + a.to_string(vars.names()) + ", order " +
                   std::to_string(degree) + ", height " + std::to_string(height));
      NodeBalance balance;
      Poly p(a);
      // Validating before differentiating separates a bad Laurent construction from a bad
      // derivative.
      ASSERT_TRUE(valid_poly(p));
      general_poly_diff(p.cell(), degree, height);
      ASSERT_TRUE(valid_poly(p));
      EXPECT_EQ(p.ref(), expected_derivative(ring, a, height - 1, degree));
    }
  }
}

TEST(Derivative, OrdersOfSuccessiveDerivativesAdd) {
  PolyVars vars({"x", "y"});
  std::mt19937_64 rng(test_seed());
  // The composition law is checked on ordinary polynomials and again with Laurent exponents.
  for (bool neg : {false, true}) {
    ScopedValue<bool> lau(laurent, neg);
    for (int i = 0; i < test_iterations(100); ++i) {
      const RefPoly a = neg ? random_laurent(rng, 2, 8) : random_refpoly(rng, 2, 10, 8, 3);
      const int j = 1 + static_cast<int>(rng() % 3);
      const int k = 1 + static_cast<int>(rng() % 3);
      const int height = 1 + static_cast<int>(rng() % 2);
      SCOPED_TRACE(a.to_string(vars.names()));
      // Differentiating j times and then k times must equal one derivative of order j + k, with j
      // and k each in 1..3.
      Poly twice(a);
      general_poly_diff(twice.cell(), j, height);
      general_poly_diff(twice.cell(), k, height);
      Poly once(a);
      general_poly_diff(once.cell(), j + k, height);
      EXPECT_TRUE(valid_poly(twice));
      EXPECT_TRUE(poly_equal(twice, once));
    }
  }
}

// ---- The derivative built from a kept polynomial ----------------------------------------------

// poly_derivative against poly_diff on a copy in every ring: one and two
// variables, coefficients of one limb (small products) and more, orders 1
// to 3, Laurent exponents; the operand is left as it was.
TEST(Derivative, BuiltFromAKeptPolynomialMatchesTheInPlaceOne) {
  PolyVars vars({"x", "y"});
  std::mt19937_64 rng(test_seed());
  for (Ring ring :
       {Ring::integers, Ring::mod7, Ring::mod_big, Ring::gf256, Ring::word, Ring::floating}) {
    RingScope scope(ring);
    for (bool neg : {false, true}) {
      ScopedValue<bool> lau(laurent, neg);
      for (int i = 0; i < test_iterations(80); ++i) {
        const int nvars = 1 + static_cast<int>(rng() % 2), degree = 1 + static_cast<int>(rng() % 3);
        // Limb counts reach 20 and 70 so that coefficients go past the kept buffer used for
        // one-limb multiples, as well as staying within it.
        const int sizes[] = {1, 2, 3, 5, 6, 20, 70};  // past the kept buffer of one-limb multiples
        const int limbs = ring == Ring::floating ? 1 : sizes[rng() % 7];
        const RefPoly a =
            neg ? random_laurent(rng, nvars, 8) : random_refpoly(rng, nvars, 12, 9, limbs);
        SCOPED_TRACE(std::string(ring_name(ring)) + ": " + a.to_string(vars.names()) + "'" +
                     std::to_string(degree));
        NodeBalance balance;
        Poly p(a), in_place(a);
        // The shape taken before poly_derivative shows, by the last check, that building the
        // derivative leaves its operand node for node as it was.
        const std::string before = node_shape(p);
        poly_diff(in_place.cell(), degree);
        Poly built = Poly::adopt(poly_derivative(p, degree));
        EXPECT_EQ(valid_poly(built), valid_poly(in_place));  // word inputs may wrap to 0
        EXPECT_TRUE(poly_equal(built, in_place));
        EXPECT_EQ(node_shape(p), before);
      }
    }
  }
  // Products by the exponent up to the largest limb, of integers of one limb
  // and of several; past it as in place, reported.
  const BigRef long_coefficient = BigRef(-123456789) * BigRef(987654321) * BigRef(555555555);
  // The two exponents straddle 2^28, as 2^28 - 1 and 2^28, so the product by the exponent stays in
  // one limb for the first and passes it for the second.
  for (const std::int32_t e : {268435455, 268435456}) {
    // 2^1960 - 1 is 1960 one-bits, which is 70 limbs of 28 bits each at their largest, so this
    // coefficient is its negation.
    const BigRef longer = BigRef(1) - BigRef::pow2(28 * 70);  // 70 limbs at their largest
    for (const BigRef& c : {BigRef(-3), long_coefficient, longer}) {
      RefPoly a(1);
      a.add_term({e}, c);
      a.add_term({2}, long_coefficient);
      a.add_term({0}, BigRef(7));
      Poly p(a), in_place(a);
      // Both paths run with stdout captured, so any report printed past the limb must match word
      // for word as well as the result.
      testing::internal::CaptureStdout();
      Poly built = Poly::adopt(poly_derivative(p, 1));
      const std::string built_out = testing::internal::GetCapturedStdout();
      testing::internal::CaptureStdout();
      poly_diff(in_place.cell(), 1);
      EXPECT_EQ(built_out, testing::internal::GetCapturedStdout()) << e;
      EXPECT_EQ(built.ref(), in_place.ref()) << e;
    }
  }
}

// ---- Limits ----------------------------------------------------------------------------------

TEST(Derivative, OutsizedFactorsAreReportedAndTheProductStaysExact) {
  PolyVars vars({"x"});
  const std::int32_t e = 536870912;  // 2^29
  // After the second derivative only the x^e term survives, as 3·e·(e-1)·x^(e-2), since the linear
  // term vanishes.
  Poly p = Poly::adopt(term(e, leaf(3), term(1, leaf(1))));
  testing::internal::CaptureStdout();
  poly_diff(p.cell(), 2);
  const std::string out = testing::internal::GetCapturedStdout();
  // The exponent 2^29 is reported, yet the check below requires the exact product to be kept.
  EXPECT_NE(out.find("*** Tavrin error.  outsized exponent in derivative"), std::string::npos)
      << out;
  EXPECT_TRUE(valid_poly(p));
  RefPoly::Exps ex = {e - 2};
  RefPoly expected(1);
  expected.add_term(ex, BigRef(3) * BigRef(e) * BigRef(e - 1));
  EXPECT_EQ(p.ref(), expected);
}

TEST(Derivative, ExponentOverflowIsRaisedBeforeAnythingChanges) {
  PolyVars vars({"x"});
  ScopedValue<bool> neg(laurent, true);
  // With errorpush off the report ends in a TopLevelJump, which EXPECT_THROW below catches.
  ScopedValue<bool> no_push(errorpush, false);
  // A third derivative lowers this exponent by 3, to one below the smallest int32_t, so the
  // exponent overflows.
  const std::int32_t low = std::numeric_limits<std::int32_t>::min() + 2;
  Poly p = Poly::adopt(term(4, leaf(1), leaf(5, term(low, leaf(2)))));
  const std::string before = node_shape(p);
  testing::internal::CaptureStdout();
  EXPECT_THROW(poly_diff(p.cell(), 3), TopLevelJump);
  testing::internal::GetCapturedStdout();
  // The unchanged shape shows the overflow is detected before any term is rewritten.
  EXPECT_EQ(node_shape(p), before);
}

// The derivative built from a kept polynomial checks the lowest exponent
// when it first meets a term that could raise another error; whatever
// comes first, it reports what the in-place derivative (which checks before
// anything else) reports, frees all it built and leaves the operand alone.
TEST(Derivative, BuiltFromAKeptPolynomialReportsTheInPlaceError) {
  PolyVars vars({"x", "y"});
  ScopedValue<bool> neg(laurent, true);
  ScopedValue<bool> no_push(errorpush, false);
  // With order 2 this exponent drops by 2, one below the smallest int32_t, which is the overflow
  // most cases end with; the "in range" case uses low + 2, which lands on low - 0 + 1 and stays
  // valid.
  const std::int32_t low = std::numeric_limits<std::int32_t>::min() + 1;
  const std::int32_t outsized = 536870912;  // 2^29: beyond a limb
  const BigRef long_c = BigRef(-123456789) * BigRef(987654321) * BigRef(555555555);
  struct Case {
    const char* what;
    Ring ring;
    std::vector<std::pair<std::int32_t, BigRef>> terms;  // (exponent, coefficient)
    bool y_coefficient;                                  // the first term's coefficient times y
    int degree;
  };
  const std::vector<Case> cases = {
      {"one-limb terms, then the overflow",
       Ring::integers,
       {{9, 4}, {3, 1}, {0, 5}, {low, 2}},
       false,
       2},
      {"an outsized exponent first", Ring::integers, {{outsized, 3}, {4, 1}, {low, 2}}, false, 2},
      {"a long coefficient first", Ring::integers, {{7, long_c}, {low, 1}}, false, 1},
      {"a coefficient in y first", Ring::integers, {{6, 5}, {low, 1}}, true, 3},
      {"residues, then the overflow", Ring::mod_big, {{8, 3}, {2, 7}, {low, 4}}, false, 2},
      {"an outsized exponent alone", Ring::integers, {{outsized, 3}, {1, 1}}, false, 2},
      {"in range", Ring::integers, {{268435455, 3}, {-5, 1}, {low + 2, 2}}, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RingScope scope(c.ring);
    RefPoly a(2);
    // Every listed term lies in x alone, with the y exponent at 0.
    for (const auto& [e, v] : c.terms) a.add_term({e, 0}, v);
    // Adding 2y·x^e at the first exponent makes that term's coefficient a polynomial in y rather
    // than a number.
    if (c.y_coefficient) a.add_term({c.terms.front().first, 1}, BigRef(2));
    Poly p(a), in_place(a);
    const std::string before = node_shape(p);
    testing::internal::CaptureStdout();
    bool in_place_threw = false;
    // The in-place derivative runs first; its output and whether it threw are the oracle for the
    // built one.
    try {
      poly_diff(in_place.cell(), c.degree);
    } catch (const TopLevelJump&) {
      in_place_threw = true;
    }
    const std::string in_place_out = testing::internal::GetCapturedStdout();
    // The balance starts only now, so it covers just poly_derivative, including a path that
    // unwinds by a jump.
    NodeBalance balance;
    testing::internal::CaptureStdout();
    std::optional<Poly> built;
    try {
      built.emplace(Poly::adopt(poly_derivative(p, c.degree)));
    } catch (const TopLevelJump&) {
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), in_place_out);
    // The built derivative must fail exactly when the in-place one did, and succeed otherwise.
    EXPECT_EQ(built.has_value(), !in_place_threw);
    if (built) {
      EXPECT_TRUE(poly_equal(*built, in_place));
      built.reset();
    }
    // Whether it threw or not, poly_derivative must leave its operand's nodes untouched.
    EXPECT_EQ(node_shape(p), before);
  }
}

TEST(Derivative, OrderBelowOneLeavesThePolynomialAlone) {
  PolyVars vars({"x", "y"});
  Poly p("x^2*y + 3*y + 4");
  const std::string before = node_shape(p);
  // Order 0 is given to both entry points, and neither may change a node.
  poly_diff(p.cell(), 0);
  general_poly_diff(p.cell(), 0, 2);
  EXPECT_EQ(node_shape(p), before);
}

}  // namespace
}  // namespace tavrin::test

// The product of a long list by a short one in the long one's own nodes,
// against poly_mult on copies and against the reference product.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/globals.h"
#include "core/ring.h"
#include "numbers/freelists.h"
#include "poly/poly_mult.h"
#include "poly/poly_repr.h"
#include "support/node_accounting.h"
#include "support/poly_support.h"
#include "support/rings.h"

namespace tavrin::test {
namespace {

// A random one-variable polynomial of the given shape: up to `terms` terms
// with exponents from `low` up, `gap` apart on average, coefficients below
// 2^31 (reduced by the ring).
RefPoly random_list(std::mt19937_64& rng, int terms, int low, int gap) {
  RefPoly r(1);
  std::int64_t e = low;
  for (int i = 0; i < terms; ++i) {
    r = r + RefPoly::constant(1, BigRef(static_cast<std::int64_t>(1 + rng() % 2147483647))) *
                RefPoly::variable(1, 0, static_cast<int>(e));
    e += 1 + (gap > 1 ? static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(gap)) : 0);
  }
  return r;
}

// Whether r involves its variable.
bool non_constant(const RefPoly& r) {
  for (const auto& [e, c] : r.terms())
    if (e[0] > 0) return true;
  return false;
}

// poly_mult_short_inplace(g, t) against poly_mult on a copy of g: taken
// with the same product, or declined with g node for node as it was.
void check_against_poly_mult(const RefPoly& a, const RefPoly& b, bool expect_taken,
                             const std::string& what) {
  Poly g(a), t(b), want;
  poly_mult(g, t, want.cell(), polynames);
  const poly before = g.get();
  const std::string text = g.str();
  const long taken = mult_routes.short_in_place;
  const bool done = poly_mult_short_inplace(g.cell(), t, tavrin::Ring::current());
  EXPECT_EQ(done, expect_taken) << what;
  EXPECT_EQ(mult_routes.short_in_place - taken, done ? 1 : 0) << what;
  if (done) {
    EXPECT_TRUE(valid_poly(g)) << what;
    EXPECT_EQ(g.ref(), want.ref()) << what;
  } else {
    EXPECT_EQ(g.get(), before) << what;
    EXPECT_EQ(g.str(), text) << what;
  }
}

TEST(ShortInPlaceProduct, AgreesWithPolyMultOnEveryShape) {
  // Dense and sparse long lists, with and without a constant term, times
  // short lists of 1 to 8 terms with and without theirs: modulo 7 many
  // coefficients cancel, and the product may have more or fewer terms
  // than g, so nodes are both added and freed.
  PolyVars vars{"x"};
  std::mt19937_64 rng(test_seed() + 511);
  for_each_ring({Ring::mod7, Ring::mod65521, Ring::mod_big}, [&](Ring ring) {
    for (int i = 0; i < test_iterations(60); ++i) {
      const int g_terms = 1 + static_cast<int>(rng() % (i % 3 == 0 ? 6 : 300));
      const int g_gap = i % 4 == 0 ? 40 : i % 4 == 1 ? 3 : 1;
      const int t_terms = 1 + i % short_factor_terms;
      const RefPoly a = in_ring(ring, random_list(rng, g_terms, i % 2, g_gap));
      const RefPoly b = in_ring(ring, random_list(rng, t_terms, (i / 2) % 2, i % 5 == 0 ? 50 : 2));
      if (!non_constant(a) || !non_constant(b)) continue;
      const std::string what = std::string(ring_name(ring)) + " iteration " + std::to_string(i);
      check_against_poly_mult(a, b, true, what);
      EXPECT_EQ(in_ring(ring, a * b), ring_product(ring, a, b)) << what;
    }
  });
}

TEST(ShortInPlaceProduct, RunningProductMatchesTheReference) {
  // g := g (x^2 + k x + k^3 + 1) for k = 1 .. 150: one node added a step.
  PolyVars vars{"x"};
  for_each_ring({Ring::mod7, Ring::mod_big}, [&](Ring ring) {
    RefPoly want = RefPoly::variable(1, 0, 1) + RefPoly::constant(1, BigRef(1));
    Poly g(want);
    for (std::int64_t k = 1; k <= 150; ++k) {
      const RefPoly f = in_ring(
          ring,
          parse_ref("x^2 + " + std::to_string(k) + "*x + " + std::to_string(k * k * k + 1), {"x"}));
      if (!non_constant(f)) continue;
      Poly t(f);
      ASSERT_TRUE(poly_mult_short_inplace(g.cell(), t, tavrin::Ring::current())) << k;
      want = ring_product(ring, want, f);
    }
    EXPECT_EQ(g.ref(), want);
    EXPECT_TRUE(valid_poly(g));
  });
}

TEST(ShortInPlaceProduct, DeclinesWhatItCannotFormInPlace) {
  NodeBalance balance;
  const RefPoly nine = parse_ref("x^8 + x^7 + x^6 + x^5 + x^4 + x^3 + x^2 + x + 1", {"x"});
  const RefPoly a = parse_ref("3*x^5 + 2*x + 7", {"x"});
  {
    PolyVars vars{"x"};
    ModulusScope mod(32003);
    check_against_poly_mult(a, nine, false, "nine terms");
    check_against_poly_mult(a, parse_ref("x + 1", {"x"}), true, "two terms");
  }
  {
    // A composite modulus: a leading product 3 * 5 = 0 modulo 15 is
    // declined; a middle one that vanishes is dropped.
    PolyVars vars{"x"};
    ModulusScope mod(15, false);
    check_against_poly_mult(a, parse_ref("5*x + 1", {"x"}), false, "leading 3 * 5");
    check_against_poly_mult(parse_ref("x^2 + 3*x + 1", {"x"}), parse_ref("x + 5", {"x"}), true,
                            "middle 3 * 5");
  }
  {
    PolyVars vars{"x", "y"};  // two variables: the lists may be nested
    ModulusScope mod(32003);
    check_against_poly_mult(parse_ref("x^3 + 2", {"x", "y"}), parse_ref("x + 1", {"x", "y"}), false,
                            "two variables");
  }
  {
    PolyVars vars{"x"};
    ModulusScope mod(256);
    check_against_poly_mult(a, parse_ref("x + 1", {"x"}), false, "GF(256)");
  }
  {
    PolyVars vars{"x"};  // the rationals
    check_against_poly_mult(a, parse_ref("x + 1", {"x"}), false, "rationals");
  }
}

}  // namespace
}  // namespace tavrin::test

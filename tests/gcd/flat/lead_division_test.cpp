// The exact divisions of the integer GCD's proof by a divisor whose leading
// coefficient in every variable has several terms: the dense division (in
// words or modulo primes in lanes) against the division prime by prime on
// the heap, on both sides of flat_division_lead_terms, with planted
// quotients, remainders and a near miss in the last term.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/mode_guard.h"
#include "core/thresholds.h"
#include "gcd/flat/flat_gcd_impl.h"
#include "gcd/flat/flat_poly_impl.h"
#include "gcd/flat/flat_rec_impl.h"
#include "support/data_tables.h"
#include "support/flat_polys.h"
#include "support/poly_support.h"

namespace tavrin::test {
namespace {

// A random polynomial in x, y, z of total degree <= d, every monomial
// present, coefficients of up to `bits` bits either sign.
std::string random_poly(std::mt19937_64& rng, int d, int bits) {
  std::string p = "0";
  for (int i = 0; i <= d; ++i)
    for (int j = 0; i + j <= d; ++j)
      for (int k = 0; i + j + k <= d; ++k)
        p += (rng() % 2 == 0 ? " + " : " - ") + std::string("(2^") +
             std::to_string(rng() % static_cast<std::uint64_t>(bits)) + " + " +
             std::to_string(rng() % 1000) + ")*x^" + std::to_string(i) + "*y^" + std::to_string(j) +
             "*z^" + std::to_string(k);
  return p;
}

flat::Poly<imptr> flat_of(const Poly& p, const flat::Problem& pr) {
  flat::Poly<imptr> f;
  flat::flatten(p, pr, &f);
  return f;
}

TEST(FlatLeadDivision, SeveralLeadTermsDivideAsPrimeByPrime) {
  load_data_tables();
  const PolyVars vars{"x", "y", "z"};
  std::mt19937_64 rng(flat_seed(83));
  for (int round = 0; round < 4 * flat_multiplier(); ++round) {
    // small coefficients divide in words, long ones modulo primes
    const int bits = round % 2 == 0 ? 12 : 90;
    // two or three terms lead in each variable
    const std::string g = "(x^3*y^3 + x^3*z^3 + y^3*z^3 + " + random_poly(rng, 3, bits) + ")";
    const std::string qa = "(" + random_poly(rng, 3, bits) + ")";
    const std::string qb = "(" + random_poly(rng, 2, bits) + ")";
    // divisible, a remainder term, and a near miss in the constant (last) term
    for (const std::string miss : {"", " + x*y^2*z^5", " + 1"}) {
      SCOPED_TRACE("round " + std::to_string(round) + ", miss '" + miss + "'");
      const Poly pg(g), pa(g + "*" + qa + miss), pb(g + "*" + qb), pqa(qa), pqb(qb);
      flat::Problem pr;
      ASSERT_TRUE(flat::read_problem(pa, pb, polynames, &pr));
      const flat::Layout& lay = pr.layout;
      const flat::Poly<imptr> a = flat_of(pa, pr), b = flat_of(pb, pr), fg = flat_of(pg, pr);
      std::int32_t lead = 0;
      for (std::uint64_t key : fg.key) lead += lay.exponent(key, 0) == lay.exponent(fg.key[0], 0);
      ASSERT_GE(lead, 2);
      flat::IntegerCofactors q[2];
      bool divides[2];
      for (int side = 0; side < 2; ++side) {
        // side 0: one term short of the leading coefficient (the heap); 1: just enough
        const ScopedValue<std::int32_t> cut(flat::flat_division_lead_terms, lead - 1 + side);
        const flat::division_counts before = flat::flat_divisions;
        divides[side] = flat::divides_smaller_first(lay, a, flat::height_of(a), b,
                                                    flat::height_of(b), fg, &q[side]);
        const bool heap = flat::flat_divisions.heap > before.heap;
        const bool dense = flat::flat_divisions.integer > before.integer ||
                           flat::flat_divisions.lanes > before.lanes;
        EXPECT_EQ(heap, side == 0);
        EXPECT_EQ(dense, side == 1);
      }
      ASSERT_EQ(divides[1], divides[0]);
      EXPECT_EQ(divides[1], miss.empty());
      if (!miss.empty()) continue;
      // the planted quotients, by both routes
      const flat::Poly<imptr> fqa = flat_of(pqa, pr), fqb = flat_of(pqb, pr);
      for (const flat::IntegerCofactors& c : q) {
        ASSERT_EQ(c.ka, fqa.key);
        ASSERT_EQ(c.kb, fqb.key);
        for (std::size_t t = 0; t < fqa.size(); ++t)
          EXPECT_TRUE(c.qa[t] == ZInt::from_number(fqa.coef[t])) << t;
        for (std::size_t t = 0; t < fqb.size(); ++t)
          EXPECT_TRUE(c.qb[t] == ZInt::from_number(fqb.coef[t])) << t;
      }
    }
  }
}

}  // namespace
}  // namespace tavrin::test

// Sums of fractions over integer denominators formed in one pass: against
// the term-list route (the same normal form and GCD counts) and against
// exact rationals at a point, over equal, coprime and non-coprime
// denominators, cancelled contents and zero sums.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "core/mode_guard.h"
#include "quoly/quoly_add.h"
#include "quoly/quoly_number_sum_impl.h"
#include "support/node_accounting.h"
#include "support/poly_support.h"
#include "support/ratref.h"
#include "support/value_form.h"

namespace tavrin::test {
namespace {

// A coefficient biased to the 2^28 limb and 2^64 word boundaries.
BigRef coefficient(std::mt19937_64& rng, int limbs) {
  const BigRef edges[] = {BigRef::pow2(28) - BigRef(1), BigRef::pow2(28),
                          BigRef::pow2(56) - BigRef(1), BigRef::pow2(64) + BigRef(1), BigRef(1)};
  BigRef c = rng() % 3 == 0 ? edges[rng() % 5] : random_big(rng, limbs);
  if (c.is_zero()) c = BigRef(7);
  return rng() % 2 == 0 ? -c : c;
}

// sum c_k x^k over a random set of exponents below 12 (the constant term
// included at times), times `factor`.
std::string numerator(std::mt19937_64& rng, int limbs, const BigRef& factor) {
  std::string s;
  for (int e = 11; e >= 0; --e) {
    if (rng() % 3 == 0 && !(e == 0 && s.empty())) continue;
    const BigRef c = coefficient(rng, limbs) * factor;
    s += (c < BigRef(0) ? " - " : s.empty() ? "" : " + ") + c.abs().to_decimal();
    if (e > 0) s += "*x^" + std::to_string(e);
  }
  return s;
}

// n ± m by quoly_add / quoly_sub with the one-pass route at the cut-off
// `degree` (number_sum_degree); *taken := whether the route took it.
Value sum_at(const Value& n, const Value& m, bool sub, std::int32_t degree, bool* taken) {
  ScopedValue<std::int32_t> cut(detail::number_sum_degree, degree);
  const long before = detail::number_fraction_sums;
  Value r;
  (sub ? quoly_sub : quoly_add)(n, m, r.cell());
  *taken = detail::number_fraction_sums != before;
  return r;
}

TEST(NumberDenominatorSums, AgreeWithTheTermListRouteAndExactRationals) {
  PolyVars vars{"x", "y"};
  std::mt19937_64 rng(test_seed() + 41);
  enum Kind { equal, coprime, shared, cancelling, zero, long_cofactor, two_variables, dividing };
  int taken_count = 0;
  for (int it = 0; it < test_iterations(240); ++it) {
    const auto kind = static_cast<Kind>(it % 8);
    const int limbs = it % 5 == 0 ? 20 : 1 + static_cast<int>(rng() % 6);
    const BigRef g = it % 3 == 0 ? random_big(rng, 3).abs() + BigRef(2)
                                 : BigRef(2 + static_cast<std::int64_t>(rng() % 40));
    BigRef b = BigRef(2 + static_cast<std::int64_t>(rng() % 1000)), d = b;
    std::string a = numerator(rng, limbs, BigRef(1)), c;
    switch (kind) {
      case equal: c = numerator(rng, limbs, BigRef(1)); break;
      case coprime:
        b = BigRef(2 * 3 * 5 * 7) * b;
        d = BigRef(11 * 13 * 17 * 19);
        c = numerator(rng, limbs, BigRef(1));
        break;
      case shared:
        b = g * b;
        d = g * BigRef(1 + static_cast<std::int64_t>(rng() % 1000));
        c = numerator(rng, limbs, BigRef(1));
        break;
      case cancelling:  // over g b: a and g w - a, their sum's content g
        b = g * b;
        d = b;
        c = numerator(rng, limbs, g) + " - (" + a + ")";
        break;
      case zero: c = a; break;
      case long_cofactor:  // b' of 40 limbs: the route declines
        b = BigRef::pow2(28 * 40) + BigRef(1);
        c = numerator(rng, limbs, BigRef(1));
        break;
      case two_variables: c = numerator(rng, limbs, BigRef(1)) + " + x*y"; break;
      case dividing:  // d = b k: one cofactor 1, the other k
        d = b * BigRef(2 + static_cast<std::int64_t>(rng() % 5000));
        c = numerator(rng, limbs, BigRef(1));
        break;
    }
    const Value n = make_value(a + " / " + b.to_decimal());
    const Value m = make_value(c + " / " + d.to_decimal());
    const RatRef x(3, 7);
    const auto nx = value_at(n, {x, RatRef(5)}), mx = value_at(m, {x, RatRef(5)});
    for (const bool sub : {false, true}) {
      SCOPED_TRACE(value_text(n) + (sub ? "  -  " : "  +  ") + value_text(m));
      NodeBalance balance;
      const quoly_sum_counts before = quoly_sums;
      bool taken = false, base_taken = false;
      const Value r = sum_at(n, m, sub, 0, &taken);
      const quoly_sum_counts middle = quoly_sums;
      const Value want = sum_at(n, m, sub, std::numeric_limits<std::int32_t>::max(), &base_taken);
      ASSERT_FALSE(base_taken);
      ASSERT_EQ(taken, kind != long_cofactor && kind != two_variables);
      taken_count += taken;
      ASSERT_EQ(value_text(r), value_text(want));
      ASSERT_TRUE(normal_value(r));
      ASSERT_EQ(middle.denominator_gcds - before.denominator_gcds,
                quoly_sums.denominator_gcds - middle.denominator_gcds);
      ASSERT_EQ(middle.numerator_gcds - before.numerator_gcds,
                quoly_sums.numerator_gcds - middle.numerator_gcds);
      ASSERT_EQ(value_at(r, {x, RatRef(5)}), sub ? *nx - *mx : *nx + *mx);
      if (kind == zero && sub) {
        ASSERT_EQ(value_text(r), "number 0");
      }
    }
  }
  EXPECT_GT(taken_count, 100);
}

}  // namespace
}  // namespace tavrin::test

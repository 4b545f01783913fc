// "#" after a polynomial lying in a variable: the value is read where it
// lies. One-variable polynomials over the integers on both sides of the
// word route's degree, dense, with runs of zeros and sparse, at integers
// and fractions: against the same evaluation of a computed copy (the
// route that copies first) and against Horner's rule on the test side;
// the variable unchanged afterwards and left intact by errors in the
// values.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/mode_guard.h"
#include "core/thresholds.h"
#include "toplevel/charsets.h"
#include "toplevel/scanner.h"
#include "toplevel/tokens.h"
#include "support/data_tables.h"
#include "support/modulus_scope.h"
#include "support/poly_support.h"
#include "support/ratref.h"
#include "support/statements.h"
#include "support/value_form.h"

namespace tavrin::test {
namespace {

class ValueInPlace : public testing::Test {
 protected:
  ValueInPlace() {
    load_data_tables();
    init_character_sets();
    make_token_ring();
  }
  // The value of the last statement of text, or "error" when one unwound.
  static std::string run(const std::string& text) {
    const StatementRun r = run_statements(text);
    return r.unwound ? "error" : r.last;
  }
  static std::string value(const std::string& s) { return value_text(make_value(s)); }
};

// A random one-variable polynomial of degree d as text, with its
// coefficients from x^0 up: small and multi-limb, negative, with runs of
// zeros; sparse: the top and the constant term alone.
std::string random_poly(std::mt19937_64& g, int d, bool sparse, std::vector<BigRef>* c) {
  c->assign(static_cast<std::size_t>(d) + 1, BigRef(0));
  std::string s;
  for (int i = d; i >= 0; --i) {
    BigRef v = 0;
    const bool present = i == d || (sparse ? i == 0 : g() % 5 != 0);
    if (present) {
      switch (g() % 4) {
        case 0: v = BigRef(static_cast<std::int64_t>(g() % 3) + 1); break;
        case 1: v = BigRef(static_cast<std::int64_t>(g() % 200000000)); break;
        case 2: v = (BigRef(static_cast<std::int64_t>(g() % 1000000007)) << 90) + BigRef(17); break;
        default: v = BigRef(static_cast<std::int64_t>(g() % 99)) << 28; break;
      }
      if (i == d && v.is_zero()) v = 1;
      if (g() % 2 == 0) v = -v;
    }
    (*c)[static_cast<std::size_t>(i)] = v;
    if (v.is_zero()) continue;
    s += (s.empty() ? "(" : " + (") + v.to_decimal() + ")*x^" + std::to_string(i);
  }
  return s;
}

// The value text of a rational number.
std::string text_of(const RatRef& v) {
  if (v.is_integer()) return "number " + v.num().to_decimal();
  return v.num().to_decimal() + " / " + v.den().to_decimal() + " rat";
}

// Horner's rule on the test side.
RatRef horner(const std::vector<BigRef>& c, const RatRef& v) {
  RatRef h = 0;
  for (std::size_t i = c.size(); i-- > 0;) h = h * v + RatRef(c[i]);
  return h;
}

TEST_F(ValueInPlace, AgreesWithACopyAndWithHornersRuleOnBothSidesOfTheWordRoute) {
  BigModeGuard big;
  PolyVars vars{"x"};
  std::mt19937_64 rng(test_seed() + 5101);
  const std::vector<RatRef> points = {
      RatRef(3),  RatRef(-2),   RatRef(0),     RatRef(1),
      RatRef(-1), RatRef(7, 5), RatRef(-2, 3), RatRef(BigRef(1) << 70) + RatRef(1)};
  const int cut = value_words_degree;
  const int degrees[] = {1, 3, cut - 1, cut, cut + 1, 2 * cut + 1, 300};
  for (const int forced : {-1, 1, INT32_MAX}) {  // the threshold as it is, and at its extremes
    ScopedValue<std::int32_t> route(value_words_degree, forced < 0 ? cut : forced);
    for (const int d : degrees) {
      for (const bool sparse : {false, true}) {
        std::vector<BigRef> c;
        const std::string text = random_poly(rng, d, sparse, &c);
        const RatRef& v = points[rng() % points.size()];
        const std::string at = "(" + v.to_string() + ")";
        const std::string setup = "a := " + text + ":\n";
        const std::string want = text_of(horner(c, v));
        SCOPED_TRACE(setup + "a#" + at + "\nroute degree " + std::to_string(value_words_degree));
        EXPECT_EQ(run(setup + "a#" + at), want);
        EXPECT_EQ(run(setup + "(a + 0)#" + at), want);  // a computed value: the consuming route
        EXPECT_EQ(run(setup + "b := a#" + at + ":\na"), run(setup + "a"));
        EXPECT_EQ(run(setup + "a#" + at + "\""), value("0"));  // the derivative of a number
      }
    }
  }
}

TEST_F(ValueInPlace, AnErrorInTheValuesLeavesTheVariableIntact) {
  BigModeGuard big;
  PolyVars vars{"x"};
  std::mt19937_64 rng(test_seed() + 5102);
  std::vector<BigRef> c;
  const std::string text = random_poly(rng, 2 * value_words_degree, false, &c);
  const std::string setup = "a := " + text + ":\n";
  const std::string before = run(setup + "a");
  EXPECT_EQ(run(setup + "a#(1/0)"), "error");
  EXPECT_EQ(run("a"), before);
  EXPECT_EQ(run("a#(a := 3)"), "error");  // no assignment among the values
  EXPECT_EQ(run("a"), before);
  EXPECT_EQ(run("a#2"), text_of(horner(c, RatRef(2))));
}

}  // namespace
}  // namespace tavrin::test

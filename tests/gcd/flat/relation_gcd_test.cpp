// GCDs over a field relation's extension GF(p)[t]/(f): the log tables of
// the field against polynomial arithmetic modulo f, relations that are not
// irreducible turned away; planted GCDs in one to three variables through
// the statements against the driver's own stages (the flat engines kept
// out), with the route taken exactly where it applies; planted GCDs in one
// variable on dense vectors against the flat engines' Euclid, on both sides
// of the half-GCD's cut-off, and over towers of two relations against the
// driver's own stages; a GCD known by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/mode_guard.h"
#include "core/thresholds.h"
#include "dense/dense_extension.h"
#include "gcd/flat/gcd_fields_impl.h"
#include "gcd/flat_gcd.h"
#include "support/bigref.h"
#include "support/data_tables.h"
#include "support/statements.h"

namespace tavrin::test {
namespace {

using Digits = std::vector<std::uint32_t>;

// a b modulo p and the monic f = t^d + f[d-1] t^(d-1) + ... + f[0].
Digits times_mod(const Digits& a, const Digits& b, const Digits& f, std::uint32_t p) {
  const std::size_t d = f.size();
  std::vector<std::uint64_t> prod(2 * d, 0);
  for (std::size_t i = 0; i < d; ++i)
    for (std::size_t j = 0; j < d; ++j)
      prod[i + j] = (prod[i + j] + std::uint64_t{a[i]} * b[j]) % p;
  for (std::size_t i = 2 * d - 1; i >= d; --i)
    for (std::size_t j = 0; j < d; ++j)
      prod[i - d + j] = (prod[i - d + j] + (p - f[j]) * prod[i]) % p;
  return Digits(prod.begin(), prod.begin() + static_cast<std::ptrdiff_t>(d));
}

std::uint32_t code(const Digits& a, std::uint32_t p) {
  std::uint32_t c = 0;
  for (std::size_t i = a.size(); i-- > 0;) c = c * p + a[i];
  return c;
}

TEST(RelationFields, TablesMultiplyAsPolynomialsModuloTheRelation) {
  struct Case {
    std::uint32_t p;
    Digits f;
  };
  // t^2 - 3 mod 7; t^3 + 2t + 1 mod 3; t^4 + t + 1 mod 2; t^2 - 2 mod 101; t^2 + t + 1 mod 251
  const std::vector<Case> fields = {
      {7, {4, 0}}, {3, {1, 2, 0}}, {2, {1, 1, 0, 0}}, {101, {99, 0}}, {251, {1, 1}}};
  std::mt19937_64 rng(test_seed());
  for (const Case& c : fields) {
    SCOPED_TRACE("p = " + std::to_string(c.p) + ", degree " + std::to_string(c.f.size()));
    const auto t = flat::relation_tables(c.p, c.f, 65536);
    ASSERT_NE(t, nullptr);
    std::uint32_t q = 1;
    for (std::size_t i = 0; i < c.f.size(); ++i) q *= c.p;
    // extended to 2^16 points where the tables allow, and every code of the field maps back
    EXPECT_TRUE(t->q >= 65536 || std::uint64_t{t->q} * q > (1u << 22)) << t->q;
    const flat::LogField k(t);
    std::uint32_t inside = 0;
    for (std::uint64_t i = 0; i < k.size(); ++i) {
      std::uint32_t r = 0;
      if (k.to_ground(k.element(i), &r)) ++inside;
    }
    EXPECT_EQ(inside, q);
    for (int i = 0; i < 3000; ++i) {
      Digits a(c.f.size()), b(c.f.size()), s(c.f.size());
      for (std::size_t j = 0; j < a.size(); ++j) {
        a[j] = static_cast<std::uint32_t>(rng() % c.p);
        b[j] = static_cast<std::uint32_t>(rng() % c.p);
        s[j] = (a[j] + b[j]) % c.p;
      }
      const flat::elem x = k.from_ground(code(a, c.p)), y = k.from_ground(code(b, c.p));
      std::uint32_t back = 0;
      ASSERT_TRUE(k.to_ground(k.mul(x, y), &back));
      EXPECT_EQ(back, code(times_mod(a, b, c.f, c.p), c.p));
      ASSERT_TRUE(k.to_ground(k.add(x, y), &back));
      EXPECT_EQ(back, code(s, c.p));
    }
  }
  // not fields: t^2 - 2 = (t - 3)(t + 3) mod 7, t^2 - 1 mod 3, t^3 + t mod 5, t^2 mod 11
  EXPECT_EQ(flat::relation_tables(7, {5, 0}, 65536), nullptr);
  EXPECT_EQ(flat::relation_tables(3, {2, 0}, 65536), nullptr);
  EXPECT_EQ(flat::relation_tables(5, {0, 1, 0}, 65536), nullptr);
  EXPECT_EQ(flat::relation_tables(11, {0, 0}, 65536), nullptr);
  // beyond the tables: a quadratic extension of 32003
  EXPECT_EQ(flat::relation_tables(32003, {2, 0}, 65536), nullptr);
}

class RelationGcd : public testing::Test {
 protected:
  void SetUp() override {
    load_data_tables();
    install_interpreter();
  }
  void TearDown() override {
    clear_variables_and_polynomial_names();
    leave_to_the_rationals();
  }
};

// A random polynomial in x, y, z (the first nv of them) with coefficients
// of degree below d in t, modulo p.
std::string random_poly(std::mt19937_64& g, std::uint32_t p, int d, int nv, int terms, int deg) {
  const char* vars[] = {"x", "y", "z"};
  std::string s;
  for (int k = 0; k < terms; ++k) {
    std::string c;
    for (int i = 0; i < d; ++i)
      if (g() % 2 == 0) c += " + " + std::to_string(g() % p) + "*t^" + std::to_string(i);
    if (c.empty()) c = " + 1";
    s += " + (" + c.substr(3) + ")";
    for (int v = 0; v < nv; ++v)
      s += "*" + std::string(vars[v]) + "^" + std::to_string(g() % (deg + 1));
  }
  return s.substr(3);
}

TEST_F(RelationGcd, PlantedGcdsAgreeWithTheDriversOwnStages) {
  struct Ring {
    std::uint32_t p;
    std::string relation;
    int d;
    bool field;  // the relation is irreducible: the route applies
  };
  const std::vector<Ring> rings = {{7, "t^2 - 3", 2, true},
                                   {3, "t^3 + 2*t + 1", 3, true},
                                   {2, "t^4 + t + 1", 4, true},
                                   {101, "t^2 - 2", 2, true},
                                   {7, "t^2 - 2", 2, false}};
  std::mt19937_64 g(test_seed());
  int taken = 0;
  for (const Ring& r : rings) {
    SCOPED_TRACE("modulo " + std::to_string(r.p) + " and " + r.relation);
    clear_variables_and_polynomial_names();
    leave_to_the_rationals();
    run_statements("&(p = " + std::to_string(r.p) + ")\n&(J = t)\n&(P = " + r.relation +
                   ", 1)\n&(J = z)\n&(J = y)\n&(J = x)");
    for (int i = 0; i < 12; ++i) {
      const int nv = 1 + i % 3;
      const std::string planted = "c := " + random_poly(g, r.p, r.d, nv, 2 + i % 4, 2) +
                                  ":\nu := " + random_poly(g, r.p, r.d, nv, 1 + i % 3, 2) +
                                  ":\nw := " + random_poly(g, r.p, r.d, nv, 1 + i % 3, 2) +
                                  ":\na := c*u*(x + t):\nb := c*w*(x + t):";
      run_statements(planted);
      const long before = flat_gcd_stats.relation;
      const std::string fast = last_value_or_error("GCD(a, b);");
      const bool routed = flat_gcd_stats.relation > before;
      std::string slow;
      {
        const ScopedValue<std::int32_t> off(flat_gcd_terms, INT32_MAX);
        slow = last_value_or_error("GCD(a, b);");
      }
      if (r.field) {
        EXPECT_EQ(fast, slow) << planted;
        // the GCD divides both: a / GCD(a, b) has no denominator left
        EXPECT_EQ(last_value_or_error("Denom(a/GCD(a, b));"), "number 1") << planted;
      } else {
        // zero divisors: the driver's own stages, whose random probes may meet one or not
        EXPECT_FALSE(routed);
      }
      taken += routed ? 1 : 0;
    }
  }
  EXPECT_GT(taken, 15);  // small operands go by the driver's own first steps
}

TEST_F(RelationGcd, LongGcdInOneVariableAgreesWithTheDriversOwnStages) {
  run_statements("&(p = 7)\n&(J = t)\n&(P = t^2 - 3, 1)\n&(J = x)");
  std::mt19937_64 g(test_seed());
  auto dense = [&](int n) {
    std::string s;
    for (int i = 0; i <= n; ++i)
      s += " + (" + std::to_string(g() % 7) + " + " + std::to_string(g() % 7) + "*t)*x^" +
           std::to_string(i);
    return s.substr(3);
  };
  run_statements("c := x^150 + " + dense(149) + ":\na := c*(" + dense(150) + "):\nb := c*(" +
                 dense(150) + "):");
  const long before = flat_gcd_stats.relation;
  const std::string fast = last_value_or_error("GCD(a, b);");
  EXPECT_GT(flat_gcd_stats.relation, before);
  const ScopedValue<std::int32_t> off(flat_gcd_terms, INT32_MAX);
  EXPECT_EQ(fast, last_value_or_error("GCD(a, b);"));
  EXPECT_EQ(last_value_or_error("Deg(GCD(a, b)) - 150;"), "number 0");  // the cofactors are coprime
  EXPECT_EQ(last_value_or_error("Denom(a/GCD(a, b));"), "number 1");
}

TEST_F(RelationGcd, OneVariableOnDenseVectorsAgreesWithTheFlatEnginesEuclid) {
  struct Field {
    std::uint32_t p;
    std::string relation;
    int d;
  };
  // the last beyond the log tables: its oracle is the driver's own stages
  const std::vector<Field> fields = {{2, "t^4 + t + 1", 4},   {3, "t^3 + 2*t + 1", 3},
                                     {7, "t^2 - 3", 2},       {101, "t^2 - 2", 2},
                                     {251, "t^2 + t + 1", 2}, {32003, "t^2 - 2", 2}};
  std::mt19937_64 g(test_seed());
  for (const Field& fd : fields) {
    SCOPED_TRACE("modulo " + std::to_string(fd.p) + " and " + fd.relation);
    clear_variables_and_polynomial_names();
    leave_to_the_rationals();
    run_statements("&(p = " + std::to_string(fd.p) + ")\n&(J = t)\n&(P = " + fd.relation +
                   ", 1)\n&(J = x)");
    auto dense = [&](int n) {
      std::string s;
      for (int i = 0; i <= n; ++i) {
        s += " + (" + std::to_string(g() % fd.p);
        for (int j = 1; j < fd.d; ++j)
          s += " + " + std::to_string(g() % fd.p) + "*t^" + std::to_string(j);
        s += ")*x^" + std::to_string(i);
      }
      return s.substr(3);
    };
    for (int i = 0; i < 4; ++i) {
      // c monic of degree n, GCD(c u, c w) = c GCD(u, w); below and above the cut-off, which
      // odd rounds lower to 8; the last round a long first quotient
      const int n = i < 2 ? 12 : 90;
      run_statements("c := x^" + std::to_string(n) + " + " + dense(n - 1) + ":\nu := " +
                     dense(n + 7) + ":\nw := " + dense(i == 3 ? 4 : n) + ":\na := c*u:\nb := c*w:");
      const ScopedValue<std::int32_t> cut(extension_hgcd_degree,
                                          i % 2 == 1 ? 8 : extension_hgcd_degree);
      const long before = flat_gcd_stats.relation_dense;
      const std::string fast = last_value_or_error("GCD(a, b);");
      EXPECT_GT(flat_gcd_stats.relation_dense, before);
      const ScopedValue<bool> old(flat_relation_dense, false);
      EXPECT_EQ(fast, last_value_or_error("GCD(a, b);"));
      EXPECT_EQ(last_value_or_error("GCD(a, b) - c*GCD(u, w);"), "number 0");
    }
  }
}

TEST_F(RelationGcd, OneVariableOverATowerAgreesWithTheDriversStages) {
  struct Tower {
    std::uint32_t p;
    std::string t_relation, s_relation;
    bool field;
  };
  // GF(49)(s^2 = t + 1), GF(49)(s^3 = 2), GF(4)(s^2 + s + t), GF(101^2)(s^2 = t); t is a
  // square in GF(49), so the last is no field and keeps the driver's stages
  const std::vector<Tower> towers = {{7, "t^2 - 3", "s^2 - t - 1", true},
                                     {7, "t^2 - 3", "s^3 - 2", true},
                                     {2, "t^2 + t + 1", "s^2 + s + t", true},
                                     {101, "t^2 - 2", "s^2 - t", true},
                                     {7, "t^2 - 3", "s^2 - t", false}};
  std::mt19937_64 g(test_seed());
  for (const Tower& tw : towers) {
    SCOPED_TRACE("modulo " + std::to_string(tw.p) + ", " + tw.t_relation + " and " + tw.s_relation);
    clear_variables_and_polynomial_names();
    leave_to_the_rationals();
    run_statements("&(p = " + std::to_string(tw.p) + ")\n&(J = t)\n&(P = " + tw.t_relation +
                   ", 1)\n&(J = s)\n&(P = " + tw.s_relation + ", 1)\n&(J = x)");
    auto digit = [&] { return std::to_string(g() % tw.p); };
    auto dense = [&](int n) {
      std::string s;
      for (int i = 0; i <= n; ++i)
        s += " + ((" + digit() + " + " + digit() + "*t)*s + " + digit() + "*t + " + digit() +
             ")*x^" + std::to_string(i);
      return s.substr(3);
    };
    for (int i = 0; i < 3; ++i) {
      // c monic of degree n, GCD(c u, c w) = c GCD(u, w), below and above the half-GCD's
      // cut-off, which the second round lowers to 8
      const int n = i == 0 ? 12 : 70;
      run_statements("c := x^" + std::to_string(n) + " + " + dense(n - 1) + ":\nu := " +
                     dense(n + 5) + ":\nw := " + dense(i == 2 ? 3 : n) + ":\na := c*u:\nb := c*w:");
      const ScopedValue<std::int32_t> cut(extension_hgcd_degree,
                                          i == 1 ? 8 : extension_hgcd_degree);
      const long before = flat_gcd_stats.relation_tower;
      const std::string fast = last_value_or_error("GCD(a, b);");
      EXPECT_EQ(flat_gcd_stats.relation_tower > before, tw.field);
      const ScopedValue<bool> old(flat_relation_dense, false);
      EXPECT_EQ(fast, last_value_or_error("GCD(a, b);"));
      if (tw.field) {
        EXPECT_EQ(last_value_or_error("GCD(a, b) - c*GCD(u, w);"), "number 0");
      }
    }
  }
}

TEST_F(RelationGcd, KnownGcdOverGf49) {
  // x^2 - 3 y^2 = (x + t y)(x - t y) as t^2 = 3: x + t y is its one factor in the second
  run_statements("&(p = 7)\n&(J = t)\n&(P = t^2 - 3, 1)\n&(J = y)\n&(J = x)");
  const long before = flat_gcd_stats.relation;
  EXPECT_EQ(
      last_value_or_error("GCD((x^2 - 3*y^2)*(x + y + 1)^3, (x + t*y)*(y + 1)^3*(x*y + 2)^2);"),
      "x + y*t");
  EXPECT_GT(flat_gcd_stats.relation, before);
}

}  // namespace
}  // namespace tavrin::test

// Zippel's sparse method on planted GCDs, each shortcut against the route
// it replaces: the interpolation of a variable stopped by the GCD's degree
// bounds against the operands' degrees, the coefficients at the fixed
// values taken from the previous variable's against afresh, the variable
// order by counting against sorting, and contents in the main variable
// found from its smallest coefficients; every GCD also against Brown's and
// the planted factor, which must divide it and leave coprime cofactors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/mode_guard.h"
#include "core/thresholds.h"
#include "gcd/flat/flat_gcd_impl.h"
#include "gcd/flat_gcd.h"
#include "support/flat_polys.h"

namespace tavrin::test {
namespace {

using flat::elem;
using flat::Layout;
using flat::MPoly;

std::uint64_t seed() { return flat_seed(67); }

int multiplier() { return flat_multiplier(); }

template <class F>
bool divides(const F& f, const Layout& lay, const MPoly& a, const MPoly& b, MPoly* q) {
  return flat::mpoly_divides(f, lay, a, b, q);
}

// The GCD of A and B as a proven Brown's method finds it (the oracle).
template <class F>
MPoly browns(const F& f, const Layout& lay, const MPoly& A, const MPoly& B) {
  const ScopedValue<flat_gcd_method> method(flat_gcd_choice, flat_gcd_method::dense);
  flat::Rng r(5);
  MPoly G;
  EXPECT_EQ(flat::field_gcd(f, lay, A, B, r, &G, true), flat::engine_status::done);
  return G;
}

// G is gcd(A, B) when it divides both and leaves cofactors whose GCD is 1.
template <class F>
void expect_gcd(const F& f, const Layout& lay, const MPoly& A, const MPoly& B, const MPoly& G) {
  MPoly qa, qb;
  ASSERT_TRUE(divides(f, lay, A, G, &qa));
  ASSERT_TRUE(divides(f, lay, B, G, &qb));
  EXPECT_EQ(times(f, lay, G, qa).coef, A.coef);
  std::vector<std::int32_t> bounds;
  flat::Rng r(9);
  ASSERT_TRUE(flat::degree_bounds(f, lay, qa, qb, r, &bounds));
  EXPECT_TRUE(std::all_of(bounds.begin(), bounds.end(), [](std::int32_t b) { return b == 0; }));
}

// Zippel's unproven images, with each shortcut on and off: the same GCD,
// Brown's, which the planted factor divides; the bounds never add points
// and, in all, save some.
template <class F>
void check_shortcuts(const F& f, std::mt19937_64& rng, long* saved) {
  const ScopedValue<flat_gcd_method> method(flat_gcd_choice, flat_gcd_method::sparse);
  for (int nvars = 3; nvars <= 6; ++nvars) {
    const Layout lay(nvars, 8);
    for (int round = 0; round < 3 * multiplier(); ++round) {
      SCOPED_TRACE(std::to_string(nvars) + " variables, round " + std::to_string(round));
      const int terms = 4 + static_cast<int>(rng() % 10);
      const MPoly g = random_flat(f, lay, rng, terms, 3),
                  A = times(f, lay, g, random_flat(f, lay, rng, terms, 3)),
                  B = times(f, lay, g, random_flat(f, lay, rng, terms, 3));
      const MPoly oracle = browns(f, lay, A, B);
      expect_gcd(f, lay, A, B, oracle);
      MPoly q;
      EXPECT_TRUE(divides(f, lay, oracle, monic(f, g), &q));
      flat::Rng r0(1);
      std::vector<std::int32_t> bounds;
      ASSERT_TRUE(flat::degree_bounds(f, lay, A, B, r0, &bounds));
      for (const std::int32_t cut : {INT32_MAX, 0}) {  // images in one variable, in two
        const ScopedValue<std::int32_t> plane(zippel_plane_terms, cut);
        long points[2] = {0, 0};
        for (const bool stop : {false, true})
          for (const bool unfold : {false, true}) {
            const ScopedValue<bool> by_bounds(flat_zippel_bounds, stop);
            const ScopedValue<bool> by_unfold(flat_zippel_unfold, unfold);
            flat::Rng r(static_cast<std::uint64_t>(round) + 3);
            const long before = flat_gcd_stats.newton_points;
            MPoly G;
            ASSERT_EQ(flat::field_gcd(f, lay, A, B, r, &G, false, nullptr, nullptr, &bounds),
                      flat::engine_status::done);
            EXPECT_EQ(G.key, oracle.key) << stop << unfold << cut;
            EXPECT_EQ(G.coef, oracle.coef) << stop << unfold << cut;
            if (!unfold) points[stop] = flat_gcd_stats.newton_points - before;
          }
        EXPECT_LE(points[1], points[0]) << cut;
        *saved += points[0] - points[1];
      }
    }
  }
}

TEST(FlatSparse, BoundsAndUnfoldedCoefficientsLeaveZippelsGcd) {
  std::mt19937_64 rng(seed());
  long saved = 0;
  check_shortcuts(flat::PrimeField(2147483629u), rng, &saved);
  check_shortcuts(flat::PrimeField(10007u), rng, &saved);
  check_shortcuts(flat::LogField(flat::log_tables_for(3, 65536)), rng, &saved);
  EXPECT_GT(saved, 0);
}

// The variable orders by counting (one variable moved to the front) and by
// sorting (the oracle) agree, in narrow and wide fields and with exponents
// too wide to count, and the inverse order gives the polynomial back;
// orders of other forms sort.
TEST(FlatSparse, ReorderCountsTermsIntoTheSortedOrder) {
  std::mt19937_64 rng(seed());
  const flat::PrimeField f(2147483629u);
  for (int nvars = 2; nvars <= 8; ++nvars)
    for (const int width : {4, 8, 64 / nvars}) {
      const Layout lay(nvars, width);
      for (int round = 0; round < 2 * multiplier(); ++round) {
        // exponents far wider than the terms (round 1 of wide fields) sort instead of counting
        const int e =
            std::min(lay.largest(), round == 1 ? 100000 : 1 + static_cast<int>(rng() % 9));
        const MPoly p = random_flat(f, lay, rng, 1 + static_cast<int>(rng() % 200), e);
        std::vector<std::vector<int>> orders;
        for (int m = 0; m < nvars; ++m) {
          std::vector<int> o{m};
          for (int v = 0; v < nvars; ++v)
            if (v != m) o.push_back(v);
          orders.push_back(o);
        }
        std::vector<int> shuffled(static_cast<std::size_t>(nvars));
        for (int v = 0; v < nvars; ++v) shuffled[static_cast<std::size_t>(v)] = v;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        orders.push_back(shuffled);
        for (const std::vector<int>& o : orders) {
          SCOPED_TRACE(std::to_string(nvars) + " variables, width " + std::to_string(width) +
                       ", main " + std::to_string(o[0]));
          const MPoly counted = flat::reorder(lay, p, o), sorted = flat::reorder_sorted(lay, p, o);
          EXPECT_EQ(counted.key, sorted.key);
          EXPECT_EQ(counted.coef, sorted.coef);
          std::vector<int> back(o.size());
          for (std::size_t j = 0; j < o.size(); ++j)
            back[static_cast<std::size_t>(o[j])] = static_cast<int>(j);
          const MPoly again = flat::reorder(lay, counted, back);
          EXPECT_EQ(again.key, p.key);
          EXPECT_EQ(again.coef, p.coef);
        }
      }
    }
}

// Contents in the main variable: c d1 g p and c d2 g q with c, d1 and d2
// free of variable 0 and of low degree in it elsewhere; the sparse method's
// proven GCD is Brown's, a multiple of c g, with coprime cofactors, and a
// content 1 (no c) leaves the operands whole.
TEST(FlatSparse, ContentsInTheMainVariableComeOutOfTheCandidate) {
  std::mt19937_64 rng(seed());
  for (const std::uint32_t prime : {2147483629u, 10007u}) {
    const flat::PrimeField f(prime);
    for (int nvars = 3; nvars <= 5; ++nvars) {
      const Layout lay(nvars, 8);
      for (int round = 0; round < 4 * multiplier(); ++round) {
        SCOPED_TRACE(std::to_string(prime) + ": " + std::to_string(nvars) + " variables, round " +
                     std::to_string(round));
        const bool content = round % 2 == 0;
        MPoly c = random_flat(f, lay, rng, 3, 2, 1), one;
        one.push(0, 1);
        if (!content) c = one;
        const MPoly d1 = random_flat(f, lay, rng, 2, 1, 1), d2 = random_flat(f, lay, rng, 2, 1, 1);
        const MPoly g = random_flat(f, lay, rng, 5, 2);
        MPoly A = times(f, lay, times(f, lay, c, d1), g),
              B = times(f, lay, times(f, lay, c, d2), g);
        A = times(f, lay, A, random_flat(f, lay, rng, 6, 2));
        B = times(f, lay, B, random_flat(f, lay, rng, 6, 2));
        const MPoly oracle = browns(f, lay, A, B);
        const ScopedValue<flat_gcd_method> method(flat_gcd_choice, flat_gcd_method::sparse);
        for (const std::int32_t cut : {INT32_MAX, 0}) {
          const ScopedValue<std::int32_t> plane(zippel_plane_terms, cut);
          flat::Rng r(static_cast<std::uint64_t>(round));
          MPoly G, q;
          ASSERT_EQ(flat::field_gcd(f, lay, A, B, r, &G, true), flat::engine_status::done);
          EXPECT_EQ(G.key, oracle.key);
          EXPECT_EQ(G.coef, oracle.coef);
          EXPECT_TRUE(divides(f, lay, G, monic(f, times(f, lay, c, g)), &q));
          expect_gcd(f, lay, A, B, G);
        }
      }
    }
  }
}

// The largest exponents of keys field by field (word operations) against
// a loop over the fields, at 0, at each field's largest value and between,
// in narrow and wide fields; and the degrees of a polynomial so found.
TEST(FlatSparse, LargerExponentsFieldByFieldAgreeWithALoop) {
  std::mt19937_64 rng(seed());
  for (int nvars = 1; nvars <= 8; ++nvars)
    for (const int width : {2, 3, 8, std::min(64 / nvars, 31)}) {
      const Layout lay(nvars, width);
      const auto field = [&](std::uint64_t x) -> std::uint64_t {
        switch (x % 4) {
          case 0: return 0;
          case 1: return static_cast<std::uint64_t>(lay.largest());
          default: return x % (static_cast<std::uint64_t>(lay.largest()) + 1);
        }
      };
      MPoly p;
      std::vector<std::int32_t> plain(static_cast<std::size_t>(nvars), 0);
      for (int round = 0; round < 200; ++round) {
        std::uint64_t a = 0, b = 0, want = 0;
        for (int k = 0; k < nvars; ++k) {
          const std::uint64_t x = field(rng()), y = field(rng());
          a += x * lay.unit(k);
          b += y * lay.unit(k);
          want += std::max(x, y) * lay.unit(k);
          auto& d = plain[static_cast<std::size_t>(k)];
          d = std::max(d, static_cast<std::int32_t>(x));
        }
        EXPECT_EQ(lay.larger(a, b), want) << nvars << " " << width << " " << a << " " << b;
        p.push(a, 1);
      }
      EXPECT_EQ(flat::degrees_in(lay, p), plain) << nvars << " " << width;
    }
}

// The degree bounds (one pass over the terms for every variable) against
// the degrees of the proven GCD: equal modulo a large prime (a point that
// raises one is a chance of about the degree in p), never below them
// modulo a small one.
TEST(FlatSparse, DegreeBoundsMeetTheGcdsDegrees) {
  std::mt19937_64 rng(seed());
  for (const std::uint32_t prime : {2147483629u, 101u}) {
    const flat::PrimeField f(prime);
    for (int nvars = 2; nvars <= 5; ++nvars) {
      const Layout lay(nvars, 8);
      for (int round = 0; round < 4 * multiplier(); ++round) {
        SCOPED_TRACE(std::to_string(prime) + ": " + std::to_string(nvars) + " variables, round " +
                     std::to_string(round));
        const int terms = 2 + static_cast<int>(rng() % 12);
        const MPoly g = random_flat(f, lay, rng, terms, 3),
                    A = times(f, lay, g, random_flat(f, lay, rng, terms, 3)),
                    B = times(f, lay, g, random_flat(f, lay, rng, terms, 3));
        if (A.empty() || B.empty()) continue;
        // the GCD by Brown's images proven by their cofactors
        flat::Rng r(static_cast<std::uint64_t>(round));
        MPoly G, Abar, Bbar;
        ASSERT_EQ(flat::brown_gcd(f, lay, A, B, nvars, r, &G, &Abar, &Bbar),
                  flat::engine_status::done);
        const std::vector<std::int32_t> dg = flat::degrees_of(lay, G);
        std::vector<std::int32_t> bounds;
        ASSERT_TRUE(flat::degree_bounds(f, lay, A, B, r, &bounds));
        for (int k = 0; k < nvars; ++k) {
          const auto ks = static_cast<std::size_t>(k);
          EXPECT_GE(bounds[ks], dg[ks]) << k;
          if (prime > 1000) {
            EXPECT_EQ(bounds[ks], dg[ks]) << k;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace tavrin::test

// The divisor route of the integer determinant on wide entries: the
// Euclidean remainders behind its rational reconstruction against plain
// Euclid; its determinants against the images of the table (the route it
// replaces, switched off) on both sides of its entry-width cut, against
// planted determinants L D U, det(AB) = det(A) det(B) and Bareiss; singular
// and nearly singular matrices; one lift against several; and, on the
// thread pool, the same values at 1, 2, 3 and 8 threads with an interrupt
// during the lifting opening one level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/interrupts.h"
#include "core/thread_pool.h"
#include "core/thresholds.h"
#include "numbers/primes.h"
#include "numbers/work_arrays.h"
#include "numbers/zint.h"
#include "arrays/det_upcalls.h"
#include "matrix/divisor_determ.h"
#include "matrix/image_tasks.h"
#include "matrix/integer/padic_lift_impl.h"
#include "matrix/matrix_support.h"
#include "matrix/residue_elimination.h"
#include "det/det_support.h"
#include "det/int_determ.h"
#include "support/bigref.h"
#include "support/thread_scope.h"

namespace tavrin::test {
namespace {

// A signed value of exactly `bits` bits (1 <= bits <= 120), or 0 now and then.
BigRef wide(std::mt19937_64& rng, int bits) {
  if (rng() % 17 == 0) return 0;
  const BigRef top = BigRef::pow2(static_cast<unsigned>(bits - 1));
  BigRef low = 0;
  for (unsigned b = 0; b + 1 < static_cast<unsigned>(bits); b += 30)
    low = low + (BigRef(static_cast<std::int64_t>(rng() >> 34)) << b);
  const BigRef v = top + low % top;
  return rng() % 2 == 0 ? v : -v;
}

Table random_table(std::mt19937_64& rng, std::int32_t n, int bits) {
  Table t(static_cast<std::size_t>(n), std::vector<BigRef>(static_cast<std::size_t>(n)));
  for (auto& row : t)
    for (auto& x : row) x = wide(rng, bits);
  return t;
}

// L D U with unit triangles of entries in [-span, span] and the diagonal d.
Table planted(std::mt19937_64& rng, const std::vector<BigRef>& d, std::int64_t span) {
  const std::size_t n = d.size();
  std::uniform_int_distribution<std::int64_t> e(-span, span);
  Table l(n, std::vector<BigRef>(n, BigRef(0))), u = l, dm = l;
  for (std::size_t i = 0; i < n; ++i) {
    l[i][i] = u[i][i] = 1;
    dm[i][i] = d[i];
    for (std::size_t j = 0; j < i; ++j) l[i][j] = e(rng), u[j][i] = e(rng);
  }
  return table_product(table_product(l, dm), u);
}

BigRef product_of(const std::vector<BigRef>& d) {
  BigRef p = 1;
  for (const BigRef& x : d) p = p * x;
  return p;
}

// The route at every side (its own cut-off by side is tested on its own).
class DivisorLift : public WorkAreaTest {
 protected:
  ScopedValue<std::int32_t> every_side_{divisor_least_side, 0};
  // int_determ's value; *lifted := whether the divisor route answered.
  static BigRef determinant(const Table& t, bool* lifted = nullptr) {
    const auto n = static_cast<std::int32_t>(t.size());
    auto w = fresh_work();
    Descr f;
    to_dense(to_mat(t), w.get(), f.get());
    Value d = Value::number(0), bound = Value::number(-1);
    int_determ(d.cell(), nullptr, w.get(), n, bound.cell());
    free_cells(w.get(), n * n);
    if (lifted != nullptr) *lifted = images::last_divisor_stats.lift_steps > 0;
    return number_value(d->ncoef);
  }
  // The route's value, checked against the images of the table.
  static BigRef both_routes(const Table& t, bool* lifted = nullptr) {
    const BigRef fast = determinant(t, lifted);
    ScopedValue<bool> off(images::divisor_route_enabled, false);
    EXPECT_EQ(fast, determinant(t)) << t.size();
    return fast;
  }
};

// remainder_below against Euclid's divisions one at a time, on pairs whose
// remainders pass the threshold inside and outside Lehmer's steps, and the
// reconstruction it serves: n / d = X modulo P gives back d.
TEST_F(DivisorLift, RemaindersBelowAsPlainEuclid) {
  std::mt19937_64 rng(test_seed() + 501);
  const auto plain = [](ZInt r0, ZInt r1, std::int64_t bits, ZInt* r, ZInt* t) {
    ZInt t0 = 0, t1 = 1;
    while (r1.bit_length() > bits) {
      ZInt q, rem;
      ZInt::divmod(r0, r1, &q, &rem);
      r0 = std::move(r1);
      r1 = std::move(rem);
      t0 -= q * t1;
      std::swap(t0, t1);
    }
    *r = std::move(r1);
    *t = std::move(t1);
  };
  const auto random_zint = [&](int bits) {
    ZInt x = 0;
    for (int b = 0; b < bits; b += 28) x.mul_add(1u << 28, static_cast<std::uint32_t>(rng() >> 36));
    return x;
  };
  for (int bits : {60, 300, 2000, 9000}) {
    const ZInt a = random_zint(bits) + ZInt(1), b = random_zint(bits / 2 + 7).mod(a);
    for (std::int64_t below : {std::int64_t{0}, std::int64_t{5}, std::int64_t{bits / 3},
                               std::int64_t{bits / 2}, std::int64_t{bits + 64}}) {
      ZInt r, t, pr, pt;
      ZInt::remainder_below(a, b, below, &r, &t);
      plain(a, b, below, &pr, &pt);
      EXPECT_EQ(r, pr) << bits << " " << below;
      EXPECT_EQ(t, pt) << bits << " " << below;
    }
  }
  // n / d modulo P = p^k, |n| < 2^200, d < 2^200, P > 2^401.
  ZInt P = 1;
  while (P.bit_length() <= 402) P.mul_add(2097143, 0);
  for (int round = 0; round < 5; ++round) {
    const ZInt d = random_zint(190) + ZInt(1), num = random_zint(195);
    ZInt inv;
    if (!ZInt::inverse_mod(d, P, &inv)) continue;
    const ZInt X = ((round % 2 == 0 ? num : -num) * inv).mod(P);
    ZInt r, t;
    ZInt::remainder_below(P, X, 200, &r, &t);
    ZInt reduced;
    ZInt::divmod(d, ZInt::gcd(d, num), &reduced, nullptr);
    EXPECT_EQ(t.abs(), reduced) << round;
  }
}

// Entry widths on both sides of the old cut (2^24) and of the route's own
// (wide_entry_bits: the lifting's residual stays in 128 bits), at sides on
// both sides of the lift count's growth: the route answers up to its cut,
// the table past it, always the table's value (and Bareiss's when small).
// Entries are never 0 here, so no column is zero (answered unlifted).
TEST_F(DivisorLift, EntryWidthsOnBothSidesOfTheCuts) {
  std::mt19937_64 rng(test_seed() + 502);
  for (std::int32_t n : {2, 3, 7, 16, 41}) {
    const std::int32_t cut = images::lifting::wide_entry_bits(n);
    for (int bits : {1, 2, 23, 24, 25, 31, 33, 60, 64, cut, cut + 1}) {
      Table a = random_table(rng, n, bits);
      for (auto& row : a)
        for (auto& x : row)
          if (x == BigRef(0)) x = 1;
      a[0][0] = BigRef::pow2(static_cast<unsigned>(bits - 1)) * BigRef(bits % 2 == 0 ? 1 : -1);
      bool lifted = false;
      const BigRef det = both_routes(a, &lifted);
      // At sides 2 and 3 the table's bound may fall below the route's
      // Hadamard bound, which leaves the matrix to the table.
      if (n > 3) {
        EXPECT_EQ(lifted, bits <= cut) << n << " " << bits;
      } else if (bits > cut) {
        EXPECT_FALSE(lifted) << n << " " << bits;
      }
      if (n <= 7) {
        EXPECT_EQ(det, bareiss_det(a)) << n << " " << bits;
      }
    }
  }
}

// The side from which the determinant tries the route (below it the
// table's images): at the default cut, one below and at it, narrow and
// wide entries, the same values; with the cut at 0 every side lifts.
TEST_F(DivisorLift, SideCutOfTheRoute) {
  std::mt19937_64 rng(test_seed() + 508);
  for (int bits : {7, 60}) {
    for (std::int32_t n : {4, 13, 14, 15}) {
      const Table a = random_table(rng, n, bits);
      bool lifted = false;
      ScopedValue<std::int32_t> cut(divisor_least_side, 14);
      const BigRef det = both_routes(a, &lifted);
      const bool nonzero = det != BigRef(0);
      EXPECT_EQ(lifted, n >= 14 && nonzero) << n << " " << bits;
      ScopedValue<std::int32_t> none(divisor_least_side, 0);
      EXPECT_EQ(determinant(a, &lifted), det) << n << " " << bits;
      EXPECT_EQ(lifted, nonzero) << n << " " << bits;
    }
  }
}

// Planted determinants: 60-bit and 2-bit diagonals (the divisor near the
// determinant, or a small part of it: the cofactor's images), repeated
// factors (Smith invariants far from 1), det +-1 with wide entries (nearly
// singular), and det(AB) = det(A) det(B); all on the route.
TEST_F(DivisorLift, PlantedDeterminantsAndProducts) {
  std::mt19937_64 rng(test_seed() + 503);
  const auto lifted_det = [](const Table& t) {
    bool lifted = false;
    const BigRef d = determinant(t, &lifted);
    EXPECT_TRUE(lifted) << t.size();
    return d;
  };
  for (std::int32_t n : {5, 24, 60}) {
    std::vector<BigRef> big(static_cast<std::size_t>(n)), twos = big, units = big;
    for (std::int32_t i = 0; i < n; ++i) {
      big[i] = wide(rng, 60);
      if (big[i] == BigRef(0)) big[i] = 7;
      twos[i] = i % 3 == 0 ? 2 : i % 3 == 1 ? -6 : 1;
      units[i] = i % 2 == 0 ? 1 : -1;
    }
    EXPECT_EQ(lifted_det(planted(rng, big, 9)), product_of(big)) << n;
    EXPECT_EQ(lifted_det(planted(rng, twos, 1 << 20)), product_of(twos)) << n;
    EXPECT_EQ(lifted_det(planted(rng, units, 1 << 25)), product_of(units)) << n;
  }
  for (std::int32_t n : {6, 20}) {
    const Table a = random_table(rng, n, 40), b = random_table(rng, n, 20);
    EXPECT_EQ(lifted_det(table_product(a, b)), lifted_det(a) * lifted_det(b)) << n;
  }
}

// Singular matrices with wide entries, of rank n - 1 and n - 3 (columns
// combined from others, a dependent one first or last): proven singular on
// the route by a kernel vector.
TEST_F(DivisorLift, SingularWideMatricesProvenOnTheRoute) {
  std::mt19937_64 rng(test_seed() + 504);
  for (std::int32_t n : {5, 23, 48}) {
    for (int deficiency : {1, 3}) {
      Table a = random_table(rng, n, 50);
      for (int k = 0; k < deficiency; ++k)
        for (std::int32_t j = 0; j < n; ++j)
          a[j][n - 1 - k] = a[j][0] * BigRef(3 + k) - a[j][1 + k];
      if (deficiency == 3)
        for (auto& row : a) std::swap(row[0], row[n - 1]);
      bool lifted = false;
      EXPECT_EQ(both_routes(a, &lifted), BigRef(0)) << n << " " << deficiency;
      EXPECT_TRUE(lifted) << n << " " << deficiency;
    }
  }
}

// One lift against several (the lifting shared among primes and joined by
// Chinese remaindering): the same divisor and determinant.
TEST_F(DivisorLift, OneLiftAsSeveral) {
  std::mt19937_64 rng(test_seed() + 505);
  for (std::int32_t n : {12, 40}) {
    const Table a = random_table(rng, n, 62);
    std::vector<BigRef> dets;
    std::vector<std::int32_t> divisors;
    for (std::int32_t most : {1, 3, 8}) {
      ScopedValue<std::int32_t> lifts(divisor_lifts_most, most);
      dets.push_back(determinant(a));
      divisors.push_back(images::last_divisor_stats.divisor_bits);
    }
    EXPECT_EQ(dets[1], dets[0]) << n;
    EXPECT_EQ(dets[2], dets[0]) << n;
    EXPECT_EQ(divisors[1], divisors[0]) << n;
    EXPECT_EQ(divisors[2], divisors[0]) << n;
  }
}

// A determinant divisible by eight of the first twelve lifting primes (not
// by the first): A = R D with R random and D those primes on the diagonal.
// The eliminations pass them over, too few lift their share, and the
// usable ones lift again, each a larger share (the bound nearly tight, so
// a share too small fails): det A = det R times the primes.
TEST_F(DivisorLift, PrimesDividingTheDeterminantLeaveFewerLifts) {
  std::mt19937_64 rng(test_seed() + 510);
  const std::int32_t n = 40;
  const Table r = random_table(rng, n, 40);
  std::vector<BigRef> d(n, BigRef(1));
  std::size_t at = 0;
  for (std::size_t k : {1, 2, 4, 6, 8, 9, 10, 11})
    d[at++] = BigRef(static_cast<std::int64_t>(word_prime(k, lifting_prime_top)));
  Table a = r;
  for (auto& row : a)
    for (std::int32_t j = 0; j < n; ++j) row[j] = row[j] * d[j];
  bool lifted = false;
  EXPECT_EQ(both_routes(a, &lifted), determinant(r) * product_of(d));
  EXPECT_TRUE(lifted);
}

using DivisorLiftThreads = DivisorLift;

// The route's tasks (entries, planes, eliminations, lifts, joins, the
// kernel check) at every thread count, forced onto the pool even when
// small: the same values as one thread, and the planted ones.
TEST_F(DivisorLiftThreads, SameValuesAtEveryThreadCount) {
  std::mt19937_64 rng(test_seed() + 506);
  std::vector<Table> cases;
  std::vector<BigRef> want;
  for (std::int32_t n : {9, 33}) {
    std::vector<BigRef> d(static_cast<std::size_t>(n));
    for (auto& x : d) x = wide(rng, 45) + BigRef(1);
    cases.push_back(planted(rng, d, 99));
    want.push_back(product_of(d));
  }
  {
    // The primes after the first lifts' divide the determinant: the images
    // taken beside the lifts are 0 there and must be passed over.
    std::vector<BigRef> d(20, BigRef(1));
    for (std::size_t k = 1; k < 6; ++k)
      d[k] = BigRef(static_cast<std::int64_t>(word_prime(k, lifting_prime_top)));
    cases.push_back(planted(rng, d, 99));
    want.push_back(product_of(d));
  }
  Table singular = random_table(rng, 30, 60);
  for (std::int32_t j = 0; j < 30; ++j) singular[j][29] = singular[j][0] - singular[j][1];
  cases.push_back(singular);
  want.push_back(0);
  for (bool forced : {false, true}) {
    ScopedValue<double> cut(threaded_image_steps, forced ? 0.0 : threaded_image_steps);
    for (int threads : thread_counts) {
      Threads pool(threads);
      for (std::size_t k = 0; k < cases.size(); ++k) {
        bool lifted = false;
        EXPECT_EQ(determinant(cases[k], &lifted), want[k]) << threads << " " << k;
        EXPECT_TRUE(lifted) << threads << " " << k;
      }
    }
  }
}

// On the pool the lifting is shared among half the threads (one prime at
// 2 and 3 threads, four at 8; one at every count below the cut-off): the
// same divisor and determinant as one lift, which the images of the table
// confirm, with a singular matrix and primes dividing the determinant.
TEST_F(DivisorLiftThreads, LiftsSharedAmongTheThreads) {
  std::mt19937_64 rng(test_seed() + 511);
  std::vector<Table> cases{random_table(rng, 14, 62), random_table(rng, 37, 30)};
  std::vector<BigRef> d(24, BigRef(1));
  for (std::size_t k : {0, 2, 3})
    d[k] = BigRef(static_cast<std::int64_t>(word_prime(k, lifting_prime_top)));
  cases.push_back(planted(rng, d, 40));
  cases.push_back(random_table(rng, 20, 50));
  for (std::int32_t j = 0; j < 20; ++j) cases.back()[j][19] = cases.back()[j][3] * BigRef(2);
  for (const Table& a : cases) {
    std::vector<std::string> got;
    for (bool forced : {false, true}) {
      ScopedValue<double> cut(threaded_image_steps, forced ? 0.0 : threaded_image_steps);
      for (int threads : thread_counts) {
        Threads pool(threads);
        bool lifted = false;
        const std::string det = determinant(a, &lifted).to_decimal();
        got.push_back(det + " " + std::to_string(images::last_divisor_stats.divisor_bits));
        EXPECT_TRUE(lifted) << a.size() << " " << threads;
      }
    }
    ScopedValue<bool> off(images::divisor_route_enabled, false);
    const std::string det = determinant(a).to_decimal();
    for (const std::string& g : got) {
      EXPECT_EQ(g, got[0]) << a.size();
      EXPECT_EQ(g.substr(0, g.find(' ')), det) << a.size();
    }
  }
}

int levels_opened = 0;
void fake_level() { ++levels_opened; }

// An interrupt pending when the route starts: the first tasks to poll stop,
// one level opens on the caller, and "&_p" finishes with the same value.
TEST_F(DivisorLiftThreads, AnInterruptDuringTheRouteOpensOneLevel) {
  std::mt19937_64 rng(test_seed() + 507);
  const Table a = random_table(rng, 36, 58);
  const BigRef want = determinant(a);
  ScopedValue<command_level_runner> runner(run_command_level, fake_level);
  ScopedValue<bool> command(command_int, true);
  ScopedValue<double> cut(threaded_image_steps, 0.0);
  for (int threads : {1, 2, 3, 8}) {
    Threads pool(threads);
    levels_opened = 0;
    interrupt_requested = 1;
    EXPECT_EQ(determinant(a), want) << threads;
    EXPECT_EQ(levels_opened, 1) << threads;
    EXPECT_EQ(interrupt_requested.load(), 0);
  }
}

// The lifts alone on the pool (modulo four primes) with an interrupt
// pending: each lift polls at its first step, the tasks stop, one level
// opens on the caller and the lifts run again to the same digits.
TEST_F(DivisorLiftThreads, AnInterruptDuringTheLiftsOpensOneLevel) {
  std::mt19937_64 rng(test_seed() + 509);
  const std::int32_t n = 24;
  std::vector<images::lifting::i128> entries(static_cast<std::size_t>(n) * n), b(n);
  for (auto& a : entries) a = static_cast<std::int64_t>(rng() >> 4) - (std::int64_t{1} << 59);
  for (auto& v : b) v = static_cast<std::int64_t>(rng() % 2001) - 1000;
  const images::lifting::Planes planes(entries.data(), n);
  std::vector<images::lifting::Factor> factors;
  for (std::size_t k = 0; factors.size() < 4; ++k) {
    const std::uint32_t p = word_prime(k, lifting_prime_top);
    std::vector<double> store(entries.size());
    std::vector<std::int32_t> perm(static_cast<std::size_t>(n));
    planes.residues(p, store.data());
    if (residue_lu(store.data(), n, p, perm.data()) != 0)
      factors.push_back(images::lifting::factor_of_lu(store.data(), n, perm, n, p));
  }
  std::vector<std::size_t> comps(static_cast<std::size_t>(n));
  for (std::size_t j = 0; j < comps.size(); ++j) comps[j] = j;
  const auto lifts = [&] {
    std::vector<std::vector<ZInt>> out(factors.size());
    run_tasks(factors.size(), [&](std::size_t k) {
      out[k] = images::lifting::lift_components(planes, factors[k], b, 40, comps);
    });
    return out;
  };
  const auto want = lifts();
  // Each lift solves A x = b modulo p^40: every row of A X - b is 0 there.
  for (std::size_t k = 0; k < factors.size(); ++k) {
    const ZInt P = images::lifting::power_of(factors[k].p, 40);
    ASSERT_EQ(want[k].size(), comps.size());
    for (std::int32_t r = 0; r < n; ++r) {
      ZInt row = -ZInt(static_cast<std::int64_t>(b[r]));
      for (std::int32_t c = 0; c < n; ++c)
        row += ZInt(static_cast<std::int64_t>(entries[static_cast<std::size_t>(c) * n + r])) *
               want[k][c];
      EXPECT_TRUE(row.mod(P).is_zero()) << k << " " << r;
    }
  }
  ScopedValue<command_level_runner> runner(run_command_level, fake_level);
  ScopedValue<bool> command(command_int, true);
  for (int threads : {2, 3, 8}) {
    Threads pool(threads);
    levels_opened = 0;
    interrupt_requested = 1;
    EXPECT_EQ(lifts(), want) << threads;
    EXPECT_EQ(levels_opened, 1) << threads;
    EXPECT_EQ(interrupt_requested.load(), 0);
  }
}

}  // namespace
}  // namespace tavrin::test

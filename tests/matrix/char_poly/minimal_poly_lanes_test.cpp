// The lanes of the integer minimal polynomial: the projected sequences of
// eight primes in one pass against those of one prime at a time on the
// matrix's residues (the route before the lanes), with entries and row sums
// at the limits of the 64-bit sums, by AVX-512 and by the portable loop;
// the flat copy refused past those limits; and the checks m(A) v = 0
// against planted minimal polynomials, and against polynomials that vanish
// modulo one prime only; the bound on the spectral norm that sizes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/mode_guard.h"
#include "core/thread_pool.h"
#include "core/thresholds.h"
#include "numbers/primes.h"
#include "matrix/char_poly/minimal_poly_impl.h"
#include "matrix/image_tasks.h"
#include "support/bigref.h"
#include "support/data_tables.h"

namespace tavrin::test {
namespace {

using namespace minpoly;

// Rows of columns and signed values (one limb each) as the routine reads
// them.
IntegerRows rows_of(const std::vector<std::vector<std::pair<std::int32_t, std::int64_t>>>& r) {
  IntegerRows m;
  m.start.push_back(0);
  for (const auto& row : r) {
    for (const auto& [c, v] : row) {
      m.col.push_back(c);
      m.small.push_back(v);
      m.big.push_back(nullptr);
    }
    m.start.push_back(static_cast<std::int32_t>(m.col.size()));
  }
  return m;
}

// A random matrix of side n: a few entries a row, of magnitude below 4, or
// (large) up to 2^28 - 1 with at most seven a row, so that the absolute row
// sums stay below 2^31.
IntegerRows random_rows(std::mt19937_64& g, std::int32_t n, bool large) {
  std::vector<std::vector<std::pair<std::int32_t, std::int64_t>>> r(static_cast<std::size_t>(n));
  for (auto& row : r) {
    std::vector<std::int32_t> cols(static_cast<std::size_t>(n));
    std::iota(cols.begin(), cols.end(), 0);
    std::shuffle(cols.begin(), cols.end(), g);
    cols.resize(std::min<std::size_t>(cols.size(), 1 + g() % 7));
    std::sort(cols.begin(), cols.end());
    for (std::int32_t c : cols) {
      const std::int64_t top = large ? (std::int64_t{1} << 28) - 1 : 3;
      const std::int64_t mag = large && g() % 2 == 0 ? top : 1 + static_cast<std::int64_t>(g() % 3);
      row.emplace_back(c, g() % 2 == 0 ? mag : -mag);
    }
  }
  return rows_of(r);
}

// The generator of the whole projected sequence (2n + 1 terms) modulo q,
// one prime at a time on the residues of the matrix.
residues one_prime_generator(const IntegerRows& m, std::uint32_t q,
                             const std::vector<std::uint32_t>& x, const std::int32_t* y,
                             std::int32_t slow) {
  const PrimeField f(q);
  const ResidueRows r = residues_mod(m, q);
  const auto n = static_cast<std::int32_t>(m.start.size()) - 1;
  std::vector<std::uint32_t> e = x, next(x.size());
  residues s;
  for (std::int32_t i = 0; i <= 2 * n; ++i) {
    std::uint32_t t = 0;
    for (std::int32_t c = 0; c < slow; ++c) t = f.add(t, e[static_cast<std::size_t>(y[c])]);
    s.insert(s.begin(), t);
    apply(f, r, e, next);
    std::swap(e, next);
  }
  return sequence_generator(f, s, n, false, nullptr);
}

TEST(MinimalPolyLanes, FlatCopyOnlyWithinTheLimits) {
  const std::int64_t below = (std::int64_t{1} << 31) - 1;
  SmallRows s;
  // Row sums 2^31 - 1 and -(2^31 - 1) fit; 2^31 does not.
  EXPECT_TRUE(small_rows(rows_of({{{0, below - 5}, {1, 5}}, {{1, -(below - 1)}, {0, -1}}}), &s));
  EXPECT_EQ(s.rows(), 2);
  EXPECT_EQ(s.val, (std::vector<std::int32_t>{static_cast<std::int32_t>(below - 5), 5,
                                              static_cast<std::int32_t>(-(below - 1)), -1}));
  EXPECT_FALSE(small_rows(rows_of({{{0, below - 5}, {1, -6}}, {}}), &s));
  // An entry of two limbs.
  IntegerRows big = rows_of({{{0, 1}}, {{1, 1}}});
  number two_limbs{};
  big.big[1] = &two_limbs;
  EXPECT_FALSE(small_rows(big, &s));
}

// Eight primes and a short list of three (padded lanes), the first prefix
// at 1, 4 and the side (the whole sequence).
TEST(MinimalPolyLanes, GeneratorsAgreeWithOnePrimeAtATime) {
  load_data_tables();
  std::mt19937_64 g(test_seed() + 71);
  std::vector<std::uint32_t> eight, three;
  for (std::size_t k = 0; k < 8; ++k) eight.push_back(word_prime(k));
  for (std::size_t k = 40; k < 43; ++k) three.push_back(word_prime(k));
  for (int trial = 0; trial < test_iterations(24); ++trial) {
    const auto n = static_cast<std::int32_t>(8 + g() % 33);
    const bool large = trial % 2 == 1;
    const IntegerRows m = random_rows(g, n, large);
    SmallRows s;
    ASSERT_TRUE(small_rows(m, &s));
    std::vector<std::uint32_t> x(static_cast<std::size_t>(n));
    for (auto& v : x) v = static_cast<std::uint32_t>(g() % 5);
    std::int32_t y[5];
    for (auto& c : y) c = static_cast<std::int32_t>(g() % static_cast<std::uint64_t>(n));
    const auto slow = static_cast<std::int32_t>(2 + g() % 4);
    for (const auto& primes : {eight, three}) {
      std::vector<residues> want;
      for (std::uint32_t q : primes) want.push_back(one_prime_generator(m, q, x, y, slow));
      for (const std::int32_t first : {1, 4, n})
        for (const bool simd : {true, false}) {
          const std::string what = "trial " + std::to_string(trial) + " side " + std::to_string(n) +
                                   " first " + std::to_string(first) + (simd ? " simd" : " loop") +
                                   (large ? " large" : "");
          const auto got =
              lane_generators(s, LanePrimes(primes), x, y, slow, first, simd && lane_simd());
          EXPECT_EQ(got, want) << what;
        }
    }
  }
}

// ---- The checks ------------------------------------------------------------------------------

// The companion matrix of the monic f (lowest coefficient first, leading 1
// left out) at rows and columns from `at`.
void put_companion(std::vector<std::vector<std::pair<std::int32_t, std::int64_t>>>& r,
                   std::int32_t at, const std::vector<std::int64_t>& f) {
  const auto d = static_cast<std::int32_t>(f.size());
  for (std::int32_t i = 0; i < d; ++i) {
    auto& row = r[static_cast<std::size_t>(at + i)];
    if (i > 0) row.emplace_back(at + i - 1, 1);
    if (f[static_cast<std::size_t>(i)] != 0)
      row.emplace_back(at + d - 1, -f[static_cast<std::size_t>(i)]);
  }
}

IntegerPoly product(const std::vector<std::int64_t>& f, const std::vector<std::int64_t>& h) {
  std::vector<std::int64_t> a(f), b(h);
  a.push_back(1);
  b.push_back(1);
  IntegerPoly p;
  p.coef.assign(a.size() + b.size() - 1, ZInt());
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < b.size(); ++j) p.coef[i + j] += ZInt(a[i]) * ZInt(b[j]);
  return p;
}

// diag(C(f), C(h), C(f)) has the minimal polynomial f h (f, h coprime:
// x^3 - 2x + 5 and x^2 + x - 3, the second irreducible and prime to the
// first). It annihilates every vector modulo every prime; f alone does not
// annihilate a vector with a part in the block of h; f h + q x^j vanishes
// modulo q but not modulo another prime. Passes of eight lanes with a short
// last one, by AVX-512 and the portable loop, on one thread and on three
// with every pass a task.
TEST(MinimalPolyLanes, ChecksAgainstPlantedMinimalPolynomials) {
  load_data_tables();
  std::mt19937_64 g(test_seed() + 72);
  const std::vector<std::int64_t> f{5, -2, 0}, h{-3, 1};
  const std::int32_t n = 8;
  std::vector<std::vector<std::pair<std::int32_t, std::int64_t>>> r(n);
  put_companion(r, 0, f);
  put_companion(r, 3, h);
  put_companion(r, 5, f);
  for (auto& row : r) std::sort(row.begin(), row.end());
  SmallRows s;
  ASSERT_TRUE(small_rows(rows_of(r), &s));
  const IntegerPoly m = product(f, h);
  IntegerPoly only_f;
  for (std::int64_t c : f) only_f.coef.emplace_back(c);
  only_f.coef.emplace_back(1);
  std::vector<std::uint32_t> primes;
  for (std::size_t k = 0; k < 5; ++k) primes.push_back(word_prime(k));
  std::vector<std::vector<std::uint32_t>> vecs(3, std::vector<std::uint32_t>(n));
  for (auto& v : vecs)
    for (auto& c : v) c = static_cast<std::uint32_t>(g() % (std::uint64_t{1} << 31));
  const auto entry = [&vecs](std::size_t k, std::size_t row) { return vecs[k][row]; };
  // The unit vectors of the rows 3 and 4 (the block of h), and of row 0.
  const std::vector<std::size_t> units{3, 4, 0};
  const auto unit = [&units](std::size_t k, std::size_t row) -> std::uint32_t {
    return units[k] == row ? 1 : 0;
  };
  IntegerPoly shifted = m;
  shifted.coef[2] += ZInt(static_cast<std::int64_t>(primes[0]));
  for (const bool simd : {true, false})
    for (const int threads : {1, 3}) {
      ScopedValue<bool> kernel(minpoly_lane_simd, simd);
      ScopedValue<double> steps(threaded_image_steps, 0.0);
      set_thread_count(threads);
      const std::string what =
          std::string(simd ? "simd" : "loop") + ", threads " + std::to_string(threads);
      EXPECT_TRUE(lanes_annihilate(s, m, primes, vecs.size(), entry)) << what;
      EXPECT_TRUE(lanes_annihilate(s, m, primes, units.size(), unit)) << what;
      EXPECT_FALSE(lanes_annihilate(s, only_f, primes, vecs.size(), entry)) << what;
      EXPECT_FALSE(lanes_annihilate(s, only_f, {primes[2]}, 2, unit)) << what;
      EXPECT_TRUE(lanes_annihilate(s, only_f, {primes[2]}, 1, [](std::size_t, std::size_t row) {
        return row < 3 ? std::uint32_t{7} : std::uint32_t{0};
      })) << what;
      EXPECT_TRUE(lanes_annihilate(s, shifted, {primes[0]}, vecs.size(), entry)) << what;
      EXPECT_FALSE(lanes_annihilate(s, shifted, primes, vecs.size(), entry)) << what;
      EXPECT_TRUE(lanes_annihilate(s, shifted, primes, 0, entry)) << what;
      set_thread_count(0);
    }
}

// The bound on the spectral norm that shortens the checks: exact for a
// diagonal matrix (5 for diag(3, -5, 2) permuted) and a permutation (1); at
// least |A v| / |v| for random vectors and at least the root of the largest
// eigenvalue of A^T A found by power iteration; none for the zero matrix,
// an entry of two limbs, sums that might not fit, or past the budget.
TEST(MinimalPolyLanes, SpectralBoundHolds) {
  const double none = std::numeric_limits<double>::infinity();
  const double perm = log2_spectral_bound(rows_of({{{2, 3}}, {{0, -5}}, {{1, 2}}}), 3, 1e9);
  EXPECT_NEAR(perm, std::log2(5.0), 1e-6);
  EXPECT_GE(perm, std::log2(5.0));
  EXPECT_NEAR(log2_spectral_bound(rows_of({{{1, 1}}, {{2, -1}}, {{0, 1}}}), 3, 1e9), 0.0, 1e-6);
  EXPECT_EQ(log2_spectral_bound(rows_of({{}, {}}), 2, 1e9), none);
  EXPECT_EQ(log2_spectral_bound(rows_of({{{0, 1}, {1, 1}}, {{0, 1}}}), 2, 4), none);
  EXPECT_LT(log2_spectral_bound(rows_of({{{0, 1}, {1, 1}}, {{0, 1}}}), 2, 5), none);
  const std::int64_t top = std::int64_t{1} << 31;
  EXPECT_EQ(log2_spectral_bound(rows_of({{{0, top}}, {{0, top}}}), 2, 1e9), none);
  IntegerRows big = rows_of({{{0, 1}}, {{1, 1}}});
  number two_limbs{};
  big.big[1] = &two_limbs;
  EXPECT_EQ(log2_spectral_bound(big, 2, 1e9), none);
  std::mt19937_64 g(test_seed() + 73);
  for (int trial = 0; trial < test_iterations(20); ++trial) {
    const auto n = static_cast<std::int32_t>(2 + g() % 30);
    const IntegerRows m = random_rows(g, n, trial % 2 == 1);
    const double s = std::exp2(log2_spectral_bound(m, n, 1e12));
    const auto un = static_cast<std::size_t>(n);
    const auto times = [&](const std::vector<double>& v) {
      std::vector<double> w(un, 0);
      for (std::size_t r = 0; r < un; ++r)
        for (std::int32_t k = m.start[r]; k < m.start[r + 1]; ++k)
          w[r] += static_cast<double>(m.small[static_cast<std::size_t>(k)]) *
                  v[static_cast<std::size_t>(m.col[static_cast<std::size_t>(k)])];
      return w;
    };
    const auto length = [](const std::vector<double>& v) {
      double t = 0;
      for (double c : v) t += c * c;
      return std::sqrt(t);
    };
    std::vector<double> v(un);
    for (auto& c : v) c = static_cast<double>(g() % 1000) - 500;
    EXPECT_GE(s * (1 + 1e-9), length(times(v)) / length(v)) << "trial " << trial;
    // Power iteration on A^T A: v := A^T A v / |...|, |A v| / |v| rises to the norm.
    for (int it = 0; it < 200; ++it) {
      const std::vector<double> w = times(v);
      std::vector<double> t(un, 0);  // A^T w
      for (std::size_t r = 0; r < un; ++r)
        for (std::int32_t k = m.start[r]; k < m.start[r + 1]; ++k)
          t[static_cast<std::size_t>(m.col[static_cast<std::size_t>(k)])] +=
              static_cast<double>(m.small[static_cast<std::size_t>(k)]) * w[r];
      const double l = length(t);
      if (l == 0) break;
      for (std::size_t r = 0; r < un; ++r) v[r] = t[r] / l;
    }
    if (length(v) > 0) {
      EXPECT_GE(s * (1 + 1e-9), length(times(v)) / length(v)) << "trial " << trial;
    }
  }
}

}  // namespace
}  // namespace tavrin::test

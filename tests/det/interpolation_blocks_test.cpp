// The pieces of the interpolation routes that run by blocks on the thread
// pool, each against an independent fact: the max-plus degree bound (its
// passes now along the rows) against the bound computed column by column,
// the evaluation plans against the terms they index, and the Lagrange
// interpolation (the basis by blocks of points, one slot without its
// basis, the slots by blocks) against the polynomial whose values it is
// given, at 1, 2, 3 and 8 threads with the pool taking every batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/mode_guard.h"
#include "core/thread_pool.h"
#include "matrix/image_tasks.h"
#include "det/lagrange.h"
#include "det/lagrange_impl.h"
#include "det/lagrange_ring.h"
#include "support/bigref.h"
#include "support/thread_scope.h"

namespace tavrin::test {
namespace {

using namespace tavrin::lagrange;

// The bound as the passes used to compute it, each column and each pivot
// column's weight walked down the matrix.
std::int64_t column_by_column_degree(std::int64_t* D, std::int32_t m) {
  constexpr std::int64_t top = std::int64_t{1} << 28;
  auto at = [&](std::int32_t r, std::int32_t c) -> std::int64_t& {
    return D[static_cast<std::size_t>(r) * static_cast<std::size_t>(m) +
             static_cast<std::size_t>(c)];
  };
  std::int64_t bound = 0;
  auto take_least = [&](std::int32_t b, bool by_col, std::int32_t k) {
    auto cell = [&](std::int32_t x) -> std::int64_t& { return by_col ? at(x, k) : at(k, x); };
    std::int64_t least = -1;
    for (std::int32_t x = b; x < m; ++x)
      if (cell(x) >= 0 && cell(x) < top && (least < 0 || cell(x) < least)) least = cell(x);
    if (least < 0) return false;
    for (std::int32_t x = b; x < m; ++x)
      if (cell(x) >= 0) cell(x) -= least;
    bound += least;
    return true;
  };
  for (std::int32_t b = 0; b < m; ++b) {
    for (std::int32_t c = b; c < m; ++c)
      if (!take_least(b, true, c)) return 2;
    for (std::int32_t r = b; r < m; ++r)
      if (!take_least(b, false, r)) return 2;
    std::int32_t prow = -1;
    std::int64_t best = 0;
    for (std::int32_t r = b; r < m; ++r) {
      bool zero = false;
      std::int64_t sum = 0;
      for (std::int32_t c = b; c < m; ++c) {
        zero = zero || at(r, c) == 0;
        if (at(r, c) > 0) sum += at(r, c);
      }
      if (zero && (prow < 0 || sum < best)) {
        prow = r;
        best = sum;
      }
    }
    std::int32_t pcol = -1;
    for (std::int32_t c = b; c < m; ++c) {
      if (at(prow, c) != 0) continue;
      std::int64_t sum = 0;
      for (std::int32_t r = b; r < m; ++r)
        if (at(r, c) > 0) sum += at(r, c);
      if (pcol < 0 || sum < best) {
        pcol = c;
        best = sum;
      }
    }
    for (std::int32_t c = 0; c < m; ++c) std::swap(at(prow, c), at(b, c));
    for (std::int32_t r = 0; r < m; ++r) std::swap(at(r, pcol), at(r, b));
    for (std::int32_t j = b + 1; j < m; ++j) {
      if (at(b, j) < 0) continue;
      for (std::int32_t i = b + 1; i < m; ++i) at(i, j) = std::max(at(i, j), at(i, b) + at(b, j));
    }
  }
  return bound;
}

// Degrees 0 .. 9 with zero entries at a rate, now and then a line of zero
// entries (the bound 2) or ties everywhere (all degrees equal).
TEST(DegreeBound, RowPassesAgreeWithColumnPasses) {
  std::mt19937_64 g(test_seed() + 501);
  for (int trial = 0; trial < 300; ++trial) {
    const auto m = static_cast<std::int32_t>(1 + g() % (trial < 200 ? 12 : 70));
    const auto n = static_cast<std::size_t>(m);
    const std::uint64_t zeros = 1 + g() % 4, span = trial % 7 == 0 ? 1 : 10;
    std::vector<std::int64_t> d(n * n);
    for (auto& x : d)
      x = g() % (zeros + 3) < zeros ? lagrange_zero_entry : static_cast<std::int64_t>(g() % span);
    if (trial % 11 == 0) {
      const std::size_t r = g() % n;
      for (std::size_t c = 0; c < n; ++c) d[r * n + c] = lagrange_zero_entry;
    }
    std::vector<std::int64_t> a = d, b = d;
    EXPECT_EQ(compute_degree(a.data(), m), column_by_column_degree(b.data(), m))
        << "trial " << trial << " side " << m;
  }
}

// A matrix of nv = 3 variables, entries of up to four terms: in x alone,
// in x, y and z, constants or empty.
std::vector<Flat<std::uint32_t>> flat_matrix(std::mt19937_64& g, std::size_t cells) {
  std::vector<Flat<std::uint32_t>> a(cells);
  for (auto& e : a) {
    const std::uint64_t kind = g() % 4;
    if (kind == 0) continue;
    for (std::uint64_t t = 1 + g() % 4; t > 0; --t) {
      const std::int32_t x[] = {static_cast<std::int32_t>(g() % 6),
                                kind == 3 ? static_cast<std::int32_t>(g() % 3) : 0,
                                kind == 3 ? static_cast<std::int32_t>(g() % 2) : 0};
      e.push(x, 3, static_cast<std::uint32_t>(1 + g() % 100));
    }
  }
  return a;
}

// Every term of every entry is where the plan says: its power, and its
// slot among the entry's slots with the other exponents.
void expect_plan_indexes(const Plan& pl, const std::vector<Flat<std::uint32_t>>& a,
                         std::int32_t v) {
  ASSERT_EQ(pl.term_start.size(), a.size() + 1);
  bool alone = true;
  for (std::size_t e = 0; e < a.size(); ++e) {
    ASSERT_EQ(pl.term_start[e + 1] - pl.term_start[e], a[e].c.size()) << e;
    for (std::size_t t = 0; t < a[e].c.size(); ++t) {
      const std::size_t k = pl.term_start[e] + t;
      const std::int32_t* x = a[e].exp(t);
      EXPECT_EQ(pl.power[k], x[v]);
      const auto s = static_cast<std::size_t>(pl.slot_of_term[k]);
      EXPECT_GE(s, pl.slot_start[e]);
      EXPECT_LT(s, pl.slot_start[e + 1]);
      for (std::size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(pl.slot_exps[s * 3 + j], j == static_cast<std::size_t>(v) ? 0 : x[j]);
        alone = alone && (j == static_cast<std::size_t>(v) || x[j] == 0);
      }
    }
  }
  EXPECT_EQ(pl.numbers_after, alone);
}

// Sides 20 (one block) and 48 (three blocks of entries): the plan made by
// blocks on 2, 3 and 8 threads is the plan made in one pass.
TEST(InterpolationBlocksThreads, PlansAreTheSameByBlocks) {
  std::mt19937_64 g(test_seed() + 502);
  for (std::size_t side : {20, 48}) {
    const auto a = flat_matrix(g, side * side);
    for (std::int32_t v : {0, 1}) {
      Plan one;
      {
        Threads pool(1);
        one = make_plan(a, 3, v);
      }
      expect_plan_indexes(one, a, v);
      for (int threads : {2, 3, 8}) {
        Threads pool(threads);
        ScopedValue<double> cut(threaded_image_steps, 0.0);
        const Plan split = make_plan(a, 3, v);
        EXPECT_TRUE(std::equal(one.slot_of_term.begin(), one.slot_of_term.end(),
                               split.slot_of_term.begin(), split.slot_of_term.end()));
        EXPECT_TRUE(
            std::equal(one.power.begin(), one.power.end(), split.power.begin(), split.power.end()));
        EXPECT_TRUE(std::equal(one.term_start.begin(), one.term_start.end(),
                               split.term_start.begin(), split.term_start.end()));
        EXPECT_TRUE(std::equal(one.slot_start.begin(), one.slot_start.end(),
                               split.slot_start.begin(), split.slot_start.end()));
        EXPECT_TRUE(std::equal(one.slot_exps.begin(), one.slot_exps.end(), split.slot_exps.begin(),
                               split.slot_exps.end()));
        EXPECT_EQ(one.max_power, split.max_power);
        EXPECT_EQ(one.numbers_after, split.numbers_after) << side << " " << v << " " << threads;
      }
    }
  }
}

// P(X, Y) = sum c[d][j] X^d Y^j (X the variable 0, degree below n; about a
// fifth of the coefficients 0): its values at the n points as images, and
// the terms interpolation gives back (slots in ascending order, each from
// its top power down).
struct Interpolation {
  std::vector<std::uint32_t> pts;
  std::vector<Flat<std::uint32_t>> images;
  Flat<std::uint32_t> want;
};

Interpolation known_polynomial(std::mt19937_64& g, const ModRing<false>& ring, std::size_t n,
                               std::int32_t slots) {
  Interpolation in;
  const std::uint32_t p = ring.f.p, width = p / static_cast<std::uint32_t>(n);
  for (std::size_t k = 0; k < n; ++k)
    in.pts.push_back(static_cast<std::uint32_t>(k) * width +
                     static_cast<std::uint32_t>(g() % width));
  std::vector<std::vector<std::uint32_t>> c(static_cast<std::size_t>(slots),
                                            std::vector<std::uint32_t>(n));
  for (auto& row : c)
    for (auto& x : row) x = g() % 5 == 0 ? 0 : static_cast<std::uint32_t>(g() % p);
  in.images.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::int32_t j = 0; j < slots; ++j) {
      std::uint32_t y = 0;  // Horner in the point
      for (std::size_t d = n; d-- > 0;)
        y = ring.add(ring.mul(y, in.pts[i]), c[static_cast<std::size_t>(j)][d]);
      const std::int32_t x[] = {0, j};
      if (y != 0) in.images[i].push(x, 2, y);
    }
  for (std::int32_t j = 0; j < slots; ++j)
    for (std::size_t d = n; d-- > 0;) {
      const std::int32_t x[] = {static_cast<std::int32_t>(d), j};
      if (c[static_cast<std::size_t>(j)][d] != 0)
        in.want.push(x, 2, c[static_cast<std::size_t>(j)][d]);
    }
  return in;
}

// Points on both sides of slot_without_basis; one slot, seven (one block of
// slots) and forty (three blocks, their parts joined in order); modulo
// a small and a large word prime, at 1, 2, 3 and 8 threads, the pool taking
// the batches past the cut-off or every batch: the polynomial comes back; the basis route and the
// route without it give the same terms.
TEST(InterpolationBlocksThreads, InterpolationReturnsThePolynomial) {
  std::mt19937_64 g(test_seed() + 503);
  for (std::uint32_t p : {32003u, 2147483629u}) {
    const ModRing<false> ring{{p}};
    for (std::size_t n : {std::size_t{40}, slot_without_basis - 1, slot_without_basis + 44}) {
      for (std::int32_t slots : {1, 7, 40}) {
        const Interpolation in = known_polynomial(g, ring, n, slots);
        for (int run = 0; run < 8; ++run) {
          constexpr int counts[] = {1, 2, 3, 8};
          const int threads = counts[run / 2];
          const bool forced = run % 2 == 1;
          Threads pool(threads);
          ScopedValue<double> cut(threaded_image_steps, forced ? 0.0 : threaded_image_steps);
          Flat<std::uint32_t> out, by_basis;
          interpolate(ring, in.pts, in.images, 2, 0, out);
          EXPECT_EQ(out.c, in.want.c) << p << " " << n << " " << slots << " " << threads << forced;
          EXPECT_EQ(out.e, in.want.e) << p << " " << n << " " << slots << " " << threads << forced;
          interpolate_on(ring, lagrange_basis(ring, in.pts), n, in.images, 2, 0, by_basis);
          EXPECT_EQ(by_basis.c, out.c);
          EXPECT_EQ(by_basis.e, out.e);
        }
      }
    }
  }
}

}  // namespace
}  // namespace tavrin::test

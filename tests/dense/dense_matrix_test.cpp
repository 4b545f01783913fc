// Gauss-Jordan's step on residue matrices of planted rank: the pivots it
// finds are the rank, the pivot columns become unit columns, and a column
// with nothing left to pivot leaves the matrix as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "dense/dense_matrix.h"
#include "support/bigref.h"
#include "support/modulus_scope.h"

namespace tavrin::test {
namespace {

// A rows x w matrix modulo p of rank at most r: the product of random
// rows x r and r x w factors.
std::vector<std::int32_t> planted_rank(std::mt19937_64& rng, std::size_t rows, std::size_t w,
                                       std::size_t r, std::uint64_t p) {
  std::vector<std::uint64_t> b(rows * r), c(r * w);
  for (auto& x : b) x = rng() % p;
  for (auto& x : c) x = rng() % p;
  std::vector<std::int32_t> g(rows * w);
  for (std::size_t i = 0; i < rows; ++i)
    for (std::size_t j = 0; j < w; ++j) {
      std::uint64_t s = 0;
      for (std::size_t k = 0; k < r; ++k) s = (s + b[i * r + k] * c[k * w + j]) % p;
      g[i * w + j] = static_cast<std::int32_t>(s);
    }
  return g;
}

TEST(ResiduePivotStep, PivotsCountThePlantedRankAndLeaveUnitColumns) {
  std::mt19937_64 rng(test_seed() + 41);
  for (std::int32_t p : {65521, 2147483629}) {
    ModulusScope mod(p);
    for (int round = 0; round < test_iterations(12); ++round) {
      const std::size_t rows = 1 + rng() % 9, w = 1 + rng() % 12;
      const std::size_t rank = rng() % (std::min(rows, w) + 1);
      std::vector<std::int32_t> g = planted_rank(rng, rows, w, rank, static_cast<std::uint64_t>(p));
      std::vector<std::size_t> pivots;
      for (std::size_t c = 0; c < w; ++c) {
        const std::vector<std::int32_t> before = g;
        if (residue_pivot_step(g, rows, w, pivots.size(), c, p)) {
          pivots.push_back(c);
        } else {
          EXPECT_EQ(g, before) << "column " << c;
        }
      }
      // Random factors modulo a large prime have full rank.
      ASSERT_EQ(pivots.size(), rank) << p << " " << rows << " x " << w;
      for (std::size_t k = 0; k < pivots.size(); ++k)
        for (std::size_t i = 0; i < rows; ++i)
          EXPECT_EQ(g[i * w + pivots[k]], i == k ? 1 : 0) << "pivot " << k << ", row " << i;
      for (std::size_t i = rank; i < rows; ++i)
        for (std::size_t j = 0; j < w; ++j) EXPECT_EQ(g[i * w + j], 0) << "row " << i;
    }
  }
}

}  // namespace
}  // namespace tavrin::test

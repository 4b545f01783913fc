// The determinant kernels run on dense work copies of test-side matrices,
// for the tests that compare them with each other, and the set-up those
// tests share.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "matrix/matrix_support.h"
#include "support/modulus_scope.h"
#include "support/node_accounting.h"

namespace tavrin::test {

// Points for the Lagrange routes from a fixed linear congruential
// sequence: seeded_point() draws the next one after seeded_points_state.
extern std::uint32_t seeded_points_state;
std::int32_t seeded_point();

// A matrix test with the data tables read and the work areas allocated;
// given a start, the Lagrange routes take their points from seeded_point
// for the test, its sequence started there (and from rand_integer3 again
// after it).
class WorkAreaTest : public MatrixTest {
 protected:
  explicit WorkAreaTest(std::optional<std::uint32_t> points_from = std::nullopt)
      : points_from_(points_from) {}
  void SetUp() override;
  void TearDown() override;

 private:
  std::optional<std::uint32_t> points_from_;
};

// A ring the kernels are compared in: its modulus (0: rational
// arithmetic), entries polynomials in x and y or not, fractions or not.
struct RingCase {
  const char* name;
  std::int32_t modulus;
  bool polys, fractions;
};

// body(rc) for each ring case rc, with its modulus in force (none for 0);
// the nodes each one takes are checked given back.
template <class Body>
void in_each_ring(std::span<const RingCase> rings, Body&& body) {
  for (const RingCase& rc : rings) {
    std::optional<ModulusScope> mod;
    if (rc.modulus > 0) mod.emplace(rc.modulus);
    NodeBalance balance;
    body(rc);
  }
}

// A square matrix of numbers, row by row.
using Table = std::vector<std::vector<BigRef>>;
Mat to_mat(const Table& t);

// The product a b of two square tables of one size.
Table table_product(const Table& a, const Table& b);

// Runs kernel(w, m, d) on a dense work copy w of the m x m matrix a with d
// starting as 1, checks that the kernel left w equal to a, and returns d.
template <class Kernel>
Value on_dense_copy(const Mat& a, Kernel&& kernel) {
  const std::int32_t m = a.rows;
  auto w = fresh_work();
  Descr f;
  to_dense(a, w.get(), f.get());
  Value d = Value::number(BigRef(1));
  kernel(w.get(), m, d);
  EXPECT_TRUE(same_mat(from_dense(w.get(), m, m), a));
  free_cells(w.get(), m * m);
  return d;
}

// Dense Gauss-Bareiss on a copy of a (checked unchanged).
Value bareiss(const Mat& a);

// Expansion by minors of a (small_determ on its cells in place).
Value minors(const Mat& a);

// Statements that make the n x n matrix a = l d u (dense) and its sparse
// copy named `sparse`, l and u unit triangular with random entries in x, d
// the diagonal d1, d2, 1, ..., 1: det a = d1 * d2.
std::string planted_matrices(std::mt19937_64& g, int n, const std::string& d1,
                             const std::string& d2, const std::string& sparse);

}  // namespace tavrin::test

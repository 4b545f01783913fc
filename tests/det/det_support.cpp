/*
 * Shared helpers for the determinant tests. WorkAreaTest can swap a seeded point generator into
 * lagrange_random at set-up and put rand_integer3 back at tear-down. The rest convert tables to
 * matrices, multiply tables, give two determinant oracles (Bareiss on a dense copy, expansion by
 * minors) and write statements that build planted matrices.
 */
#include "det/det_support.h"

#include <vector>

#include "numbers/primes.h"
#include "toplevel/start_tables.h"
#include "det/dense_gauss.h"
#include "det/lagrange.h"
#include "det/router.h"
#include "support/data_tables.h"

namespace tavrin::test {

std::uint32_t seeded_points_state = 1;

std::int32_t seeded_point() {
  seeded_points_state = seeded_points_state * 1103515245u + 12345u;
  // Keeps 14 bits of the state above its low eight, so each point lies in [0, 16383].
  return static_cast<std::int32_t>((seeded_points_state >> 8) & 0x3FFF);
}

void WorkAreaTest::SetUp() {
  MatrixTest::SetUp();
  load_data_tables();
  allocate_work_areas();
  if (points_from_) {
    // Restarting the sequence at the given start makes every test draw the same points.
    seeded_points_state = *points_from_;
    lagrange_random = seeded_point;
  }
}

void WorkAreaTest::TearDown() {
  // Only a test that swapped the generator in SetUp puts the default back.
  if (points_from_) lagrange_random = rand_integer3;
  MatrixTest::TearDown();
}

Mat to_mat(const Table& t) {
  const auto n = static_cast<std::int32_t>(t.size());
  Mat m(n, n);
  for (std::int32_t i = 0; i < n; ++i)
    for (std::int32_t j = 0; j < n; ++j) m.at(i, j) = Value::number(t[i][j]);
  return m;
}

Table table_product(const Table& a, const Table& b) {
  const std::size_t n = a.size();
  // The product starts from zeros and assumes b has a's size.
  Table c(n, std::vector<BigRef>(n, BigRef(0)));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      for (std::size_t k = 0; k < n; ++k) c[i][j] = c[i][j] + a[i][k] * b[k][j];
  return c;
}

Value bareiss(const Mat& a) {
  return on_dense_copy(a, [](workptr w, std::int32_t m, Value& d) {
    mat_invert_EnvRec env;
    set_search_params(env, w, m);
    // Catching mat_invert_exit lets on_dense_copy still check and free the copy when the
    // elimination leaves early.
    try {
      gauss_Bareiss(d.cell(), m, w, false, false, nullptr, env, false);
    } catch (const mat_invert_exit&) {
    }
  });
}

Value minors(const Mat& a) {
  Value d;
  std::vector<quoly> cells(a.cell.size());
  // The borrowed cell pointers are handed to small_determ, which works on a's entries in place.
  for (std::size_t k = 0; k < cells.size(); ++k) cells[k] = a.cell[k].get();
  small_determ(d.cell(), cells.data(), a.rows, false);
  return d;
}

std::string planted_matrices(std::mt19937_64& g, int n, const std::string& d1,
                             const std::string& d2, const std::string& sparse) {
  const std::string side = std::to_string(n);
  std::string text = "Array l[" + side + "," + side + "], u[" + side + "," + side + "], d[" + side +
                     "," + side + "]:\n";
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      const std::string at = "[" + std::to_string(i) + "," + std::to_string(j) + "] := ";
      const std::string e = std::to_string(static_cast<int>(g() % 5) - 2) + (g() % 2 ? "*x" : "");
      text += "l" + at + (i == j ? "1" : i > j ? e : "0") + ":\n";
      text += "u" + at + (i == j ? "1" : i < j ? e : "0") + ":\n";
      // l and u are unit triangular, so det a is the product of this diagonal: d1 * d2 * 1 * ... *
      // 1.
      text += "d" + at + (i != j ? "0" : i == 1 ? d1 : i == 2 ? d2 : "1") + ":\n";
    }
  // The sparse copy takes only a's nonzero entries.
  text += "[a] := [l] * [d] * [u]:\nArray " + sparse + "[" + side + "," + side + "] Sparse:\n";
  text += "for i = 1 to " + side + " do for j = 1 to " + side + " do if a[i,j] <> 0 then " +
          sparse + "[i,j] := a[i,j] fi od od:\n";
  return text;
}

}  // namespace tavrin::test

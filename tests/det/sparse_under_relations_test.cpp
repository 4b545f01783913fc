// Determinants and characteristic polynomials of sparse matrices of
// polynomials modulo a prime with a relation that does not make a field:
// the router interpolates them with the relations suspended, as it does the
// same matrix stored dense, and the value equals the dense matrix's, the
// sparse elimination's (the interpolation declined, so that the elimination
// runs under the suspension) and, for Chpoly, the
// Cayley-Hamilton identity c(A) = 0 in the quotient ring.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "det/router.h"
#include "support/bigref.h"
#include "support/data_tables.h"
#include "support/det_routes.h"
#include "support/statements.h"

namespace tavrin::test {
namespace {

class SparseUnderRelations : public testing::Test {
 protected:
  void SetUp() override {
    load_data_tables();
    install_interpreter();
    det_route_hook = record_route;
  }
  void TearDown() override {
    det_route_hook = nullptr;
    det_methods = default_det_methods();
    clear_arrays();
    leave_to_the_rationals();
  }
  static std::string run(const std::string& text) { return last_value_or_error(text); }
};

// The n x n sparse s and dense d, equal: a + b*t on the diagonal and at a
// share of one in `fill` elsewhere, a and b in -3..3.
std::string random_pair(std::mt19937_64& g, int n, int fill) {
  const std::string side = std::to_string(n);
  std::string text = "Array s[" + side + ", " + side + "] Sparse:\nArray d[" + side + ", " + side +
                     "]:\nfor i = 1 to " + side + " do for j = 1 to " + side +
                     " do d[i, j] := 0 od od:\n";
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      if (i != j && static_cast<int>(g() % static_cast<unsigned>(fill)) != 0) continue;
      const std::string cell = "[" + std::to_string(i) + ", " + std::to_string(j) + "]";
      const std::string v = "(" + std::to_string(static_cast<int>(g() % 7) - 3) + ") + (" +
                            std::to_string(static_cast<int>(g() % 7) - 3) + ")*t";
      text += "s" + cell + " := " + v + ":\nd" + cell + " := s" + cell + ":\n";
    }
  return text;
}

TEST_F(SparseUnderRelations, InterpolationAgreesWithDenseAndElimination) {
  std::mt19937_64 g(test_seed());
  const std::vector<std::string> relations = {"t^2 - 2", "t^2 - 3", "t^2", "t^3 - t"};
  int interpolations = 0;
  for (const std::string& relation : relations) {
    ASSERT_EQ(run("&(p = 7)\n&(J = t)\n&(P = " + relation + ")\n&(J = x)").find("error"),
              std::string::npos);
    for (int round = 0; round < test_iterations(2); ++round) {
      const int n = 10 + static_cast<int>(g() % 6);
      const int fill = 3 + static_cast<int>(g() % 4);
      SCOPED_TRACE("seed " + std::to_string(test_seed()) + ", " + relation + ", side " +
                   std::to_string(n) + ", fill 1/" + std::to_string(fill));
      clear_arrays();
      ASSERT_EQ(run(random_pair(g, n, fill)).find("error"), std::string::npos);
      routed.clear();
      ASSERT_EQ(run("e := Det[s]:\nc := Chpoly([s]):\nDeg(c);"), "number " + std::to_string(n));
      const bool interpolated = routed_to(det_method::mod_poly_interpolated);
      if (interpolated) ++interpolations;
      EXPECT_EQ(run("e - Det[d];"), "number 0");
      EXPECT_EQ(run("c - Chpoly([d]);"), "number 0");
      EXPECT_EQ(run("[z] := c#[d]:\nIszero([z]);"), "number 1");
      // Constant term: det(A - 0 I).
      EXPECT_EQ(run("c#(x = 0) - e;"), "number 0");
      if (!interpolated) continue;
      // The interpolation declined: the sparse elimination, in the plain polynomial ring,
      // answers the same.
      det_methods.mod_poly_interpolated = [](workptr, std::int32_t, quolyptr) { return false; };
      routed.clear();
      EXPECT_EQ(run("Det[s] - e;"), "number 0");
      EXPECT_TRUE(routed_to(det_method::sparse_gauss_elim));
      det_methods = default_det_methods();
    }
    leave_to_the_rationals();
    clear_variables_and_polynomial_names();
  }
  EXPECT_GT(interpolations, 0);
}

}  // namespace
}  // namespace tavrin::test

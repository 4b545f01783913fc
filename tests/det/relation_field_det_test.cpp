// Determinants of polynomial matrices over a field relation GF(p)[t]/(f)
// of the bottom level: the interpolation over an extension of that field
// against the elimination (forced by quiet_lagrange_side) and Gauss-Bareiss,
// in the same printed form, on both sides of the cut, dense and sparse, in
// one and two variables; Det(A B) = Det(A) Det(B) and a triangular
// matrix's diagonal product; a relation that makes no field, a reducible
// one declared a field, fractions and a field too large for the tables
// answer by the elimination as before. Towers of two field relations
// against the elimination likewise. On the pool (the Threads suite): the
// same value at 1, 2, 3 and 8 threads, and Ctrl-C among the images
// resumed or abandoned.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/mode_guard.h"
#include "core/thresholds.h"
#include "toplevel/state.h"
#include "matrix/image_tasks.h"
#include "det/lagrange_impl.h"
#include "det/router.h"
#include "support/bigref.h"
#include "support/data_tables.h"
#include "support/det_routes.h"
#include "support/interrupt_rounds.h"
#include "support/modulus_scope.h"
#include "support/statements.h"
#include "support/thread_scope.h"

namespace tavrin::test {
namespace {

class RelationFieldDet : public testing::Test {
 protected:
  void SetUp() override {
    load_data_tables();
    install_interpreter();
    det_route_hook = record_route;
  }
  void TearDown() override {
    det_route_hook = nullptr;
    clear_arrays();
    leave_to_the_rationals();
    clear_variables_and_polynomial_names();
  }
  static std::string run(const std::string& text) { return last_value_or_error(text); }
  // The ring Z/p, t with the relation (declared a field when field), and
  // the variables above it.
  static void ring(std::int32_t p, const std::string& relation, bool field,
                   const std::string& above = "x") {
    std::string text =
        "&(p = " + std::to_string(p) + ")\n&(J = t)\n&(P = " + relation + (field ? ", 1)" : ")");
    for (const char v : above) text += std::string("\n&(J = ") + v + ")";
    ASSERT_EQ(run(text).find("error"), std::string::npos) << relation;
  }
  // The value of Det[name] and whether the interpolation answered it.
  static std::string det_of(const std::string& name, bool* interpolated) {
    routed.clear();
    std::string v = run("Det[" + name + "];");
    *interpolated = routed_to(det_method::mod_poly_interpolated) &&
                    !routed_to(det_method::standard_matrix_invert) &&
                    !routed_to(det_method::sparse_gauss_elim);
    return v;
  }
  // Det[name] by the elimination over the field (the route of before).
  static std::string eliminated(const std::string& name) {
    ScopedValue<std::int32_t> quiet(quiet_lagrange_side, INT32_MAX);
    routed.clear();
    std::string v = run("Det[" + name + "];");
    EXPECT_FALSE(routed_to(det_method::mod_poly_interpolated));
    return v;
  }
};

// A random element c0 + c1 t + ... of GF(p^d), zero at a share of one in 4.
std::string element(std::mt19937_64& g, std::int32_t p, int d) {
  if (g() % 4 == 0) return "0";
  std::string s = std::to_string(g() % static_cast<std::uint64_t>(p));
  for (int i = 1; i < d; ++i)
    s += " + " + std::to_string(g() % static_cast<std::uint64_t>(p)) + "*t^" + std::to_string(i);
  return "(" + s + ")";
}

// A random entry of degree up to 2 in x (and in y when two).
std::string entry(std::mt19937_64& g, std::int32_t p, int d, bool two) {
  std::string s = element(g, p, d);
  for (int e = 1; e <= 2; ++e) s += " + " + element(g, p, d) + "*x^" + std::to_string(e);
  if (two) s += " + " + element(g, p, d) + "*y + " + element(g, p, d) + "*x*y";
  return s;
}

// Statements filling the n x n dense array name (declared) from cell(i, j).
template <class Cell>
std::string fill(const std::string& name, int n, Cell cell, bool sparse = false) {
  const std::string side = std::to_string(n);
  std::string text =
      "Array " + name + "[" + side + ", " + side + "]" + (sparse ? " Sparse" : "") + ":\n";
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j)
      text +=
          name + "[" + std::to_string(i) + ", " + std::to_string(j) + "] := " + cell(i, j) + ":\n";
  return text;
}

struct Field {
  std::int32_t p;
  const char* relation;
  int d;
};
// Fields of log tables (4 to 101^2 elements) and of codes (101^3, 103^3
// and 32003^2 elements: more than the cheap tables, more than any).
const Field fields[] = {
    {2, "t^2 + t + 1", 2}, {2, "t^3 + t + 1", 3},   {3, "t^2 + 1", 2},   {7, "t^2 - 3", 2},
    {101, "t^2 - 2", 2},   {101, "t^3 + t + 1", 3}, {103, "t^3 - 2", 3}, {32003, "t^2 + 1", 2},
};

TEST_F(RelationFieldDet, InterpolationGivesTheEliminationsValue) {
  std::mt19937_64 g(test_seed());
  int rounds = 0;
  for (const Field& f : fields)
    for (const bool two : {false, true}) {
      if (two && f.p != 3 && f.p != 7) continue;
      ring(f.p, f.relation, true, two ? "yx" : "x");
      for (int round = 0; round < test_iterations(3); ++round) {
        // Both sides of the cut (8), and a row repeated: determinant 0.
        const int n = quiet_lagrange_side - 1 + static_cast<int>(g() % 6);
        const bool singular = round % 3 == 2;
        SCOPED_TRACE("seed " + std::to_string(test_seed()) + ", p " + std::to_string(f.p) + ", " +
                     f.relation + (two ? ", x and y" : "") + ", side " + std::to_string(n));
        clear_arrays();
        std::vector<std::string> cells;
        for (int k = 0; k < n * n; ++k) cells.push_back(entry(g, f.p, f.d, two));
        auto cell = [&](int i, int j) {
          return cells[static_cast<std::size_t>((singular && i == n ? 1 : i - 1) * n + j - 1)];
        };
        ASSERT_EQ(run(fill("a", n, cell) + fill("s", n, cell, true)).find("error"),
                  std::string::npos);
        bool interpolated = false, sparse_interpolated = false;
        const std::string fast = det_of("a", &interpolated);
        EXPECT_EQ(interpolated, n >= quiet_lagrange_side);
        EXPECT_EQ(fast, eliminated("a"));
        EXPECT_EQ(det_of("s", &sparse_interpolated), fast);
        EXPECT_EQ(sparse_interpolated, n >= quiet_lagrange_side);
        EXPECT_EQ(fast.find("error"), std::string::npos);
        if (singular) {
          EXPECT_EQ(fast, "number 0");
        }
        if (round == 0) {
          ScopedValue<std::int32_t> quiet(quiet_lagrange_side, INT32_MAX);
          ScopedValue<std::int32_t> bareiss(gauss_cutoff, 1);
          routed.clear();
          EXPECT_EQ(run("Det[a];"), fast);
          EXPECT_TRUE(routed_to(det_method::gauss_Bareiss));
        }
        ++rounds;
      }
      clear_arrays();
      leave_to_the_rationals();
      clear_variables_and_polynomial_names();
    }
  EXPECT_GT(rounds, 0);
}

TEST_F(RelationFieldDet, TowersOfTwoFieldsGiveTheEliminationsValue) {
  struct Tower {
    std::int32_t p;
    const char *t_relation, *s_relation;
    int dt, ds;
    bool field;  // t is a square in GF(49): the last is no field
  };
  const Tower towers[] = {{7, "t^2 - 3", "s^2 - t - 1", 2, 2, true},
                          {2, "t^2 + t + 1", "s^2 + s + t", 2, 2, true},
                          {3, "t^2 + 1", "s^3 - s - 1", 2, 3, true},
                          {101, "t^2 - 2", "s^2 - t", 2, 2, true},
                          {7, "t^2 - 3", "s^2 - t", 2, 2, false}};
  std::mt19937_64 g(test_seed() + 3);
  for (const Tower& tw : towers) {
    ASSERT_EQ(run("&(p = " + std::to_string(tw.p) + ")\n&(J = t)\n&(P = " + tw.t_relation +
                  ", 1)\n&(J = s)\n&(P = " + tw.s_relation + ", 1)\n&(J = x)")
                  .find("error"),
              std::string::npos);
    // an element of the tower: sum e_j(t) s^j
    auto tower_element = [&] {
      std::string e = element(g, tw.p, tw.dt);
      for (int j = 1; j < tw.ds; ++j)
        e += " + " + element(g, tw.p, tw.dt) + "*s^" + std::to_string(j);
      return "(" + e + ")";
    };
    for (int round = 0; round < test_iterations(2); ++round) {
      const int n = quiet_lagrange_side - 1 + static_cast<int>(g() % 4);
      SCOPED_TRACE("seed " + std::to_string(test_seed()) + ", p " + std::to_string(tw.p) + ", " +
                   tw.t_relation + ", " + tw.s_relation + ", side " + std::to_string(n));
      clear_arrays();
      auto cell = [&](int, int) {
        return tower_element() + " + " + tower_element() + "*x + " + tower_element() + "*x^2";
      };
      ASSERT_EQ(run(fill("a", n, cell)).find("error"), std::string::npos);
      bool interpolated = false;
      const std::string fast = det_of("a", &interpolated);
      EXPECT_EQ(interpolated, tw.field && n >= quiet_lagrange_side);
      EXPECT_EQ(fast, eliminated("a"));
    }
    clear_arrays();
    leave_to_the_rationals();
    clear_variables_and_polynomial_names();
  }
}

TEST_F(RelationFieldDet, ProductsAndTriangularMatrices) {
  // Det(A B) = Det(A) Det(B), and an upper triangular matrix's determinant
  // is the product of its diagonal, both by the interpolation.
  std::mt19937_64 g(test_seed() + 1);
  for (const Field& f : fields) {
    ring(f.p, f.relation, true);
    for (int round = 0; round < test_iterations(2); ++round) {
      const int n = 8 + static_cast<int>(g() % 5);
      SCOPED_TRACE("seed " + std::to_string(test_seed()) + ", p " + std::to_string(f.p) + ", " +
                   f.relation + ", side " + std::to_string(n));
      clear_arrays();
      auto random_cell = [&](int, int) { return entry(g, f.p, f.d, false); };
      auto upper = [&](int i, int j) {
        return j < i    ? std::string("0")
               : j == i ? "x + " + element(g, f.p, f.d)
                        : entry(g, f.p, f.d, false);
      };
      ASSERT_EQ(
          run(fill("a", n, random_cell) + fill("b", n, random_cell) + fill("u", n, upper) +
              "Array c[" + std::to_string(n) + ", " + std::to_string(n) + "]:\n[c] := [a]*[b]:")
              .find("error"),
          std::string::npos);
      routed.clear();
      EXPECT_EQ(run("Det[c] - Det[a]*Det[b];"), "number 0");
      EXPECT_TRUE(routed_to(det_method::mod_poly_interpolated));
      EXPECT_FALSE(routed_to(det_method::standard_matrix_invert));
      routed.clear();
      EXPECT_EQ(
          run("q := 1:\nfor i = 1 to " + std::to_string(n) + " do q := q*u[i, i] od:\nDet[u] - q;"),
          "number 0");
      EXPECT_FALSE(routed_to(det_method::standard_matrix_invert));
    }
    clear_arrays();
    leave_to_the_rationals();
    clear_variables_and_polynomial_names();
  }
}

TEST_F(RelationFieldDet, OtherRingsAndEntriesKeepTheElimination) {
  // Reducible relations declared a field (the elimination may meet a
  // residue without inverse), a field of 65537^2 elements (more than codes
  // hold) and entries with denominators: the value (or error) of the
  // elimination, which answers in the end. A relation that makes no field
  // is interpolated with the relation suspended, as before.
  struct Case {
    std::int32_t p;
    const char* relation;
    int d;
    bool field;
    bool fractions;
  };
  const Case cases[] = {{7, "t^2 - 3", 2, false, false},    {7, "t^2 - 2", 2, true, false},
                        {32003, "t^2 - 4", 2, true, false}, {103, "t^3 - 3", 3, true, false},
                        {65537, "t^2 - 3", 2, true, false}, {7, "t^2 - 3", 2, true, true}};
  std::mt19937_64 g(test_seed() + 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("p ") + std::to_string(c.p) + ", " + c.relation +
                 (c.field ? ", field" : "") + (c.fractions ? ", fractions" : ""));
    ring(c.p, c.relation, c.field);
    const int n = 9;
    auto cell = [&](int i, int j) {
      std::string e = entry(g, c.p, c.d, false);
      return c.fractions && (i + j) % 5 == 0 ? "(" + e + ")/(x + t)" : e;
    };
    ASSERT_EQ(run(fill("a", n, cell)).find("error"), std::string::npos);
    bool interpolated = true;
    const std::string v = det_of("a", &interpolated);
    EXPECT_EQ(interpolated, !c.field);
    EXPECT_EQ(v, eliminated("a"));
    if (c.p == 7 && c.field && !c.fractions) {
      EXPECT_NE(v.find("error"), std::string::npos);
    }
    clear_arrays();
    leave_to_the_rationals();
    clear_variables_and_polynomial_names();
  }
}

// ---- The images on the pool --------------------------------------------------------------

class RelationFieldDetThreads : public RelationFieldDet {};

// The same value at 1, 2, 3 and 8 threads, log tables (GF(49), GF(4)) and
// codes (GF(32003^2), GF(101^3)): side 9 in x and in x and y with the pool
// taking every batch, against the elimination; side 40 in x and 18 in x
// and y past the pool's cut-off, where Det(A B) = Det(A) Det(B) at 8
// threads stands for the elimination, too slow there.
TEST_F(RelationFieldDetThreads, TheSameValueAtEveryThreadCount) {
  const Field chosen[] = {fields[0], fields[3], fields[7], fields[5]};
  std::mt19937_64 g(test_seed() + 3);
  for (const Field& f : chosen)
    for (const bool two : {false, true}) {
      ring(f.p, f.relation, true, two ? "yx" : "x");
      for (const int n : {9, two ? 18 : 40}) {
        SCOPED_TRACE("seed " + std::to_string(test_seed()) + ", p " + std::to_string(f.p) + ", " +
                     f.relation + (two ? ", x and y" : "") + ", side " + std::to_string(n));
        const bool forced = n == 9;
        ScopedValue<double> cut(threaded_image_steps, forced ? 0.0 : threaded_image_steps);
        clear_arrays();
        auto random_cell = [&](int, int) { return entry(g, f.p, f.d, two); };
        ASSERT_EQ(run(fill("a", n, random_cell)).find("error"), std::string::npos);
        std::string first;
        for (const int threads : thread_counts) {
          Threads pool(threads);
          bool interpolated = false;
          const std::string got = det_of("a", &interpolated);
          EXPECT_TRUE(interpolated);
          if (threads == 1) first = got;
          EXPECT_EQ(got, first) << threads << " threads";
        }
        EXPECT_EQ(first.find("error"), std::string::npos);
        if (forced) {
          EXPECT_EQ(first, eliminated("a"));
          continue;
        }
        if (two || (f.p != 7 && f.p != 32003)) continue;
        Threads pool(8);
        ASSERT_EQ(run(fill("b", n, random_cell) + "Array c[" + std::to_string(n) + ", " +
                      std::to_string(n) + "]:\n[c] := [a]*[b]:")
                      .find("error"),
                  std::string::npos);
        EXPECT_EQ(run("Det[c] - Det[a]*Det[b];"), "number 0");
      }
      clear_arrays();
      leave_to_the_rationals();
      clear_variables_and_polynomial_names();
    }
}

// Ctrl-C while the images run at 8 threads, GF(49) (tables) and
// GF(32003^2) (codes): the level opens within a second, "&_p" gives the
// value of one thread, "&@" unwinds with no node lost.
TEST_F(RelationFieldDetThreads, AnInterruptAmongTheImagesResumesOrAbandons) {
  struct Case {
    std::int32_t p;
    std::vector<std::uint32_t> f;  // f[0] + f[1] t + t^2
    std::int32_t side;
  };
  std::mt19937_64 g(test_seed() + 4);
  for (const Case& c : {Case{7, {4, 0}, 90}, Case{32003, {1, 0}, 70}}) {
    SCOPED_TRACE("p " + std::to_string(c.p));
    ModulusScope mod(c.p);
    // Entries of degree 2 in x (variable 0) with coefficients c0 + c1 t
    // (t variable 1), terms by decreasing exponents.
    std::vector<lagrange::Flat<std::uint32_t>> a(static_cast<std::size_t>(c.side * c.side));
    for (auto& e : a)
      for (std::int32_t x = 2; x >= 0; --x)
        for (std::int32_t t = 1; t >= 0; --t) {
          const std::int32_t exps[] = {x, t};
          const auto r = static_cast<std::uint32_t>(g() % static_cast<std::uint64_t>(c.p));
          if (r != 0) e.push(exps, 2, r);
        }
    const auto det_text = [&] {
      lagrange::Flat<std::uint32_t> out;
      EXPECT_TRUE(lagrange::relation_field_det(a, c.side, 2, c.f, out));
      std::string s;
      for (std::size_t k = 0; k < out.c.size(); ++k)
        s += std::to_string(out.exp(k)[0]) + "," + std::to_string(out.exp(k)[1]) + ":" +
             std::to_string(out.c[k]) + " ";
      return s;
    };
    const std::string want = [&] {
      Threads one(1);
      return det_text();
    }();
    Threads pool(8);
    expect_interrupt_rounds({5, 40}, det_text, want);
  }
}

}  // namespace
}  // namespace tavrin::test

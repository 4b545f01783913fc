// The sparse Lagrange determinant against sparse elimination on random sparse
// polynomial matrices over Z and two primes, and a table of the edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "numbers/primes.h"
#include "poly/poly_repr.h"
#include "toplevel/start_tables.h"
#include "toplevel/state.h"
#include "arrays/sparse_store.h"
#include "matrix/matrix_support.h"
#include "det/det_support.h"
#include "det/int_determ.h"
#include "det/lagrange.h"
#include "det/lagrange_impl.h"
#include "det/router.h"
#include "det/sparse_gauss.h"
#include "support/bigref.h"
#include "support/data_tables.h"
#include "support/modulus_scope.h"
#include "support/node_accounting.h"
#include "support/output_capture.h"
#include "support/relation_scope.h"
#include "support/value_form.h"

namespace tavrin::test {
namespace {

class SparseLagrange : public WorkAreaTest {
 protected:
  SparseLagrange() : WorkAreaTest(5) {}
  PolyVars vars_{"x", "y", "z"};
};

// The method on a copy of a (checked unchanged); nullopt: declined.
std::optional<Value> sparse_lag(const Mat& a, poly fct = nullptr, std::int32_t power = 1,
                                std::string* out = nullptr) {
  sparseptr sp = to_sparse(a);
  Value d = Value::number(BigRef(1));
  bool done = false;
  const std::string text = output_of(
      [&] { done = sparse_lagrange(&sp, d.cell(), a.rows, fct, -1, -1, power, true, 0); });
  if (out != nullptr) *out = text;
  EXPECT_TRUE(same_mat(from_sparse(sp, a.rows, a.rows), a));
  free_sparse(&sp, a.rows, true);
  return done ? std::optional<Value>(std::move(d)) : std::nullopt;
}

TEST_F(SparseLagrange, AgreesWithSparseElimination) {
  static const char* monos[] = {"x", "x^2", "y", "x*y", "y^2", "z", "x*z", "y*z", "z^2"};
  std::mt19937_64 g(50);
  for (std::int64_t p : {0LL, 32003LL, 2147483629LL}) {
    std::optional<ModulusScope> mod;
    if (p > 0) mod.emplace(std::int32_t(p));
    NodeBalance balance;
    for (int trial = 0; trial < 4; ++trial) {
      const auto n = std::int32_t(8 + g() % 13), nv = std::int32_t(2 + g() % 2);
      auto coef = [&] { return p > 0 ? (long long)(g() % p) : (long long)(g() % 19) - 9; };
      // Values in normal form: a constant is a number, never a polynomial
      // without variables (elimination would take such a zero for a pivot).
      auto entry = [&] {
        const long long c0 = coef();
        if (g() % 2) return Value::number(BigRef(c0));
        const long long c1 = coef();
        const char* mono = monos[g() % (nv == 2 ? 5 : 9)];
        if (c1 == 0) return Value::number(BigRef(c0));
        return Value::ratfun("(" + std::to_string(c0) + ") + (" + std::to_string(c1) + ")*" + mono);
      };
      Mat a(n, n);  // 3 entries a row, the diagonal among them (the last trial: half full)
      for (std::int32_t i = 0; i < n; ++i) {
        a.at(i, i) = entry();
        for (int k = 0; k < (trial == 3 ? n / 2 : 2); ++k) a.at(i, std::int32_t(g() % n)) = entry();
      }
      sparseptr sp = to_sparse(a);
      Value want;
      sparse_gauss_elim(&sp, want.cell(), n, 3, true);
      EXPECT_TRUE(quoly_equal(*sparse_lag(a), want)) << p << " n " << n << " vars " << nv;
      if (trial > 1 || p == 2147483629LL) continue;
      // Planted powers through the router's Lagrange route: three copies of
      // a give det(a)^3; a in x^2, y^2, z^2 gives det(a) there; both are
      // returned as det(a).
      Mat b(3 * n, 3 * n), c(n, n);
      for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t j = 0; j < n; ++j) {
          if (a.get(i, j) == nullptr) continue;
          for (std::int32_t r = 0; r < 3; ++r) b.at(r * n + i, r * n + j) = copy_of(a.get(i, j));
          std::string t = value_text(a.at(i, j));
          for (const char* var : {"x", "y", "z"})
            for (std::size_t at = t.find(var); at != std::string::npos; at = t.find(var, at + 4))
              t.replace(at, 1, std::string("(") + var + "^2)");
          c.at(i, j) = a.get(i, j)->numb ? copy_of(a.get(i, j)) : Value::ratfun(t);
        }
      auto routed = [](const Mat& x, std::int32_t power) {
        ScopedValue<std::int32_t> lagrange_route(rat_det_method_cut, 1), no_cut(detcutoff, -1);
        sparseptr sp = to_sparse(x);
        Value d = Value::number(BigRef(1));
        mat_invert(nullptr, nullptr, x.rows, d.cell(), &sp, nullptr, -1, -1, power, 0, {});
        free_sparse(&sp, x.rows, true);
        return d;
      };
      EXPECT_TRUE(quoly_equal(routed(b, 3), want)) << p << " cube, side " << n;
      EXPECT_TRUE(quoly_equal(routed(c, -2), want)) << p << " in squares, side " << n;
    }
  }
}

TEST_F(SparseLagrange, ZeroPivotsModuloASmallPrime) {
  // Modulo 101 a pivot of the recorded elimination order is 0 at about one
  // point in ten: those points go to the elimination that pivots by value.
  ModulusScope mod(101);
  NodeBalance balance;
  std::mt19937_64 g(test_seed());
  for (int trial = 0; trial < test_iterations(6); ++trial) {
    const auto n = std::int32_t(6 + g() % 8);
    Mat a(n, n);
    auto entry = [&] {
      const char* monos[] = {"x", "y", "x*y"};
      return Value::ratfun(std::to_string(g() % 101) + " + " + std::to_string(1 + g() % 100) + "*" +
                           monos[g() % 3]);
    };
    for (std::int32_t i = 0; i < n; ++i) {
      a.at(i, i) = entry();
      for (int k = 0; k < 2; ++k) a.at(i, std::int32_t(g() % n)) = entry();
    }
    sparseptr sp = to_sparse(a);
    Value want;
    sparse_gauss_elim(&sp, want.cell(), n, 3, true);
    const auto got = sparse_lag(a);
    ASSERT_TRUE(got.has_value()) << n;
    EXPECT_EQ(value_text(*got), value_text(want)) << n;
  }
}

TEST_F(SparseLagrange, KnownAnswers) {
  NodeBalance balance;
  sparseptr none = nullptr;
  Value d;
  EXPECT_EQ(output_of([&] {
              EXPECT_FALSE(sparse_lagrange(&none, d.cell(), 65536, nullptr, -1, -1, 1, true, 0));
            }),
            "Warning. Too many columns (> 65535) for sparse LaGrange method.\n");
  Mat v(4, 4);  // Vandermonde in x + i y: 12 y^6
  for (std::int32_t i = 0; i < 4; ++i)
    for (std::int32_t j = 0; j < 4; ++j)
      v.at(i, j) = Value::ratfun("(x + " + std::to_string(i + 1) + "*y)^" + std::to_string(j));
  EXPECT_EQ(value_text(*sparse_lag(v)), value_text(Value::ratfun("12*y^6")));
  {  // bounds 0 for x (raised to 1) and 6 for y given
    sparseptr sp = to_sparse(v);
    Value d = Value::number(BigRef(1));
    EXPECT_TRUE(sparse_lagrange(&sp, d.cell(), 4, nullptr, 0, 6, -1, true, 0));
    EXPECT_EQ(value_text(d), value_text(Value::ratfun("12*y^6")));
    free_sparse(&sp, 4, true);
  }
  Poly two("2"), bad("x + 7");
  EXPECT_TRUE(quoly_equal(*sparse_lag(v, two), Value::ratfun("6*y^6")));
  std::string out;
  sparse_lag(v, bad, 1, &out);
  EXPECT_TRUE(reports(out, 305)) << out;
  ScopedValue<bool> talk(verbose, true);  // a power argument: declined, 6 says why
  EXPECT_FALSE(sparse_lag(v, nullptr, 6, &out).has_value());
  EXPECT_EQ(out, "Specified power must be odd or power of 2. LaGrange method abandoned.\n");
}

// The points of a variable must lie at least 2 apart: the Vandermonde in
// x + i y with the bound 6 for y needs 7 points, which modulo 17 fit and
// modulo 13 do not (the method says so and another answers). Either way the
// determinant is 12 y^6 reduced.
TEST_F(SparseLagrange, PointWidthOnBothSidesOfTheModulus) {
  for (const std::int32_t q : {13, 17}) {
    ModulusScope mod(q);
    NodeBalance balance;
    Mat v(4, 4);
    for (std::int32_t i = 0; i < 4; ++i)
      for (std::int32_t j = 0; j < 4; ++j)
        v.at(i, j) = Value::ratfun("(x + " + std::to_string(i + 1) + "*y)^" + std::to_string(j));
    const ScopedValue<bool> talk(verbose, true);
    sparseptr sp = to_sparse(v);
    Value d = Value::number(BigRef(1));
    bool done = false;
    const std::string out =
        output_of([&] { done = sparse_lagrange(&sp, d.cell(), 4, nullptr, 0, 6, -1, true, 0); });
    free_sparse(&sp, 4, true);
    EXPECT_EQ(out.find(" degree 6 is too large for this modulus.") != std::string::npos, q == 13)
        << out;
    EXPECT_TRUE(done || q == 13);
    if (done) {
      EXPECT_TRUE(quoly_equal(d, Value::ratfun(std::to_string(12 % q) + "*y^6"))) << q;
    }
  }
}

// Planted determinants g^p (L·D·U with unit triangular L and U, D holding p
// copies of g, then a simultaneous permutation of rows and columns) through
// the router's Lagrange route: the answer is g, for an even p the one of the
// two roots whose leading coefficient is positive (Z) or a square (modulo a
// prime); times x + 2 the determinant is no power and the route reports so.
TEST_F(SparseLagrange, PlantedPowersThroughTheRouter) {
  ScopedValue<std::int32_t> lagrange_route(rat_det_method_cut, 1), no_cut(detcutoff, -1);
  std::mt19937_64 g(60);
  auto value_of = [&](const RefPoly& r) {
    if (r.is_zero()) return Value::number(BigRef(0));
    if (r.terms().size() == 1 && r.terms().begin()->first == RefPoly::Exps(3, 0))
      return Value::number(r.terms().begin()->second);
    return Value::ratfun(r.to_string(vars_.names()));
  };
  struct Case {
    std::int64_t q;  // 0: the integers
    std::int32_t p;
  };
  for (const Case c : {Case{0, 2}, Case{0, 3}, Case{0, 4}, Case{0, 6}, Case{7, 2}, Case{11, 3},
                       Case{32003, 2}, Case{32003, 4}, Case{32003, 6}}) {
    std::optional<ModulusScope> mod;
    if (c.q > 0) mod.emplace(std::int32_t(c.q));
    auto in_ring = [&](const RefPoly& r) { return c.q > 0 ? r.reduced_mod(BigRef(c.q)) : r; };
    NodeBalance balance;
    for (int trial = 0; trial < test_iterations(3); ++trial) {
      const auto n = std::int32_t(c.p + 2 + g() % 5);  // above the expansion by minors
      RefPoly root;
      while (root.is_zero())
        root = in_ring(random_refpoly(g, 3, 3, 2, 1) - RefPoly::variable(3, 2));
      auto run = [&](bool planted_power) {
        std::vector<std::int32_t> perm(std::size_t(n), 0);
        for (std::int32_t i = 0; i < n; ++i) perm[std::size_t(i)] = i;
        std::shuffle(perm.begin(), perm.end(), g);
        Mat l(n, n), d(n, n), u(n, n);
        for (std::int32_t i = 0; i < n; ++i) {
          l.at(i, i) = Value::number(BigRef(1));
          u.at(i, i) = Value::number(BigRef(1));
          d.at(i, i) = i < c.p ? value_of(root) : Value::number(BigRef(1));
          for (std::int32_t k = 0; k < 2; ++k) {
            const auto j = std::int32_t(g() % n);
            const std::string e = std::to_string(1 + g() % 3) + (g() % 2 ? "*x" : "");
            if (j < i) l.at(i, j) = value_of(in_ring(parse_ref(e, vars_.names())));
            if (j > i) u.at(i, j) = value_of(in_ring(parse_ref(e, vars_.names())));
          }
        }
        if (!planted_power) d.at(n - 1, n - 1) = Value::ratfun("x + 2");
        const Mat ldu = schoolbook(schoolbook(l, d), u);
        Mat a(n, n);
        for (std::int32_t i = 0; i < n; ++i)
          for (std::int32_t j = 0; j < n; ++j)
            if (ldu.get(i, j) != nullptr && !quoly_iszero(ldu.get(i, j)))
              a.at(perm[std::size_t(i)], perm[std::size_t(j)]) = copy_of(ldu.get(i, j));
        sparseptr sp = to_sparse(a);
        Value det = Value::number(BigRef(1));
        bool unwound = false;

        const std::string out = output_of(
            [&] { mat_invert(nullptr, nullptr, n, det.cell(), &sp, nullptr, -1, -1, c.p, 0, {}); },
            &unwound);
        free_sparse(&sp, n, true);
        return std::make_tuple(std::move(det), out, unwound);
      };
      const std::string what = std::to_string(c.q) + " p " + std::to_string(c.p) + " root " +
                               root.to_string(vars_.names());
      auto [det, out, unwound] = run(true);
      ASSERT_FALSE(unwound) << what << out;
      RefPoly want = root;
      const bool power_check = c.q == 0 || c.p % 2 == 1 || (c.p & (c.p - 1)) == 0;
      if (!power_check) {
        want = RefPoly::constant(3, 1);
        for (std::int32_t k = 0; k < c.p; ++k) want = in_ring(want * root);
        EXPECT_TRUE(out.find("modulus mod 4 must equal 3") != std::string::npos) << what << out;
      } else if (c.p % 2 == 0) {
        const BigRef lead = root.terms().rbegin()->second;
        bool minus = c.q == 0 && lead < BigRef(0);
        if (c.q > 0) {  // Euler's criterion
          std::int64_t b = lead.to_int64(), e = (c.q - 1) / 2, r = 1;
          for (; e > 0; e >>= 1, b = b * b % c.q)
            if (e & 1) r = r * b % c.q;
          minus = r != 1;
        }
        if (minus) want = in_ring(-root);
      }
      EXPECT_TRUE(quoly_equal(det, value_of(want))) << what << " gave " << value_text(det);
      if (!power_check) continue;
      auto [no_det, no_out, no_unwound] = run(false);
      EXPECT_TRUE(no_unwound && reports(no_out, 343)) << what << no_out;
    }
  }
}

TEST_F(SparseLagrange, DegreeBoundsAndPrimeTables) {
  using R = degree_row;
  EXPECT_EQ(compute_degree_1({R{{0, 0}, {1, 0}}, R{{0, 0}, {1, 0}}}, 2), 0);  // constants
  EXPECT_EQ(compute_degree_1({R{{0, 1}, {1, 0}}, R{{0, 0}, {1, 1}}}, 2), 2);  // [x 1; 1 x]
  EXPECT_EQ(compute_degree_1({R{{0, 1}}, R{{1, 2}}, R{{2, 3}}}, 3), 6);       // diagonal
  // Row 2 is left with entries only in the eliminated column 1.
  EXPECT_EQ(compute_degree_1({R{{0, 1}}, R{{0, 1}}, R{{1, 1}, {2, 1}}}, 3), 2);
  NodeBalance balance;
  ScopedValue<bool> talk(verbose, true);
  // Upper bidiagonal, 1 + x then 2, 3, ..., m on the diagonal: det = (1 + x) m!.
  for (const auto& [m, first] : {std::pair{60, big_prime[1]}, std::pair{250, lrgpme[1]}}) {
    Mat a(m, m);
    for (std::int32_t i = 0; i < m; ++i) {
      a.at(i, i) = i == 0 ? Value::ratfun("1 + x") : Value::number(BigRef(i + 1));
      if (i + 1 < m) a.at(i, i + 1) = Value::number(BigRef(1));
    }
    std::string out;
    ASSERT_TRUE(sparse_lag(a, nullptr, 1, &out).has_value());
    EXPECT_NE(out.find("sparse LaGrange interpolation over Z, rows " + std::to_string(m)),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("modulus " + std::to_string(first) + ":"), std::string::npos) << out;
  }
  // Exactly three primes: the symmetric residue of 10^30 + 1 modulo their product.
  Mat a(2, 2);
  a.at(0, 0) = Value::ratfun("x + 1000000000000000");
  a.at(1, 1) = Value::ratfun("1000000000000000*y + 1");
  a.at(0, 1) = Value::number(BigRef(1));
  sparseptr sp = to_sparse(a);
  Value d = Value::number(BigRef(1));
  const std::string out = output_of(
      [&] { EXPECT_TRUE(sparse_rat_poly_determ(sp, 2, d.cell(), nullptr, -1, -1, -1, 3)); });
  free_sparse(&sp, 2, true);
  EXPECT_NE(out.find("sparse S LaGrange interpolation over Z, rows 2"), std::string::npos) << out;
  EXPECT_EQ(lagrange_last.primes, 3);
  // The product (about 7.6e13) is below 10^15: every coefficient but that of
  // x is a residue of at most 14 digits.
  const std::string text = value_text(d);
  EXPECT_NE(text.find("*x*y + x "), std::string::npos) << text;
  EXPECT_EQ(text.find("000000000000000"), std::string::npos) << text;
  // Numbers only, modulo 7: det = 58 = 2, divided by the factor 2.
  ModulusScope mod(7);
  Mat c(3, 3);
  const int cells[3][3] = {{1, 2, 0}, {0, 3, 4}, {5, 0, 6}};
  for (std::int32_t i = 0; i < 3; ++i)
    for (std::int32_t j = 0; j < 3; ++j)
      if (cells[i][j] != 0) c.at(i, j) = Value::number(BigRef(cells[i][j]));
  Poly two("2");
  EXPECT_EQ(value_text(*sparse_lag(c, two)), "number 1");
}

// GF(256) with x^2 + x and y^2 + y: the answer is multilinear and takes, at
// each of the four points of {0, 1}^2, the determinant of the matrix there
// (by elimination on residues).
TEST_F(SparseLagrange, CharacteristicTwoAtZeroAndOne) {
  ModulusScope mod(256);
  RelationScope rx(vars_.level(1), make_poly("x^2 + x"), 2),
      ry(vars_.level(2), make_poly("y^2 + y"), 2);
  ScopedValue<bool> two(char2_degs1, true);
  std::mt19937_64 g(256);
  for (int trial = 0; trial < 3; ++trial) {
    const auto n = std::int32_t(6 + g() % 5);
    std::vector<std::array<std::uint32_t, 4>> c(std::size_t(n * n));  // 1, x, y, x*y
    Mat a(n, n);
    for (std::int32_t i = 0; i < n; ++i)
      for (std::int32_t j : {i, std::int32_t(g() % n), std::int32_t(g() % n)}) {
        auto& k = c[std::size_t(i * n + j)];
        std::string text;
        for (int t = 0; t < 4; ++t) {
          k[t] = g() % 3 == 0 ? 0 : std::uint32_t(1 + g() % 255);
          if (k[t] != 0)
            text += " + " + std::to_string(k[t]) +
                    (t == 0   ? ""
                     : t == 1 ? "*x"
                     : t == 2 ? "*y"
                              : "*x*y");
        }
        if (k[1] == 0 && k[2] == 0 && k[3] == 0)
          a.at(i, j) = Value::number(BigRef(k[0]));
        else
          a.at(i, j) = Value::ratfun(text.substr(3));
      }
    const auto d = sparse_lag(a);
    ASSERT_TRUE(d.has_value());
    std::vector<std::pair<std::array<std::int32_t, 3>, std::uint32_t>> terms;
    lagrange::read_entry(d->get(), 3, [&](const std::int32_t* e, imptr v) {
      EXPECT_TRUE(e[0] <= 1 && e[1] <= 1 && e[2] == 0);
      terms.push_back({{e[0], e[1], e[2]}, std::uint32_t(v->lint)});
    });
    for (std::uint32_t x0 : {0u, 1u})
      for (std::uint32_t y0 : {0u, 1u}) {
        Mat b(n, n);
        for (std::int32_t i = 0; i < n; ++i)
          for (std::int32_t j = 0; j < n; ++j) {
            const auto& k = c[std::size_t(i * n + j)];
            const std::uint32_t v =
                k[0] ^ (x0 ? k[1] : 0) ^ (y0 ? k[2] : 0) ^ (x0 && y0 ? k[3] : 0);
            if (v != 0) b.at(i, j) = Value::number(BigRef(v));
          }
        sparseptr sp = to_sparse(b);
        Value want = Value::number(BigRef(1));
        sparse_mod_int_determ(want.cell(), &sp, n, true, false);
        std::uint32_t got = 0;
        for (const auto& [e, v] : terms)
          if ((e[0] == 0 || x0) && (e[1] == 0 || y0)) got ^= v;
        EXPECT_EQ(got, std::uint32_t(want.get()->ncoef->lint)) << trial << " at " << x0 << y0;
      }
  }
}

}  // namespace
}  // namespace tavrin::test

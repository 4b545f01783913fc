// The images of the matrix routes on the thread pool: at 1, 2, 3 and 8
// threads every route gives the same value, on both sides of the size from
// which its images run on the pool, and that value is checked against an
// independent fact (a planted determinant, the recurrence's characteristic
// polynomial, Gauss-Bareiss, A adj(A) = det(A) I). An interrupt raised
// while the images run opens one level; "&_p" finishes with the same value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/jumps.h"
#include "core/mode_guard.h"
#include "core/thread_pool.h"
#include "core/thresholds.h"
#include "numbers/primes.h"
#include "numbers/work_arrays.h"
#include "quoly/quoly_mult.h"
#include "toplevel/start_tables.h"
#include "arrays/det_upcalls.h"
#include "arrays/sparse_store.h"
#include "matrix/divisor_determ.h"
#include "matrix/image_tasks.h"
#include "matrix/int_char_poly.h"
#include "matrix/leverrier.h"
#include "matrix/matrix_support.h"
#include "det/det_support.h"
#include "det/int_determ.h"
#include "det/lagrange.h"
#include "support/bigref.h"
#include "support/data_tables.h"
#include "support/modulus_scope.h"
#include "support/poly_support.h"
#include "support/thread_scope.h"
#include "support/value_form.h"

namespace tavrin::test {
namespace {

int seeded_draws = 0;

class ImageThreads : public WorkAreaTest {
 protected:
  ImageThreads() : WorkAreaTest(1) {}
  // The text of compute() at every thread count, the same at each; with
  // `forced` the pool takes even the smallest batches.
  static std::string at_every_count(const std::function<std::string()>& compute, bool forced,
                                    const std::string& what) {
    ScopedValue<double> cut(threaded_image_steps, forced ? 0.0 : threaded_image_steps);
    std::string first;
    for (int threads : thread_counts) {
      Threads pool(threads);
      seeded_points_state = 1;  // the same points at every count
      const std::string got = compute();
      if (threads == 1) first = got;
      EXPECT_EQ(got, first) << what << " at " << threads << " threads";
    }
    return first;
  }
  PolyVars vars_{"x"};
};

// *out := the square matrix kernel(w, o) leaves in o, w a dense copy of a;
// the text of its cells.
template <class Kernel>
std::string dense_result(const Mat& a, Mat* out, Kernel&& kernel) {
  const std::int32_t n = a.rows;
  auto w = fresh_work(), o = fresh_work();
  Descr f;
  to_dense(a, w.get(), f.get());
  kernel(w.get(), o.get());
  *out = from_dense(o.get(), n, n);
  free_cells(o.get(), n * n);
  free_cells(w.get(), n * n);
  std::string text;
  for (const Value& v : out->cell) text += value_text(v.get()) + ",";
  return text;
}

// L D U with unit triangles of entries in [-9, 9] and a diagonal of
// `bits`-bit values (bits at most 64): long entries, and *det := the
// product of the diagonal.
Table planted(std::mt19937_64& rng, std::int32_t n, int bits, BigRef* det) {
  Table l(n, std::vector<BigRef>(n, BigRef(0))), u = l, a = l;
  std::uniform_int_distribution<std::int64_t> e(-9, 9);
  std::vector<BigRef> d(static_cast<std::size_t>(n));
  *det = 1;
  for (std::int32_t i = 0; i < n; ++i) {
    l[i][i] = u[i][i] = 1;
    for (std::int32_t j = 0; j < i; ++j) l[i][j] = e(rng), u[j][i] = e(rng);
    d[i] = (BigRef::pow2(bits - 1) + BigRef(static_cast<std::int64_t>(rng() >> (65 - bits)))) *
           (i % 2 == 0 ? 1 : -1);
    *det = *det * d[i];
  }
  for (std::int32_t i = 0; i < n; ++i)
    for (std::int32_t j = 0; j < n; ++j)
      for (std::int32_t k = 0; k <= std::min(i, j); ++k)
        a[i][j] = a[i][j] + l[i][k] * d[k] * u[k][j];
  return a;
}

// The determinant by primes alone, and the bound its images started from.
std::pair<BigRef, BigRef> image_det_and_bound(const Table& t) {
  const auto n = static_cast<std::int32_t>(t.size());
  ScopedValue<bool> images_only(images::divisor_route_enabled, false);
  auto w = fresh_work();
  Descr f;
  to_dense(to_mat(t), w.get(), f.get());
  Value d = Value::number(0), bound = Value::number(-1);
  int_determ(d.cell(), nullptr, w.get(), n, bound.cell());
  free_cells(w.get(), n * n);
  return {number_value(d->ncoef), number_value(bound->ncoef)};
}

BigRef image_det(const Table& t) { return image_det_and_bound(t).first; }

// Sides 3 and 12 stay below the cut-off, 40 (about 150 primes) passes it.
TEST_F(ImageThreads, IntegerDeterminantsByPrimes) {
  std::mt19937_64 rng(test_seed() + 301);
  for (std::int32_t n : {3, 12, 40}) {
    BigRef det;
    const Table a = planted(rng, n, 60, &det);
    for (bool forced : {false, true}) {
      const std::string got =
          at_every_count([&] { return image_det(a).to_decimal(); }, forced, "det");
      EXPECT_EQ(got, det.to_decimal()) << n;
    }
  }
}

// The bound the determinant's images start from, read from the cells in
// chunks of columns (on the pool when forced, at side 40 below the
// cut-off when not): the same at every count, and above twice |det| for a
// planted determinant; a matrix with zero entries and a column of zeros
// (determinant 0) too.
TEST_F(ImageThreads, DeterminantBoundsFromTheCells) {
  std::mt19937_64 rng(test_seed() + 308);
  for (std::int32_t n : {7, 40}) {
    BigRef det;
    Table a = planted(rng, n, 64, &det);
    Table holed = a;
    for (std::int32_t i = 0; i < n; ++i) holed[i][(i * 5) % n] = holed[i][n / 2] = 0;
    for (bool forced : {false, true}) {
      const auto bound = [](const Table& t) {
        const auto [d, pd] = image_det_and_bound(t);
        return pd.to_decimal() + " " + d.to_decimal();
      };
      const std::string got = at_every_count([&] { return bound(a); }, forced, "bound");
      const BigRef pd = BigRef::from_decimal(got.substr(0, got.find(' ')));
      EXPECT_EQ(got.substr(got.find(' ') + 1), det.to_decimal()) << n;
      EXPECT_TRUE(det * BigRef(2) < pd && -(det * BigRef(2)) < pd) << n;
      const std::string zero = at_every_count([&] { return bound(holed); }, forced, "holed");
      EXPECT_EQ(zero.substr(zero.find(' ') + 1), "0") << n;
    }
  }
}

// Against the Leverrier-Faddeev recurrence; side 6 below the cut-off, 28
// with 50-bit entries past it.
TEST_F(ImageThreads, CharacteristicPolynomialsByPrimes) {
  std::mt19937_64 rng(test_seed() + 302);
  for (std::int32_t n : {6, 28}) {
    Mat m(n, n);
    for (auto& c : m.cell)
      c = Value::number(BigRef(static_cast<std::int64_t>(rng() >> 14)) - BigRef::pow2(49));
    sparseptr sp = to_sparse(m);
    Value recurrence;
    leverrier_chpoly(recurrence.cell(), sp, n);
    for (bool forced : {false, true}) {
      const std::string got = at_every_count(
          [&] {
            Value images;
            EXPECT_TRUE(int_char_poly_sparse(sp, n, images.cell()));
            return value_text(images.get());
          },
          forced, "chpoly");
      EXPECT_EQ(got, value_text(recurrence.get())) << n;
    }
    free_sparse(&sp, n, true);
  }
}

// A random n x n matrix of polynomials in x of degree `deg` (residues
// modulo p, or [-9, 9] over the integers).
Mat poly_mat(std::mt19937_64& rng, std::int32_t n, int deg, std::int64_t p) {
  Mat a(n, n);
  for (auto& c : a.cell) {
    std::string s;
    for (int e = 0; e <= deg; ++e) {
      const std::int64_t k = p > 0
                                 ? static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(p))
                                 : static_cast<std::int64_t>(rng() % 19) - 9;
      s += (e == 0 ? "" : " + ") + ("(" + std::to_string(k) + ")*x^" + std::to_string(e));
    }
    c = Value::ratfun(s);
  }
  return a;
}

// The sparse driver on a sparse copy of a (checked unchanged).
std::string sparse_interpolated(const Mat& a) {
  sparseptr sp = to_sparse(a);
  Value d = Value::number(BigRef(1));
  EXPECT_TRUE(sparse_lagrange(&sp, d.cell(), a.rows, nullptr, -1, -1, 1, true, 0));
  EXPECT_TRUE(same_mat(from_sparse(sp, a.rows, a.rows), a));
  free_sparse(&sp, a.rows, true);
  return value_text(d.get());
}

std::string interpolated(const Mat& a, bool modular) {
  bool done = false;
  const Value d = on_dense_copy(a, [&](workptr w, std::int32_t m, Value& det) {
    done = modular ? mod_poly_determ(w, 1, m, det.cell(), false, nullptr, -1)
                   : rat_poly_determ(w, 1, m, det.cell(), false, nullptr, -1);
  });
  EXPECT_TRUE(done);
  return value_text(d.get());
}

// The evaluation points of the last variable, dense and sparse: modulo
// 32003 and over the integers (each prime's images), against Gauss-Bareiss; side 5 below the
// cut-off, 32 of degree 4 (129 points) past it.
TEST_F(ImageThreads, InterpolatedDeterminantsByPoints) {
  std::mt19937_64 rng(test_seed() + 303);
  for (std::int64_t p : {std::int64_t{32003}, std::int64_t{0}}) {
    std::optional<ModulusScope> mod;
    if (p > 0) mod.emplace(static_cast<std::int32_t>(p));
    for (std::int32_t n : {5, 32}) {
      if (p == 0 && n > 20) n = 20;
      const Mat a = poly_mat(rng, n, 4, p);
      const std::string want = value_text(bareiss(a).get());
      for (bool forced : {false, true}) {
        EXPECT_EQ(at_every_count([&] { return interpolated(a, p > 0); }, forced, "lagrange"), want)
            << p << " " << n;
        EXPECT_EQ(at_every_count([&] { return sparse_interpolated(a); }, forced, "sparse"), want)
            << p << " " << n;
      }
    }
  }
}

// The points run four to a task, the matrices of a task's points evaluated
// in one sweep: point counts from 2 (fewer than a task takes) through 12,
// every remainder modulo four, each last task short or full; modulo 32003
// and over the integers, against Gauss-Bareiss at every count.
TEST_F(ImageThreads, DeterminantsAtEveryBlockOfPoints) {
  std::mt19937_64 rng(test_seed() + 305);
  struct Shape {
    std::int32_t n;
    int deg;
  };
  // Points: the degree bound n * deg plus one (two for a bound of zero).
  const Shape shapes[] = {{1, 0}, {1, 2}, {1, 3}, {1, 4}, {2, 2}, {3, 2},
                          {2, 4}, {4, 2}, {3, 3}, {5, 2}, {2, 5}, {11, 1}};
  for (std::int64_t p : {std::int64_t{32003}, std::int64_t{0}}) {
    std::optional<ModulusScope> mod;
    if (p > 0) mod.emplace(static_cast<std::int32_t>(p));
    for (const Shape& s : shapes) {
      const Mat a = poly_mat(rng, s.n, s.deg, p);
      const std::string want = value_text(bareiss(a).get());
      for (bool forced : {false, true})
        EXPECT_EQ(at_every_count([&] { return interpolated(a, p > 0); }, forced, "block"), want)
            << p << " " << s.n << " " << s.deg;
    }
  }
}

// L D U with L and U unit triangular (entries in [-2, 2]) and D diagonal of
// polynomials in x of degree 4 (coefficients in [-9, 9], D_0's leading one
// `lead`): the matrix, and the text of its determinant D_0 ... D_{n-1}.
std::pair<Mat, std::string> planted_in_x(std::mt19937_64& rng, std::int32_t n, std::int64_t lead) {
  const auto m = static_cast<std::size_t>(n);
  std::vector<std::vector<std::int64_t>> l(m, std::vector<std::int64_t>(m, 0)), u = l, d;
  std::string det;
  for (std::size_t k = 0; k < m; ++k) {
    l[k][k] = u[k][k] = 1;
    for (std::size_t j = 0; j < k; ++j)
      l[k][j] = static_cast<std::int64_t>(rng() % 5) - 2,
      u[j][k] = static_cast<std::int64_t>(rng() % 5) - 2;
    d.emplace_back(5);
    for (auto& c : d.back()) c = static_cast<std::int64_t>(rng() % 19) - 9;
    d.back()[4] = k == 0 ? lead : 1 + static_cast<std::int64_t>(rng() % 9);
    std::string f = "0";
    for (int e = 0; e <= 4; ++e) f += " + (" + std::to_string(d[k][e]) + ")*x^" + std::to_string(e);
    det += (k == 0 ? "(" : "*(") + f + ")";
  }
  Mat a(n, n);
  for (std::size_t i = 0; i < m; ++i)
    for (std::size_t j = 0; j < m; ++j) {
      std::string s = "0";
      for (int e = 0; e <= 4; ++e) {
        std::int64_t c = 0;
        for (std::size_t k = 0; k <= std::min(i, j); ++k) c += l[i][k] * d[k][e] * u[k][j];
        s += " + (" + std::to_string(c) + ")*x^" + std::to_string(e);
      }
      a.at(static_cast<std::int32_t>(i), static_cast<std::int32_t>(j)) = Value::ratfun(s);
    }
  return {std::move(a), det};
}

// Side 64 of degree 4: 257 points, past the count from which one slot is
// interpolated without its basis, the cells read and planned by blocks.
// Modulo 32003 and over the integers (by the primes until one changes
// nothing, and by the proven bound, whose first prime divides D_0's leading
// coefficient: that prime's image is made from its own reduced matrix, the
// others' on the plan they share): the planted determinant at every count.
TEST_F(ImageThreads, PlantedDeterminantsOfManyPoints) {
  std::mt19937_64 rng(test_seed() + 307);
  for (std::int64_t p : {std::int64_t{32003}, std::int64_t{0}}) {
    std::optional<ModulusScope> mod;
    if (p > 0) mod.emplace(static_cast<std::int32_t>(p));
    const std::int64_t lead = p > 0 ? 7 : static_cast<std::int64_t>(word_prime(0, 1u << 24));
    const auto planted = planted_in_x(rng, 64, lead);
    const Mat& a = planted.first;
    const std::string want = value_text(Value::ratfun(planted.second).get());
    for (bool forced : {false, true}) {
      EXPECT_EQ(at_every_count([&] { return interpolated(a, p > 0); }, forced, "planted"), want)
          << p;
      if (p > 0) continue;
      const std::string proven = at_every_count(
          [&] {
            const Value d = on_dense_copy(a, [&](workptr w, std::int32_t m, Value& v) {
              EXPECT_TRUE(rat_poly_interpolated(w, m, v.cell()));
            });
            return value_text(d.get());
          },
          forced, "proven");
      EXPECT_EQ(proven, want);
    }
  }
}

// The adjugate by images, the lifting held off: A adj(A) = det(A) I; side
// 6 below the cut-off, 44 past it.
TEST_F(ImageThreads, AdjugatesByPrimes) {
  ScopedValue<std::int32_t> images_only(inverse_lift_side, INT32_MAX);
  std::mt19937_64 rng(test_seed() + 304);
  for (std::int32_t n : {6, 44}) {
    BigRef det;
    const Table t = planted(rng, n, 20, &det);
    const Mat a = to_mat(t);
    Mat adj;
    const std::string got = at_every_count(
        [&] {
          return dense_result(a, &adj, [&](workptr w, workptr o) {
            Value d = Value::number(det), bound = Value::number(BigRef::pow2(40 * n + 64));
            EXPECT_TRUE(mod_matrix_inv(w, o, false, n, d.cell(), bound.cell(), nullptr, false));
          });
        },
        false, "adjugate");
    Mat scaled(n, n);
    for (std::int32_t i = 0; i < n; ++i) scaled.at(i, i) = Value::number(det);
    EXPECT_TRUE(same_mat(schoolbook(a, adj), scaled)) << n;
  }
}

// The inverse of a matrix of integer polynomials by its grid of points:
// A A^-1 = I, at every count, with the pool forced and not. The entries'
// terms, dense in the grid, do not fit in their images' rooms.
TEST_F(ImageThreads, InterpolatedInversesByPoints) {
  std::mt19937_64 rng(test_seed() + 305);
  std::int64_t spilled = 0;
  for (std::int32_t n : {2, 5}) {
    const Mat a = poly_mat(rng, n, 1, 0);
    Mat inverse;
    for (bool forced : {false, true})
      at_every_count(
          [&] {
            return dense_result(a, &inverse, [n, &spilled](workptr w, workptr o) {
              EXPECT_TRUE(rat_poly_inverse(w, o, n, {}));
              spilled += inverse_spilled_entries;
            });
          },
          forced, "inverse");
    Mat id(n, n);
    for (std::int32_t i = 0; i < n; ++i) id.at(i, i) = Value::number(1);
    EXPECT_TRUE(same_mat(schoolbook(a, inverse), id)) << n;
  }
  EXPECT_GT(spilled, 0);
}

// The nested level is a hook that counts itself and returns, as "&_p".
int levels_opened = 0;
void fake_level() { ++levels_opened; }

// An interrupt raised with the first point drawn: the tasks stop, one level
// opens on the caller once none runs, and the images run again.
TEST_F(ImageThreads, AnInterruptDuringTheImagesOpensOneLevel) {
  ModulusScope mod(32003);
  std::mt19937_64 rng(test_seed() + 306);
  const Mat a = poly_mat(rng, 30, 4, 32003);
  const std::string want = interpolated(a, true);
  ScopedValue<command_level_runner> runner(run_command_level, fake_level);
  ScopedValue<bool> command(command_int, true);
  ScopedValue<double> cut(threaded_image_steps, 0.0);
  for (int threads : {2, 3, 8}) {
    Threads pool(threads);
    levels_opened = 0;
    lagrange_random = [] {
      if (++seeded_draws == 1) interrupt_requested = 1;  // no poll until the images
      return seeded_point();
    };
    seeded_draws = 0;
    testing::internal::CaptureStdout();
    const std::string got = interpolated(a, true);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(levels_opened, 1) << threads;
    EXPECT_EQ(interrupt_requested.load(), 0);
    EXPECT_EQ(got, want) << threads;
  }
}

// ---- Every level of the interpolation on the pool ----------------------------------

class LevelThreads : public MatrixTest {
 protected:
  void SetUp() override {
    MatrixTest::SetUp();
    load_data_tables();
    allocate_work_areas();
    lagrange_random = seeded_point;
  }
  void TearDown() override {
    lagrange_random = rand_integer3;
    MatrixTest::TearDown();
  }
  // The inverses of the test below, for the matrices of the given kinds.
  static void inverses_proven_prime(std::initializer_list<int> kinds);
  // compute() at every thread count, the same text at each, the pool
  // forced to take every batch of two or more images or not.
  static std::string at_every_count(const std::function<std::string()>& compute, bool forced,
                                    const std::string& what) {
    ScopedValue<double> cut(threaded_image_steps, forced ? 0.0 : threaded_image_steps);
    std::string first;
    for (int threads : thread_counts) {
      Threads pool(threads);
      seeded_points_state = 1;
      const std::string got = compute();
      if (threads == 1) first = got;
      EXPECT_EQ(got, first) << what << " at " << threads << " threads";
    }
    return first;
  }
  PolyVars vars_{"x", "y", "z"};
};

// A random n x n matrix in x, y, z: each entry, unless it is left 0 (one
// in `sparse` of them, 0: none), 1 to 4 monomials of total degree <= 2
// with coefficients in [-9, 9] (residues modulo p when p > 0).
Mat xyz_mat(std::mt19937_64& rng, std::int32_t n, std::int64_t p, int sparse) {
  static const char* mons[] = {"1", "x", "y", "z", "x^2", "x*y", "x*z", "y^2", "y*z", "z^2"};
  Mat a(n, n);
  for (std::int32_t r = 0; r < n; ++r)
    for (std::int32_t c = 0; c < n; ++c) {
      if (r != c && sparse > 0 && rng() % static_cast<std::uint64_t>(sparse) != 0) {
        a.at(r, c) = Value::number(0);
        continue;
      }
      std::string s = "0";
      for (std::uint64_t k = 1 + rng() % 4; k > 0; --k) {
        const std::int64_t coef = p > 0 ? static_cast<std::int64_t>(rng() % 97)
                                        : static_cast<std::int64_t>(rng() % 19) - 9;
        s += " + (" + std::to_string(coef) + ")*" + mons[rng() % 10];
      }
      a.at(r, c) = Value::ratfun(s);
    }
  return a;
}

std::string dense_route(const Mat& a, int route) {
  bool done = false;
  const Value d = on_dense_copy(a, [&](workptr w, std::int32_t m, Value& det) {
    switch (route) {
      case 0: done = mod_poly_determ(w, 1, m, det.cell(), false, nullptr, -1); break;
      case 1: done = rat_poly_determ(w, 1, m, det.cell(), false, nullptr, -1); break;
      default: done = rat_poly_interpolated(w, m, det.cell()); break;
    }
  });
  EXPECT_TRUE(done) << route;
  return value_text(d.get());
}

std::string sparse_route(const Mat& a, bool proven) {
  sparseptr sp = to_sparse(a);
  Value d = Value::number(BigRef(1));
  EXPECT_TRUE(proven ? sparse_rat_poly_interpolated(sp, a.rows, d.cell())
                     : sparse_lagrange(&sp, d.cell(), a.rows, nullptr, -1, -1, 1, true, 0));
  EXPECT_TRUE(same_mat(from_sparse(sp, a.rows, a.rows), a));
  free_sparse(&sp, a.rows, true);
  return value_text(d.get());
}

// Three variables: the points of x run as tasks with the levels of y and z
// inside them, and over the integers the proven routes take every prime's
// points of x in one batch. Modulo 32003, over Z by the primes until one
// changes nothing and by the proven bound, dense and sparse (the sparse
// modular route bounds the rest of its points by its first two images):
// against Gauss-Bareiss, on sides 2 and 3 (below the cut-off unless
// forced) and 6 past it.
TEST_F(LevelThreads, MultivariateDeterminantsAtEveryThreadCount) {
  std::mt19937_64 rng(test_seed() + 401);
  for (std::int64_t p : {std::int64_t{32003}, std::int64_t{0}}) {
    std::optional<ModulusScope> mod;
    if (p > 0) mod.emplace(static_cast<std::int32_t>(p));
    for (std::int32_t n : {2, 3, 6}) {
      for (int sparse : {0, 3}) {
        const Mat a = xyz_mat(rng, n, p, sparse);
        // Expansion by minors: the oracle of every route.
        const std::string want = value_text(minors(a).get());
        for (bool forced : {false, true}) {
          const std::string what = std::to_string(p) + " side " + std::to_string(n);
          for (int route : p > 0 ? std::vector<int>{0} : std::vector<int>{1, 2})
            EXPECT_EQ(at_every_count([&] { return dense_route(a, route); }, forced, "dense"), want)
                << what << " route " << route;
          for (bool proven : p > 0 ? std::vector<bool>{false} : std::vector<bool>{false, true})
            EXPECT_EQ(at_every_count([&] { return sparse_route(a, proven); }, forced, "sparse"),
                      want)
                << what << " proven " << proven;
        }
      }
    }
  }
}

// The inverse over Q(x, y, z) by its grid, its entries proven prime to the
// determinant or not: a row times x - y + 2 puts that factor into every
// entry outside one column, a row times 6 a content; a row times
// -(2^70 + 3) a content longer than a word and a determinant of the other
// sign, and without that content a row times -1; a corner entry 2^70 x + 3 y - 5 gives the
// determinant terms longer than a word whose content is 1. Without the proof (the general normal
// form of every entry: the oracle) the same values, at every count, below the cut-off and past it;
// A A^-1 = I. The entries' terms fit in their images' rooms here (sparse in the grid), unlike those
// of the dense entries in x alone above. With the proof the entries of the plain matrices, whose
// contents are 1, are made ready in their tasks; without it none is.
void LevelThreads::inverses_proven_prime(std::initializer_list<int> kinds) {
  std::int64_t spilled = 0, entries = 0;
  for (std::int32_t n : {3, 8})
    for (int kind : kinds) {
      std::mt19937_64 same(test_seed() + 406 + static_cast<std::uint64_t>(n));
      Mat a = xyz_mat(same, n, 0, 0);  // the same matrix for every kind
      const auto times = [&](std::int32_t r, Value f) {
        for (std::int32_t c = 0; c < n; ++c) fast_quoly_mult(a.at(r, c).cell(), f.cell());
      };
      if (kind == 1) {
        times(0, Value::ratfun("x - y + 2"));
        times(1, Value::number(BigRef(6)));
      } else if (kind == 2) {
        times(n - 1, Value::number(BigRef(0) - BigRef::pow2(70) - BigRef(3)));
      } else if (kind == 3) {
        times(n - 1, Value::number(BigRef(-1)));
      } else if (kind == 4) {
        a.at(0, 0) = Value::ratfun("1180591620717411303424*x + 3*y - 5");
      }
      std::string want;
      Mat inverse;
      for (bool proof : {false, true}) {
        ScopedValue<bool> hook(inverse_coprime_proof, proof);
        for (bool forced : {false, true}) {
          const std::string got = at_every_count(
              [&] {
                return dense_result(a, &inverse, [n](workptr w, workptr o) {
                  EXPECT_TRUE(rat_poly_inverse(w, o, n, {}));
                });
              },
              forced, "inverse");
          if (want.empty()) want = got;
          EXPECT_EQ(got, want) << n << " kind " << kind << " proof " << proof;
          if (!proof) {
            EXPECT_EQ(inverse_ready_entries, 0) << n << " kind " << kind;
          } else if (kind == 0 || kind == 4) {
            EXPECT_GT(inverse_ready_entries, 0) << n << " kind " << kind;
          }
          spilled += inverse_spilled_entries;
          entries += std::int64_t{n} * n;
        }
      }
      Mat id(n, n);
      for (std::int32_t i = 0; i < n; ++i) id.at(i, i) = Value::number(1);
      EXPECT_TRUE(same_mat(schoolbook(a, inverse), id)) << n << " kind " << kind;
    }
  EXPECT_LT(spilled, entries);
}

// One kind a test: under the sanitizers on two cores, with other tests
// beside it, each ends well within the time limit.
TEST_F(LevelThreads, InversesProvenPrimeToTheirDeterminants) { inverses_proven_prime({0}); }

TEST_F(LevelThreads, InversesProvenPrimeToAFactorAndAContent) { inverses_proven_prime({1}); }

TEST_F(LevelThreads, InversesProvenPrimeToAContentLongerThanAWord) { inverses_proven_prime({2}); }

TEST_F(LevelThreads, InversesProvenPrimeToTheirDeterminantsOfOtherSigns) {
  inverses_proven_prime({3});
}

TEST_F(LevelThreads, InversesProvenPrimeToDeterminantTermsLongerThanAWord) {
  inverses_proven_prime({4});
}

// A singular matrix (two equal rows) vanishes at every point modulo every
// prime: the third such prime declines, at every count, and the result
// array is left as it was.
TEST_F(LevelThreads, ASingularInverseDeclines) {
  std::mt19937_64 rng(test_seed() + 405);
  Mat a = xyz_mat(rng, 4, 0, 0);
  for (std::int32_t c = 0; c < 4; ++c) a.at(1, c) = copy_of(a.at(0, c).get());
  for (int threads : thread_counts) {
    Threads pool(threads);
    ScopedValue<double> cut(threaded_image_steps, 0.0);
    auto w = fresh_work(), o = fresh_work();
    Descr f;
    to_dense(a, w.get(), f.get());
    EXPECT_FALSE(rat_poly_inverse(w.get(), o.get(), 4, {})) << threads;
    for (std::int32_t k = 0; k < 16; ++k) EXPECT_EQ(o->stash[k], nullptr) << threads;
    free_cells(w.get(), 16);
  }
}

// The random source ends where the loop of points would leave it: the
// points drawn inside the tasks are drawn again on the caller, so the same
// count of draws is made at every thread count.
// The same over the integers by the proven bound, whose primes' images are
// made on the pool and draw their points on the caller in the primes'
// order.
TEST_F(LevelThreads, TheRandomSourceAdvancesAlikeAtEveryCount) {
  std::mt19937_64 rng(test_seed() + 402);
  for (std::int64_t p : {std::int64_t{32003}, std::int64_t{0}}) {
    std::optional<ModulusScope> mod;
    if (p > 0) mod.emplace(static_cast<std::int32_t>(p));
    const Mat a = xyz_mat(rng, 5, p, 0);
    const std::string want = value_text(bareiss(a).get());
    std::vector<std::uint32_t> after;
    ScopedValue<double> cut(threaded_image_steps, 0.0);
    for (int threads : thread_counts) {
      Threads pool(threads);
      seeded_points_state = 1;
      EXPECT_EQ(dense_route(a, p > 0 ? 0 : 2), want) << threads;
      after.push_back(seeded_points_state);
      EXPECT_EQ(after.back(), after.front()) << threads;
    }
  }
}

// An interrupt raised with the first point of x drawn, in the proven route
// over three variables: the tasks stop, one level opens on the caller
// once none runs, the images run again and give the same value.
TEST_F(LevelThreads, AnInterruptAmongTheLevelsOpensOneLevel) {
  std::mt19937_64 rng(test_seed() + 403);
  const Mat a = xyz_mat(rng, 6, 0, 0);
  const std::string want = value_text(bareiss(a).get());
  ScopedValue<command_level_runner> runner(run_command_level, fake_level);
  ScopedValue<bool> command(command_int, true);
  ScopedValue<double> cut(threaded_image_steps, 0.0);
  for (int threads : {2, 3, 8}) {
    Threads pool(threads);
    levels_opened = 0;
    lagrange_random = [] {
      if (++seeded_draws == 1) interrupt_requested = 1;  // no poll until the images
      return seeded_point();
    };
    seeded_draws = 0;
    testing::internal::CaptureStdout();
    const std::string got = dense_route(a, 2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(levels_opened, 1) << threads;
    EXPECT_EQ(interrupt_requested.load(), 0);
    EXPECT_EQ(got, want) << threads;
  }
}

}  // namespace
}  // namespace tavrin::test

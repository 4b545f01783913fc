// Composition modulo a polynomial on the pool's threads: a table of powers
// built there in blocks of rows, and matrix products by strips of columns,
// give what the test's own Horner evaluation and sums give, at 1, 2, 3 and
// 8 threads; one modulus serves several threads at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/mode_guard.h"
#include "core/thread_pool.h"
#include "dense/dense_modular.h"
#include "support/bigref.h"
#include "support/dense_ref.h"
#include "support/thread_scope.h"

namespace tavrin::test {
namespace {

DensePoly to_dense(const Coeffs& a) { return DensePoly(a.begin(), a.end()); }
Coeffs to_coeffs(const DensePoly& a) { return Coeffs(a.begin(), a.end()); }

// g(h) mod f by Horner's rule in the reference arithmetic.
Coeffs composed(const RefField& field, const Coeffs& g, const Coeffs& h, const Coeffs& f) {
  Coeffs r, q;
  for (std::size_t i = g.size(); i-- > 0;) {
    r = ref_add(field, ref_mult(field, r, h), Coeffs{g[i]});
    ref_divmod(field, r, f, &q, &r);
  }
  return r;
}

// Tables of k rows in blocks of ceil(sqrt k): whole blocks (16, 25), a
// short last block (17, 40), one row past a square (26); compositions of
// polynomials longer and shorter than the modulus.
TEST(ComposerThreads, TablesAndProductsOnThePoolGiveTheCompositions) {
  const ScopedValue<std::int32_t> words(threaded_composer_words, 0);
  const ScopedValue<double> products(threaded_composer_products, 0.0);
  std::mt19937_64 rng(test_seed());
  for (const std::int32_t p : {7, 32003, 2147483629}) {
    const RefField field(p);
    for (const std::int64_t n : {40, 130}) {
      Coeffs f = random_coeffs(rng, field, n);
      f.back() = 1;
      const PolyModulus M(to_dense(f), p);
      const Coeffs h = ref_trimmed(random_coeffs(rng, field, n - 1));
      const std::vector<Coeffs> gs{random_coeffs(rng, field, 2 * n), random_coeffs(rng, field, 7),
                                   random_coeffs(rng, field, n - 1)};
      std::vector<DensePoly> dense_gs;
      std::vector<Coeffs> want;
      for (const Coeffs& g : gs) {
        dense_gs.push_back(to_dense(g));
        want.push_back(composed(field, g, h, f));
      }
      for (const std::int32_t k : {16, 17, 25, 26, 40}) {
        for (const int threads : {1, 2, 3, 8}) {
          const Threads pool(threads);
          const Composer by_h(to_dense(h), M, k);
          const std::vector<DensePoly> got = by_h.compose(dense_gs);
          for (std::size_t i = 0; i < gs.size(); ++i)
            EXPECT_EQ(to_coeffs(got[i]), want[i])
                << "p " << p << " n " << n << " k " << k << " threads " << threads;
        }
      }
    }
  }
}

// Strips of columns (as the pool forms them) against sums in 128 bits, with
// the rows of h and out longer than the strip; one plane and two.
TEST(ComposerThreads, StripsOfColumnsGiveTheWholeProduct) {
  std::mt19937_64 rng(test_seed() + 1);
  for (const std::int32_t p : {32003, 2147483629}) {
    const std::int32_t r = 9, k = 21, n = 75;
    std::vector<std::uint32_t> a(static_cast<std::size_t>(r * k)),
        h(static_cast<std::size_t>(k * n));
    for (auto& c : a) c = static_cast<std::uint32_t>(rng() % static_cast<std::uint64_t>(p));
    for (auto& c : h) c = static_cast<std::uint32_t>(rng() % static_cast<std::uint64_t>(p));
    std::vector<std::int32_t> out(static_cast<std::size_t>(r * n), -1);
    for (const std::int32_t from : {0, 8, 16, 64}) {
      const std::int32_t to = from == 64 ? n : from + 8;
      dense_detail::residue_matrix_product(a.data(), r, k, h.data() + from, to - from, p,
                                           out.data() + from, n);
    }
    for (std::int32_t i = 0; i < r; ++i)
      for (std::int32_t t = 0; t < n; ++t) {
        unsigned __int128 sum = 0;
        for (std::int32_t j = 0; j < k; ++j)
          sum += static_cast<std::uint64_t>(a[static_cast<std::size_t>(i * k + j)]) *
                 h[static_cast<std::size_t>(j * n + t)];
        const auto want = static_cast<std::int32_t>(sum % static_cast<std::uint64_t>(p));
        if (t >= 24 && t < 64) {
          EXPECT_EQ(out[static_cast<std::size_t>(i * n + t)], -1) << "column " << t;
        } else {
          EXPECT_EQ(out[static_cast<std::size_t>(i * n + t)], want) << "p " << p;
        }
      }
  }
}

}  // namespace
}  // namespace tavrin::test

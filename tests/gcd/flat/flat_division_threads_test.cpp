// The dense exact division with each row's cells summed side by side on the
// pool's threads: over the integers in words and modulo a word prime, the
// quotient of a planted product G Q is Q, and a product with one term
// changed is refused, at 1, 2, 3 and 8 threads on both sides of the
// row cut-off, from the calling thread and from inside pool tasks (with
// threads idle to help, or none).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/mode_guard.h"
#include "core/thread_pool.h"
#include "gcd/flat/flat_gcd_impl.h"
#include "gcd/flat/gcd_fields_impl.h"
#include "support/flat_polys.h"
#include "support/thread_scope.h"

namespace tavrin::test {
namespace {

// Every term of total degree at most d in four variables with random
// coefficients in [-99, 99], not 0, and a term x^(d + 1) of coefficient 1
// when `lead` (one term of the top degree in variable 0, as the dense
// division needs of a divisor).
flat::Poly<std::int64_t> dense_int(const flat::Layout& lay, std::mt19937_64& rng, int d,
                                   bool lead) {
  std::map<std::uint64_t, std::int64_t, std::greater<>> t;
  if (lead) t[static_cast<std::uint64_t>(d + 1) * lay.unit(0)] = 1;
  for (int i = 0; i <= d; ++i)
    for (int j = 0; i + j <= d; ++j)
      for (int k = 0; i + j + k <= d; ++k)
        for (int l = 0; i + j + k + l <= d; ++l) {
          const std::uint64_t key = static_cast<std::uint64_t>(i) * lay.unit(0) +
                                    static_cast<std::uint64_t>(j) * lay.unit(1) +
                                    static_cast<std::uint64_t>(k) * lay.unit(2) +
                                    static_cast<std::uint64_t>(l) * lay.unit(3);
          std::int64_t c = 0;
          while (c == 0) c = static_cast<std::int64_t>(rng() % 199) - 99;
          t[key] = c;
        }
  flat::Poly<std::int64_t> p;
  for (const auto& [k, c] : t) p.push(k, c);
  return p;
}

// The schoolbook product, term by term into a map (not the engines' own).
flat::Poly<std::int64_t> product(const flat::Poly<std::int64_t>& a,
                                 const flat::Poly<std::int64_t>& b) {
  std::map<std::uint64_t, std::int64_t, std::greater<>> t;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < b.size(); ++j) t[a.key[i] + b.key[j]] += a.coef[i] * b.coef[j];
  flat::Poly<std::int64_t> p;
  for (const auto& [k, c] : t)
    if (c != 0) p.push(k, c);
  return p;
}

flat::MPoly modulo(const flat::PrimeField& f, const flat::Poly<std::int64_t>& a) {
  flat::MPoly r;
  const auto p = static_cast<std::int64_t>(f.modulus());
  for (std::size_t i = 0; i < a.size(); ++i)
    if (const std::int64_t c = ((a.coef[i] % p) + p) % p; c != 0)
      r.push(a.key[i], static_cast<flat::elem>(c));
  return r;
}

TEST(FlatDivisionThreads, TheQuotientOfAPlantedProductWithRowsSplitOrWhole) {
  const flat::Layout lay(4, 8);
  std::mt19937_64 rng(flat_seed(907));
  const flat::Poly<std::int64_t> g = dense_int(lay, rng, 7, true),
                                 q = dense_int(lay, rng, 7, false);
  const flat::Poly<std::int64_t> a = product(g, q);
  flat::Poly<std::int64_t> changed = a;
  changed.coef[changed.size() / 2] += 1;
  const flat::PrimeField f(flat::image_prime(0));
  const flat::MPoly fa = modulo(f, a), fg = modulo(f, g), fq = modulo(f, q),
                    fchanged = modulo(f, changed);
  // a row of this division sums up to some 10^4 products: split from 1, or never
  for (const std::uint64_t cut : {std::uint64_t{1}, ~std::uint64_t{0}})
    for (const int threads : thread_counts) {
      SCOPED_TRACE(std::to_string(threads) + " threads, cut-off " + std::to_string(cut));
      const ScopedValue<std::uint64_t> split(flat::flat_division_split_products, cut);
      const Threads pool(threads);
      // from the calling thread, from two tasks with the other threads idle
      // to help, and from a task on every thread (none idle when the rows
      // begin: a thread that ends its own task helps the rows still running)
      for (const int where : {0, 1, 2}) {
        const std::size_t n = where == 2 ? static_cast<std::size_t>(std::max(threads, 2)) : 2;
        std::vector<flat::Poly<std::int64_t>> quotient(n);
        std::vector<flat::division_result> st(n);
        std::vector<flat::MPoly> fquotient(n);
        std::vector<char> fexact(n, 0);
        std::vector<flat::Tally> tallies(n);  // a task counts into its own
        const auto divide = [&](std::size_t i) {
          const flat::TallyInto tally(&tallies[i]);
          const bool planted = i % 2 == 0;
          st[i] = flat::int_divides(lay, planted ? a : changed, g, 8, &quotient[i]);
          fexact[i] = flat::mpoly_divides(f, lay, planted ? fa : fchanged, fg, &fquotient[i]);
        };
        if (where == 1) {
          run_tasks_helped(2, divide);
        } else if (where == 2) {
          run_tasks(n, divide);
        } else {
          divide(0);
          divide(1);
        }
        for (std::size_t i = 2; i < n; ++i) {
          EXPECT_EQ(st[i], st[i % 2]) << "task " << i;
          EXPECT_EQ(quotient[i].coef, quotient[i % 2].coef) << "task " << i;
          EXPECT_EQ(fexact[i], fexact[i % 2]) << "task " << i;
        }
        EXPECT_EQ(st[0], flat::division_result::exact);
        EXPECT_EQ(quotient[0].key, q.key);
        EXPECT_EQ(quotient[0].coef, q.coef);
        EXPECT_NE(st[1], flat::division_result::exact);
        EXPECT_TRUE(fexact[0]);
        EXPECT_EQ(fquotient[0].key, fq.key);
        EXPECT_EQ(fquotient[0].coef, fq.coef);
        EXPECT_FALSE(fexact[1]);
      }
    }
}

}  // namespace
}  // namespace tavrin::test

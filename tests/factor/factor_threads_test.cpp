// Factorisation over finite fields on the pool's threads: the same
// distinct-degree products and factor lists at 1, 2, 3 and 8 threads for
// polynomials below and above the degree where the distinct-degree stage
// runs side by side; the products and factors multiply
// back to the input (a product by the test's own arithmetic) and pass
// Rabin's irreducibility test; an interrupt among the tasks opens the
// level within a second, and the factoring resumes or is abandoned with no
// node left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "core/interrupts.h"
#include "core/jumps.h"
#include "core/mode_guard.h"
#include "core/thread_pool.h"
#include "numbers/primes.h"
#include "dense/dense_char2.h"
#include "dense/dense_modular.h"
#include "factor/factor.h"
#include "factor/factor_impl.h"
#include "support/data_tables.h"
#include "support/dense_ref.h"
#include "support/interrupt_rounds.h"
#include "support/modulus_scope.h"
#include "support/node_accounting.h"
#include "support/output_capture.h"
#include "support/poly_support.h"
#include "support/thread_scope.h"

namespace tavrin::test {
namespace {

bool is_char2(std::int64_t q) { return q == 256 || q == 65536; }

// Rabin: f monic of degree n is irreducible iff t^(q^n) = t modulo f and
// gcd(t^(q^(n/r)) - t, f) = 1 for every prime r dividing n. The powers are
// taken by repeated squaring, one power of q a step.
bool rabin_irreducible(const Coeffs& f, std::int64_t q) {
  const std::int64_t n = ref_degree(f);
  const DensePoly F(f.begin(), f.end());
  const auto p = static_cast<std::int32_t>(q);
  std::vector<DensePoly> h{{0, 1}};
  if (is_char2(q)) {
    const Char2Modulus M(F, p);
    for (std::int64_t i = 1; i <= n; ++i) {
      DensePoly x = M.reduce(h.back());
      for (int k = 0; k < (q == 256 ? 8 : 16); ++k) x = M.sqr(x);
      h.push_back(x);
    }
  } else {
    const PolyModulus M(F, p);
    for (std::int64_t i = 1; i <= n; ++i) h.push_back(M.power(M.reduce(h.back()), q));
  }
  const RefField field(q);
  const Coeffs t{0, 1};
  const auto as_coeffs = [](const DensePoly& a) { return Coeffs(a.begin(), a.end()); };
  Coeffs quotient, top;
  ref_divmod(field, t, f, &quotient, &top);
  if (ref_trimmed(as_coeffs(h[static_cast<std::size_t>(n)])) != ref_trimmed(top)) return false;
  for (std::int64_t r = 2; r <= n; ++r) {
    if (n % r != 0 || !is_prime(static_cast<std::int32_t>(r))) continue;
    const Coeffs d = ref_sub(field, as_coeffs(h[static_cast<std::size_t>(n / r)]), t);
    if (ref_degree(ref_monic_gcd(field, d, f)) != 0) return false;
  }
  return true;
}

// a', the coefficients i a_i (in characteristic 2 those of odd i).
Coeffs derivative(const RefField& field, const Coeffs& a) {
  Coeffs d;
  for (std::size_t i = 1; i < a.size(); ++i) {
    std::int64_t c = 0;
    for (std::size_t k = 0; k < i % static_cast<std::size_t>(field.char2() ? 2 : field.p()); ++k)
      c = field.add(c, a[i]);
    d.push_back(c);
  }
  return ref_trimmed(d);
}

// A factor list: the multiplicities and factors in order. The equal-degree
// stage's random trials mix in the processor clock, so the factors of one
// product (a run of one multiplicity and degree) come in an order that
// varies from run to run; text lists each run sorted.
struct Factored {
  std::vector<std::pair<std::int32_t, Coeffs>> entries;
  std::string text;
};

Factored factored(const Coeffs& a) {
  Poly in = Poly::adopt(coeffs_to_poly(a));
  Poly list;
  std::int32_t count = 0;
  factor_poly(in.cell(), list.cell(), &count, false, false, -1);
  Factored f;
  std::vector<std::pair<std::int32_t, std::string>> shown;
  for (poly r = list.get(); r != nullptr; r = r->next) {
    f.entries.emplace_back(r->exp, poly_to_coeffs(r->pcoef));
    shown.emplace_back(r->exp, show_poly(r->pcoef));
  }
  EXPECT_EQ(static_cast<std::size_t>(count), f.entries.size());
  const auto same_run = [&](std::size_t i, std::size_t j) {
    return f.entries[i].first == f.entries[j].first &&
           ref_degree(f.entries[i].second) == ref_degree(f.entries[j].second);
  };
  for (std::size_t i = 0, j = 0; i < shown.size(); i = j) {
    while (j < shown.size() && same_run(i, j)) ++j;
    std::sort(shown.begin() + static_cast<std::ptrdiff_t>(i),
              shown.begin() + static_cast<std::ptrdiff_t>(j));
  }
  for (const auto& [m, text] : shown) f.text += "(" + std::to_string(m) + ", " + text + ")";
  return f;
}

// The factors are monic and irreducible and multiply back to a made monic.
void expect_factors_of(const Factored& f, const Coeffs& a, std::int64_t q) {
  const RefField field(q);
  Coeffs product{1};
  for (const auto& [m, g] : f.entries) {
    EXPECT_EQ(g.back(), 1) << show_coeffs(g);
    EXPECT_TRUE(rabin_irreducible(g, q)) << "q " << q << ": " << show_coeffs(g);
    for (std::int32_t j = 0; j < m; ++j) product = ref_mult(field, product, g);
  }
  EXPECT_EQ(product, ref_monic(field, a)) << "q " << q;
}

// A random monic polynomial of degree d, its coefficients uniform, the
// constant not 0.
Coeffs random_monic(std::mt19937_64& rng, const RefField& field, std::int64_t d) {
  Coeffs a(static_cast<std::size_t>(d + 1));
  for (auto& c : a) c = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(field.p()));
  a.back() = 1;
  if (a[0] == 0) a[0] = 1;
  return a;
}

// The product of distinct random monic irreducibles of the degrees given
// (Rabin's test decides), each appended to *factors when given.
Coeffs planted_product(std::mt19937_64& rng, const RefField& field,
                       const std::vector<std::int64_t>& degrees,
                       std::vector<Coeffs>* factors = nullptr) {
  std::vector<Coeffs> seen;
  Coeffs product{1};
  for (const std::int64_t d : degrees)
    for (;;) {
      Coeffs f = random_monic(rng, field, d);
      if (std::find(seen.begin(), seen.end(), f) != seen.end() || !rabin_irreducible(f, field.p()))
        continue;
      product = ref_mult(field, product, f);
      seen.push_back(std::move(f));
      break;
    }
  if (factors != nullptr) *factors = seen;
  return product;
}

class FactorThreads : public ::testing::Test {
 protected:
  void SetUp() override { load_data_tables(); }
  const PolyVars vars_{"x"};
  // The stages side by side from degree 100 on, the composers' tables and
  // products on the pool at every size.
  const ScopedValue<std::int32_t> cut_{threaded_factor_degree, 100};
  const ScopedValue<std::int32_t> words_{threaded_composer_words, 0};
  const ScopedValue<double> products_{threaded_composer_products, 0.0};
};

// Random polynomials of degree 60 (in order) and 300 (side by side), and
// planted products of several irreducibles of each of a few degrees, over
// three prime fields: the same list at every thread count (each run of
// one degree's factors sorted), its factors those of the input.
TEST_F(FactorThreads, TheSameFactorsAtEveryThreadCount) {
  std::mt19937_64 rng(test_seed());
  for (const std::int64_t p : {7, 32003, 2147483629}) {
    const ModulusScope ring(static_cast<std::int32_t>(p));
    const RefField field(p);
    // Products of 3, 2 and 2 factors of one degree, and a square.
    const Coeffs planted =
        planted_product(rng, field, {1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 5, 5, 5, 7, 7, 11, 11, 20, 20});
    const Coeffs square = random_monic(rng, field, 30);
    const std::vector<Coeffs> inputs{
        random_monic(rng, field, 60), random_monic(rng, field, 300),
        ref_mult(field, random_monic(rng, field, 200), ref_mult(field, square, square)), planted};
    for (const Coeffs& a : inputs) {
      SCOPED_TRACE("p " + std::to_string(p) + ", degree " + std::to_string(ref_degree(a)));
      const long routes = detail::residue_routes.factor;
      seed_random(5);
      const Factored first = [&] {
        const Threads pool(1);
        return factored(a);
      }();
      EXPECT_GT(detail::residue_routes.factor, routes);
      expect_factors_of(first, a, p);
      for (const int threads : {2, 3, 8}) {
        const Threads pool(threads);
        NodeBalance balance;
        const detail::ResidueRouteCounts before = detail::residue_routes;
        seed_random(5);
        EXPECT_EQ(factored(a).text, first.text) << threads << " threads";
        // Side by side above the cut, in order below it (the square-free
        // parts hold most of the degree).
        const bool large = ref_degree(a) >= 100;
        EXPECT_EQ(detail::residue_routes.pool_degrees > before.pool_degrees, large);
      }
    }
  }
}

// The distinct-degree products over a prime field, with t^p modulo the
// input, as text.
std::string degree_products(const DensePoly& v, std::int32_t p) {
  DensePoly xp;
  std::string s;
  for (const detail::DegreeProduct& g : detail::distinct_degree_residues(v, p, false, &xp))
    s += std::to_string(g.degree) + ": " + show_coeffs(Coeffs(g.product.begin(), g.product.end())) +
         "; ";
  return s + "t^p: " + show_coeffs(Coeffs(xp.begin(), xp.end()));
}

// The distinct-degree stage over prime fields (small primes take the baby
// steps by powers, large ones by compositions side by side) gives the
// same products and t^p at 2, 3 and 8 threads as at one, below and above
// the degree where it runs on the pool; the intervals of degree 700 at 8
// threads take the baby steps by compositions too. Each product labelled
// d has degree a multiple of d, t^(p^d) = t modulo it and t^(p^(d/r)) - t
// prime to it for each prime r dividing d: all its factors have degree d.
// They multiply back to the input.
TEST_F(FactorThreads, PrimeFieldDegreeProductsAtEveryThreadCount) {
  std::mt19937_64 rng(test_seed() + 3);
  for (const std::int64_t p : {7, 32003, 2147483629}) {
    const RefField field(p);
    const auto pp = static_cast<std::int32_t>(p);
    const Coeffs planted = planted_product(rng, field, {1, 2, 3, 3, 8, 13, 40, 41});
    for (const Coeffs& a : {random_monic(rng, field, 60), random_monic(rng, field, 300),
                            random_monic(rng, field, 700), planted}) {
      SCOPED_TRACE("p " + std::to_string(p) + ", degree " + std::to_string(ref_degree(a)));
      if (ref_degree(ref_monic_gcd(field, a, derivative(field, a))) > 0) continue;
      const DensePoly v(a.begin(), a.end());
      std::string first;
      {
        const Threads pool(1);
        first = degree_products(v, pp);
      }
      for (const int threads : {2, 3, 8}) {
        const Threads pool(threads);
        const long before = detail::residue_routes.pool_degrees;
        EXPECT_EQ(degree_products(v, pp), first) << threads << " threads";
        EXPECT_EQ(detail::residue_routes.pool_degrees > before, ref_degree(a) >= 100);
      }
      const Threads pool(1);
      DensePoly xp;
      Coeffs product{1};
      for (const detail::DegreeProduct& g : detail::distinct_degree_residues(v, pp, false, &xp)) {
        const Coeffs c(g.product.begin(), g.product.end());
        product = ref_mult(field, product, c);
        EXPECT_EQ(ref_degree(c) % g.degree, 0) << g.degree;
        const PolyModulus M(g.product, pp);
        std::vector<Coeffs> h{{0, 1}};
        DensePoly x = M.reduce(DensePoly{0, 1});
        for (std::int32_t i = 1; i <= g.degree; ++i) {
          x = M.power(x, static_cast<std::uint64_t>(p));
          h.emplace_back(x.begin(), x.end());
        }
        Coeffs t{0, 1}, q, top;
        ref_divmod(field, t, c, &q, &top);
        EXPECT_EQ(ref_trimmed(h.back()), ref_trimmed(top)) << g.degree;
        for (std::int32_t r = 2; r <= g.degree; ++r) {
          if (g.degree % r != 0 || !is_prime(r)) continue;
          const Coeffs d = ref_sub(field, h[static_cast<std::size_t>(g.degree / r)], t);
          EXPECT_EQ(ref_degree(ref_monic_gcd(field, d, c)), 0) << g.degree << " / " << r;
        }
      }
      EXPECT_EQ(product, a);
    }
  }
}

// The powers t^(q^i) modulo f for i <= top.
std::vector<Coeffs> frobenius_powers(const Coeffs& f, std::int64_t q, std::int64_t top) {
  const Char2Modulus M(DensePoly(f.begin(), f.end()), static_cast<std::int32_t>(q));
  std::vector<Coeffs> h;
  DensePoly x = M.reduce(DensePoly{0, 1});
  for (std::int64_t i = 0; i <= top; ++i) {
    h.emplace_back(x.begin(), x.end());
    for (int k = 0; k < (q == 256 ? 8 : 16); ++k) x = M.sqr(x);
  }
  return h;
}

// The distinct-degree stage in GF(2^8) and GF(2^16) gives the same
// products at every thread count, below and above the degree where a
// block's powers are formed beside the GCD of the block before. They
// multiply back to the input, and each product labelled d has only factors
// of degree d: t^(q^d) = t modulo it, and t^(q^e) - t is prime to it for
// e < d. A planted product factors into the planted irreducibles.
TEST_F(FactorThreads, Char2DegreeProductsAtEveryThreadCount) {
  std::mt19937_64 rng(test_seed() + 1);
  for (const std::int64_t q : {256, 65536}) {
    const ModulusScope ring(static_cast<std::int32_t>(q));
    const RefField field(q);
    std::vector<Coeffs> irreducibles;
    const Coeffs planted =
        planted_product(rng, field, {1, 1, 2, 3, 3, 4, 9, 20, 30, 40}, &irreducibles);
    for (const Coeffs& a : {random_monic(rng, field, 60), random_monic(rng, field, 240), planted}) {
      SCOPED_TRACE("q " + std::to_string(q) + ", degree " + std::to_string(ref_degree(a)));
      if (ref_degree(ref_monic_gcd(field, a, derivative(field, a))) > 0) continue;
      const DensePoly v(a.begin(), a.end());
      const auto products = [&] {
        return detail::distinct_degree_char2(v, static_cast<std::int32_t>(q), false);
      };
      const auto text = [](const std::vector<detail::DegreeProduct>& gs) {
        std::string s;
        for (const detail::DegreeProduct& g : gs)
          s += std::to_string(g.degree) + ": " +
               show_coeffs(Coeffs(g.product.begin(), g.product.end())) + "; ";
        return s;
      };
      std::vector<detail::DegreeProduct> first;
      {
        const Threads pool(1);
        first = products();
      }
      for (const int threads : {2, 3, 8}) {
        const Threads pool(threads);
        const long before = detail::residue_routes.pool_degrees_char2;
        EXPECT_EQ(text(products()), text(first)) << threads << " threads";
        EXPECT_EQ(detail::residue_routes.pool_degrees_char2 > before, ref_degree(a) >= 100);
      }
      Coeffs product{1};
      for (const detail::DegreeProduct& g : first) {
        const Coeffs c(g.product.begin(), g.product.end());
        product = ref_mult(field, product, c);
        EXPECT_EQ(ref_degree(c) % g.degree, 0) << g.degree;
        const std::vector<Coeffs> h = frobenius_powers(c, q, g.degree);
        // h[0] = t modulo the product.
        EXPECT_EQ(h[static_cast<std::size_t>(g.degree)], h[0]) << g.degree;
        for (std::int64_t e = 1; e < g.degree; ++e) {
          const Coeffs d = ref_sub(field, h[static_cast<std::size_t>(e)], h[0]);
          EXPECT_EQ(ref_degree(ref_monic_gcd(field, d, c)), 0) << g.degree << " " << e;
        }
      }
      EXPECT_EQ(product, a);
    }
    const Threads pool(8);
    NodeBalance balance;
    std::vector<Coeffs> got;
    for (const auto& [m, f] : factored(planted).entries) got.push_back(f);
    std::sort(got.begin(), got.end());
    std::sort(irreducibles.begin(), irreducibles.end());
    EXPECT_EQ(got, irreducibles);
  }
}

TEST_F(FactorThreads, AnInterruptAmongTheTasksOpensTheLevelAndResumesOrAbandons) {
  const ScopedValue<std::int32_t> cut(threaded_factor_degree, 1000);
  std::mt19937_64 rng(test_seed() + 2);
  const ModulusScope ring(32003);
  const RefField field(32003);
  const Coeffs a = random_coeffs(rng, field, 3000);
  seed_random(9);
  const std::string want = [&] {
    const Threads pool(1);
    return factored(a).text;
  }();
  const Threads pool(8);
  expect_interrupt_rounds(
      {5, 60},
      [&] {
        seed_random(9);
        return factored(a).text;
      },
      want);
}

}  // namespace
}  // namespace tavrin::test

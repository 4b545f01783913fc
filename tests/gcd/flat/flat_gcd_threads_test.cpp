// The images modulo word primes of integer GCDs on the pool's threads: the
// same GCD at 1, 2, 3 and 8 threads for problems below and above the size
// where the images run side by side, equal to the driver's own stages (or,
// for the large ones, dividing both operands and divided by the planted
// factor); an interrupt among the tasks opens the level within a second and
// leaves no node behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "core/interrupts.h"
#include "core/jumps.h"
#include "core/mode_guard.h"
#include "core/thread_pool.h"
#include "core/thresholds.h"
#include "numbers/node_handles.h"
#include "numbers/primes.h"
#include "numbers/zint.h"
#include "poly/poly_measures.h"
#include "poly/poly_repr.h"
#include "poly/poly_trial.h"
#include "gcd/flat/flat_driver.h"
#include "gcd/flat/flat_gcd_impl.h"
#include "gcd/flat/flat_poly_impl.h"
#include "gcd/flat/prime_images_impl.h"
#include "gcd/flat_gcd.h"
#include "gcd/gcd.h"
#include "support/data_tables.h"
#include "support/flat_polys.h"
#include "support/interrupt_rounds.h"
#include "support/node_accounting.h"
#include "support/output_capture.h"
#include "support/poly_support.h"
#include "support/thread_scope.h"

namespace tavrin::test {
namespace {

void fresh_command() {
  original_depth = 1;
  alg_c_count = 0;
  g_cutoff = 10;
}

// The GCD by the flat engines (method `how`), or by the driver's own stages.
Poly gcd_of(poly u, poly v, bool flat, flat_gcd_method how = flat_gcd_method::automatic) {
  fresh_command();
  return driver_gcd_with(u, v, flat, how);
}

// `terms` random terms in x, y, z, w, exponents below `top`, coefficients
// in [-50, 50] but one of `bits` bits: a GCD with it needs about bits / 31
// primes more.
std::string random_text(std::mt19937_64& rng, int terms, int top, int bits) {
  std::string s = "2^" + std::to_string(bits) + "*x*y";
  const char* names[] = {"x", "y", "z", "w"};
  for (int t = 0; t < terms; ++t) {
    s += " + (" + std::to_string(static_cast<int>(rng() % 101) - 50) + ")";
    for (const char* n : names)
      s += std::string("*") + n + "^" + std::to_string(rng() % static_cast<unsigned>(top));
  }
  return s;
}

// Every term of total degree at most d in x, y, z, w, coefficients in
// [-50, 50], and 2^bits x y.
std::string dense_text(std::mt19937_64& rng, int d, int bits) {
  std::string s = "2^" + std::to_string(bits) + "*x*y";
  for (int i = 0; i <= d; ++i)
    for (int j = 0; i + j <= d; ++j)
      for (int k = 0; i + j + k <= d; ++k)
        for (int l = 0; i + j + k + l <= d; ++l)
          s += " + (" + std::to_string(static_cast<int>(rng() % 101) - 50) + ")*x^" +
               std::to_string(i) + "*y^" + std::to_string(j) + "*z^" + std::to_string(k) + "*w^" +
               std::to_string(l);
  return s;
}

Poly times(poly a, poly b) {
  Poly r;
  poly_mult(a, b, r.cell(), polynames);
  return r;
}

// The terms of p (its leaves).
std::size_t leaves(poly p) {
  std::size_t n = 0;
  for (; p != nullptr; p = p->next) n += p->numb ? 1 : leaves(p->pcoef);
  return n;
}

bool divides(poly d, poly n) {
  Poly q;
  return trial_poly_divide(n, d, q.cell(), polynames, false, false, false);
}

class FlatGcdThreads : public ::testing::Test {
 protected:
  void SetUp() override { load_data_tables(); }
  const PolyVars vars_{"x", "y", "z", "w"};
};

TEST_F(FlatGcdThreads, TheSameGcdAtEveryThreadCount) {
  std::mt19937_64 rng(71);
  // (terms of each factor, exponent bound, bits; or every term of total
  // degree `dense` at most, where the division proof goes modulo several
  // primes a pass): u and v of some 100 terms (images in order), then of
  // 1000 and more (side by side).
  struct Size {
    int terms, top, bits, dense;
  };
  for (const Size s : {Size{8, 3, 200, 0}, Size{30, 4, 250, 0}, Size{40, 5, 300, 0},
                       Size{0, 0, 250, 3}, Size{0, 0, 250, 5}}) {
    const auto text = [&](int bits) {
      return s.dense > 0 ? dense_text(rng, s.dense, bits) : random_text(rng, s.terms, s.top, bits);
    };
    const Poly g(text(s.bits));
    const Poly u = times(g, Poly(text(40)));
    const Poly v = times(g, Poly(text(40)));
    const bool large = leaves(u) + leaves(v) >= flat::flat_image_thread_terms;
    SCOPED_TRACE((s.dense > 0 ? "dense of degree " + std::to_string(s.dense)
                              : std::to_string(s.terms) + " terms a factor") +
                 (large ? ", side by side" : ""));
    // the pool from every size on, and from its own cut-off
    for (const std::size_t pool_terms : {std::size_t{0}, flat::flat_image_pool_terms})
      for (const flat_gcd_method how : {flat_gcd_method::dense, flat_gcd_method::sparse}) {
        const ScopedValue<std::size_t> cut(flat::flat_image_pool_terms, pool_terms);
        const long primes = flat_gcd_stats.primes;
        // the passes of the division proof, made ahead for large operands, taken as in turn
        const auto passes = [] {
          return std::pair{flat::flat_divisions.lanes, flat_gcd_stats.division_primes};
        };
        const auto before = passes();
        const Poly first = [&] {
          const Threads pool(1);
          return gcd_of(u, v, true, how);
        }();
        const auto one = std::pair{passes().first - before.first, passes().second - before.second};
        EXPECT_GT(flat_gcd_stats.primes, primes + 5);  // past several batches of primes
        if (how == flat_gcd_method::sparse && s.dense > 0) {
          EXPECT_GT(one.first, 1);  // proven by divisions modulo primes, several passes
        }
        for (const int threads : {2, 3, 8}) {
          const Threads pool(threads);
          const long declined = flat_gcd_stats.declined;
          NodeBalance balance;
          const auto at = passes();
          EXPECT_EQ(gcd_of(u, v, true, how).str(), first.str()) << threads << " threads";
          EXPECT_EQ(passes().first - at.first, one.first) << threads << " threads";
          EXPECT_EQ(passes().second - at.second, one.second) << threads << " threads";
          balance.expect_balanced();
          EXPECT_EQ(flat_gcd_stats.declined, declined)
              << threads << " threads";  // the images gave it
        }
        EXPECT_TRUE(divides(g, first) && divides(first, u) && divides(first, v)) << first.str();
        if (!large) {
          const Poly driver = gcd_of(u, v, false);
          EXPECT_TRUE(poly_equal(first, driver)) << first.str() << " against " << driver.str();
        }
      }
  }
}

// The driver's own stages (the flat engines off) on a planted GCD with one
// coefficient of 250 bits, with random sequences under which its modular
// method once saw two combinations agree before that coefficient was whole:
// the answer is the flat engines' and the planted factor divides it.
TEST_F(FlatGcdThreads, TheDriversModularMethodProvesAStableCombination) {
  std::mt19937_64 rng(5);
  const Poly g(dense_text(rng, 3, 250));
  const Poly u = times(g, Poly(dense_text(rng, 3, 40))), v = times(g, Poly(dense_text(rng, 3, 40)));
  const Poly flat = gcd_of(u, v, true);
  EXPECT_TRUE(divides(g, flat) && divides(flat, u) && divides(flat, v)) << flat.str();
  for (const std::uint32_t seed : {1u, 7u, 57u, 309u, 1000u}) {
    seed_random(seed);
    EXPECT_TRUE(poly_equal(gcd_of(u, v, false), flat)) << "seed " << seed;
  }
}

// Below the pool's cut-off a batch holds one image at every thread count;
// from it on a batch holds as many images as there are threads, and those
// past the answer go uncounted. Either way the primes taken and the GCD
// are those of one thread, the GCD divisible by the planted factor, with
// coprime cofactors.
TEST_F(FlatGcdThreads, TheSameImagesOnBothSidesOfThePoolsCutOff) {
  std::mt19937_64 rng(83);
  const Poly g(dense_text(rng, 5, 400));
  const Poly a(dense_text(rng, 5, 40)), b(dense_text(rng, 5, 40));
  const Poly u = times(g, a), v = times(g, b);
  const std::size_t terms = leaves(u) + leaves(v);
  ASSERT_GE(terms, flat::flat_image_thread_terms);  // the images go in batches
  for (const std::size_t cut : {terms + 1, terms}) {
    SCOPED_TRACE(cut > terms ? "below the cut-off" : "at the cut-off");
    const ScopedValue<std::size_t> pool_terms(flat::flat_image_pool_terms, cut);
    const auto run = [&](int threads, long* primes) {
      const Threads pool(threads);
      const long before = flat_gcd_stats.primes;
      Poly h = gcd_of(u, v, true, flat_gcd_method::dense);
      *primes = flat_gcd_stats.primes - before;
      return h;
    };
    long one = 0;
    const Poly first = run(1, &one);
    for (const int threads : {2, 3, 8}) {
      long primes = 0;
      EXPECT_EQ(run(threads, &primes).str(), first.str()) << threads << " threads";
      EXPECT_EQ(primes, one) << threads << " threads";
    }
    EXPECT_TRUE(divides(g, first)) << first.str();
    Poly ca, cb;
    ASSERT_TRUE(trial_poly_divide(u, first, ca.cell(), polynames, false, false, false));
    ASSERT_TRUE(trial_poly_divide(v, first, cb.cell(), polynames, false, false, false));
    EXPECT_EQ(gcd_of(ca, cb, true).str(), "1");  // the cofactors are coprime
  }
}

// Brown's images at the top level's points, made ahead side by side from
// the pool's cut-off on (each from points of its own seed, and so are the
// images at its own points in each of them): the same monic
// GCD at 1, 2, 3 and 8 threads as the points in turn below the cut-off (the
// oracle), the caller's points drawn alike, the planted factor dividing it
// and the cofactors coprime.
TEST_F(FlatGcdThreads, BrownsTopPointsAheadGiveTheGcdOfThePointsInTurn) {
  std::mt19937_64 rng(89);
  const flat::PrimeField f(flat::image_prime(0));
  struct Row {
    int nvars, terms, top;
  };
  for (const Row row : {Row{3, 40, 5}, Row{4, 60, 3}, Row{4, 30, 6}}) {
    SCOPED_TRACE(std::to_string(row.nvars) + " variables, " + std::to_string(row.terms) + " terms");
    const flat::Layout lay(row.nvars, 8);
    const flat::MPoly g = random_flat(f, lay, rng, row.terms, row.top);
    const flat::MPoly a = test::times(f, lay, g, random_flat(f, lay, rng, row.terms, row.top)),
                      b = test::times(f, lay, g, random_flat(f, lay, rng, row.terms, row.top));
    const std::size_t terms = a.size() + b.size();
    // G, and the caller's next random number after it
    const auto brown = [&](std::size_t cut, int threads, std::uint64_t* after) {
      const ScopedValue<std::size_t> pool_terms(flat::flat_image_pool_terms, cut);
      const Threads pool(threads);
      flat::Rng r(5);
      flat::MPoly G;
      EXPECT_EQ(flat::brown_gcd(f, lay, a, b, row.nvars, r, &G, nullptr, nullptr),
                flat::engine_status::done);
      *after = r.next();
      return G;
    };
    std::uint64_t after = 0, first_after = 0;
    const flat::MPoly oracle = brown(terms + 1, 1, &after);
    flat::MPoly first;
    for (const int threads : {1, 2, 3, 8}) {
      const flat::MPoly G = brown(terms, threads, &after);
      EXPECT_EQ(G.key, oracle.key) << threads << " threads";
      EXPECT_EQ(G.coef, oracle.coef) << threads << " threads";
      if (threads == 1) first_after = after;
      EXPECT_EQ(after, first_after) << threads << " threads";
    }
    flat::MPoly t, ca, cb, one;
    EXPECT_TRUE(flat::mpoly_divides(f, lay, oracle, monic(f, g), &t));
    ASSERT_TRUE(flat::mpoly_divides(f, lay, a, oracle, &ca));
    ASSERT_TRUE(flat::mpoly_divides(f, lay, b, oracle, &cb));
    flat::Rng r(7);
    ASSERT_EQ(flat::brown_gcd(f, lay, ca, cb, row.nvars, r, &one, nullptr, nullptr),
              flat::engine_status::done);
    EXPECT_EQ(one.key, std::vector<std::uint64_t>{0});  // the cofactors are coprime
  }
}

// The passes of the division modulo primes made side by side: the primes
// in turn that keep the divisor's leading coefficient, in batches of the
// bits still wanted (31 a prime, at most max_lanes), until their product
// has the bits wanted; each pass as lanes_divides makes it alone (the
// oracle), a remainder seen in every pass, the same at every thread count.
TEST_F(FlatGcdThreads, TheDivisionPassesAheadAreThoseOfThePrimesInTurn) {
  std::mt19937_64 rng(79);
  const std::string p1 = std::to_string(flat::image_prime(1));
  // p1 divides g's leading coefficient: the passes go without it
  const std::string gt = "(" + p1 + "*2^90*x^5*y^5*z^5*w^5 + " + random_text(rng, 30, 4, 120) + ")",
                    qt = "(" + random_text(rng, 30, 4, 70) + ")";
  const Poly g(gt), a(gt + "*" + qt), r(gt + "*" + qt + " + y^2*z");
  flat::Problem pr;
  ASSERT_TRUE(flat::read_problem(a, g, polynames, &pr));
  flat::Poly<imptr> fa, fr, fg;
  flat::flatten(a, pr, &fa);
  flat::flatten(r, pr, &fr);
  flat::flatten(g, pr, &fg);
  const std::vector<std::int32_t> wanted{300, 100, 0, 31};
  std::vector<std::vector<flat::LanePass>> first;
  for (const int threads : {1, 2, 3, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const Threads pool(threads);
    const long lanes = flat::flat_divisions.lanes;
    std::vector<std::vector<flat::LanePass>> passes;
    flat::lanes_ahead(pr.layout, {&fa, &fr, &fa, &fa}, fg, wanted, &passes);
    EXPECT_EQ(flat::flat_divisions.lanes, lanes);  // counted in the passes' tallies
    ASSERT_EQ(passes.size(), wanted.size());
    for (std::size_t i = 0; i < passes.size(); ++i) {
      SCOPED_TRACE("operand " + std::to_string(i));
      double bits = 0, before_last = 0;
      std::size_t k = 0;  // the next image prime
      for (const flat::LanePass& p : passes[i]) {
        before_last = bits;
        const int have = bits == 0 ? 0 : static_cast<int>(bits) + 1;  // the product's bit length
        const auto want = static_cast<std::size_t>(std::clamp((wanted[i] - have + 30) / 31, 1, 4));
        EXPECT_EQ(p.primes.size(), want);
        for (const flat::PrimeField& f : p.primes) {
          if (flat::image_prime(k) == flat::image_prime(1)) ++k;  // divides g's leading coefficient
          EXPECT_EQ(f.modulus(), flat::image_prime(k++));
          bits += std::log2(static_cast<double>(f.modulus()));
        }
        EXPECT_EQ(p.tally.div.lanes, 1);
        std::vector<flat::MPoly> qs;
        EXPECT_EQ(p.result,
                  flat::lanes_divides(p.primes, pr.layout, *(i == 1 ? &fr : &fa), fg, &qs));
        EXPECT_EQ(p.result,
                  i == 1 ? flat::division_result::not_exact : flat::division_result::exact);
        ASSERT_EQ(p.quotients.size(), qs.size());
        for (std::size_t j = 0; j < qs.size(); ++j) {
          EXPECT_EQ(p.quotients[j].key, qs[j].key);
          EXPECT_EQ(p.quotients[j].coef, qs[j].coef);
        }
      }
      if (wanted[i] <= 0) {
        EXPECT_TRUE(passes[i].empty());
      } else {
        EXPECT_GE(static_cast<std::int32_t>(bits) + 1, wanted[i]);
        EXPECT_LT(before_last, wanted[i]);
      }
    }
    if (threads == 1) {
      first = std::move(passes);
      continue;
    }
    for (std::size_t i = 0; i < passes.size(); ++i)
      for (std::size_t j = 0; j < passes[i].size(); ++j)
        for (std::size_t l = 0; l < passes[i][j].quotients.size(); ++l)
          EXPECT_EQ(passes[i][j].quotients[l].coef, first[i][j].quotients[l].coef);
  }
}

// The first prime's image made beside the images of the primes after it:
// the same image, plan, method and next random number as the first image
// alone at one thread (the oracle), an image that divides both operands
// and that the planted factor divides; the images ahead those of the
// primes in turn (prime_images at one thread, the oracle) when the first
// image confirms the plan and method they took, and none when it does not:
// the sparse method, or a single-term operand, whose image leaves no plan.
// Fewer images ahead when the answer is expected to need fewer primes.
TEST_F(FlatGcdThreads, TheFirstImageBesideTheNextPrimesGivesTheImagesInTurn) {
  std::mt19937_64 rng(97);
  const Poly g(dense_text(rng, 5, 60));
  const Poly u = times(g, Poly(dense_text(rng, 5, 40))), v = times(g, Poly(dense_text(rng, 5, 40)));
  const Poly m("7*x^3*y^2*z*w");
  struct Row {
    const char* name;
    const Poly *a, *b;
    flat_gcd_method how;
    int cofactors;  // as the caller knows it: -1 not yet chosen
    bool ahead;     // images ahead kept
  };
  const Row rows[] = {{"dense, method to choose", &u, &v, flat_gcd_method::dense, -1, true},
                      {"dense, by divisions", &u, &v, flat_gcd_method::dense, 0, true},
                      {"sparse", &u, &v, flat_gcd_method::sparse, 0, false},
                      {"a single term", &m, &v, flat_gcd_method::dense, 0, false}};
  const ScopedValue<std::size_t> cut(flat::flat_image_pool_terms, 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ScopedValue<flat_gcd_method> method(flat_gcd_choice, row.how);
    flat::Problem pr;
    ASSERT_TRUE(flat::read_problem(*row.a, *row.b, polynames, &pr));
    const flat::Layout& lay = pr.layout;
    flat::Poly<imptr> a, b, fg;
    flat::flatten(*row.a, pr, &a);
    flat::flatten(*row.b, pr, &b);
    flat::flatten(g, pr, &fg);
    ASSERT_GE(a.size() + b.size(), flat::flat_image_thread_terms);
    const flat::PrimeField f(flat::image_prime(0));
    flat::MPoly A, B, G0;
    ASSERT_TRUE(flat::reduce_mod(a, f, &A) && flat::reduce_mod(b, f, &B) &&
                flat::reduce_mod(fg, f, &G0));
    std::vector<std::int32_t> bounds;
    flat::Rng points(3);
    ASSERT_TRUE(flat::degree_bounds(f, lay, A, B, points, &bounds));
    struct Run {
      bool found = false;
      flat::MPoly G;
      std::uint64_t next = 0;
      flat::ZippelPlan plan;
      int cofactors = 0;
      flat::PrimesAhead ahead;
    };
    const auto first = [&](int threads, std::size_t most) {
      const Threads pool(threads);
      Run r;
      r.cofactors = row.cofactors;
      flat::Rng own(11);
      flat::MPoly Abar, Bbar;
      r.found = flat::first_image(a, b, lay, f, A, B, own, &r.plan, bounds, &r.cofactors, 1, most,
                                  &r.G, &Abar, &Bbar, &r.ahead);
      r.next = own.next();
      return r;
    };
    const Run oracle = first(1, 512);
    ASSERT_TRUE(oracle.found);
    EXPECT_TRUE(oracle.ahead.images.empty());
    flat::MPoly q;
    EXPECT_TRUE(flat::mpoly_divides(f, lay, A, oracle.G, &q) &&
                flat::mpoly_divides(f, lay, B, oracle.G, &q));
    if (row.a != &m) {
      EXPECT_EQ(oracle.cofactors, 0);
      EXPECT_TRUE(flat::mpoly_divides(f, lay, oracle.G, monic(f, G0), &q));
    }
    for (const auto& [threads, most] : {std::pair{2, 512}, {3, 512}, {8, 512}, {8, 3}, {8, 2}}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(most) + " images");
      const Run r = first(threads, most);
      EXPECT_EQ(r.found, oracle.found);
      EXPECT_EQ(r.G.key, oracle.G.key);
      EXPECT_EQ(r.G.coef, oracle.G.coef);
      EXPECT_EQ(r.next, oracle.next);
      EXPECT_EQ(r.cofactors, oracle.cofactors);
      EXPECT_EQ(r.plan.sparse, oracle.plan.sparse);
      EXPECT_EQ(r.plan.order, oracle.plan.order);
      EXPECT_EQ(r.plan.skeleton, oracle.plan.skeleton);
      EXPECT_EQ(r.ahead.bounds, bounds);
      EXPECT_EQ(r.ahead.images.size(),
                row.ahead && most >= 3 ? std::min<std::size_t>(threads, most) - 1 : 0);
      if (row.ahead) {
        const Threads pool(threads);
        EXPECT_EQ(flat::prime_images(a, b, lay, oracle.plan, bounds, 0, 1, most).size(),
                  std::min<std::size_t>(threads, most));
      }
      for (std::size_t j = 0; j < r.ahead.images.size(); ++j) {
        const flat::PrimeImage& x = r.ahead.images[j];
        const Threads one(1);
        const std::vector<flat::PrimeImage> y =
            flat::prime_images(a, b, lay, oracle.plan, bounds, 0, j + 1, 512);
        ASSERT_EQ(y.size(), 1U);
        EXPECT_EQ(x.prime, y[0].prime);
        EXPECT_EQ(x.found, y[0].found);
        EXPECT_EQ(x.G.key, y[0].G.key);
        EXPECT_EQ(x.G.coef, y[0].G.coef);
      }
    }
  }
}

TEST_F(FlatGcdThreads, AnInterruptAmongTheTasksOpensTheLevelAndResumesOrAbandons) {
  std::mt19937_64 rng(73);
  const Poly g(random_text(rng, 40, 5, 600));
  const Poly u = times(g, Poly(random_text(rng, 40, 5, 40))),
             v = times(g, Poly(random_text(rng, 40, 5, 40)));
  const Poly want = gcd_of(u, v, true, flat_gcd_method::dense);
  const Threads pool(8);
  expect_interrupt_rounds(
      {5, 40}, [&] { return gcd_of(u, v, true, flat_gcd_method::dense).str(); }, want.str());
  // the first prime's image beside the next primes' images, stopped among them
  const ScopedValue<std::size_t> cut(flat::flat_image_pool_terms, 0);
  expect_interrupt_rounds(
      {2, 10}, [&] { return gcd_of(u, v, true, flat_gcd_method::dense).str(); }, want.str());
}

// The content of an integer GCD's operands from a sample of coefficients,
// checked on the pool: wherever the route answers (from two threads, the
// pool's cut-off passed), its content is the walk's over the records, at
// 2, 3 and 8 threads and below the cut-off. Planted: a common factor of
// 2^200 + 1 (the route answers, and the GCD is that of one thread); one
// term that breaks a factor 7 of the rest, at several places (a sample
// that misses it leaves the check to refuse); quotients past a word.
TEST_F(FlatGcdThreads, TheContentFromSamplesIsTheWalksAtEveryThreadCount) {
  std::mt19937_64 rng(29);
  const std::string k = "(2^200 + 1)";
  struct Case {
    std::string u, v;
    bool answers;  // the route must answer (not leave it to the walk)
  };
  std::vector<Case> cases = {
      {k + "*(" + dense_text(rng, 4, 30) + ")", k + "*(" + dense_text(rng, 4, 30) + ")", true},
      {dense_text(rng, 4, 30), dense_text(rng, 4, 30), true},  // content 1
      {k + "*(" + dense_text(rng, 4, 90) + ")", k + "*(" + dense_text(rng, 4, 90) + ")", false},
  };
  for (const char* at : {"x^3*y", "z^2*w", "x*y*z*w", "w^4", "y^2*z"})
    cases.push_back({"7*" + k + "*(" + dense_text(rng, 4, 30) + ") + " + at,
                     "7*" + k + "*(" + dense_text(rng, 4, 30) + ")", false});
  int refused = 0;
  for (const Case& c : cases) {
    const Poly u(c.u), v(c.v);
    flat::Problem pr;
    ASSERT_TRUE(flat::read_problem(u, v, polynames, &pr));
    flat::Poly<imptr> a, b;
    flat::flatten(u, pr, &a);
    flat::flatten(v, pr, &b);
    nodes::ScratchNumber walk;
    find_common_content(u, v, walk.get());
    const ZInt want = ZInt::from_number(walk.get());
    const Poly one = [&] {
      const Threads pool(1);
      return gcd_of(u, v, true);
    }();
    for (const int threads : thread_counts)
      for (const std::size_t cut : {std::size_t{0}, a.size() + b.size() + 1}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, cut " + std::to_string(cut));
        const Threads pool(threads);
        const ScopedValue<std::size_t> cutoff(flat::flat_image_pool_terms, cut);
        nodes::ScratchNumber got;
        const bool answered = flat::sampled_content(a, b, got.get());
        if (answered) {
          EXPECT_TRUE(ZInt::from_number(got.get()) == want) << c.u;
        }
        if (threads == 1 || cut != 0) {
          EXPECT_FALSE(answered);
        } else if (c.answers) {
          EXPECT_TRUE(answered);
        } else {
          refused += answered ? 0 : 1;
        }
        EXPECT_EQ(gcd_of(u, v, true).str(), one.str());
      }
  }
  EXPECT_GT(refused, 3);  // the check refused some samples' GCDs
}

// A common content of 2^200 + 1 divided out of the operands before the
// images, on the pool from every size on: the GCD of u = c g a and v = c g b
// is c g up to sign at 1, 2, 3 and 8 threads, the same as one thread's,
// whether both operands' quotients by c fit words, one of them only (a
// has a coefficient of 90 bits), or neither.
TEST_F(FlatGcdThreads, AContentDividedOutOnThePoolLeavesTheGcd) {
  std::mt19937_64 rng(37);
  const Poly c("2^200 + 1");
  for (const auto& [abits, bbits] :
       {std::pair{20, 20}, std::pair{90, 20}, std::pair{20, 90}, std::pair{90, 90}}) {
    SCOPED_TRACE(std::to_string(abits) + " and " + std::to_string(bbits) + " bits");
    const Poly g(dense_text(rng, 3, 10));
    const Poly cg = times(c, g);
    const Poly u = times(cg, Poly(dense_text(rng, 3, abits)));
    const Poly v = times(cg, Poly(dense_text(rng, 3, bbits)));
    const ScopedValue<std::size_t> cut(flat::flat_image_pool_terms, 0);
    const Poly one = [&] {
      const Threads pool(1);
      return gcd_of(u, v, true);
    }();
    EXPECT_TRUE(divides(cg, one) && divides(one, cg)) << one.str();
    for (const int threads : {2, 3, 8}) {
      const Threads pool(threads);
      EXPECT_EQ(gcd_of(u, v, true).str(), one.str()) << threads << " threads";
    }
  }
}

// The passes over an operand in pieces on the pool, at 1, 2, 3 and 8
// threads on both sides of the pool's cut-off: its height is the largest
// bit length of its coefficients as ZInt reads them, its image modulo 7
// that of each coefficient reduced alone (its multiples of 7 dropped,
// across the pieces' borders), and the degree bounds of u and
// u (x y + z^2 + 2) modulo a word prime are u's degrees.
TEST_F(FlatGcdThreads, HeightsAndImagesInPiecesAreThoseOfEachTerm) {
  std::mt19937_64 rng(31);
  for (const int bits : {40, 95, 300}) {
    const Poly u(dense_text(rng, 6, bits));
    const Poly v = times(u, Poly("x*y + z^2 + 2"));
    flat::Problem pr;
    ASSERT_TRUE(flat::read_problem(u, v, polynames, &pr));
    flat::Poly<imptr> a, b;
    flat::flatten(u, pr, &a);
    flat::flatten(v, pr, &b);
    const flat::PrimeField seven(7), f(2147483629);
    std::int32_t height = 0;
    flat::MPoly want;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const ZInt z = ZInt::from_number(a.coef[i]);
      height = std::max(height, static_cast<std::int32_t>(z.bit_length()));
      if (const std::uint32_t r = z.abs().mod_word(7); r != 0)
        want.push(a.key[i], z.sign() < 0 ? 7 - r : r);
    }
    ASSERT_LT(want.size(), a.size() * 19 / 20);  // some terms dropped
    for (const int threads : thread_counts)
      for (const std::size_t cut : {std::size_t{0}, a.size() + 1}) {
        SCOPED_TRACE(std::to_string(threads) + " threads, bits " + std::to_string(bits));
        const Threads pool(threads);
        const ScopedValue<std::size_t> cutoff(flat::flat_image_pool_terms, cut);
        EXPECT_EQ(flat::height_of(a), height);
        flat::MPoly got, A, B;
        ASSERT_TRUE(flat::reduce_mod(a, seven, &got));
        EXPECT_EQ(got.key, want.key);
        EXPECT_EQ(got.coef, want.coef);
        ASSERT_TRUE(flat::reduce_mod(a, f, &A) && flat::reduce_mod(b, f, &B));
        flat::Rng points(7);
        std::vector<std::int32_t> bounds;
        ASSERT_TRUE(flat::degree_bounds(f, pr.layout, A, B, points, &bounds));
        EXPECT_EQ(bounds, flat::degrees_of(pr.layout, A));
      }
  }
}

// Zippel's images in two variables at the skeleton's points, on the pool:
// in four and five variables, over a word prime and a small one, the GCD
// at 1, 2, 3 and 8 threads is Brown's (the route it bypasses) and is found
// through the same images (the same counts of points and plane images).
TEST_F(FlatGcdThreads, ThePlaneImagesAtThePointsAreTheSameAtEveryThreadCount) {
  std::mt19937_64 rng(37);
  const ScopedValue<flat_gcd_method> method(flat_gcd_choice, flat_gcd_method::sparse);
  const ScopedValue<std::int32_t> plane(zippel_plane_terms, 0);
  int found = 0;
  for (const std::uint32_t p : {2147483629u, 101u})
    for (int nvars = 4; nvars <= 5; ++nvars)
      for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(std::to_string(p) + ", " + std::to_string(nvars) + " variables");
        const flat::PrimeField f(p);
        const flat::Layout lay(nvars, 8);
        const int terms = 6 + static_cast<int>(rng() % 10);
        const flat::MPoly g = random_flat(f, lay, rng, terms, 3),
                          a = test::times(f, lay, g, random_flat(f, lay, rng, terms, 3)),
                          b = test::times(f, lay, g, random_flat(f, lay, rng, terms, 3));
        flat::MPoly G;
        flat::Rng r0(1);
        ASSERT_EQ(flat::brown_gcd(f, lay, a, b, nvars, r0, &G, nullptr, nullptr),
                  flat::engine_status::done);
        // the counts of the images' routes: plane interpolations, their
        // points, and the points Brown's images passed over or checked
        const auto counts = [] {
          const flat_gcd_counts& c = flat_gcd_stats;
          return std::array<long, 5>{c.plane, c.newton_points, c.unlucky, c.cofactor_points,
                                     c.lattice_points};
        };
        flat::MPoly first;
        std::array<long, 5> once{};
        for (const int threads : thread_counts) {
          const Threads pool(threads);
          const std::array<long, 5> before = counts();
          flat::Rng r(static_cast<std::uint64_t>(round));
          flat::MPoly H;
          const flat::engine_status st = flat::field_gcd(f, lay, a, b, r, &H, true);
          std::array<long, 5> used = counts();
          for (std::size_t i = 0; i < used.size(); ++i) used[i] -= before[i];
          if (threads == 1) {
            first = H;
            once = used;
            if (st == flat::engine_status::done && used[0] > 0) ++found;
          }
          EXPECT_TRUE(st != flat::engine_status::done || (H.key == G.key && H.coef == G.coef));
          EXPECT_EQ(H.key, first.key) << threads << " threads";
          EXPECT_EQ(H.coef, first.coef) << threads << " threads";
          EXPECT_EQ(used, once) << threads << " threads";
        }
      }
  EXPECT_GE(found, 10);
}

// A large GCD's operands are read, flattened and bounded (the bounds' pieces
// on 8 threads) with polls on the way, not only from its images on: an
// interrupt pending at each pass opens a level in it; resumed, the passes
// give what they give uninterrupted, and abandoned, the first unwinds with
// no node lost.
TEST_F(FlatGcdThreads, ALargeGcdPollsWhileItReadsAndBoundsItsOperands) {
  std::string sums[3];  // 1 + v + ... + v^40
  for (int k = 0; k < 3; ++k)
    for (int e = 0; e <= 40; ++e)
      sums[k] += std::string(e > 0 ? " + " : "") + "xyz"[k] + "^" + std::to_string(e);
  const Poly a("(" + sums[0] + ")*(" + sums[1] + ")*(" + sums[2] + ")*(w + 2)");  // 137842 terms
  const Poly b("(x - y + 2*z + w + 3)^5");
  const flat::PrimeField f(flat::image_prime(0));
  const flat::Layout lay(4, 8);
  std::mt19937_64 rng(97);
  const flat::MPoly A = random_flat(f, lay, rng, 150000, 40),
                    B = random_flat(f, lay, rng, 150000, 40);
  struct Passes {
    flat::Problem pr;
    flat::Poly<imptr> fa;
    std::vector<std::int32_t> bounds;
  };
  // the passes, an interrupt pending at each when `stops`
  const auto passes = [&](bool stops) {
    Passes r;
    interrupt_requested = stops ? 1 : 0;
    EXPECT_TRUE(flat::read_problem(a, b, polynames, &r.pr));
    interrupt_requested = stops ? 1 : 0;
    flat::flatten(a, r.pr, &r.fa);
    interrupt_requested = stops ? 1 : 0;
    flat::Rng rand(3);
    EXPECT_TRUE(flat::degree_bounds(f, lay, A, B, rand, &r.bounds));
    return r;
  };
  const Threads pool(8);
  const Passes want = passes(false);
  for (const bool abandon : {false, true}) {
    SCOPED_TRACE(abandon ? "abandoned" : "resumed");
    NodeBalance balance;
    const InterruptLevelScope level(abandon);
    bool unwound = false;
    Passes got;
    output_of([&] { got = passes(true); }, &unwound);
    interrupt_requested = 0;
    EXPECT_EQ(unwound, abandon);
    EXPECT_EQ(InterruptLevel::calls, abandon ? 1 : 3);
    if (abandon) continue;
    EXPECT_EQ(got.pr.degree, want.pr.degree);
    EXPECT_EQ(got.pr.terms[0], want.pr.terms[0]);
    EXPECT_EQ(got.fa.key, want.fa.key);
    EXPECT_EQ(got.fa.coef, want.fa.coef);
    EXPECT_EQ(got.bounds, want.bounds);
  }
}

}  // namespace
}  // namespace tavrin::test

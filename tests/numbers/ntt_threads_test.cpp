// Transform products with the three primes (and a long product's pieces)
// on the pool's threads: the same words at 1, 2, 3 and 8 threads, below and
// above the length where the primes run side by side, equal to the product
// by rows; products run as concurrent tasks while the primes' twiddle
// tables grow; and products that poll, interrupted between their stages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/mode_guard.h"
#include "core/thread_pool.h"
#include "core/thresholds.h"
#include "numbers/ntt.h"
#include "numbers/word_array.h"
#include "support/bigref.h"
#include "support/interrupt_rounds.h"
#include "support/thread_scope.h"

namespace tavrin::test {
namespace {

using kit::word;
using Words = std::vector<word>;

Words random_words(std::mt19937_64& rng, std::int32_t n) {
  Words w(static_cast<std::size_t>(n));
  for (word& x : w) x = rng();
  if (rng() % 2 == 0) w.back() = ~word{0};  // the top chunk's carries at their largest
  return w;
}

Words by_rows(const Words& a, const Words& b) {
  Words r(a.size() + b.size());
  kit::wmul_rows(r.data(), a.data(), static_cast<std::int32_t>(a.size()), b.data(),
                 static_cast<std::int32_t>(b.size()));
  return r;
}

// w modulo 2^(64 |w|) - 1 with that modulus itself read as 0.
Words residue(const Words& w) {
  for (word x : w)
    if (x != ~word{0}) return w;
  return Words(w.size(), 0);
}

using Product = void (*)(word*, const word*, std::int32_t, const word*, std::int32_t);

Words product(Product f, const Words& a, const Words& b) {
  Words r(a.size() + b.size(), 0x5a5a);
  f(r.data(), a.data(), static_cast<std::int32_t>(a.size()), b.data(),
    static_cast<std::int32_t>(b.size()));
  return r;
}

// The transform routes, each callable for any product that fits.
const std::pair<const char*, Product> routes[] = {{"whole", kit::wmul_ntt_whole},
                                                  {"split", kit::wmul_ntt_split},
                                                  {"twin", kit::wmul_ntt_twin},
                                                  {"pieces", kit::wmul_ntt_pieces}};

TEST(TransformThreads, ProductsAreTheSameAtEveryThreadCount) {
  // 600 words make transforms of 2^11 (one thread); 5000 and 7000 words
  // of 2^14 and 2^15, where the primes run as tasks. Each route against
  // the product by rows.
  std::mt19937_64 rng(test_seed() + 41);
  for (const auto& [na, nb] : {std::pair{600, 450}, std::pair{5000, 4200}, std::pair{7000, 7000}}) {
    const Words a = random_words(rng, na), b = random_words(rng, nb);
    const Words want = by_rows(a, b);
    for (const auto& [name, f] : routes) {
      if (f == kit::wmul_ntt_split && !kit::wmul_ntt_splits(na, nb)) continue;
      for (int threads : thread_counts) {
        const Threads pool(threads);
        ASSERT_EQ(product(f, a, b), want)
            << name << ' ' << na << 'x' << nb << ", " << threads << " threads";
      }
    }
  }
}

TEST(TransformThreads, CtrlCAmongThePiecesTransformsIsAnsweredAndResumed) {
  // Ctrl-C after a few milliseconds lands among the stages of a product in
  // pieces (17 of a by 5 of b), the transforms on the pool left when it
  // comes: the level opens within a second, the product resumed is the
  // product, an abandoned one unwinds.
  std::mt19937_64 rng(test_seed() + 61);
  const Words a = random_words(rng, 170000), b = random_words(rng, 45000);
  auto bytes = [](const Words& w) {
    return std::string(reinterpret_cast<const char*>(w.data()), w.size() * sizeof(word));
  };
  const std::string want = bytes(product(kit::wmul_ntt_whole, a, b));
  const Threads pool(3);
  expect_interrupt_rounds(
      {1, 3, 6, 10},
      [&] {
        const kit::TransformStagePolls polls;
        return bytes(product(kit::wmul_ntt_pieces, a, b));
      },
      want);
}

TEST(TransformThreads, LongPassesOverTheChunksRunInRunsThatJoin) {
  // Past 2^16 chunks the operands are cut into chunks, and the product's
  // coefficients added in, by eight runs side by side; the carries of each
  // run join the next. At every thread count against Toom-3 and Karatsuba
  // (no transforms).
  std::mt19937_64 rng(test_seed() + 59);
  for (const std::int32_t na : {36000, 36001, 36017, 41003}) {
    const Words a = random_words(rng, na), b = random_words(rng, na - 977);
    Words want(a.size() + b.size());
    {
      const ScopedValue<std::int32_t> no_transforms(wide_ntt_words, INT32_MAX);
      kit::wmul(want.data(), a.data(), na, b.data(), static_cast<std::int32_t>(b.size()));
    }
    for (int threads : thread_counts) {
      const Threads pool(threads);
      ASSERT_EQ(product(kit::wmul_ntt_whole, a, b), want) << na << ", " << threads << " threads";
      ASSERT_EQ(product(kit::wmul_ntt_twin, a, b), want) << na << ", " << threads << " threads";
    }
  }
  // Just past 2^16 chunks, 160 lengths in a row: the chunk counts take
  // every remainder modulo the runs' alignment times their number, the
  // last run the longest or the shortest. (W^na - 1)(W^nb - 1) = W^(na+nb)
  // - W^na - W^nb + 1: low words 1, 0, ..., 0 up to nb, then all ones to
  // na, W - 2 at na, then all ones.
  const Threads one(1);
  for (std::int32_t na = 21000; na < 21160; ++na) {
    const std::int32_t nb = na - 5;
    const Words x(static_cast<std::size_t>(na), ~word{0}),
        y(static_cast<std::size_t>(nb), ~word{0});
    Words want(x.size() + y.size(), ~word{0});
    std::fill(want.begin(), want.begin() + nb, word{0});
    want[0] = 1;
    want[static_cast<std::size_t>(na)] = ~word{0} - 1;
    ASSERT_EQ(product(kit::wmul_ntt_whole, x, y), want) << na;
  }
}

TEST(TransformThreads, WrappedProductsAndSquaresAreTheSameAtEveryThreadCount) {
  // The product modulo 2^K - 1 against the full product folded at K bits;
  // the square (b null) against a b with b = a.
  std::mt19937_64 rng(test_seed() + 43);
  for (std::int32_t n : {300, 6000}) {
    const std::int32_t k = kit::wmul_wrap_words(n);
    ASSERT_GT(k, 0);
    const Words a = random_words(rng, k), b = random_words(rng, k);
    Words full = by_rows(a, b), want(full.begin(), full.begin() + k);
    word carry = kit::wadd(want.data(), want.data(), k, full.data() + k, k);
    while (carry != 0) carry = kit::wadd_1(want.data(), want.data(), k, carry);
    const Words sq = by_rows(a, a);
    for (int threads : thread_counts) {
      const Threads pool(threads);
      Words r(static_cast<std::size_t>(k));
      kit::wmul_ntt_wrap(r.data(), k, a.data(), k, b.data(), k);
      EXPECT_EQ(residue(r), residue(want)) << k << " words, " << threads << " threads";
      Words s(2 * static_cast<std::size_t>(k));
      kit::wmul_ntt(s.data(), a.data(), k, nullptr, 0);
      EXPECT_EQ(s, sq) << k << " words squared, " << threads << " threads";
    }
  }
}

TEST(TransformThreads, ConcurrentProductsWhileTheTwiddlesGrow) {
  // Eight tasks, each a product of its own length (transforms of 2^8 ..
  // 2^15), in a fresh process: the first products prepare the twiddles
  // while the others transform with them. Each against the product by rows.
  std::mt19937_64 rng(test_seed() + 47);
  std::vector<Words> as, bs, got(8);
  for (int i = 0; i < 8; ++i) {
    const std::int32_t n = 40 << i;
    as.push_back(random_words(rng, n > 6000 ? 6000 : n));
    bs.push_back(random_words(rng, n > 5000 ? 5000 : n));
  }
  const Threads pool(8);
  run_tasks(8, [&](std::size_t i) {
    const std::size_t j = 7 - i;  // the longest first
    got[j] = product(kit::wmul_ntt, as[j], bs[j]);
  });
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(got[i], by_rows(as[i], bs[i])) << "task " << i;
}

// The levels that interrupts open inside a polling product: each runs a
// product of the same route and lengths (the spectra the interrupted one
// would share were they not set aside) and presses Ctrl-C again as it
// leaves, up to `most` levels, so that every later stage poll opens one.
struct ProductsInLevels {
  static inline Product route = nullptr;
  static inline const Words* a = nullptr;
  static inline const Words* b = nullptr;
  static inline Words want;
  static inline int levels = 0, wrong = 0, most = 0;
  static void runner() {
    if (product(route, *a, *b) != want) ++wrong;
    if (++levels < most) interrupt_requested = 1;
  }
};

TEST(TransformThreads, InterruptsBetweenStagesLeaveTheProduct) {
  // Interrupted from the first stage poll on, at every one after it; the
  // pieces' transforms left on the pool when one comes run after the level.
  std::mt19937_64 rng(test_seed() + 53);
  const ScopedValue<command_level_runner> runner(run_command_level, &ProductsInLevels::runner);
  const ScopedValue<bool> interrupts(command_int, true);
  for (const auto& [na, nb] : {std::pair{7000, 6000}, std::pair{65000, 20000}}) {
    const Words a = random_words(rng, na), b = random_words(rng, nb);
    const Words c = random_words(rng, na), d = random_words(rng, nb);
    const Words want = product(kit::wmul_ntt_whole, a, b);
    for (const auto& [name, f] : routes) {
      if (f == kit::wmul_ntt_split && !kit::wmul_ntt_splits(na, nb)) continue;
      ProductsInLevels::route = f;
      ProductsInLevels::a = &c;
      ProductsInLevels::b = &d;
      ProductsInLevels::want = product(f, c, d);
      for (const int threads : {1, 3}) {
        SCOPED_TRACE(std::string(name) + ' ' + std::to_string(na) + ", " + std::to_string(threads) +
                     " threads");
        const Threads pool(threads);
        ProductsInLevels::levels = ProductsInLevels::wrong = 0;
        ProductsInLevels::most = 40;
        testing::internal::CaptureStdout();
        Words got;
        {
          const kit::TransformStagePolls polls;
          interrupt_requested = 1;
          got = product(f, a, b);
        }
        interrupt_requested = 0;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(got, want);
        EXPECT_EQ(ProductsInLevels::wrong, 0);
        EXPECT_GE(ProductsInLevels::levels, 3) << "a level at each stage";
        // Without the guard the product does not poll.
        ProductsInLevels::levels = 0;
        interrupt_requested = 1;
        EXPECT_EQ(product(f, a, b), want);
        EXPECT_EQ(ProductsInLevels::levels, 0);
        interrupt_requested = 0;
      }
    }
  }
}

}  // namespace
}  // namespace tavrin::test

// The pool of independent tasks: every index runs to its end once, results
// do not depend on the thread count, and errors and interrupts inside tasks
// reach the user as a plain loop's would.
#include "core/thread_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "core/error_codes.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/jumps.h"
#include "core/mode_guard.h"
#include "support/output_capture.h"
#include "support/thread_scope.h"

namespace tavrin {
namespace {

using test::thread_counts;
using test::Threads;

// A task of uneven length whose value is known in closed form: the sum of
// i k over k below 1000 i mod 2^64 is i * (1000 i)(1000 i - 1) / 2.
std::uint64_t slow_sum(std::size_t i) {
  std::uint64_t s = 0;
  for (std::uint64_t k = 0; k < 1000 * i; ++k) s += i * k;
  return s;
}

TEST(ThreadPool, EveryIndexRunsOnceAndResultsAreTheSameAtEveryCount) {
  for (int threads : thread_counts) {
    Threads pool(threads);
    for (std::size_t n : {0u, 1u, 2u, 7u, 64u, 300u}) {
      std::vector<std::uint64_t> out(n, 0);
      std::vector<std::atomic<int>> runs(n);
      run_tasks(n, [&](std::size_t i) {
        runs[i].fetch_add(1);
        out[i] = slow_sum(i);
      });
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t m = 1000 * i;
        ASSERT_EQ(runs[i].load(), 1) << threads << " threads, task " << i;
        ASSERT_EQ(out[i], m == 0 ? 0 : i * (m * (m - 1) / 2)) << threads << " threads";
      }
    }
  }
}

// A system that gives the pool `given` threads and refuses the rest, as
// std::thread reports it. Each refusal is counted.
int threads_given = 0;
std::atomic<int> threads_refused{0};
std::thread give_few_threads(std::function<void()> body) {
  if (threads_given == 0) {
    threads_refused.fetch_add(1);
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  --threads_given;
  return default_pool_thread_start(std::move(body));
}

// Runs in a process of its own, whose pool is fresh: the threads that start
// take part, the pool asks for no more once one is refused, and every
// result is a loop's, through start_pool and through run_tasks alike.
void run_with_refused_threads(bool ahead, int given) {
  threads_given = given;
  start_pool_thread = give_few_threads;
  set_thread_count(8);
  if (ahead) start_pool();
  for (int round = 0; round < 3; ++round) {
    std::vector<std::uint64_t> out(200, 0);
    std::vector<std::thread::id> ran(200);
    run_tasks(200, [&](std::size_t i) {
      out[i] = slow_sum(i);
      ran[i] = std::this_thread::get_id();
    });
    for (std::size_t i = 0; i < out.size(); ++i)
      if (out[i] != i * ((1000 * i) * (1000 * i - (i == 0 ? 0 : 1)) / 2)) std::exit(2);
    std::sort(ran.begin(), ran.end());
    if (std::unique(ran.begin(), ran.end()) - ran.begin() > given + 1) std::exit(3);
  }
  std::exit(threads_refused.load() == 1 ? 0 : 4);
}

TEST(ThreadPool, ARefusedThreadLeavesThePoolWithTheThreadsItHas) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool ahead : {false, true})
    for (const int given : {0, 2}) {
      EXPECT_EXIT(run_with_refused_threads(ahead, given), testing::ExitedWithCode(0), "")
          << (ahead ? "started ahead, " : "") << given << " threads given";
    }
}

#if defined(__linux__)
// Without TAVRIN_THREADS the pool takes the cores the process may use: a
// mask of one or two cores (as `taskset` or a container sets it) gives that
// many threads, not the machine's count; TAVRIN_THREADS still wins.
TEST(ThreadPool, TheDefaultCountIsTheCoresTheProcessMayUse) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  const char* env = std::getenv("TAVRIN_THREADS");
  const std::string saved = env != nullptr ? env : "";
  unsetenv("TAVRIN_THREADS");
  std::vector<int> allowed;
  for (int c = 0; c < CPU_SETSIZE && allowed.size() < 2; ++c)
    if (CPU_ISSET(c, &all)) allowed.push_back(c);
  for (std::size_t want = 1; want <= allowed.size(); ++want) {
    cpu_set_t some;
    CPU_ZERO(&some);
    for (std::size_t k = 0; k < want; ++k) CPU_SET(allowed[k], &some);
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    set_thread_count(0);
    EXPECT_EQ(thread_count(), static_cast<int>(want));
    setenv("TAVRIN_THREADS", "3", 1);
    set_thread_count(0);
    EXPECT_EQ(thread_count(), 3);
    unsetenv("TAVRIN_THREADS");
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  if (env != nullptr) setenv("TAVRIN_THREADS", saved.c_str(), 1);
  set_thread_count(0);
  if (env == nullptr) {
    EXPECT_EQ(thread_count(), CPU_COUNT(&all));
  }
}
#endif

TEST(ThreadPool, ATaskThatRunsTasksRunsThemInOrderOnItsThread) {
  Threads pool(4);
  std::vector<std::vector<std::size_t>> order(8);
  run_tasks(8, [&](std::size_t i) {
    EXPECT_EQ(in_pool_task(), true);
    run_tasks(5, [&](std::size_t j) { order[i].push_back(j); });
  });
  EXPECT_FALSE(in_pool_task());
  for (const auto& o : order) EXPECT_EQ(o, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

// Task 0 of a run of `threads` tasks (of two tasks by run_tasks_helped:
// `helped`), the others ending at once: waits (a while at most) until the
// other threads wait for inner tasks, then runs n inner tasks, recording the
// thread of each; the first inner task to run waits until another thread
// has run one. Returns the thread of task 0.
std::thread::id inner_tasks_of_a_late_task(int threads, std::size_t n,
                                           const std::function<void(std::size_t)>& inner,
                                           std::vector<std::thread::id>* ran_on,
                                           bool helped = false) {
  ran_on->assign(n, std::thread::id());
  std::atomic<int> elsewhere{0};
  std::atomic<bool> first{true};
  std::thread::id owner;
  (helped ? run_tasks_helped : run_tasks)(
      helped ? 2 : static_cast<std::size_t>(threads), [&](std::size_t i) {
        if (i != 0) return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // (a faulted task runs again outside the pool, alone)
        while (in_pool_task() && idle_pool_threads() < threads - 1 &&
               std::chrono::steady_clock::now() < until)
          std::this_thread::yield();
        if (in_pool_task()) {
          EXPECT_EQ(idle_pool_threads(), threads - 1);
        }
        owner = std::this_thread::get_id();
        run_inner_tasks(n, [&](std::size_t j) {
          (*ran_on)[j] = std::this_thread::get_id();
          if ((*ran_on)[j] != owner) elsewhere.fetch_add(1);
          if (first.exchange(false) && threads > 1)
            while (elsewhere.load() == 0 && std::chrono::steady_clock::now() < until)
              std::this_thread::yield();
          inner(j);
        });
      });
  return owner;
}

// While a task runs, the threads that have ended theirs take its inner
// tasks: each runs once, some on other threads, with the results of a loop.
// A helped run of two tasks leaves every other thread to them.
TEST(ThreadPool, IdleThreadsTakeTheInnerTasksOfATaskStillRunning) {
  for (const auto& [threads, helped] :
       {std::pair{1, false}, {2, false}, {3, false}, {8, false}, {1, true}, {3, true}, {8, true}}) {
    SCOPED_TRACE(helped ? "helped" : "as many threads as tasks");
    Threads pool(threads);
    start_pool();  // the threads start now, without waiting for them
    std::vector<std::uint64_t> out(64, 0);
    std::vector<std::atomic<int>> runs(64);
    std::vector<std::thread::id> ran_on;
    const std::thread::id owner = inner_tasks_of_a_late_task(
        threads, 64,
        [&](std::size_t j) {
          runs[j].fetch_add(1);
          out[j] = slow_sum(j);
        },
        &ran_on, helped);
    const auto elsewhere =
        std::count_if(ran_on.begin(), ran_on.end(), [&](std::thread::id t) { return t != owner; });
    EXPECT_EQ(elsewhere > 0, threads > 1) << threads << " threads";
    for (std::size_t j = 0; j < 64; ++j) {
      ASSERT_EQ(runs[j].load(), 1) << threads << " threads, inner task " << j;
      ASSERT_EQ(out[j], slow_sum(j)) << threads << " threads";
    }
  }
}

// Inner tasks opened while every other thread still runs its own task (none
// idle to help yet) are taken by those threads as they end theirs: each
// runs once, some elsewhere, with a loop's results.
TEST(ThreadPool, ThreadsThatEndTheirTaskLaterTakeInnerTasksOpenedBefore) {
  for (const int threads : {2, 3, 8}) {
    Threads pool(threads);
    start_pool();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::atomic<bool> opened{false};
    std::atomic<int> elsewhere{0};
    std::vector<std::atomic<int>> runs(32);
    std::vector<std::uint64_t> out(32, 0);
    run_tasks(static_cast<std::size_t>(threads), [&](std::size_t i) {
      if (i != 0) {
        // busy until task 0's inner tasks have begun
        while (!opened.load() && std::chrono::steady_clock::now() < until)
          std::this_thread::yield();
        return;
      }
      const std::thread::id owner = std::this_thread::get_id();
      run_inner_tasks(32, [&](std::size_t j) {
        runs[j].fetch_add(1);
        if (j == 0) {
          opened = true;
          while (elsewhere.load() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        } else if (std::this_thread::get_id() != owner) {
          elsewhere.fetch_add(1);
        }
        out[j] = slow_sum(j);
      });
    });
    EXPECT_GT(elsewhere.load(), 0) << threads << " threads";
    for (std::size_t j = 0; j < 32; ++j) {
      ASSERT_EQ(runs[j].load(), 1) << threads << " threads, inner task " << j;
      ASSERT_EQ(out[j], slow_sum(j)) << threads << " threads";
    }
  }
}

// The caller consumes every result once, in index order, on its own thread
// and only after its task has ended; the tasks' lengths fall with the index
// so that later tasks tend to end first.
TEST(ThreadPool, ResultsAreConsumedInOrderOnTheCallerAfterTheirTasks) {
  const auto length = [](std::size_t i, std::size_t n) { return (n - i) * 7 % 31; };
  for (int threads : thread_counts) {
    Threads pool(threads);
    for (std::size_t n : {0u, 1u, 2u, 7u, 64u, 300u}) {
      std::vector<std::uint64_t> out(n, 0);
      std::vector<std::atomic<int>> runs(n);
      std::vector<std::size_t> order;
      int early = 0, elsewhere = 0;
      const auto caller = std::this_thread::get_id();
      run_tasks_consumed(
          n,
          [&](std::size_t i) {
            runs[i].fetch_add(1);
            out[i] = slow_sum(length(i, n));
          },
          [&](std::size_t i) {
            if (out[i] != slow_sum(length(i, n))) ++early;
            if (std::this_thread::get_id() != caller) ++elsewhere;
            order.push_back(i);
          });
      ASSERT_EQ(order.size(), n) << threads << " threads";
      for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(order[i], i) << threads << " threads";
        ASSERT_EQ(runs[i].load(), 1) << threads << " threads, task " << i;
      }
      EXPECT_EQ(early, 0) << threads << " threads";
      EXPECT_EQ(elsewhere, 0) << threads << " threads";
    }
  }
}

// Short tasks with a quick consume at two threads: whenever the next result
// is not there the caller takes a task not yet taken instead of waiting, so
// it runs a good share of them (a caller that only waits runs almost none);
// every result is still consumed once, in order, after its task. A
// multiplicative chain that no compiler folds makes each task some
// microseconds.
TEST(ThreadPool, TheConsumingCallerComputesWhileItsNextResultIsMissing) {
  const auto chain = [](std::size_t i) {
    std::uint64_t x = i + 1;
    for (int k = 0; k < 5000; ++k) x = x * 6364136223846793005u + 1442695040888963407u;
    return x;
  };
  Threads pool(2);
  constexpr std::size_t n = 1000;
  // From the first task the other thread ran on: the caller runs alone
  // until that thread wakes. A caller that only waits runs a few tasks at
  // most; one that computes beside runs a share that a loaded machine
  // lowers but does not take below 1 in 40. A machine loaded past its
  // cores may leave the caller unscheduled for a whole run (a few
  // milliseconds), so the share is asked of one run in three.
  bool computed_beside = false;
  for (int run = 0; run < 3 && !computed_beside; ++run) {
    std::vector<std::uint64_t> out(n, 0);
    std::vector<std::size_t> order;
    std::vector<char> on_caller(n, 0);
    const auto caller = std::this_thread::get_id();
    run_tasks_consumed(
        n,
        [&](std::size_t i) {
          on_caller[i] = std::this_thread::get_id() == caller ? 1 : 0;
          out[i] = chain(i);
        },
        [&](std::size_t i) {
          if (out[i] != 0) order.push_back(i);
        });
    ASSERT_EQ(order.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(order[i], i);
      ASSERT_EQ(out[i], chain(i)) << i;
    }
    const auto first = static_cast<std::size_t>(std::find(on_caller.begin(), on_caller.end(), 0) -
                                                on_caller.begin());
    const auto beside = static_cast<std::size_t>(
        std::count(on_caller.begin() + static_cast<std::ptrdiff_t>(first), on_caller.end(), 1));
    computed_beside = n - first < 200 || beside >= (n - first) / 40;
  }
  EXPECT_TRUE(computed_beside);
}

// The fixture of the error tests: a nested level is a hook that counts
// itself and either returns ("&_p") or abandons the computation ("&@").
int levels_opened = 0;
bool level_abandons = false;
void fake_level() {
  ++levels_opened;
  if (level_abandons) throw TopLevelJump{};
}

// Task i's work between 50 polls: 50 slow_sum(i % 7), started afresh when
// a stopped task runs again.
std::uint64_t polled_sum(std::size_t i) {
  std::uint64_t sum = 0;
  for (int step = 0; step < 50; ++step) {
    check_interrupt();
    sum += slow_sum(i % 7);
  }
  return sum;
}

// After one interrupt: one level opened, nothing left pending, the call left
// as the level chose, and with "&_p" every task's sum right.
void expect_one_level(const std::vector<std::uint64_t>& out, bool left, bool abandon, int threads) {
  EXPECT_EQ(levels_opened, 1) << threads << " threads";
  EXPECT_EQ(interrupt_requested.load(), 0);
  EXPECT_EQ(left, abandon) << threads << " threads";
  if (!abandon) {
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 50 * slow_sum(i % 7)) << i;
  }
}

class ThreadPoolFaults : public testing::Test {
 protected:
  ThreadPoolFaults()
      : runner_(run_command_level, fake_level),
        push_(errorpush, true),
        stat_(statcount, 1),
        extra_(extra_line, false),
        command_(command_int, true) {
    levels_opened = 0;
    level_abandons = false;
    std::strcpy(erp[22], "Trying to divide by zero.\n");
  }
  ~ThreadPoolFaults() override { interrupt_requested = 0; }
  test::NumberedErrors numbered_;
  ScopedValue<command_level_runner> runner_;
  ScopedValue<bool> push_;
  ScopedValue<std::int32_t> stat_;
  ScopedValue<bool> extra_;
  ScopedValue<bool> command_;
};

// Tasks 5 and 9 report error 22; the level is left with "&_p" each time, so
// a plain loop prints two reports, in index order, and every task finishes.
TEST_F(ThreadPoolFaults, ErrorsInTasksReportAsInALoop) {
  std::string expected;
  for (int threads : thread_counts) {
    Threads pool(threads);
    levels_opened = 0;
    std::vector<int> out(16, 0);
    testing::internal::CaptureStdout();
    run_tasks(16, [&](std::size_t i) {
      if (i == 5 || i == 9) error(22, &quotsign);
      out[i] = static_cast<int>(i * i);
    });
    const std::string printed = testing::internal::GetCapturedStdout();
    if (threads == 1) expected = printed;
    EXPECT_EQ(printed, expected) << threads << " threads";
    EXPECT_EQ(levels_opened, 2) << threads << " threads";
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], i * i);
  }
  EXPECT_NE(expected.find("Trying to divide by zero."), std::string::npos);
}

// An interrupt raised inside a task opens one level on the calling thread
// once no task runs; "&_p" reruns the stopped tasks, "&@" leaves run_tasks.
TEST_F(ThreadPoolFaults, AnInterruptStopsTheTasksAndOpensOneLevel) {
  for (int threads : thread_counts) {
    for (bool abandon : {false, true}) {
      Threads pool(threads);
      levels_opened = 0;
      level_abandons = abandon;
      std::atomic<int> raised{0};
      std::vector<std::uint64_t> out(40, 0);
      testing::internal::CaptureStdout();
      bool left = false;
      try {
        run_tasks(40, [&](std::size_t i) {
          if (i == 3 && raised.fetch_add(1) == 0) interrupt_requested = 1;
          out[i] = polled_sum(i);
        });
      } catch (const TopLevelJump&) {
        left = true;
      }
      testing::internal::GetCapturedStdout();
      expect_one_level(out, left, abandon, threads);
    }
  }
}

// Errors in tasks 5 and 9 and in the consume of result 7, the level left
// with "&_p": the reports of the plain loop "task(i); consume(i)", in its
// order, at every count; every result consumed once, in order.
TEST_F(ThreadPoolFaults, ErrorsInTasksAndConsumesReportAsInALoop) {
  std::string expected;
  for (int threads : thread_counts) {
    Threads pool(threads);
    levels_opened = 0;
    std::vector<int> out(16, 0);
    std::vector<std::size_t> order;
    testing::internal::CaptureStdout();
    run_tasks_consumed(
        16,
        [&](std::size_t i) {
          if (i == 5 || i == 9) error(22, &quotsign);
          out[i] = static_cast<int>(i * i);
        },
        [&](std::size_t i) {
          if (i == 7) error(22, &quotsign);  // a consume that throws leaves no trace
          std::printf("%zu:%d ", i, out[i]);
          order.push_back(i);
        });
    const std::string printed = testing::internal::GetCapturedStdout();
    if (threads == 1) expected = printed;
    EXPECT_EQ(printed, expected) << threads << " threads";
    EXPECT_EQ(levels_opened, 3) << threads << " threads";
    ASSERT_EQ(order.size(), 16u) << threads << " threads";
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(order[i], i) << threads << " threads";
  }
  EXPECT_NE(expected.find("4:16 "), std::string::npos);
  EXPECT_NE(expected.find("15:225 "), std::string::npos);
}

// An interrupt raised inside task 3, or inside the consume of result 5, with
// the caller consuming: one level on the caller once no task runs; "&_p"
// finishes every task and consume once, in order, "&@" leaves the call.
TEST_F(ThreadPoolFaults, AnInterruptWhileTheCallerConsumesOpensOneLevel) {
  for (int threads : thread_counts)
    for (bool in_consume : {false, true})
      for (bool abandon : {false, true}) {
        Threads pool(threads);
        levels_opened = 0;
        level_abandons = abandon;
        std::atomic<int> raised{0};
        std::vector<std::uint64_t> out(40, 0);
        std::vector<std::size_t> order;
        const auto raise = [&](std::size_t i, std::size_t at) {
          if (i == at && raised.fetch_add(1) == 0) interrupt_requested = 1;
        };
        testing::internal::CaptureStdout();
        bool left = false;
        try {
          run_tasks_consumed(
              40,
              [&](std::size_t i) {
                if (!in_consume) raise(i, 3);
                out[i] = polled_sum(i);
              },
              [&](std::size_t i) {
                if (in_consume) raise(i, 5);
                check_interrupt();
                if (out[i] == 50 * slow_sum(i % 7)) order.push_back(i);
              });
        } catch (const TopLevelJump&) {
          left = true;
        }
        testing::internal::GetCapturedStdout();
        const std::string what =
            std::to_string(threads) + " threads" + (in_consume ? ", in a consume" : ", in a task");
        EXPECT_EQ(levels_opened, 1) << what;
        EXPECT_EQ(interrupt_requested.load(), 0) << what;
        EXPECT_EQ(left, abandon) << what;
        if (!abandon) {
          ASSERT_EQ(order.size(), 40u) << what;
          for (std::size_t i = 0; i < 40; ++i) ASSERT_EQ(order[i], i) << what;
        }
      }
}

// Inner tasks helped by other threads: an error in inner task 7 reports
// once, as in a loop; an interrupt raised in inner task 5 opens one level
// once no task runs, and "&_p" runs the enclosing task again to its end.
TEST_F(ThreadPoolFaults, InnerTasksReportErrorsAndInterruptsAsInALoop) {
  std::string expected;
  for (int threads : thread_counts) {
    Threads pool(threads);
    levels_opened = 0;
    std::vector<std::thread::id> ran_on;
    std::vector<int> out(16, 0);
    testing::internal::CaptureStdout();
    inner_tasks_of_a_late_task(
        threads, 16,
        [&](std::size_t j) {
          if (j == 7) error(22, &quotsign);
          out[j] = static_cast<int>(j * j);
        },
        &ran_on);
    const std::string printed = testing::internal::GetCapturedStdout();
    if (threads == 1) expected = printed;
    EXPECT_EQ(printed, expected) << threads << " threads";
    EXPECT_EQ(levels_opened, 1) << threads << " threads";
    for (int j = 0; j < 16; ++j) EXPECT_EQ(out[j], j * j);
    for (bool abandon : {false, true}) {
      levels_opened = 0;
      level_abandons = abandon;
      std::atomic<int> raised{0};
      std::vector<std::uint64_t> sums(40, 0);
      bool left = false;
      testing::internal::CaptureStdout();
      try {
        inner_tasks_of_a_late_task(
            threads, 40,
            [&](std::size_t j) {
              if (j == 5 && raised.fetch_add(1) == 0) interrupt_requested = 1;
              sums[j] = polled_sum(j);
            },
            &ran_on);
      } catch (const TopLevelJump&) {
        left = true;
      }
      testing::internal::GetCapturedStdout();
      expect_one_level(sums, left, abandon, threads);
      level_abandons = false;
    }
  }
  EXPECT_NE(expected.find("Trying to divide by zero."), std::string::npos);
}

// A hold open around the pool keeps the interrupt pending: no task stops.
TEST_F(ThreadPoolFaults, AHeldInterruptWaits) {
  Threads pool(4);
  InterruptHold hold;
  interrupt_requested = 1;
  std::atomic<int> finished{0};
  run_tasks(20, [&](std::size_t) {
    check_interrupt();
    finished.fetch_add(1);
  });
  EXPECT_EQ(finished.load(), 20);
  EXPECT_EQ(levels_opened, 0);
  EXPECT_EQ(interrupt_requested.load(), 1);
}

}  // namespace
}  // namespace tavrin

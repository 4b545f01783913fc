// Ctrl-C among a threaded route's tasks: the level it opens, resumed by
// "&_p" or left by "&@", timed from the request.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>

#include "core/errors.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/jumps.h"
#include "core/mode_guard.h"
#include "support/node_accounting.h"
#include "support/output_capture.h"

namespace tavrin::test {

// The level an interrupt opens: counted, timed, and left by "&_p" or "&@".
struct InterruptLevel {
  static inline std::atomic<int> calls{0};
  static inline bool abandon = false;
  static inline std::chrono::steady_clock::time_point requested;
  static inline double seconds = 0;
  static void runner() {
    if (++calls == 1)
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - requested).count();
    if (abandon) throw TopLevelJump{};
  }
};

// For its lifetime, interrupts are honoured and open InterruptLevel, which
// is left by "&@" when abandon, else by "&_p" (its count reset).
class InterruptLevelScope {
 public:
  explicit InterruptLevelScope(bool abandon)
      : runner_(run_command_level, &InterruptLevel::runner), interrupts_(command_int, true) {
    InterruptLevel::calls = 0;
    InterruptLevel::abandon = abandon;
  }

 private:
  ScopedValue<command_level_runner> runner_;
  ScopedValue<bool> interrupts_;
};

// Runs `run` (the answer's text) with Ctrl-C after each delay, the level
// resumed and then abandoned: the level opens within a second, a resumed run
// answers `want`, an abandoned one unwinds, no node is lost, and at least
// one run is reached before its end.
inline void expect_interrupt_rounds(std::initializer_list<int> delays_ms,
                                    const std::function<std::string()>& run,
                                    const std::string& want) {
  int levels = 0;  // runs the interrupt reached before the end
  for (const bool abandon : {false, true}) {
    for (const int delay_ms : delays_ms) {
      SCOPED_TRACE(std::string(abandon ? "abandoned" : "resumed") + " after " +
                   std::to_string(delay_ms) + " ms");
      NodeBalance balance;
      {
        const InterruptLevelScope level(abandon);
        std::thread ctrl_c([delay_ms] {
          std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
          InterruptLevel::requested = std::chrono::steady_clock::now();
          interrupt_requested = 1;
        });
        bool unwound = false;
        std::string got;
        output_of([&] { got = run(); }, &unwound);
        ctrl_c.join();
        const bool seen = InterruptLevel::calls > 0;
        interrupt_requested = 0;
        EXPECT_EQ(unwound, abandon && seen);
        levels += seen ? 1 : 0;
        if (seen) {
          EXPECT_LT(InterruptLevel::seconds, 1.0);
        }
        if (!unwound) {
          EXPECT_EQ(got, want);
        }
      }
      balance.expect_balanced();
    }
  }
  EXPECT_GT(levels, 0);
}

}  // namespace tavrin::test

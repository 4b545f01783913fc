// The pool's thread count for a test's scope, and the counts at which a
// threaded route must give the same answer.
#pragma once

#include "core/thread_pool.h"

namespace tavrin::test {

inline constexpr int thread_counts[] = {1, 2, 3, 8};

// The pool runs with n threads while the scope lasts, then with the
// default count again.
struct Threads {
  explicit Threads(int n) { set_thread_count(n); }
  ~Threads() { set_thread_count(0); }
};

}  // namespace tavrin::test

// The scratch heaps of the pool's threads: blocks of every size class hold
// what their tasks wrote until freed on another thread, open on 16-byte
// boundaries, and come back for reuse from the thread that freed them and
// from others (built with TAVRIN_POOL_BYPASS every block is operator new's,
// and only the words and boundaries are checked).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "core/thread_pool.h"
#include "numbers/stash/scratch_heap.h"

namespace tavrin {
namespace {

struct Threads {
  explicit Threads(int n) { set_thread_count(n); }
  ~Threads() { set_thread_count(0); }
};

// Sizes across the classes: none, below and at a class's edge (the head
// takes 16 bytes), and of megabytes.
constexpr std::size_t sizes[] = {0, 1, 15, 16, 17, 100, 4080, 4096, 70000, std::size_t{3} << 20};

std::uint8_t pattern(std::size_t task, std::size_t size, std::size_t i) {
  return static_cast<std::uint8_t>(task * 131 + size * 7 + i * 13 + 1);
}

struct Block {
  std::uint8_t* p;
  std::size_t size;
  std::size_t task;
};

// Each of `tasks` tasks allocates a block of every size, writes its pattern,
// frees a block of each size at once and takes it again (the same block:
// the freed ones come back first), and leaves its blocks to the caller.
std::vector<std::vector<Block>> fill(std::size_t tasks) {
  std::vector<std::vector<Block>> out(tasks);
  run_tasks(tasks, [&](std::size_t t) {
    for (const std::size_t n : sizes) {
      void* first = scratch_allocate(n);
      scratch_free(first);
      auto* p = static_cast<std::uint8_t*>(scratch_allocate(n));
#if !defined(TAVRIN_POOL_BYPASS)
      if (in_pool_task()) {
        EXPECT_EQ(p, first) << n << " bytes";
      }
#else
      (void)first;
#endif
      for (std::size_t i = 0; i < n; ++i) p[i] = pattern(t, n, i);
      out[t].push_back({p, n, t});
    }
  });
  return out;
}

TEST(ScratchHeapThreads, BlocksKeepTheirWordsAndComeBackAfterFreesOnOtherThreads) {
  for (const int threads : {1, 2, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const Threads pool(threads);
    std::set<std::uint8_t*> freed;
    std::size_t reused = 0;
    for (int round = 0; round < 3; ++round) {
      const std::vector<std::vector<Block>> blocks = fill(2 * static_cast<std::size_t>(threads));
      for (const auto& task : blocks)
        for (const Block& b : task) {
          ASSERT_NE(b.p, nullptr);
          EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.p) % 16, 0u) << b.size;
          std::size_t wrong = 0;
          for (std::size_t i = 0; i < b.size; ++i) wrong += b.p[i] != pattern(b.task, b.size, i);
          EXPECT_EQ(wrong, 0u) << b.size << " bytes of task " << b.task;
          reused += freed.count(b.p);
        }
      // freed on the caller: the workers' blocks go back to their heaps from here
      for (const auto& task : blocks)
        for (const Block& b : task) {
          freed.insert(b.p);
          scratch_free(b.p);
        }
    }
#if !defined(TAVRIN_POOL_BYPASS)
    if (threads > 1) {
      EXPECT_GT(reused, 0u);  // blocks freed on the caller were taken again
      EXPECT_GT(scratch_heap_counts().heaps, 0u);
    }
#else
    (void)reused;
#endif
  }
}

// Vectors of scratch grow, copy and move like plain vectors, inside tasks
// and out, their words read back on the caller.
TEST(ScratchHeapThreads, VectorsOfScratchGrowAndMoveAcrossThreads) {
  const Threads pool(8);
  std::vector<ScratchVector<std::uint64_t>> out(16);
  for (int round = 0; round < 2; ++round) {
    run_tasks(out.size(), [&](std::size_t t) {
      ScratchVector<std::uint64_t> v;
      for (std::uint64_t i = 0; i < 50000 + t; ++i) v.push_back(i * i + t);
      ScratchVector<std::uint64_t> copy = v;
      v.clear();
      v.shrink_to_fit();
      out[t] = std::move(copy);
    });
    for (std::size_t t = 0; t < out.size(); ++t) {
      ASSERT_EQ(out[t].size(), 50000 + t);
      std::size_t wrong = 0;
      for (std::uint64_t i = 0; i < out[t].size(); ++i) wrong += out[t][i] != i * i + t;
      EXPECT_EQ(wrong, 0u) << t;
    }
  }
  out.clear();
}

}  // namespace
}  // namespace tavrin

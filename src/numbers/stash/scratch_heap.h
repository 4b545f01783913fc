// Scratch memory of the tasks that run side by side on the pool's threads.
//
// Inside such a task (in_pool_task()) a block comes from a heap of the
// thread's own: room carved from HugeWords chunks (from 4 MB up, so the
// first touch faults once per 2 MB where the system gives huge pages),
// blocks of power-of-two sizes whose freed ones the heap keeps for the
// thread's next tasks and the next calls. The C library's heap of a fresh
// thread would fault once per 4 KB at first touch instead, and hand pages
// back between tasks. A block freed on another thread (a task's result,
// freed by the caller) goes back to its heap through a list that the
// heap's thread empties when it next allocates. Heaps are never handed back
// to the system: a thread that ends leaves its heap to the next thread that
// needs one. Outside such tasks (one thread; the caller outside run_tasks)
// blocks come from operator new, without a head, so serial work is as
// before: a freed block is told a heap's by the 2 MB granule it lies in.
// Like every heap vector, scratch is not counted by memavail(); a chunk
// refused falls back on operator new, which throws std::bad_alloc when
// the heap refuses too. Built with TAVRIN_POOL_BYPASS (for the sanitizer)
// every block comes from operator new.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavrin {

// A block of `bytes` (16-byte aligned): from the thread's scratch heap
// inside a task that runs beside others, else from operator new. Throws
// std::bad_alloc when refused.
[[gnu::malloc, gnu::returns_nonnull, gnu::alloc_size(1), gnu::assume_aligned(16)]] void*
scratch_allocate(std::size_t bytes);
// Gives back a block of scratch_allocate, on any thread.
void scratch_free(void* block) noexcept;

// Counts for tests: the scratch heaps made so far and the bytes of their chunks.
struct scratch_counts {
  std::size_t heaps;
  std::size_t chunk_bytes;
};
scratch_counts scratch_heap_counts();

// The allocator of vectors that tasks fill: scratch_allocate's blocks.
template <class T>
struct ScratchAllocator {
  using value_type = T;
  ScratchAllocator() = default;
  template <class U>
  ScratchAllocator(const ScratchAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(scratch_allocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t) noexcept { scratch_free(p); }
  template <class U>
  bool operator==(const ScratchAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using ScratchVector = std::vector<T, ScratchAllocator<T>>;

}  // namespace tavrin

// The scratch heaps of the pool's threads (scratch_heap.h).
#include "numbers/stash/scratch_heap.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include "core/thread_pool.h"
#include "numbers/stash/stash.h"

namespace tavrin {

#if defined(TAVRIN_POOL_BYPASS)

void* scratch_allocate(std::size_t bytes) { return ::operator new(bytes == 0 ? 1 : bytes); }
void scratch_free(void* block) noexcept { ::operator delete(block); }
scratch_counts scratch_heap_counts() { return {0, 0}; }

#else

namespace {

class ScratchHeap;

// A heap's block has 16 bytes before it: its heap and its size class; a
// free block links through its first word. Blocks from operator new have
// no head: a block is a heap's when it lies in one of the heaps' chunks.
struct Head {
  ScratchHeap* heap;
  std::uint64_t cls;
};
struct FreeBlock {
  FreeBlock* next;
};
constexpr std::size_t head_bytes = sizeof(Head);
static_assert(head_bytes == 16);

// Classes 5 .. 26: blocks of 32 B .. 64 MB, head included; larger ones
// come from operator new.
constexpr unsigned smallest_class = 5, largest_class = 26;
constexpr std::size_t first_chunk_bytes = std::size_t{4} << 20;

unsigned class_of(std::size_t total) {
  unsigned c = smallest_class;
  while ((std::size_t{1} << c) < total) ++c;
  return c;
}

std::atomic<std::size_t> heaps_made{0}, chunk_bytes_made{0};

// The 2 MB granules of the heaps' chunks (each chunk a multiple of 2 MB on
// a 2 MB boundary), in an open-addressed table that only grows: 0 a free
// slot, else the granule's number plus one. Nothing is looked up before
// the first chunk, so blocks outside tasks cost operator new's alone.
constexpr unsigned granule_bits = 21;
constexpr std::size_t granule_slots = 8192;  // half of them at most: 8 GB of chunks
std::atomic<std::uintptr_t> granules[granule_slots];
std::atomic<std::size_t> granules_used{0};
std::mutex granule_mutex;

std::size_t slot_of(std::uintptr_t g) { return (g * 0x9E3779B97F4A7C15ull) >> 51; }

// Records the granules of a chunk; false when the table has no room left.
bool add_granules(const void* chunk, std::size_t bytes) {
  const std::lock_guard<std::mutex> lock(granule_mutex);
  const std::size_t n = bytes >> granule_bits;
  if (granules_used.load(std::memory_order_relaxed) + n > granule_slots / 2) return false;
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(chunk) >> granule_bits;
  for (std::uintptr_t g = first; g < first + n; ++g) {
    std::size_t k = slot_of(g);
    while (granules[k].load(std::memory_order_relaxed) != 0) k = (k + 1) % granule_slots;
    granules[k].store(g + 1, std::memory_order_release);
  }
  granules_used.fetch_add(n, std::memory_order_release);
  return true;
}

// Whether p lies in a heap's chunk (a block handed out there was recorded
// before the block, so any thread that holds it sees its granule).
bool in_chunks(const void* p) {
  if (granules_used.load(std::memory_order_acquire) == 0) return false;
  const std::uintptr_t g = reinterpret_cast<std::uintptr_t>(p) >> granule_bits;
  for (std::size_t k = slot_of(g);; k = (k + 1) % granule_slots) {
    const std::uintptr_t x = granules[k].load(std::memory_order_acquire);
    if (x == 0) return false;
    if (x == g + 1) return true;
  }
}

class ScratchHeap {
 public:
  // A block of class c (its head written); nil when no chunk could be had
  // on a 2 MB boundary (or recorded).
  void* allocate(unsigned c) {
    FreeBlock*& list = free_[c];
    if (list == nullptr && remote_.load(std::memory_order_relaxed) != nullptr) take_remote();
    Head* h = nullptr;
    if (list != nullptr) {
      h = reinterpret_cast<Head*>(list);
      list = list->next;
    } else {
      h = static_cast<Head*>(carve(std::size_t{1} << c));
      if (h == nullptr) return nullptr;
    }
    h->heap = this;
    h->cls = c;
    return h + 1;
  }

  // On the heap's own thread.
  void free_here(Head* h) {
    auto* b = reinterpret_cast<FreeBlock*>(h);
    b->next = free_[h->cls];
    free_[h->cls] = b;
  }

  // On any other thread.
  void free_remote(Head* h) {
    auto* b = reinterpret_cast<FreeBlock*>(h);
    FreeBlock* old = remote_.load(std::memory_order_relaxed);
    do {
      b->next = old;
    } while (!remote_.compare_exchange_weak(old, b, std::memory_order_release,
                                            std::memory_order_relaxed));
  }

 private:
  // Fresh room of `bytes` (a power of two): the rest of the chunk when it
  // has room, else a new chunk twice the last (at least the block).
  void* carve(std::size_t bytes) {
    if (left_ < bytes) {
      const std::size_t size = std::max(chunks_.empty() ? first_chunk_bytes : 2 * last_, bytes);
      HugeWords room(size / sizeof(std::uint32_t));
      if (reinterpret_cast<std::uintptr_t>(room.get()) % (std::size_t{1} << granule_bits) != 0 ||
          !add_granules(room.get(), size))
        return nullptr;
      chunks_.push_back(std::move(room));
      next_ = reinterpret_cast<unsigned char*>(chunks_.back().get());
      left_ = size;
      last_ = size;
      chunk_bytes_made.fetch_add(size, std::memory_order_relaxed);
    }
    void* p = next_;
    next_ += bytes;
    left_ -= bytes;
    return p;
  }

  // The blocks other threads gave back, to their classes' lists.
  void take_remote() {
    FreeBlock* b = remote_.exchange(nullptr, std::memory_order_acquire);
    while (b != nullptr) {
      FreeBlock* next = b->next;
      free_here(reinterpret_cast<Head*>(b));
      b = next;
    }
  }

  FreeBlock* free_[largest_class + 1] = {};
  std::atomic<FreeBlock*> remote_{nullptr};
  std::vector<HugeWords> chunks_;
  unsigned char* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t last_ = 0;
};

// Heaps left by threads that ended, for the next thread that needs one.
std::mutex spare_mutex;
std::vector<ScratchHeap*>& spare_heaps() {
  static auto* spares = new std::vector<ScratchHeap*>;  // never destroyed: heaps outlive threads
  return *spares;
}

// The calling thread's heap, taken when first needed and left to the
// spares when the thread ends.
struct ThreadHeap {
  ScratchHeap* heap = nullptr;
  ~ThreadHeap() {
    if (heap == nullptr) return;
    const std::lock_guard<std::mutex> lock(spare_mutex);
    spare_heaps().push_back(heap);
    heap = nullptr;  // blocks this thread frees from now on go back as another thread's
  }
  ScratchHeap* get() {
    if (heap != nullptr) return heap;
    {
      const std::lock_guard<std::mutex> lock(spare_mutex);
      if (!spare_heaps().empty()) {
        heap = spare_heaps().back();
        spare_heaps().pop_back();
        return heap;
      }
    }
    heap = new ScratchHeap;  // never deleted: its blocks may outlive the thread
    heaps_made.fetch_add(1, std::memory_order_relaxed);
    return heap;
  }
};
thread_local ThreadHeap thread_heap;

}  // namespace

void* scratch_allocate(std::size_t bytes) {
  const std::size_t total = bytes + head_bytes;
  if (in_pool_task() && total <= (std::size_t{1} << largest_class))
    if (void* p = thread_heap.get()->allocate(class_of(total))) return p;
  return ::operator new(bytes == 0 ? 1 : bytes);
}

void scratch_free(void* block) noexcept {
  if (block == nullptr) return;
  if (!in_chunks(block)) {
    ::operator delete(block);
    return;
  }
  Head* h = static_cast<Head*>(block) - 1;
  if (h->heap == thread_heap.heap) {
    h->heap->free_here(h);
  } else {
    h->heap->free_remote(h);
  }
}

scratch_counts scratch_heap_counts() {
  return {heaps_made.load(std::memory_order_relaxed),
          chunk_bytes_made.load(std::memory_order_relaxed)};
}

#endif

}  // namespace tavrin

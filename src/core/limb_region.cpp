#include "core/limb_region.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#if defined(__linux__)
#include <sys/mman.h>
#include <sys/resource.h>
#endif

namespace tavrin {

namespace {

// The first byte not yet handed out, and the first not yet committed
// (offsets from the base); a failed reservation leaves `reserved` false.
std::mutex region_mutex;
std::atomic<bool> reserved{false};
bool reserve_failed = false;
std::size_t handed_out = std::size_t{1} << limb_grain_shift;  // grain 0 is nil
std::size_t committed = 0;
std::size_t reserved_bytes = 0;  // the region's reserved length from the base

// Reserves the region: the whole of it, or under a limit on the address
// space at most a quarter of the limit (the heap keeps the rest), halving
// what is asked while the system refuses, down to one step of commitment.
bool reserve() {
#if defined(__linux__) && defined(MAP_FIXED_NOREPLACE)
  std::size_t want_bytes = limb_region_bytes;
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    while (want_bytes > limb_region_commit && want_bytes > limit.rlim_cur / 4) want_bytes /= 2;
  void* want = reinterpret_cast<void*>(limb_region_base);
  for (; want_bytes >= limb_region_commit; want_bytes /= 2) {
    void* p = mmap(want, want_bytes, PROT_NONE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED) continue;
    if (p != want) {  // a kernel that takes the flag for a hint
      munmap(p, want_bytes);
      return false;
    }
    reserved_bytes = want_bytes;
    return true;
  }
#endif
  return false;
}

// Makes the region readable and writable up to offset `upto`.
bool commit_to(std::size_t upto) {
  if (upto <= committed) return true;
  const std::size_t to = (upto + limb_region_commit - 1) / limb_region_commit * limb_region_commit;
  if (to > reserved_bytes) return false;
#if defined(__linux__)
  void* at = reinterpret_cast<void*>(limb_region_base + committed);
  if (mprotect(at, to - committed, PROT_READ | PROT_WRITE) != 0) return false;
#if defined(MADV_HUGEPAGE)
  madvise(at, to - committed, MADV_HUGEPAGE);
#endif
#endif
  committed = to;
  return true;
}

}  // namespace

void* limb_region_take(std::size_t bytes, std::size_t align) {
  std::lock_guard<std::mutex> lock(region_mutex);
  if (!reserved.load(std::memory_order_relaxed)) {
    if (reserve_failed) return nullptr;
    if (!reserve()) {
      reserve_failed = true;
      return nullptr;
    }
    reserved.store(true, std::memory_order_relaxed);
  }
  const std::size_t start = (handed_out + align - 1) & ~(align - 1);
  if (start > reserved_bytes || bytes > reserved_bytes - start) return nullptr;
  if (!commit_to(start + bytes)) return nullptr;
  handed_out = start + bytes;
  return reinterpret_cast<void*>(limb_region_base + start);
}

void* limb_region_ahead(std::size_t bytes) {
  std::lock_guard<std::mutex> lock(region_mutex);
  if (!reserved.load(std::memory_order_relaxed)) return nullptr;
  if (bytes > reserved_bytes - handed_out || !commit_to(handed_out + bytes)) return nullptr;
  return reinterpret_cast<void*>(limb_region_base + handed_out);
}

std::size_t limb_region_used() {
  std::lock_guard<std::mutex> lock(region_mutex);
  return handed_out;
}

void limb_link_misplaced(const void* p) {
  std::fprintf(stderr, "limb record %p linked from outside the limb region\n", p);
  std::abort();
}

}  // namespace tavrin

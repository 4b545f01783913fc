/*
 * Pools of equal-size slugs, their 512 KB blocks, and the program's account of the memory it
 * holds. get_slug takes a pool's free list first, then the untouched range below fresh_top, and
 * carves a new block only when both are empty. carve_block takes a spare block from a closed pool
 * before asking an allocator. An allocator is one of three: a 32 MB huge-page arena on Linux, else
 * the heap, or the limb region for limb pools. Each block newly taken from an allocator is charged
 * to held_bytes against memory_limit(); a charge over the limit unwinds through memory_exhausted.
 * The arena helpers map arenas ahead and fault in their pages with the pool's tasks; they share
 * arena_next, arena_left and arenas_ahead with arena_stash_block_alloc, so they run on the
 * caller's thread.
 */
#include "numbers/stash/stash.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "core/errors.h"
#include "core/limb_region.h"
#include "core/thread_pool.h"

namespace tavrin {

namespace {

// Rounds v up to a multiple of `to`, e.g. round_up(13, 4) = 16.
constexpr std::int32_t round_up(std::int32_t v, std::int32_t to) { return (v + to - 1) / to * to; }

// The largest of the nominal size, the record size and a free-list link, rounded up to 8. With
// 8-byte pointers, nominal 12 and record_bytes 0 give 16, and nominal 20 gives 24.
constexpr std::int32_t carve_for(std::int32_t nominal, std::size_t record_bytes) {
  std::int32_t real = nominal;
  if (record_bytes > static_cast<std::size_t>(real)) real = static_cast<std::int32_t>(record_bytes);
  if (real < static_cast<std::int32_t>(sizeof(slug)))
    real = static_cast<std::int32_t>(sizeof(slug));
  return round_up(real, 8);
}

}  // namespace

// Set up statically as a ring of one (prev and next point to itself), with no blocks and an empty
// fresh range. This lets open_stash take its first record from it through get_slug, whose first
// call carves a block.
stash primal_stash = {nullptr,
                      nullptr,
                      &primal_stash,
                      &primal_stash,
                      "storage allocator",
                      static_cast<std::int32_t>((sizeof(stash) + 3) / 4 * 4),
                      0,
                      0,
                      0,
                      carve_for(static_cast<std::int32_t>(sizeof(stash)), 0),
                      false,
                      nullptr,
                      nullptr};
// Singly linked through pblock; filled by endof_stash (a closed pool's whole block list) and
// more_mem, emptied one block at a time by carve_block.
stashblock* extra_blocks = nullptr;

stash* polystash = nullptr;
stash* quolystash = nullptr;
stash* numstash = nullptr;
stash* imagstash = nullptr;
stash* colmstash = nullptr;

std::uint64_t totalavailablememory = 0;

#if defined(__linux__) && defined(MADV_HUGEPAGE)
namespace {

// Blocks lie side by side in arenas of 32 MB on 2 MB boundaries offered to
// the system for huge pages. The first touch of fresh memory then faults
// once per 2 MB instead of once per 4 KB (a long pseudo-quotient is
// gigabytes of limbs, and on a virtual machine a fault costs microseconds),
// and walks of long limb lists miss the address cache less. Arenas are
// never unmapped: the pools never give memory back.
constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
// The cursor into the current arena; arena_left starts at 0, so the first block maps an arena.
unsigned char* arena_next = nullptr;
std::size_t arena_left = 0;

// A fresh arena on a huge-page boundary, its unaligned ends unmapped; nil
// when the system refuses.
unsigned char* map_arena() {
  // One huge page more than the arena, so a 2 MB boundary with a whole arena above it lies inside
  // the mapping.
  const std::size_t span = stash_arena_bytes + huge_page;
  void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  // Rounds up to the boundary. With the mapping at 3 MB, span is 34 MB and ends at 37 MB; base is
  // 4 MB, so 1 MB is unmapped below and, with used at 36 MB, 1 MB above.
  const std::uintptr_t base = (at + huge_page - 1) & ~(huge_page - 1);
  if (base > at) munmap(p, base - at);
  const std::uintptr_t end = at + span, used = base + stash_arena_bytes;
  if (end > used) munmap(reinterpret_cast<void*>(used), end - used);
  // The advice's result is ignored: without huge pages the arena still works on small pages.
  madvise(reinterpret_cast<void*>(base), stash_arena_bytes, MADV_HUGEPAGE);
  return reinterpret_cast<unsigned char*>(base);
}

// Arenas mapped by touch_arena_room before they were needed, in the order
// the blocks take them.
std::vector<unsigned char*> arenas_ahead;

}  // namespace

stashblock* arena_stash_block_alloc() {
  // A current arena's tail shorter than a block stays unused. Arenas mapped ahead are taken first,
  // oldest first, so the room that touch_arena_room faulted in is the room handed out next.
  if (arena_left < sizeof(stashblock)) {
    unsigned char* a = nullptr;
    if (!arenas_ahead.empty()) {
      a = arenas_ahead.front();
      arenas_ahead.erase(arenas_ahead.begin());
    } else {
      a = map_arena();
    }
    // On refusal the cursor is left as it was, and the caller falls back on the heap.
    if (a == nullptr) return nullptr;
    arena_next = a;
    arena_left = stash_arena_bytes;
  }
  // The arena base lies on a 2 MB boundary and sizeof(stashblock) is a multiple of its 16-byte
  // alignment, so every block laid side by side stays aligned.
  stashblock* b = new (arena_next) stashblock;
  arena_next += sizeof(stashblock);
  arena_left -= sizeof(stashblock);
  return b;
}
std::vector<ArenaPiece> arena_room_pieces(std::size_t bytes) {
  // The room as pieces of at most 2 MB.
  std::vector<ArenaPiece> pieces;
  // Splits from the given address in steps of 2 MB, not at 2 MB boundaries, since arena_next may
  // lie anywhere in its arena.
  const auto add = [&](unsigned char* at, std::size_t n) {
    for (std::size_t k = 0; k < n; k += huge_page)
      pieces.push_back({at + k, std::min<std::size_t>(huge_page, n - k)});
  };
  // Whole blocks, as the arenas hand them out: an arena's end shorter than
  // a block stays unused.
  constexpr std::size_t per_arena = stash_arena_bytes / sizeof(stashblock);
  // Counted in whole blocks, rounded up: a request of 1 byte covers one block.
  std::size_t blocks = (bytes + sizeof(stashblock) - 1) / sizeof(stashblock);
  // First the blocks still left in the current arena, which the next carvings take before any
  // arena ahead.
  const std::size_t here = std::min(blocks, arena_left / sizeof(stashblock));
  add(arena_next, here * sizeof(stashblock));
  blocks -= here;
  // Walks the arenas ahead in the order they will be taken, mapping a new one when the list is
  // exhausted. Each arena gives at most per_arena blocks (63 with 8-byte pointers). A refused
  // mapping ends the walk with fewer pieces.
  for (std::size_t i = 0; blocks > 0; ++i) {
    if (i == arenas_ahead.size()) {
      unsigned char* a = map_arena();
      if (a == nullptr) break;
      arenas_ahead.push_back(a);
    }
    const std::size_t n = std::min(blocks, per_arena);
    add(arenas_ahead[i], n * sizeof(stashblock));
    blocks -= n;
  }
  return pieces;
}

bool populate_arena_piece(const ArenaPiece& piece) {
#if defined(MADV_POPULATE_WRITE)
  // From the page that holds the piece's start.
  const auto at = reinterpret_cast<std::uintptr_t>(piece.at);
  // Rounds down to the 4 KB page holding the start and extends the length by the same amount, so
  // the advice covers the whole piece. False when madvise fails.
  const std::uintptr_t from = at & ~std::uintptr_t{4095};
  return madvise(reinterpret_cast<void*>(from), at + piece.bytes - from, MADV_POPULATE_WRITE) == 0;
#else
  (void)piece;
  return false;
#endif
}

void touch_arena_room(std::size_t bytes) {
  const std::vector<ArenaPiece> pieces = arena_room_pieces(bytes);
  // Room not yet handed out holds zeros: writing a zero on each page keeps it.
  run_tasks(pieces.size(), [&](std::size_t k) {
    volatile unsigned char* p = pieces[k].at;
    // Fresh anonymous pages already read as zero, so storing a zero faults each page in without
    // changing what it holds.
    for (std::size_t b = 0; b < pieces[k].bytes; b += 4096) p[b] = 0;
    // The stride from an unaligned start can step past the final page; this store reaches it.
    p[pieces[k].bytes - 1] = 0;  // the last page, when the piece starts inside a page
  });
}
#else
// Without arenas every pool block comes from the heap, and there is no room to touch or populate.
stashblock* arena_stash_block_alloc() { return nullptr; }
void touch_arena_room(std::size_t) {}
std::vector<ArenaPiece> arena_room_pieces(std::size_t) { return {}; }
bool populate_arena_piece(const ArenaPiece&) { return false; }
#endif

bool populate_room(const std::vector<ArenaPiece>& pieces) {
  if (pieces.empty()) return true;
  // Until the advice has worked once, the first piece alone finds out
  // whether the system has it.
  static bool advice_works = false;
  // On the first success, piece 0 is already done and the tasks take the rest. Once advice_works
  // is set, later calls hand every piece to the tasks and ignore their results.
  std::size_t first = 0;
  if (!advice_works) {
    if (!populate_arena_piece(pieces[0])) return false;
    advice_works = true;
    first = 1;
  }
  run_tasks(pieces.size() - first, [&](std::size_t k) { populate_arena_piece(pieces[first + k]); });
  return true;
}

std::vector<ArenaPiece> limb_room_pieces(std::size_t bytes) {
  std::vector<ArenaPiece> pieces;
  // Nil when the limb region is not in use; the empty list then makes populate_room return true at
  // once.
  auto* at = static_cast<unsigned char*>(limb_region_ahead(bytes));
  if (at == nullptr) return pieces;
  // Cut at the region's 2 MB boundaries.
  constexpr std::size_t two_mb = std::size_t{2} << 20;
  for (std::size_t k = 0; k < bytes;) {
    // Distance to the next 2 MB boundary. A start 1.5 MB past a boundary gives a first piece of
    // 0.5 MB; every piece after that is 2 MB, except possibly the last.
    const std::size_t to_edge = two_mb - reinterpret_cast<std::uintptr_t>(at + k) % two_mb;
    const std::size_t n = std::min(to_edge, bytes - k);
    pieces.push_back({at + k, n});
    k += n;
  }
  return pieces;
}

// Returns nil instead of throwing, so carve_block and more_mem can undo their charge.
stashblock* heap_stash_block_alloc() { return new (std::nothrow) stashblock; }

HugeWords::HugeWords(std::size_t words) {
#if defined(__linux__) && defined(MADV_HUGEPAGE) && !defined(TAVRIN_POOL_BYPASS)
  const std::size_t bytes = words * sizeof(std::uint32_t);
  if (bytes >= huge_page) {
    // Rounds up to whole huge pages: 3 MB of words gives a span of 4 MB, mapped as 6 MB and
    // trimmed to an aligned 4 MB.
    const std::size_t span = (bytes + huge_page - 1) & ~(huge_page - 1);
    void* p =
        mmap(nullptr, span + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      const auto at = reinterpret_cast<std::uintptr_t>(p);
      const std::uintptr_t base = (at + huge_page - 1) & ~(huge_page - 1);
      if (base > at) munmap(p, base - at);
      const std::uintptr_t end = at + span + huge_page, used = base + span;
      if (end > used) munmap(reinterpret_cast<void*>(used), end - used);
      madvise(reinterpret_cast<void*>(base), span, MADV_HUGEPAGE);
      words_ = reinterpret_cast<std::uint32_t*>(base);
      mapped_ = span;
      return;
    }
  }
#endif
  // Also the fallback when the mapping is refused. At least one word, so get() is never nil; new
  // throws std::bad_alloc on refusal.
  words_ = new std::uint32_t[words == 0 ? 1 : words];
}

HugeWords::~HugeWords() { release(); }

// The source is left nil with mapped_ 0, so its destructor releases nothing.
HugeWords::HugeWords(HugeWords&& o) noexcept
    : words_(std::exchange(o.words_, nullptr)), mapped_(std::exchange(o.mapped_, 0)) {}

HugeWords& HugeWords::operator=(HugeWords&& o) noexcept {
  if (this != &o) {
    // What this object held goes first, freed by the same path that made it.
    release();
    words_ = std::exchange(o.words_, nullptr);
    mapped_ = std::exchange(o.mapped_, 0);
  }
  return *this;
}

void HugeWords::release() {
  if (words_ == nullptr) return;
#if defined(__linux__) && defined(MADV_HUGEPAGE) && !defined(TAVRIN_POOL_BYPASS)
  // mapped_ tells a mapping from a heap array; munmap needs the rounded span.
  if (mapped_ != 0) {
    munmap(words_, mapped_);
    words_ = nullptr;
    return;
  }
#endif
  delete[] words_;
  words_ = nullptr;
}

stashblock* default_stash_block_alloc() {
  stashblock* b = arena_stash_block_alloc();
  return b != nullptr ? b : heap_stash_block_alloc();
}

stash_block_allocator stash_block_alloc = default_stash_block_alloc;

stashblock* region_stash_block_alloc() {
  void* room = limb_region_take(sizeof(stashblock), alignof(stashblock));
  return room == nullptr ? nullptr : new (room) stashblock;
}

stash_block_allocator limb_block_alloc = region_stash_block_alloc;

namespace {

// Carves one block (a spare one first) into the pool's free list.
void carve_block(stash* s) {
  stashblock* b = nullptr;
  // Limb pools always take a fresh block from the region; other pools take a spare when there is
  // one. Spares are not charged again.
  if (s->in_limb_region || extra_blocks == nullptr) {
    // A fresh block counts against the budget from here on (spares were
    // counted when they were taken).
    charge_memory(sizeof(stashblock));
    b = s->in_limb_region ? limb_block_alloc() : stash_block_alloc();
    if (b == nullptr) release_memory(sizeof(stashblock));
  } else {
    b = extra_blocks;
    extra_blocks = b->pblock;
  }
  // On failure the fresh range stays empty, and get_slug reports exhaustion.
  if (b == nullptr) return;
  const std::size_t step = static_cast<std::size_t>(s->carve_size);
  // Slugs that fit whole: a carve size of 24 gives 21845 slugs, and the last 8 bytes of the block
  // stay unused.
  const std::size_t count = stash_block_bytes / step;
  s->fresh_low = b->space;
  s->fresh_top = b->space + count * step;
  // Pushes onto the pool's block list, newest first.
  b->pblock = s->blocks;
  s->blocks = b;
  s->n_blocks += 1;
  s->n_slugs += static_cast<std::int32_t>(count);
}

void report_exhausted(const stash* s) {
  std::printf("out of memory while trying to accesss stash %s\n", s->name);
  stash_stats();
}

}  // namespace

void* get_slug(stash* pstash) {
  if (pstash == nullptr) return nullptr;
  slug* s = pstash->slugs;
  if (s != nullptr) {
    // The free list is last in, first out, so a slug just freed is the next one handed out.
    pstash->slugs = s->pslug;
  } else {
    if (pstash->fresh_top == pstash->fresh_low) carve_block(pstash);
    if (pstash->fresh_top == pstash->fresh_low) {
      report_exhausted(pstash);
      return nullptr;
    }
    // Slugs come from the top of the fresh range downward, carve_size apart.
    pstash->fresh_top -= pstash->carve_size;
    s = reinterpret_cast<slug*>(pstash->fresh_top);
  }
  pstash->slugs_used += 1;
  return s;
}

void* get_slug_or_unwind(stash* pstash) {
  void* p = get_slug(pstash);
  if (p == nullptr) memory_exhausted();
  return p;
}

void free_slug(stash* pstash, void* ptr) {
  slug* s = static_cast<slug*>(ptr);
  s->pslug = pstash->slugs;
  pstash->slugs = s;
  pstash->slugs_used -= 1;
}

stash* open_stash(int size, const char* name, std::size_t record_bytes, bool in_limb_region) {
  // A pool's record is itself a slug of primal_stash.
  stash* s = static_cast<stash*>(get_slug(&primal_stash));
  if (s == nullptr) return nullptr;
  s->slugs = nullptr;
  s->blocks = nullptr;
  // Inserted right after primal_stash in the ring.
  s->prev = &primal_stash;
  s->next = primal_stash.next;
  primal_stash.next->prev = s;
  primal_stash.next = s;
  s->name = name;
  s->n_blocks = 0;
  s->n_slugs = 0;
  s->slugs_used = 0;
  // At least 4: a size of 10 becomes 12, and 0 or less becomes 4.
  std::int32_t sz = round_up(size, 4);
  if (sz <= 4) sz = 4;
  s->slug_size = sz;
  s->carve_size = carve_for(sz, record_bytes);
  s->in_limb_region = in_limb_region;
  s->fresh_top = s->fresh_low = nullptr;
  return s;
}

void endof_stash(stash* pstash) {
  // primal_stash holds every pool's record and is never closed.
  if (pstash == nullptr || pstash == &primal_stash) return;
  if (pstash->blocks != nullptr) {
    // The whole block list goes to the spares, spliced in front of them by its last block.
    stashblock* last = pstash->blocks;
    while (last->pblock != nullptr) last = last->pblock;
    last->pblock = extra_blocks;
    extra_blocks = pstash->blocks;
  }
  pstash->prev->next = pstash->next;
  pstash->next->prev = pstash->prev;
  free_slug(&primal_stash, pstash);
}

void get_block(stash* pstash) {
  if (pstash != nullptr) carve_block(pstash);
}

int more_mem() {
  // Always from stash_block_alloc, never from the limb region.
  charge_memory(sizeof(stashblock));
  stashblock* b = stash_block_alloc();
  if (b == nullptr) {
    release_memory(sizeof(stashblock));
    return 0;
  }
  b->pblock = extra_blocks;
  extra_blocks = b;
  return 1;
}

int* get_small(int number) {
  // 131072 ints with 4-byte int. When a request no longer fits, the old chunk's rest is abandoned.
  constexpr int chunk_ints = static_cast<int>(stash_block_bytes / sizeof(int));
  static int* chunk = nullptr;
  static int left = 0;
  // Abandoned chunks stay owned for the life of the process.
  static std::vector<int*>* all_chunks = new std::vector<int*>;
  if (number <= 0 || number > chunk_ints) return nullptr;
  if (chunk == nullptr || left < number) {
    int* fresh = new (std::nothrow) int[chunk_ints];
    if (fresh == nullptr) return nullptr;
    all_chunks->push_back(fresh);
    chunk = fresh;
    left = chunk_ints;
  }
  int* p = chunk;
  chunk += number;
  left -= number;
  return p;
}

void stash_stats() {
  // Prints only the heading; flushed so it appears before output that follows it.
  std::printf("STASH NAME: number of blocks, number of slugs, slugs_used, slug_size\n");
  std::fflush(stdout);
}

void print_stash_stats(const stash* pstash) {
  if (pstash == nullptr) return;
  std::printf("%s: \t%d, \t%d, \t%d, \t%d\n", pstash->name, pstash->n_blocks, pstash->n_slugs,
              pstash->slugs_used, pstash->slug_size);
}

std::uint64_t memavail() {
  const stash* pools[] = {quolystash, polystash, numstash, imagstash, colmstash};
  std::uint64_t sum = 0;
  for (const stash* s : pools) {
    if (s == nullptr) continue;
    sum += static_cast<std::uint64_t>(s->slugs_used) * static_cast<std::uint64_t>(s->slug_size);
    // Stops early once the slugs in use reach the budget.
    if (sum >= totalavailablememory) return 0;
  }
  // Also covers an unset budget: a sum of 0 against a budget of 0 returns 0.
  if (sum >= totalavailablememory) return 0;
  return totalavailablememory - sum;
}

namespace {

// Relaxed atomics: only the total matters, and no other memory is ordered by it.
std::atomic<std::uint64_t> held_bytes{0};

}  // namespace

std::uint64_t memory_limit() {
  // A statement builds its value while the value it replaces still stands,
  // and the budget's own checks (sparse fills) let a value reach the budget.
  const std::uint64_t budget = totalavailablememory;
  // A budget of 1 GiB gives 2 GiB plus 64 MiB.
  return budget == 0 ? 0 : 2 * budget + base_room_bytes;
}

void charge_memory(std::uint64_t bytes) {
  // Adds first, then checks the new total. A refused charge is taken back before unwinding, so it
  // holds nothing.
  const std::uint64_t held = held_bytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  const std::uint64_t limit = memory_limit();
  if (limit != 0 && held > limit) {
    held_bytes.fetch_sub(bytes, std::memory_order_relaxed);
    memory_exhausted();
  }
}

void release_memory(std::uint64_t bytes) noexcept {
  held_bytes.fetch_sub(bytes, std::memory_order_relaxed);
}

std::uint64_t memory_held() { return held_bytes.load(std::memory_order_relaxed); }

void charge_scratch(std::uint64_t bytes) {
  // The threshold applies to both the charge and the release, so each pair with equal bytes
  // balances.
  if (bytes >= scratch_counted_bytes) charge_memory(bytes);
}

void release_scratch(std::uint64_t bytes) noexcept {
  if (bytes >= scratch_counted_bytes) release_memory(bytes);
}

void find_total_available_memory() {
  // Any budget below 10, an unset one included, becomes 2^32 bytes.
  if (totalavailablememory < 10) totalavailablememory = std::uint64_t{1} << 32;
}

}  // namespace tavrin

// Pool allocator: pools ("stashes") of equal-size slugs carved from large
// blocks that are never handed back to the operating system.
//
// A pool's free slugs form a list through their first word. Carving a block
// yields floor(stash_block_bytes / carve) slugs, handed out from the top of
// the block downwards once the free list is empty: the slugs of the newest
// block not yet handed out are the range below `fresh_top`, linked into no
// list (so carving touches no memory, and a block's pages are first written
// when its slugs are). The order is that of a free list threaded through
// the block from its highest slug down.
//
// Sizes: `slug_size` is the nominal size the pool was opened with, rounded up
// to a multiple of 4 (at least 4); it is what the statistics and memavail()
// count, so every figure reported matches the classic 32-bit record layout.
// `carve_size` is what a slug really occupies: at least the record size the
// pool serves, at least a pointer (the free-list link), 8-byte aligned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavrin {

constexpr std::size_t stash_block_bytes = 524288;

struct slug {
  slug* pslug;  // next free slug
};

struct stashblock {
  stashblock* pblock;  // next block of the same pool, or of the spare list
  std::int32_t pad;
  alignas(16) unsigned char space[stash_block_bytes];
};

struct stash {
  slug* slugs;         // free slugs; nil when empty
  stashblock* blocks;  // blocks carved for this pool, newest first
  stash* prev;
  stash* next;               // ring of all pools, headed by primal_stash
  const char* name;          // kept by reference
  std::int32_t slug_size;    // nominal bytes per slug (multiple of 4, >= 4)
  std::int32_t n_blocks;     // blocks carved
  std::int32_t n_slugs;      // slugs carved in all
  std::int32_t slugs_used;   // slugs currently handed out
  std::int32_t carve_size;   // bytes a slug really occupies in a block
  bool in_limb_region;       // blocks come from the limb region only (limb records)
  unsigned char* fresh_top;  // the newest block's slugs not handed out lie in
  unsigned char* fresh_low;  // [fresh_low, fresh_top), taken from the top
};

// True when the pool can hand out a slug without carving a block.
inline bool has_free_slugs(const stash* s) {
  return s->slugs != nullptr || s->fresh_top != s->fresh_low;
}

// The pool of stash records themselves; heads the ring of all pools.
extern stash primal_stash;
// Spare blocks, taken by any pool before it asks the heap.
extern stashblock* extra_blocks;

// The five pools opened at start-up (the top level opens them, in this order).
extern stash* polystash;   // "stash of polynodes", 16
extern stash* quolystash;  // "stash of quolynodes", 20
extern stash* numstash;    // "stash of numnodes", 8
extern stash* imagstash;   // "stash of numbers", 32: never allocated from
extern stash* colmstash;   // "stash of colms", 12

// The memory budget in bytes; 0 until the top level sets it from the
// start-up file. Read by memavail() and the account of what the program
// holds (charge_memory, below).
extern std::uint64_t totalavailablememory;

// Opens a pool of `size`-byte slugs named `name` (kept by reference).
// `record_bytes` is the real size of the record it serves (0: just `size`).
// Returns nil when no memory could be had (after the messages of get_slug).
// A pool `in_limb_region` carves its blocks from the limb region
// (core/limb_region.h) through limb_block_alloc, never from the spares.
stash* open_stash(int size, const char* name, std::size_t record_bytes = 0,
                  bool in_limb_region = false);

// One slug of the pool; nil for a nil pool. When the heap refuses a block,
// prints "out of memory while trying to accesss stash <name>" and the
// statistics heading, and returns nil. Callers that need the slug use
// get_slug_or_unwind().
void* get_slug(stash* pstash);

// get_slug() for the record constructors: on exhaustion (after get_slug's
// messages) the computation is abandoned by unwinding to the top level.
void* get_slug_or_unwind(stash* pstash);

// Gives a slug back to its pool (records normally go to their free lists).
void free_slug(stash* pstash, void* ptr);

// Closes a pool: its blocks join the spare list, its record returns to
// primal_stash. Slugs still in use become invalid.
void endof_stash(stash* pstash);

// Carves one more block into the pool; silent on failure.
void get_block(stash* pstash);

// Allocates one block onto extra_blocks: 1 on success, 0 on failure.
int more_mem();

// Hands out `number` consecutive ints from chunks of 131,072 ints, starting
// a fresh chunk when fewer than `number` remain; nil when number exceeds a
// chunk or the heap refuses.
int* get_small(int number);

void stash_stats();
void print_stash_stats(const stash* pstash);

// The part of the budget not yet taken by slugs in use, summed over the pools
// quolystash, polystash, numstash, imagstash, colmstash in that order; 0 as
// soon as the sum reaches the budget (so 0 while no budget is set). Computed
// in 64 bits: budgets above 4 GiB are real.
std::uint64_t memavail();

// Sets the budget to 2^32 when it is below 10.
void find_total_available_memory();

// ---- What the program holds, against the budget ---------------------------
// One account of the memory the program holds: every pool block taken from
// the system (limbs, polynodes, value cells, number headers; the pools never
// give a block back, so a block counts from its carving on) and the work
// memory that the long products take outside the pools (packed operands,
// transform buffers, images, division work, the pool's tasks' included)
// while they hold it. The sum is held to memory_limit(): twice
// totalavailablememory (a new value beside the one it replaces, each up to
// the budget) and base_room_bytes (the pools' first blocks, the transform
// tables and the work of a small session, which even the smallest budgets
// run). A charge that would pass it holds nothing and ends the
// computation as an exhausted heap
// does (memory_exhausted: "out of heap space"; inside a pool task the task
// faults and reports when it runs again on the caller). No budget set
// (totalavailablememory 0): nothing is refused. Safe from several threads.
//
// charge_memory(bytes) adds bytes to the account (or refuses, above);
// release_memory(bytes) gives back what it held.
void charge_memory(std::uint64_t bytes);
void release_memory(std::uint64_t bytes) noexcept;
// The bytes the account holds now.
std::uint64_t memory_held();
// The limit of the account; 0 (none) while no budget is set.
constexpr std::uint64_t base_room_bytes = std::uint64_t{64} << 20;
std::uint64_t memory_limit();

// Scratch requests below scratch_counted_bytes are neither counted nor
// checked (the small buffers of short operands).
constexpr std::uint64_t scratch_counted_bytes = std::uint64_t{1} << 20;
// charge_memory / release_memory for scratch of `bytes`, from
// scratch_counted_bytes up.
void charge_scratch(std::uint64_t bytes);
void release_scratch(std::uint64_t bytes) noexcept;

// Holds `bytes` of scratch for a scope (charge_scratch), given back on
// every exit, an unwinding included.
class ScratchCharge {
 public:
  ScratchCharge() = default;
  explicit ScratchCharge(std::uint64_t bytes) { charge(bytes); }
  ~ScratchCharge() { release_scratch(bytes_); }
  ScratchCharge(const ScratchCharge&) = delete;
  ScratchCharge& operator=(const ScratchCharge&) = delete;
  // Holds `bytes` in place of what was held.
  void charge(std::uint64_t bytes) {
    release_scratch(bytes_);
    bytes_ = 0;
    charge_scratch(bytes);
    bytes_ = bytes;
  }

 private:
  std::uint64_t bytes_ = 0;
};

// Test seam: the allocator of pool blocks; tests replace it to simulate an
// exhausted heap. Returns nil on failure.
using stash_block_allocator = stashblock* (*)();
extern stash_block_allocator stash_block_alloc;
// The default: a block of the current arena, else one from the heap.
stashblock* default_stash_block_alloc();
// The allocator of the blocks of pools in the limb region (a test seam as
// above); the default takes a block of fresh room in the region.
extern stash_block_allocator limb_block_alloc;
stashblock* region_stash_block_alloc();

// The bytes of an arena: 16 huge pages of 2 MB.
constexpr std::size_t stash_arena_bytes = std::size_t{32} << 20;
// The next block of the current arena, laid right after the one before; a
// fresh arena (stash_arena_bytes on a 2 MB boundary, offered to the system
// for huge pages) when the current one has no room left. Nil where the
// system has no such mappings (outside Linux) or refuses one.
stashblock* arena_stash_block_alloc();
// A block from the heap (new); nil when the heap refuses.
stashblock* heap_stash_block_alloc();
// Makes the next `bytes` of arena room (the rest of the current arena, then
// arenas mapped ahead, which later blocks take in turn) resident, its pages
// touched by the pool's tasks: the caller that then carves blocks there
// takes no page faults. Nothing where there are no arenas or when arenas
// are refused. reads: the arenas only (tasks write nothing but fresh pages).
void touch_arena_room(std::size_t bytes);

// A stretch of arena room, at most 2 MB.
struct ArenaPiece {
  unsigned char* at = nullptr;
  std::size_t bytes = 0;
};
// The next `bytes` of arena room as touch_arena_room finds it (arenas mapped
// ahead as needed), in the order the blocks take it, left untouched. Caller
// only (it maps arenas).
std::vector<ArenaPiece> arena_room_pieces(std::size_t bytes);
// The next `bytes` of the limb region's fresh room as pieces of at most
// 2 MB, for populate_arena_piece only (limbs may be carved there
// meanwhile); empty where the region is not in use.
std::vector<ArenaPiece> limb_room_pieces(std::size_t bytes);
// Makes the piece resident without writing to it (the system's populate
// advice), so that a task may do it while the caller carves blocks there;
// false where the system has no such advice. reads and writes: nothing.
bool populate_arena_piece(const ArenaPiece& piece);
// Makes every piece resident, the pieces shared among the pool's tasks
// (the caller's thread with them); false where the system has no populate
// advice (then nothing is done). Caller only, outside tasks.
bool populate_room(const std::vector<ArenaPiece>& pieces);

// Room for a number of 32-bit words, left unwritten, for buffers of
// megabytes that the pool's tasks fill: from 2 MB up on a mapping of its
// own on a 2 MB boundary offered to the system for huge pages (unmapped
// when the buffer goes), so that the first touch faults once per 2 MB
// instead of once per 4 KB; below that, or where the system has no such
// mappings (or built with TAVRIN_POOL_BYPASS, for the sanitizer), from
// the heap. Throws std::bad_alloc when refused.
class HugeWords {
 public:
  HugeWords() = default;
  explicit HugeWords(std::size_t words);
  ~HugeWords();
  HugeWords(HugeWords&& o) noexcept;
  HugeWords& operator=(HugeWords&& o) noexcept;
  HugeWords(const HugeWords&) = delete;
  HugeWords& operator=(const HugeWords&) = delete;
  std::uint32_t* get() const { return words_; }

 private:
  void release();
  std::uint32_t* words_ = nullptr;
  std::size_t mapped_ = 0;  // bytes of the mapping; 0: from the heap
};

}  // namespace tavrin

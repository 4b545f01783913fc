// The pool allocator: slug sizes, carving order, exhaustion and the budget.
#include "numbers/stash/stash.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/jumps.h"
#include "core/limb_region.h"
#include "core/mode_guard.h"
#include "core/records.h"
#include "core/thread_pool.h"

namespace tavrin {
namespace {

TEST(OpenStash, RoundsSlugSizes) {
  EXPECT_EQ(open_stash(1, "t1")->slug_size, 4);
  EXPECT_EQ(open_stash(3, "t3")->slug_size, 4);
  EXPECT_EQ(open_stash(4, "t4")->slug_size, 4);
  EXPECT_EQ(open_stash(13, "t13")->slug_size, 16);
  EXPECT_EQ(open_stash(16, "t16")->slug_size, 16);
  // A slug always holds at least the free-list link and the record it serves.
  stash* s = open_stash(16, "big records", 40);
  EXPECT_EQ(s->slug_size, 16);
  EXPECT_EQ(s->carve_size, 40);
  EXPECT_GE(open_stash(4, "t")->carve_size, static_cast<std::int32_t>(sizeof(void*)));
}

TEST(OpenStash, JoinsTheRingBehindThePrimalPool) {
  stash* a = open_stash(8, "a");
  stash* b = open_stash(8, "b");
  EXPECT_EQ(primal_stash.next, b);
  EXPECT_EQ(b->next, a);
  EXPECT_EQ(a->prev, b);
  EXPECT_EQ(b->prev, &primal_stash);
  endof_stash(b);
  EXPECT_EQ(primal_stash.next, a);
  EXPECT_EQ(a->prev, &primal_stash);
}

TEST(GetSlug, CarvesFromTheTopOfABlockDownwards) {
  for (int size : {8, 16}) {
    stash* s = open_stash(size, "carving");
    const std::int32_t per_block = static_cast<std::int32_t>(stash_block_bytes) / size;
    unsigned char* first = static_cast<unsigned char*>(get_slug(s));
    EXPECT_EQ(s->n_blocks, 1);
    EXPECT_EQ(s->n_slugs, per_block);
    EXPECT_EQ(s->slugs_used, 1);
    EXPECT_EQ(first, s->blocks->space + (per_block - 1) * size) << "highest slug first";
    unsigned char* second = static_cast<unsigned char*>(get_slug(s));
    EXPECT_EQ(second, first - size);
    for (std::int32_t k = 2; k < per_block; ++k) get_slug(s);
    EXPECT_EQ(s->n_blocks, 1);
    get_slug(s);  // the first slug past a block comes from a second block
    EXPECT_EQ(s->n_blocks, 2);
    EXPECT_EQ(s->n_slugs, 2 * per_block);
    EXPECT_EQ(s->slugs_used, per_block + 1);
  }
  EXPECT_EQ(32768, static_cast<int>(stash_block_bytes / 16));
  EXPECT_EQ(65536, static_cast<int>(stash_block_bytes / 8));
}

TEST(GetSlug, NilPoolGivesNil) { EXPECT_EQ(get_slug(nullptr), nullptr); }

TEST(GetSlug, FreedSlugComesBackFirst) {
  stash* s = open_stash(12, "recycling");
  void* a = get_slug(s);
  void* b = get_slug(s);
  free_slug(s, a);
  EXPECT_EQ(s->slugs_used, 1);
  EXPECT_EQ(get_slug(s), a);
  EXPECT_NE(a, b);
}

// Slugs taken and freed at random over three blocks come in the order of a
// free list threaded through each new block from its highest slug down,
// with freed slugs pushed on its front: the model here keeps that list
// whole and must agree with the pool at every step.
TEST(GetSlug, TakesAndFreesInTheOrderOfAThreadedFreeList) {
  for (int size : {8, 24}) {
    stash* s = open_stash(size, "ordering");
    const std::size_t per_block = stash_block_bytes / static_cast<std::size_t>(size);
    std::vector<void*> model;  // the free list, its front at the back
    std::vector<void*> held;
    std::mt19937_64 rng(static_cast<std::uint64_t>(size) * 977);
    for (int step = 0; step < 600000; ++step) {
      if (held.empty() || rng() % 3 != 0) {
        void* got = get_slug(s);
        if (model.empty()) {  // a new block: all its slugs, the highest at the front
          for (std::size_t k = 0; k < per_block; ++k) model.push_back(s->blocks->space + k * size);
        }
        ASSERT_EQ(got, model.back()) << "step " << step;
        model.pop_back();
        held.push_back(got);
      } else {
        const std::size_t k = rng() % held.size();
        std::swap(held[k], held.back());
        free_slug(s, held.back());
        model.push_back(held.back());
        held.pop_back();
      }
      ASSERT_EQ(s->slugs_used, static_cast<std::int32_t>(held.size()));
    }
    EXPECT_GE(s->n_blocks, 3);
    for (void* p : held) free_slug(s, p);
    endof_stash(s);
  }
}

stashblock* refuse() { return nullptr; }

TEST(GetSlug, ExhaustedHeapReportsAndUnwinds) {
  ScopedValue<stash_block_allocator> no_heap(stash_block_alloc, refuse);
  ScopedValue<stashblock*> no_spares(extra_blocks, nullptr);
  stash* s = open_stash(16, "doomed");
  testing::internal::CaptureStdout();
  EXPECT_EQ(get_slug(s), nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "out of memory while trying to accesss stash doomed\n"
            "STASH NAME: number of blocks, number of slugs, slugs_used, slug_size\n");
  EXPECT_EQ(s->slugs_used, 0);
  testing::internal::CaptureStdout();
  EXPECT_THROW(get_slug_or_unwind(s), TopLevelJump);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(more_mem(), 0);
  get_block(s);  // silent
  EXPECT_EQ(s->n_blocks, 0);
}

TEST(EndOfStash, BlocksBecomeSparesForTheNextPool) {
  stash* a = open_stash(16, "donor");
  get_slug(a);
  stashblock* donated = a->blocks;
  ScopedValue<stashblock*> spares(extra_blocks, nullptr);
  endof_stash(a);
  EXPECT_EQ(extra_blocks, donated);
  ScopedValue<stash_block_allocator> no_heap(stash_block_alloc, refuse);
  stash* b = open_stash(8, "taker");
  EXPECT_NE(get_slug(b), nullptr) << "a spare block is used before the heap";
  EXPECT_EQ(b->blocks, donated);
  EXPECT_EQ(extra_blocks, nullptr);
}

TEST(MoreMem, AddsASpareBlock) {
  stashblock* before = extra_blocks;
  EXPECT_EQ(more_mem(), 1);
  ASSERT_NE(extra_blocks, nullptr);
  EXPECT_EQ(extra_blocks->pblock, before);
}

TEST(GetSmall, HandsOutConsecutiveInts) {
  int* a = get_small(10);
  int* b = get_small(20);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(b, a + 10);
  int* big = get_small(131072);  // a whole chunk: a fresh one
  ASSERT_NE(big, nullptr);
  EXPECT_NE(big, b + 20);
  EXPECT_EQ(get_small(131073), nullptr);
}

TEST(StashStats, Formats) {
  stash* s = open_stash(20, "formatted");
  get_slug(s);
  testing::internal::CaptureStdout();
  stash_stats();
  print_stash_stats(s);
  print_stash_stats(nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string per_block = std::to_string(stash_block_bytes / s->carve_size);
  EXPECT_EQ(out,
            "STASH NAME: number of blocks, number of slugs, slugs_used, slug_size\n"
            "formatted: \t1, \t" +
                per_block + ", \t1, \t20\n");
}

// Uses fresh pools in place of the five global ones, so the counts are known.
class Budget : public testing::Test {
 protected:
  Budget()
      : poly_(polystash, open_stash(16, "p")),
        quoly_(quolystash, open_stash(20, "q")),
        num_(numstash, open_stash(8, "n")),
        imag_(imagstash, open_stash(32, "i")),
        colm_(colmstash, open_stash(12, "c")),
        budget_(totalavailablememory) {}
  ScopedValue<stash*> poly_, quoly_, num_, imag_, colm_;
  ScopedValue<std::uint64_t> budget_;
};

TEST_F(Budget, CountsSlugsInUse) {
  totalavailablememory = 0;
  EXPECT_EQ(memavail(), 0u);
  totalavailablememory = 1000;
  EXPECT_EQ(memavail(), 1000u);
  quolystash->slugs_used = 1;
  polystash->slugs_used = 62;  // 992 + 20 bytes
  EXPECT_EQ(memavail(), 0u);
  polystash->slugs_used = 61;  // 976 + 20 bytes
  EXPECT_EQ(memavail(), 4u);
  imagstash->slugs_used = 1;
  EXPECT_EQ(memavail(), 0u);
}

TEST_F(Budget, LargeBudgetsDoNotWrap) {
  totalavailablememory = std::uint64_t{5} << 32;  // 20 GiB
  polystash->slugs_used = 100;
  EXPECT_EQ(memavail(), (std::uint64_t{5} << 32) - 1600);
  totalavailablememory = 5;
  find_total_available_memory();
  EXPECT_EQ(totalavailablememory, std::uint64_t{1} << 32);
  find_total_available_memory();
  EXPECT_EQ(totalavailablememory, std::uint64_t{1} << 32);
}

// One account holds fresh pool blocks and long scratch to the budget; a
// refused charge ends the statement and leaves the account as it was.
TEST_F(Budget, HoldsBlocksAndScratchToOneLimit) {
  ScopedValue<stashblock*> no_spares(extra_blocks, nullptr);
  const std::uint64_t before = memory_held(), block = sizeof(stashblock),
                      mb = scratch_counted_bytes;
  totalavailablememory = before;
  EXPECT_EQ(memory_limit(), 2 * before + base_room_bytes);
  // Room for one block and 2 MB of scratch left.
  const ScratchCharge pad(memory_limit() - before - block - 2 * mb);
  const std::uint64_t padded = memory_held();
  stash* s = open_stash(16, "held");
  ASSERT_NE(get_slug(s), nullptr);
  EXPECT_EQ(memory_held(), padded + block);
  {
    const ScratchCharge room(2 * mb);
    EXPECT_EQ(memory_held(), memory_limit());
    charge_scratch(mb - 1);  // too short to count: not refused at a full budget
  }
  EXPECT_EQ(memory_held(), padded + block);
  const std::string heap_warning =
      "\n*** Warning.  You are out of heap space.  Abort this computation.\n";
  testing::internal::CaptureStdout();
  EXPECT_THROW(ScratchCharge(3 * mb), TopLevelJump);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), heap_warning);
  EXPECT_EQ(memory_held(), padded + block);
  // A block that would pass the limit is refused before the heap is asked.
  const ScratchCharge full(2 * mb);
  stash* t = open_stash(16, "refused");
  testing::internal::CaptureStdout();
  EXPECT_THROW(get_slug_or_unwind(t), TopLevelJump);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), heap_warning);
  EXPECT_EQ(t->n_blocks, 0);
  EXPECT_EQ(memory_held(), memory_limit());
  // Inside a pool task the refusal faults the task, which reports on the caller.
  std::atomic<int> ran{0};
  testing::internal::CaptureStdout();
  EXPECT_THROW(run_tasks(4,
                         [&](std::size_t) {
                           ++ran;
                           const ScratchCharge room(mb);
                         }),
               TopLevelJump);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), heap_warning);
  EXPECT_GE(ran.load(), 1);
  EXPECT_EQ(memory_held(), memory_limit());
}

TEST(Pools, EverySlugIsHandedOutOnce) {
  stash* s = open_stash(16, "unique");
  std::set<void*> seen;
  for (int k = 0; k < 70000; ++k) EXPECT_TRUE(seen.insert(get_slug(s)).second);
  EXPECT_EQ(s->n_blocks, 3);
}

// Blocks from the arenas lie side by side, 63 to an arena (32 MB over
// 524,304 bytes) that opens on a 2 MB boundary, each space its own (tags at
// both ends survive); the default takes the arena's next block. All end as
// spare blocks.
TEST(BlockSources, ArenaBlocksLieSideBySide) {
  if (arena_stash_block_alloc() == nullptr) GTEST_SKIP() << "no arenas on this system";
  std::vector<stashblock*> b;
  for (int k = 0; k < 140; ++k)
    b.push_back(k % 2 == 0 ? arena_stash_block_alloc() : default_stash_block_alloc());
  b.push_back(heap_stash_block_alloc());
  std::vector<std::size_t> opens;
  for (std::size_t k = 0; k + 1 < b.size(); ++k) {
    b[k]->space[0] = static_cast<unsigned char>(k);
    b[k]->space[stash_block_bytes - 1] = static_cast<unsigned char>(k + 1);
    if (k == 0 || b[k] == b[k - 1] + 1) continue;  // b[0]: in an arena begun earlier
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b[k]) % (std::uintptr_t{2} << 20), 0u) << k;
    opens.push_back(k);
  }
  ASSERT_GE(opens.size(), 2u);
  for (std::size_t i = 0; i + 1 < opens.size(); ++i) EXPECT_EQ(opens[i + 1] - opens[i], 63u);
  for (std::size_t k = 0; k + 1 < b.size(); ++k) {
    EXPECT_EQ(b[k]->space[0], static_cast<unsigned char>(k));
    EXPECT_EQ(b[k]->space[stash_block_bytes - 1], static_cast<unsigned char>(k + 1));
  }
  for (stashblock* x : b) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(x->space) % 16, 0u);
    x->pblock = extra_blocks;
    extra_blocks = x;
  }
}

// Whether every page of [p, p + n) is resident (mincore).
bool resident(const void* p, std::size_t n) {
  const auto page = static_cast<std::uintptr_t>(4096);
  const auto at = reinterpret_cast<std::uintptr_t>(p) & ~(page - 1);
  const std::size_t pages = (reinterpret_cast<std::uintptr_t>(p) + n - at + page - 1) / page;
  std::vector<unsigned char> in(pages);
  if (mincore(reinterpret_cast<void*>(at), pages * page, in.data()) != 0) return false;
  for (unsigned char c : in)
    if ((c & 1) == 0) return false;
  return true;
}

// Room touched ahead, at one thread and at eight, for 100 blocks (more than
// an arena holds): the blocks taken next lie side by side in the current
// arena and then in the ones mapped ahead, 63 to an arena on 2 MB
// boundaries, every page already resident, every space its own. Touching
// no room maps nothing: the next block follows the last one.
TEST(BlockSources, TouchedRoomIsResidentAndBlocksFollowInIt) {
  if (arena_stash_block_alloc() == nullptr) GTEST_SKIP() << "no arenas on this system";
  for (int threads : {1, 8}) {
    set_thread_count(threads);
    constexpr int count = 100;
    touch_arena_room(count * sizeof(stashblock));
    std::vector<stashblock*> b;
    for (int k = 0; k < count; ++k) b.push_back(arena_stash_block_alloc());
    std::vector<std::size_t> opens;
    for (std::size_t k = 0; k < b.size(); ++k) {
      ASSERT_NE(b[k], nullptr);
      EXPECT_TRUE(resident(b[k], sizeof(stashblock))) << threads << " threads, block " << k;
      b[k]->space[0] = static_cast<unsigned char>(k);
      b[k]->space[stash_block_bytes - 1] = static_cast<unsigned char>(k + 1);
      if (k == 0 || b[k] == b[k - 1] + 1) continue;
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b[k]) % (std::uintptr_t{2} << 20), 0u) << k;
      opens.push_back(k);
    }
    ASSERT_GE(opens.size(), 1u);
    for (std::size_t i = 0; i + 1 < opens.size(); ++i) EXPECT_EQ(opens[i + 1] - opens[i], 63u);
    touch_arena_room(0);
    stashblock* after = arena_stash_block_alloc();
    b.push_back(after);
    if (after != b[count - 1] + 1) {  // the arena was full: the next opens on a boundary
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(after) % (std::uintptr_t{2} << 20), 0u);
    }
    for (std::size_t k = 0; k < count; ++k) {
      EXPECT_EQ(b[k]->space[0], static_cast<unsigned char>(k));
      EXPECT_EQ(b[k]->space[stash_block_bytes - 1], static_cast<unsigned char>(k + 1));
    }
    for (stashblock* x : b) {
      x->pblock = extra_blocks;
      extra_blocks = x;
    }
  }
  set_thread_count(0);
}

// Room for 100 blocks as pieces, populated by eight threads while the caller
// carves the first blocks and writes into them: the pieces cover the blocks
// taken next (the same as touched room), every page ends resident, and no
// byte the caller wrote is changed (populating writes nothing). Where the
// system cannot populate without writing, the first piece says so.
TEST(BlockSources, PopulatedPiecesHoldTheNextBlocksAndKeepTheirBytes) {
  if (arena_stash_block_alloc() == nullptr) GTEST_SKIP() << "no arenas on this system";
  constexpr int count = 100;
  const std::vector<ArenaPiece> pieces = arena_room_pieces(count * sizeof(stashblock));
  ASSERT_FALSE(pieces.empty());
  std::size_t bytes = 0;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    EXPECT_LE(pieces[k].bytes, std::size_t{2} << 20) << k;
    bytes += pieces[k].bytes;
  }
  EXPECT_GE(bytes, count * sizeof(stashblock));
  if (!populate_arena_piece(pieces.front())) GTEST_SKIP() << "no populate advice here";
  const auto inside = [&](const void* p, std::size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    for (const ArenaPiece& piece : pieces)
      if (c >= piece.at && c + n <= piece.at + piece.bytes) return true;
    // a block may straddle two pieces
    for (std::size_t k = 0; k + 1 < pieces.size(); ++k)
      if (pieces[k].at + pieces[k].bytes == pieces[k + 1].at && c >= pieces[k].at &&
          c + n <= pieces[k + 1].at + pieces[k + 1].bytes)
        return true;
    return false;
  };
  set_thread_count(8);
  std::vector<stashblock*> b;
  std::atomic<bool> carved{false};
  run_tasks_consumed(
      pieces.size(), [&](std::size_t k) { EXPECT_TRUE(populate_arena_piece(pieces[k])) << k; },
      [&](std::size_t) {
        if (carved.exchange(true)) return;
        for (int k = 0; k < count; ++k) {
          b.push_back(arena_stash_block_alloc());
          std::memset(b.back()->space, k + 1, stash_block_bytes);
        }
      });
  set_thread_count(0);
  ASSERT_EQ(b.size(), static_cast<std::size_t>(count));
  for (std::size_t k = 0; k < b.size(); ++k) {
    EXPECT_TRUE(inside(b[k], sizeof(stashblock))) << k;
    EXPECT_TRUE(resident(b[k], sizeof(stashblock))) << k;
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < stash_block_bytes; ++i)
      wrong += b[k]->space[i] != static_cast<unsigned char>(k + 1) ? 1 : 0;
    EXPECT_EQ(wrong, 0u) << k;
  }
  for (stashblock* x : b) {
    x->pblock = extra_blocks;
    extra_blocks = x;
  }
}

// The limb region's room ahead as pieces: they tile the next fresh room in
// order without crossing a 2 MB boundary; populated by eight threads while
// the caller takes that room and writes into it, every page ends resident
// and no byte the caller wrote is changed.
TEST(BlockSources, LimbRoomPiecesTileTheNextRoomAndKeepItsBytes) {
  if (limb_region_take(8, 8) == nullptr) GTEST_SKIP() << "no limb region on this system";
  constexpr std::size_t bytes = (std::size_t{5} << 20) + 12345;
  const std::uintptr_t start = limb_region_base + limb_region_used();
  const std::vector<ArenaPiece> pieces = limb_room_pieces(bytes);
  ASSERT_FALSE(pieces.empty());
  std::uintptr_t at = start;
  for (const ArenaPiece& piece : pieces) {
    const auto from = reinterpret_cast<std::uintptr_t>(piece.at);
    EXPECT_EQ(from, at);
    EXPECT_EQ(from >> 21, (from + piece.bytes - 1) >> 21) << "within one 2 MB page";
    at = from + piece.bytes;
  }
  EXPECT_EQ(at, start + bytes);
  if (!populate_arena_piece(pieces.front())) GTEST_SKIP() << "no populate advice here";
  set_thread_count(8);
  unsigned char* taken = nullptr;
  run_tasks_consumed(
      pieces.size(), [&](std::size_t k) { EXPECT_TRUE(populate_arena_piece(pieces[k])) << k; },
      [&](std::size_t k) {
        if (k != 0) return;
        taken = static_cast<unsigned char*>(limb_region_take(bytes, 8));
        if (taken != nullptr) std::memset(taken, 0x5a, bytes);
      });
  set_thread_count(0);
  ASSERT_EQ(reinterpret_cast<std::uintptr_t>(taken), start);
  EXPECT_TRUE(resident(taken, bytes));
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < bytes; ++i) wrong += taken[i] != 0x5a ? 1 : 0;
  EXPECT_EQ(wrong, 0u);
}

// Buffers below, at and past 2 MB keep every word written (a mapping cut
// one page short, or two buffers sharing words, would lose some); the
// mapped ones open on a 2 MB boundary; a moved buffer keeps its words and
// the one moved from holds none.
TEST(HugeWords, KeepEveryWordAtEverySize) {
  constexpr std::size_t huge = std::size_t{1} << 19;  // words in 2 MB
  const std::size_t sizes[] = {1, 1000, huge - 1, huge, huge + 1, 3 * huge + 17};
  std::vector<HugeWords> held;
  for (const std::size_t n : sizes) {
    HugeWords w(n);
    ASSERT_NE(w.get(), nullptr);
    for (std::size_t i = 0; i < n; ++i)
      w.get()[i] = static_cast<std::uint32_t>(i * 2654435761u + n);
    held.push_back(std::move(w));
    EXPECT_EQ(w.get(), nullptr);
  }
  for (std::size_t k = 0; k < held.size(); ++k) {
    const std::size_t n = sizes[k];
    const std::uint32_t* w = held[k].get();
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < n; ++i)
      wrong += w[i] != static_cast<std::uint32_t>(i * 2654435761u + n) ? 1 : 0;
    EXPECT_EQ(wrong, 0u) << n << " words";
#if defined(__linux__) && defined(MADV_HUGEPAGE) && !defined(TAVRIN_POOL_BYPASS)
    if (n >= huge) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(w) % (std::uintptr_t{2} << 20), 0u) << n;
    }
#endif
  }
  held[1] = std::move(held[5]);
  EXPECT_EQ(held[1].get()[3 * huge], static_cast<std::uint32_t>(3 * huge * 2654435761u + sizes[5]));
}

}  // namespace
}  // namespace tavrin

// Links of limb records as 32-bit indices into the limb region.
#include "core/limb_region.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "core/records.h"

namespace tavrin::test {
namespace {

numptr at_grain(std::uint64_t k) {
  return reinterpret_cast<numptr>(limb_region_base + (k << limb_grain_shift));
}

// The first and last grains map to indices 1 and 2^32 - 1 and back, nil to
// index 0 and back; nothing is dereferenced (the last grain is not committed).
TEST(LimbRegion, LinksRoundTripAtTheRegionsEndsAndNil) {
  const std::uint64_t last = (std::uint64_t{1} << 32) - 1;
  for (const std::uint64_t k : {std::uint64_t{1}, std::uint64_t{2}, last - 1, last}) {
    SCOPED_TRACE(k);
    const limb_link l(at_grain(k));
    EXPECT_EQ(l.index(), k);
    EXPECT_EQ(static_cast<numptr>(l), at_grain(k));
    EXPECT_TRUE(in_limb_region(at_grain(k)));
  }
  EXPECT_EQ(at_grain(last) + 1, reinterpret_cast<numptr>(limb_region_base + limb_region_bytes));
  EXPECT_FALSE(in_limb_region(at_grain(last) + 1)) << "one past the region";
  EXPECT_FALSE(in_limb_region(at_grain(0))) << "grain 0 stands for nil";
  EXPECT_FALSE(in_limb_region(nullptr));
  const limb_link nil(nullptr);
  EXPECT_EQ(nil.index(), 0u);
  EXPECT_EQ(static_cast<numptr>(nil), nullptr);
  const numnode fresh{};
  EXPECT_EQ(fresh.next, nullptr) << "a value-initialised record links to nil";
  limb_link l(at_grain(5));
  l = nullptr;
  EXPECT_EQ(l.index(), 0u);
}

// Room handed out lies in the region on the alignment asked for, in order,
// and a limb list laid across a step of the commitment (records on either
// side of it) is written and walked back intact.
TEST(LimbRegion, AListAcrossTwoCommittedStepsWalksBack) {
  auto* a = static_cast<unsigned char*>(limb_region_take(24, 8));
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(in_limb_region(a));
  auto* b = static_cast<unsigned char*>(limb_region_take(2 * limb_region_commit, 64));
  ASSERT_NE(b, nullptr);
  EXPECT_GE(b, a + 24);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % 64, 0u);
  EXPECT_GE(limb_region_used(), static_cast<std::size_t>(b - a) + 2 * limb_region_commit);
  // the first step boundary inside b
  const std::uintptr_t off = reinterpret_cast<std::uintptr_t>(b) - limb_region_base;
  const std::uintptr_t boundary =
      limb_region_base + (off / limb_region_commit + 1) * limb_region_commit;
  const auto first = reinterpret_cast<numptr>(boundary) - 3000;
  constexpr int n = 6000;
  // every other record, backwards in memory then forwards: links both ways
  numptr head = nullptr;
  for (int k = 0; k < n; k += 2) {
    first[k].value = k;
    first[k].next = head;
    head = &first[k];
  }
  int count = 0;
  for (numptr p = head; p != nullptr; p = p->next, ++count) ASSERT_EQ(p->value, n - 2 - 2 * count);
  EXPECT_EQ(count, n / 2);
  EXPECT_EQ(limb_link(first + 3000).index() - limb_link(first + 2999).index(), 1u);
}

// Room is refused past the region's end and the region goes on serving.
TEST(LimbRegion, RoomBeyondTheRegionIsRefused) {
  EXPECT_EQ(limb_region_take(limb_region_bytes, 8), nullptr);
  EXPECT_NE(limb_region_take(8, 8), nullptr);
}

// Room ahead is the next fresh room, committed and writable, and handing
// out does not move past it: what limb_region_take gives next starts there.
// Its end is refused past the region, as room handed out is.
TEST(LimbRegion, RoomAheadIsWhatIsHandedOutNext) {
  ASSERT_NE(limb_region_take(8, 8), nullptr);  // the region reserved
  const std::size_t used = limb_region_used();
  auto* ahead = static_cast<unsigned char*>(limb_region_ahead(3 * limb_region_commit / 2));
  ASSERT_NE(ahead, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(ahead), limb_region_base + used);
  EXPECT_EQ(limb_region_used(), used) << "nothing handed out";
  ahead[3 * limb_region_commit / 2 - 1] = 7;  // committed to its end
  auto* next = static_cast<unsigned char*>(limb_region_take(8, 8));
  EXPECT_EQ(next, ahead);
  EXPECT_EQ(limb_region_ahead(limb_region_bytes), nullptr);
}

}  // namespace
}  // namespace tavrin::test

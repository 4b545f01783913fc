// Big integers on 8-byte limb records linked through the limb region.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/jumps.h"
#include "core/limb_region.h"
#include "core/mode_guard.h"
#include "numbers/bigint.h"
#include "numbers/bigint_divide.h"
#include "numbers/bigint_multiply.h"
#include "numbers/freelists.h"
#include "numbers/stash/stash.h"
#include "support/bigref.h"
#include "support/node_accounting.h"
#include "support/num.h"

namespace tavrin::test {
namespace {

static_assert(sizeof(numnode) == 8);

// a*b/b = a with remainder 0, and (a + b) - b = a, on numbers of 1 to
// 32,767 limbs (the longest a number holds); every limb lies in the region.
TEST(LimbRecords, ProductsQuotientsAndSumsOfOneTo32767Limbs) {
  NodeBalance balance;
  std::mt19937_64 rng(test_seed() + 11);
  const int sizes[] = {1, 2, 3, 27, 500, 4095, 8000, 16383, 32766};
  for (const int an : sizes) {
    const int bn = std::max(1, std::min(an, 32767 - an));
    SCOPED_TRACE("a of " + std::to_string(an) + " limbs, b of " + std::to_string(bn));
    Num a(random_big_exact(rng, an)), b(random_big_exact(rng, bn)), ab, q, r;
    const std::vector<std::int32_t> as = limbs_of(a);
    for (numptr p = a->head; p != nullptr; p = p->next) ASSERT_TRUE(in_limb_region(p));
    fast_mult(a, b, ab);
    ASSERT_TRUE(valid_bigint(ab));
    EXPECT_GE(ab->size, an + bn - 1);
    divide(ab, b, q, r);
    EXPECT_EQ(limbs_of(q), as);
    EXPECT_EQ(limbs_of(r), std::vector<std::int32_t>{0});
    fastsum(a, b);
    ASSERT_TRUE(valid_bigint(a));
    fastdiff(a, b);
    EXPECT_EQ(limbs_of(a), as);
  }
  // the longest number: every limb 2^28 - 1, less one, plus one
  Num top(BigRef::pow2(28 * 32767) - BigRef(2)), one(1);
  const std::vector<std::int32_t> tops = limbs_of(top);
  fastsum(top, one);
  EXPECT_EQ(top->size, 32767);
  fastdiff(top, one);
  EXPECT_EQ(limbs_of(top), tops);
}

#ifndef TAVRIN_POOL_BYPASS
stashblock* refuse() { return nullptr; }

// The limb pool runs dry inside a product of 16,000-limb factors: the usual
// report and unwinding, the operands and the result cell as they were, no
// record lost.
TEST(LimbRecords, ExhaustionInsideALargeProductLosesNothing) {
  NodeBalance balance;
  std::mt19937_64 rng(test_seed() + 12);
  Num x(random_big_exact(rng, 16000)), y(random_big_exact(rng, 16000)), z(3);
  const std::vector<std::int32_t> xs = limbs_of(x), ys = limbs_of(y);
  // Every free limb and slug is held aside but 5,000: the product (32,000
  // limbs) runs out of them and the region yields no block.
  numptr held = nullptr;
  long held_count = 0;
  while (numhead != nullptr || has_free_slugs(numstash)) {
    numptr l = new_limb();
    l->next = held;
    held = l;
    ++held_count;
  }
  for (int k = 0; k < 5000; ++k) {
    numptr l = held;
    held = held->next;
    l->next = nullptr;
    free_limb_list(l, l);
  }
  {
    ScopedValue<stash_block_allocator> dry(limb_block_alloc, refuse);
    testing::internal::CaptureStdout();
    EXPECT_THROW(fast_mult(x, y, z), TopLevelJump);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("out of memory while trying to accesss stash stash of numnodes"),
              std::string::npos)
        << out;
  }
  EXPECT_EQ(limbs_of(x), xs);
  EXPECT_EQ(limbs_of(y), ys);
  EXPECT_EQ(limbs_of(z), std::vector<std::int32_t>{3});
  numptr tail = held;
  while (tail->next != nullptr) tail = tail->next;
  free_limb_list(held, tail);
  // with room again, the same product
  Num w;
  fast_mult(x, y, w);
  Num q, r;
  divide(w, y, q, r);
  EXPECT_EQ(limbs_of(q), xs);
}
#endif

}  // namespace
}  // namespace tavrin::test

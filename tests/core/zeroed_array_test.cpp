// Zeroed arrays for the run, on both sides of the size that maps them apart.
#include "core/zeroed_array.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tavrin::test {
namespace {

// Each array reads zero everywhere even where the heap held other bytes
// before, takes writes at both ends, and no two overlap.
TEST(ZeroedArray, ZeroWhereverItComesFromAndApart) {
  {
    std::vector<void*> dirty;  // heap blocks filled and freed: calloc may hand them back
    for (std::size_t bytes : {std::size_t{4096}, std::size_t{1} << 17, std::size_t{1} << 20}) {
      void* p = std::malloc(bytes);
      ASSERT_NE(p, nullptr);
      std::memset(p, 0xA5, bytes);
      dirty.push_back(p);
    }
    for (void* p : dirty) std::free(p);
  }
  struct Made {
    std::int32_t* at;
    std::size_t n;
  };
  // Held for the run, as the program holds its arrays (none is freed).
  static auto* kept = new std::vector<Made>;
  std::vector<Made>& made = *kept;
  for (std::size_t n : {std::size_t{1}, std::size_t{1000}, (std::size_t{1} << 16) - 1,
                        std::size_t{1} << 16, std::size_t{701} * 701, std::size_t{1} << 22}) {
    SCOPED_TRACE(n);
    std::int32_t* a = zeroed_array<std::int32_t>(n);
    ASSERT_NE(a, nullptr);
    for (std::size_t k = 0; k < n; k += 997) ASSERT_EQ(a[k], 0) << k;
    EXPECT_EQ(a[n - 1], 0);
    a[0] = -1;
    a[n - 1] = 7;
    for (const Made& m : made) EXPECT_TRUE(a + n <= m.at || m.at + m.n <= a);
    made.push_back({a, n});
  }
  for (const Made& m : made) {
    EXPECT_EQ(m.at[0], m.n == 1 ? 7 : -1);
    EXPECT_EQ(m.at[m.n - 1], 7);
  }
}

}  // namespace
}  // namespace tavrin::test

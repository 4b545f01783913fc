// Towers GF(p)[t]/(f)[s]/(g) as one extension field (extension_tower.h):
// the map into the field against products in the tower reduced in an order
// of their own (s first, t last), the round trip through both bases, and
// the towers that are fields counted against the number of irreducible
// monic quadratics over GF(q).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dense/extension_tower.h"
#include "support/bigref.h"

namespace tavrin::test {
namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

struct Tower {
  std::int32_t p;
  std::vector<std::int32_t> f;  // lower residues of the monic f
  std::vector<std::int32_t> g;  // lower coefficients of the monic g, deg f digits each
};

// a b in the tower: the product in t and s, s^(d2 + k) replaced by
// -(g_{d2-1} s^(d2-1) + ... + g_0) s^k with t left unreduced, then each
// coefficient reduced modulo f.
std::vector<u32> tower_product(const Tower& tw, const std::vector<u32>& a,
                               const std::vector<u32>& b) {
  const u64 p = static_cast<u64>(tw.p);
  const std::size_t d1 = tw.f.size(), d2 = tw.g.size() / d1, wide = 2 * d1 * d2;
  // c[j][i]: coefficient of t^i s^j, t degrees up to `wide`
  std::vector<std::vector<u64>> c(2 * d2 - 1, std::vector<u64>(wide + 2 * d1 * d2, 0));
  for (std::size_t i1 = 0; i1 < d1; ++i1)
    for (std::size_t j1 = 0; j1 < d2; ++j1)
      for (std::size_t i2 = 0; i2 < d1; ++i2)
        for (std::size_t j2 = 0; j2 < d2; ++j2)
          c[j1 + j2][i1 + i2] = (c[j1 + j2][i1 + i2] + u64{a[i1 + d1 * j1]} * b[i2 + d1 * j2]) % p;
  for (std::size_t j = 2 * d2 - 1; j-- > d2;)
    for (std::size_t k = 0; k < d2; ++k)
      for (std::size_t i = 0; i + d1 < c[j].size(); ++i)
        for (std::size_t m = 0; m < d1; ++m) {
          const u64 gm = static_cast<u64>(tw.g[k * d1 + m]);
          c[j - d2 + k][i + m] = (c[j - d2 + k][i + m] + (p - gm) * c[j][i]) % p;
        }
  std::vector<u32> z(d1 * d2);
  for (std::size_t j = 0; j < d2; ++j) {
    std::vector<u64>& r = c[j];
    for (std::size_t i = r.size(); i-- > d1;)
      for (std::size_t m = 0; m < d1; ++m)
        r[i - d1 + m] = (r[i - d1 + m] + (p - static_cast<u64>(tw.f[m])) * r[i]) % p;
    for (std::size_t i = 0; i < d1; ++i) z[i + d1 * j] = static_cast<u32>(r[i]);
  }
  return z;
}

TEST(TowerField, ProductsInTheTowerAreProductsInTheField) {
  // GF(49)(s^2 = t + 1), GF(49)(s^3 = 2), GF(4)(s^2 + s + t), GF(9)(s^3 - s - 1),
  // GF(101^2)(s^2 = t)
  const std::vector<Tower> towers = {{7, {4, 0}, {6, 6, 0, 0}},
                                     {7, {4, 0}, {5, 0, 0, 0, 0, 0}},
                                     {2, {1, 1}, {0, 1, 1, 0}},
                                     {3, {1, 0}, {2, 0, 2, 0, 0, 0}},
                                     {101, {99, 0}, {0, 100, 0, 0}}};
  std::mt19937_64 rng(test_seed());
  for (const Tower& tw : towers) {
    SCOPED_TRACE("p " + std::to_string(tw.p) + ", degrees " + std::to_string(tw.f.size()) +
                 " and " + std::to_string(tw.g.size() / tw.f.size()));
    const std::optional<TowerField> k = TowerField::make(tw.p, tw.f, tw.g);
    ASSERT_TRUE(k.has_value());
    const auto n = static_cast<std::size_t>(k->degree());
    ASSERT_EQ(n, tw.g.size());
    auto random_element = [&] {
      std::vector<u32> e(n);
      for (u32& x : e) x = static_cast<u32>(rng() % static_cast<u64>(tw.p));
      return e;
    };
    std::vector<u32> one(n, 0), image(n), back(n);
    one[0] = 1;
    k->to_field(one.data(), image.data());
    EXPECT_EQ(image, one);
    for (int round = 0; round < test_iterations(40); ++round) {
      const std::vector<u32> a = random_element(), b = random_element();
      std::vector<u32> fa(n), fb(n), fab(n), want(n);
      k->to_field(a.data(), fa.data());
      k->to_field(b.data(), fb.data());
      k->to_tower(fa.data(), back.data());
      EXPECT_EQ(back, a);
      k->field().mul(fa.data(), fb.data(), fab.data());
      const std::vector<u32> ab = tower_product(tw, a, b);
      k->to_field(ab.data(), want.data());
      EXPECT_EQ(fab, want);
    }
  }
}

TEST(TowerField, TowersThatAreFieldsAreTheIrreducibleQuadratics) {
  // over GF(q) there are (q^2 - q) / 2 monic irreducible quadratics: 6 over
  // GF(4), 36 over GF(9)
  const std::vector<Tower> bottoms = {{2, {1, 1}, {}}, {3, {1, 0}, {}}};
  const int expected[] = {6, 36};
  for (std::size_t c = 0; c < bottoms.size(); ++c) {
    const Tower& tw = bottoms[c];
    const std::size_t d1 = tw.f.size();
    std::size_t q = 1;
    for (std::size_t i = 0; i < d1; ++i) q *= static_cast<std::size_t>(tw.p);
    int fields = 0;
    for (std::size_t code = 0; code < q * q; ++code) {
      std::vector<std::int32_t> g(2 * d1);
      std::size_t x = code;
      for (std::int32_t& digit : g) {
        digit = static_cast<std::int32_t>(x % static_cast<std::size_t>(tw.p));
        x /= static_cast<std::size_t>(tw.p);
      }
      if (TowerField::make(tw.p, tw.f, g)) ++fields;
    }
    EXPECT_EQ(fields, expected[c]) << "p " << tw.p;
  }
}

}  // namespace
}  // namespace tavrin::test

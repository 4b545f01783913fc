// Random flat polynomials and their products for the flat engines' tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "gcd/flat/flat_gcd_impl.h"

namespace tavrin::test {

// The seed of a suite: TAVRIN_TEST_SEED when set, else its own base.
inline std::uint64_t flat_seed(std::uint64_t base) {
  const char* s = std::getenv("TAVRIN_TEST_SEED");
  return s != nullptr ? std::strtoull(s, nullptr, 10) : base;
}

// TAVRIN_TEST_MULTIPLIER (at least 1), 1 when unset.
inline int flat_multiplier() {
  const char* m = std::getenv("TAVRIN_TEST_MULTIPLIER");
  return m != nullptr ? std::max(1, std::atoi(m)) : 1;
}

// `terms` random terms with exponents 0 .. e in the variables from .. n - 1
// (the others 0), coefficients non-zero elements of f.
template <class F>
flat::MPoly random_flat(const F& f, const flat::Layout& lay, std::mt19937_64& rng, int terms, int e,
                        int from = 0) {
  std::vector<std::pair<std::uint64_t, flat::elem>> t;
  for (int i = 0; i < terms; ++i) {
    std::uint64_t key = 0;
    for (int k = from; k < lay.nvars; ++k)
      key += (rng() % static_cast<std::uint64_t>(e + 1)) * lay.unit(k);
    t.emplace_back(key, f.element(1 + rng() % (f.size() - 1)));
  }
  std::sort(t.begin(), t.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  flat::MPoly p;
  for (const auto& [k, c] : t)
    if (p.empty() || p.key.back() != k) p.push(k, c);
  return p;
}

template <class F>
flat::MPoly times(const F& f, const flat::Layout& lay, const flat::MPoly& a, const flat::MPoly& b) {
  flat::MPoly p;
  flat::mpoly_mul(f, lay, a, b, &p);
  return p;
}

// p divided by its leading coefficient.
template <class F>
flat::MPoly monic(const F& f, flat::MPoly p) {
  const flat::elem i = f.inv(p.coef[0]);
  for (flat::elem& c : p.coef) c = f.mul(c, i);
  return p;
}

}  // namespace tavrin::test

// One-variable GCDs over a field relation's extension GF(p)[t]/(f) on dense
// vectors (flat_gcd_impl.h, relation_onevar_gcd): the coefficients' codes
// read into digit vectors, the monic GCD by the half-GCD of
// dense_extension.h, the result built from its codes. Euclid's loop in a
// field of log tables and the proof by exact division, the flat engines'
// route, stays as the oracle (flat_relation_dense).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "numbers/freelists.h"
#include "dense/dense_extension.h"
#include "gcd/flat/flat_gcd_impl.h"
#include "gcd/flat/flat_poly_impl.h"
#include "gcd/flat_gcd.h"

namespace tavrin::flat {

namespace {

// The flat polynomial of codes as digit vectors (variable 0 the only one).
DensePoly digit_vectors(const Poly<std::uint32_t>& a, const Layout& lay, std::uint32_t p,
                        std::size_t d) {
  std::int32_t top = 0;
  for (std::uint64_t key : a.key) top = std::max(top, lay.exponent(key, 0));
  DensePoly v((static_cast<std::size_t>(top) + 1) * d, 0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::uint32_t c = a.coef[i];
    const std::size_t at = static_cast<std::size_t>(lay.exponent(a.key[i], 0)) * d;
    for (std::size_t j = 0; j < d; ++j, c /= p) v[at + j] = static_cast<std::int32_t>(c % p);
  }
  return v;
}

}  // namespace

bool relation_onevar_gcd(poly u, poly v, const Problem& pr, const std::vector<std::uint32_t>& f,
                         poly* r) {
  const std::uint32_t p = pr.code_base;
  const std::size_t d = f.size();
  std::uint64_t q = 1;
  for (std::size_t i = 0; i < d; ++i) {
    q *= p;
    if (q >> 32 != 0) return false;
  }
  const ExtensionField k(static_cast<std::int32_t>(p),
                         std::vector<std::int32_t>(f.begin(), f.end()));
  if (!k.is_field()) return false;
  ++flat_gcd_stats.relation;
  ++flat_gcd_stats.relation_dense;
  Poly<std::uint32_t> a, b;
  flatten(u, pr, &a);
  flatten(v, pr, &b);
  const Layout& lay = pr.layout;
  const DensePoly g = extension_gcd(digit_vectors(a, lay, p, d), digit_vectors(b, lay, p, d), k);
  // the terms from the top down, as rebuild takes them
  std::vector<std::uint64_t> keys;
  std::vector<std::uint32_t> codes;
  for (std::size_t e = g.size() / d; e-- > 0;) {
    std::uint32_t c = 0;
    for (std::size_t j = d; j-- > 0;) c = c * p + static_cast<std::uint32_t>(g[e * d + j]);
    if (c == 0) continue;
    keys.push_back(static_cast<std::uint64_t>(e) * lay.unit(0));
    codes.push_back(c);
  }
  free_poly(r);
  *r = rebuild(keys, pr, [&](std::size_t i) { return code_leaf(codes[i], pr); });
  return true;
}

}  // namespace tavrin::flat

// One-variable GCDs over a field relation's extension GF(p)[t]/(f), or over
// a tower of two relations GF(p)[t]/(f)[s]/(g), on dense vectors
// (flat_gcd_impl.h, relation_onevar_gcd, tower_onevar_gcd): the
// coefficients' codes read into digit vectors (over a tower, mapped onto one
// extension field, extension_tower.h), the monic GCD by the half-GCD of
// dense_extension.h, the result built from its codes. Euclid's loop in a
// field of log tables and the proof by exact division, the flat engines'
// route, stays as the oracle (flat_relation_dense); over a tower the
// driver's own stages are.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "numbers/freelists.h"
#include "dense/dense_extension.h"
#include "dense/extension_tower.h"
#include "gcd/flat/flat_gcd_impl.h"
#include "gcd/flat/flat_poly_impl.h"
#include "gcd/flat_gcd.h"

namespace tavrin::flat {

namespace {

// The flat polynomial of codes as digit vectors (variable 0 the only one),
// each code's d digits given to into(digits, vector entries).
template <class Into>
DensePoly digit_vectors(const Poly<std::uint32_t>& a, const Layout& lay, std::uint32_t p,
                        std::size_t d, Into into) {
  std::int32_t top = 0;
  for (std::uint64_t key : a.key) top = std::max(top, lay.exponent(key, 0));
  DensePoly v((static_cast<std::size_t>(top) + 1) * d, 0);
  std::uint32_t digit[ExtensionField::max_degree], mapped[ExtensionField::max_degree];
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::uint32_t c = a.coef[i];
    for (std::size_t j = 0; j < d; ++j, c /= p) digit[j] = c % p;
    into(digit, mapped);
    const std::size_t at = static_cast<std::size_t>(lay.exponent(a.key[i], 0)) * d;
    for (std::size_t j = 0; j < d; ++j) v[at + j] = static_cast<std::int32_t>(mapped[j]);
  }
  return v;
}

// *r := the monic GCD of u and v in k, whose elements' digits come from the
// codes' digits by into and go back by out.
template <class Into, class Out>
void gcd_on_vectors(poly u, poly v, const Problem& pr, const ExtensionField& k, Into into, Out out,
                    poly* r) {
  const std::uint32_t p = pr.code_base;
  const auto d = static_cast<std::size_t>(k.degree());
  Poly<std::uint32_t> a, b;
  flatten(u, pr, &a);
  flatten(v, pr, &b);
  const Layout& lay = pr.layout;
  const DensePoly g =
      extension_gcd(digit_vectors(a, lay, p, d, into), digit_vectors(b, lay, p, d, into), k);
  // the terms from the top down, as rebuild takes them
  std::vector<std::uint64_t> keys;
  std::vector<std::uint32_t> codes;
  std::uint32_t digit[ExtensionField::max_degree], mapped[ExtensionField::max_degree];
  for (std::size_t e = g.size() / d; e-- > 0;) {
    for (std::size_t j = 0; j < d; ++j) digit[j] = static_cast<std::uint32_t>(g[e * d + j]);
    out(digit, mapped);
    std::uint32_t c = 0;
    for (std::size_t j = d; j-- > 0;) c = c * p + mapped[j];
    if (c == 0) continue;
    keys.push_back(static_cast<std::uint64_t>(e) * lay.unit(0));
    codes.push_back(c);
  }
  free_poly(r);
  *r = rebuild(keys, pr, [&](std::size_t i) { return code_leaf(codes[i], pr); });
}

// Whether p^d stays below 2^32, the codes' range.
bool codes_fit(std::uint32_t p, std::size_t d) {
  std::uint64_t q = 1;
  for (std::size_t i = 0; i < d; ++i) {
    q *= p;
    if (q >> 32 != 0) return false;
  }
  return true;
}

}  // namespace

bool relation_onevar_gcd(poly u, poly v, const Problem& pr, const std::vector<std::uint32_t>& f,
                         poly* r) {
  const std::uint32_t p = pr.code_base;
  if (!codes_fit(p, f.size())) return false;
  const ExtensionField k(static_cast<std::int32_t>(p),
                         std::vector<std::int32_t>(f.begin(), f.end()));
  if (!k.is_field()) return false;
  ++flat_gcd_stats.relation;
  ++flat_gcd_stats.relation_dense;
  const std::size_t d = f.size();
  const auto same = [d](const std::uint32_t* x, std::uint32_t* y) { std::copy(x, x + d, y); };
  gcd_on_vectors(u, v, pr, k, same, same, r);
  return true;
}

bool tower_onevar_gcd(poly u, poly v, const Problem& pr, const std::vector<std::uint32_t>& f,
                      const std::vector<std::uint32_t>& g, poly* r) {
  if (!codes_fit(pr.code_base, g.size())) return false;
  const std::optional<TowerField> k = TowerField::make(
      static_cast<std::int32_t>(pr.code_base), std::vector<std::int32_t>(f.begin(), f.end()),
      std::vector<std::int32_t>(g.begin(), g.end()));
  if (!k) return false;
  ++flat_gcd_stats.relation;
  ++flat_gcd_stats.relation_tower;
  gcd_on_vectors(
      u, v, pr, k->field(), [&k](const std::uint32_t* m, std::uint32_t* z) { k->to_field(m, z); },
      [&k](const std::uint32_t* z, std::uint32_t* m) { k->to_tower(z, m); }, r);
  return true;
}

}  // namespace tavrin::flat

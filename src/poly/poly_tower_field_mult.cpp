// Products in one variable over a tower of two field relations, on dense
// vectors over the one extension field the tower is (poly_tower_mult.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "numbers/freelists.h"
#include "numbers/node_handles.h"
#include "dense/dense_extension.h"
#include "dense/extension_tower.h"
#include "poly/field_relations.h"
#include "poly/poly_mult.h"
#include "poly/poly_repr.h"
#include "poly/poly_tower_mult.h"

namespace tavrin {

std::int32_t tower_field_mult_terms = 16;

namespace {

using u32 = std::uint32_t;
using nodes::is_bare_leaf;

struct Shape {
  std::size_t d1, d2;  // the degrees of t's and of s's relations
  std::int64_t p;
};

// z[0 .. d1 d2) := the digits of the tower element c over t^i s^j (index
// i + d1 j); false when c is not a reduced element.
bool element_digits(poly c, const Shape& sh, u32* z) {
  std::fill(z, z + sh.d1 * sh.d2, 0u);
  for (; c != nullptr; c = c->next) {
    if (c->numb) return coefficient_digits(c, 0, sh.p, z);
    if (c->exp < 0 || static_cast<std::size_t>(c->exp) >= sh.d2 ||
        !coefficient_digits(c->pcoef, static_cast<std::int32_t>(sh.d1), sh.p,
                            z + static_cast<std::size_t>(c->exp) * sh.d1))
      return false;
  }
  return true;
}

// The digit vectors over k of n, a polynomial in pol's variable over the
// tower; empty when a coefficient is not an element or an exponent is
// negative.
DensePoly field_vector(poly n, const Shape& sh, const TowerField& k) {
  const std::size_t d = sh.d1 * sh.d2;
  if (n->exp < 0) return {};
  DensePoly v((static_cast<std::size_t>(n->exp) + 1) * d, 0);
  std::vector<u32> digits(d), mapped(d);
  for (poly x = n; x != nullptr; x = x->next) {
    const bool constant = x->numb;
    if (!constant && x->exp < 0) return {};
    if (!element_digits(constant ? x : x->pcoef, sh, digits.data())) return {};
    k.to_field(digits.data(), mapped.data());
    const std::size_t at = constant ? 0 : static_cast<std::size_t>(x->exp) * d;
    for (std::size_t j = 0; j < d; ++j) v[at + j] = static_cast<std::int32_t>(mapped[j]);
    if (constant) break;
  }
  return v;
}

poly residue_leaf(u32 r) {
  imptr n = nullptr;
  newimag(&n);
  n->lint = static_cast<std::int32_t>(r);
  n->flote = 0;
  return nodes::new_leaf(n);
}

// The list of the polynomial whose coefficients of powers d - 1, ..., 0
// come from part(j) (nil for zero), a bare number at power 0 ending it.
template <class Part>
poly list_of(std::size_t d, Part part) {
  nodes::OwnedPoly head;
  poly* tail = &head.p;
  for (std::size_t j = d; j-- > 0;) {
    poly c = part(j);
    if (c == nullptr) continue;
    if (j == 0 && is_bare_leaf(c)) {
      *tail = c;
    } else {
      *tail = nodes::new_term(static_cast<std::int32_t>(j), c);
      tail = &(*tail)->next;
    }
  }
  return head.release();
}

// The tower element of digits z (nil for zero).
poly element_of(const u32* z, const Shape& sh) {
  return list_of(sh.d2, [&](std::size_t j) {
    const u32* row = z + j * sh.d1;
    return list_of(sh.d1,
                   [&](std::size_t i) { return row[i] == 0 ? nullptr : residue_leaf(row[i]); });
  });
}

}  // namespace

bool tower_field_poly_mult(poly n, poly m, poly* p, polypt pol, const Ring& ring) {
  if (pol == nullptr || pol->p != nullptr || is_bare_leaf(n) || is_bare_leaf(m) ||
      pol->depth != number_polys - 2)
    return false;
  // both long enough, and dense enough that the vectors cost no more than the terms
  for (poly x : {n, m}) {
    std::int64_t terms = 0;
    for (poly y = x; y != nullptr; y = y->next) ++terms;
    if (terms < tower_field_mult_terms || nodes::degree(x) + 1 > 8 * terms) return false;
  }
  std::vector<u32> f, g;
  if (!tower_field_relations(ring, &f, &g)) return false;
  const Shape sh{f.size(), g.size() / f.size(), ring.modulus};
  std::uint64_t q = 1;
  for (std::size_t i = 0; i < g.size() && q >> 32 == 0; ++i) q *= static_cast<std::uint64_t>(sh.p);
  if (q >> 32 != 0) return false;
  const std::optional<TowerField> k = TowerField::make(
      static_cast<std::int32_t>(sh.p), std::vector<std::int32_t>(f.begin(), f.end()),
      std::vector<std::int32_t>(g.begin(), g.end()));
  if (!k) return false;
  const DensePoly a = field_vector(n, sh, *k);
  const DensePoly b = m == n ? a : field_vector(m, sh, *k);
  if (a.empty() || b.empty()) return false;
  const DensePoly c = extension_mul(a, b, k->field());
  const std::size_t d = sh.d1 * sh.d2;
  std::vector<u32> digits(d), mapped(d);
  poly r = list_of(c.size() / d, [&](std::size_t e) {
    for (std::size_t j = 0; j < d; ++j) digits[j] = static_cast<u32>(c[e * d + j]);
    k->to_tower(digits.data(), mapped.data());
    return element_of(mapped.data(), sh);
  });
  if (r == nullptr) poly_set(0, &r);
  free_poly(p);
  *p = r;
  return true;
}

}  // namespace tavrin

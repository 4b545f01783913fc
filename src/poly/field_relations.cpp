// Field relations on the bottom levels read as residues
// (field_relations.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/globals.h"
#include "core/ring.h"
#include "numbers/node_handles.h"
#include "poly/field_relations.h"

namespace tavrin {

namespace {

// The residue of x modulo p.
std::uint32_t reduced_word(imptr x, std::int64_t p) {
  return static_cast<std::uint32_t>(((std::int64_t{x->lint} % p) + p) % p);
}

// The monic relation of level q (q->expon = e) as its lower coefficients,
// each of `below` digits (the degree of the relation below it, 0 for none):
// f[i below + k] digit k of that of the variable's power i. The relation is
// stored as the value of t^e when it is a number (t^e = c), else as f.
bool relation_coefficients(polypt q, std::int32_t below, std::int64_t p,
                           std::vector<std::uint32_t>* f) {
  const std::int32_t e = q->expon;
  const auto w = static_cast<std::size_t>(std::max(below, 1));
  if (q->p == nullptr || !q->field || e < 2 || e > 32) return false;
  f->assign(static_cast<std::size_t>(e) * w, 0);
  poly rel = q->p;
  if (rel->numb) {
    (*f)[0] = static_cast<std::uint32_t>((p - reduced_word(rel->ncoef, p)) % p);  // t^e = c
    return true;
  }
  if (rel->exp != e || !nodes::is_bare_leaf(rel->pcoef) || reduced_word(rel->pcoef->ncoef, p) != 1)
    return false;
  for (poly t = rel->next; t != nullptr; t = t->next) {
    if (t->numb) return coefficient_digits(t, below, p, f->data());
    if (t->exp < 0 || t->exp >= e ||
        !coefficient_digits(t->pcoef, below, p, f->data() + static_cast<std::size_t>(t->exp) * w))
      return false;
  }
  return true;
}

// Whether the ring's relations are field relations on the `levels` bottom
// levels alone, over the user's prime (not GF(2^k)); *bottom the lowest.
bool bottom_fields(const Ring& ring, int levels, std::vector<polypt>* bottom) {
  if (!ring.word_prime() || !ring.lint || !mod_is_prime || ring.laurent) return false;
  if (ring.field_depth != number_polys - (levels - 1) || modout_above_field) return false;
  bottom->clear();
  for (polypt q = ring.levels; q != nullptr; q = q->next) {
    if (q->depth > number_polys - levels) {
      bottom->push_back(q);
    } else if (q->p != nullptr) {
      return false;
    }
  }
  if (static_cast<int>(bottom->size()) != levels) return false;
  std::sort(bottom->begin(), bottom->end(), [](polypt a, polypt b) { return a->depth > b->depth; });
  return true;
}

}  // namespace

bool coefficient_digits(poly c, std::int32_t d, std::int64_t p, std::uint32_t* z) {
  if (d == 0) {
    if (!nodes::is_bare_leaf(c)) return false;
    z[0] = reduced_word(c->ncoef, p);
    return true;
  }
  for (; c != nullptr; c = c->next) {
    if (c->numb) {
      z[0] = reduced_word(c->ncoef, p);
      return true;
    }
    if (c->exp < 0 || c->exp >= d || !nodes::is_bare_leaf(c->pcoef)) return false;
    z[c->exp] = reduced_word(c->pcoef->ncoef, p);
  }
  return true;
}

bool bottom_field_relation(const Ring& ring, std::vector<std::uint32_t>* f) {
  std::vector<polypt> levels;
  return bottom_fields(ring, 1, &levels) &&
         relation_coefficients(levels[0], 0, static_cast<std::int64_t>(ring.modulus), f);
}

bool tower_field_relations(const Ring& ring, std::vector<std::uint32_t>* f,
                           std::vector<std::uint32_t>* g) {
  std::vector<polypt> levels;
  const auto p = static_cast<std::int64_t>(ring.modulus);
  return bottom_fields(ring, 2, &levels) && relation_coefficients(levels[0], 0, p, f) &&
         relation_coefficients(levels[1], static_cast<std::int32_t>(f->size()), p, g);
}

}  // namespace tavrin

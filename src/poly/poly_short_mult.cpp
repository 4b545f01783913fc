// The product g := g t of a long one-variable list by a short one, formed in
// g's own nodes: a k-way merge of g shifted by each term of t walks g once,
// and each output term is written into a node of g that every reader has
// passed, so a running product neither builds nor frees a list per step.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/ring.h"
#include "numbers/freelists.h"
#include "numbers/node_handles.h"
#include "numbers/word_field.h"
#include "poly/poly_mult.h"

namespace tavrin {

namespace {

using nodes::new_leaf;
using nodes::new_term;

struct ShortFactor {
  int k = 0;                                 // terms
  std::int32_t f[short_factor_terms] = {};   // exponents, decreasing
  std::uint32_t c[short_factor_terms] = {};  // residues, not 0
};

// The residue of a leaf's number, in 0 .. p - 1 (stored values hold it so;
// a word outside is reduced).
std::uint32_t residue(const WordField& field, poly leaf) {
  const std::int32_t v = leaf->ncoef->lint;
  return v >= 0 && static_cast<std::uint32_t>(v) < field.modulus() ? static_cast<std::uint32_t>(v)
                                                                   : field.of(v);
}

// The terms of t when it is a list of at most short_factor_terms terms over
// leaves, not a constant.
bool read_short_factor(const WordField& field, poly t, ShortFactor* s) {
  if (t == nullptr || t->numb) return false;
  for (; t != nullptr; t = t->next) {
    if (s->k == short_factor_terms) return false;
    if (t->numb) {
      if (t->next != nullptr) return false;
      s->f[s->k] = 0;
      s->c[s->k] = residue(field, t);
    } else {
      if (t->exp < 0 || t->pcoef == nullptr || !t->pcoef->numb || t->pcoef->next != nullptr)
        return false;
      s->f[s->k] = t->exp;
      s->c[s->k] = residue(field, t->pcoef);
    }
    if (s->c[s->k] == 0) return false;
    ++s->k;
  }
  return true;
}

// The leaf of a node of g: a term's coefficient or the constant leaf itself.
poly leaf_of(poly node) { return node->numb ? node : node->pcoef; }

// Sets x to the bare residue v, giving back any limbs it kept beside it.
void set_residue(imptr x, std::uint32_t v) {
  if (x->head != nullptr) free_limb_list(x->head, x->tail);
  x->head = x->tail = nullptr;
  x->size = 0;
  x->lint = static_cast<std::int32_t>(v);
}

// Frees the nodes of a list linked through next, each with its coefficient.
void free_nodes(poly p) { free_poly(&p); }

}  // namespace

bool poly_mult_short_inplace(poly* g, poly t, const Ring& ring) {
  if (!ring.word_prime() || ring.flote || ring.laurent || ring.field_depth != 0) return false;
  if (ring.levels == nullptr || ring.levels->next != nullptr || ring.levels->p != nullptr)
    return false;
  const poly head = *g;
  if (head == nullptr || head->numb) return false;
  const WordField field(static_cast<std::uint32_t>(ring.modulus));
  ShortFactor s;
  if (!read_short_factor(field, t, &s)) return false;
  if (std::int64_t{head->exp} + s.f[0] > std::numeric_limits<std::int32_t>::max()) return false;
  // The first pass reads only the term nodes: their shape, their count and
  // the leading coefficient, which must not vanish (a composite modulus).
  std::int64_t terms = 0;
  bool constant = false;
  for (poly p = head; p != nullptr; p = p->next) {
    if (p->numb) {
      if (p->next != nullptr) return false;
      constant = true;
    } else {
      if (p->exp <= 0 || p->pcoef == nullptr || !p->pcoef->numb || p->pcoef->next != nullptr)
        return false;
      ++terms;
    }
  }
  if (field.mul(residue(field, head->pcoef), s.c[0]) == 0) return false;
  // Every node that may be wanted beyond g's own is taken now, before g
  // changes, so that nothing can fail once it has begun to.
  const std::int64_t outputs = std::min<std::int64_t>(s.k * (terms + (constant ? 1 : 0)),
                                                      std::int64_t{head->exp} + s.f[0] + 1);
  poly spare = nullptr;
  for (std::int64_t i = terms; i < outputs; ++i) {
    imptr n;
    newimag(&n);
    n->lint = 0;
    poly node = new_term(1, new_leaf(n));
    node->next = spare;
    spare = node;
  }
  // Reader j stands at the node of g whose exponent plus f[j] is the next
  // output exponent it adds to; reader k - 1 (the smallest shift) trails
  // the others, and the nodes it passes are free for the output.
  poly reader[short_factor_terms];
  for (int j = 0; j < s.k; ++j) reader[j] = head;
  poly free_head = nullptr, free_tail = nullptr;  // passed term nodes, in order
  poly spare_leaf = nullptr;                      // g's constant leaf once passed
  poly out_head = nullptr, out_tail = nullptr;
  const int trailing = s.k - 1;
  for (;;) {
    std::int64_t e = -1;
    for (int j = 0; j < s.k; ++j) {
      if (reader[j] == nullptr) continue;
      const std::int64_t x = std::int64_t{reader[j]->numb ? 0 : reader[j]->exp} + s.f[j];
      if (x > e) e = x;
    }
    if (e < 0) break;
    unsigned __int128 sum = 0;
    for (int j = 0; j < s.k; ++j) {
      const poly r = reader[j];
      if (r == nullptr || std::int64_t{r->numb ? 0 : r->exp} + s.f[j] != e) continue;
      sum += std::uint64_t{s.c[j]} * residue(field, leaf_of(r));
      reader[j] = r->next;
      if (j != trailing) continue;
      if (r->numb) {
        spare_leaf = r;
      } else {
        r->next = nullptr;
        (free_tail != nullptr ? free_tail->next : free_head) = r;
        free_tail = r;
      }
    }
    const std::uint32_t v = field.reduce_wide(sum);
    if (v == 0) continue;
    poly node;
    if (e == 0) {
      node = spare_leaf;  // a constant term needs g's: t's and g's constants
      spare_leaf = nullptr;
    } else if (free_head != nullptr) {
      node = free_head;
      free_head = node->next;
      if (free_head == nullptr) free_tail = nullptr;
      node->exp = static_cast<std::int32_t>(e);
    } else {
      node = spare;
      spare = node->next;
      node->exp = static_cast<std::int32_t>(e);
    }
    set_residue(leaf_of(node)->ncoef, v);
    node->next = nullptr;
    (out_tail != nullptr ? out_tail->next : out_head) = node;
    out_tail = node;
  }
  *g = out_head;
  free_nodes(free_head);
  free_nodes(spare);
  if (spare_leaf != nullptr) {
    spare_leaf->next = nullptr;
    free_nodes(spare_leaf);
  }
  ++mult_routes.short_in_place;
  return true;
}

}  // namespace tavrin

// Negation in place, value tests, structural comparisons, variable names and
// leading terms.
#include <algorithm>
#include <cstring>

#include "core/globals.h"
#include "numbers/bigint.h"
#include "numbers/freelists.h"
#include "numbers/word_mod.h"
#include "poly/poly_impl.h"
#include "poly/poly_in_place.h"
#include "poly/poly_measures.h"
#include "poly/poly_repr.h"

namespace tavrin {

using detail::copy_list;
using detail::copy_node_alone;
using nodes::is_bare_leaf;
using nodes::new_ratfun_value;
using nodes::new_term;

namespace {

// The number n equals the small integer v in the current mode (big: one limb).
bool number_is(imptr n, std::int32_t v) {
  // Float mode compares the long double, word mode compares the word, and otherwise a big integer
  // equals v only when it has exactly one limb holding v.
  if (flotemode) return n->flote == v;
  if (lintmode) return n->lint == v;
  return n->size == 1 && n->head->value == v;
}

// As num_is_zero_now, but a big integer without limbs (a nil head) answers
// false instead of being read.
bool num_is_zero_nil_safe(imptr n) {
  if (flotemode) return n->flote == 0.0L;
  if (lintmode) return n->lint == 0;
  return n->head != nullptr && n->head->value == 0;
}

bool number_is_m1(imptr n) {
  if (flotemode) return n->flote == -1.0L;
  // A residue stands for minus one: it is modulus - 1, or the word 1 when finf is set; the other
  // modes fall through to number_is.
  if (modularmode) return finf ? n->lint == 1 : n->lint == modulus - 1;
  return number_is(n, -1);
}

// p and q have the same shape, and every pair of leaves satisfies `same`.
template <class Same>
bool same_walk(poly p, poly q, Same same) {
  // Both lists are walked in step: each pair of nodes must agree in kind and exponent, and the
  // coefficient lists are compared recursively.
  for (; p != nullptr && q != nullptr; p = p->next, q = q->next) {
    if (p->numb != q->numb || p->exp != q->exp) return false;
    if (p->numb) {
      if (!same(p->ncoef, q->ncoef)) return false;
    } else if (!same_walk(p->pcoef, q->pcoef, same)) {
      return false;
    }
  }
  // If one list ends before the other, the lengths differ, so the result is false.
  return p == nullptr && q == nullptr;
}

// q is p under the relation of numbers `same` and of numerators `same_top`,
// over an equal denominator. Numbers compare as ring elements: a stored
// integer outside the residues as its image.
template <class Same, class SameTop>
bool same_value(quoly p, quoly q, Same same, SameTop same_top) {
  if (p->numb != q->numb) return false;
  if (p->numb) {
    const nodes::RingOperand a(p), b(q);
    return same(a.get()->ncoef, b.get()->ncoef);
  }
  // Denominators are compared with plain equality, even for the negation test. So p counts as -q
  // only when the numerators are opposite over the same denominator.
  return same_top(p->numer, q->numer) && poly_equal(p->denom, q->denom);
}

}  // namespace

// ---- Negation in place -----------------------------------------------------------

void poly_inplace(poly p) {
  // Every number leaf is negated in place, and the list's shape is left as it is.
  detail::for_each_number(p, [](imptr x) { in_place_neg(x); });
}

void quoly_inplace(quoly q) {
  // Only the single number or the numerator is negated; the denominator keeps its sign.
  nodes::settle_integer_inplace(q);
  if (q->numb) {
    in_place_neg(q->ncoef);
  } else {
    poly_inplace(q->numer);
  }
}

// ---- Value tests -----------------------------------------------------------------

bool node_iszero(poly p) { return p->numb && num_is_zero_nil_safe(p->ncoef); }

bool poly_eq_1(poly p) { return is_bare_leaf(p) && number_is(p->ncoef, 1); }

bool poly_eq_m1(poly p) { return is_bare_leaf(p) && number_is_m1(p->ncoef); }

bool quoly_iszero(quoly q) { return q->numb && num_is_zero_nil_safe(q->ncoef); }

bool quoly_eq_1(quoly q) { return q->numb && number_is(q->ncoef, 1); }

bool quoly_eq_m1(quoly q) { return q->numb && number_is_m1(q->ncoef); }

// The lint word is read whatever the current mode is.
bool lint_quoly_iszero(quoly q) { return q->numb && q->ncoef->lint == 0; }

// ---- Comparisons -------------------------------------------------------------------

bool poly_equal(poly p, poly q) { return same_walk(p, q, equal); }

// True when p and q have the same shape and every pair of leaves satisfies negtive.
bool poly_neg(poly p, poly q) { return same_walk(p, q, negtive); }

bool quoly_equal(quoly p, quoly q) { return same_value(p, q, equal, poly_equal); }

bool quoly_negtive(quoly p, quoly q) { return same_value(p, q, negtive, poly_neg); }

bool quoly_larger(quoly p, quoly q) {
  const nodes::RingOperand a(p), b(q);
  return bigger(a.get()->ncoef, b.get()->ncoef);
}

// The leading coefficients fix a factor u with lead(p) = u·lead(q), and every other leaf pair must
// then satisfy x = u·y. In modular mode with modulus 7, a = 3 and b = 5 give inv = 3 and mr = 9
// mod 7 = 2, so each x must equal 2y mod 7.
bool essentially_equal(poly p, poly q) {
  const imptr a = leading_coef(p)->ncoef;
  const imptr b = leading_coef(q)->ncoef;
  enum class Unit { equality, opposite, ratio } unit;
  long double fr = 0;
  std::int32_t mr = 0;
  if (flotemode) {
    if (a->flote / b->flote == 1.0L) {
      unit = Unit::equality;
    } else if (a->flote + b->flote == 0.0L) {
      unit = Unit::opposite;
    } else {
      unit = Unit::ratio;
      fr = a->flote / b->flote;
    }
  } else if (modularmode && mod_is_prime) {
    if (b->lint == 0) {  // q is zero: only zero is a unit multiple of it
      unit = Unit::equality;
    } else {
      std::int32_t inv = 0;
      mod_inverse(b->lint, &inv);
      mr = modmult(static_cast<std::uint32_t>(a->lint), static_cast<std::uint32_t>(inv));
      unit = mr == 1 ? Unit::equality : Unit::ratio;
    }
  } else if (lintmode) {
    // Word mode outside a prime modulus accepts no factor at all, so the answer is false.
    return false;
  } else if (opposites(a, b)) {
    unit = Unit::opposite;
  } else if (equal(a, b)) {
    unit = Unit::equality;
  } else {
    return false;
  }
  return same_walk(p, q, [&](imptr x, imptr y) {
    switch (unit) {
      case Unit::equality: return equal(x, y);
      case Unit::opposite: return flotemode ? x->flote + y->flote == 0.0L : opposites(x, y);
      case Unit::ratio: break;
    }
    // Only the float and prime-modular branches set ratio. Floats use an exact product, with no
    // tolerance.
    if (flotemode) return x->flote == fr * y->flote;
    return x->lint == modmult(static_cast<std::uint32_t>(mr), static_cast<std::uint32_t>(y->lint));
  });
}

// Sizes must match, and then each pair of limbs must be exact negatives of each other.
bool opposites(imptr n, imptr m) {
  if (n->size != m->size) return false;
  for (numptr a = n->head, b = m->head; a != nullptr && b != nullptr; a = a->next, b = b->next)
    if (a->value != -b->value) return false;
  return true;
}

bool is_array_param(quoly q) { return q->numb && q->arr_arg; }

// ---- Names ---------------------------------------------------------------------------

bool is_poly_name2(const char* x, std::int16_t* depth, polypt* q) {
  // depth is the 1-based position of the match in polynames. On a miss it is one past the last
  // entry: with three names, depth is 4 and q is null.
  std::int16_t d = 1;
  for (polypt r = polynames; r != nullptr; r = r->next, ++d) {
    if (std::strncmp(x, r->let.name, sizeof(nametype)) == 0) {
      *depth = d;
      *q = r;
      return true;
    }
  }
  *depth = d;
  *q = nullptr;
  return false;
}

bool is_poly_name(const char* x, std::int16_t* depth) {
  polypt ignored;
  return is_poly_name2(x, depth, &ignored);
}

bool its_a_polyname(const char* x) {
  for (std::int32_t i = 0; i < number_polys && i < max_polys; ++i) {
    // The early return at c < 0 treats polyvar as sorted ascending by strncmp, so a name that
    // sorts before entry i is taken to be absent.
    const int c = std::strncmp(x, polyvar[i], sizeof(nametype));
    if (c == 0) return true;
    if (c < 0) return false;
  }
  return false;
}

// True only for a bare variable: a chain of single exponent-0 nodes ending in one term x^1 with
// coefficient 1. One such pad above the term gives depth 2, and the bare number 1 gives depth 0.
bool is_poly_var(quoly q, std::int16_t* depth) {
  if (q->numb || q->denom != nullptr) return false;
  poly t = q->numer;
  if (t->numb) {
    if (!poly_eq_1(t)) return false;
    *depth = 0;
    return true;
  }
  for (std::int16_t level = 1;; ++level) {
    if (t->numb || t->next != nullptr) return false;
    if (t->exp == 1) {
      if (!poly_eq_1(t->pcoef)) return false;
      *depth = level;
      return true;
    }
    if (t->exp != 0) return false;
    t = t->pcoef;
  }
}

// ---- Leading terms and signs ------------------------------------------------------------

poly lastnode(poly p) {
  while (p->next != nullptr) p = p->next;
  return p;
}

bool neg_leading_term(poly p) {
  imptr n = leading_coef(p)->ncoef;
  if (flotemode) return n->flote < 0.0L;
  if (lintmode) return n->lint < 0;
  // The sign of a big integer is taken from its head limb.
  return n->head->value < 0;
}

bool pos_leading_coef(poly p) {
  imptr n = leading_coef(p)->ncoef;
  if (flotemode) return n->flote > 0.0L;
  if (lintmode) {
    std::int32_t v = n->lint;
    // With alt_form_display, residues above half_modulus are read as negative. With modulus 7 and
    // half_modulus 3, residue 5 reads as -2, so the answer is false.
    if (modularmode && alt_form_display && v > half_modulus) v -= modulus;
    return v > 0;
  }
  return n->head->value > 0;
}

void leading_term(quoly q, quolyptr n) {
  poly numer;
  std::int32_t pads = 0;
  poly t = q->numer;
  // Single exponent-0 nodes are stepped over and counted, so the copied term can be wrapped in the
  // same number of pads again.
  while (!t->numb && t->exp == 0 && t->next == nullptr) {
    t = t->pcoef;
    ++pads;
  }
  // When the walk ends at a number, that leaf is copied bare and no pads are added back.
  if (t->numb) {
    numer = copy_node_alone(t);
  } else {
    // Only the first node at this level is copied, together with its whole coefficient; the
    // denominator is copied in full.
    numer = new_term(t->exp, copy_list(t->pcoef));
    add_pad(&numer, pads);
  }
  poly denom = q->denom != nullptr ? copy_list(q->denom) : nullptr;
  *n = new_ratfun_value(numer, denom);
}

bool height_is_1(poly p) {
  for (; p != nullptr; p = p->next)
    if (!p->numb && !is_bare_leaf(p->pcoef)) return false;
  return true;
}

void findHeight(poly* n, poly* m, std::int32_t* h, polypt* pt) {
  *h = 0;
  // Both operands descend together while both are exponent-0 nodes, and h counts the levels
  // skipped. gen_case and gen_case_1 add these pads back to their results with add_pad.
  while (!(*n)->numb && !(*m)->numb && (*n)->exp == 0 && (*m)->exp == 0) {
    *n = (*n)->pcoef;
    *m = (*m)->pcoef;
    if (*pt != nullptr) *pt = (*pt)->next;
    ++*h;
  }
}

poly leading_coef_level_two(poly p) {
  // The starting value lies below any degree, so the first pass raises d to the largest degree
  // found; a number node counts as degree 0.
  std::int32_t d = -2147483647;
  for (poly t = p; t != nullptr; t = t->next) {
    if (t->numb) {
      d = std::max(d, 0);
    } else {
      max_degree(t->pcoef, 1, &d);
    }
  }
  poly head = nullptr;
  poly* link = &head;
  for (poly t = p; t != nullptr; t = t->next) {
    poly src = nullptr;  // the coefficient of y^d in this node, when it has one
    if (t->numb) {
      if (d == 0) src = t;
    } else {
      poly cf = t->pcoef;
      // Only the first term of each coefficient is examined for exponent d.
      if (cf->exp == d) src = cf->numb ? cf : cf->pcoef;
    }
    if (src == nullptr) continue;
    poly c = src->numb ? copy_node_alone(src) : copy_list(src);
    // Each piece is wrapped at its node's exponent, except that a number at exponent 0 stays a
    // bare leaf.
    if (!t->numb && !(t->exp == 0 && c->numb)) c = new_term(t->exp, c);
    *link = c;
    // The tail link keeps the pieces in the same order as p.
    link = &c->next;
  }
  return head;
}

}  // namespace tavrin

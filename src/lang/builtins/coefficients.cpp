/*
 * Picks coefficients and related parts out of the recursive term lists. At each level a chain of
 * terms falls in exponent. A leaf holds a number; any other term holds a coefficient chain one
 * level down; a lone exponent-0 term is a pad that lifts its chain a level. quoly_get_coef turns
 * *n into a term list and sends it either to get_coef, which follows one exponent per level, or to
 * get_Mcoef, which reads monomials for extract (the coefficient of a monomial) or cullout (the
 * terms divisible by it). The other entries rework a whole value: filtering by total degree,
 * taking the leading coefficient or monomial, lowering or raising by pads, and taking the content.
 */
#include "lang/builtins/coefficients.h"

#include <cstring>

#include "core/error_codes.h"
#include "core/errors.h"
#include "core/globals.h"
#include "numbers/freelists.h"
#include "numbers/mod_journal.h"
#include "numbers/node_handles.h"
#include "numbers/poly_nodes.h"
#include "poly/poly_measures.h"
#include "poly/poly_repr.h"
#include "gcd/content.h"
#include "quoly/quoly_coef.h"
#include "toplevel/state.h"
#include "toplevel/tokens.h"
#include "lang/expressions.h"
#include "lang/lang_upcalls.h"

namespace tavrin {

namespace {

using nodes::OwnedPoly;

using namespace tokens;
// A chain of one number leaf and nothing more; such a chain never gets a pad.
bool single_leaf(poly p) { return p->numb && p->next == nullptr; }
// A pad: a single exponent-0 term whose coefficient chain stands one level down.
bool is_pad(poly p) { return !p->numb && p->exp == 0 && p->next == nullptr; }

// Builds a term chain in order.
struct Chain {
  poly head = nullptr;
  poly tail = nullptr;
  // append takes a whole chain: tail walks to its last node, so the next append links after it.
  void append(poly t) {
    if (head == nullptr) {
      head = t;
    } else {
      tail->next = t;
    }
    tail = t;
    while (tail->next != nullptr) tail = tail->next;
  }
  // A chain not yet released is freed when the Chain leaves scope; release hands the chain out and
  // clears both ends so nothing is freed.
  ~Chain() {
    if (head != nullptr) free_poly(&head);
  }
  poly release() {
    poly r = head;
    head = tail = nullptr;
    return r;
  }
};

// A fresh leaf 0, used where a search finds no term.
poly zero_poly() {
  poly z = nullptr;
  poly_set(0, &z);
  return z;
}

// *ans := a copy of what stands at the term t (a leaf's number, or its
// coefficient kept at its level by one pad).
void copy_found(poly t, poly* ans) {
  // A leaf is copied as it stands. A non-leaf term's coefficient is one level lower, so unless it
  // reduces to a lone leaf it gets one pad to stay at t's level.
  if (t->numb) {
    node_assign(t, ans);
    return;
  }
  poly_assign(t->pcoef, ans);
  if (!single_leaf(*ans)) add_pad(ans, 1);
}

// The integer of an exponent sum; 227-like faults are the caller's codes.
std::int32_t read_exponent(textptr inf, nameptr* flag, quoly* e) {
  ModularBracket integers;
  free_quoly(e);
  old_expre(inf, e, flag);
  // A non-number exponent returns no_int_value and leaves *e to the caller, which tells a symbolic
  // exponent apart from a number that did not convert.
  if (!(*e)->numb) return no_int_value;
  return quoly_convert_to_int(*e);
}

// A monomial argument read as a sum in the current arithmetic: a leaf 1 for
// a number, else a copy of the numerator. Error 307.
poly read_monomial(textptr inf, nameptr* flag) {
  nodes::OwnedValue m;
  old_expre(inf, &m.q, flag);
  poly p = nullptr;
  // Any number stands for the empty monomial, leaf 1.
  if (m.q->numb) {
    poly_set(1, &p);
    return p;
  }
  // Only a single-term numerator with no denominator passes; anything else is error 307.
  if (m.q->denom != nullptr || !monomial(m.q->numer))
    abandon(monomial_denominator_more_than_one_term_error, &token);
  poly_assign(m.q->numer, &p);
  return p;
}

poly extract_rec(poly n, poly p, poly r);

// Every term of n with the lower monomials p1 and r1.
poly pass_level(poly n, poly p1, poly r1) {
  // Used where the monomial has no variable at this level, so every exponent here passes and only
  // the coefficients below are searched.
  Chain out;
  for (poly t = n; t != nullptr; t = t->next) {
    if (!t->numb) {
      poly c = extract_rec(t->pcoef, p1, r1);
      if (poly_iszero(c)) {
        free_poly(&c);
        continue;
      }
      fluff_out(&c, t->exp);
      out.append(c);
    } else if (p1->numb) {
      poly c = nullptr;
      node_assign(t, &c);
      out.append(c);
    }
  }
  // Nothing survived: an explicit 0, not an empty chain.
  if (out.head == nullptr) return zero_poly();
  return out.release();
}

// The coefficient below the term found, kept at its level.
poly below(poly t, poly p1, poly r1) {
  // The coefficient one level down is searched with the rest of both monomials, then padded back
  // up unless it is a lone leaf.
  poly c = extract_rec(t->pcoef, p1, r1);
  if (!single_leaf(c)) add_pad(&c, 1);
  return c;
}

// p gives the exponents to match and r the variables whose exponent must be 0. When both are done,
// n is copied whole; a pad passes every term; a variable of r alone selects the exponent-0 term;
// an exponent of p selects exactly that term. Example: n = 3x^2+5x with p = x^2 finds the
// exponent-2 term and gives 3; p = x^3 stops at exponent 2, which differs, and gives 0.
poly extract_rec(poly n, poly p, poly r) {
  if (p->numb && r->numb) {
    poly s = nullptr;
    poly_assign(n, &s);
    return s;
  }
  if (p->numb) {
    if (r->exp == 0) return pass_level(n, p, r->pcoef);
    poly t = n;
    while (t != nullptr && !t->numb && t->exp > 0) t = t->next;
    // Exponents fall along the chain, so reaching the end or a negative exponent means there is no
    // exponent-0 term.
    if (t == nullptr || t->exp < 0) return zero_poly();
    if (t->numb) {
      poly s = nullptr;
      node_assign(t, &s);
      return s;
    }
    return below(t, p, r->pcoef);
  }
  if (r->numb) {
    const std::int32_t expo = p->exp;
    if (expo == 0) return pass_level(n, p->pcoef, r);
    poly t = n;
    while (t != nullptr && t->exp > expo) t = t->next;
    // A leaf has no variable of this level, so it never matches a wanted exponent.
    if (t == nullptr || t->exp != expo || t->numb) return zero_poly();
    return below(t, p->pcoef, r);
  }
  const std::int32_t e = p->exp;
  if (e == 0 && r->exp == 0) return pass_level(n, p->pcoef, r->pcoef);
  poly t = n;
  while (t != nullptr && t->exp > e) t = t->next;
  if (t == nullptr || t->exp != e || t->numb) return zero_poly();
  return below(t, p->pcoef, r->pcoef);
}

// p's top pads skipped, counted into *count; a level with a second term is
// error 307.
poly skip_pads(poly p, std::int16_t* count) {
  *count = 0;
  // The pads over the monomial are counted so the caller knows how many levels to descend before
  // its first variable.
  while (!p->numb && p->exp == 0) {
    if (p->next != nullptr) abandon(monomial_denominator_more_than_one_term_error, &token);
    p = p->pcoef;
    ++*count;
  }
  if (p->next != nullptr) abandon(monomial_denominator_more_than_one_term_error, &token);
  return p;
}

// Divides n by the monomial p. It descends height levels through every non-leaf term, then keeps
// each term whose exponent reaches p's, lowered by p's exponent. Returns nullptr, not 0, when
// nothing is kept. Example: x^3+2x with p = x^2 gives x, because the 2x term ends the loop.
poly cullout_rec(poly n, poly p, std::int16_t height) {
  Chain out;
  if (height > 0) {
    for (poly t = n; t != nullptr; t = t->next) {
      if (t->numb) continue;
      poly c = cullout_rec(t->pcoef, p, static_cast<std::int16_t>(height - 1));
      if (c == nullptr) continue;
      fluff_out(&c, t->exp);
      out.append(c);
    }
    return out.release();
  }
  const std::int32_t e = p->exp;
  std::int16_t count = 0;
  const poly p1 = skip_pads(p->pcoef, &count);
  // The loop ends at the first exponent below e, since the chain falls.
  for (poly t = n; t != nullptr && t->exp >= e; t = t->next) {
    if (t->numb) continue;
    poly c = nullptr;
    if (p1->numb) {
      poly_assign(t->pcoef, &c);
    } else {
      c = cullout_rec(t->pcoef, p1, count);
    }
    if (c == nullptr) continue;
    fluff_out(&c, t->exp - e);
    out.append(c);
  }
  return out.release();
}

// The name record of a level: the polynames list counted from 1, or nullptr if the list is
// shorter.
polypt level_record(std::int32_t level) {
  polypt pt = polynames;
  for (std::int32_t k = 1; k < level && pt != nullptr; ++k) pt = pt->next;
  return pt;
}

// The value becomes a number when its numerator is a single leaf.
void settle(quolyptr n) {
  const quoly q = *n;
  if (!q->numb && q->denom == nullptr && single_leaf(q->numer)) polynum_to_quoly(n);
}

// A fresh polynomial value with numerator p (taken over).
void poly_value(poly p, quolyptr n) {
  *n = nodes::new_ratfun_value(p, nullptr);
  settle(n);
}

// The sign test follows the number mode: float, long integer, or a limb list whose head value
// gives the sign; an empty limb list counts as not negative.
bool number_negative(imptr x) {
  if (flotemode) return x->flote < 0;
  if (lintmode) return x->lint < 0;
  return x->head != nullptr && x->head->value < 0;
}

}  // namespace

// Follows one exponent per level down n, each after a comma. With no comma at entry the leading
// exponent is used, which gives the leading coefficient. ok allows a symbolic exponent only at the
// first level; recursive calls pass false, so a later symbolic exponent is error.
void get_coef(poly n, poly* ans, textptr inf, nameptr* flag, bool ok) {
  std::int32_t e = 0;
  if (!is_tok(",")) {
    // A null n (a term missing one level up) uses exponent 0.
    e = n == nullptr ? 0 : n->exp;
  } else {
    scan(inf, flag);
    nodes::OwnedValue ev;
    e = read_exponent(inf, flag, &ev.q);
    if (!ev.q->numb) {
      if (!ok) abandon(exponent_not_number_error, &token);
      general_coef(n, ans, ev.q, inf, flag);
      return;
    }
    if (e == no_int_value) abandon(exponent_not_int_error, &token);
  }
  poly t = n;
  while (t != nullptr && t->exp > e) t = t->next;
  // t is the first term not above e; if its exponent differs, e is absent.
  if (t != nullptr && t->exp != e) t = nullptr;
  // Further exponents are read even when the term is absent, through a call on nullptr that ends
  // in 0.
  if (is_tok(",")) {
    if (t == nullptr) {
      get_coef(nullptr, ans, inf, flag, false);
    } else if (t->numb) {
      // A copy of the leaf alone: the value itself stays whole while the
      // further exponents are read (a function they call may read it).
      OwnedPoly leaf;
      node_assign(t, leaf.cell());
      get_coef(leaf.get(), ans, inf, flag, false);
    } else {
      get_coef(t->pcoef, ans, inf, flag, false);
      if (!single_leaf(*ans)) add_pad(ans, 1);
    }
    return;
  }
  if (t == nullptr) {
    poly_set(0, ans);
    return;
  }
  copy_found(t, ans);
}

// Reads one monomial, and with mcoef an optional second one that plays r in extract. mcoef gives
// the coefficient of the monomial; otherwise the result is the part of n divisible by it, already
// divided.
void get_Mcoef(poly n, poly* ans, textptr inf, nameptr* flag, bool mcoef) {
  if (!is_tok(",")) abandon(single_monomial_expected_error, &token);
  scan(inf, flag);
  OwnedPoly m;
  m.p = read_monomial(inf, flag);
  OwnedPoly v;
  if (is_tok(",")) {
    if (!mcoef) abandon(only_one_monomial_allowed_error, &token);
    scan(inf, flag);
    v.p = read_monomial(inf, flag);
  } else {
    poly_set(1, &v.p);
  }
  if (mcoef) {
    extract(n, m.p, v.p, ans);
    return;
  }
  // Dividing by a number monomial leaves n as it is.
  if (m.p->numb) {
    poly_assign(n, ans);
    return;
  }
  std::int16_t count = 0;
  const poly m1 = skip_pads(m.p, &count);
  if (anynegs(m1)) abandon(negative_exponent_monomial_error, &token);
  poly s = nullptr;
  cullout(n, m1, &s, count);
  *ans = s == nullptr ? zero_poly() : s;
}

void extract(poly n, poly p, poly r, poly* s) { *s = extract_rec(n, p, r); }

void cullout(poly n, poly p, poly* s, std::int16_t height) { *s = cullout_rec(n, p, height); }

// *n is replaced by the chosen part. A number value is first turned into a term list so the same
// readers apply. mfact selects the divisible part by passing mcoef false to get_Mcoef.
void quoly_get_coef(textptr inf, quolyptr n, nameptr* flag, bool mcoef, bool mfact) {
  const quoly v = *n;
  OwnedPoly ans;
  if (v->numb) {
    OwnedPoly c;
    quoly_to_poly(v, &c.p);
    if (mcoef) {
      get_Mcoef(c.p, &ans.p, inf, flag, !mfact);
    } else {
      get_coef(c.p, &ans.p, inf, flag, true);
    }
  } else if (mcoef) {
    get_Mcoef(v->numer, &ans.p, inf, flag, !mfact);
  } else {
    get_coef(v->numer, &ans.p, inf, flag, true);
  }
  quoly out = nullptr;
  poly a = ans.release();
  use_up_poly(&a, &out);
  *n = out;
}

// Consumes p and keeps only the terms whose exponents at marked levels sum to deg; unmarked levels
// pass. Past last, a term survives only if deg is used up. Returns nullptr when nothing is left.
// Example: with x and y marked and deg 2, x^2+xy+y keeps x^2+xy, since y leaves 1 unused.
poly total_degree(poly p, std::int32_t level, std::int32_t deg, const bool* searchlist,
                  std::int32_t last) {
  if (p == nullptr) return nullptr;
  if (level > last) {
    if (deg == 0) return p;
    free_poly(&p);
    return nullptr;
  }
  // searchlist has 151 entries, so levels above 150 are never marked.
  const bool marked = level <= 150 && searchlist[level];
  Chain out;
  while (p != nullptr) {
    poly t = p;
    p = p->next;
    t->next = nullptr;
    // A leaf has no exponent at this level; it counts only if the degree is already used up.
    if (t->numb) {
      if (deg == 0) {
        out.append(t);
      } else {
        free_poly(&t);
      }
      continue;
    }
    const std::int32_t d = marked ? deg - t->exp : deg;
    // Outside Laurent mode a term past the wanted degree can never come back to it, so it is
    // dropped whole.
    if (d < 0 && !laurent) {
      free_poly(&t);
      continue;
    }
    t->pcoef = total_degree(t->pcoef, level + 1, d, searchlist, last);
    if (t->pcoef == nullptr) {
      // Only the node is freed; its coefficient chain is already gone.
      free_polynode_list(t, t);
      continue;
    }
    // A pad left over a single leaf collapses to the leaf, as elsewhere in this file.
    if (t->exp == 0 && single_leaf(t->pcoef)) {
      poly leaf = t->pcoef;
      t->pcoef = nullptr;
      free_polynode_list(t, t);
      t = leaf;
    }
    out.append(t);
  }
  return out.release();
}

// The array cells name the variables: their levels mark searchlist, and last is the deepest. The
// numerator of *n is taken out, filtered and put back, or *n becomes 0 when nothing remains.
void do_total_degree(quolyptr n, arrptr q, std::int32_t k) {
  if (k < 0 && !laurent) {
    quoly_set(0, n);
    return;
  }
  if (q->spar != nullptr) abandon(sparse_array_not_allowed_242_error, &token);
  bool searchlist[151] = {};
  std::int32_t last = -1;
  for (std::int32_t c = q->start; c <= q->stop; ++c) {
    const quoly v = *arp_cell(c);
    if (v == nullptr) abandon(not_assigned_variable_array_element_error, &q->name);
    if (v->numb || v->denom != nullptr) abandon(array_entry_must_polynomial_error, &q->name);
    const std::int32_t level = poly_level(v->numer);
    if (level >= 1 && level <= 150) searchlist[level] = true;
    if (level > last) last = level;
  }
  quoly val = *n;
  poly p = val->numer;
  val->numer = nullptr;
  // No cell gave a level from 1 up, so every term counts as degree 0 and the value stays only for
  // k = 0.
  if (last <= 0) {
    if (k != 0) free_poly(&p);
  } else {
    p = total_degree(p, 1, k, searchlist, last);
  }
  if (p == nullptr) {
    free_quoly(n);
    quoly_set(0, n);
    return;
  }
  val->numer = p;
  settle(n);
}

// Skips the pads over the numerator and copies the first term's coefficient, the leading one since
// exponents fall. It pads that copy back by pads+1 so it keeps its level; the denominator is
// copied unchanged. A lone leaf without a denominator becomes a number.
void quoly_leading_coef(quolyptr x, quolyptr n) {
  const quoly v = *x;
  poly p = v->numer;
  std::int32_t pads = 0;
  while (is_pad(p)) {
    p = p->pcoef;
    ++pads;
  }
  OwnedPoly c;
  if (p->numb) {
    node_assign(p, &c.p);
  } else {
    poly_assign(p->pcoef, &c.p);
    if (!single_leaf(c.p)) add_pad(&c.p, pads + 1);
  }
  OwnedPoly den;
  if (v->denom != nullptr) poly_assign(v->denom, &den.p);
  if (*n != nullptr) free_quoly(n);
  quoly out = nullptr;
  if (single_leaf(c.p) && den.p == nullptr) {
    poly a = c.release();
    poly_consume(&a, &out);
  } else {
    out = nodes::new_ratfun_value(c.release(), den.release());
  }
  *n = out;
}

namespace {

// The leading chain of p copied down `levels` levels (the rest whole); a
// pad over a leaf gives the leaf itself.
poly leading_copy(poly p, std::int32_t levels) {
  // levels counts how many more levels follow only the leading term; below that the chain is
  // copied whole.
  poly r = nullptr;
  if (p->numb) {
    node_assign(p, &r);
    return r;
  }
  if (levels == 0) {
    poly_assign(p, &r);
    return r;
  }
  poly c = leading_copy(p->pcoef, levels - 1);
  // An exponent-0 term over a lone leaf would be a pad over a leaf, so the leaf is returned alone.
  if (p->exp == 0 && single_leaf(c)) return c;
  return nodes::new_term(p->exp, c);
}

}  // namespace

// With y, the leading term is followed for as many levels as y has pads and copied whole from
// there. y must be one variable to the first power with coefficient 1, reached through those pads.
void leading_mon(quolyptr x, quolyptr y, quolyptr n) {
  const quoly v = *x;
  if (!v->numb && v->denom != nullptr) abandon(rational_function_not_allowed_error, &token);
  std::int32_t depth = 16384;
  if (y != nullptr) {
    const quoly w = *y;
    if (w == nullptr || w->numb || w->denom != nullptr)
      abandon(single_variable_expected_error, &token);
    poly p = w->numer;
    std::int32_t pads = 0;
    while (is_pad(p)) {
      p = p->pcoef;
      ++pads;
    }
    if (p->numb || p->next != nullptr || p->exp != 1 || !poly_eq_1(p->pcoef))
      abandon(single_variable_expected_error, &token);
    depth = pads;
  }
  // A number is its own leading monomial; it is copied into *n only when *n is empty.
  if (v->numb) {
    if (*n == nullptr) quoly_assign(v, n);
    return;
  }
  poly r = leading_copy(v->numer, depth);
  if (*n != nullptr) free_quoly(n);
  poly_value(r, n);
}

// Moves a value k levels down by putting k pads over the numerator and over a non-leaf
// denominator. The deeper of the two, plus k, must stay within number_polys. A lone-leaf numerator
// gets no pads.
void lower_quoly(quolyptr n, std::int32_t k) {
  if (k < 0) abandon(level_count_out_range_error, &token);
  const quoly v = *n;
  if (v->numb) return;
  std::int32_t reach = depth_below(v->numer);
  if (v->denom != nullptr && depth_below(v->denom) > reach) reach = depth_below(v->denom);
  if (reach + k > number_polys) abandon(cannot_lower_past_last_variable_error, &token);
  if (!single_leaf(v->numer)) add_pad(&v->numer, k);
  if (v->denom != nullptr && !v->denom->numb) add_pad(&v->denom, k);
}

namespace {

// p's top k levels must be pads (error 275); they are freed.
void strip_pads(poly* p, std::int32_t k) {
  // All k levels are checked before any is freed, so an error leaves *p whole.
  poly q = *p;
  for (std::int32_t j = 0; j < k; ++j) {
    if (!is_pad(q)) abandon(value_involves_variable_would_raised_past_error, &token);
    q = q->pcoef;
  }
  for (std::int32_t j = 0; j < k; ++j) {
    poly pad = *p;
    *p = pad->pcoef;
    pad->pcoef = nullptr;
    free_polynode_list(pad, pad);
  }
}

}  // namespace

// Undoes lower_quoly: k pads come off the top of the numerator and denominator; a part that is a
// lone leaf is left alone. A failed check is error 275.
void raise_quoly(quolyptr n, std::int32_t k) {
  if (k < 0) abandon(level_count_out_range_error, &token);
  const quoly v = *n;
  if (v->numb) return;
  const bool num = !single_leaf(v->numer);
  const bool den = v->denom != nullptr && !v->denom->numb;
  // Both are checked before either changes.
  if (num) {
    poly q = v->numer;
    for (std::int32_t j = 0; j < k; ++j, q = q->pcoef)
      if (!is_pad(q)) abandon(value_involves_variable_would_raised_past_error, &token);
  }
  if (den) {
    poly q = v->denom;
    for (std::int32_t j = 0; j < k; ++j, q = q->pcoef)
      if (!is_pad(q)) abandon(value_involves_variable_would_raised_past_error, &token);
  }
  if (num) strip_pads(&v->numer, k);
  if (den) strip_pads(&v->denom, k);
}

// The content of x into *n. An empty *n gets a fresh copy of x to work on; otherwise *n is freed
// or changed. Numbers give 1 in long-int mode or for 0, else the number with a negative one passed
// to quoly_inplace. Rational values only have a negative leading coefficient handled. m, if given,
// sets the level as a variable or an integer.
void call_content(quolyptr x, quolyptr n, quolyptr m) {
  const quoly v = *x;
  const bool copying = *n == nullptr;
  if (v->numb) {
    if (lintmode || quoly_iszero(v)) {
      if (!copying) free_quoly(n);
      quoly_set(1, n);
      return;
    }
    if (copying) quoly_assign(v, n);
    if (number_negative((*n)->ncoef)) quoly_inplace(*n);
    return;
  }
  if (v->rat && !lintmode) {
    if (copying) quoly_assign(v, n);
    if (leading_coef((*n)->numer)->numb && number_negative(leading_coef((*n)->numer)->ncoef))
      quoly_inplace(*n);
    return;
  }
  if (v->denom != nullptr) abandon(rational_function_not_allowed_error, &token);
  if (copying && laurent) abandon(content_reference_not_allowed_laurent_mode_error, &token);
  poly p = v->numer;
  // depth is 1 plus the pads over the value: the level of its top variable.
  std::int16_t depth = 1;
  while (is_pad(p)) {
    p = p->pcoef;
    ++depth;
  }
  std::int32_t level = depth;
  if (m != nullptr && *m != nullptr) {
    if (!(*m)->numb) {
      std::int16_t d = 0;
      if (!is_poly_var(*m, &d)) abandon(single_variable_expected_error, &token);
      level = d;
    } else {
      level = convert_to_int((*m)->ncoef);
    }
  }
  if (level > number_polys || level < 1) abandon(content_level_out_range_error, &token);
  if (field_depth > 0 && level >= field_depth)
    abandon(content_level_below_field_depth_error, &token);
  // A level above the top variable is one the value does not involve, so its content is the value
  // itself.
  if (level < depth) {
    if (copying) quoly_assign(v, n);
    return;
  }
  const polypt pt = level_record(depth);
  OwnedPoly r;
  std::int32_t pads = depth;
  // At the top level content works on p alone. Deeper, general_content spans level-depth+1 levels,
  // and its result is padded one level less.
  if (level == depth) {
    content(p, &r.p, pt, true, true, copying);
  } else {
    bool wantr = true;
    general_content(p, static_cast<std::int16_t>(level - depth + 1), &r.p, pt, &wantr, true);
    pads = depth - 1;
  }
  if (!single_leaf(r.p)) add_pad(&r.p, pads);
  if (!copying) free_quoly(n);
  poly a = r.release();
  quoly out = nullptr;
  use_up_poly(&a, &out);
  *n = out;
}

}  // namespace tavrin

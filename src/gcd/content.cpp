// Contents with respect to the main variable and to inner variables, and
// the numeric content.
#include "gcd/content.h"
#include "core/error_codes.h"

#include <cassert>
#include <cstdint>
#include <limits>

#include "core/errors.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "numbers/freelists.h"
#include "numbers/invertible.h"
#include "numbers/node_handles.h"
#include "poly/poly_measures.h"
#include "poly/poly_repr.h"
#include "gcd/content_counting.h"
#include "gcd/gcd.h"

namespace tavrin {

using detail::bump;
using detail::count_search_step;
using detail::first_pair_gcd;
using detail::leading_pads;
using tavrin::nodes::is_bare_leaf;
using tavrin::nodes::new_leaf;
using tavrin::nodes::new_term;
using tavrin::nodes::OwnedPoly;
using tavrin::nodes::ScratchNumber;

namespace {

// The two coefficients of q with the fewest nodes, when the search runs.
struct FirstPair {
  // Starts as the head term, so with no search, or no smaller coefficient found, the head's
  // coefficient opens the gcd; sec stays null unless a second candidate is found.
  poly sml;
  poly sec = nullptr;
};

FirstPair choose_first_pair(poly q, polypt pt) {
  FirstPair pair{q};
  // No search when the depth has gone more than 10 levels past c_cntdepth, when the shared count
  // is past 200000, or when q has a single term.
  const bool search = !(pt->depth > c_cntdepth + 10 || c_cntcount > 200000 || q->next == nullptr);
  std::int32_t least = search ? bigger_node_total(q->pcoef) : 0;
  std::int32_t seclst = std::numeric_limits<std::int32_t>::max();
  bump(c_cntcount);
  if (!search) return pair;
  for (poly t = q->next; t != nullptr; t = t->next) {
    if (t->numb) {
      tavrin_error(" *** pp numb in content", true);
      break;
    }
    // Stops once the smallest has under 25 nodes or the second under 50. For example, sizes 100
    // then 80 give sml = the second term and sec = the head.
    if (least < 25 || seclst < 50) break;
    if (!count_search_step(c_cntcount)) break;
    const std::int32_t size = bigger_node_total(t->pcoef);
    if (size < least) {
      pair.sec = pair.sml;
      seclst = least;
      pair.sml = t;
      least = size;
    } else if (size < seclst) {
      pair.sec = t;
      seclst = size;
    }
  }
  return pair;
}

// The numeric content as a fresh leaf (gcd_coefs without a cell).
poly numeric_content(poly q, const Ring& ring) {
  if (ring.flote || ring.lint) {
    poly one = nullptr;
    poly_set(1, &one);
    return one;
  }
  ScratchNumber c;
  find_gcdcoefs(q, c.get());
  return new_leaf(c.release());
}

// Returns a fresh poly the caller owns. At field depth and beyond, a modular ring gives 1 and any
// other ring gives the numeric content.
poly content_of(poly q, polypt pt, bool verbon, bool allcons, bool qsave, const Ring& ring) {
  if (ring.field_depth > 0 && pt->depth >= ring.field_depth) {
    OwnedPoly r;
    if (ring.modular) {
      poly_set(1, &r.p);
      return r.release();
    }
    return numeric_content(q, ring);
  }
  if (lastnode(q)->numb || number_polys == 1 || height_is_1(q) || all_coefs_invrtble(q, pt->depth))
    return numeric_content(q, ring);

  const bool progress = verbose && verbon;
  const std::int32_t n = poly_length(q) - 1;
  if (progress) {
    ++dumpitt_level;
    dumpitt("Content, counting to ", n, true, true, true);
  }
  // A zero count marks the first content of a nest, so the depth limit of choose_first_pair is
  // measured from here.
  if (c_cntcount == 0) c_cntdepth = pt->depth + leading_pads(q->pcoef);
  const FirstPair pair = choose_first_pair(q, pt);

  OwnedPoly r;
  std::int32_t k = 0;
  // With no second candidate, r is a copy of the sml coefficient and k stays 0. Either way, the
  // loop below skips the pair's terms.
  if (first_pair_gcd(pair.sml, pair.sec, pt->next,
                     {.allcons = allcons, .usave = qsave, .vsave = qsave, .canreset = false}, &r.p,
                     ring)) {
    k = 1;
    if (progress) dumpitt(" ", 1, false, false, true);
  }
  for (poly t = q; t != nullptr; t = t->next) {
    check_interrupt();
    if (t->numb) {
      tavrin_error(" *** q numb in content", true);
      break;
    }
    ++k;
    if (t == pair.sml || t == pair.sec) continue;
    OwnedPoly g;
    polygcd(r.p, t->pcoef, &g.p, pt->next,
            {.allcons = allcons, .usave = false, .vsave = qsave, .canreset = false}, ring);
    free_poly(&r.p);
    r.p = g.release();
    if (progress) dumpitt(" ", k, false, false, true);
    // A gcd of 1 cannot shrink further, so the remaining terms are not visited.
    if (poly_eq_1(r.p)) break;
  }
  if (progress) decr_dumpitt(n, true, true);
  return r.release();
}

// The rotated skeleton of general_content, given back on every exit.
class Skeleton {
 public:
  // A number p is aliased, not copied, and the destructor leaves it alone. Otherwise only the node
  // lists of levels 1 through depth are new, and only those are freed.
  Skeleton(poly p, std::int16_t depth) : depth_(depth) {
    if (p->numb) {
      q_ = p;
    } else if (depth == 1) {
      spec_poly_assign(p, &q_);
    } else {
      convert_poly(p, &q_, 1, depth);
    }
  }
  ~Skeleton() {
    if (!q_->numb) free_nodes(q_, 1, depth_);
  }
  Skeleton(const Skeleton&) = delete;
  Skeleton& operator=(const Skeleton&) = delete;
  poly get() const { return q_; }

 private:
  poly q_ = nullptr;
  std::int16_t depth_;
};

// Merges the converted head term t with the converted rest u (both lists
// with the rotated variable on top, falling exponents): equal exponents
// hang u's coefficient list after t's single coefficient node; u's
// constant leaf becomes the constant term of t's exponent-0 coefficient,
// or the last node.
poly merge_rotated(poly t, poly u) {
  poly head = nullptr;
  poly* link = &head;
  for (;;) {
    if (t == nullptr) {
      *link = u;
      return head;
    }
    if (u == nullptr) {
      *link = t;
      return head;
    }
    // A number leaf in u is u's constant term. It waits until t reaches its exponent-0 term, or
    // becomes the last node when t runs out first. For example, t with exponents 3, 0 and u with
    // exponent 2 then leaf c give 3, 2, 0, with c after the exponent-0 coefficient node.
    if (u->numb) {
      if (t->exp > 0) {
        *link = t;
        link = &t->next;
        t = t->next;
        continue;
      }
      t->pcoef->next = u;  // t is the last node, its coefficient one node
      *link = t;
      return head;
    }
    if (t->exp > u->exp) {
      *link = t;
      link = &t->next;
      t = t->next;
    } else if (t->exp < u->exp) {
      *link = u;
      link = &u->next;
      u = u->next;
    } else {
      // u's head node is freed after its coefficient list moves, while t's node is kept.
      t->pcoef->next = u->pcoef;
      poly spent = u;
      u = u->next;
      free_polynode_list(spent, spent);
      *link = t;
      link = &t->next;
      t = t->next;
    }
  }
}

}  // namespace

void reset_content_counters() { c_cntcount = c_cntdepth = a_cntcount = d_cntcount = 0; }

namespace detail {

bool count_search_step(std::int32_t& counter) {
  bump(counter);
  // A negative count means the counter wrapped: warn and stop the search.
  if (counter < 0) {
    warning(content_count_warning, &token);
    return false;
  }
  return counter <= 200000;
}

// Returns true only when a gcd of two coefficients was taken into *g.
bool first_pair_gcd(poly sml, poly sec, polypt lev, const GcdFlags& how, poly* g,
                    const Ring& ring) {
  if (sec == nullptr) {
    poly_assign(sml->pcoef, g);
    return false;
  }
  polygcd(sml->pcoef, sec->pcoef, g, lev, how, ring);
  return true;
}

}  // namespace detail

void gcd_coefs(poly q, poly* r) { gcd_coefs(q, r, Ring::current()); }

void gcd_coefs(poly q, poly* r, const Ring& ring) {
  poly c = numeric_content(q, ring);
  // The old *r is freed only after the new value exists.
  free_poly(r);
  *r = c;
}

void content(poly q, poly* r, polypt pt, bool verbon, bool allcons, bool qsave) {
  content(q, r, pt, verbon, allcons, qsave, Ring::current());
}

void content(poly q, poly* r, polypt pt, bool verbon, bool allcons, bool qsave, const Ring& ring) {
  assert(ring.in_force());
  poly c = content_of(q, pt, verbon, allcons, qsave, ring);
  free_poly(r);
  *r = c;
}

void general_content(poly p, std::int16_t depth, poly* r, polypt pt, bool* wantr, bool wantcons) {
  general_content(p, depth, r, pt, wantr, wantcons, Ring::current());
}

void general_content(poly p, std::int16_t depth, poly* r, polypt pt, bool* wantr, bool wantcons,
                     const Ring& ring) {
  // The head must be a term of nonzero exponent.
  if (p->numb || p->exp == 0) tavrin_error(" 0 exp head node in general_content", true);
  OwnedPoly out;
  bool not_there = false;
  {
    const Skeleton q(p, depth);
    // An exponent-0 head after rotation means p does not involve the variable at depth. Then r is
    // 1 when *wantr was false (which becomes true), or else a copy of p.
    not_there = q.get()->exp == 0;
    if (not_there) {
      if (!*wantr) {
        poly_set(1, &out.p);
        *wantr = true;
      } else {
        poly_assign(p, &out.p);
      }
    } else {
      content(q.get(), &out.p, pt, false, wantcons, true, ring);
    }
    if (q.get()->numb) tavrin_error("q number in general content", true);
  }
  // Puts an exponent-0 pad over each non-leaf coefficient at level depth of the content, after the
  // skeleton is freed.
  if (!not_there && depth >= 2 && !out.p->numb) patch_up(out.p, 2, depth);
  free_poly(r);
  *r = out.release();
}

// Rotates the variable at level depth to the top of *q. At that level, the lists are copied by
// spec_poly_assign; number leaves are shared, not copied.
void convert_poly(poly p, poly* q, std::int16_t mydepth, std::int16_t depth) {
  if (p->numb) {
    *q = p;
    return;
  }
  if (mydepth == depth) {
    spec_poly_assign(p, q);
    return;
  }
  const std::int32_t e = p->exp;
  poly t = nullptr;
  convert_poly(p->pcoef, &t, static_cast<std::int16_t>(mydepth + 1), depth);
  // The head term's own variable goes one level down: x^e under every term.
  if (t->numb) {
    // A constant coefficient becomes an exponent-0 term whose coefficient is x^e times it; e of 0
    // leaves the leaf as it is.
    if (e > 0) t = new_term(0, new_term(e, t));
  } else {
    poly prev = nullptr;
    for (poly n = t; n != nullptr; prev = n, n = n->next) {
      // The number leaf closing t is its constant in the rotated variable. It gets the same x^e
      // wrapping, as a new exponent-0 term.
      if (n->numb) {  // the constant in the rotated variable
        if (e > 0) prev->next = new_term(0, new_term(e, n));
        break;
      }
      // Each coefficient is multiplied by x^e of the head's variable, one level down. The only
      // exception is e of 0 over a bare leaf, which needs no pad.
      if (e != 0 || !is_bare_leaf(n->pcoef)) n->pcoef = new_term(e, n->pcoef);
    }
  }
  if (p->next == nullptr) {
    *q = t;
    return;
  }
  poly u = nullptr;
  // The remaining terms are rotated at the same level and merged by exponent with the head's
  // result.
  convert_poly(p->next, &u, mydepth, depth);
  *q = merge_rotated(t, u);
}

// Frees the node lists of levels mydepth through depth, leaving number leaves and anything deeper,
// as Skeleton needs.
void free_nodes(poly q, std::int16_t mydepth, std::int16_t depth) {
  if (q->numb || mydepth > depth) return;
  poly last = nullptr;
  for (poly t = q; t != nullptr && !t->numb; t = t->next) {
    free_nodes(t->pcoef, static_cast<std::int16_t>(mydepth + 1), depth);
    last = t;
  }
  if (last != nullptr) free_polynode_list(q, last);
}

// Walks down to level depth and pads each non-leaf coefficient there with an exponent-0 term.
void patch_up(poly q, std::int16_t mydepth, std::int16_t depth) {
  for (poly t = q; t != nullptr && !t->numb; t = t->next) {
    if (mydepth == depth) {
      if (!is_bare_leaf(t->pcoef)) t->pcoef = new_term(0, t->pcoef);
    } else {
      patch_up(t->pcoef, static_cast<std::int16_t>(mydepth + 1), depth);
    }
  }
}

}  // namespace tavrin

// Between term lists in one variable and residue vectors.
#include "dense/residue_vectors.h"

#include "core/globals.h"
#include "numbers/node_handles.h"
#include "numbers/poly_nodes.h"
#include "dense/dense_arrays.h"

namespace tavrin {

namespace {

// A pad is a list node of exponent 0, not a number, with no further term: it only wraps the level
// below.
bool is_pad(poly p) { return !p->numb && p->exp == 0 && p->next == nullptr; }

// Every coefficient of p's top list is a bare leaf.
bool one_variable(poly p) {
  for (; p != nullptr; p = p->next)
    if (!p->numb && !nodes::is_bare_leaf(p->pcoef)) return false;
  return true;
}

}  // namespace

bool residue_route_applies(polypt r) { return residue_route_applies(r, Ring::current()); }

bool residue_route_applies(polypt r, const Ring& ring) {
  return ring.modular && ring.lint && !ring.flote && !ring.char2 && mod_is_prime && r != nullptr &&
         r->p == nullptr;
}

bool char2_route_applies(polypt r) { return char2_route_applies(r, Ring::current()); }

bool char2_route_applies(polypt r, const Ring& ring) {
  return ring.modular && ring.lint && !ring.flote && ring.char2 && r != nullptr && r->p == nullptr;
}

bool residues_of(poly p, std::int32_t h, DensePoly* out) {
  // Each of the h - 1 levels above the variable must be a pad; a number there, or any other shape,
  // means p is not in the variable of depth h.
  for (std::int32_t k = 1; k < h; ++k) {
    if (p->numb || !is_pad(p)) return false;
    p = p->pcoef;
  }
  if (!one_variable(p)) return false;
  *out = element_vector(p);
  dense_trim(*out);
  return true;
}

DensePoly element_vector(poly n) {
  // Sized from the first term's exponent, taken as the degree; fill_poly1_array writes each
  // coefficient at its exponent.
  DensePoly a(static_cast<std::size_t>(n->exp) + 1);
  std::int32_t d = 0;
  fill_poly1_array(n, a.data(), &d);
  return a;
}

poly list_of_vector(DensePoly c) {
  dense_trim(c);
  poly r = nullptr;
  // All residues zero after trimming gives the zero constant rather than an empty list.
  if (c.empty()) {
    poly_set(0, &r);
  } else {
    array_to_poly(c.data(), dense_degree(c), &r);
  }
  return r;
}

poly poly_of_residues(const DensePoly& d, std::int32_t h) {
  poly r = nullptr;
  array_to_poly(d.data(), dense_degree(d), &r);
  // A constant comes back as a bare number; only a list is wrapped, so residues_of reads it back
  // at the same depth h.
  if (!r->numb && h > 1) add_pad(&r, h - 1);
  return r;
}

}  // namespace tavrin

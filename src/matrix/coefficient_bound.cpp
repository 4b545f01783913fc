// The coefficient bound of minimal polynomials: every eigenvalue lies
// within R of 0, R the largest row sum of absolute values, so a monic
// factor of the characteristic polynomial has coefficients at most
// max over k of C(rows, k)·R^k.
#include <cstdint>
#include <utility>

#include "core/error_codes.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "numbers/freelists.h"
#include "numbers/node_handles.h"
#include "poly/poly_repr.h"
#include "quoly/quoly_add.h"
#include "quoly/quoly_mult.h"
#include "quoly/quoly_quot.h"
#include "arrays/det_upcalls.h"
#include "arrays/sparse_store.h"

namespace tavrin {

void gershgorn(quolyptr n, arrptr q, std::int32_t rows) {
  if (modularmode) return;
  // Only numbers have a size (the minimal polynomial refuses the rest).
  for (std::int32_t i = 1; i <= rows; ++i)
    for (colm_ptr e = *sparse_row(q->spar, i); e != nullptr; e = e->next)
      if (!e->val->numb) abandon(entry_not_number_254_error, &token);
  // Every value is given back on every exit: the loop below polls for
  // interrupts, and the level opened there may be abandoned.
  nodes::OwnedValue zero, r;
  quoly_set(0, zero.cell());
  quoly_set(0, r.cell());
  for (std::int32_t i = 1; i <= rows; ++i) {
    nodes::OwnedValue s;
    quoly_set(0, s.cell());
    for (colm_ptr e = *sparse_row(q->spar, i); e != nullptr; e = e->next) {
      if (quoly_larger(zero.q, e->val)) {
        quoly_sub(s.q, e->val, s.cell());
      } else {
        quoly_add(s.q, e->val, s.cell());
      }
    }
    if (quoly_larger(s.q, r.q)) std::swap(s.q, r.q);
  }
  nodes::OwnedValue best, p, b;
  quoly_set(0, best.cell());
  quoly_set(1, p.cell());
  quoly_set(1, b.cell());
  for (std::int32_t k = 1; k <= rows; ++k) {
    check_interrupt();
    fast_quoly_mult(p.cell(), r.cell());
    // C(rows, k) = C(rows, k - 1)·(rows - k + 1)/k, exactly.
    nodes::OwnedValue f;
    quoly_set(rows - k + 1, f.cell());
    fast_quoly_mult(b.cell(), f.cell());
    quoly_set(k, f.cell());
    fast_quoly_quot(b.cell(), f.cell(), false);
    nodes::OwnedValue t;
    quoly_assign(b.q, t.cell());
    fast_quoly_mult(t.cell(), p.cell());
    if (quoly_larger(t.q, best.q)) std::swap(t.q, best.q);
  }
  free_quoly(n);
  *n = best.release();
}

}  // namespace tavrin

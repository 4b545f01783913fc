// Turning a dense array into sparse form ("Sparse"): its cells become the
// sparse rows, and the cells leave the dense store, which closes up.
#include <cstdint>

#include "core/error_codes.h"
#include "core/errors.h"
#include "numbers/freelists.h"
#include "poly/poly_repr.h"
#include "toplevel/state.h"
#include "arrays/det_upcalls.h"
#include "arrays/sparse_store.h"

namespace tavrin {

// Moves q's dense cells into sparse rows, reading them column by column: entry (r, c) sits at
// start + (c - 1) rows + r - 1, so rows 3 and count 6 give 2 columns and put (2, 2) at start + 4.
// Each row's entries come in rising column order, and nil or zero cells make no entry.
void fill_sparse(arrptr q) {
  const std::int32_t rows = q->rows;
  const std::int32_t count = q->stop - q->start + 1;
  const std::int32_t cols = rows > 0 ? count / rows : 0;
  sparseptr frame = q->spar;
  frame->next = nullptr;
  for (std::int32_t r = 1; r <= rows; ++r) {
    // A new frame is chained every sparse_frame_rows rows; the first frame is q->spar itself.
    const std::int32_t slot = (r - 1) % sparse_frame_rows;
    if (slot == 0 && r > 1) {
      sparseptr more = nullptr;
      newsparse(&more);
      more->next = nullptr;
      frame->next = more;
      frame = more;
    }
    colm_ptrptr link = &frame->indx[slot];
    *link = nullptr;
    for (std::int32_t c = 1; c <= cols; ++c) {
      quolyptr cell = arp_cell(q->start + (c - 1) * rows + (r - 1));
      if (*cell == nullptr) continue;
      if (quoly_iszero(*cell)) {
        free_quoly(cell);
        continue;
      }
      colm_ptr e = nullptr;
      newcolm(&e);
      e->coord = c;
      e->val = *cell;
      e->next = nullptr;
      *cell = nullptr;
      *link = e;
      link = &e->next;
    }
  }
  // The cells above the array move down over its place.
  ++places_removed;
  // Each cell above the array moves down count places, and its old cell is left nil.
  for (std::int32_t i = q->stop + 1; i <= endarr; ++i) {
    *arp_cell(i - count) = *arp_cell(i);
    *arp_cell(i) = nullptr;
  }
  endarr -= count;
  // Dense arrays with a larger |time| than q's lie above it, so their ranges follow the cells
  // down; q's own range then becomes empty.
  for (arrptr head : arr_store)
    for (arrptr a = head; a != nullptr; a = a->next)
      if (a != q && a->spar == nullptr && (a->time < 0 ? -a->time : a->time) > q->time) {
        a->start -= count;
        a->stop -= count;
      }
  q->start = 0;
  q->stop = -1;
}

// Warns for each array whose time is the negative of q's and raises the error on the last one
// found; returns true when any exists.
bool refuse_bound_parameters(arrptr q) {
  arrptr referring = nullptr;
  for (arrptr head : arr_store)
    for (arrptr a = head; a != nullptr; a = a->next)
      if (a != q && a->time == -q->time) {
        warning(parameter_made_sparse_warning, &a->name);
        referring = a;
      }
  if (referring == nullptr) return false;
  error(parameter_made_sparse_warning, &referring->name);
  return true;
}

}  // namespace tavrin

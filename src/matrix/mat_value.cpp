/*
 * Applies the ownership rules of a matrix value: release frees only owned entries, and make_owned
 * replaces borrowed dense cells or sparse frames with copies. Holds taken on borrowed dense
 * entries stay in held_ until the destructor lets them go, and take_holds passes them on so that
 * each is let go once.
 */
#include "matrix/mat_value.h"

#include "core/errors.h"
#include "core/globals.h"
#include "numbers/bigint.h"
#include "numbers/freelists.h"
#include "numbers/node_handles.h"
#include "numbers/value_holds.h"
#include "poly/poly_repr.h"
#include "toplevel/scanner.h"
#include "toplevel/state.h"
#include "arrays/sparse_store.h"
#include "matrix/sparse_copy.h"

namespace tavrin {

std::int32_t cancelflag = 0;

// The holds are let go only after release, which frees owned entries and merely forgets borrowed
// ones.
MatValue::~MatValue() {
  release();
  free_quoly(&n);
  special_free(&facts.arrsize);
  for (quoly e : held_) let_go_of(e);
}

// The multiplication is done in 64 bits, so rows times columns cannot overflow.
std::int64_t MatValue::count() const {
  return is_scalar() ? 0 : static_cast<std::int64_t>(facts.rows) * cols();
}

std::int32_t MatValue::cols() const { return is_scalar() ? 0 : descr_cols(&facts); }

void MatValue::set_shape(std::int32_t r, std::int32_t c) { set_descr(&facts, r, c); }

void MatValue::set_scalar() {
  special_set(0, &facts.arrsize);
  facts.rows = 0;
}

void MatValue::clear_scalar() { free_quoly(&n); }

void MatValue::forget() {
  set_scalar();
  spar = nullptr;
  arr_free = true;
}

// Owned dense cells are freed one by one and borrowed ones are just dropped; forget then leaves an
// owned scalar.
void MatValue::release() {
  if (spar != nullptr) {
    free_sparse(&spar, facts.rows, arr_free);
  } else if (!is_scalar() && arr_free) {
    const std::int64_t m = count();
    for (std::int64_t k = 0; k < m; ++k) free_quoly(&arr->stash[k]);
  }
  forget();
}

// The copies replace the cells in the work array itself, the stored array keeps the originals, and
// existing holds stay until the value ends.
void MatValue::make_owned() {
  if (arr_free || is_scalar()) {
    arr_free = true;
    return;
  }
  if (spar != nullptr) {
    sparseptr copy = nullptr;
    copy_sparse(&spar, &copy, facts.rows, false);
    spar = copy;
  } else {
    const std::int64_t m = count();
    for (std::int64_t k = 0; k < m; ++k) {
      quoly c = nullptr;
      quoly_assign(arr->stash[k], &c);
      arr->stash[k] = c;
    }
  }
  arr_free = true;
}

void MatValue::hold_entries() {
  if (arr_free || is_scalar() || spar != nullptr) return;
  const std::int64_t m = count();
  held_.reserve(held_.size() + static_cast<std::size_t>(m));
  for (std::int64_t k = 0; k < m; ++k) {
    quoly e = arr->stash[k];
    if (e == nullptr) continue;
    hold_value(e);
    held_.push_back(e);
  }
}

// Swapping is the cheap case. Otherwise w is cleared after the copy, so that its destructor does
// not let the same holds go a second time.
void MatValue::take_holds(MatValue& w) {
  if (w.held_.empty()) return;
  if (held_.empty()) {
    held_.swap(w.held_);
  } else {
    held_.insert(held_.end(), w.held_.begin(), w.held_.end());
    w.held_.clear();
  }
}

void MatValue::before_later_operand() {
  if (spar != nullptr && !arr_free) make_owned();
}

// The scan comes first, so a borrowed value without unreduced integers stays borrowed and is not
// copied.
void MatValue::settle_integers() {
  if (!modularmode || flotemode || is_scalar()) return;
  if (spar != nullptr) {
    if (!sparse_has_unreduced(spar, facts.rows)) return;
    make_owned();
    sparse_settle_integers(spar, facts.rows);
    return;
  }
  const std::int64_t m = count();
  bool any = false;
  for (std::int64_t k = 0; k < m && !any; ++k) any = nodes::unreduced_integer(arr->stash[k]);
  if (!any) return;
  make_owned();
  for (std::int64_t k = 0; k < m; ++k) nodes::settle_integer_inplace(arr->stash[k]);
}

}  // namespace tavrin

/*
 * Named array records live in hashed chains, newest first. Dense arrays take consecutive ranges of
 * the paged cell store and push endarr upward, while sparse arrays hang row frames from spar.
 * Creation checks sizes and allocates pages before it pushes the record, so a failed check leaves
 * no record. new_array_quoly_ptr turns subscripts into a cell for both kinds and notes the located
 * place; lookup, spec_lookup and arretrieve call it after finding the array by name.
 * share_with_aliases must follow any change to an array's cells or frames.
 */
#include "arrays/array_store.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

#include "core/error_codes.h"
#include "core/errors.h"
#include "core/globals.h"
#include "numbers/bigint.h"
#include "numbers/bigint_wide.h"
#include "numbers/freelists.h"
#include "numbers/node_handles.h"
#include "numbers/word_mod.h"
#include "toplevel/charsets.h"
#include "toplevel/state.h"
#include "lang/variables.h"
#include "lang/written_places.h"
#include "arrays/declarations.h"
#include "arrays/sparse_store.h"

namespace tavrin {

std::int64_t array_entries(const arrnode* q) {
  std::int64_t v = 0;
  // Reads the limb chain with the head as the most significant limb: limbs 3 then 5 give 3 *
  // limb_base + 5.
  for (numptr p = q->sizearr.head; p != nullptr; p = p->next) v = v * limb_base + p->value;
  return v;
}

std::int32_t array_cols(const arrnode* q) {
  // Guards the division, so a record with no rows reports 0 columns.
  if (q->rows <= 0) return 0;
  return static_cast<std::int32_t>(array_entries(q) / q->rows);
}

void set_entry_count(imptr x, std::int64_t v) {
  imptr fresh = new_wide_number(v);
  // The fresh limbs are moved into x, and fresh is emptied before free_imag so that they are not
  // freed twice.
  if (x->size > 0) special_free(x);  // a count has limbs in every mode
  x->head = fresh->head;
  x->tail = fresh->tail;
  x->size = fresh->size;
  fresh->head = fresh->tail = nullptr;
  fresh->size = 0;
  free_imag(&fresh);
}

std::int32_t array_bucket(const tokentipe* x) {
  // An address cached by an earlier lookup is used when it is in range; otherwise the name is
  // hashed.
  if (x->address >= 0 && x->address < arr_buckets) return x->address;
  return hash(x->name, arr_buckets);
}

void link_array_record(arrptr a, const tokentipe* let, std::int32_t r, bool liner,
                       sparseptr frames) {
  a->name = *let;
  a->rows = r;
  a->spar = frames;
  a->linear = liner;
  a->father = nullptr;
  // Each record gets a distinct, increasing stamp, which element_place copies into every place it
  // builds.
  a->time = array_time;
  ++array_time;
  const std::int32_t b = array_bucket(let);
  // Pushing at the head makes the newest array of a name the one find_array meets first, hiding
  // older ones.
  a->next = arr_store[b];
  arr_store[b] = a;
}

namespace {

// A new record named let of r by c entries, pushed at the head of its chain.
arrptr push_record(const tokentipe* let, std::int32_t r, std::int32_t c, bool liner) {
  arrptr a = nullptr;
  newarray(&a);
  // The product is taken in 64 bits: 1000 by 1000 gives 1000000 without overflow.
  set_entry_count(&a->sizearr, static_cast<std::int64_t>(r) * c);
  link_array_record(a, let, r, liner, nullptr);
  return a;
}

}  // namespace

void insertarr(const tokentipe* let, std::int32_t r, std::int32_t c, bool liner) {
  if (r < 1 || c < 1) abandon(subscript_dimension_out_range_error, let);
  const std::int64_t count = static_cast<std::int64_t>(r) * c;
  if (count > max_dense_entries) abandon(array_too_large_more_than_1000000_error, &token);
  // Example: endarr 999 and count 50 give first 1000 and last 1049.
  if (endarr + count > last_cell_index) abandon(array_store_full_too_many_dense_error, &token);
  const std::int32_t first = endarr + 1;
  const std::int32_t last = endarr + static_cast<std::int32_t>(count);
  // Pages first: an allocation failure leaves no record behind.
  while (last >= (numblocks + 1) * page_cells) {
    storeptr page = new storerec;
    // Fresh cells start nil, so they read as uninitialised elements.
    for (quoly& cell : page->cell) cell = nullptr;
    arp[numblocks + 1] = page;
    ++numblocks;
  }
  arrptr a = push_record(let, r, c, liner);
  a->start = first;
  a->stop = last;
  endarr = last;
}

namespace {

// A chain of frames without entries (as sparse_init leaves it, even when it
// stopped part way), given back on every exit unless released.
struct EmptyFrames {
  sparseptr head = nullptr;
  EmptyFrames() = default;
  EmptyFrames(const EmptyFrames&) = delete;
  EmptyFrames& operator=(const EmptyFrames&) = delete;
  ~EmptyFrames() {
    if (head == nullptr) return;
    sparseptr last = head;
    while (last->next != nullptr) last = last->next;
    free_frame_list(head, last);
  }
};

}  // namespace

void sparse_create(const tokentipe* let, std::int32_t r, std::int32_t c, bool liner, bool init) {
  if (r < 1 || c < 1) abandon(subscript_dimension_out_range_error, let);
  EmptyFrames frames;
  if (init) sparse_init(&frames.head, r);  // past the memory budget: error 250
  arrptr a = push_record(let, r, c, liner);
  a->start = 0;
  a->stop = -1;
  // exchange hands the chain to the record and empties the guard, so its destructor frees nothing
  // once the record exists.
  a->spar = std::exchange(frames.head, nullptr);
}

namespace {

// The array an alias stands for in the end (q itself for an array).
arrptr family_root(arrptr q) {
  while (q->father != nullptr) q = q->father;
  return q;
}

}  // namespace

void share_with_aliases(arrptr q) {
  const arrptr root = family_root(q);
  // q itself is skipped; every other member of the family, the root included, takes q's range,
  // rows, frames and entry count.
  auto take = [q](arrptr a) {
    if (a == q) return;
    a->start = q->start;
    a->stop = q->stop;
    a->rows = q->rows;
    a->spar = q->spar;
    a->sizearr = q->sizearr;  // the limbs stay the array's own
  };
  take(root);
  // All buckets are walked, since an alias of the family may sit in any chain.
  for (arrptr chain : arr_store)
    for (arrptr a = chain; a != nullptr; a = a->next)
      if (a->father != nullptr && family_root(a) == root) take(a);
}

arrptr find_array(const tokentipe* x) {
  for (arrptr a = arr_store[array_bucket(x)]; a != nullptr; a = a->next)
    if (std::strcmp(a->name.name, x->name) == 0) return a;
  return nullptr;
}

void array_seek(const tokentipe* x, arrptr* q) {
  *q = find_array(x);
  if (*q == nullptr) abandon(no_such_array_error, x);
}

WrittenPlace element_place(arrptr q, std::int64_t offset, quolyptr cell, colm_ptrptr row_head) {
  WrittenPlace w;
  w.cell = cell;
  w.removals = places_removed;
  w.array = q;
  w.stamp = q->time;
  w.name = q->name;
  w.offset = offset;
  w.row_head = row_head;
  // The column counts from 1: offset 7 with 3 rows is column 3.
  if (row_head != nullptr) w.col = static_cast<std::int32_t>(offset / q->rows + 1);
  return w;
}

namespace {

// Notes the element as the place last located.
void locate_element(arrptr q, std::int64_t offset, quolyptr cell, colm_ptrptr row_head) {
  located_place = element_place(q, offset, cell, row_head);
}

}  // namespace

void new_array_quoly_ptr(arrptr q, std::int32_t* r, std::int32_t* c, bool colflag, quolyptr* qp,
                         const tokentipe* x, colm_ptrptr* aux) {
  // Subscripts become 0-based in 64 bits, so large typed values cannot overflow before the range
  // checks.
  const std::int64_t r0 = static_cast<std::int64_t>(*r) - addresser;
  const std::int64_t c0 = static_cast<std::int64_t>(*c) - addresser;
  if (r0 < 0 || c0 < 0) abandon(subscript_dimension_out_range_error, x);
  // With two subscripts the row must fit; a single subscript may run past the rows and on down the
  // following columns.
  if (colflag && r0 >= q->rows) abandon(subscript_dimension_out_range_error, x);
  if (q->spar == nullptr) {
    // Example: start 100, 3 rows, r0 1 and c0 2 give 107. The one bound check against start..stop
    // catches both a bad column and a single subscript that is too long.
    const std::int64_t i = q->start + r0 + c0 * q->rows;
    if (i < q->start || i > q->stop) abandon(subscript_dimension_out_range_error, x);
    *aux = nullptr;
    *c = static_cast<std::int32_t>(i);
    *qp = arp_cell(*c);
    locate_element(q, i - q->start, *qp, nullptr);
    return;
  }
  // A single subscript is split down the columns: r0 7 over 3 rows gives row 1, column 3.
  std::int64_t row = r0;
  std::int64_t col = c0 + 1;
  if (!colflag) {
    row = r0 % q->rows;
    col = r0 / q->rows + 1;
  }
  if (col > array_cols(q)) abandon(subscript_dimension_out_range_error, x);
  *r = static_cast<std::int32_t>(row);
  *c = static_cast<std::int32_t>(col);
  sparseptr f = q->spar;
  // Each frame holds sparse_frame_rows rows, so row / sparse_frame_rows frames are skipped before
  // the row is indexed within its frame.
  for (std::int64_t k = row / sparse_frame_rows; k > 0; --k) f = f->next;
  *aux = &f->indx[row % sparse_frame_rows];
  colm_ptr e = **aux;
  while (e != nullptr && e->coord < col) e = e->next;
  *qp = e != nullptr && e->coord == col ? &e->val : nullptr;
  // The offset is counted column by column from 0, as for a dense element.
  locate_element(q, row + (col - 1) * static_cast<std::int64_t>(q->rows), *qp, *aux);
}

void locate_linked(const namenode* node, quolyptr cell) {
  if (cell == nullptr) return;
  // A variable's cell is searched first, only in the bucket of the node's name.
  for (varptr v = sca_store[var_bucket(&node->let)]; v != nullptr; v = v->next)
    if (&v->val == cell) {
      locate_variable(v);
      return;
    }
  // A dense element: its global index, then the array (not an alias) whose
  // cells hold it.
  const std::less<const quoly*> before;
  // Pages are scanned up to the one holding endarr; std::less orders pointers that lie in
  // different pages.
  for (std::int32_t page = 0; page <= endarr / page_cells && arp[page] != nullptr; ++page) {
    const quolyptr first = arp[page]->cell;
    if (before(cell, first) || !before(cell, first + page_cells)) continue;
    const std::int32_t k = page * page_cells + static_cast<std::int32_t>(cell - first);
    for (arrptr chain : arr_store)
      for (arrptr q = chain; q != nullptr; q = q->next)
        if (q->time > 0 && q->spar == nullptr && q->start <= k && k <= q->stop) {
          locate_element(q, k - q->start, cell, nullptr);
          return;
        }
    // A cell that lies in a page but in no array's range is left unlocated.
    return;
  }
}

void lookup(const tokentipe* x, std::int32_t r, std::int32_t c, arrptr* q, quolyptr* qp,
            bool colflag) {
  array_seek(x, q);
  colm_ptrptr aux = nullptr;
  new_array_quoly_ptr(*q, &r, &c, colflag, qp, x, &aux);
}

void spec_lookup(const tokentipe* x, std::int32_t spot, arrptr* q, quolyptr* qp) {
  array_seek(x, q);
  if (spot < addresser) abandon(subscript_dimension_out_range_error, x);
  std::int32_t r = spot;
  std::int32_t c = addresser;
  colm_ptrptr aux = nullptr;
  new_array_quoly_ptr(*q, &r, &c, false, qp, x, &aux);
  // Only a sparse array can give nil here; the absent entry is created so that the caller always
  // gets a cell.
  if (*qp == nullptr && (*q)->spar != nullptr) sparse_set(spot, addresser, *q, qp, false);
}

void count_uninitialised(const char* name) {
  ++uninit;
  // Counts 1 to 20 print a warning each, 21 prints the ellipsis, and later counts print nothing.
  if (uninit < 21) {
    if (name != nullptr) {
      std::printf("Warning. Uninitialized array element in [%s] has been set to 0.\n", name);
    } else {
      std::printf("Warning. Uninitialized array element has been set to 0.\n");
    }
  } else if (uninit == 21) {
    std::printf(" ....etc...\n");
  }
}

namespace {

// A nil dense cell becomes the integer 0.
void set_cell_zero(quolyptr cell) {
  quoly_set(0, cell);
  (*cell)->arr_arg = false;
}

}  // namespace

void arretrieve(textptr inf, const tokentipe* x, nameptr* flag, quolyptr* qp) {
  std::int32_t r = 0;
  std::int32_t c = 0;
  bool two = false;
  element_subscripts(inf, flag, &r, &c, &two);
  arrptr q = nullptr;
  array_seek(x, &q);
  colm_ptrptr aux = nullptr;
  new_array_quoly_ptr(q, &r, &c, two, qp, x, &aux);
  // A nil aux marks a dense cell; a nil sparse cell is left for the caller.
  if (aux == nullptr && **qp == nullptr) {
    count_uninitialised(x->name);
    set_cell_zero(*qp);
  }
}

void check_and_assign(std::int32_t k, quolyptr q) {
  quolyptr cell = arp_cell(k);
  if (*cell == nullptr) {
    set_cell_zero(cell);
    count_uninitialised(nullptr);
  }
  *q = *cell;
}

bool array_has_unreduced(arrptr q) {
  // Outside modular integer arithmetic no stored integer can be unreduced.
  if (!modularmode || flotemode) return false;
  if (q->spar != nullptr) return sparse_has_unreduced(q->spar, q->rows);
  for (std::int32_t k = q->start; k <= q->stop; ++k)
    if (nodes::unreduced_integer(*arp_cell(k))) return true;
  return false;
}

void settle_array_integers(arrptr q) {
  // The scan in array_has_unreduced spares the rewrite when no cell needs it.
  if (!array_has_unreduced(q)) return;
  if (q->spar != nullptr) {
    sparse_settle_integers(q->spar, q->rows);
    return;
  }
  for (std::int32_t k = q->start; k <= q->stop; ++k) nodes::settle_integer_inplace(*arp_cell(k));
}

}  // namespace tavrin

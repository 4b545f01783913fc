// A row of value cells held for a scope by the matrix and determinant
// routines: copies of a matrix's cells, or intermediate values.
#pragma once

#include <cstddef>
#include <vector>

#include "core/no_copy.h"
#include "core/records.h"
#include "numbers/freelists.h"
#include "numbers/value_holds.h"

namespace tavrin {

// n value cells, nil at first; every cell still set is freed (free_quoly)
// when the scope ends, an unwinding error included.
struct OwnedCells {
  std::vector<quoly> cell;
  explicit OwnedCells(std::size_t n) : cell(n, nullptr) {}
  ~OwnedCells() {
    for (quoly& v : cell) free_quoly(&v);
  }
  OwnedCells(const OwnedCells&) = delete;
  OwnedCells& operator=(const OwnedCells&) = delete;
};

// The values of a matrix's cells read where they lie, each held
// (numbers/value_holds.h) until the scope ends: a poll or an error report
// on the way opens a level that may assign the cells, and the records read
// stay as they were. cell[k] is nil for an empty cell.
class HeldCells : NoCopy {
 public:
  explicit HeldCells(std::size_t n) : cell(n, nullptr) {}
  ~HeldCells() {
    for (quoly v : cell)
      if (v != nullptr) let_go_of(v);
  }
  // cell[k] := v, held (v: not a value already held here).
  void hold(std::size_t k, quoly v) {
    if (v != nullptr) hold_value(v);
    if (cell[k] != nullptr) let_go_of(cell[k]);
    cell[k] = v;
  }
  // v (not nil) held in a cell added at the end.
  void add(quoly v) {
    hold_value(v);
    cell.push_back(v);
  }
  std::vector<quoly> cell;
};

}  // namespace tavrin

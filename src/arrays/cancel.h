// The cancel statement "@" (rubout: toplevel/language_services.h) and what
// it must know of the evaluators above it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/records.h"

namespace tavrin {

// The depth of open matrix expressions, defined with them: while one is
// open nothing may be cancelled, since its borrowed cells may point into an
// array (error 170).
extern std::int32_t cancelflag;

// The arrays read in place by the built-ins running and by the user-function
// calls reading their arguments (each record once per reader): they are read
// again after the later arguments, which may run user functions or a nested
// level. Such an array, and a dense array made before a dense one of them
// (its removal moves their cells), cannot be cancelled meanwhile (error 170).
extern std::vector<arrptr> held_arrays;

// Holds the arrays given to hold() in held_arrays until the guard ends.
class ArrayOperandHold {
 public:
  ArrayOperandHold() = default;
  ArrayOperandHold(const ArrayOperandHold&) = delete;
  ArrayOperandHold& operator=(const ArrayOperandHold&) = delete;
  ~ArrayOperandHold();
  // q nil: nothing.
  void hold(arrptr q);

 private:
  std::vector<arrptr> mine_;
};

}  // namespace tavrin

// Zeroed arrays that live for the run.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>

namespace tavrin {

// A zeroed array of n elements of the trivial type T that lives for the
// run. calloc takes fresh zero pages from the system, which are only touched
// when used: start-up does not spend its time clearing megabytes.
template <class T>
T* zeroed_array(std::size_t n) {
  static_assert(std::is_trivial_v<T>);
  void* p = std::calloc(n, sizeof(T));
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<T*>(p);
}

}  // namespace tavrin

// Zeroed arrays that live for the run.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tavrin {

// A zeroed array of n elements of the trivial type T that lives for the
// run (it is never freed). Fresh zero pages, touched only when used, so
// start-up does not spend its time clearing megabytes: a large array is
// mapped on its own (calloc would clear heap memory taken before), a small
// one comes from calloc, as does every one in sanitizer builds.
template <class T>
T* zeroed_array(std::size_t n) {
  static_assert(std::is_trivial_v<T>);
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  if (const std::size_t bytes = n * sizeof(T); bytes >= (std::size_t{1} << 18)) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
#endif
  void* p = std::calloc(n, sizeof(T));
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<T*>(p);
}

}  // namespace tavrin

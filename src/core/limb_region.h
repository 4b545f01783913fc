// The limb region: one reserved stretch of address space from which every
// limb record (records.h `numnode`) is carved, so that a limb's link to the
// next one is a 32-bit index instead of a pointer and a limb takes 8 bytes.
//
// The region lies at the fixed address limb_region_base, a multiple of its
// own size (2^35 bytes: 2^32 grains of 8 bytes), so that a record's index
// is its address divided by 8, truncated to 32 bits, and nil's is 0. Grain 0
// is never handed out: index 0 means nil. The region is reserved without
// access on first use and committed (made readable and writable) as it is
// handed out, in steps of limb_region_commit bytes offered to the system
// for huge pages. Room taken is never given back. Under a limit on the
// address space only a part of the region from its base is reserved.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrin {

// The thread sanitizer keeps the stretch from 2^44 for itself and leaves
// the low 512 GB to the program; elsewhere 2^45 lies clear of the heap, the
// executable and the sanitizers' shadows.
#if defined(__SANITIZE_THREAD__)
constexpr std::uintptr_t limb_region_base = std::uintptr_t{1} << 38;
#else
constexpr std::uintptr_t limb_region_base = std::uintptr_t{1} << 45;
#endif
constexpr int limb_grain_shift = 3;
constexpr std::size_t limb_region_bytes = std::size_t{1} << (32 + limb_grain_shift);
constexpr std::size_t limb_region_commit = std::size_t{32} << 20;
static_assert(limb_region_base % limb_region_bytes == 0);

// `bytes` of fresh room in the region on a multiple of `align` (a power of
// two, at least 8), committed; nil when the region cannot be reserved or
// has no such room left. Safe to call from several threads.
void* limb_region_take(std::size_t bytes, std::size_t align);

// The room handed out so far (grain 0 included), in bytes.
std::size_t limb_region_used();

// The start of the next `bytes` of fresh room (past what is handed out),
// committed but not handed out, so that it may be made resident before
// limb_region_take hands it out; nil when the region is not reserved or
// has no such room left. Safe to call from several threads (the room may
// meanwhile be handed out: only the system's populate advice, which keeps
// contents, may touch it).
void* limb_region_ahead(std::size_t bytes);

// Whether p lies in the region past grain 0 (nil does not).
inline bool in_limb_region(const void* p) {
  const auto a = reinterpret_cast<std::uintptr_t>(p);
  return a - limb_region_base - (std::uintptr_t{1} << limb_grain_shift) <
         limb_region_bytes - (std::uintptr_t{1} << limb_grain_shift);
}

// A link to a record T of the region: its 32-bit index, built from and read
// as a plain T* (nil is index 0). T must lie on a grain of the region.
template <class T>
class region_link {
 public:
  region_link() = default;
  region_link(T* p) : index_(encode(p)) {}  // NOLINT: a link reads as a pointer
  region_link(std::nullptr_t) : index_(0) {}
  region_link& operator=(T* p) {
    index_ = encode(p);
    return *this;
  }
  region_link& operator=(std::nullptr_t) {
    index_ = 0;
    return *this;
  }
  operator T*() const { return decode(index_); }  // NOLINT
  T* operator->() const { return decode(index_); }
  std::uint32_t index() const { return index_; }

  static std::uint32_t encode(const T* p) {
#ifndef NDEBUG
    if (p != nullptr && !in_limb_region(p)) misplaced(p);
#endif
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p) >> limb_grain_shift);
  }
  static T* decode(std::uint32_t i) {
    return i == 0 ? nullptr
                  : reinterpret_cast<T*>(limb_region_base +
                                         (static_cast<std::uintptr_t>(i) << limb_grain_shift));
  }

 private:
  [[noreturn]] static void misplaced(const void* p);
  std::uint32_t index_;
};

// Debug builds: a record linked from outside the region ends the program.
[[noreturn]] void limb_link_misplaced(const void* p);
template <class T>
void region_link<T>::misplaced(const void* p) {
  limb_link_misplaced(p);
}

}  // namespace tavrin

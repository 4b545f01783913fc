// The inverse of a residue matrix (see dense_matrix.h).
#include "dense/dense_matrix.h"

#include <algorithm>
#include <cstddef>

#include "core/globals.h"
#include "core/interrupts.h"
#include "numbers/word_mod.h"

namespace tavrin {

bool residue_pivot_step(std::vector<std::int32_t>& g, std::size_t rows, std::size_t w,
                        std::size_t top, std::size_t c, std::int32_t p) {
  // row(r) is the iterator to the first of row r's w entries, since the rows are stored back to
  // back.
  auto row = [&g, w](std::size_t r) { return g.begin() + static_cast<std::ptrdiff_t>(r * w); };
  std::size_t r = top;
  while (r < rows && g[r * w + c] == 0) ++r;
  if (r == rows) return false;
  if (r != top) std::swap_ranges(row(r), row(r) + static_cast<std::ptrdiff_t>(w), row(top));
  std::int32_t inv = 0;
  mod_inverse(g[top * w + c], &inv);
  // Scaling starts at column c because the entries before it are taken to be 0; modmult takes no
  // modulus argument and reads the global one, while mod_sub is given p.
  for (std::size_t k = c; k < w; ++k)
    g[top * w + k] =
        modmult(static_cast<std::uint32_t>(g[top * w + k]), static_cast<std::uint32_t>(inv));
  for (std::size_t i = 0; i < rows; ++i) {
    // f is read before row i changes; subtracting f times the pivot row, whose column c is now 1,
    // leaves 0 in column c of every other row.
    const std::int32_t f = g[i * w + c];
    if (i == top || f == 0) continue;
    for (std::size_t k = c; k < w; ++k)
      g[i * w + k] = mod_sub(
          g[i * w + k],
          modmult(static_cast<std::uint32_t>(f), static_cast<std::uint32_t>(g[top * w + k])), p);
  }
  return true;
}

bool residue_matrix_inverse(std::vector<std::int32_t>& a, std::int32_t n) {
  const std::size_t m = static_cast<std::size_t>(n);
  // Each row of g holds a's row in its first m columns and the identity's row in its last m.
  const std::size_t w = 2 * m;
  // [a | I], row by row, brought to [I | a^-1].
  std::vector<std::int32_t> g(m * w, 0);
  auto row = [&g, w](std::size_t r) { return g.begin() + static_cast<std::ptrdiff_t>(r * w); };
  for (std::size_t r = 0; r < m; ++r) {
    std::copy_n(a.begin() + static_cast<std::ptrdiff_t>(r * m), m, row(r));
    g[r * w + m + r] = 1;
  }
  for (std::size_t c = 0; c < m; ++c) {
    check_interrupt();
    // The pivot of column c goes to row c; a singular column returns before a is written, which is
    // why a stays unchanged on failure.
    if (!residue_pivot_step(g, m, w, c, c, modulus)) return false;
  }
  for (std::size_t r = 0; r < m; ++r)
    std::copy_n(row(r) + static_cast<std::ptrdiff_t>(m), m,
                a.begin() + static_cast<std::ptrdiff_t>(r * m));
  return true;
}

}  // namespace tavrin

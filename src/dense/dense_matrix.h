// Matrices of residues modulo the word modulus: Gauss-Jordan's step, and
// the inverse by Gauss-Jordan elimination (the p-th root tables of
// factor/pth_root.cpp invert the matrix of the Frobenius map with it).
//
// Representation. An n x n matrix is a vector of n * n residues
// 0 .. modulus - 1, row by row: entry (r, c) at r * n + c. In the fields of
// 2^8 and 2^16 elements (finf) the entries are field elements: sums are
// exclusive or, products the field product (numbers/word_mod.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavrin {

// One step of Gauss-Jordan elimination on g, a matrix of `rows` rows of w
// residues held row by row: the first row from top on whose entry in column
// c is nonzero becomes row top (swapped there), is scaled to make that entry
// 1, and clears column c in every other row; the entries of row top before
// column c are taken to be 0. False, g unchanged, when there is no such row.
// g: changed; p: the modulus (mod_sub's); reads: modulus, smallmodulus,
// finf (mod_inverse, modmult)
bool residue_pivot_step(std::vector<std::int32_t>& g, std::size_t rows, std::size_t w,
                        std::size_t top, std::size_t c, std::int32_t p);

// a := a^-1 and true when a is invertible; false, a unchanged, when it is
// singular. The pivot of each column is its first nonzero entry on or below
// the diagonal; the elimination polls for interrupts once a column.
// a: overwritten; a.size() == n * n; reads: modulus, smallmodulus, finf
bool residue_matrix_inverse(std::vector<std::int32_t>& a, std::int32_t n);

}  // namespace tavrin

// The p-adic lifting of the divisor route (divisor_determ.cpp): the integer
// matrix as planes of short digits, its LU modulo a word prime laid out
// for column-by-column solves, and the lifting of A x = b modulo one prime
// as a pure task (no global is read or written), so that lifts modulo
// several primes run side by side on the pool and their values are joined
// by Chinese remaindering.
//
// The matrix: entries below 2^wide_entry_bits(n) in magnitude, column by
// column as __int128. Planes: A = sum_j 2^(shift j) A_j, every entry of A_j
// in [-2^(shift - 1), 2^(shift - 1)] and held in a float (exact, shift <=
// 25); shift is chosen so that a plane times a vector of residues below
// lifting_prime_top sums exactly in doubles. The residual of a lifting step
// stays below n 2^bits p / (p - 1) + |b| and is held in __int128.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "numbers/limb_array.h"
#include "numbers/zint.h"

namespace tavrin::images::lifting {

using i128 = __int128;

// The widest entries (bits of the largest magnitude) the lifting takes at
// side n: the residual and each step's A x stay inside __int128.
std::int32_t wide_entry_bits(std::int32_t n);

// An n x n integer matrix as planes of short digits.
class Planes {
 public:
  // entries: n * n, column by column, each below 2^wide_entry_bits(n).
  Planes(const i128* entries, std::int32_t n);
  std::int32_t side() const { return n_; }
  std::int32_t shift() const { return shift_; }
  std::size_t count() const { return planes_.size(); }
  const float* plane(std::size_t j) const { return planes_[j].data(); }
  // out[r * n + c] := entry (r, c) mod q in [0, q), row by row, for a prime
  // q below 2^24.
  void residues(std::uint32_t q, double* out) const;

 private:
  std::int32_t n_ = 0;
  std::int32_t shift_ = 0;
  // column by column; every digit is written by the tasks that make them,
  // so the planes are not cleared first
  std::vector<kit::TaskVector<float>> planes_;
};

// The LU of A modulo p (residue_lu's) as L D V with V = D^-1 U unit upper,
// laid out for solves column by column: the columns of L below the
// diagonal and of V above it packed one after the other, as floats (exact:
// residues below 2^24), and D^-1.
struct Factor {
  std::uint32_t p = 0;
  std::int32_t n = 0;
  std::vector<std::int32_t> perm;  // the source row of each position
  std::vector<float> lower;        // L(c + 1 .. n - 1, c) from lower_at(c)
  std::vector<float> upper;        // V(0 .. c - 1, c) from upper_at(c)
  std::vector<double> diag_inv;    // U(i, i)^-1 mod p
  std::size_t lower_at(std::size_t c) const {
    return c * static_cast<std::size_t>(n) - c * (c + 1) / 2;
  }
  static std::size_t upper_at(std::size_t c) { return c * (c - 1) / 2; }
};

// The factor of residue_lu's result in store for a k x k matrix (rows of
// width w, position i in store's row perm[i], the matrix's row perm[i]).
Factor factor_of_lu(const double* store, std::size_t w, const std::vector<std::int32_t>& perm,
                    std::int32_t k, std::uint32_t p);

// x = A^-1 b modulo p^steps at the components comps: one value in [0,
// p^steps) for each, by `steps` lifting steps (each polls for interrupts).
// A pure task: a reads its planes, f its factor, and nothing else is
// shared.
std::vector<ZInt> lift_components(const Planes& a, const Factor& f, const std::vector<i128>& b,
                                  std::int64_t steps, const std::vector<std::size_t>& comps);

// p^steps.
ZInt power_of(std::uint32_t p, std::int64_t steps);

}  // namespace tavrin::images::lifting

// Residues, word primes and Garner's mixed radix for the integer
// determinant and the adjugate by images, and the bound they take (see
// int_images.h).
#include "matrix/int_images.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/errors.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/mode_guard.h"
#include "core/thresholds.h"
#include "numbers/bigint.h"
#include "numbers/freelists.h"
#include "numbers/garner.h"
#include "numbers/limb_array.h"
#include "numbers/primes.h"
#include "numbers/word_field.h"
#include "numbers/word_mod.h"
#include "poly/poly_measures.h"
#include "toplevel/state.h"
#include "arrays/array_store.h"
#include "arrays/sparse_store.h"
#include "matrix/divisor_determ.h"
#include "matrix/image_tasks.h"
#include "matrix/residue_elimination.h"

namespace tavrin::images {

namespace {

// The count of table primes used before generated word primes take over: sequence index k below it
// reads prime[6 + k].
constexpr std::int32_t table_primes = 599;  // prime[6..604]

}  // namespace

// Gathers n cells in stored order, from beta's stash when beta is given (q is then not read), else
// from q's cells from q->start on. An unset cell is counted as uninitialised under q's name and
// set to 0 in the array itself before it is read.
std::vector<quoly> cells_of(arrptr q, workptr beta, std::int32_t n) {
  std::vector<quoly> cells(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    if (beta != nullptr) {
      cells[static_cast<std::size_t>(i)] = beta->stash[i];
      continue;
    }
    quolyptr c = arp_cell(q->start + i);
    if (*c == nullptr) {
      count_uninitialised(q->name.name);
      quoly_set(0, c);
    }
    cells[static_cast<std::size_t>(i)] = *c;
  }
  return cells;
}

// Builds 2^e as a single set bit: limb e / limb_bits gets bit e % limb_bits, and all lower limbs
// are 0. If limb_bits is 32, e = 40 gives two limbs, the top one 1 << 8.
void set_power_of_two(imptr x, std::int64_t e) {
  std::vector<std::uint32_t> a(static_cast<std::size_t>(e / limb_bits) + 1, 0);
  a.back() = std::uint32_t{1} << (e % limb_bits);
  ZInt::from_digits(std::move(a), 1).store(x);
}

void assign_number(imptr n, imptr x) {
  kit::install_limbs(x, kit::copy_limbs(n->head, n->size, 1));
}

// The k-th prime of the sequence that both primes_for and crt_determ walk, so a count from one
// names the same primes in the other. The first table_primes come from the table, the rest from
// word_prime counted from index 0 below 2^limb_bits.
std::uint32_t table_then_limb_prime(std::int32_t k) {
  need_data_file(data_file::pprods);
  if (k < table_primes) return static_cast<std::uint32_t>(prime[6 + k]->lint);
  return word_prime(static_cast<std::size_t>(k - table_primes), std::uint32_t{1} << limb_bits);
}

// Returns how many primes of that sequence are needed for their product to reach pd. num_prod[k -
// 6] is compared by limb count, then by leading limb, and is taken as the product of the first k -
// 5 table primes, which is the count returned. Past the table, the count keeps growing one
// generated prime at a time.
std::int32_t primes_for(imptr pd) {
  need_data_file(data_file::pprods);
  const std::int32_t L = pd->size;
  std::int32_t k = L * 7 / 4 + 4;
  if (k < 6) k = 6;
  while (k <= 604 && num_prod[k - 6].size < L) ++k;
  while (k <= 604 && num_prod[k - 6].size == L && num_prod[k - 6].head->value < pd->head->value)
    ++k;
  if (k <= 604) return k - 5;
  // Past the table: generated primes until the product reaches pd.
  ZInt M = ZInt::from_number(&num_prod[table_primes - 1]);
  const ZInt b = ZInt::from_number(pd);
  std::int32_t np = table_primes;
  while (compare_abs(M, b) < 0) M.mul_add(table_then_limb_prime(np++), 0);
  return np;
}

// Cells arrive column by column (c * m + r) and are stored row-major at r * m + c. One-limb values
// go in small_, longer ones in long_ with their slot. Null cells stay 0.
Residues::Residues(const std::vector<quoly>& cells, std::int32_t m)
    : m_(m), small_(static_cast<std::size_t>(m) * m, 0) {
  for (std::int32_t c = 0; c < m; ++c)
    for (std::int32_t r = 0; r < m; ++r) {
      quoly v = cells[static_cast<std::size_t>(c) * m + r];
      const std::size_t at = static_cast<std::size_t>(r) * m + c;
      if (v == nullptr) continue;
      if (v->ncoef->size == 1)
        small_[at] = v->ncoef->head->value;
      else
        long_.emplace_back(at, v->ncoef);
    }
}

// C++ % keeps the dividend's sign, so an entry of -3 with p = 7 gives -3, then 4. Long entries
// then overwrite their slots, which small_ left at 0.
void Residues::take(std::uint32_t p, std::uint32_t* out) const {
  const auto sp = static_cast<std::int32_t>(p);
  const std::size_t n = small_.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t r = small_[i] % sp;
    out[i] = static_cast<std::uint32_t>(r < 0 ? r + sp : r);
  }
  for (const auto& [at, x] : long_) out[at] = residue(x, p);
}

std::uint32_t residue(imptr x, std::uint32_t p) { return number_residue(x, WordField(p)); }

// m < 1 gives 1, the empty determinant. A determinant found through divisor_determ returns at once
// with its own prime count. Otherwise one image is taken per prime, the images are joined by
// Garner's mixed radix, and the sign is fixed by the determinant mod 2.
imptr crt_determ(const std::vector<quoly>& cells, std::int32_t m, imptr pd) {
  if (m < 1) return ZInt(1).to_number();
  // A divisor of the determinant first, when the matrix allows it and is
  // not so small that the images' lower fixed costs win.
  last_divisor_stats = {};
  if (imptr d = m >= divisor_least_side ? divisor_determ(cells, m, pd) : nullptr) {
    last_prime_count = last_divisor_stats.primes;
    return d;
  }
  const std::int32_t np = primes_for(pd);
  last_prime_count = np;
  // The guard's destructor undoes the level on every exit, including a throw from check_interrupt
  // inside the tasks.
  ++dumpitt_level;
  struct Level {
    std::int32_t np;
    ~Level() {
      if (dumpitt_level > 0) decr_dumpitt(np, true, verbose);
    }
  } level{np};
  if (verbose) dumpitt("CRT. number of primes needed is ", np, true, true, true);
  // The images, one task per prime (the primes chosen here, in order);
  // Garner's digits then in the order of the primes.
  const Residues res(cells, m);
  std::vector<std::uint32_t> primes(static_cast<std::size_t>(np)), dets(primes.size());
  for (std::int32_t t = 0; t < np; ++t)
    primes[static_cast<std::size_t>(t)] = table_then_limb_prime(t);
  const double side = m;
  // Each task has its own store and writes only dets[t], so tasks share no writes. The cost hint
  // is m^3 / 3 per prime.
  run_images(primes.size(), side * side * side / 3, [&](std::size_t t) {
    check_interrupt();
    std::vector<std::uint32_t> store(static_cast<std::size_t>(m) * static_cast<std::size_t>(m));
    res.take(primes[t], store.data());
    dets[t] = prime_residue_determ(store.data(), m, primes[t]);
  });
  std::vector<std::uint32_t> digits(primes.size());
  Garner garner;
  // Sequential by need: each Garner digit uses all earlier digits, and add_prime must come before
  // digit for the same t.
  for (std::size_t t = 0; t < primes.size(); ++t) {
    garner.add_prime(primes[t]);
    if (verbose) dumpitt(" ", static_cast<std::int32_t>(t) + 1, false, false, true);
    digits[t] = garner.digit(t, dets[t], digits.data());
  }
  std::vector<std::uint32_t> store(static_cast<std::size_t>(m) * static_cast<std::size_t>(m));
  // The guard is made before the shared word modulus is set to 2, so its lifetime covers that
  // change.
  ModulusGuard guard;
  set_word_modulus(2, true);
  res.take(2, store.data());
  const std::int32_t parity = residue_determ(store.data(), m, 1);
  // The value in [0, M) or, by its parity (M is odd), the one in (-M, 0).
  ZInt A = garner.value(digits.data());
  // Example: with primes 3 and 5, M = 15 and determinant -4, Garner gives 11. 11 is odd but the
  // parity is 0, so 11 - 15 = -4.
  if (static_cast<std::int32_t>(A.mod_word(2)) != parity) A -= garner.modulus();
  return A.to_number();
}

}  // namespace tavrin::images

namespace tavrin::images {

// For p of 2^24 and up, this is Gauss-Jordan on [A | detp·I] mod p, with A read row-major. Once A
// is reduced to I, the right half is detp·A^-1, the adjugate mod p. It returns false, leaving out
// unwritten, when a column has no nonzero pivot. Smaller p goes to residue_inverse.
bool residue_adjugate(std::uint32_t* a, std::int32_t m, std::uint32_t p, std::uint32_t detp,
                      std::uint32_t* out) {
  if (p < (1u << 24)) return residue_inverse(a, m, p, detp, out);
  const auto size = static_cast<std::size_t>(m);
  const std::size_t w = 2 * size;
  std::vector<std::uint32_t> store(size * w, 0);
  std::vector<std::uint32_t*> row(size);
  for (std::size_t r = 0; r < size; ++r) {
    row[r] = store.data() + r * w;
    for (std::size_t c = 0; c < size; ++c) row[r][c] = a[r * size + c];
    // % p keeps the scaled identity in [0, p) even when detp is given unreduced.
    row[r][size + r] = detp % p;
  }
  for (std::size_t i = 0; i < size; ++i) {
    check_interrupt();
    std::size_t r = i;
    while (r < size && row[r][i] == 0) ++r;
    if (r == size) return false;
    // Only row pointers are swapped, so no entries move.
    std::swap(row[i], row[r]);
    const std::uint32_t inv = inverse_modulo(row[i][i], p);
    const std::uint32_t invs = shoup_quotient(inv, p);
    // Left of column i, the pivot row is already 0, so work starts at i. Shoup multiplication
    // reuses one precomputed quotient per fixed multiplier.
    for (std::size_t c = i; c < w; ++c) row[i][c] = shoup_mul(row[i][c], inv, invs, p);
    for (std::size_t k = 0; k < size; ++k) {
      if (k == i) continue;
      const std::uint32_t g = row[k][i];
      if (g == 0) continue;
      const std::uint32_t gs = shoup_quotient(g, p);
      std::uint32_t* __restrict target = row[k];
      const std::uint32_t* __restrict pivot = row[i];
      for (std::size_t c = i; c < w; ++c) {
        const std::uint32_t t = shoup_mul(pivot[c], g, gs, p);
        const std::uint32_t x = target[c];
        // With x and t in [0, p), this yields x - t mod p in [0, p) without a division.
        target[c] = x >= t ? x - t : x + p - t;
      }
    }
  }
  for (std::size_t r = 0; r < size; ++r)
    for (std::size_t c = 0; c < size; ++c) out[r * size + c] = row[r][size + c];
  return true;
}

}  // namespace tavrin::images

namespace tavrin {

// Set by crt_determ: the divisor route's prime count, or the number of CRT primes.
std::int32_t last_prime_count = 0;

namespace {

// The small-matrix factors of sides 1..13.
constexpr double small_arr[14] = {0, 100000, 100, 80, 60, 44, 28, 20, 15, 15, 15, 11, 5, 1};

bool is_zero_entry(quoly c) {
  return c == nullptr || (c->ncoef->size == 1 && c->ncoef->head->value == 0);
}

}  // namespace

// A side's factor for small_one's smith test. Sides below 1 use side 1's entry. Side 14 gives
// 0.8667 and side 18 gives 0.3333; side 19 gives 0.2867 and side 23 gives 0.1. Past side 23 the
// factor is 0, so the size test, which needs size < 0, never holds.
double fsmallsize(std::int32_t r) {
  if (r <= 13) return r >= 1 ? small_arr[r] : small_arr[1];
  if (r <= 18) return (26.0 - 2.0 * r) / 15.0 + 1.0;
  if (r <= 23) return (126.0 - 7.0 * r) / 150.0 + 0.333333;
  return 0.0;
}

namespace images {

namespace {

// The sums of find_pseudo, one line (a column, or a sparse row) at a time.
class PseudoSums {
 public:
  // One line's part: the sum and the largest of its entries' sizes and the
  // count of its entries that are not 0.
  struct Line {
    // An empty line keeps top at -1 and k at 0, so add counts it as 0 bits and 0 log.
    std::int32_t size = 0, top = -1, k = 0;
    void entry(quoly c) {
      if (is_zero_entry(c)) return;
      const std::int32_t s = size_of(c->ncoef->head->value, c->ncoef->size);
      size += s;
      if (s > top) top = s;
      ++k;
    }
  };
  // The caller's *size is zeroed here and then holds the running total of entry sizes.
  explicit PseudoSums(std::int32_t* size) : size_(size) { *size_ = 0; }
  void entry(quoly c) { line_.entry(c); }
  // Resets the line so that each row of the sparse path starts empty.
  void end_line() {
    add(line_);
    line_ = {};
  }
  // The next line, its part taken apart.
  void add(const Line& line) {
    *size_ += line.size;
    bits_ += 1 + line.top;
    // Per line, bits_ gains one more than its largest entry size, and logsum_ gains one more than
    // the size of its nonzero count.
    logsum_ += 1 + (line.k == 0 ? -1 : size_of(line.k, 1));
  }
  void finish(imptr pseudodet, bool* small_one, std::int32_t rows, std::int32_t cols, bool smith,
              bool boost) const {
    // The larger side is used. The int64 cast makes smallsize * m * m a 64-bit product.
    const std::int32_t m = rows > cols ? rows : cols;
    if (!smith)
      *small_one = *size_ < static_cast<std::int64_t>(smallsize) * m * m;
    else
      *small_one = static_cast<double>(*size_) < static_cast<double>(m) * m * fsmallsize(m);
    // Half of logsum_, rounded up, is added to bits_: bits_ = 10 and logsum_ = 5 give e = 13.
    // boost then rounds e up to a whole limb, 32 if limb_bits is 32.
    std::int64_t e = bits_ + (logsum_ + 1) / 2;
    if (boost && e % limb_bits != 0) e += limb_bits - e % limb_bits;
    set_power_of_two(pseudodet, e);
  }

 private:
  std::int32_t* size_;
  std::int64_t bits_ = 0, logsum_ = 0;
  Line line_;
};

}  // namespace

// Lines here are columns: cells are column-major, column i at i * nrows. Negative sides count as
// 0. Each task fills only its own columns' Line objects.
void find_pseudo_cells(const std::vector<quoly>& cells, imptr pseudodet, bool* small_one,
                       std::int32_t rows, std::int32_t cols, std::int32_t* size, bool smith,
                       bool boost) {
  // The columns' parts in chunks of columns, a task each (the cells are
  // only read), then summed in order: the same sums at every thread count.
  constexpr std::size_t chunk = 16;
  const auto ncols = static_cast<std::size_t>(cols < 0 ? 0 : cols);
  const auto nrows = static_cast<std::size_t>(rows < 0 ? 0 : rows);
  std::vector<PseudoSums::Line> lines(ncols);
  // A cell read is a walk to its number: counted as 64 word steps.
  run_images((ncols + chunk - 1) / chunk, static_cast<double>(chunk * nrows) * 64,
             [&](std::size_t t) {
               for (std::size_t i = t * chunk; i < std::min(ncols, (t + 1) * chunk); ++i)
                 for (std::size_t r = 0; r < nrows; ++r) lines[i].entry(cells[i * nrows + r]);
             });
  PseudoSums sums(size);
  for (const PseudoSums::Line& line : lines) sums.add(line);
  sums.finish(pseudodet, small_one, rows, cols, smith, boost);
}

}  // namespace images

// Lines here are rows. Each frame holds sparse_frame_rows rows, slot picks the row within the
// frame, and the walk moves to the next frame after the last slot. It stops early if the frames
// run out, and skips zero values.
void sp_find_pseudo(sparseptr sp, imptr pseudodet, bool* small_one, std::int32_t rows,
                    std::int32_t cols, std::int32_t* size, bool smith, bool boost) {
  images::PseudoSums sums(size);
  sparseptr frame = sp;
  for (std::int32_t r = 1; r <= rows && frame != nullptr; ++r) {
    const std::int32_t slot = (r - 1) % sparse_frame_rows;
    for (colm_ptr c = frame->indx[slot]; c != nullptr; c = c->next)
      if (!sparse_val_iszero(c->val)) sums.entry(c->val);
    sums.end_line();
    if (slot == sparse_frame_rows - 1) frame = frame->next;
  }
  sums.finish(pseudodet, small_one, rows, cols, smith, boost);
}

// Sparse storage in q takes precedence; otherwise the dense cells come from beta's stash or from
// q.
void find_pseudo(arrptr q, workptr beta, imptr pseudodet, bool* small_one, std::int32_t rows,
                 std::int32_t cols, std::int32_t* size, bool smith, bool boost) {
  if (q != nullptr && q->spar != nullptr) {
    sp_find_pseudo(q->spar, pseudodet, small_one, rows, cols, size, smith, boost);
    return;
  }
  images::find_pseudo_cells(images::cells_of(q, beta, rows * cols), pseudodet, small_one, rows,
                            cols, size, smith, boost);
}

}  // namespace tavrin

// What the interpolation drivers share: the flat lists of terms they work
// on, the number matrix of the innermost determinants, and the conversions
// from and to values.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/errors.h"
#include "core/globals.h"
#include "core/records.h"
#include "numbers/work_arrays.h"
#include "numbers/zint.h"
#include "det/lagrange.h"

namespace tavrin::lagrange {

// The progress level an interpolation opened (on: it did, at the top of
// its recursion), closed with the count n on every exit, an error
// unwinding included. reads: verbose
class ProgressLevel {
 public:
  ProgressLevel(bool on, std::int32_t n) : on_(on), n_(n) {}
  ~ProgressLevel() {
    if (on_) decr_dumpitt(n_, true, verbose);
  }
  ProgressLevel(const ProgressLevel&) = delete;
  ProgressLevel& operator=(const ProgressLevel&) = delete;

 private:
  bool on_;
  std::int32_t n_;
};

// One interpolation level more (lagrangedepth) while it lives.
struct DepthLevel {
  DepthLevel() { ++lagrangedepth; }
  ~DepthLevel() {
    if (lagrangedepth > 0) --lagrangedepth;
  }
  DepthLevel(const DepthLevel&) = delete;
  DepthLevel& operator=(const DepthLevel&) = delete;
};

// A polynomial as a list of terms: nv exponents (depth 1 first) and a
// coefficient per term, no zero coefficient.
template <class C>
struct Flat {
  std::vector<std::int32_t> e;
  std::vector<C> c;
  std::size_t nv = 0;
  const std::int32_t* exp(std::size_t t) const { return e.data() + t * nv; }
  void push(const std::int32_t* x, std::int32_t width, C v) {
    nv = static_cast<std::size_t>(width);
    e.insert(e.end(), x, x + width);
    c.push_back(v);
  }
  void clear() {
    e.clear();
    c.clear();
  }
  // Room for this many terms of width exponents.
  void reserve(std::size_t terms, std::size_t width) {
    e.reserve(terms * width);
    c.reserve(terms);
  }
  // The degree in variable v; lagrange_zero_entry for the zero polynomial.
  std::int64_t degree_in(std::int32_t v) const {
    std::int64_t d = c.empty() ? lagrange_zero_entry : 0;
    for (std::size_t t = 0; t < c.size(); ++t) d = std::max<std::int64_t>(d, exp(t)[v]);
    return d;
  }
};

enum class det_status { done, declined, too_small };

// The m x m number matrix the innermost determinants run on: the shared
// residue matrix when it is free, else a pool array with cells of its own.
// The cells are made at the first determinant: a route whose images never
// reach it makes none.
class NumberMatrix {
 public:
  explicit NumberMatrix(std::int32_t m);
  ~NumberMatrix();
  NumberMatrix(const NumberMatrix&) = delete;
  NumberMatrix& operator=(const NumberMatrix&) = delete;
  bool ok() const { return ar_ != nullptr; }
  // cells column by column.
  std::uint32_t mod_det(const std::vector<std::uint32_t>& cells);
  long double fl_det(const std::vector<long double>& cells);

 private:
  void fill();
  std::int32_t m_;
  workptr ar_ = nullptr;
  quoly n_ = nullptr;
  bool shared_ = false;
  bool owned_ = false;
  bool filled_ = false;
  std::optional<WorkArrayGuard> guard_;
};

// Calls put(exponents, number) for every leaf of q (nil: nothing); false
// when some exponent is negative.
bool read_entry(quoly q, std::int32_t nv,
                const std::function<void(const std::int32_t*, imptr)>& put);

namespace detail {
template <class Leaf>
void walk_leaves(poly p, std::size_t depth, std::vector<std::int32_t>& exps, Leaf& leaf) {
  for (poly t = p; t != nullptr; t = t->next) {
    if (t->numb) {
      for (std::size_t k = depth - 1; k < exps.size(); ++k) exps[k] = 0;
      leaf(t->ncoef);
    } else {
      exps[depth - 1] = t->exp;
      walk_leaves(t->pcoef, depth + 1, exps, leaf);
    }
  }
}
}  // namespace detail

// The number of leaves of q (nil: 0), the terms read_entry gives.
std::size_t leaf_count(quoly q);

// read_entry with put any callable and exps its scratch (resized here):
// it reads q and nothing else, so cells may be read on several threads.
template <class Put>
bool read_entry_with(quoly q, std::int32_t nv, std::vector<std::int32_t>& exps, Put&& put) {
  exps.assign(static_cast<std::size_t>(std::max(nv, 1)), 0);
  if (q == nullptr) return true;
  if (q->numb) {
    put(exps.data(), q->ncoef);
    return true;
  }
  bool negative = false;
  auto leaf = [&](imptr n) {
    for (std::int32_t e : exps) negative = negative || e < 0;
    put(exps.data(), n);
  };
  detail::walk_leaves(q->numer, 1, exps, leaf);
  return !negative;
}

// Runs work(first, last) over the blocks [first, last) of `block` items
// that cover [0, count), as tasks of the pool once the items (each
// weighed `steps` word steps) are many enough. Each block must write only
// its own items.
void for_blocks(std::size_t count, std::size_t block, double steps,
                const std::function<void(std::size_t first, std::size_t last)>& work);
// Reads the cells [0, count) by blocks as for_blocks does, each block
// polling the interrupt first; false when a block returned false.
bool read_blocks(std::size_t count,
                 const std::function<bool(std::size_t first, std::size_t last)>& read);
// The polynomial of the terms (exps: nv per term; coefs moved in, no zero).
// descending: the terms are already in descending order of exponents.
poly write_poly(std::vector<std::int32_t>& exps, std::vector<imptr>& coefs, std::int32_t nv,
                bool descending = false);
// *q := p (consumed): a number value for a constant.
void set_answer(quolyptr q, poly p);
// *q := the residue polynomial f (nv variables; consumed), its coefficients
// numbers holding the residues.
void set_residue_answer(quolyptr q, Flat<std::uint32_t>& f, std::int32_t nv);
// *q := *q / fct, the known factor of a polynomial determinant (exact
// division; error 305 when it does not divide). fct nil: nothing.
void divide_out(quolyptr q, poly fct);

void refuse_negative_exponents();

// The modular recursion on the flat matrix a (m x m, column by column);
// the_degree (top level only) replaces the estimated bound when >= 0;
// bounds (nil: estimated for each matrix) bound the degree in each
// variable at every level. The modulus is a prime. The points of the top
// level run as tasks of the pool (matrix/image_tasks.h), each with the
// levels below it.
det_status mod_det(const std::vector<Flat<std::uint32_t>>& a, std::int32_t m, std::int32_t nv,
                   std::int64_t the_degree, NumberMatrix& nm, bool top, Flat<std::uint32_t>& out,
                   const std::vector<std::int64_t>* bounds = nullptr);

// ---- Images as tasks ---------------------------------------------------------------------

// What a level of the recursion hands to the level above, so that its
// points can run as tasks: the images taken (lagrange_last.points), the
// points drawn, and the message of a level that declined. A level inside
// a task (pure) draws its points from a generator seeded by its place in
// the recursion, not from lagrange_random, and leaves its message to the
// caller; the caller takes the tallies in the order of the points, prints
// the first message met, and draws from lagrange_random as many times as
// the tasks drew, so the random source ends where the loop would leave it.
enum class decline_note : std::uint8_t { none, method, field, sparse_field, modulus };
struct ImageTally {
  std::int64_t points = 0;
  std::int64_t draws = 0;
  decline_note note = decline_note::none;
  std::int64_t note_degree = 0;
};
struct Walk {
  bool pure = false;
  std::uint64_t seed = 0;
  ImageTally tally;
  // A point in [0, width): from lagrange_random on the caller, from the
  // seeded generator in a task.
  std::uint32_t draw(std::uint64_t width);
  // The walk of point i of a level whose walk is this one.
  Walk child(std::uint64_t key, std::size_t i) const;
  // Takes the tally of a child that ended with status s, in point order:
  // its message printed here unless this walk is pure too.
  void absorb(const ImageTally& t);
  // On the caller once the tasks are taken: lagrange_last.points and the
  // random source brought to where the loop would leave them.
  void settle();
};
// The message of a degree bound deg too large for the modulus (printed now,
// or deferred in w when pure) and the status it gives; field: in a field of
// characteristic 2 (the sparse driver's message there only when verbose).
det_status too_few_points(Walk& w, std::int64_t deg, bool field, bool sparse = false);
void print_note(decline_note n, std::int64_t deg);

// An image split at its top level into tasks, each a point or a block of
// points (det/lagrange.cpp's DenseLevel::block): made and
// begun (points drawn) on the caller, run(i) on any thread of the pool,
// finish on the caller. A split whose making is pure (ZSplit::pure) is
// made on any thread and draws its points in begin().
class SplitImage {
 public:
  virtual ~SplitImage() = default;
  virtual void begin() {}
  virtual std::size_t tasks() const = 0;
  // The word steps of one task.
  virtual double steps() const = 0;
  virtual void run(std::size_t i) = 0;
  // On the caller once the tasks have run: their tallies in the order of
  // the points (*points := the images taken); done when none declined.
  virtual det_status take(std::int64_t* points) = 0;
  // After a take that gave done, on any thread: img := the image.
  virtual void interpolate(Flat<std::uint32_t>& img) = 0;
};
// The image modulo the prime p, split (the proven route of z_crt). pure:
// make reads its operands alone, draws nothing and prints nothing, so the
// primes' images are made on the pool.
struct ZSplit {
  std::function<std::unique_ptr<SplitImage>(std::uint32_t p)> make;
  bool pure = false;
  // Word steps of one make.
  double steps = 0;
};

// The dense image modulo the word prime p of the integer matrix a
// (coefficients indexes into coefs) with the degree bounds of every
// variable, split at its top level; made purely (its points drawn in
// begin()).
// shared (nil: none): the plan of a's top level made once (shared_top).
struct SharedTop;
std::unique_ptr<SplitImage> dense_split_image(const std::vector<Flat<std::size_t>>& a,
                                              const std::vector<ZInt>& coefs, std::int32_t m,
                                              std::int32_t nv,
                                              const std::vector<std::int64_t>& bounds,
                                              std::uint32_t p, const SharedTop* shared);

// ---- Integers ----------------------------------------------------------------------

// c := the integer leaf n; false when n is zero.
bool read_zcoef(imptr n, ZInt& c);
// An integer polynomial: its terms in ascending order of their exponents
// (nv per term), no coefficient zero.
struct ZResult {
  std::size_t nv = 0;
  std::vector<std::int32_t> exps;
  std::vector<ZInt> coefs;
  std::size_t size() const { return coefs.size(); }
  const std::int32_t* exp(std::size_t t) const { return exps.data() + t * nv; }
  void clear() {
    exps.clear();
    coefs.clear();
  }
  // Appends a term after the last (e: width exponents, above the last's).
  void push(const std::int32_t* e, std::size_t width, ZInt&& c) {
    nv = width;
    exps.insert(exps.end(), e, e + width);
    coefs.push_back(std::move(c));
  }
};
// The end of an integer driver: found: *q := the polynomial det (nv
// variables, rational-arithmetic coefficients) divided by fct (nil: none),
// true; otherwise *q := 1 and false (declined). det: kept
bool z_answer(quolyptr q, bool found, const ZResult& det, std::int32_t nv, poly fct);

// A sequence of word primes for the integer drivers.
struct ZPrimes {
  virtual ~ZPrimes() = default;
  virtual std::uint32_t current() const = 0;
  // false: out of primes.
  virtual bool advance() = 0;
};
// The image modulo the current modulus (set by the caller's guard), with
// the degree bound in the top variable (-1: estimate).
using ZImage = std::function<det_status(std::int32_t this_deg, Flat<std::uint32_t>& img)>;
struct ZBanners {
  const char* rows;
  const char* modular;
};

// Images modulo the primes joined by Garner's Chinese remaindering in the
// symmetric range. numprimes 0: until one more prime (the third or later)
// changes no coefficient; otherwise exactly numprimes primes, none of them
// 2^28 or more. The degree bound is reused once two primes agree on the
// degree in top_var. proven_bits >= 0 instead: until the product of the
// primes exceeds 2^proven_bits, and no degree is reused (every image
// estimates its own bounds), so that a bound on the coefficients makes the
// answer certain. false: declined or out of primes.
// With `split` the proven route takes every prime's image at once: the
// points of all primes' top levels as one batch of tasks.
bool z_crt(ZPrimes& primes, const ZImage& image, const ZBanners& banners, std::int32_t m,
           std::int32_t nv, std::int32_t top_var, std::int32_t this_deg, std::int32_t numprimes,
           ZResult& result, double proven_bits = -1, const ZSplit* split = nullptr);

// ---- The proven route over the rationals -------------------------------------------

// For each of the nv variables, the largest degree of the determinant of
// the m x m matrix a (column by column) along a permutation: a bound on the
// degree of its determinant and of every image's.
std::vector<std::int64_t> degree_bounds(const std::vector<Flat<std::size_t>>& a, std::int32_t m,
                                        std::int32_t nv);

// The primes of the proven route: the largest word primes (lrgpme), from
// the top down; or, for the dense determinants of numbers that the images
// end in, the primes below 2^24 from the top down (the elimination on
// doubles takes them, twice as fast as on words).
struct ProvenPrimes final : ZPrimes {
  explicit ProvenPrimes(bool below_2_24 = false);
  std::uint32_t current() const override;
  bool advance() override;
  // Whether the table is there (it is read at start-up).
  static bool ready();

 private:
  bool small_;
  std::int32_t i_ = 2000;
  std::size_t k_ = 0;  // below 2^24: word_prime(k_, 2^24)
};

// Side from which the dense proven route takes the primes below 2^24.
constexpr std::int32_t proven_small_primes_side = 24;

// The entries of a matrix over the rationals as integer polynomials, read
// row by row: each row multiplied by the least common multiple of its
// entries' denominators, integers and one polynomial at most (a common
// denominator of the row up to integer factors). The 1-norms of the entries read give
// Hadamard's bound on the coefficients of the determinant: on the unit
// torus every entry is at most its 1-norm, so every coefficient is at most
// the product of the rows' (or columns') Euclidean norms of 1-norms.
class ZRows {
 public:
  ZRows(std::int32_t m, std::int32_t nv);
  ~ZRows();
  ZRows(const ZRows&) = delete;
  ZRows& operator=(const ZRows&) = delete;
  // Reads row r from its cells (column from 0, value; nil and zero values
  // allowed) and calls put(column, entry) for every entry that is not 0,
  // its coefficients indexes into coefs. false: a negative exponent, or two
  // polynomial denominators in the row (the caller declines).
  // cells: kept. reads: number_polys' layout (nv variables)
  bool read_row(std::int32_t r, const std::vector<std::pair<std::int32_t, quoly>>& cells,
                const std::function<void(std::int32_t, Flat<std::size_t>&&)>& put);
  // read_row for row r of the m x m matrix stored column by column in ar.
  bool read_stash_row(workptr ar, std::int32_t m, std::int32_t r,
                      const std::function<void(std::int32_t, Flat<std::size_t>&&)>& put);
  // A bit length that the absolute value of every coefficient of the
  // determinant of the integer matrix read stays below.
  double bound_bits() const;
  // *q := *q / the product of the row multipliers, in normal form.
  void divide_by_multipliers(quolyptr q);
  // Whether some row read had denominators.
  bool scaled() const { return multipliers_ != nullptr; }
  std::vector<ZInt> coefs;

 private:
  std::int32_t nv_;
  std::vector<long double> row_, col_;  // log2 of the sums of squared 1-norms
  quoly multipliers_ = nullptr;         // their product; nil while 1
};

// The modulus is too small for the degree: the determinant of the residues
// taken as integers, computed by the integer driver and reduced again.
// proven: by the proven route (the largest primes, Hadamard's bound).
bool use_rat_poly_det(const std::vector<Flat<std::uint32_t>>& a, std::int32_t m, std::int32_t nv,
                      quolyptr q, bool proven = false);

// The modulus is too small for the degree: the determinant of the residues
// by the same interpolation over the least extension field GF(p^k) with
// more elements than every degree bound + 1, its coefficients then back in
// GF(p) (out: residues). The same polynomial as use_rat_poly_det gives.
// false: declined (a field of more than 2^20 elements). a: kept.
// reads: modulus
bool ext_field_det(const std::vector<Flat<std::uint32_t>>& a, std::int32_t m, std::int32_t nv,
                   Flat<std::uint32_t>& out);

// The determinant over the field GF(p)[t]/(f) (p the modulus, t the last
// of the nv variables, f = t^d + f[d-1] t^(d-1) + ... + f[0] monic, d >= 2)
// of the residue matrix a, by the same interpolation in the variables above
// t over the least extension GF(p^k) of that field with more elements than
// every degree bound + 1: out := its residues, with exponents of t below d,
// the normal form of the determinant modulo f. Where that extension has
// more than 2^16 elements, the field itself when it has enough. false:
// declined (f not irreducible; no field of at most 2^20 elements for tables
// nor 2^32 in itself with enough elements). a: kept. Its determinants at
// the points run on the pool (matrix/image_tasks.h), the same answer at
// every thread count; the field's tables are kept for the next call.
// reads: modulus
bool relation_field_det(const std::vector<Flat<std::uint32_t>>& a, std::int32_t m, std::int32_t nv,
                        const std::vector<std::uint32_t>& f, Flat<std::uint32_t>& out);

// The same over a tower of two field relations, GF(p)[t]/(f)[s]/(g) (s and
// t the last two of the nv variables; f and g as tower_field_relations
// gives them, field_relations.h): the tower as one field GF(p)[z]/(h)
// (extension_tower.h), each entry's digits over t^i s^j mapped to digits
// over z^k, the determinant by relation_field_det over h, and its digits
// mapped back: out, the normal form modulo f and g. false: declined (no
// variable above s, the tower no field, an entry not reduced, or
// relation_field_det declined). a: kept. tower_field_det.cpp.
// reads: modulus
bool tower_field_det(const std::vector<Flat<std::uint32_t>>& a, std::int32_t m, std::int32_t nv,
                     const std::vector<std::uint32_t>& f, const std::vector<std::uint32_t>& g,
                     Flat<std::uint32_t>& out);

// *q := the determinant of the m x m matrix ar of polynomials over the
// field relation of the bottom level by relation_field_det, or over a tower
// of two by tower_field_det (the relations as field_relations.h reads
// them): the normal form modulo the relations, the polynomial the
// elimination over that field gives. false: declined (Laurent mode, a
// negative exponent, no such field level or tower, a relation above it, or
// the determinant declined); *q untouched.
// reads: mode flags, field_depth, polynames, modulus, lagrangedepth
bool relation_interpolate(workptr ar, std::int32_t m, quolyptr q);

// a := the m x m residue matrix ar as flat lists of nv variables; false
// when some exponent is negative.
bool read_residues(workptr ar, std::int32_t m, std::int32_t nv,
                   std::vector<Flat<std::uint32_t>>& a);

}  // namespace tavrin::lagrange

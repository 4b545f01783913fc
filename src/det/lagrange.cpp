// The modular and floating interpolation drivers and the flat lists they
// work on (see det/lagrange.h); the integer driver is in lagrange_z.cpp.
#include "det/lagrange.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <type_traits>
#include <vector>

#include "core/error_codes.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/ring.h"
#include "core/thresholds.h"
#include "numbers/freelists.h"
#include "numbers/node_handles.h"
#include "numbers/primes.h"
#include "numbers/word_mod.h"
#include "numbers/work_arrays.h"
#include "poly/poly_repr.h"
#include "toplevel/start_tables.h"
#include "toplevel/state.h"
#include "arrays/sparse_store.h"
#include "matrix/image_tasks.h"
#include "matrix/residue_elimination.h"
#include "det/dense_gauss.h"
#include "det/lagrange_impl.h"
#include "det/lagrange_ring.h"
#include "det/method_services.h"

namespace tavrin {

std::int32_t lagrangedepth = 0;
std::int32_t neg_exponent_warning = 0;
std::int32_t (*lagrange_random)() = rand_integer3;
lagrange_counts lagrange_last;

namespace lagrange {

using nodes::new_leaf;
using nodes::new_number_value;
using nodes::new_ratfun_value;
using nodes::new_term;

// ---- Reading entries and writing answers -------------------------------------------

bool read_entry(quoly q, std::int32_t nv,
                const std::function<void(const std::int32_t*, imptr)>& put) {
  std::vector<std::int32_t> exps;
  return read_entry_with(q, nv, exps, put);
}

std::size_t leaf_count(quoly q) {
  if (q == nullptr) return 0;
  if (q->numb) return 1;
  std::size_t n = 0;
  auto count = [&n](auto&& self, poly p) -> void {
    for (poly t = p; t != nullptr; t = t->next) {
      if (t->numb)
        ++n;
      else
        self(self, t->pcoef);
    }
  };
  count(count, q->numer);
  return n;
}

void for_blocks(std::size_t count, std::size_t block, double steps,
                const std::function<void(std::size_t first, std::size_t last)>& work) {
  const std::size_t blocks = (count + block - 1) / block;
  run_images(blocks, static_cast<double>(block) * steps,
             [&](std::size_t b) { work(b * block, std::min(count, b * block + block)); });
}

bool read_blocks(std::size_t count,
                 const std::function<bool(std::size_t first, std::size_t last)>& read) {
  // A cell of a few terms costs about as much as read_cell_steps word steps
  // of an elimination.
  constexpr std::size_t block = 256;
  constexpr double read_cell_steps = 64;
  std::vector<char> ok((count + block - 1) / block, 1);
  for_blocks(count, block, read_cell_steps, [&](std::size_t first, std::size_t last) {
    check_interrupt();
    ok[first / block] = read(first, last) ? 1 : 0;
  });
  return std::find(ok.begin(), ok.end(), 0) == ok.end();
}

namespace {

// Builds the polynomial of the terms [lo, hi) (sorted by exponent vectors,
// descending, no zero coefficient) at level depth.
poly build(const std::vector<const std::int32_t*>& e, const std::vector<imptr>& c, std::size_t lo,
           std::size_t hi, std::int32_t depth, std::int32_t nv) {
  if (depth > nv) return new_leaf(c[lo]);
  const auto at = static_cast<std::size_t>(depth) - 1;
  poly head = nullptr;
  poly* link = &head;
  std::size_t i = lo;
  while (i < hi) {
    std::size_t j = i;
    while (j < hi && e[j][at] == e[i][at]) ++j;
    poly coef = build(e, c, i, j, depth + 1, nv);
    poly node =
        (e[i][at] == 0 && coef->numb && coef->next == nullptr) ? coef : new_term(e[i][at], coef);
    *link = node;
    link = &node->next;
    i = j;
  }
  return head;
}

}  // namespace

poly write_poly(std::vector<std::int32_t>& exps, std::vector<imptr>& coefs, std::int32_t nv,
                bool descending) {
  const std::size_t n = coefs.size();
  if (n == 0) {
    poly z = nullptr;
    poly_set(0, &z);
    return z;
  }
  std::vector<std::size_t> order(n);
  for (std::size_t k = 0; k < n; ++k) order[k] = k;
  const auto w = static_cast<std::size_t>(nv);
  if (!descending)
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return std::lexicographical_compare(exps.begin() + b * w, exps.begin() + b * w + w,
                                          exps.begin() + a * w, exps.begin() + a * w + w);
    });
  std::vector<const std::int32_t*> e(n);
  std::vector<imptr> c(n);
  for (std::size_t k = 0; k < n; ++k) {
    e[k] = exps.data() + order[k] * w;
    c[k] = coefs[order[k]];
  }
  coefs.clear();
  return build(e, c, 0, n, 1, nv);
}

void set_answer(quolyptr q, poly p) {
  free_quoly(q);
  if (p->numb && p->next == nullptr) {
    *q = new_number_value(p->ncoef);
    p->ncoef = nullptr;
    free_polynode_list(p, p);
  } else {
    *q = new_ratfun_value(p, nullptr);
  }
}

void set_residue_answer(quolyptr q, Flat<std::uint32_t>& f, std::int32_t nv) {
  std::vector<imptr> coefs;
  for (std::uint32_t c : f.c) {
    imptr x = nullptr;
    newimag(&x);
    x->lint = static_cast<std::int32_t>(c);
    x->flote = 0;
    coefs.push_back(x);
  }
  set_answer(q, write_poly(f.e, coefs, nv));
}

// ---- Flat matrices ----------------------------------------------------------------------

// The negative-exponent refusal with its shared warning count.
void refuse_negative_exponents() {
  if (neg_exponent_warning < 3) {
    std::printf(" Warning.  matrix contains negative exponents.  Fast\n");
    std::printf(" determinant method cannot be used.  It would be better\n");
    std::printf(" to remove the negative exponents and try again.\n");
    if (neg_exponent_warning == 2) std::printf(" *** This is the last warning message.\n");
    std::fflush(stdout);
  }
  ++neg_exponent_warning;
}

NumberMatrix::NumberMatrix(std::int32_t m) : m_(m) {
  if (!mod_mode_matrix_in_use) {
    if (mod_mode_matrix == nullptr) check_mod_matrix_size(m);
    mod_mode_matrix_in_use = true;
    shared_ = true;
    ar_ = mod_mode_matrix;
  } else {
    if (first_available > work_pool_size) return;
    guard_.emplace(&blank);
    if (!guard_->taken()) return;
    ar_ = guard_->get();
    owned_ = true;
  }
  quoly_set(1, &n_);
}

NumberMatrix::~NumberMatrix() {
  free_quoly(&n_);
  if (shared_) mod_mode_matrix_in_use = false;
  if (owned_ && filled_) {
    const std::int64_t cells = std::int64_t{m_} * m_;
    for (std::int64_t k = 0; k < cells; ++k) free_quoly(&ar_->stash[k]);
  }
}

void NumberMatrix::fill() {
  if (filled_) return;
  if (shared_) {
    check_mod_matrix_size(m_);
  } else {
    const std::int64_t cells = std::int64_t{m_} * m_;
    for (std::int64_t k = 0; k < cells; ++k) ar_->stash[k] = nullptr;
    filled_ = true;  // the destructor frees the cells set so far
    for (std::int64_t k = 0; k < cells; ++k) quoly_set(0, &ar_->stash[k]);
  }
  filled_ = true;
}

std::uint32_t NumberMatrix::mod_det(const std::vector<std::uint32_t>& cells) {
  fill();
  const std::size_t n = cells.size();
  for (std::size_t k = 0; k < n; ++k)
    ar_->stash[k]->ncoef->lint = static_cast<std::int32_t>(cells[k]);
  n_->ncoef->lint = 1;
  mod_determ(ar_, m_, &n_);
  return static_cast<std::uint32_t>(n_->ncoef->lint);
}

long double NumberMatrix::fl_det(const std::vector<long double>& cells) {
  fill();
  const std::size_t n = cells.size();
  for (std::size_t k = 0; k < n; ++k) ar_->stash[k]->ncoef->flote = cells[k];
  n_->ncoef->flote = 1.0L;
  fl_determ(ar_, m_, &n_);
  return n_->ncoef->flote;
}

// ---- The modular recursion -------------------------------------------------------------

struct FlRing {
  long double zero() const { return 0.0L; }
  long double one() const { return 1.0L; }
  bool is_zero(long double a) const { return a == 0.0L; }
  long double add(long double a, long double b) const { return a + b; }
  long double sub(long double a, long double b) const { return a - b; }
  long double mul(long double a, long double b) const { return a * b; }
  long double inv(long double a) const { return 1.0L / a; }
};

namespace {

template <class C>
std::int64_t degree_in(const std::vector<Flat<C>>& a, std::int32_t m, std::int32_t v) {
  std::vector<std::int64_t> D(static_cast<std::size_t>(m) * static_cast<std::size_t>(m));
  for (std::int32_t c = 0; c < m; ++c)
    for (std::int32_t r = 0; r < m; ++r) {
      const auto& e = a[static_cast<std::size_t>(c * m + r)];
      D[static_cast<std::size_t>(r * m + c)] = e.degree_in(v);
    }
  return compute_degree(D.data(), m);
}

// At the top of the recursion: one progress level more and, when verbose,
// the banner of an interpolation of degree deg; closed when the handle ends.
ProgressLevel open_level(bool top, std::int64_t deg) {
  if (top) {
    ++dumpitt_level;
    if (verbose)
      dumpitt("LaGrange interpolation, degree ", static_cast<std::int32_t>(deg), true, true, true);
  }
  return ProgressLevel{top, static_cast<std::int32_t>(deg)};
}

}  // namespace

// ---- Images as tasks ---------------------------------------------------------------------

namespace {

std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace

std::uint32_t Walk::draw(std::uint64_t width) {
  if (!pure)
    return static_cast<std::uint32_t>(static_cast<std::uint32_t>(lagrange_random()) % width);
  ++tally.draws;
  seed = mix(seed);
  return static_cast<std::uint32_t>((seed >> 16) % 48871u % width);
}

Walk Walk::child(std::uint64_t key, std::size_t i) const {
  Walk w;
  w.pure = true;
  w.seed = mix(seed ^ mix(key) ^ (std::uint64_t{i} << 32));
  return w;
}

void print_note(decline_note n, std::int64_t deg) {
  const int d = static_cast<int>(deg);
  switch (n) {
    case decline_note::method:
      if (verbose) std::printf(" estimated degree %d is too large for this method.\n", d);
      break;
    case decline_note::field: std::printf(" degree %d is too large for this field.\n", d); break;
    case decline_note::sparse_field:
      if (verbose) std::printf(" degree %d is too large for this field. \n", d);
      break;
    case decline_note::modulus:
      if (verbose)
        std::printf(" degree %d is too large for this modulus. will try rational algorithm.\n", d);
      break;
    case decline_note::none: break;
  }
}

void Walk::absorb(const ImageTally& t) {
  tally.points += t.points;
  tally.draws += t.draws;
  if (t.note == decline_note::none) return;
  if (pure) {
    tally.note = t.note;
    tally.note_degree = t.note_degree;
  } else {
    print_note(t.note, t.note_degree);
  }
}

void Walk::settle() {
  if (pure) return;
  lagrange_last.points += tally.points;
  // The standard source draws from rand(); the clock it reads adds nothing
  // to the state.
  for (std::int64_t k = 0; k < tally.draws; ++k)
    if (lagrange_random == rand_integer3)
      rand_integer2();
    else
      lagrange_random();
  tally = {};
}

det_status too_few_points(Walk& w, std::int64_t deg, bool field, bool sparse) {
  const decline_note n = deg >= 35023 ? decline_note::method
                         : field      ? (sparse ? decline_note::sparse_field : decline_note::field)
                                      : decline_note::modulus;
  if (w.pure) {
    w.tally.note = n;
    w.tally.note_degree = deg;
  } else {
    print_note(n, deg);
  }
  return n == decline_note::modulus ? det_status::too_small : det_status::declined;
}

namespace {

// The determinant of the m x m residues in cells (column by column;
// destroyed) by Gaussian elimination in the ring: the pure kernel of the
// characteristic-2 fields.
template <bool char2>
std::uint32_t field_determinant(const ModRing<char2>& ring, std::uint32_t* a, std::int32_t m) {
  const auto n = static_cast<std::size_t>(m);
  std::uint32_t det = 1;
  for (std::size_t k = 0; k < n; ++k) {
    std::uint32_t* col = a + k * n;
    std::size_t piv = k;
    while (piv < n && col[piv] == 0) ++piv;
    if (piv == n) return 0;
    if (piv != k) {
      for (std::size_t j = k; j < n; ++j) std::swap(a[j * n + k], a[j * n + piv]);
      det = ring.sub(0, det);
    }
    det = ring.mul(det, col[k]);
    const std::uint32_t pinv = ring.inv(col[k]);
    for (std::size_t i = k + 1; i < n; ++i) col[i] = ring.mul(col[i], pinv);
    for (std::size_t j = k + 1; j < n; ++j) {
      std::uint32_t* cj = a + j * n;
      const std::uint32_t top = cj[k];
      if (top == 0) continue;
      for (std::size_t i = k + 1; i < n; ++i)
        if (col[i] != 0) cj[i] = ring.sub(cj[i], ring.mul(col[i], top));
    }
  }
  return det;
}

template <bool char2>
std::uint32_t pure_determinant(const ModRing<char2>& ring, std::uint32_t* cells, std::int32_t m) {
  if constexpr (char2)
    return field_determinant(ring, cells, m);
  else
    return prime_residue_determ(
        cells, m, ring.f.p);  // of the transpose: the same  // of the transpose: the same
}

// At the top of the recursion: one progress level more and, when verbose,
// the banner of an interpolation of degree deg.
void open_banner(std::int64_t deg) {
  ++dumpitt_level;
  if (verbose)
    dumpitt("LaGrange interpolation, degree ", static_cast<std::int32_t>(deg), true, true, true);
}

template <bool char2>
det_status level_det(const ModRing<char2>& ring, const std::vector<Flat<std::uint32_t>>& a,
                     std::int32_t m, std::int32_t nv, std::int64_t the_degree, NumberMatrix* nm,
                     bool top, Flat<std::uint32_t>& out, const std::vector<std::int64_t>* bounds,
                     Walk& w);

// One level of the modular recursion on the matrix a: its points drawn
// when it is made, the points' images tasks (run), the images then taken
// in the order of the points and interpolated (finish). Below the last
// variable each task is one determinant of residues; above it, the level
// of the next variable on the evaluated matrix, run inside the task.
template <bool char2>
class DenseLevel {
 public:
  // deferred: the level is only prepared (the plan made, nothing drawn or
  // printed, so it may be made inside a task); start() on the caller then
  // draws its points.
  DenseLevel(const ModRing<char2>& ring, const std::vector<Flat<std::uint32_t>>& a, std::int32_t m,
             std::int32_t nv, std::int64_t the_degree, NumberMatrix* nm, bool top,
             const std::vector<std::int64_t>* bounds, Walk& w, bool deferred = false)
      : ring_(ring),
        a_(a),
        m_(m),
        nv_(nv),
        top_(top),
        bounds_(bounds),
        w_(w),
        origin_(static_cast<std::size_t>(std::max(nv, 1)), 0),
        pl_(own_plan_) {
    prepare(the_degree, nm);
    if (!deferred) start();
  }
  // A top level made deferred on a plan made once for several primes (its
  // variable v, every entry in v alone) and the coefficients of its terms
  // (moved in), when every coefficient is a unit: what prepare would make
  // from the matrix of those coefficients.
  DenseLevel(const ModRing<char2>& ring, const std::vector<Flat<std::uint32_t>>& none,
             std::int32_t m, std::int32_t nv, const std::vector<std::int64_t>& bounds, Walk& w,
             const Plan& plan, std::int32_t v, TaskVector<std::uint32_t>&& coefs)
      : ring_(ring),
        a_(none),
        m_(m),
        nv_(nv),
        top_(true),
        bounds_(&bounds),
        w_(w),
        origin_(static_cast<std::size_t>(std::max(nv, 1)), 0),
        v_(v),
        pl_(plan) {
    coefs_ = std::move(coefs);
    size_points(bounds[static_cast<std::size_t>(v)]);
  }
  // The banner of a top level and the points (for a level made deferred,
  // on the caller, in the order the loop would make the levels).
  void start() {
    if (status_) return;
    if (width_ < 2) {
      status_ = too_few_points(w_, deg_, char2);
      return;
    }
    if (top_) {
      open_banner(deg_);
      close_.emplace(true, static_cast<std::int32_t>(deg_));
    }
    for (std::size_t k = 0; k < pts_.size(); ++k)
      pts_[k] = static_cast<std::uint32_t>(std::int64_t(k) * width_ +
                                           w_.draw(static_cast<std::uint64_t>(width_)));
  }
  DenseLevel(const DenseLevel&) = delete;
  DenseLevel& operator=(const DenseLevel&) = delete;

  // A task is a block of points: below the last variable point_block of
  // them (one sweep over the terms evaluates them all), above it one.
  std::size_t block() const { return pl_.numbers_after ? point_block : 1; }
  std::size_t tasks() const { return status_ ? 0 : (pts_.size() + block() - 1) / block(); }
  double steps() const { return steps_ * static_cast<double>(block()); }

  // false: the image of a point of task b declined.
  bool run(std::size_t b) {
    if (pl_.numbers_after) {
      check_interrupt();
      run_numbers(b * point_block, std::min(pts_.size(), b * point_block + point_block));
      return true;
    }
    return run_point(b);
  }

  // Points whose matrices one sweep over the terms evaluates (the terms are
  // read once for them all rather than once a point).
  static constexpr std::size_t point_block = 4;

  // The determinants at the points [first, last), last - first at most
  // point_block, below the last variable.
  void run_numbers(std::size_t first, std::size_t last) {
    const auto cells = static_cast<std::size_t>(m_) * static_cast<std::size_t>(m_);
    const std::size_t count = last - first;
    const auto width = static_cast<std::size_t>(pl_.max_power) + 1;
    // The tasks of a top level share no scratch: each thread keeps its own
    // from block to block (a block's matrices are m^2 point_block words).
    thread_local std::vector<std::uint32_t> task_powers, task_store;
    std::vector<std::uint32_t>& powers = w_.pure ? powers_ : task_powers;
    std::vector<std::uint32_t>& store = w_.pure ? scratch_ : task_store;
    powers.assign(width * count, 1);
    for (std::size_t j = 0; j < count; ++j)
      for (std::size_t k = 1; k < width; ++k)
        powers[j * width + k] = ring_.mul(powers[j * width + k - 1], pts_[first + j]);
    store.resize(cells * count);
    for (std::size_t e = 0; e < cells; ++e) {
      const std::size_t t0 = pl_.term_start[e], t1 = pl_.term_start[e + 1];
      for (std::size_t j = 0; j < count; ++j)
        store[j * cells + e] = entry_at_point(ring_, coefs_.data() + t0, pl_.power.data() + t0,
                                              t1 - t0, powers.data() + j * width);
    }
    for (std::size_t j = 0; j < count; ++j) {
      const std::size_t i = first + j;
      tallies_[i].points = 1;
      const std::uint32_t d = pure_determinant(ring_, store.data() + j * cells, m_);
      if (d != 0) images_[i].push(origin_.data(), nv_, d);
    }
  }

  // The image of point i above the last variable. false: it declined.
  bool run_point(std::size_t i) {
    check_interrupt();
    Walk child = w_.child(pts_[i], i);
    // Inside a task the scratch is the level's, else the task's own.
    std::vector<Flat<std::uint32_t>> own_evaluated;
    std::vector<std::uint32_t> own_powers, own_scratch;
    std::vector<Flat<std::uint32_t>>& evaluated = w_.pure ? evaluated_ : own_evaluated;
    evaluate(ring_, a_, pl_, nv_, pts_[i], w_.pure ? powers_ : own_powers,
             w_.pure ? scratch_ : own_scratch, evaluated);
    status_of_[i] =
        level_det(ring_, evaluated, m_, nv_, -1, nullptr, false, images_[i], bounds_, child);
    tallies_[i] = child.tally;
    return status_of_[i] == det_status::done;
  }

  // The images taken in the order of the points (the progress line of
  // each, its tally; the first that declined ends the level).
  det_status take() {
    if (status_) return *status_;
    for (std::size_t i = 0; i < pts_.size(); ++i) {
      if (top_ && verbose) dumpitt(" ", static_cast<std::int32_t>(i), false, false, true);
      w_.absorb(tallies_[i]);
      if (status_of_[i] != det_status::done) return status_of_[i];
    }
    return det_status::done;
  }
  // After a take that gave done: out := the determinant.
  void interpolate_into(Flat<std::uint32_t>& out) {
    out.clear();
    if (status_)
      std::swap(out, direct_);
    else
      interpolate(ring_, pts_, images_, nv_, v_, out);
  }
  det_status finish(Flat<std::uint32_t>& out) {
    out.clear();
    const det_status s = take();
    if (s != det_status::done) return s;
    interpolate_into(out);
    close_.reset();
    return s;
  }

 private:
  // Everything but the points: the variable, the degree bound, the plan.
  void prepare(std::int64_t the_degree, NumberMatrix* nm) {
    v_ = shallowest(a_, nv_);
    if (v_ < 0) {
      std::vector<std::uint32_t> cells(a_.size());
      for (std::size_t k = 0; k < a_.size(); ++k) cells[k] = a_[k].c.empty() ? 0 : a_[k].c[0];
      ++w_.tally.points;
      const std::uint32_t d =
          nm != nullptr ? nm->mod_det(cells) : pure_determinant(ring_, cells.data(), m_);
      if (d != 0) direct_.push(origin_.data(), nv_, d);
      status_ = det_status::done;
      return;
    }
    const std::int64_t deg = top_ && the_degree >= 0 ? the_degree
                             : bounds_ != nullptr    ? (*bounds_)[static_cast<std::size_t>(v_)]
                                                     : degree_in(a_, m_, v_);
    // (A bound too large for the modulus declines before the plan is made.)
    if (std::int64_t{ring_.f.p} / (std::max<std::int64_t>(deg, 1) + 1) < 2) {
      size_points(deg);
      return;
    }
    own_plan_ = make_plan(a_, nv_, v_);
    if (pl_.numbers_after) {
      coefs_.resize(pl_.power.size());
      for_blocks(a_.size(), plan_block, plan_cell_steps, [&](std::size_t first, std::size_t last) {
        for (std::size_t e = first; e < last; ++e)
          std::copy(a_[e].c.begin(), a_[e].c.end(),
                    coefs_.begin() + static_cast<std::ptrdiff_t>(pl_.term_start[e]));
      });
    }
    size_points(deg);
  }
  // The points' count and spacing for the degree bound deg; the room for
  // their images.
  void size_points(std::int64_t deg) {
    deg_ = deg == 0 ? 1 : deg;
    width_ = std::int64_t{ring_.f.p} / (deg_ + 1);
    if (width_ < 2) return;
    const auto n = static_cast<std::size_t>(deg_) + 1;
    pts_.resize(n);
    images_.resize(n);
    status_of_.assign(n, det_status::done);
    tallies_.resize(n);
    // A task's steps: its determinants, one per point of each variable left.
    const double side = m_;
    steps_ = side * side * side / 3 + static_cast<double>(pl_.power.size());
    if (!pl_.numbers_after)
      for (std::int32_t k = v_ + 1; k < nv_; ++k) steps_ *= static_cast<double>(n);
  }

  const ModRing<char2>& ring_;
  const std::vector<Flat<std::uint32_t>>& a_;
  std::int32_t m_, nv_;
  bool top_;
  const std::vector<std::int64_t>* bounds_;
  Walk& w_;
  std::vector<std::int32_t> origin_;
  std::int32_t v_ = -1;
  std::int64_t deg_ = 0, width_ = 0;
  std::optional<det_status> status_;  // decided when made: no tasks
  Flat<std::uint32_t> direct_;
  std::optional<ProgressLevel> close_;
  std::vector<std::uint32_t> pts_;
  TaskVector<std::uint32_t> coefs_;
  Plan own_plan_;
  const Plan& pl_;  // own_plan_, or the plan shared by the primes
  std::vector<Flat<std::uint32_t>> images_;
  std::vector<det_status> status_of_;
  std::vector<ImageTally> tallies_;
  double steps_ = 0;
  // Scratch of the points inside a task.
  std::vector<std::uint32_t> powers_, scratch_;
  std::vector<Flat<std::uint32_t>> evaluated_;
};

template <bool char2>
det_status level_det(const ModRing<char2>& ring, const std::vector<Flat<std::uint32_t>>& a,
                     std::int32_t m, std::int32_t nv, std::int64_t the_degree, NumberMatrix* nm,
                     bool top, Flat<std::uint32_t>& out, const std::vector<std::int64_t>* bounds,
                     Walk& w) {
  DenseLevel<char2> level(ring, a, m, nv, the_degree, nm, top, bounds, w);
  if (w.pure) {
    // Inside a task: one point after another, up to the first that declines.
    for (std::size_t i = 0; i < level.tasks() && level.run(i); ++i) {
    }
  } else {
    run_images(level.tasks(), level.steps(), [&](std::size_t i) { level.run(i); });
  }
  return level.finish(out);
}

template <bool char2>
det_status mod_det_in(const std::vector<Flat<std::uint32_t>>& a, std::int32_t m, std::int32_t nv,
                      std::int64_t the_degree, NumberMatrix& nm, bool top, Flat<std::uint32_t>& out,
                      const std::vector<std::int64_t>* bounds) {
  const ModRing<char2> ring{{static_cast<std::uint32_t>(modulus)}};
  Walk w;
  const det_status s = level_det(ring, a, m, nv, the_degree, &nm, top, out, bounds, w);
  w.settle();
  return s;
}

// The image modulo a word prime of an integer matrix, split at its top
// level.
class DenseSplit final : public SplitImage {
 public:
  DenseSplit(const std::vector<Flat<std::size_t>>& a, const std::vector<ZInt>& coefs,
             std::int32_t m, std::int32_t nv, const std::vector<std::int64_t>& bounds,
             std::uint32_t p, const SharedTop* shared)
      : ring_{{p}} {
    if (shared != nullptr && shared->v >= 0) {
      // On the shared plan when no coefficient vanishes modulo p (the
      // matrix of residues then has the integer matrix's terms).
      TaskVector<std::uint32_t> units(shared->coef_index.size());
      bool all = true;
      for (std::size_t t = 0; t < units.size() && all; ++t) {
        units[t] = coefs[shared->coef_index[t]].mod_word(p);
        all = units[t] != 0;
      }
      if (all) {
        level_.emplace(ring_, r_, m, nv, bounds, walk_, shared->plan, shared->v, std::move(units));
        return;
      }
    }
    r_ = reduced(a, coefs, nv, p);
    level_.emplace(ring_, r_, m, nv, -1, nullptr, true, &bounds, walk_, true);
  }
  void begin() override { level_->start(); }
  std::size_t tasks() const override { return level_->tasks(); }
  double steps() const override { return level_->steps(); }
  void run(std::size_t i) override { level_->run(i); }
  det_status take(std::int64_t* points) override {
    const det_status s = level_->take();
    *points = walk_.tally.points;
    walk_.tally.points = 0;
    walk_.settle();
    return s;
  }
  void interpolate(Flat<std::uint32_t>& img) override { level_->interpolate_into(img); }

 private:
  static std::vector<Flat<std::uint32_t>> reduced(const std::vector<Flat<std::size_t>>& a,
                                                  const std::vector<ZInt>& coefs, std::int32_t nv,
                                                  std::uint32_t p) {
    std::vector<Flat<std::uint32_t>> r(a.size());
    for (std::size_t k = 0; k < a.size(); ++k)
      for (std::size_t t = 0; t < a[k].c.size(); ++t) {
        const std::uint32_t v = coefs[a[k].c[t]].mod_word(p);
        if (v != 0) r[k].push(a[k].exp(t), nv, v);
      }
    return r;
  }
  ModRing<false> ring_;
  Walk walk_;
  std::vector<Flat<std::uint32_t>> r_;
  std::optional<DenseLevel<false>> level_;
};

}  // namespace

SharedTop shared_top(const std::vector<Flat<std::size_t>>& a, std::int32_t nv) {
  SharedTop top;
  const std::int32_t v = shallowest(a, nv);
  if (v < 0) return top;
  top.plan = make_plan(a, nv, v);
  if (!top.plan.numbers_after) return top;
  top.v = v;
  top.coef_index.resize(top.plan.power.size());
  for_blocks(a.size(), plan_block, plan_cell_steps, [&](std::size_t first, std::size_t last) {
    for (std::size_t e = first; e < last; ++e)
      std::copy(a[e].c.begin(), a[e].c.end(),
                top.coef_index.begin() + static_cast<std::ptrdiff_t>(top.plan.term_start[e]));
  });
  return top;
}

std::unique_ptr<SplitImage> dense_split_image(const std::vector<Flat<std::size_t>>& a,
                                              const std::vector<ZInt>& coefs, std::int32_t m,
                                              std::int32_t nv,
                                              const std::vector<std::int64_t>& bounds,
                                              std::uint32_t p, const SharedTop* shared) {
  return std::make_unique<DenseSplit>(a, coefs, m, nv, bounds, p, shared);
}

det_status mod_det(const std::vector<Flat<std::uint32_t>>& a, std::int32_t m, std::int32_t nv,
                   std::int64_t the_degree, NumberMatrix& nm, bool top, Flat<std::uint32_t>& out,
                   const std::vector<std::int64_t>* bounds) {
  return finf ? mod_det_in<true>(a, m, nv, the_degree, nm, top, out, bounds)
              : mod_det_in<false>(a, m, nv, the_degree, nm, top, out, bounds);
}

det_status fl_det(const std::vector<Flat<long double>>& a, std::int32_t m, std::int32_t nv,
                  std::int64_t the_degree, NumberMatrix& nm, bool top, Flat<long double>& out) {
  const FlRing ring;
  const std::int32_t v = shallowest(a, nv);
  out.clear();
  if (v < 0) {
    std::vector<long double> cells(a.size());
    for (std::size_t k = 0; k < a.size(); ++k) cells[k] = a[k].c.empty() ? 0.0L : a[k].c[0];
    ++lagrange_last.points;
    const long double d = nm.fl_det(cells);
    std::vector<std::int32_t> zero(static_cast<std::size_t>(std::max(nv, 1)), 0);
    if (d != 0.0L) out.push(zero.data(), nv, d);
    return det_status::done;
  }
  std::int64_t deg = top && the_degree >= 0 ? the_degree : degree_in(a, m, v);
  if (deg == 0) deg = 1;
  const ProgressLevel close = open_level(top, deg);
  const auto n = static_cast<std::size_t>(deg) + 1;
  const std::int64_t s = 2 + lagrange_random() % 3;
  std::vector<long double> pts(n);
  for (std::size_t k = 0; k < n; ++k) {
    std::int64_t a_k = std::int64_t(k) * s + lagrange_random() % s;
    if (std::int64_t(k) * s < (std::int64_t(n) * s) / 2) a_k = -a_k;
    pts[k] = static_cast<long double>(a_k);
  }
  const Plan pl = make_plan(a, nv, v);
  std::vector<Flat<long double>> images(n), evaluated;
  std::vector<long double> powers, scratch;
  for (std::size_t i = 0; i < n; ++i) {
    check_interrupt();
    evaluate(ring, a, pl, nv, pts[i], powers, scratch, evaluated);
    if (top && verbose) dumpitt(" ", static_cast<std::int32_t>(i), false, false, true);
    const det_status st = fl_det(evaluated, m, nv, -1, nm, false, images[i]);
    if (st != det_status::done) return st;
  }
  interpolate(ring, pts, images, nv, v, out);
  return det_status::done;
}

// Entry and depth checks shared by the drivers; false: decline.
// Entries over the field levels of a quotient ring are left to the
// elimination methods.
bool enter() {
  if (field_depth > 0) return false;
  return lagrangedepth + 1 <= lagrangecut;
}

}  // namespace lagrange

using namespace lagrange;

void lagrange::divide_out(quolyptr q, poly fct) {
  if (fct == nullptr) return;
  mat_invert_EnvRec env;
  env.allpolys = true;
  divide_fct(env, q, fct);
}

bool lagrange::read_residues(workptr ar, std::int32_t m, std::int32_t nv,
                             std::vector<Flat<std::uint32_t>>& a) {
  a.assign(static_cast<std::size_t>(m) * static_cast<std::size_t>(m), {});
  return read_blocks(a.size(), [&](std::size_t first, std::size_t last) {
    std::vector<std::int32_t> exps;
    bool ok = true;
    for (std::size_t k = first; k < last; ++k) {
      auto& e = a[k];
      e.clear();
      e.reserve(leaf_count(ar->stash[k]), static_cast<std::size_t>(nv));
      ok = read_entry_with(ar->stash[k], nv, exps,
                           [&](const std::int32_t* x, imptr n) {
                             if (n->lint != 0) e.push(x, nv, static_cast<std::uint32_t>(n->lint));
                           }) &&
           ok;
    }
    return ok;
  });
}

namespace {

// What the modular interpolation does with a degree too large for the
// modulus: decline, go to the rational algorithm, or take the determinant
// of the residues as integers by the proven route.
enum class too_small_modulus { decline, rational, proven };

// The modular interpolation.
bool mod_interpolate(workptr ar, std::int32_t m, quolyptr q, bool check_laurent, poly fct,
                     std::int32_t the_degree, too_small_modulus small) {
  // Interpolation needs inverses of the point differences.
  if (!enter() || !mod_is_prime) return false;
  DepthLevel level;
  const std::int32_t nv = number_polys;
  std::vector<Flat<std::uint32_t>> a;
  if (!read_residues(ar, m, nv, a)) {
    if (check_laurent) refuse_negative_exponents();
    return false;
  }
  det_status s;
  Flat<std::uint32_t> out;
  {
    NumberMatrix nm(m);
    if (!nm.ok()) {
      if (verbose && windy)
        dumpitt("must abandon interpolation; ran out of workarrays", 0, true, false, false);
      return false;
    }
    lagrange_last = {};
    s = mod_det(a, m, nv, the_degree, nm, true, out);
  }
  if (s == det_status::declined) return false;
  if (s == det_status::too_small && small == too_small_modulus::proven &&
      m >= small_field_lagrange_side && ext_field_det(a, m, nv, out)) {
    set_residue_answer(q, out, nv);
  } else if (s == det_status::too_small) {
    if (small == too_small_modulus::decline ||
        !use_rat_poly_det(a, m, nv, q, small == too_small_modulus::proven))
      return false;
  } else {
    set_residue_answer(q, out, nv);
  }
  divide_out(q, fct);
  return true;
}

}  // namespace

bool mod_poly_determ(workptr ar, std::int16_t /*polydepth*/, std::int32_t m, quolyptr q,
                     bool check_laurent, poly fct, std::int32_t the_degree) {
  return mod_interpolate(ar, m, q, check_laurent, fct, the_degree, too_small_modulus::rational);
}

bool mod_poly_interpolated(workptr ar, std::int32_t m, quolyptr q) {
  if (verbose || finf) return false;
  if (Ring::current().field_depth > 0) return lagrange::relation_interpolate(ar, m, q);
  return mod_interpolate(ar, m, q, false, nullptr, -1, too_small_modulus::proven);
}

bool fl_poly_determ(workptr ar, std::int16_t polydepth, std::int32_t m, quolyptr q,
                    bool check_laurent, poly fct, std::int32_t the_degree, bool allnumbs) {
  if (field_depth > 0 && polydepth >= field_depth) return false;
  if (fct != nullptr) {
    // A divisor has no meaning for long doubles; when the report returns,
    // the router goes on with another method.
    error(not_in_this_arithmetic_error, &blank);
    return false;
  }
  if (!enter()) return false;
  DepthLevel level;
  const std::int32_t nv = number_polys;
  std::vector<Flat<long double>> a(static_cast<std::size_t>(m) * static_cast<std::size_t>(m));
  bool negative = false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    auto& e = a[k];
    negative = !read_entry(ar->stash[k], nv, [&](const std::int32_t* x, imptr n) {
      if (n->flote != 0.0L) e.push(x, nv, n->flote);
    }) || negative;
  }
  if (negative && !allnumbs) {
    if (check_laurent) refuse_negative_exponents();
    return false;
  }
  NumberMatrix nm(m);
  if (!nm.ok()) return false;
  lagrange_last = {};
  Flat<long double> out;
  if (fl_det(a, m, nv, the_degree, nm, true, out) != det_status::done) return false;
  std::vector<imptr> coefs;
  for (long double c : out.c) {
    imptr x = nullptr;
    newimag(&x);
    x->flote = c;
    x->lint = 0;
    coefs.push_back(x);
  }
  set_answer(q, write_poly(out.e, coefs, nv));
  return true;
}

}  // namespace tavrin

// The Lagrange-interpolation determinant of a sparse polynomial matrix.
//
// Only the stored entries are read: each one into a flat term list with its
// row and column, and the evaluation-interpolation recursion runs on those
// lists, so every evaluation costs in proportion to the stored entries and
// entries that vanish at a point are dropped at once. Once the entries are
// numbers, the residue matrix goes to a sparse elimination (least fill
// first), or to the dense kernel when it is more than a quarter full.
// Nothing of the caller's matrix is changed, not even for a moment, so every
// exit, errors included, leaves the user's rows as they were.
//
// Over the integers the images modulo word primes are joined by the
// Chinese remaindering of the dense driver; the primes come from tables
// chosen by the size of the matrix, and the numbered-primes form of Det
// fixes their count. A power hint takes the root of a planted odd power at
// each point (an even one is taken of the whole determinant by the router)
// or reads a determinant in powers of the variables; in characteristic 2 with
// every relation X^2 + X the points are 0 and 1; under the stash setting
// the points of the top level go to the output file as statements.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/error_codes.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/mode_guard.h"
#include "core/thresholds.h"
#include "numbers/freelists.h"
#include "numbers/node_handles.h"
#include "toplevel/display.h"
#include "toplevel/output_file.h"
#include "toplevel/state.h"
#include "arrays/sparse_store.h"
#include "matrix/image_tasks.h"
#include "matrix/residue_elimination.h"
#include "matrix/zmatrix.h"
#include "det/lagrange.h"
#include "det/lagrange_impl.h"
#include "det/lagrange_ring.h"
#include "det/method_services.h"
#include "det/sparse_residue_det.h"

namespace tavrin {

namespace lagrange {

namespace {

// The stored entries of an m x m matrix, 0-based coordinates, sorted by
// row and then column, none of them empty.
template <class C>
struct SparseFlat {
  std::int32_t m = 0;
  std::vector<std::int32_t> row, col;
  std::vector<Flat<C>> e;
};

}  // namespace

}  // namespace lagrange

// The min-plus bound on the degree of the determinant, where rows[r] holds
// (column, degree) of the stored entries of row r, sorted by column: rows are
// reduced before columns at each stage, a row or column without entries
// ends the estimate with 2, and the pivot's elimination touches only the
// rows whose first remaining entry lies in the pivot column.
std::int64_t compute_degree_1(std::vector<degree_row> rows, std::int32_t m) {
  constexpr std::int64_t none = std::int64_t{1} << 28;
  bool any = false;
  for (const degree_row& r : rows)
    for (const auto& [c, d] : r) any = any || d > 0;
  if (!any) return 0;
  std::vector<std::int64_t> cdeg(static_cast<std::size_t>(m));
  std::int64_t bound = 0;
  for (std::int32_t i = 0; i < m; ++i) {
    check_interrupt();
    for (std::int32_t r = i; r < m; ++r) {
      degree_row& row = rows[static_cast<std::size_t>(r)];
      row.erase(row.begin(),
                std::find_if(row.begin(), row.end(), [&](const auto& x) { return x.first >= i; }));
      if (row.empty()) return 2;
      std::int64_t least = none;
      for (const auto& x : row) least = std::min(least, x.second);
      for (auto& x : row) x.second -= least;
      bound += least;
    }
    // Columns.
    std::fill(cdeg.begin() + i, cdeg.end(), none);
    for (std::int32_t r = i; r < m; ++r)
      for (const auto& [c, d] : rows[static_cast<std::size_t>(r)])
        cdeg[static_cast<std::size_t>(c)] = std::min(cdeg[static_cast<std::size_t>(c)], d);
    for (std::int32_t c = i; c < m; ++c) {
      if (cdeg[static_cast<std::size_t>(c)] == none) return 2;
      bound += cdeg[static_cast<std::size_t>(c)];
    }
    for (std::int32_t r = i; r < m; ++r)
      for (auto& x : rows[static_cast<std::size_t>(r)])
        x.second -= cdeg[static_cast<std::size_t>(x.first)];
    // Pivot: among the rows with an entry of degree 0 the one of least
    // degree sum, in it the 0 whose column sum is least.
    std::fill(cdeg.begin() + i, cdeg.end(), 0);
    for (std::int32_t r = i; r < m; ++r)
      for (const auto& [c, d] : rows[static_cast<std::size_t>(r)])
        cdeg[static_cast<std::size_t>(c)] += d;
    std::int32_t prow = -1, pcol = -1;
    std::int64_t best = 0;
    for (std::int32_t r = i; r < m; ++r) {
      std::int64_t sum = 0;
      std::int32_t zc = -1;
      for (const auto& [c, d] : rows[static_cast<std::size_t>(r)]) {
        sum += d;
        if (d == 0 &&
            (zc < 0 || cdeg[static_cast<std::size_t>(c)] < cdeg[static_cast<std::size_t>(zc)]))
          zc = c;
      }
      if (zc >= 0 && (prow < 0 || sum < best)) {
        prow = r;
        pcol = zc;
        best = sum;
      }
    }
    if (prow < 0) tavrin_error("row -1 in find_best, sparse_mod_poly_determ", true);
    std::swap(rows[static_cast<std::size_t>(prow)], rows[static_cast<std::size_t>(i)]);
    if (pcol != i) {
      for (std::int32_t r = i; r < m; ++r) {
        degree_row& row = rows[static_cast<std::size_t>(r)];
        for (auto& x : row)
          if (x.first == i)
            x.first = pcol;
          else if (x.first == pcol)
            x.first = i;
        std::sort(row.begin(), row.end());
      }
    }
    const degree_row& piv = rows[static_cast<std::size_t>(i)];
    for (std::int32_t r = i + 1; r < m; ++r) {
      degree_row& row = rows[static_cast<std::size_t>(r)];
      if (row.front().first != i) continue;
      const std::int64_t e = row.front().second;
      degree_row merged;
      std::size_t a = 0;
      for (const auto& [c, d] : piv) {
        while (a < row.size() && row[a].first < c) merged.push_back(row[a++]);
        if (a < row.size() && row[a].first == c)
          merged.emplace_back(c, std::max(row[a++].second, d + e));
        else
          merged.emplace_back(c, d + e);
      }
      while (a < row.size()) merged.push_back(row[a++]);
      row.swap(merged);
    }
  }
  return bound;
}

namespace lagrange {

namespace {

using Row = degree_row;

// ---- The modular recursion on the stored entries ----------------------------------------

// A power hint: the determinant is g^p (p > 1: g is computed) or h(X^|p|)
// in every variable (p < -1: h is computed); c1 undoes the power modulo
// the prime (c1 * |p| = 1 modulo modulus - 1, or modulo (modulus - 1) / 2
// for an even |p|).
struct PowerHint {
  std::int32_t p = -1;
  std::uint32_t c1 = 0;
  std::int32_t abs() const { return p < 0 ? -p : p; }
  bool on() const { return abs() > 1; }
};

// The hint usable modulo q: odd |p| prime to q - 1, or |p| a power of two
// with q = 3 mod 4; p = -1 otherwise.
PowerHint power_modulo(std::int32_t p, std::uint32_t q) {
  PowerHint h;
  const std::int32_t a = p < 0 ? -p : p;
  if (a < 2 || q % 2 == 0) return h;
  std::int64_t e = q - 1;
  if (a % 2 == 0) {
    if ((a & (a - 1)) != 0 || q % 4 != 3) return h;
    e /= 2;
  }
  // c1 := 1 / a modulo e by Euclid.
  std::int64_t s = 0, t = 0;
  if (word_xgcd(e, a % e, &s, &t) != 1) return h;
  h.p = p;
  h.c1 = static_cast<std::uint32_t>(((t % e) + e) % e);
  return h;
}

// A flat residue polynomial as a value (consumed).
quoly residue_value(Flat<std::uint32_t>& f, std::int32_t nv) {
  quoly q = nullptr;
  set_residue_answer(&q, f, nv);
  return q;
}

// Writes point k of deg + 1 to the output file as statements: its image
// co[k] and its Lagrange basis polynomial poly[k] in variable v (the
// determinant is the sum of their products).
template <class R>
void stash_mod_lagrange(const R& ring, Flat<std::uint32_t> image,
                        const std::vector<std::uint32_t>& pts, std::size_t k, std::int32_t nv,
                        std::int32_t v) {
  static const tokentipe no_end = {"", 0};
  const std::size_t n = pts.size();
  // poly[k] = prod_{j != k} (X - a_j) / (a_k - a_j), low coefficient first.
  std::vector<std::uint32_t> b(1, 1);
  std::uint32_t denom = 1;
  for (std::size_t j = 0; j < n; ++j) {
    if (j == k) continue;
    std::vector<std::uint32_t> g(b.size() + 1, 0);
    for (std::size_t t = 0; t < b.size(); ++t) {
      g[t + 1] = ring.add(g[t + 1], b[t]);
      g[t] = ring.sub(g[t], ring.mul(b[t], pts[j]));
    }
    b.swap(g);
    denom = ring.mul(denom, ring.sub(pts[k], pts[j]));
  }
  const std::uint32_t factor = ring.inv(denom);
  Flat<std::uint32_t> basis;
  std::vector<std::int32_t> e(static_cast<std::size_t>(nv), 0);
  for (std::size_t t = b.size(); t-- > 0;) {
    const std::uint32_t c = ring.mul(b[t], factor);
    if (c == 0) continue;
    e[static_cast<std::size_t>(v)] = static_cast<std::int32_t>(t);
    basis.push(e.data(), nv, c);
  }
  quoly value = residue_value(image, nv), p = residue_value(basis, nv);
  std::int32_t length = 0;
  if (k == 0) std::fprintf(outpuf, "Array co[%d]; \n \n", static_cast<int>(n));
  std::fprintf(outpuf, "co[%d] := ", static_cast<int>(addresser + static_cast<std::int32_t>(k)));
  quoly_display(outpuf, value, &length, &no_end, polynames, {});
  std::fprintf(outpuf, "; \n \n");
  if (k == 0) std::fprintf(outpuf, "Array poly[%d]; \n \n", static_cast<int>(n));
  std::fprintf(outpuf, "poly[%d] := ", static_cast<int>(addresser + static_cast<std::int32_t>(k)));
  quoly_display(outpuf, p, &length, &no_end, polynames, {});
  std::fprintf(outpuf, "; \n \n");
  check_output_file();
  free_quoly(&value);
  free_quoly(&p);
}

template <bool char2>
class SparseModDet {
 public:
  // bounds (proven route): the degree bounds of the determinant in each
  // variable, taken for every evaluated matrix (evaluation raises no
  // degree); no degree is taken from images, and the points of a count
  // are always the same, their basis computed once.
  SparseModDet(std::int32_t m, std::int32_t nv, PowerHint power, bool two_points,
               const std::vector<std::int64_t>* bounds = nullptr)
      : SparseModDet(static_cast<std::uint32_t>(modulus), m, nv, power, two_points, bounds,
                     Walk{}) {}
  // Modulo the prime p, walking w (pure: inside a task, reading no global).
  SparseModDet(std::uint32_t p, std::int32_t m, std::int32_t nv, PowerHint power, bool two_points,
               const std::vector<std::int64_t>* bounds, Walk w)
      : ring_{{p}},
        m_(m),
        nv_(nv),
        power_(power),
        two_points_(two_points),
        proven_(bounds != nullptr),
        bounds_(bounds),
        walk_(w),
        kernel_(m) {}
  SparseModDet(const SparseModDet&) = delete;
  SparseModDet& operator=(const SparseModDet&) = delete;

  Walk& walk() { return walk_; }

  // One level of the recursion on a: its points drawn when it is made,
  // each point's image a task (run), the images then taken in the order of
  // the points and interpolated (finish). Where the first two images bound
  // the degree of the rest, those two run first (a phase of their own).
  class Level {
   public:
    Level(SparseModDet& d, const SparseFlat<std::uint32_t>& a, std::int64_t the_degree,
          std::int32_t degree_var, bool top, std::int64_t the_degree2)
        : d_(d), a_(a), top_(top), origin_(static_cast<std::size_t>(std::max(d.nv_, 1)), 0) {
      v_ = shallowest(a.e, d.nv_);
      if (v_ < 0) {
        d.number_det(a, top, origin_, direct_);
        status_ = det_status::done;
        return;
      }
      const std::int64_t deg = d.degree_bound(a, v_, the_degree, degree_var);
      // An even power in X^|p|: the points are |p|-th powers of points below
      // modulus / 2, so their values there are all distinct.
      const bool even_neg = d.power_.p < -1 && d.power_.abs() % 2 == 0;
      const std::int64_t q = d.ring_.f.p;
      const std::int64_t width = d.two_points_ ? 1 : (even_neg ? (q - 1) / 2 : q) / (deg + 1);
      if (width < 2 && !d.two_points_) {
        status_ = too_few_points(d.walk_, deg, char2, true);
        return;
      }
      if (top) {
        ++dumpitt_level;
        if (verbose) {
          dumpitt(d.two_points_ ? "sparse LaGrange mod 2 interpolation, side "
                                : "sparse LaGrange interpolation, side ",
                  d.m_, true, true, true);
          std::printf(" estimated degree is %d\n", static_cast<int>(deg));
        }
        close_.emplace(true, d.m_);
      }
      const auto n = static_cast<std::size_t>(deg) + 1;
      pts_.resize(n);
      values_.resize(n);
      d.choose_points(width, even_neg, pts_, values_);
      pl_ = make_plan(a.e, d.nv_, v_);
      images_.resize(n);
      status_of_.assign(n, det_status::done);
      tallies_.resize(n);
      if (!pl_.numbers_after && !d.proven_) next_ = d.shallowest_after(a, v_);
      next_var_ = next_;
      inner_ = top && the_degree2 > 0 ? the_degree2 : -1;
      // The points of the top level's inner variable go to the output file
      // as statements instead of into the answer: one after another.
      stash_ = top && !pl_.numbers_after && lagrange_stash != 0 && verbose && windy;
      if (stash_ && (output_file_name.empty() || outpuf == nullptr))
        abandon(no_output_file_open_error, &blank);
      pooled_ = pl_.numbers_after && !char2;
      const double side = d.m_, stored = static_cast<double>(a.e.size());
      steps_ = pl_.numbers_after && d.use_dense_size(a.e.size()) ? side * side * side / 3
                                                                 : stored * side;
      if (!pl_.numbers_after)
        for (std::int32_t k = v_ + 1; k < d.nv_; ++k) steps_ *= static_cast<double>(n);
      if (pooled_) {
        dense_ = d.use_dense_size(a.e.size());
        if (!dense_ && !d.program_.matches(a.row, a.col)) d.program_.build(d.m_, a.row, a.col);
      }
      // The first two images bound the next variable's degree in the rest.
      first_phase_ = next_ >= 0 && inner_ == -1 && n > 2 ? 2 : n;
    }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    // The tasks of the first phase, then (after settle_first) of the rest.
    std::size_t tasks() const {
      if (status_ || stash_ || (pl_.numbers_after && !pooled_)) return 0;
      return first_phase_;
    }
    double steps() const { return steps_; }
    std::size_t second_tasks() const { return tasks() == 0 ? 0 : pts_.size() - first_phase_; }

    void run(std::size_t i) {
      check_interrupt();
      if (pl_.numbers_after) {
        dets_or_image(i);
        return;
      }
      if (d_.walk_.pure) {
        // Inside a task the levels below run on this thread, on the same
        // driver (its elimination programs kept from point to point).
        evaluate(d_.ring_, a_.e, pl_, d_.nv_, values_[i], powers_, scratch_, evaluated_);
        keep_evaluated(a_, evaluated_, at_);
        status_of_[i] = d_.det(at_, inner_, next_var_, false, images_[i]);
        return;
      }
      SparseModDet child(d_.ring_.f.p, d_.m_, d_.nv_, d_.power_, d_.two_points_, d_.bounds_,
                         d_.walk_.child(values_[i], i));
      std::vector<Flat<std::uint32_t>> evaluated;
      std::vector<std::uint32_t> powers, scratch;
      SparseFlat<std::uint32_t> at;
      evaluate(d_.ring_, a_.e, pl_, d_.nv_, values_[i], powers, scratch, evaluated);
      keep_evaluated(a_, evaluated, at);
      Level below(child, at, inner_, next_var_, false, -1);
      below.first_phase();
      below.second_phase();
      status_of_[i] = below.finish(images_[i]);
      tallies_[i] = child.walk_.tally;
    }

    // The tasks of the first phase: on the pool, or inside a task one after
    // another up to the first that declines.
    void first_phase() {
      if (!d_.walk_.pure) {
        run_images(tasks(), steps(), [&](std::size_t k) { run(k); });
        return;
      }
      for (std::size_t i = 0; i < tasks(); ++i) {
        run(i);
        if (status_of_[i] != det_status::done) return;
      }
    }

    // After the first phase: the degree of the first two images in the next
    // variable, when they agree and exceed 2, bounds (plus one) the rest;
    // then the rest run.
    void second_phase() {
      if (second_tasks() == 0) return;
      bool ok = true;
      for (std::size_t i = 0; i < first_phase_; ++i) ok = ok && status_of_[i] == det_status::done;
      if (ok && first_phase_ == 2) {
        std::int64_t d0 = 0, d1 = 0;
        for (std::size_t t = 0; t < images_[0].c.size(); ++t)
          d0 = std::max<std::int64_t>(d0, images_[0].exp(t)[next_]);
        for (std::size_t t = 0; t < images_[1].c.size(); ++t)
          d1 = std::max<std::int64_t>(d1, images_[1].exp(t)[next_]);
        if (d1 == d0 && d1 > 2) inner_ = d1 + 1;
      }
      if (!ok) return;  // the level ends at the image that declined
      next_ = -1;
      if (!d_.walk_.pure) {
        run_images(second_tasks(), steps_, [&](std::size_t k) { run(first_phase_ + k); });
        return;
      }
      for (std::size_t i = first_phase_; i < pts_.size(); ++i) {
        run(i);
        if (status_of_[i] != det_status::done) return;
      }
    }

    // The images taken in the order of the points (the progress line of
    // each, its tally; the first that declined ends the level), or made one
    // after another here.
    det_status take() {
      if (status_) return *status_;
      if (stash_ || (pl_.numbers_after && !pooled_)) return serial_points();
      for (std::size_t i = 0; i < pts_.size(); ++i) {
        if (top_ && verbose && (!pl_.numbers_after || i % 10 == 0))
          dumpitt(" ", static_cast<std::int32_t>(i), false, false, true);
        d_.walk_.absorb(tallies_[i]);
        if (status_of_[i] != det_status::done) return status_of_[i];
      }
      return det_status::done;
    }
    // After a take that gave done: out := the determinant. basis: the
    // proven route's basis of this count of points, computed here when
    // empty.
    void interpolate_into(Flat<std::uint32_t>& out, std::vector<std::uint32_t>& basis) {
      out.clear();
      if (status_) {
        std::swap(out, direct_);
        return;
      }
      const auto n = pts_.size();
      if (d_.proven_) {
        if (basis.empty()) basis = lagrange_basis(d_.ring_, pts_);
        interpolate_on(d_.ring_, basis, n, images_, d_.nv_, v_, out);
      } else {
        interpolate(d_.ring_, pts_, images_, d_.nv_, v_, out);
      }
    }
    det_status finish(Flat<std::uint32_t>& out) {
      out.clear();
      const det_status s = take();
      if (s != det_status::done) return s;
      std::vector<std::uint32_t> none;
      interpolate_into(out, status_ || !d_.proven_ ? none : d_.bases_[pts_.size()]);
      close_.reset();
      return s;
    }

   private:
    // The last variable at point i, a task (modulo a prime outside
    // characteristic 2: the determinant of the dense rows by
    // prime_residue_determ, or the recorded elimination).
    void dets_or_image(std::size_t i) {
      const auto m = static_cast<std::size_t>(d_.m_);
      // Inside a task the scratch is the level's, else the task's own.
      std::vector<std::uint32_t> own_powers, own_vals, own_work;
      const bool pure = d_.walk_.pure;
      std::vector<std::uint32_t>& powers = pure ? powers_ : own_powers;
      std::vector<std::uint32_t>& vals = pure ? scratch_ : own_vals;
      std::vector<std::uint32_t>& work = pure ? work_ : own_work;
      powers.assign(static_cast<std::size_t>(pl_.max_power) + 1, 1);
      vals.resize(a_.e.size());
      for (std::size_t k = 1; k < powers.size(); ++k)
        powers[k] = d_.ring_.mul(powers[k - 1], values_[i]);
      for (std::size_t e = 0; e < a_.e.size(); ++e) {
        const std::size_t t0 = pl_.term_start[e], t1 = pl_.term_start[e + 1];
        vals[e] =
            entry_at_point(d_.ring_, a_.e[e].c.data(), pl_.power.data() + t0, t1 - t0, powers);
      }
      std::uint32_t det = 0;
      if (dense_) {
        std::vector<std::uint32_t> cells(m * m, 0);
        for (std::size_t e = 0; e < a_.e.size(); ++e)
          cells[static_cast<std::size_t>(a_.row[e]) * m + static_cast<std::size_t>(a_.col[e])] =
              vals[e];
        det = prime_residue_determ(cells.data(), d_.m_, d_.ring_.f.p);
      } else if (!d_.program_.run(d_.ring_, vals, work, &det)) {
        SparseResidueDet<char2> kernel(d_.m_);
        for (std::size_t e = 0; e < a_.e.size(); ++e)
          if (vals[e] != 0) kernel.row(a_.row[e]).emplace_back(a_.col[e], vals[e]);
        det = kernel.det(d_.ring_);
      }
      if (d_.power_.p > 1) det = d_.pow(det, d_.power_.c1);
      tallies_[i].points = 1;
      if (det != 0) images_[i].push(origin_.data(), d_.nv_, det);
    }
    // The points one after another on this thread: the stash, and the last
    // variable in characteristic 2.
    det_status serial_points() {
      std::vector<std::uint32_t> powers, scratch;
      SparseFlat<std::uint32_t> at;
      std::vector<Flat<std::uint32_t>> evaluated;
      std::int64_t first = -1;
      for (std::size_t i = 0; i < pts_.size(); ++i) {
        check_interrupt();
        if (top_ && verbose && (!pl_.numbers_after || i % 10 == 0))
          dumpitt(" ", static_cast<std::int32_t>(i), false, false, true);
        if (pl_.numbers_after) {
          d_.last_variable_image(a_, pl_, values_[i], origin_, powers, images_[i]);
          continue;
        }
        evaluate(d_.ring_, a_.e, pl_, d_.nv_, values_[i], powers, scratch, evaluated);
        keep_evaluated(a_, evaluated, at);
        const det_status s = d_.det(at, inner_, next_var_, false, images_[i]);
        if (s != det_status::done) return s;
        if (next_ >= 0 && inner_ == -1) {
          std::int64_t dg = 0;
          for (std::size_t t = 0; t < images_[i].c.size(); ++t)
            dg = std::max<std::int64_t>(dg, images_[i].exp(t)[next_]);
          if (i == 0) {
            first = dg;
          } else {
            next_ = -1;
            if (dg == first && dg > 2) inner_ = dg + 1;
          }
        }
        if (stash_) {
          stash_mod_lagrange(d_.ring_, images_[i], pts_, i, d_.nv_, v_);
          images_[i].clear();
        }
      }
      return det_status::done;
    }

    SparseModDet& d_;
    const SparseFlat<std::uint32_t>& a_;
    bool top_;
    std::vector<std::int32_t> origin_;
    std::int32_t v_ = -1;
    std::optional<det_status> status_;  // decided when made: no tasks
    Flat<std::uint32_t> direct_;
    std::optional<ProgressLevel> close_;
    std::vector<std::uint32_t> pts_, values_;
    Plan pl_;
    std::vector<Flat<std::uint32_t>> images_;
    std::vector<det_status> status_of_;
    std::vector<ImageTally> tallies_;
    std::int32_t next_ = -1, next_var_ = -1;
    std::int64_t inner_ = -1;
    bool stash_ = false, pooled_ = false, dense_ = false;
    std::size_t first_phase_ = 0;
    double steps_ = 0;
    // Scratch of the points inside a task.
    std::vector<std::uint32_t> powers_, scratch_, work_;
    std::vector<Flat<std::uint32_t>> evaluated_;
    SparseFlat<std::uint32_t> at_;
  };

  // out := det(a) modulo the prime; the_degree >= 0 replaces the bound of
  // the variable degree_var (-1: of the top variable), the_degree2 > 0 that
  // of the next variable in the evaluated matrices. Without the_degree2 the
  // first two images' degree in the next variable, when they agree and
  // exceed 2, bounds (plus one) the rest.
  det_status det(const SparseFlat<std::uint32_t>& a, std::int64_t the_degree,
                 std::int32_t degree_var, bool top, Flat<std::uint32_t>& out,
                 std::int64_t the_degree2 = -1) {
    Level level(*this, a, the_degree, degree_var, top, the_degree2);
    level.first_phase();
    level.second_phase();
    const det_status s = level.finish(out);
    if (top) walk_.settle();
    return s;
  }

 private:
  // out := the determinant of a, whose entries are numbers.
  void number_det(const SparseFlat<std::uint32_t>& a, bool top,
                  const std::vector<std::int32_t>& origin, Flat<std::uint32_t>& out) {
    kernel_.clear();
    for (std::size_t k = 0; k < a.e.size(); ++k)
      kernel_.row(a.row[k]).emplace_back(a.col[k], a.e[k].c[0]);
    ++walk_.tally.points;
    std::uint32_t d = residue_det(a.e.size());
    // Below the top the power is that of every image.
    if (!top && power_.p > 1) d = pow(d, power_.c1);
    if (d != 0) out.push(origin.data(), nv_, d);
  }
  // The bound (at least 1) on the determinant's degree in v: the_degree
  // when it is given for v.
  std::int64_t degree_bound(const SparseFlat<std::uint32_t>& a, std::int32_t v,
                            std::int64_t the_degree, std::int32_t degree_var) const {
    // Characteristic 2 with every relation X^2 + X: the determinant modulo
    // the relations from the points 0 and 1 of each variable.
    std::int64_t deg = two_points_                                              ? 1
                       : the_degree >= 0 && (degree_var < 0 || degree_var == v) ? the_degree
                       : proven_ ? (*bounds_)[static_cast<std::size_t>(v)]
                                 : bound(a, v) / (power_.on() ? power_.abs() : 1);
    if (deg == 0) deg = 1;
    return deg;
  }
  // pts := the points, width apart (0 and 1 for two points; at random in
  // each stretch unless proven), and values := where the variable is taken
  // at each.
  void choose_points(std::int64_t width, bool even_neg, std::vector<std::uint32_t>& pts,
                     std::vector<std::uint32_t>& values) {
    for (std::size_t k = 0; k < pts.size(); ++k) {
      pts[k] = two_points_ ? static_cast<std::uint32_t>(k)
               : proven_
                   ? static_cast<std::uint32_t>(std::int64_t(k) * width + width / 2)
                   : static_cast<std::uint32_t>(std::int64_t(k) * width +
                                                walk_.draw(static_cast<std::uint64_t>(width)));
      if (even_neg) pts[k] = pow(pts[k], static_cast<std::uint32_t>(power_.abs()));
      // In X^|p|: the determinant at a^c1 is h at a.
      values[k] = power_.p < -1 ? pow(pts[k], power_.c1) : pts[k];
      if (even_neg && values[k] > (ring_.f.p - 1) / 2) values[k] = ring_.f.p - values[k];
    }
  }
  // image := the determinant of a with its last variable at value: the
  // values go straight into the residue rows.
  void last_variable_image(const SparseFlat<std::uint32_t>& a, const Plan& pl, std::uint32_t value,
                           const std::vector<std::int32_t>& origin,
                           std::vector<std::uint32_t>& powers, Flat<std::uint32_t>& image) {
    powers.assign(static_cast<std::size_t>(pl.max_power) + 1, 1);
    for (std::size_t k = 1; k < powers.size(); ++k) powers[k] = ring_.mul(powers[k - 1], value);
    const bool dense = !walk_.pure && use_dense(a.e.size());
    if (dense) {
      cells_.assign(static_cast<std::size_t>(m_) * static_cast<std::size_t>(m_), 0);
    } else {
      if (!program_.matches(a.row, a.col)) program_.build(m_, a.row, a.col);
      vals_.resize(a.e.size());
    }
    for (std::size_t e = 0; e < a.e.size(); ++e) {
      const std::size_t t0 = pl.term_start[e], t1 = pl.term_start[e + 1];
      const std::uint32_t s =
          entry_at_point(ring_, a.e[e].c.data(), pl.power.data() + t0, t1 - t0, powers);
      if (dense)
        cells_[static_cast<std::size_t>(a.col[e]) * static_cast<std::size_t>(m_) +
               static_cast<std::size_t>(a.row[e])] = s;
      else
        vals_[e] = s;
    }
    ++walk_.tally.points;
    std::uint32_t d = 0;
    if (dense) {
      d = dense_->mod_det(cells_);
    } else if (!program_.run(ring_, vals_, work_, &d)) {
      // A pivot of the recorded order is 0 here: the elimination that
      // chooses its pivots by value.
      kernel_.clear();
      for (std::size_t e = 0; e < a.e.size(); ++e)
        if (vals_[e] != 0) kernel_.row(a.row[e]).emplace_back(a.col[e], vals_[e]);
      d = kernel_.det(ring_);
    }
    if (power_.p > 1) d = pow(d, power_.c1);
    if (d != 0) image.push(origin.data(), nv_, d);
  }
  // at := the entries of a evaluated at a point (evaluated, taken), those
  // that vanished left out.
  static void keep_evaluated(const SparseFlat<std::uint32_t>& a,
                             std::vector<Flat<std::uint32_t>>& evaluated,
                             SparseFlat<std::uint32_t>& at) {
    at.m = a.m;
    at.row.clear();
    at.col.clear();
    at.e.resize(evaluated.size());
    std::size_t kept = 0;
    for (std::size_t e = 0; e < evaluated.size(); ++e) {
      if (evaluated[e].c.empty()) continue;
      at.row.push_back(a.row[e]);
      at.col.push_back(a.col[e]);
      std::swap(at.e[kept++], evaluated[e]);
    }
    at.e.resize(kept);
  }
  std::uint32_t pow(std::uint32_t b, std::uint32_t e) const { return ring_.f.kit.pow(b, e); }
  // A matrix more than a quarter full goes to the dense kernel (when a
  // work array is free for it and it fits one) instead of sparse elimination.
  bool use_dense_size(std::size_t stored) const {
    const auto m = static_cast<std::size_t>(m_);
    return stored * 4 > m * m && m >= 8 && m * m <= static_cast<std::size_t>(workarray_cells);
  }
  bool use_dense(std::size_t stored) {
    if (!use_dense_size(stored)) return false;
    if (!dense_) dense_.emplace(m_);
    return dense_->ok();
  }
  // The determinant of the residue rows in kernel_: outside characteristic 2
  // by prime_residue_determ, modulo ring_'s prime whatever the modulus (the
  // proven route makes its images unguarded); in a task in characteristic 2
  // by the sparse elimination.
  std::uint32_t residue_det(std::size_t stored) {
    const auto m = static_cast<std::size_t>(m_);
    if constexpr (!char2) {
      if (use_dense_size(stored)) {
        cells_.assign(m * m, 0);
        for (std::int32_t r = 0; r < m_; ++r) {
          for (const auto& [c, v] : kernel_.row(r))
            cells_[static_cast<std::size_t>(r) * m + static_cast<std::size_t>(c)] = v;
          kernel_.row(r).clear();
        }
        return prime_residue_determ(cells_.data(), m_, ring_.f.p);
      }
    }
    if (walk_.pure) return kernel_.det(ring_);
    if (!use_dense(stored)) return kernel_.det(ring_);
    cells_.assign(m * m, 0);
    for (std::int32_t r = 0; r < m_; ++r) {
      for (const auto& [c, v] : kernel_.row(r))
        cells_[static_cast<std::size_t>(c) * m + static_cast<std::size_t>(r)] = v;
      kernel_.row(r).clear();
    }
    return dense_->mod_det(cells_);
  }
  std::int64_t bound(const SparseFlat<std::uint32_t>& a, std::int32_t v) const {
    std::vector<Row> rows(static_cast<std::size_t>(m_));
    for (std::size_t k = 0; k < a.e.size(); ++k) {
      std::int64_t d = 0;
      for (std::size_t t = 0; t < a.e[k].c.size(); ++t)
        d = std::max<std::int64_t>(d, a.e[k].exp(t)[v]);
      rows[static_cast<std::size_t>(a.row[k])].emplace_back(a.col[k], d);
    }
    return compute_degree_1(std::move(rows), m_);
  }
  // The shallowest variable below v present in a.
  std::int32_t shallowest_after(const SparseFlat<std::uint32_t>& a, std::int32_t v) const {
    std::int32_t best = nv_;
    for (const auto& e : a.e)
      for (std::size_t t = 0; t < e.c.size(); ++t)
        for (std::int32_t k = v + 1; k < best; ++k)
          if (e.exp(t)[k] != 0) {
            best = k;
            break;
          }
    return best == nv_ ? -1 : best;
  }

  ModRing<char2> ring_;
  std::int32_t m_, nv_;
  PowerHint power_;
  bool two_points_;
  bool proven_;
  const std::vector<std::int64_t>* bounds_;
  Walk walk_;
  std::map<std::size_t, std::vector<std::uint32_t>> bases_;  // by point count (proven route)
  SparseResidueDet<char2> kernel_;
  EliminationProgram<char2> program_;
  std::vector<std::uint32_t> vals_, work_;
  std::optional<NumberMatrix> dense_;
  std::vector<std::uint32_t> cells_;
};

// The entries of a modulo p: each coefficient index read in coefs and
// reduced, the entries that vanish left out.
SparseFlat<std::uint32_t> reduced(const SparseFlat<std::size_t>& a, const std::vector<ZInt>& coefs,
                                  std::int32_t nv, std::uint32_t p) {
  SparseFlat<std::uint32_t> r;
  r.m = a.m;
  for (std::size_t k = 0; k < a.e.size(); ++k) {
    Flat<std::uint32_t> f;
    for (std::size_t t = 0; t < a.e[k].c.size(); ++t) {
      const std::uint32_t v = coefs[a.e[k].c[t]].mod_word(p);
      if (v != 0) f.push(a.e[k].exp(t), nv, v);
    }
    if (f.c.empty()) continue;
    r.row.push_back(a.row[k]);
    r.col.push_back(a.col[k]);
    r.e.push_back(std::move(f));
  }
  return r;
}

// The image modulo a word prime of an integer matrix (proven route),
// split at its top level.
class SparseSplit final : public SplitImage {
 public:
  SparseSplit(const SparseFlat<std::size_t>& a, const std::vector<ZInt>& coefs, std::int32_t nv,
              std::int32_t top, const std::vector<std::int64_t>& bounds, std::uint32_t p)
      : r_(reduced(a, coefs, nv, p)),
        det_(p, a.m, nv, PowerHint{}, false, &bounds, Walk{}),
        level_(det_, r_, -1, top, true, -1) {}
  std::size_t tasks() const override { return level_.tasks(); }
  double steps() const override { return level_.steps(); }
  void run(std::size_t i) override { level_.run(i); }
  det_status take(std::int64_t* points) override {
    level_.second_phase();
    const det_status s = level_.take();
    *points = det_.walk().tally.points;
    det_.walk().tally.points = 0;
    det_.walk().settle();
    return s;
  }
  void interpolate(Flat<std::uint32_t>& img) override {
    std::vector<std::uint32_t> basis;
    level_.interpolate_into(img, basis);
  }

 private:
  SparseFlat<std::uint32_t> r_;
  SparseModDet<false> det_;
  SparseModDet<false>::Level level_;
};

// the_degree bounds the variable degree_var (-1: the top one); bounds: as
// for SparseModDet.
det_status sparse_mod_det(const SparseFlat<std::uint32_t>& a, std::int32_t nv,
                          std::int64_t the_degree, std::int64_t the_degree2, PowerHint power,
                          Flat<std::uint32_t>& out, bool two_points = false,
                          std::int32_t degree_var = -1,
                          const std::vector<std::int64_t>* bounds = nullptr) {
  if (finf) {
    SparseModDet<true> d(a.m, nv, PowerHint{}, two_points, bounds);
    return d.det(a, the_degree, degree_var, true, out, the_degree2);
  }
  SparseModDet<false> d(a.m, nv, power, two_points, bounds);
  // The bounds given are those of the determinant, not of its root.
  if (power.on() && the_degree2 > 0)
    the_degree2 = std::max<std::int64_t>(the_degree2 / power.abs(), 1);
  return d.det(a, the_degree, degree_var, true, out, the_degree2);
}

// ---- Reading the matrix ----------------------------------------------------------------

// The entries of one row: (column from 0, value) in column order.
using SortedRow = std::vector<std::pair<std::int32_t, quoly>>;

// Calls visit(r, cells) for each of the first m rows of the sparse matrix
// sp (r from 0), cells its entries of columns 1..m; stops with false at the
// first call that returns false.
template <class Visit>
bool for_each_sorted_row(sparseptr sp, std::int32_t m, Visit&& visit) {
  std::int32_t r = 0;
  SortedRow cells;
  for (sparseptr fr = sp; fr != nullptr && r < m; fr = fr->next) {
    for (int s = 0; s < sparse_frame_rows && r < m; ++s, ++r) {
      cells.clear();
      for (colm_ptr e = fr->indx[s]; e != nullptr; e = e->next)
        if (e->coord >= 1 && e->coord <= m) cells.emplace_back(e->coord - 1, e->val);
      std::sort(cells.begin(), cells.end(),
                [](const auto& x, const auto& y) { return x.first < y.first; });
      if (!visit(r, cells)) return false;
    }
  }
  return true;
}

// Reads the stored entries; put(exponents, leaf) returns false for a zero
// leaf. false: a negative exponent.
template <class C, class Put>
bool read_sparse(sparseptr sp, std::int32_t m, std::int32_t nv, SparseFlat<C>& out, Put&& put) {
  out.m = m;
  bool negative = false;
  for_each_sorted_row(sp, m, [&](std::int32_t r, const SortedRow& row) {
    for (const auto& [c, q] : row) {
      Flat<C> f;
      negative = !read_entry(q, nv, [&](const std::int32_t* x, imptr n) {
        C v{};
        if (put(n, v)) f.push(x, nv, v);
      }) || negative;
      if (f.c.empty()) continue;
      out.row.push_back(r);
      out.col.push_back(c);
      out.e.push_back(std::move(f));
    }
    return true;
  });
  return !negative;
}

std::int32_t top_variable(const std::vector<Flat<std::size_t>>& a, std::int32_t nv) {
  return shallowest(a, nv);
}

// The primes by the size of the matrix: below 50 rows `prime` from
// 6 + r mod 4, below 200 `big_prime` from 1, else `lrgpme` from 1; then the
// tables in turn (`prime`, `med_prime`, `big_prime`, `lrgpme`), each from
// 1 + r mod 5, with a random skip of r mod 3 at every multiple of 10.
// With a power hint only the primes where it can be undone are taken.
struct SparsePrimes final : ZPrimes {
  enum table { small = 0, med = 1, big = 2, large = 3 };
  table t;
  std::int32_t i;
  std::int32_t power;
  bool exhausted = false;
  SparsePrimes(std::int32_t m, std::int32_t the_power) : power(the_power) {
    if (m < 50) {
      t = small;
      i = 6 + lagrange_random() % 4;
    } else {
      t = m < 200 ? big : large;
      i = 1;
    }
    while (!usable() && step()) {
    }
    if (exhausted) i = 1;
  }
  bool usable() const { return std::abs(power) < 2 || power_modulo(power, current()).on(); }
  bool advance() override {
    while (step())
      if (usable()) return true;
    i = 1;
    return false;
  }
  std::uint32_t current() const override {
    switch (t) {
      case small:
        if (i > 5) need_data_file(data_file::pprods);
        return static_cast<std::uint32_t>(prime[i]->head->value);
      case med:
        need_data_file(data_file::primelist);
        return static_cast<std::uint32_t>(med_prime[i]);
      case big: need_data_file(data_file::bprimes); return static_cast<std::uint32_t>(big_prime[i]);
      default: need_data_file(data_file::lrgpmes); return static_cast<std::uint32_t>(lrgpme[i]);
    }
  }
  bool step() {
    ++i;
    if (i % 10 == 0) i += lagrange_random() % 3;
    static constexpr std::int32_t ends[] = {605, 2467, 1517};
    if (t != large && i >= ends[t]) {
      t = static_cast<table>(t + 1);
      i = 1 + lagrange_random() % 5;
    }
    exhausted = t == large && i > 2000;
    return !exhausted;
  }
};

// The integer determinant of the entries (coefficients indexes into coefs).
// proven_bits >= 0: the proven route (its primes, a bound on the
// coefficients; no power, no degrees given).
bool sparse_z_det(const SparseFlat<std::size_t>& a, const std::vector<ZInt>& coefs,
                  std::int32_t this_deg, std::int32_t this_deg2, std::int32_t the_power,
                  std::int32_t numprimes, ZResult& det, double proven_bits = -1) {
  const std::int32_t nv = number_polys;
  const bool proven = proven_bits >= 0;
  SparsePrimes table_primes(a.m, the_power);
  ProvenPrimes largest;
  ZPrimes& primes = proven ? static_cast<ZPrimes&>(largest) : table_primes;
  if (!proven && table_primes.exhausted) return false;
  // A bound is that of the integer matrix's top variable, even where an
  // image loses it.
  const std::int32_t top = top_variable(a.e, nv);
  // The proven route bounds every variable once, on the integer matrix: the
  // largest degree along a permutation (up to side 300; the max-plus
  // estimate above it).
  std::vector<std::int64_t> bounds;
  if (proven)
    for (std::int32_t v = 0; v < nv; ++v) {
      std::vector<Row> rows(static_cast<std::size_t>(a.m));
      for (std::size_t k = 0; k < a.e.size(); ++k) {
        std::int64_t d = 0;
        for (std::size_t t = 0; t < a.e[k].c.size(); ++t)
          d = std::max<std::int64_t>(d, a.e[k].exp(t)[v]);
        rows[static_cast<std::size_t>(a.row[k])].emplace_back(a.col[k], d);
      }
      if (a.m > 300) {
        bounds.push_back(compute_degree_1(std::move(rows), a.m));
        continue;
      }
      const auto n = static_cast<std::size_t>(a.m);
      std::vector<std::int64_t> D(n * n, lagrange_zero_entry);
      for (std::size_t r = 0; r < n; ++r)
        for (const auto& [c, d] : rows[r]) D[r * n + static_cast<std::size_t>(c)] = d;
      bounds.push_back(max_assignment(D, a.m));
    }
  const ZImage image = [&](std::int32_t deg, Flat<std::uint32_t>& img) {
    const auto p = static_cast<std::uint32_t>(modulus);
    const SparseFlat<std::uint32_t> r = reduced(a, coefs, nv, p);
    return sparse_mod_det(r, nv, deg, this_deg2, power_modulo(the_power, p), img, false, top,
                          proven ? &bounds : nullptr);
  };
  const ZBanners banners{numprimes > 0 ? "sparse S LaGrange interpolation over Z, rows "
                                       : "sparse LaGrange interpolation over Z, rows ",
                         "Modular Determinant method, sparse. Now in modular mode, modulus "};
  const ZSplit split{[&](std::uint32_t p) -> std::unique_ptr<SplitImage> {
    return std::make_unique<SparseSplit>(a, coefs, nv, top, bounds, p);
  }};
  return z_crt(primes, image, banners, a.m, nv, top, this_deg, numprimes, det, proven_bits,
               proven ? &split : nullptr);
}

// The modulus is too small for the degree: the residues taken as integers,
// the integer driver, the answer reduced again.
bool use_sparse_rat_poly_det(const SparseFlat<std::uint32_t>& a, quolyptr q) {
  const std::int32_t nv = number_polys;
  std::vector<ZInt> coefs;
  SparseFlat<std::size_t> z;
  z.m = a.m;
  z.row = a.row;
  z.col = a.col;
  for (const auto& e : a.e) {
    Flat<std::size_t> f;
    for (std::size_t t = 0; t < e.c.size(); ++t) {
      const ZInt c(e.c[t]);
      f.push(e.exp(t), nv, coefs.size());
      coefs.push_back(c);
    }
    z.e.push_back(std::move(f));
  }
  ZResult det;
  if (!sparse_z_det(z, coefs, -1, -1, -1, 0, det)) return false;
  const auto p = static_cast<std::uint32_t>(modulus);
  Flat<std::uint32_t> out;
  for (std::size_t t = 0; t < det.size(); ++t) {
    const std::uint32_t r = det.coefs[t].mod_word(p);
    if (r != 0) out.push(det.exp(t), nv, r);
  }
  free_quoly(q);
  *q = residue_value(out, nv);
  return true;
}

// The relation of the variable at depth d: none, X^2 + X, or another.
enum class relation { none, x2_plus_x, other };
relation relation_of(std::int16_t d) {
  // A coefficient 1 (through pad terms).
  auto one = [](poly c) {
    while (!c->numb && c->exp == 0 && c->next == nullptr) c = c->pcoef;
    return c->numb && c->next == nullptr && c->ncoef->lint == 1;
  };
  for (polypt q = polynames; q != nullptr; q = q->next) {
    if (q->depth != d) continue;
    if (q->p == nullptr) return relation::none;
    poly p = q->p;
    while (!p->numb && p->exp == 0 && p->next == nullptr && !p->pcoef->numb) p = p->pcoef;
    const bool ok = !p->numb && p->exp == 2 && one(p->pcoef) && p->next != nullptr &&
                    !p->next->numb && p->next->exp == 1 && one(p->next->pcoef) &&
                    p->next->next == nullptr;
    return ok ? relation::x2_plus_x : relation::other;
  }
  return relation::none;
}

}  // namespace

}  // namespace lagrange

using namespace lagrange;

bool sparse_rat_poly_determ(sparseptr spar, std::int32_t m, quolyptr q, poly fct,
                            std::int32_t this_deg, std::int32_t this_deg2, std::int32_t the_power,
                            std::int32_t numprimes) {
  if (field_depth > 0) return false;
  const std::int32_t nv = number_polys;
  std::vector<ZInt> coefs;
  SparseFlat<std::size_t> a;
  const bool ok = read_sparse(spar, m, nv, a, [&](imptr n, std::size_t& v) {
    ZInt c;
    if (!read_zcoef(n, c)) return false;
    v = coefs.size();
    coefs.push_back(std::move(c));
    return true;
  });
  if (!ok) {
    refuse_negative_exponents();
    return false;
  }
  ZResult det;
  // The bound given is that of the determinant, not of its root.
  if (this_deg > 0 && std::abs(the_power) > 1) this_deg /= std::abs(the_power);
  const bool found = sparse_z_det(a, coefs, this_deg, this_deg2, the_power, numprimes, det);
  return z_answer(q, found, det, nv, fct);
}

bool sparse_rat_poly_interpolated(sparseptr spar, std::int32_t m, quolyptr q) {
  if (verbose || lintmode || field_depth > 0 || m < 1 || m > 65535 ||
      lagrangedepth + 1 > lagrangecut || !ProvenPrimes::ready())
    return false;
  const DepthLevel level;
  const std::int32_t nv = number_polys;
  ZRows rows(m, nv);
  SparseFlat<std::size_t> a;
  a.m = m;
  const bool ok = for_each_sorted_row(spar, m, [&](std::int32_t r, const SortedRow& cells) {
    return rows.read_row(r, cells, [&](std::int32_t c, Flat<std::size_t>&& f) {
      a.row.push_back(r);
      a.col.push_back(c);
      a.e.push_back(std::move(f));
    });
  });
  if (!ok) return false;
  ZResult det;
  if (!sparse_z_det(a, rows.coefs, -1, -1, -1, 0, det, rows.bound_bits())) return false;
  nodes::OwnedValue value;
  if (!z_answer(value.cell(), true, det, nv, nullptr)) return false;
  rows.divide_by_multipliers(value.cell());
  free_quoly(q);
  *q = value.release();
  return true;
}

bool sparse_mod_poly_determ(sparseptr spar, std::int32_t m, quolyptr q, poly fct,
                            std::int32_t the_degree, std::int32_t the_degree2,
                            std::int32_t the_power) {
  if (field_depth > 0 || !mod_is_prime) return false;
  const std::int32_t nv = number_polys;
  SparseFlat<std::uint32_t> a;
  const bool ok = read_sparse(spar, m, nv, a, [](imptr n, std::uint32_t& v) {
    v = static_cast<std::uint32_t>(n->lint);
    return v != 0;
  });
  if (!ok) {
    refuse_negative_exponents();
    return false;
  }
  lagrange_last = {};
  Flat<std::uint32_t> out;
  bool two_points = false;
  if (char2_degs1 && (finf || modulus == 2)) {
    // Evaluation at 0 and 1 gives the determinant modulo X^2 + X only.
    // A variable without a relation leaves the general points.
    two_points = true;
    for (const auto& e : a.e)
      for (std::size_t t = 0; t < e.c.size(); ++t)
        for (std::int32_t k = 0; k < nv; ++k) {
          if (e.exp(t)[k] == 0) continue;
          const relation r = relation_of(static_cast<std::int16_t>(k + 1));
          if (r == relation::other) return false;
          two_points = two_points && r == relation::x2_plus_x;
        }
  }
  // A power that cannot be undone modulo this prime is ignored.
  const PowerHint power = power_modulo(the_power, static_cast<std::uint32_t>(modulus));
  if (power.on()) the_degree = the_degree > 0 ? the_degree / power.abs() : -1;
  const det_status s = sparse_mod_det(a, nv, the_degree, the_degree2, power, out, two_points);
  if (s == det_status::declined) return false;
  if (s == det_status::too_small) {
    if (power.on() || !use_sparse_rat_poly_det(a, q)) return false;
  } else {
    free_quoly(q);
    *q = residue_value(out, nv);
  }
  divide_out(q, fct);
  return true;
}

bool sparse_lagrange(sparseptr* spar, quolyptr n, std::int32_t m, poly fct, std::int32_t the_degree,
                     std::int32_t the_degree2, std::int32_t the_power, bool /*really*/,
                     std::int32_t numprimes) {
  if (m > 65535) {
    std::printf("Warning. Too many columns (> 65535) for sparse LaGrange method.\n");
    return false;
  }
  const std::int32_t p = std::abs(the_power);
  if (p > 2 && p % 2 == 0 && (p & (p - 1)) != 0 && !modularmode) {
    if (verbose)
      std::printf("Specified power must be odd or power of 2. LaGrange method abandoned.\n");
    return false;
  }
  // A root or a polynomial in powers taken at each point would be garbage
  // for a determinant that is no such power, and a different one at every
  // call: the interpolation computes the whole determinant, and the router
  // takes the power afterwards, where it can tell the two apart.
  the_power = -1;
  if (flotemode || m < 1) return false;
  if (modularmode)
    return sparse_mod_poly_determ(*spar, m, n, fct, the_degree, the_degree2, the_power);
  if (lintmode) {
    error(word_arithmetic_error, &blank);
    return false;
  }
  return sparse_rat_poly_determ(*spar, m, n, fct, the_degree, the_degree2, the_power, numprimes);
}

}  // namespace tavrin

// The determinant of a sparse matrix of word residues, for the sparse
// interpolation driver (det/sparse_lagrange.cpp): elimination with the
// least fill first (SparseResidueDet), and the same elimination recorded
// once for a pattern of entries and replayed on other values of the same
// pattern (EliminationProgram). Rows hold (column, residue) pairs sorted by
// column; residues are in [0, p) of the ring's own prime.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/interrupts.h"
#include "det/lagrange_ring.h"

namespace tavrin::lagrange {

// 1 / a modulo the ring's prime (its own, not the modulus in force).
template <bool char2>
std::uint32_t residue_inverse(const ModRing<char2>& ring, std::uint32_t a) {
  return ring.inv(a);
}

// The pivot of least (row length - 1) * (column count - 1) among the stored
// entries of the first live rows listed in active, the first met on a tie
// (a cost of 0 ends the search): *pi its place in active, *pe its place in
// its row. False when one of those rows is empty (the determinant is 0).
template <class Entries, class Count>
bool markowitz_pivot(const std::vector<Entries>& rows, const std::vector<std::int32_t>& active,
                     std::size_t live, const std::vector<Count>& count, std::size_t* pi,
                     std::size_t* pe) {
  std::int64_t best = -1;
  for (std::size_t k = 0; k < live && best != 0; ++k) {
    const Entries& r = rows[static_cast<std::size_t>(active[k])];
    if (r.empty()) return false;
    const auto len = static_cast<std::int64_t>(r.size()) - 1;
    for (std::size_t t = 0; t < r.size(); ++t) {
      const std::int64_t cost = len * (count[static_cast<std::size_t>(r[t].first)] - 1);
      if (best < 0 || cost < best) {
        best = cost;
        *pi = k;
        *pe = t;
        if (cost == 0) break;
      }
    }
  }
  return true;
}

// Whether the permutation r -> perm[r] of 0 .. m - 1 is odd: m less its
// number of cycles is. seen: scratch, resized to m.
inline bool odd_permutation(const std::vector<std::int32_t>& perm, std::vector<char>& seen) {
  const std::size_t m = perm.size();
  std::size_t cycles = 0;
  seen.assign(m, 0);
  for (std::size_t r = 0; r < m; ++r) {
    if (seen[r]) continue;
    ++cycles;
    for (std::size_t x = r; !seen[x]; x = static_cast<std::size_t>(perm[x])) seen[x] = 1;
  }
  return (m - cycles) % 2 != 0;
}

// Elimination on sorted sparse rows; each pivot the stored entry of least
// (row length - 1) * (column count - 1), so that the fill stays small.
template <bool char2>
class SparseResidueDet {
 public:
  using Entries = std::vector<std::pair<std::int32_t, std::uint32_t>>;
  explicit SparseResidueDet(std::int32_t m)
      : m_(m),
        rows_(static_cast<std::size_t>(m)),
        count_(static_cast<std::size_t>(m)),
        perm_(static_cast<std::size_t>(m)),
        active_(static_cast<std::size_t>(m)) {}
  Entries& row(std::int32_t r) { return rows_[static_cast<std::size_t>(r)]; }
  void clear() {
    for (auto& r : rows_) r.clear();
  }

  // The determinant of the rows set by row(); they are used up.
  std::uint32_t det(const ModRing<char2>& ring) {
    std::fill(count_.begin(), count_.end(), 0);
    for (std::int32_t r = 0; r < m_; ++r) {
      if (rows_[static_cast<std::size_t>(r)].empty()) return 0;
      for (const auto& x : rows_[static_cast<std::size_t>(r)])
        ++count_[static_cast<std::size_t>(x.first)];
    }
    for (std::int32_t r = 0; r < m_; ++r) active_[static_cast<std::size_t>(r)] = r;
    std::size_t live = static_cast<std::size_t>(m_);
    std::uint32_t d = 1;
    while (live > 0) {
      check_interrupt();
      std::size_t pi = 0, pe = 0;
      if (!markowitz_pivot(rows_, active_, live, count_, &pi, &pe)) return 0;
      const std::int32_t pr = active_[pi];
      Entries& prow = rows_[static_cast<std::size_t>(pr)];
      const std::int32_t pc = prow[pe].first;
      const std::uint32_t pv = prow[pe].second;
      perm_[static_cast<std::size_t>(pr)] = pc;
      d = ring.mul(d, pv);
      active_[pi] = active_[--live];
      for (const auto& x : prow) --count_[static_cast<std::size_t>(x.first)];
      if (live == 0) break;
      const std::uint32_t inv = residue_inverse(ring, pv);
      for (std::size_t k = 0; k < live; ++k) {
        Entries& r = rows_[static_cast<std::size_t>(active_[k])];
        const auto at = std::lower_bound(r.begin(), r.end(), std::make_pair(pc, std::uint32_t{0}));
        if (at == r.end() || at->first != pc) continue;
        const std::uint32_t factor = ring.mul(at->second, inv);
        // r := r - factor * prow, without column pc.
        merged_.clear();
        std::size_t a = 0;
        for (const auto& [c, v] : prow) {
          while (a < r.size() && r[a].first < c) merged_.push_back(r[a++]);
          if (c == pc) {
            if (a < r.size() && r[a].first == c) ++a;
            --count_[static_cast<std::size_t>(c)];
            continue;
          }
          const std::uint32_t prod = ring.mul(factor, v);
          if (a < r.size() && r[a].first == c) {
            const std::uint32_t s = ring.sub(r[a++].second, prod);
            if (s != 0)
              merged_.emplace_back(c, s);
            else
              --count_[static_cast<std::size_t>(c)];
          } else if (prod != 0) {
            merged_.emplace_back(c, ring.sub(0, prod));
            ++count_[static_cast<std::size_t>(c)];
          }
        }
        while (a < r.size()) merged_.push_back(r[a++]);
        r.swap(merged_);
      }
      prow.clear();
    }
    if constexpr (!char2) {
      // The sign of the permutation row -> pivot column.
      if (odd_permutation(perm_, seen_)) d = ring.sub(0, d);
    }
    return d;
  }

 private:
  std::int32_t m_;
  std::vector<Entries> rows_;
  std::vector<std::int32_t> count_, perm_, active_;
  std::vector<char> seen_;
  Entries merged_;
};

// A straight-line elimination for one sparsity pattern (the stored entries'
// rows and columns, sorted by row, then column): the pivots chosen once by
// the same least (row length - 1) * (column count - 1), the fill recorded.
// A determinant then runs the recorded operations on the entries' values
// without a division: the row eliminated is multiplied by the pivot, and
// the product of those multipliers is divided out once at the end. Nothing
// depends on the values but whether a pivot is 0, which run() reports.
template <bool char2>
class EliminationProgram {
 public:
  bool matches(const std::vector<std::int32_t>& row, const std::vector<std::int32_t>& col) const {
    return built_ && row == row_ && col == col_;
  }

  void build(std::int32_t m, const std::vector<std::int32_t>& row,
             const std::vector<std::int32_t>& col) {
    built_ = true;
    row_ = row;
    col_ = col;
    steps_.clear();
    ops_.clear();
    scale_.clear();
    axpy_.clear();
    zero_ = false;
    negate_ = false;
    entries_ = static_cast<std::int32_t>(row.size());
    std::int32_t slots = entries_;
    using Entries = std::vector<std::pair<std::int32_t, std::int32_t>>;  // (column, slot)
    std::vector<Entries> rows(static_cast<std::size_t>(m));
    std::vector<std::int64_t> count(static_cast<std::size_t>(m), 0);
    for (std::int32_t k = 0; k < entries_; ++k) {
      rows[static_cast<std::size_t>(row[static_cast<std::size_t>(k)])].emplace_back(
          col[static_cast<std::size_t>(k)], k);
      ++count[static_cast<std::size_t>(col[static_cast<std::size_t>(k)])];
    }
    std::vector<std::int32_t> active(static_cast<std::size_t>(m)),
        perm(static_cast<std::size_t>(m));
    for (std::int32_t r = 0; r < m; ++r) active[static_cast<std::size_t>(r)] = r;
    std::size_t live = static_cast<std::size_t>(m);
    Entries merged;
    while (live > 0) {
      std::size_t pi = 0, pe = 0;
      if (!markowitz_pivot(rows, active, live, count, &pi, &pe)) {
        zero_ = true;  // a row of structural zeros
        slots_ = slots;
        return;
      }
      const std::int32_t pr = active[pi];
      Entries& prow = rows[static_cast<std::size_t>(pr)];
      const std::int32_t pc = prow[pe].first;
      perm[static_cast<std::size_t>(pr)] = pc;
      Step step{prow[pe].second, static_cast<std::int32_t>(ops_.size()), 0};
      active[pi] = active[--live];
      for (const auto& x : prow) --count[static_cast<std::size_t>(x.first)];
      for (std::size_t k = 0; k < live; ++k) {
        Entries& r = rows[static_cast<std::size_t>(active[k])];
        const auto at = std::lower_bound(r.begin(), r.end(), std::make_pair(pc, std::int32_t{-1}));
        if (at == r.end() || at->first != pc) continue;
        Op op{at->second, static_cast<std::int32_t>(scale_.size()), 0,
              static_cast<std::int32_t>(axpy_.size()), 0};
        // r := piv r - r[pc] prow, without column pc.
        merged.clear();
        std::size_t a = 0;
        for (const auto& [c, slot] : prow) {
          while (a < r.size() && r[a].first < c) {
            scale_.push_back(r[a].second);
            merged.push_back(r[a++]);
          }
          if (c == pc) {
            if (a < r.size() && r[a].first == c) ++a;
            --count[static_cast<std::size_t>(c)];
            continue;
          }
          std::int32_t target = 0;
          if (a < r.size() && r[a].first == c) {
            target = r[a++].second;
          } else {
            target = slots++;
            ++count[static_cast<std::size_t>(c)];
          }
          axpy_.emplace_back(target, slot);
          merged.emplace_back(c, target);
        }
        while (a < r.size()) {
          scale_.push_back(r[a].second);
          merged.push_back(r[a++]);
        }
        op.scale_end = static_cast<std::int32_t>(scale_.size());
        op.axpy_end = static_cast<std::int32_t>(axpy_.size());
        ops_.push_back(op);
        r.swap(merged);
      }
      step.ops_end = static_cast<std::int32_t>(ops_.size());
      steps_.push_back(step);
      prow.clear();
    }
    slots_ = slots;
    if constexpr (!char2) {
      std::vector<char> seen;
      negate_ = odd_permutation(perm, seen);
    }
  }

  // *det := the determinant of the pattern with the entries' values
  // (one a stored entry, in the pattern's order); false when a pivot is 0
  // (nothing known). vals: the values followed by the fill, overwritten.
  bool run(const ModRing<char2>& ring, const std::vector<std::uint32_t>& entries,
           std::vector<std::uint32_t>& vals, std::uint32_t* det) const {
    if (zero_) {
      *det = 0;
      return true;
    }
    vals.assign(entries.begin(), entries.end());
    vals.resize(static_cast<std::size_t>(slots_), 0);
    std::uint32_t num = 1, den = 1;
    for (const Step& st : steps_) {
      const std::uint32_t piv = vals[static_cast<std::size_t>(st.pivot)];
      if (piv == 0) return false;
      num = ring.mul(num, piv);
      for (std::int32_t o = st.ops_begin; o < st.ops_end; ++o) {
        const Op& op = ops_[static_cast<std::size_t>(o)];
        const std::uint32_t f = vals[static_cast<std::size_t>(op.factor)];
        if (f == 0) continue;
        den = ring.mul(den, piv);
        for (std::int32_t k = op.scale_begin; k < op.scale_end; ++k) {
          std::uint32_t& v = vals[static_cast<std::size_t>(scale_[static_cast<std::size_t>(k)])];
          v = ring.mul(v, piv);
        }
        if constexpr (char2) {
          for (std::int32_t k = op.axpy_begin; k < op.axpy_end; ++k) {
            const auto [u, t] = axpy_[static_cast<std::size_t>(k)];
            std::uint32_t& v = vals[static_cast<std::size_t>(u)];
            v = ring.mul(v, piv) ^ ring.mul(f, vals[static_cast<std::size_t>(t)]);
          }
        } else {
          // piv v + (p - f) w in one reduction: both products are below 2^62.
          const std::uint64_t g = ring.f.p - f;
          for (std::int32_t k = op.axpy_begin; k < op.axpy_end; ++k) {
            const auto [u, t] = axpy_[static_cast<std::size_t>(k)];
            std::uint32_t& v = vals[static_cast<std::size_t>(u)];
            v = ring.f.reduce(std::uint64_t{v} * piv + g * vals[static_cast<std::size_t>(t)]);
          }
        }
      }
    }
    std::uint32_t d = ring.mul(num, residue_inverse(ring, den));
    if (negate_) d = ring.sub(0, d);
    *det = d;
    return true;
  }

 private:
  struct Step {
    std::int32_t pivot, ops_begin, ops_end;
  };
  struct Op {
    std::int32_t factor, scale_begin, scale_end, axpy_begin, axpy_end;
  };
  bool built_ = false;
  bool zero_ = false;
  bool negate_ = false;
  std::int32_t entries_ = 0, slots_ = 0;
  std::vector<std::int32_t> row_, col_;
  std::vector<Step> steps_;
  std::vector<Op> ops_;
  std::vector<std::int32_t> scale_;
  std::vector<std::pair<std::int32_t, std::int32_t>> axpy_;
};

}  // namespace tavrin::lagrange

// The bounds on the degree of a determinant in one variable from the
// degrees of its entries: max-plus elimination and the exact assignment.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/interrupts.h"
#include "det/lagrange.h"

namespace tavrin {

std::int64_t compute_degree(std::int64_t* D, std::int32_t m) {
  constexpr std::int64_t top = std::int64_t{1} << 28;
  const auto n = static_cast<std::size_t>(m);
  auto row_of = [&](std::size_t r) { return D + r * n; };
  std::int64_t bound = 0;
  // Every pass runs along the rows: the columns' least entries and weights
  // are gathered row by row.
  std::vector<std::int64_t> col(n);
  for (std::size_t b = 0; b < n; ++b) {
    check_interrupt();
    // Each column from row b on, less its least entry in 0..top-1, which the
    // bound gains; then each row the same. A line without one gives 2.
    std::fill(col.begin() + static_cast<std::ptrdiff_t>(b), col.end(), -1);
    for (std::size_t r = b; r < n; ++r) {
      const std::int64_t* row = row_of(r);
      for (std::size_t c = b; c < n; ++c)
        if (row[c] >= 0 && row[c] < top && (col[c] < 0 || row[c] < col[c])) col[c] = row[c];
    }
    for (std::size_t c = b; c < n; ++c) {
      if (col[c] < 0) return 2;
      bound += col[c];
    }
    for (std::size_t r = b; r < n; ++r) {
      std::int64_t* row = row_of(r);
      for (std::size_t c = b; c < n; ++c)
        if (row[c] >= 0) row[c] -= col[c];
      std::int64_t least = -1;
      for (std::size_t c = b; c < n; ++c)
        if (row[c] >= 0 && row[c] < top && (least < 0 || row[c] < least)) least = row[c];
      if (least < 0) return 2;
      for (std::size_t c = b; c < n; ++c)
        if (row[c] >= 0) row[c] -= least;
      bound += least;
    }
    // Pivot: the row with a 0 whose positive entries weigh least; in it the
    // 0 whose column weighs least (the first on ties).
    std::size_t prow = n;
    std::int64_t best = 0;
    std::fill(col.begin() + static_cast<std::ptrdiff_t>(b), col.end(), 0);
    for (std::size_t r = b; r < n; ++r) {
      const std::int64_t* row = row_of(r);
      bool zero = false;
      std::int64_t sum = 0;
      for (std::size_t c = b; c < n; ++c) {
        zero = zero || row[c] == 0;
        const std::int64_t positive = row[c] > 0 ? row[c] : 0;
        sum += positive;
        col[c] += positive;
      }
      if (zero && (prow == n || sum < best)) {
        prow = r;
        best = sum;
      }
    }
    std::size_t pcol = n;
    for (std::size_t c = b; c < n; ++c)
      if (row_of(prow)[c] == 0 && (pcol == n || col[c] < col[pcol])) pcol = c;
    std::swap_ranges(row_of(prow), row_of(prow) + n, row_of(b));
    for (std::size_t r = 0; r < n; ++r) std::swap(row_of(r)[pcol], row_of(r)[b]);
    const std::int64_t* top_row = row_of(b);
    for (std::size_t i = b + 1; i < n; ++i) {
      std::int64_t* row = row_of(i);
      const std::int64_t lead = row[b];
      for (std::size_t j = b + 1; j < n; ++j)
        row[j] = top_row[j] < 0 ? row[j] : std::max(row[j], lead + top_row[j]);
    }
  }
  return bound;
}

std::int64_t max_assignment(const std::vector<std::int64_t>& D, std::int32_t m) {
  // Kuhn-Munkres with potentials (O(m^3)) on the costs -D, 1-based.
  constexpr std::int64_t none = std::int64_t{1} << 50;
  const auto n = static_cast<std::size_t>(m);
  auto cost = [&](std::size_t i, std::size_t j) {
    const std::int64_t d = D[(i - 1) * n + (j - 1)];
    return d <= lagrange_zero_entry ? none : -d;
  };
  std::vector<std::int64_t> u(n + 1, 0), v(n + 1, 0), low(n + 1);
  std::vector<std::size_t> match(n + 1, 0), way(n + 1, 0);
  std::vector<char> used(n + 1);
  for (std::size_t i = 1; i <= n; ++i) {
    check_interrupt();
    match[0] = i;
    std::size_t j0 = 0;
    std::fill(low.begin(), low.end(), std::numeric_limits<std::int64_t>::max());
    std::fill(used.begin(), used.end(), 0);
    do {
      used[j0] = 1;
      const std::size_t i0 = match[j0];
      std::int64_t delta = std::numeric_limits<std::int64_t>::max();
      std::size_t j1 = 0;
      for (std::size_t j = 1; j <= n; ++j) {
        if (used[j]) continue;
        const std::int64_t cur = cost(i0, j) - u[i0] - v[j];
        if (cur < low[j]) {
          low[j] = cur;
          way[j] = j0;
        }
        if (low[j] < delta) {
          delta = low[j];
          j1 = j;
        }
      }
      for (std::size_t j = 0; j <= n; ++j) {
        if (used[j]) {
          u[match[j]] += delta;
          v[j] -= delta;
        } else {
          low[j] -= delta;
        }
      }
      j0 = j1;
    } while (match[j0] != 0);
    do {
      const std::size_t j1 = way[j0];
      match[j0] = match[j1];
      j0 = j1;
    } while (j0 != 0);
  }
  std::int64_t best = 0;
  for (std::size_t j = 1; j <= n; ++j) {
    const std::int64_t c = cost(match[j], j);
    if (c >= none) return 0;  // every permutation meets a zero entry
    best -= c;
  }
  return std::max<std::int64_t>(best, 0);
}

}  // namespace tavrin

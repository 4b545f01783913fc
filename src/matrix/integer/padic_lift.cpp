// The p-adic lifting of the divisor route (see padic_lift_impl.h). A step
// solves L U x = r modulo p column by column on doubles (each column an
// axpy the vectoriser takes, the sums exact below 2^52 and reduced every
// `limit` columns), then forms A x plane by plane, exact in doubles, joins
// the planes into the __int128 residual and divides it by p exactly (a
// product by p^-1 modulo 2^128).
#include "matrix/integer/padic_lift_impl.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/interrupts.h"
#include "core/target_clones.h"
#include "numbers/word_field.h"
#include "numbers/word_mod.h"
#include "matrix/image_tasks.h"
#include "matrix/residue_elimination.h"

namespace tavrin::images::lifting {

namespace {

using u128 = unsigned __int128;

// ceil(log2 n) for n >= 1.
std::int32_t log2_up(std::int32_t n) {
  return static_cast<std::int32_t>(std::bit_width(static_cast<std::uint32_t>(n - 1)));
}

// Columns of a solve between two reductions of the partial sums: entries
// start below 2p and lose less than 2p^2 per column, so they stay below
// 2^52.
std::size_t solve_limit(std::uint32_t p) {
  const double pp = static_cast<double>(p) * static_cast<double>(p);
  return static_cast<std::size_t>((4503599627370496.0 - 2.0 * p) / (2.0 * pp));
}

// x - floor(x / p) p for an integer |x| < 2^52: congruent to x, in [-p,
// 2p) (the floored quotient may be one off). Shorter than reduce_double on
// the solves' chain of dependent steps, where a value only multiplies.
inline double near_residue(double x, double p, double inv_p) {
  return x - std::floor(x * inv_p) * p;
}

// s := D^-1 L^-1 s modulo p (L unit lower, f's packed columns), in [0, p);
// s's entries in [0, p) on entry.
TAVRIN_CLONES void forward_solve(double* __restrict s, const float* __restrict lower,
                                 const double* __restrict diag_inv, std::size_t n, double p,
                                 double inv_p, std::size_t limit) {
  std::size_t since = 0;
  for (std::size_t c = 0; c < n; ++c) {
    if (since == limit) {
      for (std::size_t i = c; i < n; ++i) s[i] = near_residue(s[i], p, inv_p);
      since = 0;
    }
    ++since;
    const double y = near_residue(s[c], p, inv_p);
    s[c] = y;
    const float* __restrict col = lower + (c * n - c * (c + 1) / 2);
    double* __restrict below = s + c + 1;
    for (std::size_t t = 0; t + c + 1 < n; ++t) below[t] -= static_cast<double>(col[t]) * y;
  }
  for (std::size_t i = 0; i < n; ++i)
    s[i] = reduce_double_floor(near_residue(s[i], p, inv_p) * diag_inv[i], p, inv_p);
}

// x := V^-1 s modulo p (V unit upper, packed columns), in [0, p); s is
// destroyed.
TAVRIN_CLONES void backward_solve(double* __restrict s, double* __restrict x,
                                  const float* __restrict upper, std::size_t n, double p,
                                  double inv_p, std::size_t limit) {
  std::size_t since = 0;
  for (std::size_t c = n; c-- > 0;) {
    if (since == limit) {
      for (std::size_t i = 0; i <= c; ++i) s[i] = near_residue(s[i], p, inv_p);
      since = 0;
    }
    ++since;
    const double xc = reduce_double_floor(s[c], p, inv_p);
    x[c] = xc;
    const float* __restrict col = upper + (c == 0 ? 0 : c * (c - 1) / 2);
    for (std::size_t i = 0; i < c; ++i) s[i] -= static_cast<double>(col[i]) * xc;
  }
}

// v := v + P x for the plane P (column by column); every partial sum is an
// integer below 2^53, so any order of the additions gives the same value.
TAVRIN_CLONES void plane_times(double* __restrict v, const float* __restrict a,
                               const double* __restrict x, std::size_t n) {
  std::size_t c = 0;
  for (; c + 4 <= n; c += 4) {
    const float* __restrict a0 = a + c * n;
    const float* __restrict a1 = a0 + n;
    const float* __restrict a2 = a1 + n;
    const float* __restrict a3 = a2 + n;
    const double x0 = x[c], x1 = x[c + 1], x2 = x[c + 2], x3 = x[c + 3];
    for (std::size_t i = 0; i < n; ++i)
      v[i] += (static_cast<double>(a0[i]) * x0 + static_cast<double>(a1[i]) * x1) +
              (static_cast<double>(a2[i]) * x2 + static_cast<double>(a3[i]) * x3);
  }
  for (; c < n; ++c) {
    const float* __restrict a0 = a + c * n;
    const double x0 = x[c];
    for (std::size_t i = 0; i < n; ++i) v[i] += static_cast<double>(a0[i]) * x0;
  }
}

// p^-1 modulo 2^128 (p odd), by Newton's iteration from p (right to 3
// bits).
u128 inverse_mod_2_128(std::uint32_t p) {
  u128 x = p;
  for (int k = 0; k < 6; ++k) x *= 2 - p * x;
  return x;
}

// r mod p in [0, p) for |r| < 2^127, from 42-bit pieces (each exact in a
// double); k42 = 2^42 mod p, k84 = 2^84 mod p.
double residue_of(i128 r, double p, double inv_p, double k42, double k84) {
  constexpr i128 small = i128{1} << 52;
  if (r > -small && r < small)
    return reduce_double(static_cast<double>(static_cast<std::int64_t>(r)), p, inv_p);
  constexpr i128 mask = (i128{1} << 42) - 1;
  const auto c0 = static_cast<double>(static_cast<std::int64_t>(r & mask));
  const auto c1 = static_cast<double>(static_cast<std::int64_t>((r >> 42) & mask));
  const auto c2 = static_cast<double>(static_cast<std::int64_t>(r >> 84));
  const double sum = reduce_double(c2, p, inv_p) * k84 + reduce_double(c1, p, inv_p) * k42 + c0;
  return reduce_double(sum, p, inv_p);
}

// out[k] := sum_j planes[j][from + k] weight[j] mod q for k < count, in
// [0, q) (every sum an integer below 2^51).
TAVRIN_CLONES void residue_columns(double* __restrict out,
                                   const std::vector<kit::TaskVector<float>>& planes,
                                   const std::vector<double>& weight, std::size_t from,
                                   std::size_t count, double q, double inv_q) {
  const float* __restrict first = planes[0].data() + from;
  const double w0 = weight[0];
  for (std::size_t k = 0; k < count; ++k) out[k] = static_cast<double>(first[k]) * w0;
  for (std::size_t j = 1; j < planes.size(); ++j) {
    const float* __restrict digits = planes[j].data() + from;
    const double wj = weight[j];
    for (std::size_t k = 0; k < count; ++k) out[k] += static_cast<double>(digits[k]) * wj;
  }
  for (std::size_t k = 0; k < count; ++k) out[k] = reduce_double_floor(out[k], q, inv_q);
}

}  // namespace

std::int32_t wide_entry_bits(std::int32_t n) { return 100 - log2_up(std::max(n, 1)); }

Planes::Planes(const i128* entries, std::int32_t n)
    : n_(n), shift_(std::min(25, 33 - log2_up(std::max(n, 1)))) {
  const auto side = static_cast<std::size_t>(n);
  const std::size_t cells = side * side;
  i128 largest = 0;
  for (std::size_t k = 0; k < cells; ++k)
    largest = std::max(largest, entries[k] < 0 ? -entries[k] : entries[k]);
  // Balanced digits: d in [-2^(shift-1), 2^(shift-1)); planes enough for
  // the largest magnitude and one more (the unused ones dropped below).
  std::size_t most = 1;
  for (i128 a = largest; a > 0; a >>= shift_) ++most;
  planes_.resize(most);
  for (auto& plane : planes_) plane.resize(cells);
  const std::size_t chunk = 32;  // columns of a task
  const std::size_t tasks = (side + chunk - 1) / chunk;
  std::vector<std::size_t> used(tasks, 0);
  const i128 half = i128{1} << (shift_ - 1);
  const i128 mask = (i128{1} << shift_) - 1;
  run_images(tasks, static_cast<double>(chunk * side * most) * 8, [&](std::size_t t) {
    const std::size_t end = std::min(cells, (t + 1) * chunk * side);
    for (std::size_t k = t * chunk * side; k < end; ++k) {
      i128 a = entries[k];
      std::size_t j = 0;
      for (; a != 0; ++j) {
        i128 d = a & mask;
        if (d >= half) d -= mask + 1;
        a = (a - d) >> shift_;
        planes_[j][k] = static_cast<float>(static_cast<std::int64_t>(d));
      }
      used[t] = std::max(used[t], j);
      for (; j < most; ++j) planes_[j][k] = 0.0f;
    }
  });
  planes_.resize(std::max<std::size_t>(1, *std::max_element(used.begin(), used.end())));
}

void Planes::residues(std::uint32_t q, double* out) const {
  const auto n = static_cast<std::size_t>(n_);
  const double dq = q, inv_q = 1.0 / dq;
  std::vector<double> weight(planes_.size());
  std::uint64_t w = 1;
  for (double& x : weight) {
    x = static_cast<double>(w);
    w = w * (std::uint64_t{1} << shift_) % q;
  }
  // |digit| <= 2^24 and weights below 2^24: each sum below 2^51. A tile of
  // columns at a time, summed along the columns, then written row by row.
  constexpr std::size_t tile = 16;
  std::vector<double> cols(tile * n);
  for (std::size_t c0 = 0; c0 < n; c0 += tile) {
    const std::size_t width = std::min(tile, n - c0);
    residue_columns(cols.data(), planes_, weight, c0 * n, width * n, dq, inv_q);
    for (std::size_t r = 0; r < n; ++r)
      for (std::size_t c = 0; c < width; ++c) out[r * n + c0 + c] = cols[c * n + r];
  }
}

Factor factor_of_lu(const double* store, std::size_t w, const std::vector<std::int32_t>& perm,
                    std::int32_t k, std::uint32_t p) {
  Factor f;
  f.p = p;
  f.n = k;
  const auto n = static_cast<std::size_t>(k);
  f.perm.resize(n);
  f.lower.resize(n * (n - 1) / 2);
  f.upper.resize(n * (n - 1) / 2);
  f.diag_inv.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    f.perm[i] = perm[i];
    const double* row = store + static_cast<std::size_t>(perm[i]) * w;
    const std::uint32_t inv = inverse_modulo(static_cast<std::uint32_t>(row[i]), p);
    f.diag_inv[i] = inv;
    for (std::size_t c = 0; c < i; ++c)
      f.lower[f.lower_at(c) + (i - c - 1)] = static_cast<float>(row[c]);
    for (std::size_t c = i + 1; c < n; ++c)
      f.upper[Factor::upper_at(c) + i] =
          static_cast<float>(std::uint64_t{static_cast<std::uint32_t>(row[c])} * inv % p);
  }
  return f;
}

std::vector<ZInt> lift_components(const Planes& a, const Factor& f, const std::vector<i128>& b,
                                  std::int64_t steps, const std::vector<std::size_t>& comps) {
  const auto n = static_cast<std::size_t>(f.n);
  const std::size_t planes = a.count(), nc = comps.size();
  const std::int32_t shift = a.shift();
  const std::uint32_t p = f.p;
  const double dp = p, inv_p = 1.0 / dp;
  const auto k42 = static_cast<double>(power_modulo(2, 42, p));
  const auto k84 = static_cast<double>(power_modulo(2, 84, p));
  const u128 p_inv = inverse_mod_2_128(p);
  const std::size_t limit = solve_limit(p);
  std::vector<i128> r(b);
  std::vector<double> s(n), x(n), v(planes * n);
  std::vector<std::uint32_t> digits(static_cast<std::size_t>(steps) * nc);
  for (std::int64_t step = 0; step < steps; ++step) {
    check_interrupt();
    for (std::size_t k = 0; k < n; ++k)
      s[k] = residue_of(r[static_cast<std::size_t>(f.perm[k])], dp, inv_p, k42, k84);
    forward_solve(s.data(), f.lower.data(), f.diag_inv.data(), n, dp, inv_p, limit);
    backward_solve(s.data(), x.data(), f.upper.data(), n, dp, inv_p, limit);
    for (std::size_t j = 0; j < nc; ++j)
      digits[static_cast<std::size_t>(step) * nc + j] = static_cast<std::uint32_t>(x[comps[j]]);
    // r := (r - A x) / p, exact.
    std::fill(v.begin(), v.end(), 0.0);
    for (std::size_t j = 0; j < planes; ++j) plane_times(v.data() + j * n, a.plane(j), x.data(), n);
    for (std::size_t i = 0; i < n; ++i) {
      i128 t = r[i];
      for (std::size_t j = 0; j < planes; ++j)
        t -= static_cast<i128>(static_cast<std::int64_t>(v[j * n + i])) << (shift * j);
      r[i] = static_cast<i128>(static_cast<u128>(t) * p_inv);
    }
  }
  std::vector<ZInt> values(nc);
  for (std::size_t j = 0; j < nc; ++j)
    for (std::int64_t step = steps; step-- > 0;)
      values[j].mul_add(p, digits[static_cast<std::size_t>(step) * nc + j]);
  return values;
}

ZInt power_of(std::uint32_t p, std::int64_t steps) {
  ZInt P = 1;
  for (std::int64_t s = 0; s < steps; ++s) P.mul_add(p, 0);
  return P;
}

}  // namespace tavrin::images::lifting

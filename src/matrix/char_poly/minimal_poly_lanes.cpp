// The lanes of the minimal polynomial over the integers (see
// minimal_poly_impl.h): the projected sequences of several primes, and the
// checks of the proof for several (prime, vector) pairs, in one pass over
// a matrix of small entries per step.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <immintrin.h>

#include "core/interrupts.h"
#include "core/target_clones.h"
#include "core/thresholds.h"
#include "matrix/char_poly/minimal_poly_impl.h"
#include "matrix/image_tasks.h"

namespace tavrin::minpoly {

namespace {

constexpr std::size_t L = lane_width;
// Absolute row sums stay below this.
constexpr std::int64_t row_sum_limit = std::int64_t{1} << 31;

// next[r W + j] := (sum over row r of a_rc e[c W + j] + mult[j] add[r W + j])
// mod p_j for the W lanes (8 or 16), the last term only With_add. Entries
// |a_rc| with row sums below 2^31 and residues below 2^31: the sum lies
// within 2^62 of 0, offset[j] (a multiple of p_j, at most 2^62) makes it
// non-negative, and the product of two residues more stays below 2^64.
template <std::size_t W, bool With_add>
TAVRIN_CLONES __attribute__((optimize("vect-cost-model=dynamic"))) void lane_step(
    const std::int32_t* __restrict start, const std::int32_t* __restrict col,
    const std::int32_t* __restrict val, std::int32_t n, const std::uint32_t* __restrict e,
    const std::uint32_t* __restrict add, const std::uint32_t* __restrict mult,
    const PrimeField* fields, const std::uint64_t* __restrict offset,
    std::uint32_t* __restrict next) {
  for (std::int32_t r = 0; r < n; ++r) {
    std::int64_t acc[W] = {};
    for (std::int32_t k = start[r]; k < start[r + 1]; ++k) {
      const std::int64_t v = val[k];
      const std::uint32_t* w = e + static_cast<std::size_t>(col[k]) * W;
      for (std::size_t j = 0; j < W; ++j)
        acc[j] += v * static_cast<std::int64_t>(static_cast<std::int32_t>(w[j]));
    }
    std::uint32_t* out = next + static_cast<std::size_t>(r) * W;
    for (std::size_t j = 0; j < W; ++j) {
      std::uint64_t t = static_cast<std::uint64_t>(acc[j]) + offset[j];
      if constexpr (With_add)
        t += std::uint64_t{mult[j]} * add[static_cast<std::size_t>(r) * W + j];
      out[j] = fields[j].reduce(t);
    }
  }
}

// The products of entry k with eight lanes of its column, from lane h on.
template <std::size_t W>
__attribute__((target("avx512f,avx512dq"), always_inline)) inline __m512i lane_term(
    const std::uint32_t* __restrict e, const std::int32_t* __restrict col,
    const std::int32_t* __restrict val, std::int32_t k, std::size_t h) {
  const auto* w = reinterpret_cast<const __m256i*>(e + static_cast<std::size_t>(col[k]) * W + h);
  // The zero-masked forms: the plain ones start from an undefined vector,
  // which GCC takes for a read of an uninitialised value.
  const __m512i x = _mm512_maskz_cvtepu32_epi64(0xFF, _mm256_loadu_si256(w));
  return _mm512_maskz_mul_epi32(0xFF, _mm512_set1_epi64(val[k]), x);
}

// The reductions of lane_step for eight lanes from h on, with AVX-512:
// t = acc + offset (+ mult add), a 64-bit sum, then q = trunc(t (1 / p)) in
// double precision is within one of t / p (below 2^34, relative errors of
// a few 2^-53), so r = t - q p lies in [-p, 2p) and one correction either
// way gives t mod p exactly, as the Barrett reduction does.
template <bool With_add>
__attribute__((target("avx512f,avx512dq"), always_inline)) inline void lane_reduce(
    __m512i acc, const std::uint64_t* __restrict offset, const std::uint32_t* __restrict add,
    const std::uint32_t* __restrict mult, __m512i p, __m512d inv, std::uint32_t* __restrict out) {
  __m512i t = _mm512_add_epi64(acc, _mm512_loadu_si512(offset));
  if constexpr (With_add) {
    const __m512i m = _mm512_maskz_cvtepu32_epi64(
        0xFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mult)));
    const __m512i x = _mm512_maskz_cvtepu32_epi64(
        0xFF, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(add)));
    t = _mm512_add_epi64(t, _mm512_maskz_mul_epu32(0xFF, m, x));
  }
  const __m512d q = _mm512_maskz_mul_pd(0xFF, _mm512_maskz_cvtepu64_pd(0xFF, t), inv);
  __m512i r =
      _mm512_sub_epi64(t, _mm512_maskz_mullo_epi64(0xFF, _mm512_maskz_cvttpd_epu64(0xFF, q), p));
  r = _mm512_mask_add_epi64(r, _mm512_cmplt_epi64_mask(r, _mm512_setzero_si512()), r, p);
  r = _mm512_mask_sub_epi64(r, _mm512_cmpge_epi64_mask(r, p), r, p);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_maskz_cvtepi64_epi32(0xFF, r));
}

// lane_step with AVX-512: eight lanes as one vector of 64-bit sums, two
// vectors in turn (two entries of a row for eight lanes, or the two halves
// of sixteen), and the reductions eight lanes at a time; the same results.
template <std::size_t W, bool With_add>
__attribute__((target("avx512f,avx512dq"))) void lane_step_avx512(
    const std::int32_t* __restrict start, const std::int32_t* __restrict col,
    const std::int32_t* __restrict val, std::int32_t n, const std::uint32_t* __restrict e,
    const std::uint32_t* __restrict add, const std::uint32_t* __restrict mult,
    const PrimeField* fields, const std::uint64_t* __restrict offset,
    std::uint32_t* __restrict next) {
  static_assert(W == 8 || W == 16);
  alignas(64) std::uint64_t primes[W];
  alignas(64) double inverses[W];
  for (std::size_t j = 0; j < W; ++j) {
    primes[j] = fields[j].p;
    inverses[j] = 1.0 / static_cast<double>(fields[j].p);
  }
  const __m512i p0 = _mm512_load_si512(primes), p1 = _mm512_load_si512(primes + W - 8);
  const __m512d i0 = _mm512_load_pd(inverses), i1 = _mm512_load_pd(inverses + W - 8);
  for (std::int32_t r = 0; r < n; ++r) {
    __m512i a0 = _mm512_setzero_si512(), a1 = _mm512_setzero_si512();
    const std::size_t row = static_cast<std::size_t>(r) * W;
    const std::uint32_t* add_row = With_add ? add + row : nullptr;
    if constexpr (W == 8) {
      std::int32_t k = start[r];
      for (; k + 1 < start[r + 1]; k += 2) {
        a0 = _mm512_add_epi64(a0, lane_term<W>(e, col, val, k, 0));
        a1 = _mm512_add_epi64(a1, lane_term<W>(e, col, val, k + 1, 0));
      }
      if (k < start[r + 1]) a0 = _mm512_add_epi64(a0, lane_term<W>(e, col, val, k, 0));
      lane_reduce<With_add>(_mm512_add_epi64(a0, a1), offset, add_row, mult, p0, i0, next + row);
    } else {
      for (std::int32_t k = start[r]; k < start[r + 1]; ++k) {
        a0 = _mm512_add_epi64(a0, lane_term<W>(e, col, val, k, 0));
        a1 = _mm512_add_epi64(a1, lane_term<W>(e, col, val, k, 8));
      }
      lane_reduce<With_add>(a0, offset, add_row, mult, p0, i0, next + row);
      lane_reduce<With_add>(a1, offset + 8, With_add ? add_row + 8 : nullptr,
                            With_add ? mult + 8 : nullptr, p1, i1, next + row + 8);
    }
  }
}

// The offsets of lane_step: p_j times the largest absolute row sum.
std::vector<std::uint64_t> offsets(const SmallRows& a, const std::vector<PrimeField>& fields) {
  std::int64_t most = 0;
  for (std::int32_t r = 0; r < a.rows(); ++r) {
    std::int64_t s = 0;
    for (std::int32_t k = a.start[static_cast<std::size_t>(r)];
         k < a.start[static_cast<std::size_t>(r) + 1]; ++k)
      s += std::abs(static_cast<std::int64_t>(a.val[static_cast<std::size_t>(k)]));
    most = std::max(most, s);
  }
  std::vector<std::uint64_t> o;
  for (const auto& f : fields) o.push_back(f.p * static_cast<std::uint64_t>(most));
  return o;
}

template <std::size_t W, bool With_add>
void step(bool simd, const SmallRows& a, const std::vector<PrimeField>& fields,
          const std::vector<std::uint64_t>& offset, const std::vector<std::uint32_t>& e,
          const std::vector<std::uint32_t>* add, const std::uint32_t* mult,
          std::vector<std::uint32_t>& next) {
  auto* kernel = simd ? lane_step_avx512<W, With_add> : lane_step<W, With_add>;
  kernel(a.start.data(), a.col.data(), a.val.data(), a.rows(), e.data(),
         add != nullptr ? add->data() : nullptr, mult, fields.data(), offset.data(), next.data());
}

// One pass of lanes_annihilate over W lanes: the pairs t W .. t W + W - 1
// (prime-major) of `count` vectors and the primes; true when every lane's
// m(A) v vanishes.
template <std::size_t W>
bool annihilate_pass(bool simd, const SmallRows& a, const IntegerPoly& m,
                     const std::vector<std::uint32_t>& primes, std::size_t count,
                     const std::function<std::uint32_t(std::size_t, std::size_t)>& entry,
                     std::size_t t) {
  const auto un = static_cast<std::size_t>(a.rows());
  const std::size_t pairs = primes.size() * count;
  const std::int32_t d = std::max(0, m.degree());
  std::vector<std::uint32_t> lane_primes, V(un * W, 0);
  std::vector<std::size_t> vector_of;
  for (std::size_t j = 0; j < W && t * W + j < pairs; ++j) {
    lane_primes.push_back(primes[(t * W + j) / count]);
    vector_of.push_back((t * W + j) % count);
  }
  const LanePrimes p(lane_primes, W);
  const std::vector<std::uint64_t> offset = offsets(a, p.fields);
  for (std::size_t j = 0; j < p.used; ++j)
    for (std::size_t r = 0; r < un; ++r) V[r * W + j] = p.fields[j].reduce(entry(vector_of[j], r));
  // The coefficients of m modulo each lane's prime, lowest degree first.
  std::vector<std::uint32_t> coef(static_cast<std::size_t>(d) * W, 0);
  for (std::size_t j = 0; j < p.used; ++j) {
    const std::uint32_t q = p.fields[j].modulus();
    for (std::int32_t i = 0; i < d; ++i)
      coef[static_cast<std::size_t>(i) * W + j] = m.coef[static_cast<std::size_t>(i)].mod_word(q);
  }
  std::vector<std::uint32_t> X = V, next(un * W);
  for (std::int32_t i = d - 1; i >= 0; --i) {
    step<W, true>(simd, a, p.fields, offset, X, &V, &coef[static_cast<std::size_t>(i) * W], next);
    std::swap(X, next);
    check_interrupt();
  }
  for (std::size_t r = 0; r < un; ++r)
    for (std::size_t j = 0; j < p.used; ++j)
      if (X[r * W + j] != 0) return false;
  return true;
}

}  // namespace

bool small_rows(const IntegerRows& m, SmallRows* s) {
  s->start.assign(1, 0);
  s->col.clear();
  s->val.clear();
  for (std::size_t r = 0; r + 1 < m.start.size(); ++r) {
    std::int64_t sum = 0;
    for (std::int32_t k = m.start[r]; k < m.start[r + 1]; ++k) {
      const auto kk = static_cast<std::size_t>(k);
      if (m.big[kk] != nullptr) return false;
      sum += std::abs(m.small[kk]);
      if (sum >= row_sum_limit) return false;
      s->col.push_back(m.col[kk]);
      s->val.push_back(static_cast<std::int32_t>(m.small[kk]));
    }
    s->start.push_back(static_cast<std::int32_t>(s->col.size()));
  }
  return true;
}

LanePrimes::LanePrimes(const std::vector<std::uint32_t>& primes, std::size_t width)
    : used(primes.size()) {
  for (std::size_t j = 0; j < width; ++j)
    fields.emplace_back(primes[std::min(j, primes.size() - 1)]);
}

bool lane_simd() {
  static const bool yes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
  return yes && minpoly_lane_simd;
}

std::vector<residues> lane_generators(const SmallRows& a, const LanePrimes& p,
                                      const std::vector<std::uint32_t>& x, const std::int32_t* y,
                                      std::int32_t slow, std::int32_t first, bool simd) {
  const std::vector<std::uint64_t> offset = offsets(a, p.fields);
  return lane_sequence_generators<L>(
      p.fields, p.used, a.rows(), x, y, slow, first,
      [&](std::vector<std::uint32_t>& e, std::vector<std::uint32_t>& next) {
        step<L, false>(simd, a, p.fields, offset, e, nullptr, nullptr, next);
      });
}

bool lanes_annihilate(const SmallRows& a, const IntegerPoly& m,
                      const std::vector<std::uint32_t>& primes, std::size_t count,
                      const std::function<std::uint32_t(std::size_t, std::size_t)>& entry) {
  // Sixteen lanes where there are pairs enough: one pass over the matrix
  // for twice the lanes.
  const std::size_t pairs = primes.size() * count, width = pairs > L ? 2 * L : L;
  const std::size_t passes = (pairs + width - 1) / width;
  std::atomic<bool> failed = false;
  const bool simd = lane_simd();
  const double steps = static_cast<double>(a.col.size() + a.start.size()) *
                       std::max(1, m.degree()) * static_cast<double>(width);
  run_images(passes, steps, [&](std::size_t t) {
    check_interrupt();
    if (failed.load(std::memory_order_relaxed)) return;
    const bool ok = width == L ? annihilate_pass<L>(simd, a, m, primes, count, entry, t)
                               : annihilate_pass<2 * L>(simd, a, m, primes, count, entry, t);
    if (!ok) failed = true;
  });
  return !failed;
}

}  // namespace tavrin::minpoly

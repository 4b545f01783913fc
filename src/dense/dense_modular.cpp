// Residue vectors and arithmetic modulo a fixed polynomial (dense_modular.h).
#include "dense/dense_modular.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/interrupts.h"
#include "core/thread_pool.h"
#include "core/thresholds.h"
#include "numbers/word_field.h"
#include "numbers/word_mod.h"
#include "dense/dense_divide.h"
#include "dense/dense_impl.h"
#include "dense/dense_simd_impl.h"
#include "dense/dense_transform_impl.h"
#include "dense/half_gcd_impl.h"
#include "dense/series_inverse_impl.h"

namespace tavrin {

// Composer builds its table on the thread pool only when k times the modulus degree reaches this
// many words (2^18 = 262144).
std::int32_t threaded_composer_words = 1 << 18;
// Composer::compose splits its matrix product into column strips only when rows times k times n
// reaches this (2^22).
double threaded_composer_products = 4194304.0;

using dense_detail::ConstSpectrum;
using dense_detail::Spectrum;
using dense_detail::spectrum_of;
using dense_detail::spectrum_values;
using dense_detail::SpectrumView;

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;
using u128 = unsigned __int128;

// x[0 .. n) := x - c y mod p (residues; c a residue).
void sub_multiple_scalar(std::int32_t* x, const std::int32_t* y, std::size_t n, u32 c, u32 p) {
  // w = p - c is -c mod p, so adding y w subtracts c y, and the Shoup quotient wq lets each
  // product be reduced without a division; c = 0 would give w = p, a case sub_multiple returns on
  // before calling here.
  const u32 w = p - c, wq = shoup_quotient(w, p);
  for (std::size_t i = 0; i < n; ++i) {
    const auto yi = static_cast<u32>(y[i]);
    const u32 t = shoup_mul(yi, w, wq, p);
    u32 s = static_cast<u32>(x[i]) + t;
    if (s >= p) s -= p;
    x[i] = static_cast<std::int32_t>(s);
  }
}

#ifdef TAVRIN_DENSE_AVX2
using dense_detail::vload;
using dense_detail::vreduce;
using dense_detail::vset;
using dense_detail::vshoup;
using dense_detail::vstore;
// The same update eight lanes at a time; a tail of fewer than eight entries goes to the scalar
// loop.
AVX2_FN void sub_multiple_avx2(std::int32_t* x, const std::int32_t* y, std::size_t n, u32 c,
                               u32 pp) {
  const u32 w0 = pp - c;
  const __m256i w = vset(w0), wq = vset(shoup_quotient(w0, pp)), p = vset(pp);
  auto* ux = reinterpret_cast<u32*>(x);
  const auto* uy = reinterpret_cast<const u32*>(y);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i t = vreduce(vshoup(vload(uy + i), w, wq, p), p);
    vstore(ux + i, vreduce(_mm256_add_epi32(vload(ux + i), t), p));
  }
  if (i < n) sub_multiple_scalar(x + i, y + i, n - i, c, pp);
}
#endif

void sub_multiple(std::int32_t* x, const std::int32_t* y, std::size_t n, u32 c, u32 p) {
  if (c == 0) return;
#ifdef TAVRIN_DENSE_AVX2
  if (n >= 16 && dense_detail::simd_available()) return sub_multiple_avx2(x, y, n, c, p);
#endif
  sub_multiple_scalar(x, y, n, c, p);
}

u32 mul_residues(u32 a, u32 b, u32 p) { return static_cast<u32>(static_cast<u64>(a) * b % p); }

// The schoolbook product, rows summed unreduced: in 64 bits while the
// products of the shorter operand fit, else with a carry count per entry.
DensePoly schoolbook(const DensePoly& a, const DensePoly& b, std::int32_t p) {
  const std::size_t na = a.size(), nb = b.size();
  const WordField red(static_cast<u32>(p));
  std::vector<u64> acc(na + nb - 1, 0);
  DensePoly z(na + nb - 1);
  const std::size_t shorter = std::min(na, nb);
  // Each coefficient of the product sums at most min(na, nb) products, so the shorter length
  // decides whether one 64-bit word holds every sum.
  if (dot_limbs(shorter, red) <= 1) {
    const DensePoly& s = na <= nb ? a : b;
    const DensePoly& l = na <= nb ? b : a;
    for (std::size_t i = 0; i < s.size(); ++i) {
      const auto si = static_cast<u64>(s[i]);
      if (si == 0) continue;
      u64* row = acc.data() + i;
      // Row i adds s[i] l[j] into acc[i + j]; zero coefficients of the shorter operand are
      // skipped.
      for (std::size_t j = 0; j < l.size(); ++j) row[j] += si * static_cast<u64>(l[j]);
    }
    for (std::size_t k = 0; k < z.size(); ++k) z[k] = static_cast<std::int32_t>(red.reduce(acc[k]));
  } else {
    std::vector<u32> carry(z.size(), 0);
    for (std::size_t i = 0; i < na; ++i) {
      const auto ai = static_cast<u64>(a[i]);
      if (ai == 0) continue;
      for (std::size_t j = 0; j < nb; ++j) {
        const u64 t = ai * static_cast<u64>(b[j]);
        acc[i + j] += t;
        // After the addition acc[i + j] < t exactly when the 64-bit sum wrapped, so carry counts
        // the lost multiples of 2^64.
        carry[i + j] += acc[i + j] < t ? 1u : 0u;
      }
    }
    // two64 is 2^64 mod p, so acc + carry 2^64 reduces to reduce(acc) + carry two64.
    const u64 two64 = static_cast<u64>((static_cast<u128>(1) << 64) % static_cast<u64>(p));
    for (std::size_t k = 0; k < z.size(); ++k)
      z[k] = static_cast<std::int32_t>(red.reduce(red.reduce(acc[k]) + carry[k] * two64));
  }
  dense_trim(z);
  return z;
}

// The inverse of the power series s (s[0] non-zero) to n terms, by Newton's
// iteration g := g - g (s g - 1), doubling the precision.
DensePoly series_inverse(const DensePoly& s, std::int32_t n, std::int32_t p) {
  // The Newton routine gets the inverse of s[0] mod p as its one-term start, dense_mul for
  // products, dense_trim, and negation mod p, which maps 0 to 0 so results stay residues.
  return dense_detail::newton_series_inverse(
      s, n, static_cast<std::int32_t>(inverse_modulo(static_cast<u64>(s[0]), static_cast<u32>(p))),
      [p](const DensePoly& a, const DensePoly& b) { return dense_mul(a, b, p); }, dense_trim,
      [p](std::int32_t v) { return v == 0 ? 0 : p - v; });
}

// x := x mod y in place by elimination (y non-zero, its leading
// coefficient inverted once); x trimmed.
void eliminate_in_place(DensePoly& x, const DensePoly& y, std::int32_t p, DensePoly* q) {
  // Worked example, p = 5, x = t^2 + 1, y = t + 1: c = 1 at degree 2 makes x = 4t + 1, then c = 4
  // at degree 1 makes x = 2; q = t + 4, and (t + 4)(t + 1) + 2 = t^2 + 1 mod 5.
  const std::int32_t dy = dense_degree(y);
  const auto up = static_cast<u32>(p);
  const u32 inv = inverse_modulo(static_cast<u64>(y.back()), up);
  // The quotient has one entry for each degree from dy up to the top of x, all 0 until a step sets
  // them; a zero leading coefficient needs no step and leaves its entry 0.
  if (q != nullptr) q->assign(x.size() >= y.size() ? x.size() - y.size() + 1 : 0, 0);
  for (std::int32_t cur = dense_degree(x); cur >= dy; --cur) {
    const auto lead = static_cast<u32>(x[static_cast<std::size_t>(cur)]);
    if (lead == 0) continue;
    const u32 c = mul_residues(lead, inv, up);
    if (q != nullptr) (*q)[static_cast<std::size_t>(cur - dy)] = static_cast<std::int32_t>(c);
    // Only y's lower dy coefficients are subtracted; the top one would just cancel lead, so x[cur]
    // is set to 0 directly instead.
    sub_multiple(x.data() + (cur - dy), y.data(), static_cast<std::size_t>(dy), c, up);
    x[static_cast<std::size_t>(cur)] = 0;
  }
  dense_trim(x);
}

}  // namespace

// ---- Residue vectors ------------------------------------------------------------------

void dense_trim(DensePoly& a) {
  while (!a.empty() && a.back() == 0) a.pop_back();
}

DensePoly dense_mul(const DensePoly& a, const DensePoly& b, std::int32_t p) {
  if (a.empty() || b.empty()) return {};
  // Schoolbook below dense_transform_length, judged by the shorter operand, the length its row
  // loop runs over.
  if (static_cast<std::int64_t>(std::min(a.size(), b.size())) < dense_transform_length)
    return schoolbook(a, b, p);
  DensePoly z(a.size() + b.size() - 1);
  const auto na = static_cast<std::int32_t>(a.size()), nb = static_cast<std::int32_t>(b.size());
  // Past the longest transform: pieces of half its length, each pair by one.
  if (dense_detail::transform_lg(std::int64_t{na} + nb - 1) > dense_detail::transform_max_lg)
    dense_detail::ntt_product_by_pieces(a.data(), na, b.data(), nb, z.data(), p,
                                        std::int32_t{1} << (dense_detail::transform_max_lg - 1));
  else
    dense_detail::ntt_product(a.data(), na, b.data(), nb, z.data(), p);
  dense_trim(z);
  return z;
}

void dense_divrem(const DensePoly& a, const DensePoly& b, std::int32_t p, DensePoly* q,
                  DensePoly* r) {
  if (a.size() < b.size()) {
    if (q != nullptr) q->clear();
    if (r != nullptr) *r = a;
    return;
  }
  const std::int32_t da = dense_degree(a), db = dense_degree(b);
  // newton_array_divide writes da - db + 1 quotient and db remainder coefficients and returns the
  // remainder's degree, which sizes rr.
  if (newton_division_pays(da, db)) {
    DensePoly qq(static_cast<std::size_t>(da - db + 1)), rr(static_cast<std::size_t>(db));
    const std::int32_t rdeg =
        newton_array_divide(a.data(), da, b.data(), db, qq.data(), rr.data(), p);
    rr.resize(static_cast<std::size_t>(rdeg + 1));
    dense_trim(qq);
    if (q != nullptr) *q = std::move(qq);
    if (r != nullptr) *r = std::move(rr);
    return;
  }
  DensePoly x = a;
  // Elimination works on a copy so a is left as given; what remains of x is the remainder.
  eliminate_in_place(x, b, p, q);
  if (q != nullptr) dense_trim(*q);
  if (r != nullptr) *r = std::move(x);
}

DensePoly dense_quotient(const DensePoly& a, const DensePoly& b, std::int32_t p) {
  return dense_detail::quotient_of<dense_divrem>(a, b, p);
}

DensePoly dense_remainder(const DensePoly& a, const DensePoly& b, std::int32_t p) {
  return dense_detail::remainder_of<dense_divrem>(a, b, p);
}

DensePoly dense_derivative(const DensePoly& a, std::int32_t p) {
  if (a.size() <= 1) return {};
  DensePoly d(a.size() - 1);
  // e is reduced mod p before the product so the 64-bit multiply stays exact; a multiple of p
  // gives 0, e.g. with p = 3 the t^3 term drops, hence the trim.
  for (std::size_t e = 1; e < a.size(); ++e)
    d[e - 1] = static_cast<std::int32_t>(static_cast<u64>(e % static_cast<u64>(p)) *
                                         static_cast<u64>(a[e]) % static_cast<u64>(p));
  dense_trim(d);
  return d;
}

void dense_scale(DensePoly& a, std::int32_t c, std::int32_t p) {
  for (auto& v : a)
    v = static_cast<std::int32_t>(
        mul_residues(static_cast<u32>(v), static_cast<u32>(c), static_cast<u32>(p)));
  dense_trim(a);
}

void dense_make_monic(DensePoly& a, std::int32_t p) {
  if (a.empty() || a.back() == 1) return;
  dense_scale(
      a, static_cast<std::int32_t>(inverse_modulo(static_cast<u64>(a.back()), static_cast<u32>(p))),
      p);
}

DensePoly dense_sub(const DensePoly& a, const DensePoly& b, std::int32_t p) {
  DensePoly r = a;
  if (r.size() < b.size()) r.resize(b.size(), 0);
  for (std::size_t i = 0; i < b.size(); ++i) {
    const std::int32_t d = r[i] - b[i];
    r[i] = d < 0 ? d + p : d;
  }
  dense_trim(r);
  return r;
}

DensePoly dense_add(const DensePoly& a, const DensePoly& b, std::int32_t p) {
  DensePoly r = a;
  if (r.size() < b.size()) r.resize(b.size(), 0);
  for (std::size_t i = 0; i < b.size(); ++i) {
    const u32 s = static_cast<u32>(r[i]) + static_cast<u32>(b[i]);
    r[i] = static_cast<std::int32_t>(s >= static_cast<u32>(p) ? s - static_cast<u32>(p) : s);
  }
  dense_trim(r);
  return r;
}

// ---- The half-GCD ----------------------------------------------------------------------

namespace {

using dense_detail::Matrix2;

// The prime field for the half-GCD of half_gcd_impl.h.
struct ResidueOps {
  // The modulus every operation passes on; ResidueOps supplies the ring operations that
  // reduce_by_halves and divide_kept call.
  std::int32_t p;
  DensePoly mul(const DensePoly& a, const DensePoly& b) const { return dense_mul(a, b, p); }
  DensePoly add(const DensePoly& a, const DensePoly& b) const { return dense_add(a, b, p); }
  DensePoly sub(const DensePoly& a, const DensePoly& b) const { return dense_sub(a, b, p); }
  void divrem(const DensePoly& a, const DensePoly& b, DensePoly* q, DensePoly* r) const {
    dense_divrem(a, b, p, q, r);
  }
  std::int32_t base_degree() const { return dense_hgcd_degree; }
};

}  // namespace

DensePoly dense_gcd(const DensePoly& a, const DensePoly& b, std::int32_t p) {
  DensePoly x = a, y = b;
  // The longer operand goes first; reduce_by_halves shrinks the pair without tracking a matrix,
  // and plain division steps finish it.
  if (x.size() < y.size()) std::swap(x, y);
  dense_detail::reduce_by_halves(ResidueOps{p}, x, y, nullptr);
  // Each round replaces (x, y) by (y, x mod y); when y becomes zero, x is the last non-zero
  // remainder. Two zero inputs leave x empty, which dense_make_monic returns as is.
  while (!y.empty()) {
    eliminate_in_place(x, y, p, nullptr);
    std::swap(x, y);
  }
  dense_make_monic(x, p);
  return x;
}

void dense_xgcd(const DensePoly& a, const DensePoly& b, std::int32_t p, DensePoly* g, DensePoly* s,
                DensePoly* t) {
  // M (a, b) = (x, y) throughout.
  DensePoly x = a, y = b;
  // M starts as the identity so that M (a, b) = (x, y) holds before any step; reduce_by_halves and
  // divide_kept update x, y and M together.
  Matrix2 M = Matrix2::identity();
  const ResidueOps f{p};
  dense_detail::reduce_by_halves(f, x, y, &M);
  while (!y.empty()) dense_detail::divide_kept(f, x, y, &M);
  const auto inv =
      static_cast<std::int32_t>(inverse_modulo(static_cast<u64>(x.back()), static_cast<u32>(p)));
  // x is the last non-zero remainder, so the first row of M gives s a + t b = x; scaling x and
  // that row by the inverse of x's leading coefficient keeps the equation and makes g monic.
  for (DensePoly* v : {&x, &M.m[0][0], &M.m[0][1]}) dense_scale(*v, inv, p);
  *g = std::move(x);
  *s = std::move(M.m[0][0]);
  *t = std::move(M.m[0][1]);
}

// ---- Modulo a fixed polynomial ----------------------------------------------------------

namespace {

// The scratch of the products modulo a polynomial, the calling thread's own
// (every PolyModulus of the thread shares it; none holds it between calls).
struct ModularScratch {
  // s[0] and s[1] hold operand spectra, s[2] a product and later the negated quotient, s[3] the
  // quotient's spectrum; mul's product in s[2] is read out by reduce_product before remainder_with
  // reuses that slot.
  Spectrum s[4];
  std::vector<std::int32_t> tmp;
};

ModularScratch& scratch() {
  // thread_local gives each thread its own scratch, so the tasks of powers_by_blocks can call
  // times at the same time without sharing spectra.
  thread_local ModularScratch w;
  return w;
}

}  // namespace

PolyModulus::PolyModulus(DensePoly f, std::int32_t p)
    : f_(std::move(f)), p_(p), n_(dense_degree(f_)) {
  // Transforms are set up only for degrees of at least max(dense_modulus_degree, 33) whose
  // products of 2n - 1 coefficients fit the longest transform; otherwise the constructor returns
  // before setting lg_, and the methods' lg_ == 0 tests choose the classical path.
  if (n_ < std::max(dense_modulus_degree, 33) ||
      dense_detail::transform_lg(2 * std::int64_t{n_} - 1) > dense_detail::transform_max_lg)
    return;
  // The transform length 2^lg_ covers 2n - 1 coefficients, the most a product of two reduced
  // operands has; a power of two at least 2n - 1 is at least 2n, so the half length 2^(lg_ - 1) is
  // at least n.
  lg_ = dense_detail::transform_lg(2 * std::int64_t{n_} - 1);
  // The largest sum: a b + (-q) f with one factor a sum of two prepared
  // factors, below 3 n (p - 1)^2.
  count_ = dense_detail::transform_primes_needed(4 * std::int64_t{n_}, p_);
  // g = floor(t^(2n-1) / f): reversed, the inverse of f reversed to n terms.
  DensePoly rev(f_.rbegin(), f_.rend());
  // Reversal turns division by f into power series inversion: the reversed f starts with f's
  // leading coefficient, so its inverse to n terms, reversed back, is g.
  const DensePoly inv = series_inverse(rev, n_, p_);
  DensePoly g(inv.rbegin(), inv.rend());
  spectrum_of(g.data(), n_, lg_, count_, g_);
  // f needs only the half-length spectrum: a b - q f is the remainder, of degree below n, so
  // computing it modulo t^(N/2) - 1 with N/2 >= n loses nothing.
  spectrum_of(f_.data(), n_ + 1, lg_ - 1, count_, f_half_);
}

// Moduli past the longest transform reduce by Newton's division when it
// pays (the same remainder), shorter ones by elimination.
DensePoly PolyModulus::reduce_classical(DensePoly a) const {
  if (a.size() <= f_.size() - 1) return a;
  if (newton_division_pays(dense_degree(a), n_)) return dense_remainder(a, f_, p_);
  eliminate_in_place(a, f_, p_, nullptr);
  return a;
}

DensePoly PolyModulus::remainder_with(DensePoly q, ConstSpectrum a_half,
                                      ConstSpectrum b_half) const {
  // a b + (-q) f, the residues of -q making every term non-negative.
  for (auto& c : q) c = c == 0 ? 0 : p_ - c;
  const SpectrumView r =
      spectrum_of(q.data(), static_cast<std::int64_t>(q.size()), lg_ - 1, count_, scratch().s[2]);
  // r := a_half b_half + r f_half, all at half length, so the cyclic wrap-around folds nothing the
  // remainder needs.
  dense_detail::spectrum_mul_add(a_half, b_half, r, f_half_.view(), r);
  DensePoly out(static_cast<std::size_t>(n_));
  spectrum_values(r, p_, 0, n_, out.data());
  dense_trim(out);
  return out;
}

DensePoly PolyModulus::reduce_product(SpectrumView c, ConstSpectrum a_half,
                                      ConstSpectrum b_half) const {
  // c_hi = floor(c / t^n), n - 1 coefficients; q = floor(c_hi g / t^(n-1)).
  ModularScratch& w = scratch();
  w.tmp.resize(static_cast<std::size_t>(n_));
  spectrum_values(c, p_, n_, n_ - 1, w.tmp.data());
  const SpectrumView s = spectrum_of(w.tmp.data(), n_ - 1, lg_, count_, w.s[3]);
  // The quotient digits of c_hi g start at index n - 1; n - 1 of them suffice because a product of
  // two reduced operands has degree at most 2n - 2, so its quotient by f has degree at most n - 2.
  dense_detail::spectrum_mul(s, g_.view(), s);
  DensePoly q(static_cast<std::size_t>(n_ - 1));
  spectrum_values(s, p_, n_ - 1, n_ - 1, q.data());
  return remainder_with(q, a_half, b_half);
}

DensePoly PolyModulus::reduce(DensePoly a) const {
  if (dense_degree(a) < n_) return a;
  // Without transforms, or for degree 2n and above where the single-step quotient below does not
  // apply, general division gives the remainder.
  if (lg_ == 0 || dense_degree(a) > 2 * n_ - 1) {
    if (lg_ == 0) return reduce_classical(std::move(a));
    return dense_remainder(a, f_, p_);
  }
  // deg a < 2n: q from the top n coefficients; the remainder modulo
  // t^(N/2) - 1, a folded in place of its spectrum.
  a.resize(static_cast<std::size_t>(2 * n_), 0);
  ModularScratch& w = scratch();
  const SpectrumView s = spectrum_of(a.data() + n_, n_, lg_, count_, w.s[3]);
  dense_detail::spectrum_mul(s, g_.view(), s);
  DensePoly q(static_cast<std::size_t>(n_));
  // q = floor(a_top g / t^(n-1)): deg a < 2n gives a quotient of degree at most n - 1, so n
  // coefficients.
  spectrum_values(s, p_, n_ - 1, n_, q.data());
  const SpectrumView r = spectrum_of(q.data(), n_, lg_ - 1, count_, w.s[2]);
  dense_detail::spectrum_mul(r, f_half_.view(), r);
  DensePoly qf(static_cast<std::size_t>(n_));
  spectrum_values(r, p_, 0, n_, qf.data());
  const std::size_t half = std::size_t{1} << (lg_ - 1);
  DensePoly out(static_cast<std::size_t>(n_));
  // a, padded to 2n entries, is folded modulo t^half - 1 by adding a[i + half], then q f is taken
  // away; adding p - qf[i] keeps v non-negative, and v < 3p fits in 64 bits.
  for (std::size_t i = 0; i < out.size(); ++i) {
    u64 v = static_cast<u32>(a[i]);
    if (i + half < a.size()) v += static_cast<u32>(a[i + half]);
    v += static_cast<u64>(p_) - static_cast<u32>(qf[i]);
    out[i] = static_cast<std::int32_t>(v % static_cast<u64>(p_));
  }
  dense_trim(out);
  return out;
}

DensePoly PolyModulus::mul(const DensePoly& a, const DensePoly& b) const {
  if (a.empty() || b.empty()) return {};
  // The operands are taken as reduced, degree below n; the full-length product spectrum then holds
  // a b without wrap-around.
  if (lg_ == 0) return reduce_classical(dense_mul(a, b, p_));
  ModularScratch& w = scratch();
  const SpectrumView sa =
      spectrum_of(a.data(), static_cast<std::int64_t>(a.size()), lg_, count_, w.s[0]);
  const SpectrumView sb =
      spectrum_of(b.data(), static_cast<std::int64_t>(b.size()), lg_, count_, w.s[1]);
  const SpectrumView c = w.s[2].shape(lg_, count_);
  dense_detail::spectrum_mul(sa, sb, c);
  return reduce_product(c, sa.half(), sb.half());
}

DensePoly PolyModulus::sqr(const DensePoly& a) const {
  if (a.empty()) return {};
  if (lg_ == 0) return reduce_classical(dense_mul(a, a, p_));
  ModularScratch& w = scratch();
  const SpectrumView sa =
      spectrum_of(a.data(), static_cast<std::int64_t>(a.size()), lg_, count_, w.s[0]);
  const SpectrumView c = w.s[1].shape(lg_, count_);
  // One forward transform serves both factors, and its half stands in for both halves.
  dense_detail::spectrum_mul(sa, sa, c);
  return reduce_product(c, sa.half(), sa.half());
}

DensePoly PolyModulus::power(const DensePoly& a, std::uint64_t e) const {
  if (e == 0) return reduce(DensePoly{1});
  int bit = 63;
  while (((e >> bit) & 1u) == 0) --bit;
  const FixedFactor base(a, *this);
  DensePoly r = a;
  // bit started at the highest set bit of e, whose power a itself supplies; then left-to-right
  // binary powering, e.g. e = 5 (101): a, a^2, then a^4 times a = a^5. base holds a's spectra, so
  // each multiply by a skips a's transforms.
  for (--bit; bit >= 0; --bit) {
    r = sqr(r);
    if (((e >> bit) & 1u) != 0) r = base.times(r);
  }
  return r;
}

DensePoly PolyModulus::power_of_t(std::uint64_t e) const {
  if (e == 0) return reduce(DensePoly{1});
  int bit = 63;
  while (((e >> bit) & 1u) == 0) --bit;
  DensePoly r = reduce(DensePoly{0, 1});
  const auto up = static_cast<u32>(p_);
  for (--bit; bit >= 0; --bit) {
    r = sqr(r);
    if (((e >> bit) & 1u) == 0 || r.empty()) continue;
    r.insert(r.begin(), 0);  // r t, then one elimination step if it reached t^n
    // Shifting by t raises the degree by at most one, so only degree n needs a step. The step
    // relies on f being monic: subtracting c times f's lower n coefficients and dropping the top
    // entry removes c f only when f's leading coefficient is 1.
    if (dense_degree(r) == n_) {
      const auto c = static_cast<u32>(r.back());
      sub_multiple(r.data(), f_.data(), static_cast<std::size_t>(n_), c, up);
      r.pop_back();
      dense_trim(r);
    }
  }
  return r;
}

FixedFactor::FixedFactor(const DensePoly& b, const PolyModulus& m) : m_(&m) {
  if (!m.by_transforms()) {
    b_ = b;
    return;
  }
  const std::int32_t n = m.n_;
  spectrum_of(b.data(), static_cast<std::int64_t>(b.size()), m.lg_ - 1, m.count_, half_);
  // b' = floor(b t^n / f) = floor(b g / t^(n-1)).
  const SpectrumView s =
      spectrum_of(b.data(), static_cast<std::int64_t>(b.size()), m.lg_, m.count_, quotient_);
  // quotient_ first holds b's full spectrum as scratch, then, at the next spectrum_of, the
  // spectrum of b' itself.
  dense_detail::spectrum_mul(s, m.g_.view(), s);
  std::vector<std::int32_t> bq(static_cast<std::size_t>(n));
  // Coefficients n - 1 to 2n - 2 of b g are b', n of them.
  spectrum_values(s, m.p_, n - 1, n, bq.data());
  spectrum_of(bq.data(), n, m.lg_, m.count_, quotient_);
}

// Polynomial quotients are linear in the dividend, so b' of x + y is the sum of the b' values and
// the spectra simply add; both factors are taken to share one modulus, x's.
FixedFactor FixedFactor::sum(const FixedFactor& x, const FixedFactor& y) {
  FixedFactor r;
  r.m_ = x.m_;
  if (!x.m_->by_transforms()) {
    r.b_ = dense_add(x.b_, y.b_, x.m_->p_);
    return r;
  }
  dense_detail::spectrum_add(x.half_.view(), y.half_.view(),
                             r.half_.shape(x.half_.lg(), x.half_.count()));
  dense_detail::spectrum_add(x.quotient_.view(), y.quotient_.view(),
                             r.quotient_.shape(x.quotient_.lg(), x.quotient_.count()));
  return r;
}

DensePoly FixedFactor::times(const DensePoly& a) const {
  const PolyModulus& m = *m_;
  if (!m.by_transforms()) return m.mul(a, b_);
  if (a.empty()) return {};
  const std::int32_t n = m.n_;
  ModularScratch& w = scratch();
  const SpectrumView sa =
      spectrum_of(a.data(), static_cast<std::int64_t>(a.size()), m.lg_, m.count_, w.s[0]);
  const SpectrumView t = w.s[1].shape(m.lg_, m.count_);
  // a b' holds, from index n on, the n - 1 quotient coefficients of a b by f that remainder_with
  // needs, so no product by g is taken here.
  dense_detail::spectrum_mul(sa, quotient_.view(), t);
  DensePoly q(static_cast<std::size_t>(n - 1));
  spectrum_values(t, m.p_, n, n - 1, q.data());
  return m.remainder_with(q, sa.half(), half_.view());
}

// ---- Composition ------------------------------------------------------------------------

namespace {

// Writes the rows h^0 .. h^(k-1) of a composer's table (n words each) in
// blocks of s = ceil(sqrt(k)) rows on the thread pool: h^0 .. h^s and
// h^(s i) (i <= k / s) in turn, then block i, the rows h^(s i) h^j (j < s),
// as one task. Returns h^k.
DensePoly powers_by_blocks(const FixedFactor& by_h, const PolyModulus& m, std::int32_t k,
                           std::uint32_t* rows) {
  // Worked example, k = 10: s = 4, low holds h^0 .. h^4, high holds h^0, h^4, h^8; three tasks
  // write rows 0-3, 4-7 and 8-9, and the result is h^8 h^2 = h^10.
  const auto n = static_cast<std::size_t>(m.degree());
  const auto s = static_cast<std::int32_t>(std::ceil(std::sqrt(static_cast<double>(k))));
  std::vector<DensePoly> low{m.reduce(DensePoly{1})};
  while (static_cast<std::int32_t>(low.size()) <= s) {
    low.push_back(by_h.times(low.back()));
    check_interrupt();
  }
  const FixedFactor by_hs(low[static_cast<std::size_t>(s)], m);
  std::vector<DensePoly> high{low[0]};
  while (static_cast<std::int32_t>(high.size()) <= k / s) {
    high.push_back(by_hs.times(high.back()));
    check_interrupt();
  }
  // Tasks write disjoint rows and only read low and high; rows a power leaves short stay 0 from
  // the table's zero fill.
  run_tasks(static_cast<std::size_t>((k + s - 1) / s), [&](std::size_t i) {
    const auto first = static_cast<std::int32_t>(i) * s;
    const FixedFactor by(high[i], m);
    for (std::int32_t j = 0; j < s && first + j < k; ++j) {
      const DensePoly& low_j = low[static_cast<std::size_t>(j)];
      const DensePoly power = i == 0 ? low_j : by.times(low_j);
      std::copy(power.begin(), power.end(), rows + static_cast<std::size_t>(first + j) * n);
      check_interrupt();
    }
  });
  const DensePoly& top = high[static_cast<std::size_t>(k / s)];
  return k % s == 0 ? top : FixedFactor(top, m).times(low[static_cast<std::size_t>(k % s)]);
}

}  // namespace

Composer::Composer(const DensePoly& h, const PolyModulus& m, std::int32_t k) : m_(&m), k_(k) {
  const auto n = static_cast<std::size_t>(m.degree());
  rows_.assign(static_cast<std::size_t>(k) * n, 0);
  const FixedFactor by_h(h, m);
  // Threads only for k >= 16, more than one pool thread, a call from outside any pool task, and a
  // table of at least threaded_composer_words entries.
  if (k >= 16 && thread_count() > 1 && !in_pool_task() &&
      std::int64_t{k} * m.degree() >= threaded_composer_words) {
    top_ = FixedFactor(powers_by_blocks(by_h, m, k, rows_.data()), m);
    return;
  }
  DensePoly power = m.reduce(DensePoly{1});
  // Row j gets h^j, zero-padded to n words; after the loop power is h^k, kept as top_ for the
  // steps between chunks.
  for (std::int32_t j = 0; j < k; ++j) {
    std::copy(power.begin(), power.end(),
              rows_.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(j) * n));
    power = by_h.times(power);
    check_interrupt();
  }
  top_ = FixedFactor(power, m);
}

// Evaluates each g at h mod f: g is cut into chunks of k coefficients, the matrix product turns
// every chunk into its combination of the rows h^0 .. h^(k-1), and Horner's rule in h^k joins the
// chunks.
std::vector<DensePoly> Composer::compose(const std::vector<DensePoly>& gs) const {
  const PolyModulus& m = *m_;
  const std::int32_t n = m.degree(), p = m.prime();
  const auto k = static_cast<std::size_t>(k_);
  // The chunks of every g, one row of the left matrix each.
  std::vector<std::size_t> first(gs.size() + 1, 0);
  // g needs ceil(size / k) chunks, a zero g none, and first[i] is g's first row.
  for (std::size_t i = 0; i < gs.size(); ++i) first[i + 1] = first[i] + (gs[i].size() + k - 1) / k;
  const std::size_t rows = first.back();
  std::vector<u32> a(rows * k, 0);
  for (std::size_t i = 0; i < gs.size(); ++i)
    for (std::size_t c = 0; c < gs[i].size(); ++c) a[first[i] * k + c] = static_cast<u32>(gs[i][c]);
  std::vector<std::int32_t> b(rows * static_cast<std::size_t>(n));
  // Long products by strips of columns on the thread pool, else whole.
  const double work = static_cast<double>(rows) * static_cast<double>(k) * n;
  // One strip inside a pool task or for small work, else up to one per thread with about 64 or
  // more columns each; n / 64 = 0 falls back to one strip.
  const std::int32_t strips =
      in_pool_task() || work < threaded_composer_products ? 1 : std::min(thread_count(), n / 64);
  if (rows > 0)
    run_tasks(static_cast<std::size_t>(std::max(strips, 1)), [&](std::size_t i) {
      // Strip i: columns from .. to, whole blocks of eight but the last.
      const auto cut = [&](std::size_t j) {
        // Cuts fall on multiples of eight, the column width of the vector product, e.g. n = 200, 3
        // strips: columns 0-63, 64-127, 128-199.
        return j == static_cast<std::size_t>(strips)
                   ? n
                   : static_cast<std::int32_t>(j * n / strips / 8 * 8);
      };
      const std::int32_t from = strips <= 1 ? 0 : cut(i), to = strips <= 1 ? n : cut(i + 1);
      // Each strip reads its columns of the table and writes the same columns of b; stride n keeps
      // the row layout of both.
      dense_detail::residue_matrix_product(a.data(), static_cast<std::int32_t>(rows), k_,
                                           rows_.data() + from, to - from, p, b.data() + from, n);
    });
  std::vector<DensePoly> out(gs.size());
  for (std::size_t i = 0; i < gs.size(); ++i) {
    DensePoly r;
    // Horner from the top chunk down: r := r h^k + chunk, the multiply skipped before the topmost
    // chunk; e.g. chunks B0, B1, B2 give (B2 h^k + B1) h^k + B0.
    for (std::size_t row = first[i + 1]; row-- > first[i];) {
      if (row + 1 < first[i + 1]) {
        r = top_.times(r);
        check_interrupt();
      }
      const std::int32_t* bi = b.data() + row * static_cast<std::size_t>(n);
      DensePoly chunk(bi, bi + n);
      dense_trim(chunk);
      r = dense_add(r, chunk, p);
    }
    out[i] = std::move(r);
  }
  return out;
}

DensePoly Composer::compose(const DensePoly& g) const {
  return compose(std::vector<DensePoly>{g}).front();
}

// ---- The residue matrix product -----------------------------------------------------------

namespace dense_detail {

namespace {

// acc[i n + t] += sum_j a[i k + j] plane(h[j hs + t]) for rows i < r and
// columns t < n (hs >= n the row stride of h), the plane the low or high 16
// bits of h: every product below 2^47, so up to 2^17 terms add up in 64
// bits.
void plane_product_scalar(const u64* a, std::int32_t r, std::int32_t k, const u32* h,
                          std::int32_t n, std::size_t hs, int shift, u64* acc) {
  const auto nn = static_cast<std::size_t>(n), kk = static_cast<std::size_t>(k);
  for (std::size_t i = 0; i < static_cast<std::size_t>(r); ++i) {
    u64* out = acc + i * nn;
    for (std::size_t j = 0; j < kk; ++j) {
      const u64 c = a[i * kk + j];
      if (c == 0) continue;
      const u32* row = h + j * hs;
      // (row[t] >> shift) & 0xffff picks the low plane at shift 0 and the high one at shift 16.
      for (std::size_t t = 0; t < nn; ++t) out[t] += c * ((row[t] >> shift) & 0xffffu);
    }
  }
}

#ifdef TAVRIN_DENSE_AVX2
// Four entries of a row of h, their plane, widened to 64-bit lanes (the
// whole entries when `whole`, for moduli below 2^16).
template <bool whole>
AVX2_FN inline __m256i plane_of(const u32* src, __m128i shift, __m128i mask) {
  // _mm256_mul_epu32 multiplies the low 32 bits of each 64-bit lane, so the four entries are
  // widened to 64-bit lanes first.
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  if (whole) return _mm256_cvtepu32_epi64(v);
  return _mm256_cvtepu32_epi64(_mm_and_si128(_mm_srl_epi32(v, shift), mask));
}

AVX2_FN inline void add_into(u64* out, __m256i s) {
  _mm256_storeu_si256(
      reinterpret_cast<__m256i*>(out),
      _mm256_add_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(out)), s));
}

// Adds c times h lane by lane; with c below 2^32 and h a plane below 2^16 each product is exact.
AVX2_FN inline __m256i mac(__m256i s, __m256i c, __m256i h) {
  return _mm256_add_epi64(s, _mm256_mul_epu32(c, h));
}

// Four rows of a by eight columns of h at a time, the 32 sums in registers.
template <bool whole>
AVX2_FN void plane_product_avx2(const u64* a, std::int32_t r, std::int32_t k, const u32* h,
                                std::int32_t n, std::size_t hs, int shift, u64* acc) {
  const auto nn = static_cast<std::size_t>(n), kk = static_cast<std::size_t>(k),
             rr = static_cast<std::size_t>(r);
  const __m128i mask = _mm_set1_epi32(0xffff);
  const __m128i sh = _mm_cvtsi32_si128(shift);
  std::size_t t = 0;
  // Eight columns (two vectors of four) by four rows of a keep eight accumulators in registers
  // across the whole k loop, each h load serving four rows; leftover rows and columns follow
  // below.
  for (; t + 8 <= nn; t += 8) {
    std::size_t i = 0;
    for (; i + 4 <= rr; i += 4) {
      __m256i s00 = _mm256_setzero_si256(), s01 = s00, s10 = s00, s11 = s00, s20 = s00, s21 = s00,
              s30 = s00, s31 = s00;
      const u64 *a0 = a + i * kk, *a1 = a0 + kk, *a2 = a1 + kk, *a3 = a2 + kk;
      const u32* row = h + t;
      for (std::size_t j = 0; j < kk; ++j, row += hs) {
        const __m256i h0 = plane_of<whole>(row, sh, mask), h1 = plane_of<whole>(row + 4, sh, mask);
        const __m256i c0 = _mm256_set1_epi64x(static_cast<long long>(a0[j]));
        const __m256i c1 = _mm256_set1_epi64x(static_cast<long long>(a1[j]));
        const __m256i c2 = _mm256_set1_epi64x(static_cast<long long>(a2[j]));
        const __m256i c3 = _mm256_set1_epi64x(static_cast<long long>(a3[j]));
        s00 = mac(s00, c0, h0);
        s01 = mac(s01, c0, h1);
        s10 = mac(s10, c1, h0);
        s11 = mac(s11, c1, h1);
        s20 = mac(s20, c2, h0);
        s21 = mac(s21, c2, h1);
        s30 = mac(s30, c3, h0);
        s31 = mac(s31, c3, h1);
      }
      u64* out = acc + i * nn + t;
      add_into(out, s00);
      add_into(out + 4, s01);
      add_into(out + nn, s10);
      add_into(out + nn + 4, s11);
      add_into(out + 2 * nn, s20);
      add_into(out + 2 * nn + 4, s21);
      add_into(out + 3 * nn, s30);
      add_into(out + 3 * nn + 4, s31);
    }
    for (; i < rr; ++i) {
      __m256i s0 = _mm256_setzero_si256(), s1 = s0;
      const u32* row = h + t;
      for (std::size_t j = 0; j < kk; ++j, row += hs) {
        const __m256i c = _mm256_set1_epi64x(static_cast<long long>(a[i * kk + j]));
        s0 = mac(s0, c, plane_of<whole>(row, sh, mask));
        s1 = mac(s1, c, plane_of<whole>(row + 4, sh, mask));
      }
      add_into(acc + i * nn + t, s0);
      add_into(acc + i * nn + t + 4, s1);
    }
  }
  for (; t < nn; ++t)
    for (std::size_t i = 0; i < rr; ++i) {
      u64 sum = 0;
      for (std::size_t j = 0; j < kk; ++j)
        sum += a[i * kk + j] * ((h[j * hs + t] >> shift) & 0xffffu);
      acc[i * nn + t] += sum;
    }
}
#endif

// whole: the entries of h are below 2^16 (one plane, shift 0).
void plane_product(const u64* a, std::int32_t r, std::int32_t k, const u32* h, std::int32_t n,
                   std::size_t hs, int shift, bool whole, u64* acc) {
#ifdef TAVRIN_DENSE_AVX2
  if (simd_available()) {
    if (whole) return plane_product_avx2<true>(a, r, k, h, n, hs, shift, acc);
    return plane_product_avx2<false>(a, r, k, h, n, hs, shift, acc);
  }
#endif
  plane_product_scalar(a, r, k, h, n, hs, shift, acc);
}

}  // namespace

void residue_matrix_product(const std::uint32_t* a, std::int32_t r, std::int32_t k,
                            const std::uint32_t* h, std::int32_t n, std::int32_t p,
                            std::int32_t* out) {
  residue_matrix_product(a, r, k, h, n, p, out, n);
}

void residue_matrix_product(const std::uint32_t* a, std::int32_t r, std::int32_t k,
                            const std::uint32_t* h, std::int32_t n, std::int32_t p,
                            std::int32_t* out, std::int32_t stride) {
  const auto up = static_cast<u32>(p);
  const WordField red(up);
  const auto nn = static_cast<std::size_t>(n), hs = static_cast<std::size_t>(stride);
  const std::size_t cells = static_cast<std::size_t>(r) * nn;
  // out's cells from values(c), c = i n + t the cell of row i, column t.
  const auto put = [&](const auto& values) {
    for (std::size_t i = 0, c = 0; i < static_cast<std::size_t>(r); ++i)
      for (std::size_t t = 0; t < nn; ++t, ++c)
        out[i * hs + t] = static_cast<std::int32_t>(values(c));
  };
  // Moduli above 2^16 split each table entry into two 16-bit planes, so every product of a residue
  // below 2^31 and a plane stays below 2^47.
  const int planes = up > 0x10000u ? 2 : 1;
  std::vector<u64> acc(cells);
  std::vector<u32> sums;
  // Blocks of at most 2^16 terms keep the 64-bit sums exact.
  constexpr std::int32_t block = 1 << 16;
  std::vector<u64> sub;
  for (int plane = 0; plane < planes; ++plane) {
    for (std::int32_t j0 = 0; j0 < k; j0 += block) {
      const std::int32_t kb = std::min(block, k - j0);
      sub.resize(static_cast<std::size_t>(r) * static_cast<std::size_t>(kb));
      // The block's columns of a, copied with row stride kb and widened to 64 bits for the plane
      // product.
      for (std::size_t i = 0; i < static_cast<std::size_t>(r); ++i)
        for (std::size_t j = 0; j < static_cast<std::size_t>(kb); ++j)
          sub[i * static_cast<std::size_t>(kb) + j] =
              a[i * static_cast<std::size_t>(k) + static_cast<std::size_t>(j0) + j];
      std::fill(acc.begin(), acc.end(), 0);
      plane_product(sub.data(), r, kb, h + static_cast<std::size_t>(j0) * hs, n, hs, 16 * plane,
                    planes == 1, acc.data());
      // One plane and one block: the sums are final, so each is reduced straight into out.
      if (planes == 1 && k <= block) {
        put([&](std::size_t c) { return red.reduce(acc[c]); });
        return;
      }
      // sums holds each plane's running total, reduced after each block; it is allocated only when
      // several blocks or planes must be joined.
      if (sums.empty()) sums.assign(cells * static_cast<std::size_t>(planes), 0);
      u32* s = sums.data() + static_cast<std::size_t>(plane) * cells;
      for (std::size_t c = 0; c < cells; ++c) {
        const u32 v = s[c] + red.reduce(acc[c]);
        s[c] = v >= up ? v - up : v;
      }
    }
  }
  // An entry is lo + 2^16 hi, so the total is sums_lo + sums_hi 2^16; with two planes p > 2^16, so
  // two16 is 2^16 itself and v stays below 2^48.
  const u32 two16 = (1u << 16) % up;
  put([&](std::size_t c) {
    u64 v = sums[c];
    if (planes == 2) v += static_cast<u64>(sums[cells + c]) * two16;
    return red.reduce(v);
  });
}

}  // namespace dense_detail

}  // namespace tavrin

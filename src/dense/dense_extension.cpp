// Dense polynomials over GF(p)[t]/(f) (dense_extension.h).
#include "dense/dense_extension.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/interrupts.h"
#include "dense/half_gcd_impl.h"

namespace tavrin {

// Compared in extension_mul with the shorter operand's coefficient count, which is its size
// divided by d. With d = 3, an operand of 45 entries has 15 coefficients, below 16, so the product
// goes by schoolbook rows.
std::int32_t extension_kronecker_length = 16;
// Compared in extension_divrem with both the divisor's degree nb - 1 and the quotient's length nq,
// and Newton's route needs both to reach it. A divisor of degree 200 over a quotient of 100
// coefficients still goes by elimination.
std::int32_t extension_newton_degree = 128;
// Read at call time through ExtensionOps::base_degree, which hands it to the half-GCD as its base
// degree.
std::int32_t extension_hgcd_degree = 64;

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

// The distinct prime factors of n (n small: the degree of f).
std::vector<std::int32_t> prime_factors(std::int32_t n) {
  // Trial division divides each factor q out of n completely, so later q are never its multiples
  // and whatever is left above 1 after the loop is itself prime. For 12, q = 2 is kept and n drops
  // to 3, the loop stops at q = 3 since 9 > 3, and 3 is appended, giving {2, 3}.
  std::vector<std::int32_t> r;
  for (std::int32_t q = 2; q * q <= n; ++q) {
    if (n % q != 0) continue;
    r.push_back(q);
    while (n % q == 0) n /= q;
  }
  if (n > 1) r.push_back(n);
  return r;
}

}  // namespace

// Precomputes what the products need from p and f: the word reducers, how many digit products a
// word sums unreduced, whether 32-bit sums suffice, and the table top_ of t^d .. t^(2d-2) modulo
// f.
ExtensionField::ExtensionField(std::int32_t p, std::vector<std::int32_t> f)
    : p_(p),
      d_(static_cast<std::int32_t>(f.size())),
      f_(std::move(f)),
      red_(static_cast<u32>(p)),
      small_red_(static_cast<u32>(p)) {
  // m is the largest residue, so m * m bounds every digit product passed to dot_room.
  const u64 m = static_cast<u64>(p - 1);
  unreduced_ = dot_room(m * m, red_);
  const auto d = static_cast<std::size_t>(d_);
  // small_ holds when a residue plus d products of at most (p - 1)^2 stays below 2^32. For p = 101
  // and d = 4 that is 100 + 4 * 10000 = 40100, while for p = 65521 and d = 2 it is about 8.6e9, so
  // small_ is false.
  small_ = p <= 65536 && m + d * m * m < (u64{1} << 32);
  // t^d = -(f[d-1] t^(d-1) + ... + f[0]); each further row is the one before times t
  top_.assign((d - 1) * d, 0);
  for (std::size_t i = 0; i < d; ++i) top_[i] = red_.neg(static_cast<u32>(f_[i]));
  // Row k is row k - 1 times t. Its digits shift up one place, and the digit that passes t^(d-1),
  // high, comes back as high times t^d, which is minus high * f[i] in each place. For d = 2, row 0
  // is (-f0, -f1) and no further row is built.
  for (std::size_t k = 1; k + 1 < d; ++k) {
    const u32* prev = &top_[(k - 1) * d];
    u32* row = &top_[k * d];
    const u32 high = prev[d - 1];
    for (std::size_t i = 0; i < d; ++i) {
      const u32 shifted = i == 0 ? 0 : prev[i - 1];
      row[i] = red_.sub(shifted, red_.mul(high, static_cast<u32>(f_[i])));
    }
  }
}

// Builds f with its leading 1 as an ordinary GF(p) polynomial and works modulo it. Each Frobenius
// power is rebuilt from t by e successive p-th powers, so for d = 6 the test computes t^(p^6),
// then t^(p^3) and t^(p^2) for the prime factors 2 and 3.
bool ExtensionField::is_field() const {
  DensePoly fp(f_.begin(), f_.end());
  fp.push_back(1);
  const PolyModulus m(fp, p_);
  const DensePoly t{0, 1};
  // t^(p^e) mod f
  auto frobenius = [&](std::int32_t e) {
    DensePoly x = t;
    for (std::int32_t i = 0; i < e; ++i) x = m.power(x, static_cast<u64>(p_));
    return x;
  };
  if (frobenius(d_) != t) return false;
  for (std::int32_t r : prime_factors(d_)) {
    const DensePoly h = dense_sub(frobenius(d_ / r), t, p_);
    // An empty difference means t^(p^(d/r)) equals t modulo f, and the test fails. A gcd of a
    // single entry is a nonzero constant, meaning the difference is prime to f.
    if (h.empty() || dense_gcd(fp, h, p_).size() != 1) return false;
  }
  return true;
}

// Each word is first brought to a residue, so the caller may pass sums of any size. r holds 2 *
// max_degree entries, enough for the n <= 2d - 1 of the contract.
void ExtensionField::fold(const u64* c, std::int32_t n, u32* z) const {
  std::int32_t r[2 * max_degree];
  for (std::int32_t i = 0; i < n; ++i) r[i] = static_cast<std::int32_t>(red_.reduce(c[i]));
  fold_residues(r, static_cast<std::size_t>(n), 1, z);
}

namespace {

// fold_residues for digit vectors of D entries, each sum below 2^32 (a
// residue and D - 1 products): every block whole but the last.
template <std::size_t D>
void fold_small(const u32* c, std::size_t len, std::size_t blocks, const u32* top, u32* z,
                SmallReducer red) {
  // Only blocks lying wholly inside len are done here; the caller folds the rest, whose missing
  // entries count as zero. For D = 2, a block (c0, c1, c2) becomes (c0 + c2 top[0], c1 + c2
  // top[1]) reduced.
  constexpr std::size_t w = 2 * D - 1;
  const std::size_t whole = std::min(blocks, len / w);
  for (std::size_t b = 0; b < whole; ++b, c += w, z += D)
    for (std::size_t i = 0; i < D; ++i) {
      u32 s = c[i];
      for (std::size_t k = 0; k + 1 < D; ++k) s += c[D + k] * top[k * D + i];
      z[i] = red.reduce(s);
    }
}

}  // namespace

// Each block holds the 2d - 1 digits of an unreduced product. Its low d digits are kept, and each
// high digit k is replaced by its multiple of row k of top_, the digits of t^(d + k).
void ExtensionField::fold_residues(const std::int32_t* c, std::size_t len, std::size_t blocks,
                                   u32* z) const {
  const auto d = static_cast<std::size_t>(d_);
  const std::size_t w = 2 * d - 1;
  std::size_t b = 0;
  if (small_ && d <= 4) {
    const auto* r = reinterpret_cast<const u32*>(c);
    // b records the whole blocks fold_small has written, so the general loop below resumes after
    // them and z is advanced past them.
    b = std::min(blocks, len / w);
    if (d == 2) fold_small<2>(r, len, blocks, top_.data(), z, small_red_);
    if (d == 3) fold_small<3>(r, len, blocks, top_.data(), z, small_red_);
    if (d == 4) fold_small<4>(r, len, blocks, top_.data(), z, small_red_);
    z += b * d;
  }
  for (; b < blocks; ++b, z += d) {
    const std::size_t lo = b * w;
    // m counts the block's entries present in c. With d = 3 (w = 5) and len = 10, block 1 has all
    // five, while block 2 starts at 10 and has none, so its digits all come out 0.
    const std::size_t m = lo < len ? std::min(w, len - lo) : 0;
    const auto* r = reinterpret_cast<const u32*>(c + lo);
    const std::size_t high = m > d ? m - d : 0;
    for (std::size_t i = 0; i < d; ++i) {
      const u32 low = i < m ? r[i] : 0;
      // Three ways to sum, cheapest first: 32-bit sums when small_; 64-bit sums reduced once when
      // the high digits number no more than unreduced_; otherwise a reduction after every product,
      // so no word can overflow.
      if (small_) {
        u32 s = low;
        for (std::size_t k = 0; k < high; ++k) s += r[d + k] * top_[k * d + i];
        z[i] = small_red_.reduce(s);
      } else if (high <= unreduced_) {
        u64 s = low;
        for (std::size_t k = 0; k < high; ++k) s += u64{r[d + k]} * top_[k * d + i];
        z[i] = red_.reduce(s);
      } else {
        u32 s = low;
        for (std::size_t k = 0; k < high; ++k) s = red_.mul_add(r[d + k], top_[k * d + i], s);
        z[i] = s;
      }
    }
  }
}

namespace {

// x_j += m y_j for j < n with digit vectors of D entries, each sum below
// 2^32 (a residue and D products).
template <std::size_t D>
void add_products_small(u32* x, const u32* y, std::size_t n, const u32* m, SmallReducer red) {
  // Row i of m dotted with y_j gives digit i of the product. A residue plus D products fits in 32
  // bits because the caller takes this route only when small_ holds.
  for (std::size_t j = 0; j < n; ++j, x += D, y += D)
    for (std::size_t i = 0; i < D; ++i) {
      u32 s = x[i];
      for (std::size_t t = 0; t < D; ++t) s += m[i * D + t] * y[t];
      x[i] = red.reduce(s);
    }
}

}  // namespace

// Fixed-size loops handle d of 2 to 4 when small_ holds. Every other d takes the general loop,
// which sums exactly d products per digit and picks 32-bit, 64-bit or stepwise reduced sums as
// fold_residues does.
void ExtensionField::add_products(u32* x, const u32* y, std::size_t n, const u32* m) const {
  const auto d = static_cast<std::size_t>(d_);
  if (small_) {
    switch (d) {
      case 2: return add_products_small<2>(x, y, n, m, small_red_);
      case 3: return add_products_small<3>(x, y, n, m, small_red_);
      case 4: return add_products_small<4>(x, y, n, m, small_red_);
      default: break;
    }
  }
  for (std::size_t j = 0; j < n; ++j, x += d, y += d)
    for (std::size_t i = 0; i < d; ++i) {
      const u32* mi = m + i * d;
      if (small_) {
        u32 s = x[i];
        for (std::size_t t = 0; t < d; ++t) s += mi[t] * y[t];
        x[i] = small_red_.reduce(s);
      } else if (d <= unreduced_) {
        u64 s = x[i];
        for (std::size_t t = 0; t < d; ++t) s += u64{mi[t]} * y[t];
        x[i] = red_.reduce(s);
      } else {
        u32 s = x[i];
        for (std::size_t t = 0; t < d; ++t) s = red_.mul_add(mi[t], y[t], s);
        x[i] = s;
      }
    }
}

// Digit i + j collects at most d products. When d exceeds unreduced_, every product is reduced at
// once to keep the 64-bit word from overflowing; fold then reduces the 2d - 1 words by p and f.
void ExtensionField::mul(const u32* a, const u32* b, u32* z) const {
  const auto d = static_cast<std::size_t>(d_);
  u64 c[2 * max_degree] = {};
  for (std::size_t i = 0; i < d; ++i)
    for (std::size_t j = 0; j < d; ++j) {
      c[i + j] += u64{a[i]} * b[j];
      if (static_cast<u64>(d) > unreduced_) c[i + j] = red_.reduce(c[i + j]);
    }
  fold(c, 2 * d_ - 1, z);
}

// Column k holds the digits of c t^k, built by multiplying the column by t, d - 1 times, with the
// same shift as the rows of top_.
void ExtensionField::product_matrix(const u32* c, u32* m) const {
  const auto d = static_cast<std::size_t>(d_);
  u32 col[max_degree];
  std::copy(c, c + d, col);
  for (std::size_t k = 0; k < d; ++k) {
    for (std::size_t i = 0; i < d; ++i) m[i * d + k] = col[i];
    // col := col t
    const u32 high = col[d - 1];
    // The digits are updated from the top down so that col[i - 1] still holds its old value when
    // it is read. high is saved first because col[d - 1] is the first digit overwritten.
    for (std::size_t i = d; i-- > 0;) {
      const u32 shifted = i == 0 ? 0 : col[i - 1];
      col[i] = red_.sub(shifted, red_.mul(high, static_cast<u32>(f_[i])));
    }
  }
}

void ExtensionField::inv(const u32* a, u32* z) const {
  // a z = 1: the product matrix of a times z is the first unit vector, solved by
  // Gauss-Jordan elimination (the matrix is invertible in a field)
  const auto d = static_cast<std::size_t>(d_);
  // Each row of e is a row of the product matrix plus one more column, the right-hand side, which
  // starts as the digits of 1: a 1 in row 0 and 0 elsewhere.
  const std::size_t w = d + 1;
  u32 m[max_degree * max_degree];
  u32 e[max_degree * (max_degree + 1)];
  product_matrix(a, m);
  for (std::size_t i = 0; i < d; ++i) {
    std::copy(m + i * d, m + i * d + d, e + i * w);
    e[i * w + d] = i == 0 ? 1 : 0;
  }
  for (std::size_t c = 0; c < d; ++c) {
    std::size_t piv = c;
    while (piv < d && e[piv * w + c] == 0) ++piv;
    if (piv == d) {  // a is zero (no inverse): not asked for
      std::fill(z, z + d, 0);
      return;
    }
    if (piv != c)
      for (std::size_t j = 0; j < w; ++j) std::swap(e[piv * w + j], e[c * w + j]);
    const u32 s = red_.inv(e[c * w + c]);
    // Columns before c are already zero in the pivot row, so scaling starts at c and makes the
    // pivot 1.
    for (std::size_t j = c; j < w; ++j) e[c * w + j] = red_.mul(e[c * w + j], s);
    // Column c is cleared from every other row, above as well as below. After the last column the
    // left part is the identity, and column d holds z.
    for (std::size_t i = 0; i < d; ++i) {
      const u32 x = e[i * w + c];
      if (i == c || x == 0) continue;
      const u32 nx = red_.neg(x);
      for (std::size_t j = c; j < w; ++j)
        e[i * w + j] = red_.mul_add(nx, e[c * w + j], e[i * w + j]);
    }
  }
  for (std::size_t i = 0; i < d; ++i) z[i] = e[i * w + d];
}

// ---- Polynomials of digit vectors --------------------------------------------------------

namespace {

// The polynomials' entries as residues.
const u32* digits(const DensePoly& a) { return reinterpret_cast<const u32*>(a.data()); }
// Residues below 2^31 have the same bits as int32_t and uint32_t, so the entries are read in place
// as words.
u32* digits(DensePoly& a) { return reinterpret_cast<u32*>(a.data()); }

bool is_zero(const u32* c, std::size_t d) {
  for (std::size_t i = 0; i < d; ++i)
    if (c[i] != 0) return false;
  return true;
}

// Drops whole top coefficients, d entries at a time, while every digit of the top one is zero. The
// result keeps the representation's rule or is empty.
void trim(DensePoly& a, std::size_t d) {
  while (!a.empty() && is_zero(digits(a) + a.size() - d, d)) a.resize(a.size() - d);
}

// a + b, or a - b with `minus`.
DensePoly add_or_sub(const DensePoly& a, const DensePoly& b, const ExtensionField& k, bool minus) {
  const auto p = static_cast<u32>(k.prime());
  DensePoly r = a;
  if (r.size() < b.size()) r.resize(b.size(), 0);
  u32* x = digits(r);
  const u32* y = digits(b);
  for (std::size_t i = 0; i < b.size(); ++i)
    x[i] = minus ? word_sub(x[i], y[i], p) : word_add(x[i], y[i], p);
  trim(r, static_cast<std::size_t>(k.degree()));
  return r;
}

// The coefficients lo .. hi - 1 of a (fewer where a ends), trimmed.
DensePoly slice(const DensePoly& a, std::size_t lo, std::size_t hi, std::size_t d) {
  const std::size_t n = a.size() / d;
  hi = std::min(hi, n);
  if (lo >= hi) return {};
  DensePoly r(a.begin() + static_cast<std::ptrdiff_t>(lo * d),
              a.begin() + static_cast<std::ptrdiff_t>(hi * d));
  trim(r, d);
  return r;
}

// The first n coefficients of a reversed (a's top coefficient first), with
// zeros where a has fewer; not trimmed.
DensePoly reversed(const DensePoly& a, std::size_t n, std::size_t d) {
  DensePoly r(n * d, 0);
  const std::size_t na = a.size() / d;
  for (std::size_t i = 0; i < n && i < na; ++i)
    std::copy(a.begin() + static_cast<std::ptrdiff_t>((na - 1 - i) * d),
              a.begin() + static_cast<std::ptrdiff_t>((na - i) * d),
              r.begin() + static_cast<std::ptrdiff_t>(i * d));
  return r;
}

// The schoolbook product: the digit products of each pair of coefficients
// summed unreduced into blocks of 2d - 1 words, reduced while they would
// overflow, then folded.
DensePoly schoolbook(const DensePoly& a, const DensePoly& b, const ExtensionField& k) {
  const auto d = static_cast<std::size_t>(k.degree());
  const std::size_t w = 2 * d - 1;
  const DensePoly& s = a.size() <= b.size() ? a : b;
  const DensePoly& l = a.size() <= b.size() ? b : a;
  const std::size_t ns = s.size() / d, nl = l.size() / d;
  std::vector<u64> acc((ns + nl - 1) * w, 0);
  const u64 rows = k.unreduced_terms() / d;  // rows a word takes unreduced
  const WordField& red = k.residues();
  const u32* sd = digits(s);
  const u32* ld = digits(l);
  u64 since = 0;
  for (std::size_t i = 0; i < ns; ++i) {
    const u32* si = sd + i * d;
    // Zero coefficients of the shorter operand add nothing and do not count toward the reduction
    // interval.
    if (is_zero(si, d)) continue;
    if (rows == 0) {  // a word takes fewer than d products: every one reduced
      for (std::size_t j = 0; j < nl; ++j)
        for (std::size_t r = 0; r < d; ++r)
          for (std::size_t t = 0; t < d; ++t) {
            u64& c = acc[(i + j) * w + r + t];
            // The cast keeps the value, since on this route acc only ever holds residues.
            c = red.mul_add(si[r], ld[j * d + t], static_cast<u32>(c));
          }
      continue;
    }
    // Before the row that would exceed the room, every word is reduced to a residue. With
    // unreduced_terms 10 and d = 3, rows is 3, so acc is reduced before every fourth nonzero row.
    if (since == rows) {
      for (u64& c : acc) c = red.reduce(c);
      since = 0;
    }
    ++since;
    for (std::size_t r = 0; r < d; ++r) {
      const u64 x = si[r];
      if (x == 0) continue;
      u64* row = acc.data() + i * w + r;
      for (std::size_t j = 0; j < nl; ++j) {
        const u32* lj = ld + j * d;
        u64* c = row + j * w;
        for (std::size_t t = 0; t < d; ++t) c[t] += x * lj[t];
      }
    }
  }
  // Every one of the ns + nl - 1 blocks is folded by fold, which accepts unreduced words.
  DensePoly z((ns + nl - 1) * d);
  u32* zd = digits(z);
  const auto wi = static_cast<std::int32_t>(w);
  for (std::size_t i = 0; i + 1 < ns + nl; ++i) k.fold(acc.data() + i * w, wi, zd + i * d);
  trim(z, d);
  return z;
}

// The product by Kronecker's substitution x = s^(2d - 1).
DensePoly kronecker(const DensePoly& a, const DensePoly& b, const ExtensionField& k) {
  const auto d = static_cast<std::size_t>(k.degree());
  const std::size_t w = 2 * d - 1;
  auto pack = [&](const DensePoly& x) {
    const std::size_t n = x.size() / d;
    DensePoly r((n - 1) * w + d, 0);
    for (std::size_t i = 0; i < n; ++i)
      std::copy(x.begin() + static_cast<std::ptrdiff_t>(i * d),
                x.begin() + static_cast<std::ptrdiff_t>(i * d + d),
                r.begin() + static_cast<std::ptrdiff_t>(i * w));
    return r;
  };
  // The packed product is an ordinary product of residue vectors modulo p, and its block i is the
  // unreduced coefficient of x^i. fold_residues treats entries past c's length as zero.
  const DensePoly c = dense_mul(pack(a), pack(b), k.prime());
  const std::size_t n = a.size() / d + b.size() / d - 1;
  DensePoly z(n * d, 0);
  k.fold_residues(c.data(), c.size(), n, digits(z));
  trim(z, d);
  return z;
}

// x := x mod b by elimination (b non-zero), the quotient's coefficients
// into *q when q is not nil; x trimmed.
void eliminate(DensePoly& x, const DensePoly& b, const ExtensionField& k, DensePoly* q) {
  const auto d = static_cast<std::size_t>(k.degree());
  const std::size_t nb = b.size() / d, nx = x.size() / d;
  if (q != nullptr) q->assign(nx >= nb ? (nx - nb + 1) * d : 0, 0);
  if (nx < nb) return;
  const WordField& red = k.residues();
  u32 il[ExtensionField::max_degree], c[ExtensionField::max_degree];
  u32 m[ExtensionField::max_degree * ExtensionField::max_degree];
  k.inv(digits(b) + (nb - 1) * d, il);
  const u32* bd = digits(b);
  u32* xd = digits(x);
  for (std::size_t top = nx; top-- > nb - 1;) {
    u32* lead = xd + top * d;
    if (is_zero(lead, d)) continue;
    k.mul(lead, il, c);
    const std::size_t off = top + 1 - nb;
    if (q != nullptr) std::copy(c, c + d, digits(*q) + off * d);
    for (std::size_t i = 0; i < d; ++i) c[i] = red.neg(c[i]);
    k.product_matrix(c, m);
    k.add_products(xd + off * d, bd, nb - 1, m);
    std::fill(lead, lead + d, 0);
  }
  // After the loop the coefficients from nb - 1 up are zero, so x keeps only its lower nb - 1
  // before trimming.
  x.resize((nb - 1) * d);
  trim(x, d);
  if (q != nullptr) trim(*q, d);
}

// The first n coefficients of the inverse of the power series s (its
// constant coefficient not zero), by Newton's iteration g := g - g (s g - 1).
DensePoly series_inverse(const DensePoly& s, std::size_t n, const ExtensionField& k) {
  const auto d = static_cast<std::size_t>(k.degree());
  const auto p = static_cast<u32>(k.prime());
  DensePoly g(n * d, 0);
  k.inv(digits(s), digits(g));
  for (std::size_t l = 1; l < n;) {
    const std::size_t l2 = std::min(2 * l, n);
    const DensePoly e = extension_mul(slice(s, 0, l2, d), slice(g, 0, l, d), k);  // 1 + t^l e'
    // eh is e' up to the new length: the coefficients l .. l2 - 1 of s g.
    const DensePoly eh = slice(e, l, l2, d);
    const DensePoly c = extension_mul(slice(g, 0, l2 - l, d), eh, k);
    const std::size_t m = std::min(c.size(), (l2 - l) * d);
    u32* gd = digits(g) + l * d;
    // g's coefficients from l were zero, so writing minus c there gives g - x^l g e' on the first
    // l2 coefficients. If c is shorter than l2 - l after trimming, zeros are left, which are its
    // missing coefficients. Negation is digit by digit.
    for (std::size_t j = 0; j < m; ++j) gd[j] = word_sub(0, static_cast<u32>(c[j]), p);
    l = l2;
  }
  return g;
}

// The field for the half-GCD of half_gcd_impl.h: coefficients of d entries.
struct ExtensionOps {
  const ExtensionField& k;
  DensePoly mul(const DensePoly& a, const DensePoly& b) const { return extension_mul(a, b, k); }
  DensePoly add(const DensePoly& a, const DensePoly& b) const { return add_or_sub(a, b, k, false); }
  DensePoly sub(const DensePoly& a, const DensePoly& b) const { return add_or_sub(a, b, k, true); }
  void divrem(const DensePoly& a, const DensePoly& b, DensePoly* q, DensePoly* r) const {
    extension_divrem(a, b, k, q, r);
  }
  std::int32_t base_degree() const { return extension_hgcd_degree; }
  std::int32_t degree(const DensePoly& a) const { return extension_degree(a, k); }
  DensePoly shifted_down(const DensePoly& a, std::int32_t s) const {
    const auto d = static_cast<std::size_t>(k.degree());
    return slice(a, static_cast<std::size_t>(s), a.size() / d, d);
  }
  DensePoly one() const {
    DensePoly r(static_cast<std::size_t>(k.degree()), 0);
    r[0] = 1;
    return r;
  }
};

}  // namespace

// A zero operand gives the zero polynomial before either method sees an empty vector.
DensePoly extension_mul(const DensePoly& a, const DensePoly& b, const ExtensionField& k) {
  if (a.empty() || b.empty()) return {};
  const auto d = static_cast<std::size_t>(k.degree());
  if (static_cast<std::int64_t>(std::min(a.size(), b.size()) / d) < extension_kronecker_length)
    return schoolbook(a, b, k);
  return kronecker(a, b, k);
}

void extension_divrem(const DensePoly& a, const DensePoly& b, const ExtensionField& k, DensePoly* q,
                      DensePoly* r) {
  const auto d = static_cast<std::size_t>(k.degree());
  // Fewer entries means a lower degree in x, so the quotient is zero and a is the remainder.
  if (a.size() < b.size()) {
    if (q != nullptr) q->clear();
    if (r != nullptr) *r = a;
    return;
  }
  const std::size_t na = a.size() / d, nb = b.size() / d, nq = na - nb + 1;
  // Both must reach the threshold. With the default 128, a of 300 coefficients divided by b of 150
  // has nb - 1 = 149 and nq = 151, so it goes by Newton; b of 250 coefficients gives nq = 51 and
  // goes by elimination.
  if (static_cast<std::int64_t>(nb) - 1 >= extension_newton_degree &&
      static_cast<std::int64_t>(nq) >= extension_newton_degree) {
    // floor(a / b) reversed is rev(a) rev(b)^-1 modulo x^nq
    const DensePoly inv = series_inverse(reversed(b, std::min(nb, nq), d), nq, k);
    DensePoly ra = reversed(a, nq, d);
    trim(ra, d);
    DensePoly qr = extension_mul(ra, inv, k);
    // Cuts the product to nq coefficients and pads it to that length, so reversing puts each
    // quotient coefficient in place.
    qr.resize(nq * d, 0);
    DensePoly qq = reversed(qr, nq, d);
    trim(qq, d);
    if (r != nullptr) {
      // The remainder has degree below nb - 1, so only the low nb - 1 coefficients of a and of q b
      // are needed.
      DensePoly low = slice(a, 0, nb - 1, d);
      DensePoly prod = extension_mul(qq, b, k);
      prod.resize(std::min(prod.size(), (nb - 1) * d));
      trim(prod, d);
      *r = add_or_sub(low, prod, k, true);
    }
    if (q != nullptr) *q = std::move(qq);
    return;
  }
  DensePoly x = a;
  eliminate(x, b, k, q);
  if (r != nullptr) *r = std::move(x);
}

DensePoly extension_gcd(const DensePoly& a, const DensePoly& b, const ExtensionField& k) {
  const auto d = static_cast<std::size_t>(k.degree());
  DensePoly x = a, y = b;
  if (x.size() < y.size()) std::swap(x, y);
  const ExtensionOps ops{k};
  // The half-GCD works on x and y first, then Euclid's loop runs to the end, polling for
  // interrupts at each step. Afterwards x is the last nonzero remainder.
  if (!y.empty()) dense_detail::reduce_by_halves(ops, x, y, nullptr);
  while (!y.empty()) {
    check_interrupt();
    eliminate(x, y, k, nullptr);
    std::swap(x, y);
  }
  // Unless the leading coefficient is already 1 (digit 0 equal to 1, the others zero), every
  // coefficient is multiplied by its inverse to make the result monic.
  if (!x.empty() && !(x[x.size() - d] == 1 && is_zero(digits(x) + x.size() - d + 1, d - 1))) {
    std::vector<u32> il(d), c(d);
    k.inv(digits(x) + x.size() - d, il.data());
    for (std::size_t i = 0; i < x.size(); i += d) {
      k.mul(digits(x) + i, il.data(), c.data());
      std::copy(c.begin(), c.end(), digits(x) + i);
    }
  }
  return x;
}

}  // namespace tavrin

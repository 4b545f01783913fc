// Element vectors over GF(2^8) and GF(2^16) (dense_char2.h).
#include "dense/dense_char2.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/thresholds.h"
#include "numbers/bit_poly.h"
#include "numbers/char2_field.h"
#include "dense/dense_impl.h"
#include "dense/half_gcd_impl.h"
#include "dense/series_inverse_impl.h"

namespace tavrin {

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

// One field: its tables, and the reduction of a Kronecker slot.
class Field {
 public:
  // Each Field is built per call from q. The mask is q - 1, so 255 or 65535 keeps a slot's low
  // bits. bits is 8 for q == 256 and 16 for any other q. The tables are held by reference and are
  // not copied.
  explicit Field(std::int32_t q)
      : t_(char2_tables_of(q)),
        bits_(q == 256 ? 8 : 16),
        mask_(static_cast<u32>(q - 1)),
        fold_(fold_table(q)) {}

  int bits() const { return bits_; }
  std::int32_t order() const { return t_.order; }
  std::int32_t log(std::int32_t v) const { return t_.logs[v]; }
  std::int32_t power(std::int32_t k) const { return t_.expo[k]; }
  std::int32_t mul(std::int32_t x, std::int32_t y) const {
    // Zero has no logarithm, so it is tested first. The sum of two logarithms can pass order, and
    // expo is indexed by that sum without reducing it.
    return x == 0 || y == 0 ? 0 : t_.expo[t_.logs[x] + t_.logs[y]];
  }
  std::int32_t inverse(std::int32_t x) const {
    const std::int32_t l = t_.logs[x];
    // x must be non-zero, and every caller passes a leading or constant coefficient. The inverse
    // of g^l is g^(order - l). For l == 0, x is 1 and maps to expo[0] instead of expo[order].
    return t_.expo[l == 0 ? 0 : t_.order - l];
  }
  std::int32_t square(std::int32_t x) const { return x == 0 ? 0 : t_.expo[2 * t_.logs[x]]; }
  // The order is odd: the square root of x^l is x^(l / 2) or x^((l + order) / 2).
  std::int32_t sqrt(std::int32_t x) const {
    if (x == 0) return 0;
    const std::int32_t l = t_.logs[x];
    // Worked example: order 255 and l = 3 give (3 + 255) / 2 = 129. Then 2 * 129 = 258, which is 3
    // modulo 255, so squaring the result returns x.
    return t_.expo[(l % 2 == 0 ? l : l + t_.order) / 2];
  }
  // The element of a slot v of degree below 2 bits - 1.
  std::int32_t reduce(u64 v) const {
    // The degree bound makes v >> bits below 2^(bits - 1), which keeps the fold index inside the
    // table. Example for bits 8: the slot 0x1234 gives 0x34 ^ fold[0x12].
    return static_cast<std::int32_t>((static_cast<u32>(v) & mask_) ^ fold_[v >> bits_]);
  }

 private:
  // fold[h] = h z^bits reduced by the field's polynomial, h < 2^(bits - 1).
  static const std::vector<u32>& fold_table(std::int32_t q) {
    // These function-local statics are built once, on first use, and shared by every Field. Any q
    // other than 256 takes the 16-bit table.
    static const std::vector<u32> small = build(8, gf256_poly);
    static const std::vector<u32> large = build(16, gf65536_poly);
    return q == 256 ? small : large;
  }
  static std::vector<u32> build(int bits, u32 poly) {
    // The table has 2^(bits - 1) entries: 128 for GF(2^8) and 32768 for GF(2^16).
    std::vector<u32> f(std::size_t{1} << (bits - 1));
    for (u32 h = 0; h < f.size(); ++h) {
      u32 v = h << bits;
      // Each set bit k, from 2 bits - 2 down to bits, is cleared by adding poly shifted by k -
      // bits. Going from the top down keeps each lower bit correct before it is tested.
      for (int k = 2 * bits - 2; k >= bits; --k)
        if ((v >> k) & 1u) v ^= poly << (k - bits);
      f[h] = v;
    }
    return f;
  }

  const char2_tables& t_;
  int bits_;
  u32 mask_;
  const std::vector<u32>& fold_;
};

// This keeps the rule that no entry at the top is zero, so a zero polynomial ends up empty.
void trim(DensePoly& a) {
  while (!a.empty() && a.back() == 0) a.pop_back();
}

// The schoolbook product, each row by the logarithm of its coefficient.
DensePoly rows(const DensePoly& a, const DensePoly& b, const Field& F) {
  // The shorter operand drives the outer loop, and the longer one has its logarithms taken once,
  // outside that loop.
  const DensePoly& s = a.size() <= b.size() ? a : b;
  const DensePoly& l = a.size() <= b.size() ? b : a;
  std::vector<std::int32_t> logs(l.size());
  // -1 marks a zero coefficient, because zero has no logarithm.
  for (std::size_t j = 0; j < l.size(); ++j) logs[j] = l[j] == 0 ? -1 : F.log(l[j]);
  // The size a.size() + b.size() - 1 assumes both operands are non-empty, which dense_char2_mul
  // checks first.
  DensePoly z(a.size() + b.size() - 1, 0);
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == 0) continue;
    const std::int32_t li = F.log(s[i]);
    std::int32_t* row = z.data() + i;
    // row[j] is z[i + j], so this adds s[i] l[j] by multiplying through the logarithms; addition
    // is exclusive or.
    for (std::size_t j = 0; j < l.size(); ++j)
      if (logs[j] >= 0) row[j] ^= F.power(li + logs[j]);
  }
  trim(z);
  return z;
}

// The coefficients packed into slots of 2 bits each, PER = 64 / (2 bits)
// to a word; the whole words spelt out (the shifts constant).
template <int PER>
std::vector<u64> pack(const DensePoly& a) {
  constexpr int slot = 64 / PER;
  // The word count is rounded up. Example: 10 coefficients with PER 4 take 3 words, and the last
  // word holds 2 of them.
  std::vector<u64> w((a.size() + PER - 1) / PER, 0);
  const std::size_t whole = a.size() / PER;
  const auto at = [&a](std::size_t i) { return static_cast<u64>(static_cast<u32>(a[i])); };
  for (std::size_t k = 0; k < whole; ++k) {
    const std::size_t i = PER * k;
    if constexpr (PER == 4)
      w[k] = at(i) | at(i + 1) << 16 | at(i + 2) << 32 | at(i + 3) << 48;
    else
      w[k] = at(i) | at(i + 1) << 32;
  }
  // The tail goes into word whole at shifts 0, slot, and so on. In the example above, entries 8
  // and 9 land at shifts 0 and 16.
  for (std::size_t i = PER * whole; i < a.size(); ++i)
    w[whole] |= at(i) << (slot * static_cast<int>(i - PER * whole));
  return w;
}

template <int PER>
DensePoly kronecker_by(const DensePoly& a, const DensePoly& b, const Field& F) {
  constexpr int slot = 64 / PER;
  constexpr u64 mask = (u64{1} << slot) - 1;
  // Each coefficient has degree below bits and sits in a slot of 2 bits. A product slot therefore
  // holds the exclusive or of coefficient products of degree below 2 bits - 1, and nothing spills
  // into the next slot.
  const std::vector<u64> w = bit_poly_mul(pack<PER>(a), pack<PER>(b));
  DensePoly z(a.size() + b.size() - 1);
  // The whole words slot by slot, then the slots of the last word below z's end.
  const std::size_t whole = z.size() / PER;
  for (std::size_t k = 0; k < whole; ++k) {
    const u64 v = w[k];
    std::int32_t* out = z.data() + PER * k;
    out[0] = F.reduce(v & mask);
    out[1] = F.reduce((v >> slot) & mask);
    if constexpr (PER == 4) {
      out[2] = F.reduce((v >> 32) & mask);
      // The top slot needs no mask, because the shift already clears everything above it.
      out[3] = F.reduce(v >> 48);
    }
  }
  // This loop runs only when z.size() is not a multiple of PER. Only in that case does the partly
  // filled word w[whole] exist.
  for (std::size_t i = PER * whole; i < z.size(); ++i)
    z[i] = F.reduce((w[whole] >> (slot * static_cast<int>(i - PER * whole))) & mask);
  trim(z);
  return z;
}

DensePoly kronecker(const DensePoly& a, const DensePoly& b, const Field& F) {
  // GF(2^8) packs four 16-bit slots per word, and GF(2^16) packs two 32-bit slots.
  return F.bits() == 8 ? kronecker_by<4>(a, b, F) : kronecker_by<2>(a, b, F);
}

// The inverse of the power series s (s[0] non-zero) to n terms, by Newton's
// iteration g := g + g (s g - 1), doubling the precision (the sign is
// immaterial in characteristic 2).
DensePoly series_inverse(const DensePoly& s, std::int32_t n, std::int32_t q, const Field& F) {
  // The start value is the inverse of s[0], the products go through dense_char2_mul, and the
  // coefficient map passed is the identity.
  DensePoly g = dense_detail::newton_series_inverse(
      s, n, F.inverse(s[0]),
      [q](const DensePoly& a, const DensePoly& b) { return dense_char2_mul(a, b, q); }, trim,
      [](std::int32_t c) { return c; });
  trim(g);
  return g;
}

// x := x mod y in place by elimination (y non-zero), the quotient in *quo
// when given; x trimmed.
void eliminate(DensePoly& x, const DensePoly& y, const Field& F, DensePoly* quo) {
  // y must be non-empty and trimmed, so that y.back() is the non-zero leading coefficient.
  const std::int32_t dy = static_cast<std::int32_t>(y.size()) - 1;
  const std::int32_t inv = F.inverse(y.back());
  // Only y's entries below the top are kept. The top entry's effect on x[cur] is known to be
  // cancellation.
  std::vector<std::int32_t> logs(static_cast<std::size_t>(dy));
  for (std::int32_t i = 0; i < dy; ++i)
    logs[static_cast<std::size_t>(i)] =
        y[static_cast<std::size_t>(i)] == 0 ? -1 : F.log(y[static_cast<std::size_t>(i)]);
  // The quotient has deg x - deg y + 1 entries, or none when x is already shorter than y.
  if (quo != nullptr) quo->assign(x.size() >= y.size() ? x.size() - y.size() + 1 : 0, 0);
  for (std::int32_t cur = static_cast<std::int32_t>(x.size()) - 1; cur >= dy; --cur) {
    const std::int32_t lead = x[static_cast<std::size_t>(cur)];
    if (lead == 0) continue;
    // c = lead / lc(y) is the quotient coefficient at t^(cur - dy).
    const std::int32_t c = F.mul(lead, inv);
    if (quo != nullptr) (*quo)[static_cast<std::size_t>(cur - dy)] = c;
    const std::int32_t lc = F.log(c);
    // row[i] addresses x[cur - dy + i], lining y up under x's current top.
    std::int32_t* row = x.data() + (cur - dy);
    for (std::int32_t i = 0; i < dy; ++i)
      if (logs[static_cast<std::size_t>(i)] >= 0)
        row[i] ^= F.power(lc + logs[static_cast<std::size_t>(i)]);
    // The top is set to 0 directly, because lead - c y.back() is zero by the choice of c.
    x[static_cast<std::size_t>(cur)] = 0;
  }
  trim(x);
}

// This takes the top n entries of a in reverse order and pads with zeros when n exceeds a.size().
// Example: a = [1,2,3] and n = 2 give [3,2].
DensePoly reversed(const DensePoly& a, std::size_t n) {
  DensePoly r(n, 0);
  for (std::size_t i = 0; i < n && i < a.size(); ++i) r[i] = a[a.size() - 1 - i];
  return r;
}

// floor(a / b) given the series inverse ginv of b reversed to at least
// deg a - deg b + 1 terms.
DensePoly quotient_by_inverse(const DensePoly& a, const DensePoly& b, const DensePoly& ginv,
                              std::int32_t q) {
  // k is the quotient's length. It requires a.size() >= b.size().
  const std::size_t k = a.size() - b.size() + 1;
  // Only the top k coefficients of a affect the reversed quotient modulo t^k.
  DensePoly ra = reversed(a, k);
  trim(ra);
  DensePoly gk(ginv.begin(), ginv.begin() + static_cast<std::ptrdiff_t>(std::min(k, ginv.size())));
  trim(gk);
  DensePoly qr = dense_char2_mul(ra, gk, q);
  // The resize truncates the product modulo t^k. It also pads a short product, so that after the
  // reverse each entry sits at its true exponent.
  qr.resize(k, 0);
  std::reverse(qr.begin(), qr.end());
  trim(qr);
  return qr;
}

// a - quo b, known to have degree below deg b.
DensePoly remainder_of(const DensePoly& a, const DensePoly& b, const DensePoly& quo,
                       std::int32_t q) {
  // Only the low deg b entries are formed. The ones above cancel, because the remainder's degree
  // is below deg b.
  DensePoly r(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(b.size() - 1));
  const DensePoly p = dense_char2_mul(quo, b, q);
  // p can be longer than r, and its entries past deg b - 1 are ignored.
  for (std::size_t i = 0; i < r.size() && i < p.size(); ++i) r[i] ^= p[i];
  trim(r);
  return r;
}

// The field for the half-GCD of half_gcd_impl.h.
struct Char2Ops {
  std::int32_t q;
  DensePoly mul(const DensePoly& a, const DensePoly& b) const { return dense_char2_mul(a, b, q); }
  DensePoly add(const DensePoly& a, const DensePoly& b) const { return dense_char2_add(a, b); }
  // In characteristic 2, subtraction is the same exclusive or as addition.
  DensePoly sub(const DensePoly& a, const DensePoly& b) const { return dense_char2_add(a, b); }
  void divrem(const DensePoly& a, const DensePoly& b, DensePoly* quo, DensePoly* rem) const {
    dense_char2_divrem(a, b, q, quo, rem);
  }
  std::int32_t base_degree() const { return char2_hgcd_degree; }
};

// c must be non-zero. When c is 1 the vector is left untouched and no table lookups are made.
void scale(DensePoly& a, std::int32_t c, const Field& F) {
  if (c == 1) return;
  const std::int32_t lc = F.log(c);
  for (auto& v : a)
    if (v != 0) v = F.power(lc + F.log(v));
}

}  // namespace

DensePoly dense_char2_mul(const DensePoly& a, const DensePoly& b, std::int32_t q) {
  // An empty operand is the zero polynomial, so the product is empty too.
  if (a.empty() || b.empty()) return {};
  const Field F(q);
  if (static_cast<std::int64_t>(std::min(a.size(), b.size())) < char2_kronecker_length)
    return rows(a, b, F);
  return kronecker(a, b, F);
}

DensePoly dense_char2_sqr(const DensePoly& a, std::int32_t q) {
  if (a.empty()) return {};
  const Field F(q);
  DensePoly z(2 * a.size() - 1, 0);
  // Squaring in characteristic 2 gives (sum a_i t^i)^2 = sum a_i^2 t^(2i), because each cross term
  // appears twice and cancels. The odd entries stay zero, and the top a_i^2 is non-zero.
  for (std::size_t i = 0; i < a.size(); ++i) z[2 * i] = F.square(a[i]);
  return z;
}

DensePoly dense_char2_add(const DensePoly& a, const DensePoly& b) {
  DensePoly r = a;
  // Equal tops can cancel: [1,5] + [2,5] gives [3,0], which the trim reduces to [3].
  if (r.size() < b.size()) r.resize(b.size(), 0);
  for (std::size_t i = 0; i < b.size(); ++i) r[i] ^= b[i];
  trim(r);
  return r;
}

void dense_char2_divrem(const DensePoly& a, const DensePoly& b, std::int32_t q, DensePoly* quo,
                        DensePoly* rem) {
  // A shorter dividend gives quotient zero (empty) and remainder a itself.
  if (a.size() < b.size()) {
    if (quo != nullptr) quo->clear();
    if (rem != nullptr) *rem = a;
    return;
  }
  const Field F(q);
  const auto db = static_cast<std::int32_t>(b.size()) - 1;
  const auto k = static_cast<std::int32_t>(a.size() - b.size()) + 1;
  // The Newton route is taken only when both the divisor's degree and the quotient's length reach
  // char2_newton_degree.
  if (db >= char2_newton_degree && k >= char2_newton_degree) {
    // The inverse of rev(b) to k terms is exactly what quotient_by_inverse needs.
    const DensePoly ginv = series_inverse(reversed(b, b.size()), k, q, F);
    DensePoly qq = quotient_by_inverse(a, b, ginv, q);
    if (rem != nullptr) *rem = remainder_of(a, b, qq, q);
    if (quo != nullptr) *quo = std::move(qq);
    return;
  }
  DensePoly x = a;
  eliminate(x, b, F, quo);
  if (quo != nullptr) trim(*quo);
  if (rem != nullptr) *rem = std::move(x);
}

DensePoly dense_char2_quotient(const DensePoly& a, const DensePoly& b, std::int32_t q) {
  return dense_detail::quotient_of<dense_char2_divrem>(a, b, q);
}

DensePoly dense_char2_remainder(const DensePoly& a, const DensePoly& b, std::int32_t q) {
  return dense_detail::remainder_of<dense_char2_divrem>(a, b, q);
}

DensePoly dense_char2_gcd(const DensePoly& a, const DensePoly& b, std::int32_t q) {
  DensePoly x = a, y = b;
  // After the swap, x is the operand at least as long as y.
  if (x.size() < y.size()) std::swap(x, y);
  const Char2Ops f{q};
  // The half-GCD is run without a matrix, since the cofactors are not needed.
  dense_detail::reduce_by_halves(f, x, y, nullptr);
  const Field F(q);
  // Each pass replaces x by x mod y and swaps the two. When y becomes empty, x holds the last
  // non-zero remainder.
  while (!y.empty()) {
    eliminate(x, y, F, nullptr);
    std::swap(x, y);
  }
  // The result is made monic; when both inputs are zero, x stays empty.
  if (!x.empty()) scale(x, F.inverse(x.back()), F);
  return x;
}

void dense_char2_xgcd(const DensePoly& a, const DensePoly& b, std::int32_t q, DensePoly* g,
                      DensePoly* s, DensePoly* t) {
  // M (a, b) = (x, y) throughout.
  DensePoly x = a, y = b;
  // The identity matrix starts the invariant M (a, b) = (x, y).
  dense_detail::Matrix2 M = dense_detail::Matrix2::identity();
  const Char2Ops f{q};
  dense_detail::reduce_by_halves(f, x, y, &M);
  while (!y.empty()) dense_detail::divide_kept(f, x, y, &M);
  const Field F(q);
  // x is non-zero because b is. Scaling x together with M's first row keeps s a + t b = g true.
  const std::int32_t inv = F.inverse(x.back());
  for (DensePoly* v : {&x, &M.m[0][0], &M.m[0][1]}) scale(*v, inv, F);
  *g = std::move(x);
  *s = std::move(M.m[0][0]);
  *t = std::move(M.m[0][1]);
}

DensePoly dense_char2_derivative(const DensePoly& a) {
  if (a.size() <= 1) return {};
  DensePoly d(a.size() - 1, 0);
  // The derivative of t^e is e t^(e-1). For even e it is zero in characteristic 2; for odd e the
  // coefficient is kept. Example: [a0,a1,a2,a3] gives [a1,0,a3].
  for (std::size_t e = 1; e < a.size(); e += 2) d[e - 1] = a[e];
  trim(d);
  return d;
}

DensePoly dense_char2_sqrt(const DensePoly& a, std::int32_t q) {
  const Field F(q);
  // The result has the entries of even index of a. Example: 5 entries give 3, taken from a[0],
  // a[2] and a[4].
  DensePoly r((a.size() + 1) / 2);
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = F.sqrt(a[2 * i]);
  trim(r);
  return r;
}

void dense_char2_make_monic(DensePoly& a, std::int32_t q) {
  // A zero or already monic polynomial is left as it is.
  if (a.empty() || a.back() == 1) return;
  const Field F(q);
  scale(a, F.inverse(a.back()), F);
}

// ---- Modulo a fixed polynomial ----------------------------------------------------------

Char2Modulus::Char2Modulus(DensePoly f, std::int32_t q)
    : f_(std::move(f)), q_(q), n_(static_cast<std::int32_t>(f_.size()) - 1) {
  // Below the threshold g_ stays empty, and reduce falls back to elimination.
  if (n_ < char2_newton_degree) return;
  // n terms are enough: a product of degree below 2n has a quotient by f of at most n
  // coefficients.
  g_ = series_inverse(reversed(f_, f_.size()), n_, q_, Field(q_));
  // Splitting g by parity of index serves sqr's two half-length products.
  for (std::size_t i = 0; i < g_.size(); ++i) (i % 2 == 0 ? g_even_ : g_odd_).push_back(g_[i]);
}

DensePoly Char2Modulus::reduce(DensePoly a) const {
  // An argument of degree below n is already reduced.
  if (static_cast<std::int64_t>(a.size()) <= n_) return a;
  if (g_.empty()) {
    eliminate(a, f_, Field(q_), nullptr);
    return a;
  }
  return remainder_of(a, f_, quotient_by_inverse(a, f_, g_, q_), q_);
}

DensePoly Char2Modulus::mul(const DensePoly& a, const DensePoly& b) const {
  return reduce(dense_char2_mul(a, b, q_));
}

// The reversed top of a square is R(t^2), so its product with g to k terms
// is (R g_even)(t^2) + t (R g_odd)(t^2): two products of half the length.
DensePoly Char2Modulus::sqr(const DensePoly& a) const {
  DensePoly z = dense_char2_sqr(a, q_);
  if (g_.empty() || static_cast<std::int64_t>(z.size()) <= n_) return reduce(std::move(z));
  // Example: n = 10 and a of degree 9 give a z of 19 entries, so k = 9.
  const std::size_t k = z.size() - static_cast<std::size_t>(n_);  // the quotient's length
  DensePoly r((k + 1) / 2);
  // z has an odd length, so z.size() - 1 is even. The reversed top has non-zero entries only at
  // even positions, and r collects them.
  for (std::size_t j = 0; j < r.size(); ++j) r[j] = z[z.size() - 1 - 2 * j];
  trim(r);
  const auto head = [](const DensePoly& g, std::size_t m) {
    DensePoly h(g.begin(), g.begin() + static_cast<std::ptrdiff_t>(std::min(m, g.size())));
    trim(h);
    return h;
  };
  const DensePoly even = dense_char2_mul(r, head(g_even_, (k + 1) / 2), q_);
  const DensePoly odd = dense_char2_mul(r, head(g_odd_, k / 2), q_);
  DensePoly quo(k, 0);
  // Reversed-quotient entry 2j goes to quo[k - 1 - 2j], and entry 2j + 1 goes to quo[k - 2 - 2j].
  for (std::size_t j = 0; 2 * j < k && j < even.size(); ++j) quo[k - 1 - 2 * j] = even[j];
  for (std::size_t j = 0; 2 * j + 1 < k && j < odd.size(); ++j) quo[k - 2 - 2 * j] = odd[j];
  trim(quo);
  return remainder_of(z, f_, quo, q_);
}

}  // namespace tavrin

// Polynomials over GF(p)[t]/(f) as digit vectors (dense_extension.h) against
// a reference of their own (elements multiplied as polynomials modulo f,
// inverted by powering; naive products, long division and Euclid's loop):
// the test for a field against trial division, products on both sides of
// Kronecker's substitution, division on both sides of Newton's iteration,
// and planted GCDs on both sides of the half-GCD's cut-off, in small
// fields, a word prime's and a degree past the unrolled ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/mode_guard.h"
#include "dense/dense_extension.h"
#include "support/bigref.h"

namespace tavrin::test {
namespace {

constexpr std::int32_t never = std::numeric_limits<std::int32_t>::max();
using u64 = std::uint64_t;
using Elem = std::vector<u64>;   // d digits
using Poly = std::vector<Elem>;  // coefficients, no zero on top

struct Ref {
  u64 p;
  std::vector<u64> f;  // f[0 .. d - 1] of the monic f
  std::size_t d() const { return f.size(); }
  u64 mulp(u64 a, u64 b) const { return static_cast<u64>((unsigned __int128)a * b % p); }
  Elem mul(const Elem& a, const Elem& b) const {
    std::vector<u64> c(2 * d(), 0);
    for (std::size_t i = 0; i < d(); ++i)
      for (std::size_t j = 0; j < d(); ++j) c[i + j] = (c[i + j] + mulp(a[i], b[j])) % p;
    for (std::size_t i = 2 * d() - 1; i >= d(); --i)
      for (std::size_t j = 0; j < d(); ++j)
        c[i - d() + j] = (c[i - d() + j] + mulp(p - f[j], c[i])) % p;
    return Elem(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(d()));
  }
  Elem add(const Elem& a, const Elem& b, bool minus = false) const {
    Elem r(d());
    for (std::size_t i = 0; i < d(); ++i) r[i] = (a[i] + (minus ? p - b[i] : b[i])) % p;
    return r;
  }
  bool zero(const Elem& a) const {
    for (u64 x : a)
      if (x != 0) return false;
    return true;
  }
  Elem inv(const Elem& a) const {  // a^(q - 2)
    unsigned __int128 e = 1;
    for (std::size_t i = 0; i < d(); ++i) e *= p;
    e -= 2;
    Elem r(d(), 0), x = a;
    r[0] = 1;
    for (; e > 0; e >>= 1, x = mul(x, x))
      if ((e & 1) != 0) r = mul(r, x);
    return r;
  }
  void trim(Poly& a) const {
    while (!a.empty() && zero(a.back())) a.pop_back();
  }
  Poly mul(const Poly& a, const Poly& b) const {
    if (a.empty() || b.empty()) return {};
    Poly r(a.size() + b.size() - 1, Elem(d(), 0));
    for (std::size_t i = 0; i < a.size(); ++i)
      for (std::size_t j = 0; j < b.size(); ++j) r[i + j] = add(r[i + j], mul(a[i], b[j]));
    trim(r);
    return r;
  }
  void divmod(Poly a, const Poly& b, Poly* q, Poly* r) const {
    const std::size_t nb = b.size();
    q->assign(a.size() >= nb ? a.size() - nb + 1 : 0, Elem(d(), 0));
    const Elem il = inv(b.back());
    for (std::size_t top = a.size(); top >= nb; --top) {
      const Elem c = mul(a[top - 1], il);
      (*q)[top - nb] = c;
      for (std::size_t j = 0; j < nb; ++j)
        a[top - nb + j] = add(a[top - nb + j], mul(c, b[j]), true);
    }
    trim(a);
    trim(*q);
    *r = a;
  }
  Poly gcd(Poly a, Poly b) const {
    while (!b.empty()) {
      Poly q, r;
      divmod(a, b, &q, &r);
      a = b;
      b = r;
    }
    if (!a.empty()) {
      const Elem il = inv(a.back());
      for (Elem& c : a) c = mul(c, il);
    }
    return a;
  }
  Poly random(std::mt19937_64& g, std::size_t deg, bool monic = false) const {
    Poly a(deg + 1, Elem(d()));
    for (Elem& c : a)
      for (u64& x : c) x = g() % p;
    if (monic || zero(a.back())) {
      a.back() = Elem(d(), 0);
      a.back()[0] = 1;
    }
    return a;
  }
  DensePoly dense(const Poly& a) const {
    DensePoly v;
    for (const Elem& c : a)
      for (u64 x : c) v.push_back(static_cast<std::int32_t>(x));
    return v;
  }
  Poly from(const DensePoly& v) const {
    Poly a(v.size() / d(), Elem(d()));
    for (std::size_t i = 0; i < v.size(); ++i) a[i / d()][i % d()] = static_cast<u64>(v[i]);
    return a;
  }
  ExtensionField field() const {
    return ExtensionField(static_cast<std::int32_t>(p),
                          std::vector<std::int32_t>(f.begin(), f.end()));
  }
};

// A monic f of degree d modulo p that ExtensionField takes for a field.
Ref random_field(std::mt19937_64& g, u64 p, std::size_t d) {
  for (;;) {
    Ref r{p, std::vector<u64>(d)};
    for (u64& x : r.f) x = g() % p;
    if (r.field().is_field()) return r;
  }
}

// Whether the monic h divides the monic a modulo 3 (coefficients lowest first).
bool divides_mod3(std::vector<std::int64_t> a, const std::vector<std::int64_t>& h) {
  for (std::size_t top = a.size(); top >= h.size(); --top) {
    const std::int64_t c = a[top - 1];
    for (std::size_t j = 0; j < h.size(); ++j) {
      std::int64_t& x = a[top - h.size() + j];
      x = ((x - c * h[j]) % 3 + 3) % 3;
    }
  }
  for (std::size_t j = 0; j + 1 < h.size(); ++j)
    if (a[j] != 0) return false;
  return true;
}

TEST(DenseExtension, FieldsAgreeWithTrialDivision) {
  // every monic quartic modulo 3: a field exactly when no monic factor of degree 1 or 2 divides it
  int fields = 0;
  for (std::uint64_t code = 0; code < 81; ++code) {
    const std::vector<std::uint64_t> f = {code % 3, code / 3 % 3, code / 9 % 3, code / 27};
    const std::vector<std::int64_t> a = {std::int64_t(f[0]), std::int64_t(f[1]), std::int64_t(f[2]),
                                         std::int64_t(f[3]), 1};
    bool irreducible = true;
    for (std::int64_t k = 0; k < 12; ++k)  // t + k (k < 3), t^2 + b t + c
      if (divides_mod3(a, k < 3 ? std::vector<std::int64_t>{k, 1}
                                : std::vector<std::int64_t>{(k - 3) % 3, (k - 3) / 3, 1}))
        irreducible = false;
    EXPECT_EQ((Ref{3, f}.field().is_field()), irreducible) << code;
    fields += irreducible ? 1 : 0;
  }
  EXPECT_EQ(fields, 18);                                     // (3^4 - 3^2) / 4
  EXPECT_TRUE((Ref{7, {4, 0}}.field().is_field()));          // t^2 - 3
  EXPECT_FALSE((Ref{7, {5, 0}}.field().is_field()));         // t^2 - 2 = (t - 3)(t + 3)
  EXPECT_FALSE((Ref{2, {1, 0, 1, 0}}.field().is_field()));   // (t^2 + t + 1)^2
  EXPECT_TRUE((Ref{32003, {32001, 0}}.field().is_field()));  // t^2 - 2, 32003 = 3 mod 8
  EXPECT_FALSE((Ref{11, {0, 0}}.field().is_field()));        // t^2
}

// The fields of the checks: small, a word prime's (no unreduced 32-bit
// sums), and a degree past the unrolled ones.
std::vector<Ref> fields(std::mt19937_64& g) {
  return {Ref{2, {1, 1, 0, 0}},    Ref{3, {1, 2, 0}},      Ref{7, {4, 0}},
          random_field(g, 101, 3), Ref{32003, {32001, 0}}, random_field(g, 2147483629, 2),
          random_field(g, 13, 6)};
}

TEST(DenseExtension, ProductsAndDivisionOnBothSidesOfTheirCutOffs) {
  std::mt19937_64 g(test_seed());
  for (const Ref& r : fields(g)) {
    SCOPED_TRACE("p " + std::to_string(r.p) + ", degree " + std::to_string(r.d()));
    const ExtensionField k = r.field();
    for (int i = 0; i < test_iterations(6); ++i) {
      const Poly a = r.random(g, 1 + g() % 90), b = r.random(g, g() % 60);
      const Poly prod = r.mul(a, b);
      Poly q, rem;
      r.divmod(a, b, &q, &rem);
      for (const std::int32_t kl : {1, never}) {
        const ScopedValue<std::int32_t> ks(extension_kronecker_length, kl);
        ASSERT_EQ(r.from(extension_mul(r.dense(a), r.dense(b), k)), prod) << kl;
        for (const std::int32_t nd : {1, never}) {
          const ScopedValue<std::int32_t> newton(extension_newton_degree, nd);
          DensePoly qq, rr;
          extension_divrem(r.dense(a), r.dense(b), k, &qq, &rr);
          ASSERT_EQ(r.from(qq), q) << kl << " " << nd;
          ASSERT_EQ(r.from(rr), rem) << kl << " " << nd;
        }
      }
    }
  }
}

TEST(DenseExtension, PlantedGcdsOnBothSidesOfTheHalfGcdCutOff) {
  std::mt19937_64 g(test_seed());
  for (const Ref& r : fields(g)) {
    SCOPED_TRACE("p " + std::to_string(r.p) + ", degree " + std::to_string(r.d()));
    const ExtensionField k = r.field();
    for (int i = 0; i < test_iterations(4); ++i) {
      // balanced, a long quotient first, a divisor, coprime, zero
      const std::size_t n = 10 + g() % 50;
      const Poly c = r.random(g, n, true), u = r.random(g, n + g() % 40),
                 w = r.random(g, i % 4 == 1 ? g() % 8 : n);
      Poly a = r.mul(c, u), b = r.mul(c, w);
      if (i % 4 == 2) b = c;
      if (i % 4 == 3) a = u, b = w;
      const Poly want = r.gcd(a, b);
      if (i % 4 < 2) {  // gcd(c u, c w) = c gcd(u, w)
        ASSERT_EQ(r.gcd(u, w).size() + c.size() - 1, want.size());
      }
      for (const std::int32_t h : {8, never}) {
        const ScopedValue<std::int32_t> cut(extension_hgcd_degree, h);
        const ScopedValue<std::int32_t> newton(extension_newton_degree, h == 8 ? 1 : never);
        ASSERT_EQ(r.from(extension_gcd(r.dense(a), r.dense(b), k)), want) << h;
        ASSERT_EQ(r.from(extension_gcd(r.dense(b), r.dense(a), k)), want) << h;
      }
    }
    ASSERT_TRUE(extension_gcd({}, {}, k).empty());
    const Poly a = r.random(g, 5);
    ASSERT_EQ(r.from(extension_gcd({}, r.dense(a), k)), r.gcd(a, {}));
  }
}

}  // namespace
}  // namespace tavrin::test

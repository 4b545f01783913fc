// A tower of two relations as one extension field (extension_tower.h).
#include "dense/extension_tower.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "numbers/word_field.h"

namespace tavrin {

namespace {

using u32 = std::uint32_t;

// Elements of the tower as d2 coefficients in s, each d1 digits over t.
class TowerArithmetic {
 public:
  TowerArithmetic(const ExtensionField& bottom, const std::vector<std::int32_t>& g)
      : t_(bottom), d1_(static_cast<std::size_t>(bottom.degree())) {
    d2_ = g.size() / d1_;
    for (std::int32_t c : g) g_.push_back(static_cast<u32>(c));
  }
  std::size_t size() const { return d1_ * d2_; }

  // z := a b (z is neither a nor b).
  void mul(const u32* a, const u32* b, u32* z) const {
    const WordField& w = t_.residues();
    std::vector<u32> wide((2 * d2_ - 1) * d1_, 0), prod(d1_);
    for (std::size_t i = 0; i < d2_; ++i)
      for (std::size_t j = 0; j < d2_; ++j) {
        t_.mul(a + i * d1_, b + j * d1_, prod.data());
        u32* at = &wide[(i + j) * d1_];
        for (std::size_t k = 0; k < d1_; ++k) at[k] = w.add(at[k], prod[k]);
      }
    // s^(d2 + e) = -(g_{d2-1} s^(d2-1) + ... + g_0) s^e, from the top down
    for (std::size_t e = 2 * d2_ - 1; e-- > d2_;) {
      const u32* c = &wide[e * d1_];
      for (std::size_t j = 0; j < d2_; ++j) {
        t_.mul(c, &g_[j * d1_], prod.data());
        u32* at = &wide[(e - d2_ + j) * d1_];
        for (std::size_t k = 0; k < d1_; ++k) at[k] = w.sub(at[k], prod[k]);
      }
    }
    for (std::size_t k = 0; k < size(); ++k) z[k] = wide[k];
  }

 private:
  const ExtensionField& t_;
  std::size_t d1_, d2_ = 0;
  std::vector<u32> g_;
};

// The inverse of the n x n matrix m (row-major) modulo w's prime, by
// Gauss-Jordan elimination; empty when m is singular.
std::vector<u32> inverse_matrix(std::vector<u32> m, std::size_t n, const WordField& w) {
  std::vector<u32> inv(n * n, 0);
  for (std::size_t i = 0; i < n; ++i) inv[i * n + i] = 1;
  for (std::size_t col = 0; col < n; ++col) {
    std::size_t piv = col;
    while (piv < n && m[piv * n + col] == 0) ++piv;
    if (piv == n) return {};
    for (std::size_t k = 0; k < n; ++k) {
      std::swap(m[piv * n + k], m[col * n + k]);
      std::swap(inv[piv * n + k], inv[col * n + k]);
    }
    const u32 scale = w.inv(m[col * n + col]);
    for (std::size_t k = 0; k < n; ++k) {
      m[col * n + k] = w.mul(m[col * n + k], scale);
      inv[col * n + k] = w.mul(inv[col * n + k], scale);
    }
    for (std::size_t r = 0; r < n; ++r) {
      const u32 c = m[r * n + col];
      if (r == col || c == 0) continue;
      for (std::size_t k = 0; k < n; ++k) {
        m[r * n + k] = w.sub(m[r * n + k], w.mul(c, m[col * n + k]));
        inv[r * n + k] = w.sub(inv[r * n + k], w.mul(c, inv[col * n + k]));
      }
    }
  }
  return inv;
}

// y := m x for the n x n matrix m.
void apply(const std::vector<u32>& m, const u32* x, u32* y, std::size_t n, const WordField& w) {
  for (std::size_t r = 0; r < n; ++r) {
    std::uint64_t sum = 0;
    for (std::size_t k = 0; k < n; ++k) sum = w.reduce(sum + std::uint64_t{m[r * n + k]} * x[k]);
    y[r] = static_cast<u32>(sum);
  }
}

}  // namespace

std::optional<TowerField> TowerField::make(std::int32_t p, const std::vector<std::int32_t>& f,
                                           const std::vector<std::int32_t>& g) {
  const std::size_t d1 = f.size();
  if (d1 < 2 || g.size() % d1 != 0 || g.size() / d1 < 2 || g.size() > ExtensionField::max_degree)
    return std::nullopt;
  const ExtensionField bottom(p, f);
  const TowerArithmetic tower(bottom, g);
  const WordField& w = bottom.residues();
  const std::size_t n = tower.size();
  // candidates s + c1 t + c2 s t in a fixed order
  const std::int32_t tries = p < 16 ? p : 16;
  for (std::int32_t c2 = 0; c2 < 2 && c2 < p; ++c2)
    for (std::int32_t c1 = 0; c1 < tries; ++c1) {
      std::vector<u32> z(n, 0), power(n, 0), next(n);
      z[d1] = 1;
      z[1] = static_cast<u32>(c1);
      z[d1 + 1] = static_cast<u32>(c2);
      // back: column k the digits of z^k
      std::vector<u32> back(n * n, 0);
      power[0] = 1;
      for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t r = 0; r < n; ++r) back[r * n + k] = power[r];
        tower.mul(power.data(), z.data(), next.data());
        power.swap(next);
      }
      std::vector<u32> into = inverse_matrix(back, n, w);
      if (into.empty()) continue;
      // z^D = sum a_k z^k: h = z^D - sum a_k z^k
      std::vector<u32> a(n);
      apply(into, power.data(), a.data(), n, w);
      std::vector<std::int32_t> h(n);
      for (std::size_t k = 0; k < n; ++k) h[k] = static_cast<std::int32_t>(w.neg(a[k]));
      ExtensionField k(p, std::move(h));
      if (!k.is_field()) return std::nullopt;
      return TowerField(std::move(k), static_cast<std::int32_t>(d1), std::move(into),
                        std::move(back));
    }
  return std::nullopt;
}

void TowerField::to_field(const std::uint32_t* m, std::uint32_t* z) const {
  apply(into_, m, z, static_cast<std::size_t>(degree()), k_.residues());
}

void TowerField::to_tower(const std::uint32_t* z, std::uint32_t* m) const {
  apply(back_, z, m, static_cast<std::size_t>(degree()), k_.residues());
}

}  // namespace tavrin

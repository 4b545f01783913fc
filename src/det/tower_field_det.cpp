// Determinants over a tower of two field relations GF(p)[t]/(f)[s]/(g) by
// the interpolation over one field relation (lagrange_impl.h,
// tower_field_det): the tower is the field GF(p)[z]/(h) of extension_tower.h,
// so each entry's coefficients over t^i s^j become digits over the powers
// of z, relation_field_det takes z as its field's variable, and the
// answer's digits come back over t^i s^j.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/globals.h"
#include "dense/extension_tower.h"
#include "det/lagrange_impl.h"

namespace tavrin::lagrange {

namespace {

using u32 = std::uint32_t;

// Calls take(first, last, x) for each run [first, last) of terms of a whose
// exponents of the first `upper` variables agree, x those exponents.
template <class Take>
void runs_of(const Flat<u32>& a, std::size_t upper, Take take) {
  std::vector<std::int32_t> x(upper);
  for (std::size_t t = 0; t < a.c.size();) {
    std::copy(a.exp(t), a.exp(t) + upper, x.begin());
    std::size_t end = t + 1;
    while (end < a.c.size() && std::equal(x.begin(), x.end(), a.exp(end))) ++end;
    take(t, end, x);
    t = end;
  }
}

}  // namespace

bool tower_field_det(const std::vector<Flat<u32>>& a, std::int32_t m, std::int32_t nv,
                     const std::vector<u32>& f, const std::vector<u32>& g, Flat<u32>& out) {
  const auto p = static_cast<u32>(modulus);
  if (nv < 3 || f.empty()) return false;
  const std::optional<TowerField> k =
      TowerField::make(static_cast<std::int32_t>(p), std::vector<std::int32_t>(f.begin(), f.end()),
                       std::vector<std::int32_t>(g.begin(), g.end()));
  if (!k) return false;
  const std::size_t d1 = f.size(), d = static_cast<std::size_t>(k->degree()), d2 = d / d1;
  const auto upper = static_cast<std::size_t>(nv - 2);  // the variables above s and t
  std::vector<u32> digits(d), mapped(d);
  std::vector<std::int32_t> y(upper + 2);
  // the entries over z, the last of nv - 1 variables
  std::vector<Flat<u32>> b(a.size());
  for (std::size_t e = 0; e < a.size(); ++e) {
    bool reduced = true;
    runs_of(a[e], upper,
            [&](std::size_t first, std::size_t last, const std::vector<std::int32_t>& x) {
              std::fill(digits.begin(), digits.end(), 0u);
              for (std::size_t t = first; t < last; ++t) {
                const auto j = static_cast<std::size_t>(a[e].exp(t)[upper]);
                const auto i = static_cast<std::size_t>(a[e].exp(t)[upper + 1]);
                if (j >= d2 || i >= d1) reduced = false;
                if (reduced) digits[i + d1 * j] = a[e].c[t] % p;
              }
              if (!reduced) return;
              k->to_field(digits.data(), mapped.data());
              std::copy(x.begin(), x.end(), y.begin());
              for (std::size_t z = 0; z < d; ++z) {
                if (mapped[z] == 0) continue;
                y[upper] = static_cast<std::int32_t>(z);
                b[e].push(y.data(), nv - 1, mapped[z]);
              }
            });
    if (!reduced) return false;
  }
  const std::vector<std::int32_t>& h = k->field().relation();
  Flat<u32> over;
  if (!relation_field_det(b, m, nv - 1, std::vector<u32>(h.begin(), h.end()), over)) return false;
  out.clear();
  runs_of(over, upper,
          [&](std::size_t first, std::size_t last, const std::vector<std::int32_t>& x) {
            std::fill(digits.begin(), digits.end(), 0u);
            for (std::size_t t = first; t < last; ++t)
              digits[static_cast<std::size_t>(over.exp(t)[upper])] = over.c[t];
            k->to_tower(digits.data(), mapped.data());
            std::copy(x.begin(), x.end(), y.begin());
            for (std::size_t j = 0; j < d2; ++j)
              for (std::size_t i = 0; i < d1; ++i) {
                if (mapped[i + d1 * j] == 0) continue;
                y[upper] = static_cast<std::int32_t>(j);
                y[upper + 1] = static_cast<std::int32_t>(i);
                out.push(y.data(), nv, mapped[i + d1 * j]);
              }
          });
  return true;
}

}  // namespace tavrin::lagrange

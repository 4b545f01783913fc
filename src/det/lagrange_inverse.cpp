// The inverse of a matrix of integer polynomials by evaluation and
// interpolation (see det/lagrange.h): the determinant and the adjugate are
// taken at the points of a grid modulo the largest word primes (one
// elimination with the identity beside it per point), interpolated one
// variable after another, joined by Chinese remaindering until the product
// of the primes passes Hadamard's bound, and every entry adj / det brought
// to normal form.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "core/interrupts.h"
#include "core/ring.h"
#include "core/thresholds.h"
#include "numbers/freelists.h"
#include "numbers/garner.h"
#include "numbers/node_handles.h"
#include "numbers/stash/stash.h"
#include "numbers/zint.h"
#include "dense/dense_modular.h"
#include "poly/poly_modout.h"
#include "poly/poly_repr.h"
#include "poly/poly_upcalls.h"
#include "toplevel/start_tables.h"
#include "matrix/image_tasks.h"
#include "det/lagrange.h"
#include "det/lagrange_impl.h"
#include "det/lagrange_ring.h"

namespace tavrin {

namespace lagrange {

namespace {

// Arithmetic modulo p that reads no global (the modulus in force is not p).
struct Residues {
  ModField<false> f;
  std::uint32_t inv(std::uint32_t a) const { return f.inv(a); }
};

// The ring interface of lagrange_basis over Residues.
struct BasisRing {
  const Residues& r;
  std::uint32_t zero() const { return 0; }
  std::uint32_t one() const { return 1; }
  bool is_zero(std::uint32_t a) const { return a == 0; }
  std::uint32_t add(std::uint32_t a, std::uint32_t b) const { return r.f.add(a, b); }
  std::uint32_t sub(std::uint32_t a, std::uint32_t b) const { return r.f.sub(a, b); }
  std::uint32_t mul(std::uint32_t a, std::uint32_t b) const { return r.f.mul(a, b); }
  std::uint32_t inv(std::uint32_t a) const { return r.inv(a); }
};

// a (m x m, row by row) := its inverse times its determinant, the adjugate;
// false when the determinant is 0. *det := the determinant. Gauss-Jordan
// with the identity beside: work holds 2 m^2 residues.
bool adjugate(const Residues& r, std::int32_t m, std::vector<std::uint32_t>& a,
              std::vector<std::uint32_t>& work, std::uint32_t* det) {
  const auto n = static_cast<std::size_t>(m), w = 2 * n;
  work.assign(n * w, 0);
  for (std::size_t i = 0; i < n; ++i) {
    std::copy(a.begin() + static_cast<std::ptrdiff_t>(i * n),
              a.begin() + static_cast<std::ptrdiff_t>(i * n + n),
              work.begin() + static_cast<std::ptrdiff_t>(i * w));
    work[i * w + n + i] = 1;
  }
  std::uint32_t d = 1;
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t p = i;
    while (p < n && work[p * w + i] == 0) ++p;
    if (p == n) return false;
    if (p != i) {
      std::swap_ranges(work.begin() + static_cast<std::ptrdiff_t>(i * w),
                       work.begin() + static_cast<std::ptrdiff_t>(i * w + w),
                       work.begin() + static_cast<std::ptrdiff_t>(p * w));
      d = r.f.sub(0, d);
    }
    const std::uint32_t piv = work[i * w + i];
    d = r.f.mul(d, piv);
    const std::uint32_t inv = r.inv(piv);
    for (std::size_t c = i; c < w; ++c) work[i * w + c] = r.f.mul(work[i * w + c], inv);
    for (std::size_t k = 0; k < n; ++k) {
      if (k == i) continue;
      const std::uint32_t factor = work[k * w + i];
      if (factor == 0) continue;
      const std::uint64_t g = r.f.p - factor;
      for (std::size_t c = i; c < w; ++c)
        work[k * w + c] = r.f.reduce(work[k * w + c] + g * work[i * w + c]);
    }
  }
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t c = 0; c < n; ++c) a[i * n + c] = r.f.mul(work[i * w + n + c], d);
  *det = d;
  return true;
}

// The values at the grid points of one component (v[g]) become the
// coefficients of its polynomial at the same places, one variable after
// another: along variable k (stride[k] apart, count[k] points) the basis
// turns values into coefficients.
void interpolate_component(const Residues& r, std::uint32_t* v, std::size_t grid,
                           const std::vector<std::size_t>& count,
                           const std::vector<std::size_t>& stride,
                           const std::vector<std::vector<std::uint32_t>>& basis) {
  std::vector<std::uint32_t> y, c;
  for (std::size_t k = 0; k < count.size(); ++k) {
    const std::size_t n = count[k], s = stride[k];
    if (n < 2) continue;
    const std::vector<std::uint32_t>& b = basis[k];
    const int limbs = dot_limbs(n, r.f.kit);
    y.resize(n);
    c.resize(n);
    // Fibers: every start whose index along k is 0.
    for (std::size_t g = 0; g < grid; ++g) {
      if ((g / s) % n != 0) continue;
      bool zero = true;
      for (std::size_t i = 0; i < n; ++i) {
        y[i] = v[g + i * s];
        zero = zero && y[i] == 0;
      }
      if (zero) continue;
      for (std::size_t d = 0; d < n; ++d)
        c[d] = word_dot(r.f.kit, y.data(), b.data() + d * n, n, limbs);
      for (std::size_t d = 0; d < n; ++d) v[g + d * s] = c[d];
    }
  }
}

// The grid of the evaluation points: the variables that occur and, for each,
// the number of points, the top power of the variable in any entry and the
// distance of neighbouring points in the grid's order (the last variable
// varies fastest).
struct PointGrid {
  std::vector<std::int32_t> used;
  std::vector<std::size_t> count;
  std::vector<std::int32_t> top_power;
  std::vector<std::size_t> stride;
  std::size_t size = 1;
};

// The variables that occur in the n x n entries z and, for each, a bound on
// the degrees of the determinant and of every minor: the largest degree
// along a permutation of the matrix with a row and a column of constants
// added.
PointGrid grid_of(const std::vector<Flat<std::size_t>>& z, std::size_t n, std::int32_t nv) {
  PointGrid grid;
  for (std::int32_t v = 0; v < nv; ++v) {
    const auto m1 = n + 1;
    std::vector<std::int64_t> D(m1 * m1, 0);
    std::int32_t most = 0;
    for (std::size_t r = 0; r < n; ++r)
      for (std::size_t c = 0; c < n; ++c) {
        const Flat<std::size_t>& e = z[r * n + c];
        const std::int64_t d = e.degree_in(v);
        D[r * m1 + c] = d;
        most = std::max<std::int32_t>(most, static_cast<std::int32_t>(d));
      }
    if (most == 0) continue;
    grid.used.push_back(v);
    grid.count.push_back(
        static_cast<std::size_t>(max_assignment(D, static_cast<std::int32_t>(n) + 1)) + 1);
    grid.top_power.push_back(most);
  }
  return grid;
}

// The strides and size of the grid; false when comps values at every point
// would pass inverse_grid_words.
bool fit_grid(PointGrid& grid, std::size_t comps) {
  grid.stride.resize(grid.used.size());
  for (std::size_t k = grid.used.size(); k-- > 0;) {
    grid.stride[k] = grid.size;
    grid.size *= grid.count[k];
    if (grid.size * comps > inverse_grid_words) return false;
  }
  return true;
}

// The points of each variable modulo res's prime, spread evenly: powers[k]
// holds the powers 0 .. top_power[k] of each point of variable k, basis[k]
// their Lagrange basis.
void grid_points(const Residues& res, const PointGrid& grid,
                 std::vector<std::vector<std::uint32_t>>& powers,
                 std::vector<std::vector<std::uint32_t>>& basis) {
  const std::uint32_t p = res.f.p;
  for (std::size_t k = 0; k < grid.used.size(); ++k) {
    const std::uint32_t width = p / static_cast<std::uint32_t>(grid.count[k]);
    std::vector<std::uint32_t> pts(grid.count[k]);
    for (std::size_t i = 0; i < grid.count[k]; ++i)
      pts[i] = static_cast<std::uint32_t>(i) * width + width / 2;
    const auto e1 = static_cast<std::size_t>(grid.top_power[k]) + 1;
    powers[k].assign(grid.count[k] * e1, 1);
    for (std::size_t i = 0; i < grid.count[k]; ++i)
      for (std::size_t e = 1; e < e1; ++e)
        powers[k][i * e1 + e] = res.f.mul(powers[k][i * e1 + e - 1], pts[i]);
    basis[k] = lagrange_basis(BasisRing{res}, pts);
  }
}

// The images modulo one prime: its field, the powers of its points and
// their bases, the coefficients modulo it and vals (comps x grid.size,
// component by component): the adjugate of the matrix, entry by entry, then
// its determinant, at every point of the grid, then as coefficients.
struct PrimeImage {
  explicit PrimeImage(std::uint32_t p) : res{ModField<false>{p}} {}
  Residues res;
  std::vector<std::vector<std::uint32_t>> powers, basis;
  std::vector<std::uint32_t> coefs;
  // In a buffer of the batch (images_room), left unwritten: the tasks that
  // fill it touch its pages first, in parallel.
  std::uint32_t* vals = nullptr;
  bool vanished = false;  // the determinant vanishes at some point
};

// The points of one prime's image in runs of this many, a task each.
constexpr std::size_t grid_run = 16;

// The values of run `task` of the image's points: false when the
// determinant vanishes at one of them.
bool grid_run_values(const PrimeImage& im, const PointGrid& grid,
                     const std::vector<Flat<std::size_t>>& z, std::int32_t m, std::size_t task) {
  const Residues& res = im.res;
  const auto n = static_cast<std::size_t>(m);
  std::vector<std::uint32_t> a(n * n), work;
  std::vector<std::size_t> index(grid.used.size());
  const std::size_t g0 = task * grid_run, g1 = std::min(grid.size, g0 + grid_run);
  for (std::size_t k = 0; k < index.size(); ++k) index[k] = (g0 / grid.stride[k]) % grid.count[k];
  std::uint32_t* vals = im.vals;
  for (std::size_t g = g0; g < g1; ++g) {
    for (std::size_t e = 0; e < n * n; ++e) {
      const Flat<std::size_t>& f = z[e];
      std::uint32_t sum = 0;
      for (std::size_t t = 0; t < f.c.size(); ++t) {
        std::uint32_t term = im.coefs[f.c[t]];
        for (std::size_t k = 0; k < grid.used.size(); ++k) {
          const auto e1 = static_cast<std::size_t>(grid.top_power[k]) + 1;
          term = res.f.mul(
              term, im.powers[k][index[k] * e1 + static_cast<std::size_t>(f.exp(t)[grid.used[k]])]);
        }
        sum = res.f.add(sum, term);
      }
      a[e] = sum;
    }
    std::uint32_t det = 0;
    if (!adjugate(res, m, a, work, &det)) return false;
    for (std::size_t e = 0; e < n * n; ++e) vals[e * grid.size + g] = a[e];
    vals[n * n * grid.size + g] = det;
    for (std::size_t k = grid.used.size(); k-- > 0;) {
      if (++index[k] < grid.count[k]) break;
      index[k] = 0;
    }
  }
  return true;
}

// The values of every image of the batch at every point of the grid, the
// runs of points of all primes as one batch of tasks; each image's
// `vanished` set when its determinant vanishes at some point.
void grid_values(std::vector<PrimeImage>& batch, const PointGrid& grid,
                 const std::vector<Flat<std::size_t>>& z, std::int32_t m) {
  const std::size_t runs = (grid.size + grid_run - 1) / grid_run;
  std::vector<char> vanished(batch.size() * runs, 0);
  const double side = m;
  run_images(batch.size() * runs, side * side * side * grid_run, [&](std::size_t task) {
    check_interrupt();
    if (!grid_run_values(batch[task / runs], grid, z, m, task % runs)) vanished[task] = 1;
  });
  for (std::size_t i = 0; i < batch.size(); ++i)
    batch[i].vanished =
        std::find(vanished.begin() + static_cast<std::ptrdiff_t>(i * runs),
                  vanished.begin() + static_cast<std::ptrdiff_t>(i * runs + runs),
                  1) != vanished.begin() + static_cast<std::ptrdiff_t>(i * runs + runs);
}

// The terms of one component that are not 0, in descending order of
// exponents: their grid places and their integer coefficients.
struct ComponentTerms {
  std::vector<std::size_t> place;
  std::vector<ZInt> value;
};

// out := the coefficients of component comp as integers from their
// interpolated images modulo the primes of garner: Garner's mixed radix
// digits, then the value in the symmetric range. ZInt holds no pooled node.
void combine_component(const Garner& garner, const PointGrid& grid,
                       const std::vector<PrimeImage>& images, std::size_t comp,
                       ComponentTerms& out) {
  const std::size_t k = images.size();
  std::vector<std::uint32_t> digit(k), residue(k);
  std::vector<std::size_t> places;
  for (std::size_t g = grid.size; g-- > 0;) {
    bool zero = true;
    for (std::size_t i = 0; i < k && zero; ++i) zero = images[i].vals[comp * grid.size + g] == 0;
    if (!zero) places.push_back(g);
  }
  out.place.clear();
  out.value.clear();
  out.place.reserve(places.size());
  out.value.reserve(places.size());
  for (std::size_t g : places) {
    for (std::size_t i = 0; i < k; ++i) residue[i] = images[i].vals[comp * grid.size + g];
    garner.digits(residue.data(), digit.data());
    ZInt x = garner.symmetric(digit.data());
    if (x.is_zero()) continue;
    out.place.push_back(g);
    out.value.push_back(std::move(x));
  }
}

// Component comp of every image interpolated.
void interpolate_images(const PointGrid& grid, std::vector<PrimeImage>& images, std::size_t comp) {
  for (PrimeImage& im : images)
    interpolate_component(im.res, im.vals + comp * grid.size, grid.size, grid.count, grid.stride,
                          im.basis);
}

// The terms of a component packed into words, term after term: the grid
// place, the sign (top bit) and the count of digits, then the digits of
// ZInt's magnitude. They lie in the component's rooms of the images (each
// grid.size words), which are free once the terms are taken from them and
// whose pages the tasks have touched, a term never across two rooms; when
// they do not fit, in spill.
struct PackedTerms {
  std::vector<std::pair<const std::uint32_t*, std::size_t>> runs;  // (words, count)
  std::vector<std::uint32_t> spill;
  std::size_t count = 0;  // terms
  // Calls term(place, digits, count of digits, sign) for every term in order.
  template <class Term>
  void each(Term&& term) const {
    for (const auto& [w, n] : runs)
      for (const std::uint32_t* p = w; p < w + n;) {
        const std::uint32_t d = p[1] & 0x7fffffffu;
        term(static_cast<std::size_t>(p[0]), p + 2, static_cast<std::int32_t>(d),
             (p[1] >> 31) != 0 ? -1 : 1);
        p += 2 + d;
      }
  }
};

// out := the terms packed, in the rooms of component comp of the images
// (read no more) or in out.spill.
void pack_terms(const ComponentTerms& terms, const std::vector<PrimeImage>& images,
                std::size_t comp, std::size_t size, PackedTerms& out) {
  out.runs.clear();
  out.spill.clear();
  out.count = terms.place.size();
  const auto put = [&](std::uint32_t* w, std::size_t t) {
    const std::span<const std::uint32_t> d = terms.value[t].magnitude();
    w[0] = static_cast<std::uint32_t>(terms.place[t]);
    w[1] = static_cast<std::uint32_t>(d.size()) | (terms.value[t].sign() < 0 ? 0x80000000u : 0u);
    std::copy(d.begin(), d.end(), w + 2);
    return 2 + d.size();
  };
  const auto words = [&](std::size_t t) { return 2 + terms.value[t].magnitude().size(); };
  // Whether every term fits, rooms filled in turn.
  std::size_t room = 0, used = 0;
  for (std::size_t t = 0; t < out.count && room < images.size(); ++t) {
    if (used + words(t) > size) {
      ++room;
      used = 0;
      if (words(t) > size) room = images.size();  // longer than a room
    }
    used += words(t);
  }
  if (room >= images.size() || size > 0x80000000u) {
    std::size_t total = 0;
    for (std::size_t t = 0; t < out.count; ++t) total += words(t);
    out.spill.resize(total);
    std::size_t at = 0;
    for (std::size_t t = 0; t < out.count; ++t) at += put(out.spill.data() + at, t);
    out.runs.emplace_back(out.spill.data(), total);
    return;
  }
  room = 0;
  used = 0;
  for (std::size_t t = 0; t < out.count; ++t) {
    if (used + words(t) > size) {
      out.runs.emplace_back(images[room].vals + comp * size, used);
      ++room;
      used = 0;
    }
    used += put(images[room].vals + comp * size + used, t);
  }
  if (used > 0) out.runs.emplace_back(images[room].vals + comp * size, used);
}

// The polynomial of a component's packed terms (nv variables).
poly write_terms(const PointGrid& grid, const PackedTerms& terms, std::int32_t nv) {
  const auto w = static_cast<std::size_t>(nv);
  std::vector<std::int32_t> exps(terms.count * w, 0);
  std::vector<imptr> values;
  values.reserve(terms.count);
  struct Numbers {  // the numbers not yet in the polynomial, freed on every exit
    std::vector<imptr>& v;
    ~Numbers() {
      for (imptr& x : v) free_imag(&x);
    }
  } owned{values};
  std::size_t t = 0;
  terms.each([&](std::size_t g, const std::uint32_t* d, std::int32_t n, int sign) {
    for (std::size_t v = 0; v < grid.used.size(); ++v)
      exps[t * w + static_cast<std::size_t>(grid.used[v])] =
          static_cast<std::int32_t>((g / grid.stride[v]) % grid.count[v]);
    values.push_back(number_from_digits(d, n, sign));
    ++t;
  });
  return write_poly(exps, values, nv, true);
}

// The coordinate of grid place g along variable k of the grid.
std::size_t coordinate(const PointGrid& grid, std::size_t g, std::size_t k) {
  return (g / grid.stride[k]) % grid.count[k];
}

// Proves adjugate entries prime to the determinant up to an integer
// factor, from their coefficients modulo the prime p (image: comps x grid,
// the determinant last, whose exact terms are det). For every variable k
// of the grid the entry and the determinant at fixed values of the other
// variables, polynomials in variable k modulo p, have GCD 1 while the
// determinant keeps its degree in variable k: a common factor of positive
// degree in variable k would keep its degree there (its leading
// coefficient divides the determinant's) and divide both. An entry not
// proven is left to the general GCD.
class CoprimeProof {
 public:
  CoprimeProof(const PointGrid& grid, std::uint32_t p, const std::uint32_t* image,
               std::size_t comps, const ComponentTerms& det)
      : grid_(grid), f_{p}, image_(image) {
    if (p >= (std::uint32_t{1} << 31)) return;  // the dense kernels take residues below 2^31
    const std::size_t vars = grid.used.size(), size = grid.size;
    // The fixed values of the variables and, per variable k, the weight of
    // each place: the product of the other variables' values to its powers.
    weight_.assign(vars, std::vector<std::uint32_t>(size, 1));
    for (std::size_t j = 0; j < vars; ++j) {
      const auto value = static_cast<std::uint32_t>((std::uint64_t{1000003} * (j + 2)) % p);
      std::vector<std::uint32_t> power(grid.count[j], 1);
      for (std::size_t e = 1; e < power.size(); ++e) power[e] = f_.mul(power[e - 1], value);
      for (std::size_t k = 0; k < vars; ++k) {
        if (k == j) continue;
        for (std::size_t g = 0; g < size; ++g)
          weight_[k][g] = f_.mul(weight_[k][g], power[coordinate(grid, g, j)]);
      }
    }
    d_.resize(vars);
    const std::uint32_t* dc = image + (comps - 1) * size;
    for (std::size_t k = 0; k < vars; ++k) {
      std::size_t top = 0;  // the determinant's degree in variable k
      for (std::size_t g : det.place) top = std::max(top, coordinate(grid, g, k));
      d_[k] = along(dc, k);
      if (dense_degree(d_[k]) != static_cast<std::int32_t>(top)) return;
    }
    ready_ = true;
  }
  // Whether entry comp (interpolated in the image) is proven; reads the
  // proof's tables alone, so entries are proven on several threads.
  bool proven(std::size_t comp) const {
    if (!ready_) return false;
    const auto q = static_cast<std::int32_t>(f_.p);
    for (std::size_t k = 0; k < d_.size(); ++k)
      if (dense_gcd(along(image_ + comp * grid_.size, k), d_[k], q).size() != 1) return false;
    return true;
  }

 private:
  // The component's coefficients c as a polynomial in variable k at the
  // fixed values of the others.
  DensePoly along(const std::uint32_t* c, std::size_t k) const {
    DensePoly a(grid_.count[k], 0);
    for (std::size_t g = 0; g < grid_.size; ++g) {
      if (c[g] == 0) continue;
      auto& x = a[coordinate(grid_, g, k)];
      x = static_cast<std::int32_t>(
          f_.add(static_cast<std::uint32_t>(x), f_.mul(c[g], weight_[k][g])));
    }
    dense_trim(a);
    return a;
  }
  const PointGrid& grid_;
  const ModField<false> f_;
  const std::uint32_t* image_;
  std::vector<std::vector<std::uint32_t>> weight_;
  std::vector<DensePoly> d_;
  bool ready_ = false;
};

// The images modulo the primes from `primes` on until their product passes
// 2^bits, each taken at every point of the grid, as the loop over the
// primes would take them: a prime whose determinant vanishes at some point
// is skipped, and the third such prime declines (false), as does running
// out of primes. The primes that would pass the bound if none vanished go
// as one batch of tasks; room holds the values of each batch.
bool prime_images(ProvenPrimes& primes, double bits, const PointGrid& grid,
                  const std::vector<Flat<std::size_t>>& z, std::int32_t m, const ZRows& rows,
                  std::size_t comps, std::vector<PrimeImage>& images,
                  std::vector<HugeWords>& room) {
  double prod_bits = 0;
  int unlucky_primes = 0;
  bool first = true;
  while (prod_bits <= bits) {
    check_interrupt();
    std::vector<PrimeImage> batch;
    bool out = false;
    for (double b = prod_bits; b <= bits;) {
      if (!first && !primes.advance()) {
        out = true;
        break;
      }
      first = false;
      batch.emplace_back(primes.current());
      b += std::log2(static_cast<double>(primes.current()));
    }
    room.emplace_back(batch.size() * comps * grid.size);
    for (std::size_t i = 0; i < batch.size(); ++i) {
      PrimeImage& im = batch[i];
      const std::uint32_t p = im.res.f.p;
      im.powers.resize(grid.used.size());
      im.basis.resize(grid.used.size());
      grid_points(im.res, grid, im.powers, im.basis);
      im.coefs.resize(rows.coefs.size());
      for (std::size_t t = 0; t < im.coefs.size(); ++t) im.coefs[t] = rows.coefs[t].mod_word(p);
      im.vals = room.back().get() + i * comps * grid.size;
    }
    grid_values(batch, grid, z, m);
    for (PrimeImage& im : batch) {
      if (prod_bits > bits) break;
      // A singular matrix vanishes everywhere: after three such primes the
      // elimination reports it.
      if (im.vanished) {
        if (++unlucky_primes == 3) return false;
        continue;
      }
      prod_bits += std::log2(static_cast<double>(im.res.f.p));
      images.push_back(std::move(im));
    }
    if (out && prod_bits <= bits) return false;
  }
  return true;
}

// An entry ready for its cell: numerator and denominator cancelled by their
// common content and the denominator's leading coefficient made positive,
// as the normal form leaves them. Set in the tasks for an entry proven
// prime to the determinant whose numerator's content is prime to the
// determinant's (a word); the others take the normal form on the caller.
// neg: the determinant's leading coefficient is negative (the terms are
// negated here; the caller divides by the negated determinant).
bool ready_entry(ComponentTerms& terms, std::uint64_t det_content, bool neg) {
  if (det_content == 0) return false;
  // Words: the GCD takes no pooled node.
  ZInt g(static_cast<std::int64_t>(det_content));
  for (std::size_t t = 0; t < terms.value.size() && !g.is_one(); ++t)
    g = ZInt::gcd(g, terms.value[t]);
  if (!g.is_one()) return false;
  if (neg)
    for (ZInt& x : terms.value) x = -x;
  return true;
}

// The content of the terms as a word; 0 when it is longer.
std::uint64_t word_content(const ComponentTerms& terms) {
  ZInt c;
  for (const ZInt& x : terms.value)
    if ((c = ZInt::gcd(c, x)).is_one()) break;
  return c.is_small() ? static_cast<std::uint64_t>(c.to_int64()) : 0;
}

// About the bytes of the records of a polynomial of the terms, their
// coefficients' limbs and the lists of the lower variables.
std::size_t poly_bytes(const PointGrid& grid, const ComponentTerms& terms) {
  std::size_t limbs = 0;
  for (const ZInt& x : terms.value) {
    const std::span<const std::uint32_t> d = x.magnitude();
    limbs += (32 * d.size() + 27) / 28;
  }
  const std::size_t lists = grid.count.empty() ? 1 : grid.count[0];
  return terms.place.size() * (sizeof(polynode) + sizeof(number)) + limbs * sizeof(numnode) +
         lists * sizeof(polynode);
}

// The arena room that the nodes of `entries` entries of about `bytes` each
// will take, made resident before the caller links there when the entries
// run on the pool (tasks of `steps`), so that it takes no page faults: the
// pieces that the first tasks populate beside the caller's links, one each,
// the first populated here; where the system cannot populate pages without
// writing them, touched at once on the pool (no pieces).
std::vector<ArenaPiece> entry_room(std::size_t entries, double steps, std::size_t bytes) {
  if (!images_in_parallel(entries, steps)) return {};
  bytes *= entries;
  std::vector<ArenaPiece> room = arena_room_pieces(bytes);
  if (!room.empty() && !populate_arena_piece(room.front())) {
    touch_arena_room(bytes);
    room.clear();
  }
  return room;
}

}  // namespace

}  // namespace lagrange

using namespace lagrange;

bool inverse_coprime_proof = true;
std::int64_t inverse_spilled_entries = 0;
std::int64_t inverse_ready_entries = 0;

bool rat_poly_inverse(workptr ar, workptr outar, std::int32_t m, const InvertFlags& how) {
  if (verbose || lintmode || field_depth > 0 || m < 2 || !ProvenPrimes::ready()) return false;
  const std::int32_t nv = number_polys;
  const auto n = static_cast<std::size_t>(m);
  ZRows rows(m, nv);
  std::vector<Flat<std::size_t>> z(n * n);  // row by row
  for (std::int32_t r = 0; r < m; ++r) {
    const bool ok = rows.read_stash_row(ar, m, r, [&](std::int32_t c, Flat<std::size_t>&& e) {
      z[static_cast<std::size_t>(r) * n + static_cast<std::size_t>(c)] = std::move(e);
    });
    if (!ok || rows.scaled()) return false;
  }
  PointGrid grid = grid_of(z, n, nv);
  const std::size_t comps = n * n + 1;  // the adjugate row by row, then the determinant
  if (!fit_grid(grid, comps)) return false;
  const double bits = rows.bound_bits() + 1;  // the symmetric range: twice the bound
  ProvenPrimes primes;
  std::vector<PrimeImage> images;
  std::vector<HugeWords> images_room;
  if (!prime_images(primes, bits, grid, z, m, rows, comps, images, images_room)) return false;
  std::vector<std::uint32_t> moduli;
  for (const PrimeImage& im : images) moduli.push_back(im.res.f.p);
  const Garner garner(moduli);
  // The determinant first: the proof that an entry is prime to it, and the
  // cancellation of contents, read its terms.
  interpolate_images(grid, images, n * n);
  ComponentTerms det_terms;
  combine_component(garner, grid, images, n * n, det_terms);
  PackedTerms det_packed;
  pack_terms(det_terms, {}, n * n, grid.size, det_packed);
  nodes::OwnedPoly det, det_neg;
  det.p = write_terms(grid, det_packed, nv);
  const Ring ring = Ring::current();
  const bool prove = inverse_coprime_proof && ring.rational() && !ring.laurent &&
                     ring.field_depth == 0 && !nodes::is_bare_leaf(det.get());
  std::optional<CoprimeProof> proof;
  if (prove) proof.emplace(grid, moduli[0], images[0].vals, comps, det_terms);
  // The content of the determinant as a word (0: longer, or no proof).
  std::uint64_t det_content = 0;
  const bool neg = prove && det_terms.value.front().sign() < 0;
  if (prove) {
    det_content = word_content(det_terms);
    if (neg) {
      poly_assign(det.get(), &det_neg.p);
      poly_inplace(det_neg.get());
    }
  }
  // Every adjugate entry: interpolated in every image, proven prime to the
  // determinant or not, its integer terms, made ready for its cell and
  // packed in its rooms of the images; a task each.
  std::vector<char> coprime(comps, 0), ready(comps, 0);
  std::vector<PackedTerms> packed(n * n);
  const double steps = static_cast<double>(grid.size) *
                       static_cast<double>(images.size() * (grid.count.size() + images.size()));
  // The entries adj / det; then into outar as Gauss-Jordan leaves it. The
  // caller links each entry's nodes as soon as its task has ended, while
  // later tasks run; a link that throws leaves its cell nil.
  std::vector<quoly> inverse(n * n, nullptr);
  struct Entries {  // freed on every exit unless handed over
    std::vector<quoly>& q;
    ~Entries() {
      for (quoly& x : q) free_quoly(&x);
    }
  } held{inverse};
  inverse_spilled_entries = 0;
  inverse_ready_entries = 0;
  const std::vector<ArenaPiece> room = entry_room(n * n, steps, 2 * poly_bytes(grid, det_terms));
  run_images_consumed(
      n * n, steps,
      [&](std::size_t comp) {
        if (comp + 1 < room.size()) populate_arena_piece(room[comp + 1]);
        check_interrupt();
        interpolate_images(grid, images, comp);
        ComponentTerms terms;
        combine_component(garner, grid, images, comp, terms);
        if (!terms.place.empty() && proof && proof->proven(comp)) {
          coprime[comp] = 1;
          ready[comp] = ready_entry(terms, det_content, neg) ? 1 : 0;
        }
        pack_terms(terms, images, comp, grid.size, packed[comp]);
      },
      [&](std::size_t comp) {
        check_interrupt();
        quoly& cell = inverse[comp / n + comp % n * n];
        if (packed[comp].count == 0) {
          quoly_set(0, &cell);
          return;
        }
        nodes::OwnedPoly numer(write_terms(grid, packed[comp], nv)), denom;
        poly_assign(ready[comp] != 0 && neg ? det_neg.get() : det.get(), denom.cell());
        cell = nodes::new_ratfun_value(numer.get(), denom.get());
        numer.release();
        denom.release();
        if (!packed[comp].spill.empty()) ++inverse_spilled_entries;
        if (ready[comp] != 0) ++inverse_ready_entries;
        packed[comp] = PackedTerms();
      });
  images.clear();
  // The normal forms of the entries not ready: an entry proven prime to the
  // determinant up to an integer factor needs no GCD, its normal form only
  // cancels the contents.
  for (std::size_t comp = 0; comp < n * n; ++comp) {
    quoly& cell = inverse[comp / n + comp % n * n];
    if (ready[comp] != 0 || cell->numb) continue;  // ready, or 0
    check_interrupt();
    if (coprime[comp] != 0)
      normal_form(cell, false);
    else
      check_quoly(&cell, false);
  }
  images_room.clear();
  for (std::size_t t = 0; t < n * n; ++t) {
    inverse[t]->next = nullptr;
    if (how.oar_free) free_quoly(&outar->stash[t]);
    outar->stash[t] = inverse[t];
    inverse[t] = nullptr;
  }
  return true;
}

}  // namespace tavrin

// The images modulo word primes of a GCD over the integers: one prime's
// image, those of a batch of primes side by side, and the first prime's
// beside those of the primes after it.
#include "gcd/flat/prime_images_impl.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/thread_pool.h"
#include "core/thresholds.h"
#include "gcd/flat_gcd.h"

namespace tavrin::flat {

bool reduce_mod(const Poly<imptr>& a, const PrimeField& f, MPoly* A) {
  A->clear();
  if (number_residue(a.coef[0], f) == 0) return false;
  // the pieces' terms, joined in order
  const std::size_t pieces = pieces_for(a.size());
  std::vector<MPoly> part(pieces);
  run_pieces(pieces, a.size(), [&](std::size_t t, std::size_t lo, std::size_t hi) {
    MPoly& p = pieces == 1 ? *A : part[t];
    for (std::size_t i = lo; i < hi; ++i)
      if (const elem c = number_residue(a.coef[i], f); c != 0) p.push(a.key[i], c);
  });
  if (pieces == 1) return true;
  A->key.reserve(a.size());
  A->coef.reserve(a.size());
  for (const MPoly& p : part) {
    A->key.insert(A->key.end(), p.key.begin(), p.key.end());
    A->coef.insert(A->coef.end(), p.coef.begin(), p.coef.end());
  }
  return true;
}

double brown_problems(const Layout& lay, const MPoly& A, const MPoly& B,
                      const std::vector<std::int32_t>& da, const std::vector<std::int32_t>& db,
                      const std::vector<std::int32_t>& dg) {
  const std::size_t k = da.size();
  double box = 1;
  for (std::size_t l = 1; l < k; ++l) box *= std::max(da[l], db[l]) + 1.0;
  if (!flat_lattice_proof || k < 2) return box;
  // S: the largest total degree of a term of A or B, found in pieces on
  // the pool for long operands
  const std::size_t na = A.size(), n = na + B.size(), pieces = pieces_for(n);
  std::vector<std::int64_t> most(pieces, 0);
  run_pieces(pieces, n, [&](std::size_t t, std::size_t lo, std::size_t hi) {
    std::int64_t m = 0;
    for (std::size_t i = lo; i < hi; ++i) {
      const std::uint64_t key = i < na ? A.key[i] : B.key[i - na];
      std::int64_t d = 0;
      for (int l = 0; l < lay.nvars; ++l) d += lay.exponent(key, l);
      m = std::max(m, d);
    }
    most[t] = m;
  });
  const std::int64_t S = *std::max_element(most.begin(), most.end());
  // leaves[s]: the problems below one point whose images need the bound s
  std::vector<double> leaves(static_cast<std::size_t>(S) + 1, 1), next(leaves.size());
  for (std::size_t l = 1; l < k; ++l) {
    const std::int64_t all = std::max(da[l], db[l]) + 1;
    const std::int64_t need = std::max({dg[l], da[l] - dg[l], db[l] - dg[l]}) + 2;
    for (std::int64_t s = 0; s <= S; ++s) {
      const std::int64_t points = std::min(all, std::max(s + 1, need));
      double sum = 0;
      for (std::int64_t i = 0; i < points; ++i)
        sum += leaves[static_cast<std::size_t>(std::max<std::int64_t>(s - i, 0))];
      next[static_cast<std::size_t>(s)] = sum;
    }
    std::swap(leaves, next);
  }
  return std::min(box, leaves[static_cast<std::size_t>(S)]);
}

namespace {

// Whether the exact divisions proving a G of g_terms terms and the degrees
// dg (the image of gcd(A, B)) would cost more than flat_cofactor_ratio
// times Brown's images with cofactors (see its comment in thresholds.h). A
// cofactor's terms are estimated as its degree box filled as densely as its
// operand's.
bool divisions_dearer(const Layout& lay, const MPoly& A, const MPoly& B, double g_terms,
                      const std::vector<std::int32_t>& dg) {
  const std::vector<std::int32_t> da = degrees_of(lay, A), db = degrees_of(lay, B);
  double box_a = 1, box_b = 1, bar_a = 1, bar_b = 1;
  for (std::size_t l = 0; l < da.size(); ++l) {
    box_a *= da[l] + 1.0;
    box_b *= db[l] + 1.0;
    bar_a *= da[l] - dg[l] + 1.0;
    bar_b *= db[l] - dg[l] + 1.0;
  }
  const double first = std::max(da[0], db[0]) + 1.0;
  const double brown = brown_problems(lay, A, B, da, db, dg) * first * first;
  const double terms =
      static_cast<double>(A.size()) * bar_a / box_a + static_cast<double>(B.size()) * bar_b / box_b;
  return g_terms * terms > brown * flat_cofactor_ratio;
}

// The same for G itself.
bool divisions_dearer(const Layout& lay, const MPoly& A, const MPoly& B, const MPoly& G) {
  return divisions_dearer(lay, A, B, static_cast<double>(G.size()), degrees_of(lay, G));
}

// The same for a G of the degrees dg expected, its terms estimated as its
// degree box filled as densely as A's.
bool divisions_expected_dearer(const Layout& lay, const MPoly& A, const MPoly& B,
                               const std::vector<std::int32_t>& dg) {
  const std::vector<std::int32_t> da = degrees_of(lay, A);
  double box_a = 1, box_g = 1;
  for (std::size_t l = 0; l < da.size(); ++l) {
    box_a *= da[l] + 1.0;
    box_g *= dg[l] + 1.0;
  }
  return divisions_dearer(lay, A, B, static_cast<double>(A.size()) * box_g / box_a, dg);
}

// The seed of the points of prime k's image, of operands of na and nb terms.
std::uint64_t image_seed(std::size_t na, std::size_t nb, std::size_t k) {
  return (na * 7919 + nb) ^ ((k + 1) * 0x9E3779B97F4A7C15ull);
}

// The image of the k-th prime, im->prime (set beforehand: the primes' list
// grows on the calling thread only), as a pool task.
void image_task(const Poly<imptr>& a, const Poly<imptr>& b, const Layout& lay,
                const ZippelPlan& plan, const std::vector<std::int32_t>& bounds, int cofactors,
                std::size_t k, PrimeImage* im) {
  const std::uint32_t prime = im->prime;
  *im = PrimeImage();  // a task run again starts afresh
  im->prime = prime;
  const TallyInto tally(&im->tally);
  const PrimeField f(im->prime);
  if (!reduce_mod(a, f, &im->A) || !reduce_mod(b, f, &im->B)) return;
  im->reduced = true;
  im->plan = plan;
  Rng points(image_seed(a.size(), b.size(), k));
  int method = cofactors;
  im->found = gcd_image(f, lay, im->A, im->B, points, &im->plan, &bounds, &method, &im->G,
                        &im->Abar, &im->Bbar);
}

bool same_plan(const ZippelPlan& x, const ZippelPlan& y) {
  return x.sparse == y.sparse && x.order == y.order && x.skeleton == y.skeleton &&
         x.brown_points == y.brown_points;
}

}  // namespace

bool gcd_image(const PrimeField& f, const Layout& lay, const MPoly& A, const MPoly& B, Rng& rng,
               ZippelPlan* plan, const std::vector<std::int32_t>* bounds, int* cofactors, MPoly* G,
               MPoly* Abar, MPoly* Bbar) {
  if (*cofactors == 1) {
    if (A.size() == 1 || B.size() == 1) return false;  // a prime that leaves one term
    if (brown_gcd(f, lay, A, B, lay.nvars, rng, G, Abar, Bbar) != engine_status::done) return false;
    ++gcd_tally().dense;
    return true;
  }
  if (field_gcd(f, lay, A, B, rng, G, false, plan, nullptr, bounds) != engine_status::done) {
    *plan = ZippelPlan();
    if (field_gcd(f, lay, A, B, rng, G, false, plan, nullptr, bounds) != engine_status::done)
      return false;
  }
  if (*cofactors < 0) {
    *cofactors = divisions_dearer(lay, A, B, *G) ? 1 : 0;
    if (*cofactors == 1) return false;
  }
  return true;
}

std::vector<PrimeImage> prime_images(const Poly<imptr>& a, const Poly<imptr>& b, const Layout& lay,
                                     const ZippelPlan& plan,
                                     const std::vector<std::int32_t>& bounds, int cofactors,
                                     std::size_t k, std::size_t most) {
  const bool pays = pool_pays(a.size() + b.size());
  std::vector<PrimeImage> images(
      std::min<std::size_t>({pays ? static_cast<std::size_t>(thread_count()) : 1, 512 - k,
                             std::max<std::size_t>(most, 1)}));
  for (std::size_t j = 0; j < images.size(); ++j) images[j].prime = image_prime(k + j);
  run_tasks_helped(images.size(), [&](std::size_t j) {
    image_task(a, b, lay, plan, bounds, cofactors, k + j, &images[j]);
  });
  return images;
}

bool first_image(const Poly<imptr>& a, const Poly<imptr>& b, const Layout& lay, const PrimeField& f,
                 const MPoly& A, const MPoly& B, Rng& rng, ZippelPlan* plan,
                 const std::vector<std::int32_t>& bounds, int* cofactors, std::size_t k,
                 std::size_t most, MPoly* G, MPoly* Abar, MPoly* Bbar, PrimesAhead* ahead) {
  ahead->images.clear();
  ahead->bounds = bounds;
  const auto threads = static_cast<std::size_t>(thread_count());
  ZippelPlan expected = *plan;
  const std::size_t terms = a.size() + b.size();
  if (terms < flat_image_thread_terms || !pool_pays(terms) || threads < 2 || most < 3 ||
      in_pool_task() || k >= 512 || *cofactors == 1 ||
      (expected.order.empty() && !choose_plan(lay, A, B, &expected)) || expected.sparse ||
      (*cofactors < 0 && divisions_expected_dearer(lay, A, B, bounds)))
    return gcd_image(f, lay, A, B, rng, plan, &bounds, cofactors, G, Abar, Bbar);
  // The first image's own state, copied in so that a task run again starts afresh.
  struct First {
    Rng rng;
    ZippelPlan plan;
    int cofactors;
    bool found = false;
    Tally tally;
  } first{rng, *plan, *cofactors, false, {}};
  ahead->images.resize(std::min({threads - 1, 512 - k, most - 1}));
  for (std::size_t j = 0; j < ahead->images.size(); ++j)
    ahead->images[j].prime = image_prime(k + j);
  run_tasks_helped(1 + ahead->images.size(), [&](std::size_t j) {
    if (j > 0) {
      image_task(a, b, lay, expected, bounds, 0, k + j - 1, &ahead->images[j - 1]);
      return;
    }
    first = First{rng, *plan, *cofactors, false, {}};
    const TallyInto tally(&first.tally);
    first.found =
        gcd_image(f, lay, A, B, first.rng, &first.plan, &bounds, &first.cofactors, G, Abar, Bbar);
  });
  first.tally.add_to_current();
  rng = first.rng;
  *plan = std::move(first.plan);
  *cofactors = first.cofactors;
  if (!first.found || *cofactors != 0 || !same_plan(*plan, expected)) ahead->images.clear();
  return first.found;
}

}  // namespace tavrin::flat

// The images modulo word primes of a GCD over the integers (flat_gcd.cpp),
// one prime at a time or side by side on the pool's threads. Private to
// src/gcd/flat.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/records.h"
#include "gcd/flat/flat_gcd_impl.h"

namespace tavrin::flat {

// A and B modulo p (false when p divides a leading coefficient).
bool reduce_mod(const Poly<imptr>& a, const PrimeField& f, MPoly* A);

// The univariate problems of Brown's method with cofactors for A and B
// with the GCD G (degrees da, db, dg): in each variable from the last down
// as many points as the degrees in it prove (the box), or, with the
// lattice, at point i of a variable the images proven to the total degree
// S - i only (see brown_gcd.cpp), but at least the cofactors' and G's
// degree there plus two points.
double brown_problems(const Layout& lay, const MPoly& A, const MPoly& B,
                      const std::vector<std::int32_t>& da, const std::vector<std::int32_t>& db,
                      const std::vector<std::int32_t>& dg);

// G := the GCD of the images A and B modulo f, with its cofactors Abar and
// Bbar when *cofactors is 1 (Brown's images); false when the prime gives
// none to use. The first image decides *cofactors (unknown: -1), by which
// proof is the cheaper; the cofactors then start from the next prime.
bool gcd_image(const PrimeField& f, const Layout& lay, const MPoly& A, const MPoly& B, Rng& rng,
               ZippelPlan* plan, const std::vector<std::int32_t>* bounds, int* cofactors, MPoly* G,
               MPoly* Abar, MPoly* Bbar);

// One prime's image computed as a pool task: the operands' reductions, the
// image and its cofactors, the plan it left and the counts it made.
struct PrimeImage {
  std::uint32_t prime = 0;
  bool reduced = false;  // no degree lost modulo the prime
  bool found = false;    // gcd_image gave an image
  MPoly A, B, G, Abar, Bbar;
  ZippelPlan plan;
  Tally tally;
};

// The images of the primes k, k + 1, ... side by side, as many as there are
// threads (one below flat_image_pool_terms; at most up to the 512th prime)
// but no more than `most`, the images the answer is expected to need, each
// with the plan and method the earlier images fixed and points of its own
// prime's seed. Threads left over help the images with their points.
std::vector<PrimeImage> prime_images(const Poly<imptr>& a, const Poly<imptr>& b, const Layout& lay,
                                     const ZippelPlan& plan,
                                     const std::vector<std::int32_t>& bounds, int cofactors,
                                     std::size_t k, std::size_t most);

// The images of the primes after the first, made beside it: those
// prime_images(k) would make with these bounds once the first image has
// left its plan and method, as many as there are threads less one, and
// fewer than `most` (prime_images); none when `most` is below 3, where the
// threads are better spent on the first image's points.
struct PrimesAhead {
  std::vector<PrimeImage> images;
  std::vector<std::int32_t> bounds;
};

// The first prime's image: gcd_image(f, lay, A, B, rng, plan, &bounds,
// cofactors, G, Abar, Bbar), A and B the operands a and b modulo f, k the
// index of the image prime after f. For operands of flat_image_thread_terms
// and flat_image_pool_terms terms or more, on more than one thread, it runs
// beside the images of the primes from the k-th on (*ahead), made with the
// plan and method it is expected to leave: the plan choose_plan picks, when
// dense, and the division proof, when the divisions are expected to be the
// cheaper. Images that the first does not confirm (no image, another plan
// or method) are dropped: ahead is then empty.
bool first_image(const Poly<imptr>& a, const Poly<imptr>& b, const Layout& lay, const PrimeField& f,
                 const MPoly& A, const MPoly& B, Rng& rng, ZippelPlan* plan,
                 const std::vector<std::int32_t>& bounds, int* cofactors, std::size_t k,
                 std::size_t most, MPoly* G, MPoly* Abar, MPoly* Bbar, PrimesAhead* ahead);

}  // namespace tavrin::flat

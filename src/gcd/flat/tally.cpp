// The counters the engines add to: the globals, or within a TallyInto
// guard the tally of one pool task, added by the caller in the tasks' order.
#include "gcd/flat/flat_gcd_impl.h"
#include "gcd/flat_gcd.h"

namespace tavrin::flat {

namespace {

thread_local flat_gcd_counts* gcd_counting = &flat_gcd_stats;
thread_local division_counts* division_counting = &flat_divisions;

}  // namespace

flat_gcd_counts& gcd_tally() { return *gcd_counting; }
division_counts& division_tally() { return *division_counting; }

TallyInto::TallyInto(Tally* t) : gcd_(gcd_counting), div_(division_counting) {
  gcd_counting = &t->gcd;
  division_counting = &t->div;
}

TallyInto::~TallyInto() {
  gcd_counting = gcd_;
  division_counting = div_;
}

void Tally::add_to_globals() const {
  using G = flat_gcd_counts;
  for (long G::*c :
       {&G::calls, &G::dense, &G::sparse, &G::plane, &G::extension, &G::primes, &G::division_primes,
        &G::cofactor_proofs, &G::product_primes, &G::cofactor_points, &G::lattice_points,
        &G::newton_points, &G::unlucky, &G::declined})
    flat_gcd_stats.*c += gcd.*c;
  using D = division_counts;
  for (long D::*c : {&D::dense, &D::heap, &D::heap_terms, &D::integer, &D::lanes})
    flat_divisions.*c += div.*c;
}

void Tally::add_to_current() const {
  using G = flat_gcd_counts;
  for (long G::*c :
       {&G::calls, &G::dense, &G::sparse, &G::plane, &G::extension, &G::primes, &G::division_primes,
        &G::cofactor_proofs, &G::product_primes, &G::cofactor_points, &G::lattice_points,
        &G::newton_points, &G::unlucky, &G::declined})
    gcd_tally().*c += gcd.*c;
  using D = division_counts;
  for (long D::*c : {&D::dense, &D::heap, &D::heap_terms, &D::integer, &D::lanes})
    division_tally().*c += div.*c;
}

}  // namespace tavrin::flat

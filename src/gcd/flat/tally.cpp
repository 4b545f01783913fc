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

namespace {

// Adds the tally's counts to g and d.
void add_counts(const Tally& t, flat_gcd_counts& g, division_counts& d) {
  using G = flat_gcd_counts;
  for (long G::*c :
       {&G::calls, &G::dense, &G::sparse, &G::plane, &G::extension, &G::primes, &G::division_primes,
        &G::cofactor_proofs, &G::product_primes, &G::cofactor_points, &G::lattice_points,
        &G::newton_points, &G::unlucky, &G::declined})
    g.*c += t.gcd.*c;
  using D = division_counts;
  for (long D::*c : {&D::dense, &D::heap, &D::heap_terms, &D::integer, &D::lanes}) d.*c += t.div.*c;
}

}  // namespace

void Tally::add_to_globals() const { add_counts(*this, flat_gcd_stats, flat_divisions); }

void Tally::add_to_current() const { add_counts(*this, gcd_tally(), division_tally()); }

}  // namespace tavrin::flat

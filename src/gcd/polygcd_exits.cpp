// The GCD driver's exits: the GCD of the reduced problem is multiplied by
// the contents, the exponent divisor and the common power, normalised and
// stored in the cache.
#include <algorithm>
#include <cassert>
#include <cstdint>

#include "core/error_codes.h"
#include "core/errors.h"
#include "core/globals.h"
#include "numbers/freelists.h"
#include "numbers/node_handles.h"
#include "poly/poly_add.h"
#include "poly/poly_exact_divide.h"
#include "poly/poly_mult.h"
#include "poly/poly_repr.h"
#include "gcd/content.h"
#include "gcd/gcd.h"
#include "gcd/onevar_gcd.h"
#include "gcd/polygcd_impl.h"

namespace tavrin {

using nodes::degree;
using nodes::is_bare_leaf;
using nodes::OwnedPoly;

// Builds and tears down the driver record and holds its exits. The constructor copies the flags
// and records each argument as both current and original; the destructor puts u and v back with
// check_uv and frees every working polynomial still held. finish_4 and its callers take the
// reduced GCD, fix its sign, store it in any pending cache entry, multiply in d (raised one level)
// and d2, restore gcdexp and comm, and make the result monic where the ring needs it. The cache
// thus holds the GCD of the reduced pair, before the contents are multiplied in.
polygcd_EnvRec::polygcd_EnvRec(poly u_in, poly v_in, polypt pt_in, const GcdFlags& how,
                               const Ring& ring_in)
    : ring(ring_in),
      leave_early(how.leave_early),
      do_fast(how.do_fast),
      allcons(how.allcons),
      canreset(how.canreset),
      cofactors(how.cofactors),
      pt(pt_in) {
  assert(ring.in_force());
  u.p = u.orig = u_in;
  u.save = how.usave;
  v.p = v.orig = v_in;
  v.save = how.vsave;
}

polygcd_EnvRec::~polygcd_EnvRec() {
  // check_uv runs before the working polynomials are freed.
  check_uv();
  for (poly* q : {&s, &t, &g, &h, &d, &d2, &comm, &result}) free_poly(q);
}

void polygcd_EnvRec::initial(poly* r) const { poly_set(1, r); }

// A null factor or a factor of 1 leaves *r untouched, so missing contents cost nothing.
void polygcd_EnvRec::times(poly* r, poly f) const {
  if (f == nullptr || poly_eq_1(f)) return;
  poly_mult(*r, f, r, pt);
}

// comm is used up here, so it is multiplied in at most once.
void polygcd_EnvRec::times_comm(poly* r) {
  if (comm == nullptr) return;
  times(r, comm);
  free_poly(&comm);
}

// In contents(), d is computed one level below pt, so it is raised a level before it multiplies
// anything at pt's level; a number stays as it is.
void polygcd_EnvRec::pad_d() {
  if (d != nullptr && !is_bare_leaf(d)) add_pad(&d, 1);
}

// After this, d is null, and d2 holds the product of both contents, taking d itself when d2 was
// empty.
void polygcd_EnvRec::fold_d_into_d2() {
  pad_d();
  if (d == nullptr) return;
  if (d2 == nullptr) {
    d2 = d;
    d = nullptr;
    return;
  }
  times(&d2, d);
  free_poly(&d);
}

void polygcd_EnvRec::correct_monic_form(poly* r, poly x) {
  // Numbers and degree-only answers are left unchanged, and so are integer coefficients without a
  // field.
  if (is_bare_leaf(*r) || leave_early) return;
  if (!word_modular(ring)) {
    if (ring.field_depth == 0) return;
    // Monic over the field, then free of its integer content, then times x.
    OwnedPoly inverse;
    rat_monic_poly(r, &inverse.p, pt, ring);
    // The result is cleared only when rat_monic_poly returned an inverse; x, the coefficient GCD
    // the caller saved, is then multiplied back.
    if (inverse.p != nullptr) clear_up(r, ring);
    times(r, x);
    return;
  }
  if (!ring.flote) {
    OwnedPoly factor;
    monic_poly(r, &factor.p, pt);  // errors 284, 22 and 85 as the normalisation has them
    return;
  }
  // Floating results are divided by their leading coefficient. A zero coefficient raises the
  // division error and leaves the result unscaled.
  long double lc = leading_coef(*r)->ncoef->flote;
  if (lc == 0.0L) {
    error(division_by_zero_error, &quotsign);
    lc = 1.0L;
  }
  if (lc != 1.0L) fl_num_poly_mult(*r, 1.0L / lc);
}

bool polygcd_EnvRec::finish_4() {
  if (!word_modular(ring) && neg_leading_term(result)) poly_inplace(result);
  // The cache receives the reduced GCD before the contents are multiplied in.
  if (lookupgcd > 0 && pending) pending->store(result, 1);
  OwnedPoly c;
  // The field coefficient GCD of d is taken before d is raised and freed, and correct_monic_form
  // multiplies it back last.
  if (!word_modular(ring) && ring.field_depth > 0 && !leave_early && d != nullptr)
    gcd_coefs(d, &c.p, ring);
  pad_d();
  times(&result, d);
  free_poly(&d);
  times(&result, d2);
  free_poly(&d2);
  mult_gcd_expons(result);
  times_comm(&result);
  correct_monic_form(&result, c.p);
  return true;
}

bool polygcd_EnvRec::wrap_it_up() {
  check_uv();
  free_poly(&result);
  // Ownership of s passes to result.
  result = s;
  s = nullptr;
  return finish_4();
}

bool polygcd_EnvRec::wrap_it_up2() {
  // One argument became a number during general contents, so the reduced GCD is 1 and only the
  // contents remain.
  ++polygcd_stages.general;
  check_uv();
  for (poly* q : {&s, &t, &g}) free_poly(q);
  initial(&result);
  return finish_4();
}

// Unlike finish_4, this exit restores the normalised pair and skips the monic correction.
bool polygcd_EnvRec::alternate_finish(std::int32_t, bool normale) {
  if (neg_leading_term(s)) poly_inplace(s);
  if (lookupgcd > 0 && pending) pending->store(s, 1);
  if (normale) alt_restore_u_v();
  check_uv();
  pad_d();
  times(&s, d);
  times(&s, d2);
  mult_gcd_expons(s);
  times_comm(&s);
  free_poly(&d);
  free_poly(&d2);
  free_poly(&result);
  result = s;
  s = nullptr;
  return true;
}

bool polygcd_EnvRec::monomial_1(gcd_arg& m, gcd_arg& o) {
  ++polygcd_stages.monomial;
  // The lowest power of x in o as the caller gave it: a reduced lowest power of 1 plus o.exp = 2
  // gives k = 3.
  const std::int32_t k = lastnode(o.p)->exp + o.exp;  // the lowest power of x in the caller's o
  const std::int32_t dm = degree(m.p);
  check_uv();
  patchup(&result, dm, k);
  return finish_4();
}

// result := gg (one level padded by `levels` unless a number) * d2, its
// exponents times gcdexp, times comm; no normalisation, no cache.
namespace {

// Shared by the two exits below, which have already folded d into d2.
void assemble_content_result(polygcd_EnvRec& env, OwnedPoly& gg, std::int32_t levels) {
  if (!is_bare_leaf(gg.p)) add_pad(&gg.p, levels);
  env.times(&gg.p, env.d2);
  free_poly(&env.d2);
  env.mult_gcd_expons(gg.p);
  env.times_comm(&gg.p);
  free_poly(&env.result);
  env.result = gg.release();
}

}  // namespace

bool polygcd_EnvRec::one_exp_0() {
  ++polygcd_stages.general;
  for (poly* q : {&s, &t, &g}) free_poly(q);
  fold_d_into_d2();
  // Exactly one of u and v lost x; aux_content takes that one first, and the answer is raised back
  // one level.
  const bool u_free = degree(u.p) == 0;
  OwnedPoly gg;
  aux_content(u_free ? u.p : v.p, u_free ? v.p : u.p, &gg.p, pt,
              {.allcons = allcons, .psave = true, .qsave = true}, ring);
  check_uv();
  assemble_content_result(*this, gg, 1);
  return true;
}

bool polygcd_EnvRec::both_exps_0() {
  ++polygcd_stages.general;
  for (poly* q : {&s, &t, &g}) free_poly(q);
  fold_d_into_d2();
  // Both lost x: the walk descends while both stay pads, the GCD is taken at the level reached
  // with general contents off, and the answer is raised back by the levels walked.
  PadWalk w{u.p, v.p, pt};
  while (w.both_pads()) w.down();
  OwnedPoly gg;
  polygcd(w.su, w.sv, &gg.p, w.lev,
          {.leave_early = leave_early, .do_fast = do_fast, .allcons = false, .canreset = false},
          ring);
  check_uv();
  assemble_content_result(*this, gg, w.levels);
  return true;
}

}  // namespace tavrin

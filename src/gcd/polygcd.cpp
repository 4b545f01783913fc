// The GCD driver: trivial cases, the main variable absent from an argument,
// the reductions, the cheap tests and probes, contents, general contents,
// the choice among the engines.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/errors.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/mode_guard.h"
#include "core/thresholds.h"
#include "numbers/bigint.h"
#include "numbers/bigint_divide.h"
#include "numbers/freelists.h"
#include "numbers/integer_gcd.h"
#include "numbers/invertible.h"
#include "numbers/mixed_mode.h"
#include "numbers/node_handles.h"
#include "poly/poly_add.h"
#include "poly/poly_measures.h"
#include "poly/poly_repr.h"
#include "poly/poly_trial.h"
#include "gcd/content.h"
#include "gcd/content_counting.h"
#include "gcd/flat_gcd.h"
#include "gcd/gcd.h"
#include "gcd/gcd_stash.h"
#include "gcd/intpoly_gcd.h"
#include "gcd/modular_gcd.h"
#include "gcd/onevar_gcd.h"
#include "gcd/polygcd_impl.h"

namespace tavrin {

using detail::bump;
using tavrin::nodes::degree;
using tavrin::nodes::is_bare_leaf;
using tavrin::nodes::new_leaf;
using tavrin::nodes::OwnedPoly;
using tavrin::nodes::ScratchNumber;

namespace {

// Computes the GCD of two polynomials u and v at level pt by building a polygcd_EnvRec and running
// its stages in a fixed order, from numbers and trivial cases through contents, probes and shape
// measures to the exact methods, ending in the subresultant sequence. Each stage either stores the
// answer and returns true, or shrinks the pair in place and passes it on. Stages share the
// record's fields: u and v, the content GCDs d and d2, the common power comm, gcdexp, expo, a
// pending cache entry, and size measures that earlier stages set and later ones read. Smaller GCDs
// come from recursive calls to the driver.
std::int64_t half_initial_memory() {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(initial_memory) / 2);
}

// *r := the GCD of the coefficient GCDs (gcd_coefs) of u and v, taken with
// the flags `how`; 1 in word arithmetic. u, v: kept; *r: overwritten
void coefficient_gcd(poly u, poly v, poly* r, polypt pt, const GcdFlags& how, const Ring& ring) {
  if (word_modular(ring)) {
    poly_set(1, r);
    return;
  }
  // cu and cv hold the two coefficient GCDs only for the length of this call; u and v themselves
  // are not changed.
  OwnedPoly cu, cv;
  gcd_coefs(u, &cu.p, ring);
  gcd_coefs(v, &cv.p, ring);
  // The two coefficient GCDs are combined by a recursive call to the driver at the same level,
  // with the caller's flags passed through unchanged.
  polygcd(cu.p, cv.p, r, pt, how, ring);
}

// *r := x^k over pt's level (replaced).
void power_of_x(poly* r, std::int32_t k) {
  // A single term with coefficient 1 is built first, and then only its exponent is changed, so k =
  // 3 gives x^3.
  base_poly(r, 1);
  (*r)->exp = k;
}

// The GCD of two numbers: 1.0 in floating and 1 in word arithmetic (0 when
// both are 0), else the integer GCD.
void number_gcd(poly a, poly b, poly* r, const Ring& ring) {
  // Here every nonzero number counts as a unit, so gcd(0, 5) gives 1 and only gcd(0, 0) gives 0;
  // no integer GCD is computed.
  if (ring.flote || ring.lint) {
    poly_set(poly_iszero(a) && poly_iszero(b) ? 0 : 1, r);
    return;
  }
  ScratchNumber g;
  // The integer GCD goes into a scratch number, which is then released into a fresh leaf after the
  // old *r is freed.
  binary_gcd(a->ncoef, b->ncoef, g.get());
  free_poly(r);
  *r = new_leaf(g.release());
}

// v multiplied by the number q for the duration of a trial division.
class ScaledDivisor {
 public:
  // v is multiplied in place, so while this object lives v is not the caller's value; the
  // destructor divides by the same q, which undoes it when the scope ends on any path.
  ScaledDivisor(poly v, imptr q) : v_(v), q_(q) { num_poly_mult(v, q); }
  ~ScaledDivisor() { num_poly_quot(v_, q_, 0); }
  // Copying is forbidden so that the division back runs exactly once.
  ScaledDivisor(const ScaledDivisor&) = delete;
  ScaledDivisor& operator=(const ScaledDivisor&) = delete;

 private:
  poly v_;
  imptr q_;
};

// The pair normalised for a cache lookup: made monic in modular
// arithmetic, else leading terms made positive; undone at the end.
class CacheForm {
 public:
  // In modular arithmetic monic_coefs makes both monic and records their factors in cu_ and cv_;
  // otherwise each argument whose leading term is negative is flipped in place and flagged.
  CacheForm(poly u, poly v, const Ring& ring) : u_(u), v_(v), ring_(ring) {
    if (ring.modular) {
      monic_coefs(u, v, &cu_, &cv_);
      return;
    }
    nu_ = neg_leading_term(u);
    if (nu_) poly_inplace(u);
    nv_ = neg_leading_term(v);
    if (nv_) poly_inplace(v);
  }
  ~CacheForm() {
    if (ring_.modular) {
      // Only a factor strictly between 1 and the modulus is multiplied back, because a factor of 1
      // means that argument was left as it was.
      if (cu_ > 1 && cu_ < ring_.modulus) mod_num_poly_mult(u_, cu_);
      if (cv_ > 1 && cv_ < ring_.modulus) mod_num_poly_mult(v_, cv_);
      return;
    }
    // Applying the same in-place operation a second time to each flagged argument returns it to
    // the caller's sign.
    if (nu_) poly_inplace(u_);
    if (nv_) poly_inplace(v_);
  }
  CacheForm(const CacheForm&) = delete;
  CacheForm& operator=(const CacheForm&) = delete;

 private:
  poly u_, v_;
  // Held by reference, so the Ring must outlive the form.
  const Ring& ring_;
  std::int32_t cu_ = 1, cv_ = 1;
  bool nu_ = false, nv_ = false;
};

}  // namespace

// One counter per stage, bumped by the stage that produced the answer; zero-initialised and never
// reset in this code.
polygcd_stage_counts polygcd_stages = {};

// Uses the ring currently in force.
void polygcd(poly u, poly v, poly* r, polypt pt, const GcdFlags& how) {
  polygcd(u, v, r, pt, how, Ring::current());
}

void polygcd(poly u, poly v, poly* r, polypt pt, const GcdFlags& how, const Ring& ring) {
  poly answer = nullptr;
  {
    // The record lives in its own scope, so its destructor runs (putting u and v back and freeing
    // its temporaries) before *r is written. The result is exchanged out first so that the
    // destructor does not free it.
    polygcd_EnvRec env(u, v, pt, how, ring);
    env.run();
    answer = std::exchange(env.result, nullptr);
  }
  // A stage that returns without setting result leaves the answer 1.
  if (answer == nullptr) poly_set(1, &answer);
  // The old *r is released only after the answer has been computed.
  free_poly(r);
  *r = answer;
}

void polygcd_EnvRec::run() {
  // Each stage returns true once it has stored the answer, and then the later stages are skipped.
  if (numbers_and_trivial_cases()) return;
  if (main_variable_absent()) return;
  // With a prime modulus and both arguments of height 1, the one-variable engine gives the whole
  // answer.
  if (ring.modular && mod_is_prime && height_is_1(u.p) && height_is_1(v.p)) {
    ++polygcd_stages.one_variable;
    basic_poly_gcd(u.p, v.p, &result, true, pt, ring);
    return;
  }
  // These two engines are skipped when only the degree is wanted (leave_early).
  if (!leave_early && integer_onevar_gcd(u.p, v.p, &result, ring)) {
    ++polygcd_stages.integer_vectors;
    return;
  }
  if (!leave_early && flat_gcd(u.p, v.p, &result, pt, cofactors)) {
    ++polygcd_stages.flat;
    return;
  }
  set_up();
  // comm is non-null only when both arguments had a factor x^k; in that case set_up stops right
  // after building it, and that power is handed back as the answer.
  if (leave_early && comm != nullptr) {  // only the degree was asked for
    ++polygcd_stages.common_power;
    check_uv();
    result = std::exchange(comm, nullptr);
    return;
  }
  if (cheap_tests_and_probes()) return;
  if (contents()) return;
  if (general_contents()) return;
  // shape_measures sets usparse, balanced and totalsize, which the gates inside exact_methods
  // read; exact_methods always ends in algorithm_c when nothing earlier answers.
  shape_measures();
  exact_methods();
}

// ---- Stage A: numbers and trivial cases ---------------------------------------------------------

bool polygcd_EnvRec::numbers_and_trivial_cases() {
  ++polygcd_stages.numbers;  // taken back below when the call goes on
  const bool u_number = is_bare_leaf(u.p);
  const bool v_number = is_bare_leaf(v.p);
  // A copy of p, sign-normalised and made monic as the finishing step does.
  auto normalised_copy = [this](poly p) {
    // The copy goes into result, and c keeps the field coefficient GCD, which correct_monic_form
    // multiplies back after making the copy monic.
    poly_assign(p, &result);
    OwnedPoly c;
    // Sign and field content are only handled outside word-modular arithmetic and when a full GCD
    // is wanted.
    if (!word_modular(ring) && !leave_early) {
      if (neg_leading_term(result)) poly_inplace(result);
      if (ring.field_depth > 0) gcd_coefs(result, &c.p, ring);
    }
    correct_monic_form(&result, c.p);
  };
  // Two numbers: number_gcd gives the answer directly.
  if (u_number && v_number) {
    number_gcd(u.p, v.p, &result, ring);
    return true;
  }
  if (u_number || v_number) {
    poly number = u_number ? u.p : v.p;
    poly other = u_number ? v.p : u.p;
    if (poly_iszero(number)) {  // gcd(0, p) is p normalised
      normalised_copy(other);
    } else if (!ring.flote && !poly_eq_1(number)) {
      OwnedPoly c;
      gcd_coefs(other, &c.p, ring);
      polygcd(number, c.p, &result, pt,
              {.leave_early = leave_early, .allcons = false, .canreset = false}, ring);
    } else {
      initial(&result);
    }
    return true;
  }
  // A missing level is reported and the answer falls back to 1.
  if (pt == nullptr) {
    tavrin_error("pt nil in polygcd.", true);
    initial(&result);
    return true;
  }
  // After many content computations, general contents are switched off for this call.
  if (c_cntcount > 200000) allcons = false;
  // If either argument lies in the coefficient field at pt's depth, the answer is the GCD of
  // coefficients, taken with general contents and saving turned off.
  if (ring.field_depth > 0 && (in_field(v.p, pt->depth, ring) || in_field(u.p, pt->depth, ring))) {
    coefficient_gcd(u.p, v.p, &result, pt,
                    {.leave_early = leave_early,
                     .allcons = false,
                     .usave = false,
                     .vsave = false,
                     .canreset = false},
                    ring);
    return true;
  }
  // The same pointer on both sides means gcd(p, p), which is p after the same normalisation as the
  // zero case.
  if (u.p == v.p) {
    normalised_copy(v.p);
    return true;
  }
  // Every early return above counts as a numbers answer; from here on the call is counted
  // elsewhere, so the earlier increment is taken back.
  --polygcd_stages.numbers;
  // With a single variable, a prime modulus or floating coefficients goes straight to the
  // one-variable engines.
  if (ring.modular && mod_is_prime && number_polys == 1) {
    ++polygcd_stages.one_variable;
    basic_poly_gcd(u.p, v.p, &result, true, pt, ring);
    return true;
  }
  if (ring.flote && number_polys == 1) {
    ++polygcd_stages.one_variable;
    fl_basic_poly_gcd(u.p, v.p, &result, true, pt, ring);
    return true;
  }
  return false;
}

// ---- Stage B: the main variable absent from one or both -----------------------------------------

bool polygcd_EnvRec::main_variable_absent() {
  // Degree 0 in x means the main variable is absent, called a pad here.
  const bool u_pad = degree(u.p) == 0;
  const bool v_pad = degree(v.p) == 0;
  if (u_pad || v_pad) ++polygcd_stages.pads;
  // Both lack x: the walk descends level by level while both stay pads, stopping at the last
  // level, and resets the content counters on the way when it passes original_depth.
  if (u_pad && v_pad) {
    PadWalk w{u.p, v.p, pt};
    while (w.both_pads() && w.lev->next != nullptr) {
      if (w.lev->depth == original_depth) {
        reset_content_counters();
        if (allcons && canreset) {
          g_cntcount = 0;
          g_cutoff = 10;
          // The depth at which the counters are reset moves one level below the one just passed.
          original_depth = w.lev->depth + 1;
        }
      }
      w.down();
    }
    OwnedPoly gg;
    // The GCD is taken at the level the walk reached, with the caller's flags and save settings
    // passed through.
    polygcd(w.su, w.sv, &gg.p, w.lev,
            {.leave_early = leave_early,
             .do_fast = do_fast,
             .allcons = allcons,
             .usave = u.save,
             .vsave = v.save,
             .cofactors = cofactors},
            ring);
    // The answer is raised back by the number of levels walked; a number needs no padding.
    if (!is_bare_leaf(gg.p)) add_pad(&gg.p, w.levels);
    result = gg.release();
    return true;
  }
  // Only one lacks x: aux_content works on the argument without x and the one with it, and the
  // answer is padded back up by one level.
  if (u_pad || v_pad) {
    const gcd_arg& p = u_pad ? u : v;
    const gcd_arg& q = u_pad ? v : u;
    OwnedPoly gg;
    aux_content(p.p, q.p, &gg.p, pt, {.allcons = allcons, .psave = p.save, .qsave = q.save}, ring);
    if (!is_bare_leaf(gg.p)) add_pad(&gg.p, 1);
    result = gg.release();
    return true;
  }
  return false;
}

// ---- Stage C: set-up ----------------------------------------------------------------------------

void polygcd_EnvRec::set_up() {
  level = pt->depth;
  // Under general contents the counter-reset depth follows the shallowest level seen so far, and
  // the counters are reset on every call at or above it.
  if (allcons && level < original_depth) original_depth = level;
  if (level <= original_depth) {
    reset_content_counters();
    if (allcons && canreset) {
      g_cntcount = 0;
      g_cutoff = 10;
    }
  }
  // gcdexp = 1 means there is no exponent divisor yet; mult_gcd_expons on each exit undoes
  // whatever divisor is set below.
  gcdexp = 1;
  // The lowest power of x, divided out in place.
  for (gcd_arg* a : {&u, &v}) {
    // Terms run from the highest power down, so the last node carries the lowest power of x. A
    // single term gets 0, so a monomial is never reduced to a constant. For example, u = x^5 + x^2
    // gives exp 2 and becomes x^3 + 1.
    a->exp = a->p->next == nullptr ? 0 : std::max(0, lastnode(a->p)->exp);
    if (a->exp > 0) {
      sub_expons(a->p, &a->tail, a->exp);
      a->power_out = true;
      // The argument is now changed in place, and check_uv later puts it back for the caller.
      a->changed_in_place();
    }
  }
  // The common power is the smaller of the two removed powers: u.exp 2 and v.exp 3 give comm =
  // x^2, which times_comm multiplies back at the end.
  if (u.exp > 0 && v.exp > 0) power_of_x(&comm, std::min(u.exp, v.exp));
  if (leave_early && comm != nullptr) return;
  if (ring.modular) {
    // Only in modular arithmetic, find_gcd_expons sets gcdexp; when it is above 1 the exponents
    // are divided by it here, and every exit multiplies them back.
    find_gcd_expons();
    if (gcdexp > 1) {
      ++polygcd_stages.exponent_divisions;
      polygcd_stages.last_gcdexp = gcdexp;
      divide_gcd_expons();
    }
  }
  // From here on u has degree at least that of v; the divisibility tests and probes rely on this
  // order.
  if (degree(u.p) < degree(v.p)) std::swap(u, v);
  // good gates the modular probe: never in word arithmetic, always over the integers, and
  // otherwise as suitable_depth decides, which also sets levels_equal.
  if (word_modular(ring)) {
    good = false;
  } else if (ring.field_depth == 0) {
    good = true;
  } else {
    good = suitable_depth(u.p, v.p, &levels_equal);
  }
  node_tot_u = big_node_total(u.p);
  node_tot_v = big_node_total(v.p);
  totalsize = node_tot_u + node_tot_v;
}

// ---- Stage D: cheap tests and probes ------------------------------------------------------------

bool polygcd_EnvRec::cheap_tests_and_probes() {
  if (v_divides_u_cheaply()) return true;
  // This must run before the probe, because the probe reads allcons and may turn it off.
  choose_general_contents();
  if (modular_probe()) return true;
  if (field_coefficients_first()) return true;
  if (first_random_probe()) return true;

  // The arguments the caller gives up become the driver's own.
  take_over(u);
  take_over(v);

  // Variables that only one argument has.
  if (ring.modular && level >= 2 && totalsize > 40) find_missing_vars();
  return false;
}

// D1. Does v divide u? (small v, larger u)
bool polygcd_EnvRec::v_divides_u_cheaply() {
  // Tried only without field coefficients, for a small v (under 50 nodes) against a u of more than
  // 20 nodes.
  if (ring.field_depth == 0 && node_tot_v < 50 && node_tot_u > 20) {
    bool skip = false;
    bool scale = false;
    ScratchNumber quo;
    if (!word_modular(ring)) {
      ScratchNumber cv;
      find_gcdcoefs(v.p, cv.get());
      // If v's integer content c_v does not divide u's content c_u, v cannot divide u and the
      // trial is skipped: c_v = 4 and c_u = 6 leave a remainder of 2.
      if (!is_longint(cv.get(), 1)) {
        ScratchNumber cu, rem;
        find_gcdcoefs(u.p, cu.get());
        divide(cu.get(), cv.get(), quo.get(), rem.get());
        bool minus = false;
        if (!iszero(rem.get())) {
          skip = true;
        } else if (rat_yes && !equal_to_pm1(quo.get(), &minus)) {
          scale = true;
        }
      }
    }
    if (!skip) {
      bool divides = false;
      {
        // The inner scope ends the scaling, and with it restores v, before v is copied into the
        // result.
        std::optional<ScaledDivisor> scaled;
        if (scale) scaled.emplace(v.p, quo.get());
        divides = trial_poly_divide_noq(u.p, v.p, pt, true, rat_yes && !word_modular(ring), false);
      }
      if (divides) {
        ++polygcd_stages.divides;
        // v itself is the GCD: it is copied, its sign is fixed, and then the exponent divisor and
        // the common power x^k are restored.
        poly_assign(v.p, &result);
        check_uv();
        if (!word_modular(ring) && neg_leading_term(result)) poly_inplace(result);
        mult_gcd_expons(result);
        times_comm(&result);
        if (word_modular(ring)) correct_monic_form(&result, nullptr);
        return true;
      }
    }
  }
  return false;
}

// D2. Whether general contents are to be taken.
void polygcd_EnvRec::choose_general_contents() {
  // Large modular problems turn general contents on, unless many contents have already been
  // counted.
  if (ring.modular && totalsize > 2000 && c_cntcount < 200000) allcons = true;
  if (allcons) {
    // They are turned off again when u has depth 2 only, on the first content call or at the
    // recorded content depth, and whenever g_cntcount has passed g_cutoff.
    if ((c_cntcount == 0 || level == c_cntdepth) && depth_only_2(u.p)) allcons = false;
    if (g_cntcount > g_cutoff) allcons = false;
  }
}

// D3. The modular probe.
bool polygcd_EnvRec::modular_probe() {
  // delta, the degree bound from the probe, defaults to 1 on every call, so a skipped probe still
  // leaves a bound for later stages.
  tried_use_modular = false;
  delta = 1;
  if (good && totalsize > tripval) {
    imptr* primes = prime;
    std::int16_t count = 10;
    // With field coefficients, auxiliary primes available and unequal levels, the auxiliary prime
    // list replaces the first ten standard primes.
    if (ring.field_depth > 0 && aux_prime1_number > 0 && !levels_equal) {
      primes = auxptr;
      count = aux_prime1_number;
    }
    bool success = false;
    bool isnumb = false;
    // use_modular reports whether it ran; success and isnumb then classify what it found, and
    // delta receives a degree bound.
    tried_use_modular = use_modular(u.p, v.p, &success, &isnumb, pt, count, primes, &delta);
    if (tried_use_modular) {
      if (leave_early || success) ++polygcd_stages.probes;
      // When only the degree is wanted and the probe did not settle it, the answer is x^delta, or
      // x^1 if delta is not positive.
      if (!success && leave_early) {
        check_uv();
        power_of_x(&result, delta <= 0 ? 1 : delta);
        mult_gcd_expons(result);
        return true;
      }
      if (success && !isnumb) {  // the GCD is free of x
        if (leave_early) {
          base_poly(&d, 1);
        } else {
          dual_content(u.p, v.p, &d, pt, {.allcons = allcons, .psave = u.save, .qsave = v.save},
                       ring);
        }
        single_term_power(&result);
        check_uv();
        // finish_4 multiplies in the content GCD just placed in d.
        return finish_4();
      }
      if (success) {  // coprime but for numbers
        ScratchNumber num;
        // The numeric common content of u and v is multiplied onto the power part, unless it is 1.
        find_common_content(u.p, v.p, num.get());
        single_term_power(&result);
        check_uv();
        if (!is_longint(num.get(), 1)) num_poly_mult(result, num.get());
        mult_gcd_expons(result);
        times_comm(&result);
        return true;
      }
      // A bound equal to v's degree turns general contents off for the later stages.
      if (delta == degree(v.p)) allcons = false;
    }
  }
  return false;
}

// D4. Every coefficient in the coefficient field.
bool polygcd_EnvRec::field_coefficients_first() {
  // Taken when in word arithmetic or when no_aux_primes2 is set, provided every coefficient of
  // both is invertible at this depth: the coefficient GCD goes into d, field_coef_gcd into s, and
  // the result is the power part times s.
  if (ring.field_depth > 0 && (word_modular(ring) || no_aux_primes2) &&
      all_coefs_invrtble_both(u.p, v.p, static_cast<std::int16_t>(pt->depth))) {
    ++polygcd_stages.field;
    coefficient_gcd(u.p, v.p, &d, pt, {.leave_early = leave_early, .allcons = false}, ring);
    field_coef_gcd(u.p, v.p, &s, pt, ring);
    if (!word_modular(ring)) clear_up(&s, ring);
    single_term_power(&result);
    check_uv();
    times(&result, s);
    free_poly(&s);
    return finish_4();
  }
  return false;
}

// D5. The first random probe (modular arithmetic).
bool polygcd_EnvRec::first_random_probe() {
  // expo is the degree bound carried to later stages; -1 in ulevel and vlevel marks the levels as
  // not yet known, so quick_depth_below computes them later.
  expo = 1;
  ulevel = vlevel = -1;
  if (do_fast && ring.modular) assign_levels();
  if (do_fast && ring.modular && level >= 2) {
    // Up to three probes. A coprime verdict ends the stage with an answer, an image verdict ends
    // it with a bound, and three inconclusive trials give the bound deg v.
    for (std::int16_t trial = 1; trial <= 3; ++trial) {
      const probe_verdict verdict = fast_test_2(trial, &delta);
      if (verdict == probe_verdict::coprime) {
        ++polygcd_stages.probes;
        // Coprime in x except for a power of x: if u is a single term of degree 4 and v had lowest
        // power 2, then expo = 2. With neither a single term, no power of x is shared.
        if (u.p->next == nullptr) {
          expo = std::min(degree(u.p), v.exp);
        } else if (v.p->next == nullptr) {
          expo = std::min(degree(v.p), u.exp);
        } else {
          expo = 0;
        }
        dual_content(u.p, v.p, &g, pt, {.allcons = allcons, .psave = u.save, .qsave = v.save},
                     ring);
        // g, the result of dual_content, is raised one level before it multiplies the power part
        // built by patchup.
        if (!is_bare_leaf(g)) add_pad(&g, 1);
        check_uv();
        patchup(&result, expo, expo);
        if (!is_bare_leaf(g)) times(&result, g);
        free_poly(&g);
        mult_gcd_expons(result);
        times_comm(&result);
        return true;
      }
      bool stop = verdict == probe_verdict::image;
      if (stop) {
        expo = std::max(expo, delta);
      } else if (trial == 3) {
        expo = degree(v.p);
        stop = true;
      }
      if (stop) {
        // When only the degree is wanted, the bound alone is answered as x^expo.
        if (leave_early) {
          ++polygcd_stages.probes;
          check_uv();
          power_of_x(&result, expo);
          mult_gcd_expons(result);
          return true;
        }
        // Otherwise expo is kept for the second probe and the Chinese method.
        break;
      }
    }
  }
  return false;
}

// ---- Stage E: contents with respect to x --------------------------------------------------------

bool polygcd_EnvRec::contents() {
  // s and t are the contents of u and v with respect to x.
  content(u.p, &s, pt, false, allcons, true, ring);
  content(v.p, &t, pt, false, allcons, true, ring);
  const bool is_a_mon = u.p->next == nullptr || v.p->next == nullptr;
  // A monomial is not divided by its content, so monomial_1 still sees its full degree.
  if (!is_a_mon) {
    if (!poly_eq_1(s)) divide_by_content(u, s, false);
    if (!poly_eq_1(t)) divide_by_content(v, t, false);
  }
  // A content that is not a number changes the argument's shape, so the cached levels are marked
  // unknown.
  if (!is_bare_leaf(s)) ulevel = -1;
  if (!is_bare_leaf(t)) vlevel = -1;
  // The GCD of the two contents is taken one level down into d; finish_4 raises it a level and
  // multiplies it in.
  polygcd(s, t, &d, pt->next, {.allcons = allcons, .usave = false, .vsave = false}, ring);
  free_poly(&s);
  free_poly(&t);
  // Once either argument is a single term, the answer comes from its degree and the other
  // argument's lowest power.
  if (u.p->next == nullptr) return monomial_1(u, v);
  if (v.p->next == nullptr) return monomial_1(v, u);
  if (essentially_equal(u.p, v.p)) {
    ++polygcd_stages.equal;
    // Essentially equal arguments give u itself as the reduced GCD, or x^deg u when only the
    // degree is wanted.
    if (leave_early) {
      power_of_x(&result, degree(u.p));
    } else {
      poly_assign(u.p, &result);
    }
    check_uv();
    if (!word_modular(ring) && neg_leading_term(result)) poly_inplace(result);
    return finish_4();
  }
  return false;
}

// ---- Stage F: general contents ------------------------------------------------------------------

bool polygcd_EnvRec::general_contents() {
  // vcoef sums the content sizes over the levels tried, and allcon_start..allcon_lim is the range
  // of levels to take general contents at.
  std::int32_t vcoef = 0;
  std::int32_t new_g_cutoff = g_cutoff;
  std::int32_t allcon_start = -1;
  std::int32_t allcon_lim = 0;
  const auto depth = static_cast<std::int16_t>(pt->depth);
  if (allcons) {
    allcon_lim = poly_nodes(u.p);
    const std::int32_t nv = poly_nodes(v.p);
    // Pairs with fewer than 4 nodes on either side, or with at most 40 on both, are not worth it.
    if (allcon_lim < 4 || nv < 4 || (allcon_lim <= 40 && nv <= 40)) {
      allcons = false;
    } else {
      if (ulevel == -1) ulevel = quick_depth_below(u.p, depth);
      if (vlevel == -1) vlevel = quick_depth_below(v.p, depth);
      // poly_level_depth chooses the range of levels from the two depths and the combined size.
      poly_level_depth(ulevel, vlevel, bigg_node_total(u.p) + bigg_node_total(v.p), &allcon_start,
                       &allcon_lim);
    }
  }
  // With field coefficients the range stops above the field levels.
  if (ring.field_depth > 0) allcon_lim = std::min(allcon_lim, ring.field_depth - pt->depth);
  if (allcons) {
    std::int32_t volume = 0;
    const std::int32_t nodes = expon_node_total(u.p, depth, true, &volume);
    // A large average volume per node raises the cutoff: an average of 7000 gives at least 50, and
    // one of 25000 gives at least 100.
    const std::int32_t avsize = nodes > 0 ? volume / nodes : 0;
    if (avsize > 20000) {
      new_g_cutoff = std::max(100, g_cutoff);
    } else if (avsize > 6000) {
      new_g_cutoff = std::max(50, g_cutoff);
    }
  }
  // From here totalsize counts the sizes of the contents found, not the sizes of the polynomials.
  totalsize = 0;
  if (!allcons) return false;

  for (std::int32_t i = allcon_start; i <= allcon_lim; ++i) {
    check_interrupt();
    g_cutoff = new_g_cutoff;
    const auto lev = static_cast<std::int16_t>(i);
    bool u_flag = false;  // the variable does not occur in u
    // s is u's general content for this level; u_flag is set when the variable is absent from u.
    general_content(u.p, lev, &s, pt, &u_flag, bigg_node_total(u.p) > 13000, ring);
    if (!poly_eq_1(s)) {
      divide_by_content(u, s, true);
      if (!is_bare_leaf(s)) found_something = true;
    }
    bump(g_cntcount);
    ++polygcd_stages.general_contents;
    const std::int32_t ssize = f_poly_numterms(s) - 1;
    std::int32_t tsize = 0;
    std::int32_t pair_size = 0;
    bool v_flag = false;
    // v's own content is taken only when u's is small (fewer than 12 terms past the first);
    // otherwise s is taken against all of v, and v is divided by that GCD later.
    const bool v_content = ssize < 12;
    if (v_content) {
      general_content(v.p, lev, &t, pt, &v_flag, bigg_node_total(v.p) > 13000, ring);
      if (!poly_eq_1(t)) {
        divide_by_content(v, t, true);
        if (!is_bare_leaf(t)) found_something = true;
      }
      tsize = f_poly_numterms(t) - 1;
      // With the variable in both, the GCD is taken of the two contents. With it absent from one
      // side, that whole argument stands in for its content. Absent from both, the GCD is 1.
      if (!u_flag && !v_flag) {
        polygcd(s, t, &g, pt, {.allcons = false, .usave = false, .vsave = false, .canreset = false},
                ring);
      } else if (v_flag && !u_flag) {
        polygcd(s, v.p, &g, pt, {.allcons = false, .usave = false, .canreset = false}, ring);
      } else if (u_flag && !v_flag) {
        polygcd(u.p, t, &g, pt, {.allcons = false, .vsave = false, .canreset = false}, ring);
      } else {
        initial(&g);
      }
      pair_size = (u_flag ? f_poly_numterms(u.p) : ssize) + (v_flag ? f_poly_numterms(v.p) : tsize);
    } else {
      polygcd(s, v.p, &g, pt, {.allcons = false, .usave = false, .canreset = false}, ring);
      tsize = f_poly_numterms(g) - 1;
      pair_size = ssize + tsize;
    }
    // The cutoff adapts: with g_cutoff 10 and an average pair size above 30, it becomes 32.
    new_g_cutoff = std::max(pair_size, g_cutoff);
    vcoef += pair_size;
    if (vcoef / (i - allcon_start + 1) > 3 * g_cutoff) g_cutoff = 3 * g_cutoff + 2;
    if (!v_content && !poly_eq_1(g)) divide_by_content(v, g, true);
    if (!is_bare_leaf(g)) found_something = true;
    // The content GCDs of all the levels accumulate as a product in d2, which finish_4 multiplies
    // in.
    if (d2 == nullptr) {
      d2 = std::exchange(g, nullptr);
    } else if (!poly_eq_1(g)) {
      times(&d2, g);
    }
    free_poly(&g);
    free_poly(&s);
    free_poly(&t);

    // Dividing by contents can collapse u or v into a number, an argument without x or a monomial;
    // each of these goes straight to its exit.
    if (is_bare_leaf(u.p) || is_bare_leaf(v.p)) return wrap_it_up2();
    const bool u0 = degree(u.p) == 0;
    const bool v0 = degree(v.p) == 0;
    if (u0 && v0) return both_exps_0();
    if (u0 || v0) return one_exp_0();
    if (u.p->next == nullptr) return monomial_1(u, v);
    if (v.p->next == nullptr) return monomial_1(v, u);

    totalsize += ssize + tsize;
    // The loop stops after g_cutoff content computations, or when the sizes found reach uvsize: 30
    // for a lopsided large pair (total at least 501 and one side more than 8 times the other), and
    // 18 otherwise.
    if (g_cntcount >= g_cutoff) break;
    const std::int32_t bu = bigg_node_total(u.p);
    const std::int32_t bv = bigg_node_total(v.p);
    const std::int32_t larger = std::max(bu, bv);
    const std::int32_t smaller = std::min(bu, bv);
    const std::int32_t uvsize = (bu + bv >= 501 && larger > 8 * smaller) ? 30 : 18;
    if (totalsize >= uvsize) break;
  }
  // The divisions may have changed the degrees, so the order is restored and the levels marked
  // unknown.
  if (degree(u.p) < degree(v.p)) {
    std::swap(u, v);
    ulevel = vlevel = -1;
  }
  return false;
}

// ---- Stage G: shape measures --------------------------------------------------------------------

void polygcd_EnvRec::shape_measures() {
  const auto depth = static_cast<std::int16_t>(pt->depth);
  std::int32_t volume_u = 0;
  std::int32_t volume_v = 0;
  // The node totals are recomputed together with their volumes; an average volume per node above
  // 2300 makes an argument sparse.
  node_tot_u = expon_node_total(u.p, depth, true, &volume_u);
  node_tot_v = expon_node_total(v.p, depth, true, &volume_v);
  const std::int32_t a_u = node_tot_u > 0 ? volume_u / node_tot_u : 0;
  const std::int32_t a_v = node_tot_v > 0 ? volume_v / node_tot_v : 0;
  usparse = a_u > 2300;
  const bool vsparse = a_v > 2300;
  const std::int32_t avsparse = static_cast<std::int32_t>((std::int64_t{a_u} + a_v) / 2);
  const std::int32_t du = degree(u.p);
  const std::int32_t dv = degree(v.p);
  // When only one side is sparse, the size of the other side decides: a dense v of more than 1600
  // nodes cancels the sparse verdict, and a dense u of fewer than 1600 sets it.
  if (usparse && !vsparse && node_tot_v > 1600) usparse = false;
  if (!usparse && vsparse && node_tot_u < 1600) usparse = true;
  if (usparse && dv >= 2) {
    const std::int32_t qv = qpoly_numterms(v.p, depth);
    if (qv > 1000 || (qv > 50 && qpoly_numterms(u.p, depth) > 1000)) usparse = false;
  }
  const std::int32_t uvsize = std::max(polys_there(u.p, depth), polys_there(v.p, depth));
  // High degree in both, with a large sum of degrees, counts as dense.
  if (usparse && du > 5 && dv > 5 && uvsize > 6 &&
      sum_degrees(u.p, depth, 10 * uvsize) + sum_degrees(v.p, depth, 10 * uvsize) > 8 * uvsize)
    usparse = false;
  // After more than two runs of algorithm C the pair is always treated as dense.
  if (alg_c_count > 2) {
    usparse = false;
  } else if (usparse) {
    const std::int32_t nt = f_poly_numterms(u.p) + f_poly_numterms(v.p);
    const std::int32_t nu = node_tot_u;
    const std::int32_t nv = node_tot_v;
    // The sparse verdict survives only for pairs with many terms and a large average volume, and
    // then only if no size pattern in the table below applies; a false usparse allows the Chinese
    // method in modulo_prime_methods.
    if ((avsparse < 25000 && nt < 1100) || (avsparse < 60000 && nt < 1600 && du > 2)) {
      usparse = false;
    } else if (avsparse < 30000 || qpoly_numterms(u.p, depth) > 400 ||
               qpoly_numterms(v.p, depth) > 400 || (du > 7 && dv > 7)) {
      if ((nu > 2300 && nv > 900 && du + dv > 9) || (avsparse < 3000 && du + dv < 6) ||
          (nu > 1800 && nv > 350 && du > 3 && dv > 2) ||
          (nu > 2000 && nv > 180 && du > 4 && dv > 3) ||
          (nu > 300 && nv > 900 && du > 3 && dv > 2) ||
          (nu > 220 && nv > 850 && du > 4 && dv > 3) ||
          (nu > 200 && nv > 200 && du > 7 && dv > 7 && avsparse > 200000) ||
          (nu > 100 && nv > 100 && du > 12 && dv > 12 && avsparse > 400000) ||
          (nu > 50 && nv > 50 && du > 14 && dv > 14 && avsparse > 800000) ||
          (nu > 1000 && nv > 1000 && poly_weight(v.p->pcoef, depth + 1) > 200000))
        usparse = false;
    }
  }
  totalsize = node_tot_u + node_tot_v;
  // After very many content computations, a small pair is treated as sparse.
  if (c_cntcount > 100000 && totalsize < 300) usparse = true;
  // Balanced means each side is at least a twentieth of the other: 100 and 4 nodes fail, since 4 <
  // 5. Both the modular method and the second probe require it.
  balanced = node_tot_u >= node_tot_v / 20 && node_tot_v >= node_tot_u / 20;
  assign_levels();
}

// ---- Stage H: the exact methods -----------------------------------------------------------------

bool polygcd_EnvRec::exact_methods() {
  // This may replace u.p and v.p with private monic copies; v_is_the_gcd hands such a copy on.
  monic_over_field();

  // Exact division, coefficients not too large.
  if (!word_modular(ring) && (degree(v.p) == 1 || totalsize > trial_cutoff) &&
      max_digits(u.p) < 35 && v_divides_u())
    return v_is_the_gcd();

  if (modular_method_with_cache()) return true;
  if (second_random_probe()) return true;

  // Only the degree was asked for.
  for (poly* q : {&t, &g, &h}) free_poly(q);
  // When only the degree is wanted in modular arithmetic, expo from the probes is the answer, as
  // x^expo.
  if (leave_early && ring.modular) {
    ++polygcd_stages.probes;
    check_uv();
    power_of_x(&result, expo);
    return finish_4();
  }

  if (cache_lookup()) return true;
  if (division_and_modular_method()) return true;

  // Every coefficient in the coefficient field.
  if (!word_modular(ring) && ring.field_depth > 0 &&
      all_coefs_invrtble_both(u.p, v.p, static_cast<std::int16_t>(pt->depth))) {
    ++polygcd_stages.field;
    field_coef_gcd(u.p, v.p, &s, pt, ring);
    clear_up(&s, ring);
    return wrap_it_up();
  }

  if (modulo_prime_methods()) return true;

  // The subresultant remainder sequence.
  ++polygcd_stages.algorithm_c;
  // This is the last resort: algorithm C takes the whole record and completes the call itself.
  return algorithm_c(*this);
}

// s := v, taking over v's private copy when there is one; the result.
bool polygcd_EnvRec::v_is_the_gcd() {
  ++polygcd_stages.exact_division;
  // The private copy passes to s, so v.p is pointed back at the caller's original, which check_uv
  // then sees.
  if (v.copy != nullptr) {
    s = std::exchange(v.copy, nullptr);
    v.p = v.orig;
  } else {
    poly_assign(v.p, &s);
  }
  return wrap_it_up();
}

// H1. Over a coefficient field: both monic over the field, content-free.
void polygcd_EnvRec::monic_over_field() {
  // Only with at most three variables beyond the field levels.
  if (ring.field_depth >= 1 && !word_modular(ring) && number_polys - ring.field_depth < 4) {
    for (gcd_arg* a : {&u, &v}) {
      // Each argument is copied first so the caller's polynomial is not changed, then made monic
      // over the field and cleared; the inverse factor is not kept.
      make_copy(*a);
      OwnedPoly inverse;
      rat_monic_poly(&a->copy, &inverse.p, pt, ring);
      clear_up(&a->copy, ring);
      a->p = a->copy;
    }
  }
}

// H3. The modular method, with the cache.
bool polygcd_EnvRec::modular_method_with_cache() {
  if (totalsize > tripval && balanced && !word_modular(ring) &&
      do_mod_method_now(u.p, v.p, delta, tried_use_modular)) {
    bool normale = false;
    // The cache is read only for large pairs with deg v > 2, after normalize_u_v; a hit at
    // gcdp->next gives the answer at once.
    if (lookupgcd > 0 && totalsize > gcd_stash_cutoff && degree(v.p) > 2) {
      normalize_u_v();
      normale = true;
      gcdhash(u.p, v.p, &gcdp, ring);
      if (gcdp->next != nullptr) {
        ++polygcd_stages.cache_hits;
        poly_assign(gcdp->next, &s);
        return alternate_finish(totalsize, true);
      }
      // A miss reserves a pending entry, but only while the cache holds less than half the initial
      // memory; exits store the reduced GCD into it.
      if (gcdmass < half_initial_memory()) pending.emplace(gcdp);
    }
    bool success = false;
    basic_mod_method(u.p, v.p, &s, &success, pt);
    if (success) {
      ++polygcd_stages.engines;
      return alternate_finish(totalsize, normale);
    }
    // On failure u and v are restored, s is dropped and the reservation cancelled, so no entry is
    // stored.
    if (normale) alt_restore_u_v();
    free_poly(&s);
    pending.reset();
  }
  return false;
}

// H4. The second random probe.
bool polygcd_EnvRec::second_random_probe() {
  if (do_fast) {
    const std::int32_t lengths = fast_poly_length(u.p, 5) + fast_poly_length(v.p, 5);
    std::int32_t tests;
    if (!ring.modular) {
      // Number of probes: over the integers, lengths 8 or more give 4; in modular arithmetic,
      // lengths 5 with totalsize 20 give 2.
      tests = lengths >= 8 ? 4 : totalsize >= 13 ? 3 : 2;
    } else {
      tests = lengths < 8 ? 1 : totalsize < 26 ? 2 : 3;
    }
    // After use_modular has run, a pair where either argument had no factor x gets -1 (no probes);
    // any other pair gets at most 3.
    if (tried_use_modular) tests = std::int64_t{u.exp} * v.exp == 0 ? -1 : std::min(tests, 3);
    // base picks one of three fixed lists and its length (3 over the integers, 2 modulo 2, 7 for
    // other moduli); local_list is filled from it up to index top, with zeros past the list's end.
    base = static_cast<std::int16_t>(!ring.modular ? 3 : ring.modulus == 2 ? 2 : 7);
    const std::int16_t* list = base == 3 ? base_3_list : base == 2 ? base_2_list : base_7_list;
    const std::int32_t list_size = base == 3 ? 7 : base == 2 ? 4 : 21;
    const std::int32_t top =
        std::min<std::int32_t>(std::max<std::int32_t>(field_level, tests), 150);
    for (std::int32_t j = 0; j <= top; ++j) local_list[j] = j < list_size ? list[j] : 0;
    // With field_level 2, the count is capped: 1 modulo 2, 6 over the integers, modulus − 1
    // otherwise.
    if (field_level == 2) {
      if (base == 2) {
        tests = 1;
      } else if (!ring.modular) {
        tests = std::min(6, tests);
      } else {
        tests = std::min(ring.modulus - 1, tests);
      }
    }
    // A multivariate modular pair where general contents found nothing gets no probes and keeps
    // expo from the first probe; in every other case expo starts again at 1.
    if (ring.modular && !found_something && level >= 2) {
      tests = 0;
    } else {
      expo = 1;
    }
    height = static_cast<std::int16_t>(tests);
    if ((!word_modular(ring) || found_something) && level >= 2 && balanced && height > 0) {
      for (std::int16_t i = 1; i <= height; ++i) {
        // A coprime verdict means the reduced GCD is 1, and only the contents remain. Otherwise
        // expo keeps the largest bound seen, for the Chinese method and for degree-only answers.
        if (fast_test_2(i, &delta) == probe_verdict::coprime) {
          ++polygcd_stages.probes;
          check_uv();
          initial(&result);
          return finish_4();
        }
        expo = std::max(expo, delta);
      }
    }
  }
  return false;
}

// H6. The cache.
bool polygcd_EnvRec::cache_lookup() {
  if (lookupgcd > 0 && totalsize > gcd_stash_cutoff && degree(v.p) > 1 &&
      gcdmass < half_initial_memory()) {
    {
      // CacheForm normalises u and v only while the key is hashed; its scope ends before the hit
      // test, so they are back in the caller's form.
      const CacheForm form(u.p, v.p, ring);
      gcdhash(u.p, v.p, &gcdp, ring);
    }
    if (gcdp->next != nullptr) {
      ++polygcd_stages.cache_hits;
      poly_assign(gcdp->next, &s);
      return wrap_it_up();
    }
    // An entry already reserved by the modular method is kept.
    if (!pending) pending.emplace(gcdp);
  }
  return false;
}

// H7. Exact division and the modular method once more.
bool polygcd_EnvRec::division_and_modular_method() {
  if (!word_modular(ring)) {
    // Exact division is tried again here, because exact_methods' first attempt also required fewer
    // than 35 digits.
    if ((degree(v.p) == 1 || totalsize > trial_cutoff) && v_divides_u()) return v_is_the_gcd();
    // The modular method is forced here, passed true as if the probe had run.
    if (totalsize > trial_cutoff && do_mod_method_now(u.p, v.p, delta, true)) {
      bool success = false;
      basic_mod_method(u.p, v.p, &s, &success, pt);
      if (success) {
        ++polygcd_stages.engines;
        return wrap_it_up();
      }
      free_poly(&s);
    }
  }
  return false;
}

// H9. Modulo a prime: exact division, then evaluation images.
bool polygcd_EnvRec::modulo_prime_methods() {
  if (ring.modular) {
    // Trial division modulo p is tried when v is linear, or when the pair is large and v's leading
    // coefficient is massive enough.
    if ((degree(v.p) == 1 || (totalsize > trial_cutoff && massive_enough(v.p->pcoef))) &&
        trial_poly_divide_noq(u.p, v.p, pt, true, false, false))
      return v_is_the_gcd();
    // The Chinese method needs two or more variables, chinhensel set and a dense pair, and it uses
    // expo as its degree bound.
    if (level >= 2 && chinhensel && !usparse && mod_do_Chinese(u.p, v.p, expo) &&
        mod_multivar_Chinese(u.p, v.p, &s, expo, pt)) {
      ++polygcd_stages.engines;
      return wrap_it_up();
    }
    free_poly(&s);
  }
  return false;
}

}  // namespace tavrin

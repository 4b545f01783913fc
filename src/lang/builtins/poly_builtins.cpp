/*
 * Implements the language's polynomial and number built-ins. Each handler parses its own arguments
 * from the global token stream and leaves its answer in the result cell env->n. An operand is
 * either evaluated into an owned cell or read where it is stored. In the stored case env->x points
 * at the stored value, or env->held keeps a lent cell until the built-in ends. Handlers check the
 * arithmetic-mode globals (lintmode, flotemode, modularmode, laurent, field_depth) and abandon
 * with an error code on input they do not accept. The table at the end maps built-in ids to
 * handlers, and install_poly_builtins hands that table to register_builtins.
 */
#include "lang/builtins/poly_builtins.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/error_codes.h"
#include "core/errors.h"
#include "core/globals.h"
#include "numbers/freelists.h"
#include "numbers/integer_gcd.h"
#include "numbers/mixed_mode.h"
#include "numbers/mod_journal.h"
#include "numbers/node_handles.h"
#include "numbers/poly_nodes.h"
#include "numbers/primes.h"
#include "poly/poly_measures.h"
#include "poly/poly_repr.h"
#include "gcd/content.h"
#include "gcd/extended_gcd.h"
#include "factor/factor.h"
#include "factor/powermod.h"
#include "factor/square_free.h"
#include "quoly/quoly_coef.h"
#include "quoly/quoly_eval_diff.h"
#include "quoly/quoly_normal_form.h"
#include "toplevel/builtin_names.h"
#include "toplevel/state.h"
#include "toplevel/tokens.h"
#include "lang/builtins/builtin_env.h"
#include "lang/builtins/coefficients.h"
#include "lang/expressions.h"
#include "lang/floating.h"
#include "lang/lang_upcalls.h"

namespace tavrin {

namespace {

using Env = builtin_func1_EnvRec;
using nodes::OwnedPoly;

using tokens::expect;
using tokens::is_tok;
// Advances the global token using the environment's input and flag; every parsing step below
// relies on the token being current after each call.
void scan(builtin_func1_EnvRec* env) { scanner(env->inf, &token, env->flag); }

// Printed only in verbose mode, when GCD drops the denominators of rational-function operands.
constexpr const char* denominators_ignored =
    "Warning. An argument to GCD is a rational function. Denominators ignored. \n";

// Numbers never count as having a denominator, even when their denom field is set, because numb is
// tested first.
bool has_denominator(quoly v) { return !v->numb && v->denom != nullptr; }

// "(" a "," b and then `mark`, ")" or "," (else error 1 or 202): a into
// the result cell, the sum b into *b; the token after the mark current.
void read_two_operands(builtin_func1_EnvRec* env, quolyptr b, const char* mark) {
  read_with_comma(env);
  read_sum(env, b);
  // Only a ")" mark maps to the close-paren error, so a "," mark reports a missing comma instead.
  expect(mark, std::strcmp(mark, ")") == 0 ? close_paren_expected_error : comma_expected_error);
  scan(env);
}

// "(" a "," b ")" for a built-in that only reads both: each operand that
// is one stored value is read where it lies and held (env->held) until the
// built-in ends, before the next is read; another sum goes into *own (a
// into env->n, b into *own_b). *a, *b := the cells to read; the token after
// ")" current. Errors 177, 313, 202, 1.
void lend_two_operands(Env* env, quolyptr* a, quolyptr* b, quolyptr own_b) {
  check_for_paren(env);
  scan(env);
  // A caret directly after "(" is rejected before any operand is evaluated.
  if (is_tok("^")) abandon(caret_not_allowed_error, &token);
  // The result cell is emptied first because lent_expre may build a computed sum there; when a is
  // a stored value, env->n stays empty.
  free_quoly(env->n);
  lent_expre(env->inf, a, env->n, env->flag);
  // Holding a happens before b is evaluated, so the first lent cell is registered before any
  // further reading.
  if (*a != env->n) *a = env->held.hold(*a);
  if (!is_tok(",")) abandon(comma_expected_error, &token);
  scan(env);
  free_quoly(own_b);
  lent_expre(env->inf, b, own_b, env->flag);
  if (*b != own_b) *b = env->held.hold(*b);
  expect(")", close_paren_expected_error);
  scan(env);
}

// "(" a ["," b] from the current token "(": x := a's cell (get_the_data,
// with look), *b := the sum b when a comma follows; the token after it
// current.
void read_optional_second(builtin_func1_EnvRec* env, quolyptr b, bool look = false) {
  check_for_paren(env);
  scan(env);
  // Afterwards env->x may differ from env->n; callers compare the two to tell a stored value from
  // an owned one, as own_value does.
  get_the_data(env, &env->x, env->n, look);
  if (is_tok(",")) {
    scan(env);
    read_sum(env, b);
  }
}

// The value in the result cell: a copy of a referenced value.
void own_value(builtin_func1_EnvRec* env) {
  // A copy is made only when x points at a stored value; afterwards x and n coincide, so in-place
  // changes touch only the result and never the stored value.
  if (env->x != env->n) {
    free_quoly(env->n);
    quoly_assign(*env->x, env->n);
    env->x = env->n;
  }
}

// *n := p (taken over) as a value; a single leaf becomes a number.
void set_poly_result(builtin_func1_EnvRec* env, poly p) {
  // The old result is freed first; use_up_poly receives &p and so consumes p.
  free_quoly(env->n);
  use_up_poly(&p, env->n);
}

// The integer of one number: the word in single-word mode, else the most
// significant limb.
std::int32_t machine_integer(imptr x) {
  // In multi-limb mode only the head limb is returned, so the result is exact only for a
  // single-limb number; zero has no limbs and gives 0.
  if (lintmode) return x->lint;
  return x->head == nullptr ? 0 : x->head->value;
}

// "Bint" and "Pint".
void to_machine_integer(builtin_func1_EnvRec* env) {
  check_for_paren(env);
  // With integerflag the argument is evaluated as a long double and rounded by round_real, then
  // truncated to 32 bits; otherwise it is evaluated as a value and must be a number.
  if (integerflag) {
    scan(env);
    long double r = 0;
    old_iexpre(&r, env->flag);
    expect(")", close_paren_expected_error);
    scan(env);
    set_result(env, static_cast<std::int32_t>(round_real(r)));
    return;
  }
  scanner_expre(env);
  if (!(*env->n)->numb) abandon(argument_not_number_error, &token);
  expect(")", close_paren_expected_error);
  scan(env);
  set_result(env, machine_integer((*env->n)->ncoef));
}

// "Content".
void content_builtin(builtin_func1_EnvRec* env) {
  ValueCell m;
  read_optional_second(env, &m.q, true);
  // A missing second argument leaves m.q null, and call_content then gets nullptr instead of a
  // modulus cell.
  if (m.q != nullptr && !m.q->numb && m.q->denom != nullptr)
    abandon(rational_function_not_allowed_error, &token);
  expect(")", close_paren_expected_error);
  scan(env);
  // A computed argument is worked on with env->n as both source and target; a stored one is only
  // read, after the result cell is freed.
  if (env->x == env->n) {
    call_content(env->n, env->n, m.q == nullptr ? nullptr : &m.q);
  } else {
    free_quoly(env->n);
    call_content(env->x, env->n, m.q == nullptr ? nullptr : &m.q);
  }
}

// "Denom" (denominator) and "Numer" (numerator).
void fraction_part(builtin_func1_EnvRec* env, bool numerator) {
  look_read(env);
  // v may be *env->n itself, so the answer is built in out and only then moved in; freeing env->n
  // first would destroy v.
  const quoly v = *env->x;
  ValueCell out;
  if (v->numb) {
    if (numerator) {
      own_value(env);
      return;
    }
    // A number's denominator is 1, and its numerator is the number itself (the branch above).
    quoly_set(1, &out.q);
  } else if (numerator) {
    p_q_assign(v->numer, &out.q);
  } else if (v->denom == nullptr) {
    quoly_set(1, &out.q);
  } else {
    p_q_assign(v->denom, &out.q);
  }
  free_quoly(env->n);
  *env->n = out.release();
}

// "Deriv".
void derivative(builtin_func1_EnvRec* env) {
  // The operand is read where it lies and held while the rest is read; the
  // derivative is then built from it, not from a copy.
  check_for_paren(env);
  scan(env);
  if (is_tok("^")) abandon(caret_not_allowed_error, &token);
  free_quoly(env->n);
  quolyptr operand = nullptr;
  lent_expre(env->inf, &operand, env->n, env->flag);
  // A stored operand is held while the variable and order are read; a computed one already lives
  // in env->n.
  if (operand != env->n) operand = env->held.hold(operand);
  if (!is_tok(",")) abandon(comma_expected_error, &token);
  scan(env);
  ValueCell var;
  read_sum(env, &var.q);
  std::int16_t depth = 0;
  std::int32_t expon = 0;
  poly p = nullptr;
  poly t = nullptr;
  // Reads var's structure: depth and expon come from its first term, and p is its term list.
  check_for_monic_poly(single_variable_expected_error, var.q, &depth, &expon, &p, &t);
  // Only one variable to the first power passes; for example x gives expon 1 with one term,
  // whereas x^2 and x+y are both rejected.
  if (expon != 1 || p->next != nullptr) abandon(single_variable_expected_error, &token);
  expect(",", comma_expected_error);
  // Reads the derivative order into env->k.
  get_level_k(env, false);
  if (env->k < 0) abandon(order_derivative_must_not_negative_error, &token);
  expect(")", close_paren_expected_error);
  scan(env);
  // A stored number is copied into the result cell so that the number branch below can handle it.
  if (*env->n == nullptr && (*operand)->numb) quoly_assign(*operand, env->n);
  if (*env->n != nullptr) {  // owned, or a number copied
    if ((*env->n)->numb) {
      // Order 0 leaves the number as it is; any positive order gives 0.
      if (env->k > 0) set_result(env, 0);
      return;
    }
    // An owned polynomial is differentiated in place.
    differentiate(env->n, depth, env->k);
    return;
  }
  // A stored polynomial is only read: derivative_of writes the derivative into env->n.
  derivative_of(*operand, depth, env->k, env->n);
}

// "Factor" (factors) and "Sqfree" (square-free parts): a k x 2 array.
void factor_list(builtin_func1_EnvRec* env, std::int32_t index) {
  // Factor needs modular mode; Sqfree is also allowed outside it, except in word arithmetic.
  if (index == bi::Factor && !modularmode) abandon(monic_outside_field_error, &token);
  if (lintmode && !modularmode) abandon(word_arithmetic_error, &token);
  read_with_comma(env);
  const quoly v = *env->n;
  if (!v->numb && v->denom != nullptr) abandon(irreducible_quotient_error, &token);
  if (!v->numb && laurent && anynegs(v->numer)) abandon(negative_exponent_argument_error, &token);
  expect("[", open_bracket_expected_178_error);
  scan(env);
  // The array name is copied before scanning moves the token on.
  const tokentipe name = token;
  if (std::strcmp(name.name, "%") == 0) abandon(store_arrays_percent_not_allowed_error, &token);
  // The name of an array that can be read back (and saved) afterwards.
  if (name.name[0] < 'a' || name.name[0] > 'z')
    abandon(array_name_must_begin_lower_case_error, &token);
  if (number_polys > 0 && its_a_polyname(name.name))
    abandon(name_adjoined_variable_not_allowed_error, &token);
  scan(env);
  if (!is_tok("]"))
    abandon(is_tok(",") ? sub_array_not_allowed_error : open_bracket_expected_178_error, &token);
  scan(env);
  std::int32_t level = -1;
  // Only Factor takes an optional level; -1 stands for none given.
  if (index == bi::Factor && is_tok(",")) {
    get_level_k(env, false);
    level = env->k;
  }
  expect(")", close_paren_expected_error);
  // Progress output is shown only in verbose mode and when no flag list is active.
  const bool show = verbose && *env->flag == nullptr;
  OwnedPoly list;  // freed when an error or an interrupt abandons the factoring
  std::int32_t count = 0;
  // A number argument skips factoring, so count stays 0 and the list stays empty.
  if (!v->numb) {
    std::int32_t code = 0;
    if (cant_factor(v->numer, &code, true)) abandon(code, &token);
    OwnedPoly a;
    // The numerator is copied, because the factoring routines take a.cell() and the stored value
    // must stay intact.
    poly_assign(v->numer, a.cell());
    if (index == bi::Factor) {
      factor_poly(a.cell(), list.cell(), &count, false, show, level);
    } else {
      total_sq_free(a.cell(), list.cell(), &count, true, polynames);
    }
  }
  // The token after ")" is read only after factoring has ended.
  scan(env);
  // An empty list forces the row count to 0 whatever the routine reported.
  if (list.get() == nullptr) count = 0;
  list_into_array(&name, count, list.cell());
  // The result is the number of rows stored in the array.
  set_result(env, count);
}

// "GCD". Two polynomials outside Laurent mode are read where they lie: the
// GCD keeps its operands. The routes that work on them in place (numbers,
// negative exponents shifted away) take copies.
void gcd_builtin(builtin_func1_EnvRec* env) {
  ValueCell b;
  quolyptr pa = nullptr, pb = nullptr;
  lend_two_operands(env, &pa, &pb, &b.q);
  // Both operands polynomials outside Laurent mode: Lpolygcd2 works on the lent numerators
  // directly.
  if (!(*pa)->numb && !(*pb)->numb && !laurent) {
    if (((*pa)->denom != nullptr || (*pb)->denom != nullptr) && verbose)
      std::fputs(denominators_ignored, stdout);
    poly r = nullptr;
    Lpolygcd2(&(*pa)->numer, &(*pb)->numer, &r, polynames);
    set_poly_result(env, r);
    return;
  }
  // Every other route works on owned copies, so lent operands are copied into env->n and b.q.
  if (pa != env->n) quoly_assign(*pa, env->n);
  if (pb != &b.q) quoly_assign(*pb, &b.q);
  quoly a = *env->n;
  // Two numbers: gcdnum works on the two owned cells.
  if (a->numb && b.q->numb) {
    gcdnum(env->n, &b.q);
    return;
  }
  if (a->numb || b.q->numb) {
    quoly num = a->numb ? a : b.q;
    quoly pol = a->numb ? b.q : a;
    ValueCell out;
    // A zero number gives gcd_0_poly of the polynomial.
    if (quoly_iszero(num)) {
      gcd_0_poly(&pol, &out.q);
    } else {
      poly g = nullptr;
      // Otherwise gcdnum combines the number with the value gcd_coefs gives for the polynomial's
      // numerator.
      gcd_coefs(pol->numer, &g);
      ValueCell c;
      poly_consume(&g, &c.q);
      quoly_assign(num, &out.q);
      gcdnum(&out.q, &c.q);
    }
    free_quoly(env->n);
    *env->n = out.release();
    return;
  }
  if ((a->denom != nullptr || b.q->denom != nullptr) && verbose)
    std::fputs(denominators_ignored, stdout);
  // Both operands are values of their own, freed after: the Laurent shift
  // works on their numerators in place.
  poly r = nullptr;
  Lpolygcd2(&a->numer, &b.q->numer, &r, polynames);
  set_poly_result(env, r);
}

// "EGCD": the cofactor targets are read by the extended-GCD routines.
void egcd_builtin(builtin_func1_EnvRec* env) {
  ValueCell b;
  // The "," mark leaves the cofactor targets to be read by the routines called below.
  read_two_operands(env, &b.q, ",");
  const quoly a = *env->n;
  if (a->numb && b.q->numb) {
    egcd_nums(env->n, &b.q, env->inf, env->flag);
  } else if (a->numb) {
    egcd_num_poly(env->n, &b.q, env->inf, env->flag, true);
  } else if (b.q->numb) {
    // When only b is a number, the routine is called with the operands swapped and false; its
    // answer, left in b, is then moved into the result cell.
    egcd_num_poly(&b.q, env->n, env->inf, env->flag, false);
    free_quoly(env->n);
    *env->n = b.release();
  } else {
    if (a->denom != nullptr || b.q->denom != nullptr) abandon(fraction_gcd_error, &token);
    poly g = nullptr;
    egcd_polys(a->numer, b.q->numer, &g, env->inf, env->flag, false);
    if (g == nullptr) return;
    set_poly_result(env, g);
  }
  // Reads the token after the closing parenthesis.
  scan(env);
}

// "Isprime": 1 for a prime, its least factor otherwise, 0 below 2.
void isprime_builtin(builtin_func1_EnvRec* env) {
  look_read(env);
  const quoly v = *env->x;
  if (!v->numb) abandon(not_number_error, &token);
  const imptr x = v->ncoef;
  std::int64_t value = 0;
  std::int32_t limbs[3] = {0, 0, 0};
  bool wide = false;
  // A float is rounded to the nearest integer and must fit in a signed 64-bit value.
  if (flotemode) {
    const long double r = std::floor(x->flote + 0.5L);
    if (!(r < 9.2e18L && r > -9.2e18L)) abandon(number_too_large_primality_test_error, &token);
    value = static_cast<std::int64_t>(r);
  } else if (lintmode) {
    value = x->lint;
  } else if (x->head == nullptr || x->size <= 1) {
    value = x->head == nullptr ? 0 : x->head->value;
  } else if (x->head->value < 0) {
    // A negative multi-limb number becomes -1, which the value < 2 test then turns into 0.
    value = -1;
  } else if (x->size == 2 && x->head->value <= 7) {
    // Limbs hold 28 bits, as the shift and the 0xFFFFFFF mask show. A head of at most 7 keeps the
    // value within 31 bits: 7·2^28 + (2^28−1) = 2147483647.
    value = (std::int64_t{x->head->value} << 28) + x->tail->value;
  } else if (x->size == 2 || (x->size == 3 && x->head->value <= 127)) {
    numptr l = x->head;
    for (std::int32_t k = 3 - x->size; k < 3; ++k, l = l->next) limbs[k] = l->value;
    wide = true;
  } else {
    abandon(number_too_large_primality_test_error, &token);
  }
  std::int64_t answer = 0;
  if (wide) {
    answer = longg_is_prime(limbs[0], limbs[1], limbs[2]);
  } else if (value < 2) {
    answer = 0;
  } else if (value <= 2147483647) {
    answer = long_is_prime(static_cast<std::int32_t>(value));
  } else {
    // A 64-bit value above the 32-bit range is split into three 28-bit pieces: bits 56 and up,
    // bits 28–55 and bits 0–27.
    answer = longg_is_prime(static_cast<std::int32_t>(value >> 56),
                            static_cast<std::int32_t>((value >> 28) & 0xFFFFFFF),
                            static_cast<std::int32_t>(value & 0xFFFFFFF));
  }
  set_result(env, answer);
}

// "Lcoef" (the leading coefficient in the top variable) and "Fieldlc",
// "Nlcoef", "Ntcoef", "Zcoef": numeric and field leading coefficients.
void numeric_coef(builtin_func1_EnvRec* env, std::int32_t index) {
  look_read(env);
  const quoly v = *env->x;
  // A number is returned as its own coefficient.
  if (v->numb) {
    own_value(env);
    return;
  }
  if (v->denom != nullptr) abandon(irreducible_quotient_error, &token);
  switch (index) {
    case bi::Fieldlc:
      // Fieldlc falls back to the numeric leading coefficient when field_depth is 0.
      if (field_depth != 0) {
        quoly_field_leading_coef(env->x, env->n);
      } else {
        quoly_leading_num_coef(env->x, env->n);
      }
      break;
    case bi::Lcoef: quoly_leading_coef(env->x, env->n); break;
    case bi::Nlcoef: quoly_leading_num_coef(env->x, env->n); break;
    case bi::Ntcoef: quoly_trail_num_coef(env->x, env->n); break;
    // Zcoef and any other index take this case.
    default: quoly_z_num_coef(env->x, env->n); break;
  }
}

// "Lower" and "Raise".
void shift_levels(builtin_func1_EnvRec* env, bool lower) {
  check_for_paren(env);
  scanner_expre(env);
  // Shifts by one level unless a count is given.
  env->k = 1;
  if (is_tok(",")) get_level_k(env, true);
  expect(")", close_paren_expected_error);
  scan(env);
  // Numbers and a shift of 0 leave the value unchanged.
  if ((*env->n)->numb || env->k == 0) return;
  if (lower) {
    lower_quoly(env->n, env->k);
  } else {
    raise_quoly(env->n, env->k);
  }
}

// "Nmcoef".
void monomial_coef(builtin_func1_EnvRec* env) {
  ValueCell m;
  read_two_operands(env, &m.q, ")");
  const quoly a = *env->n;
  if ((!a->numb && a->denom != nullptr) || (!m.q->numb && m.q->denom != nullptr))
    abandon(irreducible_quotient_error, &token);
  if (a->numb) {
    // A number has coefficient 0 at a non-constant monomial; with a numeric m the number itself
    // stays.
    if (!m.q->numb) set_result(env, 0);
    return;
  }
  if (m.q->numb) {
    // A numeric m selects quoly_z_num_coef, working in place on the result cell.
    quoly_z_num_coef(env->n, env->n);
    return;
  }
  if (!monomial(m.q->numer)) abandon(single_monomial_expected_error, &token);
  quoly_mono_num_coef(env->n, env->n, m.q->numer);
}

// "Mcoef" and "Mdiv".
void monomial_coefficient(Env* env, bool cofactor) {
  check_for_paren(env);
  scan(env);
  get_the_data(env, &env->x, env->n);
  // c starts as the argument's value (not owned) and becomes the answer.
  quoly c = *env->x;
  // Reads the remaining arguments and replaces c with the answer, with cofactor choosing the Mdiv
  // behaviour.
  quoly_get_coef(env->inf, &c, env->flag, true, cofactor);
  ValueCell answer;
  answer.q = c;
  expect(")", close_paren_expected_error);
  // The old result is freed only after the answer has been wrapped in its own cell.
  free_quoly(env->n);
  *env->n = answer.release();
  scan(env);
}

bool number_negative(imptr x) {
  if (flotemode) return x->flote < 0;
  // In word mode this reports false whatever the value.
  if (lintmode) return false;
  return x->head != nullptr && x->head->value < 0;
}

// "Numcont".
void numeric_content(Env* env) {
  look_read(env);
  const quoly v = *env->x;
  // Zero has content 0.
  if (quoly_iszero(v)) {
    set_result(env, 0);
    return;
  }
  // For numbers and rational values the sign is tested on the number itself or on the numerator's
  // ncoef, and a negative value is passed to quoly_inplace.
  if (v->numb || v->rat) {
    // Word mode reports content 1 without inspecting the value.
    if (lintmode) {
      set_result(env, 1);
      return;
    }
    own_value(env);
    const quoly w = *env->n;
    const bool negative = w->numb ? number_negative(w->ncoef) : number_negative(w->numer->ncoef);
    if (negative) quoly_inplace(w);
    return;
  }
  if (v->denom != nullptr) abandon(rational_function_not_allowed_error, &token);
  if (lintmode) {
    set_result(env, 1);
    return;
  }
  poly r = nullptr;
  gcd_coefs(v->numer, &r);
  free_quoly(env->n);
  use_up_poly(&r, env->n);
}

// "Pfrob".
void pth_root(Env* env) {
  if (!modularmode) abandon(monic_outside_field_error, &token);
  if (!mod_is_prime) abandon(modulus_not_prime_error, &token);
  standard_read(env);
  // An owned copy is made because quoly_pth_root works in place; numbers are returned unchanged.
  own_value(env);
  const quoly v = *env->n;
  if (v->numb) return;
  if (v->denom != nullptr) abandon(irreducible_quotient_error, &token);
  if (laurent && anynegs(v->numer)) abandon(negative_exponent_argument_error, &token);
  if (field_depth == 0) abandon(pth_root_above_field_error, &token);
  quoly_pth_root(env->n);
}

// "Powermod".
void modular_power(Env* env) {
  if (lintmode && !modularmode) abandon(word_arithmetic_error, &token);
  check_for_paren(env);
  scanner_expre(env);
  expect(",", comma_expected_error);
  if (has_denominator(*env->n)) abandon(base_has_denominator_error, &token);
  // The exponent is read as a big integer in every arithmetic mode.
  nodes::OwnedInteger e;  // a big integer whatever the mode
  get_exponent(env->inf, env->flag, e.cell(), false);
  ValueCell m;
  if (is_tok(",")) {
    scan(env);
    old_expre(env->inf, &m.q, env->flag);
    if (has_denominator(m.q)) abandon(modulus_must_positive_number_polynomial_error, &token);
    if (m.q->numb) {
      if (lintmode) abandon(modulus_must_not_number_modular_arithmetic_error, &token);
      const imptr x = m.q->ncoef;
      // A numeric modulus must be positive: tested on flote in float mode, otherwise on the head
      // limb, where zero has no head.
      if (flotemode ? !(x->flote > 0) : (x->head == nullptr || x->head->value <= 0))
        abandon(modulus_must_positive_number_polynomial_error, &token);
    }
  }
  expect(")", close_paren_expected_error);
  // A numeric base needs a modulus, except in word mode; m.q stays null when none is given.
  if (m.q == nullptr && (*env->n)->numb && !lintmode)
    abandon(numeric_base_needs_modulus_error, &token);
  powermod(env->n, &m.q, e.n, false);
  scan(env);
}

// "Fetch": its argument is skipped.
void fetch_builtin(Env* env) {
  // Skips two tokens and returns 0.
  scan(env);
  scan(env);
  set_result(env, 0);
}

// "Height" and "Level".
void height_builtin(Env* env, std::int32_t index) {
  look_read(env);
  const quoly v = *env->x;
  const std::int32_t h =
      v->numb ? 0 : (index == bi::Height ? poly_height(v->numer) : poly_level(v->numer));
  set_result(env, h);
}

// "Irred".
void irred_builtin(Env* env) {
  check_for_paren(env);
  scanner_expre(env);
  std::int32_t level = -1;
  if (is_tok(",")) {
    get_level_k(env, true);
    level = env->k;
  }
  expect(")", close_paren_expected_error);
  scan(env);
  // The mode checks come after parsing, so syntax errors are reported first.
  if (!modularmode) abandon(monic_outside_field_error, &token);
  if (!mod_is_prime) abandon(modulus_not_prime_error, &token);
  irreducible_poly(env->n, level);
}

// "Lmon".
void lmon_builtin(Env* env) {
  ValueCell y;
  read_optional_second(env, &y.q, true);
  expect(")", close_paren_expected_error);
  scan(env);
  if ((*env->x)->numb) {
    own_value(env);
    return;
  }
  // Without a second argument, leading_mon receives nullptr.
  leading_mon(env->x, y.q == nullptr ? nullptr : &y.q, env->n);
}

// "Longest".
void longest_builtin(Env* env) {
  look_read(env);
  set_result(env, quoly_max_digits(*env->x));
}

// "Monless".
void monless_builtin(Env* env) {
  ValueCell b;
  read_two_operands(env, &b.q, ")");
  set_result(env, quoly_mon_less_eq(*env->n, b.q) ? 1 : 0);
}

// "Rational".
void rational_builtin(Env* env) {
  look_read(env);
  const quoly v = *env->x;
  // Gives 1 only for a non-number value with rat set, and never in word mode.
  set_result(env, !v->numb && v->rat && !lintmode ? 1 : 0);
}

// "Number".
void number_builtin(Env* env) {
  look_read(env);
  set_result(env, (*env->x)->numb ? 1 : 0);
}

// "Terms" and "Termsall".
void terms_builtin(Env* env, std::int32_t index) {
  look_read(env);
  const quoly v = *env->x;
  // A number counts as one term.
  set_result(env, v->numb ? 1 : (index == bi::Terms ? numterms(v) : f_numterms(v)));
}

// "Vars".
void vars_builtin(Env* env) {
  look_read(env);
  const quoly v = *env->x;
  // A number has no variables.
  set_result(env, v->numb ? 0 : driver_poly_vars(v->numer));
}

// Handlers that take the index directly serve several ids and branch on it. index_free wraps
// handlers that ignore the index, and the lambdas fix a boolean choice.
constexpr BuiltinRegistration poly_rows[] = {
    {bi::Bint, index_free<to_machine_integer>},
    {bi::Content, index_free<content_builtin>},
    {bi::Denom, [](Env* env, std::int32_t) { fraction_part(env, false); }},
    {bi::Deriv, index_free<derivative>},
    {bi::EGCD, index_free<egcd_builtin>},
    {bi::Factor, factor_list},
    {bi::Fetch, index_free<fetch_builtin>},
    {bi::Fieldlc, numeric_coef},
    {bi::GCD, index_free<gcd_builtin>},
    {bi::Height, height_builtin},
    {bi::Irred, index_free<irred_builtin>},
    {bi::Isprime, index_free<isprime_builtin>},
    {bi::Lcoef, numeric_coef},
    {bi::Level, height_builtin},
    {bi::Lmon, index_free<lmon_builtin>},
    {bi::Longest, index_free<longest_builtin>},
    {bi::Lower, [](Env* env, std::int32_t) { shift_levels(env, true); }},
    {bi::Mcoef, [](Env* env, std::int32_t) { monomial_coefficient(env, false); }},
    {bi::Mdiv, [](Env* env, std::int32_t) { monomial_coefficient(env, true); }},
    {bi::Monless, index_free<monless_builtin>},
    {bi::Nlcoef, numeric_coef},
    {bi::Nmcoef, index_free<monomial_coef>},
    {bi::Ntcoef, numeric_coef},
    {bi::Number, index_free<number_builtin>},
    {bi::Numcont, index_free<numeric_content>},
    {bi::Numer, [](Env* env, std::int32_t) { fraction_part(env, true); }},
    {bi::Pfrob, index_free<pth_root>},
    {bi::Pint, index_free<to_machine_integer>},
    {bi::Powermod, index_free<modular_power>},
    {bi::Raise, [](Env* env, std::int32_t) { shift_levels(env, false); }},
    {bi::Rational, index_free<rational_builtin>},
    {bi::Sqfree, factor_list},
    {bi::Terms, terms_builtin},
    {bi::Termsall, terms_builtin},
    {bi::Vars, index_free<vars_builtin>},
    {bi::Zcoef, numeric_coef},
};

}  // namespace

// Registers every row of the table in one call.
void install_poly_builtins() { register_builtins(poly_rows); }

}  // namespace tavrin

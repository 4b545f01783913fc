// Sums of two fractions a/b ± c/d over the rationals whose denominators b
// and d are positive integers and whose numerators are lists in one
// variable over the integers (the form a polynomial with rational
// coefficients takes). Private to quoly/.
//
// The term-list route forms a d' and c b' (d' = d / g, b' = b / g, g the
// GCD of b and d), merges them, and divides the content's GCD with g out
// in a second pass. Here each coefficient a_i d' ± c_i b' is formed on
// words from the two limb chains and written once as a new chain; the GCD
// h of g with the coefficients written so far is carried along, by one
// word remainder a coefficient once h has one limb, and no longer once it
// is 1. Only h > 1 at the end costs a second pass (the exact division by
// h). The GCDs, quotients and the denominator (g / h) b' d' are those of
// the term-list route, so its value and normal form are the same, and so
// are the GCD counts in quoly_sums.
#pragma once

#include "core/records.h"

namespace tavrin::detail {

// The parts of n + m (add) or n - m for two fractions as above: *numer :=
// the numerator (nil when the sum is 0) and *denom := the denominator, a
// positive number leaf (1 when the sum is an integer polynomial); the
// caller finishes the value. False, nothing written or counted, when the
// route does not apply: big-integer arithmetic is not in force (word,
// modular, floating or integer mode), Laurent mode, relations or field
// levels are, a denominator is not a positive number, a numerator is not a
// one-variable list over the integers, the numerators' degrees sum to less
// than number_sum_degree, or a cofactor b' or d' is longer than
// number_sum_cofactor_limbs.
// n, m: kept (may be the same node); *numer, *denom: set.
// reads: mode flags, laurent, pseudo_polynames, field_depth, number_sum_degree
bool number_fraction_sum(quoly n, quoly m, bool add, poly* numer, poly* denom);

// Degree sum of the two numerators from which the route applies. Default 0
// (always). Range >= 0 (INT32_MAX: never, the term-list route). Reader:
// number_fraction_sum.
extern std::int32_t number_sum_degree;

// How often the route was taken, counted since start (a test hook).
extern long number_fraction_sums;

// The longest cofactor (in limbs) the one-pass sum multiplies by rows.
constexpr std::int32_t number_sum_cofactor_limbs = 32;

}  // namespace tavrin::detail

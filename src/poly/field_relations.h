// The field relations of the bottom levels as residues: the one relation of
// the bottom variable t, or a tower of two, t and the variable s above it,
// when no other level has a relation, over the user's prime (not GF(2^k),
// not Laurent). The dense routes over GF(p^d) (dense_extension.h) and over
// towers (extension_tower.h) take them in this form.
#pragma once

#include <cstdint>
#include <vector>

#include "core/records.h"
#include "core/ring.h"

namespace tavrin {

// The residues modulo p of c, a polynomial in the level's variable of
// degree below d over numbers (d = 0: a number), into z[0 .. max(d, 1))
// (digits of powers c lacks left as they were); false when c is not one.
bool coefficient_digits(poly c, std::int32_t d, std::int64_t p, std::uint32_t* z);

// f[0 .. d - 1] of the monic f = t^d + f[d-1] t^(d-1) + ... + f[0] of the
// bottom variable, when it is the one relation in force and a field.
bool bottom_field_relation(const Ring& ring, std::vector<std::uint32_t>* f);

// The same for a tower of two field relations on the two bottom levels and
// none above: f that of t, and g[j d + i] the coefficient of t^i in that
// of s^j of the monic relation of s (its lower coefficients, d = deg f).
bool tower_field_relations(const Ring& ring, std::vector<std::uint32_t>* f,
                           std::vector<std::uint32_t>* g);

}  // namespace tavrin

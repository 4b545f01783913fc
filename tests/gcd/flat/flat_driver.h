// The GCD driver with the flat engines on or off, for the tests that compare
// the two.
#pragma once

#include <cstdint>

#include "core/globals.h"
#include "core/mode_guard.h"
#include "core/thresholds.h"
#include "poly/poly_upcalls.h"
#include "gcd/flat_gcd.h"
#include "support/poly_support.h"

namespace tavrin::test {

// The GCD of u and v by the driver with the flat engines (method `how`), or
// by its own stages; the caller resets the per-command state it wants reset.
inline Poly driver_gcd_with(poly u, poly v, bool flat, flat_gcd_method how) {
  const ScopedValue<std::int32_t> terms(flat_gcd_terms, flat ? 0 : INT32_MAX);
  const ScopedValue<flat_gcd_method> method(flat_gcd_choice, how);
  Poly r;
  polygcd(u, v, r.cell(), polynames);
  return r;
}

}  // namespace tavrin::test

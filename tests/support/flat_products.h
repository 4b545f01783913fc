// The flat product with its summations of coefficients forced, for the
// tests that compare its routes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/mode_guard.h"
#include "core/thresholds.h"
#include "poly/poly_flat_mult.h"
#include "support/poly_support.h"

namespace tavrin::test {

// n m by the flat product's sums of term products (never one packed product
// or images modulo primes), by dense cells or the heap as scan_ratio has
// flat_scan_ratio choose (0: the heap); the lists as dump_poly shows them.
inline std::string flat_product_by_terms(poly n, poly m,
                                         std::int32_t scan_ratio = flat_scan_ratio) {
  const ScopedValue<std::int32_t> scan(flat_scan_ratio, scan_ratio);
  const ScopedValue<std::int32_t> no_packing(flat_kronecker_ratio, 0);
  const ScopedValue<std::size_t> no_images(flat_image_product_primes, 0);
  Poly r;
  EXPECT_TRUE(flat_poly_mult(n, m, r.cell(), nilpol));
  return dump_poly(r);
}

}  // namespace tavrin::test

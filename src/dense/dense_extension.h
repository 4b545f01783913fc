// Dense one-variable polynomials over a finite field GF(p^d) = GF(p)[t]/(f),
// f monic and irreducible of degree d >= 2 over a word prime p: products,
// division with remainder and the monic GCD by the half-GCD. The
// one-variable GCDs over a field relation (gcd/flat_gcd.h) run here.
//
// Representation. An element c(t) = c0 + c1 t + ... + c_{d-1} t^(d-1) is its
// d digits, residues 0 .. p - 1. A polynomial in x is a DensePoly
// (dense_modular.h) of digit vectors: the coefficient of x^i at entries
// i d .. i d + d - 1, the top coefficient not zero (one of its digits is
// not), the zero polynomial empty. Every routine takes the field as an
// argument; none reads the ring globals. The thresholds, declared below,
// are read as each contract says.
//
// Products go by Kronecker's substitution: x = s^(2d - 1) packs the digits
// of each operand into one residue vector in s, whose product (dense_mul,
// transforms) holds in each block of 2d - 1 entries the product of two
// digit vectors before its reduction by f; each block is then reduced by
// the precomputed t^d, ..., t^(2d-2) modulo f. Short operands multiply by
// schoolbook rows of digit vectors, summed unreduced. Division takes
// Newton's series inverse of the reversed divisor where the divisor and the
// quotient are both long, elimination otherwise; the GCD takes the
// half-GCD of half_gcd_impl.h (the remainders of Euclid's loop, its steps
// below the base degree) and Euclid's loop at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "numbers/word_field.h"
#include "dense/dense_modular.h"

namespace tavrin {

// The thresholds of this header (each a global that tests push to its
// extremes, to reach both sides of the cut-off):
// Coefficients of the shorter operand from which products go by
// Kronecker's substitution instead of schoolbook rows. Default 16. Range >= 1.
extern std::int32_t extension_kronecker_length;
// Divisor degree and quotient length from which division goes by Newton's
// series inverse instead of elimination. Default 128. Range >= 1
// (INT32_MAX: never).
extern std::int32_t extension_newton_degree;
// Degree from which the GCD's remainders come by the half-GCD; below it,
// and for the half-GCD's own base, Euclid's steps. Default 64. Range >= 8
// (INT32_MAX: Euclid's loop throughout).
extern std::int32_t extension_hgcd_degree;

class ExtensionField {
 public:
  static constexpr std::size_t max_degree = 32;
  // p a prime below 2^31; f[0 .. d - 1] the residues of the monic
  // f = t^d + f[d-1] t^(d-1) + ... + f[0], 2 <= d <= 32.
  ExtensionField(std::int32_t p, std::vector<std::int32_t> f);
  std::int32_t prime() const { return p_; }
  std::int32_t degree() const { return d_; }
  // f[0 .. d - 1], f's lower residues.
  const std::vector<std::int32_t>& relation() const { return f_; }
  const WordField& residues() const { return red_; }

  // Whether f is irreducible (Rabin's test: t^(p^d) = t modulo f, and
  // t^(p^(d/r)) - t prime to f for each prime r dividing d). Every routine
  // below but the products and sums needs a field.
  bool is_field() const;

  // Elements as d digits: z := a b, z := 1 / a (a not zero); z may be a or b.
  void mul(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* z) const;
  void inv(const std::uint32_t* a, std::uint32_t* z) const;
  // m[i d + k] := digit i of c t^k: the matrix of the product by c.
  void product_matrix(const std::uint32_t* c, std::uint32_t* m) const;
  // z[0 .. d) := c(t) = c[0] + c[1] t + ... + c[n - 1] t^(n - 1) (n <= 2d - 1,
  // any words) modulo p and f.
  void fold(const std::uint64_t* c, std::int32_t n, std::uint32_t* z) const;
  // The same for `blocks` blocks of 2d - 1 residues each, block i at
  // c[i (2d - 1)], into z[i d]; c has len entries, zeros after them.
  void fold_residues(const std::int32_t* c, std::size_t len, std::size_t blocks,
                     std::uint32_t* z) const;
  // x[j d ..] += m y[j d ..] for j < n: the digit vectors x_j plus the
  // product matrix m (product_matrix) times y_j.
  void add_products(std::uint32_t* x, const std::uint32_t* y, std::size_t n,
                    const std::uint32_t* m) const;
  // The digit products (each below p^2) that a word holds beside a residue
  // (dot_room): sums of that many may go unreduced.
  std::uint64_t unreduced_terms() const { return unreduced_; }

 private:
  std::int32_t p_;
  std::int32_t d_;
  std::vector<std::int32_t> f_;
  WordField red_;
  SmallReducer small_red_;
  bool small_;                      // a residue plus d digit products stays below 2^32
  std::vector<std::uint32_t> top_;  // row k: the digits of t^(d + k) mod f, k < d - 1
  std::uint64_t unreduced_;
};

// The degree of a polynomial of k's digit vectors (-1 for zero).
inline std::int32_t extension_degree(const DensePoly& a, const ExtensionField& k) {
  return static_cast<std::int32_t>(a.size() / static_cast<std::size_t>(k.degree())) - 1;
}

// a * b. Schoolbook rows below extension_kronecker_length coefficients of
// the shorter operand, Kronecker's substitution from there on.
// reads: extension_kronecker_length, dense_transform_length
DensePoly extension_mul(const DensePoly& a, const DensePoly& b, const ExtensionField& k);

// *q := a div b and *r := a mod b (either may be nil; neither is a or b);
// b non-zero, k a field. Elimination, or Newton's iteration when the
// divisor's degree and the quotient's length both reach
// extension_newton_degree. reads: extension_newton_degree and the
// thresholds of extension_mul
void extension_divrem(const DensePoly& a, const DensePoly& b, const ExtensionField& k, DensePoly* q,
                      DensePoly* r);

// The monic GCD of a and b (empty when both are zero), k a field: the
// remainder steps by the half-GCD down to extension_hgcd_degree, Euclid's
// loop below. polls check_interrupt.
// reads: extension_hgcd_degree and the thresholds of extension_divrem
DensePoly extension_gcd(const DensePoly& a, const DensePoly& b, const ExtensionField& k);

}  // namespace tavrin

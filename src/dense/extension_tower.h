// A field given as a tower of two relations, K = GF(p)[t]/(f)[s]/(g) with f
// monic in t of degree d1 and g monic in s of degree d2 with coefficients in
// GF(p)[t]/(f), written as one extension GF(p)[z]/(h) of degree D = d1 d2,
// so that the one-variable routines of dense_extension.h run over it.
//
// z is a primitive element s + c1 t + c2 s t, the first in a fixed order
// whose powers 1, z, ..., z^(D-1) are independent over GF(p); h is its
// minimal polynomial. When h is irreducible, GF(p)[z] is a field of
// dimension D inside K, so K is that field and the maps between the two
// bases (the powers of z, and the monomials t^i s^j) are mutually inverse
// linear maps over GF(p). The choice of z changes the coordinates, never a
// value mapped back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "dense/dense_extension.h"

namespace tavrin {

class TowerField {
 public:
  // f: the d1 lower residues of f; g: the d2 lower coefficients of g, each
  // d1 digits (g[j d1 + i] the coefficient of t^i in that of s^j). Empty
  // when the tower is not a field, or D is below 2 or above
  // ExtensionField::max_degree. p is a prime below 2^31.
  static std::optional<TowerField> make(std::int32_t p, const std::vector<std::int32_t>& f,
                                        const std::vector<std::int32_t>& g);

  const ExtensionField& field() const { return k_; }
  std::int32_t bottom_degree() const { return d1_; }
  std::int32_t degree() const { return k_.degree(); }

  // z[0 .. D) := the digits over the powers of z of the element whose
  // digits over t^i s^j (index i + d1 j) are m[0 .. D); and back.
  void to_field(const std::uint32_t* m, std::uint32_t* z) const;
  void to_tower(const std::uint32_t* z, std::uint32_t* m) const;

 private:
  TowerField(ExtensionField k, std::int32_t d1, std::vector<std::uint32_t> into,
             std::vector<std::uint32_t> back)
      : k_(std::move(k)), d1_(d1), into_(std::move(into)), back_(std::move(back)) {}
  ExtensionField k_;
  std::int32_t d1_;
  std::vector<std::uint32_t> into_;  // D x D: tower digits to field digits
  std::vector<std::uint32_t> back_;  // its inverse: column k the tower digits of z^k
};

}  // namespace tavrin

// The residues of a GCD's images over the primes of a run and their values
// by Chinese remaindering (flat_gcd.cpp). Private to src/gcd/flat.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "numbers/garner.h"
#include "numbers/zint.h"
#include "gcd/flat/flat_gcd_impl.h"

namespace tavrin::flat {

// The residues of one polynomial over the primes of a run, aligned by key:
// one column a prime.
struct Residues {
  std::vector<std::uint64_t> key;
  std::vector<std::vector<std::uint32_t>> col;  // col[prime][term]

  void clear() {
    key.clear();
    col.clear();
  }
  std::uint32_t at(std::size_t term, std::size_t prime) const { return col[prime][term]; }
  // The image of the next prime (scaled by s).
  void add(const MPoly& img, const PrimeField& f, elem s) {
    if (!col.empty() && img.key != key) {
      // a support that differs (a coefficient 0 modulo some prime): the union
      std::vector<std::uint64_t> nk;
      std::vector<std::size_t> from;  // old index + 1, 0 when new
      std::size_t i = 0, j = 0;
      while (i < key.size() || j < img.size()) {
        if (j == img.size() || (i < key.size() && key[i] > img.key[j])) {
          nk.push_back(key[i]);
          from.push_back(++i);
        } else if (i == key.size() || img.key[j] > key[i]) {
          nk.push_back(img.key[j++]);
          from.push_back(0);
        } else {
          nk.push_back(key[i]);
          from.push_back(++i);
          ++j;
        }
      }
      for (auto& c : col) {
        std::vector<std::uint32_t> nc(nk.size(), 0);
        for (std::size_t t = 0; t < nk.size(); ++t)
          if (from[t] != 0) nc[t] = c[from[t] - 1];
        c = std::move(nc);
      }
      key = std::move(nk);
    } else if (col.empty()) {
      key = img.key;
    }
    std::vector<std::uint32_t> c(key.size(), 0);
    for (std::size_t t = 0, j = 0; j < img.size(); ++t)
      if (key[t] == img.key[j]) c[t] = f.mul(s, img.coef[j++]);
    col.push_back(std::move(c));
  }
};

// The values of a Residues in the symmetric range of the primes' product,
// with their largest bit length.
struct Values {
  std::vector<ZInt> value;
  std::int32_t height = 0;
};

Values values_of(const Residues& r, const Garner& crt);

// What the latest prime (the last of crt) did to the values of r, read from
// Garner's digits without the values. A value is unchanged when its digit
// for that prime is 0, or p - 1 for a value above half the earlier primes'
// product (its symmetric value, negative, kept). A value's magnitude is at
// least the digit (p - 1 less it for a negative value) times that product
// P, and P has at least the modulus's bits less p's: a digit of p's bits
// less 15 or more makes the value surely at least 2^(mbits - 17). The walk
// stops at the first value changed where one is surely that large.
struct LatestPrime {
  bool changed = false;  // some value changed (always with one prime)
  bool high = false;     // some value is surely at least 2^(mbits - 17)
};

LatestPrime latest_prime(const Residues& r, const Garner& crt);

}  // namespace tavrin::flat

// What a new prime did to the values of a GCD's images, read from Garner's
// digits (latest_prime), against the values themselves: changed is exact,
// and high, where said, is true of the values.
#include "gcd/flat/residues_impl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tavrin::flat {
namespace {

// Values of planted sizes and signs below 2^bits: random, and the edges
// that the digit test reads (0, +-1, +-(2^bits - 1)).
std::vector<ZInt> planted(std::mt19937_64& rng, int bits, std::size_t n) {
  std::vector<ZInt> v;
  ZInt top(1);
  for (int b = 0; b < bits; ++b) top += top;
  for (const ZInt& x : {ZInt(0), ZInt(1), ZInt(-1), top - ZInt(1), ZInt(1) - top}) v.push_back(x);
  while (v.size() < n) {
    ZInt x(0);
    for (int b = 0; b < bits; b += 28)
      x = x * ZInt(std::int64_t{1} << 28) + ZInt(static_cast<std::int64_t>(rng() >> 36));
    x = x.mod(top);
    v.push_back(rng() % 2 == 0 ? x : -x);
  }
  return v;
}

TEST(Residues, TheLatestPrimesDigitsTellWhatTheValuesTell) {
  std::mt19937_64 rng(131);
  // values far inside the range once enough primes are taken, values
  // about the range's edge at every count, and (62 bits) a term new at the
  // third prime
  for (const int bits : {20, 62, 200, 226, 229, 230, 231, 232, 240, 400}) {
    SCOPED_TRACE(std::to_string(bits) + " bits");
    const std::vector<ZInt> v = planted(rng, bits, 40);
    Residues r;
    Garner crt;
    std::vector<ZInt> last;
    int decided = 0;
    for (std::size_t k = 0; k < 10; ++k) {
      const PrimeField f(image_prime(k));
      MPoly img;
      for (std::size_t t = 0; t < v.size(); ++t) {
        const std::uint32_t c = v[t].mod_word(f.modulus());
        if (c != 0 && (t != 5 || k >= 2 || bits != 62)) img.push(1000 - t, c);
      }
      crt.add_prime(f.modulus());
      r.add(img, f, 1);
      const Values vals = values_of(r, crt);
      const auto mbits = static_cast<std::int32_t>(crt.modulus().bit_length());
      const bool changed = vals.value != last, high = vals.height >= mbits - 16;
      last = vals.value;
      const LatestPrime latest = latest_prime(r, crt);
      SCOPED_TRACE(std::to_string(k + 1) + " primes");
      if (latest.high) {
        EXPECT_TRUE(high);
      }
      if (!(latest.changed && latest.high)) {
        EXPECT_EQ(latest.changed, changed);
      }
      // the candidate is tried exactly when it was tried from the values
      EXPECT_EQ(latest.changed && (latest.high || high), changed && high);
      decided += latest.changed && latest.high ? 1 : 0;
    }
    // ten primes give every value back (but the new term's, which lost two)
    for (std::size_t i = 0; i < r.key.size() && bits < 300; ++i)
      if (r.key[i] != 1000 - 5 || bits != 62) {
        EXPECT_TRUE(last[i] == v[1000 - r.key[i]]) << i;
      }
    if (bits >= 226) {
      EXPECT_GE(decided, 6);  // the digits alone settle most counts
    }
  }
}

}  // namespace
}  // namespace tavrin::flat

// The one-variable GCD over the integers beside FLINT's fmpz_poly_gcd, phase
// by phase, on the sweep's operands u = a h, w = b h (a, b, h of degree n / 2,
// coefficients 10 .. 99) at doubling n: the whole intpoly_gcd, and the
// heuristic route's steps (packing the values at 2^k, their integer GCD
// beside GMP's mpn_gcd on the same words, unpacking, the content) so that a
// slow step shows against the peer's. Times are the best of several loops.
//
//   compare_intpoly_gcd [max_n [min_n]]     (default 64000, 1000)
// COLD=k instead times the first k calls at each size once, with their page
// faults (a fresh process's first call, as one statement of the program).
// Peers serve this comparison only.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "numbers/word_array.h"
#include "poly/intpoly.h"
#include "gcd/intpoly_gcd.h"

#ifdef TAVRIN_PEER_FLINT
#include <flint/fmpz_poly.h>
#include <gmp.h>
#endif

namespace {

using tavrin::IntPoly;
using word = IntPoly::word;
using Words = std::vector<word>;

// Seconds for one call of f: the best of 3 timings, each a loop lasting at
// least 0.05 s.
template <class F>
double seconds(F&& f) {
  using clock = std::chrono::steady_clock;
  double best = 1e30;
  for (int t = 0; t < 3; ++t) {
    long reps = 0;
    const auto start = clock::now();
    double spent = 0;
    do {
      f();
      ++reps;
      spent = std::chrono::duration<double>(clock::now() - start).count();
    } while (spent < 0.05);
    best = std::min(best, spent / static_cast<double>(reps));
  }
  return best;
}

IntPoly sweep_poly(std::int32_t d, std::int64_t c2, std::int64_t c1, std::int64_t c0,
                   std::int64_t m) {
  IntPoly r;
  for (std::int64_t k = 0; k <= d; ++k) {
    const word v = static_cast<word>(10 + (c2 * k * k + c1 * k + c0) % m);
    r.push(&v, 1, false);
  }
  return r;
}

#ifdef TAVRIN_PEER_FLINT
void to_fmpz(fmpz_poly_t out, const IntPoly& a) {
  fmpz_poly_zero(out);
  for (std::int32_t i = 0; i <= a.degree(); ++i) {
    fmpz_t c;
    fmpz_init(c);
    if (a.len(i) > 0) {
      mpz_t z;
      mpz_init(z);
      mpz_import(z, static_cast<std::size_t>(a.len(i)), -1, sizeof(word), 0, 0, a.mag(i));
      if (a.neg(i)) mpz_neg(z, z);
      fmpz_set_mpz(c, z);
      mpz_clear(z);
    }
    fmpz_poly_set_coeff_fmpz(out, i, c);
    fmpz_clear(c);
  }
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const long max_n = argc > 1 ? std::atol(argv[1]) : 64000;
  std::printf("%8s %10s %10s %6s | %9s %9s %9s %9s %9s\n", "n", "Tavrin", "FLINT", "ratio", "pack",
              "wgcd", "mpn_gcd", "unpack", "content");
  for (long n = argc > 2 ? std::atol(argv[2]) : 1000; n <= max_n; n *= 2) {
    const auto h = static_cast<std::int32_t>(n / 2);
    const IntPoly a = sweep_poly(h, 7, 3, 0, 90), b = sweep_poly(h, 5, 1, 1, 89),
                  c = sweep_poly(h, 3, 5, 2, 87);
    const IntPoly u = tavrin::intpoly_mul(a, c), w = tavrin::intpoly_mul(b, c);
    IntPoly g;
    if (std::getenv("COLD") != nullptr) {
      const int calls = std::atoi(std::getenv("COLD"));
      for (int i = 0; i < calls; ++i) {
        rusage r0{}, r1{};
        getrusage(RUSAGE_SELF, &r0);
        const auto t0 = std::chrono::steady_clock::now();
        g = tavrin::intpoly_gcd(i % 2 ? w : u, i % 2 ? u : w);
        const double t =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        getrusage(RUSAGE_SELF, &r1);
        std::printf("%ld call %d: %.3g s, %ld page faults\n", n, i, t, r1.ru_minflt - r0.ru_minflt);
      }
    }
    if (std::getenv("COLD") != nullptr) continue;
    const double t_all = seconds([&] { g = tavrin::intpoly_gcd(u, w); });
    if (!(g == c)) std::printf("wrong GCD at %ld\n", n);
    // The heuristic route's steps at its first k.
    const std::int64_t k = std::min(u.max_bits(), w.max_bits()) + 3;
    bool nu = false, nw = false;
    Words U, W;
    const double t_pack = seconds([&] {
      U = tavrin::intpoly_pack_bits(u, k, &nu);
      W = tavrin::intpoly_pack_bits(w, k, &nw);
    });
    const std::int32_t lu = tavrin::kit::wnormalised(U.data(), static_cast<std::int32_t>(U.size()));
    const std::int32_t lw = tavrin::kit::wnormalised(W.data(), static_cast<std::int32_t>(W.size()));
    const std::int32_t room = std::max(lu, lw);
    Words x(static_cast<std::size_t>(room)), y(static_cast<std::size_t>(room)),
        G(static_cast<std::size_t>(room));
    std::int32_t lg = 0;
    const double t_wgcd = seconds([&] {
      std::copy(U.begin(), U.begin() + lu, x.begin());
      std::copy(W.begin(), W.begin() + lw, y.begin());
      lg = tavrin::kit::wgcd(G.data(), x.data(), lu, y.data(), lw);
    });
    double t_mpn = 0;
    double t_flint = 0;
#ifdef TAVRIN_PEER_FLINT
    {
      std::vector<mp_limb_t> mx(static_cast<std::size_t>(room)), my(static_cast<std::size_t>(room)),
          mg(static_cast<std::size_t>(room));
      // mpn_gcd wants the first operand at least as long as the second and
      // the second odd; the values here are odd multiples of h(2^k).
      const bool swap = lu < lw;
      const Words& P = swap ? W : U;
      const Words& Q = swap ? U : W;
      const std::int32_t lp = swap ? lw : lu, lq = swap ? lu : lw;
      mp_size_t mlg = 0;
      t_mpn = seconds([&] {
        std::copy(P.begin(), P.begin() + lp, mx.begin());
        std::copy(Q.begin(), Q.begin() + lq, my.begin());
        mlg = mpn_gcd(mg.data(), mx.data(), lp, my.data(), lq);
      });
      if (mlg != lg || !std::equal(mg.begin(), mg.begin() + lg, G.begin()))
        std::printf("mpn_gcd differs at %ld (odd operand needed)\n", n);
      fmpz_poly_t fu, fw, fg;
      fmpz_poly_init(fu);
      fmpz_poly_init(fw);
      fmpz_poly_init(fg);
      to_fmpz(fu, u);
      to_fmpz(fw, w);
      t_flint = seconds([&] { fmpz_poly_gcd(fg, fu, fw); });
      fmpz_poly_clear(fu);
      fmpz_poly_clear(fw);
      fmpz_poly_clear(fg);
    }
#endif
    IntPoly gg;
    const double t_unpack = seconds([&] { gg = tavrin::intpoly_unpack_balanced(G.data(), lg, k); });
    Words cont;
    const double t_content = seconds([&] { cont = tavrin::intpoly_content(gg); });
    std::printf("%8ld %10.3g %10.3g %6.2f | %9.3g %9.3g %9.3g %9.3g %9.3g\n", n, t_all, t_flint,
                t_flint > 0 ? t_all / t_flint : 0.0, t_pack, t_wgcd, t_mpn, t_unpack, t_content);
    std::fflush(stdout);
  }
  return 0;
}

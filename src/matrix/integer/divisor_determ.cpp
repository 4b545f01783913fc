// The integer determinant by a divisor found first (see divisor_determ.h).
#include "matrix/divisor_determ.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "core/interrupts.h"
#include "core/thread_pool.h"
#include "core/thresholds.h"
#include "numbers/freelists.h"
#include "numbers/garner.h"
#include "numbers/limb_array.h"
#include "numbers/primes.h"
#include "numbers/word_field.h"
#include "numbers/word_mod.h"
#include "numbers/zint.h"
#include "matrix/image_tasks.h"
#include "matrix/integer/padic_lift_impl.h"
#include "matrix/residue_elimination.h"

namespace tavrin::images {

DivisorStats last_divisor_stats;
bool divisor_route_enabled = true;

namespace {

using lifting::Factor;
using lifting::i128;
using lifting::Planes;

// The magnitude of the cofactor of X in the first Euclidean remainder of
// (P, X) below 2^nbits. With |n| < 2^nbits, 0 < d and 2^nbits * d < P for
// the reduced n/d = X mod P, that cofactor is d.
ZInt reconstruct_denominator(const ZInt& P, const ZInt& X, std::int64_t nbits) {
  ZInt r, t;
  ZInt::remainder_below(P, X, nbits, &r, &t);
  return t.abs();
}

// One elimination modulo a lifting prime: det A mod p; when nonsingular the
// factor for the lifting, else residue_lu's store and permutation and the
// first column without a pivot.
struct Elimination {
  std::uint32_t p = 0;
  std::uint32_t det = 0;
  Factor factor;
  std::vector<double> store;
  std::vector<std::int32_t> perm;
  std::int32_t dependent = 0;
  // When a lift follows in the same task: x's components modulo p^steps.
  std::vector<ZInt> lifted;
  ZInt modulus;
  std::int64_t steps = 0;
};

// A lift to run right after a nonsingular elimination: x = A^-1 rhs at
// comps, `share` bits of the p-adic expansion.
struct LiftPlan {
  const std::vector<i128>* rhs = nullptr;
  const std::vector<std::size_t>* comps = nullptr;
  double share = 0.0;
};

// The steps of a lift modulo p covering `bits` bits.
std::int64_t steps_for(double bits, std::uint32_t p) {
  return static_cast<std::int64_t>(std::ceil(bits / (std::log2(static_cast<double>(p)) - 1e-9)));
}

// det A modulo the primes of index first .. first + det.size() - 1, taken
// while the lifts run (see eliminations).
struct Ahead {
  std::size_t first = 0;
  std::vector<std::uint32_t> det;
};

// The eliminations modulo the lifting primes `first` .. `first + count - 1`
// (a task each), each nonsingular one followed in its task by the lift of
// `plan` when given. The images of `ahead`, when given, are further tasks
// of the same batch: the lifts are taken first, and idle threads fill
// ahead's slots meanwhile.
std::vector<Elimination> eliminations(const Planes& a, std::size_t first, std::size_t count,
                                      const LiftPlan* plan = nullptr, Ahead* ahead = nullptr) {
  const auto n = static_cast<std::size_t>(a.side());
  std::vector<Elimination> out(count);
  for (std::size_t k = 0; k < count; ++k) out[k].p = word_prime(first + k, lifting_prime_top);
  const double side = static_cast<double>(n);
  const double lifting = plan == nullptr
                             ? 0.0
                             : side * side * static_cast<double>(a.count() + 1) *
                                   static_cast<double>(steps_for(plan->share, lifting_prime_top));
  const std::size_t more = ahead == nullptr ? 0 : ahead->det.size();
  std::vector<std::uint32_t> ahead_primes(more);  // word_prime may grow its table: not in a task
  for (std::size_t k = 0; k < more; ++k)
    ahead_primes[k] = word_prime(ahead->first + k, lifting_prime_top);
  run_images(count + more, side * side * side / 3 + lifting, [&](std::size_t k) {
    check_interrupt();
    if (k >= count) {
      const std::uint32_t q = ahead_primes[k - count];
      std::vector<double> store(n * n);
      a.residues(q, store.data());
      ahead->det[k - count] = residue_lu(store.data(), a.side(), q, nullptr);
      return;
    }
    Elimination& e = out[k];
    e.store.resize(n * n);
    e.perm.resize(n);
    a.residues(e.p, e.store.data());
    e.det = residue_lu(e.store.data(), a.side(), e.p, e.perm.data(), &e.dependent);
    if (e.det == 0) return;
    e.factor = lifting::factor_of_lu(e.store.data(), n, e.perm, a.side(), e.p);
    e.store = {};
    e.perm = {};
    if (plan == nullptr) return;
    e.steps = steps_for(plan->share, e.p);
    e.lifted = lifting::lift_components(a, e.factor, *plan->rhs, e.steps, *plan->comps);
    e.modulus = lifting::power_of(e.p, e.steps);
  });
  return out;
}

// The cofactor's images to take beside the first lifts: as many as the
// threads the lifts leave idle can end while a lift runs (a lift costs its
// elimination and its steps, an image one elimination), and no more than
// the cofactor could need (d = 1). None on one thread, where every one of
// them might be wasted.
std::size_t images_ahead(const Planes& a, std::size_t lifts, double share, std::int64_t hbits) {
  const double side = a.side();
  const double elim = side * side * side / 3;
  const double lift = elim + side * side * static_cast<double>(a.count() + 1) *
                                 static_cast<double>(steps_for(share, lifting_prime_top));
  const auto threads = static_cast<std::size_t>(thread_count());
  if (threads <= lifts || !images_in_parallel(lifts + 1, lift)) return 0;
  const auto per_thread = static_cast<std::size_t>(lift / elim);
  const auto most = static_cast<std::size_t>(
      static_cast<double>(hbits) / std::log2(static_cast<double>(lifting_prime_top) / 2) + 1);
  return std::min((threads - lifts) * per_thread, most);
}

// det A modulo each prime `first` .. `first + count - 1` (a task each).
std::vector<std::uint32_t> determinants(const Planes& a, const std::vector<std::uint32_t>& primes) {
  const auto n = static_cast<std::size_t>(a.side());
  std::vector<std::uint32_t> out(primes.size());
  const double side = static_cast<double>(n);
  run_images(primes.size(), side * side * side / 3, [&](std::size_t k) {
    check_interrupt();
    std::vector<double> store(n * n);
    a.residues(primes[k], store.data());
    out[k] = residue_lu(store.data(), a.side(), primes[k], nullptr);
  });
  return out;
}

// The lifts modulo several primes for a lifting of this many steps of
// one prime: each further lift costs one more elimination (n^3 / 3 word
// steps) and saves its share of the steps, each about (planes + 1) n^2;
// extra eliminations are allowed about an eighth of the lifting's work.
std::size_t lift_count(std::size_t n, std::size_t planes, std::int64_t steps) {
  const double lift = static_cast<double>(steps) * static_cast<double>(planes + 1);
  const double elim = static_cast<double>(n) / 3;
  const auto k = static_cast<std::size_t>(1.0 + lift / (8.0 * elim));
  return std::clamp<std::size_t>(k, 1, static_cast<std::size_t>(std::max(divisor_lifts_most, 1)));
}

// The lifts when they run on the pool: at least half as many as the
// threads (and no more than divisor_lifts_most), the other threads taking
// the cofactor's images ahead. One lift's elimination and steps otherwise
// bound the first batch however many threads there are; a further lift
// adds no work but the join (its elimination is an image the cofactor
// takes when it needs that many).
std::size_t pool_lifts(const Planes& a, double need, std::size_t lifts) {
  const double side = a.side();
  const double lift =
      side * side * side / 3 + side * side * static_cast<double>(a.count() + 1) *
                                   static_cast<double>(steps_for(need, lifting_prime_top));
  if (!images_in_parallel(2, lift)) return lifts;
  const auto half = static_cast<std::size_t>(thread_count() / 2);
  return std::max(lifts, std::min(half, static_cast<std::size_t>(std::max(divisor_lifts_most, 1))));
}

// The lifted components joined: X[j] in [0, P) with X[j] = lifted[k][j]
// modulo moduli[k] for every lift k, by Garner's steps on the big moduli
// (inverses[k] = (moduli[0] ... moduli[k-1])^-1 mod moduli[k], a task each),
// a task for each component; the first component's task then runs first()
// on it.
std::vector<ZInt> joined(const std::vector<std::vector<ZInt>>& lifted,
                         const std::vector<ZInt>& moduli, std::size_t comps,
                         const std::function<void(const ZInt&)>& first) {
  const std::size_t lifts = moduli.size();
  const double bits = static_cast<double>(moduli[0].bit_length());
  std::vector<ZInt> inverses(lifts);
  run_images(lifts - 1, bits * bits / 64, [&](std::size_t i) {
    const std::size_t k = i + 1;
    ZInt below = 1;
    for (std::size_t l = 0; l < k; ++l) below = (below * moduli[l].mod(moduli[k])).mod(moduli[k]);
    ZInt::inverse_mod(below, moduli[k], &inverses[k]);
  });
  std::vector<ZInt> X(comps);
  run_images(comps, bits * bits * static_cast<double>(lifts), [&](std::size_t j) {
    ZInt x = lifted[0][j], M = moduli[0];
    for (std::size_t k = 1; k < lifts; ++k) {
      const ZInt t = ((lifted[k][j] - x.mod(moduli[k])) * inverses[k]).mod(moduli[k]);
      x += M * t;
      M *= moduli[k];
    }
    if (j == 0) first(x);
    X[j] = std::move(x);
  });
  return X;
}

// x = A^-1 rhs at the components comps modulo P, the product of
// p_k^steps_k over the primes of the nonsingular eliminations
// elims[usable[k]] (a lift each, its factor dropped after), P above 2^need.
struct Solution {
  std::vector<ZInt> X;
  ZInt P = 1;
  std::int64_t steps = 0;
  ZInt d;  // the denominator of x_1 (numerators below 2^nbits), 0 when none
};

// The solution joined from the lifts of elims[usable[k]] (their values
// moved out).
Solution solution_of(std::vector<Elimination>& elims, const std::vector<std::size_t>& usable,
                     std::size_t comps, std::int64_t nbits) {
  std::vector<std::vector<ZInt>> lifted(usable.size());
  std::vector<ZInt> moduli(usable.size());
  Solution out;
  for (std::size_t k = 0; k < usable.size(); ++k) {
    Elimination& e = elims[usable[k]];
    lifted[k] = std::move(e.lifted);
    moduli[k] = std::move(e.modulus);
    out.steps += e.steps;
    out.P *= moduli[k];
  }
  // x_1's denominator in the task that joins x_1, beside the others' joins.
  out.X = joined(lifted, moduli, comps,
                 [&](const ZInt& x) { out.d = reconstruct_denominator(out.P, x, nbits); });
  return out;
}

Solution lifted_solution(const Planes& planes, std::vector<Elimination>& elims,
                         const std::vector<std::size_t>& usable, const std::vector<i128>& rhs,
                         double need, const std::vector<std::size_t>& comps, std::int64_t nbits) {
  const std::size_t count = usable.size();
  const double share = need / static_cast<double>(count);
  const double side = planes.side();
  run_images(count,
             side * side * static_cast<double>(planes.count() + 1) *
                 static_cast<double>(steps_for(share, lifting_prime_top)),
             [&](std::size_t k) {
               Elimination& e = elims[usable[k]];
               e.steps = steps_for(share, e.p);
               e.lifted = lifting::lift_components(planes, e.factor, rhs, e.steps, comps);
               e.modulus = lifting::power_of(e.p, e.steps);
               e.factor = {};
             });
  return solution_of(elims, usable, comps.size(), nbits);
}

// The least common multiple of the denominators of x's components, each a
// divisor of det A: x_1's (x.d), then the others' times it (numerators
// below 2^(nbits + bits of d), a task each). Zero when one is not found or
// it passes 2^hbits.
ZInt common_denominator(const Solution& x, std::int64_t nbits, std::int64_t hbits) {
  const ZInt& d = x.d;
  if (d.is_zero() || d.bit_length() > hbits) return ZInt();
  std::vector<ZInt> more(x.X.size());
  const double bits = static_cast<double>(x.P.bit_length());
  run_images(x.X.size() - 1, bits * bits / 64, [&](std::size_t i) {
    more[i + 1] = reconstruct_denominator(x.P, (x.X[i + 1] * d).mod(x.P), nbits + d.bit_length());
  });
  ZInt extra = 1;
  for (std::size_t j = 1; j < more.size(); ++j) {
    if (more[j].is_zero()) return ZInt();
    if (more[j].is_one()) continue;
    ZInt q;
    ZInt::divmod(more[j], ZInt::gcd(more[j], extra), &q, nullptr);
    extra *= q;
  }
  ZInt all = d * extra;
  return all.bit_length() > hbits ? ZInt() : all;
}

// Whether A v = 0 for v = (num, -d, 0, ...): modulo primes whose product
// exceeds 2^wbits, twice every |(A v)_r| (a task each).
bool kernel_vector(const Planes& planes, const std::vector<ZInt>& num, const ZInt& d,
                   double wbits) {
  const auto n = static_cast<std::size_t>(planes.side());
  const std::size_t i = num.size();
  std::vector<std::uint32_t> primes;
  for (double have = 0.0; have <= wbits;) {
    primes.push_back(word_prime(primes.size(), lifting_prime_top));
    have += std::log2(static_cast<double>(primes.back())) - 1e-9;
  }
  std::vector<char> zero(primes.size(), 0);
  const double side = static_cast<double>(n);
  run_images(primes.size(), side * side, [&](std::size_t k) {
    check_interrupt();
    const std::uint32_t q = primes[k];
    std::vector<double> a(n * n);
    planes.residues(q, a.data());
    std::vector<std::uint64_t> v(i + 1);
    for (std::size_t j = 0; j < i; ++j) v[j] = num[j].mod_word(q);
    const std::uint32_t dq = d.mod_word(q);
    v[i] = dq == 0 ? 0 : q - dq;
    for (std::size_t r = 0; r < n; ++r) {
      const double* row = a.data() + r * n;
      std::uint64_t acc = 0;  // each product below 2^42, reduced every 1024
      for (std::size_t c = 0; c <= i; ++c) {
        acc += static_cast<std::uint64_t>(row[c]) * v[c];
        if ((c & 1023) == 1023) acc %= q;
      }
      if (acc % q != 0) return;
    }
    zero[k] = 1;
  });
  return std::find(zero.begin(), zero.end(), 0) == zero.end();
}

// det A = 0 proven by an integer vector v != 0 with A v = 0. Column i, a
// combination modulo p of the columns before it (residue_lu's first column
// without a pivot in e), is solved for over Q on the rows of the
// nonsingular block B (rows e.perm[0 .. i), columns 0 .. i) by the same
// lifting (|det B| <= 2^hbits, numerators below 2^nbits); v = (d y, -d, 0,
// ...) with d the common denominator. False when column i is not such a
// combination over Q (the table's images decide then).
bool certify_singular(const i128* entries, const Planes& planes, std::int64_t ebits,
                      std::int64_t hbits, const Elimination& e) {
  const auto n = static_cast<std::size_t>(planes.side());
  const auto i = static_cast<std::size_t>(e.dependent);
  if (i == 0) return false;
  std::vector<i128> block(i * i), rhs(i);
  for (std::size_t k = 0; k < i; ++k) {
    const auto row = static_cast<std::size_t>(e.perm[k]);
    for (std::size_t c = 0; c < i; ++c) block[c * i + k] = entries[c * n + row];
    rhs[k] = entries[i * n + row];
  }
  const Planes bplanes(block.data(), static_cast<std::int32_t>(i));
  const std::int64_t nbits =
      hbits + ebits + 1 +
      static_cast<std::int64_t>(std::ceil(std::log2(static_cast<double>(n)) / 2));
  const double need = static_cast<double>(nbits + hbits + 2);
  const std::size_t lifts = lift_count(
      i, bplanes.count(),
      static_cast<std::int64_t>(need / std::log2(static_cast<double>(lifting_prime_top))));
  std::vector<Elimination> elims = eliminations(bplanes, 0, lifts);
  std::vector<std::size_t> usable;
  for (std::size_t k = 0; k < elims.size(); ++k)
    if (elims[k].det != 0) usable.push_back(k);
  if (usable.empty()) return false;
  std::vector<std::size_t> comps(i);
  for (std::size_t j = 0; j < i; ++j) comps[j] = j;
  const Solution x = lifted_solution(bplanes, elims, usable, rhs, need, comps, nbits);
  last_divisor_stats.lift_steps = static_cast<std::int32_t>(x.steps);
  const ZInt d = common_denominator(x, nbits, hbits);
  if (d.is_zero()) return false;
  // The numerators d y_j in symmetric residues, and the bits of A v's bound.
  ZInt half;
  ZInt::divmod(x.P, ZInt(2), &half, nullptr);
  std::vector<ZInt> num(i);
  run_images(i, static_cast<double>(x.P.bit_length()), [&](std::size_t j) {
    num[j] = (x.X[j] * d).mod(x.P);
    if (compare(num[j], half) > 0) num[j] -= x.P;
  });
  std::int64_t vbits = d.bit_length();
  for (const ZInt& v : num) vbits = std::max(vbits, v.bit_length());
  if (!kernel_vector(planes, num, d,
                     static_cast<double>(vbits + ebits) + std::log2(static_cast<double>(n)) + 2))
    return false;
  last_divisor_stats.divisor_bits = static_cast<std::int32_t>(d.bit_length());
  return true;
}

// The matrix's entries as __int128 (column by column) with the log2 of
// their Hadamard bound by columns and the bits of the largest.
struct Entries {
  kit::TaskVector<i128> a;  // each cell written by its task
  double log_sum = 0.0;
  std::int32_t bits = 0;
  bool zero_column = false;
};

// False when an entry passes 2^max_bits. The columns are read in chunks, a
// task each (the cells are only read).
bool read_entries(const std::vector<quoly>& cells, std::size_t n, std::int32_t max_bits,
                  Entries* e) {
  e->a.resize(n * n);
  constexpr std::size_t chunk = 16;
  const std::size_t tasks = (n + chunk - 1) / chunk;
  std::vector<double> logs(n, 0.0);
  std::vector<std::int32_t> bits(tasks, 0);
  std::vector<char> fits(tasks, 1);
  // A cell read is a walk of its limbs: counted as 64 word steps.
  run_images(tasks, static_cast<double>(chunk * n) * 64, [&](std::size_t t) {
    for (std::size_t c = t * chunk; c < std::min(n, (t + 1) * chunk); ++c) {
      double norm2 = 0.0;
      for (std::size_t r = 0; r < n; ++r) {
        const quoly v = cells[c * n + r];
        if (v == nullptr) {
          e->a[c * n + r] = 0;
          continue;
        }
        const imptr x = v->ncoef;
        if (std::int64_t{x->size} * limb_bits > max_bits + limb_bits) {
          fits[t] = 0;
          return;
        }
        i128 a = 0;
        for (numptr l = x->head; l != nullptr; l = l->next)
          a = a * (i128{1} << limb_bits) + l->value;
        const auto mag = static_cast<unsigned __int128>(a < 0 ? -a : a);
        const auto high = static_cast<std::uint64_t>(mag >> 64);
        const auto b =
            static_cast<std::int32_t>(high != 0 ? 64 + std::bit_width(high)
                                                : std::bit_width(static_cast<std::uint64_t>(mag)));
        if (b > max_bits) {
          fits[t] = 0;
          return;
        }
        bits[t] = std::max(bits[t], b);
        e->a[c * n + r] = a;
        const auto d = static_cast<double>(a);
        norm2 += d * d;
      }
      logs[c] = norm2 == 0.0 ? -1.0 : std::log2(norm2);
    }
  });
  for (std::size_t t = 0; t < tasks; ++t) {
    if (fits[t] == 0) return false;
    e->bits = std::max(e->bits, bits[t]);
  }
  for (const double l : logs) {
    if (l < 0.0)
      e->zero_column = true;
    else
      e->log_sum += l;
  }
  return true;
}

}  // namespace

imptr divisor_determ(const std::vector<quoly>& cells, std::int32_t m, imptr pd) {
  last_divisor_stats = {};
  // The verbose texts belong to the images of the table.
  if (!divisor_route_enabled || verbose || m < 2) return nullptr;
  const auto n = static_cast<std::size_t>(m);
  Entries entries;
  if (!read_entries(cells, n, lifting::wide_entry_bits(m), &entries)) return nullptr;
  if (entries.zero_column) return ZInt().to_number();
  const auto hbits = static_cast<std::int64_t>(std::ceil(entries.log_sum / 2 + 1e-9 * m + 2));
  // A bound below 2^hbits (a caller's) makes the images of the table
  // answer modulo their product: theirs is the result then.
  if (pd != nullptr && pd->size > 0 &&
      std::int64_t{limb_bits} * (pd->size - 1) +
              std::bit_width(static_cast<std::uint32_t>(pd->head->value)) - 1 <
          hbits)
    return nullptr;
  const Planes planes(entries.a.data(), m);

  // b with entries in [-2^10, 2^10]: |numerator of x_1| <= H |b| < 2^nbits.
  std::mt19937 rng(12345);
  std::vector<i128> b(n);
  for (i128& v : b) v = static_cast<std::int32_t>(rng() % 2049) - 1024;
  const std::int64_t nbits =
      hbits + 11 + static_cast<std::int64_t>(std::ceil(std::log2(static_cast<double>(m)) / 2));
  // p^steps > 2^(nbits + hbits + 1) >= 2 N D, over all the lifts.
  const double need = static_cast<double>(nbits + hbits + 2);
  const std::size_t lifts = pool_lifts(
      planes, need,
      lift_count(
          n, planes.count(),
          static_cast<std::int64_t>(need / std::log2(static_cast<double>(lifting_prime_top)))));

  // The denominators of a few components of x, joined: x_1's alone may miss
  // a factor when A has structure.
  std::vector<std::size_t> comps{0};
  for (std::size_t c : {n - 1, n / 2, n / 3})
    if (std::find(comps.begin(), comps.end(), c) == comps.end()) comps.push_back(c);

  // The eliminations modulo the first primes, each nonsingular one lifting
  // its share of x in the same task; a prime dividing det A is passed over
  // (its image 0 kept for the cofactor); the first three all singular: most
  // likely A is, which is proven, or left to the table.
  const LiftPlan plan{&b, &comps, need / static_cast<double>(lifts)};
  Ahead ahead{lifts, std::vector<std::uint32_t>(images_ahead(planes, lifts, plan.share, hbits))};
  std::vector<Elimination> elims;
  std::vector<std::size_t> usable;
  while (usable.size() < lifts && elims.size() < lifts + 2) {
    std::vector<Elimination> more = eliminations(planes, elims.size(), lifts - usable.size(), &plan,
                                                 elims.empty() ? &ahead : nullptr);
    for (Elimination& e : more) {
      if (e.det != 0) usable.push_back(elims.size());
      elims.push_back(std::move(e));
      if (usable.empty() && elims.size() == 3) {
        if (certify_singular(entries.a.data(), planes, entries.bits, hbits, elims[2]))
          return ZInt().to_number();
        last_divisor_stats = {};
        return nullptr;
      }
    }
  }
  entries.a = {};
  // Fewer lifts than planned (too many primes dividing det A): the usable
  // ones lift again, each a larger share.
  const Solution x = usable.size() == lifts
                         ? solution_of(elims, usable, comps.size(), nbits)
                         : lifted_solution(planes, elims, usable, b, need, comps, nbits);
  for (Elimination& e : elims) e.factor = {};
  last_divisor_stats.lift_steps = static_cast<std::int32_t>(x.steps);
  const ZInt d = common_denominator(x, nbits, hbits);
  if (d.is_zero()) {  // left to the table: nothing of the route's counts
    last_divisor_stats = {};
    return nullptr;
  }
  last_divisor_stats.divisor_bits = static_cast<std::int32_t>(d.bit_length());

  // e = det A / d from images det A * d^-1 mod q until the primes' product
  // exceeds 2 |e| (|e| <= 2^hbits / d); Garner in mixed radix. The primes
  // are taken in order, those dividing d passed over; the eliminations'
  // images and those taken ahead are at hand (a prime of both gives one
  // image), the others are taken a task each.
  const std::int64_t ebits = hbits - (d.bit_length() - 1) + 1;
  std::vector<std::uint32_t> primes, images, missing;
  std::vector<std::size_t> slots;  // the places in images of missing's
  double have = 0.0;
  for (std::size_t k = 0; have <= static_cast<double>(ebits); ++k) {
    const std::uint32_t q = word_prime(k, lifting_prime_top);
    if (d.mod_word(q) == 0) continue;
    primes.push_back(q);
    if (k < elims.size()) {
      images.push_back(elims[k].det);
    } else if (k - ahead.first < ahead.det.size()) {
      images.push_back(ahead.det[k - ahead.first]);
    } else {
      images.push_back(0);
      slots.push_back(images.size() - 1);
      missing.push_back(q);
    }
    have += std::log2(static_cast<double>(q)) - 1e-9;
  }
  const std::vector<std::uint32_t> more = determinants(planes, missing);
  for (std::size_t k = 0; k < more.size(); ++k) images[slots[k]] = more[k];
  Garner garner;
  std::vector<std::uint32_t> ev;
  for (std::size_t k = 0; k < primes.size(); ++k) {
    const std::uint32_t q = primes[k];
    const std::uint32_t det_q = images[k];
    garner.add_prime(q);
    const WordField& f = garner.field(k);
    ev.push_back(garner.digit(k, f.mul(det_q, f.inv(d.mod_word(q))), ev.data()));
  }
  last_divisor_stats.primes = static_cast<std::int32_t>(ev.size());
  return (d * garner.symmetric(ev.data())).to_number();
}

}  // namespace tavrin::images

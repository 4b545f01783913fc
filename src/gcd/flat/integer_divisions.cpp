// The divisions that prove a candidate GCD over the integers: both
// operands divided by it, in machine words where the coefficients are
// small, otherwise modulo word primes until their product bounds the
// quotients; the dense divisions with a variable of the candidate's that
// has one term of its top degree taken first.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/interrupts.h"
#include "core/thread_pool.h"
#include "numbers/garner.h"
#include "numbers/zint.h"
#include "gcd/flat/flat_gcd_impl.h"
#include "gcd/flat/flat_poly_impl.h"
#include "gcd/flat/gcd_fields_impl.h"
#include "gcd/flat/prime_images_impl.h"
#include "gcd/flat/residues_impl.h"

namespace tavrin::flat {

std::int32_t bits_of(std::uint64_t x) { return static_cast<std::int32_t>(std::bit_width(x)); }

// The bit length of |x|.
std::int32_t number_bits(imptr x) {
  if (x->head == nullptr) return 0;
  return (x->size - 1) * limb_bits + bits_of(static_cast<std::uint64_t>(std::abs(x->head->value)));
}

// The bit length of the largest coefficient of a.
std::int32_t height_of(const Poly<imptr>& a) {
  const std::size_t pieces = pieces_for(a.size());
  std::vector<std::int32_t> h(pieces, 0);
  run_pieces(pieces, a.size(), [&](std::size_t t, std::size_t lo, std::size_t hi) {
    std::int32_t m = 0;
    for (std::size_t i = lo; i < hi; ++i) m = std::max(m, number_bits(a.coef[i]));
    h[t] = m;
  });
  return *std::max_element(h.begin(), h.end());
}

namespace {

// The value of x in a word I wide enough for it.
template <class I>
I small_value(imptr x) {
  I v = 0;
  for (numptr l = x->head; l != nullptr; l = l->next)
    v = v * limb_base + l->value;  // limbs carry the sign
  return v;
}

// The bits of the primes' product the division of a by g modulo primes
// expects to need: |a| and |g| |q| about |a| times the terms.
std::int32_t lanes_wanted(const Poly<imptr>& a, std::int32_t ha, const Poly<imptr>& g) {
  return ha + bits_of(std::min(a.size(), g.size())) + 4;
}

// Whether the pass made ahead is modulo the primes of batch.
bool same_primes(const LanePass& pass, const std::vector<PrimeField>& batch) {
  return std::equal(
      pass.primes.begin(), pass.primes.end(), batch.begin(), batch.end(),
      [](const PrimeField& x, const PrimeField& y) { return x.modulus() == y.modulus(); });
}

// Whether g divides a over the integers: exact divisions modulo primes
// (the first that fails shows it does not), the quotients combined until
// the product of the primes M bounds both sides of g q = a: |g| |q|
// min(terms) < M / 2 and |a| < M / 2 make the congruence an identity.
// ha: the bit length of a's largest coefficient. ahead: the passes
// lanes_ahead made (nil: none).
// The division of a by g in machine words, where the dense division
// applies (dense: dense_division's answer) and the coefficients are small:
// too_large where it does not apply or a sum would not fit 128 bits. No
// global is touched (a pool task may run it).
division_result divides_in_words(const Layout& lay, const Poly<imptr>& a, std::int32_t ha,
                                 const Poly<imptr>& g, std::int32_t hg, division_result dense,
                                 std::vector<std::uint64_t>* qkey, Values* q) {
  const auto in_words = [&](auto word) -> division_result {
    using I = decltype(word);
    Poly<I> A, G, Q;
    for (std::size_t i = 0; i < a.size(); ++i) A.push(a.key[i], small_value<I>(a.coef[i]));
    for (std::size_t i = 0; i < g.size(); ++i) G.push(g.key[i], small_value<I>(g.coef[i]));
    const division_result st = int_divides(lay, A, G, hg, &Q);
    if (st != division_result::exact) return st;
    q->value.resize(Q.size());
    q->height = 0;
    for (std::size_t i = 0; i < Q.size(); ++i) {
      const I c = Q.coef[i];
      auto m = static_cast<unsigned __int128>(c < 0 ? -c : c);
      std::vector<std::uint32_t> n;
      for (; m != 0; m >>= limb_bits) n.push_back(static_cast<std::uint32_t>(m & (limb_base - 1)));
      q->value[i] = ZInt::from_digits(std::move(n), c < 0 ? -1 : 1);
      q->height = std::max(q->height, static_cast<std::int32_t>(q->value[i].bit_length()));
    }
    *qkey = std::move(Q.key);
    return st;
  };
  if (dense != division_result::exact || hg > 62 || ha > 124) return division_result::too_large;
  // a quotient too large for 64-bit sums is tried again in 128 bits
  const division_result st = ha <= 60 ? in_words(std::int64_t{}) : division_result::too_large;
  return st == division_result::too_large ? in_words(__int128{}) : st;
}

bool divides_over_z(const Layout& lay, const Poly<imptr>& a, std::int32_t ha, const Poly<imptr>& g,
                    std::vector<std::uint64_t>* qkey, Values* q,
                    std::vector<LanePass>* ahead = nullptr) {
  const std::int32_t hg = height_of(g);
  // the divisions in words and in lanes are dense ones: tried where its box applies
  const division_result dense = dense_division(lay, a, g);
  if (dense == division_result::not_exact) return false;
  // small coefficients: one division in words
  if (const division_result st = divides_in_words(lay, a, ha, g, hg, dense, qkey, q);
      st != division_result::too_large)
    return st == division_result::exact;
  // The primes go in batches, one pass of the dense division for each, as
  // many as M is expected to need: |a| and |g| |q| about |a| times the terms.
  const std::int32_t wanted = lanes_wanted(a, ha, g);
  Garner crt;
  Residues rq;
  MPoly A, G;
  std::vector<PrimeField> batch;
  std::vector<MPoly> qs;
  bool lanes = dense == division_result::exact;
  std::size_t pass = 0;  // the passes made ahead taken
  for (std::size_t k = 0; k < 256;) {
    check_interrupt();
    const std::int32_t have =
        crt.size() == 0 ? 0 : static_cast<std::int32_t>(crt.modulus().bit_length());
    const auto want = static_cast<std::size_t>(
        std::clamp((wanted - have + 30) / 31, 1, static_cast<int>(max_lanes)));
    batch.clear();
    for (; k < 256 && batch.size() < want; ++k) {
      const PrimeField f(image_prime(k));
      if (number_residue(g.coef[0], f) != 0) batch.push_back(f);
    }
    if (batch.empty()) break;
    division_result st = division_result::too_large;
    if (lanes && ahead != nullptr && pass < ahead->size() && same_primes((*ahead)[pass], batch)) {
      LanePass& p = (*ahead)[pass++];
      p.tally.add_to_current();
      st = p.result;
      qs = std::move(p.quotients);
    } else if (lanes) {
      st = lanes_divides(batch, lay, a, g, &qs);
    }
    if (st == division_result::not_exact) return false;
    if (st == division_result::too_large) {
      // prime by prime
      lanes = false;
      qs.assign(batch.size(), MPoly());
      for (std::size_t j = 0; j < batch.size(); ++j) {
        reduce_mod(g, batch[j], &G);
        A.clear();
        for (std::size_t i = 0; i < a.size(); ++i)
          if (const elem c = number_residue(a.coef[i], batch[j]); c != 0) A.push(a.key[i], c);
        if (!mpoly_divides(batch[j], lay, A, G, &qs[j])) return false;
      }
    }
    for (std::size_t j = 0; j < batch.size(); ++j) {
      ++flat_gcd_stats.division_primes;
      crt.add_prime(batch[j].modulus());
      rq.add(qs[j], batch[j], 1);
      const auto mbits = static_cast<std::int32_t>(crt.modulus().bit_length());
      if (mbits < ha + 2) continue;
      Values vq = values_of(rq, crt);
      if (hg + vq.height + bits_of(std::min(g.size(), rq.key.size())) < mbits - 1) {
        *qkey = std::move(rq.key);
        *q = std::move(vq);
        return true;
      }
    }
  }
  return false;
}

// Whether g divides both a and b over the integers (divides_over_z, the
// quotients into *ka, *qa and *kb, *qb). For large operands the passes
// modulo primes that the dense divisions are expected to make run side by
// side first.
bool divides_both(const Layout& lay, const Poly<imptr>& a, std::int32_t ha, const Poly<imptr>& b,
                  std::int32_t hb, const Poly<imptr>& g, std::vector<std::uint64_t>* ka, Values* qa,
                  std::vector<std::uint64_t>* kb, Values* qb) {
  std::vector<std::vector<LanePass>> ahead;
  if (a.size() + b.size() >= flat_image_thread_terms && pool_pays(a.size() + b.size())) {
    const std::int32_t hg = height_of(g);
    // both in words: the two divisions side by side
    if (hg <= 62 && ha <= 124 && hb <= 124) {
      const Poly<imptr>* x[2] = {&a, &b};
      const std::int32_t hx[2] = {ha, hb};
      std::vector<std::uint64_t>* kx[2] = {ka, kb};
      Values* qx[2] = {qa, qb};
      division_result st[2];
      Tally tallies[2];
      // the threads left over sum the rows of the divisions' products
      run_tasks_helped(2, [&](std::size_t i) {
        tallies[i] = Tally();  // a task run again starts afresh
        const TallyInto tally(&tallies[i]);
        st[i] =
            divides_in_words(lay, *x[i], hx[i], g, hg, dense_division(lay, *x[i], g), kx[i], qx[i]);
      });
      for (const Tally& t : tallies) t.add_to_current();
      if (st[0] == division_result::not_exact || st[1] == division_result::not_exact) return false;
      if (st[0] == division_result::exact && st[1] == division_result::exact) return true;
    }
    // the passes divides_over_z makes: where the dense division applies and words do not
    const auto wanted = [&](const Poly<imptr>& x, std::int32_t hx) {
      const bool words = hg <= 62 && hx <= 124;
      return !words && dense_division(lay, x, g) == division_result::exact ? lanes_wanted(x, hx, g)
                                                                           : 0;
    };
    lanes_ahead(lay, {&a, &b}, g, {wanted(a, ha), wanted(b, hb)}, &ahead);
  }
  return divides_over_z(lay, a, ha, g, ka, qa, ahead.empty() ? nullptr : &ahead[0]) &&
         divides_over_z(lay, b, hb, g, kb, qb, ahead.empty() ? nullptr : &ahead[1]);
}

// The first variable in which g has one term of its top degree (-1: none).
int one_lead_variable(const Layout& lay, const Poly<imptr>& g) {
  for (int l = 0; l < lay.nvars; ++l) {
    std::int32_t top = -1;
    int at_top = 0;
    for (std::uint64_t key : g.key) {
      const std::int32_t e = lay.exponent(key, l);
      at_top = e > top ? 1 : at_top + (e == top);
      top = std::max(top, e);
    }
    if (at_top == 1) return l;
  }
  return -1;
}

// The key with the fields of variables 0 and l exchanged.
std::uint64_t swap_fields(const Layout& lay, std::uint64_t key, int l) {
  const std::uint64_t e0 = static_cast<std::uint64_t>(lay.exponent(key, 0)),
                      el = static_cast<std::uint64_t>(lay.exponent(key, l));
  return lay.without(lay.without(key, 0), l) + e0 * lay.unit(l) + el * lay.unit(0);
}

// p with variables 0 and l exchanged, in key order.
Poly<imptr> swapped(const Layout& lay, const Poly<imptr>& p, int l) {
  std::vector<std::size_t> order(p.size());
  std::vector<std::uint64_t> keys(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) {
    order[i] = i;
    keys[i] = swap_fields(lay, p.key[i], l);
  }
  std::sort(order.begin(), order.end(),
            [&](std::size_t x, std::size_t y) { return keys[x] > keys[y]; });
  Poly<imptr> r;
  for (std::size_t i : order) r.push(keys[i], p.coef[i]);
  return r;
}

// Keys with variables 0 and l exchanged back, with their values, in key order.
void swap_back(const Layout& lay, int l, std::vector<std::uint64_t>* keys,
               std::vector<ZInt>* values) {
  std::vector<std::pair<std::uint64_t, ZInt>> terms(keys->size());
  for (std::size_t i = 0; i < keys->size(); ++i)
    terms[i] = {swap_fields(lay, (*keys)[i], l), std::move((*values)[i])};
  std::sort(terms.begin(), terms.end(),
            [](const auto& x, const auto& y) { return x.first > y.first; });
  for (std::size_t i = 0; i < terms.size(); ++i) {
    (*keys)[i] = terms[i].first;
    (*values)[i] = std::move(terms[i].second);
  }
}

}  // namespace

// Whether g divides a and b (divides_both, the operand of fewer terms
// first), the quotients into *q.
bool divides_smaller_first(const Layout& lay, const Poly<imptr>& a, std::int32_t ha,
                           const Poly<imptr>& b, std::int32_t hb, const Poly<imptr>& g,
                           IntegerCofactors* q) {
  // The dense divisions need one term of g's top degree in variable 0: a
  // variable that has it is made variable 0 when 0 has not, and the
  // quotients' keys are put back.
  if (const int l = one_lead_variable(lay, g); l > 0) {
    if (!divides_smaller_first(lay, swapped(lay, a, l), ha, swapped(lay, b, l), hb,
                               swapped(lay, g, l), q))
      return false;
    swap_back(lay, l, &q->ka, &q->qa);
    swap_back(lay, l, &q->kb, &q->qb);
    return true;
  }
  const bool a_small = a.size() <= b.size();
  std::vector<std::uint64_t> ks, kl;
  Values qs, ql;
  if (!divides_both(lay, a_small ? a : b, a_small ? ha : hb, a_small ? b : a, a_small ? hb : ha, g,
                    &ks, &qs, &kl, &ql))
    return false;
  *q = {std::move(a_small ? ks : kl), std::move(a_small ? qs.value : ql.value),
        std::move(a_small ? kl : ks), std::move(a_small ? ql.value : qs.value)};
  return true;
}

}  // namespace tavrin::flat

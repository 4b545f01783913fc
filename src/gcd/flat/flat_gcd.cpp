// The flat GCD engines' entry: when they apply, the problem read into term
// arrays, the images modulo the user's prime (in an extension field when it
// is small) or modulo word primes combined over the integers, and the
// result built once as recursive lists.
#include "gcd/flat_gcd.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/globals.h"
#include "core/interrupts.h"
#include "core/no_copy.h"
#include "core/ring.h"
#include "core/thread_pool.h"
#include "core/thresholds.h"
#include "numbers/bigint.h"
#include "numbers/bigint_divide.h"
#include "numbers/bigint_wide.h"
#include "numbers/freelists.h"
#include "numbers/garner.h"
#include "numbers/integer_gcd.h"
#include "numbers/node_handles.h"
#include "numbers/stash/stash.h"
#include "numbers/word_array.h"
#include "numbers/zint.h"
#include "poly/field_relations.h"
#include "poly/poly_add.h"
#include "poly/poly_measures.h"
#include "poly/poly_repr.h"
#include "gcd/content.h"
#include "gcd/flat/flat_gcd_impl.h"
#include "gcd/flat/flat_poly_impl.h"
#include "gcd/flat/gcd_fields_impl.h"
#include "gcd/flat/prime_images_impl.h"
#include "gcd/flat/residues_impl.h"
#include "gcd/modular_gcd.h"

namespace tavrin {

flat_gcd_method flat_gcd_choice = flat_gcd_method::automatic;
bool flat_cofactor_proof = true;
bool flat_lattice_proof = true;
bool flat_lattice_check = true;
bool flat_product_check = true;
bool flat_zippel_bounds = true;
bool flat_zippel_unfold = true;
bool flat_relation_dense = true;
flat_gcd_counts flat_gcd_stats{};

namespace flat {

Values values_of(const Residues& r, const Garner& crt) {
  Values out;
  out.value.resize(r.key.size());
  const std::size_t k = crt.size();
  std::vector<std::uint32_t> res(k), digits(k);
  for (std::size_t t = 0; t < r.key.size(); ++t) {
    for (std::size_t i = 0; i < k; ++i) res[i] = r.at(t, i);
    crt.digits(res.data(), digits.data());
    out.value[t] = crt.symmetric(digits.data());
    out.height = std::max(out.height, static_cast<std::int32_t>(out.value[t].bit_length()));
  }
  return out;
}

LatestPrime latest_prime(const Residues& r, const Garner& crt) {
  LatestPrime out;
  const std::size_t k = crt.size();
  out.changed = k < 2;
  const std::uint32_t p = crt.prime(k - 1);
  const auto wide = static_cast<int>(std::bit_width(p)) - 15;
  std::vector<std::uint32_t> res(k), d(k);
  for (std::size_t t = 0; t < r.key.size() && !(out.changed && out.high); ++t) {
    for (std::size_t i = 0; i < k; ++i) res[i] = r.at(t, i);
    crt.digits(res.data(), d.data());
    const std::uint32_t top = d[k - 1];
    if (k >= 2 && !(crt.above_half(d.data(), k - 1) ? top == p - 1 : top == 0)) out.changed = true;
    const std::uint32_t size = crt.above_half(d.data(), k) ? p - 1 - top : top;
    if (static_cast<int>(std::bit_width(size)) >= wide) out.high = true;
  }
  return out;
}

// Measured at doubling sizes of dense problems in four variables: the
// threads paid from some 10,000 terms (degree 8) on a busy machine, once
// running; in a fresh process their start costs more than such a GCD.
std::size_t flat_image_pool_terms = 8000;

bool pool_pays(std::size_t terms) {
  return terms >= (pool_started() ? 1 : 2) * flat_image_pool_terms;
}

std::size_t pieces_for(std::size_t terms) {
  if (thread_count() == 1 || in_pool_task() || !pool_pays(terms)) return 1;
  return std::min(4 * static_cast<std::size_t>(thread_count()), terms);
}

void run_pieces(std::size_t pieces, std::size_t n,
                const std::function<void(std::size_t, std::size_t, std::size_t)>& chunk) {
  if (pieces <= 1) {
    chunk(0, 0, n);
    return;
  }
  run_tasks(pieces, [&](std::size_t t) { chunk(t, n * t / pieces, n * (t + 1) / pieces); });
}

namespace {

// The number of leaves of p, counting stopped past cap.
std::int64_t leaves_capped(poly p, std::int64_t cap, std::int64_t n = 0) {
  for (; p != nullptr && n <= cap; p = p->next)
    n = p->numb ? n + 1 : leaves_capped(p->pcoef, cap, n);
  return n;
}

// ---- The cofactors of the last GCD --------------------------------------------------------------

// A polynomial's terms as they stand: keys, and the words of each
// coefficient (its limbs, or its residue).
struct Fingerprint {
  std::vector<std::uint64_t> key;
  std::vector<std::int32_t> words;
  std::vector<std::uint32_t> start{0};
};

// The terms of p (at the problem's level; false when p does not fit the
// problem) into *fp.
bool fingerprint(poly p, const Problem& pr, Fingerprint* fp) {
  fp->key.clear();
  fp->words.clear();
  fp->start.assign(1, 0);
  bool fits = true;
  auto walk = [&](auto&& self, poly q, int level, std::uint64_t prefix) -> void {
    for (; q != nullptr && fits; q = q->next) {
      if (q->numb) {
        fp->key.push_back(prefix);
        if (lintmode) {
          fp->words.push_back(q->ncoef->lint);
        } else {
          for (numptr l = q->ncoef->head; l != nullptr; l = l->next) fp->words.push_back(l->value);
        }
        fp->start.push_back(static_cast<std::uint32_t>(fp->words.size()));
        return;
      }
      if (level >= pr.levels) {
        fits = false;
        return;
      }
      const int var = pr.var_of[static_cast<std::size_t>(level)];
      if (q->exp < 0 || (var < 0 && q->exp != 0) || (var >= 0 && q->exp > pr.layout.largest())) {
        fits = false;
        return;
      }
      self(self, q->pcoef, level + 1,
           var < 0 ? prefix : prefix + static_cast<std::uint64_t>(q->exp) * pr.layout.unit(var));
    }
  };
  walk(walk, p, 0, 0);
  return fits;
}

// The same from the problem's own operand as flatten read it (the same
// terms in the same order), without a second walk through its lists.
void fingerprint(const Poly<imptr>& a, Fingerprint* fp) {
  fp->key = a.key;
  fp->words.clear();
  fp->start.assign(1, 0);
  fp->start.reserve(a.size() + 1);
  std::size_t words = 0;
  for (imptr x : a.coef) words += static_cast<std::size_t>(x->size);
  fp->words.reserve(words);
  for (imptr x : a.coef) {
    for (numptr l = x->head; l != nullptr; l = l->next) fp->words.push_back(l->value);
    fp->start.push_back(static_cast<std::uint32_t>(fp->words.size()));
  }
}

void fingerprint(const Poly<std::uint32_t>& a, Fingerprint* fp) {
  fp->key = a.key;
  fp->words.assign(a.coef.begin(), a.coef.end());
  fp->start.resize(a.size() + 1);
  for (std::size_t i = 0; i <= a.size(); ++i) fp->start[i] = static_cast<std::uint32_t>(i);
}

bool same_terms(const Fingerprint& a, const Fingerprint& b) {
  return a.key == b.key && a.start == b.start && a.words == b.words;
}

// The last GCD found with its cofactors, for reduce (flat_gcd_cofactors).
struct Memo {
  bool valid = false;
  bool modular = false;
  std::int32_t modulus = 0;
  polypt pt = nullptr;
  std::int32_t polys = 0;
  Problem pr;
  Fingerprint u, v, g;
  // the cofactors' terms: residues, or signed magnitudes over the integers
  // (to be divided by the content GCD cg, not 1 only over the integers)
  std::vector<std::uint64_t> ukey, vkey;
  std::vector<std::uint32_t> ures, vres;
  std::vector<ZInt> uval, vval;
  ZInt cg;
};

Memo& memo() {
  static Memo m;
  return m;
}

// Starts a record of the problem at pt whose operands flatten read into a
// and b (the GCD and cofactors follow).
template <class C>
Memo& start_memo(const Poly<C>& a, const Poly<C>& b, const Problem& pr, polypt pt) {
  Memo& m = memo();
  m.valid = false;
  // large operands: the two side by side (each task reads its operand and writes its own record)
  if (pool_pays(a.size() + b.size())) {
    run_tasks(2, [&](std::size_t i) { i == 0 ? fingerprint(a, &m.u) : fingerprint(b, &m.v); });
  } else {
    fingerprint(a, &m.u);
    fingerprint(b, &m.v);
  }
  m.modular = modularmode;
  m.modulus = modulus;
  m.pt = pt;
  m.polys = number_polys;
  m.pr = pr;
  return m;
}

// ---- Modulo the user's prime --------------------------------------------------------------------

template <class F>
bool to_ground(const F& f, const MPoly& a, Poly<std::uint32_t>* g) {
  g->clear();
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::uint32_t r = 0;
    if (!f.to_ground(a.coef[i], &r))
      return false;  // cannot happen: GCDs and cofactors lie in the ground field
    g->push(a.key[i], r);
  }
  return true;
}

template <class F>
MPoly in_field(const F& f, const Poly<std::uint32_t>& a) {
  MPoly A;
  for (std::size_t i = 0; i < a.size(); ++i) {
    A.push(a.key[i], f.from_ground(a.coef[i]));
    if ((i & 0xFFFF) == 0xFFFF) check_interrupt();  // large operands take a while
  }
  return A;
}

// The GCD g of a and b, found in the field f (the ground field or an
// extension with more points) and proven in the ground field f0: the degree
// bounds from images in f, the exact divisions in f0, whose quotients are
// the cofactors (found true; false when the GCD is 1 and nothing was
// divided). The ground field's arithmetic is the faster one.
template <class F, class F0>
bool gcd_in_field(const F& f, const F0& f0, const Problem& pr, const Poly<std::uint32_t>& a,
                  const Poly<std::uint32_t>& b, Poly<std::uint32_t>* g, Poly<std::uint32_t>* qa,
                  Poly<std::uint32_t>* qb, bool* found) {
  const Layout& lay = pr.layout;
  const MPoly A = in_field(f, a), B = in_field(f, b);
  Rng rng(a.size() * 7919 + b.size());
  *found = false;
  std::vector<std::int32_t> bounds;
  if (!degree_bounds(f, lay, A, B, rng, &bounds)) return false;
  if (std::all_of(bounds.begin(), bounds.end(), [](std::int32_t x) { return x == 0; })) {
    g->clear();
    g->push(0, 1);
    return true;
  }
  const MPoly A0 = in_field(f0, a), B0 = in_field(f0, b);
  const bool a_small = a.size() <= b.size();
  MPoly G, G0, qs, ql;
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (field_gcd(f, lay, A, B, rng, &G, false, nullptr, nullptr, &bounds) != engine_status::done)
      continue;
    if (degrees_of(lay, G) != bounds || !to_ground(f, G, g)) continue;
    G0 = in_field(f0, *g);
    if (mpoly_divides(f0, lay, a_small ? A0 : B0, G0, &qs) &&
        mpoly_divides(f0, lay, a_small ? B0 : A0, G0, &ql)) {
      *found = to_ground(f0, a_small ? qs : ql, qa) && to_ground(f0, a_small ? ql : qs, qb);
      return true;
    }
  }
  return false;
}

bool modular_gcd(poly u, poly v, const Problem& pr, polypt pt, bool cofactors, poly* r) {
  Poly<std::uint32_t> a, b, g, qa, qb;
  flatten(u, pr, &a);
  flatten(v, pr, &b);
  const auto p = static_cast<std::uint32_t>(modulus);
  constexpr std::uint64_t wanted_points = 65536;
  bool ok = false, found = false;
  if (finf) {
    // GF(2^8) in GF(2^16); GF(2^16) itself
    const LogField ground(log_tables_for(p, 0));
    const auto t = log_tables_for(p, wanted_points);
    if (t->q > p) ++flat_gcd_stats.extension;
    ok = gcd_in_field(LogField(t), ground, pr, a, b, &g, &qa, &qb, &found);
  } else if (auto t = p < wanted_points / 2 ? log_tables_for(p, wanted_points) : nullptr) {
    ++flat_gcd_stats.extension;
    ok = gcd_in_field(LogField(t), PrimeField(p), pr, a, b, &g, &qa, &qb, &found);
  } else {
    ok = gcd_in_field(PrimeField(p), PrimeField(p), pr, a, b, &g, &qa, &qb, &found);
  }
  if (!ok) return false;
  free_poly(r);
  *r = rebuild(g.key, pr, [&g](std::size_t k) { return word_leaf(g.coef[k]); });
  if (cofactors && found && !(*r)->numb) {
    Memo& m = start_memo(a, b, pr, pt);
    if (!fingerprint(*r, pr, &m.g)) return true;
    m.ukey = std::move(qa.key);
    m.ures = std::move(qa.coef);
    m.vkey = std::move(qb.key);
    m.vres = std::move(qb.coef);
    m.valid = true;
  }
  return true;
}

// ---- Over a field relation's extension ----------------------------------------------------------

// The GCD over GF(p)[t]/(f), computed in a field of log tables that holds
// it (the coefficients' codes mapped in and out); false when f is not
// irreducible or its field is too large for tables. In one variable (unless
// flat_relation_dense is off) on dense vectors by the half-GCD instead.
bool relation_gcd(poly u, poly v, const Problem& pr, const std::vector<std::uint32_t>& f, poly* r) {
  if (pr.layout.nvars == 1 && flat_relation_dense) return relation_onevar_gcd(u, v, pr, f, r);
  const auto t = relation_tables(pr.code_base, f, 65536);
  if (t == nullptr) return false;
  ++flat_gcd_stats.relation;
  Poly<std::uint32_t> a, b, g, qa, qb;
  flatten(u, pr, &a);
  flatten(v, pr, &b);
  const LogField k(t);
  bool found = false;
  if (!gcd_in_field(k, k, pr, a, b, &g, &qa, &qb, &found)) return false;
  free_poly(r);
  *r = rebuild(g.key, pr, [&](std::size_t i) { return code_leaf(g.coef[i], pr); });
  return true;
}

// ---- Over the integers --------------------------------------------------------------------------

// The GCD of the integer contents of u and v.
void content_gcd(poly u, poly v, imptr c) { find_common_content(u, v, c); }

// Whether Brown's method makes the images of a and b, for the first
// prime's images A and B and the degree bounds dg of their GCD: its
// univariate problems as the lattice of the proof by cofactors cuts them
// go into the plan, and field_gcd's choice follows the same count.
bool brown_chosen(const Layout& lay, const MPoly& A, const MPoly& B,
                  const std::vector<std::int32_t>& dg, ZippelPlan* plan) {
  const std::vector<std::int32_t> da = degrees_of(lay, A), db = degrees_of(lay, B);
  plan->brown_points = brown_problems(lay, A, B, da, db, dg);
  if (flat_gcd_choice != flat_gcd_method::automatic)
    return flat_gcd_choice == flat_gcd_method::dense;
  return dense_preferred(lay, A.size(), B.size(), da, db, plan->brown_points);
}

// The proof by cofactors. Modulo each prime p Brown's method gives G, Abar
// and Bbar with G Abar = A and G Bbar = B exactly (G monic), whatever the
// luck of p; H = gamma G, Abar and Bbar combined over the primes then
// satisfy H Abar = gamma a and H Bbar = gamma b modulo their product M.
// Once |H| |Abar| min(terms) and |gamma a| (and the same for b) are below
// M / 2, the congruences are identities over the integers, and pp(H)
// divides a and b (Gauss's lemma).
bool cofactors_prove(const Values& vh, std::size_t h_terms, const Values& va, std::size_t a_terms,
                     const Values& vb, std::size_t b_terms, std::int32_t h_gamma_a,
                     std::int32_t h_gamma_b, std::int32_t mbits) {
  return vh.height + va.height + bits_of(std::min(h_terms, a_terms)) < mbits - 1 &&
         vh.height + vb.height + bits_of(std::min(h_terms, b_terms)) < mbits - 1 &&
         h_gamma_a < mbits - 1 && h_gamma_b < mbits - 1;
}

// Whether the cofactor proof holds: by M alone (cofactors_prove), or with
// transform primes for the rest of its bound. Those take H, Abar and Bbar
// well inside M's range only (a candidate wrong modulo M shows values near
// its edge), and check H Abar = gamma a, H Bbar = gamma b modulo as many
// transform primes as the bound needs beyond M (each adds 29 bits or
// more). The identities hold modulo M already (each image prime's
// cofactors are exact), so they then hold modulo M times those primes.
bool cofactors_proven(const Layout& lay, const std::vector<std::uint64_t>& kh, const Values& vh,
                      const std::vector<std::uint64_t>& ka, const Values& va,
                      const std::vector<std::uint64_t>& kb, const Values& vb, const Poly<imptr>& a,
                      const Poly<imptr>& b, imptr gamma, std::int32_t h_gamma_a,
                      std::int32_t h_gamma_b, std::int32_t mbits) {
  if (cofactors_prove(vh, kh.size(), va, ka.size(), vb, kb.size(), h_gamma_a, h_gamma_b, mbits))
    return true;
  if (!flat_product_check || vh.height >= mbits - 16 || va.height >= mbits - 16 ||
      vb.height >= mbits - 16)
    return false;
  const std::int32_t need =
      std::max({vh.height + va.height + bits_of(std::min(kh.size(), ka.size())),
                vh.height + vb.height + bits_of(std::min(kh.size(), kb.size())), h_gamma_a,
                h_gamma_b}) +
      2 - mbits;
  const auto primes = static_cast<std::size_t>((std::max(need, 0) + 28) / 29);
  if (primes > product_check_primes()) return false;
  if (!products_agree(lay, {&kh, &vh.value}, {{&ka, &va.value}, {&kb, &vb.value}}, {&a, &b},
                      ZInt::from_number(gamma), primes))
    return false;
  flat_gcd_stats.product_primes += static_cast<long>(primes);
  return true;
}

// x c / d for each value x (exact: false when a division leaves a remainder).
bool times_over(std::vector<ZInt>& xs, const ZInt& c, const ZInt& d) {
  if (c.is_one() && d.is_one()) return true;
  for (ZInt& x : xs)
    if (!ZInt::divides(x * c, d, &x)) return false;
  return true;
}

// The candidate's terms gk have the degrees *bounds. A bound that a point
// made too large is tried again, the first three times (*tries counts
// them), by degree_bounds at new points of the images fa and fb modulo f.
bool meets_bounds(const PrimeField& f, const Layout& lay, const MPoly& fa, const MPoly& fb,
                  const MPoly& gk, Rng& rng, int* tries, std::vector<std::int32_t>* bounds) {
  if (degrees_of(lay, gk) == *bounds) return true;
  if (++*tries <= 3) {
    std::vector<std::int32_t> again;
    if (degree_bounds(f, lay, fa, fb, rng, &again))
      for (std::size_t i = 0; i < bounds->size(); ++i)
        (*bounds)[i] = std::min((*bounds)[i], again[i]);
  }
  return degrees_of(lay, gk) == *bounds;
}

// *r := the constant GCD cg.
bool constant_gcd(imptr cg, poly* r) {
  imptr c = nullptr;
  newimag(&c);
  num_assign(cg, c);
  free_poly(r);
  *r = nodes::new_leaf(c);
  return true;
}

// *r := g times the content cg, leading with a positive coefficient.
bool integer_answer(poly g, imptr cg, poly* r) {
  if (!is_longint(cg, 1)) num_poly_mult(g, cg);
  if (neg_leading_term(g)) poly_inplace(g);
  free_poly(r);
  *r = g;
  return true;
}

// Records the cofactors of the GCD g = h / ch of a and b (negated when h's
// leading term was flipped; the first times cg when it is that of a / cg,
// `a_part`, the second likewise) for the driver's reduction.
void remember_cofactors(const Poly<imptr>& a, const Poly<imptr>& b, const Problem& pr, polypt pt,
                        poly g, imptr cg, IntegerCofactors q, bool flipped, bool a_part,
                        bool b_part) {
  Memo& mo = start_memo(a, b, pr, pt);
  if (!fingerprint(g, pr, &mo.g)) return;
  const ZInt c = ZInt::from_number(cg);
  if (a_part)
    for (ZInt& y : q.qa) y *= c;
  if (b_part)
    for (ZInt& y : q.qb) y *= c;
  mo.ukey = std::move(q.ka);
  mo.vkey = std::move(q.kb);
  mo.uval = std::move(q.qa);
  mo.vval = std::move(q.qb);
  if (flipped) {
    for (ZInt& x : mo.uval) x = -x;
    for (ZInt& x : mo.vval) x = -x;
  }
  mo.cg = ZInt::from_number(cg).abs();
  mo.valid = true;
}

// u and v flattened into a and b, side by side when the pool pays.
// Operands four times as large as those whose images run side by side
// start the pool's threads first, which come up (their heaps mapped) while
// the operands are read and their contents taken; below, with a content
// divided out, the images may be too few to repay the mapping.
void flatten_both(poly u, poly v, const Problem& pr, Poly<imptr>* a, Poly<imptr>* b) {
  const std::size_t terms = pr.terms[0] + pr.terms[1];
  if (terms >= 4 * std::max(flat_image_thread_terms, flat_image_pool_terms)) start_pool();
  const poly in[2] = {u, v};
  Poly<imptr>* out[2] = {a, b};
  for (std::size_t i = 0; i < 2; ++i) {
    out[i]->clear();
    out[i]->key.reserve(pr.terms[i]);
    out[i]->coef.reserve(pr.terms[i]);
  }
  if (thread_count() == 1 || in_pool_task() || !pool_pays(terms)) {
    flatten(u, pr, a);
    flatten(v, pr, b);
    return;
  }
  // The records of each operand's top level, in runs of consecutive
  // records (at most twice the threads an operand), flattened by tasks of
  // their own (they only read the records) and joined in order.
  struct Run {
    std::size_t operand;
    std::vector<poly> records;
  };
  std::vector<Run> runs;
  const auto most = 2 * static_cast<std::size_t>(thread_count());
  for (std::size_t i = 0; i < 2; ++i) {
    std::vector<poly> top;
    for (poly p = in[i]; p != nullptr; p = p->numb ? nullptr : p->next) top.push_back(p);
    const std::size_t count = std::min(top.size(), most);
    for (std::size_t r = 0; r < count; ++r)
      runs.push_back(
          {i, std::vector<poly>(
                  top.begin() + static_cast<std::ptrdiff_t>(top.size() * r / count),
                  top.begin() + static_cast<std::ptrdiff_t>(top.size() * (r + 1) / count))});
  }
  std::vector<Poly<imptr>> parts(runs.size());
  run_tasks(runs.size(), [&](std::size_t k) {
    parts[k].clear();  // a task run again starts afresh
    for (poly record : runs[k].records) flatten_top_term(record, pr, &parts[k]);
  });
  for (std::size_t k = 0; k < parts.size(); ++k) {
    Poly<imptr>& to = *out[runs[k].operand];
    to.key.insert(to.key.end(), parts[k].key.begin(), parts[k].key.end());
    to.coef.insert(to.coef.end(), parts[k].coef.begin(), parts[k].coef.end());
  }
}

// x modulo 2^128, in two's complement.
unsigned __int128 low_bits(imptr x) {
  unsigned __int128 v = 0;
  for (numptr l = x->head; l != nullptr; l = l->next)
    v = v * limb_base + static_cast<unsigned __int128>(static_cast<__int128>(l->value));
  return v;
}

// Whether numbers are c times a quotient in words (that of ExactDivisor):
// the quotient from the number's low words, checked by q c = |x|. Reads
// the number's limbs only, and writes scratch of its own: a pool task may
// use one.
class WordDivisor {
 public:
  WordDivisor(imptr c, const ExactDivisor& e) : e_(e) {
    c_.resize(static_cast<std::size_t>(kit::words_for_digits(c->size)) + 1);
    c_.resize(static_cast<std::size_t>(kit::words_of_limbs(c_.data(), c->head, c->size)));
  }
  // Whether x (not 0) is c times a quotient in words. False may also mean
  // a larger quotient.
  bool divides(imptr x) {
    if (!e_.in_words(number_bits(x))) return false;
    const std::int64_t s = e_.word_quotient(x);
    const std::uint64_t q =
        s < 0 ? 0 - static_cast<std::uint64_t>(s) : static_cast<std::uint64_t>(s);
    x_.resize(static_cast<std::size_t>(kit::words_for_digits(x->size)) + 2);
    const std::size_t nx =
        static_cast<std::size_t>(kit::words_of_limbs(x_.data(), x->head, x->size));
    const std::size_t nc = c_.size();
    if (nx < nc || nx > nc + 1) return false;
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i <= nc; ++i) {
      const unsigned __int128 t = static_cast<unsigned __int128>(i < nc ? c_[i] : 0) * q + carry;
      if (static_cast<std::uint64_t>(t) != (i < nx ? x_[i] : 0)) return false;
      carry = static_cast<std::uint64_t>(t >> 64);
    }
    return carry == 0;
  }

 private:
  const ExactDivisor& e_;
  std::vector<kit::word> c_, x_;
};

// The coefficients each operand's content is first taken of.
constexpr std::size_t content_samples = 32;

}  // namespace

bool sampled_content(const Poly<imptr>& a, const Poly<imptr>& b, imptr c) {
  const std::size_t terms = a.size() + b.size();
  if (thread_count() == 1 || !pool_pays(terms)) return false;
  nodes::ScratchNumber g;
  binary_gcd(a.coef[0], b.coef[0], g.get());
  for (const Poly<imptr>* x : {&a, &b})
    for (std::size_t k = 1; k < content_samples && !is_longint(g.get(), 1); ++k)
      binary_gcd(g.get(), x->coef[x->size() * k / content_samples], g.get());
  if (!is_longint(g.get(), 1)) {
    const std::size_t pieces = pieces_for(terms);
    std::vector<char> ok(pieces, 0);
    const std::size_t na = a.size();
    const ExactDivisor e(g.get());
    run_pieces(pieces, terms, [&](std::size_t t, std::size_t lo, std::size_t hi) {
      WordDivisor d(g.get(), e);
      bool all = true;
      for (std::size_t i = lo; all && i < hi; ++i)
        all = d.divides(i < na ? a.coef[i] : b.coef[i - na]);
      ok[t] = static_cast<char>(all);
    });
    if (std::find(ok.begin(), ok.end(), 0) != ok.end()) return false;
  }
  num_assign(g.get(), c);
  return true;
}

namespace {

// The operands of a GCD over the integers, flattened, and their common
// content cg. A content other than 1 is divided out of each operand whose
// quotients are found in words: the images, the candidate and the proof
// then work on coefficients shorter by its bits. (The GCD's primitive part
// is that of any operands the content is divided out of.)
struct Operands : NoCopy {
  Poly<imptr> u, v;  // the operands whole
  nodes::ScratchNumber cg;
  Poly<imptr> pu, pv;  // u / cg and v / cg, their numbers owned here
  bool u_part = false, v_part = false;
  const Poly<imptr>& a() const { return u_part ? pu : u; }
  const Poly<imptr>& b() const { return v_part ? pv : v; }
  ~Operands() {
    for (Poly<imptr>* p : {&pu, &pv})
      for (imptr& x : p->coef) nodes::free_scratch_number(&x);
  }
};

// pu := u / c and pv := v / c for the operands marked, c dividing every
// coefficient with a quotient in words of `limbs` limbs at most. The
// quotients of both are found in words first, in chunks on the pool for
// large operands (each task reads its coefficients and writes its own
// words), and made numbers here. The tasks also make resident the room
// those numbers will take (their headers' arena room and their limbs') and
// the room of pu's and pv's keys and coefficients, a piece each in turn,
// so that making them here takes no page faults.
void divide_parts(const ExactDivisor& c, std::size_t limbs, Operands* ops) {
  const Poly<imptr>* in[2] = {ops->u_part ? &ops->u : nullptr, ops->v_part ? &ops->v : nullptr};
  Poly<imptr>* out[2] = {&ops->pu, &ops->pv};
  const std::size_t nu = in[0] != nullptr ? in[0]->size() : 0;
  const std::size_t n = nu + (in[1] != nullptr ? in[1]->size() : 0);
  const std::unique_ptr<std::int64_t[]> q(new std::int64_t[n]);  // written by the tasks
  for (std::size_t s = 0; s < 2; ++s) {
    if (in[s] == nullptr) continue;
    out[s]->key.reserve(in[s]->size());
    out[s]->coef.reserve(in[s]->size());
  }
  const std::size_t pieces = pieces_for(n);
  std::vector<ArenaPiece> room;
  if (pieces > 1) {
    room = arena_room_pieces(n * sizeof(number));
    const std::vector<ArenaPiece> limb_room = limb_room_pieces(n * limbs * sizeof(numnode));
    room.insert(room.end(), limb_room.begin(), limb_room.end());
    for (std::size_t s = 0; s < 2; ++s) {
      if (in[s] == nullptr) continue;
      room.push_back({reinterpret_cast<unsigned char*>(out[s]->key.data()),
                      in[s]->size() * sizeof(std::uint64_t)});
      room.push_back(
          {reinterpret_cast<unsigned char*>(out[s]->coef.data()), in[s]->size() * sizeof(imptr)});
    }
  }
  run_pieces(pieces, n, [&](std::size_t t, std::size_t lo, std::size_t hi) {
    for (std::size_t k = t; k < room.size(); k += pieces) populate_arena_piece(room[k]);
    for (std::size_t i = lo; i < hi; ++i)
      q[i] = c.word_quotient(i < nu ? in[0]->coef[i] : in[1]->coef[i - nu]);
  });
  for (std::size_t s = 0, at = 0; s < 2; ++s) {
    if (in[s] == nullptr) continue;
    out[s]->key = in[s]->key;
    for (std::size_t i = 0; i < in[s]->size(); ++i)
      out[s]->coef.push_back(new_word_number(q[at++]));
  }
}

void read_operands(poly u, poly v, const Problem& pr, Operands* ops) {
  flatten_both(u, v, pr, &ops->u, &ops->v);
  if (!sampled_content(ops->u, ops->v, ops->cg.get())) content_gcd(u, v, ops->cg.get());
  if (is_longint(ops->cg.get(), 1)) return;
  const ExactDivisor c(ops->cg.get());
  const std::int32_t hu = height_of(ops->u), hv = height_of(ops->v);
  ops->u_part = c.in_words(hu);
  ops->v_part = c.in_words(hv);
  if (!ops->u_part && !ops->v_part) return;
  // a quotient's bits, and so its limbs: at most three for a word
  const std::int32_t bits =
      std::max(ops->u_part ? hu : 0, ops->v_part ? hv : 0) - number_bits(ops->cg.get()) + 1;
  divide_parts(c, static_cast<std::size_t>(std::clamp((bits + limb_bits - 1) / limb_bits, 1, 3)),
               ops);
}

// The candidate of the values vh on the terms `keys`, made primitive: *ch
// its content, *g its terms (H's numbers) and *gk their keys; a constant
// is left as it is.
poly primitive_candidate(const std::vector<std::uint64_t>& keys, const Values& vh,
                         const Problem& pr, imptr ch, Poly<imptr>* g, MPoly* gk) {
  nodes::OwnedPoly h;
  h.p =
      rebuild(keys, pr, [&vh](std::size_t t) { return nodes::new_leaf(vh.value[t].to_number()); });
  if (h.p->numb) return h.release();
  find_gcdcoefs(h.p, ch);
  if (!is_longint(ch, 1)) num_poly_quot(h.p, ch, 0);
  flatten(h.p, pr, g);
  for (std::uint64_t key : g->key) gk->push(key, 1);
  return h.release();
}

// The images a candidate of gamma's bits h_gamma over operands of heights
// ha and hb is expected to need beyond the `have` taken: it is tried once
// its values lie well inside M's range, and a GCD's are rarely above gamma
// times the smaller operand's. Brown's images with cofactors are proven
// only once M passes gamma a and gamma b: they are not counted (512).
std::size_t images_expected(int cofactors, std::int32_t h_gamma, std::int32_t ha, std::int32_t hb,
                            std::size_t have) {
  if (cofactors == 1) return 512;
  const auto primes = static_cast<std::size_t>(h_gamma + std::min(ha, hb) + 16 + 30) / 31;
  return primes > have ? primes - have : 1;
}

bool integer_gcd(poly u, poly v, const Problem& pr, polypt pt, bool cofactors_wanted, poly* r) {
  Operands ops;
  read_operands(u, v, pr, &ops);
  const Poly<imptr>&a = ops.a(), &b = ops.b();
  const Layout& lay = pr.layout;
  nodes::ScratchNumber gamma;
  imptr cg = ops.cg.get();
  binary_gcd(a.coef[0], b.coef[0], gamma.get());
  auto answer = [&](poly g) { return integer_answer(g, cg, r); };
  auto constant_answer = [&]() { return constant_gcd(cg, r); };
  // The cofactors a / g, b / g of g = h / ch, recorded for the driver's reduction.
  auto remember = [&](IntegerCofactors q, bool flipped) {
    remember_cofactors(ops.u, ops.v, pr, pt, *r, cg, std::move(q), flipped, ops.u_part, ops.v_part);
  };
  const std::int32_t ha = height_of(a), hb = height_of(b), h_gamma = number_bits(gamma.get());
  const std::int32_t h_gamma_a = h_gamma + ha, h_gamma_b = h_gamma + hb;
  Rng rng(a.size() * 7919 + b.size());
  std::vector<std::int32_t> bounds;
  Garner crt;
  Residues rh, ra, rb;
  std::uint64_t lm = 0;
  ZippelPlan plan;
  MPoly A, B, G, Abar, Bbar;
  int bound_tries = 0;
  int cofactors = -1;  // Brown's images with their cofactors: unknown until the first prime
  const auto expected = [&] { return images_expected(cofactors, h_gamma, ha, hb, crt.size()); };
  // The image fg (cofactors fabar, fbbar) modulo f of the operands' images
  // fa, fb, taken in the primes' order: the combination grows by it and is
  // tried as the answer; true when it is.
  const auto take_image = [&](const PrimeField& f, const MPoly& fa, const MPoly& fb,
                              const MPoly& fg, const MPoly& fabar, const MPoly& fbbar) -> bool {
    if (crt.size() != 0 && fg.key[0] > lm) {
      ++flat_gcd_stats.unlucky;
      return false;
    }
    if (crt.size() == 0 || fg.key[0] < lm) {
      if (crt.size() != 0) ++flat_gcd_stats.unlucky;
      crt.clear();
      rh.clear();
      ra.clear();
      rb.clear();
      lm = fg.key[0];
    }
    crt.add_prime(f.modulus());
    rh.add(fg, f, number_residue(gamma.get(), f));
    if (cofactors == 1) {
      ra.add(fabar, f, 1);
      rb.add(fbbar, f, 1);
    }
    const auto mbits = static_cast<std::int32_t>(crt.modulus().bit_length());
    // the cofactor proof cannot hold before M passes gamma a and gamma b, unless transform
    // primes add to M (and take candidates well inside M's range only)
    const bool short_of_gamma = mbits < std::max(h_gamma_a, h_gamma_b) + 2;
    if (cofactors == 1 && short_of_gamma && !flat_product_check) return false;
    // Without cofactors a candidate is tried when its coefficients are well
    // inside the range, or the latest prime changed none of them.
    const LatestPrime latest = cofactors == 1 ? LatestPrime() : latest_prime(rh, crt);
    if (latest.changed && latest.high) return false;
    const Values vh = values_of(rh, crt);
    Values va, vb;
    if (cofactors == 1) {
      if (short_of_gamma && vh.height >= mbits - 16) return false;
      va = values_of(ra, crt);
      vb = values_of(rb, crt);
      if (!cofactors_proven(lay, rh.key, vh, ra.key, va, rb.key, vb, a, b, gamma.get(), h_gamma_a,
                            h_gamma_b, mbits))
        return false;
    } else if (latest.changed && vh.height >= mbits - 16) {
      return false;
    }
    nodes::OwnedPoly h;
    nodes::ScratchNumber ch;
    Poly<imptr> g;
    MPoly gk;
    h.p = primitive_candidate(rh.key, vh, pr, ch.get(), &g, &gk);
    if (h.p->numb) return constant_answer();
    if (!meets_bounds(f, lay, fa, fb, gk, rng, &bound_tries, &bounds)) return false;
    if (cofactors == 1) {
      // a / g = Abar ch / gamma, and the same for b
      ++flat_gcd_stats.cofactor_proofs;
      const bool flipped = neg_leading_term(h.p);  // not expected: H leads with gamma > 0
      answer(h.release());
      const ZInt zc = ZInt::from_number(ch.get()), zg = ZInt::from_number(gamma.get());
      if (cofactors_wanted && times_over(va.value, zc, zg) && times_over(vb.value, zc, zg))
        remember({ra.key, std::move(va.value), rb.key, std::move(vb.value)}, flipped);
      return true;
    }
    IntegerCofactors q;
    if (!divides_smaller_first(lay, a, ha, b, hb, g, &q)) return false;
    const bool flipped = neg_leading_term(h.p);  // not expected: H leads with gamma > 0
    answer(h.release());
    if (cofactors_wanted) remember(std::move(q), flipped);
    return true;
  };
  // The images made side by side, taken in order (true: one gave the answer).
  const auto take_images = [&](std::vector<PrimeImage>& images, std::size_t* k) {
    *k += images.size();
    for (PrimeImage& im : images) {
      im.tally.add_to_globals();
      if (!im.reduced) continue;
      ++flat_gcd_stats.primes;
      plan = std::move(im.plan);
      if (im.found && take_image(PrimeField(im.prime), im.A, im.B, im.G, im.Abar, im.Bbar))
        return true;
    }
    return false;
  };
  // Large problems, once the first image has fixed the bounds, the method
  // and the plan: the images of as many primes as there are threads side
  // by side, each with points of its own prime's seed, taken in order.
  const bool side_by_side = a.size() + b.size() >= flat_image_thread_terms;
  for (std::size_t k = 0; k < 512;) {
    check_interrupt();
    if (side_by_side && !bounds.empty() && cofactors >= 0 && crt.size() != 0) {
      std::vector<PrimeImage> images =
          prime_images(a, b, lay, plan, bounds, cofactors, k, expected());
      if (take_images(images, &k)) return true;
      continue;
    }
    const PrimeField f(image_prime(k++));
    if (!reduce_mod(a, f, &A) || !reduce_mod(b, f, &B)) continue;  // a prime that lowers a degree
    if (bounds.empty()) {
      if (!degree_bounds(f, lay, A, B, rng, &bounds)) {
        bounds.clear();
        continue;
      }
      if (std::all_of(bounds.begin(), bounds.end(), [](std::int32_t x) { return x == 0; }))
        return constant_answer();
    }
    // a single term is field_gcd's to answer (Brown's method is not used on it)
    if (cofactors < 0 && !(flat_cofactor_proof && a.size() > 1 && b.size() > 1 &&
                           brown_chosen(lay, A, B, bounds, &plan)))
      cofactors = 0;
    ++flat_gcd_stats.primes;
    PrimesAhead ahead;  // the next primes' images, made beside this one
    if (first_image(a, b, lay, f, A, B, rng, &plan, bounds, &cofactors, k, expected(), &G, &Abar,
                    &Bbar, &ahead) &&
        take_image(f, A, B, G, Abar, Bbar))
      return true;
    if (crt.size() != 0 && bounds == ahead.bounds && take_images(ahead.images, &k)) return true;
  }
  return false;
}

}  // namespace

ExactDivisor::ExactDivisor(imptr c) : c_(c), bits_(number_bits(c)) {
  const unsigned __int128 low = low_bits(c);
  while (shift_ < 64 && ((low >> shift_) & 1) == 0) ++shift_;
  const auto odd = static_cast<std::uint64_t>(low >> shift_);
  inverse_ = odd;  // right to 3 bits; each step doubles them
  for (int i = 0; i < 5; ++i) inverse_ *= 2 - odd * inverse_;
}

imptr ExactDivisor::quotient(imptr a) const {
  if (in_words(number_bits(a))) return new_word_number(word_quotient(a));
  nodes::ScratchNumber q, rem;
  divide(a, c_, q.get(), rem.get());
  return q.release();
}

std::int64_t ExactDivisor::word_quotient(imptr a) const {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(low_bits(a) >> shift_) * inverse_);
}

}  // namespace flat

namespace {

// Whether some level has a relation modded out. pseudo_polynames alone does not say: a matrix
// method that suspends the relations leaves it on its relation-free copies of the levels.
bool relation_in_force() {
  if (pseudo_polynames == nullptr) return false;
  for (polypt q = polynames; q != nullptr; q = q->next)
    if (q->p != nullptr) return true;
  return false;
}

}  // namespace

bool flat_gcd(poly u, poly v, poly* r, polypt pt, bool cofactors) {
  const Ring ring = Ring::current();
  if (!modular_methods_enabled) return false;
  if (ring.flote || (ring.lint && !(ring.modular && mod_is_prime))) return false;
  if (pt == nullptr || u->numb || v->numb) return false;
  // the relations that are taken: a field on the bottom level (its polynomials the
  // coefficients), or in one variable a tower of two fields on the two bottom levels
  std::vector<std::uint32_t> f, g;
  if ((relation_in_force() || ring.field_depth != 0) && !bottom_field_relation(ring, &f) &&
      !(flat_relation_dense && tower_field_relations(ring, &f, &g)))
    return false;
  if (flat::leaves_capped(u, flat_gcd_terms) + flat::leaves_capped(v, flat_gcd_terms) <
      flat_gcd_terms)
    return false;
  flat::Problem pr;
  const int upper = f.empty() ? 0 : static_cast<int>(g.size() / f.size());
  if (!flat::read_problem(u, v, pt, &pr, static_cast<int>(f.size()),
                          static_cast<std::uint32_t>(ring.modulus), upper) ||
      pr.layout.nvars < (f.empty() ? 2 : 1) || (upper > 0 && pr.layout.nvars != 1))
    return false;
  ++flat_gcd_stats.calls;
  const bool done = upper > 0      ? flat::tower_onevar_gcd(u, v, pr, f, g, r)
                    : !f.empty()   ? flat::relation_gcd(u, v, pr, f, r)
                    : ring.modular ? flat::modular_gcd(u, v, pr, pt, cofactors, r)
                                   : flat::integer_gcd(u, v, pr, pt, cofactors, r);
  if (!done) ++flat_gcd_stats.declined;
  return done;
}

bool flat_gcd_cofactors(poly n, poly m, poly com, poly* qn, poly* qm) {
  flat::Memo& mo = flat::memo();
  if (!mo.valid) return false;
  mo.valid = false;  // used once
  if (mo.modular != modularmode || (modularmode && mo.modulus != modulus) ||
      lintmode != modularmode || flotemode || mo.polys != number_polys || relation_in_force() ||
      field_depth != 0)
    return false;
  // the record's problem may lie some pad levels below n's (the driver descends through them)
  int pads = 0;
  bool found = false;
  for (polypt l = polynames; l != nullptr; l = l->next, ++pads)
    if (l == mo.pt) {
      found = true;
      break;
    }
  if (!found) return false;
  poly a = n, b = m, g = com;
  for (int k = 0; k < pads; ++k) {
    for (poly* x : {&a, &b, &g}) {
      if ((*x)->numb || (*x)->exp != 0 || (*x)->next != nullptr) return false;
      *x = (*x)->pcoef;
    }
  }
  flat::Fingerprint fa, fb, fg;
  if (!flat::fingerprint(a, mo.pr, &fa) || !flat::same_terms(fa, mo.u) ||
      !flat::fingerprint(b, mo.pr, &fb) || !flat::same_terms(fb, mo.v) ||
      !flat::fingerprint(g, mo.pr, &fg) || !flat::same_terms(fg, mo.g))
    return false;
  nodes::OwnedPoly x, y;
  if (modularmode) {
    x.p =
        flat::rebuild(mo.ukey, mo.pr, [&mo](std::size_t k) { return flat::word_leaf(mo.ures[k]); });
    y.p =
        flat::rebuild(mo.vkey, mo.pr, [&mo](std::size_t k) { return flat::word_leaf(mo.vres[k]); });
  } else {
    x.p = flat::rebuild(mo.ukey, mo.pr,
                        [&mo](std::size_t k) { return nodes::new_leaf(mo.uval[k].to_number()); });
    y.p = flat::rebuild(mo.vkey, mo.pr,
                        [&mo](std::size_t k) { return nodes::new_leaf(mo.vval[k].to_number()); });
    if (!mo.cg.is_one()) {
      nodes::ScratchNumber c;
      imptr cg = mo.cg.to_number();
      num_assign(cg, c.get());
      free_imag(&cg);
      num_poly_quot(x.p, c.get(), 0);
      num_poly_quot(y.p, c.get(), 0);
    }
  }
  if (pads > 0) {
    if (!x.p->numb) add_pad(&x.p, pads);
    if (!y.p->numb) add_pad(&y.p, pads);
  }
  free_poly(qn);
  *qn = x.release();
  free_poly(qm);
  *qm = y.release();
  return true;
}

}  // namespace tavrin

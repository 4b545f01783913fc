// The integer interpolation driver: determinants of integer polynomial
// matrices from their images modulo word primes, joined coefficient by
// coefficient by Garner's incremental Chinese remaindering in the symmetric
// range, until one more prime (the third or a later one) leaves every
// coefficient unchanged.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <vector>

#include "core/errors.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/mode_guard.h"
#include "core/thresholds.h"
#include "numbers/bigint.h"
#include "numbers/freelists.h"
#include "numbers/garner.h"
#include "numbers/node_handles.h"
#include "numbers/primes.h"
#include "numbers/word_mod.h"
#include "poly/poly_repr.h"
#include "quoly/quoly_mult.h"
#include "quoly/quoly_quot.h"
#include "toplevel/start_tables.h"
#include "matrix/image_tasks.h"
#include "det/lagrange.h"
#include "det/lagrange_impl.h"
#include "det/lagrange_ring.h"
#include "det/method_services.h"

namespace tavrin {

namespace lagrange {

// Stores the determinant in q. With found false, q is reset to the constant 1 and false is
// returned. Otherwise the terms of det are read from the last to the first and written as one
// polynomial, fct is divided out of q, and true is returned.
bool z_answer(quolyptr q, bool found, const ZResult& det, std::int32_t nv, poly fct) {
  if (!found) {
    free_quoly(q);
    quoly_set(1, q);
    return false;
  }
  // The terms from the top down: in the order the polynomial takes them.
  const auto w = static_cast<std::size_t>(nv);
  // exps holds w exponents per term, one block per coefficient in out, both reserved to the full
  // term count.
  std::vector<std::int32_t> exps;
  exps.reserve(det.size() * w);
  std::vector<imptr> out;
  out.reserve(det.size());
  // The form t-- > 0 visits det.size() - 1 down to 0 and stops after 0 without wrapping the
  // unsigned index.
  for (std::size_t t = det.size(); t-- > 0;) {
    exps.insert(exps.end(), det.exp(t), det.exp(t) + w);
    out.push_back(det.coefs[t].to_number());
  }
  set_answer(q, write_poly(exps, out, nv, true));
  divide_out(q, fct);
  return true;
}

// Returns false for a number with no size or no head, and for a zero value, so the caller's
// callback drops that term and no zero coefficient gets an index in coefs.
bool read_zcoef(imptr n, ZInt& c) {
  if (n->size == 0 || n->head == nullptr) return false;
  c = ZInt::from_number(n);
  return !c.is_zero();
}

namespace {

// The dense driver's primes: `prime` from 6 + (r AND 3), then `med_prime`.
struct Primes final : ZPrimes {
  // The index into whichever table from_prime selects; it grows through prime, then through
  // med_prime.
  std::int32_t i;
  bool from_prime = true;
  // The first prime comes from one of the indices 6 to 9, chosen by lagrange_random.
  Primes() : i(6 + (lagrange_random() & 3)) {}
  std::uint32_t current() const override {
    // The table being read is requested through need_data_file before it is indexed.
    need_data_file(from_prime ? data_file::pprods : data_file::primelist);
    return static_cast<std::uint32_t>(from_prime ? prime[i]->head->value : med_prime[i]);
  }
  // Steps one index, and at each multiple of 10 skips 0 to 2 more. Past index 605 of prime, it
  // moves to med_prime at 1285 to 1289. It returns false once the med_prime index reaches 2467, so
  // callers stop there.
  bool advance() override {
    ++i;
    if (i % 10 == 0) i += lagrange_random() % 3;
    if (from_prime && i >= 605) {
      from_prime = false;
      i = 1285 + lagrange_random() % 5;
    }
    return from_prime || i < 2467;
  }
};

}  // namespace

namespace {

// The proven route with split images: the primes until their product
// passes 2^proven_bits, every prime's top-level points one batch of tasks,
// then the images in the order of the primes; false when one declines or
// the primes run out.
bool z_crt_split(ZPrimes& primes, const ZSplit& split, std::int32_t nv, double proven_bits,
                 ZResult& result) {
  // Primes are taken until the sum of their log2 exceeds proven_bits. With 30-bit primes and
  // proven_bits 70, the sums are 30, 60 and 90, so three primes are taken. advance is called only
  // when another prime is still needed.
  std::vector<std::uint32_t> ps;
  for (double bits = 0;;) {
    ps.push_back(primes.current());
    bits += std::log2(static_cast<double>(ps.back()));
    if (bits > proven_bits) break;
    if (!primes.advance()) return false;
  }
  std::vector<std::unique_ptr<SplitImage>> images(ps.size());
  // Builds the split image for prime j, checking for an interrupt first.
  auto make = [&](std::size_t j) {
    check_interrupt();
    images[j] = split.make(ps[j]);
  };
  // Only a pure split has its images built as parallel tasks; otherwise they are built one after
  // another here.
  if (split.pure) {
    run_images(ps.size(), split.steps, make);
  } else {
    for (std::size_t j = 0; j < ps.size(); ++j) make(j);
  }
  // start holds the prefix sums of the images' task counts, so image j owns the flat tasks
  // [start[j], start[j+1]); every image's begin runs before any task.
  std::vector<std::size_t> start(1, 0);
  double steps = 0;
  for (const auto& image : images) {
    image->begin();
    start.push_back(start.back() + image->tasks());
    steps = std::max(steps, image->steps());
  }
  // Maps flat task k back to its image. With start {0, 3, 5} and k = 4, upper_bound stops at index
  // 2, so j = 1 and its local task is 4 - 3 = 1.
  run_images(start.back(), steps, [&](std::size_t k) {
    const auto j =
        static_cast<std::size_t>(std::upper_bound(start.begin(), start.end(), k) - start.begin()) -
        1;
    images[j]->run(k - start[j]);
  });
  // Images are taken in the order of the primes. A declining image returns false before
  // lagrange_last is written, so lagrange_last changes only when every image is done.
  lagrange_counts total;
  for (std::size_t j = 0; j < ps.size(); ++j) {
    check_interrupt();
    std::int64_t points = 0;
    const det_status s = images[j]->take(&points);
    total.points += points;
    if (s != det_status::done) return false;
    ++total.primes;
  }
  lagrange_last = total;
  // The images, a task each; their terms then in the order of the
  // monomials.
  const std::size_t k = ps.size();
  const auto w = static_cast<std::size_t>(nv);
  // order[j] is a permutation of image j's term indices, sorted by exponent vector, so the images
  // can be merged without moving their terms.
  std::vector<Flat<std::uint32_t>> img(k);
  std::vector<std::vector<std::uint32_t>> order(k);
  run_images(k, steps * static_cast<double>(start.back()) / static_cast<double>(k),
             [&](std::size_t j) {
               images[j]->interpolate(img[j]);
               order[j].resize(img[j].c.size());
               for (std::size_t t = 0; t < order[j].size(); ++t)
                 order[j][t] = static_cast<std::uint32_t>(t);
               std::sort(order[j].begin(), order[j].end(), [&](std::uint32_t x, std::uint32_t y) {
                 return std::lexicographical_compare(img[j].exp(x), img[j].exp(x) + w,
                                                     img[j].exp(y), img[j].exp(y) + w);
               });
             });
  // The split images are dropped once interpolated; the merge below reads only img, whose
  // exponents stay alive while keys point into them.
  images.clear();
  // Every monomial met, with its residue modulo each prime (0 where absent).
  std::vector<const std::int32_t*> keys;
  std::vector<std::uint32_t> residues;
  std::vector<std::size_t> at(k, 0);
  // A k-way merge. The least front monomial becomes the next key; each image whose front equals it
  // gives its coefficient and advances, and the others give 0. With img0 holding {x, y} and img1
  // holding {y}, the keys are x then y, and residues are r0x, 0, r0y, r1y.
  for (;;) {
    // Without variables every exponent pointer is null: a flag, not the
    // pointer, tells whether a monomial is left.
    const std::int32_t* least = nullptr;
    bool left = false;
    for (std::size_t j = 0; j < k; ++j) {
      if (at[j] == order[j].size()) continue;
      const std::int32_t* e = img[j].exp(order[j][at[j]]);
      // Until left is set, least holds nothing yet, so the first remaining front is taken without
      // comparing.
      if (!left || std::lexicographical_compare(e, e + w, least, least + w)) least = e;
      left = true;
    }
    if (!left) break;
    keys.push_back(least);
    for (std::size_t j = 0; j < k; ++j) {
      std::uint32_t r = 0;
      if (at[j] < order[j].size()) {
        const std::uint32_t t = order[j][at[j]];
        if (std::equal(least, least + w, img[j].exp(t))) {
          r = img[j].c[t];
          ++at[j];
        }
      }
      residues.push_back(r);
    }
  }
  // Garner's digits and the symmetric value of every monomial, in runs.
  const Garner garner(ps);
  std::vector<ZInt> values(keys.size());
  constexpr std::size_t run = 256;
  run_images((keys.size() + run - 1) / run, static_cast<double>(run * k * k), [&](std::size_t g) {
    std::vector<std::uint32_t> digit(k);
    for (std::size_t t = g * run; t < std::min(keys.size(), g * run + run); ++t) {
      garner.digits(residues.data() + t * k, digit.data());
      values[t] = garner.symmetric(digit.data());
    }
  });
  // Values of zero are dropped; the rest keep the merge's ascending order of monomials.
  result.clear();
  result.exps.reserve(keys.size() * w);
  result.coefs.reserve(keys.size());
  for (std::size_t t = 0; t < keys.size(); ++t)
    if (!values[t].is_zero()) result.push(keys[t], w, std::move(values[t]));
  return true;
}

}  // namespace

// Joins the images for successive primes coefficient by coefficient. It returns false when an
// image is not done, when a fixed-count run meets a prime of 2^28 or more, or when the primes run
// out.
bool z_crt(ZPrimes& primes, const ZImage& image, const ZBanners& banners, std::int32_t m,
           std::int32_t nv, std::int32_t top_var, std::int32_t this_deg, std::int32_t numprimes,
           ZResult& result, double proven_bits, const ZSplit* split) {
  const bool proven = proven_bits >= 0;
  // The split route is taken only when proven, given a split, and not verbose; each Close lowers
  // dumpitt_level again on every return path.
  if (proven && split != nullptr && !verbose) {
    ++dumpitt_level;
    struct Close {
      ~Close() { decr_dumpitt(1, true, true); }
    } close;
    return z_crt_split(primes, *split, nv, proven_bits, result);
  }
  double prod_bits = 0;  // log2 of prod (proven route)
  // Garner's digits of every monomial met, digit j for the j-th prime (a
  // monomial met late has digits 0 before: its coefficient was 0 there).
  std::map<std::vector<std::int32_t>, std::vector<std::uint32_t>> X;
  Garner garner;
  std::int32_t count = 0;
  // The top variable's degree in the first image, compared with the second to settle a degree
  // estimate.
  std::int64_t first_degree = -1;
  if (verbose) dumpitt(banners.rows, m, true, false, true);
  ++dumpitt_level;
  struct Close {
    ~Close() { decr_dumpitt(1, true, true); }
  } close;
  lagrange_counts total;
  for (;;) {
    check_interrupt();
    const std::uint32_t p = primes.current();
    // A fixed number of primes is joined by products of single words.
    if (numprimes > 0 && p >= (1u << 28)) return false;
    Flat<std::uint32_t> img;
    {
      // The image is computed with the global modulus and the integer and modular modes set for p
      // inside this block.
      ModulusGuard guard(static_cast<std::int32_t>(p));
      flotemode = false;
      lintmode = true;
      modularmode = true;
      if (verbose) dumpitt(banners.modular, static_cast<std::int32_t>(p), true, false, true);
      det_status s;
      {
        ScopedValue<bool> quiet(verbose, verbose && windy);
        // Reset so that lagrange_last.points after the call counts this image alone.
        lagrange_last.points = 0;
        s = image(this_deg, img);
      }
      total.points += lagrange_last.points;
      if (s != det_status::done) {
        if (verbose)
          dumpitt("Modular determinant method abandoned. ", static_cast<std::int32_t>(p), true,
                  false, true);
        return false;
      }
      ++count;
      if (verbose) {
        dumpitt("Number of primes used: ", count, true, false, false);
        if (this_deg >= 0) dumpitt(" Degree estimate: ", this_deg, false, false, false);
      }
      // Degree reuse after two primes agree.
      std::int64_t d = 0;
      // d is the highest exponent of top_var in this image; it stays 0 when top_var is -1.
      if (top_var >= 0)
        for (std::size_t t = 0; t < img.c.size(); ++t)
          d = std::max<std::int64_t>(d, img.exp(t)[top_var]);
      if (count == 1) first_degree = d;
      // Outside the proven route, with no estimate given, when the first two images agree on a
      // degree d above 2, later images get this_deg = d + 1. Degrees 5 and 5 give 6.
      if (count == 2 && this_deg == -1 && d == first_degree && d > 2 && !proven)
        this_deg = static_cast<std::int32_t>(d + 1);
    }
    // Garner: the next digit of every monomial; a coefficient keeps its
    // value in the symmetric range when the digit is 0 below half the
    // product so far or p - 1 above it.
    const std::size_t j = garner.size();
    garner.add_prime(p);
    bool unchanged = true;
    std::map<std::vector<std::int32_t>, std::uint32_t> res;
    for (std::size_t t = 0; t < img.c.size(); ++t)
      res.emplace(std::vector<std::int32_t>(img.exp(t), img.exp(t) + nv), img.c[t]);
    // A monomial first met at the j-th prime gets j zero digits, since its coefficient was 0
    // modulo the earlier primes.
    for (auto& [k, r] : res) X.try_emplace(k, j, 0u);
    for (auto& [k, x] : X) {
      const auto found = res.find(k);
      const std::uint32_t r = found == res.end() ? 0 : found->second;
      // Example: after prime 7, a value of -2 is held as 5, above half. With 11 the residue is 9,
      // and the digit is (9 - 5) * 8 mod 11 = 10 = p - 1, so the value stays -2 and unchanged
      // holds.
      const std::uint32_t digit = garner.digit(j, r, x.data());
      const bool upper = garner.above_half(x.data(), j);
      if (!((digit == 0 && !upper) || (digit == p - 1 && upper))) unchanged = false;
      x.push_back(digit);
    }
    prod_bits += std::log2(static_cast<double>(p));
    // A fixed count stops there; the proven route at its bound; otherwise one
    // more prime must change nothing.
    if (proven          ? prod_bits > proven_bits
        : numprimes > 0 ? count >= numprimes
                        : count >= 3 && unchanged)
      break;
    if (!primes.advance()) return false;
  }
  total.primes = count;
  lagrange_last = total;
  result.clear();
  // The map's order gives the result in ascending monomial order; coefficients that join to 0 are
  // left out.
  for (auto& [k, x] : X) {
    ZInt v = garner.symmetric(x.data());
    if (!v.is_zero()) result.push(k.data(), k.size(), std::move(v));
  }
  return true;
}

// For each variable v, D is the table of entry degrees in v, row by row, read from the
// column-by-column a; max_assignment reduces that table to the bound for v.
std::vector<std::int64_t> degree_bounds(const std::vector<Flat<std::size_t>>& a, std::int32_t m,
                                        std::int32_t nv) {
  const auto n = static_cast<std::size_t>(m);
  std::vector<std::int64_t> bounds, D(n * n);
  for (std::int32_t v = 0; v < nv; ++v) {
    for (std::size_t c = 0; c < n; ++c)
      for (std::size_t r = 0; r < n; ++r) {
        const Flat<std::size_t>& e = a[c * n + r];
        D[r * n + c] = e.degree_in(v);
      }
    bounds.push_back(max_assignment(D, m));
  }
  return bounds;
}

namespace {

// The determinant over Z of the matrix a (coefficients indices into coefs)
// as monomial -> signed value; false: declined. proven_bits >= 0: the
// proven route (its primes, a bound on the coefficients).
bool z_det(const std::vector<Flat<std::size_t>>& a, const std::vector<ZInt>& coefs, std::int32_t m,
           std::int32_t nv, std::int32_t this_deg, ZResult& result, double proven_bits = -1) {
  // top_var is the smallest variable index with a nonzero exponent anywhere, or -1 if there is
  // none; once one is found, only lower indices are still searched.
  std::int32_t top_var = -1;
  for (const auto& e : a)
    for (std::size_t t = 0; t < e.c.size(); ++t)
      for (std::int32_t k = 0; k < nv && (top_var < 0 || k < top_var); ++k)
        if (e.exp(t)[k] != 0) {
          top_var = k;
          break;
        }
  // The table primes serve the unproven route. ProvenPrimes serves the proven route, using its
  // primes below 2^24 when m is at least proven_small_primes_side.
  Primes table_primes;
  ProvenPrimes largest(m >= proven_small_primes_side);
  ZPrimes& primes = proven_bits >= 0 ? static_cast<ZPrimes&>(largest) : table_primes;
  // The proven route bounds each variable once, on the integer matrix
  // (evaluation and reduction raise no degree).
  std::vector<std::int64_t> bounds;
  if (proven_bits >= 0) bounds = degree_bounds(a, m, nv);
  // One image: every coefficient reduced modulo the current global modulus, zero residues dropped,
  // then mod_det, given the degree bounds only on the proven route.
  const ZImage image = [&](std::int32_t deg, Flat<std::uint32_t>& img) {
    const auto p = static_cast<std::uint32_t>(modulus);
    std::vector<Flat<std::uint32_t>> r(a.size());
    for (std::size_t k = 0; k < a.size(); ++k)
      for (std::size_t t = 0; t < a[k].c.size(); ++t) {
        const std::uint32_t v = coefs[a[k].c[t]].mod_word(p);
        if (v != 0) r[k].push(a[k].exp(t), nv, v);
      }
    NumberMatrix nm(m);
    // When the NumberMatrix cannot be set up, the image declines instead of computing.
    if (!nm.ok()) return det_status::declined;
    return mod_det(r, m, nv, deg, nm, true, img, bounds.empty() ? nullptr : &bounds);
  };
  const ZBanners banners{"LaGrange interpolation over Z, rows ",
                         "Modular Determinant method. Now in modular mode, modulus "};
  std::size_t terms = 0;
  for (const auto& e : a) terms += e.c.size();
  // Only the proven route shares a top level; otherwise the SharedTop is empty, with v = -1.
  const SharedTop shared = proven_bits >= 0 ? shared_top(a, nv) : SharedTop{};
  // The split is passed every time, but z_crt uses it only on the proven, non-verbose route; its
  // cost is the total term count times plan_cell_steps.
  const ZSplit split{
      [&](std::uint32_t p) { return dense_split_image(a, coefs, m, nv, bounds, p, &shared); }, true,
      static_cast<double>(terms) * plan_cell_steps};
  return z_crt(primes, image, banners, m, nv, top_var, this_deg, 0, result, proven_bits, &split);
}

// log2(2^a + 2^b), -inf standing for 0.
long double log2_add(long double a, long double b) {
  if (a < b) std::swap(a, b);
  if (b == -std::numeric_limits<long double>::infinity()) return a;
  return a + std::log2(1.0L + std::exp2(b - a));
}

// An upper bound on log2 |c| (c not 0).
long double log2_above(const ZInt& c) {
  // Reads the magnitude as 28-bit limbs with the top limb last. For limbs {5, 3}, it gives 28 +
  // log2(4) = 30, above log2(3 * 2^28 + 5).
  return 28.0L * static_cast<long double>(c.magnitude().size() - 1) +
         std::log2(static_cast<long double>(c.magnitude().back()) + 1.0L);
}

// Hadamard's bound (as ZRows::bound_bits) for the m x m matrix z of integer
// polynomials held column by column.
double hadamard_bits(const std::vector<Flat<std::size_t>>& z, const std::vector<ZInt>& coefs,
                     std::int32_t m) {
  // Each entry's size is bounded by the sum of its coefficients' magnitudes. Twice its log is
  // added into its row and its column, so row[r] / 2 is log2 of a Euclidean norm. The smaller of
  // the two norm products, plus one bit, is returned.
  const auto n = static_cast<std::size_t>(m);
  std::vector<long double> row(n, -std::numeric_limits<long double>::infinity()), col(row);
  for (std::size_t c = 0; c < n; ++c)
    for (std::size_t r = 0; r < n; ++r) {
      const Flat<std::size_t>& e = z[c * n + r];
      if (e.c.empty()) continue;
      long double norm = -std::numeric_limits<long double>::infinity();
      for (std::size_t k : e.c) norm = log2_add(norm, log2_above(coefs[k]));
      row[r] = log2_add(row[r], 2 * norm);
      col[c] = log2_add(col[c], 2 * norm);
    }
  long double by_rows = 0, by_cols = 0;
  for (std::size_t k = 0; k < n; ++k) {
    // An empty row or column makes the determinant 0, and a single bit is returned then.
    if (std::isinf(row[k]) || std::isinf(col[k])) return 1;
    by_rows += row[k] / 2;
    by_cols += col[k] / 2;
  }
  return static_cast<double>(std::max<long double>(0, std::min(by_rows, by_cols)) + 1);
}

}  // namespace

ProvenPrimes::ProvenPrimes(bool below_2_24) : small_(below_2_24) {}

// Small primes come from word_prime below 2^24 at position k_; the others come from lrgpme at i_.
std::uint32_t ProvenPrimes::current() const {
  return small_ ? word_prime(k_, std::uint32_t{1} << 24) : static_cast<std::uint32_t>(lrgpme[i_]);
}

// The large table is walked downward and ends below index 1; the small primes end once word_prime
// no longer exceeds 2^23.
bool ProvenPrimes::advance() {
  if (!small_) return --i_ >= 1;
  return word_prime(++k_, std::uint32_t{1} << 24) > (1u << 23);
}

bool ProvenPrimes::ready() { return lrgpme[1] > (1 << 30); }

// -inf stands for log2 of an empty sum until the first entry of a row or column is read.
ZRows::ZRows(std::int32_t m, std::int32_t nv)
    : nv_(nv),
      row_(static_cast<std::size_t>(m), -std::numeric_limits<long double>::infinity()),
      col_(static_cast<std::size_t>(m), -std::numeric_limits<long double>::infinity()) {}

ZRows::~ZRows() { free_quoly(&multipliers_); }

// Two passes over one row. The first builds the row's multiplier; the second scales each cell by
// it, reads the integer coefficients into coefs and adds their norms to the row and column.
// Afterwards the multiplier joins multipliers_. It returns false on a second polynomial
// denominator, a denominator left after scaling, or an unreadable entry.
bool ZRows::read_row(std::int32_t r, const std::vector<std::pair<std::int32_t, quoly>>& cells,
                     const std::function<void(std::int32_t, Flat<std::size_t>&&)>& put) {
  // The row's multiplier: the least common multiple of its denominators,
  // integers and at most one polynomial (the row's common denominator, up
  // to integer factors).
  auto constant = [](poly p) {
    while (!p->numb && p->exp == 0 && p->next == nullptr) p = p->pcoef;
    // Goes down through pcoef while the node is a lone power-0 node; a number with no following
    // term is the constant, and anything else gives nullptr.
    return p->numb && p->next == nullptr ? p : nullptr;
  };
  // A copy of the polynomial p as a value.
  auto value_of = [&constant](poly p) {
    if (poly k = constant(p)) {
      imptr n = nullptr;
      newimag(&n);
      num_assign(k->ncoef, n);
      return nodes::new_number_value(n);
    }
    poly copy = nullptr;
    poly_assign(p, &copy);
    return nodes::new_ratfun_value(copy, nullptr);
  };
  nodes::OwnedValue mult;
  for (const auto& [c, q] : cells) {
    // Cells that are empty, numbers, or without a denominator add nothing to the multiplier.
    if (q == nullptr || q->numb || q->denom == nullptr) continue;
    if (mult.q == nullptr) quoly_set(1, mult.cell());
    nodes::OwnedValue d(value_of(q->denom)), ratio;
    // ratio = mult / d in lowest terms, so its denominator is the part of d that mult lacks.
    quoly_quot(mult.q, d.q, ratio.cell(),
               false);  // in lowest terms: the part of d not in mult below
    if (ratio.q->numb || ratio.q->denom == nullptr) continue;
    // A nonconstant part is refused once mult already holds a polynomial, which keeps at most one
    // polynomial in the multiplier.
    if (constant(ratio.q->denom) == nullptr && !mult.q->numb) return false;  // a second polynomial
    nodes::OwnedValue extra(value_of(ratio.q->denom));
    fast_quoly_mult(mult.cell(), extra.cell());
  }
  for (const auto& [c, q] : cells) {
    if (q == nullptr) continue;
    nodes::OwnedValue scaled;
    quoly v = q;
    if (mult.q != nullptr) {
      quoly_assign(q, scaled.cell());
      scaled.q->next = nullptr;
      fast_quoly_mult(scaled.cell(), mult.cell());
      v = scaled.q;
    }
    // A scaled cell that still has a polynomial denominator cannot be read as integer
    // coefficients.
    if (!v->numb && v->denom != nullptr) return false;
    Flat<std::size_t> f;
    long double norm = -std::numeric_limits<long double>::infinity();
    // Each coefficient gets the next index in coefs; coefficients read as zero or empty are
    // skipped by read_zcoef and enter neither the norm nor the entry.
    const bool ok = read_entry(v, nv_, [&](const std::int32_t* x, imptr n) {
      ZInt k;
      if (!read_zcoef(n, k)) return;
      norm = log2_add(norm, log2_above(k));
      f.push(x, nv_, coefs.size());
      coefs.push_back(std::move(k));
    });
    if (!ok) return false;
    // A cell with no terms is neither put nor counted, so its row and column norms stay unchanged.
    if (f.c.empty()) continue;
    row_[static_cast<std::size_t>(r)] = log2_add(row_[static_cast<std::size_t>(r)], 2 * norm);
    col_[static_cast<std::size_t>(c)] = log2_add(col_[static_cast<std::size_t>(c)], 2 * norm);
    put(c, std::move(f));
  }
  // Every row's multiplier scales the determinant, so their product is kept for
  // divide_by_multipliers.
  if (mult.q != nullptr) {
    if (multipliers_ == nullptr) quoly_set(1, &multipliers_);
    fast_quoly_mult(&multipliers_, mult.cell());
  }
  return true;
}

// The stash is held column by column, so cell (c, r) is at c * m + r.
bool ZRows::read_stash_row(workptr ar, std::int32_t m, std::int32_t r,
                           const std::function<void(std::int32_t, Flat<std::size_t>&&)>& put) {
  std::vector<std::pair<std::int32_t, quoly>> cells;
  for (std::int32_t c = 0; c < m; ++c)
    cells.emplace_back(c, ar->stash[static_cast<std::size_t>(c) * static_cast<std::size_t>(m) +
                                    static_cast<std::size_t>(r)]);
  return read_row(r, cells, put);
}

// A row or column left at -inf gives 0 bits.
double ZRows::bound_bits() const {
  // Hadamard: by rows and by columns; a row or column without entries
  // makes the determinant 0.
  long double by_rows = 0, by_cols = 0;
  for (std::size_t k = 0; k < row_.size(); ++k) {
    if (std::isinf(row_[k]) || std::isinf(col_[k])) return 0;
    by_rows += row_[k] / 2;
    by_cols += col_[k] / 2;
  }
  // Rounding in the logarithms is far below the bit added.
  return static_cast<double>(std::max<long double>(0, std::min(by_rows, by_cols)) + 1);
}

void ZRows::divide_by_multipliers(quolyptr q) {
  if (multipliers_ != nullptr) fast_quoly_quot(q, &multipliers_, false);
}

// Lifts the word residues to integers in [0, p), computes the determinant over Z, then reduces it
// modulo the current modulus. It declines when finf is set or when proven and the prime table is
// not ready; the proven route takes Hadamard's bound.
bool use_rat_poly_det(const std::vector<Flat<std::uint32_t>>& a, std::int32_t m, std::int32_t nv,
                      quolyptr q, bool proven) {
  if (finf || (proven && !ProvenPrimes::ready())) return false;
  std::vector<ZInt> coefs;
  std::vector<Flat<std::size_t>> z(a.size());
  for (std::size_t k = 0; k < a.size(); ++k)
    for (std::size_t t = 0; t < a[k].c.size(); ++t) {
      const std::uint32_t v = a[k].c[t];
      ZInt c(v);
      z[k].push(a[k].exp(t), nv, coefs.size());
      coefs.push_back(c);
    }
  ZResult det;
  if (!z_det(z, coefs, m, nv, -1, det, proven ? hadamard_bits(z, coefs, m) : -1)) return false;
  const auto p = static_cast<std::uint32_t>(modulus);
  std::vector<std::int32_t> exps;
  std::vector<imptr> out;
  for (std::size_t t = 0; t < det.size(); ++t) {
    const std::uint32_t r = det.coefs[t].mod_word(p);
    if (r == 0) continue;
    // Each nonzero residue becomes a fresh number whose lint holds r and whose flote is 0.
    imptr x = nullptr;
    newimag(&x);
    x->lint = static_cast<std::int32_t>(r);
    x->flote = 0;
    exps.insert(exps.end(), det.exp(t), det.exp(t) + nv);
    out.push_back(x);
  }
  set_answer(q, write_poly(exps, out, nv));
  return true;
}

}  // namespace lagrange

using namespace lagrange;

// Reads every stash entry as integer coefficients indexed into coefs. Any entry that read_entry
// rejects declines, after refuse_negative_exponents when check_laurent is set; otherwise it takes
// the unproven route with this_deg.
bool rat_poly_determ(workptr ar, std::int16_t polydepth, std::int32_t m, quolyptr q,
                     bool check_laurent, poly fct, std::int32_t this_deg) {
  if (field_depth > 0 && polydepth >= field_depth) return false;
  if (field_depth > 0) return false;
  const std::int32_t nv = number_polys;
  std::vector<ZInt> coefs;
  std::vector<Flat<std::size_t>> z(static_cast<std::size_t>(m) * static_cast<std::size_t>(m));
  bool negative = false;
  for (std::size_t k = 0; k < z.size(); ++k) {
    auto& e = z[k];
    // read_entry comes first in the expression, so it still runs on every entry after an earlier
    // failure.
    negative = !read_entry(ar->stash[k], nv, [&](const std::int32_t* x, imptr n) {
      ZInt c;
      if (!read_zcoef(n, c)) return;
      e.push(x, nv, coefs.size());
      coefs.push_back(std::move(c));
    }) || negative;
  }
  if (negative) {
    if (check_laurent) refuse_negative_exponents();
    return false;
  }
  ZResult det;
  const bool found = z_det(z, coefs, m, nv, this_deg, det);
  return z_answer(q, found, det, nv, fct);
}

// Evaluates the scaled rows at one point modulo lrgpme[2000] and eliminates there. A full set of
// pivots proves the determinant polynomial nonzero, while false proves nothing.
bool rat_poly_surely_regular(workptr ar, std::int32_t m) {
  if (lintmode || field_depth > 0 || m < 1 || !ProvenPrimes::ready()) return false;
  const std::int32_t nv = number_polys;
  ZRows rows(m, nv);
  const ModField<false> f{static_cast<std::uint32_t>(lrgpme[2000])};
  // The point (x_1, x_2, ...) = (1000037, 2000074, ...).
  std::vector<std::uint32_t> point(static_cast<std::size_t>(std::max(nv, 1)));
  // Variable v gets 1000037 * (v + 1) reduced modulo the prime; at least one slot exists, even
  // with no variables.
  for (std::size_t v = 0; v < point.size(); ++v) point[v] = f.reduce(1000037 * (v + 1));
  std::vector<std::uint32_t> a(static_cast<std::size_t>(m) * static_cast<std::size_t>(m), 0);
  for (std::int32_t r = 0; r < m; ++r) {
    const bool ok = rows.read_stash_row(ar, m, r, [&](std::int32_t c, Flat<std::size_t>&& e) {
      std::uint32_t sum = 0;
      for (std::size_t t = 0; t < e.c.size(); ++t) {
        // Each term is its coefficient modulo p times every variable's value multiplied in once
        // per unit of its exponent.
        std::uint32_t term = rows.coefs[e.c[t]].mod_word(f.p);
        for (std::int32_t v = 0; v < nv; ++v)
          for (std::int32_t k = 0; k < e.exp(t)[v]; ++k)
            term = f.mul(term, point[static_cast<std::size_t>(v)]);
        sum = f.add(sum, term);
      }
      a[static_cast<std::size_t>(r) * static_cast<std::size_t>(m) + static_cast<std::size_t>(c)] =
          sum;
    });
    if (!ok) return false;
  }
  // Gaussian elimination modulo the prime: is a row of zeros ever met?
  const auto n = static_cast<std::size_t>(m);
  // Pivots are searched down column i from row i; a column with no nonzero entry there makes the
  // matrix singular at this point.
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t r = i;
    while (r < n && a[r * n + i] == 0) ++r;
    if (r == n) return false;
    for (std::size_t c = 0; c < n; ++c) std::swap(a[i * n + c], a[r * n + c]);
    const std::uint32_t inv = f.inv(a[i * n + i]);
    for (std::size_t k = i + 1; k < n; ++k) {
      const std::uint32_t factor = f.mul(a[k * n + i], inv);
      if (factor == 0) continue;
      for (std::size_t c = i; c < n; ++c)
        a[k * n + c] = f.sub(a[k * n + c], f.mul(factor, a[i * n + c]));
    }
  }
  return true;
}

// The proven route from the stash. It declines in verbose or integer mode, under a field, past
// lagrangecut, or without the prime table. It computes the determinant of the scaled rows, divides
// out their multipliers, and multiplies the result into q.
bool rat_poly_interpolated(workptr ar, std::int32_t m, quolyptr q) {
  if (verbose || lintmode || field_depth > 0 || m < 1 || lagrangedepth + 1 > lagrangecut ||
      !ProvenPrimes::ready())
    return false;
  const DepthLevel level;
  const std::int32_t nv = number_polys;
  ZRows rows(m, nv);
  std::vector<Flat<std::size_t>> z(static_cast<std::size_t>(m) * static_cast<std::size_t>(m));
  for (std::int32_t r = 0; r < m; ++r) {
    // Entries are stored column by column at c * m + r, the layout degree_bounds and hadamard_bits
    // read.
    const bool ok = rows.read_stash_row(ar, m, r, [&](std::int32_t c, Flat<std::size_t>&& e) {
      z[static_cast<std::size_t>(c) * static_cast<std::size_t>(m) + static_cast<std::size_t>(r)] =
          std::move(e);
    });
    if (!ok) return false;
  }
  ZResult det;
  if (!z_det(z, rows.coefs, m, nv, -1, det, rows.bound_bits())) return false;
  nodes::OwnedValue value;
  if (!z_answer(value.cell(), true, det, nv, nullptr)) return false;
  rows.divide_by_multipliers(value.cell());
  fast_quoly_mult(q, value.cell());
  return true;
}

}  // namespace tavrin

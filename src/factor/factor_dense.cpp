// The distinct-degree and equal-degree stages over a prime field on
// residue vectors (factor_impl.h).
//
// Distinct degrees (baby steps and giant steps): with h_j = t^(p^j) mod v
// for j <= l and H_i = t^(p^(l i)), every irreducible factor of v of
// degree d in (l(i-1), l i] divides H_i - h_(l i - d), so gcd(prod_(j<l)
// (H_i - h_j), v) is the product of the factors of degrees in that
// interval (those of lower degrees having been divided out). The baby
// steps are powers (h_(j+1) = h_j^p), the giant steps compositions
// (H_(i+1) = H_i(H_1), one table of powers of H_1), the products taken by
// prepared factors. A product found is split by degree, lowest first, by
// gcd(H_i - h_j, product); what is left once every degree up to half of it
// has been examined is irreducible.
//
// Equal degrees (Cantor and Zassenhaus): for a trial r, odd p, r^((p^d -
// 1)/2) = T^((p - 1)/2) with T = r r^p ... r^(p^(d-1)) mod g; T by
// doubling, T_(2a) = T_a T_a(X_a), T_(a+1) = r T_a(t^p), X_a = t^(p^a), the
// compositions by tables of their inner polynomials. p = 2: the trace r +
// r^2 + ... + r^(2^(d-1)) by squarings.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/interrupts.h"
#include "core/thread_pool.h"
#include "factor/factor_impl.h"

namespace tavrin {

std::int32_t threaded_factor_degree = 1000;
std::int32_t threaded_baby_bits = 10;

}  // namespace tavrin

namespace tavrin::detail {

namespace {

DensePoly negated(DensePoly a, std::int32_t p) {
  for (auto& c : a) c = c == 0 ? 0 : p - c;
  return a;
}

// The table size of a composer serving `uses` compositions modulo a
// polynomial of degree n: about sqrt(n uses), the matrix at most 2^24
// words.
std::int32_t table_size(std::int32_t n, std::int64_t uses) {
  const double k = std::ceil(
      std::sqrt(static_cast<double>(n) * static_cast<double>(std::max<std::int64_t>(uses, 1))));
  const double cap = static_cast<double>(1 << 24) / static_cast<double>(std::max(n, 1));
  return static_cast<std::int32_t>(std::max(1.0, std::min({k, cap, static_cast<double>(n)})));
}

}  // namespace

namespace {

// The significant bits of p.
std::int32_t bits_of(std::int32_t p) {
  std::int32_t b = 0;
  for (auto u = static_cast<std::uint32_t>(p); u != 0; u >>= 1) ++b;
  return b;
}

// A giant step and the product of its interval.
struct Interval {
  DensePoly giant, product;
};

// The baby and giant steps modulo the current modulus: a multiple of the
// part still to split, replaced by it when that shrinks to half the
// transform length. With a width w above 1 the work runs on the thread
// pool: past the first w baby steps (when p has threaded_baby_bits or
// more and there are over 2 w of them), h_(c + w) = h_c(h_w), w side by
// side; the giant steps come in batches of w, the first by composition
// with H_1 in turn, each later one H_(i + w) = H_i(H_w) side by side, each
// task also forming its interval's product. The steps, and so the factors
// found, are the same at every width.
class Steps {
 public:
  Steps(const DensePoly& v, const DensePoly& xp, std::int32_t p, std::int32_t l, std::int32_t bound,
        std::int32_t width)
      : p_(p), l_(l), width_(width), bound_(bound), uses_((bound + l - 1) / l - 1) {
    m_ = std::make_unique<PolyModulus>(v, p);
    baby_.push_back(m_->reduce(DensePoly{0, 1}));
    baby_.push_back(xp);
    const bool compose = width_ > 1 && bits_of(p) >= threaded_baby_bits && l > 2 * width_;
    while (static_cast<std::int32_t>(baby_.size()) <= (compose ? width_ : l)) {
      check_interrupt();
      baby_.push_back(m_->power(baby_.back(), static_cast<std::uint64_t>(p)));
    }
    if (compose) {
      // h_(c + w) = h_c(h_w), a batch of w at a time.
      const Composer by_w(baby_.back(), *m_, table_size(m_->degree(), l - width_));
      baby_.resize(static_cast<std::size_t>(l) + 1);
      for (std::int32_t c = width_ + 1; c <= l; c += width_)
        tasks(std::min(width_, l + 1 - c), [&](std::size_t j) {
          const auto i = static_cast<std::size_t>(c) + j;
          baby_[i] = by_w.compose(baby_[i - static_cast<std::size_t>(width_)]);
        });
    }
    prepare();
  }

  const PolyModulus& modulus() const { return *m_; }
  const DensePoly& baby(std::int32_t j) const { return baby_[static_cast<std::size_t>(j)]; }

  // Modulo rest from now on, when that halves the transforms.
  void shrink_to(const DensePoly& rest, std::int32_t done) {
    const std::int32_t n = m_->degree(), r = dense_degree(rest);
    if (r < 1 || dense_detail::transform_lg(2 * std::int64_t{r}) >=
                     dense_detail::transform_lg(2 * std::int64_t{n}))
      return;
    m_ = std::make_unique<PolyModulus>(rest, p_);
    tasks(static_cast<std::int32_t>(baby_.size()),
          [&](std::size_t j) { baby_[j] = m_->reduce(baby_[j]); });
    for (DensePoly& g : batch_) g = m_->reduce(std::move(g));
    giant_ = m_->reduce(std::move(giant_));
    width_giant_ = m_->reduce(std::move(width_giant_));
    by_first_.reset();
    by_width_.reset();
    uses_ = (std::min(bound_, r / 2) - done + l_ - 1) / l_;
    prepare();
  }

  // The next `count` giant steps (count <= the width) with their
  // interval products prod_(j < l) (H_i - h_j) modulo the current modulus.
  std::vector<Interval> next_intervals(std::int32_t count) {
    std::vector<Interval> out(static_cast<std::size_t>(count));
    // H_(i + j) = H_(i + j - w)(H_w) once a whole batch H_(i - w + 1) ..
    // H_i is known.
    const bool by_batch =
        width_ > 1 && giants_ >= width_ && static_cast<std::int32_t>(batch_.size()) == width_;
    if (by_batch && !by_width_)
      by_width_ =
          std::make_unique<Composer>(width_giant_, *m_, table_size(m_->degree(), uses_ - giants_));
    if (!by_batch)
      for (Interval& v : out) v.giant = next_giant();
    tasks(count, [&](std::size_t j) {
      Interval& v = out[j];
      if (by_batch) v.giant = by_width_->compose(batch_[j]);
      v.product = interval_product(v.giant);
    });
    if (by_batch) giants_ += count;
    batch_.clear();
    for (const Interval& v : out) batch_.push_back(v.giant);
    giant_ = batch_.back();
    return out;
  }

 private:
  // Runs body(0) .. body(count - 1), side by side when the width is above 1.
  void tasks(std::int32_t count, const std::function<void(std::size_t)>& body) const {
    if (width_ > 1) {
      run_tasks(static_cast<std::size_t>(count), body);
      return;
    }
    for (std::size_t j = 0; j < static_cast<std::size_t>(count); ++j) body(j);
  }

  // H_1 at the first call, each later call the next: H_(i+1) = H_i(H_1).
  DensePoly next_giant() {
    if (++giants_ == 1) {
      giant_ = baby_[static_cast<std::size_t>(l_)];
    } else {
      if (!by_first_) {
        const std::int64_t uses = width_ > 1 ? std::min<std::int64_t>(uses_, width_) : uses_;
        by_first_ = std::make_unique<Composer>(baby_[static_cast<std::size_t>(l_)], *m_,
                                               table_size(m_->degree(), uses));
      }
      giant_ = by_first_->compose(giant_);
    }
    if (giants_ == width_) width_giant_ = giant_;
    return giant_;
  }

  // prod_(j < l) (giant - h_j) modulo the current modulus.
  DensePoly interval_product(const DensePoly& giant) const {
    const FixedFactor by_giant(giant, *m_);
    DensePoly product = dense_sub(giant, baby_[0], p_);
    for (std::int32_t j = 1; j < l_ && !product.empty(); ++j) {
      product = FixedFactor::sum(by_giant, minus_baby_[static_cast<std::size_t>(j)]).times(product);
      check_interrupt();
    }
    return product;
  }

  void prepare() {
    minus_baby_.assign(static_cast<std::size_t>(l_), FixedFactor());
    tasks(l_, [&](std::size_t j) { minus_baby_[j] = FixedFactor(negated(baby_[j], p_), *m_); });
  }

  std::int32_t p_, l_, width_, bound_;
  std::int64_t uses_;
  std::int32_t giants_ = 0;  // giant steps taken
  std::unique_ptr<PolyModulus> m_;
  std::vector<DensePoly> baby_;
  std::vector<FixedFactor> minus_baby_;
  DensePoly giant_;               // the last giant step
  DensePoly width_giant_;         // H_w
  std::vector<DensePoly> batch_;  // the giant steps of the last call
  std::unique_ptr<Composer> by_first_, by_width_;
};

// Splits the product g of the factors of degrees lo .. hi (the interval of
// the giant step H): the factors of degree d divide H - h_(hi - d). Links
// each degree's product, lowest first, into *out; with leave_early only the
// first.
void split_interval(DensePoly g, std::int32_t lo, std::int32_t hi, const DensePoly& giant,
                    const Steps& steps, std::int32_t p, bool leave_early,
                    std::vector<DegreeProduct>* out) {
  for (std::int32_t d = lo; d <= hi && dense_degree(g) > 0; ++d) {
    if (dense_degree(g) < 2 * d) {  // one factor left
      const std::int32_t e = dense_degree(g);
      out->push_back({std::move(g), e});
      return;
    }
    const DensePoly t = dense_remainder(dense_sub(giant, steps.baby(hi - d), p), g, p);
    DensePoly s = dense_gcd(t, g, p);
    if (dense_degree(s) <= 0) continue;
    g = dense_quotient(g, s, p);
    out->push_back({std::move(s), d});
    if (leave_early) return;
  }
}

// Interval products wait for one GCD with the rest this many at a time
// (at least: a batch on the pool joins them all).
constexpr std::size_t gcd_batch = 4;

// The giant steps taken side by side for a part of degree n: the threads
// from threaded_factor_degree on, else 1.
std::int32_t width_for(std::int32_t n) {
  if (n < threaded_factor_degree || in_pool_task()) return 1;
  return std::max(1, thread_count());
}

}  // namespace

std::vector<DegreeProduct> distinct_degree_residues(const DensePoly& v, std::int32_t p,
                                                    bool leave_early, DensePoly* xp) {
  const std::int32_t n = dense_degree(v);
  std::vector<DegreeProduct> out;
  *xp = PolyModulus(v, p).power_of_t(static_cast<std::uint64_t>(p));
  const std::int32_t bound = n / 2;
  if (bound == 0) {
    out.push_back({v, n});
    return out;
  }
  const auto l = static_cast<std::int32_t>(std::ceil(std::sqrt(static_cast<double>(bound))));
  const std::int32_t width = width_for(n);
  if (width > 1) ++residue_routes.pool_degrees;
  Steps steps(v, *xp, p, l, bound, width);
  DensePoly rest = v;
  struct Pending {
    DensePoly product, giant;
    std::int32_t done;
  };
  std::vector<Pending> pending;
  DensePoly all;  // the product of the pending products
  for (std::int32_t done = 0;;) {
    // The rest has no factor of degree <= done once the pending products
    // are settled: it is irreducible below degree 2 (done + 1).
    const bool beyond = 2 * (done + 1) > dense_degree(rest);
    if (pending.empty() && beyond) break;
    if (!pending.empty() && (pending.size() >= gcd_batch || beyond)) {
      const DensePoly g = dense_gcd(all, rest, p);
      std::vector<Pending> batch = std::move(pending);
      pending.clear();
      if (dense_degree(g) <= 0) continue;
      // Each factor goes to the first interval whose product it divides,
      // that of its degree.
      DensePoly found = g;
      for (Pending& b : batch) {
        if (dense_degree(found) <= 0) break;
        DensePoly gi = dense_gcd(dense_remainder(b.product, found, p), found, p);
        if (dense_degree(gi) <= 0) continue;
        found = dense_quotient(found, gi, p);
        rest = dense_quotient(rest, gi, p);
        const std::size_t before = out.size();
        split_interval(std::move(gi), b.done + 1, b.done + l, b.giant, steps, p, leave_early, &out);
        if (leave_early && out.size() > before) return out;
      }
      steps.shrink_to(rest, batch.back().done + l);
      continue;
    }
    // As many intervals as the width, none wholly beyond half the rest.
    std::int32_t count = 1;
    while (count < width && 2 * (done + count * l + 1) <= dense_degree(rest)) ++count;
    for (Interval& in : steps.next_intervals(count)) {
      all = pending.empty() ? in.product : steps.modulus().mul(all, in.product);
      pending.push_back({std::move(in.product), std::move(in.giant), done});
      done += l;
    }
  }
  if (dense_degree(rest) > 0) {
    const std::int32_t e = dense_degree(rest);
    out.push_back({std::move(rest), e});
  }
  return out;
}

namespace {

// T = r r^p ... r^(p^(d-1)) mod g (r reduced, d >= 1).
DensePoly norm_product(const DensePoly& r, std::int32_t d, const DensePoly& xp,
                       const PolyModulus& M, std::int32_t p) {
  const std::int32_t n = M.degree();
  if (d <= 8) {
    DensePoly y = r, t = r;
    for (std::int32_t i = 1; i < d; ++i) {
      y = M.power(y, static_cast<std::uint64_t>(p));
      t = M.mul(t, y);
    }
    return t;
  }
  int bit = 30;
  while (((d >> bit) & 1) == 0) --bit;
  DensePoly x = xp, t = r;
  std::unique_ptr<Composer> by_xp;
  for (--bit; bit >= 0; --bit) {
    check_interrupt();
    const Composer by_x(x, M, table_size(n, 2));
    std::vector<DensePoly> c = by_x.compose(std::vector<DensePoly>{t, x});
    t = M.mul(t, c[0]);
    x = std::move(c[1]);
    if (((d >> bit) & 1) == 0) continue;
    if (!by_xp) by_xp = std::make_unique<Composer>(xp, M, table_size(n, 2 * bit + 2));
    c = by_xp->compose(std::vector<DensePoly>{t, x});
    t = M.mul(r, c[0]);
    x = std::move(c[1]);
  }
  return t;
}

struct EqualDegree {
  std::int32_t d;
  std::int32_t p;
  bool random;
  const TrialSource& draw;
  std::vector<DensePoly>* out;

  void split(const DensePoly& g, const DensePoly& xp) {
    if (dense_degree(g) / d == 1) {
      out->push_back(g);
      return;
    }
    const PolyModulus M(g, p);
    DensePoly r = p == 2 && !random ? DensePoly{0, 1} : DensePoly{};
    const DensePoly t2 = M.reduce(DensePoly{0, 0, 1});
    for (bool first = true;; first = false) {
      check_interrupt();
      DensePoly w;
      if (p != 2) {
        r = draw(2 * d - 1);
        w = M.power(norm_product(r, d, xp, M, p), static_cast<std::uint64_t>(p - 1) / 2);
        w = dense_sub(w, DensePoly{1}, p);
      } else {
        if (random) {
          r = M.reduce(draw(2 * d));
        } else if (!first) {
          r = M.mul(r, t2);
        }
        DensePoly power = M.reduce(r);
        w = power;
        for (std::int32_t i = 1; i < d; ++i) {
          power = M.sqr(power);
          w = dense_add(w, power, p);
        }
      }
      if (dense_degree(w) <= 0) continue;
      DensePoly s = dense_gcd(w, g, p);
      if (dense_degree(s) <= 0 || dense_degree(s) >= dense_degree(g)) continue;
      const DensePoly rest = dense_quotient(g, s, p);
      split(s, dense_remainder(xp, s, p));
      split(rest, dense_remainder(xp, rest, p));
      return;
    }
  }
};

}  // namespace

void equal_degree_residues(const DensePoly& g, std::int32_t d, const DensePoly& xp, std::int32_t p,
                           bool random, const TrialSource& draw, std::vector<DensePoly>* out) {
  EqualDegree{d, p, random, draw, out}.split(g, xp);
}

}  // namespace tavrin::detail

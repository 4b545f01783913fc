// Sums of fractions over integer denominators in one pass over the
// numerators (quoly_number_sum_impl.h).
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "core/globals.h"
#include "core/interrupts.h"
#include "numbers/bigint.h"
#include "numbers/bigint_divide.h"
#include "numbers/bigint_multiply.h"
#include "numbers/freelists.h"
#include "numbers/integer_gcd.h"
#include "numbers/limb_list.h"
#include "numbers/node_handles.h"
#include "poly/poly_add.h"
#include "quoly/quoly_add.h"
#include "quoly/quoly_number_sum_impl.h"

namespace tavrin::detail {

std::int32_t number_sum_degree = 0;
long number_fraction_sums = 0;

namespace {

using nodes::is_bare_leaf;
using nodes::OwnedPoly;
using nodes::ScratchNumber;
using Limbs = std::vector<std::uint32_t>;  // a magnitude, least significant limb first

constexpr std::uint64_t limb_mask = limb_base - 1;
constexpr std::int32_t poll_terms = 4096;  // terms written between interrupt polls

bool route_applies() {
  return !lintmode && !flotemode && !modularmode && !integerflag && !laurent &&
         pseudo_polynames == nullptr && field_depth == 0;
}

bool positive_number(poly p) {
  return is_bare_leaf(p) && p->ncoef->size >= 1 && p->ncoef->head->value > 0;
}

// The number of a node of a one-variable list over the integers (a term of
// positive exponent over a bare leaf, or a last constant leaf), nil when
// the node is not of that form or its number is 0.
imptr integer_coefficient(poly node) {
  if (node->numb) {
    if (node->next != nullptr) return nullptr;
  } else if (node->exp <= 0 || !is_bare_leaf(node->pcoef)) {
    return nullptr;
  } else {
    node = node->pcoef;
  }
  const imptr x = node->ncoef;
  return x->size >= 1 && x->head->value != 0 ? x : nullptr;
}

// x's magnitude into buf (grown as needed); returns its length.
std::size_t read_magnitude(imptr x, Limbs* buf) {
  const auto k = static_cast<std::size_t>(x->size);
  if (buf->size() < k) buf->resize(k);
  std::uint32_t* out = buf->data();
  numptr p = x->head;
  const std::intptr_t step = limb_step(p);
  for (std::size_t i = k; i-- > 0;) {
    const std::int32_t v = p->value;
    out[i] = static_cast<std::uint32_t>(v < 0 ? -v : v);
    if (i > 0) p = limb_after(p, step);
  }
  return k;
}

// r[0 .. k + l) := a[0 .. k) * f[0 .. l) by rows in base 2^28. Every
// partial sum stays below 2^56 + 2^29, its carry below 2^28.
void times_cofactor(const std::uint32_t* a, std::size_t k, const Limbs& f, std::uint32_t* r) {
  const std::size_t l = f.size();
  if (l == 1) {
    const std::uint64_t f0 = f[0];
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < k; ++i) {
      const std::uint64_t t = a[i] * f0 + carry;
      r[i] = static_cast<std::uint32_t>(t & limb_mask);
      carry = t >> limb_bits;
    }
    r[k] = static_cast<std::uint32_t>(carry);
    return;
  }
  std::fill(r, r + k + l, 0u);
  for (std::size_t j = 0; j < l; ++j) {
    const std::uint64_t fj = f[j];
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < k; ++i) {
      const std::uint64_t t = a[i] * fj + r[i + j] + carry;
      r[i + j] = static_cast<std::uint32_t>(t & limb_mask);
      carry = t >> limb_bits;
    }
    r[j + k] = static_cast<std::uint32_t>(carry);
  }
}

std::size_t trimmed(const std::uint32_t* r, std::size_t k) {
  while (k > 0 && r[k - 1] == 0) --k;
  return k;
}

// r := x + y (lengths kx >= ky); returns the length of r.
std::size_t add_magnitudes(const std::uint32_t* x, std::size_t kx, const std::uint32_t* y,
                           std::size_t ky, std::uint32_t* r) {
  std::uint32_t carry = 0;
  for (std::size_t i = 0; i < kx; ++i) {
    const std::uint32_t t = x[i] + (i < ky ? y[i] : 0u) + carry;
    r[i] = t & static_cast<std::uint32_t>(limb_mask);
    carry = t >> limb_bits;
  }
  r[kx] = carry;
  return kx + carry;
}

// r := x - y for x >= y (lengths kx >= ky); returns the trimmed length.
std::size_t sub_magnitudes(const std::uint32_t* x, std::size_t kx, const std::uint32_t* y,
                           std::size_t ky, std::uint32_t* r) {
  std::int32_t borrow = 0;
  for (std::size_t i = 0; i < kx; ++i) {
    std::int32_t t =
        static_cast<std::int32_t>(x[i]) - (i < ky ? static_cast<std::int32_t>(y[i]) : 0) - borrow;
    borrow = t < 0 ? 1 : 0;
    r[i] = static_cast<std::uint32_t>(t + (borrow << limb_bits));
  }
  return trimmed(r, kx);
}

// -1, 0, 1 as x <, =, > y (trimmed lengths).
int compare_magnitudes(const std::uint32_t* x, std::size_t kx, const std::uint32_t* y,
                       std::size_t ky) {
  if (kx != ky) return kx < ky ? -1 : 1;
  for (std::size_t i = kx; i-- > 0;)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

// A fresh number of sign `sign` and magnitude r[0 .. k), k >= 1.
imptr written_number(const std::uint32_t* r, std::size_t k, std::int32_t sign) {
  const std::int16_t size = kit::limb_count(static_cast<std::int32_t>(k));
  count_built_limbs(size);
  imptr x;
  newimag(&x);
  x->head = take_limbs(
      size, [r, k, sign](std::int32_t i) { return sign * static_cast<std::int32_t>(r[k - 1 - i]); },
      &x->tail);
  x->size = size;
  return x;
}

// A number's magnitude as limbs, least significant first.
Limbs limbs_of(imptr x) {
  Limbs r;
  read_magnitude(x, &r);
  return r;
}

// The GCD of g with the coefficients written, carried along: a number
// while it has more than one limb (binary_gcd with each coefficient), then
// a word (one remainder of each coefficient by it); settled once it is 1.
class RunningGcd {
 public:
  explicit RunningGcd(imptr g) { take(g); }
  bool settled() const { return word_ == 1; }
  void with(imptr x, const std::uint32_t* r, std::size_t k) {
    if (word_ == 1) return;
    if (word_ == 0) {
      binary_gcd(big_.get(), x, big_.get());
      take(big_.get());
      return;
    }
    std::uint64_t rem = 0;
    for (std::size_t i = k; i-- > 0;) rem = ((rem << limb_bits) | r[i]) % word_;
    word_ = std::gcd(word_, rem);
  }
  // The GCD as a number (written into h).
  void value(imptr h) const {
    if (word_ == 0) {
      num_assign(big_.get(), h);
    } else {
      special_set(static_cast<std::int32_t>(word_), h);
    }
  }

 private:
  void take(imptr g) {
    if (g->size == 1) {
      word_ = static_cast<std::uint64_t>(g->head->value);
    } else if (g != big_.get()) {
      num_assign(g, big_.get());
    }
  }
  ScratchNumber big_;
  std::uint64_t word_ = 0;  // 0: the GCD is big_
};

// The merge of the two numerators: each exponent's coefficient a d' ± c b'
// (either part absent where its list has no term), written once; zero
// sums are left out. False (the list built freed) on a node not of the
// one-variable integer form.
class NumeratorMerge {
 public:
  NumeratorMerge(const Limbs& d1, const Limbs& b1, bool add) : d1_(d1), b1_(b1), add_(add) {}

  bool run(poly p, poly q, RunningGcd* h) {
    poly* link = &built_.p;
    std::int32_t until_poll = poll_terms;
    while (p != nullptr || q != nullptr) {
      const std::int32_t ep = p == nullptr ? -1 : p->numb ? 0 : p->exp;
      const std::int32_t eq = q == nullptr ? -1 : q->numb ? 0 : q->exp;
      const std::int32_t e = std::max(ep, eq);
      imptr a = nullptr, c = nullptr;
      if (ep == e) {
        if ((a = integer_coefficient(p)) == nullptr) return false;
        p = p->next;
      }
      if (eq == e) {
        if ((c = integer_coefficient(q)) == nullptr) return false;
        q = q->next;
      }
      std::int32_t sign = 0;
      const std::uint32_t* r = nullptr;
      const std::size_t k = coefficient(a, c, &sign, &r);
      if (k == 0) continue;
      const imptr x = written_number(r, k, sign);
      const poly leaf = nodes::new_leaf(x);
      *link = e == 0 ? leaf : nodes::new_term(e, leaf);
      link = &(*link)->next;
      if (h != nullptr) h->with(x, r, k);
      if (--until_poll == 0) {
        until_poll = poll_terms;
        check_interrupt();
      }
    }
    return true;
  }
  poly release() { return built_.release(); }

 private:
  // |a d' ± c b'| into *r (sum_, or a product when one part is absent),
  // *sign := its sign; returns its length (0: zero).
  std::size_t coefficient(imptr a, imptr c, std::int32_t* sign, const std::uint32_t** r) {
    std::size_t ka = 0, kc = 0;
    std::int32_t sa = 0, sc = 0;
    if (a != nullptr) {
      sa = a->head->value > 0 ? 1 : -1;
      ka = product(a, d1_, &left_);
    }
    if (c != nullptr) {
      sc = (c->head->value > 0) == add_ ? 1 : -1;
      kc = product(c, b1_, &right_);
    }
    if (c == nullptr || a == nullptr) {
      *r = (c == nullptr ? left_ : right_).data();
      *sign = sa + sc;
      return ka + kc;
    }
    const std::size_t need = std::max(ka, kc) + 1;
    if (sum_.size() < need) sum_.resize(need);
    *r = sum_.data();
    if (sa == sc) {
      *sign = sa;
      return ka >= kc ? add_magnitudes(left_.data(), ka, right_.data(), kc, sum_.data())
                      : add_magnitudes(right_.data(), kc, left_.data(), ka, sum_.data());
    }
    const int cmp = compare_magnitudes(left_.data(), ka, right_.data(), kc);
    if (cmp == 0) return 0;
    *sign = cmp > 0 ? sa : sc;
    return cmp > 0 ? sub_magnitudes(left_.data(), ka, right_.data(), kc, sum_.data())
                   : sub_magnitudes(right_.data(), kc, left_.data(), ka, sum_.data());
  }

  // *out := |x| f; returns its trimmed length. A cofactor 1 (equal
  // denominators) reads |x| straight into *out.
  std::size_t product(imptr x, const Limbs& f, Limbs* out) {
    if (f.size() == 1 && f[0] == 1) return read_magnitude(x, out);
    const std::size_t k = read_magnitude(x, &digits_);
    if (out->size() < k + f.size()) out->resize(k + f.size());
    times_cofactor(digits_.data(), k, f, out->data());
    return trimmed(out->data(), k + f.size());
  }

  const Limbs& d1_;
  const Limbs& b1_;
  const bool add_;
  Limbs digits_, left_, right_, sum_;
  OwnedPoly built_;
};

}  // namespace

bool number_fraction_sum(quoly n, quoly m, bool add, poly* numer, poly* denom) {
  if (!route_applies() || n->numb || m->numb || n->denom == nullptr || m->denom == nullptr)
    return false;
  if (!positive_number(n->denom) || !positive_number(m->denom)) return false;
  if (std::int64_t{nodes::degree(n->numer)} + nodes::degree(m->numer) < number_sum_degree)
    return false;
  const imptr b = n->denom->ncoef;
  const imptr d = m->denom->ncoef;
  const bool equal = spec_equal(b, d);
  ScratchNumber g, b1, d1;  // b1 = b / g and d1 = d / g
  bool coprime = false;
  if (equal) {
    num_assign(b, g.get());
    special_set(1, b1.get());
    special_set(1, d1.get());
  } else {
    binary_gcd(b, d, g.get());
    coprime = is_longint(g.get(), 1);
    ScratchNumber rem;
    divide(b, g.get(), b1.get(), rem.get());
    divide(d, g.get(), d1.get(), rem.get());
  }
  if (b1.get()->size > number_sum_cofactor_limbs || d1.get()->size > number_sum_cofactor_limbs)
    return false;
  const Limbs b1_limbs = limbs_of(b1.get()), d1_limbs = limbs_of(d1.get());
  RunningGcd h(g.get());
  NumeratorMerge merge(d1_limbs, b1_limbs, add);
  if (!merge.run(n->numer, m->numer, coprime ? nullptr : &h)) return false;
  ++number_fraction_sums;
  if (!equal) ++quoly_sums.denominator_gcds;
  OwnedPoly sum(merge.release());
  if (sum.p == nullptr) {
    *numer = nullptr;
    return true;
  }
  // The denominator: b d when coprime, else (g / h) b' d' with the
  // numerator divided by h.
  ScratchNumber den;
  if (coprime) {
    multiply(b, d, den.get());
  } else {
    ++quoly_sums.numerator_gcds;
    if (!h.settled()) {
      ScratchNumber hn, rem;
      h.value(hn.get());
      num_poly_quot(sum.p, hn.get(), 0);
      divide(g.get(), hn.get(), g.get(), rem.get());
    }
    multiply(b1.get(), d1.get(), den.get());
    multiply(g.get(), den.get(), den.get());
  }
  *denom = nodes::new_leaf(den.release());
  *numer = sum.release();
  return true;
}

}  // namespace tavrin::detail

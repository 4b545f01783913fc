// The integer content of a polynomial.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/thresholds.h"
#include "numbers/bigint.h"
#include "numbers/integer_gcd.h"
#include "numbers/node_handles.h"
#include "numbers/poly_nodes.h"
#include "numbers/word_array.h"
#include "poly/poly_measures.h"
#include "poly/poly_repr.h"

namespace tavrin {

namespace {

bool is_one(imptr n) { return n->size == 1 && n->head->value == 1; }

// The running content once it is long, in words: a leaf it divides (the
// common case once the content has settled) leaves it as it is, found by
// one remainder in place of a GCD that builds the content's limbs again.
class LongContent {
 public:
  // Whether com (positive, unchanged since the last call unless forget was
  // called) divides the leaf x; false also where the test does not apply.
  bool divides(imptr com, imptr x) {
    if (com->size < wide_gcd_limbs || x->size < com->size) return false;
    if (ng_ == 0) {
      g_.resize(static_cast<std::size_t>(kit::words_for_digits(com->size)) + 1);
      ng_ = kit::words_of_limbs(g_.data(), com->head, com->size);
    }
    leaf_.resize(static_cast<std::size_t>(kit::words_for_digits(x->size)) + 1);
    const std::int32_t nx = kit::words_of_limbs(leaf_.data(), x->head, x->size);
    if (nx < ng_) return false;
    rem_.resize(static_cast<std::size_t>(ng_));
    kit::wdivrem(nullptr, rem_.data(), leaf_.data(), nx, g_.data(), ng_);
    return std::all_of(rem_.begin(), rem_.end(), [](kit::word w) { return w == 0; });
  }
  void forget() { ng_ = 0; }

 private:
  std::vector<kit::word> g_, leaf_, rem_;
  std::int32_t ng_ = 0;  // g_'s words, 0 when not taken from com
};

// com := gcd(com, every leaf of p), depth first; true as soon as com is 1
// (the walk is abandoned there).
bool content_walk(poly p, imptr com, LongContent& words) {
  for (; p != nullptr; p = p->next) {
    if (p->numb) {
      if (!(p->ncoef->size == 1 && p->ncoef->head->value == 0) && !words.divides(com, p->ncoef)) {
        binary_gcd(com, p->ncoef, com);
        words.forget();
      }
    } else if (content_walk(p->pcoef, com, words)) {
      return true;
    }
    if (is_one(com)) return true;
  }
  return false;
}

bool content_walk(poly p, imptr com) {
  LongContent words;
  return content_walk(p, com, words);
}

}  // namespace

void find_gcdcoefs(poly p, imptr com) {
  if (p->numb && p->ncoef->head != nullptr && p->ncoef->head->value == 0) {
    tavrinerror("0 in find gcd coefs.");
    special_set(1, com);
    return;
  }
  abs_val_num(leading_coef(p)->ncoef, com);
  if (!is_one(com)) content_walk(p, com);
}

void find_common_content(poly a, poly b, imptr com) {
  if (poly_iszero(a) || poly_iszero(b)) {  // each content as find_gcdcoefs has it
    nodes::ScratchNumber cb;
    find_gcdcoefs(a, com);
    find_gcdcoefs(b, cb.get());
    binary_gcd(com, cb.get(), com);
    return;
  }
  // The side with the shorter leading coefficient goes first: the running
  // GCD stays short, so each long leaf of the other side costs one
  // reduction instead of a GCD of two long numbers.
  if (leading_coef(b)->ncoef->size < leading_coef(a)->ncoef->size) std::swap(a, b);
  find_gcdcoefs(a, com);
  if (!is_one(com)) content_walk(b, com);
}

}  // namespace tavrin

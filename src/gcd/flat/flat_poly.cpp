// Flat polynomials of the GCD engines: reading a problem's variables and
// degrees, flattening recursive lists into sorted term arrays, and building
// the recursive result once from sorted terms.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/globals.h"
#include "core/interrupts.h"
#include "numbers/freelists.h"
#include "numbers/node_handles.h"
#include "gcd/flat/flat_poly_impl.h"

namespace tavrin::flat {

namespace {

// Whether p, a polynomial in the bottom variable, has numbers for
// coefficients and a degree below d.
bool is_code(poly p, int d) {
  for (; p != nullptr; p = p->next) {
    if (p->numb) return true;
    if (p->exp < 0 || p->exp >= d || !nodes::is_bare_leaf(p->pcoef)) return false;
  }
  return true;
}

// The same for a polynomial in the variable above it (a tower), of degree
// below du, whose coefficients are such polynomials.
bool is_tower_code(poly p, int d, int du) {
  for (; p != nullptr; p = p->next) {
    if (p->numb) return true;
    if (p->exp < 0 || p->exp >= du || !is_code(p->pcoef, d)) return false;
  }
  return true;
}

// A poll every 2^16 leaves read or terms written: the operands of a large
// GCD take a second or more to read and flatten (small ones never poll).
void poll_every_block(std::size_t count) {
  if ((count & 0xFFFF) == 0) check_interrupt();
}

// The largest exponent of each relative level in p, and its leaves
// counted into *leaves; false at a negative exponent. Below the levels,
// a polynomial of degree below code_degree is one leaf (with upper_degree,
// a tower's polynomial of such coefficients).
bool scan_degrees(poly p, int level, std::vector<std::int32_t>& deg, std::size_t* leaves,
                  int code_degree, int upper_degree) {
  if (code_degree > 0 && level == static_cast<int>(deg.size())) {
    poll_every_block(++*leaves);
    return upper_degree > 0 ? is_tower_code(p, code_degree, upper_degree) : is_code(p, code_degree);
  }
  for (; p != nullptr; p = p->next) {
    if (p->numb) {
      poll_every_block(++*leaves);
      return true;
    }
    if (p->exp < 0) return false;
    if (level >= static_cast<int>(deg.size())) return false;
    deg[static_cast<std::size_t>(level)] = std::max(deg[static_cast<std::size_t>(level)], p->exp);
    if (!scan_degrees(p->pcoef, level + 1, deg, leaves, code_degree, upper_degree)) return false;
  }
  return true;
}

std::uint32_t residue(imptr x) { return static_cast<std::uint32_t>(x->lint); }

// The code of c(t) = c0 + c1 t + ... , c0 + c1 p + ... (p = pr.code_base).
std::uint32_t bottom_code(poly c, const Problem& pr) {
  std::uint32_t digit[32] = {};
  for (; c != nullptr; c = c->next) {
    if (c->numb) {
      digit[0] = residue(c->ncoef);
      break;
    }
    digit[c->exp] = residue(c->pcoef->ncoef);
  }
  std::uint32_t code = 0;
  for (int i = pr.code_degree; i-- > 0;) code = code * pr.code_base + digit[i];
  return code;
}

// The same in a tower: c0(t) + c1(t) s + ... , code(c0) + code(c1) P + ...
std::uint32_t code_of(poly c, const Problem& pr) {
  if (pr.upper_code_degree == 0) return bottom_code(c, pr);
  std::uint32_t part[32] = {}, unit = 1;
  for (; c != nullptr; c = c->next) {
    if (c->numb) {
      part[0] = residue(c->ncoef);
      break;
    }
    part[c->exp] = bottom_code(c->pcoef, pr);
  }
  for (int i = 0; i < pr.code_degree; ++i) unit *= pr.code_base;
  std::uint32_t code = 0;
  for (int j = pr.upper_code_degree; j-- > 0;) code = code * unit + part[j];
  return code;
}

int bits_of(std::int64_t v) {
  int b = 0;
  while (v > 0) {
    ++b;
    v >>= 1;
  }
  return b;
}

template <class C, class Coef>
void flatten_into(poly p, int level, std::uint64_t prefix, const Problem& pr, Poly<C>* out,
                  Coef coef) {
  if constexpr (std::is_same_v<C, std::uint32_t>) {
    if (level == pr.levels && pr.code_degree > 0) {
      out->push(prefix, code_of(p, pr));
      poll_every_block(out->size());
      return;
    }
  }
  for (; p != nullptr; p = p->next) {
    if (p->numb) {
      out->push(prefix, coef(p->ncoef));
      poll_every_block(out->size());
      return;
    }
    const int var = pr.var_of[static_cast<std::size_t>(level)];
    const std::uint64_t key =
        var < 0 ? prefix : prefix + static_cast<std::uint64_t>(p->exp) * pr.layout.unit(var);
    flatten_into(p->pcoef, level + 1, key, pr, out, coef);
  }
}

}  // namespace

bool read_problem(poly u, poly v, polypt pt, Problem* pr, int code_degree, std::uint32_t code_base,
                  int upper_degree) {
  pr->code_degree = code_degree;
  pr->code_base = code_base;
  pr->upper_code_degree = code_degree > 0 ? upper_degree : 0;
  pr->levels = number_polys - pt->depth + (code_degree > 0 ? 0 : 1) - (upper_degree > 0 ? 1 : 0);
  if (pr->levels < 1 || code_degree > 32 || upper_degree > 32) return false;
  std::vector<std::int32_t> deg(static_cast<std::size_t>(pr->levels), 0);
  pr->terms[0] = pr->terms[1] = 0;
  if (!scan_degrees(u, 0, deg, &pr->terms[0], code_degree, pr->upper_code_degree) ||
      !scan_degrees(v, 0, deg, &pr->terms[1], code_degree, pr->upper_code_degree))
    return false;
  pr->level_of.clear();
  pr->var_of.assign(deg.size(), -1);
  pr->degree.clear();
  std::int32_t top = 0;
  for (std::size_t l = 0; l < deg.size(); ++l) {
    if (deg[l] == 0) continue;
    pr->var_of[l] = static_cast<int>(pr->level_of.size());
    pr->level_of.push_back(static_cast<int>(l));
    pr->degree.push_back(deg[l]);
    top = std::max(top, deg[l]);
  }
  const int n = static_cast<int>(pr->level_of.size());
  const int width = bits_of(top) + 1;
  if (n == 0 || n * width > 64) return false;
  pr->layout = Layout(n, width);
  return true;
}

void flatten(poly p, const Problem& pr, Poly<imptr>* out) {
  out->clear();
  flatten_into(p, 0, 0, pr, out, [](imptr x) { return x; });
}

void flatten_top_term(poly term, const Problem& pr, Poly<imptr>* out) {
  if (term->numb) {
    out->push(0, term->ncoef);
    return;
  }
  const int var = pr.var_of[0];
  const std::uint64_t key =
      var < 0 ? 0 : static_cast<std::uint64_t>(term->exp) * pr.layout.unit(var);
  flatten_into(term->pcoef, 1, key, pr, out, [](imptr x) { return x; });
}

void flatten(poly p, const Problem& pr, Poly<std::uint32_t>* out) {
  out->clear();
  flatten_into(p, 0, 0, pr, out, residue);
}

poly word_leaf(std::uint32_t r) {
  imptr n = nullptr;
  newimag(&n);
  n->lint = static_cast<std::int32_t>(r);
  n->flote = 0;
  return nodes::new_leaf(n);
}

namespace {

// The polynomial in t of the code c (the bottom level's digits).
poly bottom_leaf(std::uint32_t c, const Problem& pr) {
  if (c < pr.code_base) return word_leaf(c);
  std::uint32_t digit[32] = {};
  for (int i = 0; i < pr.code_degree; ++i) {
    digit[i] = c % pr.code_base;
    c /= pr.code_base;
  }
  nodes::OwnedPoly head;
  poly* tail = &head.p;
  for (int i = pr.code_degree; i-- > 1;) {
    if (digit[i] == 0) continue;
    *tail = nodes::new_term(i, word_leaf(digit[i]));
    tail = &(*tail)->next;
  }
  if (digit[0] != 0) *tail = word_leaf(digit[0]);
  return head.release();
}

}  // namespace

poly code_leaf(std::uint32_t c, const Problem& pr) {
  if (pr.upper_code_degree == 0 || c < pr.code_base) return bottom_leaf(c, pr);
  std::uint32_t unit = 1;
  for (int i = 0; i < pr.code_degree; ++i) unit *= pr.code_base;
  std::uint32_t part[32] = {};
  for (int j = 0; j < pr.upper_code_degree; ++j, c /= unit) part[j] = c % unit;
  // the terms in s from the top down; a constant in t alone ends the list
  nodes::OwnedPoly head;
  poly* tail = &head.p;
  for (int j = pr.upper_code_degree; j-- > 0;) {
    if (part[j] == 0) continue;
    poly b = bottom_leaf(part[j], pr);
    if (j == 0 && nodes::is_bare_leaf(b)) {
      *tail = b;
    } else {
      *tail = nodes::new_term(j, b);
      tail = &(*tail)->next;
    }
  }
  return head.release();
}

poly rebuild_range(const std::vector<std::uint64_t>& keys, std::size_t lo, std::size_t hi,
                   int level, const Problem& pr, poly (*leaf)(std::size_t, void*), void* ctx) {
  if (level == pr.levels) return leaf(lo, ctx);
  const int var = pr.var_of[static_cast<std::size_t>(level)];
  if (var < 0) {
    poly c = rebuild_range(keys, lo, hi, level + 1, pr, leaf, ctx);
    return nodes::is_bare_leaf(c) ? c : nodes::new_term(0, c);  // a pad
  }
  nodes::OwnedPoly head;
  poly* tail = &head.p;
  std::size_t i = lo;
  while (i < hi) {
    const std::int32_t e = pr.layout.exponent(keys[i], var);
    std::size_t j = i + 1;
    while (j < hi && pr.layout.exponent(keys[j], var) == e) ++j;
    poly c = rebuild_range(keys, i, j, level + 1, pr, leaf, ctx);
    if (e == 0 && nodes::is_bare_leaf(c)) {
      *tail = c;  // the constant term ends the list
    } else {
      *tail = nodes::new_term(e, c);
      tail = &(*tail)->next;
    }
    i = j;
  }
  return head.release();
}

}  // namespace tavrin::flat

// The distinct-degree stage in GF(2^8) and GF(2^16) on element vectors
// (factor_impl.h).
//
// h_i = t^(q^i) mod r, r the part still to split, by log2 q squarings
// modulo r per degree (a square is linear in characteristic 2; only its
// remainder costs products, by the modulus's series inverse, prepared once
// per r). Every irreducible factor of r of degree i divides h_i - t, and
// those of lower degrees are gone, so gcd(prod_(i in B) (h_i - t) mod r, r)
// over a block B of consecutive degrees is the product of r's factors of
// degrees in B: one GCD with r per block, the blocks growing from one
// degree to about sqrt(deg r) / 2. A block whose GCD is not 1 is
// split degree by degree, lowest first, by the GCDs of that product with
// each h_i - t, exactly as the degree-by-degree search finds them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/interrupts.h"
#include "core/thread_pool.h"
#include "core/thresholds.h"
#include "dense/dense_char2.h"
#include "factor/factor_impl.h"

namespace tavrin::detail {

namespace {

DensePoly monic(DensePoly a, std::int32_t q) {
  dense_char2_make_monic(a, q);
  return a;
}

// The degrees a block holds modulo a rest of degree n: about sqrt(n) /
// char2_ddf_block_divisor, at least 1.
std::size_t block_size(std::int32_t n) {
  const double b = std::sqrt(static_cast<double>(n)) / static_cast<double>(char2_ddf_block_divisor);
  return static_cast<std::size_t>(std::max(1.0, std::ceil(b)));
}

// A block of consecutive degrees first, first + 1, ...: h_i - t for each,
// modulo the rest they were formed for.
struct Block {
  std::int32_t first = 0;
  std::vector<DensePoly> diffs;
};

// The stage's state: the part still to split, its modulus, h = t^(q^done)
// modulo it, and the products found.
struct Char2Stage {
  std::int32_t q;
  bool leave_early;
  int squarings;
  DensePoly rest, h{0, 1};
  std::unique_ptr<Char2Modulus> M;
  std::int32_t done = 0;
  std::vector<DegreeProduct> out;

  Char2Stage(const DensePoly& v, std::int32_t q_, bool early)
      : q(q_), leave_early(early), squarings(q_ == 256 ? 8 : 16), rest(v) {
    M = std::make_unique<Char2Modulus>(monic(rest, q), q);
  }

  // Whether degree done + 1 is still to examine: below it the rest has no
  // factor once the blocks formed are settled.
  bool more() const { return 2 * (done + 1) <= dense_degree(rest); }

  // The next block, from h = t^(q^done) on, growing from one degree, never
  // beyond the degrees done, so that the first factor (all that
  // leave_early wants) is found within twice its degree. *h and *done are
  // advanced past it (the stage's own unless a task's copies).
  Block next_block(DensePoly* h_at, std::int32_t* done_at) const {
    const std::int32_t n = dense_degree(rest);
    const std::size_t size =
        std::min(block_size(n), static_cast<std::size_t>(std::max(*done_at, 1)));
    Block b;
    b.first = *done_at + 1;
    const DensePoly t{0, 1};
    while (b.diffs.size() < size && 2 * (*done_at + 1) <= n) {
      check_interrupt();
      for (int k = 0; k < squarings; ++k) *h_at = M->sqr(*h_at);
      b.diffs.push_back(dense_char2_add(*h_at, t));
      ++*done_at;
    }
    return b;
  }

  // gcd(prod (h_i - t) mod rest, rest) over the block.
  DensePoly block_gcd(const Block& b) const {
    DensePoly product = b.diffs.front();
    for (std::size_t k = 1; k < b.diffs.size(); ++k) {
      product = M->mul(product, b.diffs[k]);
      check_interrupt();
    }
    return dense_char2_gcd(product, rest, q);
  }

  // The block's factors, g their product, split degree by degree, lowest
  // first, by the GCDs of g with each h_i - t, linked and divided out of
  // the rest. True when the stage is over.
  bool settle(const Block& b, DensePoly g) {
    if (dense_degree(g) <= 0) return false;
    for (std::size_t k = 0; k < b.diffs.size() && dense_degree(g) > 0; ++k) {
      const std::int32_t i = b.first + static_cast<std::int32_t>(k);
      if (2 * i > dense_degree(rest)) break;  // the rest is irreducible
      DensePoly s = dense_char2_gcd(dense_char2_remainder(b.diffs[k], g, q), g, q);
      if (dense_degree(s) <= 0) continue;
      if (dense_degree(s) == dense_degree(rest)) {  // h_i = t modulo the rest
        out.push_back({std::move(rest), i});
        rest.clear();
        return true;
      }
      if (leave_early) {
        out.push_back({std::move(s), i});
        return true;
      }
      g = dense_char2_quotient(g, s, q);
      rest = dense_char2_quotient(rest, s, q);
      out.push_back({std::move(s), i});
    }
    M = std::make_unique<Char2Modulus>(monic(rest, q), q);
    h = dense_char2_remainder(h, rest, q);
    return false;
  }

  // The rest left once every degree up to half of it is examined.
  std::vector<DegreeProduct> finish() {
    if (dense_degree(rest) > 0) {
      const std::int32_t e = dense_degree(rest);
      out.push_back({std::move(rest), e});
    }
    return std::move(out);
  }
};

}  // namespace

std::vector<DegreeProduct> distinct_degree_char2(const DensePoly& v, std::int32_t q,
                                                 bool leave_early) {
  ++residue_routes.factor_char2;
  Char2Stage stage(v, q, leave_early);
  if (dense_degree(v) < threaded_factor_degree || thread_count() < 2 || in_pool_task()) {
    while (stage.more()) {
      const Block b = stage.next_block(&stage.h, &stage.done);
      if (stage.settle(b, stage.block_gcd(b))) return std::move(stage.out);
    }
    return stage.finish();
  }
  // On the pool: the next block's powers beside the GCD of the block
  // before, which settles after both (the new block's differences then
  // reduced modulo the rest, should it have shrunk).
  ++residue_routes.pool_degrees_char2;
  std::optional<Block> pending;
  while (pending || stage.more()) {
    const bool more = stage.more();
    Block next;
    DensePoly g, h;
    std::int32_t done = 0;
    run_tasks(2, [&](std::size_t i) {
      if (i == 0 && more) {
        // A task run again starts afresh from the stage's h.
        h = stage.h;
        done = stage.done;
        next = stage.next_block(&h, &done);
      }
      if (i == 1 && pending) g = stage.block_gcd(*pending);
    });
    if (more) {
      stage.h = std::move(h);
      stage.done = done;
    }
    if (pending) {
      const std::int32_t before = dense_degree(stage.rest);
      if (stage.settle(*pending, std::move(g))) return std::move(stage.out);
      if (dense_degree(stage.rest) < before)
        for (DensePoly& d : next.diffs) d = dense_char2_remainder(d, stage.rest, q);
    }
    pending.reset();
    if (more && !next.diffs.empty()) pending = std::move(next);
  }
  return stage.finish();
}

}  // namespace tavrin::detail

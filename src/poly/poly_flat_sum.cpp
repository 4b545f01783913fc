// The summation of word-size term products of the flat product: dense
// chunks of cells or a heap of row heads, chosen by an estimate of their
// costs; accumulators of one word, 128 or 192 bits, reduced (modulo the
// modulus) only once a product term is complete. Large sums run on the
// thread pool: the chunks in runs, the heap in slabs of keys, each key
// summed by one run, so the terms are those of one pass.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "core/globals.h"
#include "core/interrupts.h"
#include "core/thread_pool.h"
#include "core/thresholds.h"
#include "numbers/bigint.h"
#include "numbers/bigint_wide.h"
#include "numbers/stash/stash.h"
#include "numbers/word_field.h"
#include "poly/poly_flat_impl.h"
#include "poly/poly_flat_mult.h"

namespace tavrin {

std::size_t flat_pool_products = std::size_t{1} << 20;

}  // namespace tavrin

namespace tavrin::detail {

namespace {

using u128 = unsigned __int128;

// ---- The accumulators ------------------------------------------------------------------

// One product of two coefficients in the accumulator's type: integers
// signed (their bound keeps a narrow sum within 63 bits), residues
// unsigned (each product below 2^62); for 192-bit sums the 128-bit product.
template <class Acc>
inline auto product_of(std::int64_t x, std::int64_t y) {
  if constexpr (std::is_same_v<Acc, std::int64_t>) {
    return x * y;
  } else if constexpr (std::is_same_v<Acc, wide_int> || std::is_same_v<Acc, triple_int>) {
    return static_cast<wide_int>(x) * y;
  } else {
    return static_cast<Acc>(static_cast<std::uint64_t>(x) * static_cast<std::uint64_t>(y));
  }
}

// ---- Dense chunks ----------------------------------------------------------------------

// The product's exponent vectors split in two: the upper levels [0, split)
// choose a chunk, the lower ones a cell of it, numbered in the mixed radix
// of the product's exponent bounds (so a cell number of a term product is
// the sum of its factors' cell numbers, and cell numbers fall as keys do).

// A run of an operand's terms in one chunk, with its lowest and highest cell.
struct Group {
  std::uint64_t high;
  std::uint32_t begin, end;
  std::uint32_t lowmin, lowmax;
};

struct GroupPair {
  std::uint64_t high;
  std::uint32_t a, b;
};

// Where a chunk's pairs start, and its term products.
struct ChunkStart {
  std::size_t start;
  double products;
};

struct DensePlan {
  int split = 0;
  int lowbits = 64;  // the key bits below the chunk's levels
  std::uint64_t cells = 1;
  std::array<std::uint64_t, flat_max_levels> radix{}, stride{};
  std::vector<std::uint32_t> ia, ib;
  std::vector<Group> ga, gb;
  FlatBuffer<GroupPair> pairs;  // grouped by chunk, chunks decreasing
  std::vector<ChunkStart> chunks;
  double scanned = 0;  // cells the passes visit
};

void cell_numbers(const Flat& f, const Packing& pk, const DensePlan& plan,
                  std::vector<std::uint32_t>& idx) {
  idx.resize(f.key.size());
  for (std::size_t t = 0; t < f.key.size(); ++t) {
    std::uint64_t c = 0;
    for (int k = plan.split; k < pk.depth; ++k)
      c += static_cast<std::uint64_t>(pk.field(f.key[t], k)) *
           plan.stride[static_cast<std::size_t>(k)];
    idx[t] = static_cast<std::uint32_t>(c);
  }
}

std::vector<Group> groups_of(const Flat& f, const std::vector<std::uint32_t>& idx, int lowbits) {
  std::vector<Group> g;
  const auto n = static_cast<std::uint32_t>(f.key.size());
  for (std::uint32_t i = 0; i < n;) {
    const std::uint64_t h = high_part(f.key[i], lowbits);
    std::uint32_t j = i + 1;
    while (j < n && high_part(f.key[j], lowbits) == h) ++j;
    g.push_back({h, i, j, idx[j - 1], idx[i]});
    i = j;
  }
  return g;
}

// Pairs past which a product's pairs of groups are made, sorted and
// gathered into chunks on the pool.
constexpr std::size_t pool_sorted_pairs = std::size_t{1} << 16;

// How many tasks handle n pairs: one a thread when the pool pays, else 1.
std::size_t pair_tasks(std::size_t n) {
  const auto threads = static_cast<std::size_t>(thread_count());
  return threads > 1 && !in_pool_task() && n >= pool_sorted_pairs ? threads : 1;
}

// Sorts the n pairs of groups at p by chunk, decreasing. Many pairs are
// sorted on the pool (runs sorted side by side, then merged pairwise, side
// by side), and the pairs of one chunk may then come in another order than
// one sort gives: the sums do not see it, every chunk's products being
// summed exactly (or reduced once) in whatever order.
void sort_pairs(GroupPair* p, std::size_t n) {
  const auto by_chunk = [](const GroupPair& x, const GroupPair& y) { return x.high > y.high; };
  const std::size_t tasks = pair_tasks(n);
  std::unique_ptr<GroupPair[]> other;
  if (tasks > 1) {
    try {
      other = std::make_unique_for_overwrite<GroupPair[]>(n);
    } catch (const std::bad_alloc&) {
      other.reset();
    }
  }
  if (other == nullptr) {
    std::sort(p, p + n, by_chunk);
    return;
  }
  const std::size_t runs = std::bit_ceil(tasks);
  const auto at = [n, runs](std::size_t k) { return n / runs * k + std::min(k, n % runs); };
  run_tasks(runs, [&](std::size_t k) { std::sort(p + at(k), p + at(k + 1), by_chunk); });
  GroupPair* from = p;
  GroupPair* to = other.get();
  for (std::size_t width = 1; width < runs; width *= 2) {
    run_tasks(runs / (2 * width), [&](std::size_t m) {
      const std::size_t lo = at(2 * m * width), mid = at((2 * m + 1) * width),
                        hi = at((2 * m + 2) * width);
      std::merge(from + lo, from + mid, from + mid, from + hi, to + lo, by_chunk);
    });
    std::swap(from, to);
  }
  if (from != p)
    run_tasks(runs, [&](std::size_t k) { std::copy(from + at(k), from + at(k + 1), p + at(k)); });
}

// The plan's chunk table (where each chunk's pairs start, and its term
// products) and the cells the passes visit. Many pairs are cut into ranges
// side by side on the pool, each range from the first chunk that starts in
// it to the first that starts past it.
void chunk_table(DensePlan& plan) {
  const GroupPair* pairs = plan.pairs.data();
  const std::size_t n = plan.pairs.size(), tasks = pair_tasks(n);
  const auto chunk_start = [&](std::size_t i) {
    while (i > 0 && i < n && pairs[i].high == pairs[i - 1].high) ++i;
    return i;
  };
  std::vector<std::vector<ChunkStart>> found(tasks);
  std::vector<double> scanned(tasks, 0);
  run_tasks(tasks, [&](std::size_t r) {
    // A task run again (after a fault) starts its range afresh.
    found[r].clear();
    scanned[r] = 0;
    const std::size_t end = chunk_start(n / tasks * (r + 1) + std::min(r + 1, n % tasks));
    for (std::size_t s = chunk_start(n / tasks * r + std::min(r, n % tasks)); s < end;) {
      std::uint64_t lo = ~std::uint64_t{0}, hi = 0;
      double products = 0;
      std::size_t t = s;
      for (; t < n && pairs[t].high == pairs[s].high; ++t) {
        const Group& x = plan.ga[pairs[t].a];
        const Group& y = plan.gb[pairs[t].b];
        lo = std::min<std::uint64_t>(lo, std::uint64_t{x.lowmin} + y.lowmin);
        hi = std::max<std::uint64_t>(hi, std::uint64_t{x.lowmax} + y.lowmax);
        products += static_cast<double>(x.end - x.begin) * static_cast<double>(y.end - y.begin);
      }
      found[r].push_back({s, products});
      scanned[r] += static_cast<double>(hi - lo + 1);
      s = t;
    }
  });
  plan.chunks.clear();
  for (std::size_t r = 0; r < tasks; ++r) {
    plan.chunks.insert(plan.chunks.end(), found[r].begin(), found[r].end());
    plan.scanned += scanned[r];
  }
}

// The plan of the dense chunks, or false when the cells of a chunk would
// pass `cap` even for the deepest level alone, or the chunks hold too few
// term products to pay for their passes.
bool make_plan(const Flat& a, const Flat& b, const Packing& pk, const FlatScan& sa,
               const FlatScan& sb, std::uint64_t cap, DensePlan& plan) {
  const int d = pk.depth;
  for (int k = 0; k < d; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    plan.radix[kk] = static_cast<std::uint64_t>(sa.maxexp[kk] + sb.maxexp[kk]) + 1;
  }
  int s = d;
  std::uint64_t cells = 1;
  while (s > 0 && static_cast<double>(cells) *
                          static_cast<double>(plan.radix[static_cast<std::size_t>(s - 1)]) <=
                      static_cast<double>(cap)) {
    cells *= plan.radix[static_cast<std::size_t>(s - 1)];
    --s;
  }
  if (s == d) return false;
  plan.split = s;
  plan.cells = cells;
  plan.lowbits = s == 0 ? 64 : pk.shift[static_cast<std::size_t>(s - 1)];
  std::uint64_t st = 1;
  for (int k = d - 1; k >= s; --k) {
    plan.stride[static_cast<std::size_t>(k)] = st;
    st *= plan.radix[static_cast<std::size_t>(k)];
  }
  const bool square = &a == &b;
  cell_numbers(a, pk, plan, plan.ia);
  if (!square) cell_numbers(b, pk, plan, plan.ib);
  const std::vector<std::uint32_t>& ib = square ? plan.ia : plan.ib;
  plan.ga = groups_of(a, plan.ia, plan.lowbits);
  plan.gb = square ? plan.ga : groups_of(b, ib, plan.lowbits);
  const double products = static_cast<double>(a.key.size()) * static_cast<double>(b.key.size());
  if (static_cast<double>(plan.ga.size()) * static_cast<double>(plan.gb.size()) * 2.0 > products)
    return false;
  // Every pair of groups, row by row of a's groups (rows side by side for many).
  const auto na = static_cast<std::uint32_t>(plan.ga.size());
  const auto nb = static_cast<std::uint32_t>(plan.gb.size());
  const std::size_t count = std::size_t{na} * nb, tasks = pair_tasks(count);
  GroupPair* pairs = plan.pairs.room(count);
  plan.pairs.commit(count);
  run_tasks(tasks, [&](std::size_t r) {
    for (std::uint32_t i = na / tasks * r; i < (r + 1 == tasks ? na : na / tasks * (r + 1)); ++i)
      for (std::uint32_t j = 0; j < nb; ++j)
        pairs[std::size_t{i} * nb + j] = {plan.ga[i].high + plan.gb[j].high, i, j};
  });
  sort_pairs(pairs, count);
  chunk_table(plan);
  return true;
}

// The accumulators of the cells: all zero between uses. One store a thread:
// the images of a product run side by side on the pool.
template <class Acc>
std::vector<Acc>& cell_store() {
  thread_local std::deque<std::vector<Acc>> cells;
  return scratch_at_depth(cells);
}

// Visits the cells hi down to lo of one chunk row by row: row(base, zlo,
// ztop, rowkey) for the cells base + t, t from ztop down to zlo, whose
// packed low keys are rowkey | t. The deepest level counts down within a
// row, the levels above it like an odometer from row to row.
template <class Row>
void visit_rows(const DensePlan& plan, const Packing& pk, std::uint64_t lo, std::uint64_t hi,
                Row row) {
  const int last = pk.depth - 1;
  std::array<std::uint64_t, flat_max_levels> dig{};
  std::uint64_t x = hi;
  std::uint64_t rowkey = 0;
  for (int k = last; k >= plan.split; --k) {
    const auto kk = static_cast<std::size_t>(k);
    dig[kk] = x % plan.radix[kk];
    x /= plan.radix[kk];
    if (k < last) rowkey |= dig[kk] << pk.shift[kk];
  }
  const std::uint64_t top_digit = plan.radix[static_cast<std::size_t>(last)] - 1;
  std::uint64_t cell = hi;
  std::uint64_t z = dig[static_cast<std::size_t>(last)];
  for (;;) {
    const std::uint64_t base = cell - z;  // the row's cell of digit 0
    row(base, base >= lo ? 0 : lo - base, z, rowkey);
    if (base <= lo) return;
    int k = last - 1;
    while (dig[static_cast<std::size_t>(k)] == 0) {
      const auto kk = static_cast<std::size_t>(k);
      dig[kk] = plan.radix[kk] - 1;
      rowkey += dig[kk] << pk.shift[kk];
      --k;
    }
    --dig[static_cast<std::size_t>(k)];
    rowkey -= std::uint64_t{1} << pk.shift[static_cast<std::size_t>(k)];
    cell = base - 1;
    z = top_digit;
  }
}

// x + y for an accumulator; with Fold (one-word residue sums, y below
// 2^62, x below 2^63) a sum of 2^63 or more is brought back below 2^63 by
// subtracting fold, a multiple of the modulus of at least 2^62.
template <class Acc, bool Fold, class P>
inline Acc add_to(Acc x, P y, std::uint64_t fold) {
  if constexpr (std::is_same_v<Acc, triple_int>) {
    x.add(y);
    return x;
  } else if constexpr (Fold) {
    const Acc s = x + y;
    return s >= (Acc{1} << 63) ? s - fold : s;
  } else {
    return x + y;
  }
}

// acc[ia[i] + ib[j]] += a[i] b[j] for every i < na, j < nb. Kept out of
// line, so its few values stay in registers.
template <class Acc, bool Fold>
[[gnu::noinline]] void add_products(Acc* acc, const std::uint32_t* ia, const std::int64_t* a,
                                    std::uint32_t na, const std::uint32_t* ib,
                                    const std::int64_t* b, std::uint32_t nb, std::uint64_t fold) {
  for (std::uint32_t i = 0; i < na; ++i) {
    Acc* base = acc + ia[i];
    const std::int64_t x = a[i];
    for (std::uint32_t j = 0; j < nb; ++j) {
      Acc& c = base[ib[j]];
      c = add_to<Acc, Fold>(c, product_of<Acc>(x, b[j]), fold);
    }
  }
}

// The cells c[span - 1] down to c[0], whose keys are key0 + span - 1 down
// to key0: the non-zero ones written to keys and sums (every cell is
// written, only the non-zero ones counted), every cell cleared. Returns
// how many were kept.
template <class Acc>
[[gnu::noinline]] std::size_t take_row(Acc* c, std::size_t span, std::uint64_t key0,
                                       std::uint64_t* keys, Acc* sums) {
  std::size_t kept = 0;
  for (std::size_t z = span; z-- > 0;) {
    const Acc v = c[z];
    c[z] = Acc{};
    keys[kept] = key0 + z;
    sums[kept] = v;
    kept += (v != Acc{}) ? 1 : 0;
  }
  return kept;
}

// The sums of the term products of the pairs [s0, s1) of the plan (whole
// chunks) appended to keys and sums, keys decreasing, a zero sum dropped;
// in the cells of the calling thread.
template <class Acc, bool Fold>
void dense_pass(const Flat& a, const Flat& b, const Packing& pk, const DensePlan& plan,
                std::size_t s0, std::size_t s1, std::uint64_t fold, FlatBuffer<std::uint64_t>& keys,
                FlatBuffer<Acc>& sums) {
  std::vector<Acc>& store = cell_store<Acc>();
  if (store.size() < plan.cells) store.assign(plan.cells, Acc{});
  Acc* acc = store.data();
  const std::vector<std::uint32_t>& ib = (&a == &b) ? plan.ia : plan.ib;
  // Cells left non-zero by an error unwinding out of a pass are cleared here.
  struct Clear {
    Acc* acc;
    std::uint64_t lo = 0, hi = 0;
    bool live = false;
    ~Clear() {
      if (live) std::fill(acc + lo, acc + hi + 1, Acc{});
    }
  } guard{acc};
  const std::int64_t* av = a.val.data();
  const std::int64_t* bv = b.val.data();
  const std::uint32_t* bi = ib.data();
  std::int64_t until_poll = flat_poll_products;
  for (std::size_t s = s0; s < s1;) {
    const std::uint64_t high = plan.pairs[s].high;
    std::uint64_t lo = ~std::uint64_t{0}, hi = 0;
    std::size_t t = s;
    for (; t < s1 && plan.pairs[t].high == high; ++t) {
      const Group& x = plan.ga[plan.pairs[t].a];
      const Group& y = plan.gb[plan.pairs[t].b];
      lo = std::min<std::uint64_t>(lo, std::uint64_t{x.lowmin} + y.lowmin);
      hi = std::max<std::uint64_t>(hi, std::uint64_t{x.lowmax} + y.lowmax);
      guard.lo = lo;
      guard.hi = hi;
      guard.live = true;
      // x's rows in blocks of some flat_poll_products term products, a poll
      // between blocks (the cells are cleared if the level abandons this)
      const std::uint32_t nb = y.end - y.begin;
      const std::uint32_t block =
          static_cast<std::uint32_t>(std::max<std::int64_t>(1, flat_poll_products / nb));
      for (std::uint32_t i = x.begin; i < x.end;) {
        const std::uint32_t rows = std::min(block, x.end - i);
        until_poll -= std::int64_t{rows} * nb;
        if (until_poll < 0) {
          until_poll = flat_poll_products;
          check_interrupt();
        }
        add_products<Acc, Fold>(acc, plan.ia.data() + i, av + i, rows, bi + y.begin, bv + y.begin,
                                nb, fold);
        i += rows;
      }
    }
    guard.lo = lo;
    guard.hi = hi;
    guard.live = true;
    const std::uint64_t top = plan.lowbits >= 64 ? 0 : high << plan.lowbits;
    visit_rows(
        plan, pk, lo, hi,
        [&](std::uint64_t base, std::uint64_t zlo, std::uint64_t ztop, std::uint64_t rowkey) {
          const std::size_t span = static_cast<std::size_t>(ztop - zlo + 1);
          const std::size_t kept = take_row(acc + base + zlo, span, top | rowkey | zlo,
                                            keys.room(span), sums.room(span));
          keys.commit(kept);
          sums.commit(kept);
        });
    guard.live = false;
    s = t;
  }
}

// Where the pairs are cut into `pieces` runs of whole chunks of about equal
// term products: cuts[0] = 0 < ... < cuts.back() = the pairs' count (fewer
// runs when the chunks are fewer).
std::vector<std::size_t> chunk_cuts(const DensePlan& plan, double products, std::size_t pieces) {
  std::vector<std::size_t> cuts{0};
  const double share = products / static_cast<double>(pieces);
  double done = 0;
  for (std::size_t c = 0; c + 1 < plan.chunks.size(); ++c) {
    done += plan.chunks[c].products;
    if (done >= share * static_cast<double>(cuts.size())) cuts.push_back(plan.chunks[c + 1].start);
  }
  cuts.push_back(plan.pairs.size());
  return cuts;
}

// One run's sums, kept from one product to the next.
template <class Acc>
struct PieceSums {
  FlatBuffer<std::uint64_t> keys;
  FlatBuffer<Acc> sums;
};

template <class Acc>
std::vector<PieceSums<Acc>>& piece_sums() {
  thread_local std::deque<std::vector<PieceSums<Acc>>> sets;
  return scratch_at_depth(sets);
}

// How many runs the sums take on the pool: a run some flat_pool_products
// term products at least, up to four a thread (the cores of this machine
// need not run alike); inside a pool task (an image of a product) one a
// thread, for the threads that end their own task first to help. 1: the
// sums run in one pass on the calling thread.
std::size_t run_count(double products) {
  const auto threads = static_cast<std::size_t>(thread_count());
  if (threads <= 1 || products < 2.0 * static_cast<double>(flat_pool_products)) return 1;
  const std::size_t most = in_pool_task() ? threads : 4 * threads;
  return std::min<std::size_t>(
      most, static_cast<std::size_t>(products / static_cast<double>(flat_pool_products)));
}

// The sums of `runs` runs side by side on the pool, joined in order into
// keys and sums: run(i, keys, sums) appends run i's sums (every key of run
// i above every key of run i + 1) to empty buffers of its own.
template <class Acc, class Run>
void sums_in_runs(std::size_t runs, Run run, FlatBuffer<std::uint64_t>& keys,
                  FlatBuffer<Acc>& sums) {
  std::vector<PieceSums<Acc>>& parts = piece_sums<Acc>();
  if (parts.size() < runs) parts.resize(runs);
  // Inside a pool task (an image) the threads that have ended theirs help.
  if (!in_pool_task()) ++flat_mult_methods.runs;
  run_inner_tasks(runs, [&](std::size_t i) {
    PieceSums<Acc>& part = parts[i];
    part.keys.clear();
    part.sums.clear();
    run(i, part.keys, part.sums);
  });
  // The runs' sums copied to their places side by side: the fresh pages of
  // a large product's buffers are first touched on the pool.
  std::vector<std::size_t> at(runs + 1, 0);
  for (std::size_t i = 0; i < runs; ++i) at[i + 1] = at[i] + parts[i].keys.size();
  std::uint64_t* key_room = keys.room(at[runs]);
  Acc* sum_room = sums.room(at[runs]);
  run_inner_tasks(runs, [&](std::size_t i) {
    std::copy(parts[i].keys.data(), parts[i].keys.data() + (at[i + 1] - at[i]), key_room + at[i]);
    std::copy(parts[i].sums.data(), parts[i].sums.data() + (at[i + 1] - at[i]), sum_room + at[i]);
  });
  keys.commit(at[runs]);
  sums.commit(at[runs]);
}

// The term products summed by dense chunks, keys decreasing: one pass, or
// runs of whole chunks side by side on the pool (each cell is summed by one
// run, its products in the same order, so the sums are those of one pass).
template <class Acc, bool Fold>
void dense_sum(const Flat& a, const Flat& b, const Packing& pk, const DensePlan& plan,
               std::uint64_t fold, FlatBuffer<std::uint64_t>& keys, FlatBuffer<Acc>& sums) {
  const double products = static_cast<double>(a.key.size()) * static_cast<double>(b.key.size());
  const std::size_t pieces = run_count(products);
  const std::vector<std::size_t> cuts =
      pieces > 1 ? chunk_cuts(plan, products, pieces) : std::vector<std::size_t>{};
  if (cuts.size() <= 2) {
    dense_pass<Acc, Fold>(a, b, pk, plan, 0, plan.pairs.size(), fold, keys, sums);
    return;
  }
  sums_in_runs<Acc>(
      cuts.size() - 1,
      [&](std::size_t i, FlatBuffer<std::uint64_t>& k, FlatBuffer<Acc>& v) {
        dense_pass<Acc, Fold>(a, b, pk, plan, cuts[i], cuts[i + 1], fold, k, v);
      },
      keys, sums);
}

// ---- Heap of row heads -----------------------------------------------------------------

struct HeapEntry {
  std::uint64_t key;
  std::uint32_t i, j;
};

// h[1 .. n] a max-heap but for h[1]: restores it.
inline void sift_down(HeapEntry* h, std::size_t n) {
  const HeapEntry e = h[1];
  std::size_t k = 1;
  for (;;) {
    std::size_t c = 2 * k;
    if (c > n) break;
    if (c < n && h[c + 1].key > h[c].key) ++c;
    if (h[c].key <= e.key) break;
    h[k] = h[c];
    k = c;
  }
  h[k] = e;
}

// h[1 .. n] a max-heap but for h[n]: restores it.
inline void sift_up(HeapEntry* h, std::size_t n) {
  const HeapEntry e = h[n];
  std::size_t k = n;
  while (k > 1 && h[k / 2].key < e.key) {
    h[k] = h[k / 2];
    k /= 2;
  }
  h[k] = e;
}

// Takes the products off the heap h[1 .. n] in decreasing key order, each
// key's sum appended once (a zero sum dropped); next(e, h, n) puts back the
// product that follows e = h[1] in its row, or drops the row, and keeps
// the heap's order.
template <class Acc, bool Fold, class Next>
void drain_heap(const Flat& a, const Flat& b, std::uint64_t fold, HeapEntry* h, std::size_t n,
                Next next, FlatBuffer<std::uint64_t>& keys, FlatBuffer<Acc>& sums) {
  const std::int64_t* av = a.val.data();
  const std::int64_t* bv = b.val.data();
  std::int64_t until_poll = flat_poll_products;
  while (n > 0) {
    const std::uint64_t key = h[1].key;
    Acc acc{};
    do {
      if (--until_poll < 0) {
        until_poll = flat_poll_products;
        check_interrupt();
      }
      const HeapEntry e = h[1];
      acc = add_to<Acc, Fold>(acc, product_of<Acc>(av[e.i], bv[e.j]), fold);
      next(e, h, n);
    } while (n > 0 && h[1].key == key);
    if (acc != Acc{}) {
      keys.push(key);
      sums.push(acc);
    }
  }
}

// The term products in decreasing key order, each key's sum emitted once.
// A row (one term of a times b) enters the heap only when the row above it
// has given its first product, so the heap holds the rows in play.
template <class Acc, bool Fold>
void heap_pass(const Flat& a, const Flat& b, std::uint64_t fold, FlatBuffer<std::uint64_t>& keys,
               FlatBuffer<Acc>& sums) {
  const auto na = static_cast<std::uint32_t>(a.key.size());
  const auto nb = static_cast<std::uint32_t>(b.key.size());
  std::vector<HeapEntry> store(static_cast<std::size_t>(na) + 1);
  const std::uint64_t* ak = a.key.data();
  const std::uint64_t* bk = b.key.data();
  store[1] = {ak[0] + bk[0], 0, 0};
  const auto next = [&](const HeapEntry& e, HeapEntry* h, std::size_t& n) {
    if (e.j + 1 < nb) {
      h[1] = {ak[e.i] + bk[e.j + 1], e.i, e.j + 1};
    } else {
      h[1] = h[n--];
    }
    if (n > 1) sift_down(h, n);
    if (e.j == 0 && e.i + 1 < na) {
      h[++n] = {ak[e.i + 1] + bk[0], e.i + 1, 0};
      sift_up(h, n);
    }
  };
  drain_heap<Acc, Fold>(a, b, fold, store.data(), 1, next, keys, sums);
}

// The sums of the term products whose keys lie in [lo, hi], keys
// decreasing: every row whose products reach the slab starts in the heap
// at its first product at or below hi and leaves it below lo. A key's
// products are summed in another order than heap_pass's, which the sums do
// not see (exact, or reduced once).
template <class Acc, bool Fold>
void heap_slab(const Flat& a, const Flat& b, std::uint64_t fold, std::uint64_t hi, std::uint64_t lo,
               FlatBuffer<std::uint64_t>& keys, FlatBuffer<Acc>& sums) {
  const auto na = static_cast<std::uint32_t>(a.key.size());
  const auto nb = static_cast<std::uint32_t>(b.key.size());
  std::vector<HeapEntry> store(static_cast<std::size_t>(na) + 1);
  HeapEntry* h = store.data();
  const std::uint64_t* ak = a.key.data();
  const std::uint64_t* bk = b.key.data();
  std::size_t n = 0;
  for (std::uint32_t i = 0; i < na; ++i) {
    if (ak[i] > hi) continue;
    // the first of b's keys (decreasing) at or below hi - ak[i]
    const auto j = static_cast<std::uint32_t>(
        std::partition_point(bk, bk + nb, [&](std::uint64_t k) { return k > hi - ak[i]; }) - bk);
    if (j < nb && ak[i] + bk[j] >= lo) {
      h[++n] = {ak[i] + bk[j], i, j};
      sift_up(h, n);
    }
  }
  const auto next = [&](const HeapEntry& e, HeapEntry* heap, std::size_t& m) {
    if (e.j + 1 < nb && ak[e.i] + bk[e.j + 1] >= lo) {
      heap[1] = {ak[e.i] + bk[e.j + 1], e.i, e.j + 1};
    } else {
      heap[1] = heap[m--];
    }
    if (m > 1) sift_down(heap, m);
  };
  drain_heap<Acc, Fold>(a, b, fold, h, n, next, keys, sums);
}

// The keys that cut the products into about `pieces` slabs of as many
// products, decreasing, none 0: quantiles of the keys of a grid of term
// pairs (the same for every thread count).
std::vector<std::uint64_t> slab_cuts(const Flat& a, const Flat& b, std::size_t pieces) {
  const std::size_t na = a.key.size(), nb = b.key.size();
  const std::size_t gi = std::min<std::size_t>(na, 64), gj = std::min<std::size_t>(nb, 64);
  std::vector<std::uint64_t> sample;
  sample.reserve(gi * gj);
  for (std::size_t i = 0; i < gi; ++i)
    for (std::size_t j = 0; j < gj; ++j) sample.push_back(a.key[i * na / gi] + b.key[j * nb / gj]);
  std::sort(sample.begin(), sample.end(), std::greater<>());
  std::vector<std::uint64_t> cuts;
  for (std::size_t k = 1; k < pieces; ++k) {
    const std::uint64_t c = sample[k * sample.size() / pieces];
    if (c > 0 && (cuts.empty() || c < cuts.back())) cuts.push_back(c);
  }
  return cuts;
}

// The term products summed by the heap, keys decreasing: one pass, or slabs
// of keys side by side on the pool.
template <class Acc, bool Fold>
void heap_sum(const Flat& a, const Flat& b, std::uint64_t fold, FlatBuffer<std::uint64_t>& keys,
              FlatBuffer<Acc>& sums) {
  const double products = static_cast<double>(a.key.size()) * static_cast<double>(b.key.size());
  const std::size_t pieces = run_count(products);
  const std::vector<std::uint64_t> cuts =
      pieces > 1 ? slab_cuts(a, b, pieces) : std::vector<std::uint64_t>{};
  if (cuts.empty()) {
    heap_pass<Acc, Fold>(a, b, fold, keys, sums);
    return;
  }
  // slab i: keys in [cuts[i], cuts[i - 1] - 1], the first up to the top, the
  // last down to 0
  sums_in_runs<Acc>(
      cuts.size() + 1,
      [&](std::size_t i, FlatBuffer<std::uint64_t>& k, FlatBuffer<Acc>& v) {
        const std::uint64_t hi = i == 0 ? ~std::uint64_t{0} : cuts[i - 1] - 1;
        const std::uint64_t lo = i == cuts.size() ? 0 : cuts[i];
        heap_slab<Acc, Fold>(a, b, fold, hi, lo, k, v);
      },
      keys, sums);
}

// ---- Room for the lists -------------------------------------------------------------------

// Products of at least this many terms have the room of their lists made
// resident on the pool first.
constexpr std::size_t flat_room_terms = std::size_t{1} << 15;

}  // namespace

void make_room_for_terms(std::size_t terms, const WordSums& how) {
  // the limbs of a number by the sums' width
  make_room_for_terms(terms, how.modular ? 0 : how.narrow ? 2 : how.triple ? 6 : 4);
}

void make_room_for_terms(std::size_t terms, std::size_t limbs) {
  if (terms < flat_room_terms || thread_count() <= 1 || in_pool_task()) return;
  // two list records and a number a term, and the number's limbs
  const std::size_t arena = terms * (2 * sizeof(polynode) + sizeof(number));
  std::vector<ArenaPiece> room = arena_room_pieces(arena);
  const std::vector<ArenaPiece> limb_room = limb_room_pieces(terms * limbs * sizeof(numnode));
  room.insert(room.end(), limb_room.begin(), limb_room.end());
  // no populate advice: the arena's pages written instead
  if (!populate_room(room)) touch_arena_room(arena);
}

namespace {

// ---- Costs -------------------------------------------------------------------------------

// Measured on random products in three variables (nanoseconds): a term
// product into a cell, a cell visited, a chunk pair set up; a heap step
// per level of the heap's depth and per product.
// The cell costs by the accumulator's words (one, two, three).
constexpr std::array<double, 3> cell_product_ns = {1.0, 1.6, 2.4};
constexpr std::array<double, 3> cell_visit_ns = {0.35, 0.6, 0.9};
constexpr double pair_ns = 25.0;
constexpr double heap_product_ns = 6.0;
constexpr double triple_heap_product_ns = 7.0;
constexpr double heap_level_ns = 2.5;

double heap_cost(const Flat& a, const Flat& b, bool triple) {
  const double products = static_cast<double>(a.key.size()) * static_cast<double>(b.key.size());
  return products * ((triple ? triple_heap_product_ns : heap_product_ns) +
                     heap_level_ns * std::log2(static_cast<double>(a.key.size()) + 1.0));
}

double dense_cost(const Flat& a, const Flat& b, const DensePlan& plan, const WordSums& how) {
  const double products = static_cast<double>(a.key.size()) * static_cast<double>(b.key.size());
  const std::size_t words = how.triple ? 2 : how.narrow ? 0 : 1;
  return products * cell_product_ns[words] + plan.scanned * cell_visit_ns[words] +
         static_cast<double>(plan.pairs.size()) * pair_ns;
}

std::uint64_t cell_cap() {
  return flat_cell_bits <= 0 ? 0 : std::uint64_t{1} << std::min<std::int32_t>(flat_cell_bits, 30);
}

// The sums of Acc of the residues: scratch kept between products, one set
// a thread.
template <class Acc>
FlatBuffer<Acc>& residue_sums() {
  thread_local std::deque<FlatBuffer<Acc>> sums;
  return scratch_at_depth(sums);
}

template <class Acc, bool Fold = false>
FlatMethod run(const Flat& a, const Flat& b, const Packing& pk, const DensePlan* plan,
               const WordSums& how, WordTerms& out) {
  FlatBuffer<Acc>* sums = nullptr;
  if constexpr (std::is_same_v<Acc, std::int64_t>) {
    sums = &out.val;
  } else if constexpr (std::is_same_v<Acc, wide_int>) {
    sums = &out.wide;
  } else if constexpr (std::is_same_v<Acc, triple_int>) {
    sums = &out.triple;
  } else {
    sums = &residue_sums<Acc>();
    sums->clear();
  }
  if (plan != nullptr) {
    dense_sum<Acc, Fold>(a, b, pk, *plan, how.fold, out.key, *sums);
  } else {
    heap_sum<Acc, Fold>(a, b, how.fold, out.key, *sums);
  }
  if constexpr (std::is_unsigned_v<Acc> || std::is_same_v<Acc, u128>) {
    // Residues: each sum reduced once, the terms that vanish dropped.
    const WordField red(how.modulus);
    const std::size_t n = out.key.size();
    std::uint64_t* k = out.key.data();
    const Acc* v = sums->data();
    std::int64_t* r = out.val.room(n);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
      std::uint64_t x = 0;
      if constexpr (std::is_same_v<Acc, u128>) {
        x = red.reduce_wide(v[i]);
      } else {
        x = red.reduce(v[i]);
      }
      k[kept] = k[i];
      r[kept] = static_cast<std::int64_t>(x);
      kept += x != 0 ? 1 : 0;
    }
    out.key.truncate(kept);
    out.val.commit(kept);
  }
  return plan != nullptr ? FlatMethod::dense : FlatMethod::heap;
}

}  // namespace

FlatMethod sum_word_products(const Flat& a, const Flat& b, const Packing& pk, const FlatScan& sa,
                             const FlatScan& sb, const WordSums& how, WordTerms& out) {
  DensePlan plan;
  bool dense = false;
  double summed = heap_cost(a, b, how.triple);
  if (flat_scan_ratio > 0 && make_plan(a, b, pk, sa, sb, cell_cap(), plan)) {
    // flat_scan_ratio 4 takes the cheaper; more favours the cells.
    const double cells = dense_cost(a, b, plan, how);
    dense = 4.0 * cells <= static_cast<double>(flat_scan_ratio) * summed;
    if (dense) summed = cells;
  }
  if (!how.modular && !how.triple && flat_packed_ratio > 0) {
    // flat_packed_ratio 4 takes the cheaper; more favours the packed product.
    const double packed = packed_cost(a, b, pk, sa, sb);
    if (packed >= 0 && 4.0 * packed <= static_cast<double>(flat_packed_ratio) * summed) {
      packed_word_product(a, b, pk, sa, sb, how.narrow, out);
      return FlatMethod::packed;
    }
  }
  const DensePlan* p = dense ? &plan : nullptr;
  if (how.triple) {
    if (how.most > 0 && summed > how.most) return FlatMethod::declined;
    return run<triple_int>(a, b, pk, p, how, out);
  }
  if (how.modular) {
    if (!how.narrow) return run<u128>(a, b, pk, p, how, out);
    return how.fold != 0 ? run<std::uint64_t, true>(a, b, pk, p, how, out)
                         : run<std::uint64_t>(a, b, pk, p, how, out);
  }
  return how.narrow ? run<std::int64_t>(a, b, pk, p, how, out)
                    : run<wide_int>(a, b, pk, p, how, out);
}

// A fresh number holding v.
imptr new_triple_number(const triple_int& v) {
  const std::uint64_t top = v.w[2];
  const bool negative = static_cast<std::int64_t>(top) < 0;
  // |v| in three words: the complement plus one when negative
  std::array<std::uint64_t, 3> m = v.w;
  if (negative) {
    std::uint64_t carry = 1;
    for (std::uint64_t& x : m) {
      x = ~x + carry;
      carry = x == 0 && carry != 0 ? 1 : 0;
    }
  }
  if (m[2] == 0 && m[1] >> 63 == 0) {
    const auto low = static_cast<wide_int>((static_cast<unsigned __int128>(m[1]) << 64) | m[0]);
    return new_wide_number(negative ? -low : low);
  }
  std::array<std::uint32_t, 7> d{};  // 196 bits in digits of 28
  for (std::size_t k = 0; k < d.size(); ++k) {
    const std::size_t bit = k * limb_bits, at = bit / 64, off = bit % 64;
    std::uint64_t x = m[at] >> off;
    if (off + limb_bits > 64 && at + 1 < m.size()) x |= m[at + 1] << (64 - off);
    d[k] = static_cast<std::uint32_t>(x & (limb_base - 1));
  }
  return number_from_digits(d.data(), static_cast<std::int32_t>(d.size()), negative ? -1 : 1);
}

}  // namespace tavrin::detail

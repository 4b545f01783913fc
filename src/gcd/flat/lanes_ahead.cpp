// The passes of the dense division modulo word primes that prove a GCD
// over the integers, made side by side: the batches of primes are those the
// division's own loop takes, one after the other, so that it finds each
// pass made when it comes to it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/thread_pool.h"
#include "numbers/zint.h"
#include "gcd/flat/flat_gcd_impl.h"

namespace tavrin::flat {

namespace {

// The batches of primes that keep B's leading coefficient, until their
// product has wanted bits.
std::vector<LanePass> plan_passes(const Poly<imptr>& B, std::int32_t wanted) {
  std::vector<LanePass> passes;
  ZInt m(1);
  std::int32_t have = 0;
  for (std::size_t k = 0; k < 256 && have < wanted;) {
    const auto want = static_cast<std::size_t>(
        std::clamp((wanted - have + 30) / 31, 1, static_cast<int>(max_lanes)));
    LanePass pass;
    for (; k < 256 && pass.primes.size() < want; ++k) {
      const PrimeField f(image_prime(k));
      if (number_residue(B.coef[0], f) != 0) pass.primes.push_back(f);
    }
    if (pass.primes.empty()) break;
    for (const PrimeField& f : pass.primes) m *= ZInt(static_cast<std::int64_t>(f.modulus()));
    have = static_cast<std::int32_t>(m.bit_length());
    passes.push_back(std::move(pass));
  }
  return passes;
}

}  // namespace

void lanes_ahead(const Layout& lay, const std::vector<const Poly<imptr>*>& as, const Poly<imptr>& B,
                 const std::vector<std::int32_t>& wanted,
                 std::vector<std::vector<LanePass>>* passes) {
  passes->assign(as.size(), {});
  // A task: a pass, or one half of its primes when the passes are fewer
  // than the threads (two passes of half the lanes cost some 20% more than
  // one, which the idle threads pay for).
  struct Task {
    const Poly<imptr>* a;
    LanePass* pass;
    std::size_t from, to;  // the pass's primes the task takes
    LanePass part;         // its result when it takes part of them
  };
  std::vector<Task> tasks;
  std::size_t count = 0;
  for (std::size_t i = 0; i < as.size(); ++i) {
    (*passes)[i] = plan_passes(B, wanted[i]);
    count += (*passes)[i].size();
  }
  const bool halves = count < static_cast<std::size_t>(thread_count()) && !in_pool_task();
  for (std::size_t i = 0; i < as.size(); ++i)
    for (LanePass& p : (*passes)[i]) {
      const std::size_t n = p.primes.size();
      if (halves && n > 1) {
        tasks.push_back({as[i], &p, 0, n / 2, {}});
        tasks.push_back({as[i], &p, n / 2, n, {}});
      } else {
        tasks.push_back({as[i], &p, 0, n, {}});
      }
    }
  run_tasks(tasks.size(), [&](std::size_t j) {
    Task& t = tasks[j];
    const bool whole = t.from == 0 && t.to == t.pass->primes.size();
    LanePass& p = whole ? *t.pass : t.part;
    p.tally = Tally();  // a task run again starts afresh
    const TallyInto tally(&p.tally);
    if (!whole)
      p.primes.assign(t.pass->primes.begin() + static_cast<std::ptrdiff_t>(t.from),
                      t.pass->primes.begin() + static_cast<std::ptrdiff_t>(t.to));
    p.result = lanes_divides(p.primes, lay, *t.a, B, &p.quotients);
  });
  // The halves joined in order, as the whole pass would end: too large when
  // either half is (checked before dividing), else not exact when a half
  // found a remainder; the pass counts once, as the first half's tally.
  for (std::size_t j = 0; j < tasks.size(); ++j) {
    Task& t = tasks[j];
    if (t.from != 0 || t.to == t.pass->primes.size()) continue;
    const LanePass& second = tasks[j + 1].part;
    LanePass& p = *t.pass;
    p.tally = t.part.tally;
    const auto rank = [](division_result r) {
      return r == division_result::too_large ? 2 : r == division_result::not_exact ? 1 : 0;
    };
    p.result = rank(second.result) > rank(t.part.result) ? second.result : t.part.result;
    p.quotients.clear();
    if (p.result != division_result::exact) continue;
    p.quotients = std::move(t.part.quotients);
    for (MPoly& q : tasks[j + 1].part.quotients) p.quotients.push_back(std::move(q));
  }
}

}  // namespace tavrin::flat

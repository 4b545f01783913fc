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
  // A pass costs about the same at every lane count (the cells' updates,
  // not the lanes, take the time): a task is one whole pass.
  struct Task {
    const Poly<imptr>* a;
    LanePass* pass;
  };
  std::vector<Task> tasks;
  for (std::size_t i = 0; i < as.size(); ++i) {
    (*passes)[i] = plan_passes(B, wanted[i]);
    for (LanePass& p : (*passes)[i]) tasks.push_back({as[i], &p});
  }
  run_tasks(tasks.size(), [&](std::size_t j) {
    LanePass& p = *tasks[j].pass;
    p.tally = Tally();  // a task run again starts afresh
    const TallyInto tally(&p.tally);
    p.result = lanes_divides(p.primes, lay, *tasks[j].a, B, &p.quotients);
  });
}

}  // namespace tavrin::flat

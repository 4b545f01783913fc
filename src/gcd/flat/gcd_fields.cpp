// The fields of the flat GCD engines: the list of image primes and the
// logarithm tables of GF(2^8), GF(2^16) and of the
// extensions of small prime fields.
#include <cstdint>
#include <memory>
#include <vector>

#include "numbers/char2_field.h"
#include "numbers/primes.h"
#include "numbers/word_mod.h"
#include "gcd/flat/gcd_fields_impl.h"

namespace tavrin::flat {

namespace {

// The distinct prime factors of n.
std::vector<std::uint64_t> prime_factors_of(std::uint64_t n) {
  std::vector<std::uint64_t> f;
  for (std::uint64_t d = 2; d * d <= n; ++d) {
    if (n % d != 0) continue;
    f.push_back(d);
    while (n % d == 0) n /= d;
  }
  if (n > 1) f.push_back(n);
  return f;
}

// The ground field's arithmetic on digits: a prime m, GF(2^8) / GF(2^16)
// on bit patterns, or a field of m elements given by its own tables, on the
// codes those tables map in and out.
struct Ground {
  std::uint32_t m;
  bool char2;
  const LogField* table = nullptr;
  std::uint32_t add(std::uint32_t a, std::uint32_t b) const {
    if (table != nullptr) return code(table->add(table->from_ground(a), table->from_ground(b)));
    if (char2) return a ^ b;
    const std::uint32_t s = a + b;
    return s >= m ? s - m : s;
  }
  std::uint32_t neg(std::uint32_t a) const {
    if (table != nullptr) return code(table->neg(table->from_ground(a)));
    return char2 || a == 0 ? a : m - a;
  }
  std::uint32_t mul(std::uint32_t a, std::uint32_t b) const {
    if (table != nullptr) return code(table->mul(table->from_ground(a), table->from_ground(b)));
    if (char2) return static_cast<std::uint32_t>(char2_mult(a, b, static_cast<std::int32_t>(m)));
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(a) * b % m);
  }
  std::uint32_t code(elem x) const {
    std::uint32_t c = 0;
    table->to_ground(x, &c);  // every element has a code
    return c;
  }
};

// Vectors of d digits, a0 + a1 t + ... , modulo a monic f of degree d.
struct Extension {
  Ground k;
  std::vector<std::uint32_t> f;  // f[0 .. d - 1]; f = t^d + f[d-1] t^(d-1) + ... + f[0]
  std::size_t d() const { return f.size(); }

  std::vector<std::uint32_t> times(const std::vector<std::uint32_t>& a,
                                   const std::vector<std::uint32_t>& b) const {
    const std::size_t n = d();
    std::vector<std::uint32_t> prod(2 * n, 0);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) prod[i + j] = k.add(prod[i + j], k.mul(a[i], b[j]));
    for (std::size_t i = 2 * n - 1; i >= n; --i) {  // t^n = -(f[n-1] t^(n-1) + ... + f[0])
      const std::uint32_t c = prod[i];
      if (c == 0) continue;
      prod[i] = 0;
      for (std::size_t j = 0; j < n; ++j)
        prod[i - n + j] = k.add(prod[i - n + j], k.neg(k.mul(c, f[j])));
    }
    prod.resize(n);
    return prod;
  }
  // a t, for d >= 2
  std::vector<std::uint32_t> times_t(const std::vector<std::uint32_t>& a) const {
    const std::size_t n = d();
    const std::uint32_t top = a[n - 1];
    std::vector<std::uint32_t> r(n, 0);
    for (std::size_t i = n - 1; i > 0; --i) r[i] = a[i - 1];
    if (top != 0)
      for (std::size_t j = 0; j < n; ++j) r[j] = k.add(r[j], k.neg(k.mul(top, f[j])));
    return r;
  }
  std::vector<std::uint32_t> power(std::vector<std::uint32_t> a, std::uint64_t e) const {
    std::vector<std::uint32_t> r(d(), 0);
    r[0] = 1;
    while (e > 0) {
      if ((e & 1u) != 0) r = times(r, a);
      a = times(a, a);
      e >>= 1;
    }
    return r;
  }
  std::uint32_t code(const std::vector<std::uint32_t>& a) const {
    std::uint32_t c = 0;
    for (std::size_t i = d(); i-- > 0;) c = c * k.m + a[i];
    return c;
  }
};

bool is_one(const std::vector<std::uint32_t>& a) {
  if (a[0] != 1) return false;
  for (std::size_t i = 1; i < a.size(); ++i)
    if (a[i] != 0) return false;
  return true;
}

// g (a vector) generates the multiplicative group of q elements.
bool generates(const Extension& e, const std::vector<std::uint32_t>& g, std::uint64_t q) {
  if (!is_one(e.power(g, q - 1))) return false;
  for (std::uint64_t r : prime_factors_of(q - 1))
    if (is_one(e.power(g, (q - 1) / r))) return false;
  return true;
}

bool is_t(const std::vector<std::uint32_t>& g) {
  if (g.size() < 2 || g[0] != 0 || g[1] != 1) return false;
  for (std::size_t i = 2; i < g.size(); ++i)
    if (g[i] != 0) return false;
  return true;
}

// The tables of the field of q = (digit base)^d elements given by e and the
// generator g; digits in base b (the ground field's size). The codes below
// `mapped` map in and out: b, the ground field, or q, the whole field.
std::shared_ptr<LogTables> build(const Extension& e, const std::vector<std::uint32_t>& g,
                                 std::uint32_t q, std::uint32_t b, std::uint32_t mapped) {
  auto t = std::make_shared<LogTables>();
  t->q = q;
  t->ground = e.k.m;
  const std::uint32_t n1 = q - 1;
  std::vector<std::uint32_t> log_of(q, n1);  // vector code -> log
  std::vector<std::uint32_t> code_of(n1);    // log -> vector code
  std::vector<std::uint32_t> v(e.d(), 0);
  v[0] = 1;
  for (std::uint32_t k = 0; k < n1; ++k) {
    const std::uint32_t c = e.code(v);
    code_of[k] = c;
    log_of[c] = k;
    v = is_t(g) ? e.times_t(v) : e.times(v, g);
  }
  t->zech.resize(n1);
  t->out.assign(n1, 0);
  for (std::uint32_t k = 0; k < n1; ++k) {
    const std::uint32_t c = code_of[k];
    // 1 + g^k: digit 0 plus 1
    const std::uint32_t d0 = c % b;
    const std::uint32_t c1 = c - d0 + e.k.add(d0, 1);
    t->zech[k] = c1 == 0 ? n1 : log_of[c1];
    if (c < mapped) t->out[k] = c + 1;
  }
  t->in.assign(mapped, 0);
  for (std::uint32_t r = 1; r < mapped; ++r) t->in[r] = log_of[r] + 1;
  return t;
}

struct CachedTables {
  std::uint32_t m;
  std::uint32_t q;
  std::shared_ptr<const LogTables> t;
};

std::vector<CachedTables>& table_cache() {
  static std::vector<CachedTables> cache;
  return cache;
}

constexpr std::uint64_t largest_table = std::uint64_t{1} << 22;

}  // namespace

std::shared_ptr<const LogTables> log_tables_for(std::uint32_t m, std::uint64_t wanted) {
  const bool char2 = m == 256 || m == 65536;
  const std::uint32_t b = m;  // the digit base: the ground field's size
  std::uint64_t q = b;
  std::size_t d = 1;
  if (m != 65536) {
    while (q < wanted && q * b <= largest_table) {
      q *= b;
      ++d;
    }
  }
  if (!char2 && d == 1) return nullptr;  // a prime field that cannot be extended usefully
  for (const CachedTables& c : table_cache())
    if (c.m == m && c.q == q) return c.t;
  Extension e{Ground{m, char2}, {}};
  std::vector<std::uint32_t> g;
  if (d == 1) {
    e.f = {0};
    g = {2};  // x generates GF(2^16)
  } else {
    // t modulo a primitive f of degree d, f tried in a fixed pseudo-random order
    Rng rng(m * 131u + d);
    g.assign(d, 0);
    g[1] = 1;
    e.f.assign(d, 0);
    for (;;) {
      for (std::size_t i = 0; i < d; ++i) e.f[i] = static_cast<std::uint32_t>(rng.next() % b);
      if (e.f[0] == 0) continue;
      if (generates(e, g, q)) break;
    }
  }
  std::shared_ptr<const LogTables> t = build(e, g, static_cast<std::uint32_t>(q), b, b);
  table_cache().push_back({m, static_cast<std::uint32_t>(q), t});
  return t;
}

namespace {

struct CachedRelation {
  std::uint32_t p;
  std::vector<std::uint32_t> f;
  std::uint64_t wanted;
  std::shared_ptr<const LogTables> t;  // nil: f is not irreducible, or the field too large
};

std::vector<CachedRelation>& relation_cache() {
  static std::vector<CachedRelation> cache;
  return cache;
}

// A generator of GF(p)[t]/(f)'s units: t, else the first of random
// elements that generates; empty when none of them does, as when f is
// reducible (the units are then fewer than q - 1 and none has order q - 1).
// A field has at least one generator in six (q <= 2^22), so 128 tries miss
// one with odds below 10^-10; a miss only declines the tables.
std::vector<std::uint32_t> unit_generator(const Extension& r, std::uint64_t q) {
  std::vector<std::uint32_t> g(r.d(), 0);
  g[1] = 1;
  Rng rng(r.k.m * 977u + r.d());
  for (int attempt = 0; attempt < 128; ++attempt) {
    if (generates(r, g, q)) return g;
    for (std::uint32_t& x : g) x = static_cast<std::uint32_t>(rng.next() % r.k.m);
  }
  return {};
}

std::shared_ptr<const LogTables> make_relation_tables(std::uint32_t p,
                                                      const std::vector<std::uint32_t>& f,
                                                      std::uint64_t wanted) {
  std::uint64_t q = 1;
  for (std::size_t i = 0; i < f.size(); ++i) {
    q *= p;
    if (q > largest_table) return nullptr;
  }
  const Extension r{Ground{p, false}, f};
  const std::vector<std::uint32_t> g = unit_generator(r, q);
  if (g.empty()) return nullptr;
  // the field itself, every element mapped in and out by its code
  std::shared_ptr<const LogTables> base =
      build(r, g, static_cast<std::uint32_t>(q), p, static_cast<std::uint32_t>(q));
  if (q >= wanted || q * q > largest_table) return base;
  // extended by t modulo a primitive h over the field, h tried in a fixed pseudo-random order
  std::uint64_t big = q;
  std::size_t d = 1;  // the degree over the field
  while (big < wanted && big * q <= largest_table) {
    big *= q;
    ++d;
  }
  const LogField k(base);
  Extension e{Ground{static_cast<std::uint32_t>(q), false, &k}, std::vector<std::uint32_t>(d)};
  std::vector<std::uint32_t> t(d, 0);
  t[1] = 1;
  Rng rng(p * 131u + q);
  for (;;) {
    for (std::uint32_t& x : e.f) x = static_cast<std::uint32_t>(rng.next() % q);
    if (e.f[0] != 0 && generates(e, t, big)) break;
  }
  return build(e, t, static_cast<std::uint32_t>(big), static_cast<std::uint32_t>(q),
               static_cast<std::uint32_t>(q));
}

}  // namespace

std::shared_ptr<const LogTables> relation_tables(std::uint32_t p,
                                                 const std::vector<std::uint32_t>& f,
                                                 std::uint64_t wanted) {
  for (const CachedRelation& c : relation_cache())
    if (c.p == p && c.f == f && c.wanted == wanted) return c.t;
  std::shared_ptr<const LogTables> t = f.size() >= 2 ? make_relation_tables(p, f, wanted) : nullptr;
  // the latest few relations only: a script may try many, each with tables of up to 48 MB
  constexpr std::size_t kept = 4;
  auto& cache = relation_cache();
  if (cache.size() == kept) cache.erase(cache.begin());
  cache.push_back({p, f, wanted, t});
  return t;
}

std::uint32_t image_prime(std::size_t k) { return word_prime(k); }

}  // namespace tavrin::flat

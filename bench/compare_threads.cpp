// The routes whose images run on the thread pool, timed through the real
// program at TAVRIN_THREADS=1 and at the machine's cores, beside gp (its
// default nbthreads) and FLINT (flint_set_num_threads at the same count):
// wall and processor seconds of the operation alone (between markers the
// programs print before and after it), and whether the answers at both
// counts agree.
//
// Rows (sizes of the suite's image problems):
//   det Z           integer determinant by word primes, 60-bit entries
//   chpoly Z        characteristic polynomial by primes, 20-bit entries
//   det GF(p)[x]    determinant over GF(32003)[x] by evaluation points,
//                   entries dense of degree 4
//   det Z[x]        the same over the integers, entries in [-9, 9] (no gp:
//                   it takes minutes at this size)
//   det GF(49)[x]   determinant over GF(7)[t]/(t^2 - 3) by points of an
//                   extension of that field, entries dense of degree 2 (no
//                   peer row)
//
//   compare_threads [--suite] [row-prefix]     e.g. compare_threads det
// --suite runs the image problems of the benchmark suite at their large
// size instead: P02 det Z (n = 1000) and P03 Chpoly Z (n = 400), entries in
// [-99, 99]; P05 det Q(x,y,z) (16); P06 sparse det Q(x,y,z,w) (37); P11
// inverse Q(x,y) (16); P12 det GF(32003)[x] (300). (P07, the GCD, is in
// compare_threads_gcd.)
// Peers serve this comparison only; a peer not on PATH (gp) or not built
// in (FLINT) is left out.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "peers.h"

#ifdef TAVRIN_PEER_FLINT
#include <flint/flint.h>
#include <flint/fmpz_mat.h>
#include <flint/fmpz_poly.h>
#include <flint/nmod_poly_mat.h>
#endif

namespace {

using tavrin::bench::on_path;
using tavrin::bench::wanted;

struct Timing {
  double wall = 0, cpu = 0;
  std::string out;
  double marked_wall = -1, marked_cpu = -1;  // between the markers, when both came
};

// Runs body and measures its wall time beside the processor time it reports.
Timing timed(const std::function<tavrin::bench::ProgramRun()>& body) {
  const auto t0 = std::chrono::steady_clock::now();
  const tavrin::bench::ProgramRun r = body();
  Timing t;
  t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  t.cpu = r.seconds;
  t.out = r.out;
  t.marked_wall = r.marked_wall;
  t.marked_cpu = r.marked_cpu;
  return t;
}

// The operation's share: the run of setup + op (op `reps` times over, its
// time divided by reps, so that a short operation stands above the noise),
// timed from the marker printed before the operation to the one after it;
// `mark` makes a print statement of the program from a marker's text. A
// run where the end marker did not come (a failure, a stop) gives the whole
// run's times.
Timing program(const std::string& command, const std::string& setup, const std::string& op,
               const std::function<std::string(const char*)>& mark, int reps = 1) {
  const tavrin::bench::Watch w{"@@go", "@@end", 600, 0};
  std::string ops;
  for (int i = 0; i < reps; ++i) ops += op;
  Timing t = timed([&] {
    return tavrin::bench::run_program(command, setup + mark("@@go") + ops + mark("@@end"), w);
  });
  if (t.marked_wall >= 0) {
    t.wall = t.marked_wall / reps;
    t.cpu = t.marked_cpu / reps;
  }
  return t;
}

// An n x n matrix: each entry from make(rng).
using Entries = std::vector<std::string>;
Entries entries(int n, std::uint64_t seed,
                const std::function<std::string(std::mt19937_64&)>& make) {
  std::mt19937_64 rng(seed);
  Entries e(static_cast<std::size_t>(n) * n);
  for (auto& x : e) x = make(rng);
  return e;
}

#ifdef TAVRIN_PEER_FLINT
// FLINT's run, forked, of op(a) at a count of threads, a the n x n integer
// matrix of the entries e, row by row.
template <class Op>
std::function<tavrin::bench::ProgramRun(int)> flint_on_matrix(const Entries& e, int n, Op op) {
  return [e, n, op](int threads) {
    return tavrin::bench::run_forked([&] {
      flint_set_num_threads(threads);
      fmpz_mat_t a;
      fmpz_mat_init(a, n, n);
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
          fmpz_set_str(fmpz_mat_entry(a, i, j), e[static_cast<std::size_t>(i * n + j)].c_str(), 10);
      op(a);
      fmpz_mat_clear(a);
    });
  };
}
#endif

// Array a of the entries e; stored sparse, only the entries not "0".
std::string tavrin_matrix(int n, const Entries& e, bool sparse = false) {
  std::string s = "Array a[" + std::to_string(n) + "," + std::to_string(n) + "]" +
                  (sparse ? " Sparse" : "") + ":\n";
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const std::string& x = e[static_cast<std::size_t>(i * n + j)];
      if (sparse && x == "0") continue;
      s += "a[" + std::to_string(i + 1) + "," + std::to_string(j + 1) + "] := " + x + ":\n";
    }
  return s;
}

// A sum of the monomials of total degree at most 2 in the variables, each
// with probability `keep` (the first always), coefficients in [-9, 9] not 0.
std::string quadratic_entry(std::mt19937_64& rng, const std::vector<std::string>& vars,
                            double keep) {
  std::vector<std::string> monomials{"1"};
  for (std::size_t i = 0; i < vars.size(); ++i) {
    monomials.push_back(vars[i]);
    for (std::size_t j = i; j < vars.size(); ++j) monomials.push_back(vars[i] + "*" + vars[j]);
  }
  std::string s;
  for (std::size_t k = 0; k < monomials.size(); ++k) {
    if (k > 0 && std::uniform_real_distribution<double>(0, 1)(rng) >= keep) continue;
    const std::int64_t c = static_cast<std::int64_t>(rng() % 9) + 1;
    s += (s.empty() ? "" : " + ") + std::to_string(rng() % 2 == 0 ? c : -c) + "*" + monomials[k];
  }
  return s;
}

std::string gp_matrix(int n, const Entries& e, const std::string& wrap) {
  std::string s = "a = [";
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      s += (j == 0 ? (i == 0 ? "" : ";") : ",") + wrap + "(" +
           e[static_cast<std::size_t>(i * n + j)] + ")";
  return s + "];\n";
}

std::string uniform99(std::mt19937_64& rng) {
  return std::to_string(static_cast<std::int64_t>(rng() % 199) - 99);
}

std::string signed_bits(std::mt19937_64& rng, int bits) {
  const auto v = static_cast<std::int64_t>(rng() >> (64 - bits));
  return std::to_string(rng() % 2 == 0 ? v : -v);
}

std::string poly_entry(std::mt19937_64& rng, int deg, std::uint64_t p) {
  std::string s;
  for (int k = 0; k <= deg; ++k) {
    const std::int64_t c =
        p > 0 ? static_cast<std::int64_t>(rng() % p) : static_cast<std::int64_t>(rng() % 19) - 9;
    s += (k == 0 ? "" : " + ") + std::to_string(c) + "*x^" + std::to_string(k);
  }
  return s;
}

// A polynomial of degree deg in x over GF(p)[t]/(f) of degree 2: each
// coefficient c0 + c1 t with residues.
std::string relation_entry(std::mt19937_64& rng, int deg, std::uint64_t p) {
  std::string s;
  for (int k = 0; k <= deg; ++k)
    s += (k == 0 ? "(" : " + (") + std::to_string(rng() % p) + " + " + std::to_string(rng() % p) +
         "*t)*x^" + std::to_string(k);
  return s;
}

struct Row {
  std::string name;
  int n;
  Entries e;
  std::string tavrin_setup, tavrin_op, gp_setup, gp_op;
  std::function<tavrin::bench::ProgramRun(int threads)> flint;  // empty: none
  int reps = 1;  // the operation's runs a timing (each side)
};

// The row `name` on the n x n matrix of the entries e: Tavrin's set-up
// after tavrin_first, gp's with each entry times gp_factor.
Row matrix_row(const char* name, int n, Entries e, const std::string& tavrin_first,
               const char* tavrin_op, const char* gp_factor, const char* gp_op) {
  Row r{name, n, std::move(e), "", tavrin_op, "", gp_op, {}};
  r.tavrin_setup = tavrin_first + tavrin_matrix(n, r.e);
  r.gp_setup = gp_matrix(n, r.e, gp_factor);
  return r;
}

void print(const char* who, int threads, const Timing& t) {
  std::printf("  %-8s %2d thr  wall %8.3f s  cpu %8.3f s\n", who, threads, t.wall, t.cpu);
}

// What the program answered: its output from the first prompt on (the
// banner before it holds the date).
std::string answers(const std::string& out) {
  const std::size_t at = out.find("\n>");
  return at == std::string::npos ? out : out.substr(at);
}

// Whether gp stopped on an error (a stack overflow, a timeout): more
// reports "***" than warnings among them, or no output at all. gp's threads
// interleave their reports, so a warning's text may stand apart from its
// "***".
bool gp_failed(const std::string& out) {
  const auto count = [&out](const char* what) {
    std::size_t n = 0;
    for (std::size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
    return n;
  };
  return out.empty() || count("***") > count("Warning");
}

void run_row(const Row& r, int cores) {
  std::printf("%s, n = %d\n", r.name.c_str(), r.n);
  std::string first;
  for (int threads : {1, cores}) {
    const std::string cmd = "env TAVRIN_THREADS=" + std::to_string(threads) + " " TAVRIN_EXECUTABLE;
    const Timing t = program(
        cmd, r.tavrin_setup, r.tavrin_op,
        [](const char* m) { return std::string("!!('") + m + "'):\n"; }, r.reps);
    print("tavrin", threads, t);
    if (threads == 1)
      first = answers(t.out);
    else
      std::printf("  answers at 1 and %d threads %s\n", threads,
                  answers(t.out) == first ? "agree" : "DIFFER");
  }
  if (!r.gp_op.empty() && on_path("gp")) {
    const Timing t = program(
        "timeout 60 gp -q --default parisizemax=8G --default threadsizemax=2G", r.gp_setup, r.gp_op,
        [](const char* m) { return std::string("print(\"") + m + "\");\n"; }, r.reps);
    print("gp", 0, t);
    if (gp_failed(t.out) || t.wall > 55)  // the timeout stops gp at 60 s
      std::printf("  gp FAILED or stopped: its time is not an answer's\n");
  }
  if (r.flint)
    for (int threads : {1, cores}) {
      const Timing t = timed([&] { return r.flint(threads); });
      print("FLINT", threads, t);
    }
}

}  // namespace

int main(int argc, char** argv) {
  const bool suite = argc > 1 && std::string(argv[1]) == "--suite";
  if (argc > (suite ? 2 : 1)) tavrin::bench::row_filter = argv[suite ? 2 : 1];
  // a row's name in the suite's terms
  const auto named = [suite](const char* problem, const char* name) {
    return suite ? std::string(problem) + " " + name : std::string(name);
  };
  const int cores = tavrin::bench::usable_cores();
  std::printf("cores %d; gp at its default nbthreads (0: one per core)\n", cores);
  std::vector<Row> rows;
  {
    const int n = suite ? 1000 : 250;
    Row r = matrix_row(
        suite ? "P02 det Z (entries in [-99, 99])" : "det Z (60-bit entries)", n,
        entries(n, 2, [suite](auto& g) { return suite ? uniform99(g) : signed_bits(g, 60); }), "",
        "Det([a]);\n", "", "matdet(a)\n");
    r.reps = suite ? 1 : 10;
#ifdef TAVRIN_PEER_FLINT
    r.flint = flint_on_matrix(r.e, n, [](fmpz_mat_t a) {
      fmpz_t d;
      fmpz_init(d);
      fmpz_mat_det(d, a);
      fmpz_clear(d);
    });
#endif
    rows.push_back(std::move(r));
  }
  {
    const int n = suite ? 400 : 200;
    Row r = matrix_row(
        suite ? "P03 chpoly Z (entries in [-99, 99])" : "chpoly Z (20-bit entries)", n,
        entries(n, 3, [suite](auto& g) { return suite ? uniform99(g) : signed_bits(g, 20); }),
        "&(J = x)\n", "Chpoly([a]);\n", "", "charpoly(a)\n");
    r.reps = suite ? 1 : 4;
#ifdef TAVRIN_PEER_FLINT
    r.flint = flint_on_matrix(r.e, n, [](fmpz_mat_t a) {
      fmpz_poly_t c;
      fmpz_poly_init(c);
      fmpz_mat_charpoly(c, a);
      fmpz_poly_clear(c);
    });
#endif
    rows.push_back(std::move(r));
  }
  for (const std::uint64_t p : {std::uint64_t{32003}, std::uint64_t{0}}) {
    if (suite && p == 0) continue;  // not a suite problem
    const int n = p > 0 ? (suite ? 300 : 200) : 60;
    // Over Z[x] gp takes minutes at this size.
    Row r = matrix_row(
        p > 0 ? named("P12", "det GF(32003)[x] (degree 4)").c_str() : "det Z[x] (degree 4)", n,
        entries(n, 5, [p](auto& g) { return poly_entry(g, 4, p); }),
        p > 0 ? "&(J = x)\n&(p = 32003)\n" : "&(J = x)\n", "Det([a]);\n",
        p > 0 ? "Mod(1,32003)*" : "", p > 0 ? "matdet(a)\n" : "");
#ifdef TAVRIN_PEER_FLINT
    if (p > 0)
      r.flint = [e = r.e, n](int threads) {
        return tavrin::bench::run_forked([&] {
          flint_set_num_threads(threads);
          std::mt19937_64 g(5);
          nmod_poly_mat_t a;
          nmod_poly_mat_init(a, n, n, 32003);
          for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
              for (int k = 0; k <= 4; ++k)
                nmod_poly_set_coeff_ui(nmod_poly_mat_entry(a, i, j), k, g() % 32003);
          nmod_poly_t d;
          nmod_poly_init(d, 32003);
          nmod_poly_mat_det(d, a);
          nmod_poly_clear(d);
          nmod_poly_mat_clear(a);
        });
      };
#endif
    rows.push_back(std::move(r));
  }
  if (!suite)
    rows.push_back(matrix_row("det GF(49)[x] (degree 2)", 120,
                              entries(120, 17, [](auto& g) { return relation_entry(g, 2, 7); }),
                              "&(p = 7)\n&(J = t)\n&(P = t^2 - 3, 1)\n&(J = x)\n", "Det([a]);\n",
                              "", ""));
  // The interpolation determinants and inverses of the polynomial matrices
  // (no peer here: compare_gcd times FLINT and Singular on them).
  {
    const int n = 16;
    Row r = matrix_row(named("P05", "det Q(x,y,z) (10 monomials)").c_str(), n,
                       entries(n, 7,
                               [](auto& g) {
                                 return quadratic_entry(g, {"x", "y", "z"}, 1.0);
                               }),
                       "&(J = x)\n&(J > y)\n&(J > z)\n", "Det([a]);\n", "", "");
    rows.push_back(std::move(r));
  }
  {
    const int n = 37;
    std::mt19937_64 g(11);
    Entries e(static_cast<std::size_t>(n) * n, "0");
    for (int i = 0; i < n; ++i) {
      e[static_cast<std::size_t>(i * n + i)] = quadratic_entry(g, {"x", "y", "z", "w"}, 0.1);
      for (int k = 0; k < 2; ++k)
        e[static_cast<std::size_t>(i * n) + g() % n] =
            quadratic_entry(g, {"x", "y", "z", "w"}, 0.1);
    }
    Row r{named("P06", "det sparse Q(x,y,z,w) (3 entries a row)"),
          n,
          e,
          "",
          "Det([a]);\n",
          "",
          "",
          {}};
    r.tavrin_setup = "&(J = x)\n&(J > y)\n&(J > z)\n&(J > w)\n" + tavrin_matrix(n, e, true);
    rows.push_back(std::move(r));
  }
  {
    const int n = 16;
    Row r = matrix_row(named("P11", "inverse Q(x,y) (6 monomials)").c_str(), n,
                       entries(n, 13,
                               [](auto& g) {
                                 return quadratic_entry(g, {"x", "y"}, 1.0);
                               }),
                       "&(J = x)\n&(J > y)\n", "[b] := [a]^-1:\n", "", "");
    rows.push_back(std::move(r));
  }
  for (const Row& r : rows)
    if (wanted(r.name.c_str())) run_row(r, cores);
  return 0;
}

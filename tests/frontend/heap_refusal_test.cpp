// The program under a limit on its address space: an allocation that the
// heap refuses abandons the statement with the out-of-heap warning, from
// the top level and from a nested level alike, and the prompt comes back
// with the values kept; the program is never ended by it, nor by the
// threads it starts.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/program_run.h"

namespace tavrin::test {
namespace {

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

#ifndef TAVRIN_TEST_SANITIZED
// The program on the statements of dir's in.txt under a limit of some
// 1.5 GB on its address space, `env` set before it.
ShellRun run_limited(const ProgramDir& dir, const std::string& env) {
  return run_shell("cd " + dir.path() + " && ulimit -v 1500000 && " + env +
                   std::string(TAVRIN_TEST_EXECUTABLE) + " < in.txt 2>&1");
}
#endif

TEST(HeapRefused, TheStatementIsAbandonedAndThePromptComesBack) {
#ifdef TAVRIN_TEST_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
  ProgramDir dir;
  // A budget far above the limit: the 16 GB of row heads reach the heap.
  std::ofstream(dir.path() + "/tvrstart.txt", std::ios::trunc) << "100000\n";
  std::ofstream(dir.path() + "/in.txt") << "x := 7:\n"
                                           "Array z[2147483647, 2] Sparse:\n"
                                           "x + 1;\n"
                                           "&e\n"
                                           "Func F(a) = a/0.\n"
                                           "F(1);\n"
                                           "Array z[2147483647, 2] Sparse:\n"
                                           "x + 2;\n";
  const ShellRun r = run_limited(dir, "");
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string refused =
      "\n*** Warning.  You are out of heap space.  Abort this computation.\n\n>";
  EXPECT_EQ(occurrences(r.out, refused), 2u) << r.out;
  // The first at the top level, the second from the level the division by
  // zero opened, back at the top level's prompt; x kept throughout.
  EXPECT_NE(r.out.find("a/0\n2>" + refused), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n        8\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n        9\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" bye\n"), std::string::npos) << r.out;
#endif
}

// Asked for 512 threads under the same limit, the pool starts those that
// leave half of the address space to the computation (a thread takes an
// 8 MB stack and a heap of its own): a GCD over the integers and a
// determinant by primes, both on the pool, give the answers they are
// checked against, and the elimination after them does not run out of
// room (it did with the pool grown until the system refused a thread).
TEST(HeapRefused, ThreadsLeaveHalfTheAddressSpaceToTheComputation) {
#ifdef TAVRIN_TEST_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#else
  ProgramDir dir;
  std::ofstream(dir.path() + "/in.txt") << R"(&(J = x)
&(J = y)
&(J = z)
&(J = w)
g := (x + y + z + w + 1)^8 + 2:
u := g*((x - y + 2*z - w + 3)^8 + 5):
v := g*((2*x + y - z + 3*w - 1)^8 - 3):
GCD(u, v) - g;
Array a[600,600]:
for i = 1 to 600 do for j = 1 to 600 do a[i,j] := (7*i*i + 3*j*j*j + i*j) | 199 - 99 od od:
d := Det([a]):
&(K = 1)
Det([a]) - d;
)";
  const ShellRun r = run_limited(dir, "TAVRIN_THREADS=512 ");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("out of heap space"), std::string::npos) << r.out;
  // GCD(u, v) = g; then Det([a]) = d by the elimination
  EXPECT_NE(r.out.find(">\n        0\n\n>\n>\n>\n> Gauss-Bareiss switch: 1\n\n        1\n\n>\n"
                       "        0\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(" bye\n"), std::string::npos) << r.out;
#endif
}

}  // namespace
}  // namespace tavrin::test

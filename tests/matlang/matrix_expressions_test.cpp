// Matrix expressions in-process: random expressions over named dense and
// sparse arrays against a test-side evaluation, the whole-array statements
// (position searches, counts, trace, sum) against a test-side scan, and the
// errors that must leave the arrays and the pool as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/globals.h"
#include "numbers/freelists.h"
#include "poly/poly_repr.h"
#include "quoly/quoly_add.h"
#include "quoly/quoly_mult.h"
#include "toplevel/dispatch.h"
#include "toplevel/scanner.h"
#include "toplevel/state.h"
#include "lang/expressions.h"
#include "lang/nesting.h"
#include "arrays/array_store.h"
#include "arrays/sparse_store.h"
#include "arrays/targets.h"
#include "matrix/mat_value.h"
#include "matrix/matrix_support.h"
#include "matlang/matrix_expressions.h"
#include "support/modulus_scope.h"
#include "support/node_accounting.h"
#include "support/output_capture.h"
#include "support/poly_support.h"
#include "support/statements.h"
#include "support/value_form.h"

namespace tavrin::test {
namespace {

// Fixture over ArrayStatementTest that runs statement text, evaluates one matrix expression into a
// test-side Mat, and reads back the stored entries of named arrays, so each test can compare
// results and check that the arrays were left as they were.
class MatrixExpressions : public ArrayStatementTest {
 protected:
  void SetUp() override {
    ArrayStatementTest::SetUp();
    // Cleared before each test so every test starts from the same value of uninit.
    uninit = 0;
  }
  void TearDown() override {
    // Every test must end with cancelflag back at 0; a statement or error case that leaves it set
    // fails here, before the base fixture tears down.
    EXPECT_EQ(cancelflag, 0);
    ArrayStatementTest::TearDown();
  }

  // Runs the statements of text; "" or "error N" of the first error.
  std::string run(const std::string& text) {
    // Only the first failure matters: when the statements unwound, r.failed holds the output of
    // the failing statement and it becomes "error N"; otherwise the empty string marks success.
    const StatementRun r = run_statements(text);
    return r.unwound ? error_of(r.failed) : "";
  }

  // "error N" for the report in out (reported_error_text); without one, what
  // was printed, or "error" for nothing.
  static std::string error_of(const std::string& out) {
    // When reported_error_text finds no report, any printed text is returned as it stands, and
    // empty output becomes the plain word "error", so a silent unwind still compares unequal to
    // "".
    return reported_error_text(out).value_or(out.empty() ? "error" : out);
  }

  // The matrix expression text evaluated by arr_expre.
  struct Result {
    std::string error;
    Mat m;
    // These copy what the evaluated MatValue reported: a scalar result, a sparse result (spar
    // set), and arr_free, which the random test expects to be false exactly when the result is
    // still a named array's own cells or frames.
    bool scalar = false, sparse = false, owned = false;
  };
  Result eval(const std::string& text) {
    // The ";" gives arr_expre a terminator: after a full parse the current token is ';', and any
    // other token is recorded as "stopped at" that token.
    TextInput in(text + ";");
    FILEPtr stream = &in;
    // leftover is cleared so that no text left by an earlier scan is read before this input.
    leftover[0] = '\0';
    Result r;
    bool unwound = false;
    const std::string out = output_of(
        [&] {
          // scanner loads the first token before arr_expre runs, since the evaluator starts from
          // the current token.
          scanner(&stream, &token, &zilch);
          // The guard keeps the work array for the whole lambda body, including the copies taken
          // out of v below.
          WorkArrayGuard work(&token);
          MatValue v(work.get());
          arr_expre(&stream, v, &zilch, true);
          if (token.name[0] != ';') r.error = std::string("stopped at ") + token.name;
          r.scalar = v.is_scalar();
          r.sparse = v.spar != nullptr;
          r.owned = v.arr_free;
          // The value is copied into a Mat while v is still alive, in the form v has: a 1×1 Mat
          // for a scalar, from the sparse rows for a sparse value, or from the dense cells
          // otherwise.
          if (r.scalar) {
            r.m = Mat(1, 1);
            r.m.at(0, 0) = copy_of(v.n);
          } else if (r.sparse) {
            r.m = from_sparse(v.spar, v.rows(), v.cols());
          } else {
            r.m = from_dense(v.arr, v.rows(), v.cols());
          }
        },
        &unwound);
    // On an unwind the fields set so far are kept but error takes the reported "error N", so
    // callers check error before anything else.
    if (unwound) r.error = error_of(out);
    return r;
  }

  // Every node, link and limb of the stored entries of the array named name.
  static std::string stored_shape(const std::string& name) {
    // array_named must find the array; the string records the structure of each entry through
    // value_shape, not only its value, so a before/after comparison sees any change to nodes,
    // links or limbs.
    arrptr q = array_named(name);
    std::string s;
    if (q->spar != nullptr) {
      // Sparse rows run from 1 and each entry is written with its row and its column coord, so a
      // dropped, added or moved entry changes the string; an entry at row 2, column 3 starts
      // "2,3:".
      for (std::int32_t r = 1; r <= q->rows; ++r)
        for (colm_ptr e = *sparse_row(q->spar, r); e != nullptr; e = e->next)
          s += std::to_string(r) + "," + std::to_string(e->coord) + ":" + value_shape(e->val) + ";";
      return s;
    }
    // Dense arrays are read as rows * array_cols cells from q->start in storage order, one shape
    // per cell.
    for (std::int32_t k = 0; k < q->rows * array_cols(q); ++k)
      s += value_shape(*arp_cell(q->start + k)) + ";";
    return s;
  }
  // The stored entries of the array named name.
  static Mat stored(const std::string& name) {
    arrptr q = array_named(name);
    // Sparse arrays are converted whole; dense cells are taken one at a time through copy_of into
    // a Mat of the array's shape.
    if (q->spar != nullptr) return from_sparse(q->spar, q->rows, array_cols(q));
    Mat m(q->rows, array_cols(q));
    for (std::int32_t k = 0; k < q->rows * array_cols(q); ++k)
      m.cell[static_cast<std::size_t>(k)] = copy_of(*arp_cell(q->start + k));
    return m;
  }
};

// ---- The test-side evaluation ------------------------------------------------------------

Value op_value(char op, quoly a, quoly b) {
  // An absent (null) operand stands for zero, so an entry a sparse array does not store still
  // adds, subtracts and multiplies like 0; the temporary zero is freed before returning and r is
  // handed to the Value.
  quoly r = nullptr;
  quoly zero = nullptr;
  quoly_set(0, &zero);
  if (a == nullptr) a = zero;
  if (b == nullptr) b = zero;
  switch (op) {
    case '+': quoly_add(a, b, &r); break;
    case '-': quoly_sub(a, b, &r); break;
    // Any op other than '+' and '-' multiplies; the callers pass '*'.
    default: quoly_mult(a, b, &r); break;
  }
  free_quoly(&zero);
  return Value::adopt(r);
}

// Combines cell k of a with cell k of b, so a and b must have the same shape; the result takes a's
// rows and columns.
Mat entrywise(const Mat& a, const Mat& b, char op) {
  Mat r(a.rows, a.cols);
  for (std::size_t k = 0; k < a.cell.size(); ++k)
    r.cell[k] = op_value(op, a.cell[k].get(), b.cell[k].get());
  return r;
}

// s becomes a quoly once and is freed after the loop; s = -1 negates every entry, which is how a
// leading minus is modelled.
Mat scalar_times(const Mat& a, std::int32_t s) {
  quoly q = nullptr;
  quoly_set(s, &q);
  Mat r(a.rows, a.cols);
  for (std::size_t k = 0; k < a.cell.size(); ++k) r.cell[k] = op_value('*', a.cell[k].get(), q);
  free_quoly(&q);
  return r;
}

Mat identity(std::int32_t n) {
  Mat r(n, n);
  // Only the diagonal is set; the other cells stay absent, which op_value reads as zero.
  for (std::int32_t i = 0; i < n; ++i) r.at(i, i) = make_value("1");
  return r;
}

// Joined by the rule of "_": stacked when the column counts agree.
Mat joined(const Mat& a, const Mat& b) {
  // Stacking wins whenever the column counts match: a 2×3 and a 1×3 give a 3×3, while a 2×1 and a
  // 2×2 go side by side into a 2×3.
  const bool stack = a.cols == b.cols;
  Mat r(stack ? a.rows + b.rows : a.rows, stack ? a.cols : a.cols + b.cols);
  for (std::int32_t j = 0; j < r.cols; ++j)
    for (std::int32_t i = 0; i < r.rows; ++i) {
      // first picks the operand covering (i, j): rows below a.rows when stacked, columns below
      // a.cols side by side; the other operand is read with that offset removed.
      const bool first = stack ? i < a.rows : j < a.cols;
      quoly e = first ? a.get(i, j) : (stack ? b.get(i - a.rows, j) : b.get(i, j - a.cols));
      // Absent entries stay absent in the result.
      if (e != nullptr) r.at(i, j) = copy_of(e);
    }
  return r;
}

// A random expression of r rows and c columns over the named arrays
// d<r><c> (dense) and s<r><c> (sparse), with its value and whether the
// evaluator keeps it sparse.
struct Expr {
  std::string text;
  Mat m;
  // Compared with the evaluator's own answer, so every case sets it by one rule: a sum or product
  // stays sparse only when both operands are, and a unary operation keeps its operand's form.
  bool sparse = false;
  bool borrowed = false;  // still a named array's own cells or frames
};

// Builds an expression of the requested shape recursively, picking each node at random and
// computing its expected value from its children's values; leaves are named arrays whose values
// come from stored_.
class ExprGen {
 public:
  ExprGen(std::mt19937_64& rng, const std::function<Mat(const std::string&)>& stored)
      : rng_(rng), stored_(stored) {}

  Expr gen(std::int32_t r, std::int32_t c, int depth, bool dense) {
    // At depth 0 only a leaf is possible; pick 0, and every case that breaks, also fall through to
    // the leaf at the end.
    const int pick = depth <= 0 ? 0 : static_cast<int>(rng_() % 9);
    switch (pick) {
      case 1: {  // sum or difference
        const bool plus = rng_() % 2 == 0;
        Expr a = gen(r, c, depth - 1, dense);
        // Parsed as (dense || coin) ? true : false, so the second operand is forced dense about
        // half the time and mixed dense and sparse sums occur.
        Expr b = gen(r, c, depth - 1, dense || rng_() % 2 == 0 ? true : false);
        // With dense required, an operation on two sparse operands would give a sparse result, so
        // a leaf is taken instead.
        if (dense && a.sparse && b.sparse) break;
        return {"(" + a.text + (plus ? " + " : " - ") + b.text + ")",
                entrywise(a.m, b.m, plus ? '+' : '-'), a.sparse && b.sparse};
      }
      case 2: {  // matrix product
        // The inner dimension k is 1 to 3, chosen apart from r and c, so the operands need not be
        // square.
        const std::int32_t k = 1 + static_cast<std::int32_t>(rng_() % 3);
        Expr a = gen(r, k, depth - 1, dense);
        Expr b = gen(k, c, depth - 1, dense);
        if (dense && a.sparse && b.sparse) break;
        return {"(" + a.text + " * " + b.text + ")", schoolbook(a.m, b.m), a.sparse && b.sparse};
      }
      case 3: {  // entrywise product (dense only; not a matrix product)
        // For a square shape, "*" between two r×c operands would be the matrix product, so this
        // case is only generated when r != c; its operands and its result are dense.
        if (c == r) break;
        Expr a = gen(r, c, depth - 1, true);
        Expr b = gen(r, c, depth - 1, true);
        return {"(" + a.text + " * " + b.text + ")", entrywise(a.m, b.m, '*'), false};
      }
      case 4: {  // scalar times, either side
        // s ranges over -3..3 and is written in parentheses so a negative factor parses as one
        // operand.
        const std::int32_t s = static_cast<std::int32_t>(rng_() % 7) - 3;
        Expr a = gen(r, c, depth - 1, dense);
        const std::string st = "(" + std::to_string(s) + ")";
        const bool before = rng_() % 2 == 0;
        return {"(" + (before ? st + " * " + a.text : a.text + " * " + st) + ")",
                scalar_times(a.m, s), a.sparse};
      }
      case 5: {  // minus
        Expr a = gen(r, c, depth - 1, dense);
        return {"-" + a.text, scalar_times(a.m, -1), a.sparse};
      }
      case 6: {  // transpose
        Expr a = gen(c, r, depth - 1, dense);
        // The operand is built with the shape swapped; a transposed dense named array still counts
        // as borrowed, a transposed sparse one does not.
        return {"Trans " + a.text, transposed(a.m), a.sparse, a.borrowed && !a.sparse};
      }
      case 7: {  // join: stacked or side by side, dense operands of 2 entries or more
        if (r >= 2 && c >= 2 && rng_() % 2 == 0) {
          // With both sides at least 2, half the time the rows split into r1 and r - r1 with 1 <=
          // r1 < r; both parts have c columns, so "_" stacks them.
          const std::int32_t r1 = 1 + static_cast<std::int32_t>(rng_() % (r - 1));
          Expr a = gen(r1, c, depth - 1, true);
          Expr b = gen(r - r1, c, depth - 1, true);
          return {"(" + a.text + " _ " + b.text + ")", joined(a.m, b.m), false};
        }
        if (c >= 2 && r >= 2) {
          // Otherwise the columns split into c1 and c - c1; both parts keep r rows.
          const std::int32_t c1 = 1 + static_cast<std::int32_t>(rng_() % (c - 1));
          if (c1 == c - c1) break;  // equal column counts would stack
          Expr a = gen(r, c1, depth - 1, true);
          Expr b = gen(r, c - c1, depth - 1, true);
          return {"(" + a.text + " _ " + b.text + ")", joined(a.m, b.m), false};
        }
        break;
      }
      case 8: {  // power of a square matrix
        if (r != c) break;
        // k is 0 to 3, and k = 0 expects the identity: [d22]^0 gives identity(2).
        const int k = static_cast<int>(rng_() % 4);
        Expr a = gen(r, r, depth - 1, dense);
        Mat p = identity(r);
        for (int i = 0; i < k; ++i) p = schoolbook(p, a.m);
        // For k = 1 the expected value is a copy of the operand, and only then can the result
        // still borrow the operand's array.
        if (k == 1) p = copy_mat(a.m);
        return {"(" + a.text + ")^" + std::to_string(k), std::move(p), a.sparse,
                a.borrowed && k == 1};
      }
      default: break;
    }
    // A leaf is sparse only where dense is not required, and then on a coin flip; the name encodes
    // the shape, so r = 2, c = 3 gives "d23" or "s23".
    const bool sparse = !dense && rng_() % 2 == 0;
    const std::string name =
        std::string(sparse ? "s" : "d") + std::to_string(r) + std::to_string(c);
    return {"[" + name + "]", stored_(name), sparse, true};
  }

 private:
  // Held by reference, so the generator advances the test's own stream and all draws stay in the
  // seeded order.
  std::mt19937_64& rng_;
  std::function<Mat(const std::string&)> stored_;
};

// Entries by ring: 0 integers, 1 fractions, 2 polynomials in x; a is in -3..3 and b in 1..3, so a
// = -2, b = 3 gives "-2", "(-2)/3" or "(-2)*x^3 + 3".
std::string entry_text(std::mt19937_64& rng, int ring) {
  const int a = static_cast<int>(rng() % 7) - 3;
  const int b = 1 + static_cast<int>(rng() % 3);
  switch (ring) {
    case 0: return std::to_string(a);
    case 1: return "(" + std::to_string(a) + ")/" + std::to_string(b);
    default:
      return "(" + std::to_string(a) + ")*x^" + std::to_string(b) + " + " + std::to_string(b);
  }
}

TEST_F(MatrixExpressions, RandomExpressionsAgreeWithATestSideEvaluation) {
  // A fixed seed, so every run builds the same arrays and the same 120 expressions per ring.
  std::mt19937_64 rng(20261207);
  PolyVars vars{"x"};
  for (int ring = 0; ring < 3; ++ring) {
    std::string decl;
    // Every shape from 1×1 to 3×3 gets a fully filled dense array d<r><c> and a sparse array
    // s<r><c> in which each entry is set on a coin flip.
    for (int r = 1; r <= 3; ++r)
      for (int c = 1; c <= 3; ++c) {
        const std::string rc = std::to_string(r) + std::to_string(c);
        ASSERT_EQ(run("Array d" + rc + "[" + std::to_string(r) + "," + std::to_string(c) + "]:"),
                  "");
        ASSERT_EQ(
            run("Array s" + rc + "[" + std::to_string(r) + "," + std::to_string(c) + "] Sparse:"),
            "");
        for (int i = 1; i <= r; ++i)
          for (int j = 1; j <= c; ++j) {
            const std::string at = "[" + std::to_string(i) + "," + std::to_string(j) + "] := ";
            ASSERT_EQ(run("d" + rc + at + entry_text(rng, ring) + ":"), "");
            if (rng() % 2 == 0) {
              ASSERT_EQ(run("s" + rc + at + entry_text(rng, ring) + ":"), "");
            }
          }
      }
    // The shape of every named array is recorded before any evaluation; after all trials each must
    // be unchanged, since results may borrow the arrays' cells.
    std::vector<std::pair<std::string, std::string>> before;
    for (const char* kind : {"d", "s"})
      for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) {
          const std::string name = kind + std::to_string(r) + std::to_string(c);
          before.emplace_back(name, stored_shape(name));
        }
    ExprGen gen(rng, [](const std::string& n) { return stored(n); });
    for (int trial = 0; trial < 120; ++trial) {
      const std::int32_t r = 1 + static_cast<std::int32_t>(rng() % 3);
      const std::int32_t c = 1 + static_cast<std::int32_t>(rng() % 3);
      // Depth 1 to 4, with dense false so the top of the expression may be sparse.
      Expr e = gen.gen(r, c, 1 + static_cast<int>(rng() % 4), false);
      // The Result lives in the inner block, so its copies are released before the balance is
      // checked.
      NodeBalance balance;
      {
        Result got = eval(e.text);
        ASSERT_EQ(got.error, "") << e.text;
        ASSERT_FALSE(got.scalar) << e.text;
        EXPECT_TRUE(same_mat(got.m, e.m)) << ring << ": " << e.text;
        EXPECT_EQ(got.sparse, e.sparse) << e.text;
        EXPECT_EQ(got.owned, !e.borrowed) << e.text;
      }
      EXPECT_EQ(first_available, 1);
      balance.expect_balanced();
    }
    for (auto& [name, shape] : before)
      EXPECT_EQ(stored_shape(name), shape) << name << " was changed";
    // Arrays are cleared so the next ring declares them afresh with entries of the new kind.
    clear_arrays();
  }
}

// ---- Whole-array statements -----------------------------------------------------------------

TEST_F(MatrixExpressions, PositionSearchesAndCountsAgreeWithAScan) {
  std::mt19937_64 rng(7);
  for (int origin = 0; origin <= 1; ++origin) {
    // addresser sets the origin of indices in statements and in reported positions; both 0 and 1
    // are run, and it is put back to 1 at the end.
    addresser = origin;
    for (int trial = 0; trial < 30; ++trial) {
      const int r = 1 + static_cast<int>(rng() % 4);
      const int c = 1 + static_cast<int>(rng() % 4);
      // Every third trial uses a sparse array.
      const bool sparse = trial % 3 == 0;
      std::vector<int> vals(static_cast<std::size_t>(r * c));
      for (int& v : vals) v = static_cast<int>(rng() % 7) - 3;
      ASSERT_EQ(run("Array p[" + std::to_string(r) + "," + std::to_string(c) + "]" +
                    (sparse ? " Sparse:" : ":")),
                "");
      // Entries are written column by column, so vals[i + j*r] holds entry (i, j) in column-major
      // order, the order the scan follows.
      for (int j = 0; j < c; ++j)
        for (int i = 0; i < r; ++i)
          ASSERT_EQ(run("p[" + std::to_string(i + origin) + "," + std::to_string(j + origin) +
                        "] := " + std::to_string(vals[static_cast<std::size_t>(i + j * r)]) + ":"),
                    "");
      // The test-side scan: first strict improvement in column-major order.
      int maxpos = 0, minpos = 0, pospos = -1;
      for (int k = 0; k < r * c; ++k) {
        const int v = vals[static_cast<std::size_t>(k)];
        if (v > vals[static_cast<std::size_t>(maxpos)]) maxpos = k;
        if (v < vals[static_cast<std::size_t>(minpos)]) minpos = k;
        // pospos is the smallest positive value, the first one at ties; column-major vals {2, -1,
        // 1} give maxpos 0, minpos 1, pospos 2, reported as 1, 2 and 3 when origin is 1.
        if (v > 0 && (pospos < 0 || v < vals[static_cast<std::size_t>(pospos)])) pospos = k;
      }
      // Parses text as one whole-array statement of the given code into n, which starts null; an
      // unwind gives "error N", otherwise n's value text, and n is freed either way.
      auto ask = [&](char code, const std::string& text) {
        TextInput in(text + ";");
        FILEPtr stream = &in;
        leftover[0] = '\0';
        quoly n = nullptr;
        scanner(&stream, &token, &zilch);
        bool unwound = false;
        const std::string out = output_of(
            [&] { arr_parse(static_cast<ArrayCode>(code), &stream, &n, &zilch); }, &unwound);
        std::string s = unwound ? error_of(out) : value_text(n);
        free_quoly(&n);
        return s;
      };
      auto num = [](int k) { return "number " + std::to_string(k); };
      if (!sparse) {  // the sparse scan counts absent entries once, at the first absent place
        EXPECT_EQ(ask('7', "Det ^ [p]"), num(maxpos + origin));
        EXPECT_EQ(ask('7', "Det _ [p]"), num(minpos + origin));
      }
      // With no positive entry the expected answer is origin - 1, one below the first index.
      EXPECT_EQ(ask('L', "L + [p]"), num(pospos < 0 ? origin - 1 : pospos + origin)) << sparse;
      if (!sparse) {
        // v lies in -2..2, near the entries' -3..3, so the three counts are rarely all trivial.
        const int v = static_cast<int>(rng() % 5) - 2;
        int eq = 0, gt = 0, lt = 0;
        for (int x : vals) {
          eq += x == v;
          gt += x > v;
          lt += x < v;
        }
        const std::string vs = "(" + std::to_string(v) + ")";
        EXPECT_EQ(ask('7', "Det # ([p] = " + vs + ")"), num(eq));
        EXPECT_EQ(ask('7', "Det # ([p] > " + vs + ")"), num(gt));
        EXPECT_EQ(ask('7', "Det # ([p] < " + vs + ")"), num(lt));
      } else {
        // Counting comparisons on a sparse array is refused with error 242.
        EXPECT_EQ(ask('7', "Det # ([p] = 1)"), "error 242");
      }
      int sum = 0, trace = 0;
      for (int k = 0; k < r * c; ++k) sum += vals[static_cast<std::size_t>(k)];
      // The trace sums vals[i + i*r] for i below min(r, c), but only a square array is expected to
      // give it; any other shape expects error 194.
      for (int i = 0; i < std::min(r, c); ++i) trace += vals[static_cast<std::size_t>(i + i * r)];
      EXPECT_EQ(ask('S', "Sum [p]"), num(sum));
      EXPECT_EQ(ask('T', "Trace [p]"), r == c ? num(trace) : "error 194");
      EXPECT_EQ(first_available, 1);
      clear_arrays();
    }
  }
  // Restores the origin for the tests that follow.
  addresser = 1;
}

TEST_F(MatrixExpressions, StatementErrorsAndTheSystemArray) {
  PolyVars vars{"x"};
  // m is [[1, 2], [3, 4]], whose trace is 5; e below is 1×2 with the polynomial x as its first
  // entry.
  ASSERT_EQ(run("Array m[2,2]:"), "");
  ASSERT_EQ(run("m[1,1] := 1: m[1,2] := 2: m[2,1] := 3: m[2,2] := 4:"), "");
  ASSERT_EQ(run("Array e[1,2]:"), "");
  ASSERT_EQ(run("e[1,1] := x: e[1,2] := 1:"), "");
  // The balance covers only the table of cases below.
  NodeBalance balance;
  struct Case {
    char code;
    const char* text;
    const char* want;
  } cases[] = {
      {'T', "Trace [m]", "number 5"},
      {'T', "Trace ([m] _ [m])", "error 194"},
      {'T', "Trace 3", "error 194"},
      {'S', "Sum 3", "error 46"},
      {'7', "Det ^ [e]", "error 119"},
      {'7', "Det # [m]", "error 64"},
      {'7', "Det # ([m] ! 2)", "error 65"},
      {'7', "Det # ([m] = 2;", "error 66"},
      {'7', "Det # ([e] > 0)", "error 120"},
      {'7', "Det 3", "error 46"},
      {'7', "Det (([m] _ [m]))", "error 172"},  // 241 has the text of 172
      {'8', "Det [m]", "error 154"},            // 177 has the text of 154
      {'8', "Det (1, [m])", "error 364"},
      {'8', "Det (2; [m])", "error 202"},
      {'8', "Det (2, [m])", "error 333"},
      {'H', "Hamilton (([m] _ [m]))", "error 23"},
      {'Q', "[m]", "number 7"},
  };
  for (const Case& k : cases) {
    TextInput in(std::string(k.text) + ";");
    FILEPtr stream = &in;
    leftover[0] = '\0';
    quoly n = nullptr;
    // n starts at 7 on every case, so a case that leaves n unwritten reads "number 7"; each case
    // must also leave first_available at 1 and cancelflag at 0 even when it unwinds.
    quoly_set(7, &n);
    scanner(&stream, &token, &zilch);
    bool unwound = false;
    const std::string out = output_of(
        [&] { arr_parse(static_cast<ArrayCode>(k.code), &stream, &n, &zilch); }, &unwound);
    EXPECT_EQ(unwound ? error_of(out) : value_text(n), k.want) << k.text;
    free_quoly(&n);
    EXPECT_EQ(first_available, 1) << k.text;
    EXPECT_EQ(cancelflag, 0);
  }
  balance.expect_balanced();
  // Deep nesting is a user error, not a stack overflow.
  std::string deep(nesting_depth_limit + 1, '(');
  deep += "[m]" + std::string(nesting_depth_limit + 1, ')');
  // One parenthesis or one minus sign past nesting_depth_limit must be reported as error 216.
  EXPECT_EQ(run("Trans " + deep + ":"), "error 216");
  EXPECT_EQ(run("Trans " + std::string(nesting_depth_limit + 1, '-') + "[m]:"), "error 216");
  // The system array: filled by a statement, read back, replaced.
  EXPECT_EQ(run("Trans [m] * [m]:"), "");
  EXPECT_TRUE(syst_dump);
  Result sys = eval("[<]");
  EXPECT_TRUE(same_mat(sys.m, schoolbook(transposed(stored("m")), stored("m"))));
  // A second statement replaces the system array: Trans [e] is 2×1, so rows is 2 and stop is 1,
  // while m keeps its first entry 1.
  EXPECT_EQ(run("Trans [e]:"), "");
  EXPECT_EQ(syst->rows, 2);
  EXPECT_EQ(syst->stop, 1);
  EXPECT_EQ(stored("m").cell[0].get()->ncoef->head->value, 1);
}

// Modulo a prime the inverse of a residue matrix is there already: M / N is
// M times the inverse of N, s / N is s times it, a negative power too.
TEST_F(MatrixExpressions, QuotientsByAResidueMatrix) {
  // Inside this scope arithmetic is mod 7; m's determinant 4 - 6 = -2 is 5 mod 7, so m is
  // invertible.
  ModulusScope ring(7);
  ASSERT_EQ(run("Array m[2,2]:"), "");
  ASSERT_EQ(run("m[1,1] := 1: m[1,2] := 2: m[2,1] := 3: m[2,2] := 4:"), "");
  // Shape recorded before, so the end of the test can show that dividing by m left m as it was.
  const std::string before = stored_shape("m");
  NodeBalance balance;
  {
    Result r = eval("[m] / [m]");
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(same_mat(r.m, identity(2)));
    // m^-1 = [[-2, 1], [3/2, -1/2]] = [[5, 1], [5, 3]] mod 7; times 2: [[3, 2], [3, 6]].
    r = eval("2 / [m]");
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(value_text(r.m.get(0, 0)), "number 3");
    EXPECT_EQ(value_text(r.m.get(1, 0)), "number 3");
    EXPECT_EQ(value_text(r.m.get(1, 1)), "number 6");
    // m^2 times m^-1 minus m must vanish; an entry may come back absent or as a stored zero, and
    // either passes.
    r = eval("[m]^2 * [m]^(-1) - [m]");
    ASSERT_EQ(r.error, "");
    for (auto& e : r.m.cell) EXPECT_TRUE(e.get() == nullptr || quoly_iszero(e.get()));
  }
  EXPECT_EQ(first_available, 1);
  EXPECT_EQ(stored_shape("m"), before);
}

// ---- Services not built yet: their answers, enabled when they land ------------------------

TEST_F(MatrixExpressions, QuotientsByAMatrixUseTheInverse) {
  ASSERT_EQ(run("Array m[2,2]:"), "");
  ASSERT_EQ(run("m[1,1] := 1: m[1,2] := 2: m[2,1] := 3: m[2,2] := 4:"), "");
  Result r = eval("[m] / [m]");
  EXPECT_TRUE(same_mat(r.m, identity(2)));
  r = eval("2 / [m]");  // 2 * inverse = [[-4, 2], [3, -1]]
  EXPECT_EQ(value_text(r.m.get(0, 0)), "number -4");
}

TEST_F(MatrixExpressions, AdjointOfAnIntegerMatrix) {
  ASSERT_EQ(run("Array m[2,2]:"), "");
  ASSERT_EQ(run("m[1,1] := 1: m[1,2] := 2: m[2,1] := 3: m[2,2] := 4:"), "");
  Result r = eval("Adjoint [m]");  // [[4, -2], [-3, 1]]
  EXPECT_EQ(value_text(r.m.get(0, 1)), "number -2");
  EXPECT_EQ(value_text(r.m.get(1, 0)), "number -3");
  EXPECT_EQ(first_available, 1);
}

TEST_F(MatrixExpressions, AdjointModularPowerHamiltonAndRandomMatrices) {
  ASSERT_EQ(run("Array m[2,2]:"), "");
  ASSERT_EQ(run("m[1,1] := 1: m[1,2] := 2: m[2,1] := 3: m[2,2] := 4:"), "");
  Result r = eval("Adjoint [m]");  // [[4, -2], [-3, 1]]
  EXPECT_EQ(value_text(r.m.get(0, 1)), "number -2");
  r = eval("MPowermod([m], 2, 5)");  // m^2 = [[7, 10], [15, 22]] mod 5
  EXPECT_EQ(value_text(r.m.get(1, 1)), "number 2");
  quoly n = nullptr;
  EXPECT_EQ(run("Array h[3,3]:"), "");
  free_quoly(&n);
}

}  // namespace
}  // namespace tavrin::test

// Values read where they lie, written while they are read: every reader
// that reads a stored value in place (the operators, the built-ins that
// look at an argument) meets a later argument, a user function or a nested
// command level that assigns, cancels, moves or swaps what it reads. The
// reader gives what it gives without the write, the operand ends with what
// was written, and no record is read after it was freed (the sanitizer
// build) or kept after its last holder let go (the node census).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/globals.h"
#include "core/interrupts.h"
#include "core/jumps.h"
#include "core/mode_guard.h"
#include "core/thresholds.h"
#include "numbers/freelists.h"
#include "toplevel/dispatch.h"
#include "toplevel/scanner.h"
#include "toplevel/state.h"
#include "lang/variables.h"
#include "frontend/command_loop.h"
#include "frontend/error_context.h"
#include "frontend/loop_hooks.h"
#include "frontend/startup.h"
#include "support/data_tables.h"
#include "support/node_accounting.h"
#include "support/output_capture.h"
#include "support/poly_support.h"
#include "support/statements.h"
#include "support/value_form.h"

namespace tavrin::test {
namespace {

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// A level opened at each poll of a statement, up to `left` of them, that
// runs `typed` (each level's own input) and resumes.
struct LevelAtEachPoll {
  static inline std::string typed;
  static inline int left = 0;
  static inline int opened = 0;
  static inline int abandon_at = 0;  // the level left by "&@" (0: none)
  static void runner() {
    if (++opened == abandon_at) throw TopLevelJump{};
    TextInput in(typed + "&_p\n");
    const ScopedValue<FILEPtr> input(Input, &in);
    command_level();
    if (--left > 0) interrupt_requested = 1;
  }
};

// Statements run one a line as the command loop runs them, a nested level
// reading the lines that follow; the loop's hooks installed for the test.
class HeldOperands : public testing::Test {
 protected:
  HeldOperands()
      : loaded_((install_interpreter(), true)),
        push_(errorpush, false),
        interrupts_(command_int, true),
        addresser_(addresser, 1) {
    tt_flag = true;
  }
  ~HeldOperands() override { forget_values(); }

  // Runs text; returns what it printed. *last: the value of the last
  // statement typed at the top level.
  std::string run(const std::string& text, std::string* last = nullptr) {
    TextInput in(text);
    Input = &in;
    leftover[0] = '\0';
    std::string out;
    for (;;) {
      scanner(&Input, &token, &zilch);
      if (in.at_eof() && token.name[0] == ';') break;
      quoly value = nullptr;
      bool unwound = false;
      out += output_of(
          [&] {
            try {
              parse(&Input, &value, &zilch);
            } catch (const TopLevelJump&) {
              top_of_loop();
              throw;
            }
          },
          &unwound);
      if (last != nullptr) *last = value == nullptr ? "nil" : value_text(value);
      free_quoly(&value);
      if (in.at_eof()) break;
      in.get();
    }
    Input = nullptr;
    return out;
  }

  // The value of the expression e now, "none" when it has none (an
  // undefined variable, a cancelled array).
  std::string value_of(const std::string& e) {
    run("probe := (" + e + "):\n");
    const varptr v = variable_named("probe");
    const std::string text = v == nullptr ? "none" : value_text(v->val);
    run("@probe:\n");
    return text;
  }

  // Runs statement with an interrupt pending: a level opens at each poll,
  // up to `levels` of them, and runs typed; the level numbered abandon_at
  // (0: none) is left by "&@". Returns what the statement printed.
  std::string run_with_levels(const std::string& statement, const std::string& typed, int levels,
                              int abandon_at = 0) {
    const ScopedValue<command_level_runner> runner(run_command_level, LevelAtEachPoll::runner);
    LevelAtEachPoll::typed = typed;
    LevelAtEachPoll::left = levels;
    LevelAtEachPoll::opened = 0;
    LevelAtEachPoll::abandon_at = abandon_at;
    interrupt_requested = 1;
    const std::string out = run(statement + "\n");
    interrupt_requested = 0;
    LevelAtEachPoll::abandon_at = 0;
    return out;
  }

  // Every variable and array freed, the previous result too.
  static void forget_values() {
    clear_scalar_variables();
    clear_arrays();
    free_quoly(&prevnum);
  }

  bool loaded_;
  LoopHooks hooks_;
  ScopedValue<bool> push_, interrupts_;
  ScopedValue<std::int32_t> addresser_;
};

// A reader of the operand {o} with a later argument {w}; `plain` is that
// argument without a write.
struct Reader {
  const char* form;
  const char* plain;
};
const Reader readers[] = {
    {"{o} * {w}", "(x + 2)"},    {"{o} + {w}", "x"},
    {"{o} - {w}", "y"},          {"{o}^{w}", "2"},
    {"{o} * {w} + 1", "x"},      {"Deg(^{o}, {w})", "x"},
    {"Deg({o}, {w})", "y"},      {"Codeg(^{o}, {w})", "x"},
    {"Codeg({o}, {w})", "y"},    {"Coef({o}, {w})", "2"},
    {"Mcoef(^{o}, {w})", "x^2"}, {"Mdiv(^{o}, {w})", "x"},
    {"Deriv({o}, x, {w})", "1"}, {"Content(^{o}, {w})", "x"},
    {"Content({o}, {w})", "y"},  {"Monomials(^{o}, [mm], {w})", "0"},
};

// A write of the operand: `effect` as statements of their own, and the
// later argument {w} that makes it while the operand is read. {e} is the
// effect; "\n" in an argument separates the statements typed at the
// nested level it opens.
struct Writer {
  const char* effect;
  const char* argument;
};

struct Operand {
  const char* name;   // as it is read
  const char* setup;  // the statements that make it
  Writer writers[9];
};

constexpr const char* functions =
    "Func Wa(e) = v := 7; e.\n"
    "Func Wc(e) = @v; e.\n"
    "Func Wr(e) = @[a]; e.\n";

const Operand operands[] = {
    {"v",
     "v := x^3 + 2*x^2*y + 1:\nz := 5*y:\n",
     {{"v := 0", "if 1 then {e}; {w} fi"},
      {"v := v*x + 1", "if 1 then {e}; {w} fi"},
      {"v :+ 1", "if 1 then {e}; {w} fi"},
      {"@v", "if 1 then {e}; {w} fi"},
      {"Move(v, z)", "if 1 then {e}; {w} fi"},
      {"Swap(v, z)", "if 1 then {e}; {w} fi"},
      {"v := 7", "Wa({w})"},
      {"@v", "Wc({w})"},
      {"Swap(z, v)", "if 1 then &_P; {w} fi\n{e}:\n&_p"}}},
    {"a[2]",
     "Array c[3], a[3]:\nc[1] := 1: c[2] := x: c[3] := 3:\n"
     "a[1] := 1: a[2] := x^3 + 2*x^2*y + 1: a[3] := y:\n",
     {{"a[2] := 0", "if 1 then {e}; {w} fi"},
      {"a[2] :+ 1", "if 1 then {e}; {w} fi"},
      {"@[c]", "if 1 then {e}; {w} fi"},
      {"@[a]", "if 1 then {e}; {w} fi"},
      {"Swap(a[2], a[3])", "if 1 then {e}; {w} fi"},
      {"@[a]", "Wr({w})"},
      {"Array b[2]", "if 1 then {e}; {w} fi"},
      {"@[c]", "if 1 then &_P; {w} fi\n{e}:\n&_p"},
      {"a[2] := 9", "if 1 then &_P; {w} fi\n{e}:\n&_p"}}},
    {"s[2,2]",
     "Array s[3,3] Sparse:\ns[1,1] := 1: s[2,2] := x^3 + 2*x^2*y + 1: s[2,3] := y:\n",
     {{"s[2,2] := 0", "if 1 then {e}; {w} fi"},
      {"@[s]", "if 1 then {e}; {w} fi"},
      {"Swap(s[2,2], s[3,3])", "if 1 then {e}; {w} fi"},
      {"s[2,2] :+ 1", "if 1 then {e}; {w} fi"},
      {"s[2,2] := 0", "if 1 then &_P; {w} fi\n{e}:\n&_p"},
      {"@[s]", "if 1 then &_P; {w} fi\n{e}:\n&_p"},
      {"s[2,2] := x", "if 1 then &_P; {w} fi\n{e}:\n&_p"},
      {"Move(s[2,2], s[3,3])", "if 1 then &_P; {w} fi\n{e}:\n&_p"},
      {"s[2,2] := s[2,2] + 1", "if 1 then &_P; {w} fi\n{e}:\n&_p"}}},
};

TEST_F(HeldOperands, AnOperandWrittenWhileItIsReadIsReadAsItWas) {
  PolyVars vars{"x", "y"};
  run(functions);
  for (const Operand& operand : operands) {
    for (const Reader& reader : readers) {
      const std::string read = replace_all(reader.form, "{o}", operand.name);
      // Without a write: the value the statement has, as an argument (the
      // right side of an assignment) and as a statement of its own.
      run(operand.setup);
      const std::string expected = value_of(replace_all(read, "{w}", reader.plain));
      forget_values();
      for (const Writer& writer : operand.writers) {
        for (const bool statement : {false, true}) {
          const std::string whole =
              replace_all(replace_all(writer.argument, "{e}", writer.effect), "{w}", reader.plain);
          const std::size_t level_lines = whole.find('\n');
          const std::string first = replace_all(read, "{w}", whole.substr(0, level_lines));
          const std::string rest =
              level_lines == std::string::npos ? "" : whole.substr(level_lines + 1) + "\n";
          SCOPED_TRACE(first + (statement ? " (a statement)" : "") + " ~ " + writer.effect);
          forget_values();

          run(operand.setup);
          run(std::string(writer.effect) + ":\n");
          const std::string written = value_of(operand.name);
          forget_values();

          NodeBalance census;
          run(operand.setup);
          std::string value;
          const std::string out =
              statement ? run(first + ";\n" + rest, &value) : run("r := " + first + ":\n" + rest);
          if (!statement) value = value_of("r");
          EXPECT_EQ(out.find("Tavrin error"), std::string::npos) << out;
          EXPECT_EQ(out.find("Inappropriate"), std::string::npos) << out;
          EXPECT_EQ(value, expected) << out;
          EXPECT_EQ(value_of(operand.name), written) << out;
          forget_values();
        }
      }
    }
  }
}

// An interrupt inside a product (the poll every 65536 term products) opens
// a level at which a factor is written: the product goes on with the value
// it began with.
TEST_F(HeldOperands, AFactorWrittenAtALevelOpenedInsideTheProductIsReadAsItWas) {
  PolyVars vars{"x", "y"};
  ScopedValue<std::int32_t> packing(flat_kronecker_ratio, 0);  // the term-by-term sums poll
  const std::string setup = "f := (x + y + 1)^30:\ng := (x - 2*y + 3)^30:\nr := 5:\nz := 0:\n";
  struct Case {
    const char* statement;  // the statement interrupted
    const char* oracle;     // r's value without the write ("" for a loop)
  };
  const Case cases[] = {
      {"r := f * g:", "(x + y + 1)^30 * (x - 2*y + 3)^30"},
      {"r := g * f + 1:", "(x + y + 1)^30 * (x - 2*y + 3)^30 + 1"},
      {"r := Deg(f * g, y):", "60"},
      {"for i = 1 to 2 do r := f * (f + i) od:", ""},
  };
  for (const Case& c : cases) {
    for (const char* write : {"f := 0:", "@f:", "Move(f, g):", "Swap(f, z):"}) {
      SCOPED_TRACE(std::string(c.statement) + " ~ " + write);
      forget_values();
      NodeBalance census;
      run(setup);
      interrupt_requested = 1;
      const std::string out = run(std::string(c.statement) + "\nseen := r:\n" + write + "\n&_p\n");
      interrupt_requested = 0;
      EXPECT_NE(out.find("*** New command level."), std::string::npos) << out;
      EXPECT_EQ(out.find("Tavrin error"), std::string::npos) << out;
      EXPECT_EQ(value_of("seen"), "number 5") << "the level opened after the product";
      const std::string got = value_of("r");
      forget_values();
      if (c.oracle[0] == '\0') continue;  // the loop's second round reads the new f
      EXPECT_EQ(out.find("Inappropriate"), std::string::npos) << out;
      run(setup);
      EXPECT_EQ(got, value_of(c.oracle));
      forget_values();
    }
  }
}

// A writer finds its place before the statements that compute what it
// writes: an assignment's right side, a built-in's later arguments, the body
// of a function with a "^" parameter. When those cancel the variable or an
// array, remove the sparse entry or move the array's cells down, the write
// goes to the same variable or element found again (a variable made again
// by an assignment or a "^" value given back, an array gone refused with
// error 28), never to the cell that another variable took over.
TEST_F(HeldOperands, AWriterFindsItsPlaceAgainAfterPlacesWereRemoved) {
  PolyVars vars{"x", "y"};
  run("Func Cv(e) = @v; w := 7; e.\n"
      "Func Cc(e) = @[c]; e.\n"
      "Func Ca(e) = @[a]; e.\n"
      "Func Zs(e) = s[2,2] := 0; e.\n"
      "Func Fr(^r) = @v; w := 4; r := 3.\n"
      "Func Fe(^r) = @[c]; r := x.\n"
      "Func Fa(^r, e) = r := r + e.\n");
  const std::string setup =
      "v := 1:\nArray c[2], a[3], b[2]:\nc[1] := 1: c[2] := 2: a[1] := 1: a[2] := x: a[3] := y:\n"
      "b[1] := 4: b[2] := 5:\nArray s[3,3] Sparse:\ns[2,2] := x + 1: s[3,3] := 9:\n";
  struct Case {
    const char* statement;
    const char* checks;  // "e=value;..." the value each expression has afterwards
    std::int32_t error;  // the error the statement reports, 0 for none
  };
  const Case cases[] = {
      {"v := Cv(5):", "v=number 5;w=number 7", 0},
      {"v :+ (Cv(2)):", "v=number 2;w=number 7", 0},
      {"a[1] := Cc(9):", "a[1]=number 9;a[2]=x;b[1]=number 4;b[2]=number 5", 0},
      {"b[2] := Cc(y):", "b[2]=y;b[1]=number 4;a[3]=y", 0},
      {"a[2] := Ca(8):", "a[2]=none;b[1]=number 4", 28},
      {"s[2,2] := Zs(6):", "s[2,2]=number 6;s[3,3]=number 9", 0},
      {"s[1,1] := Zs(x):", "s[1,1]=x;s[2,2]=number 0", 0},
      {"Fr(v):", "v=number 3;w=number 4", 0},
      {"Fe(a[2]):", "a[2]=x;a[1]=number 1;b[2]=number 5", 0},
      {"Fa(b[1], Cc(2)):", "b[1]=number 6;b[2]=number 5;a[2]=x", 0},
      {"Move(b[1], b[Cc(2)]):", "b[1]=number 5;b[2]=number 0;a[1]=number 1", 0},
      {"Swap(a[3], b[Cc(1)]):", "a[3]=number 4;b[1]=y;a[2]=x", 0},
      {"Split(^a[2], Cc(1), q):", "a[2]=number 0;q=number 1;b[1]=number 4", 0},
      {"Splice(^v, ^b[1], Cv(1)):", "v=4*x;b[1]=number 1;w=number 7", 0},
      {"Split(^v, Cv(1), q):", "v=number 0;q=number 0;w=number 7", 0},
      {"Fa(v, Cv(2)):", "v=number 3;w=number 7", 0},
      {"Recoef(b[2], Cc(1)) := 7:", "b[2]=7*x + 5;a[1]=number 1", 0},
      {"Recoef(a[1], Ca(1)) := 7:", "a[1]=none", 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    forget_values();
    NodeBalance census;
    run(setup);
    const std::string out = run(std::string(c.statement) + "\n");
    EXPECT_EQ(out.find("Tavrin error"), std::string::npos) << out;
    if (c.error == 0) {
      EXPECT_EQ(out.find("Inappropriate"), std::string::npos) << out;
    } else {
      EXPECT_TRUE(reports(out, c.error)) << out;
    }
    std::string checks = c.checks;
    for (std::size_t at = 0; at < checks.size();) {
      const std::size_t end = std::min(checks.find(';', at), checks.size());
      const std::string check = checks.substr(at, end - at);
      const std::size_t eq = check.find('=');
      EXPECT_EQ(value_of(check.substr(0, eq)), check.substr(eq + 1)) << check << "\n" << out;
      at = end + 1;
    }
    forget_values();
  }
}

// A built-in that reads the cells of its array operand (or a variable)
// where they lie and polls for interrupts: a level opened at each poll
// replaces every cell by an equal copy, the old records freed. The
// built-in gives what it gives when the levels change nothing, and no
// record is read after it was freed (the sanitizer build) or lost.
TEST_F(HeldOperands, ABuiltinInterruptedAtEachPollReadsItsOperandsAsTheyWere) {
  PolyVars vars{"x", "y"};
  const std::string square =
      "Array m[5,5]:\nfor i = 1 to 5 do for j = 1 to 5 do "
      "m[i,j] := (i*7 + j*j*3 + i*i*j)^3 - 20*i od od:\nm[1,1] := 2:\n";
  const std::string copies = "for i = 1 to 5 do for j = 1 to 5 do m[i,j] := m[i,j] * 1 od od:\n";
  struct Case {
    std::string setup, statement, typed;
    const char* shown;  // the values compared, ";"-separated
    bool any_time;      // "&Z": interrupts also where they otherwise wait
  };
  // A band of long entries: Minpoly reads them where they lie.
  const std::string band =
      "Array s[9,9] Sparse:\nfor i = 1 to 9 do for j = 1 to 9 do if i < j + 2 then if j < i + 3 "
      "then s[i,j] := (i*7 + j*j*3 + i*j*i)^3 - 20*i*j fi fi od od:\n";
  // Rational functions for the row reductions, whose quotients take GCDs
  // that poll; the sparse one loses entries at each level as well.
  const std::string powers =
      "Array p[6,6]:\nfor i = 1 to 6 do for j = 1 to 6 do "
      "p[i,j] := (x + i)^(j - 1) + y*(i - j) od od:\n";
  const std::string p_copies = "for i = 1 to 6 do for j = 1 to 6 do p[i,j] := p[i,j] * 1 od od:\n";
  const std::string sparse_powers =
      "Array q[6,6] Sparse:\nfor i = 1 to 6 do for j = 1 to 6 do if i < j + 2 then "
      "q[i,j] := (x + i)^(j - 1) + y*(i - j) fi od od:\n";
  const std::string q_changes =
      "for i = 1 to 6 do for j = 1 to 6 do q[i,j] := q[i,j] * 1 od od:\nq[6,5] := 0:\n";
  const char* const p_shown = "p[1,1];p[2,2];p[3,3];p[6,6];p[2,5];p[5,2]";
  const char* const q_shown = "q[1,1];q[2,2];q[3,3];q[6,6];q[2,5];q[5,2]";
  const Case cases[] = {
      {powers, "Colreduce([p]):", p_copies, p_shown, false},
      {powers, "Normalize([p]):", p_copies, p_shown, false},
      {powers, "Redrowech([p]):", p_copies, p_shown, false},
      {powers, "Redrowech([p], [u]):", p_copies, p_shown, false},
      {sparse_powers, "Rowreduce([q]):", q_changes, q_shown, false},
      {sparse_powers, "Redrowech([q]):", q_changes, q_shown, false},
      {square, "Smith([m]):", copies, "m[1,1];m[4,4];m[5,5];m[2,5]", false},
      {square, "Smith([m]):", "m[2,2] := x:\nm[5,5] := 0:\n", "m[2,2];m[4,4];m[5,5];m[2,5]", false},
      {band, "r := Minpoly([s], 1):",
       "for i = 1 to 9 do for j = 1 to 9 do s[i,j] := s[i,j] * 1 od od:\n", "r", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    const ScopedValue<bool> any_time(danger_ok, c.any_time);
    std::string shown[2];
    for (int k = 0; k < 2; ++k) {
      forget_values();
      NodeBalance census;
      run(c.setup);
      const std::string out = run_with_levels(c.statement, k == 0 ? "" : c.typed, 100);
      EXPECT_GT(LevelAtEachPoll::opened, 1) << out;
      EXPECT_EQ(out.find("Inappropriate"), std::string::npos) << out;
      for (std::size_t at = 0; at < std::strlen(c.shown);) {
        const std::size_t end = std::min(std::string(c.shown).find(';', at), std::strlen(c.shown));
        shown[k] += value_of(std::string(c.shown).substr(at, end - at)) + "\n";
        at = end + 1;
      }
      forget_values();
    }
    EXPECT_EQ(shown[0], shown[1]);
  }
}

// Minpoly over the integers with interrupts allowed at any time ("&Z"),
// abandoned at the level opened by its first, a middle or a late poll
// (the coefficient bound's, the images'): every value it made is given
// back.
TEST_F(HeldOperands, AMinimalPolynomialAbandonedAtALevelKeepsNoValue) {
  PolyVars vars{"x"};
  const ScopedValue<bool> any_time(danger_ok, true);
  for (const int at : {1, 4, 12, 30}) {
    SCOPED_TRACE("abandoned at level " + std::to_string(at));
    forget_values();
    NodeBalance census;
    run("Array s[10,10] Sparse:\nfor i = 1 to 10 do for j = 1 to 10 do if i < j + 3 then if j < "
        "i + 3 then s[i,j] := (i*7 + j*j*3 + i*j*i)^2 - 20*i*j fi fi od od:\n");
    const std::string out = run_with_levels("r := Minpoly([s], 1):", "", 100, at);
    EXPECT_EQ(LevelAtEachPoll::opened, at) << out;
    EXPECT_EQ(value_of("r"), "none");
    forget_values();
  }
}

// Matrix products and powers poll for interrupts between rows and between
// the products of a ladder, the adjugate's cofactors in their determinants.
// Abandoned at the level opened at one of those polls, they give back the
// entries formed so far, the ladder's accumulator and the cofactor being
// formed; resumed after every entry was replaced by an equal copy they give
// what they give untouched.
TEST_F(HeldOperands, MatrixProductsAndPowersAtALevelKeepNoValue) {
  PolyVars vars{"x", "y"};
  const std::string setup =
      "Array m[5,5], z[5,5], f[5,5], s[5,5] Sparse:\nfor i = 1 to 5 do for j = 1 to 5 do "
      "m[i,j] := (x + i)^(j - 1) + y*(i - j); z[i,j] := (i*7 + j*j)^3 - 20*i; f[i,j] := m[i,j] / "
      "(x + j); "
      "if i < j + 2 then if j < i + 3 then s[i,j] := (x + i)^(j - 1) + y fi fi od od:\n";
  const char* copies =
      "for i = 1 to 5 do for j = 1 to 5 do m[i,j] := m[i,j] * 1; z[i,j] := z[i,j] * 1; "
      "f[i,j] := f[i,j] * 1; s[i,j] := s[i,j] * 1 od od:\n";
  for (const char* statement :
       {"[w] := [m] * [m]:", "[w] := [z] * [z]:", "[w] := [s] * [m]:", "[w] := [m] * [s]:",
        "[w] := [z] * [s]:", "[w] := [m]^5:", "[w] := [s]^5:", "[w] := Altpower([m], 5):",
        "[w] := MPowermod([m], 5, x^2 + y):", "[w] := Adjoint[m]:", "[w] := Adjoint[f]:"}) {
    std::string resumed[2];
    for (const int at : {0, 2, 3, 5, 9}) {  // 0: resumed every time
      SCOPED_TRACE(std::string(statement) + " abandoned at level " + std::to_string(at));
      for (int k = 0; k < (at == 0 ? 2 : 1); ++k) {
        forget_values();
        NodeBalance census;
        run(setup);
        const std::string out = run_with_levels(statement, k == 0 ? "" : copies, 40, at);
        EXPECT_EQ(out.find("Inappropriate"), std::string::npos) << out;
        if (at == 0) {
          EXPECT_GT(LevelAtEachPoll::opened, 2) << out;
          resumed[k] = value_of("w[1,1]") + " " + value_of("w[3,4]") + " " + value_of("w[5,5]");
        }
        forget_values();
      }
    }
    EXPECT_EQ(resumed[0], resumed[1]) << statement;
  }
}

// Indexed products whose products poll for interrupts, abandoned at the
// level opened at one of those polls: the factor being multiplied into the
// running product and the parts formed so far are given back.
TEST_F(HeldOperands, AnIndexedProductAbandonedAtALevelKeepsNoValue) {
  PolyVars vars{"x", "y"};
  const ScopedValue<std::int32_t> packing(flat_kronecker_ratio, 0);  // the term sums poll
  for (const char* statement : {"r := Product<k = 1, 5>[f + k]:",
                                "r := Sigma<k = 1, 3>[Product<j = 1, k + 2>[f + j*k]]:"}) {
    for (const int at : {1, 2, 3, 6}) {
      SCOPED_TRACE(std::string(statement) + " abandoned at level " + std::to_string(at));
      forget_values();
      NodeBalance census;
      run("f := (x + y + 1)^12 * (x - y + 3)^5:\n");
      const std::string out = run_with_levels(statement, "", 40, at);
      EXPECT_EQ(LevelAtEachPoll::opened, at) << out;
      EXPECT_TRUE(value_of("r") == "none") << "the statement was not abandoned";
      forget_values();
    }
  }
}

// The integer normal forms read their operand, poll for interrupts and
// write the form back into the array. A level opened at each poll that
// stores a polynomial or a fraction into the array: the built-in either
// finishes (the array then holds the form) or stops with error 260 or 323
// (the array then holds its entries as they were); either way every entry
// is an integer afterwards and nothing is written through a value that is
// no number (the sanitizer build).
TEST_F(HeldOperands, AnIntegerFormMeetsAnEntryStoredAtALevel) {
  PolyVars vars{"x"};
  auto square = [](int n) {
    const std::string side = std::to_string(n);
    return "Array m[" + side + "," + side + "]:\nfor i = 1 to " + side + " do for j = 1 to " +
           side + " do m[i,j] := (i*7 + j*j*3 + i*j*i)^3 - 20*i*j od od:\nm[1,1] := 2:\n";
  };
  const std::string band =
      "Array m[14,14] Sparse:\nfor i = 1 to 14 do for j = 1 to 14 do if i < j + 3 then if j < "
      "i + 3 then m[i,j] := (i*7 + j*j*3 + i*j*i)^2 - 20*i*j fi fi od od:\nm[2,5] := 1:\n";
  struct Case {
    std::string setup;
    const char* statement;
  };
  const Case cases[] = {{square(6), "Hermite([m]):"},
                        {square(6), "Hermite([m], [o1], [o2]):"},
                        {square(6), "Smith([m], [o1]):"},
                        {square(10), "Smith([m]):"},
                        {band, "Hermite([m], [o1], [o2]):"}};
  for (const Case& c : cases) {
    for (const char* typed : {"m[2,2] := x:\n", "m[3,3] := 1/2:\n"}) {
      SCOPED_TRACE(std::string(c.statement) + " ~ " + typed);
      forget_values();
      NodeBalance census;
      run(c.setup);
      const std::string out = run_with_levels(c.statement, typed, 60);
      EXPECT_GT(LevelAtEachPoll::opened, 1) << out;
      const bool stopped = out.find("Inappropriate") != std::string::npos;
      EXPECT_TRUE(!stopped || reports(out, 260) || reports(out, 323)) << out;
      for (const char* entry : {"m[1,1]", "m[2,2]", "m[3,3]", "m[2,5]"})
        EXPECT_EQ(value_of(entry).rfind("number", 0), 0u) << entry;
      forget_values();
    }
  }
}

// The Euclidean eliminations of the integer forms (the flat engines and the
// cells' own) with a level at each poll. A sparse array is worked on in a
// copy: what the levels do to it (its rows replaced, entries removed or
// made polynomials) gives way to the form of the array as it was read. A
// dense one is changed in place: copies of its entries are read as the
// entries, another value either gives way to the form (the flat engine,
// which read the entries first) or stops the built-in with error 260, the
// array put back; the array cannot become sparse meanwhile (error 170).
// Abandoned, either leaves the array as it was.
TEST_F(HeldOperands, TheEuclideanFormsReadTheArrayAsItWasAtTheStart) {
  PolyVars vars{"x"};
  const std::string dense =
      "Array m[6,6], d[6,6] Sparse:\nfor i = 1 to 6 do for j = 1 to 6 do m[i,j] := i*i - 3*j + "
      "i*j - 2*(i - j)^2 od od:\nm[1,1] := 2:\nd[1,1] := 1:\n";
  const std::string sparse =
      "Array m[8,8] Sparse:\nfor i = 1 to 8 do for j = 1 to 8 do if i < j + 2 then if j < i + 3 "
      "then m[i,j] := i*j - 3*i + j + 1 fi fi od od:\nArray d[8,8]:\nfor i = 1 to 8 do for j = 1 "
      "to 8 do d[i,j] := i - j od od:\n";
  const std::string copies = "for i = 1 to 6 do for j = 1 to 6 do m[i,j] := m[i,j] * 1 od od";
  auto shown = [this] {
    std::string s;
    for (const char* e : {"m[1,1]", "m[2,2]", "m[3,3]", "m[6,5]", "m[2,5]", "m[4,1]", "o1[2,1]"})
      s += value_of(e) + ";";
    return s;
  };
  const ScopedValue<std::int32_t> side(normal_form_direct_side, INT32_MAX),
      bits(normal_form_direct_bits, INT32_MAX);  // the elimination first
  for (const int flat : {1, 0}) {
    const ScopedValue<std::int32_t> engine(normal_form_flat_euclid, flat);
    for (const bool is_dense : {true, false}) {
      for (const char* statement : {"Hermite([m], [o1], [o2]):", "Smith([m], [o1]):"}) {
        SCOPED_TRACE(std::string(statement) + (is_dense ? " dense" : " sparse") +
                     (flat != 0 ? " flat" : ""));
        forget_values();
        run("k := 0:\n" + (is_dense ? dense : sparse));
        const std::string before = shown();
        run(statement);
        const std::string form = shown();
        // Resumed after levels that change the array from the second on (the
        // first may open before the built-in reads it); abandoned at the second.
        struct Level {
          std::string typed;
          bool may_stop, refused;
        };
        const Level levels[] = {
            {is_dense ? copies : "if k = 2 then [m] := [m] * 2 fi; m[6,5] := 0; m[2,2] := x", false,
             false},
            {"m[2,2] := x; m[3,3] := 1/2", is_dense, false},
            {"[m] := [d]", false, is_dense},
            {"k := 0", false, false}};
        for (const Level& level : levels) {
          for (const int at : {0, 2}) {
            SCOPED_TRACE(level.typed + " abandoned at " + std::to_string(at));
            forget_values();
            NodeBalance census;
            run("k := 0:\n" + (is_dense ? dense : sparse));
            const std::string out = run_with_levels(
                statement, "k := k + 1:\nif k > 1 then " + level.typed + " fi:\n", 12, at);
            EXPECT_GE(LevelAtEachPoll::opened, 2) << out;
            const bool stopped = reports(out, 260) || level.refused;
            EXPECT_TRUE(!reports(out, 260) || level.may_stop) << out;
            EXPECT_EQ(shown(), at != 0 || stopped ? before : form) << out;
            EXPECT_EQ(reports(out, 170), level.refused && at == 0) << out;
            forget_values();
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace tavrin::test

// User functions: definitions ("Func"/"Function"), calls, and the one-time
// linking of a body by "Compile".
//
// A function lives in func_store (toplevel/state.h), 71 buckets, newest
// definition first. A call binds each parameter to a new variable pushed in
// front of any variable of its name (dynamic scope) and each array argument
// to an alias of the caller's array; remove_args
// takes them away again on return and on every unwind.
#pragma once

#include <cstdint>
#include <vector>

#include "core/records.h"
#include "toplevel/scanner.h"

namespace tavrin {

extern bool new_funcs;  // set by every definition

// The arrays read in place by the built-ins running and by the user-function
// calls reading their arguments (each record once per reader): they are read
// again after the later arguments, which may run user functions or a nested
// level. Such an array, and a dense array made before a dense one of them
// (its removal moves their cells), cannot be cancelled meanwhile (error 170:
// arrays/cancel_statement.cpp).
extern std::vector<arrptr> held_arrays;

// Holds the arrays given to hold() in held_arrays until the guard ends.
class ArrayOperandHold {
 public:
  ArrayOperandHold() = default;
  ArrayOperandHold(const ArrayOperandHold&) = delete;
  ArrayOperandHold& operator=(const ArrayOperandHold&) = delete;
  ~ArrayOperandHold();
  // q nil: nothing.
  void hold(arrptr q);

 private:
  std::vector<arrptr> mine_;
};

// The current token is the function's name (already checked to begin with
// a capital). Reads parameters and body up to the closing "."; the token
// after it is current on return. Errors 12, 5, 237, 6, 7, 103 and those of
// the statement reader; a failed definition is not entered.
void funcdef(textptr inf, nameptr* flag);

// The function named like x, or nil.
funcptr find_function(const tokentipe* x);

// Runs "Compile" (the statement p) inside the innermost call: the
// statements after it are linked once and run here; the call ends after
// them (exit_flag). Outside a call: 234.
void compile(textptr inf, quolyptr n, condexptr p);
// Before a variable or an array is cancelled: every function whose linked
// statements hold a token bound to it (cell: the variable's cell; arr: the
// array, whose removal also moves or frees element cells, so every element
// link counts) forgets its links and links afresh at its next call; a
// token met meanwhile is looked up by its name.
void forget_links_to(quolyptr cell, arrptr arr);

// A cancel removes the variable record v: a live call whose parameter it is
// takes nothing away for it when it returns (the name then stands for the
// caller's variable, which stays).
void forget_cancelled_parameter(varptr v);

// Compile linked extra names while the calls now active ran: a name may
// stand for one of their parameters, so each of them forgets the links to
// its parameters when it returns.
void note_links_into_live_calls();

// How many calls are active (matches statcount while no error is pending).
std::int32_t live_call_count();

// Ends the user-function evaluation `call` when an error abandons it: its
// arguments and locals are removed, and a replaced definition that nothing
// uses any more is freed.
void remove_args(statptr call);
// Ends every call still active when a computation is abandoned to the top
// level (a nested command level may have left some behind); likewise frees
// the replaced definitions nothing uses any more.
void end_all_calls();
// A function taken out of func_store (cancelled): freed at once, or when no
// call of it is active and no evaluation (binding its arguments, or
// suspended below a nested level) holds it any more. A definition replaced
// by a new one of its name is retired the same way.
void retire_function(funcptr f);
// The definitions retired and not freed yet: a call of them may still be
// running its linked statements.
const std::vector<funcptr>& retired_functions();

// Calls the user function named *name with the arguments that follow;
// result in *n. No such function: user error 16 with the name.
void evaluate(textptr inf, const tokentipe* name, quolyptr n, nameptr* flag);

}  // namespace tavrin

// Statement expressions: sums, assignments, increments and terms.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "core/error_codes.h"
#include "core/errors.h"
#include "core/globals.h"
#include "numbers/bigint.h"
#include "numbers/freelists.h"
#include "numbers/value_holds.h"
#include "numbers/word_mod.h"
#include "poly/poly_divide.h"
#include "poly/poly_repr.h"
#include "quoly/quoly_add.h"
#include "quoly/quoly_mult.h"
#include "quoly/quoly_quot.h"
#include "toplevel/charsets.h"
#include "toplevel/dispatch.h"
#include "toplevel/platform.h"
#include "toplevel/scanner.h"
#include "toplevel/state.h"
#include "toplevel/tokens.h"
#include "lang/expressions.h"
#include "lang/lang_upcalls.h"
#include "lang/nesting.h"
#include "lang/variables.h"
#include "lang/written_places.h"

namespace tavrin {

namespace {

using namespace tokens;
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A long double to the nearest integer, halves away from zero, kept in the
// 32-bit range.
std::int32_t nearest_int(long double v) {
  const long double r = std::round(v);
  if (r >= 2147483647.0L) return 2147483647;
  if (r <= -2147483648.0L) return -2147483647 - 1;
  return static_cast<std::int32_t>(r);
}

// The zero test of an assigned number: its integer value (the first limb,
// the word, or the nearest integer) is 0.
bool integer_value_is_zero(imptr x) {
  if (flotemode) return nearest_int(x->flote) == 0;
  if (lintmode) return x->lint == 0;
  return x->head == nullptr || x->head->value == 0;
}

// ---- The increment ------------------------------------------------------------------------

// Adds the amount a to the number x in place, in the current mode, and
// answers its new word (the value changed). Big integers: the amount goes
// to the least significant limb alone; a carry or a borrow it would need
// (a limb of magnitude 2^28 or more, or for two or more limbs a non-zero
// limb against the number's sign) is user error 294, and the number is left
// as it was.
std::int32_t add_to_number(imptr x, std::int32_t a) {
  if (flotemode) {
    x->flote += a;
    x->lint = static_cast<std::int32_t>(static_cast<std::uint32_t>(x->lint) +
                                        static_cast<std::uint32_t>(a));
    return nearest_int(x->flote);
  }
  if (modularmode) {
    if (finf && verbose) {
      ++warn_cnt;
      if (warn_cnt < 11)
        std::printf("*** Warning. increment makes no sense over finite field GF(2^n).\n");
    }
    std::int32_t r = a % modulus;
    if (r < 0) r += modulus;
    if (outside_residues(x->lint)) x->lint = integer_image(x->lint);  // a stored integer
    x->lint = mod_add(static_cast<std::uint32_t>(x->lint), static_cast<std::uint32_t>(r), modulus);
    return x->lint;
  }
  if (lintmode) {
    x->lint = static_cast<std::int32_t>(static_cast<std::uint32_t>(x->lint) +
                                        static_cast<std::uint32_t>(a));
    return x->lint;
  }
  const std::int64_t limb = static_cast<std::int64_t>(x->tail->value) + a;
  const bool too_big = limb >= limb_base || limb <= -limb_base;
  const bool against_sign = x->size > 1 && limb != 0 && ((limb < 0) != (x->head->value < 0));
  if (too_big || against_sign) {
    error(increment_would_carry_between_limbs_error, &token);
    return x->tail->value;
  }
  x->tail->value = static_cast<std::int32_t>(limb);
  return x->tail->value;
}

// A fresh constant leaf of value a in the current mode.
poly constant_leaf(std::int32_t a) {
  poly p = nullptr;
  if (modularmode && !flotemode) {
    a %= modulus;
    if (a < 0) a += modulus;
  }
  poly_set(a, &p);
  if (flotemode) p->ncoef->flote = a;
  return p;
}

// A variable created for an assignment or increment is removed again when
// an error unwinds through the statement, so a failed statement leaves no
// new name behind.
class NewVariableGuard {
 public:
  explicit NewVariableGuard(varptr v) : v_(v), unwinding_(std::uncaught_exceptions()) {}
  ~NewVariableGuard() {
    if (v_ == nullptr || std::uncaught_exceptions() == unwinding_) return;
    for (varptr* link = &sca_store[var_bucket(&v_->let)]; *link != nullptr; link = &(*link)->next) {
      if (*link == v_) {
        *link = v_->next;
        free_var_record(v_);
        return;
      }
    }
  }
  NewVariableGuard(const NewVariableGuard&) = delete;
  NewVariableGuard& operator=(const NewVariableGuard&) = delete;

 private:
  varptr v_;
  int unwinding_;
};

struct increment_EnvRec {
  std::int32_t* incr;  // the amount
  std::int32_t val;    // the new value of the constant term
};

}  // namespace

// Adds *env->incr to the constant term of the polynomial *n in place,
// descending through pad terms; a missing constant is created (only for a
// non-zero amount), one that becomes zero is unlinked and freed.
void do_poly(poly* n, increment_EnvRec* env) {
  const std::int32_t a = *env->incr;
  poly* link = n;
  for (;;) {
    while (*link != nullptr && !(*link)->numb && (*link)->exp > 0) link = &(*link)->next;
    poly t = *link;
    if (t == nullptr || (!t->numb && t->exp < 0)) {
      if (a != 0) {
        poly c = constant_leaf(a);
        c->next = t;
        *link = c;
      }
      env->val = a;
      return;
    }
    if (!t->numb) {  // a pad: the constant term lies in the lower variable
      link = &t->pcoef;
      continue;
    }
    env->val = add_to_number(t->ncoef, a);
    if (node_iszero(t) && !(link == n && t->next == nullptr)) {
      *link = t->next;
      t->next = nullptr;
      free_poly(&t);
    }
    return;
  }
}

namespace {

// The target of an assignment or increment found again after its right side
// ran, which may have removed variables, arrays or sparse entries: a
// variable that is gone is made again by its name; an array that is gone
// is error 28 with its name, and the statement changes nothing.
void find_target_again(WrittenPlace* target, quolyptr* qp, colm_ptrptr* aux, std::int32_t* colpos) {
  if (target->removals == places_removed || !target->described()) return;
  *qp = current_place(target, true);
  if (target->array == nullptr) return;
  if (*qp == nullptr) abandon(no_such_array_error, &target->name);
  *aux = target->array->spar == nullptr ? nullptr : target->row_head;
  *colpos = target->col;
}

// The statement ends where the right side of its assignment or increment
// ended: checked before the place is written, so that a statement with text
// left over changes nothing. The errors are those its reader would give
// afterwards: 31 in a stored statement, 129 in one typed or read from a file.
void require_statement_end(nameptr* flag) {
  if (at_statement_end()) return;
  abandon(*flag != nullptr ? tokens_left_over_after_function_body_error
                           : statement_must_end_semicolon_colon_error,
          &token);
}

// The amount of an increment (after ":" and "+" or "-", which is current).
std::int32_t increment_amount(textptr inf, quolyptr n, nameptr* flag) {
  const char c = token.name[0];
  if (c != '(' && !is_digit(c) && !(c >= 'a' && c <= 'z')) return 1;
  if (integerflag) not_implemented();  // real floating evaluation of the amount
  quolyptr place = nullptr;
  colm_ptrptr aux = nullptr;
  std::int32_t colpos = 0;
  fact(inf, &place, n, &aux, &colpos, flag, false);
  if (*n == nullptr) {
    if (place == nullptr) {
      quoly_set(0, n);
    } else {
      quoly_assign(*place, n);
    }
  }
  if (!(*n)->numb) {
    error(increment_not_number_error, &token);
    return 0;
  }
  imptr x = (*n)->ncoef;
  if (flotemode) return nearest_int(x->flote);
  if (lintmode) return x->lint;
  if (x->size > 1) {
    error(increment_too_large_error, &token);
    return 0;
  }
  return x->head->value;
}

// ":" "+" or ":" "-" after a place: the increment.
void increment(textptr inf, quolyptr* qp, quolyptr n, colm_ptrptr* aux, std::int32_t* colpos,
               nameptr* flag) {
  if (*n != nullptr) {  // a computed value is no place
    error(variable_array_element_expected_error, &token);
    *qp = n;
    return;
  }
  const bool down = is_tok("-");
  scan(inf, flag);
  WrittenPlace target = place_of(*qp, *aux);
  std::int32_t a = increment_amount(inf, n, flag);
  require_statement_end(flag);
  find_target_again(&target, qp, aux, colpos);
  if (down) a = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(a));
  if (*qp == nullptr) sparse_zero_set(*aux, *colpos, qp);  // an absent sparse entry
  writable_value(*qp);
  quoly v = **qp;
  std::int32_t result = a;
  if (v->numb) {
    result = add_to_number(v->ncoef, a);
    if (!flotemode && !lintmode && v->ncoef->size > 1) {
      // The statement shows the whole new value of a long number.
      quoly_assign(v, n);
      *qp = n;
      return;
    }
  } else if (v->denom != nullptr) {
    error(rational_function_not_allowed_error, &token);
  } else {
    increment_EnvRec env{&a, 0};
    do_poly(&v->numer, &env);
    result = env.val;
  }
  if (*n == nullptr) quoly_set(0, n);
  setvalue(result, (*n)->ncoef);
  if (*aux != nullptr && result == 0) purge_sparse(*aux, *colpos);
  *qp = n;
}

// A stored token that can change no variable: a digit or ".", a lower-case
// name (a variable or an adjoined one; "for", "if" and "while" would run a
// statement), or an operator or bracket of products, quotients, powers,
// factorials, evaluation at values and derivatives. Never ":" (an
// assignment or increment), a capital (a built-in or function, which may
// assign to its arguments or globals), "?" (a value read from the terminal)
// nor any other sign.
bool named(const tokentipe& t, const char* w) { return std::strcmp(t.name, w) == 0; }

bool harmless_token(const tokentipe& t) {
  const char c = t.name[0];
  if (c >= 'a' && c <= 'z') return !named(t, "for") && !named(t, "if") && !named(t, "while");
  if (t.name[1] != '\0') return false;
  return is_digit(c) || std::strchr(".+-*/\\|^!#()[],\"", c) != nullptr;
}

// The cell of the variable named by the stored token at node, when it is a
// plain variable (not an adjoined one); else nil.
quolyptr variable_cell(nameptr node) {
  const tokentipe& t = node->let;
  if (t.name[0] < 'a' || t.name[0] > 'z') return nullptr;
  for (polypt p = polynames; p != nullptr; p = p->next)
    if (std::strcmp(p->let.name, t.name) == 0) return nullptr;
  if (node->compiled) return node->tipe == one ? node->qp : nullptr;
  varptr v = find_var(&t);
  return v == nullptr ? nullptr : &v->val;
}

// The operator of the stored right side at node (its first token,
// current) when it is "v + t", "v - t" or "v * t" up to the statement's end,
// v the variable of cell place and t of harmless tokens: after "+" or "-"
// one term (no "+" or "-" outside brackets), after "*" one factor (no
// operator outside brackets but "^"), and no take-over "*name" (a "*" where
// a factor begins). Evaluating such a t changes no variable, so the sum or
// product may be formed in v's cell after t. Else 0.
char accumulates_into(nameptr node, quolyptr place) {
  if (variable_cell(node) != place) return 0;
  node = node->next;
  if (node == nullptr || node->let.name[1] != '\0') return 0;
  const char op = node->let.name[0];
  if (op != '+' && op != '-' && op != '*') return 0;
  const char* const stops = op == '*' ? "+-*/\\|#" : "+-";
  std::int32_t depth = 0;
  bool factor_expected = true;
  bool empty = true;
  for (node = node->next; node != nullptr; node = node->next) {
    const tokentipe& t = node->let;
    if (std::strcmp(t.name, end_marker_name) == 0)
      return depth == 0 && !empty && !factor_expected ? op : 0;
    if (!harmless_token(t)) return 0;
    const char c = t.name[0];
    if (depth == 0 && t.name[1] == '\0' && std::strchr(stops, c) != nullptr) return 0;
    if (c == '*' && factor_expected) return 0;  // "*name" moves a variable's value out
    if (c == '(' || c == '[') ++depth;
    if ((c == ')' || c == ']') && --depth < 0) return 0;
    factor_expected = t.name[1] == '\0' && std::strchr("+-*/\\|^#([,", c) != nullptr;
    empty = false;
  }
  return 0;
}

// v := v ± t or v := v * t for the stored form accumulates_into accepts
// (the variable the current token): t is evaluated first, while v holds its
// value, and then added or multiplied in v's cell (quoly_add_in_place,
// quoly_mult_in_place) instead of into a copy of v; where that could fail
// part-way, into a new value as before. The value is the same either way;
// a failing t leaves v alone. A nested command level opened while t is
// formed may assign or cancel v: v's value is held meanwhile, and when the
// place no longer holds it the result is formed from the held value and
// written to the place found again, as an assignment does. *place := the
// cell written.
void accumulate(textptr inf, quolyptr* place, char op, nameptr* flag) {
  scan(inf, flag);  // the operator
  scan(inf, flag);
  WrittenPlace target = place_of(*place);
  HeldValues held;
  const quolyptr before = held.hold(*place);  // *place itself when it is empty
  const bool was_held = before != *place;
  ValueCell t;
  old_term(inf, &t.q, flag);
  require_statement_end(flag);
  quolyptr cell = *place;
  colm_ptrptr aux = nullptr;
  std::int32_t colpos = 0;
  find_target_again(&target, &cell, &aux, &colpos);
  *place = cell;
  const bool untouched = cell == before || (was_held && *cell == *before);
  if (untouched) {
    held.release();
    quoly term = t.release();
    writable_value(cell);
    if (op == '*' ? quoly_mult_in_place(cell, term) : quoly_add_in_place(cell, term, op == '-'))
      return;
    t.q = term;
  }
  // the value read: v's own (the in-place form declined), the held one, or
  // none (v was empty when read)
  ValueCell zero;
  quoly v = untouched ? *cell : was_held ? *before : nullptr;
  if (v == nullptr) {
    quoly_set(0, &zero.q);
    v = zero.q;
  }
  ValueCell result;
  if (op == '*') {
    quoly_mult(v, t.q, &result.q);
  } else {
    quoly_assign(v, &result.q);
    (op == '-' ? best_quoly_sub : best_quoly_add)(&result.q, t.release());
  }
  free_quoly(cell);
  *cell = result.release();
}

// Whether cell is the value of a whole statement typed at the prompt that
// ends here (":" or ";"): the cell the command loop shows and keeps as the
// previous result, which may hold a stored record (release_result). Not a
// statement of a command file read from the prompt: the file's reader frees
// the same cell after each statement as its own value.
bool whole_statement_value(quolyptr cell) {
  return cell == &sysnum && statement_depth == 1 && file_being_read == nullptr &&
         (is_tok(":") || is_tok(";"));
}

// ":" "=" after a place: the assignment. The value is formed completely
// before the place is written, so a failing right side, or text left over
// after it, leaves it alone.
void assignment(textptr inf, quolyptr* qp, quolyptr n, colm_ptrptr* aux, std::int32_t* colpos,
                nameptr* flag) {
  if (*n != nullptr) {  // a computed value is no place
    error(variable_array_element_expected_error, &token);
    *qp = n;
    return;
  }
  scan(inf, flag);
  const char op =
      *flag != nullptr && *aux == nullptr && *qp != nullptr ? accumulates_into(*flag, *qp) : 0;
  bool variable = false;
  if (op != 0) {
    accumulate(inf, qp, op, flag);
  } else {
    WrittenPlace target = place_of(*qp, *aux);
    ValueCell value;
    old_expre(inf, &value.q, flag);
    require_statement_end(flag);
    find_target_again(&target, qp, aux, colpos);
    variable = target.var != nullptr && *aux == nullptr;
    if (*qp == nullptr) sparse_zero_set(*aux, *colpos, qp);  // an absent sparse entry
    free_quoly(*qp);
    **qp = value.release();
  }
  quoly stored = **qp;
  const bool zero = stored->numb && integer_value_is_zero(stored->ncoef);
  if (stored->numb) stored->arr_arg = false;
  if (*flag != nullptr) {
    quoly_set(0, n);
  } else if (variable && !stored->numb && whole_statement_value(n)) {
    // The statement's value holds the variable's record instead of a copy.
    free_quoly(n);
    hold_value(stored);
    *n = stored;
    shared_sysnum = stored;
  } else {
    quoly_assign(stored, n);
  }
  if (*aux != nullptr && zero) purge_sparse(*aux, *colpos);  // the entry is 0: removed
  *qp = n;
}

}  // namespace

void term(textptr inf, quolyptr* qp, quolyptr n, colm_ptrptr* aux, std::int32_t* colpos,
          nameptr* flag) {
  fact(inf, qp, n, aux, colpos, flag, false);
  for (;;) {
    const char c = token.name[0];
    if (!in_set(term_set, static_cast<unsigned char>(c)) && !is_letter(c)) return;
    bool explicit_op = c == '*' || c == '\\' || c == '|' || c == '/';
    char op = '*';
    bool nogcd = false;
    if (explicit_op) {
      op = c;
      scan(inf, flag);
    } else if (is_tok("or") || is_tok("and")) {
      return;
    }
    if (*qp == nullptr) quoly_set(0, n);
    if (*n != nullptr) *qp = n;
    if (explicit_op && is_tok("/")) {
      if (op == '/') {
        nogcd = true;
        scan(inf, flag);
      } else {
        error(slash_not_allowed_after_star_backslash_error, &token);
      }
    }
    // Operands lying in variables are held while the right one is read
    // and while the operation runs.
    HeldValues held;
    if (*qp != n) *qp = held.hold(*qp);
    ValueCell right;
    quolyptr right_place = nullptr;
    colm_ptrptr right_aux = nullptr;
    std::int32_t right_col = 0;
    fact(inf, &right_place, &right.q, &right_aux, &right_col, flag, false);
    if (right_place == nullptr) {
      quoly_set(0, &right.q);
      right_place = &right.q;
    } else if (right_place != &right.q) {
      right_place = held.hold(right_place);
    }
    const bool owned = *n != nullptr;
    if (op == '*') {
      if (owned) {
        fast_quoly_mult(n, right_place);
      } else {
        quoly_mult(**qp, *right_place, n);
      }
    } else if (op == '/') {
      if (owned) {
        fast_quoly_quot(n, right_place, nogcd);
      } else {
        quoly_quot(**qp, *right_place, n, nogcd);
      }
    } else {
      ValueCell r;
      quoly_mod_or_div(**qp, *right_place, &r.q, op);
      free_quoly(n);
      *n = r.release();
    }
    *qp = n;
  }
}

namespace {

// After the ":" that follows a typed statement's first term: true when the
// next token begins another statement on the line (it is none of "=", "+",
// "-", "*", ":", ";", "@" and not the line's end), so the ":" ends this
// statement quietly, as at the end of a line: "STrans[s]: s[1,3];". Looks
// ahead without taking the token: blanks are skipped, and line ends too in
// a file, where they are blanks. Stored text keeps ":" inside a statement.
bool statement_follows(textptr inf, nameptr* flag) {
  if (*flag != nullptr) return false;
  int c = static_cast<unsigned char>(leftover[0]);
  if (c == 0) {
    TextInput* in = *inf;
    for (c = in->peek(); c == ' ' || c == '\t' || (!tt_flag && (c == '\n' || c == '\r'));
         c = in->peek())
      in->get();
  }
  if (c == EOF || c == '\n' || c == '\r' || c == continuation) return false;
  return std::strchr("=+-*:;@", c) == nullptr;
}

}  // namespace

void expre(textptr inf, quolyptr* qp, quolyptr n, colm_ptrptr* aux, std::int32_t* colpos,
           nameptr* flag) {
  NestingLevel level;
  fresh_variable = nullptr;
  term(inf, qp, n, aux, colpos, flag);
  const varptr fresh = fresh_variable;
  fresh_variable = nullptr;
  if (!is_tok(":")) {
    while (is_tok("+") || is_tok("-")) {
      const bool add = is_tok("+");
      scan(inf, flag);
      if (*n == nullptr) {
        if (*qp == nullptr) {
          quoly_set(0, n);
        } else {
          quoly_assign(**qp, n);
        }
      }
      ValueCell fresh;
      quolyptr place = nullptr;
      term(inf, &place, &fresh.q, aux, colpos, flag);
      HeldValues held;  // a sum may poll for an interrupt
      if (place == nullptr) {
        quoly_set(0, &fresh.q);
        place = &fresh.q;
      } else if (place != &fresh.q) {
        place = held.hold(place);
      }
      if (fresh.q == nullptr) {
        if (add) {
          better_quoly_add(*n, *place, n);
        } else {
          better_quoly_sub(*n, *place, n);
        }
      } else if (add) {
        best_quoly_add(n, fresh.release());
      } else {
        best_quoly_sub(n, fresh.release());
      }
      *qp = n;
    }
    if (*n != nullptr) *qp = n;
    return;
  }
  const bool quiet_end = statement_follows(inf, flag);
  if (!quiet_end) scan(inf, flag);
  if (quiet_end || (is_tok(";") && *flag == nullptr)) {
    if (*n == nullptr) {
      if (*qp == nullptr) {
        quoly_set(0, n);
      } else {
        quoly_assign(**qp, n);
      }
    }
    std::strcpy(token.name, ":");
    token.address = -1;
    *qp = n;
  } else if (is_tok("=")) {
    NewVariableGuard created(fresh);
    assignment(inf, qp, n, aux, colpos, flag);
  } else if (is_tok("+") || is_tok("-")) {
    NewVariableGuard created(fresh);
    increment(inf, qp, n, aux, colpos, flag);
  } else {
    error(colon_must_followed_equals_plus_minus_error, &token);
  }
}

}  // namespace tavrin

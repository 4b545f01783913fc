/*
 * Handles the settings statement and the related terminal prompts. A table of on/off switches
 * holds, for each switch, its variable, its messages and an optional after hook. A switch can be
 * flipped by its bare code through flip_switch, or set to 0 or 1 by its letter through
 * set_switch_row. set_switch parses "name = value )" and sends the name on to modding out, the
 * modulus change, variable attachment, cut-offs read from an array, the string settings (prompt,
 * save file, load) or numeric_setting. Values are read with modular arithmetic suspended, except
 * for "_r". Each message follows a print_rule that shows tests against verbose and against whether
 * *flag is null.
 */
#include "frontend/settings.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "core/error_codes.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/mode_guard.h"
#include "core/thresholds.h"
#include "numbers/bigint.h"
#include "numbers/bigint_multiply.h"
#include "numbers/freelists.h"
#include "numbers/mod_journal.h"
#include "numbers/node_handles.h"
#include "poly/poly_measures.h"
#include "poly/poly_repr.h"
#include "toplevel/dispatch.h"
#include "toplevel/display.h"
#include "toplevel/language_services.h"
#include "toplevel/output_file.h"
#include "toplevel/state.h"
#include "toplevel/tokens.h"
#include "arrays/array_operands.h"
#include "frontend/command_files.h"
#include "frontend/commands.h"
#include "frontend/modding_out.h"
#include "frontend/poly_vars.h"
#include "frontend/ring_change.h"
#include "frontend/stored_values.h"

namespace tavrin {

namespace {

// Bound printed in set_detcutoff's note: a detcutoff above 40 is stored anyway, but the note says
// it applies only to sparse arrays.
constexpr std::int32_t ordinary_detcutoff_max = 40;
// Longest quoted string in characters; quoted_string counts each token's length plus one for each
// doubled quote against it.
constexpr std::size_t string_limit = 255;

using tokens::is_tok;

// Tests for null first, so a setting whose value reads as no quoly at all is refused like a
// non-number.
bool is_number(quoly q) { return q != nullptr && q->numb; }

// Every switch and setting message goes through here or sayf, so one print_rule decides whether it
// shows.
void say(print_rule r, nameptr* flag, const char* text) {
  if (shows(r, flag)) std::printf("%s", text);
}

// ---- The switches ------------------------------------------------------------------------

void ugly_continuation() { continuation = uglyprint ? ' ' : '`'; }
// After hook of the try_rat row: rat_yes follows try_rat after every change. In the same way,
// ugly_continuation sets the continuation character from uglyprint.
void rat_follows_try() { rat_yes = try_rat; }

constexpr print_rule A = print_rule::always;
constexpr print_rule T = print_rule::top;

// Kept apart because the 'U' row needs this two-line text as its bare_on message.
const char ugly_on[] =
    " Will do ugly display style.\n"
    " WARNING. Func, for, if, and while from terminal don't work when uglyprint is on.";

// Each row, in order: bare code, valued letter (0 means no valued form), bool variable or, when
// that is null, int variable, bare on/off texts, bare print rule, flush flag, valued on/off texts
// (null falls back to the bare texts), "already" text, valued print rule, after hook. Rows
// '5'/'7', line suppression ('6') and try_rational ('5') are reached by the valued letters that
// underscore_setting gives to "_L", "_s" and "_t". Every row with a valued letter has a non-null
// "already" text.
const switch_row switches[] = {
    {'&', '&', &diskstore, nullptr, " Will use disk space for virtual memory.\n",
     " No disk space for virtual memory.\n", A, false, " Will use disk space as virtual memory.\n",
     " No disk space as virtual memory.\n",
     " Already had that value; no change in using disk space for virtual memory.\n", A, nullptr},
    {'2', '2', &monomial_list, nullptr, " Will display polynomials as list of monomials.\n",
     " Will display polynomials in nested form.\n", T, false, nullptr, nullptr,
     " Already had that value; no change in monomial display of polynomials.\n", A, nullptr},
    {'5', '7', nullptr, &lagrange_stash,
     " Will stash coefficents in LaGrange Det computation -- if you have specified a save "
     "file.\n",
     " Will not stash coefficents in LaGrange Det computation.\n", T, false,
     " Will write LaGrange determinants to file.\n", " No writing LaGrange determinants to file.\n",
     " Already had that value; no change in writing LaGrange determinants to file.\n", A, nullptr},
    {'E', 'E', &extra_line, nullptr, " Will do extra line after display.\n",
     " No extra line after display.\n", A, false, nullptr, nullptr,
     " Already had that value; no change in extra line display.\n", A, nullptr},
    {'H', 'H', &alt_form_display, nullptr,
     " Will display modular values using -m, -m+1, ..., 0, 1, ..., n.\n"
     "    where m = (modulus - 1) div 2 and n = modulus div 2.\n",
     " Will display modular values using 0, 1, ..., modulus - 1.\n", T, false,
     " Will display modular values using -m, -m+1, ..., 0, 1, ..., n\n"
     "    where m = (modulus - 1) div 2 and n = modulus div 2.\n",
     nullptr, " Already had that value; no change in modular integers display.\n", T,
     signed_display_chosen},
    {'I', 0, &mod_matrix_ok, nullptr, " Will try adjoint-CRT method to invert integer matrix.\n",
     " No adjoint-CRT method to invert integer matrices; will use G.E.\n", A, true, nullptr,
     nullptr, nullptr, A, nullptr},
    {'N', 'N', &noisy, nullptr, " Will display results.\n", " Displaying results is deactivated.\n",
     A, false, nullptr, " Displaying results is deactivated\n",
     " Already had that value; no change in noise.\n", A, nullptr},
    {'O', 'O', &chinhensel, nullptr,
     " Will use Hensel and CRT for multivariate GCD.  This is the default.\n",
     " Use no Hensel or CRT for GCD. This is recommended only over Z/p for small primes.\n", T,
     false, nullptr, nullptr, " Already had that value; no change in using Hensel or CRT.\n", T,
     nullptr},
    {'U', 'U', &uglyprint, nullptr, ugly_on, " Will resume lovely Tavrin style.\n", A, false,
     nullptr, nullptr, " Already had that value; no change in uglyprint.\n", A, ugly_continuation},
    {'V', 'V', &verbose, nullptr, " Will display informative comments.\n",
     " Informative comments supressed.\n", A, true, " Will do verbose display.\n",
     " No verbose display.\n", " Already had that value; no change in verbose.\n", A, nullptr},
    {'W', 'W', &windy, nullptr, " Extra verbosity turned on.\n", " Extra verbosity turned off.\n",
     A, true, " Will do extra verbose display.\n", " No extra verbose display.\n",
     " Already had that value; no change in extra verbose (windy).\n", A, nullptr},
    {'Z', 0, &danger_ok, nullptr, " O.K. to interrupt anytime. This might be dangerous.\n",
     " Can't interrupt at dangerous times.\n", A, true, nullptr, nullptr, nullptr, A, nullptr},
    {'b', 0, &close_inpuf, nullptr, " Will close input file if error occurs while loading.\n",
     " Will not immediately close input file if error occurs while loading.\n", A, true, nullptr,
     nullptr, nullptr, A, nullptr},
    {'c', 0, &hen_check, nullptr, " will double check hensel gcd answers.\n",
     " will single check hensel gcd answers.\n", T, false, nullptr, nullptr, nullptr, A, nullptr},
    {'e', 'e', &errorpush, nullptr, " Will push new level after errors.\n",
     " Pushing after errors is deactivated.\n", T, false, nullptr,
     " Pushing after errors is deactivated\n", " Already had that value; no change.\n", A, nullptr},
    {'n', 'n', &nomodpolyreadin, nullptr,
     " Will not mod out integers during poly-readin over modular ground ring.\n",
     " Will mod out integers during poly-readin over modular ground ring.\n", A, false, nullptr,
     nullptr, " Already had that value; no change in poly-readin of negatives.\n", A, nullptr},
    {'t', 't', &timerflag, nullptr, " Timing enabled.\n", " Timing disabled.\n", A, false, nullptr,
     nullptr, " Already had that value; no change in timing.\n", A, nullptr},
    {'|', '|', &pos_mod, nullptr, " modding must return non-negatives.\n",
     " modding can return negatives.\n", T, false, " Modulus must return non-negatives.\n",
     " Modulus can return negatives.\n",
     " Already had that value; no change in | returning negatives.\n", T, nullptr},
    {code_line_suppression, '6', &do_line_sup, nullptr,
     " Will suppress output to terminal of long polys.\n",
     " No suppression of output to terminal of long polys.\n", A, false, nullptr, nullptr,
     " Already had that value; no change in suppressing output of long polys.\n", A, nullptr},
    {code_try_rational, '5', &try_rat, nullptr,
     " Will try fastest probabilistic test for exact poly division.\n",
     " No fastest probabilistic test for exact poly division.\n", A, false, nullptr, nullptr,
     " Already had that value; no change in fastest probabilistic test for exact poly "
     "division.\n",
     A, rat_follows_try},
    {'B', 'B', &chpoly_block, nullptr, " Chpoly will be slowed in modularmode.\n",
     " Will optimize Chpoly in modularmode.\n", A, false, nullptr, nullptr,
     " Already had that value; no change in Chpoly speed.\n", A, nullptr},
};

// A row uses exactly one of flag_var and word_var; the int form counts any nonzero value as on.
bool switch_value(const switch_row& row) {
  return row.flag_var != nullptr ? *row.flag_var : *row.word_var != 0;
}

// Writes 1 or 0 to an int variable, so a later switch_value reads it back as a plain bool.
void put_switch(const switch_row& row, bool on) {
  if (row.flag_var != nullptr) {
    *row.flag_var = on;
  } else {
    *row.word_var = on ? 1 : 0;
  }
}

// The valued form of a switch: on = (v = 1).
void set_switch_row(const switch_row& row, bool on, const tokentipe& setting, nameptr* flag) {
  // Chpoly speed ('B') cannot be changed in lint mode; flip_switch refuses it in the same way.
  if (row.bare == 'B' && lintmode) {
    error(not_in_this_arithmetic_error, &setting);
    return;
  }
  // Setting a switch to its current value changes nothing and prints the row's "already" text.
  if (switch_value(row) == on) {
    say(row.valued_rule, flag, row.same);
  } else {
    put_switch(row, on);
    // Prefers the valued-form text and falls back to the bare text. For example, 'E' set to 1
    // prints " Will do extra line after display.".
    const char* text = on ? (row.on != nullptr ? row.on : row.bare_on)
                          : (row.off != nullptr ? row.off : row.bare_off);
    say(row.valued_rule, flag, text);
  }
  // The hook runs even when the value was unchanged, so continuation and rat_yes are re-derived on
  // every valued set.
  if (row.after != nullptr) row.after();
}

// ---- The numeric settings ------------------------------------------------------------------

void sayf(print_rule r, nameptr* flag, const char* format, std::int32_t v) {
  if (shows(r, flag)) std::printf(format, static_cast<int>(v));
}

// Writes the value of the settings that show a number.
void show_value(quoly value) {
  // The length that quoly_display writes back is not needed after the value is shown.
  std::int32_t length = 0;
  quoly_display(stdout, value, &length, &semicolon, polynames, result_display);
}

void set_poly_cutoff(std::int32_t v, nameptr* flag) {
  // Values under 6 are raised to 6 before reset_cutoffs sees them. For example, 3 becomes 6 and
  // the message says so.
  if (v < 6) {
    v = 6;
    say(print_rule::verbose_or_top, flag, " Value entered is too small; will use 6.\n");
  }
  // reset_cutoffs receives the new value before poly_cutoff itself is updated.
  reset_cutoffs(v);
  poly_cutoff = v;
  sayf(print_rule::verbose_or_top, flag, " poly_cutoff now %1d.\n", v);
}

void set_interrupt_level(std::int32_t v, const tokentipe& setting, nameptr* flag) {
  // The unchanged check comes before the range check, so repeating the current level never raises
  // an error.
  if (v == m_interrupt) {
    std::printf(" Already had that value; no change in command interrupt.\n");
    return;
  }
  // On a resumed error, both command_int and m_interrupt keep their old values.
  if (v < 0 || v > 2) {
    error(answer_must_0_1_2_error, &setting);
    return;  // resumed: the level stays
  }
  say(T, flag, " Command interrupt now ");
  if (v == 0) {
    command_int = false;
    say(T, flag, "off.\n");
  } else {
    command_int = true;
    // Level 1 gives cmd_modder 32 and level 2 gives 2; m_interrupt records the level itself.
    cmd_modder = v == 1 ? 32 : 2;
    say(T, flag, v == 1 ? "on, level 1.\n" : "on, level 2.\n");
  }
  m_interrupt = v;
}

void set_laurent(bool on, nameptr* flag) {
  if (laurent == on) {
    say(print_rule::verbose_or_top, flag,
        " Already had that value; no change in Laurent polynomial status.\n");
    return;
  }
  // Turning Laurent polynomials on first calls check_for_mod_out; turning them off goes straight
  // to change_laurent.
  if (on) check_for_mod_out();
  change_laurent(on);
  say(print_rule::verbose_or_top, flag,
      laurent ? " Negative exponents enabled.\n" : " Negative exponents disabled.\n");
}

// Step 17 of the valued form: the setting chosen by its first character.
void numeric_setting(char c, std::int32_t v, quolyptr n, const tokentipe& setting, nameptr* flag) {
  const print_rule V = print_rule::verbose_or_top;
  // Switch letters are tried before the switch below, so a letter found in the table never reaches
  // a case here.
  if (const switch_row* row = valued_switch(c)) {
    set_switch_row(*row, v == 1, setting, flag);
    return;
  }
  switch (c) {
    case '#': set_poly_cutoff(v, flag); return;
    case 'A':
      // The bound is checked before the narrowing to int16, so the stored factor always lies in
      // 10..20000.
      if (v < 10 || v > 20000) {
        error(answer_not_number_out_range_error, &setting);
        return;
      }
      aux_num_2factor = static_cast<std::int16_t>(v);
      sayf(V, flag, " second auxiliary prime search factor now %1d.\n", v);
      return;
    case 'X':
      if (v < 300 || v > 4583) {
        error(answer_must_lie_between_300_4583_error, &setting);
        return;
      }
      aux_num_1factor = static_cast<std::int16_t>(v);
      sayf(V, flag, " first auxiliary prime search factor now %1d.\n", v);
      return;
    case 'D': set_detcutoff(v, shows(V, flag)); return;
    case 'K':
      gauss_cutoff = v;
      sayf(V, flag, " Gauss-Bareiss switch: %1d\n", v);
      return;
    case 'L':
      rat_det_method_cut = v;
      // Both method cut-offs come from one value, the modular one at a 33rd. For example, v = 100
      // gives rat_det_method_cut 100 and mod_det_method_cut 3.
      mod_det_method_cut = v / 33;
      sayf(V, flag, " LaGrange cut off \"mass\": %1d\n", v);
      return;
    case 'a':
      if (addresser == v) {
        say(T, flag, " Already had that value; no change in error pushing.\n");
      } else {
        addresser = v;
        sayf(T, flag, " Array initial index now %1d\n", v);
      }
      return;
    case 'l': set_laurent(v == 1, flag); return;
    case 'm': set_interrupt_level(v, setting, flag); return;
    case 'u':
      // Only the upper end is checked here because set_switch already refuses negatives for every
      // letter except 'D'. So 7 becomes 0, and 0 to 5 are kept.
      if (v > 5) {
        v = 0;
        say(V, flag, " Value entered is too large; will use 0.\n");
      }
      pseudet_heur = v;
      sayf(V, flag, " Sparse pivot heuristic now %1d.\n", v);
      return;
    case '3':
      // '3' takes the read value itself rather than v, so it can be any number the ground ring
      // reads. set_switch neither converts it nor suspends modular arithmetic for it.
      if (!is_number(*n)) {
        error(answer_not_number_143_error, &setting);
        return;
      }
      num_assign((*n)->ncoef, &rand_denom_n);
      std::printf(" Denominator for random is now: \n");
      show_value(*n);
      return;
    case '4': {
      if (!is_number(*n)) {
        error(setting_value_not_number_error, &setting);
        return;
      }
      // The whole number is converted here because set_switch leaves v at 0 for '4'.
      const std::int32_t width = quoly_convert_to_int(*n);
      // A width that does not fit the 16-bit variable, or below 1, is refused.
      if (width < 1 || width > INT16_MAX) {
        error(setting_value_not_number_error, &setting);
        return;
      }
      dispcutoff = static_cast<std::int16_t>(width);
      std::printf(" Columns to display is now: \n");
      show_value(*n);
      return;
    }
    default: error(no_such_setting_error, &setting);
  }
}

// ---- The string forms ------------------------------------------------------------------------

// A quoted string: the characters up to the closing quote (two quotes in a
// row stand for one), then the token after it.
std::string quoted_string(textptr inf, nameptr* flag) {
  std::string text;
  std::size_t read = 0;
  for (;;) {
    bool endline = false;
    // dumbscanner reads raw tokens, so the string's spacing and characters reach the text
    // unchanged.
    dumbscanner(inf, &token, flag, &endline);
    if (*flag != nullptr && std::strcmp(token.name, end_marker_name) == 0)
      error(bad_quoted_name_empty_text_ended_error, &token);
    read += std::strlen(token.name);
    if (read > string_limit) error(quoted_string_too_long_error, &token);
    // A quote ends the string unless another quote follows at once. In that case the second quote
    // is read as the next token and appended, so '' puts one quote in the text.
    if (is_tok("'")) {
      if (!quote_follows(inf, flag)) break;
      dumbscanner(inf, &token, flag, &endline);
      ++read;
    }
    text += token.name;
  }
  // Leaves the token after the closing quote current, which finish_string then expects to be ")".
  scanner(inf, &token, flag);
  return text;
}

// The text a string setting takes from the infinite value "_i...".
constexpr char infinite_value_text[] = "*5";

void finish_string(textptr inf, quolyptr n, nameptr* flag, const tokentipe& setting, bool single,
                   bool infinite) {
  std::string text;
  if (infinite) {
    // The infinite value stands for a fixed text; the token after "_i..." is skipped to reach ")".
    text = infinite_value_text;
    scanner(inf, &token, flag);
  } else if (is_tok("'")) {
    text = quoted_string(inf, flag);
  } else if (is_tok("[")) {
    get_from_array(inf, flag, &text);
  } else {
    text = token.name;
    scanner(inf, &token, flag);
  }
  if (!is_tok(")")) error(close_paren_expected_after_setting_error, &token);
  // Restores the setting's name as the current token before the prompt, save or load runs, so
  // those calls and their errors see the setting.
  token = setting;
  if (single && setting.name[0] == 'M') {
    set_prompt(text);
  } else if (single && setting.name[0] == 'S') {
    // A text of one space counts as no file name for saving or loading, and is refused.
    if (text == " ")
      error(bad_quoted_name_empty_text_ended_error, &setting);
    else
      save_output_file(inf, flag, text);
  } else if (single && setting.name[0] == 'R') {
    if (text == " ") {
      error(bad_quoted_name_empty_text_ended_error, &setting);
    } else {
      bool quit = false;
      load(inf, n, flag, text, &quit);
    }
  } else {
    error(setting_takes_no_quoted_value_error, &setting);
  }
}

// The name a setting has after "_".
char underscore_setting(char c) {
  // These map "_" names onto the letters the switch table and numeric_setting use. For example,
  // "_t" becomes '5' (try_rational) and "_L" becomes '7' (LaGrange stash). Any other character is
  // kept.
  switch (c) {
    case 't': return '5';
    case 's': return '6';
    case 'r': return '3';
    case 'l': return '2';
    case 'd': return '4';
    case 'L': return '7';
    default: return c;
  }
}

/* setting -> "J" ("=" | ">") ["-"] name ")" */
void variable_setting(textptr inf, quolyptr n, nameptr* flag) {
  bool doscanner = true;
  // attach_poly clears doscanner when it has already read past the name; only otherwise is the
  // next token read here and checked for ")".
  attach_poly(inf, flag, false, &doscanner);
  if (doscanner) {
    scanner(inf, &token, flag);
    if (!is_tok(")")) error(close_paren_expected_after_setting_error, &token);
  }
  set_zero_value(n);
}

// A sum read from the terminal input with modular arithmetic suspended,
// after the prompt line and the prompt; error code when it is not a number.
// Returns its integer value; the value stays in *n.
std::int32_t asked_number(const char* line, quolyptr n, std::int32_t code) {
  // The command token is saved because scanning the answer replaces token, and the error must
  // point at the command.
  const tokentipe command = token;
  std::printf("%s", line);
  std::fflush(stdout);
  do_prompts();
  // Modular arithmetic stays suspended for the scope, so the answer is read as an exact integer.
  ModularBracket suspended;
  scanner(&Input, &token, &zilch);
  old_expre(&Input, n, &zilch);
  if (!is_number(*n)) {
    error(code, &command);
    return 0;
  }
  return quoly_convert_to_int(*n);
}

}  // namespace

// Always shows; top shows only when *flag is null; verbose_or_top also shows when verbose is on.
bool shows(print_rule r, nameptr* flag) {
  switch (r) {
    case print_rule::always: return true;
    // When *flag is null, top and verbose_or_top messages show whatever verbose is.
    case print_rule::verbose_or_top: return verbose || *flag == nullptr;
    case print_rule::top: return *flag == nullptr;
  }
  return true;
}

// Linear search of the table by bare code, returning the first row that matches, or null.
const switch_row* bare_switch(unsigned char code) {
  for (const switch_row& row : switches)
    if (row.bare == code) return &row;
  return nullptr;
}

const switch_row* valued_switch(char letter) {
  // A letter of 0 would match the rows that have no valued form, so it is rejected before the
  // search.
  if (letter == 0) return nullptr;
  for (const switch_row& row : switches)
    if (row.valued == letter) return &row;
  return nullptr;
}

void flip_switch(const switch_row& row, nameptr* flag) {
  if (row.bare == 'B' && lintmode) {
    error(not_in_this_arithmetic_error, &token);
    return;
  }
  // Bare codes toggle, so each bare use inverts whatever the variable currently holds.
  const bool on = !switch_value(row);
  put_switch(row, on);
  // The hook runs before the message, so dependent state such as continuation is already updated
  // when the text prints.
  if (row.after != nullptr) row.after();
  say(row.bare_rule, flag, on ? row.bare_on : row.bare_off);
  if (row.flush) std::fflush(stdout);
}

void set_switch(textptr inf, quolyptr n, nameptr* flag, bool* colflag, bool* callscan) {
  // 1: the setting's name.
  scanner(inf, &token, flag);
  // "_x" is rewritten in place to its one-letter setting, so the rest of the parse only sees the
  // mapped name.
  if (is_tok("_")) {
    scanner(inf, &token, flag);
    token.name[0] = underscore_setting(token.name[0]);
  }
  const tokentipe setting = token;
  // Most dispatch uses is_single, so a multi-character name never matches those branches even when
  // its first letter does.
  const bool single = setting.name[1] == '\0';
  const char c = setting.name[0];
  auto is_single = [&](char x) { return single && c == x; };

  // 2: "=" (for "J" also ">").
  scanner(inf, &token, flag);
  // A missing "=" reports an error, but parsing carries on from the token that was found.
  if (!is_tok("=") && !(is_single('J') && is_tok(">"))) error(equals_expected_error, &token);
  // 3: modding out; the change of ground ring reads its own value.
  if (is_single('P')) return mod_out_setting(inf, n, flag);
  if (is_single('p')) {
    modulus_setting(inf, n, flag);
    *colflag = false;
    return;
  }
  if (is_single('J')) {
    variable_setting(inf, n, flag);
    return;
  }

  // 5, 6: the value's first token; "#" with "[": cut-offs from an array.
  scanner(inf, &token, flag);
  // "# = [" reads cut-offs from an array instead of a single number and clears *n, as the modulus
  // and variable forms also leave their own state.
  if (is_single('#') && is_tok("[")) {
    get_cut_from_array(inf, flag);
    if (!is_tok(")")) error(close_paren_expected_after_setting_error, &token);
    set_zero_value(n);
    *colflag = false;
    return;
  }
  // 7: "_i..." is the infinite value.
  bool infinite = false;
  // Only the first character after "_" is tested, so any name starting with 'i' counts as
  // infinite.
  if (is_tok("_")) {
    scanner(inf, &token, flag);
    infinite = token.name[0] == 'i';
  }
  // 8: the string forms.
  if (is_tok("'") || is_single('M') || is_single('S') || is_single('R')) {
    // callscan is set only for M, S and R. A quoted value on any other name reaches
    // finish_string's error and leaves callscan false.
    finish_string(inf, n, flag, setting, single, infinite);
    // After a command file the statement's own ending is read from its input.
    *callscan = is_single('M') || is_single('S') || is_single('R');
    return;
  }

  // 9 - 13: the value, an exact integer whatever the ground ring (except "_r").
  // A value refused is not set, also when the error is resumed ("&_p").
  std::int32_t v = 0;
  bool refused = false;
  {
    // The bracket is built only when needed and ends at the close of the block, so ")" below is
    // scanned with modular arithmetic restored.
    std::optional<ModularBracket> suspended;
    if (!is_single('3')) suspended.emplace();
    if (infinite) {
      scanner(inf, &token, flag);
    } else {
      old_expre(inf, n, flag);
    }
    // For '3' and '4', v stays 0 because numeric_setting reads those values from *n itself. For
    // the infinite value, v also stays 0.
    if (!infinite && !is_single('3') && !is_single('4')) {
      if (!is_number(*n)) {
        error(setting_value_not_number_error, &setting);
        refused = true;
      } else {
        v = big_quoly_convert_to_int(*n);
      }
    }
    // 'D' accepts negatives, which set_detcutoff treats as "use defaults".
    if (v < 0 && c != 'D') {
      error(setting_value_must_not_negative_error, &setting);
      refused = true;
    }
    // Forcing v to 0 lets a name starting with 'p' pass the 0/1 check below.
    if (c == 'p') v = 0;  // the modulus, not a switch value
  }
  // 15, 16: ")" and the values a switch takes.
  if (!is_tok(")")) error(close_paren_expected_after_setting_error, &token);
  // The c == '\0' test is needed because strchr finds the terminator of its string when searching
  // for '\0'. Only the listed letters may take values other than 0 and 1. For example, "E = 2" is
  // refused and the switch is left unchanged.
  if (v != 0 && v != 1 && (c == '\0' || std::strchr("#ADLXmnu", c) == nullptr)) {
    error(setting_does_not_take_value_error, &token);
    refused = true;
  }
  // 17.
  if (!refused) numeric_setting(c, v, n, setting, flag);
  *colflag = false;
}

void set_prompt(const std::string& text) {
  // Longer text is cut to 10 characters after the warning. For example, a 12-character name keeps
  // its first 10.
  if (text.size() > 10) std::printf("*** Warning.  prompt name truncated to 10 characters.\n");
  const std::string shown = text.substr(0, 10);
  // A single space selects a bare carriage-return prompt with promptsize 0.
  if (shown == " ") {
    std::strcpy(prompt, "\r");
    promptsize = 0;
    std::printf(" Prompt now: <cr>\n");
    return;
  }
  std::strcpy(prompt, shown.c_str());
  promptsize = static_cast<std::int16_t>(shown.size());
  // For empty text the prompt buffer becomes one space while promptsize stays 0.
  if (shown.empty()) std::strcpy(prompt, " ");
  std::printf(" Prompt now:%s\n", prompt);
}

void set_detcutoff(std::int32_t v, bool show) {
  // A detcutoff of 1 is stored as 0; negatives are stored as given and mean defaults.
  if (v == 1) v = 0;
  detcutoff = v;
  if (!show) return;
  if (v < 0) {
    std::printf(" Will set detcutoff using defaults.\n");
  } else {
    std::printf(" Detcutoff now %1d.\n", static_cast<int>(v));
  }
  // The note tests the stored detcutoff, so 41 and up print it while the value is kept.
  if (detcutoff > ordinary_detcutoff_max)
    std::printf(
        " Note: This value for sparse arrays only. For ordinary arrays, max value is %1d.\n",
        static_cast<int>(ordinary_detcutoff_max));
}

void change_detcutoff(quolyptr n) {
  const std::int32_t v = asked_number(" Enter detcutoff:\n", n, answer_not_number_189_error);
  set_detcutoff(v, true);
}

void change_pseudet_heur(quolyptr n) {
  std::int32_t v = asked_number(" Enter sparse pivot heuristic:\n", n, not_number_error);
  // Out-of-range answers, including the 0 returned for a non-number, end up as 0.
  if (v < 0 || v > 5) {
    v = 0;
    std::printf(" Value entered is too big or too small; will use 0.\n");
  }
  pseudet_heur = v;
  // *n is replaced by the clamped value, so the caller sees the heuristic actually stored, not the
  // raw answer.
  free_quoly(n);
  quoly_set_integer(v, n);
  std::printf(" Sparse pivot heuristic now %1d.\n", static_cast<int>(v));
}

void calc_disp(bool ask, std::int32_t size) {
  // Groups of 8 digits beyond this would make disp_cons longer than the
  // longest number (32,767 limbs of 28 bits).
  constexpr std::int32_t max_disp_size = 32767 * 28 / 27;
  // max_disp_size works out to 32767 * 28 / 27 = 33980 in integer arithmetic. A terminal answer
  // above it is refused before disp_size changes.
  if (ask) {
    std::int32_t v = 0;
    {
      nodes::OwnedValue value;
      v = asked_number("Enter display size. \n", value.cell(), not_number_error);
    }
    if (v > max_disp_size) {
      error(number_too_long_error, &token);
      return;  // resumed: the size stays
    }
    disp_size = v;
    std::printf("new display size: %2d\n", static_cast<int>(v));
    size = disp_size;
  }
  // Covers the non-asking call; an asked value has already passed this check.
  if (size > max_disp_size) {
    error(number_too_long_error, &token);
    return;
  }
  // Negative sizes are stored as 0, so disp_cons below becomes tens_base to the power 0, that is
  // 1.
  disp_size = size < 0 ? 0 : size;
  if (size >= 1000) std::printf("Warning.  Very large disp_size.\n");
  // token is set to "@" with address -1 after both error checks, so the refusals above report
  // against the caller's token.
  std::strcpy(token.name, "@");
  token.address = -1;
  // disp_cons is rebuilt only outside lint mode; in lint mode only disp_size changes.
  if (!lintmode) {
    BigModeGuard big;
    special_set(1, &disp_cons);
    // Starts from 1 and multiplies by tens_base disp_size times. For example, disp_size 3 gives
    // tens_base cubed; the result is then marked neither float nor lint.
    for (std::int32_t k = 0; k < disp_size; ++k) fast_mult(&disp_cons, &tens_base, &disp_cons);
    disp_cons.flote = 0;
    disp_cons.lint = 0;
  }
}

}  // namespace tavrin

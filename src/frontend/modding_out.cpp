/*
 * Installs or cancels the polynomial relation that one level of the polynomial variables is
 * reduced by. set_mod_out drives the work: get_data reads and checks the relation while every
 * level's relations are out of force, then reads or searches the first auxiliary prime list for a
 * field. set_mod_out then frees any old relation, prints a description and builds the reduction
 * data (r, alter, muldata) in the command's record. It builds the level's second list and reduces
 * every stored value before handing that data to the level's record in polynames. All of this
 * shares global state: the polynames chain, the auxptr table and its count, field_depth and the
 * mode flags. Refusals throw, and FieldFlags puts the levels' field flags back when the command
 * fails before installation.
 */
#include "frontend/modding_out.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/error_codes.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/mode_guard.h"
#include "numbers/bigint.h"
#include "numbers/freelists.h"
#include "numbers/mod_journal.h"
#include "numbers/node_handles.h"
#include "numbers/primes.h"
#include "numbers/word_field.h"
#include "numbers/word_mod.h"
#include "poly/poly_diff.h"
#include "poly/poly_images.h"
#include "poly/poly_measures.h"
#include "poly/poly_modout.h"
#include "poly/poly_repr.h"
#include "gcd/aux_primes.h"
#include "factor/factor.h"
#include "quoly/quoly_great_abs.h"
#include "quoly/quoly_upcalls.h"
#include "toplevel/dispatch.h"
#include "toplevel/display.h"
#include "toplevel/language_services.h"
#include "toplevel/polymodding.h"
#include "toplevel/state.h"
#include "toplevel/tokens.h"
#include "lang/expressions.h"
#include "frontend/commands.h"

namespace tavrin {

// Copied from the level's second-list count after a field relation is installed; a count below 5
// sets no_aux_primes2.
std::int32_t second_aux_num = 0;

namespace {

// At this bound, 2e - 2 = 2147483646, which still fits an int32.
constexpr std::int32_t most_relation_degree = 1073741824;  // 2e - 2 below 2^31

// auxptr holds entries 1 to this size, with index 0 unused; it also caps how many primes the first
// list can hold.
constexpr std::int32_t aux_table_size = 4583;
// Every prime in either list must lie in 2..65521.
constexpr std::int32_t largest_aux_prime = 65521;
// A non-binomial relation with at least this many terms is described by its term count alone.
constexpr std::int32_t many_terms = 200;

using tokens::is_tok;

// True for a polynomial that is a single numeric term, that is, a constant.
bool is_leaf(poly p) { return p != nullptr && p->numb && p->next == nullptr; }

// Thrown to end the command quietly, after a cancel or after a refused level in the prompting
// form; set_mod_out catches it and returns.
struct set_mod_out_exit {};

// Everything one command reads and builds. The destructor frees what was not handed over, so
// set_mod_out nulls r, alter and muldata, and aux2 is nulled, once their ownership passes to the
// level.
struct set_mod_out_EnvRec {
  textptr inf;
  nameptr* flag;
  polypt q = nullptr;
  bool got_auxes = false;
  bool cancelling = false;
  quoly num = nullptr;  // the relation as read, then its non-leading part
  // The degree e of the relation in its level's variable.
  std::int32_t expon = 0;
  // True for the setting form, which ends with ")"; false for the statement form, which prompts
  // and ends with ";".
  bool imperative = false;
  // The relation must then be on level 1, and stored values are not reduced.
  bool highest = false;
  // The polynomial stored as the level's p: the whole relation, or for a binomial the rest term
  // after poly_inplace (0 when there is none).
  poly r = nullptr;
  // For a binomial, the relation rebuilt as t^e followed by the rest.
  poly alter = nullptr;
  poly muldata = nullptr;
  // Level number, counted from 1 along polynames.
  std::int16_t n = 0;
  // Set only when the value after the comma is exactly the number 1.
  bool field = false;
  // When set, set_mod_out neither computes nor frees the level's second list.
  bool haveaux2 = false;
  // True when the relation is t^e alone or t^e plus one constant, e.g. t^3 - 2 but not t^3 + t.
  bool binomial = false;
  bool replacing = false;   // the level's old relation goes when the new one is in
  poly relation = nullptr;  // the relation from its own level
  imptr aux2 = nullptr;     // a second list read from the input
  ~set_mod_out_EnvRec() {
    free_quoly(&num);
    free_poly(&r);
    free_poly(&alter);
    free_poly(&muldata);
    free_poly(&relation);
    // aux2 is a chain linked through imag; each entry needs both frees.
    while (aux2 != nullptr) {
      imptr e = aux2;
      aux2 = e->imag;
      special_free(e);
      free_imag(&e);
    }
  }
};

// The field flags of every level, put back when the command fails before
// the new relation is installed (the search of the first list clears the
// level's flag meanwhile).
class FieldFlags {
 public:
  // Snapshot in polynames order, taken before anything is read.
  FieldFlags() {
    for (polypt r = polynames; r != nullptr; r = r->next) flags_.push_back(r->field);
  }
  // Without keep(), leaving the scope puts every saved flag back.
  ~FieldFlags() {
    if (!kept_) restore();
  }
  FieldFlags(const FieldFlags&) = delete;
  FieldFlags& operator=(const FieldFlags&) = delete;
  void keep() { kept_ = true; }
  void restore() {
    std::size_t k = 0;
    // Stops at whichever ends first, the chain or the snapshot.
    for (polypt r = polynames; r != nullptr && k < flags_.size(); r = r->next)
      r->field = flags_[k++];
  }

 private:
  std::vector<Boolean> flags_;
  bool kept_ = false;
};

// Messages print when verbose is set or when the flag holds no name.
bool shows(const set_mod_out_EnvRec& env) { return verbose || *env.flag == nullptr; }

// Depth 1 is the first record. A depth past the end gives null, and a depth of 1 or less gives the
// first record.
polypt record_at(std::int32_t depth) {
  polypt r = polynames;
  for (std::int32_t k = 1; r != nullptr && k < depth; ++k) r = r->next;
  return r;
}

// Both frees are needed for each list entry, in this order.
void free_aux_entry(imptr e) {
  special_free(e);
  free_imag(&e);
}

// The first list's table, allocated when first needed, every entry freed:
// a list forgotten when the last field went (its count set to 0) still
// holds its entries.
void clear_first_list() {
  // The first call allocates aux_table_size + 1 null slots so that indices 1..aux_table_size are
  // usable.
  if (auxptr == nullptr) {
    auxptr = new imptr[aux_table_size + 1]();
    return;
  }
  for (std::int32_t k = 1; k <= aux_table_size; ++k)
    if (auxptr[k] != nullptr) {
      free_aux_entry(auxptr[k]);
      auxptr[k] = nullptr;
    }
}

// A one-limb number of value v (limbs kept whatever the mode).
imptr small_number(std::int32_t v) {
  imptr n = nullptr;
  newimag(&n);
  BigModeGuard big;
  special_set(v, n);
  // lint is set too, because the search and describe read entries through ->lint.
  n->lint = v;
  return n;
}

// An item of an auxiliary list: a sum that must be a number; its value.
bool read_small(set_mod_out_EnvRec& env, std::int32_t* v) {
  // Reads one item; the OwnedValue frees a half-read value if reading throws. In word mode the
  // value is taken from lint, otherwise only a one-limb number is accepted; a non-number or a
  // longer number gives false.
  quoly x = nullptr;
  bool ok = false;
  {
    ModularBracket suspended;
    scanner(env.inf, &token, env.flag);
    nodes::OwnedValue read;  // freed before the bracket ends on an error
    old_expre(env.inf, read.cell(), env.flag);
    x = read.release();
  }
  if (x != nullptr && x->numb) {
    if (lintmode) {
      *v = x->ncoef->lint;
      ok = true;
    } else if (x->ncoef->size == 1) {
      *v = x->ncoef->head->value;
      ok = true;
    }
  }
  free_quoly(&x);
  return ok;
}

// ---- The lists given in the input -----------------------------------------------------

void get_aux_primes(set_mod_out_EnvRec& env) {
  // Items are gathered here first, so a refused item leaves the installed table untouched.
  std::vector<std::int32_t> first;
  for (;;) {
    scanner(env.inf, &token, env.flag);
    // A closing token straight away gives an empty first list.
    if (is_tok(":") || is_tok(")") || is_tok(";")) break;
    std::int32_t p = 0;
    // The item's first token is current: read_small scans, so step back.
    ModularBracket suspended;
    nodes::OwnedValue read;  // freed before the bracket ends on an error
    old_expre(env.inf, read.cell(), env.flag);
    quoly x = read.release();
    bool ok = x != nullptr && x->numb;
    if (ok) {
      if (lintmode) {
        p = x->ncoef->lint;
      } else {
        ok = x->ncoef->size == 1;
        if (ok) p = x->ncoef->head->value;
      }
    }
    free_quoly(&x);
    // Each item must be a number in 2..largest_aux_prime.
    if (!ok || p < 2 || p > largest_aux_prime) {
      std::printf(" *** You've messed up the first auxiliary prime list.\n");
      error(bad_auxiliary_prime_error, &token);
      return;
    }
    first.push_back(p);
    // Exceeding the table size abandons the statement.
    if (static_cast<std::int32_t>(first.size()) > aux_table_size)
      abandon(too_many_auxiliary_primes_error, &token);
    // Items are comma-separated; any other token ends the list.
    if (!is_tok(",")) break;
  }
  // The first list is installed whole.
  clear_first_list();
  // Items go in at 1..count, in input order.
  for (std::size_t k = 0; k < first.size(); ++k) auxptr[k + 1] = small_number(first[k]);
  aux_prime1_number = static_cast<std::int16_t>(first.size());
  env.got_auxes = true;
  // A ":" after the first list introduces the second list.
  if (!is_tok(":")) return;
  // The second list: pairs prime "," root, parsed whole before it replaces
  // the level's list.
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
  for (;;) {
    std::int32_t p = 0;
    std::int32_t x = 0;
    // Each pair is a prime p in 2..largest_aux_prime, then a comma, then x with 0 <= x < p.
    if (!read_small(env, &p) || p < 2 || p > largest_aux_prime) {
      std::printf(" *** You've messed up the second auxiliary prime list.\n");
      error(bad_auxiliary_prime_error, &token);
      return;
    }
    if (!is_tok(",")) {
      std::printf(" *** Comma expected. You've messed up the second auxiliary prime list.\n");
      error(bad_auxiliary_prime_error, &token);
      return;
    }
    if (!read_small(env, &x) || x < 0 || x >= p) {
      std::printf(" *** You've messed up the second auxiliary prime list.\n");
      error(bad_auxiliary_prime_error, &token);
      return;
    }
    pairs.emplace_back(p, x);
    if (!is_tok(",")) break;
  }
  // The pairs go in from the last one read to the first.
  for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
    insert_new_prime(it->first, it->second, &env.aux2);
  // Tells set_mod_out that the second list is supplied and must not be computed.
  env.haveaux2 = true;
}

// ---- The first list searched ----------------------------------------------------------

// The k-th candidate of a new list.
std::int32_t candidate(std::int32_t i, std::int32_t previous) {
  // The first candidates come from med_prime, the next from prime[6..] where present, and the rest
  // from nextprime after the previous candidate; e.g. i = 2467 reads prime[2467 - 2466 + 5] =
  // prime[6].
  if (i <= 2466) {
    need_data_file(data_file::primelist);
    return med_prime[i];
  }
  if (i <= 3065 && prime[i - 2466 + 5] != nullptr) {
    need_data_file(data_file::pprods);  // prime[6 ..]
    return prime[i - 2466 + 5]->lint;
  }
  return nextprime(previous);
}

// Copies p and wraps it in `pads` exponent-0 terms, each holding the previous copy as coefficient.
// This undoes the stripping done in get_data: level 3 gives two pads around the relation.
poly padded(poly p, std::int32_t pads) {
  poly c = nullptr;
  poly_assign(p, &c);
  for (std::int32_t k = 0; k < pads; ++k) c = nodes::new_term(0, c);
  return c;
}

// Keeps the candidate primes modulo which the relation tests irreducible over the lower levels.
// Once a search has found none, aux1_hit_0 makes later searches return at once.
void compute_aux_primes(poly p, std::int32_t level, set_mod_out_EnvRec& env) {
  if (aux1_hit_0) {
    std::printf("  First auxiliary list is already empty.\n");
    std::fflush(stdout);
    return;
  }
  // Laurent mode is off for the search and comes back at the end of this scope.
  ScopedValue<bool> no_laurent(laurent, false);
  env.q->field = false;
  if (!lintmode && *env.flag == nullptr) {
    std::printf("  Computing and counting first auxiliary list.\n");
    std::fflush(stdout);
  }
  // field_depth is restored when the scope ends; meanwhile it moves one level on, or wraps to 0
  // when it equals number_polys.
  ScopedValue<std::int16_t> depth(field_depth);
  field_depth = field_depth == number_polys ? 0 : static_cast<std::int16_t>(field_depth + 1);
  // With a list already in place, only its entries are re-tested. Otherwise fresh candidates are
  // drawn, up to min(aux_num_1factor, aux_table_size).
  const bool filtering = aux_prime1_number > 0 && auxptr != nullptr;
  std::int32_t candidates = 0;
  // In word mode no candidate is tested, so the count comes out 0.
  if (!lintmode)
    candidates =
        filtering ? aux_prime1_number : std::min<std::int32_t>(aux_num_1factor, aux_table_size);
  std::vector<std::int32_t> found;
  // keep is indexed 1..candidates, with slot 0 unused.
  std::vector<bool> keep(static_cast<std::size_t>(candidates + 1), false);
  {
    // Declared before the guard: freed after the user's ring is back.
    nodes::OwnedPoly work;
    work.p = padded(p, level - 1);
    // Interrupts are held for the whole search.
    InterruptHold hold;
    ModulusGuard ring;  // the user's modulus and modes come back at the end
    std::int32_t prev = 0;
    for (std::int32_t i = 1; i <= candidates; ++i) {
      // prev feeds nextprime once the tables run out.
      const std::int32_t pr = filtering ? auxptr[i]->lint : candidate(i, prev);
      prev = pr;
      // Each candidate becomes the word modulus, with modular word arithmetic switched on, so that
      // the image and the test are taken modulo pr.
      set_word_modulus(pr, true);
      lintmode = true;
      modularmode = true;
      std::int32_t verdict = 0;
      {
        // The image takes the padded relation and the reduction data of the levels in force,
        // modulo pr.
        ModularImage image;
        image.take(work.cell());
        image.take_modout_data();
        // Freed before the image ends.
        nodes::OwnedValue test(nodes::new_ratfun_value(nullptr, nullptr));
        poly_assign(work.get(), &test.q->numer);
        // Over the field of the levels below the new one.
        irreducible_poly(test.cell(), number_polys - level);
        // Only a numeric result of 1 keeps the prime; a non-number or any other value drops it.
        verdict = test.q != nullptr && test.q->numb ? test.q->ncoef->lint : 0;
      }
      lintmode = false;
      modularmode = false;
      if (verdict != 1) continue;
      found.push_back(pr);
      keep[static_cast<std::size_t>(i)] = true;
      if (*env.flag == nullptr) {
        // Progress prints a count every 10 primes found and breaks the line every 100; e.g. the
        // 10th prime found prints "   10".
        if (found.size() % 10 == 0) std::printf("%5d", static_cast<int>(found.size()));
        if (found.size() % 100 == 0) std::printf("\n");
        std::fflush(stdout);
      }
    }
  }
  const auto count = static_cast<std::int32_t>(found.size());
  // lintmode here is the user's own mode again, since the guard has ended.
  if (!lintmode && *env.flag == nullptr) {
    if (count % 100 != 0) std::printf("\n");
    if (count < 50) {
      std::printf(" *** Warning. Few auxiliary primes found.\n");
      std::printf("     Expect slow g.c.d. performance.  It would be better\n");
      std::printf("     to restart Tavrin and use &X to increase the\n");
      std::printf("     first auxiliary search factor.  Current factor is ");
      std::printf("%1d\n", static_cast<int>(aux_num_1factor));
    }
  }
  // Kept entries move to the front in order, and dropped ones are freed. E.g. with keep at 1 and 3
  // of 4, slot 1 keeps entry 1, slot 2 gets entry 3, entries 2 and 4 are freed, and slots 3 and 4
  // are nulled.
  if (filtering) {
    std::int32_t to = 1;
    for (std::int32_t i = 1; i <= candidates; ++i) {
      if (keep[static_cast<std::size_t>(i)]) {
        auxptr[to++] = auxptr[i];
      } else {
        free_aux_entry(auxptr[i]);
      }
    }
    for (std::int32_t i = to; i <= candidates; ++i) auxptr[i] = nullptr;
  } else {
    // A fresh search replaces the whole table.
    clear_first_list();
    for (std::int32_t i = 0; i < count; ++i)
      auxptr[i + 1] = small_number(found[static_cast<std::size_t>(i)]);
  }
  aux_prime1_number = static_cast<std::int16_t>(count);
  if (count == 0) aux1_hit_0 = true;
  env.got_auxes = true;
}

// ---- Reading the command --------------------------------------------------------------

void read_sum(set_mod_out_EnvRec& env, quolyptr into) {
  // Freeing first means a repeated read does not leak the earlier value.
  free_quoly(into);
  old_expre(env.inf, into, env.flag);
}

// Checks the terminator that matches the form, then throws the quiet exit so that nothing is
// installed.
void end_cancelling(set_mod_out_EnvRec& env) {
  if (env.imperative) {
    if (!is_tok(")")) error(close_paren_expected_error, &token);
  } else if (!is_tok(";")) {
    error(statement_must_end_semicolon_colon_error, &token);
  }
  throw set_mod_out_exit{};
}

// Frees the level's relations, field flag and second list, or only warns if the level had none.
// Then prevnum is reset to 0 and the command ends; this function never returns normally.
void cancel_mod_out(set_mod_out_EnvRec& env) {
  polypt q = env.q;
  if (q->p == nullptr) {
    std::printf(" *** Warning. Wasn't modding out on %s.\n", q->let.name);
  } else {
    free_relations(q);
    q->field = false;
    free_gcd_data(q);
    if (shows(env)) std::printf(" No longer modding out polynomial variable %s.\n", q->let.name);
  }
  reset_pseudo_poly();
  if (field_depth == 0) std::printf(" There are no fields.\n");
  release_result(&prevnum);
  quoly_set(0, &prevnum);
  end_cancelling(env);
}

// The relations of every level are out of force while a new relation is
// read, so that it is read as typed (a relation being replaced would
// otherwise reduce its successor).
class RelationsOutOfForce {
 public:
  // pseudo_polynames, modout_above_field and field_depth are also cleared while the relation is
  // read, and the ScopedValue members put them back.
  RelationsOutOfForce()
      : pseudo_(pseudo_polynames, nullptr),
        above_(modout_above_field, false),
        depth_(field_depth, 0) {
    for (polypt r = polynames; r != nullptr; r = r->next) {
      // Only the pointers are held, so nothing is freed while the relations are out of force.
      saved_.push_back({r, r->p, r->alt, r->multdata});
      r->p = r->alt = r->multdata = nullptr;
    }
  }
  // Puts each level's three pointers back exactly as they were.
  ~RelationsOutOfForce() {
    for (const held& h : saved_) {
      h.level->p = h.p;
      h.level->alt = h.alt;
      h.level->multdata = h.multdata;
    }
  }
  RelationsOutOfForce(const RelationsOutOfForce&) = delete;
  RelationsOutOfForce& operator=(const RelationsOutOfForce&) = delete;

 private:
  struct held {
    polypt level;
    poly p, alt, multdata;
  };
  std::vector<held> saved_;
  ScopedValue<polypt> pseudo_;
  ScopedValue<bool> above_;
  ScopedValue<std::int16_t> depth_;
};

// Reads and checks the relation. A relation refused here can neither be put
// in force nor read on past: each refusal abandons the statement.
void get_data(set_mod_out_EnvRec& env) {
  scanner(env.inf, &token, env.flag);
  // A leading "-" asks for the level's relation to be cancelled.
  if (is_tok("-")) {
    env.cancelling = true;
    scanner(env.inf, &token, env.flag);
  }
  {
    // The scope ends right after the read, so the relations are back in force before any check.
    RelationsOutOfForce as_typed;
    read_sum(env, &env.num);
  }
  quoly num = env.num;
  // A null or numeric relation is refused, as is one with a denominator.
  if (num == nullptr || num->numb) abandon(relation_number_error, &token);
  if (num->denom != nullptr) abandon(rational_function_not_allowed_error, &token);
  // Down the pads to the relation's own level.
  poly level_list = num->numer;
  env.n = 1;
  // Each sole exponent-0 non-numeric term is one pad. With levels t then u, "u^2 + 1" reads as
  // t^0·(u^2 + 1), one pad, so n = 2.
  while (!level_list->numb && level_list->exp == 0 && level_list->next == nullptr) {
    level_list = level_list->pcoef;
    ++env.n;
  }
  // The first term's exponent is taken as e, and its coefficient must be exactly 1.
  if (level_list->numb || level_list->exp < 0) abandon(negative_exponent_argument_error, &token);
  env.expon = level_list->exp;
  if (!poly_eq_1(level_list->pcoef)) abandon(modulus_not_monic_error, &token);
  // Cancelling accepts degree 1, e.g. "- t"; installing needs e >= 2.
  if (env.expon < 2 && !env.cancelling) abandon(relation_must_have_degree_least_2_error, &token);
  // The reduction table runs up to t^(2e - 2), an exponent that must fit.
  if (env.expon > most_relation_degree) abandon(exponent_overflow_error, &token);
  // An optional ", f" after the relation sets the field flag.
  if (is_tok(",")) {
    if (env.cancelling) abandon(comma_not_allowed_when_cancelling_error, &token);
    scanner(env.inf, &token, env.flag);
    nodes::OwnedValue f;
    read_sum(env, f.cell());
    env.field = f.q != nullptr && f.q->numb && quoly_eq_1(f.q);
  }
  // Checked before anything changes (a replaced relation is not lost).
  if (env.highest && env.n != 1) abandon(relation_must_top_variable_error, &token);
  env.q = record_at(env.n);
  // A level number past the end of polynames is refused.
  if (env.q == nullptr) abandon(negative_exponent_argument_error, &token);
  if (env.cancelling) {
    // A cancel must name the bare variable, a single term of degree 1; cancel_mod_out never
    // returns.
    if (env.expon != 1 || level_list->next != nullptr)
      abandon(cancel_relation_bare_variable_only_error, &token);
    cancel_mod_out(env);
  }
  polypt q = env.q;
  // The statement form refuses an already-modded level and ends; the setting form warns and
  // replaces.
  if (q->p != nullptr) {
    if (!env.imperative) {
      error(variable_already_modded_out_error, &q->let);
      throw set_mod_out_exit{};
    }
    std::printf(" *** Warning. Was already modding out on %s.\n", q->let.name);
    std::printf("     Will discard former modding polynomial.\n");
    // Discarded once the new relation has been read and checked in full,
    // so that a bad command leaves the old one in force.
    env.replacing = true;
  }
  // The relation is kept at its own level, without its pads.
  poly_assign(level_list, &env.relation);
  poly rest = level_list->next;
  env.binomial = rest == nullptr || is_leaf(rest);
  // In Laurent mode, a non-binomial relation may not contain negative exponents in its rest.
  if (!env.binomial && laurent) {
    for (poly t = rest; t != nullptr; t = t->next)
      if (!t->numb && t->exp < 0) abandon(relation_negative_exponent_laurent_mode_error, &token);
  }
  if (env.field) {
    // The next record must already be a field, and field_depth must be 0 or at least n.
    // field_depth then becomes n.
    if (q->next != nullptr && !q->next->field) abandon(level_below_field_must_field_error, &token);
    if (field_depth > 0 && field_depth < env.n)
      abandon(field_must_top_level_run_field_error, &q->let);
    field_depth = env.n;
  } else if (laurent) {
    // In Laurent mode, a non-field relation is refused.
    abandon(relation_not_field_laurent_mode_error, &token);
  }
  env.got_auxes = false;
  // A ":" list is only accepted for a field; a field without one has its first list searched.
  if (is_tok(":")) {
    if (!env.field) abandon(auxiliary_primes_given_without_field_error, &token);
    get_aux_primes(env);
  } else if (env.field) {
    compute_aux_primes(env.relation, env.n, env);
  }
}

// ---- Describing the relation ------------------------------------------------------------

void show_inline(quoly v, polypt names) {
  std::int32_t length = 0;
  const tokentipe semicolon{";", -1};
  quoly_display(stdout, v, &length, &semicolon, names, {.to_terminal = true});
}

// Decides whether describe prints " + " before the rest. With alt_form_display in word mode,
// values above half_modulus count as negative.
bool positive_constant(poly c) {
  imptr n = c->ncoef;
  if (flotemode) return n->flote > 0;
  if (lintmode) return n->lint != 0 && (!alt_form_display || n->lint <= half_modulus);
  return n->size > 0 && n->head->value > 0;
}

void describe(set_mod_out_EnvRec& env) {
  polypt q = env.q;
  std::printf(" Now modding out polynomial variable %s, using \n", q->let.name);
  std::printf("     ");
  quoly v = nodes::new_ratfun_value(nullptr, nullptr);
  poly rest = env.relation->next;
  if (env.binomial) {
    std::printf("%s^%1d", q->let.name, static_cast<int>(env.expon));
    if (rest != nullptr) {
      if (positive_constant(rest)) std::printf(" + ");
      poly_assign(rest, &v->numer);
      polynum_to_quoly(&v);
      show_inline(v, q);
    }
  } else {
    poly_assign(env.relation, &v->numer);
    // fieldterms counts the numerator's terms plus the denominator's, if any.
    if (fieldterms(v) >= many_terms) {
      std::printf(" a poly of %0d terms.\n", static_cast<int>(fieldterms(v)));
    } else {
      show_inline(v, q);
    }
  }
  free_quoly(&v);
  std::printf("\n");
  if (env.field) {
    std::printf("     This creates a field.\n");
    if (!flotemode && env.got_auxes) {
      std::printf("     auxiliary primes (%1d):\n", static_cast<int>(aux_prime1_number));
      if (aux_prime1_number == 0) {
        std::printf(" *** no auxiliary primes.  OK, but polygcd might run slowly.");
      } else {
        std::printf(" ");
        // The first list prints ten primes to a line.
        for (std::int32_t k = 1; k <= aux_prime1_number; ++k) {
          std::printf(" %0d", static_cast<int>(auxptr[k]->lint));
          if (k % 10 == 0) std::printf("\n ");
        }
      }
      std::printf("\n");
    }
  } else {
    std::printf(" *** Not a field. Be careful dividing! Some things will not work right.\n");
  }
}

// ---- Reducing the stored values -------------------------------------------------------

void reduce_cell(quolyptr cell, set_mod_out_EnvRec& env) {
  if (*cell == nullptr) return;
  if ((*cell)->journalled) {
    // A value that kept its exact form for a return to rational arithmetic:
    // no such return follows a modding out in modular mode, so it goes on
    // as its residues alone, and the reduction works on those.
    quoly residues = nullptr;
    quoly_assign(*cell, &residues);
    free_quoly(cell);
    *cell = residues;
  }
  // Reduces the value by the new relation at level n, using the record's reduction data.
  mod_out_quoly(cell, &env.r, &env.alter, &env.muldata, env.n, env.expon, env.q);
}

// Rows are grouped in frames of sparse_frame_rows rows. Row r's chain sits at index (r - 1) %
// sparse_frame_rows of the current frame, which advances after each full frame. Entries that
// reduce to zero are unlinked and freed.
void sparse_update(arrptr ap, set_mod_out_EnvRec& env) {
  sparseptr frame = ap->spar;
  for (std::int32_t r = 1; r <= ap->rows && frame != nullptr; ++r) {
    colm_ptr* link = &frame->indx[(r - 1) % sparse_frame_rows];
    while (*link != nullptr) {
      reduce_cell(&(*link)->val, env);
      if (quoly_iszero((*link)->val)) {
        free_colm(link);
      } else {
        link = &(*link)->next;
      }
    }
    if (r % sparse_frame_rows == 0) frame = frame->next;
  }
}

void reduce_stored_values(set_mod_out_EnvRec& env) {
  // Interrupts are held for the whole pass over the store.
  InterruptHold hold;
  // The pass covers every scalar, every array cell 0..endarr, the stash of a dense system, every
  // sparse array and a sparse system.
  for (varptr v : sca_store)
    for (; v != nullptr; v = v->next) reduce_cell(&v->val, env);
  for (std::int32_t k = 0; k <= endarr; ++k)
    if (*arp_cell(k) != nullptr) reduce_cell(arp_cell(k), env);
  if (syst != nullptr && syst->spar == nullptr && syst_stash != nullptr)
    for (std::int32_t k = 0; k <= syst->stop; ++k) reduce_cell(&syst_stash->stash[k], env);
  for (arrptr a : arr_store)
    for (; a != nullptr; a = a->next)
      if (a->spar != nullptr) sparse_update(a, env);
  if (syst != nullptr && syst->spar != nullptr) sparse_update(syst, env);
}

// ---- Second lists -------------------------------------------------------------------------

std::int32_t residue(imptr n, std::int32_t p) {
  const WordField f(static_cast<std::uint32_t>(p));
  // A size of 0 marks a word-form number, which is reduced from lint.
  return static_cast<std::int32_t>(n->size == 0 ? f.of(n->lint) : number_residue(n, f));
}

// g (a polynomial at the level of `levels[0]`) at the roots of levels,
// modulo p.
std::int32_t eval_mod(poly g, const std::vector<std::int32_t>& roots, std::size_t level,
                      std::int32_t p) {
  // Adds each term's coefficient value times root^exp modulo p. A term whose level has no root, or
  // whose exponent is negative, adds nothing. Reducing after every term keeps each product below
  // p^2, which fits in 64 bits.
  std::int64_t sum = 0;
  for (poly t = g; t != nullptr; t = t->next) {
    if (t->numb) {
      sum += residue(t->ncoef, p);
    } else if (level < roots.size() && t->exp >= 0) {
      // The root is brought into 0..p-1 before the power is taken.
      sum += static_cast<std::int64_t>(eval_mod(t->pcoef, roots, level + 1, p)) *
             power_modulo(static_cast<std::uint64_t>((roots[level] % p + p) % p),
                          static_cast<std::uint64_t>(t->exp), static_cast<std::uint32_t>(p));
    }
    sum %= p;
  }
  return static_cast<std::int32_t>(sum);
}

// Returns the j-th entry, counting from 1, of the level's second list, or null past its end.
imptr list_entry(polypt level, std::int32_t j) {
  imptr e = level->gcd_data;
  for (std::int32_t k = 1; e != nullptr && k < j; ++k) e = e->imag;
  return e;
}

}  // namespace

std::int32_t fieldterms(quoly n) {
  // A null or numeric value counts as one term.
  if (n == nullptr || n->numb) return 1;
  return f_poly_numterms(n->numer) + (n->denom != nullptr ? f_poly_numterms(n->denom) : 0);
}

// Lists, from k = 2e - 2 down to e, t^k folded by the relation, each under a term of exponent k.
// This covers every degree that a product of two values of degree below e can reach; e.g. e = 3
// gives entries for k = 4 and 3.
void make_muldata(poly* muldata, poly* r, std::int32_t expon, polypt q) {
  poly* link = muldata;
  *link = nullptr;
  for (std::int32_t k = 2 * expon - 2; k >= expon; --k) {
    poly tk = nodes::new_term(k, nullptr);
    poly_set(1, &tk->pcoef);
    fold_poly(&tk, r, expon, q);
    poly node = nodes::new_term(k, tk);
    *link = node;
    link = &node->next;
  }
}

void set_aux_num(polypt q) {
  std::int16_t n = 0;
  // The count is held in an int16.
  for (imptr e = q->gcd_data; e != nullptr; e = e->imag) ++n;
  q->aux_num = n;
}

void reconcile_gcd_lists(polypt q) {
  // The primes every level from q down has.
  std::vector<std::int32_t> common;
  // Start from q's primes and keep only those found again at every level below.
  for (imptr e = q->gcd_data; e != nullptr; e = e->imag) common.push_back(e->lint);
  for (polypt l = q->next; l != nullptr; l = l->next) {
    std::vector<std::int32_t> here;
    for (imptr e = l->gcd_data; e != nullptr; e = e->imag)
      if (std::find(common.begin(), common.end(), e->lint) != common.end()) here.push_back(e->lint);
    common = here;
  }
  // Entries whose prime is not common are removed from q and from every level below it, keeping
  // their order, and each count is redone. E.g. q {5, 7, 11} over {7, 11, 13} leaves {7, 11} at
  // both levels.
  for (polypt l = q; l != nullptr; l = l->next) {
    imptr* link = &l->gcd_data;
    while (*link != nullptr) {
      if (std::find(common.begin(), common.end(), (*link)->lint) == common.end()) {
        imptr gone = *link;
        *link = gone->imag;
        free_aux_entry(gone);
      } else {
        link = &(*link)->imag;
      }
    }
    set_aux_num(l);
  }
}

// Builds the second list of q from the values of its relation at k = 1..aux_num_2factor, then
// keeps it in step with the levels below. When the level below has no second list, q gets none
// either.
void make_and_reconcile_gcd_lists(polypt q) {
  polypt below = q->next;
  if (below != nullptr && below->gcd_data == nullptr) {
    free_gcd_data(q);
    return;
  }
  poly f = q->p;
  // For a binomial, p is a constant, so the whole relation is taken from alt.
  if (is_leaf(f)) f = q->alt;
  if (f == nullptr) return;
  BigModeGuard big;
  std::vector<polypt> lower;
  for (polypt l = below; l != nullptr; l = l->next) lower.push_back(l);
  for (std::int32_t k = 1; k <= aux_num_2factor; ++k) {
    nodes::OwnedPoly g;
    poly_assign(f, g.cell());
    {
      nodes::OwnedPoly nden, value;
      poly_set(k, value.cell());
      actual_eval_poly(g.cell(), nden.cell(), value.cell(), nullptr, 1, 16384, q);
    }
    poly h = g.p;
    while (h != nullptr && !h->numb && h->exp == 0 && h->next == nullptr) h = h->pcoef;
    // A constant value hands its number to add_all_to_list with k.
    if (is_leaf(h)) {
      add_all_to_list(q, k, h->ncoef);
    } else if (h != nullptr && below != nullptr) {
      // Down the pads, h is at the level below q.
      for (std::int32_t j = 1; j <= below->aux_num; ++j) {
        imptr e = list_entry(below, j);
        if (e == nullptr) break;
        const std::int32_t p = e->lint;
        std::vector<std::int32_t> roots;
        for (polypt l : lower) {
          imptr le = list_entry(l, j);
          // A lower level with no j-th entry contributes root 0.
          roots.push_back(le != nullptr ? le->head->value : 0);
        }
        if (eval_mod(h, roots, 0, p) == 0) add_prime_to_list(q, p, k % p);
      }
    }
  }
  set_aux_num(q);
  if (below != nullptr) reconcile_gcd_lists(q);
}

void set_mod_out(textptr inf, nameptr* flag, bool imperative, bool highest) {
  set_mod_out_EnvRec env{inf, flag};
  env.imperative = imperative;
  env.highest = highest;
  // Snapshot taken before get_data can change any flag.
  FieldFlags flags;
  try {
    if (!imperative) {
      std::printf("Changing polynomial mod out.\n");
      std::printf(" Enter polynomial:\n");
      // The statement form prompts and reads from Input with the zilch flag. leftover and tt_flag
      // are put back on both paths, and the caller's flag returns for the messages.
      char old_left[2] = {leftover[0], leftover[1]};
      const bool old_tt = tt_flag;
      do_prompts();
      tt_flag = true;
      env.inf = &Input;
      env.flag = &zilch;
      try {
        get_data(env);
      } catch (...) {
        tt_flag = old_tt;
        leftover[0] = old_left[0];
        leftover[1] = old_left[1];
        throw;
      }
      tt_flag = old_tt;
      leftover[0] = old_left[0];
      leftover[1] = old_left[1];
      env.flag = flag;
    } else {
      get_data(env);
    }
  } catch (const set_mod_out_exit&) {
    return;
  } catch (...) {
    // The state derived from the flags is recomputed once they are back.
    flags.restore();
    flags.keep();
    reset_pseudo_poly();
    throw;
  }
  flags.keep();
  polypt q = env.q;
  // The old relation goes only now, after the new one passed every check.
  if (env.replacing) free_relations(q);
  if (shows(env)) describe(env);

  pseudo_polynames = polynames;
  poly rest = env.relation->next;
  // A non-binomial keeps the whole relation in r. A binomial keeps its rest (or 0) in r and
  // rebuilds t^e + rest in alter.
  if (!env.binomial) {
    poly_assign(env.relation, &env.r);
  } else {
    if (rest == nullptr) {
      poly_set(0, &env.r);
    } else {
      node_assign(rest, &env.r);
      poly_inplace(env.r);
    }
    env.alter = nodes::new_term(env.expon, nullptr);
    poly_set(1, &env.alter->pcoef);
    if (rest != nullptr) node_assign(rest, &env.alter->next);
  }
  q->field = env.field;
  q->expon = env.expon;
  make_muldata(&env.muldata, &env.r, env.expon, q);

  // In word mode no second list is computed, and the count starts at 0.
  if (lintmode) {
    env.haveaux2 = true;
    q->aux_num = 0;
  }
  // A second list from the input replaces the level's list. With neither an input list nor word
  // mode, the old list is freed and, for a field, rebuilt.
  if (env.aux2 != nullptr) {
    free_gcd_data(q);
    q->gcd_data = env.aux2;
    env.aux2 = nullptr;
    set_aux_num(q);
  } else if (!env.haveaux2) {
    free_gcd_data(q);
  }
  if (env.field) {
    // The relation is put in briefly so the list builder can read it, and taken out again on both
    // paths.
    q->p = env.r;
    q->alt = env.alter;
    if (!env.haveaux2) {
      if (shows(env)) std::printf(" Computing secondary auxiliary primes for poly mod out...\n");
      try {
        make_and_reconcile_gcd_lists(q);
      } catch (...) {
        q->p = nullptr;
        q->alt = nullptr;
        throw;
      }
    }
    q->p = nullptr;
    q->alt = nullptr;
    if (!lintmode && shows(env))
      std::printf(" Number of secondary auxiliary primes for gcd: %d\n",
                  static_cast<int>(q->aux_num));
    second_aux_num = q->aux_num;
    no_aux_primes2 = second_aux_num < 5;
    if (no_aux_primes2 && !lintmode && shows(env)) {
      std::printf(" *** Warning:  This is a small number.  Try restarting Tavrin,\n");
      std::printf("         then use &A to increase the search factor.  Current\n");
      std::printf("         search factor is %1d.\n", static_cast<int>(aux_num_2factor));
    }
  }
  if (shows(env)) {
    std::printf(" Converting variables...\n");
    std::fflush(stdout);
  }
  // prevnum is reset to 0 before the store is reduced.
  release_result(&prevnum);
  quoly_set(0, &prevnum);
  // The highest form leaves stored values unreduced.
  if (!highest) reduce_stored_values(env);
  q->p = env.r;
  if (env.binomial && rest == nullptr) q->polycut = 60;
  q->multdata = env.muldata;
  q->alt = env.alter;
  // The level now owns these, so the record must not free them.
  env.r = env.muldata = env.alter = nullptr;
  pseudo_polynames = polynames;
  reset_pseudo_poly();
  if (shows(env) && field_depth > 0 && number_polys - field_depth > 3)
    std::printf(
        " *** Warning. Many poly vars are in the field. Performance may slow, especially over "
        "Z.\n");
}

// Statement form; the command's value is set to 0.
void mod_out_command(textptr inf, quolyptr n, nameptr* flag) {
  refuse_ring_change();
  if (lintmode) changed_in_modmode = true;
  set_mod_out(inf, flag, false, false);
  free_quoly(n);
  quoly_set(0, n);
  (*n)->next = nullptr;
}

// Setting form inside an expression; the closing ")" must follow.
void mod_out_setting(textptr inf, quolyptr n, nameptr* flag) {
  refuse_ring_change();
  if (lintmode) changed_in_modmode = true;
  set_mod_out(inf, flag, true, false);
  if (!is_tok(")")) error(close_paren_expected_after_setting_error, &token);
  // The value 0 made in the current ring, freed in it by the caller.
  free_quoly(n);
  quoly_set(0, n);
  (*n)->next = nullptr;
}

}  // namespace tavrin

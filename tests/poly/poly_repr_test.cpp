// Copies, moves and conversions of polynomials and values with their
// ownership contracts, pads, level removal, comparisons, names, leading terms
// and the Laurent shifts.
#include "poly/poly_repr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "core/error_codes.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/jumps.h"
#include "numbers/bigint.h"
#include "numbers/freelists.h"
#include "poly/poly_measures.h"
#include "support/node_accounting.h"
#include "support/num.h"
#include "support/output_capture.h"
#include "support/poly_support.h"

namespace tavrin::test {
namespace {

// Independent counts of a polynomial's nodes and leaves.
long count_nodes(poly p) {
  // Each node counts once, and a node that is not a leaf also adds every node of its coefficient,
  // recursing one level down. For x + 5, stored as a node of exponent 1 over leaf 1 followed by
  // leaf 5, the count is 3.
  long n = 0;
  for (; p != nullptr; p = p->next) n += 1 + (p->numb ? 0 : count_nodes(p->pcoef));
  return n;
}
long count_leaves(poly p) {
  long n = 0;
  // Only leaves (numb set) count, reached through every coefficient at every level. For x + 5 that
  // gives 2: leaf 1 under the x node and leaf 5.
  for (; p != nullptr; p = p->next) n += p->numb ? 1 : count_leaves(p->pcoef);
  return n;
}

// The fixture declares x, y and z, which the depth checks below place at levels 1, 2 and 3.
// Poly("..."), ref("...") and vars all read against these names.
class PolyTest : public RefPolyTest {
 protected:
  PolyTest() : RefPolyTest({"x", "y", "z"}) {}
};

// ---- Copies and assignment ------------------------------------------------------------

TEST_F(PolyTest, PolyAssignMakesAnIndependentCopyAndFreesTheOldTarget) {
  NodeBalance balance;
  std::mt19937_64 rng(test_seed());
  for (int i = 0; i < test_iterations(200); ++i) {
    const RefPoly r = random_refpoly(rng, 3, 10, 4, 3);
    const RefPoly old = random_refpoly(rng, 3, 5, 3, 2);
    SCOPED_TRACE(r.to_string(vars.names()));
    // p is the source and q the target of the assignment. q's old value is counted before the
    // call, because the call frees it.
    Poly p(r), q(old);
    const long old_nodes = count_nodes(q);
    const long old_numbers = count_leaves(q);
    // The census walks the free lists, so only the first rounds take it.
    const node_census before = i < 20 ? live_nodes() : node_census{};
    // The net census change must equal the nodes of the fresh copy minus the nodes of the freed
    // old value. So a leak or a double free in either half shows up in the counts.
    poly_assign(p, q.cell());
    if (i < 20) {  // the cell holds as many nodes as p, and the old value is gone
      const node_census c = live_nodes() - before;
      EXPECT_EQ(c.polys, count_nodes(p) - old_nodes);
      EXPECT_EQ(c.numbers, count_leaves(p) - old_numbers);
    }
    // After the copy the target reads back as r, and the source is still r.
    ASSERT_TRUE(valid_poly(q));
    ASSERT_EQ(read_poly(q), r);
    ASSERT_EQ(read_poly(p), r);
    // A leaf has no pcoef. So only when p heads a term can the test show that the copy reaches
    // below the head node instead of sharing p's coefficients.
    if (!p->numb) {
      ASSERT_NE(p->pcoef, q->pcoef);
    }
    poly_inplace(q);  // changing the copy leaves p alone
    ASSERT_EQ(read_poly(p), r);
  }
}

TEST_F(PolyTest, PolyAssignIntoItsOwnCellAndFromInsideIt) {
  NodeBalance balance;
  Poly p("3*x^2*y + x*(y^2 + z) - 5");
  // The source is also the target. The expected value shows the old contents are read before
  // anything in the cell is freed.
  poly_assign(p, p.cell());
  EXPECT_TRUE(valid_poly(p));
  EXPECT_EQ(p.ref(), ref("3*x^2*y + x*y^2 + x*z - 5"));
  // The coefficient of x^2 (a polynomial in y) assigned over the whole.
  poly_assign(p->pcoef, p.cell());
  // p now holds 3*y, one node of exponent 1 over leaf 3, so it is checked as a polynomial starting
  // at level 2.
  EXPECT_TRUE(valid_poly(p, 2));
  EXPECT_EQ(dump_poly(p), "[1:3]");
  // A coefficient that is a leaf, into the cell that holds it.
  Poly q("7*x + 1");
  // The source is the leaf 7 inside q and the target is the very field that holds it. The value
  // must not change.
  poly_assign(q->pcoef, &q->pcoef);
  EXPECT_EQ(q.ref(), ref("7*x + 1"));
  // q->next is the constant leaf 1. Assigning it over the whole of q leaves just that leaf.
  poly_assign(q->next, q.cell());
  EXPECT_EQ(dump_poly(q), "1");
}

TEST_F(PolyTest, CopiesTakeTheFieldOfTheMode) {
  NodeBalance balance;
  {
    ModulusScope m(101);
    Poly p("100*x + 3"), q;
    poly_assign(p, q.cell());
    // In modular mode the leaf's value is read from lint. 100 is already below the modulus 101, so
    // it is stored as 100.
    EXPECT_EQ(q->pcoef->ncoef->lint, 100);
    EXPECT_EQ(q->pcoef->ncoef->size, 0);  // no limbs in word mode
  }
  {
    FloatingMode f;
    Poly p("2*x + 3"), q;
    poly_assign(p, q.cell());
    // In floating mode the constant leaf carries its value in flote.
    EXPECT_EQ(q->next->ncoef->flote, 3.0L);
  }
}

TEST_F(PolyTest, QuolyAssignCopiesBothPartsAndClearsRatInWordMode) {
  NodeBalance balance;
  Value v = Value::ratfun("x^2 - 1", "y + 2");
  Value w = Value::number(BigRef(5));
  // w held the number 5 and now holds a rational function. So numb is cleared, and the numerator
  // and denominator are separate copies of v's parts.
  quoly_assign(v, w.cell());
  EXPECT_FALSE(w->numb);
  EXPECT_EQ(read_poly(w->numer), ref("x^2 - 1"));
  EXPECT_EQ(read_poly(w->denom), ref("y + 2"));
  EXPECT_NE(w->numer, v->numer);
  // Assigning w into its own cell must leave it equal to v.
  quoly_assign(w, w.cell());  // into its own cell
  EXPECT_TRUE(quoly_equal(w, v));

  Value r = Value::ratfun("3", "4");
  r->rat = true;
  Value s;
  quoly_assign(r, s.cell());
  // Outside word mode the rat flag travels with the copy.
  EXPECT_TRUE(s->rat);
  {
    WordMode wm;
    Value t = Value::ratfun("x", "");
    t->rat = true;
    Value u;
    quoly_assign(t, u.cell());
    // In word mode the copy gets rat cleared even though the source had it set.
    EXPECT_FALSE(u->rat);
  }
  Value n = Value::number(BigRef::from_decimal("-123456789012345678"));
  // A number value assigned over a rational function frees the old parts. The target ends up with
  // its own copy of the number record.
  quoly_assign(n, v.cell());
  EXPECT_TRUE(v->numb);
  EXPECT_EQ(number_value(v->ncoef), BigRef::from_decimal("-123456789012345678"));
  EXPECT_NE(v->ncoef, n->ncoef);
}

TEST_F(PolyTest, MakenegNegatesEveryLeafByTheMode) {
  NodeBalance balance;
  {
    Poly p("3*x^2*y - 7*z + 123456789012345678901"), q;
    poly_makeneg(p, q.cell());
    // The value mixes one-limb coefficients and a constant needing several limbs, and every leaf
    // must come out negated.
    EXPECT_EQ(q.ref(), -p.ref());
    EXPECT_TRUE(valid_poly(q));
    EXPECT_TRUE(poly_neg(p, q));
    // Negating q into its own cell gives back p. So negation is its own inverse here and the
    // target may alias the source.
    poly_makeneg(q, q.cell());  // into its own cell
    EXPECT_TRUE(poly_equal(p, q));
  }
  {
    ModulusScope m(7);
    Poly p("3*x + 1"), q;
    poly_makeneg(p, q.cell());
    // Mod 7, 3*x + 1 negates to -3*x - 1, and the residues are taken as 4 and 6, never negative
    // numbers.
    EXPECT_EQ(q.ref(), ref("4*x + 6"));
    Poly zero("0");
    poly_makeneg(zero, q.cell());
    EXPECT_EQ(q->ncoef->lint, 0);  // 0 stays 0, not 7
  }
  {
    ModulusScope f(256, true);
    Poly p("3*x + 1"), q;
    poly_makeneg(p, q.cell());
    // The second scope argument and the comment mark characteristic 2. There negation leaves every
    // coefficient as it was.
    EXPECT_EQ(q.ref(), p.ref());  // characteristic 2: -a = a
  }
  {
    WordMode w;
    Poly p = Poly::adopt(make_leaf(BigRef(-2147483647 - 1LL))), q;
    poly_makeneg(p, q.cell());
    // The leaf holds -2^31, the smallest 32-bit value. Its negation 2^31 does not fit, so in word
    // mode the result wraps back to the same value.
    EXPECT_EQ(q->ncoef->lint, -2147483647 - 1);  // wraps like a 32-bit word
  }
  {
    FloatingMode f;
    Poly p("2*x - 3"), q;
    poly_makeneg(p, q.cell());
    // In floating mode each leaf's flote is negated: 2 becomes -2 and -3 becomes 3.
    EXPECT_EQ(q->pcoef->ncoef->flote, -2.0L);
    EXPECT_EQ(q->next->ncoef->flote, 3.0L);
  }
}

TEST_F(PolyTest, QuolyMakenegNegatesTheNumeratorOnly) {
  NodeBalance balance;
  Value v = Value::ratfun("x - 1", "y + 2"), w;
  // Only the numerator is negated. The denominator y + 2 is copied unchanged, which still negates
  // the quotient.
  quoly_makeneg(v, w.cell());
  EXPECT_EQ(read_poly(w->numer), ref("1 - x"));
  EXPECT_EQ(read_poly(w->denom), ref("y + 2"));
  EXPECT_TRUE(quoly_negtive(v, w));
  Value n = Value::number(BigRef(9));
  // For a number value the record itself is negated, even with source and target in one cell.
  quoly_makeneg(n, n.cell());
  EXPECT_EQ(number_value(n->ncoef), BigRef(-9));
}

TEST_F(PolyTest, NodeAssignCopiesOneLeafIgnoringItsSuccessor) {
  NodeBalance balance;
  Poly p("x + 5"), q("y");
  // p->next is the leaf 5. Only that one leaf is copied over q's old value y.
  node_assign(p->next, q.cell());
  EXPECT_EQ(dump_poly(q), "5");
  ScopedValue<bool> l(laurent, true);
  // With Laurent exponents allowed, 4 + x^-1 keeps its terms in descending exponent order. So the
  // head is the leaf 4 (exponent 0), and the x^-1 term follows it as its successor.
  Poly r(ref("4 + x^-1"));
  // The successor x^-1 is dropped, and the cell ends as the bare leaf 4.
  node_assign(r, r.cell());  // a leaf with a successor, into its own cell
  EXPECT_EQ(dump_poly(r), "4");
}

TEST_F(PolyTest, SpecPolyAssignSharesCoefficientsAndTheConstantLeaf) {
  NodeBalance balance;
  Poly p("x^3*(y + 1) + 2*x + 9");
  poly q = nullptr;
  // A second balance measures this one call apart from the whole test.
  NodeBalance step;
  spec_poly_assign(p, &q);
  EXPECT_EQ(step.change().polys, 2);  // fresh nodes for x^3 and x only
  EXPECT_EQ(step.change().numbers, 0);
  EXPECT_NE(q, p.get());
  // Only the term nodes are fresh. The coefficient polynomials are the same pointers as in p, so q
  // must never be freed as a whole while p lives.
  EXPECT_EQ(q->pcoef, p->pcoef);
  EXPECT_EQ(q->next->pcoef, p->next->pcoef);
  EXPECT_EQ(q->next->next, p->next->next);  // the constant leaf itself
  EXPECT_EQ(read_poly(q), p.ref());
  // This frees just the two fresh nodes, from q through q->next, and leaves the shared
  // coefficients and constant leaf to p. After that the step's census is even again.
  free_polynode_list(q, q->next);
  step.expect_balanced();

  poly r = reinterpret_cast<poly>(&step);  // not looked at: overwritten
  // A null source yields null whatever r held.
  spec_poly_assign(nullptr, &r);
  EXPECT_EQ(r, nullptr);
  Poly c("4");
  // A lone leaf is not copied at all: r becomes p's own node. So r is not freed here, because c
  // owns it.
  spec_poly_assign(c, &r);
  EXPECT_EQ(r, c.get());
}

TEST_F(PolyTest, MiniCopyCopiesALeafAndMovesATerm) {
  NodeBalance balance;
  Poly p("x^2*y + x + 3"), q("z");
  mini_copy(p->next->next, q.cell());  // a leaf: a copy, old *q freed
  EXPECT_EQ(dump_poly(q), "3");
  // Ownership is taken from the Poly, because mini_copy will strip head of its parts.
  poly head = p.release();
  poly coef = head->pcoef;
  poly rest = head->next;
  poly moved = nullptr;
  mini_copy(head, &moved);  // a term: its parts move to a fresh node
  EXPECT_EQ(moved->exp, 2);
  EXPECT_EQ(moved->pcoef, coef);
  EXPECT_EQ(moved->next, rest);
  // The old head keeps neither successor nor coefficient. So it can be freed on its own without
  // touching the moved term.
  EXPECT_EQ(head->next, nullptr);
  EXPECT_EQ(head->pcoef, nullptr);
  free_polynode_list(head, head);
  // The moved node now owns the whole polynomial and frees it at scope end.
  Poly owner = Poly::adopt(moved);
  EXPECT_EQ(owner.ref(), ref("x^2*y + x + 3"));
}

// ---- Conversions --------------------------------------------------------------------------

TEST_F(PolyTest, ConversionsBetweenLeavesAndNumberValues) {
  NodeBalance balance;
  const BigRef big = BigRef::from_decimal("-98765432109876543210");
  Value v = Value::number(big);
  poly leaf = nullptr;
  // A number value becomes a separate leaf holding a copy of the number record, checked against a
  // constant at all three levels.
  quoly_to_poly(v, &leaf);
  Poly lp = Poly::adopt(leaf);
  EXPECT_EQ(read_poly(lp), RefPoly::constant(3, big));
  EXPECT_NE(lp->ncoef, v->ncoef);
  quoly back = nullptr;
  // The way back also copies the record, so each of the three values has its own.
  poly_to_quoly(lp, &back);
  Value bv = Value::adopt(back);
  EXPECT_TRUE(quoly_equal(bv, v));
  EXPECT_NE(bv->ncoef, lp->ncoef);

  // Moves: the number record itself changes owner.
  imptr n = v->ncoef;
  poly moved = nullptr;
  // Consuming empties the source cell, and the leaf takes over the same number record instead of a
  // copy.
  quoly_consume(v.cell(), &moved);
  EXPECT_EQ(v.get(), nullptr);
  EXPECT_EQ(moved->ncoef, n);
  quoly again = nullptr;
  // The reverse move nulls the leaf pointer and hands the same record on again.
  poly_consume(&moved, &again);
  EXPECT_EQ(moved, nullptr);
  EXPECT_EQ(again->ncoef, n);
  Value owner = Value::adopt(again);
  EXPECT_EQ(number_value(owner->ncoef), big);
}

TEST_F(PolyTest, PqAssignAndUseUpPoly) {
  NodeBalance balance;
  Value q = Value::ratfun("x", "y");
  Poly c("12");
  p_q_assign(c, q.cell());  // one leaf: a number value; the old value freed
  EXPECT_TRUE(q->numb);
  EXPECT_EQ(number_value(q->ncoef), BigRef(12));
  Poly p("x*y + 1");
  // A non-constant polynomial becomes the numerator of a value with no denominator and rat
  // cleared. The numerator is a copy, not p's nodes.
  p_q_assign(p, q.cell());
  EXPECT_FALSE(q->numb);
  EXPECT_EQ(q->denom, nullptr);
  EXPECT_FALSE(q->rat);
  EXPECT_EQ(read_poly(q->numer), p.ref());
  EXPECT_NE(q->numer, p.get());

  // use_up_poly takes ownership, so p must give up its nodes first.
  poly u = p.release();
  quoly w = nullptr;
  use_up_poly(&u, &w);  // no copy: the value owns the same nodes
  // For a polynomial that is not a leaf, the value's numerator is u's own head node.
  EXPECT_EQ(w->numer, u);
  Value wv = Value::adopt(w);
  poly l = make_leaf(BigRef(-4));
  imptr ln = l->ncoef;
  quoly w2 = nullptr;
  // A leaf is turned into a number value. Its record moves, and the poly pointer is nulled.
  use_up_poly(&l, &w2);
  EXPECT_EQ(l, nullptr);
  EXPECT_TRUE(w2->numb);
  EXPECT_EQ(w2->ncoef, ln);
  Value wv2 = Value::adopt(w2);

  Value pn = Value::ratfun("-6", "");
  // A rational function whose numerator is the constant -6 is turned, in its own cell, into a
  // number value with that number.
  polynum_to_quoly(pn.cell());
  EXPECT_TRUE(pn->numb);
  EXPECT_EQ(number_value(pn->ncoef), BigRef(-6));
}

TEST_F(PolyTest, ScalarToPolySharesTheLimbChain) {
  NodeBalance balance;
  imptr n = make_number(BigRef::from_decimal("1234567890123456789012"));
  const numptr head = n->head;
  Poly p("x");
  // The leaf gets a new header (ncoef differs from n) but points at n's limb chain. The old
  // contents of p are replaced.
  scalar_to_poly(n, p.cell());
  EXPECT_EQ(p->ncoef->head, head);
  EXPECT_NE(p->ncoef, n);
  EXPECT_EQ(number_value(p->ncoef), BigRef::from_decimal("1234567890123456789012"));
  Value v = Value::ratfun("y");
  imptr m = make_number(BigRef(77));
  scalar_to_quoly(m, v.cell());
  EXPECT_EQ(v->ncoef->head, m->head);
  // The caller discards the headers only.
  n->size = 0;
  m->size = 0;
  free_imag(&n);
  free_imag(&m);
}

TEST_F(PolyTest, SpecScalarQuolyInWordMode) {
  NodeBalance balance;
  Value q;
  // 3*2^28 + 5 = 805306373 is below 2^30, so in word mode it is taken with no warning.
  imptr two = make_number(BigRef(3) * BigRef::pow2(28) + BigRef(5));
  // 2^30 + 1 = 1073741825 is above 2^30, so word mode stores it but prints the oversize warning
  // shown below.
  imptr big = make_number(BigRef::pow2(30) + BigRef(1));
  imptr neg = make_number(BigRef(-1));
  {
    WordMode w;
    // The warnings go to standard output, so it is captured to match them exactly.
    testing::internal::CaptureStdout();
    spec_scalar_quoly(two, q.cell());
    EXPECT_EQ(q->ncoef->lint, 3 * 268435456 + 5);
    EXPECT_EQ(q->ncoef->flote, 3.0L);  // from the first limb
    spec_scalar_quoly(big, q.cell());
    EXPECT_EQ(q->ncoef->lint, (1 << 30) + 1);
    spec_scalar_quoly(neg, q.cell());  // -1 is above 2^30 as an unsigned word
    EXPECT_EQ(q->ncoef->lint, -1);
    // There are exactly two warnings: for 2^30 + 1 and for -1 read as the unsigned word
    // 4294967295. The first number produced none.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              " ** Warning. oversized value computed 1073741825i in spec_scalar_quoly.\n"
              " ** Warning. oversized value computed 4294967295i in spec_scalar_quoly.\n");
  }
  // Outside word mode the value gets a full copy with its own limbs.
  spec_scalar_quoly(big, q.cell());  // outside word mode: a copy
  EXPECT_EQ(number_value(q->ncoef), BigRef::pow2(30) + BigRef(1));
  EXPECT_NE(q->ncoef->head, big->head);
  // The three source numbers stay owned by the test in every mode, so each is freed here.
  free_imag(&two);
  free_imag(&big);
  free_imag(&neg);
}

TEST_F(PolyTest, ConvertToIntTable) {
  NodeBalance balance;
  struct Case {
    const char* value;
    std::int32_t expect;
  } cases[] = {
      {"0", 0},
      {"268435455", 268435455},
      {"268435456", 268435456},
      {"2147483647", 2147483647},    // 7 * 2^28 + (2^28 - 1)
      {"2147483648", no_int_value},  // first limb 8
      {"-2147483647", -2147483647},
      {"-2147483648", no_int_value},
      {"-1879048192", -1879048192},         // -7 * 2^28
      {"72057594037927936", no_int_value},  // three limbs
  };
  // Each value is checked three ways: as a bare number record, and through a number value with
  // both quoly converters.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    imptr n = make_number(BigRef::from_decimal(c.value));
    EXPECT_EQ(convert_to_int(n), c.expect);
    quoly q = nullptr;
    poly_to_quoly(Poly::adopt(make_leaf(BigRef::from_decimal(c.value))), &q);
    EXPECT_EQ(quoly_convert_to_int(q), c.expect);
    EXPECT_EQ(big_quoly_convert_to_int(q), c.expect);
    free_quoly(&q);
    free_imag(&n);
  }
  Value r = Value::ratfun("-12*x^2*y + 5", "x + 1");
  // For a rational function the result here is -12, the numeric leading coefficient of the
  // numerator.
  EXPECT_EQ(quoly_convert_to_int(r), -12);
  {
    FloatingMode f;
    struct FCase {
      long double v;
      std::int32_t expect;
    } fc[] = {{2.5L, 3},
              {-2.5L, -2},
              {2.49L, 2},
              {-0.4L, 0},
              {2147483646.6L, 2147483647},
              {2147483647.5L, no_int_value},
              {1e12L, no_int_value}};
    for (const FCase& c : fc) {
      imptr n;
      newimag(&n);
      n->flote = c.v;
      EXPECT_EQ(convert_to_int(n), c.expect) << static_cast<double>(c.v);
      free_imag(&n);
    }
  }
  {
    WordMode w;
    imptr n;
    newimag(&n);
    n->lint = -2147483647 - 1;
    // In word mode lint is returned as is, so -2^31 is accepted, unlike the multi-limb case above.
    EXPECT_EQ(convert_to_int(n), -2147483647 - 1);
    free_imag(&n);
  }
}

// ---- Construction and pads ------------------------------------------------------------------

TEST_F(PolyTest, BasePolyBuildsTheVariableOfALevel) {
  NodeBalance balance;
  Poly p("x^2 + 1");
  // Level 0 gives the constant 1, replacing the old x^2 + 1.
  base_poly(p.cell(), 0);
  EXPECT_EQ(dump_poly(p), "1");
  base_poly(p.cell(), 1);
  EXPECT_EQ(dump_poly(p), "[1:1]");
  // The variable at level 3 needs two exponent-0 pads above its own node, so z dumps as two pads
  // over [1:1].
  base_poly(p.cell(), 3);
  EXPECT_EQ(dump_poly(p), "[0:[0:[1:1]]]");
  EXPECT_TRUE(valid_poly(p));
  EXPECT_EQ(p.ref(), ref("z"));
  Value q = Value::number(BigRef(3));
  // The variable as a value is a numerator with no denominator. is_poly_var then recovers its
  // level, 2 for y.
  base_quoly(q.cell(), 2);
  EXPECT_FALSE(q->numb);
  EXPECT_EQ(q->denom, nullptr);
  EXPECT_EQ(read_poly(q->numer), ref("y"));
  std::int16_t depth = 0;
  EXPECT_TRUE(is_poly_var(q, &depth));
  EXPECT_EQ(depth, 2);
  {
    ModulusScope m(5);
    Poly w("2");  // freed in word mode, so built there too
    base_poly(w.cell(), 1);
    // In modular mode the unit coefficient of the new variable is stored in lint.
    EXPECT_EQ(w->pcoef->ncoef->lint, 1);
  }
}

TEST_F(PolyTest, MonomialsPadsAndFluffOut) {
  NodeBalance balance;
  poly m = nullptr;
  poly cf = make_leaf(BigRef(4));
  make_monomial(&m, 0, cf);
  EXPECT_EQ(m, cf);  // exponent 0 over a leaf: the leaf itself
  // m is both the target and the coefficient. The leaf 4 ends up under a node of exponent 3,
  // giving 4*x^3.
  make_monomial(&m, 3, m);
  EXPECT_EQ(dump_poly(m), "[3:4]");
  // A pad count of 0 changes nothing.
  add_pad(&m, 0);
  EXPECT_EQ(dump_poly(m), "[3:4]");
  // Two exponent-0 pads push the term down two levels, so 4*x^3 is read as 4*z^3.
  add_pad(&m, 2);
  EXPECT_EQ(dump_poly(m), "[0:[0:[3:4]]]");
  Poly owner = Poly::adopt(m);
  EXPECT_EQ(owner.ref(), ref("4*z^3"));

  poly c = make_leaf(BigRef(2));
  fluff_out(&c, 0);  // a constant stays bare
  EXPECT_EQ(dump_poly(c), "2");
  // The constant 2 becomes the single node [2:2], which at level 1 is 2*x^2.
  fluff_out(&c, 2);
  EXPECT_EQ(dump_poly(c), "[2:2]");
  fluff_out(&c, 0);  // a non-constant gets one pad
  // The extra pad moves it one level down, so the same nodes now read as 2*y^2.
  EXPECT_EQ(dump_poly(c), "[0:[2:2]]");
  Poly owner2 = Poly::adopt(c);
  EXPECT_EQ(owner2.ref(), ref("2*y^2"));
}

TEST_F(PolyTest, SubExponsAndRestoreExpsRoundTrip) {
  NodeBalance balance;
  struct Case {
    const char* p;
    std::int32_t uexp;
    const char* divided;
    bool tail;
  } cases[] = {
      {"3*x^5 + 2*x^3 + 7*x^2", 2, "3*x^3 + 2*x + 7", true},
      {"x^4*y + x^2*(y + 1)", 2, "x^2*y + y + 1", false},
      {"5*x^3", 3, "5", true},  // one term: the node itself becomes the leaf
      {"x^3*z + 4*x", 1, "x^2*z + 4", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    Poly u(c.p);
    const RefPoly before = u.ref();
    const poly head = u.get();
    poly tail = nullptr;
    sub_expons(u, &tail, c.uexp);
    // The head node stays where it was, even when, as for 5*x^3, it turns into the leaf itself.
    EXPECT_EQ(u.get(), head);
    EXPECT_TRUE(valid_poly(u));
    EXPECT_EQ(u.ref(), ref(c.divided));
    EXPECT_EQ(tail != nullptr, c.tail);
    // restore_exps uses the same uexp and the tail to rebuild exactly the value held before.
    restore_exps(u, tail, c.uexp);
    EXPECT_TRUE(valid_poly(u));
    EXPECT_EQ(u.ref(), before);
  }
}

TEST_F(PolyTest, RemovePolyVarDropsAnAbsentLevel) {
  NodeBalance balance;
  Value v = Value::ratfun("x^2*z + 3*z^2 + x", "z + 1");
  // Level 2 (y) does not occur in either part, so both are rebuilt with x and z at levels 1 and 2.
  remove_poly_var(v.cell(), 2);
  const std::vector<std::string> xz{"x", "z"};
  EXPECT_TRUE(valid_poly(v->numer, 2));
  EXPECT_EQ(read_poly(v->numer, 2), parse_ref("x^2*z + 3*z^2 + x", xz));
  EXPECT_EQ(read_poly(v->denom, 2), parse_ref("z + 1", xz));
  Value n = Value::number(BigRef(8));
  // A number value passes through unchanged.
  remove_poly_var(n.cell(), 1);
  EXPECT_EQ(number_value(n->ncoef), BigRef(8));
  Poly p("y^2 + 1");  // level 1 removed: the pad's coefficient takes its place
  remove_one(p.cell(), 1);
  EXPECT_EQ(read_poly(p, 2), parse_ref("x^2 + 1", xz));
}

TEST_F(PolyTest, DeletePolyNameUnlinksAndFreesTheRecord) {
  NodeBalance balance;
  polypt y = vars.level(2);
  // Every owned field is filled, so the removal is seen to clear each of them.
  y->p = make_poly("y^2 + 1");
  y->alt = make_poly("y");
  y->gcd_data = make_number(BigRef(65521));
  y->aux_num = 1;
  // y is unlinked from the name list, which then runs x, z and ends.
  delete_poly_name(2);
  EXPECT_STREQ(polynames->let.name, "x");
  EXPECT_STREQ(polynames->next->let.name, "z");
  EXPECT_EQ(polynames->next->next, nullptr);
  EXPECT_EQ(y->p, nullptr);
  EXPECT_EQ(y->gcd_data, nullptr);
  EXPECT_EQ(y->aux_num, 0);
  // The emptied record is handed to pt_garb rather than left in the list.
  EXPECT_EQ(pt_garb, y);
  delete_poly_name(7);  // past the end: nothing
  EXPECT_EQ(polynames->next->next, nullptr);
}

// ---- Tests and comparisons -----------------------------------------------------------------

TEST_F(PolyTest, ZeroAndUnitTestsLookAtOneLeafOnly) {
  NodeBalance balance;
  Poly ends_in_zero = Poly::adopt(make_poly("x"));
  ends_in_zero->next = make_leaf(BigRef(0));  // malformed on purpose
  // Only the head is examined. The head is the x term, so the result is false even though the last
  // leaf is 0.
  EXPECT_FALSE(poly_iszero(ends_in_zero));
  EXPECT_TRUE(node_iszero(ends_in_zero->next));
  EXPECT_TRUE(poly_iszero(Poly("0")));
  EXPECT_TRUE(poly_eq_1(Poly("1")));
  EXPECT_FALSE(poly_eq_1(Poly("x")));
  EXPECT_TRUE(poly_eq_m1(Poly("-1")));
  // -268435457 is -(2^28 + 1), which takes two limbs, and the test rejects it.
  EXPECT_FALSE(poly_eq_m1(Poly("-268435457")));  // two limbs
  {
    ModulusScope m(11);
    // Mod 11, 10 is the residue of -1, and both spellings match.
    EXPECT_TRUE(poly_eq_m1(Poly("10")));
    EXPECT_TRUE(poly_eq_m1(Poly("-1")));
  }
  {
    ModulusScope f(256, true);
    EXPECT_TRUE(poly_eq_m1(Poly("1")));  // -1 = 1 in characteristic 2
  }
  {
    FloatingMode f;
    EXPECT_TRUE(poly_eq_m1(Poly("-1")));
    EXPECT_TRUE(poly_iszero(Poly("0")));
  }
  EXPECT_TRUE(quoly_iszero(Value::number(BigRef(0))));
  EXPECT_TRUE(quoly_eq_1(Value::number(BigRef(1))));
  EXPECT_TRUE(quoly_eq_m1(Value::number(BigRef(-1))));
  EXPECT_FALSE(quoly_eq_1(Value::ratfun("1", "x")));
  EXPECT_FALSE(quoly_iszero(Value::ratfun("x")));
  {
    WordMode w;
    // In word mode the zero test reads the lint of the number record.
    EXPECT_TRUE(lint_quoly_iszero(Value::number(BigRef(0))));
    EXPECT_FALSE(lint_quoly_iszero(Value::number(BigRef(3))));
  }
}

TEST_F(PolyTest, NegationInPlaceKeepsResidues) {
  NodeBalance balance;
  Poly p("3*x^2*y - 123456789012345678901*z + 5");
  poly_inplace(p);
  EXPECT_EQ(p.ref(), ref("-3*x^2*y + 123456789012345678901*z - 5"));
  // A null polynomial is accepted and left alone.
  poly_inplace(nullptr);
  {
    ModulusScope m(13);
    // Mod 13, -3 becomes 10 and -1 becomes 12, and the zero coefficient of y leaves no term
    // behind.
    Poly q("3*x + 0*y + 1");
    poly_inplace(q);
    EXPECT_TRUE(valid_poly(q));  // residues stay in 0 .. 12
    EXPECT_EQ(q.ref(), ref("10*x + 12"));
    Poly z("0");
    poly_inplace(z);
    // 0 stays 0 rather than becoming the modulus 13.
    EXPECT_EQ(z->ncoef->lint, 0);
  }
  {
    FloatingMode f;
    Poly q("2*x - 1");
    poly_inplace(q);
    EXPECT_EQ(q->pcoef->ncoef->flote, -2.0L);
  }
  Value v = Value::ratfun("x - 2", "y + 1");
  // Only the numerator is negated in place, as with quoly_makeneg.
  quoly_inplace(v);
  EXPECT_EQ(read_poly(v->numer), ref("2 - x"));
  EXPECT_EQ(read_poly(v->denom), ref("y + 1"));
  Value n = Value::number(BigRef(-8));
  quoly_inplace(n);
  EXPECT_EQ(number_value(n->ncoef), BigRef(8));
}

TEST_F(PolyTest, StructuralEqualityAgreesWithTheReference) {
  NodeBalance balance;
  std::mt19937_64 rng(test_seed() + 1);
  for (int i = 0; i < test_iterations(300); ++i) {
    const RefPoly a = random_refpoly(rng, 3, 4, 2, 2);
    // Every third round compares a with itself, so equal pairs are tested too, not just random
    // unequal ones.
    const RefPoly b = (i % 3 == 0) ? a : random_refpoly(rng, 3, 4, 2, 2);
    Poly p(a), q(b);
    ASSERT_EQ(poly_equal(p, q), a == b) << a.to_string(vars.names());
    // poly_neg holds when p is exactly the negative of q.
    ASSERT_EQ(poly_neg(p, q), a == -b);
  }
  EXPECT_TRUE(poly_equal(nullptr, nullptr));
  EXPECT_FALSE(poly_equal(Poly("x"), nullptr));
  EXPECT_TRUE(quoly_equal(Value::ratfun("x", "y"), Value::ratfun("x", "y")));
  EXPECT_FALSE(quoly_equal(Value::ratfun("x", "y"), Value::ratfun("x")));
  // A rational function with numerator 2 is not equal to the number value 2: the two forms never
  // compare equal.
  EXPECT_FALSE(quoly_equal(Value::ratfun("2"), Value::number(BigRef(2))));
  EXPECT_TRUE(quoly_negtive(Value::ratfun("x - 1", "y"), Value::ratfun("1 - x", "y")));
  // Negating the denominator as well does not count, because only numerators are compared for
  // sign.
  EXPECT_FALSE(quoly_negtive(Value::ratfun("x - 1", "y"), Value::ratfun("1 - x", "-y")));
  EXPECT_TRUE(quoly_larger(Value::number(BigRef(3)), Value::number(BigRef(-5))));
  Num a(BigRef::from_decimal("-1234567890123456789")),
      b(BigRef::from_decimal("1234567890123456789"));
  // opposites holds for a number and its exact negative, even when they take several limbs, and
  // fails for a number with itself.
  EXPECT_TRUE(opposites(a, b));
  EXPECT_FALSE(opposites(a, a));
  Value arr = Value::number(BigRef(1));
  EXPECT_FALSE(is_array_param(arr));
  // is_array_param just reports the arr_arg flag of the value.
  arr->arr_arg = true;
  EXPECT_TRUE(is_array_param(arr));
}

TEST_F(PolyTest, EssentiallyEqualByGroundRing) {
  NodeBalance balance;
  const char* p = "3*x^2*y - 7*x*z + 5";
  // Over the integers only a factor of -1 or 1 makes two polynomials essentially equal. So
  // doubling every coefficient, or changing one, fails.
  EXPECT_TRUE(essentially_equal(Poly(p), Poly("-3*x^2*y + 7*x*z - 5")));
  EXPECT_TRUE(essentially_equal(Poly(p), Poly(p)));
  EXPECT_FALSE(essentially_equal(Poly(p), Poly("6*x^2*y - 14*x*z + 10")));
  EXPECT_FALSE(essentially_equal(Poly(p), Poly("3*x^2*y - 7*x*z + 4")));
  EXPECT_FALSE(essentially_equal(Poly(p), Poly("3*x^2*y - 7*x*z")));
  EXPECT_FALSE(essentially_equal(Poly(p), Poly("3*x^2*y - 7*x*y + 5")));
  {
    ModulusScope m(7);
    // Mod 7 any nonzero factor counts: 2 and 5 map x^2 + 3*y onto the others. 3*2 = 6, not 5, so
    // the third pair differs.
    EXPECT_TRUE(essentially_equal(Poly("x^2 + 3*y"), Poly("2*x^2 + 6*y")));
    EXPECT_TRUE(essentially_equal(Poly("x^2 + 3*y"), Poly("5*x^2 + 15*y")));
    EXPECT_FALSE(essentially_equal(Poly("x^2 + 3*y"), Poly("2*x^2 + 5*y")));
    EXPECT_TRUE(essentially_equal(Poly("0"), Poly("0")));
  }
  {
    ModulusScope m(8, false);  // not a prime: word mode answers false
    // With a modulus that is not prime, even identical polynomials answer false.
    EXPECT_FALSE(essentially_equal(Poly("x"), Poly("x")));
  }
  {
    FloatingMode f;
    EXPECT_TRUE(essentially_equal(Poly("2*x + 4"), Poly("-2*x - 4")));
    // In floating mode any nonzero real factor counts. 2*x + 4 times 1.5 gives 3*x + 6, but not
    // 3*x + 5.
    EXPECT_TRUE(essentially_equal(Poly("2*x + 4"), Poly("3*x + 6")));
    EXPECT_FALSE(essentially_equal(Poly("2*x + 4"), Poly("3*x + 5")));
  }
}

// ---- Names, leading terms and signs ---------------------------------------------------------

TEST_F(PolyTest, NameLookups) {
  std::int16_t d = 0;
  polypt r = nullptr;
  EXPECT_TRUE(is_poly_name("y", &d));
  EXPECT_EQ(d, 2);
  EXPECT_TRUE(is_poly_name2("z", &d, &r));
  EXPECT_EQ(d, 3);
  EXPECT_EQ(r, vars.level(3));
  // A name that is not found leaves the depth one past the last level, here 4, and the record
  // null.
  EXPECT_FALSE(is_poly_name2("w", &d, &r));
  EXPECT_EQ(d, 4);
  EXPECT_EQ(r, nullptr);
  EXPECT_TRUE(its_a_polyname("x"));
  EXPECT_TRUE(its_a_polyname("z"));
  EXPECT_FALSE(its_a_polyname("w"));
  EXPECT_FALSE(its_a_polyname("zz"));
  // Only exact matches count, so zz and A are not variables.
  EXPECT_FALSE(its_a_polyname("A"));
  // The scan stops at the first entry that sorts after the name.
  std::strcpy(polyvar[0], "y");
  std::strcpy(polyvar[1], "x");
  EXPECT_FALSE(its_a_polyname("x"));
  // After the swap, "y" at the front sorts after "x", so x is never reached. y is still found.
  EXPECT_TRUE(its_a_polyname("y"));
}

TEST_F(PolyTest, IsPolyVarTable) {
  NodeBalance balance;
  struct Case {
    const char* numer;
    const char* denom;
    bool expect;
    std::int16_t depth;
  } cases[] = {
      {"x", "", true, 1},    {"y", "", true, 2},      {"z", "", true, 3},   {"x^2", "", false, 0},
      {"2*x", "", false, 0}, {"x + 1", "", false, 0}, {"x", "y", false, 0}, {"x*y", "", false, 0},
      {"-y", "", false, 0},  {"1", "", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.numer);
    Value v = Value::ratfun(c.numer, c.denom);
    // The depth starts at a value no level has, so a true answer must really set it.
    std::int16_t depth = -5;
    EXPECT_EQ(is_poly_var(v, &depth), c.expect);
    if (c.expect) {
      EXPECT_EQ(depth, c.depth);
    }
  }
  std::int16_t depth = 0;
  // The number value 1 is refused, though the rational function with numerator 1 is accepted.
  EXPECT_FALSE(is_poly_var(Value::number(BigRef(1)), &depth));
}

TEST_F(PolyTest, LeadingCoefficientsAndSigns) {
  NodeBalance balance;
  Poly p("-4*x^2*y^3 + x*z + 9");
  // leading_coef follows the head term down through x^2 and y^3 to its numeric coefficient, -4.
  EXPECT_EQ(number_value(leading_coef(p)->ncoef), BigRef(-4));
  // lastnode is the final node at the top level, the constant 9.
  EXPECT_EQ(lastnode(p), p->next->next);
  EXPECT_TRUE(neg_leading_term(p));
  EXPECT_FALSE(pos_leading_coef(p));
  EXPECT_TRUE(pos_leading_coef(Poly("3*y + 1")));
  EXPECT_FALSE(neg_leading_term(Poly("0")));
  // The zero polynomial counts as neither negative nor positive.
  EXPECT_FALSE(pos_leading_coef(Poly("0")));
  {
    ModulusScope m(7);
    ScopedValue<bool> alt(alt_form_display, true);
    EXPECT_TRUE(pos_leading_coef(Poly("3*x")));
    // With alt_form_display, residues above half the modulus show as negatives, so 4 mod 7 reads
    // as -3 and is not positive.
    EXPECT_FALSE(pos_leading_coef(Poly("4*x")));  // 4 shows as -3
    EXPECT_FALSE(neg_leading_term(Poly("4*x")));  // a residue is never negative
    alt_form_display = false;
    // Without the alternate display, 4 is positive.
    EXPECT_TRUE(pos_leading_coef(Poly("4*x")));
  }
  {
    FloatingMode f;
    EXPECT_TRUE(neg_leading_term(Poly("-2*x + 3")));
  }
  // In these cases height_is_1 holds when no term's coefficient is itself a polynomial in a later
  // variable; a leaf and null both pass.
  EXPECT_TRUE(height_is_1(Poly("3*x^2 + x + 1")));
  EXPECT_TRUE(height_is_1(Poly("5")));
  EXPECT_TRUE(height_is_1(nullptr));
  EXPECT_FALSE(height_is_1(Poly("x*y + 1")));
}

TEST_F(PolyTest, LeadingTermKeepsPadsAndTheDenominator) {
  NodeBalance balance;
  struct Case {
    const char* numer;
    const char* lead;
  } cases[] = {
      {"3*x^2*y + x + 1", "3*x^2*y"},
      {"5*y^3 + y*z", "5*y^3"},        // under one pad
      {"z^2 - z", "z^2"},              // under two pads
      {"x*(y + z) + 4", "x*y + x*z"},  // the whole coefficient of the head
      {"-7", "-7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.numer);
    // Each numerator shares the denominator x + 2, which must come through as a separate copy.
    Value q = Value::ratfun(c.numer, "x + 2");
    Value n;
    leading_term(q, n.cell());
    EXPECT_FALSE(n->numb);
    EXPECT_TRUE(valid_poly(n->numer));
    // The exponent-0 pads above y and z terms are kept, so the lead reads back at the same levels
    // as the numerator.
    EXPECT_EQ(read_poly(n->numer), ref(c.lead));
    EXPECT_EQ(read_poly(n->denom), ref("x + 2"));
    EXPECT_NE(n->denom, q->denom);
  }
}

TEST_F(PolyTest, FindHeightStripsCommonPads) {
  // z^2 + 1*z has exponent-0 pads for both x and y. y*z + 2*z has a pad for x only, so exactly one
  // level is shared.
  Poly a("z^2 + 1*z"), b("y*z + 2*z");
  poly n = a, m = b;
  std::int32_t h = -1;
  polypt pt = polynames;
  // One common pad is stripped. n and m step down into their coefficients, and pt moves to the
  // record for level 2.
  findHeight(&n, &m, &h, &pt);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(pt, vars.level(2));
  EXPECT_EQ(n, a->pcoef);
  Poly c("x + z"), d("z");
  n = c;
  m = d;
  pt = polynames;
  // x + z has no pad at the top, so nothing is stripped and pt stays at the head of the name list.
  findHeight(&n, &m, &h, &pt);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(pt, polynames);
}

TEST_F(PolyTest, LeadingCoefficientInTheSecondVariable) {
  NodeBalance balance;
  const std::vector<std::string> xz{"x", "z"};
  struct Case {
    const char* p;
    const char* lc;
  } cases[] = {
      {"x^2*(3*y^2 + y) + x*(5*y^2*z + 1) + 7", "3*x^2 + 5*x*z"},
      {"x^3*y + x*y*z + y^2", "1"},
      {"x^2*z + x + 4", "x^2*z + x + 4"},  // degree 0 in y: a copy without y
      {"y*z + 2*y", "z + 2"},
      {"x*y^2 + x^2*y", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    Poly p(c.p);
    Poly lc = Poly::adopt(leading_coef_level_two(p));
    EXPECT_TRUE(valid_poly(lc, 2));
    EXPECT_EQ(read_poly(lc, 2), parse_ref(c.lc, xz));
    // The source polynomial is left as it was.
    EXPECT_EQ(p.ref(), ref(c.p));
  }
}

// ---- Laurent shifts and exponent overflow -----------------------------------------------------

TEST_F(PolyTest, ClearBadsAndEliminateBadsRoundTrip) {
  ScopedValue<bool> l(laurent, true);
  NodeBalance balance;
  {
    Poly p("x^2*y + 3");
    poly exps = nullptr, tail = nullptr;
    // No level has a negative exponent, so no shift record is made and p is untouched.
    clear_bads(p.cell(), &exps, &tail, 0, 0);
    EXPECT_EQ(exps, nullptr);
    EXPECT_EQ(p.ref(), ref("x^2*y + 3"));
  }
  {
    Poly p(ref("x^-2*y + x^-1"));
    poly exps = nullptr, tail = nullptr;
    // x's lowest exponent is -2, so x is shifted up by 2, giving y + x. The shift -2 is recorded
    // in exps, and y needs none.
    clear_bads(p.cell(), &exps, &tail, 0, 0);
    ASSERT_NE(exps, nullptr);
    EXPECT_EQ(exps->exp, -2);
    EXPECT_EQ(tail, exps);  // only the top level needed a shift
    EXPECT_TRUE(valid_poly(p));
    EXPECT_EQ(p.ref(), ref("y + x"));
    // The recorded shifts are applied back, restoring the Laurent polynomial.
    eliminate_bads(p.cell(), exps, 1);
    EXPECT_EQ(p.ref(), ref("x^-2*y + x^-1"));
    EXPECT_TRUE(valid_poly(p));
    free_poly(&exps);
  }
  std::mt19937_64 rng(test_seed() + 2);
  for (int i = 0; i < test_iterations(200); ++i) {
    RefPoly r = random_refpoly(rng, 3, 6, 4, 1);
    RefPoly shifted(3);
    // Subtracting 2 from x's exponents and 1 from y's produces the Laurent values used for the
    // round trip.
    for (const auto& [e, c] : r.terms()) shifted.add_term({e[0] - 2, e[1] - 1, e[2]}, c);
    SCOPED_TRACE(shifted.to_string(vars.names()));
    // With value 0 only negative exponents must be cleared. With a nonzero value every level is
    // shifted down to a lowest exponent of 0, as checked below.
    for (std::int32_t value : {0, 2147483647}) {
      Poly p(shifted);
      ASSERT_TRUE(valid_poly(p));
      poly exps = nullptr, tail = nullptr;
      clear_bads(p.cell(), &exps, &tail, value, 0);
      ASSERT_TRUE(valid_poly(p));
      // Either way no negative exponent is left anywhere.
      ASSERT_FALSE(anynegs(p));
      if (value != 0) {  // every level's lowest exponent is now 0
        const RefPoly now = p.ref();
        for (int v = 0; v < 3 && !now.is_zero(); ++v) {
          std::int32_t low = 2147483647;
          for (const auto& term : now.terms()) low = std::min(low, term.first[v]);
          ASSERT_EQ(low, 0) << "level " << v + 1;
        }
      }
      eliminate_bads(p.cell(), exps, 1);
      ASSERT_TRUE(valid_poly(p));
      ASSERT_EQ(p.ref(), shifted);
      // The shift list is owned by the caller and freed after restoring.
      free_poly(&exps);
    }
  }
}

TEST_F(PolyTest, ClearBadsDepthLimitsTheLevels) {
  ScopedValue<bool> l(laurent, true);
  NodeBalance balance;
  Poly p(ref("x^-1*y^-2 + 1"));
  poly exps = nullptr, tail = nullptr;
  // Depth 1 limits the shift to x: x^-1*y^-2 + 1 becomes y^-2 + x, and y keeps its negative
  // exponent.
  clear_bads(p.cell(), &exps, &tail, 0, 1);  // the top level only
  EXPECT_EQ(p.ref(), ref("y^-2 + x"));
  // Only one shift record is made.
  EXPECT_EQ(exps->next, nullptr);
  eliminate_bads(p.cell(), exps, 1);
  EXPECT_EQ(p.ref(), ref("x^-1*y^-2 + 1"));
  free_poly(&exps);
}

TEST(ExponentArithmetic, OverflowIsAUserError) {
  NumberedErrors numbered;
  EXPECT_EQ(exp_add(2147483646, 1), 2147483647);
  EXPECT_EQ(exp_sub(-2147483647, 1), -2147483647 - 1);
  // Exponents are 32-bit. 46340^2 = 2147395600 still fits, while 65536*32768 = 2^31 is one past
  // the maximum.
  EXPECT_EQ(exp_mul(46340, 46340), 2147395600);
  testing::internal::CaptureStdout();
  // Each overflow prints an error message naming the overflow code and jumps to the top level.
  EXPECT_THROW(exp_add(2147483647, 1), TopLevelJump);
  EXPECT_THROW(exp_sub(-2147483647 - 1, 1), TopLevelJump);
  EXPECT_THROW(exp_mul(65536, 32768), TopLevelJump);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("*** Inappropriate symbol"), std::string::npos);
  EXPECT_NE(out.find(std::to_string(exponent_overflow_error)), std::string::npos);
  // When the error opens a nested level that is left, the result is clamped.
  ScopedValue<bool> push(errorpush, true);
  ScopedValue<std::int32_t> level(levelcount, 2);
  testing::internal::CaptureStdout();
  // With errorpush set and a level count of 2, the result is clamped instead: to the maximum for
  // the sum, and to the minimum for -2^32.
  EXPECT_EQ(exp_add(2147483647, 5), 2147483647);
  EXPECT_EQ(exp_mul(-65536, 65536), -2147483647 - 1);
  testing::internal::GetCapturedStdout();
}

TEST_F(PolyTest, SubExponsOverflowIsReported) {
  ScopedValue<bool> l(laurent, true);
  Poly u(ref("x^2147483647 + x^-1"));
  poly tail = nullptr;
  testing::internal::CaptureStdout();
  // With uexp -1 every exponent goes up by 1, and 2147483647 + 1 overflows. The error reaches the
  // caller as a top-level jump.
  EXPECT_THROW(sub_expons(u, &tail, -1), TopLevelJump);
  testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace tavrin::test

/*
 * Checks the functions that read a program unit's header from its text: kind, name and owner,
 * specification, return type, parameters, and whether two specifications differ. The tests each
 * build an Env of their own, because failures are recorded in its error stack and the checks read
 * the count or the last code there. An empty result can therefore mean two things: the text has no
 * such part and no error is recorded, or the call failed and left a code.
 */
#include "units/qzpsp.h"

#include <gtest/gtest.h>

#include "common/env.h"

namespace {

using namespace qz;

struct KindCase {
  const char* text;
  std::uint32_t kind;
};

// A body's bit is twice that of its specification, as 0x20 and 0x10 for a function. For
// subprograms the unit word does not decide between them: a header that ends in a semicolon is a
// specification, one followed by IS is a body.
TEST(Qzpsp, KindOfEveryUnitKindAndPrefixWord) {
  common::Env env;
  const KindCase cases[] = {
      {"BEGIN NULL; END;", 0x2},
      {"declare x number; begin null; end;", 0x2},
      {"PACKAGE p IS END;", 0x4},
      {"PACKAGE BODY p IS END;", 0x8},
      {"FUNCTION f RETURN NUMBER;", 0x10},
      {"FUNCTION f (a NUMBER) RETURN NUMBER IS BEGIN RETURN 1; END;", 0x20},
      {"PROCEDURE p;", 0x40},
      {"PROCEDURE p (a IN NUMBER, b OUT VARCHAR2);", 0x40},
      {"PROCEDURE p IS BEGIN NULL; END;", 0x80},
      {"TYPE t AS OBJECT (a NUMBER);", 0x400},
      {"TYPE BODY t IS END;", 0x800},
      {"CLASS Foo", 0x1000},
      {"JAVA SOURCE NAMED x AS class A {}", 0x2000},
      {"SOURCE x", 0x2000},
      // Prefix words before the unit word are passed over.
      {"CREATE OR REPLACE PROCEDURE p IS BEGIN NULL; END;", 0x80},
      {"CREATE OR REPLACE PACKAGE BODY p IS END;", 0x8},
      {"PUBLIC ABSTRACT FINAL FUNCTION f RETURN NUMBER;", 0x10},
      {"COMPILE NOFORCE RESOLVE FORCE AND PROCEDURE p;", 0x40},
      {"/* header */ -- note\n PROCEDURE p;", 0x40},
      // A default value with a call inside the parameter list does not end
      // the list early.
      {"PROCEDURE p (a NUMBER := f(1), b NUMBER);", 0x40},
      {"PROCEDURE p (a NUMBER := f(g(1))) IS BEGIN NULL; END;", 0x80},
      // Nothing recognisable.
      {"-- only a comment", 0x1},
      {"", 0x1},
      {"SELECT 1 FROM dual", 0x1},
      {"JAVA PROCEDURE", 0x1},
      {"PROCEDURE p ! bad", 0x1},  // the text cannot be scanned
  };
  for (const auto& c : cases) EXPECT_EQ(qzpsptype(env, c.text), c.kind) << c.text;
  // Unrecognised and unscannable texts give 0x1 as an ordinary answer, so the whole table leaves
  // no error. A missing text, unlike an empty one, also records a code.
  EXPECT_EQ(env.errors().count(), 0);
  EXPECT_EQ(qzpsptype(env, std::nullopt), 1u);
  EXPECT_EQ(env.errors().last(), kQzpspNoText);
}

// Unquoted names are folded to upper case; quoted ones keep their case and lose the quotes.
TEST(Qzpsp, NamesByTheNameRules) {
  common::Env env;
  EXPECT_EQ(qzpspname(env, "procedure proc1 is begin null; end;"), "PROC1");
  EXPECT_EQ(qzpspname(env, "PACKAGE BODY \"MixedCase\" IS END;"), "MixedCase");
  EXPECT_EQ(qzpspname(env, "TYPE BODY t IS END;"), "T");
  EXPECT_EQ(qzpspname(env, "BEGIN NULL; END;"), std::nullopt);
  EXPECT_EQ(qzpspname(env, "-- nothing"), std::nullopt);
  EXPECT_EQ(env.errors().count(), 0);
  // A name of 30 characters is still accepted. One of 31 is refused rather than cut, and the
  // message carries it in full.
  std::string n30(30, 'A'), n31(31, 'A');
  EXPECT_EQ(qzpspname(env, "PROCEDURE " + n30 + ";"), n30);
  EXPECT_EQ(qzpspname(env, "PROCEDURE " + n31 + ";"), std::nullopt);
  ASSERT_EQ(env.errors().last(), kQzpspLongName);
  EXPECT_EQ(env.errors().entry(-1)->args.at(0), n31);
  // The caller's room counts as well.
  env.errors().clear();
  EXPECT_EQ(qzpspname(env, "PROCEDURE abcdef;", 5), std::nullopt);
  // The 31-character case left this same code, so without the clear above the check would pass
  // even if nothing new were recorded.
  EXPECT_EQ(env.errors().last(), kQzpspLongName);
}

TEST(Qzpsp, OwnerAndName) {
  common::Env env;
  std::string owner, name;
  EXPECT_EQ(qzpspownername(env, "PROCEDURE scott.p IS BEGIN NULL; END;", owner, name), 0u);
  EXPECT_EQ(owner, "SCOTT");
  EXPECT_EQ(name, "P");
  EXPECT_EQ(qzpspownername(env, "PACKAGE BODY \"Own\".pk IS END;", owner, name), 0u);
  EXPECT_EQ(owner, "Own");
  EXPECT_EQ(name, "PK");
  EXPECT_EQ(qzpspownername(env, "FUNCTION f RETURN NUMBER;", owner, name), 0u);
  // The owner still held "Own" from the call before; an unqualified name has to empty it.
  EXPECT_EQ(owner, "");
  EXPECT_EQ(name, "F");
  EXPECT_EQ(qzpspownername(env, "PROCEDURE " + std::string(31, 'X') + ".p;", owner, name),
            kQzpspLongName);
  // A failure empties both outputs: name held "F" until this call.
  EXPECT_EQ(owner, "");
  EXPECT_EQ(name, "");
}

TEST(Qzpsp, AddOwnerAndRename) {
  common::Env env;
  std::optional<std::string> out;
  // The owner is inserted as given, so scott stays in lower case, and the text around the name is
  // kept.
  ASSERT_EQ(qzpspaddowner(env, "PROCEDURE p IS BEGIN NULL; END;", "scott", std::nullopt, out), 0u);
  EXPECT_EQ(out, "PROCEDURE scott.p IS BEGIN NULL; END;");
  ASSERT_EQ(qzpspaddowner(env, "PACKAGE STANDARD IS END;", std::nullopt, "STANDARD$$", out), 0u);
  EXPECT_EQ(out, "PACKAGE STANDARD$$ IS END;");
  // A block has no name to change. The call still succeeds, but out must lose the text left by the
  // call before.
  ASSERT_EQ(qzpspaddowner(env, "BEGIN NULL; END;", "x", "y", out), 0u);
  EXPECT_EQ(out, std::nullopt);
}

TEST(Qzpsp, SpecificationText) {
  common::Env env;
  // The parentheses of f(1, g(2)) must be matched, or the header would end inside the parameter
  // list.
  EXPECT_EQ(qzpspspec(env, "PROCEDURE p (a NUMBER := f(1, g(2)), b OUT DATE) IS BEGIN NULL; END;"),
            "PROCEDURE p (a NUMBER := f(1, g(2)), b OUT DATE);");
  EXPECT_EQ(qzpspspec(env, "FUNCTION f\n  RETURN NUMBER IS BEGIN RETURN 1; END;"),
            "FUNCTION f\n  RETURN NUMBER;");
  EXPECT_EQ(qzpspspec(env, "PROCEDURE p;"), "PROCEDURE p;");
  EXPECT_EQ(qzpspspec(env, "PACKAGE p IS END;"), std::nullopt);
  EXPECT_EQ(env.errors().count(), 0);
  // Room for "PROCEDURE p;" and its terminator is 13.
  EXPECT_EQ(qzpspspec(env, "PROCEDURE p IS BEGIN NULL; END;", 13), "PROCEDURE p;");
  // With 12 the text alone would fit but not its terminator, and the result is refused, not
  // shortened.
  EXPECT_EQ(qzpspspec(env, "PROCEDURE p IS BEGIN NULL; END;", 12), std::nullopt);
  EXPECT_EQ(env.errors().last(), kQzpspSmall);
}

TEST(Qzpsp, ReturnType) {
  common::Env env;
  EXPECT_EQ(qzpspreturntype(env, "FUNCTION f (a NUMBER := g(1)) RETURN scott.t%TYPE IS BEGIN NULL; END;"),
            "scott.t%TYPE");
  EXPECT_EQ(qzpspreturntype(env, "FUNCTION f RETURN NUMBER;"), "NUMBER");
  EXPECT_EQ(qzpspreturntype(env, "PROCEDURE p;"), std::nullopt);
  // Here the room counts characters without a terminator: NUMBER needs exactly 6, unlike the
  // specification text above.
  EXPECT_EQ(qzpspreturntype(env, "FUNCTION f RETURN NUMBER;", 6), "NUMBER");
  EXPECT_EQ(qzpspreturntype(env, "FUNCTION f RETURN NUMBER;", 5), std::nullopt);
  EXPECT_EQ(env.errors().last(), kQzpspSmall);
}

TEST(Qzpsp, Parameters) {
  common::Env env;
  auto list = qzpspparams(
      env, "PROCEDURE p (a NUMBER, b IN OUT scott.tab.col%TYPE, c OUT VARCHAR2, "
           "d OUT IN DATE, \"Quoted\" VARCHAR2 DEFAULT 'x', e NUMBER(5,2) := 3) IS BEGIN NULL; END;");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 6u);
  // The mode is a bit set: 1 for IN, 2 for OUT, 3 for both in either order, and 1 when none is
  // written. Names stay as typed, quotes included.
  const std::pair<const char*, std::uint32_t> expect[] = {
      {"a", 1}, {"b", 3}, {"c", 2}, {"d", 3}, {"\"Quoted\"", 1}, {"e", 1}};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ((*list)[i].name, expect[i].first);
    EXPECT_EQ((*list)[i].mode, expect[i].second) << i;
  }
  // %TYPE is a token of its own after the qualified name.
  EXPECT_EQ((*list)[1].datatype, "scott.tab.col");
  EXPECT_EQ((*list)[4].datatype, "VARCHAR2");
  // Neither the precision nor the default belongs to the datatype, and the comma in (5,2) does not
  // start another parameter.
  EXPECT_EQ((*list)[5].datatype, "NUMBER");
  // A subprogram without parameters gives an empty list, which is distinct from the missing result
  // for a unit that cannot have any.
  auto none = qzpspparams(env, "FUNCTION f RETURN NUMBER;");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(qzpspparams(env, "PACKAGE p IS END;"), std::nullopt);
  EXPECT_EQ(env.errors().last(), kQzpspNotHeader);
}

TEST(Qzpsp, DifferentSpecifications) {
  common::Env env;
  // Case, blanks and line breaks do not count as differences; 0 means the same.
  EXPECT_EQ(qzpspdifferent(env, "PROCEDURE p (a NUMBER);", "procedure  P(a\n number) ;"), 0);
  EXPECT_EQ(qzpspdifferent(env, "PROCEDURE p (a NUMBER);", "PROCEDURE p (a NUMBER, b DATE);"), 1);
  // The extra word is tried on both sides, so a comparison that stops at the end of the shorter
  // text fails one of the two.
  EXPECT_EQ(qzpspdifferent(env, "PROCEDURE p;", "PROCEDURE p;x"), 1);
  EXPECT_EQ(qzpspdifferent(env, "PROCEDURE p;x", "PROCEDURE p;"), 1);
  EXPECT_EQ(qzpspdifferent(env, "", "  \t\n"), 0);
}

}  // namespace

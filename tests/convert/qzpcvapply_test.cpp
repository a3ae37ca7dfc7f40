// Applying items: the text before and after per kind, with a later item on
// the same line (a name change of ZZ) that must still find its word after
// the first edit moved it.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "convert/qzpcvapply.h"
#include "convert_fixture.h"
#include "units/qzpmg.h"
#include "units/qzppucomp.h"

namespace qz {
namespace {

// Checks that applying an item rewrites the unit's source and keeps the positions of the items
// behind it right. A test makes a listed unit, adds items where a piece of the text stands,
// applies them singly with qzpcviconvert or as a unit with qzpcvpuconvert, and compares the
// source, the applied flags or the result bits. An item that does not fit the text stays unapplied
// without an error. The selection test at the end needs no unit: it asks qzpcvselect which stretch
// an item covers.
class ApplyTest : public cvfx::ConvertTest {};

// One row: a source text, the item to apply to it, and the text expected once both that item and
// the zz rename are done.
struct Case {
  const char* what;
  std::string before;
  std::uint32_t kind;
  std::string at;  // the item stands at the first occurrence of this text
  // The word the item expects in the source; case may differ, as with OLD_PKG against old_pkg.
  std::optional<std::string> text;
  // Absent and empty differ: an empty name takes old_pkg and its dot away, leaving run(ZNEW),
  // while a name change with none edits nothing.
  std::optional<std::string> replacement;
  std::string after;  // with zz renamed to ZNEW by the later item
};

TEST_F(ApplyTest, EveryKindEditsAndLaterItemsFollow) {
  // In the first row CHAR stands at column 18 and zz at 27; VARCHAR2 is four characters longer, so
  // the rename must look for zz at 31.
  const std::vector<Case> cases = {
      {"CHAR(n)", "PROCEDURE p IS a CHAR(5); zz CHAR; BEGIN NULL; END;", kQzpcvChar, "CHAR(5)", "CHAR", {},
       "PROCEDURE p IS a VARCHAR2(5); ZNEW CHAR; BEGIN NULL; END;"},
      {"CHAR", "PROCEDURE p IS a CHAR; zz NUMBER; BEGIN NULL; END;", kQzpcvCharOne, "CHAR", "CHAR", {},
       "PROCEDURE p IS a VARCHAR2(1); ZNEW NUMBER; BEGIN NULL; END;"},
      {"no length", "PROCEDURE p IS v VARCHAR2; zz NUMBER; BEGIN NULL; END;", kQzpcvNoLength, "VARCHAR2", "VARCHAR2",
       {}, "PROCEDURE p IS v VARCHAR2(1); ZNEW NUMBER; BEGIN NULL; END;"},
      {"after a multibyte character", "PROCEDURE p IS s VARCHAR2(9) := 'äöü'; c CHAR(1); zz CHAR; BEGIN NULL; END;",
       kQzpcvChar, "CHAR(1)", "CHAR", {},
       "PROCEDURE p IS s VARCHAR2(9) := 'äöü'; c VARCHAR2(1); ZNEW CHAR; BEGIN NULL; END;"},
      {"RETURN;", "FUNCTION f RETURN NUMBER IS BEGIN RETURN; zz; END;", kQzpcvNoValue, "RETURN;", {}, {},
       "FUNCTION f RETURN NUMBER IS BEGIN RETURN NULL; ZNEW; END;"},
      {"default on one line", "PROCEDURE p(a OUT NUMBER := 1 + f(2, 3), zz NUMBER) IS BEGIN NULL; END;",
       kQzpcvOutDefault, ":=", {}, {}, "PROCEDURE p(a OUT NUMBER , ZNEW NUMBER) IS BEGIN NULL; END;"},
      {"default over two lines", "PROCEDURE p(a OUT NUMBER DEFAULT 1 +\n    2, zz NUMBER) IS BEGIN NULL; END;",
       kQzpcvOutDefault, "DEFAULT", {}, {}, "PROCEDURE p(a OUT NUMBER \n     , ZNEW NUMBER) IS BEGIN NULL; END;"},
      {"default going on after blank lines", "PROCEDURE p(a OUT NUMBER := 1 +\n\n\n\n    2, zz NUMBER) IS BEGIN NULL; END;",
       kQzpcvOutDefault, ":=", {}, {}, "PROCEDURE p(a OUT NUMBER \n\n\n\n     , ZNEW NUMBER) IS BEGIN NULL; END;"},
      {"LENGTH", "BEGIN x := LENGTH(a || b) + zz; END;", kQzpcvLength, "LENGTH", {}, {},
       "BEGIN x := NVL(LENGTH(a || b), 0) + ZNEW; END;"},
      {"LENGTH after multibyte text", "BEGIN x := 'é' || LENGTH(s) || zz; END;", kQzpcvLength, "LENGTH", {}, {},
       "BEGIN x := 'é' || NVL(LENGTH(s), 0) || ZNEW; END;"},
      {"LENGTH right before the later item", "BEGIN x := LENGTH(s)||zz; END;", kQzpcvLength, "LENGTH", {}, {},
       "BEGIN x := NVL(LENGTH(s), 0)||ZNEW; END;"},
      {"TO_HVS_INTEGER in lower case", "BEGIN x := to_hvs_integer('1') + zz; END;", kQzpcvObsolete,
       "to_hvs_integer", "to_hvs_integer", {}, "BEGIN x := TO_NUMBER('1') + ZNEW; END;"},
      {"no RETURN", "FUNCTION f RETURN NUMBER IS BEGIN NULL; END zz;", kQzpcvNoReturn, "END", {}, {},
       "FUNCTION f RETURN NUMBER IS BEGIN NULL; RETURN NULL; END ZNEW;"},
      {"untyped NULL (character)", "BEGIN p(NULL, zz); END;", kQzpcvToChar, "NULL,", {}, {},
       "BEGIN p(TO_CHAR(NULL), ZNEW); END;"},
      {"untyped NULL (number)", "BEGIN p(NULL, zz); END;", kQzpcvToNumber, "NULL,", {}, {},
       "BEGIN p(TO_NUMBER(NULL), ZNEW); END;"},
      {"untyped NULL (date)", "BEGIN p(NULL, zz); END;", kQzpcvToDate, "NULL,", {}, {},
       "BEGIN p(TO_DATE(NULL), ZNEW); END;"},
      {"NOT", "BEGIN IF x > 1 OR zz THEN NULL; END IF; END;", kQzpcvNot, "x >", {}, {},
       "BEGIN IF NOT x > 1 OR ZNEW THEN NULL; END IF; END;"},
      {"constraint", "PROCEDURE p(a VARCHAR2(10), zz NUMBER) IS BEGIN NULL; END;", kQzpcvConstraint, "(10)",
       "VARCHAR2", {}, "PROCEDURE p(a VARCHAR2, ZNEW NUMBER) IS BEGIN NULL; END;"},
      {"constraint over two lines", "PROCEDURE p(a VARCHAR2(10\n), zz NUMBER) IS BEGIN NULL; END;",
       kQzpcvConstraint, "(10", "VARCHAR2", {}, "PROCEDURE p(a VARCHAR2\n, ZNEW NUMBER) IS BEGIN NULL; END;"},
      {"table name as type", "PROCEDURE p IS r emp; zz emp; BEGIN NULL; END;", kQzpcvRowType, "; zz", "EMP", {},
       "PROCEDURE p IS r emp%ROWTYPE; ZNEW emp; BEGIN NULL; END;"},
      {"column name as type", "PROCEDURE p IS v emp.ename; zz NUMBER; BEGIN NULL; END;", kQzpcvType, "; zz",
       "ENAME", {}, "PROCEDURE p IS v emp.ename%TYPE; ZNEW NUMBER; BEGIN NULL; END;"},
      {"name change", "BEGIN old_pkg.run(zz); END;", 0x200000, "old_pkg", "OLD_PKG", "NEW_PACKAGE",
       "BEGIN NEW_PACKAGE.run(ZNEW); END;"},
      {"name change to nothing", "BEGIN old_pkg.run(zz); END;", 0x400000, "old_pkg", "OLD_PKG", "",
       "BEGIN run(ZNEW); END;"},
  };
  // Item by item (each edit stored), and as a batch run does it (the text
  // kept as lines and stored at the end).
  for (const bool batch : {false, true})
  for (const Case& c : cases) {
    qzppu* u = listed(c.before);
    // Positions count characters, so äöü before the word adds three columns though it takes six
    // bytes in UTF-8.
    qzpcv& item = add(*u, c.kind, cvfx::at(c.before, c.at), c.text, c.replacement);
    qzpcv& later = add(*u, 0x8000000, cvfx::at(c.before, "zz"), "ZZ", "ZNEW");
    if (batch) {
      // Just the converted bit is tested: some rows use undeclared names such as old_pkg, so
      // messages may stay as well.
      EXPECT_NE(qzpcvpuconvert(env, *u, {}, true) & kQzpcvConverted, 0) << c.what;
    } else {
      ASSERT_EQ(qzpcviconvert(env, *u, item), 0u) << c.what;
      ASSERT_EQ(qzpcviconvert(env, *u, later), 0u) << c.what;
    }
    EXPECT_EQ(*u->source, c.after) << c.what;
    EXPECT_TRUE(item.applied() && later.applied()) << c.what;
    // Both items still name where their edit went in the new text.
    EXPECT_EQ(std::make_pair(later.line, later.column), cvfx::at(c.after, "ZNEW")) << c.what;
    // Takes the unit's items with it, so item and later must not be used past here.
    qzppudestroy(env, u);
  }
}

TEST_F(ApplyTest, ItemsWhoseConstructIsNotThereEditNothing) {
  const std::string text = "PROCEDURE p(a OUT NUMBER := 1) IS BEGIN x := to_char(1); END;";
  qzppu* u = listed(text);
  std::vector<qzpcv*> items = {
      &add(*u, kQzpcvObsolete, cvfx::at(text, "to_char"), "TO_CHAR"),  // another name than TO_HVS_INTEGER
      &add(*u, kQzpcvObsolete, cvfx::at(text, "x :="), "TO_HVS_INTEGER"),  // the text is not there
      &add(*u, kQzpcvOutDefault, cvfx::at(text, "a OUT"), {}),  // not at := (would remove the name)
      &add(*u, kQzpcvConstraint, cvfx::at(text, "NUMBER :="), "NUMBER"),
      &add(*u, kQzpcvLength, cvfx::at(text, "BEGIN"), {}),
      &add(*u, kQzpcvChar, {1, 200}, "CHAR"),  // beyond the line's end
      &add(*u, kQzpcvChar, {9, 1}, "CHAR"),    // no such line
      &add(*u, kQzpcvChar, {0, 0}, "CHAR"),    // outside the unit's own text
      &add(*u, kQzpcvChar, cvfx::at(text, " IS"), "CHAR"),  // a blank: no token starts there
      &add(*u, kQzpcvNewWord, cvfx::at(text, "x :="), "X"),  // reports only
      &add(*u, 0x200000, cvfx::at(text, "x :="), "X"),       // a name change without a new name
  };
  for (qzpcv* item : items) {
    // An item that does not fit is no error: the call gives 0, and a caller has to look at the
    // applied flag to learn that nothing was done.
    EXPECT_EQ(qzpcviconvert(env, *u, *item), 0u) << item->kind;
    EXPECT_FALSE(item->applied()) << item->kind;
  }
  EXPECT_EQ(*u->source, text);
}

TEST_F(ApplyTest, AnAppliedItemIsNeverAppliedAgain) {
  const std::string text = "PROCEDURE p IS a CHAR; BEGIN NULL; END;";
  qzppu* u = listed(text);
  qzpcv& item = add(*u, kQzpcvCharOne, cvfx::at(text, "CHAR"), "CHAR");
  EXPECT_EQ(qzpcvpuconvert(env, *u, {}), kQzpcvConverted);
  // Asked for directly, an applied item is passed over with 0; the source below still has a single
  // VARCHAR2(1).
  EXPECT_EQ(qzpcviconvert(env, *u, item), 0u);
  int calls = 0;
  // With its item applied the unit has none to hand to the procedure, so the counter stays 0 and
  // no converted bit is set.
  EXPECT_EQ(qzpcvpuconvert(env, *u, [&](common::Env&, qzppu&, qzpcv&) { return ++calls, 0u; }), 0);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(*u->source, "PROCEDURE p IS a VARCHAR2(1); BEGIN NULL; END;");
}

TEST_F(ApplyTest, ItemsInsideARemovedStretchAreNotAppliedElsewhere) {
  // The LENGTH call lies inside the default that goes.
  const std::string text = "PROCEDURE p(a OUT NUMBER := LENGTH(b), c NUMBER) IS BEGIN NULL; END;";
  qzppu* u = listed(text);
  // The removal runs from := to the comma before c, taking LENGTH(b) and with it the place of the
  // second item.
  qzpcv& def = add(*u, kQzpcvOutDefault, cvfx::at(text, ":="));
  qzpcv& len = add(*u, kQzpcvLength, cvfx::at(text, "LENGTH"));
  EXPECT_EQ(qzpcvpuconvert(env, *u, {}), kQzpcvConverted);
  EXPECT_TRUE(def.applied());
  // An item that lost its place does not fail the unit: the result is still the plain converted
  // bit, and this flag tells which edit was left out.
  EXPECT_FALSE(len.applied());
  EXPECT_EQ(*u->source, "PROCEDURE p(a OUT NUMBER , c NUMBER) IS BEGIN NULL; END;");
}

TEST_F(ApplyTest, ConvertingAUnitGivesResultBits) {
  // Nothing to apply and a clean compile: 0; with messages: 2.
  qzppu* clean = listed("PROCEDURE p IS BEGIN NULL; END;");
  ASSERT_EQ(qzppucompile(env, *clean), 0);
  EXPECT_EQ(qzpcvpuconvert(env, *clean, {}), 0);
  qzppu* broken = listed("PROCEDURE q IS BEGIN undefined_thing; END;");
  // Not asserted to be 0 as above: undefined_thing leaves messages, which the conversion reports
  // though it has nothing to edit.
  qzppucompile(env, *broken);
  EXPECT_EQ(qzpcvpuconvert(env, *broken, {}), kQzpcvMessages);
  // Applied and recompiled: 1, and 3 when messages stay.
  const std::string fixable = "PROCEDURE r IS a CHAR; BEGIN NULL; END;";
  qzppu* fixed = listed(fixable);
  add(*fixed, kQzpcvCharOne, cvfx::at(fixable, "CHAR"), "CHAR");
  EXPECT_EQ(qzpcvpuconvert(env, *fixed, {}), kQzpcvConverted);
  const std::string half = "PROCEDURE s IS a CHAR; BEGIN undefined_thing; END;";
  qzppu* halfFixed = listed(half);
  add(*halfFixed, kQzpcvCharOne, cvfx::at(half, "CHAR"), "CHAR");
  // The edit succeeds while undefined_thing still does not compile, so both bits are set: 1 | 2 =
  // 3.
  EXPECT_EQ(qzpcvpuconvert(env, *halfFixed, {}), kQzpcvConverted | kQzpcvMessages);
  // A unit without a mark is left alone.
  qzppu* plain = make("PROCEDURE t IS BEGIN NULL; END;");
  EXPECT_EQ(qzpcvpuconvert(env, *plain, {}), 0);
}

TEST_F(ApplyTest, AFailingProcedureStopsTheUnit) {
  const std::string text = "PROCEDURE p IS a CHAR; b CHAR; BEGIN NULL; END;";
  qzppu* u = listed(text);
  qzpcv& first = add(*u, kQzpcvCharOne, cvfx::at(text, "CHAR"), "CHAR");
  // Searching for "CHAR; BEGIN" finds the second CHAR, as the first is followed by b.
  qzpcv& second = add(*u, kQzpcvCharOne, cvfx::at(text, "CHAR; BEGIN"), "CHAR");
  int calls = 0;
  const int bits = qzpcvpuconvert(env, *u, [&](common::Env& e, qzppu& unit, qzpcv& item) -> common::MsgCode {
    // The first item is passed on and applied; for the second an error is pushed and its code
    // returned, which ends the walk before that item is edited.
    if (++calls == 2) {
      e.errors().push(common::msgcode("qzpcv", 9));
      return e.errors().last();
    }
    return qzpcviconvert(e, unit, item);
  });
  // The failed bit comes alone, without the converted bit, although the first edit stays in the
  // source.
  EXPECT_EQ(bits, kQzpcvFailed);
  EXPECT_TRUE(first.applied());
  EXPECT_FALSE(second.applied());
  EXPECT_EQ(*u->source, "PROCEDURE p IS a VARCHAR2(1); b CHAR; BEGIN NULL; END;");
  // Takes the error pushed above out of the fixture's environment again.
  env.errors().clear();
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

// What the confirmation view selects: for %TYPE and %ROWTYPE the name that
// ends at the item's position, not the token after it.
TEST(Selection, EachKindSelectsItsConstruct) {
  struct Case {
    std::uint32_t kind;
    std::string text;
    std::string at;
    std::string selected;
  };
  // The type kinds point just past the name, so the selection reaches back from there across the
  // dots. A default ends at the comma outside the parentheses, not at the one in f(1, 2). A
  // missing RETURN is a place with no length, hence the empty text.
  const std::vector<Case> cases = {
      {kQzpcvRowType, "r emp; x emp;", "; x", "emp"},
      {kQzpcvType, "v scott.emp.ename;", ";", "scott.emp.ename"},
      {kQzpcvType, "v émp.ñame;", ";", "émp.ñame"},
      {kQzpcvOutDefault, "p(a OUT NUMBER := f(1, 2), b NUMBER)", ":=", ":= f(1, 2)"},
      {kQzpcvConstraint, "p(a VARCHAR2(10))", "(10", "(10)"},
      {kQzpcvLength, "x := LENGTH(s) + 1", "LENGTH", "LENGTH(s)"},
      {kQzpcvCharOne, "c CHAR;", "CHAR", "CHAR"},
      {kQzpcvNoReturn, "BEGIN NULL; END;", "END", ""},
  };
  for (const Case& c : cases) {
    // Built by hand without a unit: kind, line and column are enough for the selection.
    qzpcv item;
    item.kind = c.kind;
    std::tie(item.line, item.column) = cvfx::at(c.text, c.at);
    const std::optional<qzpcvselection> s = qzpcvselect(c.text, item);
    ASSERT_TRUE(s) << c.text;
    const std::size_t b = qzpcvbyteof(c.text, s->offset);
    // Offset and length are in characters while substr wants bytes: émp.ñame is 8 characters but
    // 10 bytes in UTF-8.
    EXPECT_EQ(c.text.substr(b, qzpcvbyteof(std::string_view(c.text).substr(b), s->length)), c.selected) << c.text;
  }
  qzpcv outside;
  outside.kind = kQzpcvChar;
  outside.line = 3;
  outside.column = 1;
  EXPECT_FALSE(qzpcvselect("one line", outside));
}

}  // namespace
}  // namespace qz

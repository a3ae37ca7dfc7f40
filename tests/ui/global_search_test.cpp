// Global search and replace: matches with their places, result lines, and
// replacements that keep every place right (line breaks included) and never
// rename a unit.
#include "exec/qzpxc.h"

#include <QLineEdit>

#include "common/env.h"
#include "dialogs/qzugs.h"
#include "dialogs/qzugsfind.h"
#include "dialogs/qzumn.h"
#include "fixture.h"
#include "toolkit/controls.h"
#include "toolkit/editor.h"
#include "toolkit/workbox.h"
#include "ui/qzupw.h"
#include "units/qzppu.h"
#include "units/qzppulookup.h"

using namespace uitest;

namespace {

// Checks text search on plain strings first, then drives the search dialog over two procedures,
// ONE and TWO, typed into a live session. The dialog tests fill in its fields, run a find or
// replace, and compare the result list, the status text and the units' stored source. Hooks and
// scripts set on the session's objects answer the questions and press Stop, so no test waits for a
// user.
TEST(TextSearchTest, PlacesAndResultLines) {
  common::Env env;
  struct Case {
    const char* pattern;
    bool regex, matchCase;
    const char* text;
    std::vector<std::pair<int, int>> places;  // line, column
  } cases[] = {
      {"ab", false, false, "xAb ab\nab", {{1, 2}, {1, 5}, {2, 1}}},
      {"ab", false, true, "xAb ab\nab", {{1, 5}, {2, 1}}},
      {"b+", true, true, "ébbb\n b", {{1, 2}, {2, 2}}},
      {"^n", true, false, "n\nN\n", {{1, 1}}},
      // Matches never overlap; characters, not bytes, count in columns.
      {"aa", false, true, "aaaa", {{1, 1}, {1, 3}}},
      {"bé", false, true, "ébé bé", {{1, 2}, {1, 5}}},
  };
  for (const Case& c : cases) {
    auto s = dialogs::TextSearch::create(env, c.pattern, c.regex, c.matchCase);
    ASSERT_TRUE(s) << c.pattern;
    auto found = s->findAll(env, c.text);
    ASSERT_TRUE(found);
    std::vector<std::pair<int, int>> places;
    for (const auto& m : *found) places.emplace_back(m.line, m.column);
    EXPECT_EQ(places, c.places) << c.pattern << " in " << c.text;
  }
  EXPECT_FALSE(dialogs::TextSearch::create(env, "", false, false));
  // With regex on, the unclosed group does not compile, so create yields nothing instead of a
  // search that fails later.
  EXPECT_FALSE(dialogs::TextSearch::create(env, "(", true, false));
  env.errors().clear();
  const std::string text = "begin\n  x := x + 1; " + std::string(100, 'y') + "\nend";
  auto s = dialogs::TextSearch::create(env, "x", false, true);
  auto found = s->findAll(env, text);
  ASSERT_EQ(found->size(), 2u);
  // The second x is taken: in "  x := x + 1;" the two stand in columns 3 and 8, which gives the
  // (2/8) in the result line.
  const std::string line = dialogs::resultLine("P", (*found)[1], text);
  EXPECT_TRUE(line.starts_with("P (2/8):   x := x + 1; yyy")) << line;
  // The source line has 114 characters but only its first 79 follow the 9-character prefix, 88 in
  // all. The leading blanks are kept and count towards the 79.
  EXPECT_EQ(line.size(), std::string("P (2/8): ").size() + 79);
}

// A head is the unit's kind and name in upper case, with leading comments skipped and nothing
// after the name. BODY belongs to the kind, and two functions with different names must have
// different heads.
TEST(TextSearchTest, UnitHeads) {
  EXPECT_EQ(dialogs::unitHead("-- note\nprocedure p is begin null; end;"), "PROCEDURE P");
  EXPECT_EQ(dialogs::unitHead("/* x */ package body pk is end;"), "PACKAGE BODY PK");
  EXPECT_NE(dialogs::unitHead("function f return number"), dialogs::unitHead("function g return number"));
}

struct Search : Ide {
  dialogs::GlobalSearch* g = nullptr;
  void SetUp() override {
    Ide::SetUp();
    type({"PROCEDURE one IS", "  a NUMBER := 0;", "BEGIN", "  a := a + 1; a := a + 2;", "END;"});
    type({"PROCEDURE two IS", "  a NUMBER := 0;", "BEGIN", "  a := 5;", "END;"});
    dialogs::dispatch(*ui, 0x6053);
    g = dialogs::findModule<dialogs::GlobalSearch>(*ui);
    ASSERT_TRUE(g && g->isOpen());
  }
  std::string source(const char* name) {
    qz::qzppu* u = qz::qzppufind(ui->env(), *host->cx, name, qz::kQzppuProcedures);
    return u ? qz::qzppugsource(ui->env(), *qz::qzppulast(u)).value_or("") : "";
  }
  // Reads the rows from the list control itself, so the tests see what is displayed and not just
  // what results() holds.
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    toolkit::controls::items(*session, g->control(g->kResults), out);
    return out;
  }
};

TEST_F(Search, ReplaceTwoMatchesOnOneLineAndKeepPlacesAfterALineBreak) {
  g->setText(g->kFind, "a :=");
  g->setChecked(g->kCase, true);
  EXPECT_EQ(g->findAll(), 0);
  ASSERT_EQ(g->results().size(), 3u);
  EXPECT_EQ(lines()[0], "ONE (4/3):   a := a + 1; a := a + 2;");
  EXPECT_EQ(lines()[1], "ONE (4/15):   a := a + 1; a := a + 2;");
  shot("qzugs");
  // Both matches of line 4: the second is still found after the first grew
  // a line break.
  g->setText(g->kReplacement, "a\n :=");
  // Rows 0 and 1 are ONE's matches; TWO's row stays unselected, and its source must come through
  // unchanged.
  const int rows[] = {0, 1};
  toolkit::controls::setSelected(*session, g->control(g->kResults), rows);
  std::vector<std::pair<std::string, int>> asked;
  ui->confirmHook = [&](common::MsgCode, std::string_view t, int buttons) {
    asked.emplace_back(t, buttons);
    return 1;
  };
  EXPECT_EQ(g->replaceSelected(), 0);
  EXPECT_EQ(g->replacements(), 2);
  // The count is acknowledged in a one-button alert.
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, int>>{{"2 replacements made.", 1}}));
  EXPECT_NE(source("ONE").find("  a\n := a + 1; a\n := a + 2;"), std::string::npos) << source("ONE");
  EXPECT_EQ(source("TWO").find("a\n"), std::string::npos);
  // The list shows where the matches are now.
  ASSERT_EQ(g->results().size(), 1u);
  EXPECT_EQ(g->results()[0].match.line, 4);
}

TEST_F(Search, AReplacementThatRenamesAUnitIsRefused) {
  g->setText(g->kFind, "two");
  g->setText(g->kReplacement, "three");
  ui->confirmHook = [](common::MsgCode, std::string_view, int) { return 1; };
  // The only "two" is the name in the procedure's heading, so replacing it would rename the unit.
  // The call returns kGsRenames and the source keeps the old name.
  EXPECT_EQ(g->replaceAll(), dialogs::kGsRenames);
  EXPECT_NE(source("TWO").find("PROCEDURE two"), std::string::npos);
  ui->env().errors().clear();
  g->setText(g->kFind, "5");
  g->setText(g->kReplacement, "6");
  // replaceAll needs no findAll before it: it does its own search for the new text.
  EXPECT_EQ(g->replaceAll(), 0);
  EXPECT_EQ(g->replacements(), 1);
  EXPECT_NE(source("TWO").find("a := 6;"), std::string::npos);
}

TEST_F(Search, StoppingKeepsTheMatchesFoundSoFar) {
  g->setText(g->kFind, "a :=");
  // Stop pressed after the first unit.
  toolkit::setWorkBoxScript(*session, [](int steps) { return steps == 1; });
  EXPECT_EQ(g->findAll(), 0);
  const std::size_t found = g->results().size();
  // Either unit may be searched first, so the count is 2 if that was ONE and 1 if it was TWO.
  EXPECT_TRUE(found == 1 || found == 2) << found;  // one unit's matches
  EXPECT_EQ(g->text(g->kStatus), "The search was stopped.");
  toolkit::setWorkBoxScript(*session, [](int) { return false; });
  EXPECT_EQ(g->findAll(), 0);
  // A new search starts the list afresh: three matches, not three added to those kept from the
  // stopped one.
  EXPECT_EQ(g->results().size(), 3u);
  EXPECT_EQ(g->text(g->kStatus), "3 matches found.");
}

TEST_F(Search, EditOpensTheEditorAtTheMatchAndAUnitGoneIsReported) {
  g->setText(g->kFind, "a + 2");
  ASSERT_EQ(g->findAll(), 0);
  ASSERT_EQ(g->results().size(), 1u);
  const int row[] = {0};
  toolkit::controls::setSelected(*session, g->control(g->kResults), row);
  EXPECT_TRUE(session->widget(g->control(g->kEdit))->isEnabled());
  // Sends the event for an activated row, so the editor opens through the dialog's own event
  // handling and not by a direct call to edit.
  toolkit::Event e;
  e.code = toolkit::EventCode::ListActivated;
  e.window = g->window();
  e.view = g->control(g->kResults);
  session->send(e);
  ASSERT_TRUE(g->editor());
  toolkit::editor::Attributes a;
  a.mask = toolkit::editor::Caret;
  toolkit::editor::get(*session, g->editor()->editorView(), a);
  EXPECT_EQ(a.caret, (toolkit::editor::Position{4, 19}));
  EXPECT_TRUE(alerts.empty());
  // The unit goes: Edit names it and opens nothing.
  g->editor()->close();
  g->setText(g->kFind, "a := 5");
  ASSERT_EQ(g->findAll(), 0);
  ASSERT_EQ(g->results().size(), 1u);
  type({".delete program two"});
  // Deleting the unit clears the pointer in a result already listed, so a result's unit must be
  // tested for null before use.
  ASSERT_FALSE(g->results()[0].unit) << pane();
  EXPECT_EQ(g->edit(row), dialogs::kGsGone);
}

TEST_F(Search, TokensGoInAtTheStartOfTheSelection) {
  const struct {
    std::uint16_t id;
    const char* token;
  } rows[] = {{0x6090, "."}, {0x6091, "[]"}, {0x6092, "[~]"}, {0x6093, "()"}, {0x6094, "|"}, {0x6095, "*"},
              {0x6096, "+"}, {0x6097, "\\n"}, {0x6098, "\\t"}, {0x6099, "\\b"}, {0x6100, "\\w"}, {0x6101, ""}};
  // The ids run on from 0x6099 to 0x6100, not to 0x609A, so they cannot be treated as one unbroken
  // range.
  for (const auto& r : rows) EXPECT_EQ(dialogs::regexToken(r.id), r.token) << std::hex << r.id;
  auto* field = qobject_cast<QLineEdit*>(session->widget(g->control(g->kFind)));
  ASSERT_TRUE(field);
  field->setText("abcd");
  field->setSelection(1, 2);  // "bc" selected: the token goes before it
  toolkit::Event e;
  e.code = toolkit::EventCode::PopupCommand;
  e.window = g->window();
  e.view = g->control(g->kTokens);
  e.word2 = 0x6091;
  session->send(e);
  // The selection starts at offset 1, so "[]" goes in between "a" and "bcd"; the selected "bc" is
  // kept, not overwritten.
  EXPECT_EQ(g->text(g->kFind), "a[]bcd");
}

}  // namespace

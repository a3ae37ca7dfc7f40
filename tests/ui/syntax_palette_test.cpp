// The syntax palette: its two pages (the resource file's nineteen
// categories, the built-in packages by the navigator's rules), the text box
// following the chosen item, and insertion into the editor used last with
// the caret after the text.
#include "dialogs/qzumn.h"
#include "dialogs/qzusp.h"
#include "fixture.h"
#include "toolkit/controls.h"
#include "toolkit/editor.h"
#include "ui/qzupw.h"

using namespace uitest;
namespace tc = toolkit::controls;
namespace te = toolkit::editor;

namespace {

TEST(PaletteCaret, EndsAfterTheTextsLastCharacter) {
  const struct {
    te::Position at;
    const char* text;
    te::Position end;
  } rows[] = {
      {{3, 4}, "NULL;", {3, 9}},                  // one line: same line, further on
      {{3, 4}, "BEGIN\n  NULL;\nEND;", {5, 4}},   // several: last line's length
      {{2, 0}, "a\n", {3, 0}},                    // ending in a line break
      {{1, 2}, "Grüße", {1, 7}},                  // characters, not bytes
      {{1, 2}, "x\nñé", {2, 2}},
      {{7, 1}, "", {7, 1}},
  };
  for (const auto& r : rows) EXPECT_EQ(dialogs::afterInsert(r.at, r.text), r.end) << r.text;
}

struct Palette : Ide {
  std::unique_ptr<ui::ProgramUnitEditor> pw;
  toolkit::Control editor;

  dialogs::SyntaxPalette* open() {
    EXPECT_EQ(dialogs::dispatch(*ui, 0x6068), 0);
    auto* p = dialogs::findModule<dialogs::SyntaxPalette>(*ui);
    EXPECT_TRUE(p && p->isOpen()) << ui->errorAlertText();
    return p;
  }
  std::vector<std::string> items(toolkit::Control v) {
    std::vector<std::string> out;
    EXPECT_EQ(tc::items(*session, v, out), toolkit::Status::Ok);
    return out;
  }
  std::string text(toolkit::Control v) {
    te::Attributes a;
    a.mask = te::Text;
    te::get(*session, v, a);
    return a.text;
  }
  void select(toolkit::Control v, int row, toolkit::EventCode code) {
    const int rows[] = {row};
    ASSERT_EQ(tc::setSelected(*session, v, rows), toolkit::Status::Ok);
    toolkit::Event e;
    e.code = code;
    e.window = session->windowOf(v);
    e.view = v;
    session->send(e);
  }
  // Chooses category c and item i of page 0 as a user would.
  void choose(dialogs::SyntaxPalette* p, int c, int i) {
    select(p->views(0).categories, c, toolkit::EventCode::PoplistSelection);
    select(p->views(0).items, i, toolkit::EventCode::ListSelection);
  }
  void press(dialogs::SyntaxPalette* p, int control) {
    toolkit::Event e;
    e.code = toolkit::EventCode::Button;
    e.window = p->window();
    e.view = p->control(control);
    session->send(e);
  }
  void useEditor(std::string_view content) {
    pw = std::make_unique<ui::ProgramUnitEditor>(*ui);
    ASSERT_TRUE(pw->loaded());
    editor = pw->editorView();
    te::Attributes a;
    a.mask = te::Text | te::Editable;
    a.text = std::string(content);
    a.editable = true;
    te::set(*session, editor, a);
    ui->currentSourceView = editor;
  }
  void place(te::Position caret, te::Position selEnd) {
    te::Attributes a;
    a.mask = te::Selection | te::Caret;
    a.selectionStart = caret;
    a.selectionEnd = selEnd;
    a.caret = selEnd;
    ASSERT_EQ(te::set(*session, editor, a), toolkit::Status::Ok);
  }
  te::Attributes state() {
    te::Attributes a;
    a.mask = te::Text | te::Caret | te::Selection;
    te::get(*session, editor, a);
    return a;
  }
  void TearDown() override {
    ui->currentSourceView = {};
    pw.reset();
    Ide::TearDown();
  }
};

TEST_F(Palette, SyntaxPageHoldsTheNineteenCategoriesWithSharedTemplates) {
  auto* p = open();
  ASSERT_TRUE(p);
  const dialogs::PalettePage& page = p->page(0);
  ASSERT_EQ(page.size(), 19u);
  const std::size_t counts[] = {4, 2, 9, 14, 24, 6, 5, 6, 3, 2, 3, 5, 2, 3, 4, 8, 5, 3, 7};
  for (std::size_t i = 0; i < page.size(); ++i) {
    EXPECT_EQ(page[i].items.size(), counts[i]) << page[i].title;
    for (const auto& item : page[i].items) EXPECT_FALSE(item.name.empty() || item.template_.empty()) << page[i].title;
  }
  // The list shows every title; the first category is chosen.
  const std::vector<std::string> titles = items(p->views(0).categories);
  ASSERT_EQ(titles.size(), 19u);
  EXPECT_EQ(titles[0], page[0].title);
  EXPECT_EQ(items(p->views(0).items).size(), 4u);
  EXPECT_EQ(text(p->views(0).text), page[0].items[0].template_);
  // Templates serving two items: rows 4/18, 4/19, 11/18, 11/19, 14/18, 14/19
  // and twice in row 6.
  const auto& t = [&](int row, int item) { return page[row - 1].items[item - 1].template_; };
  EXPECT_EQ(t(18, 1), t(4, 10));
  EXPECT_EQ(t(19, 3), t(4, 11));
  EXPECT_EQ(t(18, 2), t(11, 2));
  EXPECT_EQ(t(19, 4), t(11, 3));
  EXPECT_EQ(t(18, 3), t(14, 2));
  EXPECT_EQ(t(19, 5), t(14, 3));
  EXPECT_EQ(t(6, 5), t(6, 6));
  // Choosing follows into the item list and the text box.
  choose(p, 9, 1);
  EXPECT_EQ(items(p->views(0).items).size(), 2u);
  EXPECT_EQ(text(p->views(0).text), t(10, 2));
  // The text box cannot be typed into.
  te::Attributes ro;
  ro.mask = te::Editable;
  te::get(*session, p->views(0).text, ro);
  EXPECT_FALSE(ro.editable);
  QWidget* w = session->widget(p->window());
  w->resize(640, 480);
  EXPECT_TRUE(w->grab().save(QString::fromStdString(std::string(QZ_SHOTS) + "/qzusp.png")));
}

TEST_F(Palette, BuiltinsPageFollowsTheNavigatorsRules) {
  auto* p = open();
  ASSERT_TRUE(p);
  const dialogs::PalettePage& page = p->page(1);
  ASSERT_FALSE(page.empty());
  // The standard extensions first, unprefixed and sorted by name.
  EXPECT_EQ(page[0].title, "Standard Extensions");
  ASSERT_FALSE(page[0].items.empty());
  for (std::size_t i = 1; i < page[0].items.size(); ++i)
    EXPECT_LE(page[0].items[i - 1].name, page[0].items[i].name);
  for (const auto& item : page[0].items) EXPECT_EQ(item.template_.find("TOOL_SQL."), std::string::npos);
  bool sawPrefixed = false;
  for (const auto& c : page) {
    for (const char* hidden : {"HVITBLM", "STPROC", "QNT_QZ", "HALVEC_TABLE", "TESSERABC"})
      EXPECT_NE(c.title, hidden);
    EXPECT_NE(c.title, "TOOL_SQL");  // an extension has no category of its own
    if (&c == &page[0]) continue;
    for (const auto& item : c.items) {
      const bool prefixed = item.template_.starts_with(c.title + ".");
      if (c.title == "STANDARD" || c.title == "X$STANDARD") {
        EXPECT_FALSE(prefixed) << item.template_;
      } else {
        sawPrefixed = true;
        EXPECT_TRUE(prefixed) << item.template_;
      }
      // The template names the item's subprogram, as the declaration lists it.
      EXPECT_NE(item.template_.find(item.name), std::string::npos) << item.template_;
    }
  }
  EXPECT_TRUE(sawPrefixed);
}

TEST_F(Palette, InsertReplacesTheSelectionAndLeavesTheCaretAfterTheText) {
  useEditor("-- head\nx := 1;\ny := 2;\n");
  auto* p = open();
  ASSERT_TRUE(p);
  choose(p, 0, 0);  // BEGIN / NULL; / END; over three lines
  const std::string block = p->page(0)[0].items[0].template_;
  ASSERT_EQ(std::count(block.begin(), block.end(), '\n'), 2);
  // At the caret.
  place({2, 0}, {2, 0});
  press(p, p->kInsert);
  te::Attributes a = state();
  EXPECT_EQ(a.text, "-- head\n" + block + "x := 1;\ny := 2;\n");
  EXPECT_EQ(a.caret, (te::Position{4, 4}));
  // In place of a selection (made backwards), by activating an item.
  place({1, 3}, {1, 0});
  choose(p, 13, 1);  // COMMIT WORK;
  const std::string one = p->page(0)[13].items[1].template_;
  toolkit::Event e;
  e.code = toolkit::EventCode::ListActivated;
  e.window = p->window();
  e.view = p->views(0).items;
  session->send(e);
  a = state();
  EXPECT_EQ(a.text.substr(0, one.size() + 5), one + "head\n");
  EXPECT_EQ(a.caret, (te::Position{1, static_cast<int>(one.size())}));
  EXPECT_EQ(a.selectionStart, a.selectionEnd);
}

TEST_F(Palette, InsertDoesNothingWithoutAnEditableEditor) {
  auto* p = open();
  ASSERT_TRUE(p);
  // No editor used yet: Insert is disabled when the palette is activated
  // and pressing or activating inserts nothing and reports nothing.
  toolkit::Event act;
  act.code = toolkit::EventCode::Activated;
  act.window = p->window();
  session->send(act);
  EXPECT_FALSE(session->widget(p->control(p->kInsert))->isEnabled());
  press(p, p->kInsert);
  EXPECT_TRUE(alerts.empty());
  useEditor("abc");
  session->send(act);
  EXPECT_TRUE(session->widget(p->control(p->kInsert))->isEnabled());
  te::Attributes ro;
  ro.mask = te::Editable;
  ro.editable = false;
  te::set(*session, editor, ro);
  session->send(act);
  EXPECT_FALSE(session->widget(p->control(p->kInsert))->isEnabled());
  press(p, p->kInsert);
  EXPECT_EQ(state().text, "abc");
  EXPECT_TRUE(alerts.empty());
  // Deactivated: disabled whatever the editor.
  ro.editable = true;
  te::set(*session, editor, ro);
  act.code = toolkit::EventCode::Deactivated;
  session->send(act);
  EXPECT_FALSE(session->widget(p->control(p->kInsert))->isEnabled());
}

TEST_F(Palette, ReopeningKeepsThePagesAndIgnoresTheNewDescriptor) {
  dialogs::Descriptor d;
  d.mask = dialogs::kUser;
  d.user = 7;
  auto* p = dialogs::SyntaxPalette::open(*ui, d);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->userWord(), 7u);
  choose(p, 3, 2);
  const std::string shown = text(p->views(0).text);
  press(p, p->kClose);
  EXPECT_FALSE(p->isOpen());
  d.user = 9;
  EXPECT_EQ(dialogs::SyntaxPalette::open(*ui, d), p);
  EXPECT_TRUE(p->isOpen());
  EXPECT_EQ(p->userWord(), 7u);
  EXPECT_EQ(p->page(0).size(), 19u);
  // The choice survives the close.
  EXPECT_EQ(text(p->views(0).text), shown);
  std::vector<int> rows;
  tc::selected(*session, p->views(0).categories, rows);
  EXPECT_EQ(rows, std::vector<int>{3});
}

}  // namespace

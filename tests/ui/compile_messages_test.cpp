// The compile dialog, the message browser and the message window as a user
// meets them: a compile job over units with and without errors, Stop and
// Resume, a message chosen that opens the editor at its place; and the
// program-unit list following its namespace.
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "fixture.h"
#include "common/env.h"
#include "toolkit/editor.h"
#include "ui/qzubp.h"
#include "ui/qzubw.h"
#include "ui/qzuic.h"
#include "ui/qzupl.h"
#include "ui/qzupw.h"
#include "units/qzplc.h"
#include "units/qzpmg.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"
#include "units/qzppulookup.h"

using namespace uitest;
namespace ed = toolkit::editor;

namespace {

struct Compiling : Ide {
  qz::qzppu* unit(const char* name) { return qz::qzppufind(ui->env(), *host->cx, name, qz::kQzppuProcedures); }
  // Units typed at the prompt; "bad" ones get a text that fails to compile.
  qz::qzppu* make(const std::string& name, const std::string& body) {
    type({"PROCEDURE " + name + " IS", "BEGIN", "  NULL;", "END;"});
    qz::qzppu* u = unit(name.c_str());
    EXPECT_TRUE(u) << pane();
    if (!u || body.empty()) return u;
    qz::qzppuattrs a;
    a.words(qz::pa::kSource | qz::pa::kSourceLength);
    const std::string text = "PROCEDURE " + name + " IS\nBEGIN\n" + body + "\nEND;";
    a.source.text = text.c_str();
    a.source.length = text.size();
    EXPECT_EQ(qz::qzppusset(ui->env(), *host->cx, *u, a, 1), 0u);
    return u;
  }
  common::List<qz::qzppu> listed;
  // A job over the given units (the namespace also holds the packages').
  std::unique_ptr<ui::CompileJob> job(std::initializer_list<qz::qzppu*> units) {
    for (qz::qzppu* u : units) listed.append(u);
    qz::qzplcattrs a;
    a.mask = qz::kQzplcUnits;
    a.units = &listed;
    return ui::libraryCompileJob(ui->env(), qz::qzplccreate(ui->env(), *host->cx, a));
  }
  void settle(ui::CompileDialog& d) {
    for (int i = 0; i < 200 && !d.finished() && !d.stopped(); ++i) QApplication::processEvents();
  }
};

TEST_F(Compiling, CutMessageKeepsWordsAndCharactersWhole) {
  struct Case {
    std::string text;
    int width;
    std::vector<std::string> pieces;
  } cases[] = {
      {"short", 10, {"short"}},
      {"one two three", 8, {"one two ", "three"}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"line one\nline two", 40, {"line one", "line two"}},
      {"ééééé", 2, {"éé", "éé", "é"}},
      {"", 10, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const ui::TextPiece& p : ui::cutMessage(c.text, c.width)) got.push_back(c.text.substr(p.offset, p.length));
    EXPECT_EQ(got, c.pieces) << c.text;
  }
}

TEST_F(Compiling, DialogRunsStopsResumesAndOpensAMessageAtItsPlace) {
  qz::qzppu* one = make("ONE", "  nosuch;");
  qz::qzppu* fine = make("FINE", "");
  qz::qzppu* three = make("THREE", "  nosuch1;\n  nosuch2;\n  nosuch3;");
  ASSERT_TRUE(one && fine && three);
  const int watchers = one->observers.count();
  ui::CompileDialog d(*ui);
  ASSERT_TRUE(d.loaded());
  d.run(job({one, fine, three}), "namespace", false);
  ASSERT_TRUE(d.isOpen());
  // Stop after the first step: nothing more runs until Resume.
  QApplication::processEvents();
  auto* stop = session->widget(d.window())->findChild<QPushButton*>("qzuicv8");
  auto* resume = session->widget(d.window())->findChild<QPushButton*>("qzuicv9");
  ASSERT_TRUE(stop && resume);
  const std::string before = d.status();
  QTest::mouseClick(stop, Qt::LeftButton);
  EXPECT_TRUE(d.stopped());
  EXPECT_EQ(d.status(), "Stopped: " + before);
  EXPECT_FALSE(stop->isEnabled());
  EXPECT_TRUE(resume->isEnabled());
  const int at = d.percent();
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  EXPECT_EQ(d.percent(), at);
  QTest::mouseClick(resume, Qt::LeftButton);
  settle(d);
  ASSERT_TRUE(d.finished()) << d.percent() << " " << d.status() << pane();
  EXPECT_EQ(d.percent(), 100);
  EXPECT_EQ(d.status(), "Compiled, with messages.");
  // Units listed once each, in the order they first reported.
  const std::vector<qz::qzppu*> reported = d.unitsWithMessages();
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0], one);
  EXPECT_EQ(reported[1], three);
  EXPECT_TRUE(session->widget(d.window())->findChild<QPushButton*>("qzuicv12")->isEnabled());
  // The browser: a heading per unit (one message: singular), then each message.
  ui::MessageBrowser& b = *d.browser();
  ASSERT_FALSE(b.lines().empty());
  EXPECT_EQ(b.lineText(0), "Procedure Body ONE: 1 message");
  int threeHeading = -1;
  for (int i = 0; i < static_cast<int>(b.lines().size()); ++i)
    if (b.lines()[static_cast<std::size_t>(i)].unit == three && b.lines()[static_cast<std::size_t>(i)].kind ==
                                                                    ui::MessageBrowser::LineKind::Unit)
      threeHeading = i;
  ASSERT_GT(threeHeading, 0);
  EXPECT_NE(b.lineText(threeHeading).find(": 3 messages"), std::string::npos) << b.lineText(threeHeading);
  QApplication::processEvents();
  EXPECT_TRUE(session->widget(d.window())->grab().save(QString(QZ_SHOTS) + "/qzuic_done.png"));

  // Enter on THREE's second message: the message window opens on it, the
  // editor shows THREE with the caret at line, column - 1; the dialog goes.
  const qz::qzpmg* second = three->messages[1].get();
  ASSERT_EQ(b.locate(three, second), 0u);
  auto* list = session->widget(d.window())->findChild<QListWidget*>("qzuicv7");
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_FALSE(d.isOpen());
  ui::MessageWindow* mw = d.messageWindow();
  ASSERT_TRUE(mw && mw->isOpen());
  ASSERT_TRUE(mw->editor() && mw->editor()->copy());
  EXPECT_EQ(mw->editor()->original(), three);
  ed::Attributes caret;
  caret.mask = ed::Caret;
  ed::get(*session, mw->editor()->editorView(), caret);
  EXPECT_EQ(caret.caret.line, static_cast<int>(second->line));
  EXPECT_EQ(caret.caret.column, static_cast<int>(second->column) - 1);
  EXPECT_TRUE(session->widget(mw->window())->grab().save(QString(QZ_SHOTS) + "/qzubw.png"));
  // Closing the window lets go of every unit.
  mw->hide();
  EXPECT_EQ(one->observers.count(), watchers);
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

TEST_F(Compiling, BrowserNavigatesAndDropsAUnitThatGoes) {
  qz::qzppu* one = make("ONE", "  nosuch;");
  qz::qzppu* three = make("THREE", "  nosuch1;\n  nosuch2;\n  nosuch3;");
  ASSERT_TRUE(one && three);
  for (qz::qzppu* u : {one, three}) qz::qzppucompile(ui->env(), *u);
  // Each has the closing count besides its errors.
  ASSERT_EQ(one->messages.size(), 2u);
  ASSERT_EQ(three->messages.size(), 4u);
  ui::MessageWindow w(*ui);
  ASSERT_TRUE(w.loaded());
  w.open({one, three}, "");
  ui::MessageBrowser& b = *w.browser();
  std::vector<std::pair<const qz::qzppu*, const qz::qzpmg*>> chosen;
  b.onSelect = [&](qz::qzppu* u, const qz::qzpmg* m) { chosen.emplace_back(u, m); };
  auto selected = [&] { return b.lines()[static_cast<std::size_t>(b.selection())]; };

  EXPECT_EQ(b.selection(), -1);
  ASSERT_EQ(b.nextMessage(), 0u);  // nothing selected: the first message
  EXPECT_EQ(selected().message, one->messages[0].get());
  EXPECT_EQ(b.previousUnit(), ui::kUbpNoLine);  // first unit: nothing before
  ASSERT_EQ(b.nextUnit(), 0u);
  EXPECT_EQ(selected().message, three->messages[0].get());
  ASSERT_EQ(b.previousUnit(), 0u);
  EXPECT_EQ(selected().message, one->messages[0].get());
  // A click on a message's text line selects the message from its heading.
  ASSERT_EQ(b.select(b.selection() + 1), 0u);
  EXPECT_EQ(b.lines()[static_cast<std::size_t>(b.selection())].kind, ui::MessageBrowser::LineKind::Heading);
  // A unit heading is a selection of its own, with no message.
  ASSERT_EQ(b.select(0), 0u);
  EXPECT_EQ(chosen.back().second, nullptr);
  EXPECT_EQ(b.select(10000), ui::kUbpNoLine);
  while (b.down() == 0) {}
  EXPECT_EQ(b.cursor(), static_cast<int>(b.lines().size()));
  EXPECT_EQ(b.down(), ui::kUbpLastLine);

  // The unit goes: its lines go at once, and nothing watches it any more.
  ASSERT_EQ(qz::qzppudestroy(ui->env(), three), 0u);
  for (const auto& l : b.lines()) EXPECT_EQ(l.unit, one);
  EXPECT_EQ(b.units().size(), 1u);
}

TEST_F(Compiling, UnitListFollowsItsNamespaceWithOneRebuild) {
  ui::UnitListPane* pane = nullptr;
  toolkit::Window w = ui->load("qzubw");  // any window with a list control
  ASSERT_TRUE(w);
  const toolkit::Control list = session->findView(w, "qzubwv2");
  auto p = std::make_unique<ui::UnitListPane>(*ui, list);
  pane = p.get();
  make("ZED", "");
  const int watchers = unit("ZED")->observers.count();
  pane->update();
  const std::size_t start = pane->units().size();
  // Created meanwhile: listed at its sorted place after one rebuild.
  const int rebuilds = pane->rebuilds();
  make("ALPHA", "");
  make("MID", "");
  EXPECT_TRUE(pane->rebuildPending());
  QApplication::processEvents();
  EXPECT_EQ(pane->rebuilds(), rebuilds + 1);
  ASSERT_EQ(pane->units().size(), start + 2);
  std::vector<std::string> names;
  for (qz::qzppu* u : pane->units()) names.push_back(u->nameCache);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << ::testing::PrintToString(names);
  // Selection: the units chosen, none when nothing is.
  EXPECT_TRUE(pane->selected().empty());
  auto* l = qobject_cast<QListWidget*>(session->widget(list));
  for (int i = 0; i < 3 && i < l->count(); ++i) l->item(i)->setSelected(true);
  EXPECT_EQ(pane->selected().size(), std::min<std::size_t>(3, pane->units().size()));
  // Destroyed: its line goes.
  qz::qzppu* mid = unit("MID");
  ASSERT_EQ(qz::qzppudestroy(ui->env(), mid), 0u);
  EXPECT_EQ(std::count(pane->units().begin(), pane->units().end(), mid), 0);
  // Cleared: nothing is watched.
  qz::qzppu* zed = unit("ZED");
  pane->clear();
  EXPECT_EQ(zed->observers.count(), watchers);
  p.reset();
  ui->forget(w);
  session->destroy(w);
}

}  // namespace

// The breakpoint dialog: proposed from the interpreter window's caret line,
// a body of several lines sent as the rest of the command, and edits that
// never lose the breakpoint they change.
#include "exec/qzpxc.h"

#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "common/env.h"
#include "dialogs/qzubk.h"
#include "dialogs/qzust.h"
#include "dialogs/qzumn.h"
#include "exec/qzabp.h"
#include "exec/qzacx.h"
#include "exec/qzatr.h"
#include "fixture.h"
#include "foundation/qzpcx.h"
#include "toolkit/editor.h"
#include "units/qzppu.h"
#include "units/qzppulookup.h"

using namespace uitest;
namespace ed = toolkit::editor;

namespace {

struct Breakpoints : Ide {
  qz::qzabp* only() {
    qz::qzacx* acx = host->cx->debugActions.get();
    qz::qzabp* found = nullptr;
    int n = 0;
    for (const auto& a : *acx->actions)
      if (auto* bp = dynamic_cast<qz::qzabp*>(a.get())) {
        found = bp;
        ++n;
      }
    return n == 1 ? found : nullptr;
  }
  void showProcedure() {
    type({"PROCEDURE q IS", "  n NUMBER := 0;", "BEGIN", "  n := 1;", "  n := 2;", "END;"});
    qz::qzppu* q = qz::qzppufind(ui->env(), *host->cx, "Q", qz::kQzppuProcedures);
    ASSERT_TRUE(q);
    win->showUnit(q);
    ed::Attributes a;
    a.mask = ed::Caret;
    a.caret = {4, 0};
    ASSERT_EQ(ed::set(*session, win->sourcePane().view(), a), toolkit::Status::Ok);
  }
};

TEST_F(Breakpoints, ANewBreakpointOnTheCaretLineWithATwoLineBody) {
  showProcedure();
  dialogs::dispatch(*ui, 0x6035);
  dialogs::BreakpointDialog* d = nullptr;
  for (const auto& r : ui->dialogRecords)
    if (r->resource() == "qzubk") d = static_cast<dialogs::BreakpointDialog*>(r.get());
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->isOpen());
  EXPECT_EQ(d->text(d->kUnit), "Q");
  EXPECT_EQ(d->text(d->kLine), "4");
  EXPECT_TRUE(d->checked(d->kEnabled));
  d->setBody("TEXT_IO.PUT_LINE('a');\nTEXT_IO.PUT_LINE('b');");
  shot("qzubk");
  EXPECT_EQ(d->accept(), 0) << pane();
  // Run at the prompt as typed: the body is the rest of the command.
  EXPECT_NE(pane().find(".BREAK PROGRAM Q LINE 4 ON TRIGGER TEXT_IO.PUT_LINE('a');"), std::string::npos) << pane();
  qz::qzabp* bp = only();
  ASSERT_TRUE(bp) << pane();
  EXPECT_EQ(bp->line, 4);
  EXPECT_NE(bp->triggerText.value_or("").find("TEXT_IO.PUT_LINE('a');\nTEXT_IO.PUT_LINE('b');"), std::string::npos);
  EXPECT_FALSE(d->isOpen());  // closed by the announcement
}

// The caret never proposes a line the unit does not have: a unit newly
// shown starts at its top, and the empty line after its last line break
// counts as its last line.
TEST_F(Breakpoints, TheProposedLineIsALineOfTheUnit) {
  showProcedure();
  qz::qzppu* q = qz::qzppufind(ui->env(), *host->cx, "Q", qz::kQzppuProcedures);
  ASSERT_TRUE(q);
  win->showUnit(nullptr);
  win->showUnit(q);
  auto proposed = [&] {
    dialogs::dispatch(*ui, 0x6035);
    dialogs::BreakpointDialog* d = nullptr;
    for (const auto& r : ui->dialogRecords)
      if (r->resource() == "qzubk") d = static_cast<dialogs::BreakpointDialog*>(r.get());
    if (!d) return std::string("no dialog");
    std::string line = d->text(d->kLine);
    d->close();
    return line;
  };
  EXPECT_EQ(proposed(), "1");
  int count = 0;
  ed::lineCount(*session, win->sourcePane().view(), count);
  ed::Attributes a;
  a.mask = ed::Caret;
  a.caret = {count, 0};
  ASSERT_EQ(ed::set(*session, win->sourcePane().view(), a), toolkit::Status::Ok);
  EXPECT_EQ(proposed(), "6");
}

// The unit typed as at the prompt: an ordinary name in any case is the
// unit; a name in double quotes is taken as it stands, and a quoted name
// no unit bears is refused with the dialog left open.
TEST_F(Breakpoints, TheUnitIsTypedAsAtThePrompt) {
  showProcedure();
  struct Case {
    const char* typed;
    bool set;
  } cases[] = {{"q", true}, {" Q ", true}, {"\"Q\"", true}, {"\"q\"", false}};
  for (const Case& c : cases) {
    dialogs::dispatch(*ui, 0x6035);
    dialogs::BreakpointDialog* d = nullptr;
    for (const auto& r : ui->dialogRecords)
      if (r->resource() == "qzubk") d = static_cast<dialogs::BreakpointDialog*>(r.get());
    ASSERT_TRUE(d) << c.typed;
    auto* field = session->widget(d->window())->findChild<QLineEdit*>("qzubkv4");
    ASSERT_TRUE(field);
    field->selectAll();
    QTest::keyClicks(field, c.typed);
    EXPECT_EQ(d->accept() == 0, c.set) << c.typed << "\n" << pane();
    qz::qzabp* bp = only();
    EXPECT_EQ(bp != nullptr, c.set) << c.typed;
    if (bp) type({".DELETE BREAKPOINT " + std::to_string(bp->id)});
    if (d->isOpen()) d->close();
    ui->env().errors().clear();
  }
}

TEST_F(Breakpoints, TheLinesOfAnEdit) {
  showProcedure();
  type({".BREAK PROGRAM Q LINE 4"});
  qz::qzabp* bp = only();
  ASSERT_TRUE(bp);
  auto* d = dialogs::BreakpointDialog::open(*ui, bp);
  ASSERT_TRUE(d);
  std::vector<std::string> lines;
  ui->commandHook = [&](std::string_view l) {
    lines.emplace_back(l);
    return 0;
  };
  d->setText(d->kUnit, "my unit");
  d->setText(d->kLine, "5");
  d->setChecked(d->kEnabled, false);
  d->setBody("n := 7;");
  EXPECT_EQ(d->accept(), 0);
  ui->commandHook = nullptr;
  EXPECT_EQ(lines, (std::vector<std::string>{".DELETE BREAKPOINT " + std::to_string(bp->id) + "\n",
                                             ".BREAK PROGRAM \"my unit\" LINE 5 OFF TRIGGER n := 7;\n"}));
}

TEST_F(Breakpoints, AFailingEditKeepsTheBreakpoint) {
  showProcedure();
  type({".BREAK PROGRAM Q LINE 4"});
  qz::qzabp* bp = only();
  ASSERT_TRUE(bp) << pane();
  auto* d = dialogs::BreakpointDialog::open(*ui, bp);
  ASSERT_TRUE(d);
  EXPECT_EQ(dialogs::BreakpointDialog::open(*ui, bp), d);  // one dialog per breakpoint
  EXPECT_EQ(d->text(d->kNumber), std::to_string(bp->id));
  // Checked before anything runs: the breakpoint stays as it was.
  d->setBody("IF n = 1 THEN");
  EXPECT_EQ(d->accept(), dialogs::kBkIncomplete);
  EXPECT_EQ(only(), bp);
  d->setText(d->kLine, "");
  EXPECT_EQ(d->accept(), dialogs::kBkNoLine);
  ui->env().errors().clear();
  alerts.clear();
  // A BREAK the interpreter refuses after the DELETE: the old one comes back.
  d->setText(d->kLine, "4");
  d->setBody("no_such_thing(;");
  EXPECT_NE(d->accept(), 0);
  ui->env().errors().clear();
  qz::qzabp* back = only();
  ASSERT_TRUE(back) << pane();
  EXPECT_EQ(back->line, 4);
  EXPECT_FALSE(back->triggerText);
  EXPECT_TRUE(d->isOpen());
  EXPECT_EQ(d->breakpoint(), back);
  // Disabled elsewhere: the dialog follows; deleted: it closes.
  type({".DISABLE BREAKPOINT " + std::to_string(back->id)});
  EXPECT_FALSE(d->checked(d->kEnabled));
  type({".DELETE BREAKPOINT " + std::to_string(back->id)});
  EXPECT_FALSE(d->isOpen());
  EXPECT_EQ(d->breakpoint(), nullptr);
}

TEST_F(Breakpoints, TriggersAtALineOrEveryStopAndTheirEdits) {
  showProcedure();
  dialogs::dispatch(*ui, 0x6036);
  dialogs::TriggerDialog* d = nullptr;
  for (const auto& r : ui->dialogRecords)
    if (r->resource() == "qzutr") d = static_cast<dialogs::TriggerDialog*>(r.get());
  ASSERT_TRUE(d && d->isOpen());
  EXPECT_EQ(d->text(d->kUnit), "Q");
  EXPECT_EQ(d->text(d->kLine), "4");
  d->setBody("TEXT_IO.PUT_LINE('t');");
  shot("qzutr");
  EXPECT_EQ(d->accept(), 0) << pane();
  EXPECT_FALSE(d->isOpen());
  qz::qzatr* t = nullptr;
  for (const auto& a : *host->cx->debugActions->actions)
    if (auto* x = dynamic_cast<qz::qzatr*>(a.get())) t = x;
  ASSERT_TRUE(t) << pane();
  EXPECT_EQ(t->triggerKind, 2);
  // The lines of an edit to a trigger at every stop, disabled.
  ASSERT_EQ(dialogs::TriggerDialog::open(*ui, t), d);
  std::vector<std::string> lines;
  ui->commandHook = [&](std::string_view l) {
    lines.emplace_back(l);
    return 0;
  };
  d->choose(2);
  EXPECT_FALSE(session->widget(d->control(d->kUnit))->isEnabled());
  d->setChecked(d->kEnabled, false);
  EXPECT_EQ(d->accept(), 0);
  ui->commandHook = nullptr;
  EXPECT_EQ(lines, (std::vector<std::string>{".DELETE TRIGGER " + std::to_string(t->id) + "\n",
                                             ".TRIGGER ALWAYS OFF SOURCE TEXT_IO.PUT_LINE('t');\n"}));
  // A body that does not compile after the DELETE: the trigger comes back.
  ASSERT_TRUE(dialogs::TriggerDialog::open(*ui, t));
  d->setBody("no_such(;");
  EXPECT_NE(d->accept(), 0);
  ui->env().errors().clear();
  qz::qzatr* back = nullptr;
  for (const auto& a : *host->cx->debugActions->actions)
    if (auto* x = dynamic_cast<qz::qzatr*>(a.get())) back = x;
  ASSERT_TRUE(back) << pane();
  EXPECT_EQ(back->triggerKind, 2);
  EXPECT_NE(back->text.find("PUT_LINE('t')"), std::string::npos);
  EXPECT_TRUE(d->isOpen());
}

TEST_F(Breakpoints, StepUntilTheStepDialogClosesItself) {
  EXPECT_FALSE(dialogs::StepDialog::open(*ui)->isOpen());  // nothing runs: nothing shows
  type({"PROCEDURE r IS", "BEGIN", "  TEXT_IO.PUT_LINE('a');", "  TEXT_IO.PUT_LINE('b');", "END;",
        ".BREAK PROGRAM R LINE 3"});
  qz::qzpxcattrs attrs;
  qz::qzpxc* xc = qz::qzpxccreate(ui->env(), *host->cx, attrs);
  ASSERT_TRUE(xc);
  ASSERT_EQ(qz::qzpxcinit(ui->env(), *xc, *qz::qzppufind(ui->env(), *host->cx, "R", qz::kQzppuProcedures)), 0u);
  dialogs::StepDialog* d = nullptr;
  int applies = 0;
  std::vector<std::string> shown;
  QTimer t;
  QObject::connect(&t, &QTimer::timeout, [&] {
    if (!win->running()) return;
    if (!d || !d->isOpen()) {
      dialogs::dispatch(*ui, 0x6033);
      d = dialogs::findModule<dialogs::StepDialog>(*ui);
      if (!d || !d->isOpen()) return;
      EXPECT_TRUE(d->checked(d->kInto));
      EXPECT_EQ(d->text(d->kCount), "1");
      EXPECT_FALSE(session->widget(d->control(d->kUnit))->isEnabled());
      d->choose(d->kTo);
      EXPECT_TRUE(session->widget(d->control(d->kUnit))->isEnabled());
      d->choose(d->kOver);
      shot("qzust");
    }
    ++applies;
    d->apply();
  });
  t.start(0);
  EXPECT_EQ(win->run(*xc), 0);
  t.stop();
  ASSERT_TRUE(d);
  EXPECT_GE(applies, 1);
  EXPECT_FALSE(d->isOpen());  // the run ended
  EXPECT_EQ(d->run(), nullptr);
  EXPECT_NE(pane().find(".STEP OVER COUNT 1\n"), std::string::npos) << pane();
  qz::qzpxcdestroy(ui->env(), xc);
}

}  // namespace

// Server-context debugging from the interpreter window, on the session's
// embedded database: start (with the name dialog), the generated procedure's
// run followed to its end and removal, the outcome reported through the
// package, and stop. What reached the package is read back from the record
// its server half keeps (QZ_CTXDBG_LOG).
// The engine's headers come before Qt's: they have members named like Qt's
// keyword macros.
#include "exec/qzpxc.h"

#include <algorithm>
#include <functional>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "common/env.h"
#include "dialogs/qzugl.h"
#include "fixture.h"
#include "foundation/qzpcx.h"
#include "toolkit/codes.h"
#include "toolkit/menus.h"
#include "ui/qzuiwsd.h"
#include "units/qzppu.h"
#include "units/qzppulookup.h"

using namespace uitest;

namespace {

using toolkit::Command;

struct ServerDebug : Ide {
  void send(Command command) {
    toolkit::Event e;
    e.code = toolkit::EventCode::MenuCommand;
    e.window = win->window();
    e.word2 = toolkit::id(command);
    session->send(e);
  }
  bool enabled(Command command) {
    bool on = false, checked = false;
    EXPECT_EQ(toolkit::commandState(*session, win->window(), toolkit::id(command), on, checked), toolkit::Status::Ok);
    return on;
  }
  void setName(const char* name) {
    qz::qzpcxattrs a;
    a.mask = {qz::kQzpcxMore, qz::kQzpcxMore, qz::w3::kUiText1};
    a.uiText1.text = name;
    ASSERT_EQ(qz::qzpcxset(*host->cx, a), 0u);
  }
  std::string unitName() { return host->cx->uiText2.value_or(""); }
  // The name dialog, answered as soon as the start command opens it.
  void answerNameDialog(std::string typed, bool ok) {
    QTimer::singleShot(0, [this, typed, ok] {
      auto* d = dialogs::findModule<dialogs::ServerDebugNameDialog>(*ui);
      ASSERT_TRUE(d);
      if (!typed.empty()) {
        auto* f = qobject_cast<QLineEdit*>(session->widget(d->control(d->kField)));
        ASSERT_TRUE(f);
        f->setText(QString::fromStdString(typed));
      }
      auto* b = qobject_cast<QPushButton*>(session->widget(d->control(ok ? d->kOk : d->kCancel)));
      ASSERT_TRUE(b);
      QTest::mouseClick(b, Qt::LeftButton);
    });
  }
  std::size_t runs() { return host->cx->runList ? host->cx->runList->count() : 0; }
  // The lines a query typed at the prompt printed that begin with "row:".
  std::vector<std::string> rows(const std::string& select) {
    const std::size_t before = pane().size();
    win->typeAtPrompt(select + "\n");
    std::vector<std::string> out;
    std::string text = pane().substr(before), line;
    for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
      end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      line = text.substr(at, end - at);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      if (line.rfind("row:", 0) == 0) out.push_back(line.substr(4));
    }
    return out;
  }
  // The package's record: name|event|status|error text, oldest first.
  std::vector<std::string> record() {
    return rows("SELECT 'row:' || SESSION_NAME || '|' || EVENT || '|' || STATUS || '|' || ERROR_TEXT "
                "FROM QZ_CTXDBG_LOG ORDER BY SEQ;");
  }
  bool storedProcedure(const std::string& name) {
    return !rows("SELECT 'row:' || OBJECT_NAME FROM USER_OBJECTS WHERE OBJECT_NAME = '" + name + "';").empty();
  }
  qz::qzppu* clientProcedure(const std::string& name) {
    common::ErrorFrame quiet(ui->env().errors());
    return qz::qzppufind(ui->env(), *host->cx, name, qz::kQzppuProcedures);
  }
};

TEST_F(ServerDebug, CancellingTheNameDialogChangesNothing) {
  ASSERT_TRUE(enabled(Command::StartServerDebug));
  EXPECT_FALSE(enabled(Command::StopServerDebug));
  answerNameDialog("", false);
  send(Command::StartServerDebug);
  EXPECT_FALSE(host->cx->uiText1);
  EXPECT_EQ(unitName(), "");
  EXPECT_TRUE(enabled(Command::StartServerDebug));
  EXPECT_FALSE(enabled(Command::StopServerDebug));
  EXPECT_EQ(runs(), 0u);
  EXPECT_TRUE(alerts.empty());
}

TEST_F(ServerDebug, ANormalFinishSendsTheResultsOnceAndDropsBothProcedures) {
  answerNameDialog("dbg1", true);
  send(Command::StartServerDebug);
  const std::string unit = unitName();
  ASSERT_FALSE(unit.empty()) << pane();
  // The generated procedure stopped at its first statement: the window
  // follows its run and shows a fresh prompt.
  ASSERT_EQ(runs(), 1u) << pane();
  EXPECT_EQ(pane().substr(pane().size() - 11), "Halvec(1)> ") << pane();
  EXPECT_TRUE(clientProcedure(unit));
  EXPECT_TRUE(storedProcedure("QZ_DBG1")) << pane();
  EXPECT_FALSE(enabled(Command::StartServerDebug));
  EXPECT_TRUE(enabled(Command::StopServerDebug));
  shot("qzuiw_server_debug");

  type({".go"});
  EXPECT_EQ(runs(), 0u) << pane();
  EXPECT_EQ(unitName(), "");
  EXPECT_EQ(*host->cx->uiText1, "dbg1");  // kept for the next start
  EXPECT_FALSE(clientProcedure(unit));
  EXPECT_FALSE(storedProcedure("QZ_DBG1")) << pane();
  EXPECT_TRUE(enabled(Command::StartServerDebug));
  EXPECT_TRUE(enabled(Command::StopServerDebug));
  // The server procedure ran inside the debugged run; one results call and
  // no stop call followed.
  EXPECT_EQ(record(), (std::vector<std::string>{"dbg1|INIT||", "dbg1|SERVER||", "dbg1|RESULTS||"})) << pane();
  EXPECT_TRUE(alerts.empty()) << alerts.front();

  // Started again, the kept name is used without the dialog.
  send(Command::StartServerDebug);
  ASSERT_EQ(runs(), 1u) << pane();
  EXPECT_NE(unitName(), unit);
  type({".go"});
  EXPECT_EQ(record().size(), 6u) << pane();
}

// How a run that did not finish is reported: the three-argument call with
// the run's error and its text, else the two-argument call with a status.
TEST_F(ServerDebug, ARunThatDoesNotFinishReportsItsOutcome) {
  struct Case {
    const char* name;
    std::function<void()> act;
    std::string status;  // the STOP row's status
    bool text;           // with an error text
  };
  const Case cases[] = {
      // The server procedure's table is gone: its insert fails.
      {"failed", [&] { type({"DROP TABLE QZ_CTXDBG_LOG;", ".go", ".go"}); }, "", true},
      // The run goes while it is suspended.
      {"gone", [&] { qz::qzpxcdestroy(ui->env(), host->cx->runList->at(0)); }, "-9", false},
      // Stop resets the run: it failed, without a text.
      {"reset", [&] { send(Command::StopServerDebug); }, "-8", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setName(c.name);
    send(Command::StartServerDebug);
    const std::string unit = unitName();
    ASSERT_EQ(runs(), 1u) << pane();
    c.act();
    EXPECT_EQ(runs(), 0u) << pane();
    EXPECT_EQ(unitName(), "");
    EXPECT_FALSE(clientProcedure(unit));
    const std::vector<std::string> r = record();
    ASSERT_FALSE(r.empty()) << pane();
    const std::string stop = r.back();
    const std::string head = std::string(c.name) + "|STOP|";
    ASSERT_EQ(stop.substr(0, head.size()), head) << pane();
    const std::string rest = stop.substr(head.size());
    const std::size_t bar = rest.find('|');
    ASSERT_NE(bar, std::string::npos);
    if (c.text) {
      EXPECT_GT(std::stoi(rest.substr(0, bar)), 0) << stop;
      EXPECT_FALSE(rest.substr(bar + 1).empty()) << stop;
    } else {
      EXPECT_EQ(rest, c.status + "|");
    }
    EXPECT_EQ(std::count_if(r.begin(), r.end(), [&](const std::string& s) { return s.find("|RESULTS|") != std::string::npos; }), 0);
    alerts.clear();
  }
}

TEST_F(ServerDebug, ANameWithAQuoteReachesThePackageUnchanged) {
  answerNameDialog("o'brien", true);
  send(Command::StartServerDebug);
  ASSERT_EQ(runs(), 1u) << pane();
  type({".go"});
  EXPECT_EQ(record(), (std::vector<std::string>{"o'brien|INIT||", "o'brien|RESULTS||"})) << pane();
  EXPECT_EQ(unitName(), "");
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

TEST_F(ServerDebug, StopWithNothingRunningOnlyClearsTheNames) {
  setName("idle");
  std::vector<std::string> lines;
  ui->commandHook = [&](std::string_view l) {
    lines.emplace_back(l);
    return 0;
  };
  toolkit::setCommandEnabled(*session, {}, toolkit::id(Command::StopServerDebug), true);
  send(Command::StopServerDebug);
  ui->commandHook = nullptr;
  EXPECT_TRUE(lines.empty());
  EXPECT_FALSE(host->cx->uiText1);
  EXPECT_FALSE(host->cx->uiText2);
  EXPECT_FALSE(enabled(Command::StopServerDebug));
  EXPECT_TRUE(enabled(Command::StartServerDebug));
}

TEST(ServerDebugStatements, NamesAreLiteralsAndTextsHaveTheirRoom) {
  common::Env env;
  std::string s;
  ASSERT_EQ(ui::initDebugStatement(env, "it's", "PU_1", s), 0u);
  EXPECT_EQ(s, "QNT_QZ_CTXDBG.INIT_DEBUG('it''s', 'PU_1');");
  ASSERT_EQ(ui::stopSessionStatement(env, "a", -9, s), 0u);
  EXPECT_EQ(s, "QNT_QZ_CTXDBG.STOP_DEBUGSESSION('a', -9);\n");
  // The error text may be long: the stop call is sized to its parts.
  const std::string text(300, 'x');
  ASSERT_EQ(ui::stopSessionStatement(env, "a", 20001, text, s), 0u);
  EXPECT_EQ(s, "QNT_QZ_CTXDBG.STOP_DEBUGSESSION('a', 20001, '" + text + "');\n");
  // Other statements fit in 128 bytes or fail with the formatter's overflow.
  EXPECT_EQ(ui::initDebugStatement(env, std::string(100, 'n'), "PU_1", s), common::msgcode("qzxst", 4));
  EXPECT_EQ(ui::dropServerProcedureStatement("dbg1"), "DROP PROCEDURE QZ_dbg1;");
  for (const char* bad : {"o'brien", "a b", "x-y", "", "abcdefghijklmnopqrstuvwxyz12"})
    EXPECT_FALSE(ui::dropServerProcedureStatement(bad)) << bad;
}

}  // namespace

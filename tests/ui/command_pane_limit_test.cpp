// The command pane keeps as many lines as the user's setting says.
#include <QPlainTextEdit>

#include "fixture.h"
#include "common/env.h"
#include "ui/qzuip.h"

using namespace uitest;

namespace {

TEST_F(Ide, TheCommandPaneKeepsTheLinesTheSettingSays) {
  struct Case {
    const char* value;
    int lines;
    bool error;
  } cases[] = {
      {nullptr, 100, false}, {"2000", 2000, false}, {" 10 ", 10, false},
      {"9", 100, true},      {"100001", 100, true}, {"lots", 100, true},
  };
  for (const Case& c : cases) {
    if (c.value) qputenv("QZ_PREFS_SCROLLBACK", c.value);
    else qunsetenv("QZ_PREFS_SCROLLBACK");
    ui->env().errors().clear();
    QPlainTextEdit view;
    ui::CommandPane pane(*ui, &view);
    EXPECT_EQ(pane.lineLimit, c.lines) << (c.value ? c.value : "unset");
    EXPECT_EQ(ui->env().errors().last() == ui::kUipBadScrollback, c.error) << (c.value ? c.value : "unset");
    // A query's long answer keeps its head within the limit.
    if (c.lines == 2000) {
      std::string text;
      for (int i = 1; i <= 1500; ++i) text += "row " + std::to_string(i) + "\n";
      pane.write(text);
      EXPECT_EQ(view.toPlainText().toStdString().substr(0, 6), "row 1\n");
    }
  }
  qunsetenv("QZ_PREFS_SCROLLBACK");
  ui->env().errors().clear();
}

}  // namespace

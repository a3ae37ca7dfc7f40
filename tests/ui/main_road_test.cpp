// The main road typed into the interpreter window key by key: tables and
// rows, cursor loops, %ROWTYPE, stored procedures, functions and packages
// called from client code, DDL that invalidates a client unit, and the
// errors of a missing table and of a stored unit that does not compile. The
// window shows what the terminal host prints for the same file.
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "fixture.h"
#include "terminal_host.h"

using namespace uitest;

namespace {

std::string runHalvec(const std::string& file, const std::string& dataDir) {
  return commandOutput("HALVEC_DATA_DIR='" + dataDir + "' " + std::string(QZ_HALVEC) + " <'" + file + "' 2>/dev/null");
}

TEST_F(Ide, TheMainRoadTypedInTheWindowPrintsWhatTheTerminalHostPrints) {
  const std::string file = std::string(QZ_TRANSCRIPTS) + "/main_road.hvs";
  std::ifstream in(file);
  ASSERT_TRUE(in) << file;
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  QTemporaryDir other;
  const std::string expected = runHalvec(file, other.path().toStdString());
  ASSERT_NE(expected.find("last name in 20: Dee"), std::string::npos) << expected;

  win->commandPane().lineLimit = 5000;
  QPlainTextEdit* v = commandView();
  ASSERT_TRUE(v);
  v->setFocus();
  for (const std::string& l : lines) {
    QTest::keyClicks(v, QString::fromStdString(l));
    QTest::keyClick(v, Qt::Key_Return);
  }
  // The window also says when a unit loses its compiled form; the terminal
  // host shows that only in the listing.
  std::string shown = withoutPrompts(pane());
  for (const char* note : {"Procedure Body SHOW_EMP is no longer compiled.\n",
                           "Procedure Body REPORT is no longer compiled.\n"}) {
    const std::size_t at = shown.find(note);
    ASSERT_NE(at, std::string::npos) << note;
    shown.erase(at, std::string_view(note).size());
  }
  EXPECT_EQ(shown, expected);
  shot("main_road");
}

}  // namespace

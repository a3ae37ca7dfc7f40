// One command file typed into the interpreter window and run by the
// terminal host prints the same transcript (the window's prompts and echoed
// input aside).
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "fixture.h"
#include "terminal_host.h"

using namespace uitest;

namespace {

std::string runHalvec(const std::string& file) {
  return commandOutput(std::string(QZ_HALVEC) + " '" + file + "' </dev/null 2>&1");
}

TEST_F(Ide, ACommandFileGivesTheTerminalHostsTranscript) {
  const char* lines[] = {
      "PROCEDURE hello(n INTEGER) IS",
      "BEGIN",
      "  TEXT_IO.PUT_LINE('hello ' || n);",
      "END;",
      "BEGIN hello(1); hello(2); END;",
      ".help go",
      ".describe procedure hello",
      ".nosuchcommand",
      "BEGIN nosuchproc; END;",
      "SELECT 1 + 1 AS two FROM dual;",
  };
  QTemporaryDir dir;
  const std::string file = dir.filePath("cmds.hvd").toStdString();
  {
    std::ofstream f(file);
    for (const char* l : lines) f << l << "\n";
  }
  const std::string expected = runHalvec(file);
  ASSERT_FALSE(expected.empty());
  win->commandPane().lineLimit = 1000;
  for (const char* l : lines) win->typeAtPrompt(std::string(l) + "\n");
  EXPECT_EQ(withoutPrompts(pane()), expected);
}

}  // namespace

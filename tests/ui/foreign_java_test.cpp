// QNT_FFI and JNI typed into the interpreter window's command pane: the
// package GENERATE_FOREIGN writes is made in the window's session and runs
// there, and Java starts on the first JNI call.
#include <QTest>

#include "fixture.h"

using namespace uitest;

namespace {

// Types a script of PL/SQL blocks into the interpreter's command pane key by key, then reads the
// pane's text once and looks for what each block printed. The blocks share one session, so the
// MATH package generated by the first can be called by the second.
void typeLine(QPlainTextEdit* v, const char* line) {
  QTest::keyClicks(v, line);
  QTest::keyClick(v, Qt::Key_Return);
}

TEST_F(Ide, AForeignPackageAndAJavaCallTypedIntoTheCommandPane) {
  QPlainTextEdit* v = commandView();
  ASSERT_TRUE(v);
  v->setFocus();
  win->commandPane().lineLimit = 1000;
  const char* lines[] = {
      "DECLARE",
      "  lib qnt_ffi.libHandleType;",
      "  f qnt_ffi.funcHandleType;",
      "BEGIN",
      "  lib := qnt_ffi.load_library(NULL, 'libm.so.6');",
      "  f := qnt_ffi.register_function(lib, 'cos');",
      "  qnt_ffi.register_return(f, qnt_ffi.c_double);",
      "  qnt_ffi.register_parameter(f, qnt_ffi.c_double);",
      "  qnt_ffi.generate_foreign(lib, 'MATH');",
      "END;",
      "BEGIN TEXT_IO.PUT_LINE('cos(0) = ' || math.cos(0)); END;",
      "DECLARE",
      "  lib qnt_ffi.libHandleType;",
      "BEGIN",
      "  lib := qnt_ffi.load_library('/nonexistent/', 'libnothing.so');",
      "EXCEPTION WHEN qnt_ffi.ffi_error THEN TEXT_IO.PUT_LINE(TOOL_ERR.MESSAGE);",
      "END;",
      "DECLARE",
      "  args JNI.ARGLIST;",
      "BEGIN",
      "  args := JNI.CREATE_ARG_LIST(1);",
      "  JNI.ADD_INT_ARG(args, 42);",
      "  TEXT_IO.PUT_LINE('valueOf: ' || JNI.CALL_STRING_METHOD(TRUE, NULL, 'java/lang/String', 'valueOf', "
      "'(I)Ljava/lang/String;', args));",
      "END;",
  };
  // Nothing is checked between the blocks, so output from the earliest must still be in the pane
  // when the last has run.
  for (const char* l : lines) typeLine(v, l);
  const std::string text = pane();
  // The newlines on both sides demand a whole output line, which the echoed source cannot supply.
  EXPECT_NE(text.find("\ncos(0) = 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nQZDFF-3: The library /nonexistent/libnothing.so cannot be loaded: "), std::string::npos)
      << text;
  // The (I) signature picks String.valueOf's int overload, a static method, hence the NULL object.
  EXPECT_NE(text.find("\nvalueOf: 42\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("keeps no program units"), std::string::npos) << text;
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

}  // namespace

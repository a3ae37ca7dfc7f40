// DEBUG: variables read and assigned at the debug location (the calling
// block, or the stopped program for trigger code), kind and name rules,
// INTERPRET, SUSPEND and ATTACH.
#include <gtest/gtest.h>

#include "misc_fixture.h"
#include "packages/qzddb.h"

namespace {

class DebugTest : public miscfx::MiscTest {
 protected:
  // Runs a block; an exception it does not handle prints SQLCODE and the
  // top message code.
  std::string block(std::string_view decls, std::string_view body) {
    line("DECLARE " + std::string(decls) + " BEGIN " + std::string(body) +
         " EXCEPTION WHEN OTHERS THEN TEXT_IO.PUT_LINE(SQLCODE); END;");
    return take();
  }
};

TEST_F(DebugTest, GetsReadTheCallersVariablesByKind) {
  const char* decls =
      "n NUMBER := 12.5; c VARCHAR2(10) := 'it''s'; e VARCHAR2(10); i HVS_INTEGER := -7;"
      " d DATE := TO_DATE('2026-12-15', 'YYYY-MM-DD');"
      " TYPE rt IS RECORD (f NUMBER, g VARCHAR2(5)); r rt;";
  struct Case {
    const char* body;
    const char* out;
  };
  const Case cases[] = {
      {"TEXT_IO.PUT_LINE(DEBUG.GETN('n') * 2);", "25\n"},
      {"TEXT_IO.PUT_LINE(DEBUG.GETC('C'));", "it's\n"},
      {"TEXT_IO.PUT_LINE(NVL(DEBUG.GETC('e'), 'null'));", "null\n"},
      {"TEXT_IO.PUT_LINE(DEBUG.GETI('i') + 1);", "-6\n"},
      {"TEXT_IO.PUT_LINE(TO_CHAR(DEBUG.GETD('d'), 'YYYY-MM-DD'));", "2026-12-15\n"},
      {"r.f := 3; TEXT_IO.PUT_LINE(DEBUG.GETN('r.f'));", "3\n"},
      // A field is named with its record; a kind differs; no such name.
      {"TEXT_IO.PUT_LINE(DEBUG.GETN('f'));", "-302000\n"},
      {"TEXT_IO.PUT_LINE(DEBUG.GETN('c'));", "-302000\n"},
      {"TEXT_IO.PUT_LINE(DEBUG.GETC('nothing'));", "-302000\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(block(decls, c.body), c.out) << c.body;
  // The reasons stay on the error stack for TOOL_ERR.
  block("c VARCHAR2(3) := 'x';", "TEXT_IO.PUT_LINE(DEBUG.GETN('c'));");
  EXPECT_TRUE(onStack(qz::kQzddbWrongKind));
  block("x NUMBER;", "TEXT_IO.PUT_LINE(DEBUG.GETN('y'));");
  EXPECT_TRUE(onStack(qz::kQzddbNoVariable));
}

TEST_F(DebugTest, SetsAssignThroughAStatementWithQuotesDoubled) {
  EXPECT_EQ(qz::qzddbstatement("REC.F", "it's"), "REC.F := 'it''s';");
  const char* decls =
      "n NUMBER := 1; c VARCHAR2(10); i HVS_INTEGER; d DATE; TYPE rt IS RECORD (f NUMBER); r rt;";
  struct Case {
    const char* body;
    const char* out;
  };
  const Case cases[] = {
      {"DEBUG.SETC('c', 'it''s'); TEXT_IO.PUT_LINE(c);", "it's\n"},
      {"DEBUG.SETN('n', 2.25); TEXT_IO.PUT_LINE(n);", "2.25\n"},
      {"DEBUG.SETN('n', NULL); TEXT_IO.PUT_LINE(NVL(TO_CHAR(n), 'null'));", "null\n"},
      {"DEBUG.SETI('i', 42); TEXT_IO.PUT_LINE(i);", "42\n"},
      {"DEBUG.SETD('d', TO_DATE('2026-01-31', 'YYYY-MM-DD')); TEXT_IO.PUT_LINE(TO_CHAR(d, 'YYYY-MM-DD'));",
       "2026-01-31\n"},
      {"DEBUG.SETN('r.f', 5); TEXT_IO.PUT_LINE(r.f);", "5\n"},
      {"DEBUG.SETC('n', 'x');", "-302000\n"},
      {"DEBUG.SETC('c', '12345678901');", "-302000\n"},  // too long for the variable
  };
  for (const Case& c : cases) EXPECT_EQ(block(decls, c.body), c.out) << c.body;
  EXPECT_TRUE(onStack(qz::kQzddbBadValue));
}

TEST_F(DebugTest, TriggerCodeWorksOnTheStoppedProgram) {
  ASSERT_EQ(lines({"PROCEDURE p IS", "  m NUMBER := 1;", "BEGIN", "  m := m + 1;", "  TEXT_IO.PUT_LINE(m);",
                   "END;"}),
            0);
  // The trigger also runs at statements of the calling block, where there
  // is no M.
  EXPECT_EQ(line(".trigger always source BEGIN IF DEBUG.GETN('m') = 2 THEN DEBUG.SETN('m', 40); END IF;"
                 " EXCEPTION WHEN OTHERS THEN NULL; END;"),
            0);
  take();
  EXPECT_EQ(line(".execute procedure p"), 0);
  EXPECT_EQ(take(), "40\n");
}

TEST_F(DebugTest, InterpretRunsALineAsTyped) {
  // No line end given: one is added.
  EXPECT_EQ(block("", "DEBUG.INTERPRET('BEGIN TEXT_IO.PUT_LINE(''nested''); END;');"), "nested\n");
  EXPECT_EQ(block("", "DEBUG.INTERPRET('BEGIN TEXT_IO.PUT_LINE(''lf''); END;' || CHR(10));"), "lf\n");
  // A line that fails raises TOOL_ERROR in the caller.
  EXPECT_EQ(block("", "DEBUG.INTERPRET('BEGIN RAISE NO_DATA_FOUND; END;');"), "-302000\n");
}

TEST_F(DebugTest, SuspendStopsTheCallerUntilGo) {
  EXPECT_EQ(line("BEGIN TEXT_IO.PUT_LINE('a'); DEBUG.SUSPEND; TEXT_IO.PUT_LINE('b'); END;"), 0);
  const std::string stopped = take();
  EXPECT_EQ(stopped.substr(0, 2), "a\n");
  EXPECT_EQ(stopped.find("b\n"), std::string::npos);
  ASSERT_EQ(cx->runList->count(), 1u);
  EXPECT_EQ(line(".go"), 0);
  EXPECT_EQ(take(), "b\n");
  EXPECT_EQ(cx->runList->count(), 0u);
}

TEST_F(DebugTest, AttachCallsTheHostsHook) {
  EXPECT_EQ(block("", "DEBUG.ATTACH;"), "-302000\n");  // no hook
  int calls = 0;
  cx->debugAttachHook = [&](common::Env&, qz::qzpcx&) -> common::MsgCode {
    ++calls;
    return 0;
  };
  EXPECT_EQ(block("", "DEBUG.ATTACH; TEXT_IO.PUT_LINE('ok');"), "ok\n");
  EXPECT_EQ(calls, 1);
}

}  // namespace

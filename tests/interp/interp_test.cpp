// The interpreter: the command table and its abbreviations, line
// classification, statements over several lines, the scanners, command
// files and the debugging commands on real runs.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "exec/qzacx.h"
#include "exec/qzast.h"
#include "exec/qzpms.h"
#include "exec/qzpxc.h"
#include "interp/qziinf.h"
#include "interp/qzipr.h"
#include "interp_fixture.h"

namespace {

using namespace qz;

class InterpreterTest : public interpfx::InterpTest {};

TEST_F(InterpreterTest, TableHoldsTheCommandsOfTheSession) {
  // A host session (start-up call) has the host-variable commands; with the
  // named-session switch CONTEXT as well; a plain session neither.
  EXPECT_EQ(in->table->size(), 35u);
  cx->mode |= kQzpcxSharedInterpreter;
  EXPECT_EQ(qzictcreate(env, *cx)->size(), 36u);
  cx->mode &= ~(kQzpcxSharedInterpreter | kQzpcxToolSession);
  EXPECT_EQ(qzictcreate(env, *cx)->size(), 31u);
}

TEST_F(InterpreterTest, AbbreviationsFindTheirCommands) {
  ASSERT_EQ(line(".help"), 0);  // sorts and abbreviates the table
  take();
  struct Case {
    const char* typed;
    const char* word;  // null: no command
  };
  const Case cases[] = {
      {"br", "break"},       {"BREAK", "break"},   {"Break", "break"}, {"breakx", nullptr},
      {"d", nullptr},        {"dele", "delete"},   {"disa", "disable"}, {"disc", "disconnect"},
      {"go", "go"},          {"g", nullptr},       {"st", nullptr},     {"ste", "step"},
      {"tr", "trigger"},     {"he", "help"},       {"xyz", nullptr},    {"lo", nullptr},
  };
  for (const Case& c : cases) {
    qzicd* found = qzictfind(env, *cx, *in->table, c.typed);
    if (!c.word) {
      EXPECT_EQ(found, nullptr) << c.typed;
    } else {
      ASSERT_NE(found, nullptr) << c.typed;
      EXPECT_EQ(found->word, c.word) << c.typed;
    }
  }
  // Sorted: the listing is alphabetical, abbreviations in capitals.
  ASSERT_EQ(line(".he"), 0);
  const std::string listing = take();
  EXPECT_NE(listing.find("Attach"), std::string::npos) << listing;
  EXPECT_LT(listing.find("Attach"), listing.find("Break"));
  EXPECT_NE(listing.find("GO "), std::string::npos);
}

TEST_F(InterpreterTest, LineClassification) {
  EXPECT_EQ(line(".xyz"), kQziinFailed);
  EXPECT_EQ(top(), kQziinUnknown);
  env.errors().clear();
  EXPECT_EQ(line("SeLeCt 1 from dual;"), kQziinFailed);  // the query command, not built yet
  EXPECT_EQ(in->current, in->query.get());
  env.errors().clear();
  EXPECT_EQ(line("selected := 1;"), kQziinFailed);  // a statement that does not compile
  EXPECT_EQ(in->current, in->statement.get());
  env.errors().clear();
  EXPECT_EQ(line(".select"), kQziinFailed);
  EXPECT_EQ(top(), kQziinUnknown);
  env.errors().clear();
  // Empty and blank lines do nothing; a blank line is echoed.
  take();
  in->flags |= kQziinEcho;
  EXPECT_EQ(qziininterpret(env, *in, "", true), 0);
  EXPECT_EQ(take(), "");
  EXPECT_EQ(line("   "), 0);
  EXPECT_EQ(take(), "   \n");
}

TEST_F(InterpreterTest, StatementOverThreeLinesRunsOnceWithOneEcho) {
  in->flags |= kQziinEcho;
  EXPECT_EQ(line("BEGIN"), kQziinMore);
  EXPECT_EQ(line("  TEXT_IO.PUT_LINE('hi');", false), kQziinMore);
  EXPECT_EQ(take(), "");
  EXPECT_EQ(line("END;", false), 0);
  EXPECT_EQ(take(), "BEGIN\n  TEXT_IO.PUT_LINE('hi');\nEND;\nhi\n");
}

TEST_F(InterpreterTest, AppendingLinesCompletesAUnit) {
  EXPECT_EQ(qziininterpret(env, *in, "CREATE OR REPLACE\n", true), kQziinMore);
  // The whole text goes to the evaluation once complete (the local
  // compiler does not take CREATE OR REPLACE: it fails there, not here).
  qziininterpret(env, *in, "PROCEDURE q IS BEGIN NULL; END;\n", false);
  EXPECT_EQ(in->input, "CREATE OR REPLACE\nPROCEDURE q IS BEGIN NULL; END;\n");
  env.errors().clear();
  // A new input drops what was held.
  EXPECT_EQ(qziininterpret(env, *in, "BEGIN\n", true), kQziinMore);
  EXPECT_EQ(qziininterpret(env, *in, "BEGIN NULL; END;\n", true), 0);
}

TEST_F(InterpreterTest, UnitsTypedAtThePromptAreCompiled) {
  EXPECT_EQ(lines({"PROCEDURE p IS", "BEGIN", "  TEXT_IO.PUT_LINE('in p');", "END;"}), 0);
  EXPECT_EQ(line("BEGIN p; p; END;"), 0);
  EXPECT_EQ(take(), "in p\nin p\n");
  EXPECT_EQ(line(".execute procedure p"), 0);
  EXPECT_EQ(take(), "in p\n");
  // An unhandled exception fails the line with its number.
  EXPECT_EQ(line("BEGIN RAISE NO_DATA_FOUND; END;"), kQziinFailed);
  EXPECT_EQ(top(), kQzpxcUnhandled);
}

TEST_F(InterpreterTest, CompletenessTable) {
  struct Case {
    const char* text;
    bool complete, empty;
  };
  const Case cases[] = {
      {"BEGIN NULL; END;", true, false},
      {"BEGIN NULL;", false, false},
      {"BEGIN NULL; END; -- done", true, false},
      {"-- only a comment", true, true},
      {"/* one */ -- two", true, true},
      // A comment ends its line, not the statement: the WHERE may follow.
      {"SELECT a FROM t -- only big ones", false, false},
      {"UPDATE t SET a = 1 /* all */", false, false},
      {"SELECT a FROM t; -- done", true, false},
      {"BEGIN NULL; -- a note", false, false},
      {"PACKAGE k IS PROCEDURE p(n NUMBER); END;", true, false},
      {"PROCEDURE p(n NUMBER);", true, false},
      {"PROCEDURE p IS BEGIN IF 1 = 1 THEN NULL; END IF; END;", true, false},
      {"PROCEDURE p IS BEGIN LOOP NULL; END LOOP;", false, false},
      // A CASE expression in parentheses closes only itself.
      {"BEGIN f(CASE WHEN a = 1 THEN 'x' ELSE 'y' END);", false, false},
      {"BEGIN f(CASE WHEN a = 1 THEN 'x' ELSE 'y' END); END;", true, false},
      {"SELECT (CASE WHEN a = 1 THEN 2 END) FROM t;", true, false},
      {"DECLARE x NUMBER := (1 + 2; BEGIN NULL; END;", false, false},
      {"DROP PROCEDURE p;", true, false},
      {"BEGIN x := 'open", false, false},
      // A stray END or ")" stops the scan: no further line can balance it.
      {"x; END; y", true, false},
      {"END;", true, false},
      {"x ) y", true, false},
      {"", false, false},
      {"create table t (x number);", true, false},
      {"CREATE JAVA SOURCE NAMED a AS class A { }", true, false},
      {"CREATE JAVA SOURCE NAMED a AS class A { ", false, false},
  };
  for (const Case& c : cases) {
    bool complete = false, empty = false;
    qzipriscomplete(c.text, complete, empty);
    EXPECT_EQ(complete, c.complete) << c.text;
    EXPECT_EQ(empty, c.empty) << c.text;
  }
}

// The test that resumes from the last line must give, after every line,
// the verdict of the test over the whole text so far.
TEST_F(InterpreterTest, CompletenessLineByLineAgreesWithTheWholeText) {
  const char* texts[] = {
      "BEGIN\n  NULL;\nEND;\n",
      "BEGIN\n  x := 'a string\nover two lines';\nEND;\n",
      "BEGIN\n  x := 'it''s\n''quoted''';\nEND;\n",
      "/* a comment\nover lines */\n",
      "BEGIN /* open\n */ NULL;\nEND;\n",
      "PROCEDURE p IS\nBEGIN\n  IF a THEN\n    f(CASE WHEN a THEN 1 END);\n  END IF;\nEND;\n",
      "x;\nEND;\ny;\nBEGIN\n",
      "CREATE OR REPLACE AND COMPILE\nJAVA SOURCE NAMED a AS\nclass A {\n}\n",
      "BEGIN\n  x := 1 ~ 2;\n",
      "BEGIN\n  NULL; -- a note\n",
      "SELECT amt FROM pay -- only big ones\n WHERE amt > 100;\n",
      "select 1\n  from t\n where a = 'b;\n c';\n",
  };
  for (const char* text : texts) {
    qziprcarry carry;
    std::string soFar;
    std::string_view rest = text;
    while (!rest.empty()) {
      const std::size_t nl = rest.find('\n');
      soFar += rest.substr(0, nl + 1);
      rest.remove_prefix(nl + 1);
      bool whole = false, wholeEmpty = false, step = false, stepEmpty = false;
      qzipriscomplete(soFar, whole, wholeEmpty);
      qzipriscomplete(soFar, step, stepEmpty, carry);
      EXPECT_EQ(step, whole) << soFar;
      EXPECT_EQ(stepEmpty, wholeEmpty) << soFar;
    }
  }
}

TEST_F(InterpreterTest, StatementOfTwentyThousandLinesIsReadWhole) {
  EXPECT_EQ(line("DECLARE n NUMBER := 0; BEGIN"), kQziinMore);
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(line("  n := n + 1;", false), kQziinMore) << i;
  EXPECT_EQ(line("  TEXT_IO.PUT_LINE('n = ' || n);", false), kQziinMore);
  EXPECT_EQ(line("END;", false), 0) << env.errors().last();
  EXPECT_EQ(take(), "n = 20000\n");
}

TEST_F(InterpreterTest, SlashLineEndsOrFollowsAStatement) {
  // After a complete unit a "/" is nothing; within one it ends it, and what
  // was collected runs (here it fails to compile) instead of swallowing the
  // next statement.
  EXPECT_EQ(lines({"PROCEDURE p IS BEGIN TEXT_IO.PUT_LINE('p ran'); END;", "/"}), 0);
  EXPECT_EQ(line("BEGIN"), kQziinMore);
  EXPECT_EQ(line("  p", false), kQziinMore);
  EXPECT_EQ(line(" / ", false), kQziinFailed);
  env.errors().clear();
  take();
  EXPECT_EQ(line("BEGIN p; END;"), 0);
  EXPECT_EQ(take(), "p ran\n");
  EXPECT_TRUE(qziinslashline(" /\t\n"));
  EXPECT_FALSE(qziinslashline("/ 2"));
  EXPECT_FALSE(qziinslashline("//"));
}

TEST_F(InterpreterTest, HistoryKeepsItsLimit) {
  EXPECT_EQ(in->historyLimit, 50u);
  for (int i = 0; i < 60; ++i) qziinaddhistory(*in, "line " + std::to_string(i));
  ASSERT_EQ(in->history.size(), 50u);
  EXPECT_EQ(in->history.front(), "line 10");
  qziinsethistorylimit(*in, 3);
  EXPECT_EQ(std::vector<std::string>(in->history.begin(), in->history.end()),
            (std::vector<std::string>{"line 57", "line 58", "line 59"}));
  // Kept as it may be shown: no password, and no empty lines.
  qziinaddhistory(*in, ".connect scott/tiger@db");
  qziinaddhistory(*in, "");
  EXPECT_EQ(in->history.back(), ".connect scott/********@db");
  EXPECT_EQ(in->history.size(), 3u);
}

TEST_F(InterpreterTest, NameScannerTable) {
  struct Case {
    const char* text;
    char sep;
    bool absolute;
    std::vector<std::string> parts;
    std::vector<bool> quoted;
    int rc;
  };
  const Case cases[] = {
      {"lib/unit rest", '/', false, {"lib", "unit"}, {false, false}, 0},
      {"/a/b", '/', true, {"a", "b"}, {false, false}, 0},
      {"\"Mixed\"/b", '/', false, {"Mixed", "b"}, {true, false}, 0},
      {"\"a\"\"b\"", '/', false, {"a\"\"b"}, {true}, 0},
      {"owner.name", '.', false, {"owner", "name"}, {false, false}, 0},
      {", x", '/', false, {}, {}, 0},
      {"\"open", '/', false, {}, {}, 1},
  };
  for (const Case& c : cases) {
    qziprscan s{c.text};
    std::optional<qzisn> name;
    EXPECT_EQ(qziprsname(env, s, name, c.sep), c.rc) << c.text;
    env.errors().clear();
    if (c.parts.empty()) {
      EXPECT_EQ(name.has_value() && !name->absolute, false) << c.text;
      continue;
    }
    ASSERT_TRUE(name) << c.text;
    EXPECT_EQ(name->absolute, c.absolute) << c.text;
    EXPECT_EQ(name->parts, c.parts) << c.text;
    EXPECT_EQ(name->quoted, c.quoted) << c.text;
  }
  // The character check and over-long parts.
  qziprscan bad{"a-b"};
  std::optional<qzisn> name;
  EXPECT_EQ(qziprsname(env, bad, name, '/', true), 1);
  EXPECT_EQ(top(), kQziprBadChar);
  const std::string longPart(300, 'x');
  qziprscan tooLong{longPart};
  EXPECT_EQ(qziprsname(env, tooLong, name, '/'), 1);
  EXPECT_EQ(top(), kQziprTooLong);
  // Text forms.
  qziprscan abs{"/a/\"b\""};
  ASSERT_EQ(qziprsname(env, abs, name, '/'), 0);
  EXPECT_EQ(qzisngname(env, kQzisnPath | kQzisnUpper, *name), "/A/b");
  EXPECT_EQ(qzisngname(env, kQzisnPath | kQzisnQuotes, *name), "/a/\"b\"");
  EXPECT_EQ(qzisngname(env, 0, *name), "b");
  EXPECT_EQ(qzisngname(env, kQzisnLast | kQzisnUpper, *name), "b");  // quoted: kept
  qziprscan plain{"lib/unit"};
  ASSERT_EQ(qziprsname(env, plain, name, '/'), 0);
  EXPECT_EQ(qzisngname(env, kQzisnLast | kQzisnUpper, *name), "UNIT");
  EXPECT_EQ(qzisngname(env, kQzisnLast | kQzisnPath, *name), std::nullopt);
}

TEST_F(InterpreterTest, KeywordsByPrefixAndLeftOvers) {
  // Keywords shortened to a prefix; ON wins over OFF, which is left over.
  EXPECT_EQ(lines({"PROCEDURE p IS", "BEGIN", "  NULL;", "END;"}), 0);
  EXPECT_EQ(line(".break proc p li 3 on off"), kQziinFailed);
  EXPECT_EQ(top(), kQzikpLeftOver);
  env.errors().clear();
  take();
  EXPECT_EQ(line(".break procedure p line 3 nosuch"), kQziinFailed);
  EXPECT_EQ(top(), kQzicdUnknownKeyword);
  EXPECT_EQ(line(".go now"), kQziinFailed);
  EXPECT_EQ(top(), kQzicdUnknownKeyword);
}

TEST_F(InterpreterTest, BreakExecuteStepGo) {
  ASSERT_EQ(lines({"PROCEDURE p IS", "  n NUMBER := 0;", "BEGIN", "  n := 1;", "  TEXT_IO.PUT_LINE('one');",
                   "  TEXT_IO.PUT_LINE('two');", "END;"}),
            0);
  EXPECT_EQ(line(".break procedure p line 4"), 0);
  EXPECT_EQ(take(), "Breakpoint #1 set at P line 4.\n");
  EXPECT_EQ(line(".execute procedure p"), 0);
  EXPECT_EQ(take(), "  n := 1;\nBreakpoint #1 reached in P at line 4.\n");
  EXPECT_EQ(cx->runList->count(), 1u);
  EXPECT_EQ(line(".step over count 2"), 0);
  EXPECT_EQ(take(), "one\n  TEXT_IO.PUT_LINE('two');\nStopped in P at line 6.\n");
  EXPECT_EQ(line(".disable breakpoint 1"), 0);
  take();
  EXPECT_EQ(line(".go"), 0);
  EXPECT_EQ(take(), "two\n");
  EXPECT_EQ(cx->runList->count(), 0u);
  // Disabled, the breakpoint lets the next run through.
  EXPECT_EQ(line(".execute procedure p"), 0);
  EXPECT_EQ(take(), "one\ntwo\n");
  EXPECT_EQ(line(".delete breakpoint 1"), 0);
  EXPECT_EQ(take(), "Action #1 deleted.\n");
  EXPECT_EQ(line(".delete breakpoint 1"), kQziinFailed);
}

// The session's own resume service takes up the newest stopped run, and
// stepping over records where each step stopped.
TEST_F(InterpreterTest, SessionResumeAndStepLocation) {
  ASSERT_EQ(lines({"PROCEDURE p IS", "BEGIN", "  TEXT_IO.PUT_LINE('one');", "  TEXT_IO.PUT_LINE('two');", "END;"}),
            0);
  ASSERT_EQ(line(".break procedure p line 3"), 0);
  ASSERT_EQ(line(".execute procedure p"), 0);
  ASSERT_EQ(line(".step over"), 0);
  take();
  ASSERT_NE(cx->debugActions->step, nullptr);
  EXPECT_EQ(cx->debugActions->step->line, 4);
  ASSERT_EQ(line(".disable breakpoint 1"), 0);
  take();
  EXPECT_EQ(qzpcxrsume(*cx), 0);
  EXPECT_EQ(take(), "two\n");
  EXPECT_EQ(cx->runList->count(), 0u);
  EXPECT_EQ(qzpcxrsume(*cx), 2);
  EXPECT_EQ(qzpcxsuspend(*cx), common::msgcode("qzpcx", 2));
  env.errors().clear();
}

// Breakpoints in a package body stop there (the body, not the specification
// of the same name, is the stopped unit), and a run stopped in the body holds
// the specification too: it cannot be redefined until the run ends.
TEST_F(InterpreterTest, PackageBodyBreakpointAndItsSpecification) {
  cx->confirmHook = [](common::Env&, qzpcx&, common::MsgCode, std::span<const std::string_view>, int& answer) {
    answer = 1;
    return common::MsgCode{0};
  };
  ASSERT_EQ(lines({"PACKAGE pk IS", "  PROCEDURE p;", "END;"}), 0);
  ASSERT_EQ(lines({"PACKAGE BODY pk IS", "  PROCEDURE p IS", "  BEGIN", "    TEXT_IO.PUT_LINE('in p');", "  END;",
                   "END;"}),
            0);
  ASSERT_EQ(lines({"PROCEDURE w IS", "BEGIN", "  pk.p;", "END;"}), 0);
  ASSERT_EQ(line(".break package pk body line 4"), 0);
  take();
  ASSERT_EQ(line(".execute procedure w"), 0);
  EXPECT_EQ(take(), "    TEXT_IO.PUT_LINE('in p');\nBreakpoint #1 reached in PK at line 4.\n");
  ASSERT_EQ(cx->runList->count(), 1u);
  EXPECT_EQ(lines({"PACKAGE pk IS", "  PROCEDURE p;", "  PROCEDURE q;", "END;"}), kQziinFailed);
  EXPECT_NE(take().find("PK is in use by a running program"), std::string::npos);
  env.errors().clear();
  EXPECT_EQ(line(".go"), 0);
  EXPECT_NE(take().find("in p"), std::string::npos);
  EXPECT_EQ(lines({"PACKAGE pk IS", "  PROCEDURE p;", "  PROCEDURE q;", "END;"}), 0);
  env.errors().clear();
}

TEST_F(InterpreterTest, ScopeMovesAndReset) {
  ASSERT_EQ(lines({"PROCEDURE inner IS", "BEGIN", "  TEXT_IO.PUT_LINE('inner');", "END;"}), 0);
  ASSERT_EQ(lines({"PROCEDURE outer IS", "BEGIN", "  inner;", "END;"}), 0);
  ASSERT_EQ(line(".break procedure inner line 3"), 0);
  ASSERT_EQ(line(".execute procedure outer"), 0);
  take();
  EXPECT_EQ(line(".set scope up"), 0);
  EXPECT_EQ(take(), "  inner;\n");
  EXPECT_EQ(line(".set scope up"), kQziinFailed);
  EXPECT_EQ(top(), kQzpmsBeyondTop);
  env.errors().clear();
  EXPECT_EQ(line(".reset"), 0);
  EXPECT_EQ(take(), "Runs above level 0 are reset.\n");
  EXPECT_EQ(cx->runList->count(), 0u);
  EXPECT_EQ(line(".go"), kQziinFailed);
}

TEST_F(InterpreterTest, TriggerAlwaysStopsOnItsThirdRun) {
  ASSERT_EQ(lines({"PACKAGE cnt IS n NUMBER := 0; END;"}), 0);
  ASSERT_EQ(lines({"PROCEDURE p IS", "BEGIN", "  TEXT_IO.PUT_LINE('a');", "  TEXT_IO.PUT_LINE('b');",
                   "  TEXT_IO.PUT_LINE('c');", "END;"}),
            0);
  EXPECT_EQ(line(".trigger always source BEGIN cnt.n := cnt.n + 1; IF cnt.n = 3 THEN RAISE DEBUG.BREAK; "
                 "END IF; END;"),
            0);
  EXPECT_EQ(take(), "Debug trigger #1 set at every statement.\n");
  EXPECT_EQ(line(".execute procedure p"), 0);
  EXPECT_EQ(take(), "a\nb\n  TEXT_IO.PUT_LINE('c');\nDebug trigger #1 stopped the program in P at line 5.\n");
  EXPECT_EQ(line(".go"), 0);
  EXPECT_EQ(take(), "c\n");
  EXPECT_EQ(cx->runList->count(), 0u);
}

// The trigger code reads the stopped unit's local through DEBUG.
TEST_F(InterpreterTest, TriggerStopsOnlyWhenTheLocalIsAboveTwo) {
  ASSERT_EQ(lines({"PROCEDURE p IS", "  n NUMBER := 0;", "BEGIN", "  FOR i IN 1..4 LOOP", "    n := i;",
                   "    TEXT_IO.PUT_LINE(n);", "  END LOOP;", "END;"}),
            0);
  ASSERT_EQ(line(".trigger procedure p line 6 source BEGIN IF DEBUG.GETN('N') > 2 THEN RAISE DEBUG.BREAK; "
                 "END IF; END;"),
            0);
  take();
  EXPECT_EQ(line(".execute procedure p"), 0);
  EXPECT_EQ(take(), "1\n2\n    TEXT_IO.PUT_LINE(n);\nDebug trigger #1 stopped the program in P at line 6.\n");
  EXPECT_EQ(line(".go"), 0);
  EXPECT_EQ(take(), "3\n    TEXT_IO.PUT_LINE(n);\nDebug trigger #1 stopped the program in P at line 6.\n");
  EXPECT_EQ(line(".go"), 0);
  EXPECT_EQ(take(), "4\n");
  EXPECT_EQ(cx->runList->count(), 0u);
}

TEST_F(InterpreterTest, BreakpointTriggerCodeStepsFromInsideTheStop) {
  ASSERT_EQ(lines({"PROCEDURE p IS", "  m NUMBER := 0;", "BEGIN", "  m := 1;", "  m := 2;", "END;"}), 0);
  ASSERT_EQ(line(".break procedure p line 4 trigger debug.interpret('.step into');"), 0);
  take();
  EXPECT_EQ(line(".execute procedure p"), 0);
  const std::string shown = take();
  // The trigger code resumed the run itself: it stands on the next line.
  EXPECT_NE(shown.find("Stopped in P at line 5."), std::string::npos) << shown;
  EXPECT_EQ(line(".go"), 0);
  EXPECT_EQ(cx->runList->count(), 0u);
}

TEST_F(InterpreterTest, CommandFilesAndTheLog) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("qziin_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "demo.hvs";
  std::ofstream(file) << "BEGIN\n  TEXT_IO.PUT_LINE('a');\nEND;\n.nosuch\nBEGIN TEXT_IO.PUT_LINE('b'); END;\n";
  const fs::path logFile = dir / "t.log";
  ASSERT_EQ(line(".log filename \"" + logFile.string() + "\""), 0);
  // The failing line is reported and the file goes on.
  EXPECT_EQ(line(".input filename \"" + (dir / "demo").string() + "\""), 0);
  const std::string shown = take();
  EXPECT_NE(shown.find("a\n"), std::string::npos);
  EXPECT_NE(shown.find("nosuch"), std::string::npos);
  EXPECT_NE(shown.find("b\n"), std::string::npos);
  ASSERT_EQ(line(".log close"), 0);
  std::ifstream logged(logFile);
  const std::string log((std::istreambuf_iterator<char>(logged)), std::istreambuf_iterator<char>());
  EXPECT_EQ(log, shown);
  // A file that ends inside a statement fails, naming where it began, and
  // runs none of it; a comment over lines after a failure keeps the failure.
  std::ofstream(dir / "open.hvs") << "-- lead\nBEGIN\n  TEXT_IO.PUT_LINE('cut');\n";
  EXPECT_EQ(qziinfinterpret(env, *in, (dir / "open").string()), kQziinFailed);
  const std::string cut = take();
  EXPECT_NE(cut.find("statement begun at its line 2"), std::string::npos) << cut;
  EXPECT_EQ(cut.find("cut\n"), std::string::npos) << cut;
  std::ofstream(dir / "note.hvs") << "BEGIN NULL; END;\n/* a note\n */ BEGIN TEXT_IO.PUT_LINE('ran'); END;\n.nosuch\n/*\n*/\n";
  EXPECT_EQ(qziinfinterpret(env, *in, (dir / "note").string()), kQziinFailed);
  EXPECT_NE(take().find("ran\n"), std::string::npos);
  std::ofstream(dir / "quit.hvs") << ".quit noconfirm\nBEGIN TEXT_IO.PUT_LINE('after'); END;\n";
  EXPECT_EQ(line(".input filename \"" + (dir / "quit").string() + "\""), kQziinQuit);
  EXPECT_EQ(take().find("after"), std::string::npos);
  // Over-long lines are refused whole.
  std::ofstream(dir / "long.hvs") << "BEGIN TEXT_IO.PUT_LINE('" << std::string(5000, 'x') << "'); END;\n";
  EXPECT_EQ(qziinfinterpret(env, *in, (dir / "long").string()), kQziinFailed);
  EXPECT_EQ(take().find("xxxx"), std::string::npos);
  fs::remove_all(dir);
}

TEST_F(InterpreterTest, MaskingHidesPasswords) {
  // One statement as typed, line by line, and each line as the history keeps it.
  struct Case {
    std::vector<std::string> lines;
    std::vector<std::string> kept;
    std::string whole = {};  // the statement masked whole, when not the kept lines joined
  };
  const Case cases[] = {
      {{".connect database scott/tiger@db"}, {".connect database scott/********@db"}},
      {{".conn database scott/tiger"}, {".conn database scott/********"}},
      {{"  .CONNECT database scott/tiger"}, {"  .CONNECT database scott/********"}},
      {{".connect database /@db"}, {".connect database /@db"}},
      {{"connect scott/tiger@db"}, {"connect scott/********@db"}},
      {{"CREATE USER u IDENTIFIED BY pw1;"}, {"CREATE USER u IDENTIFIED BY ********;"}},
      {{"alter user u identified by \"Zq 9;x\";"}, {"alter user u identified by ********;"}},
      {{"ALTER USER u IDENTIFIED BY 'it''s' ACCOUNT UNLOCK;"}, {"ALTER USER u IDENTIFIED BY ******** ACCOUNT UNLOCK;"}},
      {{"Create User u Identified\tBy\tpw"}, {"Create User u Identified\tBy\t********"}},
      // Over several lines: the password or IDENTIFIED BY on a line of its own.
      {{"CREATE USER u", "IDENTIFIED BY pw;"}, {"CREATE USER u", "IDENTIFIED BY ********;"}},
      {{"CREATE USER u IDENTIFIED BY", "pw;"}, {"CREATE USER u IDENTIFIED BY", "********;"}},
      {{"ALTER USER u IDENTIFIED", "", "BY", "\"pw\""}, {"ALTER USER u IDENTIFIED", "", "BY", "********"}},
      {{"ALTER USER u IDENTIFIED BY \"p", "w\" ACCOUNT LOCK;"},
       {"ALTER USER u IDENTIFIED BY ********", "******** ACCOUNT LOCK;"},
       "ALTER USER u IDENTIFIED BY ******** ACCOUNT LOCK;\n"},
      {{".connect database", "scott/tiger"}, {".connect database", "scott/********"}},
      // Comments between the words, and the old password REPLACE gives.
      {{"ALTER USER hu1 IDENTIFIED /* c */ BY PwH8hist;"}, {"ALTER USER hu1 IDENTIFIED /* c */ BY ********;"}},
      {{"ALTER USER hu1 IDENTIFIED -- c", "BY /* a", "b */ PwH8hist;"},
       {"ALTER USER hu1 IDENTIFIED -- c", "BY /* a", "b */ ********;"}},
      {{"ALTER USER hu1 IDENTIFIED BY PwC3hist REPLACE PwC3hist;"},
       {"ALTER USER hu1 IDENTIFIED BY ******** REPLACE ********;"}},
      {{"ALTER USER hu1 IDENTIFIED BY \"a b\"", "REPLACE 'c''d';"},
       {"ALTER USER hu1 IDENTIFIED BY ********", "REPLACE ********;"}},
      // Nothing else changes.
      {{"BEGIN x := a/b; END;"}, {"BEGIN x := a/b; END;"}},
      {{"SELECT conn_id FROM t WHERE a/b > 1;"}, {"SELECT conn_id FROM t WHERE a/b > 1;"}},
      {{"CREATE USER u IDENTIFIED EXTERNALLY;", "SELECT by_x FROM t;"}, {"CREATE USER u IDENTIFIED EXTERNALLY;", "SELECT by_x FROM t;"}},
      {{"SELECT identified, by FROM t;"}, {"SELECT identified, by FROM t;"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.front());
    std::vector<std::string> kept;
    std::string whole;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      kept.push_back(qziinaddhistory(*in, c.lines[i], i > 0));
      whole += c.lines[i] + '\n';
    }
    EXPECT_EQ(kept, c.kept);
    // The statement read whole (an echo, the log) hides the same passwords.
    std::string expected = c.whole;
    if (expected.empty())
      for (const std::string& k : c.kept) expected += k + '\n';
    EXPECT_EQ(qziinmask(whole), expected);
  }
  // A new statement starts afresh: what the last one left open is dropped.
  qziinaddhistory(*in, "CREATE USER u IDENTIFIED BY", false);
  EXPECT_EQ(qziinaddhistory(*in, "SELECT x FROM t;", false), "SELECT x FROM t;");
}

}  // namespace

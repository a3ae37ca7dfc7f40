// The library commands through the interpreter: libraries created, filled,
// compiled, saved, exported as text and read back, attached, generated,
// and the refusals of hostile names and library texts.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/environment.h"
#include "db/session.h"
#include "foundation/qzpoc.h"
#include "interp/qzccr.h"
#include "interp/qzclib.h"
#include "interp/qzipr.h"
#include "interp_fixture.h"
#include "exec/qzpxcimage.h"
#include "units/qzpal.h"
#include "units/qzpep.h"
#include "units/qzppucomp.h"
#include "units/qzpbv.h"
#include "units/qzpns.h"
#include "units/qzpol.h"
#include "units/qzppu.h"

namespace {

using namespace qz;
namespace fs = std::filesystem;

constexpr const char* kSpec = "PACKAGE tally IS\n  FUNCTION next RETURN NUMBER;\nEND;\n";
constexpr const char* kBody =
    "PACKAGE BODY tally IS\n  n NUMBER := 0;\n  FUNCTION next RETURN NUMBER IS\n  BEGIN\n"
    "    n := n + 1;\n    RETURN n;\n  END;\nEND;\n";
constexpr const char* kProc = "PROCEDURE ping IS\nBEGIN\n  NULL;\nEND;";

constexpr const char* kAcctSpec =
    "PACKAGE acct IS\n  total NUMBER := 100;\n  overdrawn EXCEPTION;\n  PROCEDURE add (n NUMBER);\n"
    "  PROCEDURE add (n NUMBER, times NUMBER);\n  FUNCTION report RETURN VARCHAR2;\nEND;";
constexpr const char* kAcctBody =
    "PACKAGE BODY acct IS\n  calls NUMBER := 0;\n"
    "  FUNCTION tag (t VARCHAR2) RETURN VARCHAR2 IS BEGIN RETURN '[' || t || ']'; END;\n"
    "  PROCEDURE add (n NUMBER) IS\n  BEGIN\n    IF total + n < 0 THEN RAISE overdrawn; END IF;\n"
    "    total := total + n;\n    calls := calls + 1;\n  END;\n"
    "  PROCEDURE add (n NUMBER, times NUMBER) IS BEGIN FOR i IN 1 .. times LOOP add(n); END LOOP; END;\n"
    "  FUNCTION report RETURN VARCHAR2 IS BEGIN RETURN tag(TO_CHAR(total) || '/' || TO_CHAR(calls)); END;\n"
    "BEGIN\n  calls := 10;\nEND;";
constexpr const char* kAcctUse =
    "BEGIN acct.add(5); acct.add(1, 3); acct.total := acct.total + 1000; TEXT_IO.PUT_LINE(acct.report);\n"
    "  acct.add(-5000);\nEXCEPTION WHEN acct.overdrawn THEN TEXT_IO.PUT_LINE('overdrawn at ' || acct.report);\nEND;";

class LibraryCommandsTest : public interpfx::InterpTest {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "qzclib-XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir = t;
    old = fs::current_path();
    fs::current_path(dir);
    InterpTest::SetUp();
    answer(0);  // closing a modified library at the end is not saved
  }
  void TearDown() override {
    InterpTest::TearDown();
    fs::current_path(old);
    fs::remove_all(dir);
  }
  // Runs a command; on failure the errors are printed into `out`.
  int cmd(std::string_view text) {
    const int rc = line(text);
    if (rc == kQziinFailed) qzpcxperrors(env, *cx, true);
    return rc;
  }
  std::string read(const std::string& name) {
    std::ifstream f(dir / name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  void write(const std::string& name, std::string_view text) {
    std::ofstream f(dir / name, std::ios::binary);
    f << text;
  }
  qzpns* child(const std::string& name) { return qzpnschild(*cx->currentNamespace, name); }
  // NAME/kind -> source of the namespace's units.
  std::map<std::string, std::string> units(qzpns* ns) {
    std::map<std::string, std::string> m;
    if (!ns) return m;
    for (std::size_t i = 0; i < ns->units.count(); ++i) {
      qzppu* u = ns->units.at(i);
      m[name(u) + "/" + std::to_string(u->kind)] = qzppugsource(env, *u).value_or("<none>");
    }
    return m;
  }
  // Package ACCT saved without source in library L, attached in a fresh
  // session that never saw its source.
  void attachAcctWithoutSource() {
    for (const char* t : {kAcctSpec, kAcctBody}) ASSERT_EQ(line(t), 0) << take();
    ASSERT_EQ(cmd(".create lib l"), 0) << take();
    ASSERT_EQ(cmd(".insert package acct lib l noconfirm"), 0) << take();
    ASSERT_EQ(cmd(".save lib l nosource"), 0) << take();
    ASSERT_EQ(cmd(".close lib l"), 0) << take();
    InterpTest::TearDown();
    InterpTest::SetUp();
    answer(0);
    ASSERT_EQ(cmd(".attach lib l"), 0) << take();
    take();
  }
  // The three units typed at the prompt, in the current namespace.
  void typeUnits() {
    for (const char* t : {kSpec, kBody, kProc}) ASSERT_EQ(line(t), 0) << take();
    take();
  }
  void answer(int yes) {
    asked.clear();
    cx->confirmHook = [this, yes](common::Env&, qzpcx&, common::MsgCode code, std::span<const std::string_view>,
                                  int& a) -> common::MsgCode {
      asked.push_back(code);
      a = yes;
      return 0;
    };
  }

  fs::path dir, old;
  std::vector<common::MsgCode> asked;
};

TEST_F(LibraryCommandsTest, RoundTripThroughTheLibraryText) {
  typeUnits();
  ASSERT_EQ(cmd(".create lib l"), 0) << take();
  ASSERT_EQ(cmd(".insert program tally, ping lib l noconfirm"), 0) << take();
  ASSERT_EQ(cmd(".compile lib l"), 0) << take();
  ASSERT_EQ(cmd(".save lib l"), 0) << take();
  EXPECT_FALSE(qzclopen(*cx->currentNamespace, "L")->modified());
  take();
  // DESCRIBE LIB with DETAIL: number, place and units of the open library.
  ASSERT_EQ(cmd(".describe lib l detail"), 0);
  const std::string d = take();
  EXPECT_EQ(d.rfind("Library L\n  Open\n  Not modified\n  Library number ", 0), 0u) << d;
  EXPECT_NE(d.find("\n  Stored in l.hvl\n  Units:\n    Package Spec TALLY\n"), std::string::npos) << d;
  ASSERT_EQ(cmd(".export lib l filename l"), 0) << take();
  EXPECT_FALSE(qzclopen(*cx->currentNamespace, "L")->modified());
  const std::map<std::string, std::string> before = units(child("L"));
  ASSERT_EQ(before.size(), 3u);
  // The text form: for each unit two line ends and its source as held,
  // nothing else.
  const std::string text = read("l.hvd");
  std::size_t total = 0;
  for (const auto& [key, source] : before) {
    total += 2 + source.size();
    EXPECT_NE(text.find("\n\n" + source), std::string::npos) << key;
  }
  EXPECT_EQ(text.rfind("\n\n", 0), 0u);
  EXPECT_EQ(text.size(), total);
  take();
  ASSERT_EQ(cmd(".create lib l2 text l"), 0) << take();
  EXPECT_EQ(units(child("L2")), before);
  // Compiled on the way in.
  for (std::size_t i = 0; i < child("L2")->units.count(); ++i)
    EXPECT_TRUE(qzppucompiledunit(*child("L2")->units.at(i))) << name(child("L2")->units.at(i));
}

TEST_F(LibraryCommandsTest, TextEdgesReadBackByteForByte) {
  // Sources that end in line ends or carry a comment after their end keep
  // every byte; a text ending inside a unit fails.
  const std::string a = "PROCEDURE a IS\nBEGIN\n  NULL;\n\nEND;\n\n";
  const std::string b = "PROCEDURE b IS BEGIN NULL; END; -- done";
  write("t.hvd", "\n\n" + a + "\n\n" + b);
  ASSERT_EQ(cmd(".create lib t text t nocompile"), 0) << take();
  auto got = units(child("T"));
  ASSERT_EQ(got.size(), 2u) << take();
  EXPECT_EQ(got["A/128"], a);
  EXPECT_EQ(got["B/128"], b);

  write("cut.hvd", "\n\nPROCEDURE c IS\nBEGIN\n  NULL;\n");
  take();
  EXPECT_EQ(cmd(".create lib c text cut"), kQziinFailed);
  EXPECT_NE(take().find("QZCIN-2"), std::string::npos);
}

TEST_F(LibraryCommandsTest, LibraryTextRunsNoOtherCommands) {
  struct Case {
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {".log filename evil\n", false},
      {".delete namespace x\n", false},
      {".attach lib x end namespace y\n", false},
      {".attach lib x, y end\n", false},
      {".attach lib x start\n", false},
      {".quit\n", false},
      {"\n\nPROCEDURE ok IS BEGIN NULL; END;", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string file = "case" + std::to_string(n++);
    write(file + ".hvd", c.text);
    const int rc = cmd(".create lib " + file + " text " + file + " nocompile");
    const std::string shown = take();
    if (c.accepted) {
      EXPECT_EQ(rc, 0) << c.text << shown;
    } else {
      EXPECT_EQ(rc, kQziinFailed) << c.text;
      EXPECT_NE(shown.find("QZCCR-9"), std::string::npos) << c.text << shown;
    }
  }
  EXPECT_FALSE(fs::exists(dir / "evil.log"));
}

TEST_F(LibraryCommandsTest, AttachLinesRoundTripHostileNames) {
  // Names as the scanner reads them back from an ATTACH line: one name,
  // the whole text, never a keyword.
  const std::string names[] = {"plain", "a b", "a,b", "x\"y", "LIB NAMESPACE", "..", "/", "Mixed Case",
                               "end", std::string(300, 'n')};
  for (const std::string& n : names) {
    const std::string quoted = qzclquote(n);
    qziprscan s{quoted, 0, '\0'};
    std::optional<qzisn> read;
    const int rc = qziprsname(env, s, read, '/');
    if (n.size() > kQziprPartMax) {
      EXPECT_EQ(rc, 1) << n;  // refused with a code
      env.errors().clear();
      continue;
    }
    ASSERT_EQ(rc, 0) << n;
    ASSERT_TRUE(read) << n;
    EXPECT_EQ(s.pos, quoted.size()) << n;
    ASSERT_EQ(read->parts.size(), 1u) << n;
    EXPECT_TRUE(read->quoted[0]) << n;
  }
  // A library listing an attachment with a quoted mixed-case name writes an
  // ATTACH line that attaches the same library again.
  ASSERT_EQ(cmd(".create lib \"Other Lib\""), 0) << take();
  ASSERT_EQ(cmd(".save lib \"Other Lib\""), 0) << take();
  ASSERT_EQ(cmd(".close lib \"Other Lib\" discard"), 0) << take();
  ASSERT_EQ(cmd(".create lib m"), 0) << take();
  ASSERT_EQ(cmd(".attach lib \"Other Lib\" namespace m noconfirm"), 0) << take();
  ASSERT_EQ(cmd(".save lib m"), 0) << take();
  ASSERT_EQ(cmd(".export lib m filename m"), 0) << take();
  const std::string text = read("m.hvd");
  EXPECT_EQ(text, ".ATTACH LIB \"Other Lib\" END\n") << text;
  take();
  ASSERT_EQ(cmd(".create lib m2 text m nocompile"), 0) << take();
  EXPECT_NE(qzpns00allfind(env, *child("M2"), "Other Lib"), nullptr);
}

TEST_F(LibraryCommandsTest, InsertClashesAskReplaceOrRename) {
  typeUnits();
  ASSERT_EQ(cmd(".create lib l"), 0) << take();
  ASSERT_EQ(cmd(".insert procedure ping lib l"), 0) << take();
  qzpns* l = child("L");
  ASSERT_EQ(units(l).size(), 1u);
  qzppu* first = l->units.at(0);
  // Asked; no keeps the old unit.
  answer(0);
  ASSERT_EQ(cmd(".insert procedure ping lib l"), 0) << take();
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(l->units.at(0), first);
  // NOCONFIRM replaces without asking.
  asked.clear();
  ASSERT_EQ(cmd(".insert procedure ping lib l noconfirm"), 0) << take();
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(units(l).size(), 1u);
  // UNIQUE keeps the old unit and names the copy anew, each time a name
  // no unit bears.
  ASSERT_EQ(cmd(".insert procedure ping lib l unique"), 0) << take();
  ASSERT_EQ(cmd(".insert procedure ping lib l unique"), 0) << take();
  const auto got = units(l);
  EXPECT_EQ(got.size(), 3u);
  int copies = 0;
  for (const auto& [key, source] : got)
    if (key.rfind("PING_", 0) == 0) ++copies;
  EXPECT_EQ(copies, 2);
}

// The report names the namespace the copy went to; the root, which has no
// name, is told as the prompt names it.
TEST_F(LibraryCommandsTest, InsertTellsTheNamespaceItCopiedInto) {
  ASSERT_EQ(cmd(".create namespace n1"), 0) << take();
  ASSERT_EQ(cmd(".set namespace n1"), 0) << take();
  ASSERT_EQ(line(kProc), 0) << take();
  take();
  ASSERT_EQ(cmd(".insert procedure ping namespace /"), 0) << take();
  EXPECT_NE(take().find("into namespace /."), std::string::npos);
  ASSERT_EQ(cmd(".set namespace /"), 0) << take();
  ASSERT_EQ(cmd(".create namespace n2"), 0) << take();
  take();
  ASSERT_EQ(cmd(".insert procedure ping namespace n2"), 0) << take();
  EXPECT_NE(take().find("into namespace N2."), std::string::npos);
}

TEST_F(LibraryCommandsTest, StoreOptionsShapeWhatIsStored) {
  typeUnits();
  ASSERT_EQ(cmd(".create lib l"), 0) << take();
  ASSERT_EQ(cmd(".insert procedure ping lib l noconfirm"), 0) << take();
  // Neither source nor code would store the unit as nothing: refused, and
  // the unit keeps its source.
  EXPECT_EQ(cmd(".save lib l nosource nocode"), kQziinFailed);
  EXPECT_NE(take().find("QZPEP-17"), std::string::npos);
  ASSERT_EQ(cmd(".save lib l"), 0) << take();
  ASSERT_EQ(cmd(".close lib l discard"), 0) << take();
  ASSERT_EQ(cmd(".open lib l"), 0) << take();
  ASSERT_EQ(cmd(".export lib l filename l"), 0) << take();
  EXPECT_NE(read("l.hvd").find("NULL;"), std::string::npos);
  take();
  ASSERT_EQ(cmd(".save lib l as m noconfirm"), 0) << take();
  ASSERT_EQ(cmd(".insert procedure ping lib m noconfirm"), 0) << take();
  ASSERT_EQ(cmd(".save lib m"), 0) << take();
  ASSERT_EQ(cmd(".export lib m filename m"), 0) << take();
  EXPECT_NE(read("m.hvd").find("NULL;"), std::string::npos);
}

TEST_F(LibraryCommandsTest, SaveAsMovesAndRenames) {
  typeUnits();
  ASSERT_EQ(cmd(".create lib x"), 0) << take();
  ASSERT_EQ(cmd(".insert program ping lib x noconfirm"), 0) << take();
  ASSERT_EQ(cmd(".save lib x"), 0) << take();
  take();
  ASSERT_EQ(cmd(".save lib x as y"), 0) << take();
  EXPECT_NE(take().find("X is now saved as Y"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "y.hvl"));
  ASSERT_NE(child("Y"), nullptr);
  EXPECT_EQ(child("X"), nullptr);
  // The same storage again: a plain save.
  ASSERT_EQ(cmd(".save lib y as y"), 0) << take();
  // A storage that cannot be made: the library stays where it was and
  // still saves there.
  EXPECT_EQ(cmd(".save lib y as nodir/z"), kQziinFailed);
  EXPECT_NE(take().find("QZPLI-23"), std::string::npos);
  ASSERT_EQ(cmd(".insert procedure tally lib y noconfirm"), 1);  // tally is a package
  take();
  ASSERT_EQ(cmd(".insert package tally lib y noconfirm"), 0) << take();
  ASSERT_EQ(cmd(".save lib y"), 0) << take();
  ASSERT_EQ(cmd(".close lib y discard"), 0) << take();
  ASSERT_EQ(cmd(".open lib y"), 0) << take();
  EXPECT_EQ(units(child("Y")).size(), 3u);
}

TEST_F(LibraryCommandsTest, CreateOverAnExistingLibraryReplacesItWhole) {
  typeUnits();
  ASSERT_EQ(cmd(".create lib l"), 0) << take();
  ASSERT_EQ(cmd(".insert program ping lib l noconfirm"), 0) << take();
  ASSERT_EQ(cmd(".save lib l"), 0) << take();
  ASSERT_EQ(cmd(".close lib l discard"), 0) << take();
  const auto size = fs::file_size(dir / "l.hvl");
  // Declined: nothing changes.
  answer(0);
  EXPECT_EQ(cmd(".create lib l"), kQziinFailed);
  EXPECT_NE(take().find("QZCCR-7"), std::string::npos);
  EXPECT_EQ(fs::file_size(dir / "l.hvl"), size);
  // Agreed (or NOCONFIRM): a new, empty library, not the old one reopened.
  answer(1);
  ASSERT_EQ(cmd(".create lib l"), 0) << take();
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_TRUE(units(child("L")).empty());
  ASSERT_EQ(cmd(".close lib l discard"), 0) << take();
  ASSERT_EQ(cmd(".open lib l"), 0) << take();
  EXPECT_TRUE(units(child("L")).empty());
}

TEST_F(LibraryCommandsTest, AttachPlacesLibrariesInTheSearchOrder) {
  for (const char* n : {"a", "b", "c", "d"}) {
    ASSERT_EQ(cmd(std::string(".create lib ") + n), 0) << take();
    ASSERT_EQ(cmd(std::string(".save lib ") + n), 0) << take();
    ASSERT_EQ(cmd(std::string(".close lib ") + n + " discard"), 0) << take();
  }
  auto order = [&] {
    std::string s;
    for (std::size_t i = 0; i < cx->currentNamespace->attached.count(); ++i)
      s += cx->currentNamespace->attached.at(i)->name();
    return s;
  };
  struct Case {
    const char* line;
    int rc;
    const char* order;
  };
  const Case cases[] = {
      {".attach lib a", 0, "A"},
      {".attach lib b end", 0, "AB"},
      {".attach lib c before b", 0, "ACB"},
      {".attach lib d after a", 0, "ADCB"},
      {".attach lib a", 0, "ADCB"},  // already attached: nothing more
      {".detach lib d", 0, "ACB"},
      {".attach lib d start end", 1, "ACB"},
      {".attach lib d before nosuch", 1, "ACB"},
      {".attach lib nosuch filesystem", 1, "ACB"},
      {".detach lib a, nosuch, b", 1, "CB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cmd(c.line), c.rc) << c.line << take();
    EXPECT_EQ(order(), c.order) << c.line;
  }
}

TEST_F(LibraryCommandsTest, CompileAnnouncesOnlyAUnitThatLosesItsCompiledForm) {
  typeUnits();
  qzppu* ping = qzpns05pufind(env, cx->currentNamespace, "PING", kQzppuProcedures);
  ASSERT_NE(ping, nullptr);
  ASSERT_TRUE(qzppucompiledunit(*ping));
  int announced = 0;
  cx->observers->add(
      kQzpcxEvInvalid,
      [](common::Env&, void* data, std::uint32_t, void*, void*) -> common::MsgCode {
        ++*static_cast<int*>(data);
        return 0;
      },
      &announced);
  // Compiled again and still compiled: nothing is announced.
  ASSERT_EQ(cmd(".compile procedure ping body"), 0) << take();
  EXPECT_TRUE(qzppucompiledunit(*ping));
  EXPECT_EQ(announced, 0);
  // A text that no longer compiles: the lost compiled form is announced once.
  ping->source = "PROCEDURE ping IS BEGIN x := ; END;";
  cmd(".compile procedure ping body");
  take();
  EXPECT_FALSE(qzppucompiledunit(*ping));
  EXPECT_EQ(announced, 1);
  cx->observers->remove(&announced);
}

TEST_F(LibraryCommandsTest, DeleteUnitsAndNamespaces) {
  typeUnits();
  ASSERT_EQ(cmd(".create lib l"), 0) << take();
  ASSERT_EQ(cmd(".insert program * lib l noconfirm silent"), 0) << take();
  ASSERT_EQ(units(child("L")).size(), 3u);
  struct Case {
    const char* line;
    int rc;
    const char* shows;
  };
  const Case cases[] = {
      {".delete package tally lib l", 0, "Deleted"},
      {".delete program * lib l", 0, "Deleted"},
      {".delete program * lib l", 1, "QZIKP-5"},
      {".delete namespace /", 1, "QZCDL-8"},
      {".delete namespace nosuch", 1, "QZCDL-9"},
      {".delete program x lib nosuch", 1, "QZCDL-5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cmd(c.line), c.rc) << c.line;
    const std::string shown = take();
    EXPECT_NE(shown.find(c.shows), std::string::npos) << c.line << shown;
  }
  EXPECT_TRUE(units(child("L")).empty());
  ASSERT_EQ(cmd(".create namespace n"), 0) << take();
  ASSERT_EQ(cmd(".delete namespace n"), 0) << take();
  EXPECT_EQ(child("N"), nullptr);
}

// Host variables of the four datatypes, sized by LENGTH, PRECISION and
// SCALE; a sizing keyword of another datatype is left over and reported,
// the variable staying made; names are refused twice.
TEST_F(LibraryCommandsTest, CreateHostVariables) {
  struct Case {
    const char* line;
    int rc;
    const char* name;
    std::uint32_t datatype;
    std::int16_t size;
    std::uint16_t precision, scale;
  };
  const Case cases[] = {
      {".create char c length 10", 0, "C", kQzpbvChar, 10, 0, 0},
      {".create raw \"rAw\"", 0, "rAw", kQzpbvRaw, 256, 0, 0},
      {".create number n precision 8 scale 2", 0, "N", kQzpbvNumber, 23, 8, 2},
      {".create date d", 0, "D", kQzpbvDate, 7, 0, 0},
      {".create number m length 4", 1, "M", kQzpbvNumber, 23, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cmd(c.line), c.rc) << c.line << take();
    std::uint32_t number = 0;
    qzpbv* v = qzpbvfind(env, cx.get(), c.name, number);
    ASSERT_NE(v, nullptr) << c.line;
    EXPECT_EQ(v->datatype, c.datatype) << c.line;
    EXPECT_EQ(v->size, c.size) << c.line;
    EXPECT_EQ(v->attr1, c.precision) << c.line;
    EXPECT_EQ(v->attr2, c.scale) << c.line;
  }
  for (const char* bad : {".create char c", ".create number", ".create raw"}) {
    EXPECT_EQ(cmd(bad), kQziinFailed) << bad;
    take();
  }
  // Blocks typed at the prompt read and write them, each converted to the
  // variable's datatype; a value too long for the variable raises 6502.
  ASSERT_EQ(cmd("BEGIN :n := 12.345; :c := 'x' || :n; :d := TO_DATE('2026-12-15', 'YYYY-MM-DD'); "
                ":\"rAw\" := 'c1'; END;"),
            0)
      << take();
  ASSERT_EQ(cmd("BEGIN TEXT_IO.PUT_LINE(:c || ' ' || TO_CHAR(:n + 1) || ' ' || TO_CHAR(:d, 'DD.MM') || ' ' || "
                ":\"rAw\" || NVL(TO_CHAR(:m), '-')); END;"),
            0);
  EXPECT_NE(take().find("x12.345 13.345 15.12 C1-"), std::string::npos);
  EXPECT_EQ(cmd("BEGIN :c := 'eleven char'; END;"), kQziinFailed);
  EXPECT_NE(take().find("6502"), std::string::npos);
}

TEST_F(LibraryCommandsTest, GenerateMakesAnAttachableExecutableLibrary) {
  typeUnits();
  ASSERT_EQ(cmd(".create lib l"), 0) << take();
  ASSERT_EQ(cmd(".insert program * lib l noconfirm silent"), 0) << take();
  qzpns* before = cx->currentNamespace;
  ASSERT_EQ(cmd(".save lib l"), 0) << take();
  ASSERT_EQ(cmd(".generate lib l filename g"), 0) << take();
  EXPECT_FALSE(qzclopen(*cx->currentNamespace, "L")->modified());
  EXPECT_TRUE(fs::exists(dir / "g.hvx"));
  EXPECT_EQ(cx->currentNamespace, before);
  EXPECT_EQ(in->flags & kQziinQuiet, 0u);
  // No temporary file or directory is left beside it (the open library's
  // own working copy stays while it is open).
  std::string listing;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string f = e.path().filename().string();
    if (f.find(".work") == std::string::npos) listing += f + " ";
  }
  EXPECT_EQ(listing, listing.find("g.hvx") < listing.find("l.hvl") ? "g.hvx l.hvl " : "l.hvl g.hvx ");
  // Executable libraries attach in release mode only.
  EXPECT_EQ(cmd(".attach lib g.hvx"), kQziinFailed);
  EXPECT_NE(take().find("QZPAL-15"), std::string::npos);
  EXPECT_EQ(qzpns00allfind(env, *cx->currentNamespace, "G"), nullptr);
  ASSERT_EQ(cmd(".enable release"), 0) << take();
  ASSERT_EQ(cmd(".attach lib g.hvx"), 0) << take();
  EXPECT_NE(qzpns00allfind(env, *cx->currentNamespace, "G"), nullptr);
  ASSERT_EQ(cmd(".disable release"), 0) << take();
  // A failing generation restores the state and writes nothing.
  EXPECT_EQ(cmd(".generate lib l filename nodir/g"), kQziinFailed);
  take();
  EXPECT_EQ(cx->currentNamespace, before);
  EXPECT_EQ(in->flags & kQziinQuiet, 0u);
}

TEST_F(LibraryCommandsTest, ExportAsksBeforeReplacingAFile) {
  typeUnits();
  write("out.hvd", "keep me");
  answer(0);
  EXPECT_EQ(cmd(".export procedure ping filename out"), kQziinFailed);
  EXPECT_EQ(read("out.hvd"), "keep me");
  answer(1);
  ASSERT_EQ(cmd(".export procedure ping filename out"), 0) << take();
  EXPECT_EQ(read("out.hvd"), std::string("\n\n") + kProc + "\n");
  // A unit export that selects nothing writes no file.
  ASSERT_EQ(cmd(".export procedure nosuch filename none"), 0) << take();
  EXPECT_FALSE(fs::exists(dir / "none.hvd"));
}

TEST_F(LibraryCommandsTest, ALibraryOpenedByItsQuotedPathIsNamedUnquotedToo) {
  ASSERT_EQ(cmd(".create lib old"), 0) << take();
  ASSERT_EQ(cmd(".save lib old"), 0) << take();
  ASSERT_EQ(cmd(".close lib old discard"), 0) << take();
  // The quoted path names the library after the file as written.
  ASSERT_EQ(cmd(".open lib \"" + (dir / "old.hvl").string() + "\" file"), 0) << take();
  ASSERT_NE(child("old"), nullptr);
  // Unquoted, the name is upper-cased: the one library differing only in
  // case is the one meant, by every command that names an open library.
  ASSERT_EQ(cmd(".save lib old"), 0) << take();
  ASSERT_EQ(cmd(".close lib old"), 0) << take();
  EXPECT_EQ(child("old"), nullptr);
  // Two libraries differing only in case: the exact name, else neither.
  ASSERT_EQ(cmd(".create lib \"ab\""), 0) << take();
  ASSERT_EQ(cmd(".create lib \"Ab\""), 0) << take();
  EXPECT_EQ(cmd(".close lib ab discard"), kQziinFailed);
  EXPECT_NE(take().find("QZCCL-2"), std::string::npos);
  ASSERT_EQ(cmd(".close lib \"ab\" discard"), 0) << take();
  ASSERT_NE(child("Ab"), nullptr);
  ASSERT_EQ(cmd(".close lib ab discard"), 0) << take();
  EXPECT_EQ(child("Ab"), nullptr);
}

TEST_F(LibraryCommandsTest, RevertRenameAndLoad) {
  typeUnits();
  ASSERT_EQ(cmd(".create lib l"), 0) << take();
  ASSERT_EQ(cmd(".insert procedure ping lib l noconfirm"), 0) << take();
  ASSERT_EQ(cmd(".save lib l"), 0) << take();
  ASSERT_EQ(cmd(".insert package tally lib l noconfirm"), 0) << take();
  ASSERT_EQ(units(child("L")).size(), 3u);
  ASSERT_EQ(cmd(".revert lib l"), 0) << take();
  EXPECT_EQ(units(child("L")).size(), 1u);
  ASSERT_EQ(cmd(".close lib l"), 0) << take();
  write("src.hvs", "PROCEDURE from_file IS\nBEGIN\n  NULL;\nEND;\n");
  write("lib.hvl", "not a library");
  struct Case {
    const char* line;
    int rc;
    const char* shows;
  };
  const Case cases[] = {
      {".revert lib nosuch, l", 1, "QZCRV-2"},
      {".rename lib nosuch to other", 1, "QZCRN-4"},  // not attached, not connected
      {".attach lib l", 0, "Attaching"},
      {".rename lib l to l", 1, "QZCRN-7"},
      {".rename lib l to m", 1, "QZPLI-8"},  // a library file keeps its name
      {".create namespace n", 0, "Created namespace"},
      {".load lib l procedure ping namespace n", 0, "Loading PING from library L"},
      {".load lib l procedure nosuch", 1, "QZIKP-5"},
      {".load lib nosuch procedure ping", 1, "QZCLO-1"},
      {".load filename src", 0, "Loading file"},
      {".load filename lib.hvl", 1, "QZCLO-9"},
      {".load stored procedure p", 1, "QZCLO-5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cmd(c.line), c.rc) << c.line;
    const std::string shown = take();
    EXPECT_NE(shown.find(c.shows), std::string::npos) << c.line << shown;
  }
  EXPECT_NE(qzpns05pufind(env, cx->currentNamespace, "FROM_FILE", kQzppuProcedures), nullptr);
  EXPECT_NE(qzpns05pufind(env, child("N"), "PING", kQzppuProcedures), nullptr);
}

// Stored units of a database the session is connected to.
class StoredUnitsTest : public LibraryCommandsTest {
 protected:
  void SetUp() override {
    LibraryCommandsTest::SetUp();
    fs::create_directory(dir / "data");
    core::setEnv("HALVEC_DATA_DIR", (dir / "data").string());
    ASSERT_TRUE(db::Session::logon("/", db::kLogonNormal, conn).ok());
    host.session = conn.get();
    cx->currentHost = &host;
    for (const char* sql : {"CREATE OR REPLACE PROCEDURE stored_p IS\nBEGIN\n  NULL;\nEND;",
                            "CREATE OR REPLACE PACKAGE stored_k IS\n  c NUMBER := 1;\nEND;"})
      ASSERT_TRUE(conn->execute(sql).ok()) << sql;
  }
  void TearDown() override {
    cx->currentHost = nullptr;
    conn.reset();
    core::unsetEnv("HALVEC_DATA_DIR");
    LibraryCommandsTest::TearDown();
  }
  std::unique_ptr<db::Session> conn;
  qzpochost host;
};

TEST_F(StoredUnitsTest, LoadAndExportStoredUnits) {
  const std::string user = qzcluser(*cx);
  struct Case {
    std::string line;
    int rc;
    const char* shows;
  };
  const Case cases[] = {
      {".load stored procedure stored_p", 0, "Loading stored Procedure STORED_P."},
      {".load stored procedure " + user + ".stored_p", 0, "Loading stored Procedure STORED_P."},
      {".load stored package stored_k", 0, "Loading stored Package STORED_K."},
      {".load stored program nosuch", 1, "QZCLO-4"},
      {".load stored procedure nobody.stored_p", 1, "QZCLO-10"},
      {".load stored procedure a.b.c", 1, "QZCLS-2"},
      {".load stored procedure \"" + std::string(200, 'o') + "\".stored_p", 1, "QZCLS-3"},
      {".export stored procedure nobody.stored_p filename e", 1, "QZCEX-11"},
      {".export stored procedure stored_p filename e", 0, "Exported"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cmd(c.line), c.rc) << c.line;
    const std::string shown = take();
    EXPECT_NE(shown.find(c.shows), std::string::npos) << c.line << shown;
  }
  // The stored text, whole, as a client-side unit and in the file.
  qzppu* p = qzpns05pufind(env, cx->currentNamespace, "STORED_P", kQzppuProcedures);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(qzppugsource(env, *p).value_or(""), "PROCEDURE stored_p IS\nBEGIN\n  NULL;\nEND;");
  EXPECT_EQ(read("e.hvd"), "CREATE OR REPLACE PROCEDURE stored_p IS\nBEGIN\n  NULL;\nEND;");
  EXPECT_FALSE(fs::exists(dir / "nobody.hvd"));
}

}  // namespace

namespace {

constexpr const char* kTwice = "FUNCTION twice (n NUMBER) RETURN NUMBER IS\nBEGIN\n  RETURN n * 2;\nEND;";
constexpr const char* kGreet =
    "PROCEDURE greet (n NUMBER) IS\n  done NUMBER := 0;\n  FUNCTION bang (t VARCHAR2) RETURN VARCHAR2 IS\n  BEGIN\n"
    "    RETURN t || '!';\n  END;\nBEGIN\n  TEXT_IO.PUT_LINE(bang('hi ' || TO_CHAR(twice(n))));\nEND;";

// The stored image of the unit, read from its form.
qz::qzpxcimage imageOf(qz::qzppu& u) {
  qz::qzpxcimage image;
  std::string why;
  EXPECT_TRUE(qz::qzpxcimageread(u.image, image, why)) << why;
  return image;
}

}  // namespace

TEST_F(LibraryCommandsTest, UnitsSavedWithoutSourceRunFromTheirImages) {
  for (const char* t : {kTwice, kGreet}) ASSERT_EQ(line(t), 0) << take();
  for (const char* lib : {"l", "s"}) {
    ASSERT_EQ(cmd(std::string(".create lib ") + lib), 0) << take();
    ASSERT_EQ(cmd(std::string(".insert function twice lib ") + lib + " noconfirm"), 0) << take();
    ASSERT_EQ(cmd(std::string(".insert procedure greet lib ") + lib + " noconfirm"), 0) << take();
  }
  for (const char* lib : {"L", "S"}) {
    qzppu* g = qzpns05pufind(env, child(lib), "GREET", kQzppuProcedureBody);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->checked) << lib;
    EXPECT_FALSE(g->leading || g->trailing) << lib;
  }
  ASSERT_EQ(cmd(".save lib l nosource"), 0) << take();
  ASSERT_EQ(cmd(".save lib s nosource strip"), 0) << take();
  ASSERT_EQ(cmd(".close lib l"), 0) << take();
  ASSERT_EQ(cmd(".close lib s"), 0) << take();

  // A fresh session that never saw the sources.
  InterpTest::TearDown();
  InterpTest::SetUp();
  answer(0);
  ASSERT_EQ(cmd(".attach lib l"), 0) << take();
  take();
  ASSERT_EQ(cmd("BEGIN greet(4); greet(5); END;"), 0) << take();
  EXPECT_EQ(take(), "hi 8!\nhi 10!\n");
  // Called from a unit compiled against it, as well.
  ASSERT_EQ(line("PROCEDURE caller IS BEGIN greet(1); END;"), 0) << take();
  take();
  ASSERT_EQ(cmd(".execute procedure caller"), 0) << take();
  EXPECT_NE(take().find("hi 2!"), std::string::npos);

  // Opened for editing: compiled units with no source, which are neither
  // listed, edited nor compiled again, and which keep their image when a
  // unit they use changes.
  ASSERT_EQ(cmd(".open lib l"), 0) << take();
  qzpns* l = child("L");
  ASSERT_NE(l, nullptr);
  qzppu* greet = qzpns05pufind(env, l, "GREET", kQzppuProcedureBody);
  qzppu* twice = qzpns05pufind(env, l, "TWICE", kQzppuFunctionBody);
  ASSERT_NE(greet, nullptr);
  ASSERT_NE(twice, nullptr);
  EXPECT_FALSE(greet->source);
  EXPECT_TRUE(greet->is(kQzppuCompiled));
  EXPECT_TRUE(imageOf(*greet).debugTables);
  EXPECT_EQ(imageOf(*greet).interface, "PROCEDURE greet (n NUMBER);");
  const int errorsBefore = env.errors().count();
  EXPECT_EQ(qzppucompile(env, *greet), kQzppuCompileFailed);
  EXPECT_EQ(env.errors().last(), kQzppuNoSource);
  EXPECT_EQ(qzppuopen(env, *greet), nullptr);
  EXPECT_EQ(env.errors().last(), kQzppuNoSource);
  EXPECT_EQ(qziinlist(env, *in, *greet, -1), kQzppuNoSource);
  while (env.errors().count() > errorsBefore) env.errors().pop();
  // Through the commands: the library compiles (its image units are
  // compiled already), the unit alone is refused.
  ASSERT_EQ(cmd(".compile lib l"), 0) << take();
  EXPECT_EQ(cmd(".compile procedure greet"), kQziinFailed);
  EXPECT_NE(take().find("QZPPU-26"), std::string::npos);
  ASSERT_TRUE(qzppuimageonly(*greet));
  const std::vector<std::uint8_t> image = greet->image;
  EXPECT_EQ(qzppuinvalidate(env, *twice, true, true), 0);
  EXPECT_EQ(greet->image, image);
  // Saved again it stays what it is; NOCODE would leave nothing of it.
  ASSERT_EQ(cmd(".close lib l discard"), 0) << take();

  // Stripped: runnable, without the debugger's tables.
  ASSERT_EQ(cmd(".detach lib l"), 0) << take();
  ASSERT_EQ(cmd(".attach lib s"), 0) << take();
  take();
  ASSERT_EQ(cmd("BEGIN greet(21); END;"), 0) << take();
  EXPECT_EQ(take(), "hi 42!\n");
  ASSERT_EQ(cmd(".open lib s"), 0) << take();
  qzppu* stripped = qzpns05pufind(env, child("S"), "GREET", kQzppuProcedureBody);
  ASSERT_NE(stripped, nullptr);
  EXPECT_FALSE(imageOf(*stripped).debugTables);
  EXPECT_LT(stripped->image.size(), image.size());
  // A unit compiled against it in the library; saved without code, the
  // stripped units would be left with nothing: refused. Saved plainly they
  // stay images, and the new unit keeps its source.
  ASSERT_EQ(cmd(".insert procedure caller lib s noconfirm"), 0) << take();
  EXPECT_EQ(cmd(".save lib s nocode"), kQziinFailed);
  EXPECT_NE(take().find("QZPEP-17"), std::string::npos);
  ASSERT_EQ(cmd(".save lib s"), 0) << take();
  ASSERT_EQ(cmd(".close lib s"), 0) << take();
  ASSERT_EQ(cmd(".open lib s"), 0) << take();
  qzppu* again = qzpns05pufind(env, child("S"), "GREET", kQzppuProcedureBody);
  qzppu* caller = qzpns05pufind(env, child("S"), "CALLER", kQzppuProcedureBody);
  ASSERT_TRUE(again && caller);
  EXPECT_TRUE(qzppuimageonly(*again));
  EXPECT_TRUE(caller->source);
}


// A package saved without source: its specification is kept as what callers
// compile against, its body as code. Both share the package's variables,
// its initialisation runs once, and an exception declared in the
// specification is the same one on both sides.
TEST_F(LibraryCommandsTest, PackagesSavedWithoutSourceRunFromTheirImages) {
  ASSERT_NO_FATAL_FAILURE(attachAcctWithoutSource());
  ASSERT_EQ(cmd(kAcctUse), 0) << take();
  EXPECT_EQ(take(), "[1108/14]\noverdrawn at [1108/14]\n");
  // Package state lasts: a second run sees what the first left.
  ASSERT_EQ(cmd("BEGIN acct.add(2); TEXT_IO.PUT_LINE(acct.report); END;"), 0) << take();
  EXPECT_EQ(take(), "[1110/15]\n");

  ASSERT_EQ(cmd(".open lib l"), 0) << take();
  qzpns* l = child("L");
  ASSERT_NE(l, nullptr);
  qzppu* spec = qzpns05pufind(env, l, "ACCT", kQzppuPackageSpec);
  qzppu* body = qzpns05pufind(env, l, "ACCT", kQzppuPackageBody);
  ASSERT_TRUE(spec && body);
  EXPECT_TRUE(qzppuimageonly(*spec));
  EXPECT_TRUE(qzppuimageonly(*body));
  EXPECT_TRUE(imageOf(*body).interface.empty());
  EXPECT_EQ(imageOf(*spec).interface, std::string(kAcctSpec) + "\n");
  EXPECT_TRUE(imageOf(*spec).code.empty());
  for (qzppu* u : {spec, body}) {
    EXPECT_EQ(qziinlist(env, *in, *u, -1), kQzppuNoSource);
    EXPECT_EQ(qzppucompile(env, *u), kQzppuCompileFailed);
  }
  // An executable library made from it keeps the images.
  ASSERT_EQ(cmd(".generate lib l filename g"), 0) << take();
  ASSERT_EQ(cmd(".close lib l discard"), 0) << take();
  ASSERT_EQ(cmd(".detach lib l"), 0) << take();
  ASSERT_EQ(cmd(".enable release"), 0) << take();
  ASSERT_EQ(cmd(".attach lib g.hvx"), 0) << take();
  take();
  ASSERT_EQ(cmd(kAcctUse), 0) << take();
  EXPECT_EQ(take(), "[1108/14]\noverdrawn at [1108/14]\n");
}

// An object type's units stored without source and stripped of the
// debugger's tables, then read back: its methods run from the body's code
// through the specification's headings.
TEST_F(LibraryCommandsTest, ObjectTypesStoredWithoutSourceRunFromTheirImages) {
  constexpr const char* kPtSpec =
      "TYPE pt AS OBJECT (x NUMBER, y NUMBER,\n  MEMBER FUNCTION sum RETURN NUMBER,\n"
      "  MEMBER PROCEDURE move (d NUMBER),\n  STATIC FUNCTION origin RETURN pt);";
  constexpr const char* kPtBody =
      "TYPE BODY pt AS\n  MEMBER FUNCTION sum RETURN NUMBER IS BEGIN RETURN x + y; END;\n"
      "  MEMBER PROCEDURE move (d NUMBER) IS BEGIN x := x + d; SELF.y := y + d; END;\n"
      "  STATIC FUNCTION origin RETURN pt IS BEGIN RETURN pt(0, 0); END;\nEND;";
  constexpr const char* kPtUse =
      "DECLARE p pt := pt(1, 2); BEGIN p.move(10); TEXT_IO.PUT_LINE(TO_CHAR(p.sum) || ' ' || "
      "TO_CHAR(pt.origin().sum)); END;";
  for (const char* t : {kPtSpec, kPtBody}) ASSERT_EQ(line(t), 0) << take();
  ASSERT_EQ(cmd(kPtUse), 0) << take();
  EXPECT_EQ(take(), "23 0\n");
  std::vector<std::vector<std::uint8_t>> forms;
  for (std::uint32_t kind : {kQzppuTypeSpec, kQzppuTypeBody}) {
    qzppu* u = qzpns05pufind(env, cx->currentNamespace, "PT", kind);
    ASSERT_NE(u, nullptr);
    auto form = qzpepsencode(env, *u, {0xc0000000u, 0x20000 | 0x40000, 0}, true);
    ASSERT_TRUE(form) << take();
    forms.push_back(std::move(*form));
  }

  InterpTest::TearDown();
  InterpTest::SetUp();
  for (const auto& form : forms) ASSERT_NE(qzpepdecode(env, *cx, nullptr, form, {0x40000000u, 0, 0}), nullptr) << take();
  ASSERT_EQ(cmd(kPtUse), 0) << take();
  EXPECT_EQ(take(), "23 0\n");
  qzppu* body = qzpns05pufind(env, cx->currentNamespace, "PT", kQzppuTypeBody);
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(qzppuimageonly(*body));
  EXPECT_FALSE(imageOf(*body).debugTables);
}

// Made against one specification, a body's code does not run against
// another: its variables and subprograms would be addressed wrongly.
TEST_F(LibraryCommandsTest, APackageBodyImageNeedsTheSpecificationItWasMadeAgainst) {
  ASSERT_NO_FATAL_FAILURE(attachAcctWithoutSource());
  answer(1);
  // A specification of the same name typed here comes first, and its body
  // is the library's.
  ASSERT_EQ(line("PACKAGE acct IS\n  extra NUMBER;\n  total NUMBER := 100;\n  PROCEDURE add (n NUMBER);\nEND;"), 0)
      << take();
  take();
  EXPECT_EQ(cmd("BEGIN acct.add(1); END;"), kQziinFailed);
  EXPECT_NE(take().find("QZPXC-35"), std::string::npos);
}

TEST_F(LibraryCommandsTest, ADamagedImageIsRefusedAndLosesNothingElse) {
  for (const char* t : {kTwice, kGreet}) ASSERT_EQ(line(t), 0) << take();
  qzppu* greet = qzpns05pufind(env, cx->currentNamespace, "GREET", kQzppuProcedureBody);
  qzppu* twice = qzpns05pufind(env, cx->currentNamespace, "TWICE", kQzppuFunctionBody);
  ASSERT_NE(greet, nullptr);
  const qzpepoptions nosource{0x80000000u | 0x40000000u, 0x20000, 0};
  auto form = qzpepsencode(env, *greet, nosource, true);
  auto other = qzpepsencode(env, *twice, nosource, true);
  ASSERT_TRUE(form && other) << take();
  // One byte of the engine's code changed, near the end of the form.
  std::vector<std::uint8_t> bad = *form;
  bad[bad.size() - 40] ^= 0x5a;
  ASSERT_EQ(qzppudestroy(env, greet), 0);
  ASSERT_EQ(qzppudestroy(env, twice), 0);
  const int before = env.errors().count();
  EXPECT_EQ(qzpepdecode(env, *cx, nullptr, bad, {0x40000000u, 0, 0}), nullptr);
  bool named = false;
  while (env.errors().count() > before) {
    named = named || env.errors().last() == kQzpxcImageDamaged;
    env.errors().pop();
  }
  EXPECT_TRUE(named);
  EXPECT_EQ(qzpns05pufind(env, cx->currentNamespace, "GREET", kQzppuProcedureBody), nullptr);
  // The others read back and run.
  qzppu* back = qzpepdecode(env, *cx, nullptr, *other, {0x40000000u, 0, 0});
  ASSERT_NE(back, nullptr) << take();
  EXPECT_TRUE(qzppuimageonly(*back));
  ASSERT_EQ(cmd("BEGIN TEXT_IO.PUT_LINE(TO_CHAR(twice(7))); END;"), 0) << take();
  EXPECT_EQ(take(), "14\n");
}

TEST_F(LibraryCommandsTest, AnImageMadeAgainstAnotherSpecificationDoesNotRun) {
  for (const char* t : {kTwice, kGreet}) ASSERT_EQ(line(t), 0) << take();
  qzppu* greet = qzpns05pufind(env, cx->currentNamespace, "GREET", kQzppuProcedureBody);
  qzppu* twice = qzpns05pufind(env, cx->currentNamespace, "TWICE", kQzppuFunctionBody);
  ASSERT_TRUE(greet && twice);
  auto form = qzpepsencode(env, *greet, {0xc0000000u, 0x20000, 0}, true);
  ASSERT_TRUE(form) << take();
  ASSERT_EQ(qzppudestroy(env, greet), 0);
  ASSERT_EQ(qzppudestroy(env, twice), 0);
  // TWICE now takes a second parameter: GREET's code would call it wrongly.
  ASSERT_EQ(line("FUNCTION twice (n NUMBER, m NUMBER := 2) RETURN NUMBER IS BEGIN RETURN n * m; END;"), 0) << take();
  ASSERT_NE(qzpepdecode(env, *cx, nullptr, *form, {0x40000000u, 0, 0}), nullptr) << take();
  take();
  EXPECT_EQ(cmd("BEGIN greet(1); END;"), kQziinFailed);
  EXPECT_NE(take().find("QZPXC-35"), std::string::npos);
}

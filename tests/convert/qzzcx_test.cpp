// The conversion record, its report lines and log, and the two runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "convert/qzpcvapply.h"
#include "convert/qzzcx.h"
#include "convert/qzzcxlog.h"
#include "convert/qzzcxrun.h"
#include "convert_fixture.h"
#include "foundation/qzprf.h"
#include "units/qzpmg.h"
#include "units/qzppucomp.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so that line ends come back exactly as written. A file that cannot be
// opened gives an empty string, not an error, so a missing log shows up only in the text checks
// that follow.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test a scratch directory for logs and builds the descriptors that the runs take. The
// conversion items themselves are added by hand in the tests.
class RunTest : public cvfx::ConvertTest {
 protected:
  // The base fixture goes first, since the tests build their units with its environment and
  // context.
  void SetUp() override {
    ConvertTest::SetUp();
    // The process id keeps test programs running side by side out of each other's logs. Tests
    // within one process reuse the name, which works because TearDown removes the directory after
    // each of them.
    dir = fs::temp_directory_path() / ("qzzcx-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // The descriptor points at the member list and does not own a copy. A second call refills that
  // list, so an earlier descriptor then sees the new units. The mask names the fields that are
  // set; tests that fill in more fields must add their bits.
  qzzcxdesc listOf(const std::vector<qzppu*>& units) {
    list = units;
    qzzcxdesc d;
    d.mask = kQzzcxUnits;
    d.units = &list;
    return d;
  }
  // A record whose "cv" texts are all missing.
  std::shared_ptr<qzzcx> bare() {
    std::vector<qzppu*> none;
    qzzcxdesc d = listOf(none);
    auto r = qzzcxcreate(env, *cx, d);
    // A resource name without texts forces the built-in fallbacks. Tests that want the real texts
    // set the name back to "cv".
    r->resources->resourceName = "cv-none";
    return r;
  }

  fs::path dir;
  // Lives in the fixture because descriptors keep its address after listOf has returned.
  std::vector<qzppu*> list;
};

// Failure outranks everything: with all three bits set the result is still kQzzcxFailed, while
// converted and messages without it combine into a result of their own.
TEST(ConvertResult, TheBitsOfAllUnitsGiveTheRunsResult) {
  const std::vector<std::pair<int, int>> table = {
      {0, kQzzcxNothing}, {kQzpcvConverted, kQzzcxApplied}, {kQzpcvMessages, kQzzcxMessages},
      {kQzpcvConverted | kQzpcvMessages, kQzzcxAppliedMessages}, {kQzpcvFailed, kQzzcxFailed},
      {kQzpcvFailed | kQzpcvConverted | kQzpcvMessages, kQzzcxFailed}};
  for (auto [bits, result] : table) EXPECT_EQ(qzzcxresult(bits), result) << bits;
}

TEST(ConvertOptions, OnlyTheGroupsAreStoredAndGoneRecordsAreNotWritten) {
  // A "convert all" mask keeps only the eight groups' kinds when stored.
  EXPECT_EQ(qzzcxstoredmask(kQzpcvAllKinds), kQzzcxGroupKinds);
  // Of these four only kQzpcvChar belongs to a group, so the other three are dropped.
  EXPECT_EQ(qzzcxstoredmask(kQzpcvConstraint | kQzpcvType | kQzpcvNameChanges | kQzpcvChar), kQzpcvChar);
  auto record = std::make_shared<qzzcx>();
  // The setter gets a weak pointer, so it can tell that the record is gone: it returns false and
  // writes nothing.
  std::weak_ptr<qzzcx> borrowed = record;
  EXPECT_TRUE(qzzcxsetmasks(borrowed, 0x10, 0x20));
  EXPECT_EQ(record->autoMask, 0x10u);
  record.reset();  // the summary window closed
  EXPECT_FALSE(qzzcxsetmasks(borrowed, 0x40, 0x80));
}

TEST_F(RunTest, ItemLinesFallBackToEnglish) {
  auto r = bare();
  // For a skipped stretch the start fields hold its beginning and line and column its end, so both
  // pairs must appear in the text.
  qzpcv stretch;
  stretch.kind = kQzpcvSkipped;
  stretch.startLine = 3;
  stretch.startColumn = 1;
  stretch.line = 9;
  stretch.column = 5;
  EXPECT_EQ(qzzcxcformat(env, *r, stretch),
            "Warning:  Possible conversion skipped between line 3 column 1 and line 9 column 5");
  // Without "qzzcx_at" a line is empty.
  qzpcv rowtype;
  rowtype.kind = kQzpcvRowType;
  rowtype.flags = kQzpcvApplied;
  EXPECT_EQ(qzzcxcformat(env, *r, rowtype), "");
  // No line at all (nullopt) is different from the empty line above, which stands for a known kind
  // whose text is missing.
  EXPECT_EQ(qzzcxcformat(env, *r, qzpcv{.kind = kQzpcvNone}), std::nullopt);
  // Missing texts are an expected case and must leave no error behind.
  EXPECT_EQ(env.errors().last(), 0u);
}

TEST_F(RunTest, ItemAndMessageLinesWithTheTexts) {
  auto r = bare();
  r->resources->resourceName = "cv";
  struct Case {
    qzpcv item;
    std::string line;
  };
  // The applied flag alone chooses between "Converted:" and "Skipped:" for ordinary items; the
  // fatal item reads "Warning:" without it.
  const std::vector<Case> cases = {
      {{.kind = kQzpcvCharOne, .line = 2, .column = 5, .flags = kQzpcvApplied},
       "Converted: Character type without a length: changed to VARCHAR2(1) (line 2, column 5)"},
      {{.kind = kQzpcvLength, .line = 4, .column = 8},
       "Skipped: Replacing LENGTH(...) with NVL(LENGTH(...), 0) (line 4, column 8)"},
      {{.kind = kQzpcvConstraint, .line = 1, .column = 9, .text = "VARCHAR2", .flags = kQzpcvApplied},
       "Converted: Removing length constraint on type VARCHAR2 (line 1, column 9)"},
      {{.kind = 0x800000, .line = 3, .column = 1, .text = "OLD", .replacement = "NEW"},
       "Skipped: Replacing OLD with NEW (line 3, column 1)"},
      {{.kind = kQzpcvFatal, .line = 7, .column = 2},
       "Warning: Encountered a non-recoverable error, conversion aborted (line 7, column 2)"},
      {{.kind = kQzpcvNewWord, .line = 2, .column = 3, .text = "MINUS"},
       "Skipped: MINUS is a reserved word in version 2 (line 2, column 3)"},
  };
  for (const Case& c : cases) EXPECT_EQ(qzzcxcformat(env, *r, c.item), c.line);

  qzpmgattrs a;
  a.mask = kQzpmgNumber | kQzpmgLine | kQzpmgColumn | kQzpmgText;
  a.number = 300;
  a.line = 4;
  a.column = 9;
  // The text has 69 bytes: 59 x, two for the ä and eight more letters. A cut after 60 bytes would
  // split the ä, so the whole character is dropped and 59 x remain before the dots.
  const std::string seventy = std::string(59, 'x') + "äbcdefghi";  // ä straddles byte 60
  a.text.text = seventy.c_str();
  auto m = qzpmgcreate(env, a);
  ASSERT_TRUE(m);
  EXPECT_EQ(qzzcxmformat(env, *r, *m), "HVC-300 " + std::string(59, 'x') + "... (line 4, column 9)");
}

TEST_F(RunTest, PlainLogNames) {
  // Names become lower case and each slash an underscore, so a library name cannot lead out of the
  // directory. A single leading dot goes, ".." shrinks to one underscore, and an empty name gets a
  // default.
  const std::vector<std::pair<std::string, std::string>> table = {
      {"PAYROLL", "payroll"}, {"../Up/There", "__up_there"}, {"/etc/passwd", "_etc_passwd"},
      {"..", "_"}, {".hidden", "hidden"}, {"...", "_."}, {"", "conversion"}};
  for (const auto& [name, plain] : table) EXPECT_EQ(qzzcxplainname(name), plain) << name;
  // The extension is added only where the name has none.
  EXPECT_EQ(qzzcxlogpath("payroll"), "payroll.hvg");
  EXPECT_EQ(qzzcxlogpath("run.log"), "run.log");
}

TEST_F(RunTest, BatchAppliesEverythingAndLogs) {
  const std::string a = "PROCEDURE a IS c CHAR; BEGIN NULL; END;";
  qzppu* first = listed(a);
  add(*first, kQzpcvCharOne, cvfx::at(a, "CHAR"), "CHAR");
  qzppu* second = listed("PROCEDURE b IS BEGIN undefined_thing; END;");
  // This unit supplies the messages half of the expected result, the first unit the converted
  // half.
  ASSERT_EQ(qzppucompile(env, *second), kQzppuCompileErrors);
  qzzcxdesc d = listOf({first, second});
  const std::string log = (dir / "run").string();
  d.mask |= kQzzcxLogName | kQzzcxTitle;
  d.logName = log;
  d.title = "TEST";
  EXPECT_EQ(qzzcxbatchconvert(env, *cx, d), kQzzcxAppliedMessages);
  EXPECT_EQ(*first->source, "PROCEDURE a IS c VARCHAR2(1); BEGIN NULL; END;");
  const std::string text = slurp(log + ".hvg");
  EXPECT_TRUE(text.starts_with("Conversion Summary - TEST\n\n")) << text;
  EXPECT_NE(text.find("  Converted: Character type without a length"), std::string::npos) << text;
  EXPECT_NE(text.find("UNDEFINED_THING"), std::string::npos) << text;
}

TEST_F(RunTest, AReportOnlyRunEditsNothingAndLogsEverySkip) {
  const std::string a = "PROCEDURE a(x OUT NUMBER := 1) IS c CHAR; BEGIN NULL; END;";
  qzppu* u = listed(a);
  add(*u, kQzpcvOutDefault, cvfx::at(a, ":="));
  add(*u, kQzpcvCharOne, cvfx::at(a, "CHAR"), "CHAR");
  qzzcxdesc d = listOf({u});
  const std::string log = (dir / "report.hvg").string();
  d.mask |= kQzzcxLogName | kQzzcxReportOnly;
  d.logName = log;
  d.reportOnly = true;
  EXPECT_EQ(qzzcxbatchconvert(env, *cx, d), kQzzcxNothing);
  EXPECT_EQ(*u->source, a);
  const std::string text = slurp(log);
  EXPECT_NE(text.find("  Skipped: Default of an OUT"), std::string::npos) << text;
  EXPECT_NE(text.find("  Skipped: Character type"), std::string::npos) << text;
  // An empty log would pass this check too; it counts only because the two before it found their
  // lines.
  EXPECT_EQ(text.find("Converted"), std::string::npos) << text;
}

TEST_F(RunTest, ALogNamedAfterTheLibraryIsAppendedToNeverReplaced) {
  const fs::path was = fs::current_path();
  // The log's name is made from the title, without a directory, so the test has to work inside the
  // scratch directory.
  fs::current_path(dir);
  { std::ofstream("mylib.hvg") << "earlier\n"; }
  qzppu* u = listed("PROCEDURE a IS BEGIN NULL; END;");
  qzzcxdesc d = listOf({u});
  d.mask |= kQzzcxTitle;
  d.title = "MyLib";
  EXPECT_EQ(qzzcxbatchconvert(env, *cx, d), kQzzcxNothing);
  const std::string text = slurp("mylib.hvg");
  // Goes back before the check and before TearDown, which removes the directory the process would
  // otherwise still be in.
  fs::current_path(was);
  EXPECT_TRUE(text.starts_with("earlier\n\nConversion Summary - MyLib\n")) << text;
}

TEST_F(RunTest, NothingToConvert) {
  qzzcxdesc none;
  EXPECT_EQ(qzzcxbatchconvert(env, *cx, none), kQzzcxFailed);
  EXPECT_NE(env.errors().last(), 0u);
  // Cleared so that the last error checked below can only come from the second run.
  env.errors().clear();
  // A log that cannot be written fails the run with its name.
  qzppu* u = listed("PROCEDURE a IS BEGIN NULL; END;");
  qzzcxdesc d = listOf({u});
  d.mask |= kQzzcxLogName;
  // Opening a file for writing does not create its parent directories, so this path fails on every
  // platform.
  const std::string nowhere = (dir / "no" / "such" / "dir.hvg").string();
  d.logName = nowhere;
  EXPECT_EQ(qzzcxbatchconvert(env, *cx, d), kQzzcxFailed);
  EXPECT_EQ(env.errors().last(), kQzclgOpen);
}

// A window layer that answers from a script.
class ScriptedUi : public qzzcxui {
 public:
  std::uint32_t autoMask = 0, skipMask = 0;
  std::vector<std::uint32_t> asked;
  std::vector<int> percents;
  // Left empty, ask returns 0 without touching the item, like a window closed without an answer.
  std::function<common::MsgCode(common::Env&, const std::shared_ptr<qzzcx>&, qzppu&, qzpcv&)> answer;
  std::shared_ptr<qzzcx> held;
  common::MsgCode options(common::Env&, std::uint32_t& a, std::uint32_t& s) override {
    a = autoMask;
    s = skipMask;
    return 0;
  }
  common::MsgCode progressOpen(common::Env&, const std::shared_ptr<qzzcx>&, std::string_view) override { return 0; }
  common::MsgCode progress(common::Env&, std::string_view, int percent) override {
    percents.push_back(percent);
    return 0;
  }
  void progressHide(common::Env&) override {}
  common::MsgCode ask(common::Env& env, const std::shared_ptr<qzzcx>& r, qzppu& u, qzpcv& item) override {
    asked.push_back(item.kind);
    return answer ? answer(env, r, u, item) : 0;
  }
  common::MsgCode summary(common::Env&, std::shared_ptr<qzzcx> r, std::string_view) override {
    // Takes over the reference passed in, so the use count later shows whether the run kept one of
    // its own.
    held = std::move(r);
    return 0;
  }
  common::MsgCode replaceLog(common::Env&, std::string_view, bool& replace) override {
    replace = true;
    return 0;
  }
};

TEST_F(RunTest, InteractiveRunsSkipBeforeAutoAndAskTheRest) {
  // The default and CHAR(2) stand on one line. Removing the four characters of ":= 1" moves the
  // later text, and the expected source shows that the second edit still hits its place.
  const std::string a = "PROCEDURE a(x OUT NUMBER := 1) IS c CHAR; d CHAR(2); BEGIN RETURN; END;";
  qzppu* u = listed(a, 1);
  add(*u, kQzpcvOutDefault, cvfx::at(a, ":="));
  add(*u, kQzpcvCharOne, cvfx::at(a, "CHAR;"), "CHAR");
  add(*u, kQzpcvChar, cvfx::at(a, "CHAR(2)"), "CHAR");
  qzppu* other = listed("PROCEDURE b IS BEGIN NULL; END;");
  qzppu* third = listed("PROCEDURE c IS BEGIN NULL; END;");
  qzppu* fourth = listed("PROCEDURE d IS BEGIN NULL; END;");
  ScriptedUi ui;
  ui.autoMask = kQzpcvCharOne | kQzpcvChar;
  ui.skipMask = kQzpcvCharOne;  // the skip mask is asked first
  // The answer has to convert the item itself; returning 0 alone would leave it as it was.
  ui.answer = [](common::Env& e, const std::shared_ptr<qzzcx>&, qzppu& unit, qzpcv& item) {
    return qzpcviconvert(e, unit, item);
  };
  qzzcxdesc d = listOf({u, other, third, fourth});
  EXPECT_EQ(qzzcxconvert(env, *cx, ui, d), kQzzcxApplied);
  EXPECT_EQ(ui.asked, std::vector<std::uint32_t>{kQzpcvOutDefault});
  // Progress is reported before each unit as the share already done: with four units 0, 25, 50 and
  // 75, never 100.
  EXPECT_EQ(ui.percents, (std::vector<int>{0, 25, 50, 75}));
  EXPECT_EQ(*u->source, "PROCEDURE a(x OUT NUMBER ) IS c CHAR; d VARCHAR2(2); BEGIN RETURN; END;");
  // The summary holds the record; the run let go of it.
  ASSERT_TRUE(ui.held);
  EXPECT_EQ(ui.held.use_count(), 1);

  // A window closed without an answer leaves the item; nothing else is
  // asked of a unit with nothing applicable.
  ScriptedUi closing;
  const std::string b = "PROCEDURE e IS c CHAR; BEGIN NULL; END;";
  qzppu* v = listed(b);
  add(*v, kQzpcvCharOne, cvfx::at(b, "CHAR"), "CHAR");
  d = listOf({v});
  EXPECT_EQ(qzzcxconvert(env, *cx, closing, d), kQzzcxNothing);
  EXPECT_EQ(*v->source, b);

  // Nothing to convert after filtering: 0, and the windows never open.
  ScriptedUi unused;
  // An empty list with its mask bit set is a run with nothing to do, whereas the batch run above
  // fails when the descriptor names no units at all.
  d = listOf({});
  EXPECT_EQ(qzzcxconvert(env, *cx, unused, d), kQzzcxNothing);
  EXPECT_FALSE(unused.held);
}

}  // namespace
}  // namespace qz

// The command formatter (words from the resource file, quoting of hostile
// names), the bridge without a window, and the error alert's text.
#include "fixture.h"
#include "common/env.h"
#include "foundation/qzpcx.h"
#include "interp/qziin.h"
#include "ui/qzukd.h"

using namespace uitest;

namespace {

common::MsgCode kw(int n) { return common::msgcode("qzikw", n); }

TEST(Quote, HostileNamesBecomeOneQuotedArgument) {
  struct { const char* in; const char* out; } cases[] = {
      {"EMP", "EMP"},
      {"EMP_2$#", "EMP_2$#"},
      {"emp", "\"emp\""},                  // bare would be read upper-case
      {"my table", "\"my table\""},
      {"a\"b", "\"a\"\"b\""},              // embedded quote doubled
      {"x,y", "\"x,y\""},                  // a comma would split it
      {"", "\"\""},
      {"Grüße", "\"Grüße\""},
      {".quit", "\".quit\""},
  };
  for (auto& c : cases) EXPECT_EQ(ui::quoteArgument(c.in), c.out) << c.in;
}

// Names typed into a dialog go to the command line as the prompt takes
// them: a plain word bare (the interpreter folds it), a quoted name as
// typed, anything else quoted, blanks around any of them dropped; the name
// each stands for.
TEST(Quote, TypedNamesAreTakenAsThePromptTakesThem) {
  struct { const char* in; const char* arg; const char* name; } cases[] = {
      {"mylib", "mylib", "MYLIB"},
      {"MyLib_2$#", "MyLib_2$#", "MYLIB_2$#"},
      {"\"mylib\"", "\"mylib\"", "mylib"},
      {"\"my \"\"q\"\" lib\"", "\"my \"\"q\"\" lib\"", "my \"q\" lib"},
      {"my lib", "\"my lib\"", "my lib"},
      {"o1.hvl", "\"o1.hvl\"", "o1.hvl"},
      {"/w/a.hvl", "\"/w/a.hvl\"", "/w/a.hvl"},
      {"2lib", "\"2lib\"", "2lib"},
      {"x,y", "\"x,y\"", "x,y"},
      {"\"a\" DELETE LIB \"b\"", "\"\"\"a\"\" DELETE LIB \"\"b\"\"\"", "\"a\" DELETE LIB \"b\""},
      {"\"", "\"\"\"\"", "\""},
      {"Grüße", "\"Grüße\"", "Grüße"},
      // Blanks around the name are dropped: they are invisible in the field.
      {"new lib ", "\"new lib\"", "new lib"},
      {"  reader\t", "reader", "READER"},
      {" \"a b\" ", "\"a b\"", "a b"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(ui::typedArgument(c.in), c.arg) << c.in;
    EXPECT_EQ(ui::typedName(c.in), c.name) << c.in;
  }
}

struct Format : Ide {};

TEST_F(Format, LinesFromTheResourceWords) {
  std::string line;
  ASSERT_EQ(ui::formatCommand(*ui, common::msgcode("qzcgo", 1), {}, line), 0u);
  EXPECT_EQ(line, ".GO\n");
  const ui::CommandOption opts[] = {{kw(35), {"p q"}}, {kw(7), {}}, {kw(23), {"3"}}, {kw(1), {"1", "2"}, true}};
  ASSERT_EQ(ui::formatCommand(*ui, common::msgcode("qzcbr", 1), opts, line), 0u);
  EXPECT_EQ(line, ".BREAK PROCEDURE \"p q\" BODY LINE 3 ACTION 1, 2\n");
}

TEST_F(Format, LineEndsAndOverflowAreRefused) {
  std::string line;
  const ui::CommandOption bad[] = {{kw(35), {"P\n.QUIT"}}};
  EXPECT_EQ(ui::formatCommand(*ui, common::msgcode("qzcbr", 1), bad, line), ui::kUkdLineEnd);
  ui->env().errors().clear();
  // ".GO\n" and its terminator take 5 bytes: 5 fits, 4 does not.
  EXPECT_EQ(ui::formatCommand(*ui, common::msgcode("qzcgo", 1), {}, line, 5), 0u);
  EXPECT_EQ(ui::formatCommand(*ui, common::msgcode("qzcgo", 1), {}, line, 4), ui::kUkdTooLong);
  ui->env().errors().clear();
}

TEST_F(Format, WithoutAWindowTheBridgeRunsQuietly) {
  win->hide();
  std::string printed;
  ui->messageHook = [&](std::string_view t) { printed += t; };
  qz::qziin& in = ui->interpreter();
  EXPECT_EQ(ui::interpretCommand(*ui, ".help\n"), qz::kQziinDone);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(in.flags & qz::kQziinQuiet, 0u);
}

TEST_F(Format, ErrorAlertNamesOlderErrorsBriefly) {
  common::Env& env = ui->env();
  env.errors().push(common::msgcode("qzukd", 1));
  EXPECT_EQ(ui->errorAlertText(), "QZUKD-1: The command line does not fit its buffer.");
  env.errors().push(common::msgcode("qzukd", 2));
  EXPECT_EQ(ui->errorAlertText(),
            "QZUKD-2: A name or value given to a command holds a line end. (also: QZUKD-1)");
  for (int i = 3; i <= 5; ++i) env.errors().push(common::msgcode("qzucx", 9), {std::to_string(i)});
  const std::string five = ui->errorAlertText();
  EXPECT_NE(five.find("(also: QZUCX-9; QZUCX-9; QZUKD-2 and more)"), std::string::npos) << five;
  ui->showErrors();
  EXPECT_EQ(alerts.size(), 1u);
  EXPECT_EQ(env.errors().count(), 0);
}

TEST_F(Format, TabSizeFromThePreferenceOrTwo) {
  struct { const char* value; int size; bool error; } cases[] = {
      {nullptr, 2, false}, {"100", 100, false}, {" 8 ", 8, false},
      {"1", 2, true},      {"101", 2, true},    {"four", 2, true}, {"4x", 2, true},
  };
  for (auto& c : cases) {
    if (c.value) qputenv("QZ_PREFS_TABSIZE", c.value);
    else qunsetenv("QZ_PREFS_TABSIZE");
    EXPECT_EQ(ui->tabSize(), c.size) << (c.value ? c.value : "unset");
    EXPECT_EQ(ui->env().errors().last() == ui::kUeBadTabSize, c.error) << (c.value ? c.value : "unset");
    ui->env().errors().clear();
  }
  qunsetenv("QZ_PREFS_TABSIZE");
}

}  // namespace

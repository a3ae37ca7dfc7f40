// Any bytes as the names and values a dialog puts into its command line:
// the input is cut at NUL bytes into arguments, and each dialog's formatting
// call gets them. Every line is either refused with a coded error or reads
// back through the interpreter's parser as the same verb, keywords and
// arguments; anything else aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/fuzz/cmdline_check.h"
#include "dialogs/fuzz/fuzz_world.h"
#include "dialogs/qzuad.h"
#include "dialogs/qzuld.h"
#include "ui/qzucx.h"
#include "ui/qzukd.h"

namespace {

// The scanner keeps a quote inside a quoted part doubled.
std::string scanned(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out;
}

// A library name as typed: one whole double-quoted name reads back as the
// words inside its quotes (a doubled quote still doubled), anything else as
// the name itself.
std::string typed(const std::string& s) {
  const std::string arg = ui::typedArgument(s);
  if (arg == s && s.size() >= 3 && s.front() == '"') return s.substr(1, s.size() - 2);
  return scanned(s);
}

void fail(const std::string& line, const char* why) {
  std::fprintf(stderr, "fuzz_cmdline: %s: %s", why, line.c_str());
  std::abort();
}

// A formatted line: refused with a coded error, or the same arguments.
void check(ui::UiContext& ui, common::MsgCode rc, const std::string& line, const char* verb,
           const std::vector<std::pair<int, std::string>>& expected) {
  common::Env& env = ui.env();
  if (rc) {
    if (env.errors().count() == 0) fail(line, "refused without an error");
    env.errors().clear();
    return;
  }
  uitest::ParsedLine p;
  if (!uitest::parseBack(env, ui.interpreter(), line, p)) fail(line, "does not parse");
  if (p.verb != verb) fail(line, "another verb");
  std::size_t k = 0;
  for (const auto& [id, args] : p.keywords) {
    if (k >= expected.size() || expected[k].first != id) fail(line, "another keyword");
    const std::string want = expected[k].second;
    if (want.empty() ? !args.empty() && !(args.size() == 1 && args[0].empty()) : args != std::vector<std::string>{want})
      fail(line, "another argument");
    ++k;
  }
  if (k != expected.size()) fail(line, "a keyword lost");
  env.errors().clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzworld::World& w = fuzzworld::world("fuzz_cmdline");
  ui::UiContext& ui = *w.ui;
  std::vector<std::string> a = fuzzworld::fields(data, size, 3);
  // Empty arguments are the dialogs' own refusals (an empty field); they
  // never reach the formatter.
  for (std::string& s : a)
    if (s.empty()) s = "X";
  using C = dialogs::LibraryRequest::Command;
  std::string line;
  check(ui, dialogs::formatLibraryCommand(ui, {C::Open, a[0], false, {}, "", "", nullptr, false}, line), line, "qzcop",
        {{22, typed(a[0])}, {73, ""}});
  check(ui, dialogs::formatLibraryCommand(ui, {C::Attach, a[0], true, true, a[1], "", nullptr, true}, line), line,
        "qzcat", {{22, typed(a[0])}, {15, ""}, {3, scanned(a[1])}, {76, ""}});
  check(ui, dialogs::formatLibraryCommand(ui, {C::Save, a[2], false, {}, "", "", nullptr, false}, line), line, "qzcsa",
        {{22, ""}, {97, typed(a[2])}, {73, ""}});
  const int load[] = {76}, input[] = {16, 71, 76}, log[] = {72, 62};
  check(ui, dialogs::formatFileCommand(ui, common::msgcode("qzclo", 1), a[0], load, line), line, "qzclo",
        {{17, scanned(a[0])}, {76, ""}});
  check(ui, dialogs::formatFileCommand(ui, common::msgcode("qzcin", 1), a[1], input, line), line, "qzcin",
        {{17, scanned(a[1])}, {16, ""}, {71, ""}, {76, ""}});
  check(ui, dialogs::formatFileCommand(ui, common::msgcode("qzclg", 1), a[2], log, line), line, "qzclg",
        {{17, scanned(a[2])}, {72, ""}, {62, ""}});
  const auto kw = [](int n) { return common::msgcode("qzikw", static_cast<unsigned>(n)); };
  for (const char* verb : {"qzcgr", "qzcrk"}) {
    const ui::CommandOption o[] = {{kw(22), {a[0]}}, {kw(75), {a[1]}}};
    check(ui, ui::formatCommand(ui, common::msgcode(verb, 1), o, line), line, verb,
          {{22, scanned(a[0])}, {75, scanned(a[1])}});
  }
  const ui::CommandOption ren[] = {{kw(22), {a[0]}}, {kw(48), {ui::typedArgument(a[1])}, true}};
  check(ui, ui::formatCommand(ui, common::msgcode("qzcrn", 1), ren, line), line, "qzcrn",
        {{22, scanned(a[0])}, {48, typed(a[1])}});
  const ui::CommandOption del[] = {{kw(22), {a[2]}}};
  check(ui, ui::formatCommand(ui, common::msgcode("qzcdl", 1), del, line), line, "qzcdl", {{22, scanned(a[2])}});
  const ui::CommandOption con[] = {{kw(15), {a[0] + "/" + a[1]}}};
  check(ui, ui::formatCommand(ui, common::msgcode("qzcco", 1), con, line), line, "qzcco",
        {{15, scanned(a[0] + "/" + a[1])}});
  return 0;
}

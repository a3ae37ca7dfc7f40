// The command formatter and the UI-to-interpreter bridge.
#include "ui/qzukd.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpst.h"
#include "interp/qziin.h"
#include "ui/qzucx.h"
#include "ui/qzuiw.h"
#include "units/qzppu.h"

namespace ui {
namespace {

// Turns a verb code and its options into one dot-command line and runs it. runCommand chains the
// two halves: formatCommand looks the words up and quotes arguments through quoteArgument, then
// interpretCommand passes the line to the hook, the active window or the interpreter, whichever
// comes first. typedArgument and typedName prepare text a user typed, before it goes into an
// option or a comparison.
bool plainChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#';
}

// Lower case passes here, unlike in plainChar, since the interpreter folds a bare word. The 0x80
// test keeps a locale from letting bytes of non-ASCII letters through.
bool plainWord(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s.front()))) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x80 && (std::isalnum(b) || c == '_' || c == '$' || c == '#');
  });
}

// The words inside one double-quoted name that spans the whole text, a
// doubled quote standing for one; none when the text is not one.
std::optional<std::string> quotedName(std::string_view s) {
  if (s.size() < 3 || s.front() != '"' || s.back() != '"') return std::nullopt;
  std::string inner;
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    if (s[i] == '"') {
      // A quote inside must have a partner other than the closing one: "a""b" gives a"b, but in
      // "a"" the quote at index 2 has only the closing quote after it, so the text is no quoted
      // name.
      if (i + 2 >= s.size() || s[i + 1] != '"') return std::nullopt;
      ++i;
    }
    if (s[i] == '\r' || s[i] == '\n') return std::nullopt;
    inner += s[i];
  }
  return inner;
}

// The typed text without the blanks around it: they are invisible in the
// field and no name the user meant carries them.
std::string_view trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

// The result already carries any quotes it needs, so it belongs in an option marked bare;
// otherwise formatCommand would quote a quoted name again.
std::string typedArgument(std::string_view typed) {
  typed = trimmed(typed);
  if (plainWord(typed) || quotedName(typed)) return std::string(typed);
  return quoteArgument(typed);
}

std::string typedName(std::string_view typed) {
  typed = trimmed(typed);
  if (std::optional<std::string> inner = quotedName(typed)) return *inner;
  std::string out(typed);
  if (plainWord(typed))
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

// A lower-case letter forces quotes, so emp becomes "emp" and is not folded. Empty text becomes a
// bare pair of quotes.
std::string quoteArgument(std::string_view arg) {
  bool plain = !arg.empty();
  for (char c : arg) plain = plain && plainChar(c);
  if (plain) return std::string(arg);
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// On failure out may hold part of a line and must not be run. With the default room, 255
// characters fit, line end included.
common::MsgCode formatCommand(UiContext& ui, common::MsgCode verb, std::span<const CommandOption> options,
                              std::string& out, std::size_t room) {
  common::Env& env = ui.env();
  out.clear();
  std::string word;
  if (common::MsgCode rc = qz::qzpstfind(env, ui.cx(), 0, verb, word, 30)) return rc;
  out = "." + word;
  for (const CommandOption& o : options) {
    if (common::MsgCode rc = qz::qzpstfind(env, ui.cx(), 0, o.keyword, word, 31)) return rc;
    out += ' ';
    out += word;
    for (std::size_t k = 0; k < o.args.size(); ++k) {
      const bool last = &o == &options.back();
      if (!(o.body && last) && o.args[k].find_first_of("\r\n") != std::string::npos) {
        env.errors().push(kUkdLineEnd);
        return kUkdLineEnd;
      }
      out += k ? ", " : " ";
      out += o.bare || o.body ? o.args[k] : quoteArgument(o.args[k]);
    }
  }
  out += '\n';
  // The line and its terminator must fit the caller's room.
  if (out.size() + 1 > room) {
    env.errors().push(kUkdTooLong);
    return kUkdTooLong;
  }
  return 0;
}

void unitKeywords(std::uint32_t kind, common::MsgCode& unit, common::MsgCode& part) {
  // The first group that matches wins. Kind 0x08 gives keyword 28 with part 7, 0x04 gives 28 with
  // part 44, and 0x01 gives 37 with no part.
  const int kw = (kind & 0xC) ? 28 : (kind & 0xC0) ? 35 : (kind & 0x30) ? 18 : 37;
  unit = common::msgcode("qzikw", kw);
  part = (kind & 0x54) ? common::msgcode("qzikw", 44) : (kind & 0xAA) ? common::msgcode("qzikw", 7) : 0;
}

std::vector<CommandOption> unitOptions(UiContext& ui, qz::qzppu& unit) {
  common::MsgCode unitKw = 0, partKw = 0;
  unitKeywords(unit.kind, unitKw, partKw);
  common::ErrorFrame quiet(ui.env().errors());
  // The name goes in unquoted because formatCommand quotes it; a name that cannot be had becomes
  // an empty argument.
  std::vector<CommandOption> out{{unitKw, {qz::qzppugname(ui.env(), ui.cx(), unit).value_or("")}}};
  if (partKw) out.push_back({partKw, {}});
  return out;
}

int interpretCommand(UiContext& ui, std::string_view line) {
  if (ui.commandHook) return ui.commandHook(line);
  if (InterpreterWindow* w = ui.activeInterpreter()) return w->sendCommand(line);
  common::Env& env = ui.env();
  qz::qziin& in = ui.interpreter();
  const bool wasQuiet = (in.flags & qz::kQziinQuiet) != 0;
  in.flags |= qz::kQziinQuiet;
  const int rc = qz::qziininterpret(env, in, line, true);
  // Cleared only if this call set it, so an interpreter that was already quiet stays so.
  if (!wasQuiet) in.flags &= ~static_cast<std::uint32_t>(qz::kQziinQuiet);
  if (rc == qz::kQziinQuit) ui.quit();
  return rc;
}

int runCommand(UiContext& ui, common::MsgCode verb, std::span<const CommandOption> options) {
  std::string line;
  // The caller gets kQziinFailed here, not the message code formatCommand returned.
  if (formatCommand(ui, verb, options, line)) return qz::kQziinFailed;
  return interpretCommand(ui, line);
}

}  // namespace ui

// Coded errors turned into texts: finding an error's text in the session's resource file.
#include "foundation/qzper.h"

#include <array>
#include <cstdint>
#include <vector>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzprf.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "nls/nls.h"

namespace qz {
namespace {

// Turns error entries into display lines and pushes errors with a fallback for missing texts. An
// entry passes from qzperformat to format, which looks its text up with qzperfind, writes the
// prefix with qzperprefix and fills in the arguments with substitute. If that fails, format calls
// itself with a substitute error. Lookups can push errors of their own, so they run inside an
// ErrorFrame or on a copy of the entries, which keeps them out of what is being shown.
constexpr std::size_t kTextRoom = 512;     // error texts and the prefix format
constexpr std::size_t kPrefixSize = 132;   // a formatted prefix: at most 131 bytes
constexpr std::size_t kRenderRoom = 511;   // the entry's rendering for error qzper 1
constexpr std::size_t kLineRoom = 510;     // one printed line, before its line feed
constexpr std::size_t kKernelRoom = 1023;  // a kernel message
constexpr std::string_view kLastResort = "Message file unavailable (Error: %s)";

// Gives the number of bytes, at most room, that end on a character boundary. With room 5, four
// one-byte characters followed by a two-byte one give 4, so the last character is dropped whole.
std::size_t fitChars(std::string_view text, std::size_t room) {
  if (text.size() <= room) return text.size();
  std::size_t n = 0;
  for (nls::Cursor c(text); !c.atEnd() && n + c.currentSize() <= room; c.next()) n += c.currentSize();
  return n;
}

// Copies the error text to out (after the prefix already there), replacing
// %s and %[n]s by the arguments. False when the text cannot be used.
bool substitute(std::string_view text, const std::vector<std::string>& args, std::string& out,
                std::size_t room) {
  // Counts plain %s markers only; a numbered marker does not advance it. In "%[2]s %s" the second
  // marker therefore takes the first argument.
  std::size_t next = 0;
  std::size_t p = 0;
  while (p < text.size() && text[p] != '\0') {
    if (text[p] != '%') {
      // Whole characters are copied, so a later byte of a multibyte character is never taken for a
      // percent sign.
      std::size_t n = nls::charSize(text.substr(p));
      if (out.size() + n > room) return false;
      out.append(text.substr(p, n));
      p += n;
      continue;
    }
    ++p;
    std::size_t arg;
    if (p < text.size() && text[p] == '[') {
      ++p;
      std::size_t index = 0, digits = 0;
      while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
        // The index stops growing once it reaches a million, so a long row of digits cannot
        // overflow; it then fails the test against the argument count.
        if (index < 1000000) index = index * 10 + static_cast<std::size_t>(text[p] - '0');
        ++p;
        ++digits;
      }
      if (digits == 0 || index < 1 || p >= text.size() || text[p] != ']') return false;
      ++p;
      arg = index - 1;
    } else {
      arg = next++;
    }
    // Only s may follow, so "%d" and even "%%" make the text unusable and send format to its
    // fallback.
    if (p >= text.size() || text[p] != 's') return false;
    ++p;
    if (arg >= args.size()) return false;
    const std::string& a = args[arg];
    // A long argument is cut, leaving room for the rest of the text, and
    // marked as cut.
    const std::size_t rest = text.size() - p;
    // With room 510, 10 bytes written and 100 bytes of text left, avail is 400: a 500-byte
    // argument is cut to at most 397 bytes plus the three dots. The rest is counted as raw text,
    // with later markers at their own length and not that of their arguments.
    const std::size_t avail = room - out.size() > rest ? room - out.size() - rest : 0;
    if (a.size() <= avail) {
      out.append(a);
    } else if (avail > 3) {
      out.append(a, 0, fitChars(a, avail - 3));
      out.append("...");
    } else {
      // With no space for the dots, the argument may use up all the remaining room. Any literal
      // text after it then fails the size test above and the whole text is given up.
      out.append(a, 0, fitChars(a, room - out.size()));
    }
  }
  return true;
}

// The recursion ends after at most three levels: the entry itself, qzper 1 with the entry's
// rendering, and qzper 1 again with lastResort set, which needs no resource file. An entry that is
// already qzper 1 with one argument skips the middle level.
void format(common::Env& env, qzpcx& cx, common::MsgCode code, const std::vector<std::string>& args,
            bool lastResort, std::string& out, std::size_t room, bool& tooLong) {
  if (code == kQzperSubstitute && (lastResort || args.empty())) {
    std::string_view arg = args.empty() ? std::string_view() : std::string_view(args[0]);
    // Formatting must not add entries to the frame being printed.
    common::ErrorFrame frame(env.errors());
    // qzxstprintf's room includes one byte beyond the text, hence the added one.
    if (qzxstprintf(env, out, room + 1, kLastResort, std::span(&arg, 1), {}) != 0) tooLong = true;
    return;
  }
  std::string text;
  bool cut = false;
  // cut stays local: a shortened text is still shown, and tooLong reports only the last resort.
  qzperfind(env, cx, code, text, kTextRoom, cut);
  if (!text.empty()) {
    qzperprefix(env, cx, code, out, room);
    if (substitute(text, args, out, room)) return;
  }
  // Show the entry through error qzper 1, which carries its rendering.
  std::string rendering = common::errorText(common::ErrorEntry{code, args});
  rendering.resize(fitChars(rendering, kRenderRoom));
  // A failed substitute may have left the prefix and part of the text in out.
  out.clear();
  bool ownSubstitute = code == kQzperSubstitute && args.size() == 1;
  format(env, cx, kQzperSubstitute, {rendering}, ownSubstitute, out, room, tooLong);
}

}  // namespace

void qzperfind(common::Env& env, qzpcx& cx, common::MsgCode code, std::string& text,
               std::size_t room, bool& tooLong) {
  tooLong = false;
  text.clear();
  if (!cx.resfile) return;
  common::ErrorFrame frame(env.errors());
  std::string key = qzpstkey(code, 'e');
  common::MsgCode rc = qzprftext(env, *cx.resfile, key, text, room, true);
  if (rc == 0) {
    // A lookup that succeeds can still leave qzprf 2 on the frame, the notice that the text was
    // cut.
    for (int i = 0; i < env.errors().count(); ++i)
      if (env.errors().entry(i)->code == common::msgcode("qzprf", 2)) tooLong = true;
    return;
  }
  text.clear();
  // qzprf 5 means that the file holds no such object. That is an ordinary answer here, so no
  // diagnostic line is written.
  if (rc == common::msgcode("qzprf", 5)) return;
  // The file could not be read: leave a trace before the frame goes.
  for (int i = 0; i < env.errors().count(); ++i) {
    std::string brief = common::errorBrief(*env.errors().entry(i));
    env.diagLine(std::string_view(brief).substr(0, 79));
  }
}

std::string qzperowntext(const common::ErrorEntry& entry) {
  // The resource file's own texts of these errors, kept word for word.
  static constexpr std::array<std::string_view, 8> kTexts{
      "The resource manager has not been started.",
      "The text %s was cut because it is longer than the room given.",
      "The resource file cannot be read: %s",
      "The resource file cannot be closed.",
      "The resource file %[2]s holds no object named %[1]s: the file is incomplete or of another version.",
      "The object %s was loaded but cannot be found.",
      "The length of the text %s cannot be read.",
      "The text %s cannot be read."};
  const common::DecodedCode d = common::decode(entry.code);
  // Numbers start at 1 and the table at 0, so error 3 uses kTexts[2]; 0 and anything above 8 give
  // an empty string.
  if (d.name() != "qzprf" || d.number < 1 || d.number > kTexts.size()) return {};
  std::string out = common::errorBrief(entry) + ": ";
  if (!substitute(kTexts[d.number - 1], entry.args, out, kTextRoom)) return {};
  return out;
}

void qzperprefix(common::Env& env, qzpcx& cx, common::MsgCode code, std::string& out,
                 std::size_t room) {
  out.clear();
  std::string fmt;
  if (qzpstfind(env, cx, 0, kQzperSubstitute, fmt, kTextRoom) != 0) return;
  common::DecodedCode d = common::decode(code);
  std::string upper = nls::toUpper(d.name());
  // For qzper 2 the pieces are "QZ" and "PER" with the integer 2. The module name needs at least
  // two letters, because substr(2) throws on a shorter one.
  std::array<std::string_view, 2> texts{std::string_view(upper).substr(0, 2),
                                        std::string_view(upper).substr(2)};
  std::array<std::int32_t, 1> ints{static_cast<std::int32_t>(d.number)};
  std::string prefix;
  qzxstprintf(env, prefix, kPrefixSize, fmt, texts, ints);
  out.assign(prefix, 0, fitChars(prefix, room));
}

void qzperformat(common::Env& env, qzpcx& cx, const common::ErrorEntry& entry, std::string& out,
                 std::size_t room, bool& tooLong) {
  tooLong = false;
  out.clear();
  format(env, cx, entry.code, entry.args, false, out, room, tooLong);
}

void qzperperrors(common::Env& env, qzpcx& cx, bool clear) {
  // Formatting may push lookup errors; print only the entries there now.
  std::vector<common::ErrorEntry> entries;
  for (int i = 0; i < env.errors().count(); ++i) entries.push_back(*env.errors().entry(i));
  std::string line;
  // The stack holds the oldest entry first, so it is walked backwards.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    bool tooLong = false;
    qzperformat(env, cx, *it, line, kLineRoom, tooLong);
    line += '\n';
    if (cx.interpreter)
      cx.interpreter->message(env, line);
    else
      qzpcxmessage(env, cx, line);
  }
  if (clear) env.errors().clear();
}

void qzperpushgeneric(common::Env& env, qzpcx& cx, common::MsgCode code,
                      std::span<const std::string_view> args) {
  if (!cx.resfile) {
    env.errors().pushv(code, args);
    return;
  }
  std::string prefix;
  bool noText;
  {
    // The block ends this frame before anything is pushed below. An error pushed inside it would
    // be discarded with the lookup errors and never reach the caller.
    common::ErrorFrame frame(env.errors());
    std::string text;
    bool tooLong = false;
    qzperfind(env, cx, code, text, kTextRoom, tooLong);
    noText = text.empty();
    // The prefix is built only for a code without text, where it becomes the argument of qzper 2.
    if (noText) qzperprefix(env, cx, code, prefix, kTextRoom);
  }
  if (noText) {
    std::string_view a(prefix);
    env.errors().pushv(kQzperNoText, std::span(&a, 1));
  } else {
    env.errors().pushv(code, args);
  }
}

void qzper0pushgeneric(common::Env& env, qzpcx& cx, common::MsgCode code) {
  qzperpushgeneric(env, cx, code, {});
}
void qzper1pushgeneric(common::Env& env, qzpcx& cx, common::MsgCode code, std::string_view a1) {
  std::array<std::string_view, 1> a{a1};
  qzperpushgeneric(env, cx, code, a);
}
void qzper2pushgeneric(common::Env& env, qzpcx& cx, common::MsgCode code, std::string_view a1,
                       std::string_view a2) {
  std::array<std::string_view, 2> a{a1, a2};
  qzperpushgeneric(env, cx, code, a);
}
void qzper3pushgeneric(common::Env& env, qzpcx& cx, common::MsgCode code, std::string_view a1,
                       std::string_view a2, std::string_view a3) {
  std::array<std::string_view, 3> a{a1, a2, a3};
  qzperpushgeneric(env, cx, code, a);
}
void qzper4pushgeneric(common::Env& env, qzpcx& cx, common::MsgCode code, std::string_view a1,
                       std::string_view a2, std::string_view a3, std::string_view a4) {
  std::array<std::string_view, 4> a{a1, a2, a3, a4};
  qzperpushgeneric(env, cx, code, a);
}

std::optional<std::string> qzpertxterr(common::Env&, qzpcx& cx) {
  if (!cx.kernel || cx.kernel->code(1) == 0) return std::nullopt;
  std::string text = cx.kernel->text();
  // The text is copied before the clear. The kernel's error is gone from here on, even when the
  // text proves empty and nothing is returned.
  cx.kernel->clear();
  text.resize(fitChars(text, kKernelRoom));
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace qz


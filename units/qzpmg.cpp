// Compiler messages: one error or warning the engine reported for a unit, with its position.
#include "units/qzpmg.h"

#include <array>
#include <cstdio>
#include <optional>

#include "common/env.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "nls/nls.h"
#include "units/qzppuint.h"

namespace qz {

std::unique_ptr<qzpmg> qzpmgcreate(common::Env&, const qzpmgattrs& a) {
  auto m = std::make_unique<qzpmg>();
  if (a.mask & kQzpmgNumber) m->number = a.number;
  if (a.mask & kQzpmgSecond) m->second = a.second;
  if (a.mask & kQzpmgLine) m->line = a.line;
  if (a.mask & kQzpmgColumn) m->column = a.column;
  if (a.mask & kQzpmgText) m->text = unitint::takeText(a.text, a.mask & kQzpmgTextLength);
  if (a.mask & kQzpmgOffset) m->offset = a.offset;
  m->piece = (a.mask & kQzpmgPiece) ? a.piece : kQzpmgMain;
  return m;
}

std::unique_ptr<qzpmg> qzpmgcopy(common::Env&, const qzpmg& msg) {
  return std::make_unique<qzpmg>(msg);
}

common::MsgCode qzpmgget(common::Env&, const qzpmg& m, qzpmgattrs& a) {
  if (a.mask & kQzpmgNumber) a.number = m.number;
  if (a.mask & kQzpmgSecond) a.second = m.second;
  if (a.mask & kQzpmgLine) a.line = m.line;
  if (a.mask & kQzpmgColumn) a.column = m.column;
  unitint::giveText(m.text, a.text, a.mask & kQzpmgText, a.mask & kQzpmgTextLength);
  if (a.mask & kQzpmgOffset) a.offset = m.offset;
  if (a.mask & kQzpmgPiece) a.piece = m.piece;
  return 0;
}

common::MsgCode qzpmgset(common::Env&, qzpmg& m, const qzpmgattrs& a) {
  if (a.mask & kQzpmgOffset) m.offset = a.offset;
  return 0;
}

std::uint32_t qzpmglocate(common::Env&, std::string_view text, std::uint32_t line,
                          std::uint32_t column) {
  qzpmglinestart from;
  return qzpmglocate(text, line, column, from);
}

std::uint32_t qzpmglocate(std::string_view text, std::uint32_t line, std::uint32_t column, qzpmglinestart& from) {
  if (line < from.line || from.byte > text.size()) from = qzpmglinestart{};
  nls::Cursor cur(text.substr(from.byte));
  std::uint32_t offset = from.offset;
  for (std::uint32_t at = from.line; at < line; ++at) {
    while (!cur.atEnd() && cur.current() != U'\n') {
      cur.next();
      ++offset;
    }
    if (cur.atEnd()) return offset;
    cur.next();
    ++offset;
    from = qzpmglinestart{at + 1, text.size() - cur.rest().size(), offset};
  }
  for (std::uint32_t i = 1; i < column; ++i) {
    if (cur.atEnd()) return offset;
    cur.next();
    ++offset;
  }
  return offset;
}

namespace {

int widthOf(char32_t c, std::size_t bytes) { return bytes == 1 ? 1 : nls::displayWidth(c); }

}  // namespace

common::MsgCode qzpmgwrap(common::Env&, std::string_view text, int width, int indent,
                          const qzpmgout& out) {
  if (width < 1) return 0;
  if (indent >= width) indent = 0;
  std::size_t pos = 0;
  auto at = [&](std::size_t p) -> char { return p < text.size() ? text[p] : '\0'; };
  while (pos < text.size()) {
    int room = width - indent;
    std::string line;
    bool empty = true;
    bool pendingSpace = false;
    while (room > 0) {
      if (pos >= text.size() || text[pos] == '\n') break;
      if (text[pos] == ' ') {
        ++pos;
        --room;
        pendingSpace = true;
      }
      // Measure the word that follows.
      std::size_t end = pos;
      int wordWidth = 0;
      while (end < text.size() && text[end] != ' ' && text[end] != '\n') {
        std::size_t n = nls::charSize(text.substr(end));
        nls::Cursor c(text.substr(end, n));
        wordWidth += widthOf(c.current(), n);
        end += n;
      }
      if (wordWidth <= room) {
        if (pendingSpace) line += ' ';
        line.append(text.substr(pos, end - pos));
        if (end > pos) empty = false;
        room -= wordWidth;
        pos = end;
      } else if (empty) {
        // A word longer than the line is cut; a character wider than an
        // empty line's room still goes, so that every line makes progress.
        while (pos < end) {
          std::size_t n = nls::charSize(text.substr(pos));
          nls::Cursor c(text.substr(pos, n));
          int w = widthOf(c.current(), n);
          if (w > room && !empty) break;
          line.append(text.substr(pos, n));
          room -= w;
          pos += n;
          empty = false;
        }
      } else {
        break;
      }
      pendingSpace = false;
    }
    for (int i = 0; i < indent; ++i)
      if (common::MsgCode rc = out(" ")) return rc;
    if (common::MsgCode rc = out(line)) return rc;
    if (common::MsgCode rc = out("\n")) return rc;
    if (at(pos) == '\n') {
      ++pos;
      while (at(pos) == ' ') ++pos;
    }
  }
  return 0;
}

namespace {

// The compile's closing count, shown as a line of its own (string qzpmg 2)
// and left out when the compile found neither errors nor warnings.
constexpr common::MsgCode kQzpmgSummary = common::msgcode("qzpmg", 2);

// The counts of the compile's closing message (number 0), whose text ends
// "N errors, M warnings"; none for any other message.
std::optional<std::array<std::int32_t, 2>> summaryCounts(const qzpmg& m) {
  if (m.number != 0 || !m.text) return std::nullopt;
  const std::size_t colon = m.text->rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  int errors = 0, warnings = 0;
  if (std::sscanf(m.text->c_str() + colon + 1, " %d errors, %d warnings", &errors, &warnings) != 2)
    return std::nullopt;
  return std::array<std::int32_t, 2>{errors, warnings};
}

common::MsgCode writeMessage(common::Env& env, qzpcx& cx, const qzpmg& m, int indent,
                             const qzpmgout& out) {
  if (auto counts = summaryCounts(m)) {
    // The compile's count is a summary line of its own, and nothing at all
    // when there is nothing to report.
    if ((*counts)[0] == 0 && (*counts)[1] == 0) return 0;
    std::string format, line;
    if (common::MsgCode rc = qzpstfind(env, cx, 0, kQzpmgSummary, format, 80)) return rc;
    if (common::MsgCode rc = qzxstprintf(env, line, 80, format, {}, *counts)) return rc;
    return qzpmgwrap(env, line, 80, indent, out);
  }
  // A note of the session's own (no number, no place in the text) is its
  // text alone: it is no compiler error.
  if (m.number == 0 && m.line == 0 && m.column == 0 && m.text) return qzpmgwrap(env, *m.text, 80, indent, out);
  // A warning reads as one: its own header (the compiler's severity 2).
  std::string format;
  if (common::MsgCode rc = qzpstfind(env, cx, 0, m.second == kQzpmgWarning ? kQzpmgWarningHeader : kQzpmgHeader,
                                     format, 80))
    return rc;
  std::string header;
  std::array<std::int32_t, 3> ints{static_cast<std::int32_t>(m.number),
                                   static_cast<std::int32_t>(m.line),
                                   static_cast<std::int32_t>(m.column)};
  if (common::MsgCode rc = qzxstprintf(env, header, 80, format, {}, ints)) return rc;
  if (common::MsgCode rc = qzpmgwrap(env, header, 80, indent, out)) return rc;
  if (!m.text) return 0;
  return qzpmgwrap(env, *m.text, 80, indent + 2, out);
}

}  // namespace

common::MsgCode qzpmgemit(common::Env& env, qzpcx& cx, const qzpmg& msg, int indent,
                          const qzpmgout& out) {
  return writeMessage(env, cx, msg, indent, out);
}

common::MsgCode qzpmgprint(common::Env& env, qzpcx& cx, const qzpmg& msg) {
  // Lines are gathered and shown one at a time, with their line ends,
  // through the session's interpreter (which logs them too).
  std::string pending;
  qzpmgout out = [&](std::string_view t) -> common::MsgCode {
    pending += t;
    if (t != "\n") return 0;
    common::MsgCode rc = cx.interpreter ? cx.interpreter->message(env, pending) : qzpcxmessage(env, cx, pending);
    pending.clear();
    return rc;
  };
  return writeMessage(env, cx, msg, 0, out);
}

}  // namespace qz

#include "convert/qzpcvscan.h"

#include <algorithm>

#include "common/token_scan.h"
#include "nls/nls.h"

namespace qz {

using common::Tok;
using common::Verdict;

std::size_t qzpcvbyteof(std::string_view text, std::size_t charOffset) {
  nls::Cursor c(text);
  c.skip(charOffset);
  return c.offset();
}

std::size_t qzpcvchars(std::string_view text) {
  std::size_t n = 0;
  for (nls::Cursor c(text); !c.atEnd(); c.next()) ++n;
  return n;
}

std::optional<std::size_t> qzpcvoffset(std::string_view text, std::uint32_t line, std::uint32_t column) {
  if (line == 0 || column == 0) return std::nullopt;
  std::uint32_t l = 1, col = 1;
  std::size_t chars = 0;
  nls::Cursor c(text);
  while (l < line) {
    if (c.atEnd()) return std::nullopt;
    if (c.current() == U'\n') ++l;
    c.next();
    ++chars;
  }
  while (col < column) {
    if (c.atEnd() || c.current() == U'\n') return std::nullopt;
    c.next();
    ++chars;
    ++col;
  }
  return chars;
}

void qzpcvlinecol(std::string_view text, std::size_t charOffset, std::uint32_t& line,
                  std::uint32_t& column) {
  line = 1;
  column = 1;
  nls::Cursor c(text);
  for (std::size_t i = 0; i < charOffset && !c.atEnd(); ++i, c.next()) {
    if (c.current() == U'\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
}

namespace {

// Runs a token procedure from a character offset and measures the span from
// there to the end of the last token taken. An unscannable text gives an
// empty span: the construct is treated as absent.
template <typename Proc>
qzpcvspan scanSpan(std::string_view text, std::size_t charOffset, Proc proc) {
  // The scan runs over the rest of the text only: a scanner started inside
  // a long text does not walk what lies before.
  const std::string_view rest = text.substr(qzpcvbyteof(text, charOffset));
  common::TokenScan scan(rest, [&](std::uint32_t&, const common::Token& t) {
    return common::isComment(t.tok) ? Verdict::Skip : proc(t);
  });
  if (scan.status() != 0 || scan.count() == 0) return {};
  const std::size_t end = scan.info(scan.count() - 1)->end();
  return {qzpcvchars(rest.substr(0, end)), end};
}

}  // namespace

std::size_t qzpcvtokenlen(std::string_view text, std::size_t charOffset) {
  const std::string_view rest = text.substr(qzpcvbyteof(text, charOffset));
  common::Lexer lexer(rest);
  const common::Token t = lexer.next();
  if (t.tok == Tok::None || t.offset != 0 || lexer.status() != 0) return 0;
  return qzpcvchars(rest.substr(0, t.length));
}

qzpcvspan qzpcvdfltexp(std::string_view text, std::size_t charOffset) {
  int depth = 0;
  return scanSpan(text, charOffset, [&](const common::Token& t) {
    if (depth == 0) {
      // The span starts at DEFAULT or ":=" itself: anything else there is
      // not a default, and removing from it would take the declaration along.
      if (t.tok != Tok::KwDefault && t.tok != Tok::Assign) return Verdict::Stop;
      depth = 1;
      return Verdict::KeepGo;
    }
    if (t.tok == Tok::LParen) {
      ++depth;
      return Verdict::KeepGo;
    }
    if (depth == 1) return t.tok == Tok::Comma || t.tok == Tok::RParen ? Verdict::Stop : Verdict::KeepGo;
    if (t.tok == Tok::RParen) --depth;
    return Verdict::KeepGo;
  });
}

qzpcvspan qzpcvconstraint(std::string_view text, std::size_t charOffset) {
  int depth = 0;
  return scanSpan(text, charOffset, [&](const common::Token& t) {
    if (t.tok == Tok::LParen) {
      ++depth;
      return Verdict::KeepGo;
    }
    if (depth == 0) return Verdict::Stop;
    if (t.tok == Tok::RParen && --depth == 0) return Verdict::KeepStop;
    return Verdict::KeepGo;
  });
}

qzpcvlengthcall qzpcvlengthexp(std::string_view text, std::size_t charOffset) {
  return qzpcvlengthat(text, qzpcvbyteof(text, charOffset), charOffset);
}

qzpcvlengthcall qzpcvlengthat(std::string_view text, std::size_t from, std::size_t charOffset) {
  qzpcvlengthcall r;
  const std::string_view rest = text.substr(std::min(from, text.size()));
  int phase = 0;
  Tok previous = Tok::None;
  std::size_t resumeByte = rest.size();
  bool closed = false;
  common::TokenScan scan(rest, [&](std::uint32_t&, const common::Token& t) {
    if (common::isComment(t.tok)) return Verdict::Skip;
    if (phase == 0) {
      if (t.tok != Tok::KwLength) {
        previous = t.tok;
        return Verdict::Skip;
      }
      resumeByte = t.end();
      // A qualified LENGTH (x.LENGTH) or one being declared is no call.
      if (previous == Tok::Period || previous == Tok::KwProcedure || previous == Tok::KwFunction) {
        phase = -1;
        return Verdict::Stop;
      }
      phase = 1;
      previous = Tok::KwLength;
      return Verdict::KeepGo;
    }
    if (phase == 1) {
      if (previous == Tok::KwLength && t.tok == Tok::LParen) {
        phase = 2;
        return Verdict::KeepGo;
      }
      // Either LENGTH without "(" or the call is complete; a second
      // parenthesis group after the call is not part of it.
      if (previous == Tok::KwLength) phase = -1;
      return Verdict::Stop;
    }
    if (t.tok == Tok::LParen) ++phase;
    if (t.tok == Tok::RParen && --phase == 1) {
      previous = Tok::RParen;
      closed = true;
    }
    return Verdict::KeepGo;
  });
  // The end of the text after the call's ")" also completes it.
  r.found = phase == 1 && closed;
  if (r.found && scan.count() > 0) {
    const common::Token& first = *scan.info(0);
    const common::Token& last = *scan.info(scan.count() - 1);
    r.byte = from + first.offset;
    r.offset = charOffset + qzpcvchars(rest.substr(0, first.offset));
    r.span = {qzpcvchars(rest.substr(first.offset, last.end() - first.offset)), last.end() - first.offset};
    r.text = std::string(rest.substr(first.offset, last.end() - first.offset));
    resumeByte = last.end();
  }
  if (scan.status() != 0 && !r.found) resumeByte = rest.size();
  r.next = charOffset + qzpcvchars(rest.substr(0, resumeByte));
  r.nextByte = from + resumeByte;
  return r;
}

}  // namespace qz

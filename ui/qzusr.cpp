// Find and replace.
#include "ui/qzusr.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/env.h"
#include "common/regex.h"
#include "foundation/qzxgs.h"
#include "toolkit/editor.h"
#include "ui/qzucx.h"

namespace ui {
namespace {

namespace ed = toolkit::editor;

// True for a byte that starts a UTF-8 character; continuation bytes have the form 10xxxxxx.
// Two-byte "é" is C3 A9: C3 passes, A9 does not, so counting lead bytes counts characters.
bool lead(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Matches as (first char, end char, first byte, end byte), in order, not
// overlapping; stops after the first when `all` is false. The session's
// search run (qzxgs) finds them, as it does for the global search. False
// when the pattern is bad (the error pushed).
template <class F>
bool eachMatch(common::Env& env, std::string_view text, const SearchOptions& o, std::size_t fromChar, bool all,
               F&& on) {
  qz::qzxgsdesc d;
  d.mask = qz::QZXGS_PATTERN | qz::QZXGS_REGEX | qz::QZXGS_MATCHCASE | qz::QZXGS_START | qz::QZXGS_GETTEXT |
           qz::QZXGS_OBJECT;
  d.pattern = o.pattern;
  d.regex = o.regex;
  d.matchCase = o.matchCase;
  // The run wants its start in characters and in bytes, so the character offset is converted once
  // here and both are handed over.
  const common::TextPos at = common::TextPos::at(text, fromChar);
  d.startChars = at.chars;
  d.startBytes = at.bytes;
  d.object = &d;  // any identity: the run needs one to search
  d.getText = [text](common::Env&, qz::qzxgsobject, std::string& into) {
    into.assign(text);
    return common::MsgCode{0};
  };
  std::unique_ptr<qz::qzxgs> run = qz::qzxgscreate(env, d);
  if (!run || qz::qzxgscxinit(env, *run)) return false;
  qz::qzxgsdesc m;
  m.mask = qz::QZXGS_MATCH;
  qz::qzxgs& r = *run;
  // The handler goes in through a second descriptor, after the run exists, because it asks that
  // same run for the byte bounds of the match.
  m.match = [&](common::Env&, qz::qzxgsobject, std::string_view, std::size_t first, std::size_t end, bool&, int&) {
    on(first, end, r.matchFirstBytes(), r.matchEndBytes());
    return all ? common::MsgCode{0} : qz::QZXGS_STOP;
  };
  qz::qzxgsset(env, r, m);
  // A search without matches is no failure: callers learn of it because `on` was never called.
  return qz::qzxgs1execute(env, r, 0) == 0;
}

bool readEditor(UiContext& ui, toolkit::Control editor, ed::Attributes& a) {
  a.mask = ed::Text | ed::Selection | ed::Caret | ed::Editable;
  return ui.pushStatus(ed::get(ui.session(), editor, a)) == 0;
}

}  // namespace

// Each start is the count of characters up to and including a newline: "ab\ncd" gives {0, 3}. The
// initial 0 in starts_ means even an empty text has one line.
TextLines::TextLines(std::string_view text) {
  std::size_t chars = 0;
  for (char c : text) {
    if (!lead(c)) continue;
    ++chars;
    if (c == '\n') starts_.push_back(chars);
  }
}

ed::Position TextLines::position(std::size_t offset) const {
  const auto i = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin());
  return {static_cast<int>(i), static_cast<int>(offset - starts_[i - 1])};
}

std::size_t TextLines::offset(ed::Position p) const {
  // Lines outside the text are pulled to the first or last line, and a negative column counts as
  // 0.
  const std::size_t line = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(1, p.line)), 1, starts_.size());
  return starts_[line - 1] + static_cast<std::size_t>(std::max(0, p.column));
}

// `lines` must come from the text the editor holds now, or the positions point elsewhere. The
// caret goes to the end of the match.
bool selectRange(UiContext& ui, toolkit::Control editor, const TextLines& lines, std::size_t first, std::size_t end) {
  ed::Attributes s;
  s.mask = ed::Selection | ed::Caret;
  s.selectionStart = lines.position(first);
  s.selectionEnd = s.caret = lines.position(end);
  return ui.pushStatus(ed::set(ui.session(), editor, s)) == 0;
}

// Builds only the changed span: each match adds the untouched text since the previous match, then
// the replacement. For "a-b-c" with "-" replaced by "+", first is 1, end is 4, text is "+b+" and
// count is 2.
std::optional<RangeReplacement> replaceFrom(common::Env& env, std::string_view text, const SearchOptions& o,
                                            std::string_view replacement, std::size_t from) {
  RangeReplacement r;
  std::size_t copied = 0;
  const bool ok = eachMatch(env, text, o, from, true, [&](std::size_t c0, std::size_t c1, std::size_t b0, std::size_t b1) {
    // The first match sets where the span begins; starting `copied` at its own first byte keeps
    // the text before it out of the result.
    if (r.count++ == 0) {
      r.first = c0;
      copied = b0;
    }
    r.text.append(text.substr(copied, b0 - copied));
    r.text.append(replacement);
    copied = b1;
    r.end = c1;
  });
  if (!ok) return std::nullopt;
  // Without a match the span is empty and sits at `from`, so applying it would change nothing.
  if (r.count == 0) r.first = r.end = from;
  return r;
}

std::optional<std::string> replaceAllIn(common::Env& env, std::string_view text, const SearchOptions& o,
                                        std::string_view replacement, std::size_t& count) {
  count = 0;
  auto r = replaceFrom(env, text, o, replacement, 0);
  if (!r) return std::nullopt;
  count = r->count;
  if (r->count == 0) return std::string(text);
  // The span is kept in characters, while the string is cut in bytes, so both ends are converted
  // before the pieces are joined.
  const std::size_t b0 = common::TextPos::at(text, r->first).bytes, b1 = common::TextPos::at(text, r->end).bytes;
  std::string out;
  out.reserve(b0 + r->text.size() + (text.size() - b1));
  out.append(text.substr(0, b0)).append(r->text).append(text.substr(b1));
  return out;
}

FoundMatch findIn(common::Env& env, std::string_view text, const SearchOptions& o, std::size_t from) {
  FoundMatch m;
  const bool ok = eachMatch(env, text, o, from, false, [&](std::size_t c0, std::size_t c1, std::size_t, std::size_t) {
    m = {FoundMatch::found, c0, c1};
  });
  if (!ok) m.status = FoundMatch::failed;
  return m;
}

// With `from` 1 in "ab" and the pattern x*, the empty match at 1 is dropped and the search runs
// again from 2. With `from` 2, the text's end, there is no further character and the result is
// none.
FoundMatch findAfter(common::Env& env, std::string_view text, const SearchOptions& o, std::size_t from,
                     bool afterSelection) {
  FoundMatch m = findIn(env, text, o, from);
  if (afterSelection && m.status == FoundMatch::found && m.first == from && m.end == from) {
    // One character on, unless the text ends here.
    std::size_t chars = 0;
    for (char c : text) chars += lead(c) ? 1 : 0;
    m = from < chars ? findIn(env, text, o, from + 1) : FoundMatch{};
  }
  return m;
}

bool findNext(UiContext& ui, toolkit::Control editor, const SearchOptions& o) {
  ed::Attributes a;
  if (!readEditor(ui, editor, a)) return false;
  const TextLines lines(a.text);
  const bool hasSelection = !(a.selectionStart == a.selectionEnd);
  // The search starts where the selection ends, so the match selected by the last call is not
  // found again.
  const std::size_t from = lines.offset(hasSelection ? a.selectionEnd : a.caret);
  const FoundMatch m = findAfter(ui.env(), a.text, o, from, hasSelection);
  return m.status == FoundMatch::found && selectRange(ui, editor, lines, m.first, m.end);
}

bool replaceNext(UiContext& ui, toolkit::Control editor, const SearchOptions& o, std::string_view replacement) {
  ed::Attributes a;
  if (!readEditor(ui, editor, a)) return false;
  if (a.editable && !(a.selectionStart == a.selectionEnd)) {
    const TextLines lines(a.text);
    const std::size_t first = lines.offset(a.selectionStart);
    const FoundMatch m = findIn(ui.env(), a.text, o, first);
    // The selection is replaced only if a match found from its start covers it exactly; a longer
    // or shorter match leaves the text alone and the call just moves on.
    if (m.status == FoundMatch::found && m.first == first && m.end == lines.offset(a.selectionEnd)) {
      if (ui.pushStatus(ed::replace(ui.session(), editor, a.selectionStart, a.selectionEnd, replacement))) return false;
      ed::replaceDone(ui.session(), editor);
    }
  }
  // findNext reads the editor afresh, so it works on the text and caret as they are after the
  // replacement.
  return findNext(ui, editor, o);
}

std::optional<std::size_t> replaceAll(UiContext& ui, toolkit::Control editor, const SearchOptions& o,
                                      std::string_view replacement, std::size_t from) {
  ed::Attributes a;
  if (!readEditor(ui, editor, a)) return std::nullopt;
  auto r = replaceFrom(ui.env(), a.text, o, replacement, from);
  if (!r) return std::nullopt;
  if (r->count == 0 || !a.editable) return 0;
  // Only the span from the first match to the end of the last changes, in
  // one replacement: one change, one undo step.
  const TextLines lines(a.text);
  if (ui.pushStatus(ed::replace(ui.session(), editor, lines.position(r->first), lines.position(r->end), r->text)))
    return std::nullopt;
  ed::replaceDone(ui.session(), editor);
  return r->count;
}

}  // namespace ui

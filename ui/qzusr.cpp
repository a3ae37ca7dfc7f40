// Find and replace.
#include "ui/qzusr.h"

#include <algorithm>
#include <vector>

#include "common/env.h"
#include "common/regex.h"
#include "common/search.h"
#include "toolkit/editor.h"
#include "ui/qzucx.h"

namespace ui {
namespace {

namespace ed = toolkit::editor;

bool lead(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Matches as (first char, end char, first byte, end byte), in order, not
// overlapping; stops after the first when `all` is false.
template <class F>
bool eachMatch(common::Env& env, std::string_view text, const SearchOptions& o, std::size_t fromChar, bool all,
               F&& on) {
  const common::CaseMode mode = o.matchCase ? common::CaseMode::exact : common::CaseMode::blind;
  if (o.regex) {
    auto re = common::Regex::compile(env, o.pattern, mode);
    if (!re) return false;
    common::TextPos pos = common::TextPos::at(text, fromChar);
    bool notEmpty = false;
    for (;;) {
      common::RegexResult r = re->find(env, text, pos, notEmpty);
      if (r.status == common::RegexStatus::failed) return false;
      if (r.status == common::RegexStatus::notFound) return true;
      on(r.match.first, r.match.end, r.match.byteFirst, r.match.byteEnd);
      if (!all) return true;
      pos = {r.match.end, r.match.byteEnd};
      notEmpty = r.match.empty();
    }
  }
  auto lit = common::LiteralSearcher::create(env, o.pattern, mode);
  if (!lit) return false;
  // Literal matches come in bytes: characters are counted along the way,
  // from the last match on, so the whole walk is one pass over the text.
  common::TextPos at = common::TextPos::at(text, fromChar);
  std::size_t chars = at.chars, bytes = at.bytes;
  for (;;) {
    auto m = lit->find(text, bytes);
    if (!m) return true;
    for (; bytes < m->offset; ++bytes) chars += lead(text[bytes]) ? 1 : 0;
    const std::size_t first = chars;
    for (; bytes < m->offset + m->length; ++bytes) chars += lead(text[bytes]) ? 1 : 0;
    on(first, chars, m->offset, m->offset + m->length);
    if (!all) return true;
  }
}

// Line starts (in characters) of a text, for offset <-> position.
struct Lines {
  std::vector<std::size_t> starts{0};
  explicit Lines(std::string_view text) {
    std::size_t chars = 0;
    for (char c : text) {
      if (!lead(c)) continue;
      ++chars;
      if (c == '\n') starts.push_back(chars);
    }
  }
  ed::Position position(std::size_t offset) const {
    std::size_t i = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin());
    return {static_cast<int>(i), static_cast<int>(offset - starts[i - 1])};
  }
  std::size_t offset(ed::Position p) const {
    const std::size_t line = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(1, p.line)), 1, starts.size());
    return starts[line - 1] + static_cast<std::size_t>(std::max(0, p.column));
  }
};

bool readEditor(UiContext& ui, toolkit::Control editor, ed::Attributes& a) {
  a.mask = ed::Text | ed::Selection | ed::Caret | ed::Editable;
  return ui.pushStatus(ed::get(ui.session(), editor, a)) == 0;
}

bool select(UiContext& ui, toolkit::Control editor, const Lines& lines, std::size_t first, std::size_t end) {
  ed::Attributes s;
  s.mask = ed::Selection | ed::Caret;
  s.selectionStart = lines.position(first);
  s.selectionEnd = s.caret = lines.position(end);
  return ui.pushStatus(ed::set(ui.session(), editor, s)) == 0;
}

}  // namespace

std::optional<std::string> replaceAllIn(common::Env& env, std::string_view text, const SearchOptions& o,
                                        std::string_view replacement, std::size_t& count) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  count = 0;
  const bool ok = eachMatch(env, text, o, 0, true, [&](std::size_t, std::size_t, std::size_t b0, std::size_t b1) {
    out.append(text.substr(copied, b0 - copied));
    out.append(replacement);
    copied = b1;
    ++count;
  });
  if (!ok) return std::nullopt;
  out.append(text.substr(copied));
  return out;
}

std::optional<std::pair<std::size_t, std::size_t>> findIn(common::Env& env, std::string_view text,
                                                         const SearchOptions& o, std::size_t from) {
  std::optional<std::pair<std::size_t, std::size_t>> found;
  eachMatch(env, text, o, from, false,
            [&](std::size_t c0, std::size_t c1, std::size_t, std::size_t) { found.emplace(c0, c1); });
  return found;
}

bool findNext(UiContext& ui, toolkit::Control editor, const SearchOptions& o) {
  ed::Attributes a;
  if (!readEditor(ui, editor, a)) return false;
  const Lines lines(a.text);
  const bool hasSelection = !(a.selectionStart == a.selectionEnd);
  const std::size_t from = lines.offset(hasSelection ? a.selectionEnd : a.caret);
  auto m = findIn(ui.env(), a.text, o, from);
  // An empty match where the last one ended would be found forever.
  if (m && m->first == m->second && m->first == from && hasSelection) m = findIn(ui.env(), a.text, o, from + 1);
  return m && select(ui, editor, lines, m->first, m->second);
}

bool replaceNext(UiContext& ui, toolkit::Control editor, const SearchOptions& o, std::string_view replacement) {
  ed::Attributes a;
  if (!readEditor(ui, editor, a)) return false;
  if (a.editable && !(a.selectionStart == a.selectionEnd)) {
    const Lines lines(a.text);
    const std::size_t first = lines.offset(a.selectionStart);
    auto m = findIn(ui.env(), a.text, o, first);
    if (m && m->first == first && m->second == lines.offset(a.selectionEnd)) {
      if (ui.pushStatus(ed::replace(ui.session(), editor, a.selectionStart, a.selectionEnd, replacement))) return false;
      ed::replaceDone(ui.session(), editor);
    }
  }
  return findNext(ui, editor, o);
}

std::optional<std::size_t> replaceAll(UiContext& ui, toolkit::Control editor, const SearchOptions& o,
                                      std::string_view replacement) {
  ed::Attributes a;
  if (!readEditor(ui, editor, a)) return std::nullopt;
  std::size_t count = 0;
  auto text = replaceAllIn(ui.env(), a.text, o, replacement, count);
  if (!text || count == 0 || !a.editable) return text ? std::optional<std::size_t>(0) : std::nullopt;
  // One replacement of the whole text: one change, one undo step.
  int lastLine = 0, lastEnd = 0;
  ed::lineCount(ui.session(), editor, lastLine);
  ed::lineEnd(ui.session(), editor, std::max(1, lastLine), lastEnd);
  if (ui.pushStatus(ed::replace(ui.session(), editor, {1, 0}, {std::max(1, lastLine), lastEnd}, *text))) return std::nullopt;
  ed::replaceDone(ui.session(), editor);
  return count;
}

}  // namespace ui

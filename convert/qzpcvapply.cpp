// Applying conversion items: each item's edit is made in the unit's own text and stored.
#include "convert/qzpcvapply.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "common/env.h"
#include "convert/qzpcvcomp.h"
#include "convert/qzpcvscan.h"
#include "nls/nls.h"
#include "units/qzpmg.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"

namespace qz {

bool qzpcvshown(std::uint32_t n) { return n != 0 && n != 215 && n != 230 && n != 503; }

namespace {

struct Pos {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  auto operator<=>(const Pos&) const = default;
};

// The position just after a text that starts at p.
Pos endAfter(Pos p, std::string_view text) {
  qzpcvadvance(text, p.line, p.column);
  return p;
}

// Moves the items after an edit at `at` whose replaced stretch ended at
// `oldEnd` and whose new text ends at `newEnd`. Items at the place of an
// insertion stay unless moveAtPoint; items inside a replaced stretch lost
// their construct and are marked gone. Only the items from `at` to the end
// of the edited lines are touched.
void remap(qzpcvlist& list, const qzpcv& edited, Pos at, Pos oldEnd, Pos newEnd, bool moveAtPoint) {
  auto it = std::lower_bound(list.begin(), list.end(), at,
                             [](const auto& item, Pos p) { return Pos{item->line, item->column} < p; });
  const std::int64_t lineDelta = static_cast<std::int64_t>(newEnd.line) - oldEnd.line;
  for (; it != list.end(); ++it) {
    qzpcv& o = **it;
    if (&o == &edited) continue;
    const Pos p{o.line, o.column};
    if (p.line > oldEnd.line && lineDelta == 0) break;
    if (p == at && (!moveAtPoint || oldEnd != at)) continue;
    if (p < oldEnd) {
      o.flags |= kQzpcvGone;
      o.line = at.line;
      o.column = at.column;
    } else if (p.line == oldEnd.line) {
      o.line = newEnd.line;
      o.column = p.column - oldEnd.column + newEnd.column;
    } else {
      o.line = static_cast<std::uint32_t>(p.line + lineDelta);
    }
  }
}

// One edit: `removed` characters from character offset `start` give way to
// `insert`.
struct Edit {
  std::size_t start = 0;
  std::size_t removed = 0;
  std::string insert;
};

// The replacement of a removed default (keepColumns) or constraint: only
// the newlines stay; after the first one a default's other characters
// become blanks, so that the later lines keep their columns.
std::string newlinesOf(std::string_view span, bool keepColumns) {
  std::string out;
  bool afterNewline = false;
  for (nls::Cursor c(span); !c.atEnd(); c.next()) {
    if (c.current() == U'\n') {
      out += '\n';
      afterNewline = true;
    } else if (afterNewline && keepColumns) {
      out += ' ';
    }
  }
  return out;
}

std::string_view tokenReplacement(std::uint32_t kind) {
  switch (kind) {
    case kQzpcvChar: return "VARCHAR2";
    case kQzpcvCharOne:
    case kQzpcvNoLength: return "VARCHAR2(1)";
    case kQzpcvToChar: return "TO_CHAR(NULL)";
    case kQzpcvToNumber: return "TO_NUMBER(NULL)";
    case kQzpcvToDate: return "TO_DATE(NULL)";
    default: return {};
  }
}

std::string_view insertion(std::uint32_t kind) {
  switch (kind) {
    case kQzpcvNoReturn: return "RETURN NULL; ";
    case kQzpcvNot: return "NOT ";
    case kQzpcvRowType: return "%ROWTYPE";
    case kQzpcvType: return "%TYPE";
    default: return {};
  }
}

bool sameWord(std::string_view a, std::string_view b) {
  const auto ascii = [](std::string_view t) {
    return std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  if (!ascii(a) || !ascii(b)) return nls::toUpper(a) == nls::toUpper(b);
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return upper(x) == upper(y); });
}

// The edit an item stands for at character offset `off` of the text, or
// none when its construct is not there. `open` is set when a span ran into
// the text's end without closing: more text could make it longer.
std::optional<Edit> editFor(std::string_view text, std::size_t off, const qzpcv& item, bool& open) {
  open = false;
  const std::uint32_t kind = item.kind;
  auto substr = [&](std::size_t from, std::size_t chars) {
    const std::size_t b = qzpcvbyteof(text, from);
    return text.substr(b, qzpcvbyteof(text.substr(b), chars));
  };
  if (!tokenReplacement(kind).empty() || (kind & kQzpcvNameChanges)) {
    const std::size_t len = qzpcvtokenlen(text, off);
    if (len == 0) return std::nullopt;
    if (kind & kQzpcvNameChanges) {
      if (!item.replacement) return std::nullopt;
      std::size_t removed = len;
      // An empty name takes the character after it along, but never a line
      // end: later lines keep their numbers.
      if (item.replacement->empty()) {
        const std::string_view next = substr(off + len, 1);
        if (!next.empty() && next != "\n") ++removed;
      }
      return Edit{off, removed, *item.replacement};
    }
    return Edit{off, len, std::string(tokenReplacement(kind))};
  }
  if (!insertion(kind).empty()) return Edit{off, 0, std::string(insertion(kind))};
  switch (kind) {
    case kQzpcvNoValue: {
      const std::size_t len = qzpcvtokenlen(text, off);
      if (len == 0) return std::nullopt;
      return Edit{off + len, 0, " NULL"};
    }
    case kQzpcvObsolete: {
      static constexpr std::string_view kOld = "TO_HVS_INTEGER";
      if (!item.text || !sameWord(*item.text, kOld) || !sameWord(substr(off, kOld.size()), kOld))
        return std::nullopt;
      return Edit{off, kOld.size(), "TO_NUMBER"};
    }
    case kQzpcvOutDefault:
    case kQzpcvConstraint: {
      const qzpcvspan span = kind == kQzpcvOutDefault ? qzpcvdfltexp(text, off) : qzpcvconstraint(text, off);
      if (span.chars == 0) return std::nullopt;
      open = !span.closed;
      return Edit{off, span.chars, newlinesOf(substr(off, span.chars), kind == kQzpcvOutDefault)};
    }
    case kQzpcvLength: {
      const qzpcvlengthcall call = qzpcvlengthexp(text, off);
      if (!call.found || call.offset != off) return std::nullopt;
      return Edit{off, call.span.chars, "NVL(" + call.text + ", 0)"};
    }
    default: return std::nullopt;
  }
}

common::MsgCode storeSource(common::Env& env, qzppu& unit, const std::string& text) {
  qzppuattrs a;
  a.words(pa::kSource | pa::kSourceLength);
  a.source.text = text.c_str();
  a.source.length = text.size();
  if (qzppuset(env, unit, a) == kQzppuDone) return 0;
  if (!env.errors().last()) env.errors().push(kQzppuNoName);
  return env.errors().last();
}

}  // namespace

std::optional<qzpcvselection> qzpcvselect(std::string_view text, const qzpcv& item) {
  const std::optional<std::size_t> off = qzpcvoffset(text, item.line, item.column);
  if (!off) return std::nullopt;
  switch (item.kind) {
    case kQzpcvOutDefault: return qzpcvselection{*off, qzpcvdfltexp(text, *off).chars};
    case kQzpcvConstraint: return qzpcvselection{*off, qzpcvconstraint(text, *off).chars};
    case kQzpcvLength: {
      const qzpcvlengthcall call = qzpcvlengthexp(text, *off);
      return call.found ? qzpcvselection{call.offset, call.span.chars} : qzpcvselection{*off, 0};
    }
    case kQzpcvRowType:
    case kQzpcvType: {
      // The (possibly qualified) name that ends where the suffix goes.
      const std::size_t end = qzpcvbyteof(text, *off);
      std::size_t start = end;
      while (start > 0) {
        const unsigned char c = static_cast<unsigned char>(text[start - 1]);
        if (!(std::isalnum(c) || c == '_' || c == '$' || c == '#' || c == '.' || c >= 0x80)) break;
        --start;
      }
      const std::size_t chars = qzpcvchars(text.substr(start, end - start));
      return qzpcvselection{*off - chars, chars};
    }
    case kQzpcvNoReturn:
    case kQzpcvNot: return qzpcvselection{*off, 0};
    default: return qzpcvselection{*off, qzpcvtokenlen(text, *off)};
  }
}

namespace {

// Where an item's edit goes in a text: the bytes it replaces, what it puts
// there, and the position where it starts.
struct Located {
  std::size_t startByte = 0;
  std::size_t endByte = 0;
  std::string insert;
  Pos at;
};

// The item's edit in a text in which the item lies at (`line`, its column);
// none when its construct is not there. `complete` is false when the
// construct is missing, runs to the text's end or ran into it without
// closing: a text cut short may have cut it.
std::optional<Located> locateEdit(std::string_view text, std::uint32_t line, const qzpcv& item, bool& complete) {
  complete = true;
  const std::optional<std::size_t> off = qzpcvoffset(text, line, item.column);
  if (!off) return std::nullopt;
  bool open = false;
  std::optional<Edit> edit = editFor(text, *off, item, open);
  if (!edit) {
    complete = false;
    return std::nullopt;
  }
  const std::size_t offByte = qzpcvbyteof(text, *off);
  const std::size_t startByte = offByte + qzpcvbyteof(text.substr(offByte), edit->start - *off);
  const std::size_t endByte = startByte + qzpcvbyteof(text.substr(startByte), edit->removed);
  complete = !open && endByte < text.size();
  return Located{startByte, endByte, std::move(edit->insert),
                 endAfter(Pos{line, item.column}, text.substr(offByte, startByte - offByte))};
}

// Marks the item applied and moves the items after its edit at `at`, which
// replaced `removed` by `inserted`.
void settle(common::Env& env, qzppu& unit, qzpcv& item, Pos at, std::string_view removed,
            std::string_view inserted) {
  item.flags |= kQzpcvApplied;
  qzpcvlist* list = qzpcvgcvlist(env, unit);
  if (!list) return;
  if (item.kind == kQzpcvLength) {
    // "NVL(" before the call, ", 0)" after it: two insertions.
    const Pos callStart{at.line, at.column + 4};
    remap(*list, item, at, at, callStart, false);
    const Pos callEnd = endAfter(callStart, removed);
    remap(*list, item, callEnd, callEnd, endAfter(callEnd, ", 0)"), true);
    return;
  }
  remap(*list, item, at, endAfter(at, removed), endAfter(at, inserted), false);
}

void joinLines(const std::vector<std::string>& lines, std::size_t first, std::size_t count, std::string& out) {
  out.clear();
  for (std::size_t i = first; i < first + count; ++i) {
    if (i > first) out += '\n';
    out += lines[i];
  }
}

std::size_t newlines(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) ++n;
  return n;
}

// Applies an item to the text of a batch run, kept as lines: every edit
// keeps the line ends of what it replaces, so it changes only the lines it
// lies on, and only those are rebuilt. A few lines hold nearly every
// construct; one that is not complete within them is measured again over
// four times as many lines, up to the rest of the text.
common::MsgCode applyToLines(common::Env& env, qzppu& unit, std::vector<std::string>& lines, qzpcv& item) {
  if (item.line > lines.size()) return 0;
  const std::size_t first = item.line - 1, rest = lines.size() - first;
  std::string window;
  for (std::size_t count = std::min<std::size_t>(4, rest);; count = std::min(rest, count * 4)) {
    joinLines(lines, first, count, window);
    bool complete = false;
    const std::optional<Located> e = locateEdit(window, 1, item, complete);
    if (!complete && count < rest) continue;
    if (!e) return 0;
    const std::string_view w(window);
    const std::size_t from = e->startByte == 0 ? 0 : w.rfind('\n', e->startByte - 1) + 1;  // npos + 1 is 0
    const std::size_t to = std::min(w.find('\n', e->endByte), w.size());
    const std::size_t lineA = newlines(w.substr(0, from));
    const std::size_t spanned = newlines(w.substr(from, to - from));
    std::string piece;
    piece.reserve(to - from + e->insert.size());
    piece.append(w.substr(from, e->startByte - from)).append(e->insert).append(w.substr(e->endByte, to - e->endByte));
    if (newlines(piece) != spanned) return 0;  // every edit keeps the line ends; never split or join lines
    std::size_t at = first + lineA, start = 0;
    for (std::size_t nl; (nl = piece.find('\n', start)) != std::string::npos; start = nl + 1)
      lines[at++] = piece.substr(start, nl - start);
    lines[at] = piece.substr(start);
    Pos placed = e->at;
    placed.line += static_cast<std::uint32_t>(first);
    settle(env, unit, item, placed, w.substr(e->startByte, e->endByte - e->startByte), e->insert);
    return 0;
  }
}

}  // namespace

common::MsgCode qzpcviconvert(common::Env& env, qzppu& unit, qzpcv& item) {
  // Applied once only; items outside the unit's text, or whose construct an
  // earlier edit removed, only report.
  if (item.applied() || (item.flags & kQzpcvGone) || item.line == 0 || (item.kind & kQzpcvReportOnly))
    return 0;
  qzpcvstate* state = qzpcvgstate(env, unit);
  if (state && state->working) return applyToLines(env, unit, *state->working, item);
  if (!unit.source) return env.errors().last();
  bool complete = false;
  const std::string_view text(*unit.source);
  const std::optional<Located> e = locateEdit(text, item.line, item, complete);
  if (!e) return 0;
  const std::string removed(text.substr(e->startByte, e->endByte - e->startByte));
  std::string edited;
  edited.reserve(text.size() + e->insert.size());
  edited.append(text.substr(0, e->startByte)).append(e->insert).append(text.substr(e->endByte));
  // The store is the last step that changes anything: a failure leaves
  // the text and the item as they were.
  if (common::MsgCode rc = storeSource(env, unit, edited)) return rc;
  settle(env, unit, item, e->at, removed, e->insert);
  return 0;
}

namespace {

// While a batch conversion of a unit runs, its text is kept as lines and
// edited there; it is stored once when the run ends. Should the store fail,
// the items go back to what they were, as the text does.
class BatchText {
 public:
  BatchText(common::Env& env, qzppu& unit, qzpcvstate& state, bool on) : env_(env), unit_(unit), state_(state) {
    if (!on || !unit.source || !state.items) return;
    std::size_t from = 0;
    const std::string& text = *unit.source;
    for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
      lines_.push_back(text.substr(from, nl - from));
    lines_.push_back(text.substr(from));
    for (const auto& item : *state.items) before_.push_back(*item);
    state.working = &lines_;
  }
  BatchText(const BatchText&) = delete;
  BatchText& operator=(const BatchText&) = delete;
  ~BatchText() { state_.working = nullptr; }

  // Stores the edited text when anything was applied; 0 or the error.
  common::MsgCode finish(bool applied) {
    if (!state_.working) return 0;
    state_.working = nullptr;
    if (!applied) return 0;
    std::string text;
    joinLines(lines_, 0, lines_.size(), text);
    common::MsgCode rc = storeSource(env_, unit_, text);
    if (rc) {
      qzpcvlist& items = *state_.items;
      for (std::size_t i = 0; i < items.size() && i < before_.size(); ++i) *items[i] = before_[i];
    }
    return rc;
  }

 private:
  common::Env& env_;
  qzppu& unit_;
  qzpcvstate& state_;
  std::vector<std::string> lines_;
  std::vector<qzpcv> before_;
};

}  // namespace

int qzpcvpuconvert(common::Env& env, qzppu& unit, const qzpcvproc& proc, bool batch) {
  int flag = 0;
  if (qzpcvcheckv1v2(env, unit, flag)) return kQzpcvFailed;
  if (!flag) return 0;
  qzpcvstate* state = qzpcvgstate(env, unit);
  qzpcvlist* list = qzpcvgcvlist(env, unit);
  if (!state || !list) return kQzpcvFailed;
  int bits = 0;
  bool applied = false;
  BatchText text(env, unit, *state, batch);
  const std::size_t n = list->size();
  for (std::size_t i = 0; i < n && i < list->size(); ++i) {
    qzpcv& item = *(*list)[i];
    if ((item.kind & kQzpcvReportOnly) || item.applied() || (item.flags & kQzpcvGone)) continue;
    const common::MsgCode rc = proc ? proc(env, unit, item) : qzpcviconvert(env, unit, item);
    applied = applied || item.applied();
    if (rc) {
      text.finish(applied);
      return kQzpcvFailed;
    }
  }
  if (text.finish(applied)) return kQzpcvFailed;
  if (applied) {
    bits |= kQzpcvConverted;
    if (qzppucompile(env, unit) == kQzppuCompileFailed) return bits | kQzpcvFailed;
  }
  for (const auto& m : unit.messages)
    if (qzpcvshown(m->number)) return bits | kQzpcvMessages;
  return bits;
}

}  // namespace qz

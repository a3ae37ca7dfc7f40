// Conversion report lines and the log file: an item line says where an item lies.
#include "convert/qzzcxlog.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/env.h"
#include "convert/qzpcv.h"
#include "convert/qzpcvapply.h"
#include "convert/qzzcx.h"
#include "foundation/qzxst.h"
#include "nls/nls.h"
#include "units/qzpmg.h"
#include "units/qzppu.h"

namespace qz {

namespace {

// Formats into a buffer of `size` bytes. A result that does not fit is cut,
// as a fixed buffer would cut it; other format faults are errors.
common::MsgCode format(common::Env& env, std::string& out, std::size_t size, std::string_view fmt,
                       std::span<const std::string_view> texts, std::span<const std::int32_t> ints) {
  // The count taken before the call lets a cut result drop just the errors it raised; errors that
  // were pending earlier stay for the caller.
  const int depth = env.errors().count();
  const common::MsgCode rc = qzxstprintf(env, out, size, fmt, texts, ints);
  if (rc == common::msgcode("qzxst", 4)) {
    while (env.errors().count() > depth) env.errors().pop();
    return 0;
  }
  return rc;
}

// The fallback stands in only for a key that could not be loaded; a text that is present but empty
// is returned as it is.
std::string cachedOr(common::Env& env, qzzcx& r, qzzcxtext which, std::string_view fallback) {
  const std::optional<std::string>& t = qzzcxcached(env, r, which);
  return t ? *t : std::string(fallback);
}

// The longest start of text within `room` bytes that ends on a character.
std::string_view cut(std::string_view text, std::size_t room) {
  if (text.size() <= room) return text;
  // Counts whole characters only. With room for 60 bytes and a two-byte character starting after
  // byte 59, 59 + 2 exceeds 60, so 59 bytes are returned and the character is not split.
  std::size_t n = 0;
  for (nls::Cursor c(text); !c.atEnd() && n + c.currentSize() <= room; c.next()) n += c.currentSize();
  return text.substr(0, n);
}

// The explanation of an item, or none for a kind without a line.
std::optional<std::string> explain(common::Env& env, qzzcx& r, const qzpcv& item, common::MsgCode& rc) {
  // An item's texts are copied into locals here because the formatting below takes views, which
  // must stay valid until the call returns. A formatting failure is reported through rc, not
  // through the result, so the caller has to test rc before it uses the text.
  const std::uint32_t kind = item.kind;
  const std::string text = item.text.value_or("");
  const std::string replacement = item.replacement.value_or("");
  auto formatted = [&](std::string_view fmt, std::vector<std::string_view> texts,
                       std::vector<std::int32_t> ints = {}) {
    std::string out;
    rc = format(env, out, 128, fmt, texts, ints);
    return out;
  };
  auto loaded = [&](std::string_view key, std::string_view fallback) {
    return qzzcxsload(env, r, key).value_or(std::string(fallback));
  };
  // Tested as a bit mask and ahead of the switch, which matches a kind only by its exact value.
  if (kind & kQzpcvNameChanges)
    return formatted(loaded("qzzcx_a_namechange", "Replacing %s with %s"), {text, replacement});
  switch (kind) {
    case kQzpcvChar: return cachedOr(env, r, qzzcxtext::Char, "");
    case kQzpcvCharOne:
    case kQzpcvNoLength: return cachedOr(env, r, qzzcxtext::NoLength, "");
    case kQzpcvNoValue: return cachedOr(env, r, qzzcxtext::NoValue, "");
    case kQzpcvOutDefault: return cachedOr(env, r, qzzcxtext::OutDefault, "");
    case kQzpcvLength:
      return formatted(cachedOr(env, r, qzzcxtext::NewName, "qzzcx_a_newname"), {"LENGTH(...)", "NVL(LENGTH(...), 0)"});
    case kQzpcvObsolete:
      return formatted(cachedOr(env, r, qzzcxtext::NewName, "qzzcx_a_newname"), {"TO_HVS_INTEGER", "TO_NUMBER"});
    case kQzpcvNewWord: return formatted(loaded("qzzcx_f_newword", "qzzcx_f_newword"), {text});
    case kQzpcvNoReturn: return cachedOr(env, r, qzzcxtext::NoReturn, "");
    case kQzpcvToChar:
    case kQzpcvToNumber:
    case kQzpcvToDate:
    case kQzpcvNot: {
      // Only the four kinds of the labels above get here, so the last branch can stand for
      // kQzpcvNot without a test of its own.
      const std::string_view what = kind == kQzpcvToChar     ? "TO_CHAR()"
                                    : kind == kQzpcvToNumber ? "TO_NUMBER()"
                                    : kind == kQzpcvToDate   ? "TO_DATE()"
                                                             : "NOT";
      return formatted(cachedOr(env, r, qzzcxtext::Overload, "qzzcx_a_overload"), {what});
    }
    case kQzpcvConstraint:
      return formatted(loaded("qzzcx_a_constraint", "Removing length constraint on type %s"), {text});
    case kQzpcvRowType: return loaded("qzzcx_a_tabletype", "Appending %ROWTYPE to table name");
    case kQzpcvType: return loaded("qzzcx_a_columntype", "Appending %TYPE to column name");
    case kQzpcvSkipped:
      return formatted(loaded("qzzcx_f_stop", "Possible conversion skipped between line %d column %d and line %d column %d"),
                       {}, {item.startLine, item.startColumn, static_cast<std::int32_t>(item.line),
                            static_cast<std::int32_t>(item.column)});
    case kQzpcvFatal: return loaded("qzzcx_f_error", "Encountered a non-recoverable error, conversion aborted");
    case kQzpcvStandard: return loaded("qzzcx_302", "");
    default: return std::nullopt;
  }
}

}  // namespace

// Builds the line in two steps: explain gives the reason, then a status word and the position are
// put around it. None means either a kind without a line or a failed format; the caller tells them
// apart by the pending errors.
std::optional<std::string> qzzcxcformat(common::Env& env, qzzcx& r, const qzpcv& item) {
  common::MsgCode rc = 0;
  std::optional<std::string> explanation = explain(env, r, item, rc);
  if (rc || !explanation) return std::nullopt;
  const std::string warn = cachedOr(env, r, qzzcxtext::Warn, "Warning: ");
  std::string line;
  const std::array<std::int32_t, 2> at{static_cast<std::int32_t>(item.line), static_cast<std::int32_t>(item.column)};
  // A skipped item already names its whole range in the explanation, so the template that adds a
  // single position is not used.
  if (item.kind == kQzpcvSkipped) {
    rc = format(env, line, 256, "%s %s", std::array<std::string_view, 2>{warn, *explanation}, {});
  } else {
    // A fatal item is tested first: it gets the warning word whether or not it counts as applied.
    const std::string word = item.kind == kQzpcvFatal ? warn
                             : item.applied()         ? cachedOr(env, r, qzzcxtext::Conv, "")
                                                      : cachedOr(env, r, qzzcxtext::Skip, "");
    rc = format(env, line, 256, cachedOr(env, r, qzzcxtext::At, ""),
                std::array<std::string_view, 2>{word, *explanation}, at);
  }
  if (rc) return std::nullopt;
  return line;
}

std::string qzzcxmformat(common::Env& env, qzzcx& r, const qzpmg& m) {
  const std::string_view whole = m.text ? std::string_view(*m.text) : std::string_view();
  std::string text(cut(whole, 60));
  // The dots come on top of the 60 bytes: a 61-byte ASCII message gives 63 bytes, one of exactly
  // 60 stays unchanged.
  if (text.size() < whole.size()) text += "...";
  std::string number;
  const std::array<std::int32_t, 1> n{static_cast<std::int32_t>(m.number)};
  format(env, number, 20, cachedOr(env, r, qzzcxtext::Err, ""), {}, n);
  std::string line;
  const std::array<std::int32_t, 2> at{static_cast<std::int32_t>(m.line), static_cast<std::int32_t>(m.column)};
  format(env, line, 256, cachedOr(env, r, qzzcxtext::At, ""), std::array<std::string_view, 2>{number, text}, at);
  return line;
}

std::string qzzcxlogpath(std::string_view logName) {
  std::filesystem::path p{std::string(logName)};
  // "report" and "report." both become "report.hvg", while "report.txt" keeps its own extension.
  if (!p.has_extension() || p.extension() == ".") p.replace_extension("hvg");
  return p.string();
}

common::MsgCode qzzcxwritelog(common::Env& env, qzzcx& r, bool append) {
  if (!r.logName) return 0;
  const std::string path = qzzcxlogpath(*r.logName);
  // Either side can ask for appending; the caller's false does not override a record made with it.
  const bool appending = r.append || append;
  // Opening comes before any text is built, so a path that cannot be written is reported at once.
  // When not appending, the former content is gone from here on, even if a later step returns an
  // error.
  std::ofstream out(path, std::ios::binary | (appending ? std::ios::app : std::ios::trunc));
  if (!out) {
    env.errors().push(kQzclgOpen, {path});
    return env.errors().last();
  }
  // The whole report is gathered here and written in one go at the end, so an error return on the
  // way leaves no half report in the file.
  std::string text;
  // Sets the new report off from the one already in the file.
  if (appending) text += '\n';
  text += cut(qzzcxsload(env, r, "qzzcx_smtitle").value_or(""), 255);
  if (r.title) text += " - " + *r.title;
  text += '\n';
  if (r.logText) text += *r.logText;
  for (qzppu* u : r.units) {
    text += '\n';
    qzppuattrs a;
    a.words(0, pb::kLabel);
    if (qzppuget(env, u, a) == 0 && a.label.copy) text += cut(*a.label.copy, 255);
    text += '\n';
    for (const auto& m : u->messages) {
      // A unit without a context lists no messages, since emitting one needs that context; its
      // conversion items are still written below.
      if (!qzpcvshown(m->number) || !u->context) continue;
      common::MsgCode rc = qzpmgemit(env, *u->context, *m, 2, [&](std::string_view piece) {
        text += piece;
        return common::MsgCode{0};
      });
      if (rc) return rc;
    }
    if (qzpcvlist* items = qzpcvgcvlist(env, *u)) {
      for (const auto& item : *items) {
        if (item->kind == kQzpcvNone) continue;
        std::optional<std::string> line = qzzcxcformat(env, r, *item);
        if (!line) {
          // With an error pending the log is given up and that code returned; without one the kind
          // simply has no line.
          if (env.errors().last()) return env.errors().last();
          continue;
        }
        text += "  " + std::string(cut(*line, 255)) + "\n";
      }
    }
  }
  out << text;
  // Flushing first brings out write errors that buffering would hold back until the stream closes,
  // after the check below.
  out.flush();
  if (!out) {
    env.errors().push(kQzclgOpen, {path});
    return env.errors().last();
  }
  return 0;
}

}  // namespace qz

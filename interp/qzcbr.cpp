// BREAK and TRIGGER: create breakpoints and debug triggers from the prompt
// and report the new action's id.
#include <cctype>
#include <string>

#include "common/env.h"
#include "exec/qzabp.h"
#include "exec/qzatr.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "interp/qzcmd.h"
#include "interp/qziin.h"
#include "units/qzppu.h"

namespace qz {

namespace {

// Turns parsed BREAK and TRIGGER commands into debug actions in the session's debugActions. Both
// commands work on a copy of the parsed keywords: each lookup takes its keyword out of the copy,
// and qzikpextra gets what is left at the end. Either an exception list or a unit and line decides
// where a breakpoint stops, while a trigger has one of three kinds. A command returns 0 on success
// and 1 otherwise, and it reports the id only after the create call has returned an action.
constexpr common::MsgCode kBrReport = common::msgcode("qzcbr", 2);
constexpr common::MsgCode kBrNoUnit = common::msgcode("qzcbr", 2);
constexpr common::MsgCode kBrBadException = common::msgcode("qzcbr", 3);
constexpr common::MsgCode kBrAny = common::msgcode("qzcbr", 3);
constexpr common::MsgCode kBrFirst = common::msgcode("qzcbr", 4);
constexpr common::MsgCode kBrMore = common::msgcode("qzcbr", 5);
constexpr common::MsgCode kBrNoLine = common::msgcode("qzcbr", 6);
constexpr common::MsgCode kBrDuplicate = common::msgcode("qzcbr", 7);
constexpr common::MsgCode kTrNoSource = common::msgcode("qzctr", 1);
constexpr common::MsgCode kTrAtLine = common::msgcode("qzctr", 2);
constexpr common::MsgCode kTrNoUnit = common::msgcode("qzctr", 3);
constexpr common::MsgCode kTrAlways = common::msgcode("qzctr", 3);
constexpr common::MsgCode kTrDebug = common::msgcode("qzctr", 4);

// ON wins over OFF; OFF alone disables.
int enabledState(std::vector<qzikp>& list) {
  if (qzikpfnd(list, kw::On)) return 1;
  // With neither word given the answer is 1, so a new action starts enabled.
  return qzikpfnd(list, kw::Off) ? 0 : 1;
}

// Name for messages: the title cut to 78 characters, else the unit's name cut to 29, else an empty
// string.
std::string unitName(common::Env& env, qzpcx& cx, qzppu& unit) {
  if (unit.title && !unit.title->empty()) return unit.title->substr(0, 78);
  return qzppugname(env, cx, unit).value_or("").substr(0, 29);
}

// The line breakpoint already standing at that line of that unit.
const qzabp* standing(qzacx& acx, const qzppu& unit, std::int32_t line) {
  if (!acx.actions) return nullptr;
  for (const auto& a : *acx.actions) {
    // The kind test must come before the cast, since the list holds other kinds of action too.
    if (!a || a->kind != kQzaacBreakpoint) continue;
    const auto& bp = static_cast<const qzabp&>(*a);
    // Units are compared by address, and exception breakpoints are passed over because they belong
    // to no line. A disabled breakpoint still counts as standing.
    if (!bp.exceptions && bp.unit == &unit && bp.line == line) return &bp;
  }
  return nullptr;
}

}  // namespace

int qzcbrexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  std::vector<qzikp> list = pt.keywords;
  qzpcx& cx = in.session();
  if (!cx.debugActions) return 1;
  const int enabled = enabledState(list);
  qzabpattrs a;
  qzppu* unit = nullptr;
  std::int32_t line = 0;
  // An exception breakpoint leaves unit null, and the report below relies on that to tell the two
  // forms apart.
  if (auto ex = qzikpfnd(list, kw::Exception)) {
    std::vector<std::int32_t> numbers;
    for (const qzisn& n : ex->names) {
      const std::string text = qzisngname(env, kQzisnPath, n).value_or("");
      if (text.empty()) {
        // -1 stands for any exception.
        numbers.push_back(-1);
        continue;
      }
      // The text must start with a digit: 1403 is stored as 1403, while -1403 is refused with
      // kBrBadException.
      if (!std::isdigit(static_cast<unsigned char>(text.front()))) {
        env.errors().push(kBrBadException, {text});
        return 1;
      }
      numbers.push_back(static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10)));
    }
    // EXCEPTION with no names at all becomes the list {-1}, so the stored list is never empty and
    // front() below is valid.
    if (numbers.empty()) numbers.push_back(-1);
    a.exceptions = std::move(numbers);
  } else {
    if (qzikpsrclocation(env, in, list, unit, line, kQzikpNoTrigger)) return 1;
    if (!unit) {
      env.errors().push(kBrNoUnit);
      return 1;
    }
    // Without LINE the breakpoint would stand at no line and never stop.
    if (line < 1) {
      env.errors().push(kBrNoLine, {unitName(env, cx, *unit)});
      return 1;
    }
    // Runs before the create call, so a refused duplicate leaves the action list as it was and the
    // message can give the id of the one already there.
    if (const qzabp* there = standing(*cx.debugActions, *unit, line)) {
      env.errors().push(kBrDuplicate, {std::to_string(there->id), unitName(env, cx, *unit), std::to_string(line)});
      return 1;
    }
    a.unit = unit;
    a.line = line;
  }
  if (auto t = qzikpfnd(list, kw::Trigger); t && t->text) a.trigger = *t->text;
  qzabp* bp = qzabpcreate(env, *cx.debugActions, a, enabled);
  if (!bp) return 1;
  if (unit) {
    const std::string name = unitName(env, cx, *unit);
    const std::string_view texts[] = {name};
    const std::int32_t ints[] = {bp->id, line};
    qziinprintf(env, in, kBrReport, texts, ints);
  } else if (bp->exceptions->size() == 1 && bp->exceptions->front() == -1) {
    const std::int32_t ints[] = {bp->id};
    qziinprintf(env, in, kBrAny, {}, ints);
  } else {
    // The numbers on one line: the first with the id, then each further one.
    std::string first, more;
    if (qzpstfind(env, cx, 0, kBrFirst, first) || qzpstfind(env, cx, 0, kBrMore, more)) return 1;
    // For id 3 and exceptions 1403 and 6502, the first text takes 3 and 1403, the loop from index
    // 1 adds 6502, and a single newline ends the line.
    const std::int32_t firstInts[] = {bp->id, bp->exceptions->front()};
    std::string line, piece;
    if (qzxstprintf(env, line, 1 << 16, first, {}, firstInts)) return 1;
    for (std::size_t i = 1; i < bp->exceptions->size(); ++i) {
      const std::int32_t n[] = {(*bp->exceptions)[i]};
      if (qzxstprintf(env, piece, 1 << 16, more, {}, n)) return 1;
      line += piece;
    }
    line += '\n';
    qziinmessage(env, in, line);
  }
  return qzikpextra(env, cx, list) ? 1 : 0;
}

int qzctrexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  std::vector<qzikp> list = pt.keywords;
  qzpcx& cx = in.session();
  if (!cx.debugActions) return 1;
  const int enabled = enabledState(list);
  int kind = 2;
  common::MsgCode report = kTrAtLine;
  qzppu* unit = nullptr;
  std::int32_t line = 0;
  if (qzikpfnd(list, kw::Debug)) {
    kind = 1;
    report = kTrDebug;
  } else if (qzikpfnd(list, kw::Always)) {
    kind = 0;
    report = kTrAlways;
  } else {
    if (qzikpsrclocation(env, in, list, unit, line)) return 1;
    if (!unit) {
      env.errors().push(kTrNoUnit);
      return 1;
    }
  }
  // Looked up after the location, so a missing unit is reported ahead of a missing source text.
  auto source = qzikpfnd(list, kw::Source);
  if (!source || !source->text) {
    env.errors().push(kTrNoSource);
    return 1;
  }
  qzatr* trg = qzatrcreate(env, *cx.debugActions, kind, unit, line, *source->text, enabled);
  if (!trg) return 1;
  const std::string name = unit ? unitName(env, cx, *unit) : std::string();
  const std::string_view texts[] = {name};
  const std::int32_t ints[] = {trg->id, kind == 2 ? line : 0};
  qziinprintf(env, in, report, texts, ints);
  return qzikpextra(env, cx, list) ? 1 : 0;
}

}  // namespace qz

// DEBUG: lets running Halvec code stop itself for debugging, hand commands to the interpreter.
#include "packages/qzddb.h"

#include <charconv>
#include <optional>
#include <vector>

#include "common/env.h"
#include "core/date_format.h"
#include "engine/debug.h"
#include "engine/value.h"
#include "exec/qzpms.h"
#include "exec/qzpxc.h"
#include "foundation/qzfcadbg.h"
#include "foundation/qzpcx.h"
#include "interp/qziin.h"
#include "nls/nls.h"
#include "packages/qzdpk.h"

namespace qz {

namespace {

using engine::native::NativeCall;
namespace vm = engine::vm;

common::MsgCode pushed(common::Env& env, common::MsgCode code, std::vector<std::string> args = {}) {
  env.errors().pushv(code, std::move(args));
  return code;
}

// Upper-cased name parts, split at dots and opening parentheses.
std::vector<std::string> nameParts(std::string_view name) {
  std::vector<std::string> parts(1);
  for (char ch : name) {
    if (ch == '.' || ch == '(') parts.emplace_back();
    else parts.back() += ch;
  }
  for (std::string& p : parts) p = nls::toUpper(p);
  return parts;
}

// The variable whose path of names, outermost record first, is `parts`.
const vm::VarNode* match(const std::vector<vm::VarNode>& level, std::span<const std::string> parts) {
  for (const vm::VarNode& v : level) {
    if (v.name != parts.front()) continue;
    if (parts.size() == 1) return &v;
    if (const vm::VarNode* inner = match(v.children, parts.subspan(1))) return inner;
  }
  return nullptr;
}

// Dates cross between the variable and the call as text. The session's
// default format drops the century and the time of day, so both ends use
// the Julian day and the second of the day, which hold every date whole.
const core::DateFormat& wholeDates() {
  static const core::DateFormat format = core::DateFormat::compile("J SSSSS").value();
  return format;
}

// The frame of the current debug location.
common::MsgCode location(common::Env& env, qzpcx& cx, qzpmsframe& at) {
  if (common::MsgCode rc = qzpmsget(env, cx.machineState.get(), -1, at)) return rc;
  if (!at.xc || !at.xc->engine || !at.xc->run) return pushed(env, kQzpxcNoFrame);
  return 0;
}

}  // namespace

std::string qzddbstatement(std::string_view name, std::string_view value) {
  std::string s(name);
  s += " := '";
  for (char ch : value) {
    s += ch;
    if (ch == '\'') s += '\'';
  }
  s += "';";
  return s;
}

common::MsgCode qzddbfindvar(common::Env& env, qzpcx& cx, std::string_view name, qzddbvar& out) {
  qzpmsframe at;
  if (common::MsgCode rc = location(env, cx, at)) return rc;
  std::vector<vm::VarNode> vars;
  const std::vector<std::string> parts = nameParts(name);
  const vm::VarNode* v = nullptr;
  if (vm::frameVariables(*at.xc->engine, *at.xc->run, at.frame.depth, vars)) v = match(vars, parts);
  if (!v) return pushed(env, kQzddbNoVariable, {std::string(name)});
  out.kind = static_cast<int>(v->kind);
  out.null = !v->hasValue;
  out.text = v->hasValue ? v->value : std::string();
  return 0;
}

common::MsgCode qzddbassign(common::Env& env, qzpcx& cx, std::string_view name, std::string_view value) {
  qzpmsframe at;
  if (common::MsgCode rc = location(env, cx, at)) return rc;
  const std::string statement = qzddbstatement(name, value);
  const int status = qzfca17pbvset(env, cx, at.xc->run, at.frame.depth, statement);
  switch (status) {
    case vm::kScalarOk:
      return 0;
    case vm::kScalarBadText:
      return pushed(env, kQzddbBadStatement);
    case vm::kScalarBadValue:
      return pushed(env, kQzddbBadValue);
    case vm::kScalarReadOnly:
      return pushed(env, kQzddbReadOnly, {std::string(name)});
    case 17:
      return pushed(env, kQzddbNotHere);
    default:
      return pushed(env, kQzddbNotAssigned, {std::to_string(status)});
  }
}

namespace {

// The GET rows: the variable's value converted to the row's kind.
void get(qzpcx& cx, NativeCall& c, int kind) {
  common::Env& env = *cx.env;
  std::string name;
  c.getText(0, name);
  std::optional<vm::DateFormatScope> dates;
  if (kind == kQzddbDate) dates.emplace(wholeDates());
  qzddbvar v;
  if (qzddbfindvar(env, cx, name, v)) return c.raise(kQzdpkToolError);
  if (v.kind != kind) {
    pushed(env, kQzddbWrongKind, {name});
    return c.raise(kQzdpkToolError);
  }
  const std::size_t r = c.resultIndex();
  int failed = 0;
  if (v.null) {
    failed = c.setNull(r);
  } else if (kind == kQzddbText) {
    failed = c.setText(r, v.text);
  } else if (kind == kQzddbNumber) {
    auto n = core::Number::fromText(v.text);
    failed = n ? c.setNumber(r, *n) : 1;
  } else if (kind == kQzddbDate) {
    auto d = wholeDates().parse(v.text, core::Date::now());
    failed = d ? c.setDate(r, *d) : 1;
  } else {
    std::int32_t i = 0;
    const auto [p, ec] = std::from_chars(v.text.data(), v.text.data() + v.text.size(), i);
    failed = ec == std::errc() && p == v.text.data() + v.text.size() ? c.setInteger(r, i) : 1;
  }
  if (failed && !c.raised()) c.raise(kQzdpkToolError);
}

// The SET rows: NEWVALUE rendered as text (NULL as the empty text) and
// assigned through an assignment statement.
void set(qzpcx& cx, NativeCall& c, int kind) {
  common::Env& env = *cx.env;
  std::string name;
  c.getText(0, name);
  std::optional<vm::DateFormatScope> dates;
  if (kind == kQzddbDate) dates.emplace(wholeDates());
  qzddbvar v;
  if (qzddbfindvar(env, cx, name, v)) return c.raise(kQzdpkToolError);
  if (v.kind != kind) {
    pushed(env, kQzddbWrongKind, {name});
    return c.raise(kQzdpkToolError);
  }
  std::string text;
  if (kind == kQzddbText) {
    c.getText(1, text);
  } else if (kind == kQzddbNumber) {
    core::Number n;
    if (c.getNumber(1, n)) text = n.toText();
  } else if (kind == kQzddbDate) {
    core::Date d;
    if (c.getDate(1, d)) text = wholeDates().format(d);
  } else {
    std::int32_t i = 0;
    if (c.getInteger(1, i)) text = std::to_string(i);
  }
  if (c.raised()) return;
  if (qzddbassign(env, cx, name, text)) c.raise(kQzdpkToolError);
}

void suspend(qzpcx& cx, NativeCall& c) {
  qzpxc* xc = cx.running;
  if (!xc) {
    pushed(*cx.env, common::msgcode("qzpcx", 2));
    return c.raise(kQzdpkToolError);
  }
  xc->flags |= kQzpxcBySend;
  if (qzpxcsuspend(*cx.env, *xc, {})) c.raise(kQzdpkToolError);
}

void interpret(qzpcx& cx, NativeCall& c) {
  common::Env& env = *cx.env;
  std::string text;
  c.getText(0, text);
  if (!text.empty() && text.back() != '\n') text += '\n';
  qziin* in = qziinof(cx);
  if (!in) {
    pushed(env, common::msgcode("qzpcx", 4));
    return c.raise(kQzdpkToolError);
  }
  qzpxc* xc = cx.running;
  if (xc) xc->flags |= kQzpxcWasSuspended;
  const std::size_t runs = cx.runList ? cx.runList->count() : 0;
  if (qziininterpret(env, *in, text, true) == kQziinFailed) return c.raise(kQzdpkToolError);
  // A command that left a newer run suspended (at a breakpoint, say): the
  // caller steps aside so that the debugger stays with the newer run.
  if (xc && cx.runList && cx.runList->count() > runs) {
    xc->flags |= kQzpxcBySend;
    if (qzpxcsuspend(env, *xc, {})) c.raise(kQzdpkToolError);
  }
}

void attach(qzpcx& cx, NativeCall& c) {
  if (cx.remoteDebugger) return;
  if (!cx.debugAttachHook || cx.debugAttachHook(*cx.env, cx)) c.raise(kQzdpkToolError);
}

}  // namespace

engine::native::NativeTable qzddbicds(qzpcx& cx) {
  qzpcx* p = &cx;
  auto getter = [p](int kind) { return [p, kind](NativeCall& c) { get(*p, c, kind); }; };
  auto setter = [p](int kind) { return [p, kind](NativeCall& c) { set(*p, c, kind); }; };
  return {
      [p](NativeCall& c) { suspend(*p, c); },
      [p](NativeCall& c) { interpret(*p, c); },
      getter(kQzddbText),
      getter(kQzddbNumber),
      getter(kQzddbDate),
      getter(kQzddbInteger),
      setter(kQzddbText),
      setter(kQzddbNumber),
      setter(kQzddbDate),
      setter(kQzddbInteger),
      [p](NativeCall& c) { attach(*p, c); },
  };
}

}  // namespace qz

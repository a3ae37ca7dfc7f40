// The debugger's view of a stopped program: the call stack over every nested run, innermost frame first.
#include "exec/qzbst.h"

#include <algorithm>
#include <cctype>

#include "common/env.h"
#include "engine/debug.h"
#include "db/session.h"
#include "engine/compile.h"
#include "engine/run.h"
#include "exec/qzbcx.h"
#include "exec/qzblo.h"
#include "exec/qzbmg.h"
#include "exec/qzbvl.h"
#include "exec/qzplv.h"
#include "exec/qzpms.h"
#include "exec/qzpprstop.h"
#include "exec/qzpxc.h"
#include "foundation/qzfcadbg.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "nls/nls.h"
#include "units/qzppu.h"

namespace qz {

qzbfr::qzbfr() = default;
qzbfr::~qzbfr() = default;

common::MsgCode qzbstcreate(common::Env& env, qzbcx& bcx, qzbst*& out) {
  out = nullptr;
  qzpcx& cx = *bcx.cx;
  auto stack = std::make_unique<qzbst>();
  qzpms* ms = cx.machineState.get();
  const int n = ms ? qzpmsdepth(env, *ms) : 0;
  for (int i = n - 1; i >= 0; --i) {
    qzpmsframe f;
    if (common::MsgCode rc = qzpmsget(env, ms, i, f)) return rc;
    // A stored call's stub (and the block it sends) is machinery, not a
    // frame of the program.
    if (qzpfrmachinery(env, cx, ms, i)) continue;
    std::unique_ptr<qzblo> loc = qzblofromframe(env, cx, f.frame);
    // Stored code the session holds no unit of: named as the database
    // user's own unit of that name (no unit is made under a stopped run).
    if (!loc && !f.frame.unitName.empty() && f.xc && qzpprserverrun(*f.xc) && cx.connection &&
        cx.connection->main.service) {
      loc = std::make_unique<qzblo>();
      loc->kind = kQzbloStored;
      loc->owner = cx.connection->main.service->user();
      loc->unitName = f.frame.unitName;
      loc->unitType = f.frame.unit ? f.frame.unit->kind : 0;
      loc->line = static_cast<std::int32_t>(f.frame.line);
      // In a package, the subprogram that runs is named as for a unit held
      // (the engine may name it PKG.SUB already).
      const std::string& sub = f.frame.subprogram;
      if ((loc->unitType == kQzppuPackageBody || loc->unitType == kQzppuPackageSpec) && !sub.empty())
        loc->secondary = sub.find('.') == std::string::npos ? f.frame.unitName + "." + sub : sub;
    }
    if (!loc) continue;
    if (i == n - 1 && f.xc) loc->exception = f.xc->exception;
    auto fr = std::make_unique<qzbfr>();
    fr->xc = f.xc;
    fr->frame = f.frame;
    fr->location = std::move(loc);
    stack->frames.push_back(std::move(fr));
  }
  bcx.stack = std::move(stack);
  out = bcx.stack.get();
  return 0;
}

common::MsgCode qzbstadd2message(common::Env& env, const qzbst& stack, qzbmg& msg) {
  msg.ub2(static_cast<std::uint16_t>(stack.frames.size()));
  for (const auto& f : stack.frames)
    if (common::MsgCode rc = qzbloadd2message(env, *f->location, msg)) return rc;
  return 0;
}

namespace {

// Reads the frame's variables once: top-level ones into the parameter or
// local list, components into their parent's children. Collections show
// their first window; the rest is read when the front end asks for it.
common::MsgCode readFrame(common::Env& env, qzbcx& bcx, qzbfr& frame) {
  if (!frame.xc) {
    env.errors().push(kQzbfrNoFrame);
    return kQzbfrNoFrame;
  }
  frame.locals.emplace();
  frame.parameters.emplace();
  auto read = std::make_shared<const qzbvlelements>(
      [xc = frame.xc, depth = frame.frame.depth](common::Env&, std::span<const std::uint32_t> path,
                                                 std::size_t first, std::size_t count,
                                                 std::vector<engine::vm::VarNode>& out) {
        return xc->engine && xc->run &&
               engine::vm::frameElements(*xc->engine, *xc->run, depth, path, first, count, kQzbvlWindow, out);
      });
  qzbvltree tree(*bcx.cx, std::move(read));
  // A variable's position in the frame's list: parameters, then locals.
  std::uint32_t parameters = 0;
  auto callback = [&](common::Env&, qzpcx&, qzplvvar& var) -> common::MsgCode {
    std::uint32_t position = 0;
    if (!var.parent) {
      position = static_cast<std::uint32_t>(var.index) + (var.fromParameters ? 0 : parameters);
      if (var.fromParameters) ++parameters;
    }
    if (!var.name.empty() && var.name.front() == ':') {
      tree.skip(var);  // its components find no parent and are left out too
      return 0;
    }
    tree.add(var, var.fromParameters ? *frame.parameters : *frame.locals, position);
    return 0;
  };
  return qzplvtraverse(env, *bcx.cx, *frame.xc, frame.frame, callback, kQzbvlWindow);
}

}  // namespace

common::MsgCode qzbfrgetlist(common::Env& env, qzbcx& bcx, qzbfr& frame, int kind, std::vector<qzbvl*>& out) {
  out.clear();
  if (kind != kQzbfrLocals && kind != kQzbfrParameters) {
    env.errors().push(kQzbfrBadKind);
    return kQzbfrBadKind;
  }
  if (!frame.locals)
    if (common::MsgCode rc = readFrame(env, bcx, frame)) return rc;
  for (const auto& v : kind == kQzbfrLocals ? *frame.locals : *frame.parameters) out.push_back(v.get());
  return 0;
}

std::string qzbfrassigned(std::string_view assignment) {
  std::string_view name = assignment.substr(0, assignment.find(":="));
  while (!name.empty() && std::isspace(static_cast<unsigned char>(name.front()))) name.remove_prefix(1);
  while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.remove_suffix(1);
  return nls::toUpper(name);
}

namespace {

// The declared type of NAME or R.F among the variables, or nothing.
std::optional<std::string> declaredType(const std::vector<engine::vm::VarNode>& vars, std::string_view name) {
  const std::vector<engine::vm::VarNode>* level = &vars;
  const engine::vm::VarNode* found = nullptr;
  while (!name.empty()) {
    const std::size_t dot = name.find('.');
    const std::string part = nls::toUpper(name.substr(0, dot));
    found = nullptr;
    for (const auto& n : *level)
      if (nls::toUpper(n.name) == part) found = &n;
    if (!found) return std::nullopt;
    level = &found->children;
    name = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  }
  if (!found || found->type.empty()) return std::nullopt;
  return found->type;
}

}  // namespace

common::MsgCode qzbfrrefused(common::Env& env, int result, std::string_view text, std::string_view where,
                             const std::vector<engine::vm::VarNode>& vars) {
  env.errors().clear();
  const std::string name = qzbfrassigned(text);
  std::string_view value = text.substr(std::min(text.size(), text.find(":=") + 2));
  while (!value.empty() && (std::isspace(static_cast<unsigned char>(value.back())) || value.back() == ';'))
    value.remove_suffix(1);
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front()))) value.remove_prefix(1);
  const std::string shown(value);
  switch (result) {
    case engine::vm::kScalarReadOnly: env.errors().push(kQzbfrReadOnly, {name}); return kQzbfrReadOnly;
    case engine::vm::kScalarUnknown: env.errors().push(kQzbfrUnknown, {name, std::string(where)}); return kQzbfrUnknown;
    case engine::vm::kScalarBadText: env.errors().push(kQzbfrNotLiteral, {shown}); return kQzbfrNotLiteral;
    case engine::vm::kScalarNotScalar: env.errors().push(kQzbfrComposite, {name}); return kQzbfrComposite;
    case engine::vm::kScalarBadValue:
      if (auto type = declaredType(vars, name)) {
        env.errors().push(kQzbfrBadValueTyped, {shown, name, *type});
        return kQzbfrBadValueTyped;
      }
      env.errors().push(kQzbfrBadValue, {shown, name});
      return kQzbfrBadValue;
    default: return kQzbfrRefused;
  }
}

common::MsgCode qzbfrvalueset(common::Env& env, qzbcx& bcx, qzbfr& frame, std::int32_t index, std::string_view text) {
  if (!frame.xc || !frame.xc->run) {
    env.errors().clear();
    return kQzbfrNoFrame;
  }
  qzfcascalar scalar;
  scalar.run = frame.xc->run;
  scalar.depth = frame.frame.depth;
  const int rc = qzfca33pbvsetscalar(env, *bcx.cx, scalar, text);
  if (rc != 0) {
    std::vector<engine::vm::VarNode> vars;
    if (rc == engine::vm::kScalarBadValue)
      engine::vm::frameVariables(frame.xc->run->session(), *frame.xc->run, frame.frame.depth, vars, 0);
    return qzbfrrefused(env, rc, text, "frame #" + std::to_string(index), vars);
  }
  // The values read before the assignment are stale: the next request
  // reads the frame again (their handles find nothing from now on).
  frame.locals.reset();
  frame.parameters.reset();
  return 0;
}

}  // namespace qz

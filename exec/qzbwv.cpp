// Debugger watch values: a watched expression evaluated in a frame of the stopped program.
#include "exec/qzbwv.h"

#include <string>

#include "common/env.h"
#include "engine/debug.h"
#include "exec/qzbcx.h"
#include "exec/qzbpk.h"
#include "exec/qzbst.h"
#include "engine/run.h"
#include "exec/qzbvl.h"
#include "exec/qzpxc.h"
#include "foundation/qzfcadbg.h"
#include "foundation/qzhvs.h"
#include "foundation/qzpcx.h"
#include "nls/nls.h"

namespace qz {

namespace {

constexpr std::size_t kUpperRoom = 1024;

bool hostName(std::string_view e) { return !e.empty() && e.front() == ':'; }

// PKG.VAR naming a stored package read through the program's stub, at a
// stop in client code: the database's engine session holding that
// package's state (null: not instantiated there). The stub's own copy of
// the specification is never read, its values are not the package's.
bool storedPackage(common::Env& env, qzpcx& cx, const qzbfr& frame, std::string_view upper,
                   engine::vm::Session*& db) {
  const std::size_t dot = upper.find('.');
  if (upper.size() >= kUpperRoom || dot == std::string_view::npos || dot == 0) return false;
  // A stored frame reads the package in its own engine session.
  engine::vm::Session* own = qzhvsof(cx) ? qzhvsof(cx)->currentSession() : nullptr;
  if (frame.xc && frame.xc->engine && frame.xc->engine != own) return false;
  bool stored = false;
  db = qzbpkstoredstate(env, cx, upper.substr(0, dot), stored);
  return stored;
}

// Reads through the engine: 0 found, 3 not known there, else unreadable.
int readScalar(common::Env& env, qzpcx& cx, const qzfcascalar& s, std::string& text) {
  common::ErrorFrame quiet(env.errors());
  return qzfca34pbvgetscalar(env, cx, s, text);
}

}  // namespace

common::MsgCode qzbwvgetvalue(common::Env& env, qzbcx& bcx, qzbfr& frame, std::string_view expression,
                              std::unique_ptr<qzbvl>& out) {
  qzpcx& cx = *bcx.cx;
  std::string text;
  if (hostName(expression) && bcx.callbacks.readHost) {
    common::ErrorFrame quiet(env.errors());
    const bool found = bcx.callbacks.readHost(env, bcx, expression, text) == 0;
    out = qzbvlwatch(expression, found ? std::optional<std::string_view>(text) : std::nullopt);
    return 0;
  }
  if (!frame.xc || !frame.xc->run) {
    out = qzbvlwatch(expression, std::nullopt);
    env.errors().push(kQzbfrNoFrame);
    return kQzbfrNoFrame;
  }
  const std::string upper = nls::toUpper(expression);
  if (engine::vm::Session* db = nullptr; storedPackage(env, cx, frame, upper, db)) {
    const bool found = db && engine::vm::readScalar(*db, nullptr, 0, upper, text) == 0;
    out = qzbvlwatch(expression, found ? std::optional<std::string_view>(text) : std::nullopt);
    return 0;
  }
  qzfcascalar s;
  s.run = frame.xc->run;
  s.depth = frame.frame.depth;
  s.name = std::string(expression);
  int r = readScalar(env, cx, s, text);
  if (r == 3) {
    // PKG.VAR: split at the first dot, the package's variable.
    const std::size_t dot = upper.find('.');
    if (upper.size() < kUpperRoom && dot != std::string::npos && dot > 0) {
      qzfcascalar p;
      p.package = upper.substr(0, dot);
      p.name = upper.substr(dot + 1);
      r = readScalar(env, cx, p, text);
    }
  }
  out = qzbvlwatch(expression, r == 0 ? std::optional<std::string_view>(text) : std::nullopt);
  return 0;
}

common::MsgCode qzbwvsetvalue(common::Env& env, qzbcx& bcx, qzbfr& frame, std::int32_t index,
                              std::string_view expression, std::string_view assignment) {
  qzpcx& cx = *bcx.cx;
  if (hostName(expression) && bcx.callbacks.writeHost) {
    if (common::MsgCode rc = bcx.callbacks.writeHost(env, bcx, expression, assignment))
      return env.errors().last() ? env.errors().last() : rc;
    return 0;
  }
  if (!frame.xc || !frame.xc->run) {
    env.errors().push(kQzbfrNoFrame);
    return kQzbfrNoFrame;
  }
  const std::string upper = nls::toUpper(expression);
  const std::size_t dot = upper.find('.');
  const std::size_t cut = assignment.find('.');
  const std::string package = dot == std::string::npos ? std::string() : upper.substr(0, dot);
  // PKG.X := 5; assigns X := 5; inside PKG.
  const std::string_view inPackage = cut == std::string_view::npos ? assignment : assignment.substr(cut + 1);
  if (engine::vm::Session* db = nullptr; storedPackage(env, cx, frame, upper, db)) {
    int rc = engine::vm::kScalarUnknown;
    if (db && cut != std::string_view::npos) rc = engine::vm::assignScalar(*db, nullptr, package, 0, inPackage);
    if (rc == engine::vm::kScalarOk) return 0;
    if (!db) {
      env.errors().push(kQzbwvRefused);
      return kQzbwvRefused;
    }
    const common::MsgCode why = qzbfrrefused(env, rc, inPackage, "package " + package, {});
    if (why == kQzbfrRefused) env.errors().push(kQzbwvRefused);
    return why == kQzbfrRefused ? kQzbwvRefused : why;
  }
  qzfcascalar s;
  s.run = frame.xc->run;
  s.depth = frame.frame.depth;
  int framed = 0;
  {
    common::ErrorFrame quiet(env.errors());
    framed = qzfca33pbvsetscalar(env, cx, s, assignment);
  }
  if (framed == 0) return 0;
  const std::string where = "frame #" + std::to_string(index);
  // The frame's own refusal, or a name that is no package variable either.
  const bool packaged = framed == engine::vm::kScalarUnknown && upper.size() < kUpperRoom && dot != std::string::npos &&
                        dot > 0 && cut != std::string_view::npos;
  if (!packaged) {
    std::vector<engine::vm::VarNode> vars;
    if (framed == engine::vm::kScalarBadValue)
      engine::vm::frameVariables(frame.xc->run->session(), *frame.xc->run, frame.frame.depth, vars, 0);
    const common::MsgCode why = qzbfrrefused(env, framed, assignment, where, vars);
    if (why == kQzbfrRefused) env.errors().push(kQzbwvRefused);
    return why == kQzbfrRefused ? kQzbwvRefused : why;
  }
  qzfcascalar p;
  p.package = package;
  int packed = 0;
  {
    common::ErrorFrame quiet(env.errors());
    packed = qzfca33pbvsetscalar(env, cx, p, inPackage);
  }
  if (packed == 0) return 0;
  // The package's variables name the type a value does not fit; none: the
  // package has not been instantiated.
  std::vector<engine::vm::VarNode> vars;
  bool instantiated = false;
  {
    common::ErrorFrame quiet(env.errors());
    instantiated = qzfca32pbvpvals(env, cx, package, vars, 0) == 0;
  }
  common::MsgCode why = 0;
  if (!instantiated)
    why = qzbfrrefused(env, packed, assignment, where + ", and no package " + package + " is instantiated", {});
  else
    why = qzbfrrefused(env, packed, inPackage, "package " + package, vars);
  if (why == kQzbfrRefused) env.errors().push(kQzbwvRefused);
  return why == kQzbfrRefused ? kQzbwvRefused : why;
}

}  // namespace qz

// QNT_QZ_CTXDBG's native: the client procedures the package generates for server-context debugging are compiled.
#include "packages/qzdcd.h"

#include <cctype>
#include <string>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "packages/qzdpk.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"

namespace qz {

bool qzdcdidentifier(std::string_view name) {
  // 30 bytes pass and 31 do not. The cast matters: isalpha is undefined for a negative char.
  if (name.empty() || name.size() > 30 || !std::isalpha(static_cast<unsigned char>(name.front()))) return false;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    // isalnum follows the locale, so bytes from 0x80 up are turned down first; the first character
    // goes through this test too.
    if (c >= 0x80 || !(std::isalnum(c) || ch == '_' || ch == '$' || ch == '#')) return false;
  }
  return true;
}

common::MsgCode qzdcdgenerate(common::Env& env, qzpcx& cx, std::string_view name, std::string_view source) {
  const std::string given(name);
  if (!qzdcdidentifier(name)) {
    env.errors().push(kQzdcdBadName, {given});
    return kQzdcdBadName;
  }
  // Both checks come before the unit exists, so these exits have nothing to destroy; once there is
  // a unit, each failure must destroy it.
  if (!cx.currentNamespace) {
    env.errors().push(kQzdcdNoNamespace);
    return kQzdcdNoNamespace;
  }
  qzppu* unit = qzppucreatenamed(env, cx, source, given);
  if (!unit) return env.errors().last();
  if (qzppucompile(env, *unit) != kQzppuCompileOk) {
    qzppudestroy(env, unit);
    env.errors().push(kQzdcdNotCompiled, {given});
    return kQzdcdNotCompiled;
  }
  // The name the source gives must be the one asked for: a text that
  // declares something else is not kept.
  std::string upper = given;
  // Only the comparison uses this copy: with greet asked for, the unit must report GREET. A unit
  // without a name gives the empty text, which never matches.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (!(unit->kind & kQzppuProcedures) || qzppugname(env, cx, *unit).value_or("") != upper) {
    qzppudestroy(env, unit);
    env.errors().push(kQzdcdWrongUnit, {given});
    return kQzdcdWrongUnit;
  }
  return 0;
}

engine::native::NativeTable qzdcdicds(qzpcx& cx) {
  // The row captures a pointer to cx, not a copy, so the table must not be called after cx is
  // gone.
  qzpcx* p = &cx;
  return {[p](engine::native::NativeCall& c) {
    std::string name, source;
    if (!c.getText(0, name) || !c.getText(1, source) || qzdcdgenerate(*p->env, *p, name, source))
      c.raise(kQzdpkToolError);
  }};
}

}  // namespace qz

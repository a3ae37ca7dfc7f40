// How the compiler reaches the session's units while it compiles one.
#include "units/qzpsdfind.h"

#include <array>

#include "common/env.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "foundation/qzpcx.h"
#include "packages/builtin/bltcatalog.h"
#include "units/qzpbr.h"
#include "units/qzpbv.h"
#include "units/qzpcbbind.h"
#include "units/qzpns.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"
#include "units/qzpspeval.h"
#include "units/qzpss.h"
#include "units/qzplustub.h"
#include "nls/nls.h"
#include "engine/kernel_error.h"

namespace qz {

namespace {
// The engine's error for a unit the compiler needs that cannot be used.
constexpr int kUnitUnusable = 6540;
// Whether the unit being compiled is a package body of that name.
bool compilingBodyOf(common::Env& env, qzpcx& cx, std::string_view name) {
  qzppu* body = cx.unitBeingCompiled;
  if (!body || body->kind != kQzppuPackageBody) return false;
  common::ErrorFrame quiet(env.errors());
  const std::optional<std::string> own = qzppugname(env, cx, *body);
  return own && nls::toUpper(*own) == nls::toUpper(qzppupkgn(name));
}

// The stand-in of a stored package body (the debugger's, read from the
// database) is compiled against the stand-in of its own stored
// specification, which declares the package's variables: the call stub of
// that name carries its subprograms only. Null for any other name or unit.
qzppu* ownStoredSpec(common::Env& env, qzpcx& cx, std::string_view owner, std::string_view name) {
  const qzppu* body = cx.unitBeingCompiled;
  if (!body || body->kind != kQzppuPackageBody || !body->remote || body->remote->call) return nullptr;
  const qzppuremote& r = *body->remote;
  if (nls::toUpper(qzppupkgn(name)) != nls::toUpper(r.name) ||
      (!owner.empty() && nls::toUpper(owner) != nls::toUpper(r.owner)))
    return nullptr;
  common::ErrorFrame quiet(env.errors());
  return qzppuownerpufind(env, cx, r.owner, r.name, kQzppuPackageSpec);
}
}  // namespace

qzppu* qzpsdfindpu(common::Env& env, qzpcx& cx, std::string_view name, std::uint32_t kind) {
  if ((cx.mode & kQzpcxTornDown) || !cx.currentNamespace) return nullptr;
  std::string plain(qzppupkgn(name).substr(0, 251));
  qzpnsr* record = qzpnsrfind(env, cx, *cx.currentNamespace, plain, kind);
  return record ? qzpnsrgetpu(env, cx, *record) : nullptr;
}

std::string qzpsdresolve(common::Env& env, qzpcx& cx, std::string_view name, std::uint32_t kind) {
  if (!cx.currentNamespace) return std::string(name);
  std::string plain(qzppupkgn(name).substr(0, 251));
  qzpnsr* record = qzpnsrfind(env, cx, *cx.currentNamespace, plain, kind);
  return record ? record->engineName : std::string(name);
}

void qzpsdunits::note(qzppu& unit, common::MsgCode string) {
  common::ErrorFrame frame(env_.errors());
  std::string format, text;
  if (qzpstfind(env_, cx_, 0, string, format)) return;
  std::string word(qzpputname(env_, cx_, unit.kind));
  std::string name = qzppugname(env_, cx_, unit).value_or("");
  std::array<std::string_view, 2> args{word, name};
  if (qzxstprintf(env_, text, 120, format, args, {})) return;
  qzppucmsg(env_, unit, 0, 0, 0, 0, text);
}

bool qzpsdbuiltin(common::Env& env, qzpcx& cx, qzppu& unit) {
  if (unit.checked) return true;
  if (!unit.is(kQzppuBuiltin)) return false;
  const std::optional<std::string> name = qzppugname(env, cx, unit);
  if (!name) return false;
  const bool body = unit.kind == kQzppuPackageBody;
  std::string error;
  auto checked = builtin::builtinUnit(*name, body ? builtin::ImagePart::Body : builtin::ImagePart::Spec, error);
  if (!checked) {
    env.errors().push(kQzpsdNoImage, {*name, error});
    return false;
  }
  unit.checked = checked;
  unit.setFlag(kQzppuCompiled, true);
  unit.dependsOn.clear();
  std::vector<std::string> uses;
  if (body) uses.push_back(*name);
  for (const auto& u : checked->used)
    if (u && u->name != "STANDARD") uses.push_back(u->name);
  for (const std::string& n : uses) {
    qzppu* d = qzpsdfindpu(env, cx, n, 0x200);
    if (!d || d == &unit || !qzpsdbuiltin(env, cx, *d)) continue;
    unit.dependsOn.append(d);
  }
  return true;
}

std::shared_ptr<const engine::CheckedUnit> qzpsdunits::findUnit(std::string_view owner,
                                                                std::string_view name) {
  // A name the session's namespaces do not hold (or one of a database
  // owner) may be a stored procedure, function or package: its stub stands
  // for it.
  qzppu* unit = ownStoredSpec(env_, cx_, owner, name);
  if (!unit && owner.empty()) unit = qzpsdfindpu(env_, cx_, name, 0x200);
  if (!unit) {
    unit = qzpssfind(env_, cx_, owner, name);
    if (!unit) return nullptr;
    // A body compiled against a call stub's specification would take the
    // stub's subprograms over as its own, and every call through the stub
    // would then find no code: a package body never binds to one.
    if (compilingBodyOf(env_, cx_, name)) return nullptr;
  }
  if (unit->kind == kQzppuPackageBody || unit->kind == kQzppuTypeBody) return nullptr;
  if (!unit->checked && unit->is(kQzppuBuiltin)) {
    if (!qzpsdbuiltin(env_, cx_, *unit)) return nullptr;
  }
  if (!unit->checked) {
    // A unit under compilation further up cannot be used yet.
    if (qzppuzero(unit)->is(kQzppuCompiling)) return nullptr;
    // One that cannot be compiled says so among its own messages, which are
    // shown; the compile that needed it ends there rather than reporting a
    // name it does not know.
    const bool noSource = !unit->source && !unit->leading && !unit->trailing;
    if (noSource || qzppucompile(env_, *unit) != kQzppuCompileOk || !unit->checked) {
      note(*unit, noSource ? kQzpsdNoSource : kQzpsdNotCompiled);
      // Outside a compile (a description, say) the note is all.
      if (!cx_.unitBeingCompiled) return nullptr;
      qzppuprintmsgs(env_, *unit);
      const std::string kind(qzpputname(env_, cx_, unit->kind));
      engine::raiseKernelError(kUnitUnusable, kind + " " + qzppugname(env_, cx_, *unit).value_or(std::string(name)) +
                                                  " cannot be used: it did not compile");
    }
  }
  bool seen = false;
  for (qzppu* u : used_) seen = seen || u == unit;
  if (!seen) used_.push_back(unit);
  return unit->checked;
}

bool qzpsdhosts::find(std::string_view name, engine::TypeKind& kind) {
  std::uint32_t number = 0;
  if (qzpcbref(env_, cx_, name, number) != 0) return false;
  if (qzppu* unit = cx_.unitBeingCompiled; unit && !qzpbrfind(env_, unit->bindRefs, number)) {
    if (auto ref = qzpbrcreate(env_, {kQzpbrNumber | kQzpbrMode, number, 3}))
      unit->bindRefs.push_back(std::move(ref));
  }
  // A variable the vector tells nothing more of is taken as characters.
  qzpcbinfo info;
  qzpcbbindinfo(env_, cx_, number, info);
  switch (info.datatype) {
    case kQzpbvNumber: kind = engine::TypeKind::Number; break;
    case kQzpbvDate: kind = engine::TypeKind::Date; break;
    case kQzpbvRaw: kind = engine::TypeKind::Raw; break;
    default: kind = engine::TypeKind::Varchar; break;
  }
  return true;
}

common::MsgCode qzpsdcmsg(common::Env& env, qzpcx& cx, const engine::Diagnostic& m) {
  qzppu* unit = cx.unitBeingCompiled;
  if (m.number == 907) {
    std::string name = unit ? qzppugname(env, cx, *unit).value_or("") : std::string();
    std::string kind = unit ? std::string(qzpputname(env, cx, unit->kind)) : std::string();
    std::string what;
    {
      common::ErrorFrame frame(env.errors());
      if (qzpstfind(env, cx, 0, kQzpsdCompileWord, what)) what.clear();
    }
    env.errors().push(kQzpsdLoading, {what, kind, name});
  }
  if (!unit) return 0;
  // A stored package's variable named through its stub: why it is not there.
  constexpr int kNoComponent = 303;
  if (m.number == kNoComponent) {
    if (std::optional<std::string> whole = qzppugsource(env, *unit))
      if (std::string note = qzpssmembernote(cx, *whole, m.offset); !note.empty())
        return qzppucmsg(env, *unit, static_cast<std::uint32_t>(m.number), m.second, m.line, m.column, note);
  }
  return qzppucmsg(env, *unit, static_cast<std::uint32_t>(m.number), m.second, m.line, m.column,
                   m.text);
}

}  // namespace qz

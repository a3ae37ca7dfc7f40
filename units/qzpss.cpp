// Stubs of stored subprograms in the session: made from the stored
// specification, kept in a namespace of the owner's, dropped when the
// specification changes.
#include "units/qzpss.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/env.h"
#include "db/ddl_event.h"
#include "db/session.h"
#include "engine/db_stubs.h"
#include "engine/kernel_error.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "nls/nls.h"
#include "packages/sqzod.h"
#include "units/qzpnd.h"
#include "units/qzplustub.h"
#include "units/qzpns.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"
#include "units/qzppuint.h"
#include "units/qzpspeval.h"

namespace qz {

namespace {

// The engine's error for a unit the compiler needs that cannot be used.
constexpr int kUnitUnusable = 6540;

// Stubs live apart from the owner's source stubs (which hold the stored
// text for the debugger), under this child of the owner's namespace.
constexpr std::string_view kStubSpace = "STPROC";

qzpns* stubSpace(common::Env& env, qzpcx& cx, std::string_view owner) {
  qzpns* ownerNs = qzpluownerns(env, cx, owner);
  if (!ownerNs) return nullptr;
  if (qzpns* ns = qzpnschild(*ownerNs, kStubSpace)) return ns;
  const std::string text(kStubSpace);
  qzpnsattrs a;
  a.mask = kQzpnsName | kQzpnsParent;
  a.name = text.c_str();
  a.nameLength = text.size();
  a.parent = ownerNs;
  return qzpnscreate(env, cx, a);
}

// The stubs the session holds of owner.name (specification first).
std::vector<qzppu*> held(qzpcx& cx, std::string_view owner, std::string_view name) {
  std::vector<qzppu*> out;
  unitint::forEachUnit(cx, [&](qzppu& u) {
    if (!u.parent && qzpsscall(u) && u.remote->owner == owner && u.remote->name == name) out.push_back(&u);
  });
  std::stable_partition(out.begin(), out.end(), [](const qzppu* u) { return u->kind != kQzppuPackageBody; });
  return out;
}

std::vector<qzppu*> heldAll(qzpcx& cx) {
  std::vector<qzppu*> out;
  unitint::forEachUnit(cx, [&](qzppu& u) {
    if (!u.parent && qzpsscall(u)) out.push_back(&u);
  });
  return out;
}

// A message from the resource file, formatted, through the interpreter.
void say(common::Env& env, qzpcx& cx, common::MsgCode code, std::span<const std::string_view> args) {
  common::ErrorFrame frame(env.errors());
  std::string format, text;
  if (qzpstfind(env, cx, 0, code, format) || qzxstprintf(env, text, 1024, format, args, {})) return;
  if (cx.interpreter) cx.interpreter->message(env, text + "\n");
}

// Inside a compile, the compile ends there; outside one there is no unit.
void unusable(qzpcx& cx, std::string_view owner, std::string_view name) {
  if (!cx.unitBeingCompiled) return;
  engine::raiseKernelError(kUnitUnusable,
                           "the stored unit " + std::string(owner) + "." + std::string(name) + " cannot be used here");
}

qzppu* makeUnit(common::Env& env, qzpcx& cx, qzpns& ns, const engine::dblink::StoredStub& stub,
                const std::string& text, std::uint32_t kind) {
  qzppuremote remote{stub.name, stub.owner, std::string(), true, stub.made};
  qzppuattrs a;
  a.words(pa::kSource | pa::kSourceLength | pa::kKind, pb::kNamespace | pb::kStoredStub | pb::kReadOnly,
          pc::kRemote);
  a.source.text = text.c_str();
  a.source.length = text.size();
  a.kind = kind;
  a.ns = &ns;
  a.storedStub = 1;
  a.readOnly = 1;
  a.remote = &remote;
  return qzppucreate(env, cx, a);
}

void drop(common::Env& env, qzpcx& cx, const std::vector<qzppu*>& stubs) {
  common::ErrorFrame quiet(env.errors());
  for (qzppu* s : stubs) {
    for (qzppu* d : unitint::dependantsOf(cx, *s)) qzppuinvalidate(env, *d, true, true);
  }
  // Bodies go before their specifications.
  for (auto it = stubs.rbegin(); it != stubs.rend(); ++it) qzppudestroy(env, *it);
}

// Compiles a made stub (with its body, when it has one); false after its
// messages were printed and it was dropped.
bool compileStub(common::Env& env, qzpcx& cx, qzppu& spec, qzppu* body) {
  const int specResult = qzppucompile(env, spec);
  const int bodyResult = body && specResult == kQzppuCompileOk ? qzppucompile(env, *body) : kQzppuCompileOk;
  if (specResult == kQzppuCompileOk && bodyResult == kQzppuCompileOk && spec.checked) return true;
  qzppuprintmsgs(env, spec);
  if (body) qzppuprintmsgs(env, *body);
  std::vector<qzppu*> made{&spec};
  if (body) made.push_back(body);
  const std::string owner = spec.remote->owner, name = spec.remote->name;
  drop(env, cx, made);
  unusable(cx, owner, name);
  return false;
}

// On a connection through the non-native adapter, the adapter supplies the
// stub's source; the database's own dictionary is not asked.
qzppu* adapterStub(common::Env& env, qzpcx& cx, db::Session& database, std::string_view name) {
  const std::string wanted = nls::toUpper(name);
  std::optional<std::string> source = sqzodpufind(true, cx.currentHost, wanted);
  if (!source) return nullptr;
  engine::dblink::StoredStub stub;
  stub.owner = database.user();
  stub.name = wanted;
  stub.made = *source;
  qzpns* ns = stubSpace(env, cx, stub.owner);
  if (!ns) return nullptr;
  // The unit takes the name asked for, whatever its text calls itself.
  qzppuremote remote{stub.name, stub.owner, std::string(), true, stub.made};
  qzppuattrs a;
  a.words(pa::kSource | pa::kSourceLength,
          pb::kNamespace | pb::kStoredStub | pb::kReadOnly | pb::kExplicitName | pb::kExplicitNameLength,
          pc::kRemote);
  a.source.text = source->c_str();
  a.source.length = source->size();
  a.ns = ns;
  a.storedStub = 1;
  a.readOnly = 1;
  a.explicitName.text = wanted.c_str();
  a.explicitName.length = wanted.size();
  a.remote = &remote;
  qzppu* unit = qzppucreate(env, cx, a);
  if (!unit || !compileStub(env, cx, *unit, nullptr)) return nullptr;
  return unit;
}

}  // namespace

bool qzpsscall(const qzppu& unit) { return unit.remote && unit.remote->call; }

qzppu* qzpssbody(common::Env&, qzpcx& cx, qzppu& spec) {
  if (!qzpsscall(spec) || spec.kind != kQzppuPackageSpec) return nullptr;
  for (qzppu* u : held(cx, spec.remote->owner, spec.remote->name))
    if (u->kind == kQzppuPackageBody) return u;
  return nullptr;
}

qzppu* qzpssfind(common::Env& env, qzpcx& cx, std::string_view owner, std::string_view name) {
  db::Session* database = qzpnddatabase(env, cx);
  if (!database) return nullptr;
  std::string error;
  engine::dblink::StoredStub stub;
  qzpnddescriber describer(*database);
  const std::string own = owner.empty() ? database->user() : std::string(owner);
  // One made before on this connection stands while its stored text does.
  for (const std::string& o : {own, nls::toUpper(own)}) {
    for (const std::string& n : {std::string(name), nls::toUpper(name)}) {
      std::vector<qzppu*> have = held(cx, o, n);
      if (have.empty()) continue;
      if (have.front()->checked) return have.front();
      drop(env, cx, have);
    }
  }
  if (owner.empty() && (database->nonNative() || cx.nonNative)) return adapterStub(env, cx, *database, name);
  switch (engine::dblink::makeStoredStub(*database, &describer, owner, name, stub, error)) {
    case engine::dblink::StubResult::NotFound: return nullptr;
    case engine::dblink::StubResult::Made: break;
    case engine::dblink::StubResult::CannotPass: {
      const std::string full = stub.owner + "." + stub.name;
      std::array<std::string_view, 2> args{full, error};
      say(env, cx, kQzpssCannotCall, args);
      unusable(cx, stub.owner, stub.name);
      return nullptr;
    }
    case engine::dblink::StubResult::Failed: {
      const std::string full = stub.owner.empty() ? std::string(name) : stub.owner + "." + stub.name;
      std::array<std::string_view, 2> args{full, error};
      say(env, cx, kQzpssStubFailed, args);
      unusable(cx, stub.owner, stub.name);
      return nullptr;
    }
  }
  // Reached through a synonym, the unit may be held already under the name
  // the synonym leads to: that stub serves every name leading there.
  if (std::vector<qzppu*> have = held(cx, stub.owner, stub.name); !have.empty()) {
    if (have.front()->checked) return have.front();
    drop(env, cx, have);
  }
  if (stub.status != "VALID") {
    // The stored unit's own errors say why it cannot be called.
    const std::string full = stub.owner + "." + stub.name;
    const std::string type = nls::toLower(stub.type);
    std::array<std::string_view, 2> args{type, full};
    say(env, cx, kQzpssInvalid, args);
    for (const std::string& e : engine::dblink::storedErrors(*database, stub.owner, stub.name, stub.type))
      if (cx.interpreter) cx.interpreter->message(env, "  " + e + "\n");
    unusable(cx, stub.owner, stub.name);
    return nullptr;
  }
  for (const std::string& why : stub.leftOut) {
    const std::string full = stub.owner + "." + stub.name;
    std::array<std::string_view, 2> args{full, why};
    say(env, cx, kQzpssLeftOut, args);
  }
  qzpns* ns = stubSpace(env, cx, stub.owner);
  if (!ns) return nullptr;
  const bool package = stub.type == "PACKAGE";
  const std::uint32_t kind = package ? kQzppuPackageSpec
                             : stub.type == "FUNCTION" ? kQzppuFunctionBody
                                                       : kQzppuProcedureBody;
  qzppu* spec = makeUnit(env, cx, *ns, stub, stub.spec, kind);
  if (!spec) return nullptr;
  qzppu* body = package ? makeUnit(env, cx, *ns, stub, stub.body, kQzppuPackageBody) : nullptr;
  if (package && !body) {
    drop(env, cx, {spec});
    return nullptr;
  }
  return compileStub(env, cx, *spec, body) ? spec : nullptr;
}

void qzpssddl(common::Env& env, qzpcx& cx, db::Session& database, const db::DdlEvent& e) {
  if (e.kind != "PACKAGE" && e.kind != "PROCEDURE" && e.kind != "FUNCTION") return;
  std::vector<qzppu*> stubs = held(cx, e.owner, e.name);
  if (stubs.empty()) return;
  // A change of the stored body alone leaves the stub as it was: only a
  // stub that would come out differently (or none at all) goes.
  bool same = false;
  if (e.operation != db::DdlOperation::Drop) {
    std::string error;
    engine::dblink::StoredStub now;
    qzpnddescriber describer(database);
    if (engine::dblink::makeStoredStub(database, &describer, e.owner, e.name, now, error) ==
            engine::dblink::StubResult::Made &&
        now.status == "VALID") {
      const qzppu* spec = stubs.front();
      const qzppu* body = stubs.size() > 1 ? stubs[1] : nullptr;
      same = spec->source && *spec->source == now.spec &&
             (now.body.empty() ? !body : body && body->source && *body->source == now.body);
    }
  }
  if (!same) drop(env, cx, stubs);
}

std::string qzpssmembernote(qzpcx& cx, std::string_view text, std::uint32_t offset) {
  const std::string package = engine::dblink::qualifierBefore(text, offset);
  if (package.empty()) return {};
  for (qzppu* u : heldAll(cx))
    if (u->kind == kQzppuPackageSpec && u->remote->name == package)
      if (std::string note = engine::dblink::stubMemberNote(text, offset, package, u->remote->made); !note.empty())
        return note;
  return {};
}

void qzpssdropall(common::Env& env, qzpcx& cx) { drop(env, cx, heldAll(cx)); }

}  // namespace qz

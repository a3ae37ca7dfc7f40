// Source stubs: the program unit that stands, in the session, for a stored program unit of the database.
#include "units/qzplustub.h"

#include <array>
#include <string>
#include <vector>

#include "common/env.h"
#include "db/statement.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "units/qzpns.h"
#include "units/qzppu.h"
#include "units/qzppuint.h"

namespace qz {

namespace {

// A stored type of ALL_SOURCE and the unit kind it gives.
struct StoredType {
  std::string_view type;
  std::uint32_t kind;
  std::uint32_t matches;  // the kinds a caller may ask it by
};
// Bodies first: a stop lies in code, and a package's code is its body.
constexpr std::array<StoredType, 6> kTypes{{
    {"PACKAGE BODY", kQzppuPackageBody, kQzppuPackageBody},
    {"TYPE BODY", kQzppuTypeBody, kQzppuTypeBody},
    {"PROCEDURE", kQzppuProcedureBody, kQzppuProcedures},
    {"FUNCTION", kQzppuFunctionBody, kQzppuFunctions},
    {"PACKAGE", kQzppuPackageSpec, kQzppuPackageSpec},
    {"TYPE", kQzppuTypeSpec, kQzppuTypeSpec},
}};
constexpr std::size_t kBodyTypes = 4;  // what a kind of 0 tries

// The stored source of owner.name of that type, line after line; false
// when the database could not be asked (its error pushed).
bool readSource(common::Env& env, db::Session& database, std::string_view owner,
                std::string_view name, std::string_view type, std::string& text, bool& found) {
  found = false;
  text.clear();
  db::Statement st;
  db::Status rc = st.prepare(
      database, "SELECT TEXT FROM ALL_SOURCE WHERE OWNER = :1 AND NAME = :2 AND TYPE = :3 ORDER BY LINE");
  if (rc) rc = st.bind(1, std::string(owner));
  if (rc) rc = st.bind(2, std::string(name));
  if (rc) rc = st.bind(3, std::string(type));
  if (rc) rc = st.execute();
  while (rc && (rc = st.fetch())) {
    found = true;
    text += db::toText(st.value(1));
  }
  if (rc.number == db::err::kNoDataFound) return true;
  qzpocerrpush(env, nullptr, rc);
  return false;
}

}  // namespace

bool qzplustoredtrigger(common::Env&, db::Session& database, std::string_view owner, std::string_view name) {
  db::Statement st;
  db::Status rc =
      st.prepare(database, "SELECT 1 FROM ALL_TRIGGERS WHERE OWNER = :1 AND TRIGGER_NAME = :2");
  if (rc) rc = st.bind(1, std::string(owner));
  if (rc) rc = st.bind(2, std::string(name));
  if (rc) rc = st.execute();
  return rc && st.fetch();
}

qzppu* qzppuownerpufind(common::Env&, qzpcx& cx, std::string_view owner, std::string_view name,
                        std::uint32_t kinds) {
  const std::uint32_t wanted = kinds ? kinds : kQzppuAnyKind;
  qzppu* found = nullptr;
  unitint::forEachUnit(cx, [&](qzppu& u) {
    // A stub passing calls on holds no stored source.
    if (found || u.parent || !u.remote || u.remote->call || !(u.kind & wanted)) return;
    if (u.remote->owner == owner && u.remote->name == name) found = &u;
  });
  return found;
}

qzpns* qzpluownerns(common::Env& env, qzpcx& cx, std::string_view owner) {
  if (!cx.ownersNamespace) {
    env.errors().push(kQzpcxNoList);
    return nullptr;
  }
  if (qzpns* ns = qzpnschild(*cx.ownersNamespace, owner)) return ns;
  const std::string text(owner);
  qzpnsattrs a;
  a.mask = kQzpnsName | kQzpnsParent;
  a.name = text.c_str();
  a.nameLength = text.size();
  a.parent = cx.ownersNamespace;
  return qzpnscreate(env, cx, a);
}

qzppu* qzplucreatesourcestub(common::Env& env, qzpcx& cx, db::Session& database,
                             std::string_view owner, std::string_view name, std::uint32_t kind) {
  if (qzppu* held = qzppuownerpufind(env, cx, owner, name, kind ? kind : kQzppuAnyKind))
    return held;
  std::string text;
  const StoredType* type = nullptr;
  for (std::size_t i = 0; i < kTypes.size() && !type; ++i) {
    const StoredType& t = kTypes[i];
    if (kind ? !(kind & t.matches) : i >= kBodyTypes) continue;
    bool found = false;
    if (!readSource(env, database, owner, name, t.type, text, found)) return nullptr;
    if (found) type = &t;
  }
  if (!type) {
    env.errors().push(kQzpluNoStoredUnit, {std::string(name), std::string(owner)});
    return nullptr;
  }
  // A body is compiled against its own specification: the stand-in of the
  // stored one, which declares the package's variables, found in the same
  // namespace before the call stub (which carries the subprograms only).
  if (type->kind == kQzppuPackageBody && !qzplucreatesourcestub(env, cx, database, owner, name, kQzppuPackageSpec))
    return nullptr;
  qzpns* ns = qzpluownerns(env, cx, owner);
  if (!ns) return nullptr;
  const qzppuremote remote{std::string(name), std::string(owner), std::string()};
  qzppuattrs a;
  a.words(pa::kSource | pa::kSourceLength | pa::kKind, pb::kNamespace | pb::kStoredStub,
          pc::kRemote);
  a.source.text = text.c_str();
  a.source.length = text.size();
  a.kind = type->kind;
  a.ns = ns;
  a.storedStub = 1;
  a.remote = &remote;
  return qzppucreate(env, cx, a);
}

}  // namespace qz

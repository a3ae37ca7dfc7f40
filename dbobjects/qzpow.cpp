// Owners (schemas) of the database node and the lists the model keeps of each: stored units, object types.
#include "dbobjects/qzpow.h"

#include "common/env.h"
#include "db/session.h"
#include "db/statement.h"
#include "dbobjects/qzpdb.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"

namespace qz {

namespace {

// The dictionary's object types of a kind mask (package, procedure, ...).
std::vector<std::string_view> objectTypes(std::uint32_t mask) {
  std::vector<std::string_view> out;
  if (mask & 0x4) out.push_back("PACKAGE");
  if (mask & 0x8) out.push_back("PACKAGE BODY");
  // The bits 0x10 and 0x20 share one dictionary type. A mask with both adds FUNCTION once, so it
  // isn't queried twice; 0xC0 does the same for PROCEDURE.
  if (mask & 0x30) out.push_back("FUNCTION");
  if (mask & 0xC0) out.push_back("PROCEDURE");
  if (mask & 0x400) out.push_back("TYPE");
  if (mask & 0x800) out.push_back("TYPE BODY");
  if (mask & 0x1000) out.push_back("JAVA CLASS");
  if (mask & 0x2000) out.push_back("JAVA SOURCE");
  return out;
}

// Runs a counting query with text binds: its first value is above zero.
std::optional<bool> anyRow(common::Env& env, qzpcx& cx, std::string_view sql,
                           std::initializer_list<std::string_view> binds) {
  // Must come before the service pointer is used below. The empty answer means "not known", which
  // callers have to keep apart from false.
  if (!qzpocisconnected(env, cx, 0)) {
    env.errors().push(kQzpocNoService);
    return std::nullopt;
  }
  db::Statement st;
  db::Status s = st.prepare(*cx.connection->main.service, sql);
  int pos = 1;
  // Binds count from 1. After a failed step the later ones are skipped, so the single check below
  // reports the first failure.
  for (std::string_view b : binds)
    if (s.ok()) s = st.bind(pos++, db::Value(std::string(b)));
  if (s.ok()) s = st.execute();
  if (s.ok()) s = st.fetch();
  if (!s.ok()) {
    qzpocerrpush(env, cx.connection->errHandle, s);
    return std::nullopt;
  }
  // COUNT(*) gives one row even when nothing matches, so there is a value to compare: "0" is no,
  // "3" is yes.
  return db::toText(st.value(1)) != "0";
}

}  // namespace

qzpow* qzpowifind(qzpdb& db, std::string_view owner) {
  for (auto& o : db.owners)
    if (o->name == owner) return o.get();
  return nullptr;
}

// The mask is needed because a package (0x4) and its body (0x8) share a name; the first match in
// list order wins. The pointer aims into the vector and may dangle once the list changes.
qzpso* qzpsoifind(qzpow& owner, std::string_view name, std::uint32_t mask) {
  for (qzpso& u : owner.units)
    if (u.name == name && (u.kind & mask)) return &u;
  return nullptr;
}

qzpso* qzptyifind(qzpow& owner, std::string_view name) {
  for (qzpso& t : owner.types)
    if (t.name == name) return &t;
  return nullptr;
}

qzptm* qzptmfind(std::vector<qzptm>& methods, std::string_view name, std::int32_t number) {
  // Overloaded methods share a name, so the number has to match too.
  for (qzptm& m : methods)
    if (m.name == name && m.number == number) return &m;
  return nullptr;
}

qzptp* qzptpfind(qzptm& method, std::string_view name) {
  for (qzptp& p : method.parameters)
    if (p.name == name) return &p;
  return nullptr;
}

void qzptatginvalidate(qzpta& table) {
  table.synced &= ~kQzptaTriggers;
  // Each trigger is reset as well, because a list re-read resets a trigger only when its timing,
  // events or state differ.
  for (qzptr& t : table.triggers) qzptrinvalidate(t);
}

void qzpdbinvalidate(qzpdb& db) { db.ownersStale = true; }

std::optional<bool> qzpowexists(common::Env& env, qzpcx& cx, std::string_view owner) {
  return anyRow(env, cx, "SELECT COUNT(*) FROM ALL_USERS WHERE USERNAME = :1", {owner});
}

std::optional<bool> qzpsoexists(common::Env& env, qzpcx& cx, std::string_view owner,
                                std::string_view name, std::uint32_t mask) {
  // One query per type, ending at the first hit or failure: mask 0xC asks for PACKAGE, and for
  // PACKAGE BODY only when the first count was 0. A mask with none of the known bits runs no query
  // and gives false.
  for (std::string_view type : objectTypes(mask)) {
    auto found = anyRow(env, cx,
                        "SELECT COUNT(*) FROM ALL_OBJECTS WHERE OWNER = :1 AND OBJECT_NAME = :2 "
                        "AND OBJECT_TYPE = :3",
                        {owner, name, type});
    if (!found || *found) return found;
  }
  return false;
}

}  // namespace qz

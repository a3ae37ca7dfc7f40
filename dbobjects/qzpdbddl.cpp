// The database node follows the DDL its connection commits: each published object.
#include "dbobjects/qzpdbddl.h"

#include "dbobjects/qzddekind.h"
#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpow.h"
#include "dbobjects/qzpowsync.h"
#include "foundation/qzpcx.h"

namespace qz {

namespace {

using db::DdlOperation;

constexpr std::uint32_t kPackageSpec = 0x4, kPackageBody = 0x8, kTypeSpec = 0x400, kTypeBody = 0x800,
                        kTypes = kTypeSpec | kTypeBody, kJava = 0x3000;

// The table or view holding a trigger of that owner and name.
qzpta* triggerTable(qzpow& ow, const db::DdlEvent& e) {
  for (auto* list : {&ow.tables, &ow.views})
    for (qzpta& t : *list)
      for (const qzptr& tr : t.triggers)
        if (tr.owner == e.owner && tr.name == e.name) return &t;
  return nullptr;
}

// A type's record follows its unit: read again when next shown, its
// watchers told when the node has a session to tell them through.
void typeInvalidate(qzpow& ow, qzpso& type) {
  common::Env* env = ow.db && ow.db->session ? ow.db->session->env : nullptr;
  if (env) (void)qzptyinvalidate(*env, type);
  else qzpsoinvalidate(type);
}

void trigger(qzpdb& db, qzpow& ow, const db::DdlEvent& e) {
  // The trigger may sit on another owner's table.
  for (auto& o : db.owners)
    if (qzpta* t = triggerTable(*o, e)) {
      // The list is read again; of its triggers only this one changed.
      t->synced &= ~kQzptaTriggers;
      for (qzptr& tr : t->triggers)
        if (tr.owner == e.owner && tr.name == e.name) qzptrinvalidate(tr);
      return;
    }
  qzpowinvalidate(ow, kQzpowTables | kQzpowViews);
}

void table(qzpow& ow, const db::DdlEvent& e, bool view) {
  const std::uint32_t list = view ? kQzpowViews : kQzpowTables;
  if (e.operation == DdlOperation::Alter)
    if (qzpta* t = qzptafind(ow, e.name, view)) {
      t->synced = 0;
      return;
    }
  qzpowinvalidate(ow, list);
}

void unit(qzpow& ow, const db::DdlEvent& e, std::uint32_t kind) {
  const bool type = (kind & kTypes) != 0;
  const bool java = (kind & kJava) != 0;
  std::uint32_t lists = 0;
  if (type) lists |= kQzpowTypes;
  if (java) lists |= kQzpowJavaUnits | kQzpowJavaPackages;
  qzpso* u = qzpsoifind(ow, e.name, kind);
  // A dropped object may come back under its name before the list is read
  // again: what was read of the old one is read anew.
  if (u) qzpsoinvalidate(*u);
  if (kind == kTypeSpec)
    if (qzpso* t = qzptyifind(ow, e.name)) typeInvalidate(ow, *t);
  if (!u || e.operation == DdlOperation::Drop) {
    qzpowinvalidate(ow, kQzpowUnits | lists);
    return;
  }
  if (kind == kPackageSpec)
    if (qzpso* b = qzpsoifind(ow, e.name, kPackageBody)) qzpsoinvalidate(*b);
  if (kind == kTypeSpec)
    if (qzpso* b = qzpsoifind(ow, e.name, kTypeBody)) qzpsoinvalidate(*b);
  // A Java source's classes change with it.
  if (java) lists &= ~kQzpowJavaUnits;
  qzpowinvalidate(ow, lists);
}

}  // namespace

void qzpdbddl(qzpdb& db, const db::DdlEvent& e) {
  if (e.kind == "USER" || e.kind == "PRIVILEGE") {
    qzpdbinvalidate(db);
    return;
  }
  const bool isTable = e.kind == "TABLE", isView = e.kind == "VIEW", isTrigger = e.kind == "TRIGGER";
  const std::uint32_t kind = qzddetypecode(e.kind);
  // Sequences, synonyms and indexes are not in the model.
  if (!isTable && !isView && !isTrigger && kind == 1) return;
  qzpow* ow = qzpowifind(db, e.owner);
  if (!ow) {
    qzpdbinvalidate(db);
    return;
  }
  if (isTrigger) trigger(db, *ow, e);
  else if (isTable || isView) table(*ow, e, isView);
  else unit(*ow, e, kind);
}

}  // namespace qz

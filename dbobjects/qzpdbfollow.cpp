// The model follows what the session did not change itself, by the dictionary's version; and the refresh.
#include "dbobjects/qzpdbfollow.h"

#include "db/schema_watch.h"
#include "db/session.h"
#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpow.h"
#include "dbobjects/qzpowsync.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"

namespace qz {

namespace {

constexpr std::uint32_t kEveryList = kQzpowUnits | kQzpowLibraries | kQzpowTables | kQzpowViews | kQzpowTypes |
                                     kQzpowJavaUnits | kQzpowJavaPackages;

db::Session* service(qzpdb& db) {
  if (!db.session || !db.session->connection) return nullptr;
  return db.session->connection->main.service;
}

}  // namespace

common::MsgCode qzpdbrefresh(common::Env& env, qzpdb& db) {
  qzpdbinvalidate(db);
  common::MsgCode rc = db.listeners.notify(env, &db, kQzpdbEvOwnersInvalidated);
  const auto keep = [&rc](common::MsgCode c) {
    if (c && !rc) rc = c;
  };
  for (const auto& o : db.owners) {
    qzpow& ow = *o;
    // The details of what stays are read again too: a unit's source or a
    // trigger's body may have changed without its state. The state comes
    // with the list's own re-read.
    for (auto* list : {&ow.units, &ow.javaSources})
      for (qzpso& u : *list) u.synced &= kQzpsoStatus;
    for (auto* list : {&ow.tables, &ow.views})
      for (qzpta& t : *list) qzptatginvalidate(t);
    for (qzpso& t : ow.types) keep(qzptyinvalidate(env, t));
    keep(qzpowlistinvalidate(env, ow, kEveryList));
  }
  return rc;
}

common::MsgCode qzpdbfollow(common::Env& env, qzpdb& db) {
  db::Session* s = service(db);
  if (!s) return 0;
  // Others' commits first: a change committed between the two reads then
  // shows in the next look, never lost.
  const long long others = db::commitsElsewhere(*s);
  const db::DictionaryVersion now = db::dictionaryVersion(*s);
  if (now.changes < 0) return 0;
  db.commitsElsewhere = others;
  if (now == db.version) return 0;
  db.version = now;
  return qzpdbrefresh(env, db);
}

void qzpdbownchange(qzpdb& db) {
  db::Session* s = service(db);
  if (!s || db.version.changes < 0) return;
  // The version first: when nobody else committed up to the later read,
  // all it counts beyond the model's is the session's own.
  const db::DictionaryVersion now = db::dictionaryVersion(*s);
  if (db::commitsElsewhere(*s) == db.commitsElsewhere) db.version = now;
}

}  // namespace qz

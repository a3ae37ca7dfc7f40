// The database node of a session's current connection: the root of what the navigator shows of the database.
#include "dbobjects/qzpdb.h"

#include "db/session.h"
#include "dbobjects/qzpdbddl.h"
#include "dbobjects/qzpdbfollow.h"
#include "dbobjects/qzpow.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"

namespace qz {

qzpdb::qzpdb() = default;
qzpdb::~qzpdb() = default;

std::unique_ptr<qzpdb> qzpdbcreate(common::Env&, qzpcx& cx) {
  auto db = std::make_unique<qzpdb>();
  db->session = &cx;
  if (cx.connection && cx.connection->main.service) {
    qzpdb* node = db.get();
    db->ddl = db::subscribeDdl(*cx.connection->main.service, [node](const db::DdlEvent& e) {
      qzpdbddl(*node, e);
      qzpdbownchange(*node);
    });
    // The model starts empty at the dictionary's version of now.
    db::Session& s = *cx.connection->main.service;
    db->commitsElsewhere = db::commitsElsewhere(s);
    db->version = db::dictionaryVersion(s);
  }
  return db;
}

common::MsgCode qzpdbdestroy(common::Env& env, std::unique_ptr<qzpdb> db) {
  if (!db) return 0;
  common::MsgCode rc = db->listeners.notify(env, db.get(), kQzpdbEvDestroyed);
  // The owners go with the node: whoever watches one lets go of it.
  for (const auto& o : db->owners)
    if (o)
      if (common::MsgCode orc = o->listeners.notify(env, o.get(), kQzpowEvDestroyed); orc && !rc) rc = orc;
  return rc;
}

}  // namespace qz

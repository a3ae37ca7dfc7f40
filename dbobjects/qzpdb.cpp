#include "dbobjects/qzpdb.h"

#include "dbobjects/qzpow.h"

namespace qz {

qzpdb::qzpdb() = default;
qzpdb::~qzpdb() = default;

std::unique_ptr<qzpdb> qzpdbcreate(common::Env&, qzpcx& cx) {
  auto db = std::make_unique<qzpdb>();
  db->session = &cx;
  return db;
}

common::MsgCode qzpdbdestroy(common::Env& env, std::unique_ptr<qzpdb> db) {
  if (!db) return 0;
  return db->listeners.notify(env, db.get(), 0x4);
}

}  // namespace qz

// The database node of a session's current connection: the root of what the
// navigator shows of the database. Its owners and objects come with the
// database-objects subsystem.
#pragma once

#include <memory>
#include <vector>

#include "common/msgcode.h"
#include "common/observers.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzpow;

class qzpdb {
 public:
  qzpcx* session = nullptr;
  common::ObserverList listeners;
  // The owners the model has read; stale: read the list again when shown.
  std::vector<std::unique_ptr<qzpow>> owners;
  bool ownersStale = false;

  qzpdb();
  ~qzpdb();
};

std::unique_ptr<qzpdb> qzpdbcreate(common::Env& env, qzpcx& cx);
// Tells the listeners (event 0x4) and frees the node.
common::MsgCode qzpdbdestroy(common::Env& env, std::unique_ptr<qzpdb> db);

}  // namespace qz

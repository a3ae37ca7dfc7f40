// The database node of a session's current connection: the root of what the
// navigator shows of the database, with the owners the dictionary lists
// (read on first demand, qzpowsync.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/msgcode.h"
#include "common/observers.h"
#include "db/ddl_event.h"
#include "db/schema_watch.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzpow;

// Events of the node's listeners: the node is being destroyed; the owner
// list was invalidated; an owner was made (sender: the owner); the owner
// list changed after a re-read.
enum : std::uint32_t {
  kQzpdbEvDestroyed = 0x1, kQzpdbEvOwnersInvalidated = 0x2, kQzpdbEvOwnerCreated = 0x4, kQzpdbEvOwnersChanged = 0x8,
};

class qzpdb {
 public:
  qzpcx* session = nullptr;
  common::ObserverList listeners;
  // The owners the model has read; stale: read the list again when shown.
  std::vector<std::unique_ptr<qzpow>> owners;
  bool ownersStale = false;
  std::uint32_t ownersSynced = 0;  // bit 0x1: the owner list was read
  // Every dictionary run and query the model made, in order ("ENTRY
  // ARG ..."): what a re-read costs, and a probe that nothing was re-read.
  std::vector<std::string> runs;
  // The trigger words (qzptrword.h), empty until first looked up.
  std::array<std::string, 12> triggerWords;
  // The words of the procedure and function kinds, likewise.
  std::array<std::string, 2> kindWords;
  // The dictionary's version the model last followed, and the count of
  // other connections' commits read before it (qzpdbfollow.h).
  db::DictionaryVersion version;
  long long commitsElsewhere = -1;
  // The node follows the DDL its connection commits (qzpdbddl.h).
  db::DdlSubscription ddl;

  qzpdb();
  ~qzpdb();
};

// The node of the session's main connection, listening to its DDL.
std::unique_ptr<qzpdb> qzpdbcreate(common::Env& env, qzpcx& cx);
// Tells the node's listeners that it goes, then each owner's, and frees it.
common::MsgCode qzpdbdestroy(common::Env& env, std::unique_ptr<qzpdb> db);

}  // namespace qz

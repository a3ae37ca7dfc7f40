// The model follows what the session did not change itself: DDL, grants and
// revokes committed by another process (or another connection) move the
// dictionary's version (db/schema_watch.h), and the next look at the model
// reads it all again; a refresh does the same on demand.
#pragma once

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpdb;

// Marks the whole model for re-reading when next shown: the owner list,
// every owner's lists (tables and views with their columns and triggers),
// every stored unit's details and every object type. Each record's
// listeners hear its invalidated event.
common::MsgCode qzpdbrefresh(common::Env& env, qzpdb& db);

// Refreshes the model when the dictionary's version moved since the model
// last followed it; 0 or the first listener's failure.
common::MsgCode qzpdbfollow(common::Env& env, qzpdb& db);

// After the session's own DDL, which the node followed exactly: the
// dictionary's version as it stands is the model's, unless another
// connection committed since the model last looked (then the next follow
// reads everything again).
void qzpdbownchange(qzpdb& db);

}  // namespace qz

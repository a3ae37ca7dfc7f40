// What a session drops of the database it was connected to: the program
// units that stand for database objects, the compiled units the library
// cache read from the database, and (when the connection changes) the
// database libraries of the old connection.
#pragma once

#include "common/msgcode.h"

namespace common { class Env; }
namespace db { class Session; }

namespace qz {

class qzpcx;

// Destroys every dependency stub of the session, last first. 0, or the
// error of the first destruction that failed (the walk stops there).
common::MsgCode qzppupurgeantipus(common::Env& env, qzpcx& cx);
// Drops everything the session holds from the database: the dependency
// stubs, then every library-cache entry read from the database (those
// still pinned go stale and leave with their last pin). 0 or the error of
// the stub purge.
common::MsgCode qzplupurgedblus(common::Env& env, qzpcx& cx);
// Removes what belongs to the database of `old` when the connection
// changes: its attached libraries are detached, its libraries open for
// editing closed (a modified one saved first after asking), the units
// standing for its objects (debug, stored and dependency stubs) destroyed,
// and the units that depend on database objects invalidated with their
// dependants. A
// failure of one library or unit does not stop the others; the answer is
// the last failure, or 0.
common::MsgCode qzplupurgeolddb(common::Env& env, qzpcx& cx, const db::Session* old);

}  // namespace qz

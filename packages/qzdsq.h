// What the SQL packages (EXEC_SQL, STPROC, TOOL_SQL) keep per session, and
// what they ask of the session that runs them: its own database connection
// and the error stack that TOOL_ERR reads.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "db/host.h"
#include "engine/native.h"

namespace db { class Session; }
namespace builtin { class HandleTable; }

namespace qz {

// The session's side. `current` answers the session's own connection (null
// while it is not connected); `push` puts a message on the error stack.
struct qzdsqlink {
  std::function<std::shared_ptr<db::Session>()> current;
  std::function<void(std::string_view message)> push;
  // A message of the packages' own, by code, for TOOL_ERR.
  std::function<void(common::MsgCode code, std::string_view arg)> pushCode;
};

// A defined select-list position of an EXEC_SQL cursor. VARCHAR2 and NUMBER
// values arrive in `slot` as values, so COLUMN_VALUE hands them on without a
// byte form; a DATE arrives in `buffer`, which only grows. The client writes
// them at each fetch.
struct qzdeqdef {
  int position = 0;
  int kind = 0;  // 1 VARCHAR2, 2 NUMBER, 12 DATE
  db::ValueSlot slot;
  std::vector<unsigned char> buffer;
  std::uint16_t length = 0;
  std::int16_t indicator = 0;
  std::uint16_t code = 0;
};

// A bound placeholder of an EXEC_SQL cursor, by name.
struct qzdeqbind {
  std::string name;  // as first given
  int kind = 0;
  std::vector<unsigned char> buffer;
  std::uint16_t length = 0;
  std::uint16_t maxSize = 0;
  std::int16_t indicator = 0;
  std::uint16_t code = 0;
};

struct qzdeqcurs {
  int number = 0;
  std::string statement;
  // Newest first; records are stable in memory (the client holds their buffers).
  std::list<qzdeqdef> defines;
  std::list<qzdeqbind> binds;
};

// An EXEC_SQL connection: its host, whether the package logged it on (and
// so logs it off), and its open cursors, newest first. A borrowed host works
// over the session's connection of the moment it was lent (`lentFrom`, that
// session's serial); once the session's connection changes or ends, the
// record loses its host and cursors, and only CLOSE_CONNECTION and
// IS_CONNECTED (FALSE) still take it.
struct qzdeqconn {
  std::shared_ptr<db::Host> host;
  bool owned = false;
  std::uint64_t lentFrom = 0;
  std::list<qzdeqcurs> cursors;
};

class qzdstcache;
class qzdsqstate;

// How a native row finds the SQL state of the session that calls it.
using qzdsqof = std::function<qzdsqstate*(engine::native::NativeCall&)>;

// The statement key the host gives STPROC (qzdstsnotify): records are cached
// per key and text.
struct qzdstkey {
  std::uint32_t first = 0;
  std::uint16_t second = 0;
  bool operator==(const qzdstkey&) const = default;
};

// The SQL state of one session. EXEC_SQL connections live in the session's
// handle table (kind Connection); the table's teardown closes their cursors
// and ends the sessions of the connections the package logged on, rolled
// back.
class qzdsqstate {
 public:
  qzdsqstate(qzdsqlink link, builtin::HandleTable& handles);
  ~qzdsqstate();
  qzdsqstate(const qzdsqstate&) = delete;
  qzdsqstate& operator=(const qzdsqstate&) = delete;

  const qzdsqlink& link() const { return link_; }
  // A host over the session's own connection, shared by every borrower
  // (CURR_CONNECTION, STPROC, TOOL_SQL); null while not connected. A
  // connection switch gives a new host.
  std::shared_ptr<db::Host> sessionHost();

  // EXEC_SQL connections by handle id (never 0; a closed id stays dead).
  // A borrowed record must be given a host just lent by sessionHost().
  std::int64_t addConnection(std::unique_ptr<qzdeqconn> c);
  // The record of a handle; a borrowed one whose session connection has
  // changed or ended since comes back without its host (and cursors).
  qzdeqconn* connection(std::int64_t handle);
  // Whether a borrowed host still works over the session's current
  // connection (always true for an owned one).
  bool stillLent(const qzdeqconn& c);
  // Closes the connection's cursors and, when owned, ends its host's
  // session: logged off (committing) on CLOSE_CONNECTION, rolled back when
  // the session is torn down with the connection still open.
  bool closeConnection(std::int64_t handle, bool commit = true);

  // STPROC's cache: null until the first INIT or HSTDEF, and after it is dropped.
  std::unique_ptr<qzdstcache>& stproc() { return stproc_; }
  qzdstkey stprocKey;

 private:
  qzdsqlink link_;
  // The session host_ was made over, by address and serial: the address
  // alone may be reused by the session of a later connection.
  const db::Session* hostSession_ = nullptr;
  std::uint64_t hostSerial_ = 0;
  std::shared_ptr<db::Host> host_;
  builtin::HandleTable& handles_;
  std::unique_ptr<qzdstcache> stproc_;
};

// Closes a cursor record on its connection's client (when the record still
// has its host) and drops it.
void qzdeqclosecursor(qzdeqconn& c, std::list<qzdeqcurs>::iterator it);

}  // namespace qz

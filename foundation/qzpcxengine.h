// The Halvec engine as a session uses it: the seam between the session
// context and the engine. The engine implements this interface and
// installs itself with qzpcxsetengine before sessions are made. While no
// engine is installed, a session is made without one (qzpcx::engineAbsent),
// its tables stay in the record, and what needs the engine reports
// qzpcx 26 instead of pretending to work.
#pragma once

#include <string>
#include <string_view>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
struct qzpochost;

class qzpcxengine {
 public:
  virtual ~qzpcxengine() = default;
  // The engine's version text.
  virtual std::string version() = 0;
  // Starts the engine part of a new session: instance (shared with the
  // session the instance is bound to, when there is one), kernel services,
  // date services, engine block; binds the instance to the session. 0, or a
  // pushed code.
  virtual common::MsgCode start(common::Env& env, qzpcx& cx) = 0;
  // Ends what start made (on a failed creation too), rebinding the instance
  // to the session's previous record when it has one.
  virtual void stop(common::Env& env, qzpcx& cx) = 0;
  // Takes the session's tables: ICD rows, built-in rows, service vector,
  // engine word. 0, or a pushed code.
  virtual common::MsgCode updateTables(common::Env& env, qzpcx& cx) = 0;
  // Tells every engine session of the session the database user name.
  virtual common::MsgCode setUserName(common::Env& env, qzpcx& cx, std::string_view name) = 0;
  // Binds the engine to the host of the main (1) or second (2) connection.
  virtual void bindHost(common::Env& env, qzpcx& cx, qzpochost* host, int which) = 0;
};

// The engine of this process, or nullptr while none is installed.
qzpcxengine* qzpcxinstalledengine();
void qzpcxsetengine(qzpcxengine* engine);

}  // namespace qz

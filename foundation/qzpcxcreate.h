// Creation and teardown of session contexts. A session is reached through
// its handle (qzpcx*), made here and ended by qzpcxdestroy; the other
// sessions of a family end with the family's first session, or through the
// named-session list.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "common/msgcode.h"
#include "foundation/qzpcx.h"

namespace common { class Env; }

namespace qz {

// Builds a session in its fixed order. A failing step leaves its error on
// the environment's stack, everything built so far is released, and the
// result is null.
qzpcx* qzpcxcreate(common::Env& env, qzpcxattrs& attrs);
// The same for a session that may compile (the creation every caller uses).
qzpcx* qzpcccreate(common::Env& env, qzpcxattrs& attrs);
// Tears the session down: every step runs, whatever failed before it; the
// first error is returned.
common::MsgCode qzpcxdestroy(qzpcx* cx);
common::MsgCode qzpcxfree(common::Env& env, qzpcx* cx);

// The session of the calling thread: the active session of the family whose
// first session was created last on this thread; null when there is none.
qzpcx* qzpcxfindctx();
// The active named session of the handle's family, else the handle.
qzpcx* qzpcxactivectx(qzpcx* cx);

// Ends a family's first session when it goes out of scope.
struct qzpcxclose {
  void operator()(qzpcx* cx) const { qzpcxdestroy(cx); }
};
using qzpcxhandle = std::unique_ptr<qzpcx, qzpcxclose>;

// Creation steps, as the failure hook names them.
enum class qzpcxstep : int {
  Log = 2, Parent = 4, ResourceFile = 7, Lists = 8, Callbacks = 9, LanguageName = 12,
  Engine = 13, ServiceVector = 15, Connection = 20, Builtins = 21, MachineState = 22,
  NamespaceList = 23, Namespaces = 24, ForeignLibraries = 26, SearchPath = 27, RunLists = 28,
  DebugActions = 29, ConnectString = 31, SessionName = 34, ConnectionAtCreation = 35,
  Family = 37, ThreadKey = 371, Interpreter = 38, AllRuns = 39, JavaVm = 40, Java = 42,
  BuiltinUnits = 30,
  StandardExtensions = 25,
};

// For tests: called before each creation step; a non-zero code makes that
// step fail with the code pushed. An empty function removes the hook.
using qzpcxfaulthook = std::function<common::MsgCode(qzpcxstep step)>;
void qzpcxsetfaulthook(qzpcxfaulthook hook);

// For tests: called at each teardown step with its number (1 to 34), in order.
using qzpcxtracehook = std::function<void(int step)>;
void qzpcxsetteardowntrace(qzpcxtracehook hook);

inline constexpr std::string_view kQzpcxOwnersNamespace = "QNT_TBZ_OWNERS_NAMESPACES";
inline constexpr std::string_view kQzpcxDebugVariable = "HALVEC_DEBUG";

}  // namespace qz

// The remote-debugger session: ties a language session to a debugger front
// end. It hands the session's stops to the front end (mode 1), lets the
// front end process its requests before each run (modes 1 and 3), carries
// pause and abort requests to the engine, and owns the debugger's records:
// its breakpoints, the cached stack of the current stop, the package list,
// the host-object tree and the pending altered-breakpoint notice.
//
// The front end is reached through qzbcxfrontend: the Java server in
// process (qzbjv.h) or any other implementation (the tests use their own).
// While the session waits in the front end's suspended or processPackets
// call, the front end calls the natives (qzbnm.h) on the waiting thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/msgcode.h"
#include "exec/qzbfo.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzpxc;
class qzppu;
class qzbbp;
class qzbst;
class qzbpk;
class qzbfo;
struct qzblo;

// Modes: 1 debugger server (stops go to the front end), 3 single process
// (the front end shares the program's stops with the interpreter and acts
// at run starts), anything else no front end.
enum : int { kQzbcxServer = 1, kQzbcxSingleProcess = 3 };
// Request word: set by the front end's pause and abort, read by the
// engine's interrupt check and by the run loop when it arms a run.
enum : int { kQzbcxNoRequest = 0, kQzbcxPause = 1, kQzbcxAbort = 2 };

class qzbcx;

// The front end as the session calls it. Each call blocks until the front
// end answers; suspended and processPackets return when it says go.
class qzbcxfrontend {
 public:
  virtual ~qzbcxfrontend() = default;
  // Called once by create, after the session has its handle: the front end
  // connects (mode 1 hands out the address through the host's callback).
  virtual common::MsgCode open(common::Env& env, qzbcx& bcx) { return 0; }
  virtual common::MsgCode suspended(common::Env& env, qzbcx& bcx) = 0;
  virtual common::MsgCode processPackets(common::Env& env, qzbcx& bcx) = 0;
  virtual common::MsgCode breakpointAltered(common::Env& env, qzbcx& bcx) = 0;
  virtual common::MsgCode quitting(common::Env& env, qzbcx& bcx) = 0;
  // Whether a front end is attached now (one may leave and another come).
  virtual bool attached(common::Env& env, qzbcx& bcx) { return true; }
};

// The host's callbacks; each is optional. Pause and abort requests arrive
// on any thread and must be thread-safe (no error stack).
struct qzbcxcallbacks {
  // The front end's listening address and one-time token (mode 1 without a
  // port): the host makes them known; required in that case. After a front
  // end left it is called again, with a new token, on the link's thread and
  // with an environment of its own.
  std::function<common::MsgCode(common::Env&, qzbcx&, std::string_view host, int port, std::string_view token)>
      address;
  std::function<common::MsgCode(common::Env&, qzbcx&, int childKind, qzbfo& parent)> children;
  std::function<common::MsgCode(common::Env&, qzbcx&, qzbfo& object, std::string_view text)> setValue;
  std::function<common::MsgCode(common::Env&, qzbcx&, qzbfo& object)> refresh;
  // Non-zero: the front end is not told about this stop.
  std::function<int(common::Env&, qzbcx&)> suspendFilter;
  // 0 lets the pause (abort) request stand.
  std::function<int(qzbcx&)> pause;
  std::function<int(qzbcx&)> abortRequest;
  // Ends the debugged run.
  std::function<common::MsgCode(common::Env&, qzbcx&)> abort;
  // Host variables (names beginning with ':'): read into `value`, assign.
  std::function<common::MsgCode(common::Env&, qzbcx&, std::string_view name, std::string& value)> readHost;
  std::function<common::MsgCode(common::Env&, qzbcx&, std::string_view name, std::string_view text)> writeHost;
};

// The altered-breakpoint notice: where the breakpoint now stands and the
// line asked for (0: it could not be placed).
struct qzbcxaltered {
  std::unique_ptr<qzblo> location;
  std::int32_t requested = 0;
  ~qzbcxaltered();
};

class qzbcx {
 public:
  qzbcx();
  ~qzbcx();
  qzbcx(const qzbcx&) = delete;
  qzbcx& operator=(const qzbcx&) = delete;

  qzpcx* cx = nullptr;
  int mode = 0;
  qzbcxcallbacks callbacks;
  std::unique_ptr<qzbcxfrontend> frontend;
  // The number the front end holds for the session context (qzbhd.h).
  std::uint32_t handle = 0;
  std::atomic<int> request{kQzbcxNoRequest};
  // The front end left and none has attached since: stops belong to the
  // interpreter (qzbcxserver answers null).
  std::atomic<bool> detached{false};
  // The thread waiting in the front end, while it waits; the natives run
  // only there.
  std::atomic<std::thread::id> waiting{};
  std::vector<std::unique_ptr<qzbbp>> breakpoints;  // creation order
  std::unique_ptr<qzbst> stack;                     // of the current stop
  std::unique_ptr<qzbfo> root;                      // the host's objects
  std::vector<std::unique_ptr<qzbpk>> packages;
  std::unique_ptr<qzbcxaltered> altered;
};

struct qzbcxattrs {
  qzpcx* cx = nullptr;
  std::optional<int> mode;
  qzbcxcallbacks callbacks;
  // The front end (modes 1 and 3); null in mode 1 makes the Java server.
  std::unique_ptr<qzbcxfrontend> frontend;
  std::optional<int> port;
  std::optional<std::string> host;
  std::unique_ptr<qzbfo> root;
};

// A new session linked into the session context, or null (qzbcx 13 without
// context or mode; a front end that cannot be made).
std::unique_ptr<qzbcx> qzbcxcreate(common::Env& env, qzbcxattrs attrs);
// Tells the front end it is quitting, destroys the records (breakpoints
// with their actions) and unlinks the session context.
common::MsgCode qzbcxdestroy(common::Env& env, std::unique_ptr<qzbcx> bcx);

// The session linked to a session context (null when none).
qzbcx* qzbcxof(qzpcx& cx);
// The linked session when it is in server mode, so that it takes the
// session context's stops (the context is remote debugging); else null.
qzbcx* qzbcxserver(const qzpcx& cx);

// Before a run starts or resumes (modes 1 and 3): the front end processes
// its requests.
common::MsgCode qzbcxprocess(common::Env& env, qzbcx& bcx);
// Before SQL typed at the prompt that may run stored code (a CALL, a
// query): a front end in server mode processes its requests as before a
// run, so that what it set since reaches the stored code. Non-zero: the
// statement is not sent.
common::MsgCode qzbcxbeforesql(common::Env& env, qzpcx& cx);
// A stop of a run in mode 1: decides from the actions that asked for it
// whether the program stops; if so the front end is told (qzbcxsuspend)
// and the run continues when it returns. Returns 0, or the error.
common::MsgCode qzbcxstop(common::Env& env, qzbcx& bcx, qzpxc& xc);
// Clears the request word, disables the step action, drops the cached
// stack and calls the front end's suspended.
common::MsgCode qzbcxsuspend(common::Env& env, qzbcx& bcx);
// Whether a front end is attached, as the front end says now: one that
// left loses its breakpoints and step, and stops go to the interpreter until
// another attaches.
bool qzbcxattached(common::Env& env, qzbcx& bcx);
// Calls the host's abort callback (nothing for null).
common::MsgCode qzbcxabort(common::Env& env, qzbcx* bcx);
// Records an altered breakpoint and tells the front end.
common::MsgCode qzbcxnotifybuilder(common::Env& env, qzbcx& bcx, const qzblo& location, std::int32_t requested);
// A unit was loaded: breakpoints whose location names it get their actions.
common::MsgCode qzbcxpuloaded(common::Env& env, qzbcx& bcx, qzppu& unit);

// The front end's requests (any thread): the host callback first, then the
// request word.
void qzbcxpause(qzbcx& bcx);
void qzbcxabortrequest(qzbcx& bcx);

// The engine's interrupt check for a session with a remote debugger: the
// request word (taken), after calling the abort callback when it is abort.
int qzbcxinterrupt(common::Env& env, qzpcx& cx);

// While alive, the calling thread is the one the natives may run on.
class qzbcxwaiting {
 public:
  explicit qzbcxwaiting(qzbcx& bcx);
  ~qzbcxwaiting();
  qzbcxwaiting(const qzbcxwaiting&) = delete;
  qzbcxwaiting& operator=(const qzbcxwaiting&) = delete;

 private:
  qzbcx& bcx_;
  std::thread::id saved_;
};

inline constexpr common::MsgCode kQzbcxIncomplete = common::msgcode("qzbcx", 13);
inline constexpr common::MsgCode kQzbcxNoFrontEnd = common::msgcode("qzbcx", 9);
inline constexpr common::MsgCode kQzbcxCallFailed = common::msgcode("qzbcx", 10);
inline constexpr common::MsgCode kQzbcxNoPackages = common::msgcode("qzbcx", 16);
inline constexpr common::MsgCode kQzbcxNoAddress = common::msgcode("qzbcx", 17);

}  // namespace qz

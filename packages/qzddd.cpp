// DDE's natives over the conversation service of qzdddconv.h: programs started by APP_BEGIN.
#include "packages/qzddd.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <strings.h>
#include <vector>

#include "packages/builtin/bltargs.h"
#include "packages/builtin/bltsession.h"
#include "packages/qzdddconv.h"

// Lets a session start and end programs, hold conversations with servers, and translate between
// clipboard format names and numbers. Each session has its own DdeState, which owns the pids it
// started and the sockets behind its conversation ids, while registered format names are shared by
// the whole process under a mutex. Execute, poke and request go through transact, which looks up
// the socket by the id that initiate handed out. A conversation must therefore be initiated first,
// and it ends with terminate, a timeout, a lost server or the end of the session's state.
extern char** environ;

namespace qz {

using builtin::Args;
using engine::native::NativeCall;

namespace {

constexpr int kToolError = 302000;
constexpr int kAppFailure = 106500, kAppNotFound = 106501, kFmtNotFound = 106502, kFmtNotReg = 106503,
              kParamErr = 106504;

}  // namespace

int ddeExceptionOf(std::uint16_t dmlerr) {
  struct Row {
    std::uint16_t code;
    int number;
  };
  static constexpr Row rows[] = {
      {kDmlBusy, 106550},          {kDmlDataAckTimeout, 106551},    {kDmlExecAckTimeout, 106552},
      {kDmlInvalidParameter, 106553}, {kDmlMemoryError, 106554},   {kDmlNotProcessed, 106555},
      {kDmlNoConvEstablished, 106556}, {kDmlPokeAckTimeout, 106557}, {kDmlPostMsgFailed, 106558},
      {kDmlServerDied, 106559},
  };
  // A code without a row falls through to 106560, so a server may refuse with any non-zero code
  // and the caller still gets an exception.
  for (const Row& r : rows) {
    if (r.code == dmlerr) return r.number;
  }
  return 106560;  // DMLERR_SYS_ERROR
}

namespace {

// The built-in clipboard formats, then the process's registered ones.
struct Format {
  std::uint32_t number;
  const char* name;
};
constexpr Format kFormats[] = {
    {1, "CF_TEXT"},   {2, "CF_BITMAP"},   {3, "CF_METAFILEPICT"}, {4, "CF_SYLK"},         {5, "CF_DIF"},
    {6, "CF_TIFF"},   {7, "CF_OEMTEXT"},  {8, "CF_DIB"},          {9, "CF_PALETTE"},      {10, "CF_PENDATA"},
    {11, "CF_RIFF"},  {12, "CF_WAVE"},    {128, "CF_OWNERDISPLAY"}, {129, "CF_DSPTEXT"}, {130, "CF_DSPBITMAP"},
    {131, "CF_DSPMETAFILEPICT"},
};

struct Registered {
  std::mutex mutex;
  // Append only, because a name's index is its number: the third name registered keeps 0xC002 for
  // the life of the process.
  std::vector<std::string> names;  // number 0xC000 + index
};

Registered& registered() {
  static Registered r;
  return r;
}

constexpr std::uint32_t kFirstRegistered = 0xC000;

// Names compare without regard to case, as the desktop's registry does.
std::uint32_t formatNumber(const std::string& name) {
  // The built-in names are tried first, so "cf_text" gives 1 and never takes up a registered
  // number.
  for (const Format& f : kFormats) {
    if (strcasecmp(f.name, name.c_str()) == 0) return f.number;
  }
  Registered& r = registered();
  // Held over both the search and the append, otherwise two sessions asking for the same new name
  // could each add it and get different numbers.
  std::lock_guard lock(r.mutex);
  for (std::size_t i = 0; i < r.names.size(); ++i) {
    if (strcasecmp(r.names[i].c_str(), name.c_str()) == 0) return kFirstRegistered + static_cast<std::uint32_t>(i);
  }
  // The last number handed out is 0xC000 + 0x3FFE = 0xFFFE. After that the answer is 0, which
  // getFormatNum turns into kFmtNotReg.
  if (r.names.size() >= 0x3FFF) return 0;
  r.names.push_back(name);
  return kFirstRegistered + static_cast<std::uint32_t>(r.names.size() - 1);
}

std::optional<std::string> formatName(std::int64_t number) {
  for (const Format& f : kFormats) {
    if (f.number == number) return f.name;
  }
  Registered& r = registered();
  // The name is copied out while the lock is held, since an append from another session may move
  // the strings.
  std::lock_guard lock(r.mutex);
  if (number >= kFirstRegistered && number - kFirstRegistered < static_cast<std::int64_t>(r.names.size())) {
    return r.names[static_cast<std::size_t>(number - kFirstRegistered)];
  }
  return std::nullopt;
}

struct DdeState {
  std::set<pid_t> started;
  std::map<std::int32_t, int> conversations;  // id -> socket
  // Counts up from 1 and an ended conversation's id is not handed out again, so a stale id finds
  // nothing. Starting at 1 leaves 0 free for transact to reject as a parameter error.
  std::int32_t nextId = 1;

  ~DdeState() {
    for (const auto& [id, fd] : conversations) ::close(fd);
    // Programs still running are left to run; ended ones are reaped.
    for (pid_t p : started) ::waitpid(p, nullptr, WNOHANG);
  }
  // False when the program is not one this session started, or has ended.
  bool alive(pid_t pid) {
    if (!started.count(pid)) return false;
    // WNOHANG makes this a check, not a wait. Once the child is reaped the system may reuse its
    // pid, so the pid must leave the set here or appEnd could signal an unrelated process.
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      started.erase(pid);
      return false;
    }
    return true;
  }
};

// Takes two kinds of status by sign: a negative one is an exception number to raise as it is
// (-106504 raises 106504), a positive one is a DMLERR code to map (0x4009 raises 106555). Zero
// raises nothing.
void raiseCode(NativeCall& call, int status) {
  if (status < 0) call.raise(-status);
  else if (status > 0) call.raise(ddeExceptionOf(static_cast<std::uint16_t>(status)));
}

// A required text: NULL or empty raises TOOL_ERROR.
bool needText(NativeCall& call, std::size_t i, std::string& out) {
  if (Args(call).text(i, out) && !out.empty()) return true;
  // An exception already raised by the read is kept; TOOL_ERROR is added only when there is none.
  if (!call.raised()) call.raise(kToolError);
  return false;
}

// Starts from 0 and drops the result of the read, so a caller that must tell a failed read from a
// real 0 looks at call.raised() afterwards.
std::int32_t intArg(NativeCall& call, std::size_t i) {
  std::int32_t v = 0;
  Args(call).integer(i, v);
  return v;
}

// 0 (or NULL) means 1000 ms.
int timeoutArg(NativeCall& call, std::size_t i) {
  const std::int32_t t = intArg(call, i);
  return t <= 0 ? 1000 : t;
}

void appBegin(DdeState& s, NativeCall& call) {
  std::string name;
  if (!needText(call, 0, name)) return;
  const std::int32_t mode = intArg(call, 1);
  if (call.raised()) return;
  // The name must contain a dot somewhere, and the mode must be 0, 1 or 2; the mode has no further
  // effect.
  if (name.find('.') == std::string::npos || mode < 0 || mode > 2) return call.raise(kAppFailure);
  // An argument vector split at blanks; no shell sees the text.
  std::vector<std::string> words;
  std::istringstream in(name);
  for (std::string w; in >> w;) words.push_back(w);
  // Holds pointers into the strings of words, so words must not change until the spawn is done.
  // "prog.exe a b" becomes "prog.exe", "a", "b" and the closing null pointer.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns once the program was executed, or with the error.
  if (words.empty() || posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    return call.raise(kAppFailure);
  }
  s.started.insert(pid);
  if (Args(call).setInteger(call.resultIndex(), pid) != 0) call.raise(kToolError);
}

void appEnd(DdeState& s, NativeCall& call) {
  const pid_t pid = intArg(call, 0);
  if (call.raised()) return;
  // Also keeps 0 and negative pids away from kill, where they would address whole process groups:
  // only pids from a successful spawn are in the set. SIGTERM is just a request, so the pid stays
  // in the set until a later alive() finds the program ended.
  if (!s.alive(pid)) return call.raise(kAppNotFound);
  ::kill(pid, SIGTERM);
}

void appFocus(DdeState& s, NativeCall& call) {
  const pid_t pid = intArg(call, 0);
  if (!call.raised() && !s.alive(pid)) call.raise(kAppNotFound);
}

void initiate(DdeState& s, NativeCall& call) {
  std::string service, topic;
  if (!needText(call, 0, service) || !needText(call, 1, topic)) return;
  std::uint16_t code = 0;
  // A failed connect leaves a non-zero DMLERR code, which raiseCode needs in order to raise
  // anything. The 1000 ms is fixed, as this native takes no timeout argument.
  const int fd = ddeConnect(service, topic, 1000, code);
  if (fd < 0) return raiseCode(call, code);
  const std::int32_t id = s.nextId++;
  s.conversations[id] = fd;
  if (Args(call).setInteger(call.resultIndex(), id) != 0) call.raise(kToolError);
}

// No closing frame exists in the protocol: closing the socket is what tells the server, whose next
// read then ends the connection.
void terminate(DdeState& s, NativeCall& call) {
  auto it = s.conversations.find(intArg(call, 0));
  if (it == s.conversations.end()) return raiseCode(call, kDmlNoConvEstablished);
  ::close(it->second);
  s.conversations.erase(it);
}

// Sends a transaction and waits for its answer: 0 and the reply, or the
// status to raise. A conversation whose server died is dropped.
int transact(DdeState& s, std::int32_t id, const DdeFrame& out, int timeoutMs, std::uint16_t timeoutCode,
             DdeFrame& reply) {
  if (id == 0) return -kParamErr;
  auto it = s.conversations.find(id);
  if (it == s.conversations.end()) return kDmlNoConvEstablished;
  // When the send fails there is no answer to wait for, so it counts as a dead server at once.
  std::uint16_t rc = ddeSend(it->second, out) ? ddeReceive(it->second, timeoutMs, timeoutCode, reply) : static_cast<std::uint16_t>(kDmlServerDied);
  if (rc == kDmlServerDied || rc == timeoutCode) {
    // A late answer would be taken for the next transaction's.
    ::close(it->second);
    s.conversations.erase(it);
    // The id is gone from now on: a further call with it gets kDmlNoConvEstablished, and the
    // program has to initiate again.
    return rc;
  }
  // A refusal leaves the conversation open. A NACK carrying code 0 becomes kDmlNotProcessed,
  // because 0 would read as success.
  if (reply.type == DdeFrameType::Nack) return reply.code != 0 ? reply.code : static_cast<int>(kDmlNotProcessed);
  return 0;
}

void execute(DdeState& s, NativeCall& call) {
  const std::int32_t id = intArg(call, 0);
  std::string cmd;
  if (!needText(call, 1, cmd)) return;
  const int timeout = timeoutArg(call, 2);
  if (call.raised()) return;
  DdeFrame reply;
  // The command travels with a trailing NUL that is counted in the data length, so "RUN" is sent
  // as 4 bytes. Poke does the same with its data.
  raiseCode(call, transact(s, id, {DdeFrameType::Execute, {}, 0, cmd + '\0'}, timeout, kDmlExecAckTimeout, reply));
}

void poke(DdeState& s, NativeCall& call) {
  const std::int32_t id = intArg(call, 0);
  std::string item, data;
  if (!needText(call, 1, item) || !needText(call, 2, data)) return;
  const std::int32_t format = intArg(call, 3);
  const int timeout = timeoutArg(call, 4);
  if (call.raised()) return;
  DdeFrame reply;
  raiseCode(call, transact(s, id, {DdeFrameType::Poke, item, static_cast<std::uint32_t>(format), data + '\0'}, timeout,
                           kDmlPokeAckTimeout, reply));
}

void request(DdeState& s, NativeCall& call) {
  const std::int32_t id = intArg(call, 0);
  std::string item, buffer;
  if (!needText(call, 1, item)) return;
  Args(call).text(2, buffer);
  const std::int32_t format = intArg(call, 3);
  const int timeout = timeoutArg(call, 4);
  if (call.raised()) return;
  DdeFrame reply;
  const int rc = transact(s, id, {DdeFrameType::Request, item, static_cast<std::uint32_t>(format)}, timeout,
                          kDmlDataAckTimeout, reply);
  if (rc != 0) return raiseCode(call, rc);
  // At most 256 bytes, or the buffer's length + 1; cut at the first NUL.
  const std::size_t room = buffer.size() > 255 ? buffer.size() + 1 : 256;
  std::string got = reply.data.substr(0, room);
  if (const auto nul = got.find('\0'); nul != std::string::npos) got.resize(nul);
  if (Args(call).setText(2, got) != 0) call.raise(kToolError);
}

void getFormatNum(DdeState&, NativeCall& call) {
  std::string name;
  if (!needText(call, 0, name)) return;
  const std::uint32_t n = formatNumber(name);
  if (n == 0) return call.raise(kFmtNotReg);
  if (Args(call).setInteger(call.resultIndex(), static_cast<std::int32_t>(n)) != 0) call.raise(kToolError);
}

void getFormatStr(DdeState&, NativeCall& call) {
  std::int32_t n = 0;
  // Unlike intArg, a failed read raises here, so it is not looked up as format 0.
  if (!Args(call).integer(0, n)) return call.raise(kToolError);
  auto name = formatName(n);
  if (!name) return call.raise(kFmtNotFound);
  if (Args(call).setText(call.resultIndex(), *name) != 0) call.raise(kToolError);
}

void isSupported(DdeState&, NativeCall& call) {
  if (Args(call).setBoolean(call.resultIndex(), true) != 0) call.raise(kToolError);
}

}  // namespace

void qzdddregister() {
  static std::once_flag once;
  std::call_once(once, [] {
    builtin::addNativeProvider([](builtin::PackageSession& packages) {
      // Made anew each time the provider runs, so ids and pids of one session mean nothing in
      // another.
      auto state = std::make_shared<DdeState>();
      // The rows capture this plain pointer, so the state has to live as long as they can be
      // called; handing the shared pointer to packages.keep below is what holds it.
      DdeState* s = state.get();
      auto row = [s](void (*fn)(DdeState&, NativeCall&)) {
        return engine::native::NativeEntry([s, fn](NativeCall& call) { fn(*s, call); });
      };
      packages.addNatives("DDE", {row(appBegin), row(appEnd), row(appFocus), row(initiate), row(terminate),
                                  row(execute), row(poke), row(request), row(getFormatNum), row(getFormatStr),
                                  row(isSupported)});
      packages.keep(std::move(state));
    });
  });
}

}  // namespace qz

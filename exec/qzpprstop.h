// Server-side runs: stored code the database runs for the session (a CALL
// or block typed at the prompt, a trigger, a stored function in SQL) stops
// while the session's debug connection is attached to its database session.
//
// The stop comes inside the database call, on the thread that made it. It is
// taken there: the run stands on the session's run list as a server-side
// run (its frames read from the database's engine session), and the
// interpreter reads commands from the host in a nested loop until GO or
// STEP lets the run go on or RESET ends it (the statement then fails and its
// work is undone). QUIT and the end of input at a stop reset the run (and
// end a client run that called it); detaching and the session's teardown
// let it finish without further stops; commands that would end the
// database session under the stopped call (CONNECT, DISCONNECT) are refused
// and let it finish.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/msgcode.h"
#include "engine/debug_probe.h"

namespace common { class Env; }
namespace db { class Session; }
namespace engine { class DatabaseProbe; }

namespace qz {

class qzpcx;
class qzpxc;

inline constexpr common::MsgCode kQzpprStopped = common::msgcode("qzppr", 4);
inline constexpr common::MsgCode kQzpprNotAttached = common::msgcode("qzppr", 5);
inline constexpr common::MsgCode kQzpprNoDebugConnection = common::msgcode("qzppr", 6);
// The longest debug-session id a server hands out.
inline constexpr std::size_t kQzpprIdMax = 100;
// Bit of the engine's call-area flag word: the debug connection is attached
// to a server debug session.
inline constexpr std::uint32_t kQzpprCallAreaAttached = 0x2;

// The host's reader of the next line (without its line end) at a
// server-side stop; nothing at the end of input, kQzpprDropped when the
// user dropped the pending input (Ctrl-C at the prompt).
inline constexpr std::string_view kQzpprDropped{"\0", 1};  // no typed line holds a NUL
using qzpprreader = std::function<std::optional<std::string>(std::string_view prompt)>;
void qzpprsetreader(qzpcx& cx, qzpprreader reader);

// The command language's side of a stop in stored code, installed by the
// interpreter (execution never calls up into it): `here` lists the stopped
// line as a client stop does, `prompt` is the prompt at a stop, and `run`
// runs one line read there, answering as the interpreter does (0 done, 1
// failed, 2 more input wanted, 3 QUIT). Without `run` no stop is taken,
// though trigger code still runs. `input` gives the next line (without its
// line end) of the command file the stopped command came from, as a stop
// in client code would take it; none sends the stop to the host's reader.
struct qzpprcommands {
  std::function<void(common::Env&)> here;
  std::function<std::string(common::Env&)> prompt;
  std::function<int(common::Env&, std::string_view line, bool newInput)> run;
  std::function<std::optional<std::string>(common::Env&)> input;
};
inline constexpr int kQzpprLineFailed = 1;
inline constexpr int kQzpprLineMore = 2;
inline constexpr int kQzpprLineQuit = 3;
void qzpprsetcommands(qzpcx& cx, qzpprcommands commands);
// A named session that shares the interpreter of `from` takes its stops in
// stored code the way `from` does: the same host reader and commands.
void qzpprsharestops(qzpcx& cx, const qzpcx& from);

// Whether the server can open the link: 7.3.4 and later, except from 8.0.0
// up to (not including) 8.0.4. `version` is packed as qzpocserverversion
// packs it.
bool qzpprlinkable(std::uint32_t version);

// Requests that open a debug session or attach to one (qzpprattach,
// qzpprinitsession, qzpprreattach) first put the session's database session
// into signature dependency mode; a failure to do so is not the request's.

// Opens a debug session on `target` and attaches `debugConnection` to it,
// the stops going to the session's interpreter. A refusal prints the
// server's messages 6516 to 6518 and is not an error of its own (0).
common::MsgCode qzpprattach(common::Env& env, qzpcx& cx, db::Session& debugConnection, db::Session& target);
// Detaches: a stopped server-side run goes on without stops. The debug
// connection must still be open.
void qzpprdetach(qzpcx& cx);

// Prints line `line` of the session user's stored unit `name` (a named
// block: a trigger's body) as the database keeps it, read over the debug
// connection; false when it cannot be read.
bool qzpprshowline(common::Env& env, qzpcx& cx, std::string_view name, std::uint32_t kind, std::uint32_t line);
// Prints a message of the resource file as a line of the session's
// interpreter; nothing without one.
void qzpprprint(common::Env& env, qzpcx& cx, common::MsgCode code, std::span<const std::string_view> texts,
                std::span<const std::int32_t> ints);
// The probe over the session's debug connection, made when first needed;
// null without a debug connection. Its stops go where the link's go.
engine::DatabaseProbe* qzpprprobe(common::Env& env, qzpcx& cx);
// Opens a debug session on `target`, its id in `id`: the probe's result.
// The call-area attached bit is cleared first.
// Without a debug connection qzppr 6 is pushed. A refusal shows the
// server's messages.
int qzpprinitsession(common::Env& env, qzpcx& cx, db::Session& target, std::string& id);
// Attaches the debug connection to the debug session `id` (one connection
// may be attached to several): the probe's result; a refusal shows the
// server's messages.
int qzpprattachsession(common::Env& env, qzpcx& cx, std::string_view id);
// Detaches the debug connection from the debug session `id` only.
void qzpprdetachsession(common::Env& env, qzpcx& cx, std::string_view id);
// Attaches again to a debug session whose id the host kept, the call-area
// attached bit cleared first; a refusal shows the server's messages and
// fails with qzppr 5.
common::MsgCode qzpprreattach(common::Env& env, qzpcx& cx, std::string_view id);
// Shows the server's messages 6516 to 6518 of a failed request, first
// reported first, up to the first other number; answers how many.
std::size_t qzpprmessages(common::Env& env, qzpcx& cx, std::span<const engine::vm::ProbeMessage> messages);
// The engine's call-area flag word of the session: kQzpprCallAreaAttached
// is set by a granted attach request and cleared when the link is detached
// or replaced, before a debug session is opened or attached again, and by
// qzpprclearattached (log-off).
std::uint32_t qzpprcallarea(const qzpcx& cx);
void qzpprclearattached(qzpcx& cx);
// Forgets the session's link (its teardown, or its connections going): a
// stopped server-side run goes on without stops; nothing of the session or
// its connections is touched again.
void qzpprclose(qzpcx& cx);
// Whether a server-side run of the session stands stopped; with `env` the
// refusal qzppr 4 is pushed, and the stopped statement is let go to finish
// without stops (later statements stop again).
bool qzpprstopped(qzpcx& cx, common::Env* refuse = nullptr);
// Whether `exception` is the one stored code last raised where the session
// could stop in it (a trigger, a stored procedure): a client statement that
// ran that code raising it again takes no second stop. The record is taken
// (any number).
bool qzpprtakeraised(qzpcx& cx, int exception);
// Whether QUIT was typed at a server-side stop since the last call: the
// line under which the stop came then ends the session's input.
bool qzpprtakequit(qzpcx& cx);
// The same for the session and every other named session of its family: a
// QUIT read at a stop in another session's stored call ends the program too.
bool qzpprtakequitfamily(qzpcx& cx);
// Whether stored code runs for the session (not only stands stopped) where
// the terminal's interpreter takes its stops (not a remote front end, nor a
// windowed host, whose stop keys end stored code): a pause request (Ctrl-C) then stops it at its next statement, so
// the database's interrupt check leaves the request alone.
bool qzpprpausable(qzpcx& cx);
// At a server-side stop under a client run (a block or unit that called
// the stored code): asks that client run to end at its next statement, as
// the stored run is reset under it; answers that run, or null when the
// stored code has no client caller.
qzpxc* qzpprabortcaller(qzpcx& cx);
// Whether the run is a server-side one (resumed and reset by its stop).
bool qzpprserverrun(const qzpxc& xc);

}  // namespace qz

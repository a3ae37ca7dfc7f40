// Protected engine calls. Every call into the engine or its kernel
// services that can raise a kernel error (engine::KernelError) runs inside a
// protected frame on the session's engine instance. A kernel error raised
// inside ends at the innermost open frame and never goes further: it is
// either reported (its texts shown on the interpreter's message output, the
// kernel's errors cleared) and the call's neutral result returned, or error
// qzfca 1 is pushed and returned. Any other exception passes on unchanged.
// Frames nest (an engine callback may call into the engine again), and no
// state of a frame outlives its call.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/msgcode.h"
#include "engine/compile.h"

namespace common { class Env; }
namespace engine::vm { class Session; struct RunResult; }

namespace qz {

class qzpcx;
struct qzpochost;

inline constexpr common::MsgCode kQzfcaKernel = common::msgcode("qzfca", 1);

// Report: the kernel's messages are shown and cleared. Push: qzfca 1 is
// pushed and the messages stay pending for the next report. Explain: the
// messages are shown as with Report when they say why (a numbered message
// and an interpreter to show it); otherwise qzfca 1 is pushed as with Push.
// It says no more than that the engine raised an error, so it never follows
// one that says why.
enum class qzfcaon { Report, Push, Explain };

// Runs `call` in a protected frame. True when it ran to its end; false when
// a kernel error was caught and handled as `on` says.
bool qzfcaprotect(common::Env& env, qzpcx& cx, qzfcaon on, const std::function<void()>& call);

// The same with a result: the call's result, or `neutral` after a caught
// error.
template <class R, class F>
R qzfcaresult(common::Env& env, qzpcx& cx, R neutral, F&& f) {
  R r = neutral;
  if (!qzfcaprotect(env, cx, qzfcaon::Report, [&] { r = f(); })) return neutral;
  return r;
}

// Shows and clears the kernel's pending errors, newest first. Without an
// interpreter nothing is shown and the errors stay. Always 0.
common::MsgCode qzfcakgerr(common::Env& env, qzpcx& cx);

// --- The wrappers, on the engine's operations. ---

// The compile step: compiles one unit. 0, or qzfca 1 pushed (the kernel's
// errors stay pending for the next report).
common::MsgCode qzfca19pkamh2(common::Env& env, qzpcx& cx, std::string_view text,
                              const engine::CompileOptions& options, engine::UnitResolver* resolver,
                              engine::CompileResult& result);
// Loads a checked unit into an engine session (instantiation): the main
// code of a block, or null (for other units too, and after a report).
const void* qzfca00kgiinl(common::Env& env, qzpcx& cx, engine::vm::Session& session,
                          std::shared_ptr<const engine::CheckedUnit> unit);
// Runs the block loaded by qzfca00kgiinl; false after a report.
bool qzfcarun(common::Env& env, qzpcx& cx, engine::vm::Session& session, const void* main,
              engine::vm::RunResult& result);
// Deletes every instantiation (package state) of an engine session.
void qzfcakgisdl(common::Env& env, qzpcx& cx, engine::vm::Session& session);
// Closes an engine session: 0, or 0 after a report.
int qzfca22puiclosesess(common::Env& env, qzpcx& cx, engine::vm::Session* session);
// Binds the engine to a new host (which: 1 main, 2 second). The engine's
// answer (1 bound), 0 after a report.
int qzfca21puiswitchhst(common::Env& env, qzpcx& cx, qzpochost* from, qzpochost* to, int which);
// Closes the engine's host binding at shutdown.
void qzfca23puiclosehst(common::Env& env, qzpcx& cx);
// Opens and closes the kernel's bracket around library work.
int qzfca24kguutrb(common::Env& env, qzpcx& cx, int p1);
void qzfca25kguutrc(common::Env& env, qzpcx& cx);
// Names the host through which the engine reaches stored units.
void qzfca26kguqsdh(common::Env& env, qzpcx& cx, qzpochost* host);

}  // namespace qz

namespace qz {

// The texts of the scalar assignment's retry: whether an assignment text
// sets a quoted boolean ("X:='TRUE';": the literal follows the first ":="
// directly and ends the text, case ignored), and the same text with every
// single quote replaced by a blank (same length).
bool qzfcaisquotedbool(std::string_view text);
std::string qzfcaunquote(std::string_view text);

}  // namespace qz

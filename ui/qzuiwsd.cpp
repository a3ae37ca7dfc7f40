// Server-context debugging from an interpreter window.
#include "ui/qzuiwsd.h"

#include <array>

#include "common/env.h"
#include "common/observers.h"
#include "dialogs/qzugl.h"
#include "dialogs/qzumn.h"
#include "engine/run.h"
#include "exec/qzpxc.h"
#include "foundation/qzpcx.h"
#include "foundation/qzper.h"
#include "foundation/qzpoc.h"
#include "foundation/qzxst.h"
#include "interp/qziin.h"
#include "packages/qzdcd.h"
#include "toolkit/codes.h"
#include "ui/qzucx.h"
#include "ui/qzukd.h"
#include "units/qzppu.h"
#include "units/qzppulookup.h"

namespace ui {
namespace {

// Turns a debugging session into a chain of interpreter statements and observer callbacks.
// Starting stores a fresh unit name in the session context, has the package generate a procedure
// of that name and runs it. The first stop moves the watch from the interpreter to the new run,
// whose end and release then trigger the report and the cleanup. The two names in the context are
// the shared state: each later step reads them again, and finding one unset tells it that there is
// nothing to do.
constexpr std::size_t kStatementRoom = 128;
constexpr std::uint16_t kStart = toolkit::id(toolkit::Command::StartServerDebug);
constexpr std::uint16_t kStop = toolkit::id(toolkit::Command::StopServerDebug);
// Statuses of a run that ended without an error text.
constexpr std::int32_t kEndedOtherwise = -2, kFailed = -8, kLeftSuspended = -9;

// Text and integer arguments travel in separate lists, each taken in its own order: in "(%s, %d,
// %s)" the two texts go to the %s places and the single integer to %d. Callers treat a nonzero
// result as a statement that must not be run.
common::MsgCode format(common::Env& env, std::string& out, std::size_t room, std::string_view fmt,
                       std::span<const std::string_view> texts, std::span<const std::int32_t> ints = {}) {
  return qz::qzxstprintf(env, out, room, fmt, texts, ints);
}

// The generated client procedure of that name, or null.
qz::qzppu* clientUnit(common::Env& env, qz::qzpcx& cx, const std::string& name) {
  // Callers take null to mean that no such procedure exists: start() makes it an error, while
  // ended() and gone() just skip the removal.
  common::ErrorFrame quiet(env.errors());
  return qz::qzppufind(env, cx, name, qz::kQzppuProcedures);
}

}  // namespace

// For example, it's becomes 'it''s', and an empty text becomes '', so the result can be placed in
// a statement as it is.
std::string serverDebugLiteral(std::string_view text) {
  std::string s = "'";
  for (char ch : text) {
    s += ch;
    if (ch == '\'') s += '\'';
  }
  s += '\'';
  return s;
}

common::MsgCode initDebugStatement(common::Env& env, std::string_view name, std::string_view unit, std::string& out) {
  const std::string a = serverDebugLiteral(name), b = serverDebugLiteral(unit);
  const std::string_view texts[] = {a, b};
  // The fixed part takes 29 characters. The enclosing and doubled quotes of both literals count
  // against the room as well, so a name full of quotes reaches the limit sooner.
  return format(env, out, kStatementRoom, "QNT_QZ_CTXDBG.INIT_DEBUG(%s, %s);", texts);
}

common::MsgCode sendResultsStatement(common::Env& env, std::string_view name, std::string_view unit,
                                     std::string& out) {
  const std::string a = serverDebugLiteral(name), b = serverDebugLiteral(unit);
  const std::string_view texts[] = {a, b};
  return format(env, out, kStatementRoom, "QNT_QZ_CTXDBG.SEND_DBGRESULTS(%s, %s);\n", texts);
}

common::MsgCode stopSessionStatement(common::Env& env, std::string_view name, std::int32_t status,
                                     std::string& out) {
  const std::string a = serverDebugLiteral(name);
  const std::string_view texts[] = {a};
  const std::int32_t ints[] = {status};
  return format(env, out, kStatementRoom, "QNT_QZ_CTXDBG.STOP_DEBUGSESSION(%s, %d);\n", texts, ints);
}

common::MsgCode stopSessionStatement(common::Env& env, std::string_view name, std::int32_t error,
                                     std::string_view text, std::string& out) {
  static constexpr std::string_view kFormat = "QNT_QZ_CTXDBG.STOP_DEBUGSESSION(%s, %d, %s);\n";
  const std::string a = serverDebugLiteral(name), b = serverDebugLiteral(text);
  const std::string_view texts[] = {a, b};
  const std::int32_t ints[] = {error};
  // Sized to its parts: an error text of any length fits.
  return format(env, out, kFormat.size() + a.size() + b.size() + 32, kFormat, texts, ints);
}

std::optional<std::string> dropServerProcedureStatement(std::string_view name) {
  const std::string procedure = "QZ_" + std::string(name);
  // The name goes into the statement unquoted, so the whole prefixed name has to pass as an
  // identifier. ORDERS gives DROP PROCEDURE QZ_ORDERS; while an empty name is turned away first,
  // as it would leave the bare prefix.
  if (name.empty() || !qz::qzdcdidentifier(procedure)) return std::nullopt;
  return "DROP PROCEDURE " + procedure + ";";
}

ServerDebugging::ServerDebugging(UiContext& ui) : ui_(ui) {}

ServerDebugging::~ServerDebugging() { unwatch(); }

// Takes this object off whichever observer lists it is on, so that no callback reaches it after
// destruction or a failed start. The flag and the pointer record those registrations and must
// change together with them.
void ServerDebugging::unwatch() {
  if (watchesInterpreter_) ui_.interpreter().observers.remove(this);
  watchesInterpreter_ = false;
  if (run_) run_->observers.remove(this);
  run_ = nullptr;
}

std::optional<std::string> ServerDebugging::name() const {
  const auto& t = ui_.cx().uiText1;
  // An empty string counts as unset. The caller gets a copy, which stays valid when the context's
  // names are changed later.
  return t && !t->empty() ? t : std::nullopt;
}

std::optional<std::string> ServerDebugging::unitName() const {
  const auto& t = ui_.cx().uiText2;
  return t && !t->empty() ? t : std::nullopt;
}

void ServerDebugging::enable(std::uint16_t command, bool on) {
  // The window's menu and every other window's (the application menu).
  dialogs::enableCommand(ui_.session(), {}, command, on);
}

void ServerDebugging::setUnitName(const std::string* unit) {
  qz::qzpcxattrs a;
  // Only the unit name is selected here, so the server-debug name stays as it is. A null argument
  // clears the unit name.
  a.mask = {qz::kQzpcxMore, qz::kQzpcxMore, qz::w3::kUiText2 | qz::w3::kUiText2Length};
  a.uiText2.text = unit ? unit->c_str() : nullptr;
  a.uiText2.length = unit ? unit->size() : 0;
  qz::qzpcxset(ui_.cx(), a);
}

common::MsgCode ServerDebugging::run(std::string_view statement) {
  common::Env& env = ui_.env();
  qz::qziin& in = ui_.interpreter();
  // What the user was typing stays collected for the next line.
  const std::string saved = in.input;
  const int before = env.errors().count();
  const int rc = qz::qziininterpret(env, in, statement, true);
  in.input = saved;
  if (rc != qz::kQziinFailed) return 0;
  // A failure that pushed nothing gets a general error, so the value returned below belongs to
  // this statement and not to an older pending error.
  if (env.errors().count() == before) env.errors().push(kUiwStatementFailed, {std::string(statement)});
  return env.errors().last();
}

void ServerDebugging::showState() {
  common::Env& env = ui_.env();
  const bool unit = unitName().has_value();
  common::ErrorFrame quiet(env.errors());
  // A unit name means that a session is under way, so start is off then and the connection is not
  // even asked about.
  enable(kStart, !unit && qz::qzpocisconnected(env, ui_.cx(), 0));
  if (unit) enable(kStop, true);
}

void ServerDebugging::connected() { enable(kStart, true); }

void ServerDebugging::disconnected() {
  enable(kStop, false);
  enable(kStart, false);
  // Without a server-debug name no session was begun here, and there is nothing to wind up.
  if (name()) stop();
}

void ServerDebugging::start() {
  common::Env& env = ui_.env();
  qz::qzpcx& cx = ui_.cx();
  if (!name()) {
    // A cancelled dialog, or one that cannot open, changes nothing.
    dialogs::ServerDebugNameDialog::open(ui_);
    // The context, not the dialog's result, tells whether a name was entered.
    if (!name()) return;
  }
  enable(kStop, true);
  enable(kStart, false);
  bool stored = false;
  // Undoes what start() has done so far. The flag keeps it from touching the unit name in the
  // context before this call has set one.
  auto fail = [&] {
    unwatch();
    enable(kStart, true);
    if (stored) setUnitName(nullptr);
  };
  const std::optional<std::string> unit = qz::qzppuuniquepuname(env, cx);
  if (!unit) return fail();
  setUnitName(&*unit);
  stored = true;
  std::string statement;
  if (initDebugStatement(env, *name(), *unit, statement) || run(statement)) return fail();
  // The package call can succeed without leaving a client procedure, so its presence is checked
  // before anything is run.
  if (!clientUnit(env, cx, *unit)) {
    env.errors().push(kUiwNoGeneratedUnit, {*unit});
    return fail();
  }
  // Must come before the procedure is run: its first stop happens during that run and would
  // otherwise go unseen.
  ui_.interpreter().observers.add(qz::kQziinEvStopHandled, &followUp, this);
  watchesInterpreter_ = true;
  const std::string_view texts[] = {*unit};
  if (format(env, statement, kStatementRoom, "%s;\n", texts) || run(statement)) return fail();
}

void ServerDebugging::stop() {
  // This has to precede the clearing of the names below, because ended() and gone() read them and
  // return early without them.
  if (unitName()) {
    // The run's end and removal come back through the follow-up.
    runCommand(ui_, common::msgcode("qzcrs", 1));
  }
  qz::qzpcxattrs a;
  a.mask = {qz::kQzpcxMore, qz::kQzpcxMore,
            qz::w3::kUiText1 | qz::w3::kUiText1Length | qz::w3::kUiText2 | qz::w3::kUiText2Length};
  // The attributes are left at their defaults while the mask selects both texts, which clears both
  // names in one call.
  qz::qzpcxset(ui_.cx(), a);
  enable(kStop, false);
}

common::MsgCode ServerDebugging::followUp(common::Env&, void* data, std::uint32_t bits, void* sender, void*) {
  auto& self = *static_cast<ServerDebugging*>(data);
  if ((bits & qz::kQziinEvStopHandled) && self.watchesInterpreter_) return self.stopped();
  // The sender is compared with the followed run, so events of other runs are ignored.
  if ((bits & qz::kQzpxcEvEnd) && sender == self.run_) return self.ended(*self.run_);
  if ((bits & qz::kQzpxcEvRelease) && sender == self.run_) return self.gone();
  return 0;
}

// The generated procedure stopped for the first time: follow its run from
// now on, and give the user a fresh prompt.
common::MsgCode ServerDebugging::stopped() {
  qz::qzpcx& cx = ui_.cx();
  if (!cx.runList || cx.runList->empty()) return 0;
  // The run that has just stopped is taken from the end of the list, where the newest one stands.
  qz::qzpxc* newest = cx.runList->at(cx.runList->count() - 1);
  // Only the first stop matters here; later stops of the same run must not register the observer
  // again.
  ui_.interpreter().observers.remove(this);
  watchesInterpreter_ = false;
  newest->observers.add(qz::kQzpxcEvEnd | qz::kQzpxcEvRelease, &followUp, this);
  run_ = newest;
  interpretCommand(ui_, "\n");
  return 0;
}

// The run ended: its outcome goes back through the package.
common::MsgCode ServerDebugging::ended(qz::qzpxc& xc) {
  const std::optional<std::string> session = name();
  if (!session) return 0;
  common::Env& env = ui_.env();
  qz::qzpcx& cx = ui_.cx();
  const engine::vm::RunContext* engineRun = xc.run;
  const std::int32_t error = engineRun ? engineRun->exceptionNumber() : 0;
  std::string statement;
  // Results are fetched only for a run that is neither suspended nor failed and has no positive
  // exception number. With error 0 a finished run goes this way; with error 1 it is reported as
  // stopped below.
  if (xc.state != qz::qzpxc::Suspended && xc.state != qz::qzpxc::Failed && error <= 0) {
    const std::optional<std::string> results = qz::qzppuuniquepuname(env, cx);
    if (!results) return env.errors().last();
    if (common::MsgCode rc = sendResultsStatement(env, *session, *results, statement)) return rc;
    if (common::MsgCode rc = run(statement)) return rc;
    // The procedure generated for the results is needed just for this step, so it is removed at
    // once.
    if (qz::qzppu* unit = clientUnit(env, cx, *results))
      if (common::MsgCode rc = qz::qzppudestroy(env, unit)) return rc;
    return 0;
  }
  std::optional<std::string> text = qz::qzpertxterr(env, cx);
  // The engine keeps an unhandled exception's text with the run rather than
  // on the kernel's stack: it is the run's pending error text as well.
  if (!text && engineRun && error > 0 &&
      (engineRun->status() == engine::vm::RunStatus::Unhandled || engineRun->status() == engine::vm::RunStatus::Failed) &&
      !engineRun->lastResult().message.empty())
    text = engineRun->lastResult().message;
  common::MsgCode rc = 0;
  if (text) {
    rc = stopSessionStatement(env, *session, error, *text, statement);
  } else {
    // Without a text, a failed run sends -8 and a suspended one -9. The remaining -2 is for a run
    // in neither state whose exception number is above 0.
    const std::int32_t status = xc.state == qz::qzpxc::Failed      ? kFailed
                                : xc.state == qz::qzpxc::Suspended ? kLeftSuspended
                                                                   : kEndedOtherwise;
    rc = stopSessionStatement(env, *session, status, statement);
  }
  return rc ? rc : run(statement);
}

// The run is gone: the generated procedure and the server procedure go.
common::MsgCode ServerDebugging::gone() {
  // The registration is reached through the pointer, so it is removed before the pointer is
  // cleared.
  run_->observers.remove(this);
  run_ = nullptr;
  enable(kStart, true);
  const std::optional<std::string> session = name(), unit = unitName();
  if (!session || !unit) return 0;
  common::Env& env = ui_.env();
  if (qz::qzppu* generated = clientUnit(env, ui_.cx(), *unit)) {
    if (common::MsgCode rc = qz::qzppudestroy(env, generated)) return rc;
    if (const std::optional<std::string> drop = dropServerProcedureStatement(*session))
      if (common::MsgCode rc = run(*drop)) return rc;
  }
  // Clearing the unit name marks the session as over, and showState() can then offer start again.
  setUnitName(nullptr);
  return 0;
}

}  // namespace ui

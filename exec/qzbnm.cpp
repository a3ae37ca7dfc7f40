// The natives through which the debugger front end inspects and steers the program, as C++ entry points.
#include "exec/qzbnm.h"

#include <thread>

#include "common/env.h"
#include "exec/qzacx.h"
#include "exec/qzast.h"
#include "exec/qzbbp.h"
#include "exec/qzbcx.h"
#include "exec/qzbfo.h"
#include "exec/qzbhd.h"
#include "exec/qzblo.h"
#include "exec/qzbmg.h"
#include "exec/qzbpk.h"
#include "exec/qzbst.h"
#include "exec/qzbvl.h"
#include "exec/qzbwv.h"
#include "foundation/qzpcx.h"
#include "foundation/qzper.h"
#include "nls/nls.h"
#include "units/qzpns.h"
#include "units/qzppu.h"

namespace qz {

namespace {

constexpr common::MsgCode kBadHandle = common::msgcode("qzbnm", 2);
constexpr common::MsgCode kBadArgument = common::msgcode("qzbnm", 3);
constexpr common::MsgCode kNoStack = common::msgcode("qzbnm", 4);
constexpr common::MsgCode kNoNotice = common::msgcode("qzbnm", 5);
constexpr common::MsgCode kNoRoot = common::msgcode("qzbnm", 6);
constexpr common::MsgCode kAssignRefused = common::msgcode("qzbnm", 7);
constexpr common::MsgCode kNoUnit = common::msgcode("qzbnm", 8);

// Pushes and returns the same code, so a body can fail in one statement.
common::MsgCode pushed(common::Env& env, common::MsgCode code, std::string_view arg = {}) {
  if (arg.empty()) env.errors().push(code);
  else env.errors().push(code, {arg});
  return code;
}

// A negative handle has its upper bits set and gives 0 as well. No live handle has id 0, so
// callers can treat it as not found.
std::uint32_t id32(std::int64_t handle) {
  // Handles carry their id in the low 32 bits; anything above is forged.
  return (static_cast<std::uint64_t>(handle) >> 32) == 0 ? static_cast<std::uint32_t>(handle) : 0;
}

// For failures before a session is known: there is no error stack to push onto, so the text goes
// straight into the result.
qzbnmresult refused(std::string_view why) {
  qzbnmresult r;
  r.thrown = true;
  r.message = std::string(why);
  return r;
}

// The session of a handle, only on the thread waiting in the front end
// (checked under the registry's lock, so the session cannot go meanwhile).
qzbcx* waitingSession(std::int64_t handle) {
  qzbcx* found = nullptr;
  const std::uint32_t id = id32(handle);
  if (id == 0) return nullptr;
  qzbhdwith(id, qzbhdkind::Session, [&](void* p) {
    // The kind given to the registry makes this cast valid. The thread test means that a live
    // handle used from another thread is answered like a dead one.
    auto* b = static_cast<qzbcx*>(p);
    if (b->waiting.load() == std::this_thread::get_id()) found = b;
  });
  return found;
}

// The steps every native shares: the session, a fresh error frame, and a
// failure turned into the exception (its message: the first argument of
// the oldest entry).
template <class F>
qzbnmresult native(std::int64_t handle, F&& body) {
  // A handle of 0 is no error: the result is empty, nothing is thrown and the body does not run.
  if (handle == 0) return {};
  qzbcx* bcx = waitingSession(handle);
  if (!bcx) return refused("no debugger session stopped for this handle on this thread");
  common::Env& env = *bcx->cx->env;
  // The frame starts empty for this call, so entry 0 below is the first thing that went wrong here
  // and not something left from the program's own run.
  common::ErrorFrame frame(env.errors());
  qzbnmresult r;
  // Any nonzero code counts as failure; its value is not passed on. A body must therefore return
  // nonzero whenever it failed, and should have pushed an entry, or the front end gets only the
  // general sentence.
  if (body(env, *bcx, r) != 0) {
    r.thrown = true;
    r.bytes.reset();
    // The whole sentence of the oldest entry: a front end shows it as it
    // stands, and a bare argument (a handle's number) says nothing alone.
    const common::ErrorEntry* oldest = env.errors().entry(0);
    std::string text;
    if (oldest) {
      const common::ErrorEntry entry = *oldest;  // formatting may push onto the stack
      bool tooLong = false;
      qzperformat(env, *bcx->cx, entry, text, 4000, tooLong);
    }
    r.message = text.empty() ? std::string("The request failed.") : text;
  }
  return r;
}

// A reply built in a message of the session.
template <class F>
common::MsgCode reply(common::Env& env, qzbcx& bcx, qzbnmresult& r, std::uint32_t tag, F&& write) {
  // The bytes are copied into the result only after the whole message was written, so a failure
  // halfway leaves no partial reply. The tag stays in the message object and is not sent.
  qzbmg msg(&bcx, tag);
  if (common::MsgCode rc = write(msg)) return rc;
  r.bytes.emplace(msg.bytes().begin(), msg.bytes().end());
  return 0;
}

template <class T>
T* record(common::Env& env, qzbcx& bcx, std::int64_t handle, qzbhdkind kind) {
  // The session is given as the owner, so a handle that is live in another session finds nothing
  // here. The kind must fit T, because the registry returns an untyped pointer.
  T* rec = qzbhdget<T>(id32(handle), kind, &bcx);
  if (!rec) {
    // What the handle was meant to be, so the front end can tell a stale
    // value handle from a package one.
    const char* what = kind == qzbhdkind::Value     ? "value"
                       : kind == qzbhdkind::Package ? "package"
                                                    : "host object";
    env.errors().push(kBadHandle, {std::to_string(handle), what});
  }
  return rec;
}

// Valid indexes run from 0 to one less than the number of frames. Each failure pushes its entry
// before null is returned, which is why callers can return the last error.
qzbfr* frameAt(common::Env& env, qzbcx& bcx, std::int32_t index) {
  if (!bcx.stack) {
    pushed(env, kNoStack);
    return nullptr;
  }
  if (index < 0 || static_cast<std::size_t>(index) >= bcx.stack->frames.size()) {
    pushed(env, kBadArgument, std::to_string(index));
    return nullptr;
  }
  return bcx.stack->frames[static_cast<std::size_t>(index)].get();
}

common::MsgCode valueList(common::Env& env, qzbmg& msg, const std::vector<qzbvl*>& list) {
  return qzbvladdlist(env, list, msg);
}

}  // namespace

qzbnmresult qzbnmabort(std::int64_t cx) {
  const std::uint32_t id = id32(cx);
  // Does not go through native, which accepts only the waiting thread: a request to abort has to
  // work from other threads too. It runs under the registry's lock, so the request must not add or
  // remove handles. A dead handle is ignored.
  if (id != 0) qzbhdwith(id, qzbhdkind::Session, [](void* p) { qzbcxabortrequest(*static_cast<qzbcx*>(p)); });
  return {};
}

qzbnmresult qzbnmpause(std::int64_t cx) {
  const std::uint32_t id = id32(cx);
  // Works like qzbnmabort, from any thread and without an answer, so the front end cannot tell
  // from the result whether the session still exists.
  if (id != 0) qzbhdwith(id, qzbhdkind::Session, [](void* p) { qzbcxpause(*static_cast<qzbcx*>(p)); });
  return {};
}

void qzbnmlistening(std::int64_t cx, std::string_view host, std::int32_t port, std::string_view token) {
  const std::uint32_t id = id32(cx);
  if (id == 0) return;
  // The host's callback runs while the registry is locked: the session cannot go away meanwhile,
  // but the callback must not add or remove handles.
  qzbhdwith(id, qzbhdkind::Session, [&](void* p) {
    auto& bcx = *static_cast<qzbcx*>(p);
    if (!bcx.callbacks.address) return;
    // Not the session's environment: this runs on the link's thread.
    common::Env scratch;
    // Errors pushed into the scratch environment end with it, and the returned code is dropped,
    // since the link's thread has no caller to report to.
    bcx.callbacks.address(scratch, bcx, host, port, token);
  });
}

qzbnmresult qzbnmgetStack(std::int64_t cx) {
  return native(cx, [](common::Env& env, qzbcx& bcx, qzbnmresult& r) -> common::MsgCode {
    qzbst* stack = nullptr;
    // The stack belongs to the session and is only borrowed here. The frame indexes that the other
    // natives take count within the session's stack.
    if (common::MsgCode rc = qzbstcreate(env, bcx, stack)) return rc;
    return reply(env, bcx, r, 1, [&](qzbmg& msg) { return qzbstadd2message(env, *stack, msg); });
  });
}

qzbnmresult qzbnmgetFrameValues(std::int64_t cx, std::int32_t kind, std::int32_t index) {
  return native(cx, [&](common::Env& env, qzbcx& bcx, qzbnmresult& r) -> common::MsgCode {
    qzbfr* frame = frameAt(env, bcx, index);
    if (!frame) return env.errors().last();
    std::vector<qzbvl*> list;
    // The kind is handed on unchecked; deciding what it selects, and refusing an unknown one, is
    // left to the frame module.
    if (common::MsgCode rc = qzbfrgetlist(env, bcx, *frame, kind, list)) return rc;
    return reply(env, bcx, r, static_cast<std::uint32_t>(kind), [&](qzbmg& msg) { return valueList(env, msg, list); });
  });
}

qzbnmresult qzbnmsetFrameValue(std::int64_t cx, std::int32_t index, qzbnmtext assignment) {
  return native(cx, [&](common::Env& env, qzbcx& bcx, qzbnmresult&) -> common::MsgCode {
    qzbfr* frame = frameAt(env, bcx, index);
    if (!frame) return env.errors().last();
    if (common::MsgCode rc = qzbfrvalueset(env, bcx, *frame, index, assignment.value_or(""))) {
      // A refusal with its reason is passed on; otherwise the engine's own
      // messages name its internals: the front end is told what was refused.
      if (rc != kQzbfrRefused && rc != kQzbfrNoFrame) return rc;
      // The stack has to be emptied first: native shows the oldest entry, and that would otherwise
      // still be the engine's. The code returned may stay rc, as native only tests it for zero.
      env.errors().clear();
      env.errors().push(kAssignRefused, {assignment.value_or("")});
      return rc;
    }
    return 0;
  });
}

qzbnmresult qzbnmgetTableValues(std::int64_t cx, std::int64_t value, std::int32_t first, std::int32_t count) {
  // A null value has no elements to ask for. This returns before the session is looked up, so it
  // is no error even with a dead session handle.
  if (value == 0) return {};
  return native(cx, [&](common::Env& env, qzbcx& bcx, qzbnmresult& r) -> common::MsgCode {
    qzbvl* v = record<qzbvl>(env, bcx, value, qzbhdkind::Value);
    // record has already pushed the entry with the handle and its kind, so only the code is
    // returned here.
    if (!v) return kBadHandle;
    std::vector<qzbvl*> list;
    if (common::MsgCode rc = qzbvlgettablevalues(env, *v, first, count, list)) return rc;
    return reply(env, bcx, r, 12, [&](qzbmg& msg) { return valueList(env, msg, list); });
  });
}

qzbnmresult qzbnmgetPackages(std::int64_t cx, std::int8_t flags) {
  return native(cx, [&](common::Env& env, qzbcx& bcx, qzbnmresult& r) -> common::MsgCode {
    std::vector<qzbpk*> list;
    // The Java byte is signed. Going through uint8_t keeps the top bit from spreading: -128
    // arrives as 0x80 and not with all upper bits set.
    if (common::MsgCode rc = qzbcxgetpackages(env, bcx, static_cast<std::uint8_t>(flags), list)) return rc;
    return reply(env, bcx, r, 0, [&](qzbmg& msg) { return qzbpkaddlist(env, list, msg); });
  });
}

qzbnmresult qzbnmgetPackageValues(std::int64_t cx, std::int64_t package) {
  if (package == 0) return {};
  return native(cx, [&](common::Env& env, qzbcx& bcx, qzbnmresult& r) -> common::MsgCode {
    // Looked up anew on each call, so a handle kept from an earlier package list ends in an error
    // and not in a freed record.
    qzbpk* pk = record<qzbpk>(env, bcx, package, qzbhdkind::Package);
    if (!pk) return kBadHandle;
    std::vector<qzbvl*> list;
    if (common::MsgCode rc = qzbpkgetvalues(env, bcx, *pk, list)) return rc;
    return reply(env, bcx, r, 0, [&](qzbmg& msg) { return valueList(env, msg, list); });
  });
}

qzbnmresult qzbnmsetPackageValue(std::int64_t cx, std::int64_t package, qzbnmtext assignment) {
  if (package == 0) return {};
  return native(cx, [&](common::Env& env, qzbcx& bcx, qzbnmresult&) -> common::MsgCode {
    qzbpk* pk = record<qzbpk>(env, bcx, package, qzbhdkind::Package);
    if (!pk) return kBadHandle;
    // Here every failure is replaced by the one message that names the refused assignment,
    // whatever its code.
    if (common::MsgCode rc = qzbpksetvalue(env, bcx, *pk, assignment.value_or(""))) {
      // The engine's own messages name its internals: the front end is
      // told what was refused.
      env.errors().clear();
      env.errors().push(kAssignRefused, {assignment.value_or("")});
      return rc;
    }
    return 0;
  });
}

qzbnmresult qzbnmgetWatchValue(std::int64_t cx, std::int32_t index, qzbnmtext expression) {
  return native(cx, [&](common::Env& env, qzbcx& bcx, qzbnmresult& r) -> common::MsgCode {
    qzbfr* frame = frameAt(env, bcx, index);
    if (!frame) return env.errors().last();
    // The expression is upper-cased before it is evaluated; qzbnmsetWatchValue hands its texts on
    // as they came.
    const std::string upper = nls::toUpper(expression.value_or(""));
    // The value belongs to this call alone and must live until the reply is written, so its owner
    // stands outside the lambda that writes it.
    std::unique_ptr<qzbvl> value;
    common::MsgCode rc = qzbwvgetvalue(env, bcx, *frame, upper, value);
    if (rc) return rc;
    return reply(env, bcx, r, 0, [&](qzbmg& msg) { return qzbvladd2message(env, *value, msg); });
  });
}

qzbnmresult qzbnmsetWatchValue(std::int64_t cx, std::int32_t index, qzbnmtext expression, qzbnmtext assignment) {
  return native(cx, [&](common::Env& env, qzbcx& bcx, qzbnmresult&) -> common::MsgCode {
    qzbfr* frame = frameAt(env, bcx, index);
    if (!frame) return env.errors().last();
    // Frame and index are both passed on, and errors go to the front end as they were pushed,
    // without the replacement done for plain assignments.
    return qzbwvsetvalue(env, bcx, *frame, index, expression.value_or(""), assignment.value_or(""));
  });
}

qzbnmresult qzbnmgetFormObjects(std::int64_t cx, std::int32_t kind, std::int64_t parent) {
  return native(cx, [&](common::Env& env, qzbcx& bcx, qzbnmresult& r) -> common::MsgCode {
    // Parent 0 stands for the root of the host's objects, so a front end can start without a
    // handle and then go down with the handles it receives.
    qzbfo* p = parent == 0 ? bcx.root.get() : record<qzbfo>(env, bcx, parent, qzbhdkind::HostObject);
    // The two cases differ in who reports: a missing root has no entry yet, while record has
    // pushed one for a bad handle.
    if (!p) return parent == 0 ? pushed(env, kNoRoot) : kBadHandle;
    std::vector<qzbfo*> list;
    if (common::MsgCode rc = qzbfogetlist(env, bcx, *p, kind, list)) return rc;
    return reply(env, bcx, r, static_cast<std::uint32_t>(kind), [&](qzbmg& msg) { return qzbfoaddlist(env, list, msg); });
  });
}

qzbnmresult qzbnmsetFormValue(std::int64_t cx, std::int64_t object, qzbnmtext value) {
  if (object == 0) return {};
  return native(cx, [&](common::Env& env, qzbcx& bcx, qzbnmresult&) -> common::MsgCode {
    qzbfo* o = record<qzbfo>(env, bcx, object, qzbhdkind::HostObject);
    if (!o) return kBadHandle;
    return qzbfosetvalue(env, bcx, *o, value.value_or(""));
  });
}

qzbnmresult qzbnmmanageBreakLine(std::int64_t cx, std::int32_t action, qzbnmtext unit, std::int32_t unitType,
                                 qzbnmtext file, qzbnmtext owner, qzbnmtext library, std::int32_t kind,
                                 std::int32_t line) {
  return native(cx, [&](common::Env& env, qzbcx& bcx, qzbnmresult&) -> common::MsgCode {
    // The location serves two purposes: creating stores it in the new breakpoint, while the other
    // actions use it only as a key to find an existing one.
    std::unique_ptr<qzblo> loc = qzblofromargs(unit, unitType, file, owner, library, kind, line);
    if (action == kQzbnmCreate) {
      // Not left pending for a unit that will never come.
      if (qzblotrigger(env, *bcx.cx, *loc)) return pushed(env, kQzbbpTrigger, *loc->owner + "." + *loc->unitName);
      // The location moves into the breakpoint here, so from now on it has to be read through bp.
      qzbbp* bp = qzbbpcreate(env, bcx, std::move(loc), 0);
      if (!bp) return env.errors().last();
      // Records what the user wants, apart from whether the breakpoint could be set.
      bp->userEnabled = true;
      if (qzbbpenable(env, *bp) != 0) {
        // Enabling failed: the front end hears it twice, through the notice
        // (line 0) and the exception; the breakpoint stays, disabled.
        const common::MsgCode why = env.errors().last();
        // The code was saved above because disabling may push entries of its own, and the
        // exception should give the first reason. The notice has its own error frame for the same
        // purpose.
        qzbbpdisable(env, *bp);
        { common::ErrorFrame quiet(env.errors()); qzbcxnotifybuilder(env, bcx, *bp->location, 0); }
        // Without the fallback, a failure that pushed nothing would return 0, and native would
        // report success.
        return why ? why : kQzbbpNoActions;
      }
      return 0;
    }
    qzbbp* bp = qzbbpfind(bcx, loc.get(), 0);
    // An unknown breakpoint and an unknown action share one message, which gives the action
    // number. The range test depends on delete, enable and disable being neighbours, with delete
    // lowest and disable highest.
    if (!bp || action < kQzbnmDelete || action > kQzbnmDisable) return pushed(env, kBadArgument, std::to_string(action));
    if (action == kQzbnmDelete) return qzbbpdestroy(env, bp);
    if (action == kQzbnmEnable) {
      bp->userEnabled = true;
      // The wish to have it enabled is already stored, so a failure to set it now is kept quiet
      // and the request succeeds.
      common::ErrorFrame quiet(env.errors());
      // Existing actions mean the breakpoint is already set; enabling again is skipped so that it
      // does not get them twice.
      if (bp->actions.empty()) qzbbpenable(env, *bp);
      return 0;
    }
    // Cleared before disabling, so the user's choice is recorded even if disabling fails.
    bp->userEnabled = false;
    return qzbbpdisable(env, *bp);
  });
}

qzbnmresult qzbnmmanageBreakException(std::int64_t cx, std::int32_t action, std::int32_t number) {
  return native(cx, [&](common::Env& env, qzbcx& bcx, qzbnmresult&) -> common::MsgCode {
    if (action == kQzbnmCreateException) {
      // An exception breakpoint has no location and is known by its number alone; the same null
      // and number find it again for deletion.
      qzbbp* bp = qzbbpcreate(env, bcx, nullptr, number);
      if (!bp) return env.errors().last();
      bp->userEnabled = true;
      if (common::MsgCode rc = qzbbpenable(env, *bp)) {
        common::ErrorFrame quiet(env.errors());
        // Unlike a line breakpoint, one that cannot be enabled is not kept. The destroy runs in
        // its own error frame so that its messages do not mix with the reason returned.
        qzbbpdestroy(env, bp);
        return rc;
      }
      return 0;
    }
    qzbbp* bp = action == kQzbnmDeleteException ? qzbbpfind(bcx, nullptr, number) : nullptr;
    // The message gives the exception number when a delete found nothing, and the action number
    // when the action itself is unknown.
    if (!bp) return pushed(env, kBadArgument, std::to_string(action == kQzbnmDeleteException ? number : action));
    return qzbbpdestroy(env, bp);
  });
}

namespace {

common::MsgCode startStep(common::Env& env, qzbcx& bcx, const qzastattrs& a) {
  // Stepping reuses the one step action held by the session's debug actions. If it was never set
  // up, the request fails with an entry that names the step.
  qzacx* acx = bcx.cx->debugActions.get();
  if (!acx || !acx->step) return pushed(env, kBadArgument, "step");
  // Enabling drops the stop record, so the mode comes after it.
  if (common::MsgCode rc = qzaacset(env, *acx->step, 1)) return rc;
  return qzastset(env, *acx->step, a);
}

}  // namespace

qzbnmresult qzbnmsetStepAction(std::int64_t cx, std::int32_t kind) {
  return native(cx, [&](common::Env& env, qzbcx& bcx, qzbnmresult&) -> common::MsgCode {
    // Checked first, because the selection below would treat every number other than 1 and 2 as
    // stepping out.
    if (kind < 1 || kind > 3) return pushed(env, kBadArgument, "step kind " + std::to_string(kind));
    qzastattrs a;
    a.mode = kind == 1 ? kQzastInto : kind == 2 ? kQzastOver : kQzastOut;
    a.count = 1;
    return startStep(env, bcx, a);
  });
}

qzbnmresult qzbnmsetStepToAction(std::int64_t cx, qzbnmtext unit, std::int32_t unitType, qzbnmtext file,
                                 qzbnmtext owner, qzbnmtext library, std::int32_t kind, std::int32_t line) {
  return native(cx, [&](common::Env& env, qzbcx& bcx, qzbnmresult&) -> common::MsgCode {
    // The lookup does not use the line, so the location carries 0 and the wanted line goes into
    // the step's attributes.
    std::unique_ptr<qzblo> loc = qzblofromargs(unit, unitType, file, owner, library, kind, 0);
    std::vector<qzppu*> units = qzblogetpus(env, *bcx.cx, *loc);
    // When no unit matches, the request ends without an error and no step is started.
    if (units.empty()) return 0;
    // The first unit found is the default. One that lives in the current namespace replaces it,
    // since the same name can be loaded in several namespaces and only one of them can be the
    // target.
    qzppu* target = units.front();
    qzpns* current = bcx.cx->currentNamespace;
    for (auto it = units.rbegin(); it != units.rend(); ++it)
      if ((*it)->ns == current) {
        target = *it;
        break;
      }
    qzastattrs a;
    a.unit = target;
    a.line = line;
    a.mode = kQzastTo;
    return startStep(env, bcx, a);
  });
}

qzbnmresult qzbnmgetAlteredBpInfo(std::int64_t cx) {
  return native(cx, [](common::Env& env, qzbcx& bcx, qzbnmresult& r) -> common::MsgCode {
    // Taking the notice empties the session's slot, so it is delivered once: a second call without
    // a new notice fails. It is also gone if writing the reply fails.
    std::unique_ptr<qzbcxaltered> notice = std::move(bcx.altered);
    if (!notice) return pushed(env, kNoNotice);
    return reply(env, bcx, r, 0, [&](qzbmg& msg) -> common::MsgCode {
      if (common::MsgCode rc = qzbloadd2message(env, *notice->location, msg)) return rc;
      // The requested line follows the location record, whose own line may differ, so the front
      // end can match the notice to what it asked for.
      msg.ub4(static_cast<std::uint32_t>(notice->requested));
      return 0;
    });
  });
}

qzbnmresult qzbnmgetUnitSource(std::int64_t cx, qzbnmtext unit, std::int32_t unitType, qzbnmtext file,
                               qzbnmtext owner, qzbnmtext library, std::int32_t kind) {
  return native(cx, [&](common::Env& env, qzbcx& bcx, qzbnmresult& r) -> common::MsgCode {
    std::unique_ptr<qzblo> loc = qzblofromargs(unit, unitType, file, owner, library, kind, 0);
    std::vector<qzppu*> units = qzblogetpus(env, *bcx.cx, *loc);
    // Takes the first match. No unit and a unit without source text both end in the same message
    // with the unit's name.
    std::optional<std::string> text = units.empty() ? std::nullopt : qzppugsource(env, *units.front());
    if (!text) return pushed(env, kNoUnit, unit.value_or(""));
    // The source is the whole reply, without a byte count in front. It does not pass through a
    // message string, so it is not cut at 65,535 bytes.
    r.bytes.emplace(text->begin(), text->end());
    return 0;
  });
}

}  // namespace qz

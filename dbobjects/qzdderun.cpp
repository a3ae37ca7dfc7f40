// The dictionary runner: runs an entry point of QNT_QZ in a fresh execution context of the session.
#include "dbobjects/qzdderun.h"

#include <array>

#include "common/env.h"
#include "common/errors.h"
#include "dbobjects/qzddecall.h"
#include "dbobjects/qzddeicd.h"
#include "dbobjects/qzddekind.h"
#include "engine/vm.h"
#include "exec/qzpxc.h"
#include "foundation/qzfca.h"
#include "foundation/qzhvs.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpcxhvs.h"
#include "foundation/qzpoc.h"
#include "units/qzpns.h"
#include "units/qzppu.h"
#include "units/qzpsdfind.h"

namespace qz {

using builtin::HandleKind;

// Calls entries of the package QNT_QZ with argument lists built here, while the session is
// switched to its second connection if that is connected. The listing runners put sink and context
// first, add their own arguments and end in qzdderunentry, which uses a new execution context; the
// two Java checks need values back and run on the engine session instead. Both ways find the
// package first and then hold a qzddeswitch on the stack, whose destructor puts the session back
// on each return.
qzddeswitch::qzddeswitch(common::Env& env, qzpcx& cx) : env_(env), cx_(cx) {
  // Without a connected second slot nothing is saved or changed, and active_ stays false so that
  // the destructor leaves the session alone.
  if (!qzpocisconnected(env, cx, 1)) return;
  qzpoc& conn = *cx.connection;
  // The values are saved before they are overwritten. A nested switch saves the already switched
  // ones, so switches must end in the reverse order of their creation.
  savedService_ = conn.main.service;
  savedHost_ = cx.currentHost;
  savedMode_ = cx.hostMode;
  cx.hostMode = 2;
  conn.main.service = conn.second.service;
  cx.currentHost = cx.secondHost;
  qzfca26kguqsdh(env, cx, cx.secondHost);
  active_ = true;
}

qzddeswitch::~qzddeswitch() {
  if (!active_) return;
  if (cx_.connection) cx_.connection->main.service = static_cast<db::Session*>(savedService_);
  cx_.currentHost = static_cast<qzpochost*>(savedHost_);
  cx_.hostMode = savedMode_;
  qzfca26kguqsdh(env_, cx_, cx_.currentHost);
  // Embedded SQL of the engine session goes back to the restored slot.
  if (qzhvsinstance* in = qzhvsof(cx_); in && in->currentSession())
    in->linkSql(*in->currentSession(), qzpocisconnected(env_, cx_, 0) ? cx_.connection->main.service : nullptr);
}

namespace {

common::MsgCode top(common::Env& env) { return env.errors().last(); }

void listing(qzddecall& call, qzddesink& sink, qzddecontext* context) {
  // Arguments go by position, so a runner must call this before it adds any of its own.
  call.object<qzddesink>(HandleKind::RowCallback, &sink);
  call.object<qzddecontext>(HandleKind::RowContext, context);
}

// Runs a function entry (IS_JAVA_PRESENT) or one with OUT arguments (INIT)
// on the session's engine session, under the switch.
bool runWithResults(common::Env& env, qzpcx& cx, std::string_view entry, qzddecall& call,
                    std::optional<std::size_t> result) {
  qzppu* unit = qzddefindpkg(env, cx);
  qzhvsinstance* in = qzhvsof(cx);
  if (!unit || !in || !in->currentSession()) return false;
  // The switch has to come before linkSql, which then links the engine session to the second
  // connection's service; the destructor links it back.
  qzddeswitch use(env, cx);
  engine::vm::Session& session = *in->currentSession();
  if (qzpxcload(env, cx, session, *unit)) return false;
  in->linkSql(session, qzpocisconnected(env, cx, 0) ? cx.connection->main.service : nullptr);
  return call.run(session, entry, result).state == engine::vm::RunState::Finished;
}

}  // namespace

qzppu* qzddefindpkg(common::Env& env, qzpcx& cx) {
  qzppu* unit = qzpns05pufind(env, cx.rootNamespace, "QNT_QZ", kQzppuPackageSpec);
  if (!unit) {
    env.errors().push(kQzpxcNotFound, {"QNT_QZ"});
    return nullptr;
  }
  if (!unit->checked && !qzpsdbuiltin(env, cx, *unit)) return nullptr;
  return unit;
}

common::MsgCode qzdderunentry(common::Env& env, qzpcx& cx, std::string_view entry, qzddecall& call) {
  qzppu* unit = qzddefindpkg(env, cx);
  if (!unit) return top(env);
  qzddeswitch use(env, cx);
  qzpxcattrs attrs;
  if (use.active()) {
    // Debug stops never suspend a dictionary run on the second connection.
    attrs.mask = kQzpxcAttrSuspendable;
    attrs.notSuspendable = 1;
  }
  qzpxc* xc = qzpxccreate(env, cx, attrs);
  if (!xc) return top(env);
  common::MsgCode rc = qzpxcentryinit(env, *xc, *unit, entry, call.values(), call.kinds(), 2);
  if (rc == 0 && qzpxcrun(env, *xc) != 0) rc = top(env);
  // A run that failed without a message still failed.
  if (rc == 0 && xc->state != qzpxc::Finished) rc = kQzpxcEngineFailed;
  // The context is destroyed while the switch still holds, also when qzpxcentryinit failed and
  // nothing ran.
  qzpxcdestroy(env, xc);
  return rc;
}

common::MsgCode qzdderun(common::Env& env, qzpcx& cx, std::string_view entry, qzddesink& sink,
                         qzddecontext* context) {
  if (cx.nonNative && entry == "ALL_OBJ_OWNERS") return 0;
  qzddecall call(*cx.packages);
  listing(call, sink, context);
  return qzdderunentry(env, cx, entry, call);
}

common::MsgCode qzdde1run(common::Env& env, qzpcx& cx, std::string_view entry, qzddesink& sink,
                          qzddecontext* context, std::optional<std::string_view> owner, std::uint32_t kinds) {
  std::vector<std::int32_t> types;
  // Bits are tried from the lowest up: 0xC gives 9 and 11, followed by four NULLs. A mask of all
  // stored-unit kinds collects 9, 11, 8, 7, 13 and 14, and bit 0x1000 is then refused as a seventh
  // type.
  for (int bit = 0; bit < 32; ++bit) {
    const std::uint32_t kind = 1u << bit;
    if (!(kinds & kind) || qzddeobjnum(kind) == 0) continue;
    if (types.size() == 6) {
      env.errors().push(kQzddeTooManyTypes);
      return kQzddeTooManyTypes;
    }
    types.push_back(qzddeobjnum(kind));
  }
  if (types.empty()) return 0;
  qzddecall call(*cx.packages);
  listing(call, sink, context);
  // Without an owner no argument is placed at all, not even a NULL, so the entry must be one that
  // takes its types right after the context.
  if (owner) call.name(*owner);
  for (std::int32_t t : types) call.number(t);
  // The entry's remaining type parameters are NULL.
  for (std::size_t i = types.size(); i < 6; ++i) call.null();
  return qzdderunentry(env, cx, entry, call);
}

common::MsgCode qzdde4run(common::Env& env, qzpcx& cx, std::string_view entry, qzddesink& sink,
                          qzddecontext* context, std::string_view text1, std::string_view text2) {
  qzddecall call(*cx.packages);
  listing(call, sink, context);
  call.name(text1);
  call.name(text2);
  return qzdderunentry(env, cx, entry, call);
}

common::MsgCode qzdde5run(common::Env& env, qzpcx& cx, std::string_view entry, qzddesink& sink,
                          qzddecontext* context, std::string_view owner) {
  qzddecall call(*cx.packages);
  listing(call, sink, context);
  call.name(owner);
  return qzdderunentry(env, cx, entry, call);
}

common::MsgCode qzddeisjavapresent(common::Env& env, qzpcx& cx, int& flag) {
  // The function answers 0 whether or not the run succeeds, so this flag is the only result a
  // caller can act on.
  flag = 0;
  qzddecall call(*cx.packages);
  const std::size_t result = call.out(1);
  // A run that fails leaves the flag 0: no Java.
  if (runWithResults(env, cx, "IS_JAVA_PRESENT", call, result)) flag = call.integer(result) != 0 ? 1 : 0;
  return 0;
}

common::MsgCode qzddeinit(common::Env& env, qzpcx& cx) {
  qzddecall call(*cx.packages);
  // The positions are kept to read the values back after the run. The third OUT argument, a text,
  // is never read here but still takes its place in the list.
  const std::size_t version = call.out(0), error = call.out(0);
  call.out(4, 1024);
  {
    // Whatever the failed run pushed is replaced by the one status below.
    common::ErrorFrame quiet(env.errors());
    runWithResults(env, cx, "INIT", call, std::nullopt);
  }
  // A non-zero version means success, whatever the error number says. With version 0 the number
  // picks the status, and any number but the two listed gives kQzddeJavaFailed.
  if (call.integer(version) != 0) return 0;
  switch (call.integer(error)) {
    case 303500: return kQzddeJavaNotInstalled;
    case 303501: return kQzddeJavaVersion;
    default: return kQzddeJavaFailed;
  }
}

}  // namespace qz

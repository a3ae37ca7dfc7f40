// Kernel-call brackets and the engine sessions of a session context.
#include "foundation/qzpks.h"

#include <algorithm>
#include <memory>

#include "common/env.h"
#include "exec/qzpxc.h"
#include "foundation/qzfca.h"
#include "foundation/qzhvs.h"
#include "foundation/qzpcx.h"

namespace qz {

namespace {

// Brackets calls into the kernel and manages the records of a context's engine sessions.
// kernelSessionStore owns the records, while kernelSessions lists plain pointers to them, so both
// must change together. qzpkscreate adds a record, qzpksswitch makes its session current, and
// qzpksunreference passes a record without references on to qzpksdestroy.
common::MsgCode topCode(common::Env& env) { return env.errors().count() == 0 ? 0 : env.errors().last(); }

}  // namespace

common::MsgCode qzpkccreate(common::Env& env, qzpcx& cx, int save) {
  qzhvsinstance* in = qzhvsof(cx);
  if (!in) {
    env.errors().push(kQzpcxNoEngine);
    return kQzpcxNoEngine;
  }
  // The old state must be saved before it is replaced below; qzpkcdestroy takes the states back in
  // reverse order. Both calls need matching save and restore flags to keep the stack even.
  if (save) cx.savedCalls.push_back(cx.callState);
  ++in->userCalls;
  if (save) cx.callState = qzpkcstate{.user = in->userWord()};
  return 0;
}

common::MsgCode qzpkcdestroy(common::Env& env, qzpcx& cx, int, int restore) {
  if (qzhvsinstance* in = qzhvsof(cx); in && in->userCalls > 0) --in->userCalls;
  if (restore && !cx.savedCalls.empty()) {
    cx.callState = cx.savedCalls.back();
    cx.savedCalls.pop_back();
  }
  if (cx.runList) {
    for (std::size_t i = 0; i < cx.runList->count(); ++i) cx.runList->at(i)->cachedKey = nullptr;
  }
  // The running program is cleared separately, since it need not be in the list.
  if (cx.running) cx.running->cachedKey = nullptr;
  return 0;
}

qzpks* qzpkscreate(common::Env& env, qzpcx& cx) {
  qzhvsinstance* in = qzhvsof(cx);
  if (!in || !cx.kernelSessions) return nullptr;
  auto record = std::make_unique<qzpks>();
  qzpks* previous = nullptr;
  bool switched = false;
  auto restore = [&] {
    if (switched && previous) qzpksswitch(env, cx, previous);
  };
  // The first record adopts the session the engine already has and is marked as its own; later
  // records each get a new session.
  if (cx.kernelSessions->empty()) {
    record->session = in->currentSession();
    record->flags = kQzpksOwn;
  } else {
    record->session = in->createSession();
    if (!record->session) return nullptr;
    if (!cx.userName.empty()) {
      previous = qzpkscurrent(env, cx);
      // setUser works on the current session, so the new one has to be current while its user is
      // set.
      if (qzpksswitch(env, cx, record.get())) {
        in->closeSession(record->session);
        return nullptr;
      }
      switched = true;
      // The engine derives the session's schema from its user.
      if (!in->setUser(cx.userName)) {
        env.errors().push(kQzpksUser);
        // The earlier session is made current again before the new one is closed, so the engine is
        // not left on a closed session.
        restore();
        in->closeSession(record->session);
        return nullptr;
      }
    }
  }
  // The plain pointer is taken before the move empties record.
  qzpks* out = record.get();
  cx.kernelSessionStore.push_back(std::move(record));
  cx.kernelSessions->append(out);
  restore();
  return out;
}

qzpks* qzpkscurrent(common::Env& env, qzpcx& cx) {
  qzhvsinstance* in = qzhvsof(cx);
  qzpks* r = in ? qzpksfind(env, cx, in->currentSession()) : nullptr;
  // Unlike qzpksfind, which just answers null, a missing current record is an error here.
  if (!r) env.errors().push(kQzpksNoCurrent);
  return r;
}

common::MsgCode qzpksswitch(common::Env& env, qzpcx& cx, qzpks* record) {
  qzhvsinstance* in = qzhvsof(cx);
  if (!record || !record->session || !in || !in->switchSession(record->session)) {
    env.errors().push(kQzpksSwitch);
    return kQzpksSwitch;
  }
  return 0;
}

qzpks* qzpksfind(common::Env&, qzpcx& cx, engine::vm::Session* session) {
  if (!cx.kernelSessions) return nullptr;
  for (std::size_t i = 0; i < cx.kernelSessions->count(); ++i) {
    qzpks* r = cx.kernelSessions->at(i);
    if (r->session == session) return r;
  }
  return nullptr;
}

common::MsgCode qzpksreference(common::Env& env, qzpcx&, qzpks* record) {
  if (!record) {
    env.errors().push(kQzpksNull);
    return kQzpksNull;
  }
  ++record->references;
  return 0;
}

common::MsgCode qzpksunreference(common::Env& env, qzpcx& cx, qzpks* record) {
  if (!record) {
    env.errors().push(kQzpksNull);
    return kQzpksNull;
  }
  if (record->references > 0) --record->references;
  if (record->references > 0) return 0;
  // The own session of an instance shared with a parent context stays.
  if ((record->flags & kQzpksOwn) && cx.previous) return 0;
  return qzpksdestroy(env, cx, record);
}

common::MsgCode qzpksdestroy(common::Env& env, qzpcx& cx, qzpks* record) {
  if (!record) return 0;
  // This call gives up a reference too: a record with two drops to one and stays, while one with
  // one or none is destroyed. A call from qzpksunreference arrives with none left.
  if (record->references > 0 && --record->references > 0) return 0;
  if (!cx.kernelSessions) return topCode(env);
  // The record leaves the list before its session is closed, so a search by session no longer
  // finds it.
  cx.kernelSessions->removeItem(record);
  if (record->session) {
    qzfcakgisdl(env, cx, *record->session);
    // The instance's own session goes with the instance.
    if (!(record->flags & kQzpksOwn)) qzfca22puiclosesess(env, cx, record->session);
  }
  auto& store = cx.kernelSessionStore;
  // Erasing the owning pointer frees the record, so this comes last and record must not be used
  // afterwards.
  store.erase(std::remove_if(store.begin(), store.end(), [record](const auto& p) { return p.get() == record; }),
              store.end());
  return 0;
}

}  // namespace qz

// The database sessions a host registers for server-side debugging: each record keeps the session.
#include "exec/qzpse.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "common/env.h"
#include "engine/debug_probe.h"
#include "exec/qzbcx.h"
#include "exec/qzpprstop.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"

namespace qz {

namespace {

// The records of each session context; its list holds them in order.
std::mutex gMutex;
// Owns the records, while a context's serverDebugSessions list holds plain pointers to the same
// objects. The map is reached only with gMutex held; the mutex guards the map, not those lists.
std::map<const qzpcx*, std::vector<std::unique_ptr<qzpse>>>& store() {
  static std::map<const qzpcx*, std::vector<std::unique_ptr<qzpse>>> records;
  return records;
}

common::MsgCode pushed(common::Env& env, common::MsgCode code) {
  env.errors().push(code);
  return code;
}

// Compares the host's pointer without looking into the database session. Null also stands for a
// context that has no list.
qzpse* find(const qzpcx& cx, const db::Session* session) {
  if (!cx.serverDebugSessions) return nullptr;
  for (qzpse* r : *cx.serverDebugSessions)
    if (r && r->session == session) return r;
  return nullptr;
}

// Registered sessions are debugged by a remote debugger in server mode, on
// a server that can open the link.
bool active(common::Env& env, qzpcx& cx) {
  if (!qzbcxserver(cx)) return false;
  common::ErrorFrame quiet(env.errors());
  return qzpprlinkable(qzpocserverversion(env, cx));
}

// Clears only the attached bit: kQzpseOpened and the id stay, so a later qzpseattach goes back to
// the same debug session instead of opening another. The observers are told before the request
// goes out, and what qzpcxnotify answers is the result.
common::MsgCode detach(common::Env& env, qzpcx& cx, qzpse& r) {
  if (!(r.flags & kQzpseAttached)) return 0;
  const common::MsgCode told = qzpcxnotify(env, cx, &cx, kQzpseEvDetached);
  qzpprdetachsession(env, cx, r.id);
  r.flags &= ~kQzpseAttached;
  return told;
}

// Takes gMutex itself, and std::mutex is not recursive, so a caller must not hold it. This frees
// the record, so it must be off the context's list by then.
void release(const qzpcx& cx, const qzpse* r) {
  std::lock_guard lock(gMutex);
  auto it = store().find(&cx);
  if (it == store().end()) return;
  std::erase_if(it->second, [r](const auto& p) { return p.get() == r; });
  if (it->second.empty()) store().erase(it);
}

}  // namespace

common::MsgCode qzpseregister(common::Env& env, qzpcx& cx, db::Session& session) {
  if (!cx.serverDebugSessions) return pushed(env, kQzpseUnknown);
  if (!find(cx, &session)) {
    auto r = std::make_unique<qzpse>();
    r->session = &session;
    // The list gets the raw pointer before ownership moves to the store; moving the unique_ptr
    // leaves the record at the same address. The lock ends with this block, before the attach
    // below.
    cx.serverDebugSessions->append(r.get());
    std::lock_guard lock(gMutex);
    store()[&cx].push_back(std::move(r));
  }
  return qzpseattach(env, cx, session);
}

common::MsgCode qzpseunregister(common::Env& env, qzpcx& cx, db::Session& session) {
  qzpse* r = find(cx, &session);
  if (!r) return 0;
  const common::MsgCode rc = detach(env, cx, *r);
  cx.serverDebugSessions->removeItem(r);
  release(cx, r);
  return rc;
}

common::MsgCode qzpseattach(common::Env& env, qzpcx& cx, db::Session& session) {
  qzpse* r = find(cx, &session);
  if (!r) return pushed(env, kQzpseUnknown);
  if (!active(env, cx) || (r->flags & kQzpseAttached)) return 0;
  if (!(r->flags & kQzpseOpened)) {
    std::string id;
    if (qzpprinitsession(env, cx, session, id) != engine::vm::kProbeOk) return pushed(env, kQzpseRefused);
    // Reached only after a granted open, so a refused one is tried again on the next call. The cut
    // at 255 leaves ids within kQzpprIdMax (100) whole.
    r->id = id.substr(0, 255);
    r->flags |= kQzpseOpened;
  }
  // A refused attach leaves the record detached, so a later call tries again.
  if (qzpprattachsession(env, cx, r->id) != engine::vm::kProbeOk) return pushed(env, kQzpseRefused);
  r->flags |= kQzpseAttached;
  return qzpcxnotify(env, cx, &cx, kQzpseEvAttached);
}

common::MsgCode qzpsedetach(common::Env& env, qzpcx& cx, db::Session* session) {
  if (!active(env, cx)) return 0;
  qzpse* r = nullptr;
  if (session) {
    r = find(cx, session);
    if (!r) return pushed(env, kQzpseUnknown);
  } else if (cx.serverDebugSessions) {
    for (qzpse* each : *cx.serverDebugSessions)
      if (each && (each->flags & kQzpseAttached)) {
        r = each;
        break;
      }
  }
  return r ? detach(env, cx, *r) : 0;
}

common::MsgCode qzpsefreesessions(common::Env&, qzpcx& cx) {
  if (cx.serverDebugSessions)
    while (qzpse* r = cx.serverDebugSessions->removeLast()) release(cx, r);
  // Taken only after the loop, since each release locks the same mutex.
  std::lock_guard lock(gMutex);
  store().erase(&cx);
  return 0;
}

const qzpse* qzpsefind(const qzpcx& cx, const db::Session& session) { return find(cx, &session); }

}  // namespace qz

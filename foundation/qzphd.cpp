// The database handle registry of a session: per database host.
#include "foundation/qzphd.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "units/qzplupurge.h"

namespace qz {

namespace {

// Keeps one entry per host with the observers of that host, and tells them when its connection
// goes away. The registry lives in the session context and is created by the first registration.
// Both qzphdinvalidate and qzphdshutdown take entries out of the context before notifying, and log
// off only afterwards.
qzphdentry* findEntry(qzpcx& cx, qzpochost* host) {
  if (!cx.handles) return nullptr;
  for (auto& e : *cx.handles)
    if (e->host == host) return e.get();
  return nullptr;
}

// The log-off of the current connection, when it was made through the call
// interface; its result is not the caller's.
void logoff(common::Env& env, qzpcx& cx) {
  int dbk = 0;
  // If the kind of connection cannot be determined, no log-off is tried.
  if (qzpocchkdbklogon(env, cx, dbk)) return;
  if (dbk) qzpocl0logoff(env, cx);
}

}  // namespace

common::MsgCode qzphdaddobserver(common::Env&, qzpcx& cx, qzpochost* host, std::uint32_t mask,
                                 common::ObserverFn callback, void* data, void* data2) {
  if (!cx.handles) cx.handles = std::make_unique<std::vector<std::unique_ptr<qzphdentry>>>();
  qzphdentry* e = findEntry(cx, host);
  if (!e) {
    cx.handles->push_back(std::make_unique<qzphdentry>());
    e = cx.handles->back().get();
    e->host = host;
  }
  e->observers.add(mask, callback, data, data2);
  return 0;
}

common::MsgCode qzphdremobserver(common::Env&, qzpcx& cx, qzpochost* host, const void* data) {
  if (qzphdentry* e = findEntry(cx, host)) e->observers.remove(data);
  return 0;
}

common::MsgCode qzphdinvalidate(common::Env& env, qzpcx& cx, qzpochost* host) {
  if (qzphdentry* e = findEntry(cx, host)) {
    auto it = std::find_if(cx.handles->begin(), cx.handles->end(),
                           [e](const auto& p) { return p.get() == e; });
    // Once the entry is out of the registry, an observer that calls back to remove itself finds
    // nothing and cannot change the list being walked. A second invalidation finds no entry
    // either, so nobody is told twice.
    std::unique_ptr<qzphdentry> owned = std::move(*it);
    cx.handles->erase(it);
    owned->observers.notify(env, host, kQzphdInvalid);
  }
  if (host && host == cx.currentHost) logoff(env, cx);
  return env.errors().last();
}

common::MsgCode qzphdshutdown(common::Env& env, qzpcx& cx) {
  if (!cx.handles) return 0;
  // Moving the registry out leaves cx.handles null, so a callback that removes its registration
  // does not touch the entries in this loop.
  auto registry = std::move(cx.handles);
  for (auto& e : *registry) e->observers.notify(env, e->host, kQzphdInvalid);
  registry.reset();
  // A failed purge returns here, before the log-off.
  if (common::MsgCode rc = qzplupurgedblus(env, cx)) return rc;
  logoff(env, cx);
  return 0;
}

void qzphdderegister(qzpcx& cx) { cx.logonWord = 1; }

}  // namespace qz

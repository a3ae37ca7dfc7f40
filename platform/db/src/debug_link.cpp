// Server-side debugging of a session: the session that runs stored code opens a debug session and gets its id.
#include "db/debug_link.h"

#include <sodium.h>

#include <mutex>
#include <vector>

#include "db/session.h"

namespace db {

namespace {

constexpr std::string_view kDebugPrivilege = kDebugAnySession;

struct Link {
  std::string id;
  Session* target = nullptr;
  Session* debugger = nullptr;  // null while nobody is attached
  std::shared_ptr<void> state;
};

// Few links exist at once (one per debugged session), so a list will do.
std::mutex gMutex;
std::vector<Link> gLinks;

std::string newId() {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string id;
  for (unsigned char b : bytes) {
    id += kHex[b >> 4];
    id += kHex[b & 0xF];
  }
  return id;
}

}  // namespace

Status openDebugSession(Session& target, std::string& id) {
  std::lock_guard lock(gMutex);
  for (const Link& l : gLinks)
    if (l.target == &target) {
      id = l.id;
      return {};
    }
  if (sodium_init() < 0) return {err::kStorage, "no random source for a debug session id"};
  id = newId();
  gLinks.push_back({id, &target, nullptr, nullptr});
  return {};
}

Status attachDebugSession(Session& debugger, std::string_view id, std::shared_ptr<void> state) {
  // The privilege is read before the lock: it asks the catalog.
  const bool privileged = debugger.hasSystemPrivilege(kDebugPrivilege);
  std::lock_guard lock(gMutex);
  for (Link& l : gLinks) {
    if (l.id != id) continue;
    if (l.target->database() != debugger.database()) break;  // as unknown: ids are per database
    if (l.target == &debugger)
      return {err::kDebugAttachedAlready, "a session cannot debug its own stored code"};
    if (l.debugger && l.debugger != &debugger)
      return {err::kDebugAttachedAlready, "the debug session is attached to another connection"};
    if (l.target->user() != debugger.user() && !privileged)
      return {err::kDebugNotPermitted, "user " + debugger.user() + " may not debug a session of user " +
                                           l.target->user() + " (" + std::string(kDebugPrivilege) + " needed)"};
    l.debugger = &debugger;
    l.state = std::move(state);
    return {};
  }
  return {err::kDebugUnknownId, "no debug session has the id given"};
}

void detachDebugSession(Session& debugger) {
  std::shared_ptr<void> dropped;  // released outside the lock
  std::lock_guard lock(gMutex);
  for (Link& l : gLinks)
    if (l.debugger == &debugger) {
      l.debugger = nullptr;
      dropped = std::move(l.state);
    }
}

bool detachDebugSession(Session& debugger, std::string_view id) {
  std::shared_ptr<void> dropped;  // released outside the lock
  std::lock_guard lock(gMutex);
  for (Link& l : gLinks)
    if (l.id == id && l.debugger == &debugger) {
      l.debugger = nullptr;
      dropped = std::move(l.state);
      return true;
    }
  return false;
}

std::shared_ptr<void> debuggerState(Session& target) {
  std::lock_guard lock(gMutex);
  for (const Link& l : gLinks)
    if (l.target == &target) return l.state;
  return nullptr;
}

namespace detail {

void forgetDebugLinks(Session& session) {
  std::vector<std::shared_ptr<void>> dropped;
  std::lock_guard lock(gMutex);
  for (auto it = gLinks.begin(); it != gLinks.end();) {
    if (it->target == &session) {
      dropped.push_back(std::move(it->state));
      it = gLinks.erase(it);
      continue;
    }
    if (it->debugger == &session) {
      it->debugger = nullptr;
      dropped.push_back(std::move(it->state));
    }
    ++it;
  }
}

}  // namespace detail

}  // namespace db

// CONTEXT: the named sessions of the application. NAMED is required; then
// LIST prints them, DROP deletes one, USE makes one the active session and
// NEW creates one (START makes it active).
#include <string>

#include "common/env.h"
#include "exec/qzacx.h"
#include "exec/qzpprstop.h"
#include "foundation/qzpcl.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpsu.h"
#include "interp/qzcmd.h"
#include "interp/qziin.h"
#include "packages/qzdio.h"
#include "packages/qzpbu.h"

namespace qz {

namespace {

constexpr common::MsgCode kNoName = common::msgcode("qzcte", 1);
constexpr common::MsgCode kNoSession = common::msgcode("qzcte", 2);
constexpr common::MsgCode kListTitle = common::msgcode("qzcte", 3);
constexpr common::MsgCode kListLine = common::msgcode("qzcte", 4);
constexpr common::MsgCode kActiveLine = common::msgcode("qzcte", 5);
constexpr common::MsgCode kEveryMessage = common::msgcode("qzpsu", 0);

enum : int { kNamed = 114, kNew = 115, kDrop = 116, kList = 117, kUse = 118, kStart = 104 };

// The session name of a keyword's first value: its last part, upper-cased
// unless quoted; none (qzcte 1 pushed) without one.
std::optional<std::string> sessionName(common::Env& env, const qzikp& k) {
  std::optional<std::string> name;
  if (!k.names.empty() && !k.names.front().parts.empty()) name = qzisngname(env, kQzisnLast | kQzisnUpper, k.names.front());
  if (!name || name->empty()) {
    env.errors().push(kNoName);
    return std::nullopt;
  }
  return name;
}

qzpcx* find(common::Env& env, qzpcl& list, const std::string& name) {
  qzpcx* found = nullptr;
  qzpclfindcxbyname(env, list, name, found);
  if (!found) env.errors().push(kNoSession, {name});
  return found;
}

common::MsgCode activate(common::Env& env, qzpcl& list, qzpcx* cx) {
  qzpclattrs a;
  a.mask = kQzpclActive;
  a.activeSession = cx;
  return qzpclset(env, list, a);
}

// A new session in the family of `parent`, with the built-in packages the
// host gives the first one.
qzpcx* newSession(common::Env& env, qzpcx& parent, const std::string& name) {
  qzpcx* cx = qzpbuhalveccxinit(env, &parent, name.c_str());
  if (!cx) return nullptr;
  // Questions reach the user the way the first session's do.
  cx->confirmHook = parent.confirmHook;
  cx->confirmData = parent.confirmData;
  // Sharing the interpreter, it shares the way stops are taken: reported
  // by the interpreter in client code, and read from the host in stored
  // code, as in the first session.
  if (cx->interp == parent.interp) {
    if (cx->debugActions && parent.debugActions) cx->debugActions->stopHook = parent.debugActions->stopHook;
    qzpprsharestops(*cx, parent);
  }
  if (qzdioregister(env, *cx)) {
    if (parent.sessionList) qzpcldelete(env, *parent.sessionList, cx);
    return nullptr;
  }
  return cx;
}

}  // namespace

int qzcteexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  qzpcx& cx = in.session();
  std::vector<qzikp> list = pt.keywords;
  if (!qzikpfnd(list, kNamed)) return qzikpextra(env, cx, list) ? 1 : 0;
  if (!cx.sessionList) {
    env.errors().push(kNoSession, {std::string()});
    return 1;
  }
  qzpcl& sessions = *cx.sessionList;
  if (qzikpfnd(list, kList)) {
    if (qziinprintf(env, in, kListTitle)) return 1;
    for (std::size_t i = 0; i < sessions.members.count(); ++i) {
      qzpcx* s = sessions.members.at(i);
      const std::string name = s->sessionName.value_or("");
      const std::string_view args[] = {name};
      if (qziinprintf(env, in, s == sessions.active ? kActiveLine : kListLine, args)) return 1;
    }
    return qzikpextra(env, cx, list) ? 1 : 0;
  }
  if (auto drop = qzikpfnd(list, kDrop)) {
    const auto name = sessionName(env, *drop);
    if (!name) return 1;
    const bool quiet = qzikpfnd(list, kw::Noconfirm).has_value();
    if (qzikpextra(env, cx, list)) return 1;
    qzpcx* target = find(env, sessions, *name);
    if (!target) return 1;
    // NOCONFIRM answers the questions of this command only.
    if (quiet && qzpsusuppress(env, cx, 0, kEveryMessage)) return 1;
    // Its debugging link goes first: nothing may find it under the address
    // of the session once that is freed.
    if (target != sessions.dflt && sessions.members.contains(target)) qzpprclose(*target);
    const common::MsgCode rc = qzpcldelete(env, sessions, target);
    if (quiet && qzpsuunsuppress(env, cx, 0, kEveryMessage)) return 1;
    return rc ? 1 : 0;
  }
  if (auto use = qzikpfnd(list, kUse)) {
    const auto name = sessionName(env, *use);
    if (!name || qzikpextra(env, cx, list)) return 1;
    qzpcx* target = find(env, sessions, *name);
    return target && activate(env, sessions, target) == 0 ? 0 : 1;
  }
  if (auto made = qzikpfnd(list, kNew)) {
    const auto name = sessionName(env, *made);
    if (!name) return 1;
    const bool start = qzikpfnd(list, kStart).has_value();
    if (qzikpextra(env, cx, list)) return 1;
    qzpcx* created = newSession(env, cx, *name);
    if (!created) return 1;
    return start && activate(env, sessions, created) ? 1 : 0;
  }
  return qzikpextra(env, cx, list) ? 1 : 0;
}

}  // namespace qz

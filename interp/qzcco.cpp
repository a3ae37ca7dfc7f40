// CONNECT and DISCONNECT. CONNECT logs the session on with a connect string,
// optionally in a privileged mode (AS SYSDBA, AS SYSOPER), after switching
// the old connection off; its password goes to the logon only and is wiped
// from every copy the command sees (the parse tree and the input buffer).
// DISCONNECT drops the connection and ends the database session it owns.
#include <algorithm>
#include <string>

#include "common/env.h"
#include "db/session.h"
#include "exec/qzppr.h"
#include "exec/qzpprstop.h"
#include "foundation/qzhvs.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "interp/qzccokeep.h"
#include "interp/qzcmd.h"
#include "interp/qziin.h"

namespace qz {

namespace {

constexpr common::MsgCode kNoConnection = common::msgcode("qzcco", 1);
constexpr common::MsgCode kConnected = common::msgcode("qzcco", 2);
constexpr common::MsgCode kNowUnconnected = common::msgcode("qzcco", 13);
constexpr common::MsgCode kNoDatabase = common::msgcode("qzikp", 3);

void wipe(std::string& s) {
  std::fill(s.begin(), s.end(), '\0');
  s.clear();
}

void wipe(qzisn& n) {
  for (std::string& p : n.parts) wipe(p);
  wipe(n.typed);
}

// Switches the session's connection off. The database session it owned is
// ended (its open work committed), so nothing of it lingers.
common::MsgCode switchOff(common::Env& env, qzpcx& cx) {
  db::Session* old = cx.connection ? cx.connection->main.service : nullptr;
  qzpcxattrs a;
  a.mask = {kQzpcxMore, kQzpcxMore, w3::kService};
  a.service = nullptr;
  if (common::MsgCode rc = qzpcxset(cx, a)) return rc;
  if (!old || !cx.connection) return 0;
  auto& owned = cx.connection->owned;
  auto it = std::find_if(owned.begin(), owned.end(), [old](const auto& s) { return s.get() == old; });
  if (it == owned.end()) return 0;
  if (qzhvsinstance* in = qzhvsof(cx)) in->unlinkSql(old);
  db::Status st = (*it)->logoff();
  owned.erase(it);
  cx.logonWord = 0;
  return qzpocerrpush(env, cx.connection->errHandle, st);
}

// The privileged mode named by AS: 2 SYSDBA, 4 SYSOPER, else 0.
int logonMode(common::Env& env, const std::optional<qzikp>& as) {
  if (!as || as->names.empty()) return 0;
  const std::string role = qzisngname(env, kQzisnLast | kQzisnUpper, as->names.front()).value_or("");
  if (role == "SYSDBA") return db::kLogonPrivileged2;
  if (role == "SYSOPER") return db::kLogonPrivileged4;
  return 0;
}

}  // namespace

int qzccoexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  qzpcx& cx = in.session();
  std::vector<qzikp> list = pt.keywords;
  // Whatever happens, no copy of the connect string outlives the command.
  struct Scrub {
    qzipt& pt;
    std::vector<qzikp>& list;
    qziin& in;
    ~Scrub() {
      for (auto* l : {&pt.keywords, &list})
        for (qzikp& k : *l)
          for (qzisn& n : k.names) wipe(n);
      wipe(in.input);
      in.inputScan.reset();
    }
  } scrub{pt, list, in};
  // The database session may not go from under stored code stopped in it.
  if (qzpprstopped(cx, &env)) return 1;
  auto database = qzikpfnd(list, kw::Database);
  std::optional<std::string> connect;
  if (database && !database->names.empty()) connect = qzisngname(env, kQzisnPath | kQzisnQuotes, database->names.front());
  // The keyword was taken out of the list the scrub sees: its name goes now.
  if (database)
    for (qzisn& n : database->names) wipe(n);
  if (!connect || connect->empty()) {
    env.errors().push(kNoDatabase);
    return 1;
  }
  const int mode = logonMode(env, qzikpfnd(list, kw::As));
  const bool quiet = qzikpfnd(list, kw::Quiet).has_value();
  if (qzikpextra(env, cx, list)) {
    wipe(*connect);
    return 1;
  }
  // The session keeps the connect string without its password, set once
  // the logon is made.
  const std::string shown = qzpcxstrippassword(*connect);
  // The new logon is made before the old connection goes, so a refused one
  // leaves the session connected as it was.
  std::unique_ptr<db::Session> fresh;
  common::MsgCode rc = qzpoclogonopen(env, cx, *connect, mode, fresh);
  wipe(*connect);
  if (rc) return 1;
  // Actions on stored stand-ins go with the old connection; on the same
  // database they are made again once the command is done.
  struct Restore {
    common::Env& env;
    qziin& in;
    qzpcx& cx;
    qzccokept kept;
    ~Restore() { qzccorestore(env, in, cx, kept); }
  } restore{env, in, cx, qzccokeep(env, cx)};
  cx.mode &= ~(kQzpcxPrivileged2 | kQzpcxPrivileged4);
  cx.connectString.reset();
  rc = switchOff(env, cx);
  if (!rc) rc = qzpoclogonplace(env, cx, std::move(fresh), 0);
  if (rc) {
    // The old connection went before the new one was placed: said now, not at the next
    // statement (nor by a breakpoint in stored code that never stops).
    if (!qzpocisconnected(env, cx, 0)) {
      qzpcxperrors(env, cx, true);
      env.errors().push(kNowUnconnected);
    }
    return 1;
  }
  qzpcxattrs a;
  a.mask = {kQzpcxMore, w2::kConnectString, 0};
  a.connectString.text = shown.c_str();
  if (qzpcxset(cx, a)) return 1;
  if (mode == db::kLogonPrivileged2) cx.mode |= kQzpcxPrivileged2;
  if (mode == db::kLogonPrivileged4) cx.mode |= kQzpcxPrivileged4;
  if (!qzpocisconnected(env, cx, 0)) {
    env.errors().push(kNoConnection);
    return 1;
  }
  // The server-side debugging link, when the switch left none (a host's
  // callback that declined). One that fails is reported, and the
  // connection stands.
  if (const int before = env.errors().count(); qzpprconnect(env, cx, nullptr) && env.errors().count() > before)
    qzpcxperrors(env, cx, true);
  // The user part names every engine session's user; "/" leaves them.
  const std::string user = shown.substr(0, shown.find_first_of("/@"));
  if (!user.empty()) {
    qzpcxattrs u;
    u.mask = {kQzpcxMore, w2::kUserName, 0};
    u.userName.text = user.c_str();
    if (qzpcxset(cx, u)) return 1;
  }
  const std::string_view arg[] = {quiet ? std::string_view() : std::string_view(shown)};
  return qziinprintf(env, in, kConnected, arg) ? 1 : 0;
}

int qzcdiexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  qzpcx& cx = in.session();
  if (qzpprstopped(cx, &env)) return 1;
  if (qzikpextra(env, cx, pt.keywords)) return 1;
  const qzccokept kept = qzccokeep(env, cx);
  const int rc = switchOff(env, cx) ? 1 : 0;
  qzccorestore(env, in, cx, kept);
  return rc;
}

}  // namespace qz

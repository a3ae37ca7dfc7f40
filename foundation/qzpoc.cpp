// The database connection block of a session: the main connection, the second.
#include "foundation/qzpoc.h"

#include <algorithm>
#include <mutex>

#include "common/env.h"
#include "db/connect_string.h"
#include "db/session.h"
#include "db/statement.h"
#include "db/value.h"
#include "engine/db_runners.h"
#include "exec/qzpprstop.h"
#include "exec/qzpse.h"
#include "exec/qzpxchook.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpcxengine.h"
#include "foundation/qzhvs.h"

namespace qz {

namespace {

constexpr std::string_view kSignatureMode = "ALTER SESSION SET REMOTE_DEPENDENCIES_MODE=SIGNATURE";
constexpr std::uint32_t kSignatureVersion = 0x7302000;  // 7.3.2.0.0

common::MsgCode pushed(common::Env& env, common::MsgCode code) {
  env.errors().push(code);
  return code;
}

// Gives the slot a new connection (or none) and makes its host the
// session's current (main slot) or second host; the engine follows.
void setService(common::Env& env, qzpoc& block, qzpocslot& slot, db::Session* service,
                int which) {
  qzpcx& cx = *block.owner;
  std::unique_ptr<qzpochost> old = std::move(slot.host);
  slot.service = service;
  if (service) slot.host = std::make_unique<qzpochost>(qzpochost{service});
  qzpochost* host = slot.host ? slot.host.get() : cx.defaultHost.get();
  if (which == 1) cx.currentHost = host;
  else cx.secondHost = host;
  if (cx.engine) cx.engine->bindHost(env, cx, host, which);
}

// Ends a connection: the block's own sessions are freed afterwards.
void endSession(qzpoc& block, db::Session* s) {
  s->logoff();
  auto it = std::find_if(block.owned.begin(), block.owned.end(),
                         [s](const auto& p) { return p.get() == s; });
  if (it != block.owned.end()) block.owned.erase(it);
}

// A run of decimal digits at `i`, 0 when there is none.
std::uint32_t readNumber(std::string_view text, std::size_t& i) {
  std::uint32_t n = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    if (n < 100000) n = n * 10 + (text[i] - '0');  // past any field's room: stays too large
    ++i;
  }
  return n;
}

// Puts a session just opened in place as the second connection; one that
// cannot be placed is ended.
common::MsgCode placeSecond(common::Env& env, qzpcx& cx, std::unique_ptr<db::Session> session) {
  qzpoc& block = *cx.connection;
  db::Session* s = session.get();
  block.owned.push_back(std::move(session));
  qzpcxattrs a;
  a.mask = {kQzpcxMore, kQzpcxMore, w3::kCallInterface | w3::kSecondService};
  a.callInterface = 1;
  a.secondService = s;
  common::MsgCode rc = qzpcxset(cx, a);
  if (rc && block.second.service != s) endSession(block, s);  // never in place
  return rc;
}

}  // namespace

std::unique_ptr<qzpoc> qzpoccreate(common::Env&, qzpcx& cx, const qzpocattrs& attrs) {
  auto block = std::make_unique<qzpoc>();
  block->owner = &cx;
  block->ownEnv = std::make_unique<qzpocenv>();
  block->ownEnv->mode = (attrs.mask & kQzpocMode) ? attrs.mode : 2;
  block->ownErr = std::make_unique<qzpocerr>();
  block->envHandle = block->ownEnv.get();
  block->errHandle = block->ownErr.get();
  return block;
}

common::MsgCode qzpocdestroy(common::Env& env, qzpcx& cx) {
  if (!cx.connection) return 0;
  common::MsgCode rc = 0;
  if (cx.logonWord || cx.connection->second.service) rc = qzpocl0logoff(env, cx);
  cx.connection.reset();
  cx.currentHost = cx.secondHost = cx.defaultHost.get();
  return rc;
}

common::MsgCode qzpocset(common::Env& env, qzpoc& block, const qzpocattrs& attrs) {
  if (attrs.mask & kQzpocEnv) block.envHandle = attrs.envHandle;
  if (attrs.mask & kQzpocErr) block.errHandle = attrs.errHandle;
  if (attrs.mask & kQzpocMain) setService(env, block, block.main, attrs.main, 1);
  if (attrs.mask & kQzpocSecond) setService(env, block, block.second, attrs.second, 2);
  return 0;
}

common::MsgCode qzpocget(common::Env&, const qzpoc& block, qzpocattrs& attrs) {
  if (attrs.mask & kQzpocEnv) attrs.envHandle = block.envHandle;
  if (attrs.mask & kQzpocErr) attrs.errHandle = block.errHandle;
  if (attrs.mask & kQzpocMain) attrs.main = block.main.service;
  if (attrs.mask & kQzpocSecond) attrs.second = block.second.service;
  return 0;
}

common::MsgCode qzpocconnstrparse(common::Env& env, std::string_view text, qzpocconnparts& out) {
  out = {};
  std::size_t slash = text.find('/');
  if (text.empty() || slash == std::string_view::npos)
    return pushed(env, kQzpocBadConnect);  // the text is never quoted
  if (text == "/") return 0;
  if (slash == 0) {
    if (text.size() < 3 || text[1] != '@') return pushed(env, kQzpocBadConnect);
    out.database.emplace(text.substr(2));
    return 0;
  }
  out.user.emplace(text.substr(0, slash));
  std::string_view rest = text.substr(slash + 1);
  std::size_t at = rest.find('@');
  out.password.emplace(rest.substr(0, at));
  if (at != std::string_view::npos) out.database.emplace(rest.substr(at + 1));
  return 0;
}

common::MsgCode qzpocerrpush(common::Env& env, qzpocerr* err, const db::Status& status) {
  if (status.ok()) return 0;
  if (err) err->last = status;
  env.errors().push(kQzpocClient, {status.render()});
  return kQzpocClient;
}

common::MsgCode qzpoclogonopen(common::Env& env, qzpcx& cx, std::string_view connect, int mode,
                               std::unique_ptr<db::Session>& out) {
  if (!cx.connection || !cx.connection->envHandle) return pushed(env, kQzpocNoEnv);
  qzpoc& block = *cx.connection;
  if (!block.errHandle) {
    block.ownErr = std::make_unique<qzpocerr>();
    block.errHandle = block.ownErr.get();
  }
  // The password goes from the text into guarded memory, then to the
  // database, and is wiped on every path out of here.
  qzpocconnparts parts;
  if (common::MsgCode rc = qzpocconnstrparse(env, connect, parts)) return rc;
  db::ConnectSpec spec;
  spec.external = !(parts.user && parts.password);
  if (!spec.external) {
    spec.user = *parts.user;
    spec.password = std::move(*parts.password);
  }
  parts.password.reset();
  if (parts.database) {
    spec.hasDatabase = true;
    spec.database = *parts.database;
  }
  // The database runs its stored code (CALL, triggers, stored functions)
  // on the engine: installed once for the process, before the first logon.
  static std::once_flag runners;
  std::call_once(runners, [] { engine::installDatabaseRunners(); });
  db::Status st = db::Session::logon(spec, mode, out);
  spec.password.wipe();
  return qzpocerrpush(env, block.errHandle, st);
}

common::MsgCode qzpoclogonplace(common::Env&, qzpcx& cx, std::unique_ptr<db::Session> session, int which) {
  qzpoc& block = *cx.connection;
  db::Session* s = session.get();
  block.owned.push_back(std::move(session));
  // A long statement or stored call ends on Ctrl-C or a stop key, as a
  // client run stops; the host gets its moment while it runs.
  qzpcx* pcx = &cx;
  s->setInterruptCheck([pcx] { return qzpxcsqlinterrupt(*pcx); });

  qzpcxattrs a;
  a.mask = {kQzpcxMore, kQzpcxMore, w3::kCallInterface | (which ? w3::kSecondService : w3::kService)};
  a.callInterface = 1;
  (which ? a.secondService : a.service) = s;
  common::MsgCode rc = qzpcxset(cx, a);
  qzpocslot& slot = which ? block.second : block.main;
  if (rc && slot.service != s) {
    endSession(block, s);  // never in place: the connection stays as it was
    return rc;
  }
  if (which == 0) cx.logonWord = 1;
  return rc;
}

common::MsgCode qzpoclogon(common::Env& env, qzpcx& cx, std::string_view connect, int mode,
                           int which) {
  std::unique_ptr<db::Session> session;
  if (common::MsgCode rc = qzpoclogonopen(env, cx, connect, mode, session)) return rc;
  return qzpoclogonplace(env, cx, std::move(session), which);
}

common::MsgCode qzpoclogoncompanion(common::Env& env, qzpcx& cx) {
  if (!cx.connection || !cx.connection->envHandle) return pushed(env, kQzpocNoEnv);
  qzpoc& block = *cx.connection;
  if (!block.main.service) return pushed(env, kQzpocNoEnv);
  std::unique_ptr<db::Session> session;
  if (common::MsgCode rc = qzpocerrpush(env, block.errHandle, block.main.service->companion(session))) return rc;
  return placeSecond(env, cx, std::move(session));
}

common::MsgCode qzpocl0logoff(common::Env& env, qzpcx& cx) {
  if (!cx.connection) return 0;
  qzpoc& block = *cx.connection;
  common::MsgCode first = 0;
  // Embedded SQL of the engine's sessions lets go of the database sessions first.
  if (qzhvsinstance* in = qzhvsof(cx)) in->unlinkSql(nullptr);
  // The registered sessions' debug sessions go with the debug connection.
  qzpsefreesessions(env, cx);
  // The second connection: the host's callback ends it when there is one.
  if (db::Session* s = block.second.service) {
    if (cx.connectCallback) {
      db::Session* copy = s;
      if (common::MsgCode rc = cx.connectCallback(env, cx, copy, 0); rc && !first) first = rc;
    } else {
      endSession(block, s);
    }
  }
  // The main connection, when the session owns it: its open work is
  // committed; a commit that fails is reported and rolled back.
  if (db::Session* s = block.main.service; s && cx.logonWord) {
    db::Status st = s->commit();
    if (!st.ok()) {
      if (block.errHandle) block.errHandle->last = st;
      env.errors().push(kQzpocCommit, {st.render()});
      if (!first) first = kQzpocCommit;
      s->rollback();
    }
    endSession(block, s);
  }
  qzpocattrs none;
  none.mask = kQzpocMain | kQzpocSecond;
  if (common::MsgCode rc = qzpocset(env, block, none); rc && !first) first = rc;
  cx.currentHost = cx.secondHost = cx.defaultHost.get();
  // The engine's attachment to a server debug session went with the debug connection.
  qzpprclearattached(cx);
  cx.logonWord = 0;
  return first;
}

int qzpocisconnected(common::Env&, qzpcx& cx, int which) {
  if (!cx.connection) return 0;
  return (which ? cx.connection->second.service : cx.connection->main.service) ? 1 : 0;
}

common::MsgCode qzpocchkdbklogon(common::Env&, qzpcx& cx, int& flag) {
  flag = (cx.mode & kQzpcxCallInterface) ? 1 : 0;
  return 0;
}

common::MsgCode qzpocorauser(common::Env& env, qzpcx& cx, std::string& user) {
  db::Session* s = nullptr;
  if (cx.connection) s = cx.connection->second.service ? cx.connection->second.service
                                                       : cx.connection->main.service;
  if (!s) return pushed(env, kQzpocNoService);
  if (s->user().empty()) return pushed(env, kQzpocNoUser);
  user = s->user();
  return 0;
}

common::MsgCode qzpocsigmode(common::Env& env, qzpcx& cx) {
  if (!(cx.mode & kQzpcxCallInterface) || !qzpocisconnected(env, cx, 0)) return 0;
  if (!qzpocvcompare(env, cx, kSignatureVersion, 0, 4)) return 0;
  db::Status st = cx.connection->main.service->execute(kSignatureMode);
  return qzpocerrpush(env, cx.connection->errHandle, st);
}

common::MsgCode qzpoclastddlname(common::Env& env, qzpcx& cx, std::string& name) {
  db::Session* s = cx.connection ? cx.connection->main.service : nullptr;
  if (!s) return pushed(env, kQzpocNoService);
  static const std::string query =
      "SELECT NVL(\"NameFromLastDDL\"(0), ' ')" + std::string(37, ' ') + "FROM DUAL";
  db::Statement st;
  db::Status status = st.prepare(*s, query);
  if (status.ok()) status = st.execute();
  if (status.ok()) status = st.fetch();
  if (common::MsgCode rc = qzpocerrpush(env, cx.connection->errHandle, status)) return rc;
  std::string text = db::toText(st.value(1));
  if (text.empty()) return pushed(env, kQzpocNoDdlName);
  name = std::move(text);
  return 0;
}

common::MsgCode qzpocgetdbkenv(common::Env&, qzpcx& cx, qzpocdbkenv& out) {
  out = {};
  if (cx.connection) {
    out.envHandle = cx.connection->envHandle;
    out.errHandle = cx.connection->errHandle;
    out.main = cx.connection->main.service;
    out.second = cx.connection->second.service;
  }
  out.flag = cx.mode & kQzpcxCallInterface;
  return 0;
}

std::uint32_t qzpocparseversion(std::string_view banner) {
  std::size_t i = 0;
  while (i < banner.size() && !(banner[i] >= '0' && banner[i] <= '9')) {
    std::size_t blank = banner.find(' ', i);
    i = blank == std::string_view::npos ? i + 1 : blank + 1;
  }
  if (i >= banner.size()) return 0;
  std::uint32_t part[5] = {};
  for (int k = 0; k < 5 && i < banner.size(); ++k) {
    part[k] = readNumber(banner, i);
    ++i;  // the point
  }
  // Each part must fit its field; a version that does not is not read
  // rather than packed into a wrong one.
  static constexpr std::uint32_t kRoom[5] = {0xff, 0xf, 0xff, 0xf, 0xff};
  for (int k = 0; k < 5; ++k)
    if (part[k] > kRoom[k]) return 0;
  return part[0] << 24 | part[1] << 20 | part[2] << 12 | part[3] << 8 | part[4];
}

std::uint32_t qzpocserverversion(common::Env& env, qzpcx& cx) {
  if (!qzpocisconnected(env, cx, 0)) return 0;
  return qzpocparseversion(db::serverBanner());
}

int qzpocvcompareversion(std::uint32_t server, std::uint32_t a, std::uint32_t b, int mode) {
  if (server == 0) return 0;
  switch (mode) {
    case 0: return server == a;
    case 1: return server < a;
    case 2: return server <= a;
    case 3: return server > a;
    case 4: return server >= a;
    case 5: return std::min(a, b) <= server && server < std::max(a, b);
    default: return 0;
  }
}

int qzpocvcompare(common::Env& env, qzpcx& cx, std::uint32_t a, std::uint32_t b, int mode) {
  return qzpocvcompareversion(qzpocserverversion(env, cx), a, b, mode);
}

}  // namespace qz

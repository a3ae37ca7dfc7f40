// The session's side of a connection change: what belongs to the old
// database goes, observers hear 0x400 before and 0x200 after, and the new
// connection is checked.
#include <vector>

#include "common/env.h"
#include "db/statement.h"
#include "db/status.h"
#include "db/value.h"
#include "db/version.h"
#include "dbobjects/qzdderun.h"
#include "dbobjects/qzpdb.h"
#include "exec/qzppr.h"
#include "exec/qzpxc.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpdi.h"
#include "foundation/qzphd.h"
#include "foundation/qzpoc.h"
#include "units/qzplupurge.h"

namespace qz {

namespace {

constexpr std::string_view kStubQuery = "select count(*) from sys.pstubtbl";

// Runs an operation that may push errors; true when it failed, judged by
// what it pushed (older entries of the stack are not its failure).
template <class Fn>
bool failed(common::Env& env, Fn fn) {
  int before = env.errors().count();
  common::MsgCode rc = fn();
  return rc != 0 && env.errors().count() > before;
}

}  // namespace

int qzpcxstubcheck(common::Env& env, qzpcx& cx, qzpochost* host) {
  if (!host || !host->session) return 0;
  db::Statement st;
  db::Status s = st.prepare(*host->session, kStubQuery);
  // A database that keeps no stub table has no stubs.
  if (s.number == db::err::kNoSuchObject) return 1;
  if (s.ok()) s = st.execute();
  if (s.ok()) s = st.fetch();
  if (!s.ok()) {
    qzpocerrpush(env, cx.connection ? cx.connection->errHandle : nullptr, s);
    return 0;
  }
  if (db::toText(st.value(1)) != "0") {
    env.errors().push(kQzpcxStubs);
    return 0;
  }
  return 1;
}

common::MsgCode qzpcxconnswitch(common::Env& env, qzpcx& cx, const qzpcxattrs& a) {
  if (!cx.connection) return 0;
  qzpoc& block = *cx.connection;
  db::Session* oldService = block.main.service;
  db::Session* newService = a.service;
  // 1, 2.
  if (newService == oldService) return 0;
  if (cx.mode & kQzpcxRunHoldsConnection) {
    env.errors().push(kQzpcxRunHolds);
    return kQzpcxRunHolds;
  }
  // 3: what the session holds from the database goes.
  if (common::MsgCode rc = qzplupurgedblus(env, cx)) return rc;
  cx.javaPresent = 0;
  common::MsgCode remembered = 0;
  // 4: what belongs to the old connection.
  if (qzpocisconnected(env, cx, 0)) {
    qzpochost* oldHost = cx.currentHost;
    cx.mode &= ~(kQzpcxPrivileged2 | kQzpcxPrivileged4);
    bool purge = !(cx.mode & kQzpcxRestricted) && (cx.mode & kQzpcxFeaturePurge);
    if (purge && !cx.running && cx.runList && !cx.runList->empty()) {
      std::vector<qzpxc*> runs(cx.runList->begin(), cx.runList->end());
      for (auto it = runs.rbegin(); it != runs.rend(); ++it)
        if (common::MsgCode rc = qzpxcdestroy(env, *it)) return rc;
    }
    if (purge) remembered = qzplupurgeolddb(env, cx, oldService);
    if (common::MsgCode rc = qzpcxnotify(env, cx, &cx, 0x400)) return rc;
    if (cx.databaseNode)
      if (common::MsgCode rc = qzpdbdestroy(env, std::move(cx.databaseNode))) return rc;
    if (failed(env, [&] { return qzphdinvalidate(env, cx, oldHost); }))
      return env.errors().last();
  }
  // 5: the new connection in place.
  cx.logonWord = 0;
  qzpocattrs oc;
  oc.mask = kQzpocMain;
  oc.main = newService;
  if (common::MsgCode rc = qzpocset(env, block, oc)) return rc;
  // 6: signature dependency mode; its result is not the switch's.
  {
    common::ErrorFrame scratch(env.errors());
    qzpdisigmode(env, cx);
  }
  cx.nonNative = 0;
  // 7: the new database.
  if (qzpocisconnected(env, cx, 0)) {
    if (cx.databaseNode) {
      common::MsgCode rc = qzpdbdestroy(env, std::move(cx.databaseNode));
      if (rc) return rc;
    }
    cx.databaseNode = qzpdbcreate(env, cx);
    if (!cx.databaseNode) return env.errors().last();
    if (common::MsgCode rc = qzpcxnotify(env, cx, &cx, 0x200)) return rc;
    if (!(cx.mode & kQzpcxRestricted) || (cx.mode & kQzpcxFeatureStubCheck)) {
      if (qzpcxstubcheck(env, cx, cx.currentHost) != 1) {
        qzpcxperrors(env, cx, true);
        remembered = 0;
      }
    }
    // The server-side debugging link, for every logon (the first one at
    // start-up too). The new connection is in place already: a link that
    // cannot be opened is reported, and the switch stands.
    {
      int before = env.errors().count();
      if (qzpprconnect(env, cx, cx.currentHost) && env.errors().count() > before)
        qzpcxperrors(env, cx, true);
    }
  }
  // 7b: whether the new database has Java, asked of a native connection of
  // a server that can have it. An ask that fails leaves the word 0: the
  // session goes on without Java rather than without its connection.
  // The dictionary package runs in the session's package session: a session
  // without one (not yet started) has no way to ask.
  if (cx.packages && qzpocisconnected(env, cx, 0) && !cx.nonNative && !(cx.mode & kQzpcxRestricted) &&
      db::serverVersion() >= 0x08105000) {
    common::ErrorFrame scratch(env.errors());
    int present = 0;
    if (qzddeisjavapresent(env, cx, present) == 0 && present && qzddeinit(env, cx) == 0) cx.javaPresent = 1;
  }
  // 8: no connection: no database user either.
  if (cx.currentHost == cx.defaultHost.get()) {
    qzpcxattrs u;
    u.mask = {kQzpcxMore, w2::kUserName | w2::kUserNameLength, 0};
    u.userName.text = "";
    u.userName.length = 0;
    if (common::MsgCode rc = qzpcxset(cx, u)) return rc;
  }
  return remembered;
}

}  // namespace qz

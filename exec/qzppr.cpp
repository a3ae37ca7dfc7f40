// The server-side debugging link of a session.
#include "exec/qzppr.h"

#include "common/env.h"
#include "db/session.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "exec/qzpprstop.h"

namespace qz {

namespace {

common::MsgCode pushed(common::Env& env, common::MsgCode code) {
  env.errors().push(code);
  return code;
}

// Attaches the second connection, once made, to the target's database
// session; a remote debugger in server mode debugs the server itself.
common::MsgCode attach(common::Env& env, qzpcx& cx, qzpochost& target) {
  if (cx.remoteDebugger) return 0;
  qzpocdbkenv connections;
  if (common::MsgCode rc = qzpocgetdbkenv(env, cx, connections)) return rc;
  if (!connections.second) return pushed(env, kQzpprNoService);
  return qzpprattach(env, cx, *connections.second, *target.session);
}

}  // namespace

common::MsgCode qzpprconnect(common::Env& env, qzpcx& cx, qzpochost* host) {
  if (qzpocisconnected(env, cx, 1)) return 0;
  if (!(cx.mode & kQzpcxFeatureDebugLink)) return 0;
  if (!qzpprlinkable(qzpocserverversion(env, cx))) return 0;
  qzpochost* target = host ? host : cx.currentHost;
  if (!target || !target->session) return pushed(env, kQzpprNoService);

  if (cx.connectCallback) {
    db::Session* service = nullptr;
    if (common::MsgCode rc = cx.connectCallback(env, cx, service, 1)) return rc;
    if (!service) return pushed(env, kQzpprNoService);
    qzpcxattrs a;
    a.mask = {kQzpcxMore, kQzpcxMore, w3::kSecondService};
    a.secondService = service;
    if (common::MsgCode rc = qzpcxset(cx, a)) return rc;
    return attach(env, cx, *target);
  }
  // Without a host callback the second connection is a companion of the
  // main one: the same user and database, opened without a new logon, so a
  // password logon gets its link too.
  if (common::MsgCode rc = qzpoclogoncompanion(env, cx)) return rc;
  return attach(env, cx, *target);
}

}  // namespace qz

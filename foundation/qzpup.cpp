// The host interface: operations on a host connection that a host program or a sibling tool supplies.
#include "foundation/qzpup.h"

#include <algorithm>

#include "common/env.h"
#include "db/session.h"
#include "db/statement.h"
#include "db/value.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpdi.h"
#include "foundation/qzpoc.h"

namespace qz {

namespace {

// Answers questions about the connected database and reports failures on the error stack. For the
// two names, qzpocchkdbklogon first decides the layer: either the call interface answers, or
// hostName runs a query on a host connection and cuts the result to this many bytes. A failing
// hostName pushes the reason first and kQzpupQueryFailed last, so the newest error is also the
// code returned.
constexpr std::size_t kHostNameMax = 30;

bool connected(const qzpochost* host) { return host && host->session; }

// One name asked on the host connection: the user name prefers the second
// (debug) host while it is connected and is not the default host.
common::MsgCode hostName(common::Env& env, qzpcx& cx, std::string_view query, bool second, std::string& out) {
  qzpochost* host = nullptr;
  // The second host must be connected and differ from the default host. Otherwise the choice falls
  // to currentHost, which is refused when cx.nonNative is set or it has no session.
  if (second && connected(cx.secondHost) && cx.secondHost != cx.defaultHost.get()) host = cx.secondHost;
  if (!host) {
    if (cx.nonNative || !connected(cx.currentHost)) {
      env.errors().push(kQzpupNoHost);
      env.errors().push(kQzpupQueryFailed);
      return kQzpupQueryFailed;
    }
    host = cx.currentHost;
  }
  db::Statement st;
  // Each step runs only if the one before it succeeded, so status keeps the first failure, and out
  // is written only after all three.
  db::Status status = st.prepare(*host->session, query);
  if (status.ok()) status = st.execute();
  if (status.ok()) status = st.fetch();
  if (!status.ok()) {
    qzpupierpush(env, host, status);
    env.errors().push(kQzpupQueryFailed);
    return kQzpupQueryFailed;
  }
  std::string text = db::toText(st.value(1));
  if (text.size() > kHostNameMax) text.resize(kHostNameMax);
  out = std::move(text);
  return 0;
}

}  // namespace

// The connection is tested before the status text, so without a connected host the status is not
// looked at.
void qzpupierpush(common::Env& env, const qzpochost* host, const db::Status& status) {
  if (!connected(host)) env.errors().push(kQzpupNoHost);
  else if (!status.text.empty()) env.errors().push(kQzpupFailed, {status.render()});
  else env.errors().push(kQzpupNoText);
}

common::MsgCode qzpuporauser(common::Env& env, qzpcx& cx, std::string& user) {
  int dbk = 0;
  if (common::MsgCode rc = qzpocchkdbklogon(env, cx, dbk)) return rc;
  if (dbk) return qzpocorauser(env, cx, user);
  return hostName(env, cx, "SELECT USERNAME FROM USER_USERS", true, user);
}

common::MsgCode qzpuplastddlname(common::Env& env, qzpcx& cx, std::string& name) {
  int dbk = 0;
  if (common::MsgCode rc = qzpocchkdbklogon(env, cx, dbk)) return rc;
  if (dbk) return qzpoclastddlname(env, cx, name);
  return hostName(env, cx, "SELECT NVL(\"NameFromLastDDL\"(0), ' ') FROM DUAL", false, name);
}

std::uint32_t qzpupver(qzpochost* host) {
  if (!host || !host->session) return 0;
  return qzpocparseversion(db::serverBanner());
}

// Only mode 5 reads b. It tests a half-open range whose ends may come in either order: a = 5 and b
// = 3 accept versions 3 and 4 but not 5.
int qzpupvcompare(common::Env&, qzpochost* host, std::uint32_t a, std::uint32_t b, int mode) {
  std::uint32_t v = qzpupver(host);
  switch (mode) {
    case 0: return v == a;
    case 1: return v < a;
    case 2: return v <= a;
    case 3: return v > a;
    case 4: return v >= a;
    case 5: return std::min(a, b) <= v && v < std::max(a, b);
    default: return 0;
  }
}

common::MsgCode qzpupsigmode(common::Env& env, qzpcx& cx, qzpochost* host) {
  if (!host || !host->session) return 0;
  // A failed version test returns 0 like a missing connection, so callers see an error only when
  // the statement itself failed.
  if (!qzpdivcompare(env, cx, 0x7302000, 0, 4)) return 0;
  db::Status st = host->session->execute("ALTER SESSION SET REMOTE_DEPENDENCIES_MODE=SIGNATURE");
  if (st.ok()) return 0;
  // Every failure leaves its own error.
  qzpupierpush(env, host, st);
  return env.errors().last();
}

}  // namespace qz

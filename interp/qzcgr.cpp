// GRANT and REVOKE: another database user's access to a library stored in
// the database of the session's connection (a row of the library store's
// access table, owned by the connected user).
#include <string>

#include "common/env.h"
#include "db/session.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "interp/qzcmd.h"
#include "interp/qziin.h"
#include "store/store.h"
#include "units/qzpliat.h"
#include "units/qzplidb.h"

namespace qz {

namespace {

constexpr common::MsgCode kNotConnected = common::msgcode("qzcgr", 3);

// The name's last part, upper-cased unless quoted; none when the keyword
// holds no name.
std::optional<std::string> lastPart(common::Env& env, const std::optional<qzikp>& k) {
  if (!k || k->names.empty() || k->names.front().parts.empty()) return std::nullopt;
  auto text = qzisngname(env, kQzisnLast | kQzisnUpper, k->names.front());
  if (text && text->empty()) return std::nullopt;
  return text;
}

int grantOrRevoke(common::Env& env, qziin& in, qzipt& pt, const char* module, bool grant) {
  qzpcx& cx = in.session();
  std::vector<qzikp> list = pt.keywords;
  const auto lib = lastPart(env, qzikpfnd(list, kw::Lib));
  if (!lib) {
    env.errors().push(common::msgcode(module, 1));
    return 1;
  }
  const auto user = lastPart(env, qzikpfnd(list, kw::User));
  if (!user) {
    env.errors().push(common::msgcode(module, 2));
    return 1;
  }
  if (qzikpextra(env, cx, list)) return 1;
  if (!qzpocisconnected(env, cx, 0)) {
    env.errors().push(kNotConnected);
    return 1;
  }
  const std::string_view args[] = {*lib, *user};
  if (qziinprintf(env, in, common::msgcode(module, 2), args)) return 1;
  db::Session& session = *cx.connection->main.service;
  store::Store st(qzplidbbackend(session));
  const common::MsgCode rc = grant ? qzpligrant(env, st, session.user(), *lib, *user)
                                   : qzplirvoke(env, st, session.user(), *lib, *user);
  return rc ? 1 : 0;
}

}  // namespace

int qzcgrexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) { return grantOrRevoke(env, in, pt, "qzcgr", true); }
int qzcrkexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) { return grantOrRevoke(env, in, pt, "qzcrk", false); }

}  // namespace qz

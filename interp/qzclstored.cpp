// Stored units as the library commands read them from the connected
// database's dictionary.
#include <cctype>
#include <string>

#include "common/env.h"
#include "db/session.h"
#include "db/statement.h"
#include "db/status.h"
#include "db/value.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "interp/qzclib.h"

namespace qz {

namespace {

// Looks up users and stored units in the ALL_USERS and ALL_SOURCE views and splits a typed unit
// name into owner and unit. Both lookups go through query, which picks the session, binds the
// texts and hands rows to a lambda that fills the caller's out parameter. Failures are pushed on
// env and returned as a code; 0 means the query ran, even if it found nothing. The views are
// compared with the exact text given, so names need their dictionary case first, as qzclownername
// gives them.
constexpr common::MsgCode kDbFailed = common::msgcode("qzcls", 1);
constexpr common::MsgCode kTooManyParts = common::msgcode("qzcls", 2);
constexpr common::MsgCode kTooLong = common::msgcode("qzcls", 3);
constexpr std::size_t kDbNameMax = 128;

// The current host's session wins over the main connection. Null means there is neither, which
// query reports as kQzclNotConnected and qzcluser answers with an empty name.
db::Session* sessionOf(qzpcx& cx) {
  if (cx.currentHost && cx.currentHost->session) return cx.currentHost->session;
  return cx.connection ? cx.connection->main.service : nullptr;
}

common::MsgCode failed(common::Env& env, const db::Status& st) {
  env.errors().push(kDbFailed, {st.render()});
  return kDbFailed;
}

// Runs a query with text binds and hands each row's first column over.
template <typename Row>
common::MsgCode query(common::Env& env, qzpcx& cx, std::string_view sql,
                      std::initializer_list<std::pair<const char*, std::string_view>> binds, Row row) {
  db::Session* s = sessionOf(cx);
  if (!s) {
    env.errors().push(kQzclNotConnected);
    return kQzclNotConnected;
  }
  db::Statement st;
  if (db::Status r = st.prepare(*s, sql); !r.ok()) return failed(env, r);
  for (const auto& [name, value] : binds)
    if (db::Status r = st.bind(name, db::Value{std::string(value)}); !r.ok()) return failed(env, r);
  if (db::Status r = st.execute(); !r.ok()) return failed(env, r);
  for (;;) {
    db::Status r = st.fetch();
    // Running out of rows also arrives as a status, so it is tested before ok() and ends the loop
    // as a success.
    if (r.number == db::err::kNoDataFound) break;
    if (!r.ok()) return failed(env, r);
    row(st.value(1));
  }
  return 0;
}

}  // namespace

bool qzclconnected(const qzpcx& cx) {
  return (cx.currentHost && cx.currentHost->session) || (cx.connection && cx.connection->main.service);
}

std::string qzcluser(qzpcx& cx) {
  db::Session* s = sessionOf(cx);
  std::string user = s ? s->user() : std::string();
  for (char& c : user) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return user;
}

common::MsgCode qzclownerexists(common::Env& env, qzpcx& cx, std::string_view owner, bool& exists) {
  exists = false;
  return query(env, cx, "SELECT USERNAME FROM ALL_USERS WHERE USERNAME = :o", {{"O", owner}},
               [&](const db::Value&) { exists = true; });
}

common::MsgCode qzclstoredsource(common::Env& env, qzpcx& cx, std::string_view owner, std::string_view name,
                                 std::string_view type, std::optional<std::string>& source) {
  source.reset();
  return query(env, cx,
               "SELECT TEXT FROM ALL_SOURCE WHERE OWNER = :o AND NAME = :n AND TYPE = :t ORDER BY LINE",
               {{"O", owner}, {"N", name}, {"T", type}}, [&](const db::Value& v) {
                 // The first row creates the string even when its text is null, so a unit with
                 // blank text differs from a missing one, which leaves source unset.
                 if (!source) source.emplace();
                 if (!db::isNull(v)) *source += db::toText(v);
               });
}

common::MsgCode qzclownername(common::Env& env, qzpcx& cx, const qzisn& name, std::string& owner,
                              std::string& unit) {
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < name.parts.size(); ++i) {
    std::string p = name.parts[i];
    // Only unquoted parts are folded: scott."Emp" gives SCOTT and Emp. A part without an entry in
    // quoted counts as unquoted.
    if (!(i < name.quoted.size() && name.quoted[i]))
      for (char& c : p) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (p.size() > kDbNameMax) {
      env.errors().push(kTooLong, {p.substr(0, 64)});
      return kTooLong;
    }
    parts.push_back(std::move(p));
  }
  // One part is a unit of the session's user, two are owner and unit; none or three are refused
  // before owner or unit is written.
  if (parts.empty() || parts.size() > 2) {
    env.errors().push(kTooManyParts, {name.typed.substr(0, 64)});
    return kTooManyParts;
  }
  unit = parts.back();
  owner = parts.size() == 2 ? parts.front() : qzcluser(cx);
  return 0;
}

std::span<const qzclstoredgroup> qzclstoredgroups() {
  // Static storage keeps the returned span valid after the call.
  static constexpr qzclstoredgroup groups[] = {
      {0x30, "FUNCTION"}, {0xc0, "PROCEDURE"}, {0x4, "PACKAGE"}, {0x8, "PACKAGE BODY"}};
  return groups;
}

}  // namespace qz

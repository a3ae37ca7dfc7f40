// STORE: program units of the session become stored units of the database.
// Each unit is created by a statement the interpreter runs on the database
// like one typed at the prompt: the head from the resource file followed by
// the unit's source. A stored unit of the same name and kind is replaced
// only after the developer agrees; an owner that is not a database user is
// refused before anything is stored.
#include <string>

#include "common/env.h"
#include "db/session.h"
#include "dbobjects/qzpow.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "foundation/qzpst.h"
#include "interp/qzclib.h"
#include "interp/qzcmd.h"
#include "interp/qziin.h"
#include "units/qzppu.h"
#include "units/qzpns.h"
#include "units/qzpsp.h"

namespace qz {

namespace {

constexpr common::MsgCode kNoUnitKind = common::msgcode("qzcsr", 1);
constexpr common::MsgCode kAskReplace = common::msgcode("qzcsr", 1);
constexpr common::MsgCode kStoring = common::msgcode("qzcsr", 2);
constexpr common::MsgCode kNotConnected = common::msgcode("qzcsr", 3);
constexpr common::MsgCode kHead = common::msgcode("qzcsr", 3);
constexpr common::MsgCode kBuiltin = common::msgcode("qzcsr", 4);
constexpr common::MsgCode kIncomplete = common::msgcode("qzcsr", 5);
constexpr common::MsgCode kNoOwnerName = common::msgcode("qzcsr", 6);
constexpr common::MsgCode kSpecAlone = common::msgcode("qzcsr", 7);
constexpr common::MsgCode kNoSuchOwner = common::msgcode("qzcsr", 8);

// An owner as SQL writes it: always quoted, so any name stays one name.
std::string quoted(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

}  // namespace

common::MsgCode qzcsrstoreunits(common::Env& env, qziin& in, qzpns* ns, const std::optional<std::string>& ownerText,
                                std::string_view name, std::uint32_t kinds) {
  qzpcx& cx = in.session();
  constexpr std::uint32_t kEveryOrigin = 0x1f;
  const std::vector<qzppu*> units = ns ? qzpns07do_pumtch(env, ns, name, kinds, kEveryOrigin) : std::vector<qzppu*>{};
  if (units.empty()) {
    const std::string word(qzpputname(env, cx, kinds));
    env.errors().push(kQzikpNoUnit, {word, std::string(name)});
    return kQzikpNoUnit;
  }
  const std::string owner = ownerText ? *ownerText : cx.connection->main.service->user();
  for (qzppu* u : units) {
    const std::string unitName = qzppugname(env, cx, *u).value_or("");
    const std::string word(qzpputname(env, cx, u->kind));
    if (u->is(kQzppuBuiltin)) {
      if (name == "*") continue;
      env.errors().push(kBuiltin, {word, unitName});
      return kBuiltin;
    }
    const std::string_view report[] = {word, unitName};
    if (common::MsgCode rc = qziinprintf(env, in, kStoring, report)) return rc;
    // The unit's own name decides whether a stored unit is replaced.
    const std::optional<bool> exists = qzpsoexists(env, cx, owner, unitName, u->kind);
    if (!exists) return env.errors().last();
    if (*exists) {
      int yes = 0;
      const std::string_view ask[] = {unitName};
      if (common::MsgCode rc = qzpcxconfirm(env, cx, kAskReplace, ask, yes)) return rc;
      if (!yes) return 0;
    }
    std::optional<std::string> source = qzppugsource(env, *u);
    if (!source) return env.errors().last();
    if (ownerText) {
      std::optional<std::string> owned;
      if (common::MsgCode rc = qzpspaddowner(env, *source, quoted(owner), std::nullopt, owned)) return rc;
      if (owned) source = std::move(owned);
    }
    std::string head;
    if (common::MsgCode rc = qzpstfind(env, cx, 0, kHead, head)) return rc;
    head += '\n';
    if (qziininterpret(env, in, head, true) != kQziinMore) return env.errors().last() ? env.errors().last() : kIncomplete;
    if (source->empty() || source->back() != '\n') *source += '\n';
    const int rc = qziininterpret(env, in, *source, false);
    if (rc == kQziinMore) {
      in.input.clear();
      in.inputScan.reset();
      env.errors().push(kIncomplete);
      return kIncomplete;
    }
    if (rc != kQziinDone) return env.errors().last() ? env.errors().last() : kIncomplete;
  }
  return 0;
}

int qzcsrexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  qzpcx& cx = in.session();
  if (!qzpocisconnected(env, cx, 0)) {
    env.errors().push(kNotConnected);
    return 1;
  }
  std::vector<qzikp> list = pt.keywords;
  bool spec = false, body = false;
  qzikpspecbody(list, spec, body);
  std::optional<std::string> owner;
  if (auto o = qzikpfnd(list, kw::Owner)) {
    if (o->names.empty() || o->names.front().parts.empty()) {
      env.errors().push(kNoOwnerName);
      return 1;
    }
    owner = qzisngname(env, kQzisnLast | kQzisnUpper, o->names.front());
    if (!owner || owner->empty()) {
      env.errors().push(kNoOwnerName);
      return 1;
    }
    const std::optional<bool> known = qzpowexists(env, cx, *owner);
    if (!known) return 1;
    if (!*known) {
      env.errors().push(kNoSuchOwner, {*owner});
      return 1;
    }
  }
  std::optional<qzikp> kindKw = qzikpprogunitfnd(list);
  if (!kindKw || kindKw->id == kw::Text) {
    env.errors().push(kNoUnitKind);
    return 1;
  }
  for (; kindKw && kindKw->id != kw::Text; kindKw = qzikpprogunitfnd(list)) {
    std::uint32_t kinds = 0;
    if (qzikpputype(env, *kindKw, spec, body, kinds)) return 1;
    if (spec && !body && !(kinds & kQzppuPackageSpec)) {
      env.errors().push(kSpecAlone);
      return 1;
    }
    // Subprogram specifications are never stored units of their own.
    kinds &= ~static_cast<std::uint32_t>(kQzppuFunctionSpec | kQzppuProcedureSpec);
    for (const qzisn& n : kindKw->names) {
      const std::string unitName = n.parts.empty() ? std::string() : n.parts.back() == "*" ? "*" : qzcllast(env, n);
      if (unitName.empty()) {
        env.errors().push(kNoUnitKind);
        return 1;
      }
      // The leading parts name the namespace that holds the units.
      if (qzcsrstoreunits(env, in, qzclleading(env, cx, n), owner, unitName, kinds)) return 1;
    }
  }
  return qzikpextra(env, cx, list) ? 1 : 0;
}

}  // namespace qz

// Stored-unit names and whole source.
#include "dbobjects/qzpsoname.h"

#include "common/env.h"
#include "db/session.h"
#include "dbobjects/qzpdbname.h"
#include "dbobjects/qzpowsync.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "foundation/qzxst.h"

namespace qz {

// Builds the names of units, tables and columns, and joins a unit's source lines. The first three
// functions put a dot between the stored names and quote nothing, so their results suit display or
// lookup keys, not statements. The qzpsosqlname overloads feed one another: unit fields, then the
// owner compared with the session's user, then each part through qzpsosqlident.
std::string qzpsoqname(const qzpow& owner, const qzpso& unit) { return owner.name + "." + unit.name; }
std::string qzptaqname(const qzpow& owner, const qzpta& table) { return owner.name + "." + table.name; }
std::string qzpcoqname(const qzpta& table, const qzpcol& column) { return table.name + "." + column.name; }

std::string qzpsosqlident(std::string_view name) {
  return qzxstissql(name) ? std::string(name) : qzpdbquoted(name);
}

std::string qzpsosqlname(std::string_view owner, std::string_view name, bool ownerIsUser) {
  if (ownerIsUser || owner.empty()) return qzpsosqlident(name);
  // Quoting each part separately keeps the dot a separator: SCOTT and my"t give SCOTT."my""t".
  return qzpsosqlident(owner) + "." + qzpsosqlident(name);
}

std::string qzpsosqlname(common::Env&, qzpcx& cx, std::string_view owner, std::string_view name,
                         std::uint32_t kind, std::string_view longName) {
  const std::string_view shown = kind == 0x1000 && !longName.empty() ? longName : name;
  std::string user;
  // Without a connection or service, user stays empty, so a non-empty owner is still written out.
  if (cx.connection && cx.connection->main.service) user = cx.connection->main.service->user();
  return qzpsosqlname(owner, shown, owner == user);
}

std::string qzpsosqlname(common::Env& env, qzpcx& cx, const qzpow& owner, const qzpso& unit) {
  return qzpsosqlname(env, cx, owner.name, unit.name, unit.kind, unit.java().longName);
}

std::optional<std::string> qzpsogsource(common::Env& env, qzpow& owner, qzpso& unit) {
  if (qzpsoattrs(env, owner, unit, kQzpsoSource)) return std::nullopt;
  std::size_t total = 0;
  for (const std::string& line : unit.source) total += line.size();
  // Lines that are all empty count as no source, so a returned string is never empty.
  if (total == 0) return std::nullopt;
  std::string out;
  out.reserve(total);
  for (const std::string& line : unit.source) out += line;
  return out;
}

}  // namespace qz

// Helpers shared by the program-unit files; not for other modules.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/qzpcx.h"
#include "units/qzppu.h"
#include "units/qzpns.h"

namespace qz {
namespace unitint {

// The session's text rule for one get slot, and for one set slot.
void giveText(const std::optional<std::string>& text, qzpcxtext& slot, bool textBit, bool companion);
std::optional<std::string> takeText(const qzpcxtext& slot, bool companion);
// The unit whose head-only properties stand for this unit.
qzppu& head(qzppu& u);
// A name cut to 30 characters.
std::string cutName(std::string_view name);
// The unit's name as last known, without deriving or generating one.
std::string peekName(const qzppu& u);
// The same without a copy; valid while the unit and its names are unchanged.
inline std::string_view peekNameView(const qzppu& u) {
  if (!u.is(kQzppuNameStale)) return u.nameCache;
  if (u.explicitName) return *u.explicitName;
  if (u.generatedName) return *u.generatedName;
  return {};
}
// Every base unit of the session and every edit copy of its chain, walked in
// place: fn must not create or destroy units. Inline, because it runs several
// times for every block typed at the prompt.
template <class Fn>
void forEachUnit(qzpcx& cx, Fn&& fn) {
  if (!cx.namespaces) return;
  for (std::size_t i = 0; i < cx.namespaces->count(); ++i) {
    qzpns* ns = cx.namespaces->at(i);
    for (std::size_t j = 0; j < ns->units.count(); ++j)
      for (qzppu* u = ns->units.at(j); u; u = u->openCopy) fn(*u);
  }
}
// The units whose depends-on lists hold u, in the order of the session walk
// above (a unit outside it, such as one with no namespace, comes last).
std::vector<qzppu*> dependantsOf(qzpcx& cx, const qzppu& u);
// True when QZ_VARIABLESHARE has a value: package state is kept.
bool varShare();

}  // namespace unitint

// The unit's resolution record after its name or kind changed: the one
// under the old name goes, one for the unit is made under the new name.
void qzppunewrecord(common::Env& env, qzpcx& cx, qzppu& head, const std::string& oldName,
                    std::uint32_t oldKind, const std::string& newName);

// Display label of a unit (property B 0x200000).
std::string qzppulabel(common::Env& env, qzpcx& cx, qzppu& unit);
// Full-name property: the namespace path, "/", the name in double quotes.
common::MsgCode qzppufullnameprop(common::Env& env, qzppu& unit, std::string& out);

}  // namespace qz

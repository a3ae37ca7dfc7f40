// Finding program units by name and kind in the session's current
// namespace, the units that depend on a unit, and the ordering of a list
// of units so that every unit follows those it depends on.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzppu;
class qzpli;

// An engine name ("/" namespace "/" unit) is reduced to its unit part.
qzppu* qzppufind(common::Env& env, qzpcx& cx, std::string_view name, std::uint32_t kinds);
qzppu* qzppu02do_find(common::Env& env, qzpcx& cx, std::string_view name, std::uint32_t kinds,
                      std::uint32_t mode);
// As qzppufind, else the unit as a call would find it: an attached
// library's item is read in, so a command that names a unit (BREAK,
// EXECUTE) takes one no call has loaded yet. Bodies are looked for first.
qzppu* qzppufindorload(common::Env& env, qzpcx& cx, std::string_view name, std::uint32_t kinds);
// Every match of every origin (mode 0x1f).
std::vector<qzppu*> qzppulfind(common::Env& env, qzpcx& cx, std::string_view name,
                               std::uint32_t kinds);
// The name taken as it is ("*" matches every unit).
std::vector<qzppu*> qzppumtch(common::Env& env, qzpcx& cx, std::string_view name,
                              std::uint32_t kinds);
// The first dependency stub of the name, else the first match.
qzppu* qzppuafnd(common::Env& env, qzpcx& cx, std::string_view name, std::uint32_t kinds);
// The session's units (and with copies, their edit copies) whose depends-on
// list holds the unit. Empty in restricted mode.
std::vector<qzppu*> qzppurdon(common::Env& env, qzpcx& cx, const qzppu& unit, bool copies);
// The list in dependency order; units without dependencies among the list
// keep their order. A cycle (damaged stored data) cannot make it loop.
std::vector<qzppu*> qzppusort(common::Env& env, const std::vector<qzppu*>& units);
// A unit of the old library handle takes the new one.
void qzppuchown(common::Env& env, qzppu& unit, const qzpli* oldLibrary, qzpli* newLibrary);

}  // namespace qz

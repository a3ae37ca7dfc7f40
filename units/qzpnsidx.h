// The units of a large namespace by name, for the walks that look one name
// up (the compiler asks for every name its own scopes do not declare, and
// most of them name no unit at all). A unit that leaves a namespace moves one
// process-wide generation on, and every index is built again; one that joins
// a namespace or changes its name is taken into that namespace's index when
// its name is known, so that a library loading unit after unit keeps one.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace common { class Env; }

namespace qz {

class qzpns;
class qzppu;

// A unit left a namespace or a namespace goes: every index is to be built
// again before it is used.
void qzpnsidxchanged();
// A unit joined the namespace: its index takes it in once its name is known.
void qzpnsidxjoined(qzpns& ns, qzppu& unit);
// The unit's name went stale or moved from `oldName`: the index of its
// namespace takes it in again under its new name.
void qzpnsidxrenamed(qzppu& unit, std::string_view oldName);
// The units of the namespace named `name`, in list order, as a walk that
// compares names would meet them; nothing when the namespace is small or a
// unit's name is stale (the caller walks the list then, deriving names).
// `except`, the unit the caller looks up the name for, is left out: its own
// name need not be known.
std::optional<std::vector<qzppu*>> qzpnsidxfind(common::Env& env, qzpns& ns, std::string_view name,
                                                const qzppu* except = nullptr);
// Drops the namespace's index (the namespace goes).
void qzpnsidxdrop(const qzpns& ns);

}  // namespace qz

// The units of a large namespace by name, for the walks that look one name
// up (the compiler asks for every name its own scopes do not declare, and
// most of them name no unit at all). An index stays valid while no unit
// joins or leaves a namespace and no unit's name goes stale anywhere: every
// place that does either moves one process-wide generation on.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace common { class Env; }

namespace qz {

class qzpns;
class qzppu;

// A unit joined or left a namespace, a unit's name went stale, or a
// namespace goes: every index is to be built again before it is used.
void qzpnsidxchanged();
// The units of the namespace named `name`, in list order, as a walk that
// compares names would meet them; nothing when the namespace is small or a
// unit's name is stale (the caller walks the list then, deriving names).
std::optional<std::vector<qzppu*>> qzpnsidxfind(common::Env& env, qzpns& ns, std::string_view name);
// Drops the namespace's index (the namespace goes).
void qzpnsidxdrop(const qzpns& ns);

}  // namespace qz

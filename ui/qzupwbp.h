// The debug actions an applied edit takes with it: a unit whose text
// changed loses the breakpoints and triggers placed in its lines, and the
// user is told which ones went; a unit applied with the text it had keeps
// them.
#pragma once

#include <string_view>
#include <vector>

namespace qz { class qzppu; }

namespace ui {

class UiContext;

// The ids of the session's breakpoints and triggers placed in the unit.
std::vector<int> actionsIn(UiContext& ui, const qz::qzppu& unit);
// Applies an edit copy to its unit (qzppuapply's result). The apply drops
// the compiled form the unit's actions stand on: with the same text they
// are placed again under their ids; with changed text those that went are
// told, `name` naming the unit.
int applyKeepingActions(UiContext& ui, qz::qzppu& copy, std::string_view name);
// Says which of the ids are no longer in the session (nothing when all
// stayed); `name` names the unit.
void reportDropped(UiContext& ui, const std::vector<int>& before, std::string_view name);

}  // namespace ui

// The editors and the compile dialog that menu commands, navigator nodes and
// the New dialog open. The context keeps them (one compile dialog, editors
// reused unless a new one is asked for) and they go before it does.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "common/list.h"

namespace qz { class qzppu; }

namespace ui {

class UiContext;
class StoredUnitEditor;
class TriggerEditor;
class ProgramUnitEditor;
class CompileDialog;
class InterpreterWindow;

struct OpenedWindows {
  OpenedWindows();
  ~OpenedWindows();
  std::vector<std::unique_ptr<StoredUnitEditor>> stored;
  std::vector<std::unique_ptr<TriggerEditor>> triggers;
  std::vector<std::unique_ptr<ProgramUnitEditor>> programUnits;
  std::unique_ptr<CompileDialog> compile;
  // Interpreter windows opened beside the host's (Window > Interpreter while
  // every one is shown).
  std::vector<std::unique_ptr<InterpreterWindow>> interpreters;
  // The units of the compile job running (the job keeps a reference).
  common::List<qz::qzppu> compileUnits;
  // Editors whose windows the registry removed (a cache beyond its limit);
  // they go at the next open, outside the handlers that removed them.
  std::vector<std::unique_ptr<StoredUnitEditor>> retiredStored;
  std::vector<std::unique_ptr<TriggerEditor>> retiredTriggers;
  std::vector<std::unique_ptr<ProgramUnitEditor>> retiredProgramUnits;
  UiContext* ui = nullptr;
};

// Each answers the editor shown, or null with the error pending (a layout
// that does not load). With fresh a new editor opens beside the others.
StoredUnitEditor* openStoredUnitEditor(UiContext& ui, std::string_view owner = {}, std::string_view name = {},
                                       std::uint32_t kind = 0, bool fresh = false);
TriggerEditor* openTriggerEditor(UiContext& ui, std::string_view owner = {}, std::string_view base = {},
                                 bool view = false, std::string_view trigger = {}, bool fresh = false);
// The program-unit editor of the current namespace: the frontmost editor
// showing a unit of it, else a new editor (on the current unit when that
// belongs to the namespace, else empty).
ProgramUnitEditor* showNamespaceEditor(UiContext& ui);
// The program-unit editor showing the unit (raised), else the closed editor
// closed last (the registry's cache), else a new one on it.
ProgramUnitEditor* openProgramUnitEditor(UiContext& ui, qz::qzppu& unit);
// Asks every editor holding work the session would lose (program-unit,
// stored-unit and trigger editors): false when the user chose to stay.
bool askEditorsBeforeQuit(UiContext& ui);
// Toggle Breakpoint of a window without a text of its own: on the caret's
// line of the source editor active last; false with the error pending when
// no editor shows a unit.
bool toggleBreakInActiveEditor(UiContext& ui);
// Compiles the units in the context's compile dialog (raised instead when
// a compile is still running); false with the error pending.
bool compileInDialog(UiContext& ui, const std::vector<qz::qzppu*>& units);

}  // namespace ui

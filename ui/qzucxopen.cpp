// Opening the editors and the compile dialog on what a command names.
#include "ui/qzucxopen.h"

#include <algorithm>
#include <ranges>
#include <type_traits>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "ui/qzucx.h"
#include "ui/qzuebk.h"
#include "ui/qzuic.h"
#include "ui/qzuiw.h"
#include "ui/qzupw.h"
#include "ui/qzusw.h"
#include "ui/qzutg.h"
#include "units/qzplc.h"
#include "units/qzppu.h"

namespace ui {
namespace {

// An editor whose window the registry removed leaves its list.
template <typename Editor>
void retire(UiContext& ui, std::vector<std::unique_ptr<Editor>>& editors,
            std::vector<std::unique_ptr<Editor>>& retired, toolkit::Window w) {
  auto it = std::ranges::find_if(editors, [w](const std::unique_ptr<Editor>& e) { return e->window() == w; });
  if (it == editors.end()) return;
  if constexpr (std::is_same_v<Editor, ProgramUnitEditor>) std::erase(ui.programUnitEditors, it->get());
  retired.push_back(std::move(*it));
  editors.erase(it);
}

common::MsgCode windowRemoved(common::Env&, void* data, std::uint32_t, void* sender, void*) {
  auto& o = *static_cast<OpenedWindows*>(data);
  const toolkit::Window w = *static_cast<toolkit::Window*>(sender);
  retire(*o.ui, o.programUnits, o.retiredProgramUnits, w);
  retire(*o.ui, o.stored, o.retiredStored, w);
  retire(*o.ui, o.triggers, o.retiredTriggers, w);
  return 0;
}

OpenedWindows& opened(UiContext& ui) {
  if (!ui.opened) {
    ui.opened = std::make_unique<OpenedWindows>();
    ui.opened->ui = &ui;
    ui.windowObservers.add(kUcxEvWindowRemoved, &windowRemoved, ui.opened.get());
  }
  OpenedWindows& o = *ui.opened;
  o.retiredProgramUnits.clear();
  o.retiredStored.clear();
  o.retiredTriggers.clear();
  return o;
}

// The editor used last, or a new one (also when fresh is asked for); null
// when its layout did not load (the error stays pending).
template <typename Editor>
Editor* editorIn(UiContext& ui, std::vector<std::unique_ptr<Editor>>& editors, bool fresh) {
  if (fresh || editors.empty()) {
    auto e = std::make_unique<Editor>(ui);
    if (!e->loaded()) return nullptr;
    editors.push_back(std::move(e));
  }
  return editors.back().get();
}

// The closed program-unit editor closed last: the registry keeps closed
// windows at its back, the most recently closed last.
ProgramUnitEditor* cachedEditor(UiContext& ui, OpenedWindows& o) {
  int cursor = 0;
  for (toolkit::Window w = ui.traverse("qzupw", Traverse::Last, cursor); w;
       w = ui.traverse("qzupw", Traverse::Previous, cursor)) {
    if (ui.session().isShown(w)) continue;
    for (const std::unique_ptr<ProgramUnitEditor>& e : o.programUnits)
      if (e->window() == w && !e->copy()) return e.get();
  }
  return nullptr;
}

}  // namespace

OpenedWindows::OpenedWindows() = default;
OpenedWindows::~OpenedWindows() {
  if (ui) ui->windowObservers.remove(this);
}

StoredUnitEditor* openStoredUnitEditor(UiContext& ui, std::string_view owner, std::string_view name,
                                       std::uint32_t kind, bool fresh) {
  StoredUnitEditor* e = editorIn(ui, opened(ui).stored, fresh);
  if (e) e->open(owner, name, kind);
  return e;
}

TriggerEditor* openTriggerEditor(UiContext& ui, std::string_view owner, std::string_view base, bool view,
                                 std::string_view trigger, bool fresh) {
  TriggerEditor* e = editorIn(ui, opened(ui).triggers, fresh);
  if (e) e->open(owner, base, view, trigger);
  return e;
}

ProgramUnitEditor* showNamespaceEditor(UiContext& ui) {
  OpenedWindows& o = opened(ui);
  qz::qzpns* ns = ui.cx().currentNamespace;
  // The registry runs front to back: the frontmost editor on the namespace.
  int cursor = 0;
  for (toolkit::Window w = ui.traverse("qzupw", Traverse::First, cursor); w;
       w = ui.traverse("qzupw", Traverse::Next, cursor)) {
    auto it = std::ranges::find_if(ui.programUnitEditors, [&](ProgramUnitEditor* e) {
      return e->window() == w && e->original() && e->original()->ns == ns;
    });
    if (it != ui.programUnitEditors.end()) {
      (*it)->show();
      return *it;
    }
  }
  ProgramUnitEditor* e = cachedEditor(ui, o);
  if (!e) e = editorIn(ui, o.programUnits, true);
  if (!e) return nullptr;
  qz::qzppu* unit = ui.cx().currentUnit ? qz::qzppuzero(ui.cx().currentUnit) : nullptr;
  if (unit && ns && unit->ns == ns) e->open(*unit);
  else e->show();
  return e;
}

ProgramUnitEditor* openProgramUnitEditor(UiContext& ui, qz::qzppu& unit) {
  qz::qzppu* base = qz::qzppuzero(&unit);
  for (ProgramUnitEditor* e : ui.programUnitEditors)
    if (e->original() == base) {
      e->show();
      return e;
    }
  OpenedWindows& o = opened(ui);
  ProgramUnitEditor* e = cachedEditor(ui, o);
  if (!e) e = editorIn(ui, o.programUnits, true);
  if (e) e->open(*base);
  return e;
}

bool toggleBreakInActiveEditor(UiContext& ui) {
  const toolkit::Control view = ui.currentSourceView;
  if (view) {
    for (ProgramUnitEditor* e : ui.programUnitEditors)
      if (e->editorView() == view && e->copy()) {
        e->toggleBreakAtCaret();
        return true;
      }
    if (ui.opened)
      for (auto& e : ui.opened->stored)
        if (e->editorView() == view && e->isOpen() && e->hasUnit()) {
          e->toggleBreakAtCaret();
          return true;
        }
  }
  ui.env().errors().push(kEbkNoEditor);
  return false;
}

bool askEditorsBeforeQuit(UiContext& ui) {
  // Copied first: applying a unit may open or close nothing, but the lists
  // are the context's and a handler may change them.
  // A refusal says why (an apply refused while its unit runs, say): the
  // quit command that asks would otherwise drop the reason.
  const auto refused = [&ui] {
    ui.showErrors();
    return false;
  };
  const std::vector<ProgramUnitEditor*> units = ui.programUnitEditors;
  for (ProgramUnitEditor* e : units)
    if (e->askBeforeQuit() != 0) return refused();
  if (!ui.opened) return true;
  for (const auto& e : ui.opened->stored)
    if (e && e->askBeforeQuit() != 0) return refused();
  for (const auto& e : ui.opened->triggers)
    if (e && e->askBeforeQuit() != 0) return refused();
  return true;
}

bool compileInDialog(UiContext& ui, const std::vector<qz::qzppu*>& units) {
  OpenedWindows& o = opened(ui);
  if (!o.compile) {
    auto d = std::make_unique<CompileDialog>(ui);
    if (!d->loaded()) return false;
    o.compile = std::move(d);
  }
  if (o.compile->isOpen()) {
    o.compile->run(nullptr);  // raises the running one
    return true;
  }
  o.compileUnits.clear();
  for (qz::qzppu* u : units) o.compileUnits.append(u);
  qz::qzplcattrs a;
  a.mask = qz::kQzplcUnits;
  a.units = &o.compileUnits;
  std::unique_ptr<qz::qzplc> job = qz::qzplccreate(ui.env(), ui.cx(), a);
  if (!job) return false;
  // The steps run from the event loop: the node event that started the
  // compile returns at once.
  o.compile->run(libraryCompileJob(ui.env(), std::move(job)), {}, false);
  return true;
}

}  // namespace ui

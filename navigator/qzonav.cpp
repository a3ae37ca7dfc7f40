#include "navigator/qzonav.h"

#include "common/env.h"
#include "navigator/qzoclasses.h"
#include "toolkit/editor.h"
#include "ui/qzucx.h"
#include "ui/qzupw.h"

namespace nav {

Navigator::Navigator(ui::UiContext& ui, toolkit::Control view, std::vector<std::string> extraIcons)
    : ui_(ui), extraIcons_(std::move(extraIcons)) {
  toolkit::Status st = toolkit::Status::Ok;
  outline_ = outline::Outline::create(ui.session(), view, st);
  if (!outline_) {
    ui.pushStatus(st);
    return;
  }
  outline_->setOption(outline::kOptionDragDrop, true);
  outline_->setOption(outline::kOptionLabelEdit, true);
  root_ = qzocxcreate(*this, {}, outline::Relation::FirstChild);
  if (root_) outline_->setRoot(root_);
}

Navigator::~Navigator() {
  // Nodes go before the editors they may name.
  outline_.reset();
}

ui::ProgramUnitEditor* Navigator::openEditor(qz::qzppu& unit, bool newEditor) {
  if (newEditor || editors_.empty()) {
    auto e = std::make_unique<ui::ProgramUnitEditor>(ui_);
    if (!e->loaded()) return nullptr;
    editors_.push_back(std::move(e));
  }
  ui::ProgramUnitEditor* e = editors_.back().get();
  e->open(unit);
  return e->copy() ? e : nullptr;
}

ui::ProgramUnitEditor* Navigator::currentEditor() const {
  for (auto it = editors_.rbegin(); it != editors_.rend(); ++it)
    if ((*it)->copy()) return it->get();
  return nullptr;
}

bool Navigator::pasteIntoEditor(std::string_view text) {
  ui::ProgramUnitEditor* e = currentEditor();
  if (!e) return false;
  toolkit::editor::Attributes a;
  a.mask = toolkit::editor::Selection;
  toolkit::Session& s = ui_.session();
  if (toolkit::editor::get(s, e->editorView(), a) != toolkit::Status::Ok) return false;
  toolkit::Status st = toolkit::editor::replace(s, e->editorView(), a.selectionStart, a.selectionEnd, text);
  if (st == toolkit::Status::Ok) st = toolkit::editor::replaceDone(s, e->editorView());
  if (st != toolkit::Status::Ok) {
    ui_.pushStatus(st);
    return false;
  }
  return true;
}

}  // namespace nav

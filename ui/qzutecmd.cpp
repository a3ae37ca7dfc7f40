// The editing commands of the source editors.
#include "ui/qzutecmd.h"

#include <QMetaObject>
#include <QWidget>

#include "toolkit/codes.h"
#include "toolkit/editor.h"
#include "ui/qzucx.h"
#include "ui/qzute.h"

namespace ui {

bool editorCommand(UiContext& ui, toolkit::Control editor, std::uint16_t id) {
  namespace ed = toolkit::editor;
  toolkit::Session& s = ui.session();
  QWidget* text = s.widget(editor);
  // Even a known id gets false when the control is gone or is no editor, so the caller can pass it
  // on.
  if (!text || !ed::isEditor(s, editor)) return false;
  // The control's own slots, so a read-only text refuses cut and paste
  // exactly as it refuses typing.
  auto editable = [&] {
    ed::Attributes a;
    a.mask = ed::Editable;
    // A failed query counts as read-only, so cut and paste then do nothing.
    return ed::get(s, editor, a) == toolkit::Status::Ok && a.editable;
  };
  // The slot is found by its name at run time: a misspelt name still compiles, and the call then
  // does nothing.
  auto slot = [&](const char* name) { QMetaObject::invokeMethod(text, name); };
  using C = toolkit::Command;
  switch (id) {
    case static_cast<std::uint16_t>(C::Undo):
      ed::undo(s, editor);
      return true;
    case static_cast<std::uint16_t>(C::Redo):
      ed::redo(s, editor);
      return true;
    case static_cast<std::uint16_t>(C::SelectAll):
      slot("selectAll");
      return true;
    case static_cast<std::uint16_t>(C::Import):
      importText(ui, editor);
      return true;
    case static_cast<std::uint16_t>(C::Export):
      exportText(ui, editor);
      return true;
    case static_cast<std::uint16_t>(ClipboardCommand::Cut):
      // True means that the id was recognised, not that the text changed: a cut refused on a
      // read-only text must not be passed on as an unknown command. Copy changes nothing and needs
      // no such test.
      if (editable()) slot("cut");
      return true;
    case static_cast<std::uint16_t>(ClipboardCommand::Copy):
      slot("copy");
      return true;
    case static_cast<std::uint16_t>(ClipboardCommand::Paste):
      if (editable()) slot("paste");
      return true;
    default:
      return false;
  }
}

}  // namespace ui

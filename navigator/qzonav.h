// The object navigator's tree in one outline view: the outline, its root
// and the editors its nodes open. Windows that show the tree (the
// interpreter window's navigator pane) make one over their outline view.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "outline/outline.h"

namespace qz { class qzppu; }
namespace ui {
class UiContext;
class ProgramUnitEditor;
}  // namespace ui

namespace nav {

class Navigator {
 public:
  // Puts an outline into the view and the root with its headings into the
  // outline. Check ok(): a fault leaves the errors pending.
  Navigator(ui::UiContext& ui, toolkit::Control view, std::vector<std::string> extraIcons = {});
  ~Navigator();
  Navigator(const Navigator&) = delete;
  Navigator& operator=(const Navigator&) = delete;

  bool ok() const { return outline_ && root_; }
  ui::UiContext& ui() { return ui_; }
  outline::Outline& outline() { return *raw_; }
  // While the tree is torn down nodes only free their data.
  bool closing() const { return closing_; }
  outline::Node root() const { return root_; }
  const std::vector<std::string>& extraIcons() const { return extraIcons_; }

  // Opens a unit in the program-unit editor: the editor used last, or a
  // new one.
  ui::ProgramUnitEditor* openEditor(qz::qzppu& unit, bool newEditor);
  const std::vector<std::unique_ptr<ui::ProgramUnitEditor>>& editors() const { return editors_; }
  // The editor opened last that still shows a unit, or null.
  ui::ProgramUnitEditor* currentEditor() const;
  // The source editor active last (the UI context's), else the view of
  // the editor opened last; null when none.
  toolkit::Control currentSourceView() const;
  // Replaces the current source editor's selection with the text.
  bool pasteIntoEditor(std::string_view text);

  // A navigator command of a menu, a tool-bar button or a popup, done on
  // the selection: the outline's own commands, Edit (as Open) and Compile
  // (as Compile All). False for an id that is not one.
  bool command(std::uint16_t id);
  static bool isCommand(std::uint16_t id);

  // Finds a node by a qualified name, expanding only the headings on its
  // path, and selects it: "UNIT" under Program Units, "OWNER.UNIT" among
  // the owner's stored units, "/NS/UNIT" through namespaces of that path
  // (a library's Program Units). Null when nothing of that name is there.
  outline::Node find(std::string_view name);

 private:
  ui::UiContext& ui_;
  std::vector<std::string> extraIcons_;
  std::unique_ptr<outline::Outline> outline_;
  outline::Outline* raw_ = nullptr;  // stays valid while outline_ is destroyed
  bool closing_ = false;
  outline::Node root_;
  std::vector<std::unique_ptr<ui::ProgramUnitEditor>> editors_;
};

}  // namespace nav

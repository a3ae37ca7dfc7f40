// The syntax palette: a tool window offering ready-made source text for the
// source editor used last. Its first page holds the language's constructs
// in nineteen categories, their texts from the resource file; its second
// page the subprograms of the session's built-in packages, one category per
// package and one gathering those used without a prefix. Insert (or an
// item activated in its list) puts the shown text into the editor, in place
// of its selection or at its caret, and leaves the caret after it.
#pragma once

#include <string>
#include <vector>

#include "dialogs/qzuwn.h"
#include "toolkit/editor.h"

namespace dialogs {

inline constexpr common::MsgCode kSpNoRecord = common::msgcode("qzusp", 1);
inline constexpr common::MsgCode kSpNoList = common::msgcode("qzusp", 2);
inline constexpr common::MsgCode kSpNoView = common::msgcode("qzusp", 3);

struct PaletteItem {
  std::string name;      // shown in the item list
  std::string template_;  // shown in the text box and inserted
};
struct PaletteCategory {
  std::string title;
  std::vector<PaletteItem> items;
};
using PalettePage = std::vector<PaletteCategory>;

// The syntax page from the resource file's texts; a missing text fails.
common::MsgCode syntaxPage(ui::UiContext& ui, PalettePage& out);
// The built-in packages page: the standard extensions' subprograms first,
// unprefixed and by name, then one category per package the navigator
// shows, its templates prefixed "PACKAGE." except for STANDARD and
// X$STANDARD.
common::MsgCode builtinsPage(ui::UiContext& ui, PalettePage& out);
// Where the caret goes after text is put in at a position: on the text's
// last line, after its last character.
toolkit::editor::Position afterInsert(toolkit::editor::Position at, std::string_view text);

class SyntaxPalette : public Dialog {
 public:
  static const ModuleInfo kInfo;
  enum : int { kTabs = 0, kInsert = 1, kClose = 2, kHelp = 3 };
  enum : int { kSyntax = 0, kBuiltins = 1 };
  explicit SyntaxPalette(ui::UiContext& ui) : Dialog(ui, kInfo) {}

  // A registered palette is shown as it is (the descriptor is not applied);
  // otherwise it is loaded with the descriptor. The first show builds both
  // pages. Null with the error pending.
  static SyntaxPalette* open(ui::UiContext& ui, const Descriptor& d = {});

  // A page's views, found by name inside its tab page.
  struct PageViews {
    toolkit::Control categories, items, text;
  };
  const PalettePage& page(int index) const { return pages_[index]; }
  const PageViews& views(int index) const { return views_[index]; }
  int currentPage() const;
  // The current page's text into the editor used last; nothing when there
  // is none, it is no editor control or it is read-only.
  void insert();

 protected:
  void button(int index) override;
  void other(toolkit::Event& e) override;

 private:
  common::MsgCode build();
  void fill(int index);
  void chooseCategory(int index);
  void chooseItem(int index);
  void showText(int index, std::string_view text);
  toolkit::Control editableEditor() const;
  bool built_ = false;
  PalettePage pages_[2];
  PageViews views_[2];
};

}  // namespace dialogs

// The New dialog: a tab per group of things to create, a table of icon and
// label rows on each; OK hands the chosen row's kind to the creation
// callback. The built-in callback opens the follow-up window of the kind
// (the unit page, the library page, the object type wizard) and then the
// editor of what was made. Host tabs added before the first show come
// first; the built-in tabs are built once, on the first show.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/qzunu.h"
#include "dialogs/qzuwn.h"

class QTableWidget;

namespace ui { class ProgramUnitEditor; }

namespace dialogs {

inline constexpr common::MsgCode kNdNoPage = common::msgcode("qzund", 3);
inline constexpr common::MsgCode kNdRefused = common::msgcode("qzcsr", 3);

// The kinds of the built-in rows.
enum : int {
  kNewProcedure = 1, kNewFunction = 2, kNewPackage = 3, kNewLibrary = 4, kNewObjectType = 5,
  kNewTrigger = 6, kNewJavaSource = 7,
};

struct NewRow {
  std::string icon;  // image name
  std::string label;
  int kind = 0;
};
struct NewTab {
  std::string label;
  std::vector<NewRow> rows;
};

// What the session offers, as the kinds need it.
struct NewPreconditions {
  bool connected = false;
  bool version8 = false;  // server version 8.0.0.0 or later
  bool java = false;      // Java present in the database
};
// Whether a kind may be created; kinds without a precondition always may.
bool newKindAllowed(int kind, const NewPreconditions& p);

class NewDialog : public Dialog {
 public:
  using Creation = std::function<common::MsgCode(ui::UiContext&, int kind)>;
  enum : int { kTabs = 0, kOk = 1, kCancel = 2, kHelp = 3 };
  static const ModuleInfo kInfo;
  explicit NewDialog(ui::UiContext& ui);
  ~NewDialog() override;

  // Loads the dialog unless it is registered.
  static NewDialog* create(ui::UiContext& ui);
  // Create, then show (File -> New).
  static NewDialog* open(ui::UiContext& ui);
  // Shows it at the first row of the first tab, building the tabs the
  // first time.
  common::MsgCode run();
  // A host tab; only tabs added before the first show are shown.
  void addTab(NewTab tab);
  void setCreation(Creation c) { creation_ = std::move(c); }

  // Closes, then creates the kind of the one selected row.
  common::MsgCode accept() override;

  int tabCount() const { return static_cast<int>(tabs_.size()); }
  const NewTab& tab(int i) const { return tabs_[static_cast<std::size_t>(i)].tab; }
  int currentTab() const;
  // Selects a row of a tab and makes the tab current.
  void select(int tab, int row);
  // The label of a built-in kind ("" when no row has it).
  std::string labelOf(int kind) const;

  // Where what the built-in callback made is opened. By default a client
  // unit opens in a program-unit editor this dialog keeps; a stored unit
  // has no default editor yet.
  std::function<void(qz::qzppu&)> openUnit;
  std::function<void(const CreatedUnit&)> openStored;
  // The editors opened by default, newest last.
  const std::vector<std::unique_ptr<ui::ProgramUnitEditor>>& editors() const { return editors_; }

 protected:
  void freed() override;

 private:
  struct Built {
    NewTab tab;
    QTableWidget* table = nullptr;
  };
  void buildTabs();
  void openInEditor(qz::qzppu& unit);
  friend common::MsgCode builtinCreation(ui::UiContext& ui, int kind);

  std::vector<Built> tabs_;
  bool built_ = false;
  Creation creation_;
  std::vector<std::unique_ptr<ui::ProgramUnitEditor>> editors_;
};

// The built-in creation callback.
common::MsgCode builtinCreation(ui::UiContext& ui, int kind);

}  // namespace dialogs

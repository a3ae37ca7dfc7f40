// New program units from a name: the page the New dialog opens for one
// fixed kind (a client unit in a namespace or a stored unit of a schema
// owner), and the dialog of the navigator and the editors (kind chosen by
// radio button, place given by the opener). The text is a template of the
// resource file with the name filled in; the unit's name is the one its
// text names.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/qzuwn.h"

namespace qz {
class qzppu;
class qzpns;
class qzpow;
}  // namespace qz

namespace dialogs {

// Unit kind bits (those of stored units).
enum : std::uint32_t {
  kUnitProcedure = 0xc0, kUnitFunction = 0x30, kUnitPackage = 0x4, kUnitPackageBody = 0x8,
  kUnitType = 0x400, kUnitTypeBody = 0x800, kUnitJavaSource = 0x2000,
};

// What a page or dialog made: a client unit, or a stored unit known by
// owner, name and kind (the owner's list moves its records as it grows).
struct CreatedUnit {
  qz::qzppu* unit = nullptr;
  qz::qzpow* owner = nullptr;
  std::string storedName;
  std::uint32_t storedKind = 0;
  explicit operator bool() const { return unit || owner; }
};
// A made stored unit into the opener given, else into the context's
// stored-unit editor.
void openStoredUnit(ui::UiContext& ui, const std::function<void(const CreatedUnit&)>& opener,
                    const CreatedUnit& made);

// The template text of a kind filled with the name (empty for a Java
// source) and the caret it leaves: line and column (0-based), line 0 none.
struct UnitTemplate {
  std::string text;
  int line = 0, column = 0;
};
common::MsgCode unitTemplate(ui::UiContext& ui, std::string_view module, std::uint32_t kind, std::string_view name,
                             UnitTemplate& out);

// Where and how a unit is made; `module` gives the messages (#2 clash, #3
// no name in the text).
struct UnitPlace {
  std::string_view module;
  bool stored = false;
  qz::qzpns* ns = nullptr;     // client; none: the current namespace
  qz::qzpow* owner = nullptr;  // stored; none: the connected user's
};
// Makes one unit of the kind named `name`: 0 and `made`, or the error
// pushed (the clash of two stored units that are no specification-and-body
// pair, a kind bit already taken for that name, no name in the text).
common::MsgCode makeUnit(ui::UiContext& ui, const UnitPlace& where, std::uint32_t kind, std::string_view name,
                         CreatedUnit& made);

// The last part of a dotted name: as written when double-quoted, else
// upper-cased when `upper`. Empty when the name does not scan.
std::string lastNamePart(std::string_view name, bool upper);
// Adds a stored unit (not yet in the database) of that name, kind and
// text to the owner's list, refusing a clash with `clash` (argument: the
// name): a name is shared only by one specification and its body.
common::MsgCode addStoredUnit(ui::UiContext& ui, qz::qzpow& owner, std::string_view name, std::uint32_t kind,
                              const std::string& text, common::MsgCode clash, CreatedUnit& made);
// The connected user's name ("" without a connection), and the schema owner
// of that name, or none.
std::string connectedUser(ui::UiContext& ui);
qz::qzpow* userOwner(ui::UiContext& ui);

// What the page and the dialog share: the modal run that hands back what was
// made, Cancel, and the refusal of an empty name.
class NewUnitWindow : public Dialog {
 public:
  using Dialog::Dialog;
  bool cancelled() const { return cancelled_; }
  common::MsgCode cancel() override;

 protected:
  // Starts with nothing made and the focus in the name field, runs the
  // window modally; what was made (none when cancelled).
  CreatedUnit runModalFor(int nameField);
  // An empty name: the module's message 1 shown, the focus back in the
  // field; 0 when there is a name.
  common::MsgCode refuseEmpty(int nameField, const std::string& name);
  bool cancelled_ = true;
  CreatedUnit created_;
};

// The page of the New dialog.
class NewUnitPage : public NewUnitWindow {
 public:
  enum : int { kName = 1, kClient = 2, kDatabase = 3, kList = 5, kOk = 7, kCancel = 8, kHelp = 9 };
  static const ModuleInfo kInfo;
  explicit NewUnitPage(ui::UiContext& ui) : NewUnitWindow(ui, kInfo) {}
  // Finds or loads the page; every instantiate forgets the previous
  // opener's place.
  static NewUnitPage* instantiate(ui::UiContext& ui, int pageKind, std::string_view label);
  // Runs modally; what was made (none when cancelled).
  CreatedUnit run();
  common::MsgCode accept() override;
  // The choices of the list, in entry order: namespaces or owner names.
  const std::vector<qz::qzpns*>& namespaces() const { return namespaces_; }
  void refill();

 protected:
  void other(toolkit::Event& e) override;
  void freed() override { namespaces_.clear(); }

 private:
  int pageKind_ = 0;
  std::string label_;
  std::vector<qz::qzpns*> namespaces_;
  std::vector<std::string> owners_;
};

// The dialog of the navigator and the editors.
class NewUnitDialog : public NewUnitWindow {
 public:
  enum : int { kName = 1, kFirstKind = 2, kLastKind = 8, kOk = 10, kCancel = 11, kHelp = 12 };
  static const ModuleInfo kInfo;
  explicit NewUnitDialog(ui::UiContext& ui) : NewUnitWindow(ui, kInfo) {}
  static NewUnitDialog* instantiate(ui::UiContext& ui, const UnitPlace& where);
  // Checks the kind's choice in place of the first (after instantiate).
  void presetKind(std::uint32_t kind);
  CreatedUnit run();
  common::MsgCode accept() override;

 private:
  UnitPlace place_;
};

// The page kinds' units, in the order they are made.
std::vector<std::uint32_t> pageUnits(int pageKind);

}  // namespace dialogs

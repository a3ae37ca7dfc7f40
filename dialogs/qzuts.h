// The type selector: picks an object or collection type of the connected
// database as a datatype for the type wizard and its dialogs. It lists the
// types of one schema owner or of all, filtered by kind, with a REF box for
// references to object types. It is modeless: the pick goes to the opener's
// selection procedure when OK is pressed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dbobjects/qzptd.h"
#include "dialogs/qzuwn.h"

namespace qz { class qzpow; }

namespace dialogs {

// Called by OK with the datatype picked; non-zero keeps the selector open.
using TypePicked = std::function<common::MsgCode(const qz::qzptd&)>;

// The text of an object type's kind (3 object, 4 VARRAY, 8 nested table...).
std::string_view typeKindText(int kind);

class TypeSelector : public Dialog {
 public:
  enum : int { kKind = 1, kOwner = 3, kTypes = 4, kRef = 5, kOk = 6, kCancel = 7, kHelp = 8 };
  // Kind filters, the kind poplist's indices.
  enum : int { kObjects = 0, kCollections = 1, kAllKinds = 2 };
  static const ModuleInfo kInfo;
  explicit TypeSelector(ui::UiContext& ui) : Dialog(ui, kInfo) {}

  // Shows the selector for an opener (a tag that `release` names again):
  // the owner's types first (none: all owners), object types only when
  // asked. An open selector gets the new opener and raises.
  static TypeSelector* open(ui::UiContext& ui, const void* opener, TypePicked picked, qz::qzpow* owner,
                            bool objectsOnly);
  // Closes the selector when it still serves that opener: an opener that
  // ends takes its selection procedure with it.
  static void release(ui::UiContext& ui, const void* opener);

  common::MsgCode accept() override;
  common::MsgCode cancel() override;
  // The rows shown, as the list holds them.
  std::vector<std::string> rows() const;

 protected:
  void prepare() override;
  void other(toolkit::Event& e) override;

 private:
  struct Row {
    std::string owner, name;
    int kind = 0;
  };
  void refill();
  void selectionChanged();
  int selectedRow() const;

  const void* opener_ = nullptr;
  TypePicked picked_;
  std::string owner_;  // empty: all owners
  bool objectsOnly_ = false;
  int filter_ = kObjects;
  std::vector<std::string> owners_;
  std::vector<Row> types_;
};

}  // namespace dialogs

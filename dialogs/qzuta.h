// Dialogs of the object type wizard that change the type record directly:
// the attribute dialog (a new or an existing attribute's name and datatype
// with its sizes) and the options dialog (the type's default purity).
#pragma once

#include <memory>
#include <string>

#include "dialogs/qzudt.h"
#include "dialogs/qzuwn.h"

namespace qz {
class qzpow;
struct qzpso;
}  // namespace qz

namespace dialogs {

inline constexpr common::MsgCode kTaNoName = common::msgcode("qzuta", 1);
inline constexpr common::MsgCode kTaNoType = common::msgcode("qzuta", 2);

// The type a dialog edits: looked up by name in its owner each time, since
// the owner's list moves its records.
struct TypeRef {
  qz::qzpow* owner = nullptr;
  std::string name;
  qz::qzpso* get() const;
};

class AttributeDialog : public Dialog {
 public:
  enum : int {
    kName = 1, kDatatype = 3, kSelect = 4, kLengthLabel = 5, kLength = 6, kPrecisionLabel = 7, kPrecision = 8,
    kScaleLabel = 9, kScale = 10, kOk = 12, kCancel = 13, kHelp = 14,
  };
  static const ModuleInfo kInfo;
  explicit AttributeDialog(ui::UiContext& ui);
  ~AttributeDialog() override;
  // Shows the dialog for an attribute of the type (-1: a new one).
  static AttributeDialog* open(ui::UiContext& ui, const TypeRef& type, int attribute);
  common::MsgCode accept() override;
  DatatypeChooser* chooser() const { return chooser_.get(); }

 protected:
  void prepare() override;
  void button(int index) override;
  void other(toolkit::Event& e) override;

 private:
  SizeControls sizes() const;
  TypeRef type_;
  int attribute_ = -1;
  std::unique_ptr<DatatypeChooser> chooser_;
};

class TypeOptionsDialog : public Dialog {
 public:
  enum : int { kLabel = 1, kRnds = 2, kWnps = 5, kOk = 7, kCancel = 8, kHelp = 9 };
  static const ModuleInfo kInfo;
  explicit TypeOptionsDialog(ui::UiContext& ui) : Dialog(ui, kInfo) {}
  static TypeOptionsDialog* open(ui::UiContext& ui, const TypeRef& type);
  common::MsgCode accept() override;

 protected:
  void prepare() override;

 private:
  TypeRef type_;
};

}  // namespace dialogs

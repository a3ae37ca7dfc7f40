// The type method dialog of the object type wizard: a method's name, kind,
// return datatype and parameters on the first page, its own purity pragma on
// the second. Changes go into the type record at once; Cancel takes back
// only a method this dialog created.
#pragma once

#include <memory>

#include "dialogs/qzuta.h"

namespace qz { struct qzptm; }

namespace dialogs {

inline constexpr common::MsgCode kTmNoName = common::msgcode("qzutm", 1);
inline constexpr common::MsgCode kTmNoParameter = common::msgcode("qzutm", 2);

class MethodDialog : public Dialog {
 public:
  enum : int { kTabs = 0, kOk = 1, kCancel = 2, kHelp = 3 };
  static const ModuleInfo kInfo;
  explicit MethodDialog(ui::UiContext& ui);
  ~MethodDialog() override;
  // Shows the dialog for a method of the type (-1: a new one).
  static MethodDialog* open(ui::UiContext& ui, const TypeRef& type, int method);
  toolkit::Control view(std::string_view name) const;

  // OK: the first page and the purity page go into the method.
  common::MsgCode accept() override;
  common::MsgCode cancel() override;
  // The first page into the method (made when there is none yet).
  common::MsgCode applyMethod();
  // A datatype box whose typed text was refused: told, and the box focused
  // with its text for the user to mend.
  common::MsgCode refuseDatatype(common::MsgCode why, toolkit::Control box);
  // The parameter of the fields: updated when the method has one of that
  // name, else added at the end.
  common::MsgCode addParameter();
  // Removes the selected parameter once the developer agrees.
  void removeParameter();
  // Moves a parameter to another place; the list follows.
  void moveParameter(int from, int to);
  // The list rows as the dialog shows them.
  std::vector<std::string> parameterRows() const;
  int method() const { return method_; }

 protected:
  void prepare() override;
  void other(toolkit::Event& e) override;

 private:
  qz::qzptm* current() const;
  void chooseType(bool forReturn);
  void kindChanged(int index);
  void modeChanged(int index);
  void fillParameter();
  void fillPurity();
  void refreshParameters();
  int poplistIndex(std::string_view name) const;

  TypeRef type_;
  int method_ = -1;
  bool created_ = false;
  int parameter_ = -1;
  std::unique_ptr<DatatypeChooser> returns_, datatype_;
};

}  // namespace dialogs

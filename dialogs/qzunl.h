// The New library page: asks for the name of a new library and hands it
// back; the New dialog then runs CREATE with it in the current namespace.
#pragma once

#include <optional>
#include <string>

#include "dialogs/qzuwn.h"

namespace dialogs {

inline constexpr common::MsgCode kNlEmpty = common::msgcode("qzunl", 1);

class NewLibraryPage : public Dialog {
 public:
  enum : int { kName = 1, kOk = 2, kCancel = 3, kHelp = 4 };
  static const ModuleInfo kInfo;
  explicit NewLibraryPage(ui::UiContext& ui) : Dialog(ui, kInfo) {}
  static NewLibraryPage* instantiate(ui::UiContext& ui) { return instantiateModule<NewLibraryPage>(ui); }
  // Runs the page modally: the name typed at OK, none when cancelled (or
  // when the page was already open and was only raised).
  std::optional<std::string> run();
  common::MsgCode accept() override;
  common::MsgCode cancel() override;

 protected:
  void prepare() override;

 private:
  std::optional<std::string> name_;
  bool cancelled_ = true;
};

// The CREATE line of a new library named `name` in the session's current
// namespace, as the interpreter takes it.
common::MsgCode formatNewLibrary(ui::UiContext& ui, std::string_view name, std::string& line);
// Formats and runs it; 0 or the pending error.
common::MsgCode createNewLibrary(ui::UiContext& ui, std::string_view name);

}  // namespace dialogs

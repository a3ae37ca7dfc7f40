// The Java importer's options dialog: four check boxes over the 16-bit
// preference "JavaImporter/ImportOptions" (box 3 inverted, see
// javaui/qzujo.h). A closed dialog shows the saved value; OK saves and
// closes, Cancel leaves the saved value as it was.
#pragma once

#include <cstdint>

#include "dialogs/qzuwn.h"

namespace dialogs {

class ImportOptionsDialog : public Dialog {
 public:
  static const ModuleInfo kInfo;
  enum : int { kOk = 5, kCancel = 6, kHelp = 7 };
  explicit ImportOptionsDialog(ui::UiContext& ui) : Dialog(ui, kInfo) {}

  // Loads or finds the dialog and shows it (an open one is only raised and
  // keeps its boxes). Null with the error pending; a store that cannot be
  // read leaves it unshown.
  static ImportOptionsDialog* open(ui::UiContext& ui);
  // The saved options (0 when nothing is saved); a store that cannot be
  // read pushes qzucx 9 and answers its code.
  static common::MsgCode retrieve(ui::UiContext& ui, std::uint16_t& options);

  common::MsgCode accept() override;
};

}  // namespace dialogs

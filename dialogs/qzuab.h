// The About box: two logos and the versions of the library and every layer
// it runs on, rebuilt on every open; the server's line only when connected.
#pragma once

#include <string>

#include "dialogs/qzuwn.h"

namespace dialogs {

class AboutBox : public Dialog {
 public:
  static const ModuleInfo kInfo;
  enum : int { kVersion = 3, kToolkitVersion = 4, kStoreVersion = 5, kText = 6, kClose = 8 };
  explicit AboutBox(ui::UiContext& ui) : Dialog(ui, kInfo) {}
  static AboutBox* open(ui::UiContext& ui, const Descriptor& d = {});
  // The version lines as the box shows them.
  static std::string versionText(ui::UiContext& ui);

 protected:
  void prepare() override;
  void prepareOpen() override { prepare(); }
};

}  // namespace dialogs

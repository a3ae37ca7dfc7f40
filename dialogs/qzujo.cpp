// The Java importer's options dialog.
#include "dialogs/qzujo.h"

#include <array>
#include <string>

#include "common/env.h"
#include "javaui/qzujo.h"
#include "prefs/store.h"
#include "ui/qzucx.h"

namespace dialogs {

// Moves one saved 16-bit value into four check boxes and back. Opening takes the dialog findModule
// returns or loads one, and reads the preference only while that dialog is not open, so boxes
// being edited are not overwritten. accept packs the boxes, saves, and closes only after the save
// worked. Reading and saving both report a store failure through storeFailed.
const ModuleInfo ImportOptionsDialog::kInfo{"qzujo", 8, ImportOptionsDialog::kOk, ImportOptionsDialog::kCancel, -1};

namespace {

common::MsgCode storeFailed(ui::UiContext& ui, std::string_view why) {
  ui.env().errors().push(ui::kUcxToolkit, {why});
  return ui::kUcxToolkit;
}

}  // namespace

common::MsgCode ImportOptionsDialog::retrieve(ui::UiContext& ui, std::uint16_t& options) {
  std::string why;
  if (!qz::qzujoretrieve(prefs::PrefStore(), options, why)) return storeFailed(ui, why);
  return 0;
}

ImportOptionsDialog* ImportOptionsDialog::open(ui::UiContext& ui) {
  auto* d = findModule<ImportOptionsDialog>(ui);
  if (!d) {
    d = static_cast<ImportOptionsDialog*>(load(ui, kInfo.name, &make<ImportOptionsDialog>, nullptr));
    if (!d) return nullptr;
    // The help button is not offered: it leaves the layout.
    if (toolkit::Control help = d->control(kHelp)) d->status(d->session().setViewShown(help, false));
  }
  if (!d->isOpen()) {
    std::uint16_t options = 0;
    // Read before show, so on a store failure the dialog does not appear with boxes that do not
    // match the saved value.
    if (retrieve(ui, options)) return nullptr;
    const std::array<bool, 4> boxes = qz::qzujoboxes(options);
    // Indexes 0 to 3 are control numbers as well, in the order accept reads them back.
    for (int i = 0; i < 4; ++i) d->setChecked(i, boxes[static_cast<std::size_t>(i)]);
  }
  if (d->show()) return nullptr;
  return d;
}

common::MsgCode ImportOptionsDialog::accept() {
  const std::uint16_t options = qz::qzujofromboxes({checked(0), checked(1), checked(2), checked(3)});
  prefs::PrefStore store;
  std::string why;
  // A failing write leaves the dialog open with the boxes as set.
  if (!qz::qzujosave(store, options, why)) return storeFailed(owner(), why);
  return close();
}

}  // namespace dialogs

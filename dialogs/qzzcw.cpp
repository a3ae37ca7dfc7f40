// The conversion's windows in a UI context, and their shared loaders.
#include "dialogs/qzzcw.h"

#include <array>

#include "common/env.h"
#include "convert/qzzcx.h"
#include "dialogs/qzzcv.h"
#include "dialogs/qzzop.h"
#include "dialogs/qzzpr.h"
#include "dialogs/qzzsm.h"
#include "foundation/qzprf.h"
#include "ui/qzucx.h"

namespace dialogs {

namespace {

inline constexpr common::MsgCode kReplaceLog = common::msgcode("qzzcx", 1);

}  // namespace

// The mask names the two fields while their values stay at the defaults, so applying this
// descriptor clears both.
Descriptor cvNoOpener() {
  Descriptor d;
  d.mask = kHook | kUser;
  return d;
}

Dialog* cvInstantiate(ui::UiContext& ui, qz::qzzcx& record, std::string_view name, Factory make) {
  const Descriptor none = cvNoOpener();
  // A registered window is reused whatever make would build, so callers that cast the result need
  // name and factory to match. The record's resource file matters just for the load path below.
  if (Dialog* d = find(ui, name)) {
    d->set(none);
    return d;
  }
  if (!record.resources) return nullptr;
  const prefs::ResourceFile* file = qz::qzprfopen(ui.env(), *record.resources);
  if (!file) return nullptr;
  return loadFrom(ui, *file, name, make, &none);
}

int cvAlert(ui::UiContext& ui, qz::qzzcx& record, std::string_view name) {
  // The hook is asked before a resource file is opened. Any hook answer but 1 becomes 0; an alert
  // that runs instead returns the number of its button.
  if (ui.confirmHook) return ui.confirmHook(0, name, 2) == 1 ? 1 : 0;
  const prefs::ResourceFile* file = record.resources ? qz::qzprfopen(ui.env(), *record.resources) : nullptr;
  if (!file) return 0;
  int button = 0;
  return ui.runAlert(name, "", button, file) == toolkit::Status::Ok ? button : 0;
}

// The driver calls back into this object through the overrides below, so it must live until the
// run returns.
int ConversionWindows::run(const qz::qzzcxdesc& desc) { return qz::qzzcxconvert(ui_.env(), ui_.cx(), *this, desc); }

common::MsgCode ConversionWindows::options(common::Env&, std::uint32_t& autoMask, std::uint32_t& skipMask) {
  return OptionsDialog::retrieve(ui_, autoMask, skipMask);
}

common::MsgCode ConversionWindows::progressOpen(common::Env& env, const std::shared_ptr<qz::qzzcx>& record,
                                                std::string_view title) {
  // The title first: the window's first size makes room for it.
  ProgressWindow* w = ProgressWindow::instantiate(ui_, *record);
  // The steps stop at the first failure. When no error is pending the code is kUcxNoLayout, so a
  // failure is not mistaken for 0.
  if (!w || w->setTitle(title, record->title.value_or("")) || w->show())
    return env.errors().last() ? env.errors().last() : ui::kUcxNoLayout;
  return 0;
}

common::MsgCode ConversionWindows::progress(common::Env&, std::string_view message, int percent) {
  ProgressWindow* w = findModule<ProgressWindow>(ui_);
  // A missing window counts as success, so the run goes on without a display.
  if (!w) return 0;
  w->setMessage(message);
  return w->setPercent(percent);
}

void ConversionWindows::progressHide(common::Env&) {
  if (ProgressWindow* w = findModule<ProgressWindow>(ui_)) w->close();
}

common::MsgCode ConversionWindows::ask(common::Env& env, const std::shared_ptr<qz::qzzcx>& record, qz::qzppu& unit,
                                       qz::qzpcv& item) {
  ConfirmWindow* w = ConfirmWindow::open(ui_, record, unit, item);
  if (!w) return env.errors().last() ? env.errors().last() : ui::kUcxNoLayout;
  // Each answer hides the window, which ends the loop.
  return w->runModal();
}

common::MsgCode ConversionWindows::summary(common::Env& env, std::shared_ptr<qz::qzzcx> record,
                                           std::string_view title) {
  // The window shares the record from here on, and this call returns once it is shown, without a
  // modal loop.
  if (!SummaryWindow::open(ui_, std::move(record), title))
    return env.errors().last() ? env.errors().last() : ui::kUcxNoLayout;
  return 0;
}

common::MsgCode ConversionWindows::replaceLog(common::Env&, std::string_view path, bool& replace) {
  const std::array<std::string_view, 1> args{path};
  // The answer goes out through replace; the return value is 0 either way.
  replace = ui_.confirm(kReplaceLog, args) == 1;
  return 0;
}

}  // namespace dialogs

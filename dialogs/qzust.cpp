// The step dialog.
#include "dialogs/qzust.h"

#include "common/env.h"
#include "exec/qzpxc.h"
#include "foundation/qzpcx.h"
#include "interp/qziin.h"
#include "ui/qzucx.h"
#include "ui/qzukd.h"

namespace dialogs {
namespace {

// Turns the dialog's fields into one STEP command line and hands it to the command interpreter, so
// a step chosen here runs as a typed one would. prepare picks the last entry of the run list and
// observes its end, and choose records the kind that apply later reads. Both cancel and freed drop
// the observer through unwatch.
constexpr common::MsgCode kw(int n) { return common::msgcode("qzikw", static_cast<unsigned>(n)); }

}  // namespace

const ModuleInfo StepDialog::kInfo{"qzust", 15, kOk, kCancel, kHelp};

StepDialog::~StepDialog() = default;

StepDialog* StepDialog::open(ui::UiContext& ui, bool modal) {
  const std::string name = modal ? "qzust_modal" : "qzust";
  auto* d = static_cast<StepDialog*>(instantiate(ui, name, &make<StepDialog>, {}, modal));
  if (!d) return nullptr;
  // Nothing to step while nothing runs: the dialog stays hidden, no error.
  qz::qzpcx& cx = ui.cx();
  if (d->isOpen() || (cx.runList && cx.runList->count())) d->show();
  return d;
}

void StepDialog::prepare() {
  qz::qzpcx& cx = owner().cx();
  qz::qzpxc* run = cx.runList && cx.runList->count() ? cx.runList->at(cx.runList->count() - 1) : nullptr;
  // Drops the observer on the run held so far, which would otherwise stay registered once run_ is
  // replaced.
  unwatch();
  run_ = run;
  if (run_) run_->observers.add(qz::kQzpxcEvEnd, &onRun, this);
  choose(kInto);
  setText(kCount, "1");
}

void StepDialog::unwatch() {
  if (run_) run_->observers.remove(this);
  run_ = nullptr;
}

void StepDialog::choose(int radio) {
  if (radio < kInto || radio > kTo) return;
  // Zero-based kind: kInto gives 0 and kTo gives 3, the value apply treats as a location.
  kind_ = radio - kInto;
  setChecked(radio, true);
  const bool location = radio == kTo;
  for (int c : {5, int{kUnit}, 7, int{kLine}})
    if (toolkit::Control v = control(c)) session().setSensitive(v, location);
  if (!location) {
    setText(kUnit, "");
    setText(kLine, "");
  }
}

common::MsgCode StepDialog::apply() {
  std::vector<ui::CommandOption> opts;
  if (kind_ < 3) {
    // Into, over and out are keywords 68, 69 and 70.
    opts.push_back({kw(68 + kind_), {}});
  } else {
    opts.push_back({kw(48), {}});
    opts.push_back({kw(37), {text(kUnit)}});
    opts.push_back({kw(23), {text(kLine)}});
  }
  if (const std::string count = text(kCount); !count.empty()) opts.push_back({kw(58), {count}});
  std::string line;
  if (common::MsgCode rc = ui::formatCommand(owner(), common::msgcode("qzcst", 1), opts, line)) return rc;
  // When no error is pending, a failure still returns 1, so accept keeps the dialog open.
  if (ui::interpretCommand(owner(), line) == qz::kQziinFailed)
    return owner().env().errors().last() ? owner().env().errors().last() : 1;
  return 0;
}

common::MsgCode StepDialog::accept() {
  // The step may end the run inside apply, and onRun then closes the dialog; this reference keeps
  // the object alive for the cancel below.
  const std::shared_ptr<Dialog> self = shared_from_this();
  if (common::MsgCode rc = apply()) return rc;
  return cancel();
}

common::MsgCode StepDialog::cancel() {
  unwatch();
  return close();
}

void StepDialog::button(int index) {
  if (index == kApply) apply();
}

void StepDialog::other(toolkit::Event& e) {
  if (e.code != toolkit::EventCode::RadioChanged) return;
  for (int r = kInto; r <= kTo; ++r)
    if (e.view == control(r)) choose(r);
}

common::MsgCode StepDialog::onRun(common::Env&, void* data, std::uint32_t bits, void*, void*) {
  auto* d = static_cast<StepDialog*>(data);
  if (bits & qz::kQzpxcEvEnd) d->cancel();
  return 0;
}

}  // namespace dialogs

// The conversion options dialog.
#include "dialogs/qzzop.h"

#include <array>

#include "convert/qzpcv.h"
#include "convert/qzzcx.h"
#include "common/env.h"
#include "dialogs/qzzcw.h"
#include "prefs/store.h"
#include "ui/qzucx.h"

namespace dialogs {
namespace {

using namespace qz;

struct Group {
  std::uint32_t kinds;  // set and cleared together on OK
  std::uint32_t test;   // what selects a button when filling
  bool anyBit;          // any test bit selects (else all of them)
  int automatic;        // the skip and ask buttons follow it
};

constexpr std::array<Group, 8> kGroups{{
    {kQzpcvChar | kQzpcvCharOne, kQzpcvChar, false, 5},
    {kQzpcvNoLength, kQzpcvNoLength, false, 9},
    {kQzpcvOutDefault, kQzpcvOutDefault, false, 13},
    {kQzpcvNoValue, kQzpcvNoValue, false, 17},
    {kQzpcvObsolete, kQzpcvObsolete, false, 21},
    {kQzpcvLength, kQzpcvLength, false, 25},
    {kQzpcvToChar | kQzpcvToNumber | kQzpcvToDate | kQzpcvNot,
     kQzpcvToChar | kQzpcvToNumber | kQzpcvToDate | kQzpcvNot, true, 29},
    {kQzpcvNoReturn, kQzpcvNoReturn, false, 33},
}};

constexpr std::string_view kSection = "WKConvert";

// A failure of the store, pushed as a toolkit failure with its reason.
common::MsgCode storeFailed(ui::UiContext& ui, std::string_view why) {
  ui.env().errors().push(ui::kUcxToolkit, {why});
  return ui::kUcxToolkit;
}

bool holds(const Group& g, std::uint32_t mask) { return g.anyBit ? (mask & g.test) != 0 : (mask & g.test) == g.test; }

}  // namespace

const ModuleInfo OptionsDialog::kInfo{"qzzop", 42, OptionsDialog::kOk, OptionsDialog::kCancel, OptionsDialog::kHelp};

OptionsDialog* OptionsDialog::open(ui::UiContext& ui, const std::shared_ptr<qzzcx>& record) {
  auto* d = static_cast<OptionsDialog*>(cvInstantiate(ui, *record, kInfo.name, &make<OptionsDialog>));
  if (!d) return nullptr;
  d->record_ = record;
  // A closed dialog shows the stored choice; an open one keeps the
  // developer's choice so far.
  if (!d->isOpen() && d->showStored()) return nullptr;
  if (d->show()) return nullptr;
  return d;
}

common::MsgCode OptionsDialog::runOver(ui::UiContext& ui, const std::shared_ptr<qzzcx>& record) {
  auto* d = static_cast<OptionsDialog*>(cvInstantiate(ui, *record, kInfo.name, &make<OptionsDialog>));
  if (!d) return ui.env().errors().last() ? ui.env().errors().last() : ui::kUcxNoLayout;
  d->record_ = record;
  if (!d->isOpen())
    if (common::MsgCode rc = d->showStored()) return rc;
  const std::shared_ptr<Dialog> keep = d->shared_from_this();
  return d->runModal();
}

common::MsgCode OptionsDialog::retrieve(ui::UiContext& ui, std::uint32_t& autoMask, std::uint32_t& skipMask) {
  autoMask = skipMask = 0;
  const prefs::PrefStore store;
  for (auto [key, out] : {std::pair{"SkipConvert", &skipMask}, std::pair{"AutoConvert", &autoMask}}) {
    const prefs::PrefLookup v = store.get(kSection, key, prefs::PrefType::U32);
    if (v.status == prefs::PrefStatus::Failed) return storeFailed(ui, v.error);
    if (v.status == prefs::PrefStatus::Found) *out = v.value.value;
  }
  return 0;
}

common::MsgCode OptionsDialog::showStored() {
  std::uint32_t autoMask = 0, skipMask = 0;
  if (common::MsgCode rc = retrieve(owner(), autoMask, skipMask)) return rc;
  fill(autoMask, skipMask);
  return 0;
}

void OptionsDialog::fill(std::uint32_t autoMask, std::uint32_t skipMask) {
  for (const Group& g : kGroups) {
    const bool a = holds(g, autoMask), s = !a && holds(g, skipMask);
    setChecked(g.automatic, a);
    setChecked(g.automatic + 1, s);
    setChecked(g.automatic + 2, !a && !s);
  }
}

void OptionsDialog::button(int index) {
  if (index == kAllAuto) fill(kQzpcvAllKinds, 0);
  if (index == kAllSkip) fill(0, kQzpcvAllKinds);
  if (index == kAllAsk) fill(0, 0);
}

common::MsgCode OptionsDialog::accept() {
  // The run's masks keep their bits outside the groups (a "convert all"
  // of this run); a run that has ended gets nothing written.
  std::shared_ptr<qzzcx> record = record_.lock();
  std::uint32_t autoMask = record ? record->autoMask : 0;
  std::uint32_t skipMask = record ? record->skipMask : 0;
  for (const Group& g : kGroups) {
    autoMask = checked(g.automatic) ? autoMask | g.kinds : autoMask & ~g.kinds;
    skipMask = checked(g.automatic + 1) ? skipMask | g.kinds : skipMask & ~g.kinds;
  }
  qzzcxsetmasks(record_, autoMask, skipMask);
  // Only the groups' choices last beyond this run; a failing write leaves
  // the dialog open.
  prefs::PrefStore store;
  std::string why;
  if (!store.put(kSection, "SkipConvert", {prefs::PrefType::U32, qzzcxstoredmask(skipMask)}, why) ||
      !store.put(kSection, "AutoConvert", {prefs::PrefType::U32, qzzcxstoredmask(autoMask)}, why))
    return storeFailed(owner(), why);
  return close();
}

}  // namespace dialogs

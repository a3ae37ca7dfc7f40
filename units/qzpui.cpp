// The editor view record a program unit carries: the state of the editor window last used for it.
#include "units/qzpui.h"

#include "common/env.h"
#include "units/qzppuint.h"

namespace qz {

namespace {

// Copies just the fields whose mask bit is set and leaves the others as they were, so creation and
// later partial updates can share it.
void take(qzpui& r, const qzpuiattrs& a) {
  // The length bit without the title bit changes nothing here.
  if (a.mask & kQzpuiTitle) r.title = unitint::takeText(a.title, a.mask & kQzpuiTitleLength);
  if (a.mask & kQzpuiFirstPair) r.first = a.first;
  if (a.mask & kQzpuiSecondPair) r.second = a.second;
  if (a.mask & kQzpuiThirdPair) {
    r.third = a.third;
    // The caller's own pairWord is not read, even though it shares bit 0x20 with the third pair.
    r.pairWord = 0;
  }
  if (a.mask & kQzpuiSplit) r.split = a.split;
  if (a.mask & kQzpuiLastWord) r.lastWord = a.lastWord;
}

}  // namespace

std::unique_ptr<qzpui> qzpuicreate(common::Env&, const qzpuiattrs& attrs) {
  auto r = std::make_unique<qzpui>();
  r->fieldMask = attrs.mask;
  take(*r, attrs);
  return r;
}

common::MsgCode qzpuiset(common::Env&, qzpui& record, const qzpuiattrs& attrs) {
  // Bits accumulate: a record created with 0x2 and then set with 0x40 holds 0x42.
  record.fieldMask |= attrs.mask;
  take(record, attrs);
  return 0;
}

common::MsgCode qzpuiget(common::Env&, const qzpui& r, qzpuiattrs& a) {
  // Lets a caller tell a field never given from one given as zero.
  if (a.mask & kQzpuiFieldMask) a.fieldMask = r.fieldMask;
  unitint::giveText(r.title, a.title, a.mask & kQzpuiTitle, a.mask & kQzpuiTitleLength);
  if (a.mask & kQzpuiFirstPair) a.first = r.first;
  if (a.mask & kQzpuiSecondPair) a.second = r.second;
  if (a.mask & kQzpuiThirdPair) {
    a.pairWord = 0;
    a.third = r.third;
  }
  if (a.mask & kQzpuiSplit) a.split = r.split;
  if (a.mask & kQzpuiLastWord) a.lastWord = r.lastWord;
  return 0;
}

common::MsgCode qzpuidestroy(common::Env&, std::unique_ptr<qzpui>& record) {
  // Leaves the caller's pointer null, so a repeated call does nothing.
  record.reset();
  return 0;
}

}  // namespace qz

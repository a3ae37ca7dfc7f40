// The engine callback vector a session hands to the engine: twelve callback slots.
#include "units/qzpcb.h"

namespace qz {

void qzpcbinit(qzpcb& cb, bool toolSession) {
  cb.slots.fill(nullptr);
  cb.obfind = nullptr;
  cb.obload = nullptr;
  cb.toolForm = toolSession;
}

common::MsgCode qzpcbset(common::Env&, qzpcb& cb, const qzpcbattrs& attrs) {
  for (std::size_t i = 0; i < kQzpcbBits.size(); ++i)
    if (attrs.mask & kQzpcbBits[i]) cb.slots[i] = attrs.slots[i];
  if (attrs.mask & kQzpcbBits[8]) cb.obfind = attrs.obfind;
  if (attrs.mask & kQzpcbBits[9]) cb.obload = attrs.obload;
  return 0;
}

common::MsgCode qzpcbget(common::Env&, const qzpcb& cb, qzpcbattrs& attrs) {
  for (std::size_t i = 0; i < kQzpcbBits.size(); ++i)
    if (attrs.mask & kQzpcbBits[i]) attrs.slots[i] = cb.slots[i];
  if (attrs.mask & kQzpcbBits[8]) attrs.obfind = cb.obfind;
  if (attrs.mask & kQzpcbBits[9]) attrs.obload = cb.obload;
  return 0;
}

}  // namespace qz

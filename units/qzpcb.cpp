#include "units/qzpcb.h"

namespace qz {

void qzpcbinit(qzpcb& cb, bool toolSession) {
  cb.slots.fill(nullptr);
  cb.toolForm = toolSession;
}

common::MsgCode qzpcbset(common::Env&, qzpcb& cb, const qzpcbattrs& attrs) {
  for (std::size_t i = 0; i < kQzpcbBits.size(); ++i)
    if (attrs.mask & kQzpcbBits[i]) cb.slots[i] = attrs.slots[i];
  return 0;
}

common::MsgCode qzpcbget(common::Env&, const qzpcb& cb, qzpcbattrs& attrs) {
  for (std::size_t i = 0; i < kQzpcbBits.size(); ++i)
    if (attrs.mask & kQzpcbBits[i]) attrs.slots[i] = cb.slots[i];
  return 0;
}

}  // namespace qz

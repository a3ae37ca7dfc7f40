#include "exec/qzpms.h"

namespace qz {

std::unique_ptr<qzpms> qzpmscreate(common::Env&, qzpcx& cx) {
  auto ms = std::make_unique<qzpms>();
  ms->session = &cx;
  return ms;
}

common::MsgCode qzpmsdestroy(common::Env&, std::unique_ptr<qzpms>) { return 0; }

}  // namespace qz

#include "exec/qzacx.h"

namespace qz {

std::unique_ptr<qzacx> qzacxcreate(common::Env&, qzpcx& cx) {
  auto acx = std::make_unique<qzacx>();
  acx->session = &cx;
  return acx;
}

common::MsgCode qzacxdestroy(common::Env&, std::unique_ptr<qzacx>) { return 0; }

}  // namespace qz

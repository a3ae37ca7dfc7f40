#include "packages/qzdio.h"

#include "foundation/qzpcx.h"
#include "packages/qzpbu.h"

namespace qz {

common::MsgCode qzdioregister(common::Env& env, qzpcx& cx) {
  if (common::MsgCode rc = qzpbubltinregister(env, cx)) return rc;
  return qzpbuicdregister(env, cx);
}

}  // namespace qz

// The built-in packages of an interpreter session: every image and native table of the start-up, DEBUG's.
#include "packages/qzdio.h"

#include "foundation/qzpcx.h"
#include "packages/qzpbu.h"

namespace qz {

common::MsgCode qzdioregister(common::Env& env, qzpcx& cx) {
  if (common::MsgCode rc = qzpbubltinregister(env, cx)) return rc;
  return qzpbuicdregister(env, cx);
}

}  // namespace qz

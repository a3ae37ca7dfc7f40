#include "packages/qzdio.h"

#include "common/env.h"
#include "engine/vm.h"
#include "foundation/qzhvs.h"
#include "foundation/qzpcx.h"
#include "packages/qzddb.h"
#include "packages/qzpbu.h"

namespace qz {

common::MsgCode qzdioregister(common::Env& env, qzpcx& cx) {
  if (common::MsgCode rc = qzpbubltinregister(env, cx)) return rc;
  return qzpbuicdregister(env, cx);
}

common::MsgCode qzddbregister(common::Env& env, qzpcx& cx) {
  qzhvsinstance* in = qzhvsof(cx);
  if (!in || !in->currentSession()) {
    env.errors().push(kQzpcxNoEngine);
    return kQzpcxNoEngine;
  }
  in->currentSession()->registerNatives("DEBUG", "", qzddbicds(cx));
  return 0;
}

}  // namespace qz

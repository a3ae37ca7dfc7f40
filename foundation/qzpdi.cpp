// The layer choice for version checks and signature mode.
#include "foundation/qzpdi.h"

#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "foundation/qzpup.h"

namespace qz {

// Sends each request to the call interface or the host interface, as qzpocchkdbklogon reports for
// the connection. When that check fails, the comparison answers 0, whereas qzpdisigmode returns
// the error code.
int qzpdivcompare(common::Env& env, qzpcx& cx, std::uint32_t a, std::uint32_t b, int mode) {
  int dbk = 0;
  if (qzpocchkdbklogon(env, cx, dbk)) return 0;
  if (dbk) return qzpocvcompare(env, cx, a, b, mode);
  return qzpupvcompare(env, cx.currentHost, a, b, mode);
}

common::MsgCode qzpdisigmode(common::Env& env, qzpcx& cx) {
  int dbk = 0;
  if (common::MsgCode rc = qzpocchkdbklogon(env, cx, dbk)) return rc;
  if (dbk) return qzpocsigmode(env, cx);
  return qzpupsigmode(env, cx, cx.currentHost);
}

}  // namespace qz

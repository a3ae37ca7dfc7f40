#include "foundation/qzpup.h"

#include <algorithm>

#include "common/env.h"
#include "db/session.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpdi.h"
#include "foundation/qzpoc.h"

namespace qz {

std::uint32_t qzpupver(qzpochost* host) {
  if (!host || !host->session) return 0;
  return qzpocparseversion(db::serverBanner());
}

int qzpupvcompare(common::Env&, qzpochost* host, std::uint32_t a, std::uint32_t b, int mode) {
  std::uint32_t v = qzpupver(host);
  switch (mode) {
    case 0: return v == a;
    case 1: return v < a;
    case 2: return v <= a;
    case 3: return v > a;
    case 4: return v >= a;
    case 5: return std::min(a, b) <= v && v < std::max(a, b);
    default: return 0;
  }
}

common::MsgCode qzpupsigmode(common::Env& env, qzpcx& cx, qzpochost* host) {
  if (!host || !host->session) return 0;
  if (!qzpdivcompare(env, cx, 0x7302000, 0, 4)) return 0;
  db::Status st = host->session->execute("ALTER SESSION SET REMOTE_DEPENDENCIES_MODE=SIGNATURE");
  if (st.ok()) return 0;
  // Every failure leaves its own error.
  env.errors().push(kQzpupFailed, {st.render()});
  return kQzpupFailed;
}

}  // namespace qz

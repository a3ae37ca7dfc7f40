// What the natives of several built-in packages share.
#include "packages/qzdpk.h"

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "interp/qziin.h"

namespace qz {

void qzdpkmessage(qzpcx& cx, std::string_view text) {
  if (qziin* in = qziinof(cx)) qziinmessage(*cx.env, *in, text);
  else qzpcxmessage(*cx.env, cx, text);
}

}  // namespace qz

#include "foundation/qzpcx.h"

#include <cstdio>

#include "common/env.h"
#include "foundation/qzprf.h"
#include "foundation/qzpsu.h"

namespace qz {

qzpcx::qzpcx(common::Env& e) : env(&e) {}

qzpcx::~qzpcx() = default;

common::MsgCode qzpcxmessage(common::Env& env, qzpcx& cx, std::string_view text) {
  if (cx.messageHook) return cx.messageHook(env, cx, text);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  return 0;
}

}  // namespace qz

// Date errors.
#include "foundation/qzxda.h"

#include "common/env.h"

namespace qz {

// Turns a date error number into a pushed error, with a numbered fallback when no text is found.
// The push comes before the raise, which may not return.
common::MsgCode qzxdaerrhnd(qzxda& ctx, int dateError) {
  const int error = dateError & 0xFFFF;  // date error numbers are 16-bit
  std::string text = ctx.messageText ? ctx.messageText(error) : std::string();
  if (text.empty()) text = "date conversion error " + std::to_string(error);
  ctx.env().errors().push(kDateError, {text});
  if (qzxdaSession* s = ctx.session(); s && s->raisesDateErrors()) s->raiseDateError(error);
  return kDateError;
}

}  // namespace qz

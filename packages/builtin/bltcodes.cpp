// Message codes as TOOL_ERR shows them.
#include "packages/builtin/bltcodes.h"

namespace builtin {

core::Number codeNumber(common::MsgCode code) { return core::Number::fromInt64(static_cast<std::int64_t>(code)); }

common::MsgCode encodeCode(std::string_view prefix, std::int32_t offset) {
  // Offset 257 counts as 1, while -1 becomes 255 and answers 0. Letters of the prefix after the
  // fifth are ignored.
  const unsigned low = static_cast<unsigned>(offset) & 0xff;
  if (low > 127 || prefix.size() < 5) return 0;
  return common::msgcode(prefix.substr(0, 5), low);
}

}  // namespace builtin

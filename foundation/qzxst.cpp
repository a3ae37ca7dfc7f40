#include "foundation/qzxst.h"

#include "common/env.h"
#include "nls/nls.h"

namespace qz {

common::MsgCode qzxstreplace(common::Env&, std::string& result, std::string_view source,
                             std::size_t start, std::size_t end, std::string_view replacement) {
  if (end < start) end = start;
  std::size_t b1 = nls::bytesOfChars(source, start);
  std::size_t b2 = nls::bytesOfChars(source.substr(b1), end - start);
  std::string out;
  out.reserve(source.size() - b2 + replacement.size());
  out.append(source.substr(0, b1));
  out.append(replacement);
  out.append(source.substr(b1 + b2));
  result = std::move(out);
  return 0;
}

}  // namespace qz

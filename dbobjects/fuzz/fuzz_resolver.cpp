// Any bytes as a resolver text: what the parse reads formats to a text that
// reads back the same entries, and formats again to the same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/env.h"
#include "dbobjects/qzpsoresolver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  common::Env env;
  std::vector<qz::qzpresolver> entries;
  (void)qz::qzpsoparseresolver(env, text, entries);
  const std::string formatted = qz::qzpsofmtresolver(env, entries);
  std::vector<qz::qzpresolver> again;
  if (qz::qzpsoparseresolver(env, formatted, again) != 0 || again != entries) std::abort();
  if (qz::qzpsofmtresolver(env, again) != formatted) std::abort();
  return 0;
}

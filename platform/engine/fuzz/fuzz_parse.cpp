// libFuzzer target over the compile entry: any bytes, split into the three
// source pieces, must parse without crashing, hanging or leaking, and every
// message must carry a catalogue number and a position inside the source.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  // The first two bytes choose where the leading and trailing pieces end
  // and the options: version-1 tolerance, stored unit, a low error limit.
  std::size_t a = size > 0 ? data[0] % 8 : 0;
  std::size_t b = size > 1 ? data[1] % 8 : 0;
  engine::ParseOptions options;
  if (size > 0) {
    options.version1 = (data[0] & 0x10) != 0;
    options.storedUnit = (data[0] & 0x20) != 0;
    if (data[0] & 0x40) options.maxErrors = 3;
  }
  std::string_view body = all.substr(std::min<std::size_t>(2, size));
  std::string_view leading = body.substr(0, std::min(a, body.size()));
  body.remove_prefix(leading.size());
  std::string_view trailing = body.substr(body.size() - std::min(b, body.size()));
  body.remove_suffix(trailing.size());
  engine::ParseResult r = engine::parseUnit(leading, body, trailing, options);
  if (!r.tree || !r.tree->root) std::abort();
  (void)engine::dumpTree(r.tree->root);
  // Every node lies inside the source.
  std::vector<const engine::Node*> stack{r.tree->root};
  while (!stack.empty()) {
    const engine::Node* n = stack.back();
    stack.pop_back();
    if (n->pos.offset > r.tree->source.size() || n->end > r.tree->source.size()) std::abort();
    for (const engine::Node* k = n->first; k; k = k->next) stack.push_back(k);
  }
  for (const engine::Diagnostic& d : r.diagnostics) {
    if (!engine::findMessage(d.number)) std::abort();
    if (d.offset > r.tree->source.size()) std::abort();
  }
  for (const engine::ConversionReport& c : r.conversions) {
    if (c.offset > r.tree->source.size()) std::abort();
  }
  return 0;
}

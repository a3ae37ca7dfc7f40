// Exact file-name comparison and last-occurrence search, in the session character set.
#include "foundation/qzfli.h"

namespace qz {

int qzfliequal(common::Env&, std::optional<std::string_view> a,
               std::optional<std::string_view> b) {
  if (!a || !b) return (!a && !b) ? 1 : 0;
  return *a == *b ? 1 : 0;
}

std::optional<std::size_t> qzflilstr(common::Env&, std::optional<std::string_view> text,
                                     std::optional<std::string_view> sub) {
  if (!text || !sub || sub->empty() || sub->size() > text->size()) return std::nullopt;
  // The session set is UTF-8: a match only counts where a character starts,
  // so a match that begins on a continuation byte is passed over.
  std::size_t pos = text->size() - sub->size();
  for (;;) {
    pos = text->rfind(*sub, pos);
    if (pos == std::string_view::npos) return std::nullopt;
    if ((static_cast<unsigned char>((*text)[pos]) & 0xC0) != 0x80) return pos;
    if (pos == 0) return std::nullopt;
    --pos;
  }
}

}  // namespace qz

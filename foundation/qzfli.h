// Exact file-name comparison and last-occurrence search, in the session
// character set.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace common { class Env; }

namespace qz {

// 1 when both are absent, or both present with the same bytes (case counts); else 0.
int qzfliequal(common::Env& env, std::optional<std::string_view> a,
               std::optional<std::string_view> b);
// Byte offset of the last occurrence of the substring that starts on a
// character boundary; nothing when either is absent, the substring is empty
// or longer than the text, or it does not occur.
std::optional<std::size_t> qzflilstr(common::Env& env, std::optional<std::string_view> text,
                                     std::optional<std::string_view> sub);

}  // namespace qz

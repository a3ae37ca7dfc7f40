// A database name written between double quotes, each embedded quote
// doubled: the form every generated text uses for a name it cannot write bare.
#pragma once

#include <string>
#include <string_view>

namespace qz {

inline std::string qzpdbquoted(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

}  // namespace qz

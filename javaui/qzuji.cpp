// The Java importer's logic that needs no window: the class field split into class names.
#include "javaui/qzuji.h"

namespace qz {

namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::vector<std::string> qzujisplit(std::string_view field) {
  std::vector<std::string> names;
  if (field.empty()) return names;
  std::string current;
  // Bytes of a multibyte character are copied as they are: none of them is
  // ";" or white space in UTF-8.
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char c = field[i];
    if (c == ';') {
      names.push_back(std::move(current));
      current.clear();
      if (i + 1 == field.size()) return names;
      continue;
    }
    if (!space(c)) current += c;
  }
  names.push_back(std::move(current));
  return names;
}

}  // namespace qz

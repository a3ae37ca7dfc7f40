// Splits a script of units, as the tools and the Java importer write them,
// at lines holding only "/" (blanks around it allowed).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hvtools {

struct Piece {
  std::string file;
  std::size_t firstLine = 1;  // where the piece's text starts in its file
  std::string text;
};

inline std::vector<Piece> split(const std::string& file, const std::string& text) {
  std::vector<Piece> out;
  Piece cur{file, 1, {}};
  std::size_t line = 1;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    std::string_view l(text.data() + at, nl - at);
    std::string_view t = l;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.remove_suffix(1);
    if (t == "/") {
      if (cur.text.find_first_not_of(" \t\r\n") != std::string::npos) out.push_back(std::move(cur));
      cur = Piece{file, line + 1, {}};
    } else {
      cur.text.append(l);
      cur.text.push_back('\n');
    }
    ++line;
    at = nl + 1;
  }
  if (cur.text.find_first_not_of(" \t\r\n") != std::string::npos) out.push_back(std::move(cur));
  return out;
}

}  // namespace hvtools

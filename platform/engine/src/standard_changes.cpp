// What STANDARD gained and lost between the two language versions, for the
// version-1 tolerance reports. Gained: the predefined exceptions of the
// constructs version 2 brought (CASE, object types, nested tables and
// VARRAYs); a version-1 unit that declares one of these names now hides
// the predefined one. Lost: TO_HVS_INTEGER, whose work TO_NUMBER does.
#include <array>
#include <cctype>
#include <string_view>
#include <utility>

#include "analyzer.h"

namespace engine::sema {

namespace {

constexpr std::array<std::string_view, 5> kGained = {"ACCESS_INTO_NULL", "CASE_NOT_FOUND", "COLLECTION_IS_NULL",
                                                     "SUBSCRIPT_BEYOND_COUNT", "SUBSCRIPT_OUTSIDE_LIMIT"};

constexpr std::array<std::pair<std::string_view, std::string_view>, 1> kLost = {{{"TO_HVS_INTEGER", "TO_NUMBER"}}};

}  // namespace

bool gainedByStandard(std::string_view name) {
  for (std::string_view g : kGained) {
    if (g == name) return true;
  }
  return false;
}

std::string_view replacementInStandard(std::string_view lostName) {
  for (const auto& [lost, now] : kLost) {
    if (lost == lostName) return now;
  }
  return {};
}

SourcePos wordAfter(std::string_view src, SourcePos from, std::string_view name) {
  SourcePos p = from;
  std::uint32_t i = from.offset;
  const auto advance = [&](std::uint32_t to) {
    for (; i < to && i < src.size(); ++i) {
      const auto c = static_cast<unsigned char>(src[i]);
      if (c == '\n') {
        ++p.line;
        p.column = 1;
      } else if ((c & 0xC0) != 0x80) {
        ++p.column;
      }
    }
    p.offset = i;
  };
  const auto wordChar = [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80; };
  while (i < src.size()) {
    const auto c = static_cast<unsigned char>(src[i]);
    if (c == '(' || c == ';') break;
    if (c == '-' && i + 1 < src.size() && src[i + 1] == '-') {
      const std::size_t nl = src.find('\n', i);
      advance(static_cast<std::uint32_t>(nl == std::string_view::npos ? src.size() : nl));
      continue;
    }
    if (!wordChar(c) && c != '"') {
      advance(i + 1);
      continue;
    }
    std::uint32_t end = i + 1;
    std::string word;
    if (c == '"') {
      while (end < src.size() && src[end] != '"' && src[end] != '\n') word += src[end++];
      if (end < src.size() && src[end] == '"') ++end;
    } else {
      word += static_cast<char>(std::toupper(c));
      while (end < src.size() && wordChar(static_cast<unsigned char>(src[end]))) {
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(src[end++])));
      }
    }
    if (word == name) return p;
    advance(end);
  }
  return from;
}

}  // namespace engine::sema

// The character functions of STANDARD, shared by the engine and the database's SQL so both give the same results.
#include "nls/standard_text.h"

#include <vector>

#include "nls/nls.h"

namespace nls {

namespace {

// The characters of a text as views of their bytes.
std::vector<std::string_view> charsOf(std::string_view text) {
  std::vector<std::string_view> out;
  for (Cursor c(text); !c.atEnd(); c.next()) out.push_back(text.substr(c.offset(), c.currentSize()));
  return out;
}

bool contains(const std::vector<std::string_view>& set, std::string_view ch) {
  for (auto s : set)
    if (s == ch) return true;
  return false;
}

}  // namespace

std::string pad(std::string_view text, std::int64_t length, std::string_view fill, bool left) {
  if (length < 1) return {};
  const auto want = static_cast<std::size_t>(length);
  const std::size_t have = charCount(text);
  if (have >= want) return std::string(text.substr(0, bytesOfChars(text, want)));
  const auto fillChars = charsOf(fill);
  if (fillChars.empty()) return std::string(text);
  std::string padding;
  for (std::size_t k = 0; k < want - have; ++k) padding += fillChars[k % fillChars.size()];
  return left ? padding + std::string(text) : std::string(text) + padding;
}

std::string trim(std::string_view text, std::string_view set, bool left) {
  const auto setChars = charsOf(set);
  auto chars = charsOf(text);
  std::size_t from = 0, to = chars.size();
  if (left)
    while (from < to && contains(setChars, chars[from])) ++from;
  else
    while (to > from && contains(setChars, chars[to - 1])) --to;
  std::string out;
  for (std::size_t k = from; k < to; ++k) out += chars[k];
  return out;
}

std::string replace(std::string_view text, std::string_view from, std::string_view with) {
  if (from.empty()) return std::string(text);
  std::string out;
  std::size_t at = 0;
  for (std::size_t hit; (hit = text.find(from, at)) != std::string_view::npos; at = hit + from.size()) {
    out.append(text, at, hit - at);
    out += with;
  }
  out.append(text.substr(at));
  return out;
}

std::string translate(std::string_view text, std::string_view from, std::string_view to) {
  const auto fromChars = charsOf(from), toChars = charsOf(to);
  std::string out;
  for (auto ch : charsOf(text)) {
    std::size_t k = 0;
    while (k < fromChars.size() && fromChars[k] != ch) ++k;
    if (k == fromChars.size()) out += ch;
    else if (k < toChars.size()) out += toChars[k];
  }
  return out;
}

std::string initcap(std::string_view text) {
  std::string out;
  bool start = true;
  for (Cursor c(text); !c.atEnd(); c.next()) {
    const char32_t ch = c.current();
    if (ch == 0xFFFD && c.currentSize() == 1) {  // a malformed byte stays as it is
      out += text.substr(c.offset(), 1);
      start = true;
      continue;
    }
    if (start) appendChar(out, toUpper(ch));
    else out += toLower(text.substr(c.offset(), c.currentSize()));
    start = !isAlnum(ch);
  }
  return out;
}

std::optional<std::string> chr(std::int64_t code) {
  if (code < 0 || code > 255) return std::nullopt;
  return std::string(1, static_cast<char>(code));
}

std::int64_t ascii(std::string_view text) {
  return text.empty() ? 0 : static_cast<unsigned char>(text[0]);
}

std::optional<std::string> hexToRaw(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 32);
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return std::nullopt;
  }
  if (out.size() % 2 != 0) out.insert(out.begin(), '0');
  return out;
}

}  // namespace nls

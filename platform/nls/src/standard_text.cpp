// The character functions of STANDARD, shared by the engine and the database's SQL so both give the same results.
#include "nls/standard_text.h"

#include <algorithm>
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

// The byte offset of each character of a text.
std::vector<std::size_t> charStarts(std::string_view text) {
  std::vector<std::size_t> out;
  for (Cursor c(text); !c.atEnd(); c.next()) out.push_back(c.offset());
  return out;
}

}  // namespace

std::int64_t length(std::string_view text) { return static_cast<std::int64_t>(charCount(text)); }

std::string_view substr(std::string_view text, std::int64_t position, std::optional<std::int64_t> count) {
  if (count && *count < 1) return {};
  const auto starts = charStarts(text);
  const auto size = static_cast<std::int64_t>(starts.size());
  if (position == 0) position = 1;
  if (position < 0) position += size + 1;
  if (position < 1 || position > size) return {};
  const std::int64_t last = count && *count <= size - position ? position - 1 + *count : size;
  const std::size_t from = starts[static_cast<std::size_t>(position - 1)];
  const std::size_t to = last < size ? starts[static_cast<std::size_t>(last)] : text.size();
  return text.substr(from, to - from);
}

std::int64_t instr(std::string_view text, std::string_view sub, std::int64_t position, std::int64_t occurrence) {
  if (position == 0 || occurrence < 1 || sub.empty()) return 0;
  const auto starts = charStarts(text);
  const auto size = static_cast<std::int64_t>(starts.size());
  // The character a byte offset starts, or nothing when it lies inside one
  // (a match that begins in the middle of a character is none).
  auto charAt = [&](std::size_t offset) -> std::optional<std::int64_t> {
    const auto it = std::lower_bound(starts.begin(), starts.end(), offset);
    if (it == starts.end() || *it != offset) return std::nullopt;
    return it - starts.begin() + 1;
  };
  std::int64_t found = 0;
  if (position > 0) {
    if (position > size) return 0;
    for (std::size_t at = starts[static_cast<std::size_t>(position - 1)];
         (at = text.find(sub, at)) != std::string_view::npos; ++at)
      if (auto p = charAt(at); p && ++found == occurrence) return *p;
  } else {
    const std::int64_t from = size + position + 1;
    if (from < 1) return 0;
    for (std::size_t at = starts[static_cast<std::size_t>(from - 1)];; --at) {
      at = text.rfind(sub, at);
      if (at == std::string_view::npos) break;
      if (auto p = charAt(at); p && ++found == occurrence) return *p;
      if (at == 0) break;
    }
  }
  return 0;
}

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

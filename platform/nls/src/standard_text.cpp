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

// Whether every byte is ASCII, so that characters are bytes; the loop has no
// branch, so it stays cheap on long texts that SUBSTR or INSTR walk in a loop.
bool allAscii(std::string_view text) {
  unsigned char any = 0;
  for (char c : text) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

std::int64_t charsIn(std::string_view text) {
  return static_cast<std::int64_t>(allAscii(text) ? text.size() : charCount(text));
}

// Whether a match of `size` bytes at byte `at` ends where a character ends.
bool endsWhole(std::string_view text, std::size_t at, std::size_t size) {
  const std::size_t end = at + size;
  return end >= text.size() || (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80;
}

// Calls `match` with the character position of each `sub` in `text` from
// character `from` on (overlapping ones too) until it answers true. A match
// is of whole characters: bytes that start or end inside one are none.
template <typename Match>
void eachMatch(std::string_view text, std::string_view sub, std::int64_t from, Match match) {
  if (allAscii(text)) {
    for (auto hit = static_cast<std::size_t>(from - 1);
         hit < text.size() && (hit = text.find(sub, hit)) != std::string_view::npos; ++hit)
      if (match(static_cast<std::int64_t>(hit) + 1)) return;
    return;
  }
  Cursor c(text);
  c.skip(static_cast<std::size_t>(from - 1));
  std::int64_t index = from;  // the character c stands on
  for (std::size_t hit = c.offset(); !c.atEnd() && (hit = text.find(sub, hit)) != std::string_view::npos; ++hit) {
    for (; c.offset() < hit; ++index) c.next();
    if (c.offset() == hit && endsWhole(text, hit, sub.size()) && match(index)) return;
  }
}

}  // namespace

std::int64_t length(std::string_view text) { return charsIn(text); }

std::string_view substr(std::string_view text, std::int64_t position, std::optional<std::int64_t> count) {
  if (count && *count < 1) return {};
  if (position == 0) position = 1;
  if (allAscii(text)) {
    const auto size = static_cast<std::int64_t>(text.size());
    if (position < 0) position += size + 1;
    if (position < 1 || position > size) return {};
    return text.substr(static_cast<std::size_t>(position - 1), count ? static_cast<std::size_t>(*count) : text.size());
  }
  // Only a position from the end needs the whole count of characters.
  if (position < 0) position += charsIn(text) + 1;
  if (position < 1) return {};
  Cursor c(text);
  c.skip(static_cast<std::size_t>(position - 1));
  const std::size_t from = c.offset();
  if (!count) return text.substr(from);
  c.skip(static_cast<std::size_t>(*count));
  return text.substr(from, c.offset() - from);
}

std::int64_t instr(std::string_view text, std::string_view sub, std::int64_t position, std::int64_t occurrence) {
  if (position == 0 || occurrence < 1 || sub.empty()) return 0;
  // The position of the n-th match from character `from` on, 0 when there are fewer.
  auto nth = [&](std::int64_t from, std::int64_t n) {
    std::int64_t found = 0, at = 0;
    eachMatch(text, sub, from, [&](std::int64_t p) {
      if (++found < n) return false;
      at = p;
      return true;
    });
    return at;
  };
  if (position > 0) return nth(position, occurrence);
  // Backwards from a character: the occurrence-th of the matches that start
  // at or before it, counted from the last of them.
  const std::int64_t last = charsIn(text) + position + 1;
  if (last < 1) return 0;
  std::int64_t before = 0;
  eachMatch(text, sub, 1, [&](std::int64_t p) {
    if (p > last) return true;
    ++before;
    return false;
  });
  return before < occurrence ? 0 : nth(1, before - occurrence + 1);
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
  // A code point of UTF-8: surrogate halves and codes past U+10FFFF are no character.
  if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  std::string out;
  appendChar(out, static_cast<char32_t>(code));
  return out;
}

std::int64_t ascii(std::string_view text) {
  if (text.empty()) return 0;
  Cursor c(text);
  // A malformed first byte has no code point: its byte is the answer.
  if (c.current() == U'\uFFFD' && c.currentSize() == 1 && static_cast<unsigned char>(text[0]) >= 0x80)
    return static_cast<unsigned char>(text[0]);
  return static_cast<std::int64_t>(c.current());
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

// Literal search over the bytes of a UTF-8 text, exact or without regard to case.
#include "common/search.h"

#include "common/env.h"
#include "common/search_codes.h"
#include "nls/nls.h"

namespace common {

namespace {

// Exact search compares bytes directly; blind search folds the pattern once into units and tries
// them at each character of the text. Malformed bytes are carried as units marked invalid, so they
// match only the same malformed byte.
struct Decoded {
  char32_t code;
  std::size_t size;
  bool valid;
};

// Decodes the character at the start of text; a malformed byte is reported
// as itself with valid == false.
Decoded decodeAt(std::string_view text) {
  nls::Cursor c(text);
  char32_t code = c.current();
  std::size_t size = c.currentSize();
  // The cursor's U+FFFD may be a real character in the text; only its own three bytes prove that.
  if (code == 0xFFFD && text.substr(0, size) != "\xEF\xBF\xBD")
    return {static_cast<unsigned char>(text[0]), 1, false};
  return {code, size, true};
}

}  // namespace

std::string readAll(const CharReader& reader) {
  std::string out;
  // A zero from the reader ends the text.
  for (char32_t c = reader(); c != 0; c = reader()) nls::appendChar(out, c);
  return out;
}

LiteralSearcher::LiteralSearcher(std::string_view pattern, CaseMode mode)
    : pattern_(pattern), mode_(mode) {
  if (mode_ != CaseMode::blind) return;
  for (std::string_view rest = pattern_; !rest.empty();) {
    Decoded d = decodeAt(rest);
    folded_.push_back({d.valid ? nls::foldCase(d.code) : d.code, d.valid});
    rest.remove_prefix(d.size);
  }
}

std::optional<LiteralSearcher> LiteralSearcher::create(Env& env, std::string_view pattern,
                                                       CaseMode mode) {
  if (pattern.empty()) {
    env.errors().push(searchcode::emptyPattern);
    return std::nullopt;
  }
  return LiteralSearcher(pattern, mode);
}

std::optional<std::size_t> LiteralSearcher::matchBlindAt(std::string_view text,
                                                         std::size_t at) const {
  std::size_t pos = at;
  for (const Unit& u : folded_) {
    if (pos >= text.size()) return std::nullopt;
    Decoded d = decodeAt(text.substr(pos));
    // Without this, a stray byte E9 would equal the character U+00E9.
    if (d.valid != u.valid) return std::nullopt;
    if ((d.valid ? nls::foldCase(d.code) : d.code) != u.folded) return std::nullopt;
    pos += d.size;
  }
  // Measured in the text, since a folded match can differ from the pattern in byte length.
  return pos - at;
}

std::optional<ByteMatch> LiteralSearcher::find(std::string_view text, std::size_t from) const {
  if (from > text.size()) return std::nullopt;
  if (mode_ == CaseMode::exact) {
    std::size_t at = text.find(pattern_, from);
    if (at == std::string_view::npos) return std::nullopt;
    return ByteMatch{at, pattern_.size()};
  }
  // Steps by whole characters, so no try starts inside one.
  for (std::size_t at = from; at < text.size(); at += nls::charSize(text.substr(at))) {
    if (auto len = matchBlindAt(text, at)) return ByteMatch{at, *len};
  }
  return std::nullopt;
}

}  // namespace common

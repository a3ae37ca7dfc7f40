// National-language services.
#include "nls/nls.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/utf8.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace nls {
namespace {

// Decodes the character at pos; malformed bytes decode to U+FFFD of size 1.
char32_t decodeAt(std::string_view s, std::size_t pos, std::size_t* size) {
  int32_t i = static_cast<int32_t>(pos);
  int32_t n = static_cast<int32_t>(s.size());
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, n, c);
  // U8_NEXT may have moved i over several bytes of a broken sequence. That is ignored and the size
  // is 1, so the caller resumes at the very next byte: a text ending in E2 82 gives two malformed
  // characters.
  if (c < 0) {
    *size = 1;
    return 0xFFFD;
  }
  *size = static_cast<std::size_t>(i) - pos;
  return static_cast<char32_t>(c);
}

// Maps one code point to one code point, so a mapping that would need two letters cannot be
// expressed. The byte length may still change.
template <typename Map>
std::string mapChars(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  for (Cursor c(text); !c.atEnd(); c.next()) {
    if (static_cast<unsigned char>(c.rest()[0]) < 0x80) {
      // The result is cut to one byte, so map must keep ASCII within ASCII, as the simple upper
      // and lower case mappings do.
      out.push_back(static_cast<char>(map(static_cast<char32_t>(c.rest()[0]))));
    } else if (c.current() == 0xFFFD && c.currentSize() == 1) {
      // Size 1 tells a malformed byte from a genuine U+FFFD, which takes three bytes.
      out.push_back(c.rest()[0]);  // keep malformed bytes as they are
    } else {
      appendChar(out, map(c.current()));
    }
  }
  return out;
}

template <typename Map>
int compareBy(std::string_view a, std::string_view b, Map map) {
  Cursor ca(a), cb(b);
  for (; !ca.atEnd() && !cb.atEnd(); ca.next(), cb.next()) {
    // Malformed bytes all read as U+FFFD, so two different ones compare equal here, unlike in
    // compare().
    char32_t x = map(ca.current()), y = map(cb.current());
    if (x != y) return x < y ? -1 : 1;
  }
  // With no difference so far, the text that ends first sorts first: "ab" comes before "abc".
  if (ca.atEnd() && cb.atEnd()) return 0;
  return ca.atEnd() ? -1 : 1;
}

}  // namespace

std::size_t charCount(std::string_view text) {
  std::size_t n = 0;
  for (Cursor c(text); !c.atEnd(); c.next()) ++n;
  return n;
}

std::size_t bytesOfChars(std::string_view text, std::size_t n) {
  Cursor c(text);
  c.skip(n);
  return c.offset();
}

std::size_t charSize(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t size;
  decodeAt(text, 0, &size);
  return size;
}

// ASCII is read without decoding: the walks over source text that locate
// lines and columns step over little else.
char32_t Cursor::current() const {
  // A NUL character also reads as 0, so only atEnd() tells the end of the text for certain.
  if (atEnd()) return 0;
  if (static_cast<unsigned char>(text_[pos_]) < 0x80) return static_cast<char32_t>(text_[pos_]);
  std::size_t size;
  return decodeAt(text_, pos_, &size);
}

std::size_t Cursor::currentSize() const {
  if (atEnd()) return 0;
  std::size_t size;
  decodeAt(text_, pos_, &size);
  return size;
}

void Cursor::next() {
  if (atEnd()) return;
  // Before the end this moves by at least one byte, even on malformed input, so loops over a
  // Cursor terminate.
  pos_ += static_cast<unsigned char>(text_[pos_]) < 0x80 ? 1 : currentSize();
}

void Cursor::skip(std::size_t chars) {
  while (chars-- > 0 && !atEnd()) next();
}

void appendChar(std::string& out, char32_t c) {
  uint8_t buf[4];
  int32_t len = 0;
  UBool err = false;
  U8_APPEND(buf, len, 4, static_cast<UChar32>(c), err);
  // ICU sets err for surrogates and for values past U+10FFFF; they are written as the three bytes
  // of U+FFFD.
  if (err) {
    out += "\xEF\xBF\xBD";
    return;
  }
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len));
}

char32_t toUpper(char32_t c) { return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))); }
// Simple folding keeps one code point per code point, which lets compareBy step both texts
// together; "ß" therefore does not equal "ss".
char32_t foldCase(char32_t c) {
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}
std::string toUpper(std::string_view text) {
  return mapChars(text, [](char32_t c) { return toUpper(c); });
}
std::string toLower(std::string_view text) {
  return mapChars(text, [](char32_t c) {
    return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
  });
}

int compare(std::string_view a, std::string_view b) {
  // The char traits compare bytes as unsigned, so lead bytes from 0x80 up sort after ASCII even
  // where char is signed.
  int r = a.compare(b);  // UTF-8 byte order is code-point order
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}
int compareNoCase(std::string_view a, std::string_view b) {
  return compareBy(a, b, [](char32_t c) { return foldCase(c); });
}
bool equalNoCase(std::string_view a, std::string_view b) { return compareNoCase(a, b) == 0; }
bool equalNoCase(char32_t a, char32_t b) { return a == b || foldCase(a) == foldCase(b); }

bool isSpace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }
bool isUpper(char32_t c) { return u_isUUppercase(static_cast<UChar32>(c)); }
bool isLower(char32_t c) { return u_isULowercase(static_cast<UChar32>(c)); }
bool isDigit(char32_t c) { return u_isdigit(static_cast<UChar32>(c)); }
bool isAlpha(char32_t c) { return u_isUAlphabetic(static_cast<UChar32>(c)); }
bool isAlnum(char32_t c) { return isAlpha(c) || isDigit(c); }
// Only a lower case character makes this false, so an empty text or one of digits alone passes.
bool isAllUpper(std::string_view text) {
  for (Cursor c(text); !c.atEnd(); c.next())
    if (isLower(c.current())) return false;
  return true;
}

int displayWidth(char32_t c) {
  auto u = static_cast<UChar32>(c);
  if (c == 0) return 0;
  int8_t type = u_charType(u);
  // Tested before the East Asian width, so a combining mark adds no column: "e" followed by U+0301
  // takes 1.
  if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_CONTROL_CHAR ||
      type == U_FORMAT_CHAR)
    return 0;
  int ea = u_getIntPropertyValue(u, UCHAR_EAST_ASIAN_WIDTH);
  // Ambiguous-width characters count as one column, since only the wide and fullwidth classes give
  // 2.
  return (ea == U_EA_WIDE || ea == U_EA_FULLWIDTH) ? 2 : 1;
}
std::size_t displayWidth(std::string_view text) {
  std::size_t w = 0;
  for (Cursor c(text); !c.atEnd(); c.next()) w += static_cast<std::size_t>(displayWidth(c.current()));
  return w;
}

std::optional<std::string> convert(std::string_view bytes, std::string_view from,
                                   std::string_view to) {
  UErrorCode status = U_ZERO_ERROR;
  // ucnv_open needs NUL-terminated names, which a string_view does not promise.
  std::string fromName(from), toName(to);
  std::unique_ptr<UConverter, void (*)(UConverter*)> src(ucnv_open(fromName.c_str(), &status),
                                                          ucnv_close);
  if (U_FAILURE(status)) return std::nullopt;
  std::unique_ptr<UConverter, void (*)(UConverter*)> dst(ucnv_open(toName.c_str(), &status),
                                                          ucnv_close);
  if (U_FAILURE(status)) return std::nullopt;
  // By default ICU substitutes what it cannot convert and reports success. The stop callbacks turn
  // such input into a failure status, and so into an empty optional.
  ucnv_setToUCallBack(src.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(dst.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  // Room for four output bytes per input byte plus 16, so 10 bytes get 56. Output that does not
  // fit sets a failure status and also ends in an empty optional.
  std::string out(bytes.size() * 4 + 16, '\0');
  char* target = out.data();
  const char* source = bytes.data();
  // The whole input goes through in one call, with reset and flush both true. The null pivot
  // arguments make ICU use its own intermediate buffer, which it accepts only with flush set.
  ucnv_convertEx(dst.get(), src.get(), &target, out.data() + out.size(), &source,
                 bytes.data() + bytes.size(), nullptr, nullptr, nullptr, nullptr, true, true,
                 &status);
  if (U_FAILURE(status)) return std::nullopt;
  // ICU has advanced target to the end of what it wrote, so this drops the unused tail.
  out.resize(static_cast<std::size_t>(target - out.data()));
  return out;
}

bool isValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t size;
    char32_t c = decodeAt(text, i, &size);
    // A genuine U+FFFD in the text decodes with size 3 and passes.
    if (c == 0xFFFD && size == 1 && !(text.substr(i, 3) == "\xEF\xBF\xBD")) return false;
    i += size;
  }
  return true;
}

std::string sessionLanguage() {
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (const char* n : names) {
    const char* v = std::getenv(n);
    // An empty variable counts as unset and the next one is asked. The first usable value decides,
    // so LC_ALL=C gives "US" even when LANG is de_DE.
    if (!v || !*v) continue;
    std::string_view s(v);
    if (s == "C" || s == "POSIX" || s.starts_with("C.") || s.starts_with("en")) return "US";
    // The language part is taken, not the country: "de_AT.UTF-8" gives "DE". A one-byte value
    // other than "C" falls through to the next variable.
    if (s.size() >= 2) return toUpper(s.substr(0, 2));
  }
  return "US";
}

}  // namespace nls

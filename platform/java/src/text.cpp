// Texts between our UTF-8 and Java.
#include "java/text.h"

#include <cstdint>

namespace java {

namespace {

// Decodes one code point at `i`; false for a malformed sequence.
bool decode(std::string_view s, std::size_t& i, char32_t& cp) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  std::size_t n = 0;
  char32_t min = 0;
  if (c < 0x80) {
    cp = c;
    ++i;
    return true;
  }
  // The lead byte fixes how many continuation bytes follow, its own payload bits, and min, the
  // smallest code point that needs this length. The later check against min refuses overlong
  // forms: C0 80 yields 0, which is under 0x80.
  if ((c & 0xE0) == 0xC0) {
    n = 1, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 2, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 3, cp = c & 0x07, min = 0x10000;
  } else {
    return false;
  }
  for (std::size_t k = 1; k <= n; ++k) {
    if (i + k >= s.size() || (b(i + k) & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  // The position moves only on success; after a failure i still stands on the lead byte.
  i += n + 1;
  return true;
}

// Takes any unit up to 0xFFFF and does not refuse surrogates, which toModifiedUtf8 relies on.
void put3(std::string& out, char32_t u) {
  out += static_cast<char>(0xE0 | (u >> 12));
  out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (u & 0x3F));
}

void putUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put3(out, cp);
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

bool utf8ToUtf16(std::string_view utf8, std::u16string& out) {
  out.clear();
  // No sequence yields more UTF-16 units than it has bytes (four bytes give two), so one
  // reservation is enough.
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    if (!decode(utf8, i, cp)) return false;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 here: the bits above the low ten, 0x3D, give D83D and the low ten,
      // 0x200, give DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return true;
}

std::string utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A half without its partner has no UTF-8 form, so it becomes U+FFFD and the result stays
      // well-formed.
      cp = 0xFFFD;
    }
    putUtf8(out, cp);
  }
  return out;
}

bool toModifiedUtf8(std::string_view utf8, std::string& out) {
  // Decoding goes into a local first, so a malformed text leaves out untouched.
  std::u16string units;
  if (!utf8ToUtf16(utf8, units)) return false;
  out.clear();
  out.reserve(utf8.size());
  for (char16_t u : units) {
    if (u != 0 && u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {  // NUL too: C0 80
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      // U+1F600 arrives as D83D DE00 and leaves as the six bytes ED A0 BD ED B8 80.
      put3(out, u);  // surrogates one by one
    }
  }
  return true;
}

}  // namespace java

// Texts between our UTF-8 and Java. Java strings are UTF-16; JNI's own
// "UTF" calls use modified UTF-8, which writes NUL as two bytes and a
// character beyond the BMP as two three-byte surrogates, so texts always
// cross through UTF-16 and never as standard UTF-8 bytes.
#pragma once

#include <string>
#include <string_view>

namespace java {

// False when `utf8` is not well-formed UTF-8 (overlong forms, surrogates and
// values above U+10FFFF included); `out` is then unspecified.
bool utf8ToUtf16(std::string_view utf8, std::u16string& out);
// An unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view utf16);
// The modified UTF-8 form of a UTF-8 text (for FindClass, GetMethodID and
// the like); false when `utf8` is not well-formed.
bool toModifiedUtf8(std::string_view utf8, std::string& out);

}  // namespace java

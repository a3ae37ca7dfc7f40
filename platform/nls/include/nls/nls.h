// National-language services. The session character set is UTF-8; lengths
// are in bytes unless a name says characters. Built on ICU.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nls {

// --- Lengths and character positions -------------------------------------
// Number of characters (code points) in a UTF-8 text; malformed bytes count
// as one character each.
std::size_t charCount(std::string_view text);
// Byte length of the first n characters (the whole text when it has fewer).
std::size_t bytesOfChars(std::string_view text, std::size_t n);
// Byte length of the character that starts at text[0] (1 for a malformed byte).
std::size_t charSize(std::string_view text);
// UTF-8 is not a fixed-width set: searchers that walk bytes must not be used.
constexpr bool fixedWidth() { return false; }

// Forward cursor over the characters of a text.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  bool atEnd() const { return pos_ >= text_.size(); }
  char32_t current() const;       // U+FFFD for a malformed byte
  std::size_t currentSize() const;  // bytes of the current character
  void next();
  void skip(std::size_t chars);   // stops at the end
  std::size_t offset() const { return pos_; }
  std::string_view rest() const { return text_.substr(pos_); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Appends the UTF-8 form of a code point.
void appendChar(std::string& out, char32_t c);

// --- Case and comparison ---------------------------------------------------
std::string toUpper(std::string_view text);
std::string toLower(std::string_view text);
char32_t toUpper(char32_t c);
char32_t foldCase(char32_t c);
// <0, 0, >0. Exact comparison is by code point (the same as bytes in UTF-8).
int compare(std::string_view a, std::string_view b);
int compareNoCase(std::string_view a, std::string_view b);
bool equalNoCase(std::string_view a, std::string_view b);
bool equalNoCase(char32_t a, char32_t b);

// --- Character classes ------------------------------------------------------
bool isSpace(char32_t c);
bool isUpper(char32_t c);
bool isLower(char32_t c);
bool isDigit(char32_t c);
bool isAlpha(char32_t c);
bool isAlnum(char32_t c);
// True when every character of the text that has case is upper case.
bool isAllUpper(std::string_view text);

// --- Display width ----------------------------------------------------------
// Columns a character takes on a terminal: 0 for combining marks and
// controls, 2 for wide East Asian characters, else 1.
int displayWidth(char32_t c);
std::size_t displayWidth(std::string_view text);

// --- Character-set conversion ----------------------------------------------
// Converts bytes between two named character sets (ICU names, "UTF-8",
// "ISO-8859-1", "windows-1252", ...). Empty optional when a set is unknown or
// the input cannot be converted.
std::optional<std::string> convert(std::string_view bytes, std::string_view from,
                                   std::string_view to);
// True when the text is well-formed UTF-8.
bool isValidUtf8(std::string_view text);

// --- Language ---------------------------------------------------------------
// The session language's short name ("US" for English and when nothing else
// is known), taken from the process locale settings.
std::string sessionLanguage();

}  // namespace nls

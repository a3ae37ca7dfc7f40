// Texts held by records and handed to callers through property requests.
// A record keeps an optional owned text (absent differs from empty). A
// caller asks for it in one of three ways: a new copy of its own, a copy
// into a buffer the caller provides (size in, length out), or only its length.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace common {

using OwnedText = std::optional<std::string>;

// Stores an owned copy of the text in the field; a null text removes it.
// With no length the text ends at its first NUL.
void storeText(OwnedText& field, const char* text, std::optional<std::size_t> length = {});
inline void storeText(OwnedText& field, std::string_view text) { field.emplace(text); }

// One text request of a property get.
struct TextRequest {
  enum class Want { Copy, IntoBuffer, Length };
  Want want = Want::Copy;
  std::span<char> buffer;          // IntoBuffer: the caller's buffer
  std::optional<std::string> copy; // Copy: the new copy; absent when the record has no text
  std::size_t length = 0;          // out: length in bytes of what the caller got
  bool cut = false;                // out: the buffer was too small for the whole text

  static TextRequest copyOut() { return {}; }
  static TextRequest intoBuffer(std::span<char> buf) { return {Want::IntoBuffer, buf, {}, 0, false}; }
  static TextRequest lengthOnly() { return {Want::Length, {}, {}, 0, false}; }
};

// Answers a request from a record's text. Copy: a copy (absent when the
// text is) and its length. Length: the text's length. IntoBuffer: as much of
// the text as fits, cut at a character boundary, then a NUL when there is
// room left; the length is the number of text bytes placed, and cut is set
// when the text did not fit. An absent text gives length 0 in every form.
void giveText(const OwnedText& text, TextRequest& request);

}  // namespace common

// Texts held by records and handed to callers through property requests.
#include "common/text.h"

#include <algorithm>
#include <cstring>

namespace common {

void storeText(OwnedText& field, const char* text, std::optional<std::size_t> length) {
  if (text == nullptr) {
    field.reset();
    return;
  }
  std::size_t n = length ? *length : std::strlen(text);
  field.emplace(text, n);
}

namespace {
// Largest n <= limit that does not split a UTF-8 character of the text.
std::size_t charBoundary(std::string_view text, std::size_t limit) {
  if (limit >= text.size()) return text.size();
  std::size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}
}  // namespace

void giveText(const OwnedText& text, TextRequest& request) {
  request.cut = false;
  request.copy.reset();
  std::string_view t = text ? std::string_view(*text) : std::string_view();
  switch (request.want) {
    case TextRequest::Want::Copy:
      if (text) request.copy = *text;
      request.length = t.size();
      return;
    case TextRequest::Want::Length:
      request.length = t.size();
      return;
    case TextRequest::Want::IntoBuffer: {
      std::size_t n = charBoundary(t, request.buffer.size());
      std::copy_n(t.data(), n, request.buffer.data());
      if (n < request.buffer.size()) request.buffer[n] = '\0';
      request.length = n;
      request.cut = n < t.size();
      return;
    }
  }
}

}  // namespace common

// Texts of the scalar assignment's quoted-boolean retry.
#include <algorithm>
#include <cctype>

#include "foundation/qzfca.h"

namespace qz {

namespace {

// Recognises assignment texts whose value is a quoted boolean, in either case, and turns their
// quotes into blanks so that the assignment can be tried again.
bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

bool qzfcaisquotedbool(std::string_view text) {
  std::size_t at = text.find(":=");
  if (at == std::string_view::npos) return false;
  std::string_view rest = text.substr(at + 2);
  // The literal must follow := directly and end the text: "B:='TRUE';" matches, "B:= 'true';" does
  // not.
  return equalsNoCase(rest, "'true';") || equalsNoCase(rest, "'false';");
}

std::string qzfcaunquote(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\'', ' ');
  return out;
}

}  // namespace qz

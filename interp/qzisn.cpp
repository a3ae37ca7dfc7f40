// Qualified names as typed in commands: an absolute or relative path of parts (LIB/UNIT, OWNER.NAME).
#include "interp/qzisn.h"

#include <cctype>

#include "common/env.h"

namespace qz {

namespace {
// Unquoted parts upper-cased this way hold at most 255 bytes.
constexpr std::size_t kUpperRoom = 255;
}

// Quoting takes precedence over case: with both options on, plain abc becomes ABC, while quoted
// abc becomes "abc" with its case kept.
void qzisnputpart(std::string& out, const std::string& part, bool quoted, bool quoteOption, bool upperOption) {
  if (upperOption && !quoted) {
    std::string up = part.substr(0, kUpperRoom);
    for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out += up;
  } else if (quoteOption && quoted) {
    out += '"';
    out += part;
    out += '"';
  } else {
    out += part;
  }
}

std::optional<std::string> qzisngname(common::Env& env, int form, const qzisn& name, char separator) {
  // Any of these bits refuses the whole form, even beside valid ones: 0x14 would fail later, but
  // 0x11 fails here. Bit 0x200 passes and changes nothing.
  if (form & (0x1 | 0x2 | 0x8 | 0x20 | 0x100)) {
    env.errors().push(kQzisnBadForm);
    return std::nullopt;
  }
  if ((form & kQzisnLast) && (form & kQzisnPath)) {
    env.errors().push(kQzisnNothing);
    return std::nullopt;
  }
  const bool quotes = form & kQzisnQuotes, upper = form & kQzisnUpper;
  auto quotedAt = [&](std::size_t i) { return i < name.quoted.size() && name.quoted[i]; };
  // A form with neither 0x4 nor 0x10 also lands here, so 0x40 alone gives the last part in quotes.
  if (!(form & kQzisnPath)) {
    if (name.parts.empty()) return std::string("/");
    std::string out;
    qzisnputpart(out, name.parts.back(), quotedAt(name.parts.size() - 1), quotes, upper);
    return out;
  }
  // Nothing is pushed here, so an empty result does not prove that an error is on the stack.
  if (!name.absolute && name.parts.empty()) return std::nullopt;
  std::string out;
  // An absolute name without parts ends as the separator alone; LIB and UNIT give /LIB/UNIT.
  if (name.absolute) out += separator;
  for (std::size_t i = 0; i < name.parts.size(); ++i) {
    if (i) out += separator;
    qzisnputpart(out, name.parts[i], quotedAt(i), quotes, upper);
  }
  return out;
}

}  // namespace qz

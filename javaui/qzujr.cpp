// The resolver dialog's grid without its window: rows of (name pattern, schema) filled from the opener's list.
#include "javaui/qzujr.h"

namespace qz {

namespace {

constexpr std::size_t kMaxPattern = 4000;

bool patternChar(unsigned char c) {
  // This is enough because qzujrcheckpattern has already checked the whole text as UTF-8.
  if (c >= 0x80) return true;  // a byte of a non-ASCII letter
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return c == '_' || c == '$' || c == '.' || c == '/' || c == '*' || c == '-';
}

// Well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length, and 0 marks a byte that cannot start a character. Two-byte
    // leads below 0xC2 would be overlong.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (!n || i + n > s.size() || (n == 2 && c < 0xC2)) return false;
    // The shift keeps the lead byte's payload bits: for three bytes the mask is 0x0F. E2 82 AC
    // thus gives 0x2, 0x82 and finally 0x20AC.
    unsigned cp = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += n;
  }
  return true;
}

}  // namespace

std::string qzujrcheckpattern(std::string_view p) {
  if (p.empty()) return "the name pattern is empty";
  if (p.size() > kMaxPattern) return "the name pattern is longer than 4000 bytes";
  if (!utf8(p)) return "the name pattern is not valid UTF-8";
  for (unsigned char c : p)
    if (!patternChar(c)) {
      // The refused byte is ASCII here, so quoting it alone cannot split a character.
      std::string shown = c < 0x20 || c == 0x7F ? "a control character" : std::string("\"") + static_cast<char>(c) + "\"";
      return "the name pattern may not hold " + shown;
    }
  return {};
}

std::vector<std::string> qzujrschemas(const std::vector<std::string>& owners) {
  std::vector<std::string> out = owners;
  // The extra entry comes last, at index owners.size(), which is what qzujrinitial returns when no
  // owner matches.
  out.emplace_back(kQzujrPublic);
  return out;
}

std::size_t qzujrinitial(const std::vector<std::string>& owners, std::optional<std::string_view> initial) {
  if (initial)
    for (std::size_t i = 0; i < owners.size(); ++i)
      if (owners[i] == *initial) return i;
  return owners.size();
}

void qzujrgrid::fill(const std::vector<qzujrentry>& list) {
  // The list goes in front of rows already there, in its own order. An empty list leaves the
  // selection alone.
  for (std::size_t i = 0; i < list.size(); ++i) rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(i), list[i]);
  if (!list.empty()) selected_ = 0;
}

void qzujrgrid::clear() {
  rows_.clear();
  selected_.reset();
}

void qzujrgrid::select(std::optional<std::size_t> row) {
  // A row past the end clears the selection, so add and remove can use the index unchecked.
  selected_ = row && *row < rows_.size() ? row : std::nullopt;
}

bool qzujrgrid::add(std::string_view pattern, std::string_view schema, std::string& error) {
  error = qzujrcheckpattern(pattern);
  if (error.empty() && schema.empty()) error = "no schema is chosen";
  if (!error.empty()) return false;
  qzujrentry e{std::string(schema), std::string(pattern)};
  if (selected_) {
    // The new row goes above the selected one: with row 1 selected it becomes row 1 and the
    // selection moves to 2.
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(*selected_), std::move(e));
    ++*selected_;  // the selection stays on the row it was on
  } else {
    rows_.push_back(std::move(e));
  }
  return true;
}

void qzujrgrid::remove() {
  if (!selected_) return;
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(*selected_));
  // With nothing selected, a second remove does nothing until a row is chosen again.
  selected_.reset();
}

}  // namespace qz

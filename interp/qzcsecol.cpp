// The text table of a query: one display column per select-list column, its width from the column's type.
#include "interp/qzcsecol.h"

#include <algorithm>
#include <array>
#include <span>
#include <cmath>

#include "core/date.h"
#include "core/number.h"
#include "db/external.h"
#include "nls/nls.h"

namespace qz {

namespace {

constexpr int kCharMax = 80;
constexpr int kNumberDefault = 40;
constexpr int kBinaryFloatScale = -127;

// A ROWID shows as its text, as the characters do.
bool isCharacter(int type) {
  return type == db::type::kVarchar2 || type == db::type::kLong || type == db::type::kChar || type == db::type::kRowid;
}

// The whole-part mask of a NUMBER(p,s): the last integer digit always shows.
std::string numberMask(int p, int s) {
  // With no decimals, NUMBER(5,0) gives 99990. A negative scale adds integer digits: NUMBER(5,-2)
  // gives 9999990.
  if (s <= 0) return std::string(static_cast<std::size_t>(std::max(p - s - 1, 0)), '9') + "0";
  // NUMBER(7,2) gives four nines, then 0.00, so 99990.00. A scale equal to or above the precision
  // falls to the last line: NUMBER(2,4) gives 0.0000.
  if (s < p) return std::string(static_cast<std::size_t>(p - s - 1), '9') + "0." + std::string(static_cast<std::size_t>(s), '0');
  return "0." + std::string(static_cast<std::size_t>(s), '0');
}

// An empty result means the value has no NUMBER form, and qzcsevalue then shows its plain text.
std::optional<core::Number> asNumber(const db::Value& v) {
  if (const auto* n = std::get_if<core::Number>(&v)) return *n;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return core::Number::fromInt64(*i);
  if (const auto* d = std::get_if<double>(&v)) {
    auto n = core::Number::fromDouble(*d);
    return n ? std::optional(*n) : std::nullopt;
  }
  if (const auto* t = std::get_if<std::string>(&v)) {
    auto n = core::Number::fromText(*t);
    return n ? std::optional(*n) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

qzcsecol qzcsecolumn(const qzcsedesc& d, const core::DateFormat& date) {
  qzcsecol c;
  c.name = std::string(d.name);
  c.type = d.type;
  c.size = d.size;
  c.left = isCharacter(d.type);
  if (c.left) {
    // The declared size counts up to 80, so 30 stays 30 and 200 becomes 80; a LONG takes 80
    // whatever its size.
    c.width = std::min(d.type == db::type::kLong ? kCharMax : d.size, kCharMax);
  } else if (d.type == db::type::kDate) {
    c.width = static_cast<int>(date.maxLength());
  } else if (d.type == db::type::kNumber) {
    if (d.scale == kBinaryFloatScale) {
      // The precision is in binary digits here, and 0.30103 is log10 of 2: 126 bits give 37.9, cut
      // to 37, plus one makes 38.
      c.width = static_cast<std::int16_t>(std::floor(d.precision * 0.30103)) + 1;
    } else if (d.precision == 0) {
      c.width = kNumberDefault;
    } else {
      c.mask = numberMask(d.precision, d.scale);
      // If the mask does not compile, format stays unset and qzcsevalue takes the unformatted
      // path.
      if (auto f = core::NumberFormat::compile(c.mask)) c.format = *f;
      // One column more than the mask, for a sign: 99990.00 has 8 characters and gets 9.
      c.width = static_cast<int>(c.mask.size()) + 1;
    }
  }
  // A heading is not cut by a narrow column: a two-character column named STATUS gets 6.
  c.width = std::max(c.width, static_cast<int>(nls::displayWidth(c.name)));
  return c;
}

void qzcsecell(std::string& out, std::string_view text, int width, bool left) {
  // The part of the text that fits, in display columns.
  std::size_t bytes = 0;
  int used = 0;
  for (nls::Cursor cur(text); !cur.atEnd(); cur.next()) {
    const int w = nls::displayWidth(cur.current());
    // A character that would cross the edge is left out whole and its room padded. Two
    // double-width characters in a width of 3 give the first one and a blank, which keeps the
    // columns aligned.
    if (used + w > width) break;
    used += w;
    bytes = cur.offset() + cur.currentSize();
  }
  if (!left) out.append(static_cast<std::size_t>(width - used), ' ');
  out.append(text.substr(0, bytes));
  if (left) out.append(static_cast<std::size_t>(width - used), ' ');
}

std::string qzcsevalue(const qzcsecol& col, const db::Value& v, const core::DateFormat& date) {
  // A NULL gives empty text, which qzcsecell turns into a blank cell.
  if (db::isNull(v)) return {};
  if (col.left) return db::toText(v);
  if (col.type == db::type::kNumber) {
    const std::optional<core::Number> n = asNumber(v);
    if (!n) return db::toText(v);
    if (col.format) return col.format->format(*n);
    std::string text = n->toText();
    const std::size_t lead = text.find_first_not_of(' ');
    text.erase(0, lead == std::string::npos ? text.size() : lead);
    if (text.size() > 127) text.resize(127);
    const std::size_t w = nls::displayWidth(text);
    // A cut number would read as a different one, so the whole text becomes # signs. A text 45
    // wide in a column of 40 gives 45 of them, and qzcsecell trims them to 40.
    if (w > static_cast<std::size_t>(col.width)) return std::string(w, '#');
    return text;
  }
  if (col.type == db::type::kDate) {
    std::array<unsigned char, 7> bytes{};
    // The value goes through the 7-byte external form to reach core::Date; if either conversion
    // fails, the plain text is shown instead.
    const db::WriteOutcome o = db::writeExternal(v, db::type::kDate, db::type::kDate, bytes);
    if (!o.error.ok() || o.code != 0) return db::toText(v);
    auto d = core::Date::fromBytes(std::span<const std::uint8_t>(bytes.data(), bytes.size()));
    return d ? date.format(*d) : db::toText(v);
  }
  return {};
}

}  // namespace qz

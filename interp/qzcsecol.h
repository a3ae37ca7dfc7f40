// The text table of a query: one display column per select-list column,
// its width from the column's type, and every cell exactly that wide.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/date_format.h"
#include "core/number_format.h"
#include "db/value.h"

namespace qz {

// What the client describes of a column.
struct qzcsedesc {
  std::string_view name;
  int type = 0;       // external datatype code
  int size = 0;       // bytes
  int precision = 0;
  int scale = 0;
};

struct qzcsecol {
  std::string name;
  int type = 0;
  int size = 0;
  int width = 0;                           // display columns
  std::string mask;                        // NUMBER with a precision
  std::optional<core::NumberFormat> format;
  bool left = false;                       // character data: left-aligned
};

// Sets a column up: its width, mask and alignment. `date` is the session's
// date format (DATE columns are as wide as its longest text).
qzcsecol qzcsecolumn(const qzcsedesc& d, const core::DateFormat& date);

// Appends `text` as one cell of `width` display columns: padded with blanks
// on the right (left-aligned) or on the left, a longer text cut at the width.
void qzcsecell(std::string& out, std::string_view text, int width, bool left);

// The text of a fetched value in its column (before padding): a NUMBER by
// its mask, or in the default form, all "#" when wider than the column; a
// DATE in the session's format; character data as it came. Empty for NULL
// and for types the table does not show.
std::string qzcsevalue(const qzcsecol& col, const db::Value& v, const core::DateFormat& date);

}  // namespace qz

// Scanner helpers of the command language: blanks and line continuations,
// the leading dot, commas, integers, the qualified-name scanner, and the
// completeness test that decides whether typed SQL, Halvec or Java text is
// finished or needs another line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/msgcode.h"
#include "interp/qzisn.h"

namespace common { class Env; }

namespace qz {

// A cursor over the collected input.
struct qziprscan {
  std::string_view text;
  std::size_t pos = 0;
  char continuation = '\\';

  bool atEnd() const { return pos >= text.size(); }
  char peek(std::size_t ahead = 0) const { return pos + ahead < text.size() ? text[pos + ahead] : '\0'; }
};

// Skips blanks and continuations: 0 on a significant character or at the
// end, 2 when the text ends with a continuation (another line is needed).
int qziprcnt(qziprscan& s);
// Steps over a "." (or ","): 1 when taken, else 0; `rc` is qziprcnt's.
int qziprdot(qziprscan& s);
int qziprcomma(qziprscan& s, int& rc);
// Reads an integer: 0, 1 (qzipr 2 pushed), or 2 (continuation).
int qziprinteger(common::Env& env, qziprscan& s, std::int32_t& value);
// Scans a qualified name with parts split at `separator` (0: none): 0 with
// or without a name, 1 on error, 2 at a continuation. The character check
// refuses plain parts with characters other than letters, digits and
// "_*?$.#" (qzipr 9).
int qziprsname(common::Env& env, qziprscan& s, std::optional<qzisn>& name, char separator, bool check = false);
// Whole-text completeness test of the text from the scanner on: complete
// when it needs no further line, empty when it holds no content tokens.
// An empty text is neither.
void qzipriscomplete(std::string_view text, bool& complete, bool& empty);
// The rest of the input as Halvec text once complete: 0 and the text, 2
// incomplete, 1 when it holds only comments (qzipr 7).
int qziprhalvec(common::Env& env, qziprscan& s, std::string& text);

inline constexpr common::MsgCode kQziprInteger = common::msgcode("qzipr", 2);
inline constexpr common::MsgCode kQziprOpenQuote = common::msgcode("qzipr", 5);
inline constexpr common::MsgCode kQziprNoContent = common::msgcode("qzipr", 7);
inline constexpr common::MsgCode kQziprBadChar = common::msgcode("qzipr", 9);
// Over-long name parts, names and input lines.
inline constexpr common::MsgCode kQziprTooLong = common::msgcode("qzipr", 11);

// Limits of typed names.
inline constexpr std::size_t kQziprPartMax = 255;
inline constexpr std::size_t kQziprNameMax = 1024;

}  // namespace qz

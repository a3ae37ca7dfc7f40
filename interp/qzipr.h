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
#include <vector>

#include "common/msgcode.h"
#include "common/token.h"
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
// Whether nothing but blanks (and continuations that close the text) is
// left; the scan does not move.
bool qziprblankrest(const qziprscan& s);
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

// What the completeness test has learned of a text that grows a line at a
// time: the next test scans only what was added, so a statement of many
// lines costs time linear in its length. Valid only for the same text
// extended at its end; reset it whenever the text is replaced.
struct qziprcarry {
  struct Record {
    common::Tok first = common::Tok::None, last = common::Tok::None;
    common::Tok lastContent = common::Tok::None;  // the last token not a comment
    bool empty = true;
    std::vector<common::Tok> stack;
    int parens = 0;
    bool java = false;
    bool javaOpened = false;  // a "{" or a top-level USING was seen
  };
  bool valid = false;
  std::size_t covered = 0;  // bytes already scanned; the text ended in a line feed there
  Record record;
  bool stopped = false;  // a token that closes nothing ended the scan
  bool open = false;     // a string or comment is still open at `covered`
  std::uint8_t lexCarry = 0;
  void reset() { *this = {}; }
};
// The same test, resuming from `carry` and leaving it updated.
void qzipriscomplete(std::string_view text, bool& complete, bool& empty, qziprcarry& carry);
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

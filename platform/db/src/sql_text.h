// SQL text as tokens of the language's one scanner (common::Lexer), each
// with the layout (blanks and comments) written before it, so a statement
// can be rewritten token by token and rendered again.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/token.h"
#include "db/status.h"

namespace db::detail {

struct SqlToken {
  common::Tok tok = common::Tok::None;
  std::string text;      // as written (quotes included), or the replacement
  std::string gap;       // blanks and comments before it, as written
  std::size_t offset = 0;  // in the original text
  std::string stored;    // a resolved table name: the stored "OWNER.NAME"
  // The first token of a select item that is a bare name path (a column,
  // or a function called without parentheses): the item's heading as
  // written, which a call put in its place keeps.
  std::string itemHeading;
  // On the "(" of a call that may name a stored function: which of its
  // arguments are DATEs, told before the later rewrites hide their types.
  std::vector<bool> dateArgs;
};

// A token made by the rewriter, with one blank before it.
SqlToken madeToken(common::Tok tok, std::string text);

using SqlTokens = std::vector<SqlToken>;

// Scans a whole statement; text the scanner refuses gives kInvalidStatement
// with the reason and position.
Status scanSql(std::string_view text, SqlTokens& out);

// The first tokens of a text that may still be incomplete (an open string or
// comment at the end, or text the scanner refuses, ends the list early).
SqlTokens leadingTokens(std::string_view text, std::size_t count);

// Whether the text holds any token besides blanks and comments (text the
// scanner cannot read counts as content, so it reaches the server and fails there).
bool hasContent(std::string_view text);

// Whether the text is the word, compared without ASCII case; `upperWord`
// is upper case and of the text's length.
bool sameWord(std::string_view text, std::string_view upperWord);
// Whether the token is the word (an SQL word or an ordinary identifier),
// compared without ASCII case; `upperWord` is upper case. Inline, since the
// rewriting steps ask it of every token: most are no word at all.
inline bool isWord(const SqlToken& t, std::string_view upperWord) {
  return (t.tok == common::Tok::Identifier || common::isWord(t.tok)) &&
         t.text.size() == upperWord.size() && sameWord(t.text, upperWord);
}
// Whether the token is one of the words (upper case).
inline bool isAnyWord(const SqlToken& t, std::initializer_list<std::string_view> upperWords) {
  if (!(t.tok == common::Tok::Identifier || common::isWord(t.tok))) return false;
  for (auto w : upperWords)
    if (t.text.size() == w.size() && sameWord(t.text, w)) return true;
  return false;
}
// The index of the ")" closing the "(" at `open`, or `to` when none does
// before it.
std::size_t closingParen(const SqlTokens& t, std::size_t open, std::size_t to);
// Whether a name just before "(" makes a call: a clause's word (SELECT (a ||
// b) ..., WHERE (...), IN (...)) starts a parenthesised group instead.
bool isCallName(const SqlToken& t);
// Whether the token can be a name: an identifier, a quoted name or a word.
bool isName(const SqlToken& t);
// The name a token stands for: quoted names without quotes (doubled quotes
// made one), other names folded to upper case.
std::string nameOf(const SqlToken& t);
// The name in double quotes for the storage's SQL, inner quotes doubled.
std::string quoteName(std::string_view name);
// A text as an SQL string literal, inner quotes doubled.
std::string quoteString(std::string_view text);

// Renders the tokens from..to (exclusive), each with its gap; the first gap
// is left out when `leadingGap` is false.
std::string render(const SqlTokens& t, std::size_t from, std::size_t to, bool leadingGap = true);

}  // namespace db::detail

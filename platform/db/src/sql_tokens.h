// A small SQL token scanner: words, quoted names, strings, numbers, binds and
// punctuation, with spaces and comments skipped. Enough for statement
// splitting and the dialect's first translations.
#pragma once

#include <string_view>
#include <vector>

namespace db::detail {

struct SqlToken {
  enum class Kind { Word, QuotedName, String, Number, Bind, Punct };
  Kind kind = Kind::Punct;
  std::string_view text;  // the token as written (quotes included)
  std::size_t offset = 0;
};

// An unclosed quote or comment runs to the end of the text.
std::vector<SqlToken> sqlTokens(std::string_view text);

// Whether the token is the word, compared without ASCII case.
bool isWord(const SqlToken& t, std::string_view upperWord);

}  // namespace db::detail

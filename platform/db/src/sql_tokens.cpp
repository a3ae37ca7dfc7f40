/*
 * Cuts SQL text into tokens in one left-to-right pass, dropping blanks and comments, and matches
 * word tokens against keywords. Each token's text is a view into the scanned string, not a copy,
 * so that string must outlive the tokens. The scan reports no errors: an unclosed quote or comment
 * simply runs to the end.
 */
#include "sql_tokens.h"

namespace db::detail {

namespace {

// Bytes from 0x80 up count as word characters, so a multi-byte UTF-8 letter never splits a word.
bool wordChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c == '#' || c >= 0x80;
}

}  // namespace

std::vector<SqlToken> sqlTokens(std::string_view s) {
  std::vector<SqlToken> out;
  std::size_t i = 0;
  const std::size_t n = s.size();
  auto add = [&](SqlToken::Kind k, std::size_t from, std::size_t to) {
    out.push_back({k, s.substr(from, to - from), from});
  };
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
    } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      while (i < n && s[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      const auto end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? n : end + 2;
    } else if (c == '\'' || c == '"') {
      const std::size_t from = i++;
      while (i < n) {
        if (static_cast<unsigned char>(s[i]) == c) {
          // 'it''s' stays one token of seven characters, both inner quotes kept.
          if (i + 1 < n && static_cast<unsigned char>(s[i + 1]) == c) {
            i += 2;  // a doubled quote stands for itself
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      add(c == '\'' ? SqlToken::Kind::String : SqlToken::Kind::QuotedName, from, i);
    } else if (c >= '0' && c <= '9') {
      // Exponents are not joined: 1e5 gives Number 1, then Word e5.
      const std::size_t from = i;
      while (i < n && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) ++i;
      add(SqlToken::Kind::Number, from, i);
    } else if (c == ':' && i + 1 < n && wordChar(static_cast<unsigned char>(s[i + 1]))) {
      const std::size_t from = i++;
      while (i < n && wordChar(static_cast<unsigned char>(s[i]))) ++i;
      add(SqlToken::Kind::Bind, from, i);
    } else if (wordChar(c)) {
      const std::size_t from = i;
      while (i < n && wordChar(static_cast<unsigned char>(s[i]))) ++i;
      add(SqlToken::Kind::Word, from, i);
    } else {
      // Operators come out one character at a time: || is two tokens.
      add(SqlToken::Kind::Punct, i, i + 1);
      ++i;
    }
  }
  return out;
}

bool isWord(const SqlToken& t, std::string_view upperWord) {
  // Equal lengths keep the index below within t.text.
  if (t.kind != SqlToken::Kind::Word || t.text.size() != upperWord.size()) return false;
  for (std::size_t i = 0; i < upperWord.size(); ++i) {
    char c = t.text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upperWord[i]) return false;
  }
  return true;
}

}  // namespace db::detail

// Passwords in typed text, hidden before a line is echoed, logged or kept in a history.
#include "interp/qziinmask.h"

#include <cctype>

namespace qz {

namespace {

constexpr std::string_view kHidden = "********";

bool sameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool isWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
}

bool isQuote(char c) { return c == '"' || c == '\''; }

// Where a quoted text that began before `from` ends: just past its closing
// quote (a doubled quote stands for one and goes on), or npos when it goes
// on past the text.
std::size_t pastQuote(std::string_view text, std::size_t from, char quote) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] != quote) continue;
    if (i + 1 < text.size() && text[i + 1] == quote) {
      ++i;
      continue;
    }
    return i + 1;
  }
  return std::string_view::npos;
}

// The length of a connect command word at the start of a statement: ".conn"
// up to ".connect", or the word CONNECT; 0 for any other start.
std::size_t connectWord(std::string_view text) {
  static constexpr std::string_view kConnect = "connect";
  const bool dot = !text.empty() && text[0] == '.';
  std::size_t j = dot ? 1 : 0;
  while (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j]))) ++j;
  const std::string_view word = text.substr(dot ? 1 : 0, j - (dot ? 1 : 0));
  if (dot) {
    const bool abbreviation = word.size() >= 4 && word.size() <= kConnect.size() &&
                              sameWord(word, kConnect.substr(0, word.size()));
    return abbreviation ? j : 0;
  }
  // Without the dot only the whole word, so an identifier such as conn_id
  // does not make its line a connect command.
  if (!sameWord(word, kConnect) || (j < text.size() && isWordChar(text[j]))) return 0;
  return j;
}

}  // namespace

std::string qziinmask(std::string_view text) {
  qziinmaskcarry carry;
  return qziinmask(text, carry);
}

std::string qziinmask(std::string_view line, qziinmaskcarry& carry) {
  std::string out;
  out.reserve(line.size() + kHidden.size());
  std::size_t i = 0;
  const std::size_t n = line.size();
  if (carry.quote) {
    // A quoted password that began on an earlier line.
    out += kHidden;
    const std::size_t end = pastQuote(line, 0, carry.quote);
    if (end == std::string_view::npos) return out;
    carry.quote = 0;
    i = end;
  }
  if (carry.comment) {
    // A comment between IDENTIFIED, BY and the password, from an earlier line.
    const std::size_t close = line.find("*/");
    out += line.substr(0, close == std::string_view::npos ? n : close + 2);
    if (close == std::string_view::npos) return out;
    carry.comment = false;
    i = close + 2;
  }
  while (i < n) {
    const char c = line[i];
    if (isBlank(c)) {
      out += c;
      ++i;
      continue;
    }
    // Comments between the words leave them as they were.
    if (carry.identified != 0 && line.substr(i).starts_with("--")) {
      const std::size_t end = line.find('\n', i);
      out += line.substr(i, end == std::string_view::npos ? n - i : end - i);
      if (end == std::string_view::npos) return out;
      i = end;
      continue;
    }
    if (carry.identified != 0 && line.substr(i).starts_with("/*")) {
      const std::size_t close = line.find("*/", i + 2);
      out += line.substr(i, close == std::string_view::npos ? n - i : close + 2 - i);
      if (close == std::string_view::npos) {
        carry.comment = true;
        return out;
      }
      i = close + 2;
      continue;
    }
    if (!carry.started) {
      carry.started = true;
      if (const std::size_t k = connectWord(line.substr(i))) {
        carry.connect = true;
        out += line.substr(i, k);
        i += k;
        continue;
      }
    }
    if (carry.connect) {
      // user/password[@database]: the user and the database stay.
      std::size_t j = i;
      while (j < n && !isBlank(line[j])) ++j;
      out += qziinmaskword(line.substr(i, j - i));
      i = j;
      continue;
    }
    if (carry.identified == 2) {
      carry.identified = 0;
      carry.byPassword = true;
      if (isQuote(c)) {
        out += kHidden;
        const std::size_t end = pastQuote(line, i + 1, c);
        if (end == std::string_view::npos) {
          carry.quote = c;
          return out;
        }
        i = end;
        continue;
      }
      // A bare password runs to a blank, the statement's end or a quote.
      std::size_t j = i;
      while (j < n && !isBlank(line[j]) && line[j] != ';' && !isQuote(line[j])) ++j;
      if (j > i) {
        out += kHidden;
        i = j;
        continue;
      }
    }
    if (isWordChar(c)) {
      std::size_t j = i;
      while (j < n && isWordChar(line[j])) ++j;
      const std::string_view word = line.substr(i, j - i);
      if (sameWord(word, "identified")) carry.identified = 1;
      else if (carry.identified == 1 && sameWord(word, "by")) carry.identified = 2;
      else if (carry.byPassword && sameWord(word, "replace")) carry.identified = 2;  // the old password
      else carry.identified = 0;
      out += word;
      i = j;
      continue;
    }
    carry.identified = 0;
    out += c;
    ++i;
  }
  return out;
}

std::string qziinmaskword(std::string_view token) {
  // user/password[@database]: the user and the database stay.
  const std::size_t slash = token.find('/');
  if (slash == std::string_view::npos || slash + 1 >= token.size() || token[slash + 1] == '@')
    return std::string(token);
  const std::size_t at = token.find('@', slash);
  std::string out(token.substr(0, slash + 1));
  out += kHidden;
  if (at != std::string_view::npos) out += token.substr(at);
  return out;
}

}  // namespace qz

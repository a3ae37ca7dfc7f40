// Searching and replacing in unit texts.
#include "dialogs/qzugsfind.h"

#include <cctype>
#include <string>

#include "common/env.h"

namespace dialogs {
namespace {

// In UTF-8 the second and later bytes of a character have the form 10xxxxxx.
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Fills line and column of each match (in text order) in one pass.
void place(std::string_view text, std::vector<TextMatch>& matches) {
  int line = 1, column = 1;
  std::size_t at = 0;
  for (TextMatch& m : matches) {
    for (; at < m.byteFirst && at < text.size(); ++at) {
      const unsigned char c = static_cast<unsigned char>(text[at]);
      if (c == '\n') {
        ++line;
        column = 1;
      } else if (!continuation(c)) {
        ++column;
      }
    }
    m.line = line;
    m.column = column;
  }
}

}  // namespace

std::optional<TextSearch> TextSearch::create(common::Env& env, std::string_view pattern, bool regex, bool matchCase) {
  qz::qzxgsdesc d;
  d.mask = qz::QZXGS_PATTERN | qz::QZXGS_REGEX | qz::QZXGS_MATCHCASE;
  d.pattern = std::string(pattern);
  d.regex = regex;
  d.matchCase = matchCase;
  TextSearch s;
  s.run_ = qz::qzxgscreate(env, d);
  // A nonzero result from the setup counts as failure just like a missing run; callers take the
  // reason from the environment's errors.
  if (!s.run_ || qz::qzxgscxinit(env, *s.run_)) return std::nullopt;
  return s;
}

std::optional<std::vector<TextMatch>> TextSearch::findAll(common::Env& env, std::string_view text) {
  std::vector<TextMatch> out;
  qz::qzxgs& run = *run_;
  qz::qzxgsdesc d;
  d.mask = qz::QZXGS_GETTEXT | qz::QZXGS_MATCH | qz::QZXGS_OBJECT;
  d.object = &out;  // any identity: the run needs one to search
  // This and the match callback refer to the text and the vector of this call. Every findAll
  // therefore sets both again before it executes the run.
  d.getText = [text](common::Env&, qz::qzxgsobject, std::string& into) {
    into.assign(text);
    return common::MsgCode{0};
  };
  // Nothing is replaced: each match is recorded with its bytes.
  d.match = [&out, &run](common::Env&, qz::qzxgsobject, std::string_view, std::size_t, std::size_t, bool&, int&) {
    // Only the byte range is known here; line and column are filled in by place once the run is
    // over.
    out.push_back({run.matchFirstBytes(), run.matchEndBytes()});
    return common::MsgCode{0};
  };
  // A failure discards the matches found so far, so none differs from an empty vector, which means
  // no match.
  if (qz::qzxgsset(env, run, d) || qz::qzxgs1execute(env, run, 0)) return std::nullopt;
  place(text, out);
  return out;
}

std::string resultLine(std::string_view label, const TextMatch& m, std::string_view text) {
  // The text must be the one the match was found in, as the byte places index straight into it.
  // For a match over several lines, only the line where it starts is shown.
  std::size_t start = m.byteFirst;
  while (start > 0 && text[start - 1] != '\n') --start;
  std::size_t end = text.find('\n', m.byteFirst);
  std::string_view line = text.substr(start, (end == std::string_view::npos ? text.size() : end) - start);
  if (line.size() > 79) {
    // The cut must not split a character. If a two-byte character fills bytes 78 and 79, byte 79
    // is a continuation, so the cut moves back to 78 and the character is dropped whole.
    std::size_t cut = 79;
    while (cut > 0 && continuation(static_cast<unsigned char>(line[cut]))) --cut;
    line = line.substr(0, cut);
  }
  return std::string(label) + " (" + std::to_string(m.line) + "/" + std::to_string(m.column) + "): " + std::string(line);
}

std::string replaceMatches(std::string_view text, std::span<const TextMatch> matches, std::string_view replacement) {
  // The matches must be in text order and must not overlap. In "a b a" with "xyz" for a, the a at
  // byte 4 goes first and the one at 0 keeps its place, giving "xyz b xyz".
  std::string out(text);
  // From the last back: each replacement leaves the places before it alone.
  for (auto m = matches.rbegin(); m != matches.rend(); ++m)
    out.replace(m->byteFirst, m->byteEnd - m->byteFirst, replacement);
  return out;
}

// Comments and white space are skipped, so a replacement that touches only those before the name
// leaves the head the same.
std::string unitHead(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size() && words.size() < 4) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isspace(c)) {
      ++i;
    } else if (text.substr(i, 2) == "--") {
      const std::size_t e = text.find('\n', i);
      i = e == std::string_view::npos ? text.size() : e + 1;
    } else if (text.substr(i, 2) == "/*") {
      const std::size_t e = text.find("*/", i + 2);
      // A comment or quoted name that is never closed runs to the end of the text.
      i = e == std::string_view::npos ? text.size() : e + 2;
    } else if (c == '"') {
      const std::size_t e = text.find('"', i + 1);
      const std::size_t end = e == std::string_view::npos ? text.size() : e + 1;
      // Quoted names keep their quotes and case, so "p" and P are different heads.
      words.emplace_back(text.substr(i, end - i));
      i = end;
    } else if (std::isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80) {
      std::size_t e = i;
      while (e < text.size()) {
        const unsigned char d = static_cast<unsigned char>(text[e]);
        // A point continues a word, so S.P counts as one name.
        if (!(std::isalnum(d) || d == '_' || d == '$' || d == '#' || d == '.' || d >= 0x80)) break;
        ++e;
      }
      std::string w(text.substr(i, e - i));
      // Unquoted words compare without regard to case: procedure p and PROCEDURE P give the same
      // head.
      for (char& ch : w) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      words.push_back(std::move(w));
      i = e;
    } else {
      // Any other character ends the head, such as the bracket in PROCEDURE P(X).
      break;
    }
  }
  // Kind words, then the name: PACKAGE BODY P, PROCEDURE P, TYPE BODY T.
  std::string head;
  // PACKAGE BODY P IS collects four words and keeps three, "PACKAGE BODY P"; FUNCTION F RETURN
  // keeps "FUNCTION F".
  std::size_t n = words.size() >= 2 && words[1] == "BODY" ? 3 : 2;
  for (std::size_t k = 0; k < n && k < words.size(); ++k) head += (k ? " " : "") + words[k];
  return head;
}

}  // namespace dialogs

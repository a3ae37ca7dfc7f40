// Regular expressions over UTF-8 text: compiled once, matched exactly or
// without regard to case, matches reported by character positions and byte
// offsets. The syntax is that of Perl-compatible expressions in Unicode mode
// (\w, \d and case cover all of Unicode).
//
// The searcher works on the whole text and a start position: anchors and
// look-behind see the text before the start, so "^" matches only at the
// true start of the text however the search is resumed. A caller that has
// only a character reader turns it into text with common::readAll.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "common/search.h"

namespace common {

class Env;

// A match covers the characters [first, end); end == first for an empty
// match. Byte offsets give the same range in the text's bytes.
struct RegexMatch {
  std::size_t first = 0;
  std::size_t end = 0;
  std::size_t byteFirst = 0;
  std::size_t byteEnd = 0;
  bool empty() const { return end == first; }
  std::size_t length() const { return end - first; }
  // Position of the last matched character; only for a non-empty match.
  std::size_t last() const { return end - 1; }
};

// Where a search starts: a character position and the byte offset of that
// same character (callers that walk the text keep both, so resuming costs
// nothing). Use at() when only the character position is known.
struct TextPos {
  std::size_t chars = 0;
  std::size_t bytes = 0;
  static TextPos at(std::string_view text, std::size_t chars);
};

enum class RegexStatus { found, notFound, failed };

struct RegexResult {
  RegexStatus status = RegexStatus::notFound;
  RegexMatch match;
};

class Regex {
 public:
  // Compiles the pattern. On failure pushes cmnre 1 with the engine's reason
  // and the character offset, and gives nothing.
  static std::optional<Regex> compile(Env& env, std::string_view pattern, CaseMode mode);

  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  ~Regex();

  // First match that starts at or after `from`. With notEmptyAtStart an
  // empty match at `from` itself is refused (the search moves on), which is
  // how a caller resumes after an empty match without finding it again.
  // A search that cannot finish pushes cmnre 2 and gives failed.
  RegexResult find(Env& env, std::string_view text, TextPos from = {},
                   bool notEmptyAtStart = false);

  // Every non-overlapping match from the start of the text, in order; an
  // empty match is followed by a search that refuses an empty match at the
  // same place, so the walk always ends. The callback answers true to stop.
  // Gives the number of matches reported, or nothing when a search failed.
  std::optional<std::size_t> findAll(Env& env, std::string_view text,
                                     const std::function<bool(const RegexMatch&)>& onMatch);

  CaseMode mode() const;

 private:
  struct Impl;
  explicit Regex(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace common

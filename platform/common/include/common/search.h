// Literal search over the bytes of a UTF-8 text, exact or without regard to
// case, and the reader type through which searchers may be fed.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

class Env;

enum class CaseMode { exact, blind };

// Hands out the characters of a text one at a time; 0 marks the end.
using CharReader = std::function<char32_t()>;

// Reads every character the reader gives, up to its 0, into UTF-8 text.
// Searchers here work on whole texts: a caller that only has a reader turns
// it into text once and searches that; positions then count from the first
// character read.
std::string readAll(const CharReader& reader);

// A literal match: byte offset of its first byte and its length in bytes.
// Without regard to case the matched bytes may be longer or shorter than the
// pattern (Kelvin sign against k).
struct ByteMatch {
  std::size_t offset = 0;
  std::size_t length = 0;
};

// Literal searcher over bytes. Exact mode compares bytes; case-blind mode
// compares character by character through the national-language case
// folding, so non-ASCII letters match their other case. Malformed bytes are
// compared as bytes in both modes. Matches start on character boundaries.
class LiteralSearcher {
 public:
  // An empty pattern gives no searcher and pushes cmnre 4.
  static std::optional<LiteralSearcher> create(Env& env, std::string_view pattern, CaseMode mode);

  // First match that starts at or after byte position `from`.
  std::optional<ByteMatch> find(std::string_view text, std::size_t from = 0) const;

  CaseMode mode() const { return mode_; }
  const std::string& pattern() const { return pattern_; }

 private:
  struct Unit {       // one pattern character for case-blind comparison
    char32_t folded;  // folded code point; for a malformed byte, the byte
    bool valid;
  };
  LiteralSearcher(std::string_view pattern, CaseMode mode);
  std::optional<std::size_t> matchBlindAt(std::string_view text, std::size_t at) const;

  std::string pattern_;
  CaseMode mode_;
  std::vector<Unit> folded_;
};

}  // namespace common

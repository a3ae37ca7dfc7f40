// Searching program unit texts: every match of a literal text or a regular
// expression with its line and column (from 1, in characters), the result
// line the search dialog lists, replacements made from the last match back
// (so every place is where a fresh search put it, line breaks or not), and
// the head a unit's text declares (its kind and name).
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/qzxgs.h"

namespace dialogs {

struct TextMatch {
  std::size_t byteFirst = 0, byteEnd = 0;
  int line = 1, column = 1;
};

// The session's search run (qzxgs) prepared once for a pattern and used
// for every unit: the dialog searches as the editors do.
class TextSearch {
 public:
  // Nothing for an empty pattern or one that does not compile (error pushed).
  static std::optional<TextSearch> create(common::Env& env, std::string_view pattern, bool regex, bool matchCase);
  // Every match in order, none overlapping; nothing when a search failed
  // (error pushed).
  std::optional<std::vector<TextMatch>> findAll(common::Env& env, std::string_view text);

 private:
  std::unique_ptr<qz::qzxgs> run_;
};

// "%s (%d/%d): %s": the label, the match's line and column, and its line's
// text (at most 79 bytes, cut at a character's start).
std::string resultLine(std::string_view label, const TextMatch& m, std::string_view text);
// The text with the given matches (in text order) replaced.
std::string replaceMatches(std::string_view text, std::span<const TextMatch> matches, std::string_view replacement);
// The words that declare the unit: its kind and its name, upper-cased
// ("PACKAGE BODY P"); comments and layout are skipped.
std::string unitHead(std::string_view text);

}  // namespace dialogs

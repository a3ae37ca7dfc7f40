// Find and replace in an editor control: a literal text or a regular
// expression, with or without regard to case. Every position counts
// characters (code points), never bytes, so multibyte text is matched and
// replaced exactly where the match is. Replace All builds the new text in
// one pass and puts it in as one change: one undo takes it all back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/editor.h"
#include "toolkit/session.h"

namespace common { class Env; }

namespace ui {

class UiContext;

struct SearchOptions {
  std::string pattern;
  bool regex = false;
  bool matchCase = false;
};

// The line starts of a text, in characters: character offsets to editor
// positions and back.
class TextLines {
 public:
  explicit TextLines(std::string_view text);
  toolkit::editor::Position position(std::size_t offset) const;
  std::size_t offset(toolkit::editor::Position p) const;

 private:
  std::vector<std::size_t> starts_{0};
};

// The text with every match replaced by the replacement (taken literally);
// count gets the number of matches. Nothing on a bad pattern or a failed
// search (the error pushed: an empty pattern is an error too).
std::optional<std::string> replaceAllIn(common::Env& env, std::string_view text, const SearchOptions& o,
                                        std::string_view replacement, std::size_t& count);

// What Replace All changes: characters first to end of the old text become
// text. The matches are those of the old text from character `from` on:
// replacements are never searched again.
struct RangeReplacement {
  std::size_t first = 0, end = 0;
  std::string text;
  std::size_t count = 0;
};
std::optional<RangeReplacement> replaceFrom(common::Env& env, std::string_view text, const SearchOptions& o,
                                            std::string_view replacement, std::size_t from);

// The first match starting at or after character `from`: its first and end
// characters. failed means the pattern was bad (the error pushed).
struct FoundMatch {
  enum Status { found, none, failed } status = none;
  std::size_t first = 0, end = 0;
};
FoundMatch findIn(common::Env& env, std::string_view text, const SearchOptions& o, std::size_t from);
// The same for a search that goes on after a selection ending at `from`:
// an empty match right there is passed over, or it would be found forever.
FoundMatch findAfter(common::Env& env, std::string_view text, const SearchOptions& o, std::size_t from,
                     bool afterSelection);
// Selects characters first to end of an editor holding the text; false
// with the toolkit's failure pushed.
bool selectRange(UiContext& ui, toolkit::Control editor, const TextLines& lines, std::size_t first, std::size_t end);

// In an editor control: selects the next match after the caret (or the
// selection's end); false when there is none.
bool findNext(UiContext& ui, toolkit::Control editor, const SearchOptions& o);
// Replaces the selection when it is a match, then selects the next match.
bool replaceNext(UiContext& ui, toolkit::Control editor, const SearchOptions& o, std::string_view replacement);
// Replaces every match from character `from` on as one change (one undo
// step); the number replaced, 0 in a read-only editor (nothing on failure).
std::optional<std::size_t> replaceAll(UiContext& ui, toolkit::Control editor, const SearchOptions& o,
                                      std::string_view replacement, std::size_t from = 0);

}  // namespace ui

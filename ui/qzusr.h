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

#include "toolkit/session.h"

namespace common { class Env; }

namespace ui {

class UiContext;

struct SearchOptions {
  std::string pattern;
  bool regex = false;
  bool matchCase = false;
};

// The text with every match replaced by the replacement (taken literally);
// count gets the number of matches. Nothing on a bad pattern or a failed
// search (the error pushed: an empty pattern is an error too).
std::optional<std::string> replaceAllIn(common::Env& env, std::string_view text, const SearchOptions& o,
                                        std::string_view replacement, std::size_t& count);
// The first match starting at or after character `from`: its first and end
// characters. Nothing when there is none or the search failed (then an error
// is pushed).
std::optional<std::pair<std::size_t, std::size_t>> findIn(common::Env& env, std::string_view text,
                                                         const SearchOptions& o, std::size_t from);

// In an editor control: selects the next match after the caret (or the
// selection's end); false when there is none.
bool findNext(UiContext& ui, toolkit::Control editor, const SearchOptions& o);
// Replaces the selection when it is a match, then selects the next match.
bool replaceNext(UiContext& ui, toolkit::Control editor, const SearchOptions& o, std::string_view replacement);
// Replaces every match; the number replaced (nothing on failure).
std::optional<std::size_t> replaceAll(UiContext& ui, toolkit::Control editor, const SearchOptions& o,
                                      std::string_view replacement);

}  // namespace ui

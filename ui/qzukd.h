// The command formatter and the bridge from the UI to the interpreter: the
// UI changes the session only by dot commands, whose words come from the
// resource file the interpreter's parser reads, so what the UI types is what
// a user could type.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"

namespace qz { class qzppu; }

namespace ui {

class UiContext;

inline constexpr common::MsgCode kUkdTooLong = common::msgcode("qzukd", 1);
inline constexpr common::MsgCode kUkdLineEnd = common::msgcode("qzukd", 2);

// One keyword of a command line and its arguments (none: the keyword alone).
struct CommandOption {
  common::MsgCode keyword = 0;  // a code of module qzikw
  std::vector<std::string> args;
  bool bare = false;  // the arguments are written as given (already quoted)
  // Halvec source that the keyword's parser takes to the end of the input:
  // written as given, line breaks kept. Only the last option may be one.
  bool body = false;
};

// A name known exactly (from the session's records or the database) as
// the command line needs it: bare when it is a plain word (upper-case
// letters, digits, _ $ #), else in double quotes with embedded quotes
// doubled, so it reads back unchanged.
std::string quoteArgument(std::string_view arg);

// A name typed into a dialog, for its command line, taken as the prompt
// takes it: a plain word (a letter, then letters, digits, _ $ #, in any
// case) goes bare, so the interpreter folds it to upper case exactly as
// when typed; a name typed in double quotes goes as typed; anything else
// (a blank, a dot, a slash) goes quoted, kept exactly. Blanks around the
// text are dropped first, in both.
std::string typedArgument(std::string_view typed);
// The name the same text stands for: the words inside its quotes (a
// doubled quote taken as one), a plain word upper-cased, else the text.
std::string typedName(std::string_view typed);

// "." verb, then per option a blank, its keyword and its arguments (a blank
// before the first, ", " between), then a line end. An argument holding a
// line end is refused (qzukd 2): it would end the command early. A line
// longer than room bytes is qzukd 1. A missing word is the lookup's error.
common::MsgCode formatCommand(UiContext& ui, common::MsgCode verb, std::span<const CommandOption> options,
                              std::string& out, std::size_t room = 256);

// The keywords naming a unit's kind in a command line (from its kind bits:
// packages, procedures, functions, else PROGRAM) and its part (SPEC for the
// specification bits, BODY for the body bits, else none: 0).
void unitKeywords(std::uint32_t kind, common::MsgCode& unit, common::MsgCode& part);
// The options that name a program unit: kind keyword with its name, part.
std::vector<CommandOption> unitOptions(UiContext& ui, qz::qzppu& unit);

// Runs one command line for the UI: at the active interpreter window's
// prompt (echoed, logged and run as if typed), else quietly. The
// interpreter's answer: 0 done, 1 failed (errors pending), 2 incomplete,
// 3 quit (every window then goes and the main loop ends).
int interpretCommand(UiContext& ui, std::string_view line);
// Formats and runs; the format's error or the run's answer.
int runCommand(UiContext& ui, common::MsgCode verb, std::span<const CommandOption> options = {});

}  // namespace ui

// Coded errors turned into texts: finding an error's text in the session's
// resource file, formatting an entry of the error stack, printing the
// innermost frame, and pushing with a generic fallback.
//
// An error is shown by its own text ("<module>e<number>") with its arguments
// after a prefix naming module and number (string qzper 1, formatted with the
// first two letters of the upper-case module name, its other three letters
// and the number). When that text is missing or unusable the entry is shown
// through error qzper 1, which carries a rendering of the entry; when that
// fails too, as "Message file unavailable (Error: %s)".
//
// Messages of module qzper: error 1 stands in for an error whose own text
// cannot be used (one argument: the entry's rendering); error 2 is pushed in
// place of an error without text (one argument: that error's prefix);
// string 1 is the prefix format (two texts and an integer).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/errors.h"
#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

inline constexpr common::MsgCode kQzperSubstitute = common::msgcode("qzper", 1);
inline constexpr common::MsgCode kQzperNoText = common::msgcode("qzper", 2);

// The error text of a code, at most `room` bytes; empty when there is none.
// Lookup errors are discarded (failures to read the file are written to the
// environment's diagnostic output first). tooLong is set when the text was
// longer than the room and has been cut.
void qzperfind(common::Env& env, qzpcx& cx, common::MsgCode code, std::string& text,
               std::size_t room, bool& tooLong);

// The prefix of a code within `room` bytes; empty when the prefix format
// cannot be read (its lookup error stays on the current frame).
void qzperprefix(common::Env& env, qzpcx& cx, common::MsgCode code, std::string& out,
                 std::size_t room);

// One entry as display text of at most `room` bytes. tooLong is set only
// when even the last fallback does not fit.
void qzperformat(common::Env& env, qzpcx& cx, const common::ErrorEntry& entry, std::string& out,
                 std::size_t room, bool& tooLong);

// The whole line of an error of the resource reader itself (module qzprf),
// from texts built in, since a file that fails cannot be asked for them;
// empty for any other code.
std::string qzperowntext(const common::ErrorEntry& entry);

// Prints every entry of the innermost frame, newest first, one line each,
// through the session's interpreter; with `clear` the frame is emptied after.
void qzperperrors(common::Env& env, qzpcx& cx, bool clear);

// Pushes the code with its arguments, or error qzper 2 with the code's prefix
// when the resource file holds no text for it. Without a resource file the
// code is pushed unchanged.
void qzperpushgeneric(common::Env& env, qzpcx& cx, common::MsgCode code,
                      std::span<const std::string_view> args);
void qzper0pushgeneric(common::Env& env, qzpcx& cx, common::MsgCode code);
void qzper1pushgeneric(common::Env& env, qzpcx& cx, common::MsgCode code, std::string_view a1);
void qzper2pushgeneric(common::Env& env, qzpcx& cx, common::MsgCode code, std::string_view a1,
                       std::string_view a2);
void qzper3pushgeneric(common::Env& env, qzpcx& cx, common::MsgCode code, std::string_view a1,
                       std::string_view a2, std::string_view a3);
void qzper4pushgeneric(common::Env& env, qzpcx& cx, common::MsgCode code, std::string_view a1,
                       std::string_view a2, std::string_view a3, std::string_view a4);

// The current message of the kernel's error stack (at most 1023 bytes), which
// is cleared; nothing when the kernel has no error or no text.
std::optional<std::string> qzpertxterr(common::Env& env, qzpcx& cx);

}  // namespace qz

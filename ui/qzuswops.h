// Saving, compiling and dropping stored units through the session's
// interpreter: the save sends "CREATE OR REPLACE" and the editor text as one
// statement (not echoed), compile and drop go through the echoing bridge.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/msgcode.h"
#include "ui/qzuswstmt.h"

namespace ui {

class UiContext;

inline constexpr common::MsgCode kUswIncomplete = common::msgcode("qzusw", 2);
inline constexpr common::MsgCode kUswNotStored = common::msgcode("qzusw", 3);
inline constexpr common::MsgCode kUswNoName = common::msgcode("qzusw", 4);
inline constexpr common::MsgCode kUswAskDrop = common::msgcode("qzusw", 1);

// Where a stored unit is saved: the schema shown in the editor and whether
// it is the connected user's.
struct StoredPlace {
  std::string owner;
  bool ownerIsUser = true;
};

// Runs a statement of several lines through the session's interpreter (not
// echoed): the interpreter's last answer (0 done, 1 failed, 2 incomplete).
int runStatement(UiContext& ui, std::string_view text);

// Saves a unit's text (not Java). A text that names no owner is saved into
// place.owner (quoted as needed) unless that is the connected user. A text
// that names no unit is refused (qzusw 4) and nothing is sent. sent gets the
// whole statement. 0, or the pending error.
common::MsgCode saveStoredText(UiContext& ui, std::string_view text, const StoredPlace& place, std::string& sent);
// Saves a Java unit's text under its SQL name (a Java text names no unit):
// the Java head, then the text (its closing brace ends the statement). 0,
// or the pending error.
common::MsgCode saveJavaText(UiContext& ui, std::string_view text, std::uint32_t kind, std::string_view sqlName,
                             std::string& sent);
// ALTER ... COMPILE through the bridge; a Java unit's with the resolver
// given, when there is one.
common::MsgCode compileStored(UiContext& ui, std::uint32_t kind, std::string_view owner, std::string_view name,
                              bool ownerIsUser, std::span<const ResolverEntry> resolver = {});
// Asks, then DROP ... through the bridge; 0 when the answer was no.
common::MsgCode dropStored(UiContext& ui, std::uint32_t kind, std::string_view owner, std::string_view name,
                           bool ownerIsUser);

}  // namespace ui

// DEBUG: lets running Halvec code stop itself for debugging, hand commands
// to the interpreter, read and assign the variables visible at the current
// debug location, and ask the host to attach a debugger. Every failure
// raises TOOL_ERR.TOOL_ERROR with the reason on the error stack.
#pragma once

#include <string>
#include <string_view>

#include "common/msgcode.h"
#include "engine/native.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

// Rows 0 SUSPEND, 1 INTERPRET, 2 .. 5 GETC GETN GETD GETI, 6 .. 9 SETC SETN
// SETD SETI, 10 ATTACH.
engine::native::NativeTable qzddbicds(qzpcx& cx);

// The kinds of variable the GET and SET rows read and assign (the variable
// walker's numbering).
enum : int { kQzddbInteger = 0, kQzddbDate = 2, kQzddbNumber = 3, kQzddbText = 4 };

struct qzddbvar {
  int kind = -1;
  bool null = true;
  std::string text;  // the value as display text (not null only)
};

// Finds a variable by name (REC.FIELD for a record field) at the current
// debug location: 0, or qzddb 1 pushed.
common::MsgCode qzddbfindvar(common::Env& env, qzpcx& cx, std::string_view name, qzddbvar& out);
// Assigns a value given as text to the variable of that name at the current
// debug location: 0, or qzddb 3 .. 6 pushed.
common::MsgCode qzddbassign(common::Env& env, qzpcx& cx, std::string_view name, std::string_view value);
// The assignment statement: name := 'value'; with every quote doubled.
std::string qzddbstatement(std::string_view name, std::string_view value);

inline constexpr common::MsgCode kQzddbNoVariable = common::msgcode("qzddb", 1);
inline constexpr common::MsgCode kQzddbWrongKind = common::msgcode("qzddb", 2);
inline constexpr common::MsgCode kQzddbNotAssigned = common::msgcode("qzddb", 3);
inline constexpr common::MsgCode kQzddbBadStatement = common::msgcode("qzddb", 4);
inline constexpr common::MsgCode kQzddbBadValue = common::msgcode("qzddb", 5);
inline constexpr common::MsgCode kQzddbNotHere = common::msgcode("qzddb", 6);
inline constexpr common::MsgCode kQzddbReadOnly = common::msgcode("qzddb", 7);

}  // namespace qz

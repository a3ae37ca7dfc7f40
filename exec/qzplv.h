// Variable values of a suspended run: the variables of a stack frame (its
// parameters, then its locals) or of a package, walked depth-first over the
// engine's variable trees, each reported to a callback as a variable record
// with a printable text. Also: parsing a typed variable name, building a
// component's full name, the frame of the debug scope, printing one variable
// in the interpreter's indented layout, and the subprogram that encloses a
// source line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "engine/debug.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzpxc;
class qzppu;

// Kinds of a variable record.
enum : int {
  kQzplvInteger = 0, kQzplvBoolean = 1, kQzplvDate = 2, kQzplvNumber = 3, kQzplvText = 4,
  kQzplvRecord = 5, kQzplvCursor = 6, kQzplvCollection = 7, kQzplvOther = 11,
};

struct qzplvvar {
  std::string_view name;          // "ReturnValue", a field name, or "(key)" for an element
  const engine::vm::VarNode* node = nullptr;
  int kind = kQzplvOther;
  bool fromParameters = false;    // from the frame's parameter list (components inherit it)
  int mode = 0;                   // 1 in, 2 out, 3 in out for parameters; 3 others; 0 elements
  int childCount = 0;             // fields of a record, elements of a collection (all, read or not)
  int index = 0;                  // position in its list, from 0
  const qzplvvar* parent = nullptr;
  bool stop = false;              // a callback sets it to end the whole walk
  std::optional<std::string_view> valueText;
  int elementClass = kQzplvOther; // collections: the kind of the element type
  bool noValue = false;           // a type whose values are not shown
};

// The callback's result is not looked at; the walk ends on `stop`.
using qzplvcallback = std::function<common::MsgCode(common::Env&, qzpcx&, qzplvvar&)>;

// A typed name split into upper-cased parts: "." ends a part and is
// dropped; "(" ends a non-empty part and starts one that keeps its
// parentheses, so t(3).f gives T, (3), F. Quoted parts keep their case.
std::vector<std::string> qzplvparsename(std::string_view text);
// The record's path from its top-level variable: R.F, T(3), T(3).F.
std::string qzplvbuildname(const qzplvvar& v);
// Its depth: 1 at top level, plus one per enclosing record or collection.
int qzplvdepth(const qzplvvar& v);
// Whether the record is the variable the parsed name designates: every
// part matches, from the record outwards to its top-level variable.
bool qzplvmatches(const qzplvvar& v, const std::vector<std::string>& parts);

// The run and frame the debug scope selects; qzpms errors without a stack.
common::MsgCode qzplvcurlocation(common::Env& env, qzpcx& cx, qzpxc*& xc, engine::vm::FrameInfo& frame);
// Walks the frame's variables: parameters (and a function's "ReturnValue"),
// then locals, each record or collection followed by its components. With a
// window, collections show their first `window` elements only.
common::MsgCode qzplvtraverse(common::Env& env, qzpcx& cx, qzpxc& xc, const engine::vm::FrameInfo& frame,
                              const qzplvcallback& callback, std::size_t window = engine::vm::kAllElements);
// Walks one list of variables (a package's); nothing is a parameter.
common::MsgCode qzplvtraversevalues(common::Env& env, qzpcx& cx, const std::vector<engine::vm::VarNode>& list,
                                    const qzplvcallback& callback);
// Prints one record through the session's interpreter, indented by level
// and by its depth below `anchor` (its top-level variable when null).
common::MsgCode qzplvprint(common::Env& env, qzpcx& cx, const qzplvvar& v, int level, const qzplvvar* anchor);
// The subprogram of the unit whose body encloses the line: its name and
// kind (0x20 function body, 0x80 procedure body); name empty when none does.
common::MsgCode qzplvenclosing(common::Env& env, qzpcx& cx, qzppu& unit, std::int32_t line, std::string& name,
                               std::uint32_t& kind);

inline constexpr common::MsgCode kQzplvNoFrame = common::msgcode("qzplv", 6);

}  // namespace qz

// Conversion items: the places in a version-1 unit's source that need a
// change (or deserve a warning) to be valid version-2 source, kept in the
// unit's conversion state together with its version-1 mark. The state hangs
// on the unit's property list and is released with the unit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzppu;

// Item kinds, one bit each. Kind 1 is never recorded and walks pass it by.
enum : std::uint32_t {
  kQzpcvNone = 0x1,
  kQzpcvChar = 0x2,         // type name -> VARCHAR2
  kQzpcvCharOne = 0x4,      // type name -> VARCHAR2(1)
  kQzpcvNoLength = 0x8,     // type name -> VARCHAR2(1)
  kQzpcvNoValue = 0x10,     // " NULL" after the word
  kQzpcvOutDefault = 0x20,  // default expression removed
  kQzpcvLength = 0x40,      // LENGTH(x) -> NVL(LENGTH(x), 0)
  kQzpcvObsolete = 0x80,    // TO_HVS_INTEGER -> TO_NUMBER
  kQzpcvNewWord = 0x200,    // identifier now reserved (report only)
  kQzpcvNoReturn = 0x400,   // "RETURN NULL; " inserted
  kQzpcvToChar = 0x800,     // word -> TO_CHAR(NULL)
  kQzpcvToNumber = 0x1000,  // word -> TO_NUMBER(NULL)
  kQzpcvToDate = 0x2000,    // word -> TO_DATE(NULL)
  kQzpcvNot = 0x4000,       // "NOT " inserted
  kQzpcvConstraint = 0x8000,  // length constraint removed
  kQzpcvRowType = 0x10000,  // "%ROWTYPE" inserted after a table name
  kQzpcvType = 0x20000,     // "%TYPE" inserted after a column name
  kQzpcvSkipped = 0x40000,  // stretch the compiler skipped (report only)
  kQzpcvFatal = 0x80000,    // analysis ended (report only)
  kQzpcvStandard = 0x100000,  // standard-package reference (report only)
  kQzpcvNameChanges = 0x0FE00000,  // seven kinds: name replaced by the host's
};
// Every kind but 1: the mask of a report-only run and of "convert all".
inline constexpr std::uint32_t kQzpcvAllKinds = 0x0FFFFFFE;
// Kinds that only report: never applied.
inline constexpr std::uint32_t kQzpcvReportOnly =
    kQzpcvNone | kQzpcvNewWord | kQzpcvStandard | kQzpcvSkipped | kQzpcvFatal;

// Flags: applied once its edit is stored; gone when an earlier edit removed
// the text the item pointed at (it is never applied then).
inline constexpr std::uint32_t kQzpcvApplied = 0x1;
inline constexpr std::uint32_t kQzpcvGone = 0x2;

// One conversion item. Positions are 1-based, columns in characters, over
// the unit's own text; line 0 (with column 0) lies outside it.
struct qzpcv {
  std::uint32_t kind = 0;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::optional<std::string> text;  // what the compiler named, if anything
  std::uint16_t startLine = 0;      // kind 0x40000: start of the skipped stretch
  std::uint16_t startColumn = 0;
  std::uint32_t flags = 0;
  // Name-change kinds: the new name the host supplied (an own copy).
  std::optional<std::string> replacement;
  bool applied() const { return (flags & kQzpcvApplied) != 0; }
};
using qzpcvlist = std::vector<std::unique_ptr<qzpcv>>;

// Presence mask of the item descriptor.
enum : std::uint32_t {
  kQzpcvdKind = 0x1, kQzpcvdLine = 0x2, kQzpcvdColumn = 0x4, kQzpcvdText = 0x8,
  kQzpcvdTextLength = 0x10, kQzpcvdApplied = 0x20, kQzpcvdStartLine = 0x40,
  kQzpcvdStartColumn = 0x80, kQzpcvdReplacement = 0x100,
};
struct qzpcvdesc {
  std::uint32_t mask = 0;
  std::uint32_t kind = 0;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::optional<std::string> text;  // create: copied; get: a copy
  std::size_t textLength = 0;       // get: the text's length
  std::uint32_t applied = 0;        // get only
  std::uint16_t startLine = 0;
  std::uint16_t startColumn = 0;
  std::optional<std::string> replacement;
};

// The conversion state of a version-1 unit.
struct qzpcvstate {
  std::uint32_t mark = 0;            // 1, 2 or 3
  std::uint16_t resumeLine = 0;      // last resume point after a skipped stretch
  std::uint16_t resumeColumn = 0;
  std::unique_ptr<qzpcvlist> items;  // none before the first conversion compile
  bool skipped = false;              // a skip was reported since the last resume
  // While a batch conversion of the unit runs: its text, one string per
  // line, edited there and stored when the run ends.
  std::vector<std::string>* working = nullptr;
};

// Property-list keys: the unit's state, and the unit under conversion
// compile on the session's list.
inline constexpr std::uint32_t kQzpcvStateKey = common::msgcode("qzpcv", 1);
inline constexpr std::uint32_t kQzpcvUnitKey = common::msgcode("qzpcv", 2);

std::unique_ptr<qzpcv> qzpcvcreate(common::Env& env, const qzpcvdesc& desc);
common::MsgCode qzpcvget(common::Env& env, const qzpcv& item, qzpcvdesc& desc);
// Puts a new item into the unit's list at its place (by line, then column,
// after items of equal position). A unit without a list drops it.
common::MsgCode qzpcvinsert(common::Env& env, qzppu& unit, const qzpcvdesc& desc);
// The unit's item list, or nullptr (no mark, or not compiled for conversion).
qzpcvlist* qzpcvgcvlist(common::Env& env, qzppu& unit);
// The unit's conversion state, or nullptr. The stored-form reader's note of
// an older language version becomes the state (mark 1 or 2) on first look.
qzpcvstate* qzpcvgstate(common::Env& env, qzppu& unit);
// The unit's mark value, 0 when it has none.
std::uint32_t qzpcvmarkvalue(common::Env& env, qzppu& unit);
// Marks the unit as version-1 source unless it carries a mark already.
common::MsgCode qzpcvmarkv1v2(common::Env& env, qzppu& unit, std::uint32_t mark);
// Calls the procedure for each item in list order but kind 1; a non-zero
// answer ends the walk with that answer.
using qzpcvproc = std::function<common::MsgCode(common::Env&, qzppu&, qzpcv&)>;
common::MsgCode qzpcviterate(common::Env& env, qzppu& unit, const qzpcvproc& proc);

}  // namespace qz

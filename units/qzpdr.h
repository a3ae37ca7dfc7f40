// Dependency descriptors: one object a compiled program unit depends on,
// named as the library cache names it (name, owner, database link), and
// described for the user interface by a kind code, its name, the second
// part of its name (its owner) and the display word of its type.
//
// The object is looked up again at each description: an object that is no
// longer there, or no longer compiled, is an error rather than a stale text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"

namespace common { class Env; }
namespace engine::view { struct UnitView; }

namespace qz {

class qzpcx;
class qzppu;

// Type bytes of the objects a unit can depend on.
enum : std::uint8_t {
  kQzpdrCursor = 0, kQzpdrIndex = 1, kQzpdrTable = 2, kQzpdrCluster = 3, kQzpdrView = 4,
  kQzpdrSynonym = 5, kQzpdrSequence = 6, kQzpdrProcedure = 7, kQzpdrFunction = 8,
  kQzpdrPackage = 9, kQzpdrMissing = 10, kQzpdrPackageBody = 11, kQzpdrTrigger = 12,
  kQzpdrType = 13, kQzpdrTypeBody = 14,
};

struct qzpdr {
  std::string name;
  std::string owner;
  std::string link;
};

enum : std::uint32_t {
  kQzpdrKind = 0x1,
  kQzpdrName = 0x2,
  kQzpdrNameLength = 0x4,
  kQzpdrWord = 0x8,
  kQzpdrWordLength = 0x10,
  kQzpdrSecond = 0x20,
  kQzpdrSecondLength = 0x40,
};
struct qzpdrattrs {
  std::uint32_t mask = 0;
  std::uint32_t kind = 0;
  std::string name;          // at most nameLength bytes (the room) when given with 0x4
  std::size_t nameLength = 0;
  std::string word;
  std::size_t wordLength = 0;
  std::string second;
  std::size_t secondLength = 0;
};

// The kind code and the display-word number (qzpdr n, class s) of a type
// byte; a byte outside the table gives kind 0 and word 4.
std::uint32_t qzpdrkind(std::uint8_t type);
unsigned qzpdrwordnumber(std::uint8_t type);
// The type byte of a unit kind (kQzpdrMissing for kinds no object has).
std::uint8_t qzpdrtype(std::uint32_t unitKind);

// Describes the object: 0 or the error (qzpdr 1 not there, 2 not compiled).
// A null descriptor gives 0 and fills nothing. With the length bit the
// name and second part are cut to the room given in their length slots.
common::MsgCode qzpdrget(common::Env& env, qzpcx& cx, const qzpdr* descriptor, qzpdrattrs& attrs);
// The descriptors of the objects the unit was compiled against, made anew.
std::vector<qzpdr> qzpdrlist(common::Env& env, qzpcx& cx, const qzppu& unit);

// Describes the unit of that name for the host: its declarations (a
// package's visible part, a subprogram's heading with its parameters) as
// the engine reads them from the compiled form. The name is taken in upper
// case (an engine name by its unit part) and resolved in the current
// namespace as the compiler would, a specification first; a unit not yet
// compiled is compiled first. 0, or qzpdr 1 (no such unit), 2 (it does not
// compile), 3 (the name is longer than a name can be), or the error of the
// kernel-call bracket.
common::MsgCode qzpdpu(common::Env& env, qzpcx& cx, std::string_view name,
                       engine::view::UnitView& out);

inline constexpr common::MsgCode kQzpdrNotThere = common::msgcode("qzpdr", 1);
inline constexpr common::MsgCode kQzpdrNoBody = common::msgcode("qzpdr", 2);
inline constexpr common::MsgCode kQzpdrNameTooLong = common::msgcode("qzpdr", 3);
// Longest name the describe call takes.
inline constexpr std::size_t kQzpdpuNameMax = 123;

}  // namespace qz

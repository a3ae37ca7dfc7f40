// Debugger locations: a place in the program in the front end's terms, a
// program unit by name and kind and where it lives (a stored unit of a
// database owner, a unit of a library file, or a unit of a namespace of the
// session), plus a line. Locations come from the front end, from loaded
// units and from stack frames; they are compared to find breakpoints and
// turned back into the units they stand for.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "engine/debug.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzppu;
class qzbmg;

// Location kinds: 0 a stored unit, 4 a unit of a library, 2 a unit of a
// session namespace (the library name is the namespace's name, empty for
// the root).
enum : std::uint32_t { kQzbloStored = 0, kQzbloNamespace = 2, kQzbloLibrary = 4 };

struct qzblo {
  std::uint32_t kind = 0;
  std::optional<std::string> fileName;
  std::optional<std::string> fileBase;  // the name part of fileName
  std::optional<std::string> owner;
  std::optional<std::string> library;
  std::uint32_t unitType = 0;  // the unit's kind bit (0x8 a package body)
  std::optional<std::string> unitName;
  std::optional<std::string> secondary;  // PKG.SUB for a frame in a package body
  std::int32_t line = 0;
  std::int32_t exception = 0;

  bool hasOwner() const { return owner && !owner->empty(); }
};

// A location as the front end describes it: the owner for kind 0, else the
// file name and the library name.
std::unique_ptr<qzblo> qzblofromargs(std::optional<std::string_view> unitName, std::int32_t unitType,
                                     std::optional<std::string_view> fileName,
                                     std::optional<std::string_view> owner,
                                     std::optional<std::string_view> library, std::int32_t kind,
                                     std::int32_t line);
// The location of a unit (line 0); null when it cannot be placed.
std::unique_ptr<qzblo> qzblofromunit(common::Env& env, qzpcx& cx, qzppu& unit);
// The location of a frame: its unit, its line and, in a package body, the
// secondary name PKG.SUB; null for a frame without a unit.
std::unique_ptr<qzblo> qzblofromframe(common::Env& env, qzpcx& cx, const engine::vm::FrameInfo& frame);

// Equal: unit type, kind, unit name, library and owner byte for byte, file
// base names ignoring case, lines unless ignored. Full file name, secondary
// name and exception number do not take part. Two nulls are equal.
bool qzbloequal(const qzblo* a, const qzblo* b, bool ignoreLine);

// The loaded units the location stands for: kind 4 the units of that
// library in every namespace of the session, kind 2 the unit in the named
// namespace, a stored location the session's copies of that owner's unit.
// The stand-in of a stored unit, made from the database's source and
// compiled when the session holds none; null when the database keeps no
// such unit, and while a program runs or stands stopped (a new unit of
// that name would replace the call stub it uses).
qzppu* qzblostandin(common::Env& env, qzpcx& cx, const std::string& owner, const std::string& name,
                    std::uint32_t kind);
// Whether a stored location names a trigger of the database that no stored
// unit of its type shares the name of: a trigger's body takes no breakpoint
// at a line.
bool qzblotrigger(common::Env& env, qzpcx& cx, const qzblo& loc);
std::vector<qzppu*> qzblogetpus(common::Env& env, qzpcx& cx, const qzblo& loc);

common::MsgCode qzbloadd2message(common::Env& env, const qzblo& loc, qzbmg& msg);

}  // namespace qz

// Units kept without their source: the compiled image a library stores for
// them, reading it back into a unit, and installing its code into an engine
// session so that it runs and other units call it.
//
// The stored image holds two parts. Part B is what running and calling the
// unit need: its specification as the compiler reads it (so that callers
// compile against it), the units its code calls or uses, and the engine's
// code of the unit. Part A is what the debugger adds: the names, types and
// lines of the unit's variables; it travels inside the engine's code and is
// left out of it when the image is stripped.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/msgcode.h"

namespace common { class Env; }
namespace engine::vm { class Session; }

namespace qz {

class qzpcx;
class qzppu;

// The parsed container of a stored image.
struct qzpxcimage {
  bool debugTables = false;  // part A kept
  std::string interface;     // the specification callers compile against
  struct Dependency {
    std::uint32_t kind = 0;
    std::string name;
    // The signature of its specification the code was made against (0:
    // unknown, as in images of version 1).
    std::uint64_t signature = 0;
  };
  std::vector<Dependency> uses;
  std::vector<std::uint8_t> code;  // the engine's image
};

std::vector<std::uint8_t> qzpxcimagewrite(const qzpxcimage& image);
// False, with `why` set, for bytes that are not such a container.
bool qzpxcimageread(std::span<const std::uint8_t> bytes, qzpxcimage& out, std::string& why);

// The image of a compiled unit (or of one read back without source, its
// own, stripped of part A when asked). qzpxc 32 when the code cannot be
// put into an image.
std::optional<std::vector<std::uint8_t>> qzpxcimagemake(common::Env& env, qzppu& unit, bool partA);
// Makes a unit read back without source a compiled unit: the image is
// checked whole and its specification compiled. False (qzpxc 34 pushed)
// for a damaged image; false without error for a unit that has a source.
bool qzpxcimageadopt(common::Env& env, qzpcx& cx, qzppu& unit, std::span<const std::uint8_t> bytes);
// Installs the unit's code into the session, after the units it uses
// (each handed to `load`). qzpxc 33 when one of them is not found, qzpxc 35
// when one's specification is no longer the one the code was made against
// (the code would address its variables and subprograms wrongly).
common::MsgCode qzpxcimageinstall(common::Env& env, qzpcx& cx, engine::vm::Session& session, qzppu& unit,
                                  const std::function<common::MsgCode(qzppu&)>& load);
// Whether a unit runs from the code its image holds (installed by
// qzpxcimageinstall); a package or object type specification read back
// from its image is loaded from the specification it carries instead.
bool qzpxcimagehascode(const qzppu& unit);
// The specification a unit read back from its image carries (what DESCRIBE
// shows of its parameters); none for any other unit.
std::optional<std::string> qzpxcimageinterface(const qzppu& unit);
// What the engine's code in a unit's stored image takes, and what its
// debugger tables add to it (0 when they were left out).
common::MsgCode qzpxcimagesizes(common::Env& env, qzppu& unit, std::uint32_t& code, std::uint32_t& debug);
// Hands the stored unit form the two hooks above (each session's creation
// does).
void qzpxcimagehooks();

inline constexpr common::MsgCode kQzpxcImageNeeds = common::msgcode("qzpxc", 33);
inline constexpr common::MsgCode kQzpxcImageDamaged = common::msgcode("qzpxc", 34);
inline constexpr common::MsgCode kQzpxcImageStale = common::msgcode("qzpxc", 35);

}  // namespace qz

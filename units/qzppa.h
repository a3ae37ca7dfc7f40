// File types by extension, the search for a library file along the
// session's search path, and the qualified name an attached library gives
// the engine names of its units.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/location.h"
#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

inline constexpr common::MsgCode kQzppaNoSearchPath = common::msgcode("qzppa", 2);
inline constexpr common::MsgCode kQzppaNotFound = common::msgcode("qzppa", 4);
inline constexpr common::MsgCode kQzppaTooLong = common::msgcode("qzppa", 5);
inline constexpr common::MsgCode kQzppaNoName = common::msgcode("qzppa", 6);

// File types.
enum : int {
  kQzppaUnknown = 0,     // also a library in the database
  kQzppaLibrary = 1,     // hvl
  kQzppaExecutable = 2,  // hvx
  kQzppaSiblingBinary = 3,
  kQzppaSiblingExecutable = 4,
  kQzppaLibraryText = 5,  // hvd
  kQzppaSource = 6,
  kQzppaObject = 7,
  kQzppaLog = 8,
  kQzppaJava = 9,
  kQzppaClass = 10,
};

// Purposes of a library search.
enum : int { kQzppaEdit = 0, kQzppaAttach = 1 };

// The type of the file name, or else of the location's file name. Always
// 0; without a name or an extension qzppa 6 is pushed and the type is 0.
common::MsgCode qzppagftype(common::Env& env, std::optional<std::string_view> fileName,
                            const common::Location* location, int& type);
// The letter qualified names use for a file type ("D" for 0 and unknown).
char qzppatypeletter(int type);
// The extensions tried, in order, when looking for a library file for the
// purpose in this session ("" tries the name as written).
std::span<const std::string_view> qzppaextensions(const qzpcx& cx, int purpose);
// The library file for `name` along the session's search path.
common::MsgCode qzppalibrary(common::Env& env, qzpcx& cx, std::string_view name,
                             std::string& found, int purpose);
common::MsgCode qzppanresolve(common::Env& env, qzpcx& cx, std::string_view name,
                              std::string& found, std::span<const std::string_view> extensions);
// The qualified name in at most `size` - 1 bytes with its terminator: the
// type letter, [qualifier 0x01,] base name 0x01. `out` receives the bytes up
// to the last 0x01. qzppa 5 when not even the letter and the marks fit.
common::MsgCode qzppagqname(common::Env& env, std::string& out, std::size_t size,
                            std::string_view base, int type);
common::MsgCode qzppansgqname(common::Env& env, std::string& out, std::size_t size,
                              std::string_view base, int type, std::string_view qualifier);

}  // namespace qz

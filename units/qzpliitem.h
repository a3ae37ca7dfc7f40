// The items of a library: its stored program units, one TOOL_HALVEC row and
// one long field (the unit's stored form) each. Writing, finding, reading,
// copying and removing items; loading them as program units; listing,
// testing and removing database libraries; comparing libraries by date.
//
// A failed write rolls the store session back and reloads the handle's
// items, so the item list always matches the store.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "store/types.h"
#include "units/qzpli.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzpns;
class qzppu;

inline constexpr common::MsgCode kQzpliBadBytes = qzplicode(14);
inline constexpr common::MsgCode kQzpliCopyRead = qzplicode(15);
inline constexpr common::MsgCode kQzpliCopyWrite = qzplicode(16);
inline constexpr common::MsgCode kQzpliKind = qzplicode(22);
inline constexpr common::MsgCode kQzpliLongDelete = qzplicode(33);
inline constexpr common::MsgCode kQzpliLongLength = qzplicode(34);
inline constexpr common::MsgCode kQzpliLongCreate = qzplicode(35);
inline constexpr common::MsgCode kQzpliLongRead = qzplicode(36);
inline constexpr common::MsgCode kQzpliLongWrite = qzplicode(37);

// Kind selectors beyond the kind bits.
inline constexpr std::uint32_t kQzpliAnyKind = 0x30FE;
inline constexpr std::uint32_t kQzpliBodiesFirst = 0x100;
inline constexpr std::uint32_t kQzpliSpecsFirst = 0x200;

// Items whose name matches ("*" every name, else exact bytes) and whose kind
// the selector selects: kind bits sharing a bit with it; 0x100 or 0x200
// every kind, bodies (0xAA) or specifications (0x54) first. Empty when none.
std::vector<const qzplic*> qzplicmatch(const qzpli& handle, std::string_view name,
                                       std::uint32_t selector);
const qzplic* qzplicfind(const qzpli& handle, std::string_view name, std::uint32_t selector);
// The stored bytes of the first match; none without an error when nothing
// matches, none with the error when they cannot be read.
std::optional<store::Bytes> qzplifind(common::Env& env, qzpli& handle, std::string_view name,
                                      std::uint32_t selector);
// Writes one item: a new row and long field, or new bytes into the long field
// of the existing item of that name and kind. The length written is the
// total the bytes record about themselves (qzpli 14 when it is unreadable or
// larger than the bytes given).
common::MsgCode qzpliinsert(common::Env& env, qzpli& handle, std::string_view name,
                            std::uint32_t kind, std::span<const std::uint8_t> bytes);
// Removes the matching items, any number of them; 0 when none match.
common::MsgCode qzpliremove(common::Env& env, qzpli& handle, std::string_view name,
                            std::uint32_t selector);
// Copies every item of `source` into `target` (uncommitted).
common::MsgCode qzplicopy(common::Env& env, qzpli& source, qzpli& target);

// The item as a new program unit of the namespace (the current one when
// null). Without a first decoding word the library's pair is used. With
// `keep` the unit records the library and is read-only. None when the item
// is being loaded already, or cannot be read or decoded.
qzppu* qzpliciload(common::Env& env, qzpcx& cx, qzpns* ns, qzpli& handle, const qzplic& item,
                   std::array<std::uint32_t, 3> words, bool keep);
// Every matching item as a unit; empty (and no unit left behind) when any of
// them fails.
std::vector<qzppu*> qzplipuload(common::Env& env, qzpcx& cx, qzpns* ns, qzpli& handle,
                                std::string_view name, std::uint32_t selector,
                                std::array<std::uint32_t, 3> words, bool keep);
// The source text kept in the stored bytes of a long field.
std::optional<std::string> qzplirsource(common::Env& env, qzpcx& cx, store::Session& session,
                                        std::uint32_t modid, std::uint32_t longId);

// Names of the database libraries of the session's connection, by name
// and/or owner (empty: any); none with the error pushed.
std::optional<std::vector<std::string>> qzplilist(common::Env& env, qzpcx& cx,
                                                  std::optional<std::string_view> name,
                                                  std::optional<std::string_view> owner);
// Whether the library of the location exists: a file, or a database library
// of that name (of any owner).
common::MsgCode qzplilxist(common::Env& env, qzpcx& cx, const common::Location& location,
                           bool& exists);
// Removes a database library: its items, grants and module row, together or
// not at all.
common::MsgCode qzplilremove(common::Env& env, qzpcx& cx, const common::Location& location);
// < 0, 0, > 0 as a's modification date is earlier, equal or later than b's.
common::MsgCode qzplinewer(common::Env& env, const qzpli& a, const qzpli& b, int& result);

}  // namespace qz

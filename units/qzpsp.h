// What a unit's source text says about itself, read from its first tokens
// without compiling it: its kind, the name (and owner) written in it, the
// specification part of a subprogram, a function's return type, the
// parameters, and whether two specifications really differ.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

// One parameter of a subprogram header.
struct qzpspparm {
  std::string name;      // as written (quotes kept, case kept)
  std::string datatype;  // as written, dots and qualifiers included
  std::uint32_t mode = 1;  // 1 in, 2 out, 3 in out
};

// The kind bit of the text (1 when none is recognised).
std::uint32_t qzpsptype(common::Env& env, std::optional<std::string_view> text);
// The name written in the text: quoted names without their quotes, others in
// upper case. `room` is the room of the caller's buffer (none: no limit but
// the 30-byte name limit). Null when the text names nothing, or when the
// name is longer than 30 bytes or the room (qzpsp 7 with the name).
std::optional<std::string> qzpspname(common::Env& env, std::optional<std::string_view> text,
                                     std::optional<std::size_t> room = {});
// Owner and name of an owner-qualified header; the owner is empty when the
// text names none. On failure both are emptied and the code returned.
common::MsgCode qzpspownername(common::Env& env, std::optional<std::string_view> text,
                               std::string& owner, std::string& name,
                               std::size_t ownerRoom = 30, std::size_t nameRoom = 30);
// The text with "owner." placed before the name and/or the name replaced
// (names copied as given). `out` stays empty when the text names nothing.
common::MsgCode qzpspaddowner(common::Env& env, std::optional<std::string_view> text,
                              std::optional<std::string_view> owner,
                              std::optional<std::string_view> newName,
                              std::optional<std::string>& out);
// The specification of a function or procedure (its header up to the body)
// followed by ";". `room`: size of the caller's buffer, terminator included
// (qzpsp 5 when the text needs more).
std::optional<std::string> qzpspspec(common::Env& env, std::optional<std::string_view> text,
                                     std::optional<std::size_t> room = {});
std::optional<std::string> qzpspreturntype(common::Env& env, std::optional<std::string_view> text,
                                           std::optional<std::size_t> room = {});
std::optional<std::vector<qzpspparm>> qzpspparams(common::Env& env,
                                                  std::optional<std::string_view> text);
// 1 when the specifications differ (white space and letter case aside).
int qzpspdifferent(common::Env& env, std::string_view a, std::string_view b);

inline constexpr common::MsgCode kQzpspNoText = common::msgcode("qzpsp", 1);
inline constexpr common::MsgCode kQzpspScanner = common::msgcode("qzpsp", 2);
inline constexpr common::MsgCode kQzpspAppend = common::msgcode("qzpsp", 3);
inline constexpr common::MsgCode kQzpspNotHeader = common::msgcode("qzpsp", 4);
inline constexpr common::MsgCode kQzpspSmall = common::msgcode("qzpsp", 5);
inline constexpr common::MsgCode kQzpspLongName = common::msgcode("qzpsp", 7);

}  // namespace qz

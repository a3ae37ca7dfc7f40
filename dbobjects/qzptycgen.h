// Source text of an object type as the type wizard makes it: the CREATE
// TYPE statement of its specification, or the skeleton of its body, and the
// RESTRICT_REFERENCES pragma of a method or of the whole type. Names that
// are not plain identifiers are quoted; a default that is not a single
// expression, a type with methods but no attributes, and an attribute or
// parameter without a name are refused with a message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/msgcode.h"
#include "dbobjects/qzpow.h"

namespace common { class Env; }

namespace qz {

inline constexpr common::MsgCode kQzptyNoName = common::msgcode("qzpty", 1);
inline constexpr common::MsgCode kQzptyBadDefault = common::msgcode("qzpty", 2);
inline constexpr common::MsgCode kQzptyMethodsOnly = common::msgcode("qzpty", 3);
inline constexpr common::MsgCode kQzptyBadName = common::msgcode("qzpty", 4);

// The keywords of the purity bits, highest bit first, ", " between them;
// with `pragma`, as "PRAGMA RESTRICT_REFERENCES (NAME, ...)" (DEFAULT when
// no method is given). Empty when no bit is set.
std::string qzptmrestrictref(const qzptm* method, std::uint32_t purity, bool pragma);

// A name as the text shows it: as it is when it is a plain upper-case
// identifier, else between double quotes with each quote doubled.
std::string qzptyname(std::string_view name);

// A method's declaration: "MEMBER FUNCTION F(A IN NUMBER DEFAULT 0) RETURN
// NUMBER". None, with the message pushed, for a refused name or default.
std::optional<std::string> qzptmdecl(common::Env& env, const qzptm& method);

// The specification (CREATE TYPE [OWNER.]NAME ...;) or, with `body`, the
// body skeleton (TYPE BODY NAME AS ... END;) of the type of that owner.
std::optional<std::string> qzptycgenerate(common::Env& env, const qzpso& type, std::string_view owner, bool body);

}  // namespace qz

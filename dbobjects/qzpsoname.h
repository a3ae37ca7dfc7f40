// The names and the whole source of a stored unit as the editors and the
// statements they run use them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/msgcode.h"
#include "dbobjects/qzpow.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

// "OWNER.NAME", as the dictionary stores both: of a stored unit or an object
// type, of a table or view, and of a column ("TABLE.COLUMN", the name a
// query gives it).
std::string qzpsoqname(const qzpow& owner, const qzpso& unit);
std::string qzptaqname(const qzpow& owner, const qzpta& table);
std::string qzpcoqname(const qzpta& table, const qzpcol& column);

// A name as a statement names it: bare when it is a plain upper-case SQL
// identifier (no reserved word), else between double quotes with each
// quote doubled.
std::string qzpsosqlident(std::string_view name);
// OWNER.NAME as a statement of the connected user names it: the owner
// left out when it is the connected user's (or none is given).
std::string qzpsosqlname(std::string_view owner, std::string_view name, bool ownerIsUser);
// The unit as a statement of the connected user names it: its name (a
// Java class's whole name), owner-qualified unless the owner is the
// connected user.
std::string qzpsosqlname(common::Env& env, qzpcx& cx, std::string_view owner, std::string_view name,
                         std::uint32_t kind, std::string_view longName = {});
std::string qzpsosqlname(common::Env& env, qzpcx& cx, const qzpow& owner, const qzpso& unit);

// The unit's stored source lines (read first when they were not) joined
// as stored, with nothing put between them; none without lines or when
// the read fails (its message pushed).
std::optional<std::string> qzpsogsource(common::Env& env, qzpow& owner, qzpso& unit);

}  // namespace qz

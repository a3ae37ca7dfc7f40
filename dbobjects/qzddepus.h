// Two dictionary reads that go straight to the database rather than through
// QNT_QZ: an owner's stored units, fetched in arrays of 100 rows, and a
// stored unit's source lines. Both run on the session's second connection
// when it has one, else on the main one, with every value bound.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "dbobjects/qzddeicd.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

// Calls `row` for each procedure, function, package, package body, type and
// type body of the owner, by name; a non-zero answer stops the query and is
// answered. `batches` (when given) gets the rows of each fetch.
common::MsgCode qzddepus(common::Env& env, qzpcx& cx, std::string_view owner,
                         const std::function<int(const qzddeunitrow&)>& row, std::vector<int>* batches = nullptr);
// The unit's source lines in line order, each whole.
common::MsgCode qzddesrclines(common::Env& env, qzpcx& cx, std::string_view owner, std::string_view name,
                              std::uint32_t kind, std::vector<std::string>& lines);

}  // namespace qz

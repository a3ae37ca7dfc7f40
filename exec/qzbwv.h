// Debugger watch values: a watched expression evaluated in a frame of the
// stopped program (a variable the frame sees, a host variable ":NAME", or a
// package variable PKG.VAR) and its assignment. An expression that cannot
// be evaluated still gives a value: "######" with flag 1.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzbcx;
class qzbfr;
class qzbvl;

// The expression arrives upper-cased. `out` is set in every case.
common::MsgCode qzbwvgetvalue(common::Env& env, qzbcx& bcx, qzbfr& frame, std::string_view expression,
                              std::unique_ptr<qzbvl>& out);
// Assigns ("X := 5;", "PKG.X := 5;", or for ":H" the host's writer) in
// frame number `index`; a refusal says why (see qzbfrrefused).
common::MsgCode qzbwvsetvalue(common::Env& env, qzbcx& bcx, qzbfr& frame, std::int32_t index,
                              std::string_view expression, std::string_view assignment);

inline constexpr common::MsgCode kQzbwvRefused = common::msgcode("qzbwv", 1);

}  // namespace qz

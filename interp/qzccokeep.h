// Debug actions placed on stored units' stand-ins, across a change of the
// session's connection. The switch drops the stand-ins, and their
// breakpoints and triggers go with them. Reconnecting to the same database
// makes each one again, under its old id, where the stored unit is still
// there with the same source; every other one that went is named to the
// user with the reason.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace common { class Env; }

namespace qz {

class qzpcx;
class qziin;

struct qzccokept {
  struct Action {
    int id = 0;
    int kind = 0;         // breakpoint or trigger (action types)
    int triggerKind = 0;  // a trigger's kind
    std::string owner, name;
    std::uint32_t unitKind = 0;
    std::int32_t line = 0;
    int enabled = 1;
    std::optional<std::string> code;  // a breakpoint's trigger code, a trigger's code
    std::string source;               // the stand-in's source as it was
    std::string shown;                // the unit's name as the action lists show it
  };
  std::string database;  // the database of the connection they were placed on
  std::vector<Action> actions;
};

// The session's actions on stored stand-ins, read before its connection
// changes.
qzccokept qzccokeep(common::Env& env, qzpcx& cx);
// After the change: each kept action the switch dropped is made again when
// the session is connected to the same database and the stored unit's
// source is unchanged; the others are reported as removed.
void qzccorestore(common::Env& env, qziin& in, qzpcx& cx, const qzccokept& kept);

}  // namespace qz

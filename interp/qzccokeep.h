// Debug actions placed on stored units' stand-ins, across a change of the
// session's connection. The switch drops the stand-ins, and their
// breakpoints and triggers go with them. Reconnecting to the same database
// makes each one again, under its old id, where the stored unit is still
// there with the same source; every other one that went is named to the
// user with the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace common { class Env; }

namespace qz {

class qzpcx;
class qziin;
struct qzppu;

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
  std::size_t deletedFrom = 0;  // the user's deletions after this (qzacx::deleted)
};

// The session's actions on stored stand-ins, read before its connection
// changes.
qzccokept qzccokeep(common::Env& env, qzpcx& cx);
// After the change: each kept action the switch dropped is made again when
// the session is connected to the same database and the stored unit's
// source is unchanged; the others are reported as removed. With `changed`
// (the stored unit was made again with new text) an action whose line no
// longer carries code moves to the next line that does, and says so.
void qzccorestore(common::Env& env, qziin& in, qzpcx& cx, const qzccokept& kept, bool changed = false);

// Breakpoints and triggers on lines of any unit, across a compile that
// drops the units' compiled forms (and with them the actions).
struct qzccoplaced {
  struct Action {
    qzccokept::Action what;
    qzppu* unit = nullptr;
  };
  std::vector<Action> actions;
  std::size_t deletedFrom = 0;  // the user's deletions after this (qzacx::deleted)
};
// Without `standIns`, the actions on stored units' stand-ins are left to
// qzccokeep.
qzccoplaced qzccokeepplaced(common::Env& env, qzpcx& cx, bool standIns = true);
// After the compile: each kept action the compile dropped is made again on
// its unit, at its line while that line carries code, else at the next line
// that does, and the move is shown; one that finds no such line, or whose
// unit is gone or did not compile, is named as removed with the reason.
void qzccorestoreplaced(common::Env& env, qziin& in, qzpcx& cx, const qzccoplaced& kept);

// Brings the session's units up to the database's DDL (qzpndsync), keeping
// the actions on units that lose their compiled form by it (those on
// stand-ins are qzccokeep's).
void qzccosync(common::Env& env, qziin& in, qzpcx& cx);

}  // namespace qz

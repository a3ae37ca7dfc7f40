// Debugger packages: the packages instantiated in the stopped program's
// session, with their variables (read once per package record) and the
// assignment of a package variable. Every package request rebuilds the
// list, so handles of an earlier list find nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"

namespace common { class Env; }
namespace engine::vm { class Session; }

namespace qz {

class qzbcx;
class qzpcx;
class qzbmg;
class qzbvl;

class qzbpk {
 public:
  qzbpk();
  ~qzbpk();
  std::string name;
  std::optional<std::string> ns;     // namespace of a client-side package
  std::optional<std::string> owner;  // owner of a stored package
  bool specOnly = false;             // no body
  // The database's engine session a stored package lives in (null: the
  // program's own, for a client-side package).
  engine::vm::Session* engine = nullptr;
  std::optional<std::vector<std::unique_ptr<qzbvl>>> values;
  std::uint32_t handle = 0;
};

// Client-side packages, never the stored-call machinery (built-in STPROC,
// the stubs and stand-ins of stored units), then the stored packages of
// the database runs the program is stopped in. Flags: 0x2 stored packages
// the session's own engine instantiated too (never those of SYS).
common::MsgCode qzbcxgetpackages(common::Env& env, qzbcx& bcx, int flags, std::vector<qzbpk*>& out);
// The database engine session holding the state of stored package `name`
// (upper case) that the program reaches through a stub: a database run it
// is stopped in, else the one of its connection; null when none holds an
// instance. `stored` says whether `name` is such a stored package at all
// (not one of the program's own).
engine::vm::Session* qzbpkstoredstate(common::Env& env, qzpcx& cx, std::string_view name, bool& stored);
common::MsgCode qzbpkgetvalues(common::Env& env, qzbcx& bcx, qzbpk& pkg, std::vector<qzbvl*>& out);
// "X := 5;" inside the package: 0, or qzbpk 3 when the engine refuses.
common::MsgCode qzbpksetvalue(common::Env& env, qzbcx& bcx, qzbpk& pkg, std::string_view text);

// A list: ub4 count; each: handle, ub1 specification only, name, namespace, owner.
common::MsgCode qzbpkaddlist(common::Env& env, const std::vector<qzbpk*>& list, qzbmg& msg);

inline constexpr common::MsgCode kQzbpkNoValues = common::msgcode("qzbpk", 2);
inline constexpr common::MsgCode kQzbpkRefused = common::msgcode("qzbpk", 3);

}  // namespace qz

// Debugger host objects: a tree of the host's own objects (name, host id,
// type, optional value, child lists by kind) shown in the front end. The
// host gives the root to the session and creates children on demand, when
// the front end first asks for a parent's children of a kind.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "exec/qzbvl.h"

namespace common { class Env; }

namespace qz {

class qzbcx;
class qzbmg;

class qzbfo {
 public:
  qzbfo() = default;
  ~qzbfo();
  qzbfo(const qzbfo&) = delete;
  qzbfo& operator=(const qzbfo&) = delete;

  std::string name;
  std::int32_t id = 0;
  std::int32_t type = 0;
  std::unique_ptr<qzbvl> value;
  // One slot per child kind the type can hold; a slot is made on demand.
  std::array<std::optional<std::vector<std::unique_ptr<qzbfo>>>, 4> lists;
  qzbfo* parent = nullptr;
  std::uint32_t handle = 0;  // 0 until first sent
};

struct qzbfoattrs {
  std::string_view name;
  std::int32_t id = 0;
  std::int32_t type = 0;
  std::unique_ptr<qzbvl> value;
  qzbfo* parent = nullptr;
};

// A root (no parent, owned by the caller)...
std::unique_ptr<qzbfo> qzbforoot(qzbfoattrs attrs);
// ...or a child, owned by its parent's list for the child's type; null when
// the parent's type cannot hold that kind.
qzbfo* qzbfocreate(qzbfoattrs attrs);
// Destroys a child: out of its parent's list, with its subtree.
void qzbfodestroy(qzbfo* child);
// The first child of that kind with that id, or null.
qzbfo* qzbfofindobject(int childKind, const qzbfo& parent, std::int32_t id);
bool qzbfochildlistexists(const qzbfo& parent, int childKind);
// Destroys every child list of the object (with the children's handles):
// the host makes them again on the next request.
void qzbfodropchildren(qzbfo& object);

// The children for a front-end request kind (4 to 11): made by the host's
// children callback the first time; refreshed through the host's refresh
// callback on later refreshing requests. qzbfo 1 for another request kind.
common::MsgCode qzbfogetlist(common::Env& env, qzbcx& bcx, qzbfo& parent, int requestKind,
                             std::vector<qzbfo*>& out);
// Hands a value to the host's set-value callback (nothing without one).
common::MsgCode qzbfosetvalue(common::Env& env, qzbcx& bcx, qzbfo& object, std::string_view text);

// Its value record when it has one, else its name; then its handle.
common::MsgCode qzbfoadd2message(common::Env& env, qzbfo& object, qzbmg& msg);
common::MsgCode qzbfoaddlist(common::Env& env, const std::vector<qzbfo*>& list, qzbmg& msg);

inline constexpr common::MsgCode kQzbfoBadRequest = common::msgcode("qzbfo", 1);
inline constexpr common::MsgCode kQzbfoNoCallback = common::msgcode("qzbfo", 2);

}  // namespace qz

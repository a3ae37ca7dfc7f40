// Namespaces, as far as the session context builds them: a named registry of
// program units, open libraries and attached libraries below a parent. The
// session owns its roots; a namespace owns its children. Resolution, units
// and libraries come with the program-unit subsystem.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/list.h"
#include "common/msgcode.h"
#include "common/observers.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzppu;
class qzpal;
class qzpol;

class qzpns {
 public:
  qzpcx* session = nullptr;
  qzpns* parent = nullptr;
  std::optional<std::string> name;
  common::List<qzppu> units;
  common::List<qzpal> attached;
  common::List<qzpol> open;
  std::vector<std::unique_ptr<qzpns>> children;
  common::ObserverList observers;
};

enum : std::uint32_t { kQzpnsName = 0x1, kQzpnsParent = 0x4 };
struct qzpnsattrs {
  std::uint32_t mask = 0;
  const char* name = nullptr;
  std::size_t nameLength = 0;
  qzpns* parent = nullptr;
};

// Makes a namespace and adds it to the session's namespace list (which must
// exist): below its parent, or as a root the session owns.
qzpns* qzpnscreate(common::Env& env, qzpcx& cx, const qzpnsattrs& attrs);
// Destroys the children first, tells the observers (event 0x4), takes the
// namespace out of the session's list and frees it.
common::MsgCode qzpnsdestroy(common::Env& env, qzpns* ns);

}  // namespace qz

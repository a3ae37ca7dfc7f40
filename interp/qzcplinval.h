// After a statement changed a database object: local units that depend on
// it lose their compiled form, and local copies that mirror it go. (The
// model of database objects follows the database's own DDL events.)
#pragma once

#include <string>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

// Units compiled against a stub of OWNER.NAME are invalidated.
common::MsgCode qzcplinvaldeps(common::Env& env, qzpcx& cx, const std::string& owner, const std::string& name);
// Local stubs of OWNER.NAME are destroyed (dependency stubs too after DROP).
// Owner and name must both match: another owner's object of the same name
// keeps its stubs.
common::MsgCode qzcpldropunits(common::Env& env, qzpcx& cx, const std::string& owner, const std::string& name,
                               bool drop);

}  // namespace qz

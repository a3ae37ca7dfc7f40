// After a statement changed a database object: the model of database
// objects is marked for re-reading where the object lives, local units that
// depend on it lose their compiled form, and local copies that mirror it go.
#pragma once

#include <optional>
#include <string>

#include "common/msgcode.h"
#include "interp/qzcplclass.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzpdb;

// `owner` and `name` as the database keeps them (see qzcplname).
void qzcplinvalobjects(qzpdb& db, const qzcplclass& c, const std::optional<std::string>& owner,
                       const std::optional<std::string>& name);
// Units compiled against a stub of OWNER.NAME are invalidated.
common::MsgCode qzcplinvaldeps(common::Env& env, qzpcx& cx, const std::string& owner, const std::string& name);
// Local stubs of OWNER.NAME are destroyed (dependency stubs too after DROP).
// Owner and name must both match: another owner's object of the same name
// keeps its stubs.
common::MsgCode qzcpldropunits(common::Env& env, qzpcx& cx, const std::string& owner, const std::string& name,
                               bool drop);

}  // namespace qz

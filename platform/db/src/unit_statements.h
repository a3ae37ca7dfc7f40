// The statements of stored units: CREATE [OR REPLACE] PROCEDURE / FUNCTION /
// PACKAGE [BODY] / TYPE [BODY] / TRIGGER / JAVA SOURCE|CLASS|RESOURCE,
// ALTER ... COMPILE | RESOLVE, ALTER TRIGGER ... ENABLE | DISABLE,
// ALTER TABLE ... ENABLE | DISABLE ALL TRIGGERS, and DROP of each.
#pragma once

#include <string_view>

#include "connection.h"
#include "db/dialect.h"

namespace db::detail {

// Sets out.kind = Command when the text is one of them; `handled` tells.
// The unit's text is taken as sent, from its own word on.
Status translateUnitStatement(Connection& c, std::string_view text, Translation& out,
                              bool& handled);

}  // namespace db::detail

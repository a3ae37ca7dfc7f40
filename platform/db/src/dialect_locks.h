// LOCK TABLE and SET TRANSACTION, run by the session itself.
#pragma once

#include "connection.h"
#include "db/dialect.h"
#include "sql_text.h"

namespace db::detail {

// Sets out.kind = Command when the statement is one of them; `handled` tells.
// `text` is the statement as sent (LOCK TABLE checks its tables through a
// query of its own).
Status translateLockOrTransaction(Connection& c, std::string_view text, const SqlTokens& t,
                                  Translation& out, bool& handled);

}  // namespace db::detail

// Statements the dialect runs itself rather than through the storage's SQL:
// ALTER SESSION, users, GRANT and REVOKE, sequences and synonyms.
#pragma once

#include "connection.h"
#include "db/dialect.h"
#include "sql_text.h"

namespace db::detail {

// Sets out.kind = Command when the statement is one of them; `handled` tells.
// A password in the tokens is wiped once taken.
Status translateCommand(Connection& c, SqlTokens& t, Translation& out, bool& handled);

}  // namespace db::detail

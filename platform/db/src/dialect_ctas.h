// CREATE TABLE name [(columns)] AS query: the table takes the query's
// columns with their types (NUMBER(p,s), VARCHAR2(n), CHAR(n), DATE, RAW(n),
// LONG; an expression without a declared type by its first value), then the
// query's rows. Like other DDL it commits before and after itself; when the
// rows cannot be copied the table is dropped again.
#pragma once

#include <string_view>

#include "connection.h"
#include "db/dialect.h"
#include "sql_text.h"

namespace db::detail {

Status translateCreateTableAs(std::string_view text, const SqlTokens& t, Translation& out,
                              bool& handled);

}  // namespace db::detail

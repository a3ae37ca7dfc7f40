// Types of a query's computed select items, which the storage leaves
// undeclared (select_types.cpp).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connection.h"
#include "sql_text.h"

namespace db::detail {

// Per select item of a SELECT (tables already resolved), the external type
// code its value has, 0 where it cannot be told; the list stops at an item
// standing for several columns (* or t.*).
std::vector<int> selectItemTypes(Connection& c, const SqlTokens& t);

// Per column of a query of set operators (UNION, INTERSECT, MINUS), the
// declared type that fits every branch where the first branch's, which
// the storage takes, does not ("VARCHAR2(20)" over a first VARCHAR2(4));
// empty elsewhere, and for a query of one SELECT.
std::vector<std::string> setItemTypes(Connection& c, const SqlTokens& t);

// The external type code of the expression [a, b) anywhere in the statement
// (0 when it cannot be told), its columns looked up in every table the
// statement names. The tokens must outlive the returned function.
std::function<int(std::size_t, std::size_t)> expressionTypes(Connection& c, const SqlTokens& t);

}  // namespace db::detail

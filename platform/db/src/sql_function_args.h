// Arguments and results of the dialect's SQL functions, and the functions
// each file defines (registered by registerSqlFunctions).
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

#include "connection.h"
#include "core/number.h"

namespace db::detail {

Connection& connOf(sqlite3_context* ctx);
bool isNullArg(sqlite3_value* v);
std::string textArg(sqlite3_value* v);
// A text result; the empty text is NULL in the dialect.
void resultText(sqlite3_context* ctx, const std::string& s);
void resultError(sqlite3_context* ctx, std::string_view what);
// A number argument: integers and reals as they are, texts read as decimals.
bool numberArg(sqlite3_value* v, core::Number& out);
// A number result: whole values in range as integers, others as a real when
// a double holds them exactly, else as exact text.
void resultNumber(sqlite3_context* ctx, const core::Number& n);
// Byte offsets of the characters of a UTF-8 text.
std::vector<std::size_t> charStarts(std::string_view s);

using SqlFunction = void (*)(sqlite3_context*, int, sqlite3_value**);

// Conversions and typed-column values (sql_conversions.cpp).
void fnToChar(sqlite3_context* ctx, int n, sqlite3_value** v);
void fnToNumber(sqlite3_context* ctx, int n, sqlite3_value** v);
void fnToDate(sqlite3_context* ctx, int n, sqlite3_value** v);
void fnNumberOk(sqlite3_context* ctx, int n, sqlite3_value** v);
void fnNumberValue(sqlite3_context* ctx, int n, sqlite3_value** v);
void fnCharValue(sqlite3_context* ctx, int n, sqlite3_value** v);
void fnDateOk(sqlite3_context* ctx, int n, sqlite3_value** v);
int compareNumbers(void*, int la, const void* a, int lb, const void* b);

}  // namespace db::detail

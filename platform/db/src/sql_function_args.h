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
// A text argument; numbers in their canonical text, raw bytes in hexadecimal.
std::string textArg(sqlite3_value* v);
// A failure with the dialect's error number, reported as the statement's error.
void resultFailure(sqlite3_context* ctx, const Status& st);
// A text result; the empty text is NULL in the dialect.
void resultText(sqlite3_context* ctx, const std::string& s);
void resultError(sqlite3_context* ctx, std::string_view what);
// A number argument: the byte form of a NUMBER, the storage's own integers
// and reals, texts read as decimals (the implicit conversion).
bool numberArg(sqlite3_value* v, core::Number& out);
// A whole-number argument that the dialect itself writes (a length, a
// count, a code), in either number form; 0 when it is none.
std::int64_t intArg(sqlite3_value* v);
// A number result, always in the byte form.
void resultNumber(sqlite3_context* ctx, const core::Number& n);
// The dialect's error for a failed NUMBER operation: 1476 division by zero,
// 1722 no number, 1428 an argument outside the function's domain, 6502 otherwise (overflow, out of range).
Status numberFailure(core::Status s);

// The number of characters of a UTF-8 text, without a list of offsets.
std::size_t charCount(std::string_view s);

using SqlFunction = void (*)(sqlite3_context*, int, sqlite3_value**);

// Conversions and typed-column values (sql_conversions.cpp).
void fnToChar(sqlite3_context* ctx, int n, sqlite3_value** v);
void fnToNumber(sqlite3_context* ctx, int n, sqlite3_value** v);
void fnToDate(sqlite3_context* ctx, int n, sqlite3_value** v);
void fnNumberOk(sqlite3_context* ctx, int n, sqlite3_value** v);
void fnNumberValue(sqlite3_context* ctx, int n, sqlite3_value** v);
void fnCharValue(sqlite3_context* ctx, int n, sqlite3_value** v);
void fnTextValue(sqlite3_context* ctx, int n, sqlite3_value** v);
void fnDateValue(sqlite3_context* ctx, int n, sqlite3_value** v);
void fnDateOk(sqlite3_context* ctx, int n, sqlite3_value** v);

// The functions of STANDARD usable in SQL, and HV_NUM, HV_INT and the CAST
// conversions (sql_standard.cpp).
void registerStandardFunctions(Connection& c);

}  // namespace db::detail

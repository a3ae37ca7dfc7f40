// Values of user types in tables: columns of object and collection types,
// object tables (CREATE TABLE name OF type), constructor calls in SQL and
// the stored form of their values.
//
// A value is stored as the marker 0xFF 0x01 and then its constructor text,
// "OWNER.TYPE(1, 'a', OWNER.OTHER(2))". The byte form of a NUMBER never
// starts with those two bytes (its first digit byte is never 0x01), nor
// does a RAW (raw_form.h), so the value reads back as that text.
#pragma once

#include <sqlite3.h>

#include <span>
#include <string>
#include <string_view>

#include "connection.h"
#include "db/dialect.h"
#include "sql_text.h"

namespace db::detail {

inline constexpr unsigned char kObjectMarker[2] = {0xFF, 0x01};

struct TypeRef {
  std::string owner, name;
};

// The user type [owner.]name as a column type for the session user: its
// own or, with an owner, one it may execute. `found` is false when no type
// of that name exists; a type it may not use is refused with 1031.
Status findColumnType(Connection& c, const std::string* owner, const std::string& name, TypeRef& out,
                      bool& found);

// The column check of a user-type column: NULL or a value of that type.
std::string objectCheck(std::string_view column, const TypeRef& type);

// Whether a stored blob is a user-type value, and its constructor text.
bool isObjectForm(std::span<const unsigned char> stored);
std::string objectText(std::span<const unsigned char> stored);

// CREATE TABLE [owner.]name OF [owner.]type: a table whose columns are the
// object type's attributes, recorded as an object table of that type.
Status translateCreateObjectTable(const SqlTokens& t, Translation& out, bool& handled);

// INSERT INTO an object table VALUES (type(a, ...)) with a constructor of
// the table's type (already rewritten to HV_OBJECT): the constructor's
// arguments become the row. `stored` is the table's stored name.
Status rewriteObjectRowInsert(Connection& c, SqlTokens& t, const std::string& stored);

// 2303 when a table or column is of the type: its values would outlive it.
Status refuseTypeInUse(Connection& c, const std::string& owner, const std::string& name);

// HV_OBJECT(owner, type, args...), the constructor, and HV_OBJECT_OK(value,
// owner, type), the check of user-type columns.
void registerObjectFunctions(Connection& c);

}  // namespace db::detail

// Declared column types as the storage keeps them ("NUMBER(10,2)",
// "VARCHAR2(20)") read back into name and numbers, and their external codes.
#pragma once

#include <string>
#include <string_view>

#include "db/statement.h"
#include "db/value.h"

namespace db::detail {

struct DeclaredType {
  std::string name;                      // upper case, without the parentheses
  Value first = Null{}, second = Null{};  // the numbers in parentheses, NULL when absent
};

DeclaredType parseDeclared(std::string_view decl);

// The dialect's name of a storage type name: the affinity word the dialect
// adds ("NUMBER TEXT", "RAW BLOB", "DATE TEXT") left out.
std::string dialectTypeName(std::string_view storageName);

// The external datatype code of a declared type (VARCHAR2 when unknown).
int externalTypeOf(std::string_view decl);

// The precision and scale a NUMBER-like column is described with: NUMBER(p,s)
// as declared (0, 0 when undeclared); a floating type its binary precision
// (126 by default, 63 for REAL) and kBinaryFloatScale.
void numberShape(const DeclaredType& t, int& precision, int& scale);

// A column of a user type is declared "HVOBJ_<owner>_<name> BLOB", owner and
// name in hexadecimal: any stored name fits in one storage word, no word the
// storage reads as an affinity can appear, and the column keeps BLOB affinity.
std::string objectColumnType(std::string_view owner, std::string_view name);
// The owner and name of such a declared type; false for any other.
bool objectColumnOf(std::string_view decl, std::string& owner, std::string& name);

}  // namespace db::detail

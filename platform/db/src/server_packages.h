// The server's Java packages, made with the dictionary: SYS.DB_JAVA (a Java
// source's text, a Java object's resolver) and SYSTEM.QNT_QZ_REFLECTION (a
// stored class's modifiers, supers, fields and methods). Both are
// specifications whose functions are native (PRAGMA INTERFACE): the engine
// of each database session answers them from what the catalog stores
// (db/java_reflect.h). Every user may execute them, through public synonyms
// of their names.
#pragma once

#include <string_view>

#include "connection.h"

namespace db::detail {

inline constexpr std::string_view kDbJavaOwner = "SYS", kDbJavaName = "DB_JAVA";
inline constexpr std::string_view kReflectionOwner = "SYSTEM", kReflectionName = "QNT_QZ_REFLECTION";

// Makes (or makes again) both packages, VALID, with their grants and
// synonyms. Runs inside the dictionary's upgrade transaction.
Status ensureServerPackages(Connection& conn);

}  // namespace db::detail

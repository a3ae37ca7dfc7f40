// The natives of the database's Java packages (SYS.DB_JAVA and
// SYSTEM.QNT_QZ_REFLECTION) in an engine session whose stored code runs on
// a database session: each answers from what that session may see of the
// stored Java (db/java_reflect.h).
#pragma once

namespace db {
class Session;
}

namespace engine {

namespace vm {
class Session;
}

// `database` must outlive the tables, or withdrawDatabaseJavaNatives runs first.
void registerDatabaseJavaNatives(vm::Session& engine, db::Session& database);
void withdrawDatabaseJavaNatives(vm::Session& engine);

}  // namespace engine

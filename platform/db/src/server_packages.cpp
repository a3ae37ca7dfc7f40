// The server's Java packages, made with the dictionary: SYS.DB_JAVA.
#include "server_packages.h"

#include <string>

namespace db::detail {

namespace {

constexpr std::string_view kDbJava = R"(PACKAGE DB_JAVA IS
  -- The text of a Java source in pieces of at most 4000 bytes, never cut
  -- inside a character: how many pieces there are, then piece N (from 1).
  -- A source the caller may not see has no pieces.
  FUNCTION INITGETSOURCECHUNKS(OWNER VARCHAR2, NAME VARCHAR2) RETURN NUMBER;
  PRAGMA INTERFACE(C, INITGETSOURCECHUNKS, qzjdbchunks);
  FUNCTION GETSOURCECHUNK(OWNER VARCHAR2, NAME VARCHAR2, N NUMBER) RETURN VARCHAR2;
  PRAGMA INTERFACE(C, GETSOURCECHUNK, qzjdbchunk);
  -- The resolver of a Java object of type OBJTYPE ('JAVA SOURCE' or
  -- 'JAVA CLASS'), as written: ((pattern schema) ...); NULL when it has none.
  FUNCTION RESOLVER(OWNER VARCHAR2, NAME VARCHAR2, OBJTYPE VARCHAR2) RETURN VARCHAR2;
  PRAGMA INTERFACE(C, RESOLVER, qzjdbresolver);
END DB_JAVA;
)";

// GETCLASSFIELDS and GETCLASSMETHODS return VARCHAR2 for every PART, so modifier bits and flags
// come back as text too. The flags differ between them: static is 1 for a field but 4 for a
// method, where 1 marks a constructor.
constexpr std::string_view kReflection = R"(PACKAGE QNT_QZ_REFLECTION IS
  -- Java classes stored in the database, read from their class files. A
  -- class is named by its owner and its name (a/b/C). PKG is the package
  -- the caller lists the class under; it is not needed to find the class.
  -- A class the caller may not see, or a number past the last, gives NULL.
  -- Modifier bits are Java's access flags (0x200 an interface); modifier
  -- words are Java's, in Java's order.
  FUNCTION GETCLASSMODSTRING(OWNER VARCHAR2, PKG VARCHAR2, NAME VARCHAR2) RETURN VARCHAR2;
  PRAGMA INTERFACE(C, GETCLASSMODSTRING, qzjrmodstring);
  FUNCTION GETCLASSMODIFIERS(OWNER VARCHAR2, PKG VARCHAR2, NAME VARCHAR2) RETURN NUMBER;
  PRAGMA INTERFACE(C, GETCLASSMODIFIERS, qzjrmodifiers);
  -- Bit 1: the class has a public static void main(String[]).
  FUNCTION GETCLASSPROPERTIES(OWNER VARCHAR2, PKG VARCHAR2, NAME VARCHAR2) RETURN NUMBER;
  PRAGMA INTERFACE(C, GETCLASSPROPERTIES, qzjrproperties);
  -- N = 0: the superclass; N = 1, 2 ...: the super-interfaces in order.
  FUNCTION GETCLASSSUPERS(OWNER VARCHAR2, NAME VARCHAR2, N NUMBER) RETURN VARCHAR2;
  PRAGMA INTERFACE(C, GETCLASSSUPERS, qzjrsupers);
  -- Part PART of field N (from 1): 1 name, 2 type, 3 descriptor,
  -- 4 modifier words, 5 modifier bits, 6 flags (1 static).
  FUNCTION GETCLASSFIELDS(OWNER VARCHAR2, NAME VARCHAR2, N NUMBER, PART NUMBER) RETURN VARCHAR2;
  PRAGMA INTERFACE(C, GETCLASSFIELDS, qzjrfields);
  -- Part PART of method N (from 1): 1 name (a constructor's is its class's
  -- simple name), 2 return type (NULL for a constructor), 3 descriptor,
  -- 4 modifier words, 5 modifier bits, 6 flags (1 constructor, 2 abstract,
  -- 4 static), 7 parameter list, 8 thrown exceptions (NULL for none).
  FUNCTION GETCLASSMETHODS(OWNER VARCHAR2, NAME VARCHAR2, N NUMBER, PART NUMBER) RETURN VARCHAR2;
  PRAGMA INTERFACE(C, GETCLASSMETHODS, qzjrmethods);
  -- The versions of this interface the package serves.
  FUNCTION GETHIGHESTVERSION RETURN NUMBER;
  PRAGMA INTERFACE(C, GETHIGHESTVERSION, qzjrhighest);
  FUNCTION GETLOWESTVERSION RETURN NUMBER;
  PRAGMA INTERFACE(C, GETLOWESTVERSION, qzjrlowest);
END QNT_QZ_REFLECTION;
)";

// Writes one package straight into the catalog tables, without parsing its source: the object, its
// lines, the grant to PUBLIC, then the public synonym. Each step runs only while `st` holds, so
// the first failure is what the caller gets. Rows written before it are not undone here; that is
// left to the caller's transaction.
Status makePackage(Connection& c, std::string_view owner, std::string_view name, std::string_view source) {
  const std::string o(owner), n(name);
  // Made again from scratch: an older build's rows go, grants and synonyms with them.
  Status st = c.run(R"(DELETE FROM "SYS.OBJECTS" WHERE (owner = ?1 AND name = ?2 AND type IN ('PACKAGE', 'PACKAGE BODY'))
                       OR (owner = 'PUBLIC' AND name = ?2 AND type = 'SYNONYM'))",
                    {o, n});
  // Filled from the RETURNING row; the source lines and the grant below are keyed by it.
  long long id = 0;
  if (st)
    st = c.run(R"(INSERT INTO "SYS.OBJECTS"(owner, name, type, status, created, last_ddl)
                  VALUES (?1, ?2, 'PACKAGE', 'VALID', datetime('now'), datetime('now')) RETURNING object_id)",
               {o, n}, [&](sqlite3_stmt* s) { id = sqlite3_column_int64(s, 0); });
  // Raised before use, so the first line is numbered 1.
  std::int64_t line = 0;
  for (std::size_t at = 0; st && at < source.size();) {
    std::size_t end = source.find('\n', at);
    // The line break stays with its line, so the rows joined in order give back the exact text.
    // "A\nB" gives "A\n" (0 to 2) and "B" (2 to 3); a break at the very end adds no empty row.
    end = end == std::string_view::npos ? source.size() : end + 1;
    st = c.run(R"(INSERT INTO "SYS.SOURCE"(object_id, line, text) VALUES (?1, ?2, ?3))",
               {std::int64_t{id}, ++line, std::string(source.substr(at, end - at))});
    at = end;
  }
  if (st)
    st = c.run(R"(INSERT INTO "SYS.OBJECT_PRIVS"(object_id, grantee, grantor, privilege)
                  VALUES (?1, 'PUBLIC', ?2, 'EXECUTE'))",
               {std::int64_t{id}, o});
  // The synonym is an object of its own, with its own id.
  long long synonym = 0;
  if (st)
    st = c.run(R"(INSERT INTO "SYS.OBJECTS"(owner, name, type, status, created, last_ddl)
                  VALUES ('PUBLIC', ?1, 'SYNONYM', 'VALID', datetime('now'), datetime('now')) RETURNING object_id)",
               {n}, [&](sqlite3_stmt* s) { synonym = sqlite3_column_int64(s, 0); });
  // The target is held by owner and name, not by the package's id.
  if (st)
    st = c.run(R"(INSERT INTO "SYS.SYNONYMS"(object_id, table_owner, table_name) VALUES (?1, ?2, ?3))",
               {std::int64_t{synonym}, o, n});
  return st;
}

}  // namespace

Status ensureServerPackages(Connection& conn) {
  Status st = makePackage(conn, kDbJavaOwner, kDbJavaName, kDbJava);
  if (st) st = makePackage(conn, kReflectionOwner, kReflectionName, kReflection);
  // Called once, after both packages are written, and not at all when either fails.
  if (st) conn.catalogChanged();
  return st;
}

}  // namespace db::detail

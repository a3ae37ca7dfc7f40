// The SQL statements that save, compile and drop stored units and that
// save and drop database triggers. The SQL words are fixed here, never taken
// from display texts (a translated resource file must not change the SQL),
// and every identifier part that is not a plain upper-case SQL identifier
// is quoted, with embedded double quotes doubled.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

// A plain upper-case SQL identifier (letter, then letters, digits, _ $ #) as
// it is; anything else in double quotes.
std::string sqlIdentifier(std::string_view part);
// owner.name, the owner left out when it is the connected user.
std::string sqlName(std::string_view owner, std::string_view name, bool ownerIsUser);

// A grantee as typed: a plain SQL identifier in any case stands for the
// upper-case name (as SQL reads it bare); a name in double quotes (embedded
// quotes doubled) stands for itself and is kept as written. Anything else,
// and any line end, is no user name: none.
std::optional<std::string> sqlGrantee(std::string_view typed);
// "GRANT EXECUTE ON <object> TO <grantee>;\n", or the REVOKE ... FROM of it;
// both names already in their SQL form.
std::string grantStatement(std::string_view object, std::string_view grantee, bool grant);

// Kind bits of stored units.
enum : std::uint32_t {
  kStoredPackageSpec = 0x4, kStoredPackageBody = 0x8, kStoredFunction = 0x10, kStoredFunctionBody = 0x20,
  kStoredProcedure = 0x40, kStoredProcedureBody = 0x80, kStoredTypeSpec = 0x400, kStoredTypeBody = 0x800,
  kStoredJavaClass = 0x1000, kStoredJavaSource = 0x2000,
};

// The SQL words of a kind ("PROCEDURE", "PACKAGE BODY", ...).
std::string_view sqlKindWord(std::uint32_t kind);

// One resolver entry of a Java unit: a name pattern and the schema searched.
struct ResolverEntry {
  std::string pattern;
  std::string schema;
};
// "((pattern schema)(pattern schema))", or empty without entries.
std::string resolverSpec(std::span<const ResolverEntry> entries);

// The first line of a save: "CREATE OR REPLACE\n", or for a Java unit the
// Java source head naming the unit (and its resolver) ending in " AS\n".
std::string saveHead(std::uint32_t kind, std::string_view sqlName, std::span<const ResolverEntry> resolver = {});
// "ALTER <kind> <name>[ BODY][ RESOLVER (...)] COMPILE;\n" (RESOLVE for a
// Java class).
std::string compileStatement(std::uint32_t kind, std::string_view sqlName,
                             std::span<const ResolverEntry> resolver = {});
// "DROP <kind> <name>;\n": a specification drops the whole package or
// type, a body only the body.
std::string dropStatement(std::uint32_t kind, std::string_view sqlName);

// A database trigger as its editor holds it.
struct TriggerDefinition {
  std::string owner, name;          // the trigger
  std::string baseOwner, baseName;  // the table or view it is on
  bool onView = false;
  bool before = false;                        // tables: BEFORE, else AFTER
  bool onInsert = false, onUpdate = false, onDelete = false;
  std::vector<std::string> updateColumns;     // tables, UPDATE only
  bool rowLevel = false;
  std::string newName, oldName;               // correlation names (row level)
  std::string when;                           // tables, row level
  std::string body;
};
// The event words: "INSERT", "UPDATE", "DELETE", "INSERT OR UPDATE",
// "INSERT OR DELETE", "DELETE OR UPDATE", "INSERT OR DELETE OR UPDATE";
// empty for no event.
std::string triggerEvents(bool insert, bool update, bool remove);
// The statement, in the clause order of the trigger syntax. Empty with a
// reason when the definition lacks a name, a base object, an event or a
// body.
std::string triggerStatement(const TriggerDefinition& t, bool ownerIsUser, std::string& why);
// "DROP TRIGGER <name>;\n".
std::string triggerDropStatement(std::string_view owner, std::string_view name, bool ownerIsUser);

}  // namespace ui

// Stored program units in the catalog: store, compile, invalidate, drop.
#include "unit_store.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "declared_type.h"
#include "dialect_names.h"
#include "java_compile.h"
#include "java_store.h"
#include "object_values.h"
#include "triggers.h"
#include "unit_shapes.h"

namespace db::detail {

namespace {

// Spelled exactly as the type column of SYS.OBJECTS holds them: upper case, with one space in the
// two-word types. isUnitType compares whole strings, so a lower case "procedure" is not found.
constexpr std::string_view kUnitTypes[] = {"PROCEDURE", "FUNCTION",   "PACKAGE",     "PACKAGE BODY",
                                           "TYPE",      "TYPE BODY",  "TRIGGER",     "JAVA SOURCE",
                                           "JAVA CLASS", "JAVA RESOURCE"};

// Reads a result column as a string: a text value comes back unchanged, a value of another kind
// goes through toText.
std::string text(sqlite3_stmt* s, int col) {
  const Value v = columnValue(s, col);
  if (auto p = std::get_if<std::string>(&v)) return *p;
  return toText(v);
}

// Types that share the schema's namespace with tables and views.
bool schemaNamespace(std::string_view type) {
  // These four kinds may carry the name of another object of the same owner. A body must, as it
  // has the name of its specification. storeUnit reports a name clash only when both the old and
  // the new type pass this test.
  return type != "PACKAGE BODY" && type != "TYPE BODY" && type != "TRIGGER" && type != "INDEX";
}

// The specification a body belongs to.
std::string specOf(std::string_view type) {
  // Empty for a type that is not a body, which compileAndRecord takes as "no specification to
  // depend on".
  if (type == "PACKAGE BODY") return "PACKAGE";
  if (type == "TYPE BODY") return "TYPE";
  return {};
}

// What a compiler sees of the database: the unit owner's view of the catalog.
class CatalogView : public UnitCatalog {
 public:
  // Keeps a reference to the connection but its own copy of the owner, so a view must not outlive
  // the connection. compileAndRecord makes one for a single compile.
  CatalogView(Connection& c, std::string owner) : c_(c), owner_(std::move(owner)) {}

  bool findSpecification(std::string_view owner, std::string_view name, UnitSource& out) override {
    // A name written without owner is looked up in the unit owner's schema first. Synonyms are
    // tried only when that finds no unit the owner may execute, so a direct object hides a synonym
    // of the same name.
    std::string o(owner.empty() ? owner_ : owner);
    if (find(o, std::string(name), out)) return true;
    // A synonym naming a unit: of the owner written, else the unit owner's
    // or a public one; chains followed to their end.
    std::string to = o, tn(name);
    // With an owner written, only that owner's synonyms can start the chain; public ones count for
    // unqualified names alone. In both cases the end of the chain goes through find again, so the
    // privilege is checked on the target unit itself.
    if (!owner.empty()) return followSynonyms(c_, to, tn) && find(to, tn, out);
    return unqualifiedSynonym(c_, owner_, std::string(name), to, tn) && find(to, tn, out);
  }

  bool describeTable(std::string_view owner, std::string_view name, std::string& ownerOut,
                     std::vector<TableColumn>& out) override {
    // Cleared before the lookup, so a table that is absent or not permitted leaves no columns of
    // an earlier call. ownerOut may already be set when false is returned, so read it only after
    // true.
    out.clear();
    std::string o(owner.empty() ? owner_ : owner);
    long long id = 0;
    (void)c_.run(R"(SELECT object_id, owner FROM "SYS.OBJECTS" WHERE owner = ?1 AND name = ?2
                    AND type IN ('TABLE', 'VIEW'))",
                 {o, std::string(name)}, [&](sqlite3_stmt* s) {
                   id = sqlite3_column_int64(s, 0);
                   ownerOut = text(s, 1);
                 });
    // An id of 0 means that no row matched. Absent and not permitted give the same answer, so the
    // compiler can't tell a hidden table from a missing one.
    if (!id || !mayUse(id, ownerOut, "SELECT")) return false;
    (void)c_.run(R"(SELECT name, data_type, data_length, data_precision, data_scale
                    FROM "SYS.COLUMNS" WHERE object_id = ?1 ORDER BY column_id)",
                 {std::int64_t{id}}, [&](sqlite3_stmt* s) {
                   TableColumn col;
                   col.name = text(s, 0);
                   col.dataType = text(s, 1);
                   auto num = [&](int k) {
                     // For length and precision -1 stands for NULL.
                     return sqlite3_column_type(s, k) == SQLITE_NULL ? -1 : sqlite3_column_int(s, k);
                   };
                   col.length = num(2);
                   col.precision = num(3);
                   // Scale is set only when present, since a negative scale is valid for a number
                   // and -1 could not mark a missing one.
                   if (sqlite3_column_type(s, 4) != SQLITE_NULL) col.scale = sqlite3_column_int(s, 4);
                   out.push_back(std::move(col));
                 });
    return true;
  }

  bool isSequence(std::string_view owner, std::string_view name) override {
    const std::string o(owner.empty() ? owner_ : owner);
    long long id = 0;
    (void)c_.run(R"(SELECT object_id FROM "SYS.OBJECTS" WHERE owner = ?1 AND name = ?2 AND type = 'SEQUENCE')",
                 {o, std::string(name)}, [&](sqlite3_stmt* s) { id = sqlite3_column_int64(s, 0); });
    return id && mayUse(id, o, "SELECT");
  }

 private:
  // Finds only specifications and standalone units, never a body or a trigger. The owner, name and
  // type in out are filled before the privilege check and mean something only when the result is
  // true.
  bool find(const std::string& owner, const std::string& name, UnitSource& out) {
    long long id = 0;
    (void)c_.run(R"(SELECT object_id, owner, name, type FROM "SYS.OBJECTS"
                    WHERE owner = ?1 AND name = ?2
                    AND type IN ('PACKAGE', 'TYPE', 'PROCEDURE', 'FUNCTION'))",
                 {owner, name}, [&](sqlite3_stmt* s) {
                   id = sqlite3_column_int64(s, 0);
                   out.owner = text(s, 1);
                   out.name = text(s, 2);
                   out.type = text(s, 3);
                 });
    if (!id || !mayUse(id, out.owner, "EXECUTE")) return false;
    // Each stored line still ends in its own newline, so joining the rows in line order gives back
    // the text as storeSource received it.
    out.source.clear();
    (void)c_.run(R"(SELECT text FROM "SYS.SOURCE" WHERE object_id = ?1 ORDER BY line)",
                 {std::int64_t{id}}, [&](sqlite3_stmt* s) { out.source += text(s, 0); });
    return true;
  }

  // The unit's owner may use its own objects, granted ones and, with the
  // ANY privilege, all.
  bool mayUse(long long id, const std::string& objectOwner, std::string_view privilege) {
    // Owners compare without regard to ASCII case. Objects of the unit's own schema need no grant
    // row at all.
    if (asciiUpper(objectOwner) == asciiUpper(owner_)) return true;
    // One row from either half of the query is enough: a grant on this object, or the matching ANY
    // privilege. For EXECUTE on object 12 that is a row for 12 in SYS.OBJECT_PRIVS, or EXECUTE ANY
    // PROCEDURE in SYS.SYSTEM_PRIVS. Only grants to the owner or to PUBLIC count.
    bool ok = false;
    (void)c_.run(R"(SELECT 1 FROM "SYS.OBJECT_PRIVS" WHERE object_id = ?1
                    AND grantee IN (?2, 'PUBLIC') AND privilege = ?3
                    UNION ALL SELECT 1 FROM "SYS.SYSTEM_PRIVS" WHERE grantee IN (?2, 'PUBLIC')
                    AND privilege = ?4)",
                 {std::int64_t{id}, owner_, std::string(privilege),
                  std::string(privilege == "EXECUTE" ? "EXECUTE ANY PROCEDURE" : "SELECT ANY TABLE")},
                 [&](sqlite3_stmt*) { ok = true; });
    return ok;
  }

  Connection& c_;
  std::string owner_;
};

// Empties what storeUnit is about to write anew for a replaced unit. The SYS.OBJECTS row stays,
// and so does SYS.UNIT_STATE, because compileAndRecord still needs the old signature to see
// whether the new one differs.
Status clearUnitRows(Connection& c, long long id) {
  for (std::string_view table : {"SYS.SOURCE", "SYS.ERRORS", "SYS.DEPENDENCIES", "SYS.TRIGGERS",
                                 "SYS.TRIGGER_COLS", "SYS.TYPES", "SYS.TYPE_ATTRS",
                                 "SYS.TYPE_METHODS", "SYS.COLL_TYPES"}) {
    // SQL can't bind a table name as a parameter, so it is joined into the text; the names come
    // from the fixed list above.
    Status st = c.run("DELETE FROM \"" + std::string(table) + "\" WHERE object_id = ?1",
                      {std::int64_t{id}});
    if (!st) return st;
  }
  return {};
}

}  // namespace

// Writes one row per line, numbered from 1, with the newline kept in the row. "a\nb" becomes (1,
// "a\n") and (2, "b"); a final newline adds no empty last row, and an empty source writes no rows.
Status storeSource(Connection& c, long long id, std::string_view source) {
  std::int64_t line = 0;
  std::size_t at = 0;
  while (at < source.size()) {
    std::size_t end = source.find('\n', at);
    // The end lies one past the newline, or at the end of the text when the last line has none. It
    // is always beyond the start, so the loop ends.
    end = end == std::string_view::npos ? source.size() : end + 1;
    Status st = c.run(R"(INSERT INTO "SYS.SOURCE"(object_id, line, text) VALUES (?1, ?2, ?3))",
                      {std::int64_t{id}, ++line, std::string(source.substr(at, end - at))});
    if (!st) return st;
    at = end;
  }
  return {};
}

namespace {

// The shapes mark a missing number with a negative value, which the dictionary shows as NULL; 0 is
// stored as 0.
Value optionalInt(int v) { return v < 0 ? Value{Null{}} : Value{std::int64_t{v}}; }
// Takes an optional rather than a negative mark, so that a scale of -2 is stored as -2 and only a
// missing one becomes NULL.
Value optionalScale(std::optional<int> v) { return v ? Value{std::int64_t{*v}} : Value{Null{}}; }
Value optionalText(const std::string& v) { return v.empty() ? Value{Null{}} : Value{v}; }

// An attribute's or element's type named without owner is a type of the
// unit's own schema when that schema holds one of the name; the dictionary
// row then names the owner, as it does for a type written with it.
void settleTypeOwner(Connection& c, const std::string& unitOwner, TypeAttr& a) {
  // An owner that was written is kept. A name with no such type in the schema, as a built-in one
  // would be, leaves the owner empty, and storeShape then writes NULL.
  if (!a.typeOwner.empty() || a.typeName.empty()) return;
  (void)c.run(R"(SELECT owner FROM "SYS.OBJECTS" WHERE owner = ?1 AND name = ?2 AND type = 'TYPE')",
              {unitOwner, a.typeName}, [&](sqlite3_stmt* s) { a.typeOwner = text(s, 0); });
}

// Writes the dictionary rows that come from the text alone, before any compiler runs. Only
// triggers and type specifications have them; other units return at once.
Status storeShape(Connection& c, long long id, const UnitSource& unit) {
  if (unit.type == "TRIGGER") {
    TriggerShape shape;
    Status st = readTriggerShape(unit.source, shape);
    if (!st) return st;
    // A table written without owner is looked for in the trigger's own schema.
    const std::string tableOwner = shape.tableOwner.empty() ? unit.owner : shape.tableOwner;
    bool table = false;
    st = c.run(R"(SELECT 1 FROM "SYS.OBJECTS" WHERE owner = ?1 AND name = ?2
                  AND type IN ('TABLE', 'VIEW'))",
               {tableOwner, shape.table}, [&](sqlite3_stmt*) { table = true; });
    if (!st) return st;
    // A trigger can't be stored without its table or view, unlike a unit with compile errors,
    // which is stored as INVALID.
    if (!table) return fail(err::kNoSuchObject, tableOwner + "." + shape.table);
    st = c.run(R"(INSERT INTO "SYS.TRIGGERS"(object_id, table_owner, table_name, trigger_type,
                  triggering_event, referencing_names, when_clause, trigger_body)
                  VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8))",
               {std::int64_t{id}, tableOwner, shape.table, shape.triggerType(),
                shape.triggeringEvent(),
                "REFERENCING NEW AS " + shape.newName + " OLD AS " + shape.oldName,
                optionalText(shape.whenClause), shape.body});
    for (const auto& col : shape.columns) {
      // Covers the SYS.TRIGGERS insert above as well as the previous round, so the first failure
      // is the one returned.
      if (!st) break;
      st = c.run(R"(INSERT INTO "SYS.TRIGGER_COLS"(object_id, column_name) VALUES (?1, ?2))",
                 {std::int64_t{id}, col});
    }
    return st;
  }
  if (unit.type != "TYPE") return {};
  TypeShape shape;
  // A type whose text can't be read as a shape is no failure of the statement: it gets no
  // SYS.TYPES rows, and the compile that follows decides its status.
  if (!readTypeShape(unit.source, shape)) return {};
  settleTypeOwner(c, unit.owner, shape.element);
  for (TypeAttr& a : shape.attrs) settleTypeOwner(c, unit.owner, a);
  // Attributes and methods are stored as counts here; the rows for each follow below. A collection
  // also gets one SYS.COLL_TYPES row for its element.
  Status st = c.run(R"(INSERT INTO "SYS.TYPES"(object_id, typecode, attributes, methods)
                       VALUES (?1, ?2, ?3, ?4))",
                    {std::int64_t{id}, std::string(shape.collection ? "COLLECTION" : "OBJECT"),
                     static_cast<std::int64_t>(shape.attrs.size()),
                     static_cast<std::int64_t>(shape.methods.size())});
  if (st && shape.collection) {
    const TypeAttr& e = shape.element;
    st = c.run(R"(INSERT INTO "SYS.COLL_TYPES"(object_id, coll_type, upper_bound, elem_type_owner,
                  elem_type_name, elem_type_mod, length, precision, scale)
                  VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9))",
               {std::int64_t{id}, shape.collType,
                shape.upperBound < 0 ? Value{Null{}} : Value{std::int64_t{shape.upperBound}},
                optionalText(e.typeOwner), e.typeName, optionalText(e.typeMod), optionalInt(e.length),
                optionalInt(e.precision), optionalScale(e.scale)});
  }
  std::int64_t n = 0;
  for (const auto& a : shape.attrs) {
    if (!st) break;
    st = c.run(R"(INSERT INTO "SYS.TYPE_ATTRS"(object_id, attr_no, attr_name, attr_type_owner,
                  attr_type_name, attr_type_mod, length, precision, scale)
                  VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9))",
               {std::int64_t{id}, ++n, a.name, optionalText(a.typeOwner), a.typeName, optionalText(a.typeMod),
                optionalInt(a.length), optionalInt(a.precision), optionalScale(a.scale)});
  }
  // Methods are numbered from 1 on their own, not onward from the attributes.
  n = 0;
  for (const auto& m : shape.methods) {
    if (!st) break;
    st = c.run(R"(INSERT INTO "SYS.TYPE_METHODS"(object_id, method_no, method_name, method_type,
                  results) VALUES (?1, ?2, ?3, ?4, ?5))",
               {std::int64_t{id}, ++n, m.name, m.kind, std::int64_t{m.function ? 1 : 0}});
  }
  return st;
}

// The type of a referenced object, found by name when the compiler gave none.
std::string referencedType(Connection& c, const std::string& owner, const std::string& name) {
  // The comparison in ORDER BY gives 0 for a real object and 1 for a synonym, so a synonym is
  // taken only when nothing else has the name. The result is empty when no object matches, and
  // addDependency then records nothing.
  std::string type;
  (void)c.run(R"(SELECT type FROM "SYS.OBJECTS" WHERE owner = ?1 AND name = ?2
                 AND type IN ('PACKAGE', 'TYPE', 'PROCEDURE', 'FUNCTION', 'TABLE', 'VIEW',
                              'SEQUENCE', 'SYNONYM')
                 ORDER BY type = 'SYNONYM' LIMIT 1)",
              {owner, name}, [&](sqlite3_stmt* s) { type = text(s, 0); });
  return type;
}

// A Java source through javac: the classes of its last compile go, the ones
// it compiles to now are stored as JAVA CLASS objects of its owner. Without a
// JDK it stays INVALID with kJavaUnavailable.
Status compileJavaUnit(Connection& c, long long id, const UnitSource& unit, UnitCompileResult& result,
                       const CompiledJava* java) {
  // Done before compiling, so a source that fails now leaves no classes of its earlier text
  // behind.
  Status st = dropClassesOfSource(c, id);
  if (!st) return st;
  // A result compiled beforehand is used only when it was made from exactly this text; otherwise
  // the source is compiled here.
  JavacResult javac = java && java->source == unit.source ? java->result : compileJavaSource(unit.name, unit.source);
  if (!javac.available) {
    // Returned as a message with a good status: the statement succeeds, while the error entry
    // makes the unit INVALID.
    result.messages.push_back({0, 0, err::kJavaUnavailable, true, "Java is not available in this database"});
    return {};
  }
  result.messages = std::move(javac.messages);
  if (result.hasErrors()) return {};
  for (const Bytes& bytes : javac.classes) {
    std::string name;
    // The source's id goes with each class, which is how dropClassesOfSource can find them at the
    // next compile or drop.
    st = storeJavaClass(c, unit.owner, bytes, false, id, name);
    // A class another object holds already is the source's error, not the statement's.
    if (st.number == 955 || st.number == err::kBadClassFile)
      result.messages.push_back({0, 0, st.number, true, "class " + (name.empty() ? std::string("?") : name) + ": " + st.text});
    else if (!st)
      return st;
  }
  // All of the source's classes or none.
  return result.hasErrors() ? dropClassesOfSource(c, id) : Status{};
}

// Compiles the unit and records the outcome; invalidates dependants when
// the specification's signature changed.
Status compileAndRecord(Connection& c, long long id, const UnitSource& unit, bool& withErrors,
                        const CompiledJava* java) {
  // Each kind of unit only fills result here; the recording below is common to all. An error in
  // the unit's code becomes a message and an INVALID status, while a returned Status that is not
  // good means the statement itself failed.
  UnitCompileResult result;
  if (unit.type == "JAVA CLASS") {
    // A class was checked when stored; resolving reads its bytes again.
    JavaClassFile cf;
    if (Status bad = loadJavaClass(c, id, cf); !bad)
      result.messages.push_back({0, 0, bad.number, true, bad.text});
  } else if (unit.type == "JAVA SOURCE") {
    if (Status st = compileJavaUnit(c, id, unit, result, java); !st) return st;
  } else if (unit.type.starts_with("JAVA")) {
    result.messages.push_back({0, 0, err::kJavaUnavailable, true, "Java is not available in this database"});
  } else if (auto compiler = installedUnitCompiler()) {
    // Names are resolved with the rights of the unit's owner, not those of the user who sent the
    // statement.
    CatalogView view(c, unit.owner);
    result = compiler->compile(unit, view);
  } else {
    result.messages.push_back({0, 0, 0, true, "no compiler is installed for stored units"});
  }
  Status st;
  // storeUnit has already cleared these for a replaced unit, but recompileUnit has not, and
  // without this the rows of the last compile would pile up.
  for (std::string_view table : {"SYS.ERRORS", "SYS.DEPENDENCIES"})
    if (!(st = c.run("DELETE FROM \"" + std::string(table) + "\" WHERE object_id = ?1",
                     {std::int64_t{id}})))
      return st;
  std::int64_t seq = 0;
  for (const auto& m : result.messages) {
    st = c.run(R"(INSERT INTO "SYS.ERRORS"(object_id, sequence, line, position, text, attribute,
                  message_number) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7))",
               {std::int64_t{id}, ++seq, std::int64_t{m.line}, std::int64_t{m.position}, m.text,
                std::string(m.error ? "ERROR" : "WARNING"), std::int64_t{m.number}});
    if (!st) return st;
  }
  // A compiler may report the same object more than once, and the body and trigger rules below may
  // add it too; the set keeps one row for each owner, name and type.
  std::set<std::tuple<std::string, std::string, std::string>> seen;
  auto addDependency = [&](const std::string& owner, const std::string& name,
                           const std::string& type) -> Status {
    // An empty type means the object was not found. A unit that names itself, as a recursive one
    // does, is not its own dependant.
    if (type.empty() || (owner == unit.owner && name == unit.name && type == unit.type)) return {};
    if (!seen.emplace(owner, name, type).second) return {};
    return c.run(R"(INSERT INTO "SYS.DEPENDENCIES"(object_id, referenced_owner, referenced_name,
                    referenced_type) VALUES (?1, ?2, ?3, ?4))",
                 {std::int64_t{id}, owner, name, type});
  };
  // Ties a body to its specification even when the compiler lists no such reference, so that a
  // changed specification invalidates the body.
  if (const std::string spec = specOf(unit.type); !spec.empty())
    if (!(st = addDependency(unit.owner, unit.name, spec))) return st;
  if (unit.type == "TRIGGER") {
    TriggerShape shape;
    if (readTriggerShape(unit.source, shape))
      if (!(st = addDependency(shape.tableOwner.empty() ? unit.owner : shape.tableOwner,
                               shape.table, referencedType(c, shape.tableOwner.empty() ? unit.owner : shape.tableOwner, shape.table))))
        return st;
  }
  for (const auto& r : result.references) {
    const std::string owner = r.owner.empty() ? unit.owner : r.owner;
    const std::string type = r.type.empty() ? referencedType(c, owner, r.name) : r.type;
    if (!(st = addDependency(owner, r.name, type))) return st;
  }
  withErrors = result.hasErrors();
  if (!(st = c.run(R"(UPDATE "SYS.OBJECTS" SET status = ?2 WHERE object_id = ?1)",
                   {std::int64_t{id}, std::string(withErrors ? "INVALID" : "VALID")})))
    return st;
  // The signature as text (all 64 bits); NULL when the unit does not compile.
  const Value signature = withErrors ? Value{Null{}} : Value{std::to_string(result.signature)};
  // Read before the upsert below overwrites it. known tells a unit with no row yet from one whose
  // last compile failed and left NULL.
  Value old = Null{};
  bool known = false;
  if (!(st = c.run(R"(SELECT signature FROM "SYS.UNIT_STATE" WHERE object_id = ?1)",
                   {std::int64_t{id}}, [&](sqlite3_stmt* s) {
                     known = true;
                     old = columnValue(s, 0);
                   })))
    return st;
  if (!(st = c.run(R"(INSERT INTO "SYS.UNIT_STATE"(object_id, signature) VALUES (?1, ?2)
                      ON CONFLICT(object_id) DO UPDATE SET signature = ?2)",
                   {std::int64_t{id}, signature})))
    return st;
  // Dependants are invalidated on the first compile or when the signature differs. If it was 42
  // and is 42 again, they stay VALID; if it was 42 and the unit now fails, the signature is NULL
  // and they become INVALID. Bodies and triggers never pass this on.
  if (isSpecificationType(unit.type) && (!known || old != signature))
    if (!(st = invalidateDependants(c, unit.owner, unit.name, unit.type))) return st;
  return {};
}

}  // namespace

bool isUnitType(std::string_view type) {
  return std::find(std::begin(kUnitTypes), std::end(kUnitTypes), type) != std::end(kUnitTypes);
}

// The units whose signature others compile against. Changing a body alone leaves the callers
// valid.
bool isSpecificationType(std::string_view type) {
  return type == "PACKAGE" || type == "TYPE" || type == "PROCEDURE" || type == "FUNCTION";
}

Status invalidateDependants(Connection& c, const std::string& owner, const std::string& name,
                            const std::string& type) {
  // Starts with the direct dependants and adds theirs in turn: if B uses A and C uses B, changing
  // A marks B and C. UNION drops ids already found, so units that refer to each other don't loop
  // forever, and the last condition spares the unit itself. References are matched by name rather
  // than id, so this also works after the unit's row is deleted.
  return c.run(R"(WITH RECURSIVE dep(id) AS (
        SELECT d.object_id FROM "SYS.DEPENDENCIES" d
        WHERE d.referenced_owner = ?1 AND d.referenced_name = ?2 AND d.referenced_type = ?3
        UNION
        SELECT d.object_id FROM dep JOIN "SYS.OBJECTS" o ON o.object_id = dep.id
        JOIN "SYS.DEPENDENCIES" d ON d.referenced_owner = o.owner AND d.referenced_name = o.name
        AND d.referenced_type = o.type)
      UPDATE "SYS.OBJECTS" SET status = 'INVALID'
      WHERE object_id IN (SELECT id FROM dep)
      AND NOT (owner = ?1 AND name = ?2 AND type = ?3))",
               {owner, name, type});
}

// Runs in a fixed order: check the name, clear or create the object row, store source and shape,
// compile, then bring the table's triggers in line. The later steps need the id and the rows of
// the earlier ones.
Status storeUnit(Connection& c, const UnitSource& unit, bool replace, bool& withErrors, const CompiledJava* java) {
  withErrors = false;
  long long id = 0;
  bool clash = false;
  Status st = c.run(R"(SELECT object_id, type FROM "SYS.OBJECTS" WHERE owner = ?1 AND name = ?2)",
                    {unit.owner, unit.name}, [&](sqlite3_stmt* s) {
                      const std::string type = text(s, 1);
                      // The same type means a replacement and gives the id to reuse. For a new
                      // TYPE T, an existing TYPE BODY T is no clash, but an existing TABLE T is.
                      if (type == unit.type) id = sqlite3_column_int64(s, 0);
                      else if (schemaNamespace(type) && schemaNamespace(unit.type) &&
                               !(type.starts_with("JAVA") && unit.type.starts_with("JAVA")))
                        clash = true;  // Java sources and classes of one name live side by side
                    });
  if (!st) return st;
  if (clash || (id && !replace)) return Status{955, "name is already used by an existing object"};
  // A type that tables hold values of keeps its shape.
  if (id && unit.type == "TYPE" && !(st = refuseTypeInUse(c, unit.owner, unit.name))) return st;
  std::string oldTable;
  if (id) {
    // Must be read before clearUnitRows deletes the SYS.TRIGGERS row that names the table.
    if (unit.type == "TRIGGER") oldTable = triggerTable(c, id);
    // A replaced unit keeps its object_id, so grants and the stored signature, which are keyed by
    // it, stay attached.
    st = c.run(R"(UPDATE "SYS.OBJECTS" SET last_ddl = datetime('now') WHERE object_id = ?1)",
               {std::int64_t{id}});
    if (st) st = clearUnitRows(c, id);
  } else {
    // A new unit starts as INVALID and becomes VALID only when compileAndRecord finds no errors.
    st = c.run(R"(INSERT INTO "SYS.OBJECTS"(owner, name, type, status, created, last_ddl)
                  VALUES (?1, ?2, ?3, 'INVALID', datetime('now'), datetime('now'))
                  RETURNING object_id)",
               {unit.owner, unit.name, unit.type},
               [&](sqlite3_stmt* s) { id = sqlite3_column_int64(s, 0); });
  }
  if (!st || !(st = storeSource(c, id, unit.source)) || !(st = storeShape(c, id, unit))) return st;
  c.catalogChanged();
  if (!(st = compileAndRecord(c, id, unit, withErrors, java))) return st;
  if (unit.type == "TRIGGER") {
    // A replaced trigger may have moved to another table. The old table is then synchronised too,
    // or it would go on as if the trigger were still there; when the table is the same, one call
    // is enough.
    if (!oldTable.empty() && oldTable != triggerTable(c, id) && !(st = syncTableTriggers(c, oldTable)))
      return st;
    return syncTableTriggers(c, triggerTable(c, id));
  }
  return {};
}

std::string storedSource(Connection& c, const std::string& owner, const std::string& name, const std::string& type) {
  // A missing unit and a failed query both give an empty string.
  std::string source;
  (void)c.run(R"(SELECT s.text FROM "SYS.SOURCE" s JOIN "SYS.OBJECTS" o ON o.object_id = s.object_id
                 WHERE o.owner = ?1 AND o.name = ?2 AND o.type = ?3 ORDER BY s.line)",
              {owner, name, type}, [&](sqlite3_stmt* s) { source += text(s, 0); });
  return source;
}

Status recompileUnit(Connection& c, const std::string& owner, const std::string& name,
                     const std::string& type, bool& withErrors, const CompiledJava* java, bool remakeStorage) {
  withErrors = false;
  // The source is filled in from the stored rows below. Only the compile is repeated: source and
  // shape rows stay as they are, so the text can't change here.
  UnitSource unit{owner, name, type, {}};
  long long id = 0;
  Status st = c.run(R"(SELECT object_id FROM "SYS.OBJECTS" WHERE owner = ?1 AND name = ?2 AND type = ?3)",
                    {owner, name, type}, [&](sqlite3_stmt* s) { id = sqlite3_column_int64(s, 0); });
  if (!st) return st;
  if (!id) return fail(err::kNoSuchObject, owner + "." + name);
  st = c.run(R"(SELECT text FROM "SYS.SOURCE" WHERE object_id = ?1 ORDER BY line)",
             {std::int64_t{id}}, [&](sqlite3_stmt* s) { unit.source += text(s, 0); });
  if (!st) return st;
  st = c.run(R"(UPDATE "SYS.OBJECTS" SET last_ddl = datetime('now') WHERE object_id = ?1)",
             {std::int64_t{id}});
  if (!st || !(st = compileAndRecord(c, id, unit, withErrors, java))) return st;
  // With remakeStorage false the trigger is compiled and recorded, but its table is not
  // synchronised.
  if (type == "TRIGGER" && remakeStorage) return syncTableTriggers(c, triggerTable(c, id));
  return {};
}

Status dropUnit(Connection& c, const std::string& owner, const std::string& name,
                const std::string& type) {
  // DROP PACKAGE and DROP TYPE take the body with them.
  const bool withBody = type == "PACKAGE" || type == "TYPE";
  // Collected in full first, so that the deletes below don't change SYS.OBJECTS while the query is
  // still reading it.
  std::vector<std::pair<long long, std::string>> gone;
  Status st = c.run(R"(SELECT object_id, type FROM "SYS.OBJECTS" WHERE owner = ?1 AND name = ?2
                       AND (type = ?3 OR (?4 AND type = ?3 || ' BODY')))",
                    {owner, name, type, std::int64_t{withBody ? 1 : 0}},
                    [&](sqlite3_stmt* s) { gone.emplace_back(sqlite3_column_int64(s, 0), text(s, 1)); });
  if (!st) return st;
  if (gone.empty()) return fail(err::kNoSuchObject, owner + "." + name);
  // Checked before the first delete, so a type that is refused keeps its body too.
  if (type == "TYPE" && !(st = refuseTypeInUse(c, owner, name))) return st;
  for (const auto& [id, t] : gone) {
    // The table's name is fetched while the trigger still exists, and the table is synchronised
    // after the delete, when the trigger no longer counts.
    const std::string table = t == "TRIGGER" ? triggerTable(c, id) : std::string();
    if (t == "JAVA SOURCE" && !(st = dropClassesOfSource(c, id))) return st;
    if (!(st = c.run(R"(DELETE FROM "SYS.OBJECTS" WHERE object_id = ?1)", {std::int64_t{id}})))
      return st;
    if (!table.empty() && !(st = syncTableTriggers(c, table))) return st;
    if (!(st = invalidateDependants(c, owner, name, t))) return st;
  }
  // Run once after the loop, when the dropped objects no longer use their names.
  if (type.starts_with("JAVA") && !(st = forgetUnusedJavaNames(c))) return st;
  c.catalogChanged();
  return {};
}

}  // namespace db::detail

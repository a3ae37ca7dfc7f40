// Values of user types in tables: columns of object and collection types, object tables.
#include "object_values.h"

#include <vector>

#include "admin.h"
#include "db/session.h"
#include "sql_function_args.h"

namespace db::detail {

using common::Tok;

namespace {

constexpr int kInconsistentTypes = 932;
constexpr int kInvalidDatatype = 902;
constexpr int kWrongArgumentCount = 2315;
constexpr int kVarrayLimit = 22909;
constexpr int kTypeInUse = 2303;

std::string text(sqlite3_stmt* s, int col) {
  const Value v = columnValue(s, col);
  if (auto p = std::get_if<std::string>(&v)) return *p;
  return toText(v);
}

std::int64_t intOr0(sqlite3_stmt* s, int col) {
  return sqlite3_column_type(s, col) == SQLITE_NULL ? 0 : sqlite3_column_int64(s, col);
}

// An attribute of an object type, or the element of a collection type.
struct Slot {
  // An empty typeOwner means a built-in type or, for other names, a type of the enclosing type's
  // owner; slotType decides which.
  std::string name, typeOwner, typeName;
  std::int64_t length = 0, precision = 0, scale = 0;
};

// Filled by readShape: an object type uses attributes, in constructor order, and a collection uses
// element, with limit counting only when varray is set.
struct TypeShape {
  bool collection = false;
  bool varray = false;
  std::int64_t limit = 0;
  std::vector<Slot> attributes;
  Slot element;
};

bool builtinNumber(std::string_view t) {
  for (std::string_view w : {"NUMBER", "INTEGER", "INT", "SMALLINT", "DECIMAL", "NUMERIC", "FLOAT", "REAL",
                             "DOUBLE PRECISION", "BINARY_INTEGER", "PLS_INTEGER", "HVS_INTEGER"})
    if (t == w) return true;
  return false;
}

bool builtinOther(std::string_view t) {
  for (std::string_view w : {"VARCHAR2", "VARCHAR", "CHAR", "NCHAR", "NVARCHAR2", "DATE", "RAW", "LONG",
                             "LONG RAW", "ROWID", "CLOB", "BLOB", "BOOLEAN"})
    if (t == w) return true;
  return false;
}

// The user type a slot names, with the owner of the enclosing type when it
// names none; false for a built-in type.
bool slotType(const Slot& s, const std::string& enclosingOwner, TypeRef& out) {
  // A slot with no owner and type ADDRESS inside a type of HR yields HR.ADDRESS, while NUMBER
  // yields false. An explicit owner wins even when the name equals a built-in one.
  if (s.typeOwner.empty() && (builtinNumber(s.typeName) || builtinOther(s.typeName))) return false;
  out = {s.typeOwner.empty() ? enclosingOwner : s.typeOwner, s.typeName};
  return true;
}

// Looks the type up first, then its element or its attributes. An unknown type is not a failure:
// the status is good and found is false, so callers test both. Attributes are appended, so out has
// to arrive empty.
Status readShape(Connection& c, const TypeRef& type, TypeShape& out, bool& found) {
  found = false;
  std::int64_t id = 0;
  std::string code;
  Status st = c.run(R"(SELECT o.object_id, t.typecode FROM "SYS.OBJECTS" o
                       JOIN "SYS.TYPES" t ON t.object_id = o.object_id
                       WHERE o.owner = ?1 AND o.name = ?2 AND o.type = 'TYPE')",
                    {type.owner, type.name}, [&](sqlite3_stmt* s) {
                      id = sqlite3_column_int64(s, 0);
                      code = text(s, 1);
                    });
  if (!st || !id) return st;
  found = true;
  out.collection = code == "COLLECTION";
  if (out.collection)
    return c.run(R"(SELECT coll_type, upper_bound, CASE WHEN elem_type_mod IS NULL THEN elem_type_owner END,
                    coalesce(elem_type_mod || ' ', '') || elem_type_name, length, precision, scale
                    FROM "SYS.COLL_TYPES" WHERE object_id = ?1)",
                 {id}, [&](sqlite3_stmt* s) {
                   out.varray = text(s, 0) != "TABLE";
                   out.limit = intOr0(s, 1);
                   out.element = {"", text(s, 2), text(s, 3), intOr0(s, 4), intOr0(s, 5), intOr0(s, 6)};
                 });
  // A REF slot holds a reference, not a value of the type it points at.
  return c.run(R"(SELECT attr_name, CASE WHEN attr_type_mod IS NULL THEN attr_type_owner END,
                  coalesce(attr_type_mod || ' ', '') || attr_type_name, length, precision, scale
                  FROM "SYS.TYPE_ATTRS" WHERE object_id = ?1 ORDER BY attr_no)",
               {id}, [&](sqlite3_stmt* s) {
                 out.attributes.push_back(
                     {text(s, 0), text(s, 1), text(s, 2), intOr0(s, 3), intOr0(s, 4), intOr0(s, 5)});
               });
}

std::string qualified(const TypeRef& t) { return t.owner + "." + t.name; }

std::string quoteText(std::string_view s) {
  std::string out = "'";
  for (char ch : s) out += ch == '\'' ? std::string("''") : std::string(1, ch);
  return out + "'";
}

std::span<const unsigned char> blobOf(sqlite3_value* v) {
  // Anything but a blob gives an empty span, which isObjectForm then rejects. The span points into
  // SQLite's memory and must not be kept past the function call.
  if (sqlite3_value_type(v) != SQLITE_BLOB) return {};
  const auto* p = static_cast<const unsigned char*>(sqlite3_value_blob(v));
  return {p, p ? static_cast<std::size_t>(sqlite3_value_bytes(v)) : 0};
}

// Whether a value is one of the type: its constructor text begins with the
// type's qualified name and "(".
bool ofType(sqlite3_value* v, const TypeRef& type) {
  const auto stored = blobOf(v);
  if (!isObjectForm(stored)) return false;
  // The bracket ends the name, so a value of HR.ADDRESS is not taken for one of HR.ADDR.
  return objectText(stored).starts_with(qualified(type) + "(");
}

// One argument of a constructor as the text it takes in the value.
Status argumentText(sqlite3_value* v, const Slot& slot, const std::string& owner, std::string& out) {
  if (isNullArg(v)) {
    out = "NULL";
    return {};
  }
  const std::string what = slot.name.empty() ? "the element" : slot.name;
  TypeRef user;
  if (slotType(slot, owner, user)) {
    if (!ofType(v, user))
      return Status{kInconsistentTypes, "inconsistent datatypes: " + what + " takes " + qualified(user)};
    // A nested object goes in without its marker, so the finished value carries one marker, at its
    // very start, before a text such as HR.LINE(HR.POINT(1, 2), NULL).
    out = objectText(blobOf(v));
    return {};
  }
  if (isObjectForm(blobOf(v)))
    return Status{kInconsistentTypes, "inconsistent datatypes: " + what + " takes " + slot.typeName};
  if (builtinNumber(slot.typeName)) {
    core::Number n;
    if (!numberArg(v, n)) return Status{1722, "invalid number for " + what};
    // Precision 0 means an unconstrained number. Otherwise the fitted value, not the one passed
    // in, is written to the text.
    if (slot.precision > 0) {
      auto fitted = n.constrain(static_cast<int>(slot.precision), static_cast<int>(slot.scale));
      if (!fitted) return Status{1438, "value larger than the precision allowed for " + what};
      n = fitted.value();
    }
    out = n.toText();
    return {};
  }
  const std::string s = textArg(v);
  // Measured before quoting, so O'Neil counts 6 bytes although its quoted text has 9.
  if (slot.length > 0 && s.size() > static_cast<std::size_t>(slot.length))  // VARCHAR2(n): n bytes
    return Status{12899, "value too large for " + what + " (at most " + std::to_string(slot.length) + ")"};
  out = quoteText(s);
  return {};
}

// HV_OBJECT(owner, type, args...): the value the type's constructor makes.
void fnObject(sqlite3_context* ctx, int argc, sqlite3_value** v) {
  Connection& c = connOf(ctx);
  if (argc < 2) return resultFailure(ctx, Status{kInvalidDatatype, "HV_OBJECT takes an owner and a type"});
  const TypeRef type{textArg(v[0]), textArg(v[1])};
  TypeShape shape;
  bool found = false;
  Status st = readShape(c, type, shape, found);
  if (!st) return resultFailure(ctx, st);
  if (!found) return resultFailure(ctx, Status{kInvalidDatatype, "type " + qualified(type) + " does not exist"});
  const auto count = static_cast<std::size_t>(argc - 2);
  // An object type needs one argument per attribute, NULL included, while a collection takes any
  // number, even none, up to the varray limit checked next.
  if (!shape.collection && count != shape.attributes.size())
    return resultFailure(ctx, Status{kWrongArgumentCount, "the constructor of " + qualified(type) + " takes " +
                                                               std::to_string(shape.attributes.size()) +
                                                               " arguments"});
  if (shape.varray && shape.limit > 0 && count > static_cast<std::size_t>(shape.limit))
    return resultFailure(ctx, Status{kVarrayLimit, qualified(type) + " holds at most " +
                                                       std::to_string(shape.limit) + " elements"});
  std::string made = qualified(type) + "(";
  for (std::size_t i = 0; i < count; ++i) {
    std::string arg;
    st = argumentText(v[i + 2], shape.collection ? shape.element : shape.attributes[i], type.owner, arg);
    if (!st) return resultFailure(ctx, st);
    // For HR.POINT with arguments 1 and NULL, made grows to HR.POINT(1, NULL). ofType later relies
    // on this start of name and bracket.
    made += (i ? ", " : "") + arg;
  }
  made += ")";
  std::string stored(reinterpret_cast<const char*>(kObjectMarker), sizeof kObjectMarker);
  stored += made;
  sqlite3_result_blob64(ctx, stored.data(), stored.size(), SQLITE_TRANSIENT);
}

// HV_OBJECT_OK(value, owner, type): the check of a user-type column.
void fnObjectOk(sqlite3_context* ctx, int, sqlite3_value** v) {
  const TypeRef type{textArg(v[1]), textArg(v[2])};
  // NULL passes. A wrong value raises an error instead of returning 0, so the statement fails with
  // the expected type named rather than as a failed constraint.
  if (isNullArg(v[0]) || ofType(v[0], type)) return sqlite3_result_int(ctx, 1);
  resultFailure(ctx, Status{kInconsistentTypes, "inconsistent datatypes: expected " + qualified(type)});
}

// The declaration of an object table's column for one attribute.
std::string columnDeclaration(const Slot& a, const std::string& owner) {
  // A user type is written as quoted owner and name. Among built-ins, numbers take precision and
  // scale and the others a length: NUMBER with 10 and 2 gives NUMBER(10,2), VARCHAR2 with 30 gives
  // VARCHAR2(30), and a 0 leaves the bare name.
  TypeRef user;
  if (slotType(a, owner, user)) return quoteName(user.owner) + "." + quoteName(user.name);
  std::string out = a.typeName;
  if (builtinNumber(a.typeName) && a.precision > 0)
    out += "(" + std::to_string(a.precision) + "," + std::to_string(a.scale) + ")";
  else if (!builtinNumber(a.typeName) && a.length > 0)
    out += "(" + std::to_string(a.length) + ")";
  return out;
}

}  // namespace

// Resolves a type a column may use; without an owner only the current user's own types are
// searched. An unknown type leaves found false with a good status, but a missing privilege gives a
// failure with found already true, so test the status first.
Status findColumnType(Connection& c, const std::string* owner, const std::string& name, TypeRef& out,
                      bool& found) {
  found = false;
  const std::string o = owner ? *owner : c.user();
  Status st = c.run(R"(SELECT owner, name FROM "SYS.OBJECTS" WHERE owner = ?1 AND name = ?2 AND type = 'TYPE')",
                    {o, name}, [&](sqlite3_stmt* s) {
                      found = true;
                      out = {text(s, 0), text(s, 1)};
                    });
  // The user's own types need no grant; for the others the query below accepts EXECUTE on the type
  // itself or one of the two system privileges, held by the user or PUBLIC.
  if (!st || !found || asciiUpper(out.owner) == asciiUpper(c.user())) return st;
  bool may = false;
  st = c.run(R"(SELECT 1 FROM "SYS.OBJECT_PRIVS" p JOIN "SYS.OBJECTS" o ON o.object_id = p.object_id
                WHERE o.owner = ?1 AND o.name = ?2 AND o.type = 'TYPE'
                AND p.privilege = 'EXECUTE' AND p.grantee IN (?3, 'PUBLIC')
                UNION ALL SELECT 1 FROM "SYS.SYSTEM_PRIVS" WHERE grantee IN (?3, 'PUBLIC')
                AND privilege IN ('EXECUTE ANY TYPE', 'EXECUTE ANY PROCEDURE'))",
             {out.owner, out.name, c.user()}, [&](sqlite3_stmt*) { may = true; });
  if (!st) return st;
  return may ? Status{} : fail(err::kInsufficientPrivileges, qualified(out));
}

// For column HOME and type HR.ADDRESS this yields a CHECK that calls HV_OBJECT_OK on the value
// written. The column text goes in as given, so it must already be quoted where SQL needs it.
std::string objectCheck(std::string_view column, const TypeRef& type) {
  return "CONSTRAINT hv_object CHECK (HV_OBJECT_OK(" + std::string(column) + ", " + quoteString(type.owner) +
         ", " + quoteString(type.name) + "))";
}

bool isObjectForm(std::span<const unsigned char> stored) {
  // Two bytes are compared here and two skipped in objectText, while fnObject writes the whole of
  // kObjectMarker; a change to the marker's length has to reach all three.
  return stored.size() >= 2 && stored[0] == kObjectMarker[0] && stored[1] == kObjectMarker[1];
}

std::string objectText(std::span<const unsigned char> stored) {
  if (!isObjectForm(stored)) return {};
  return std::string(reinterpret_cast<const char*>(stored.data()) + 2, stored.size() - 2);
}

// handled stays false, with a good status, until OF is seen after the table name; from then on the
// statement belongs to this form and a syntax slip is a failure. Only tokens are checked here; the
// catalog is read when the command runs.
Status translateCreateObjectTable(const SqlTokens& t, Translation& out, bool& handled) {
  handled = false;
  // CREATE TABLE [owner .] name OF [owner .] type
  if (t.size() < 5 || !isWord(t[0], "CREATE") || !isWord(t[1], "TABLE") || !isName(t[2])) return {};
  std::size_t i = 3;
  const bool ownerGiven = t[i].tok == Tok::Period;
  if (ownerGiven) {
    if (i + 1 >= t.size() || !isName(t[i + 1])) return {};
    i += 2;
  }
  if (i >= t.size() || !isWord(t[i], "OF")) return {};
  handled = true;
  const std::string tableOwner = ownerGiven ? nameOf(t[2]) : std::string();
  const std::string tableName = nameOf(t[ownerGiven ? 4 : 2]);
  std::size_t k = i + 1;
  if (k >= t.size() || !isName(t[k])) return fail(err::kInvalidStatement, "CREATE TABLE name OF type");
  std::string typeOwner, typeName = nameOf(t[k++]);
  const bool typeOwnerGiven = k + 1 < t.size() && t[k].tok == Tok::Period && isName(t[k + 1]);
  if (typeOwnerGiven) {
    typeOwner = typeName;
    typeName = nameOf(t[k + 1]);
    k += 2;
  }
  if (k != t.size()) return fail(err::kInvalidStatement, "CREATE TABLE name OF type takes nothing after the type");
  out.kind = Translation::Kind::Command;
  out.ddlObject = tableName;
  // The CREATE TABLE the command sends publishes itself.
  out.command = [=](Connection& c) -> Status {
    Session* session = c.session();
    if (!session) return fail(err::kNotLoggedOn);
    TypeRef type;
    bool found = false;
    Status st = findColumnType(c, typeOwnerGiven ? &typeOwner : nullptr, typeName, type, found);
    if (!st) return st;
    if (!found)
      return Status{kInvalidDatatype, "type " + (typeOwnerGiven ? typeOwner + "." : "") + typeName + " does not exist"};
    TypeShape shape;
    if (!(st = readShape(c, type, shape, found))) return st;
    if (shape.collection || shape.attributes.empty())
      return Status{kInvalidDatatype, "a table OF a type needs an object type with attributes"};
    const std::string owner = tableOwner.empty() ? c.user() : tableOwner;
    std::string create = "CREATE TABLE " + quoteName(owner) + "." + quoteName(tableName) + " (";
    for (std::size_t a = 0; a < shape.attributes.size(); ++a)
      create += (a ? ", " : "") + quoteName(shape.attributes[a].name) + " " +
                columnDeclaration(shape.attributes[a], type.owner);
    create += ")";
    // Runs through the session as an ordinary CREATE TABLE with one column per attribute. The row
    // added after it records the type, and needs the table's object_id to exist.
    if (!(st = session->execute(create))) return st;
    st = catalogChange(c, [&] {
      return c.run(R"(INSERT INTO "SYS.OBJECT_TABLES"(object_id, type_owner, type_name)
                      SELECT object_id, ?3, ?4 FROM "SYS.OBJECTS"
                      WHERE owner = ?1 AND name = ?2 AND type = 'TABLE')",
                   {owner, tableName, type.owner, type.name});
    });
    // Without its SYS.OBJECT_TABLES row the table would not be known as one of this type, so it is
    // dropped again. The drop's own status is ignored so that the caller sees the first failure.
    if (!st) (void)session->execute("DROP TABLE " + quoteName(owner) + "." + quoteName(tableName));
    return st;
  };
  return {};
}

// Spreads a row constructor over the table's columns: VALUES (HV_OBJECT('HR', 'POINT', 1, 2))
// becomes VALUES (1, 2). Statements of another shape, and tables not made from exactly that type,
// keep their tokens and return a good status.
Status rewriteObjectRowInsert(Connection& c, SqlTokens& t, const std::string& stored) {
  std::size_t v = 0;
  while (v < t.size() && !isWord(t[v], "VALUES")) ++v;
  // VALUES ( HV_OBJECT ( 'OWNER' , 'TYPE' [, args] ) ) and nothing after it
  if (v + 8 > t.size() || t[v + 1].tok != Tok::LParen || !isWord(t[v + 2], "HV_OBJECT") ||
      t[v + 3].tok != Tok::LParen || t[v + 4].tok != Tok::StringLit || t[v + 6].tok != Tok::StringLit)
    return {};
  // Starts on the constructor's own opening bracket, so brackets of nested constructors cancel out
  // and close ends at its partner.
  std::size_t close = v + 3;
  for (int depth = 0; close < t.size(); ++close) {
    if (t[close].tok == Tok::LParen) ++depth;
    else if (t[close].tok == Tok::RParen && --depth == 0) break;
  }
  // Only the bracket of VALUES may follow. A second value after the constructor, or a further
  // clause, leaves the statement alone.
  if (close + 2 != t.size() || t[close + 1].tok != Tok::RParen) return {};
  auto unquote = [](const std::string& q) {
    std::string out;
    for (std::size_t i = 1; i + 1 < q.size(); ++i) {
      out += q[i];
      if (q[i] == '\'' && q[i + 1] == '\'') ++i;
    }
    return out;
  };
  const TypeRef made{unquote(t[v + 4].text), unquote(t[v + 6].text)};
  bool objectTable = false;
  Status st = c.run(R"(SELECT 1 FROM "SYS.OBJECT_TABLES" k JOIN "SYS.OBJECTS" o ON o.object_id = k.object_id
                       WHERE o.owner || '.' || o.name = ?1 COLLATE NOCASE AND k.type_owner = ?2 AND k.type_name = ?3)",
                    {stored, made.owner, made.name}, [&](sqlite3_stmt*) { objectTable = true; });
  if (!st || !objectTable) return st;
  // The closing bracket goes first, as erasing the earlier tokens would shift its index.
  t.erase(t.begin() + static_cast<std::ptrdiff_t>(close));
  const bool args = t[v + 7].tok == Tok::Comma;
  // Removes HV_OBJECT, its bracket, owner, comma and type, plus the comma before the first
  // argument if there is one: six tokens or five.
  t.erase(t.begin() + static_cast<std::ptrdiff_t>(v + 2), t.begin() + static_cast<std::ptrdiff_t>(v + (args ? 8 : 7)));
  return {};
}

// Looks for object tables of the type and for table columns declared with it, and names one of
// them, such as HR.POINTS or HR.EMPS.HOME. No dependents gives a good status.
Status refuseTypeInUse(Connection& c, const std::string& owner, const std::string& name) {
  std::string user;
  Status st = c.run(R"(SELECT o.owner || '.' || o.name FROM "SYS.OBJECT_TABLES" t
                       JOIN "SYS.OBJECTS" o ON o.object_id = t.object_id
                       WHERE t.type_owner = ?1 AND t.type_name = ?2
                       UNION ALL
                       SELECT o.owner || '.' || o.name || '.' || k.name FROM "SYS.COLUMNS" k
                       JOIN "SYS.OBJECTS" o ON o.object_id = k.object_id
                       WHERE k.data_type_owner = ?1 AND k.data_type = ?2 AND o.type = 'TABLE' LIMIT 1)",
                    {owner, name}, [&](sqlite3_stmt* s) { user = text(s, 0); });
  if (!st || user.empty()) return st;
  return Status{kTypeInUse, "cannot drop or replace a type with table dependents: " + user + " uses " + owner +
                                "." + name};
}

void registerObjectFunctions(Connection& c) {
  // The constructor reads the catalog; the check reads only its arguments,
  // so tables' checks may use it.
  sqlite3_create_function_v2(c.db(), "HV_OBJECT", -1, SQLITE_UTF8, &c, fnObject, nullptr, nullptr, nullptr);
  // SQLITE_INNOCUOUS lets CHECK constraints call it even where SQLite distrusts the schema, and
  // SQLITE_DETERMINISTIC holds because equal arguments give equal results. HV_OBJECT, whose result
  // depends on the catalog, gets neither flag.
  sqlite3_create_function_v2(c.db(), "HV_OBJECT_OK", 3, SQLITE_UTF8 | SQLITE_INNOCUOUS | SQLITE_DETERMINISTIC, &c,
                             fnObjectOk, nullptr, nullptr, nullptr);
}

}  // namespace db::detail

// The types of checked Halvec programs. Scalar base types are shared by every
// compilation; constrained variants (NUMBER(5,2), VARCHAR2(30), NOT NULL
// subtypes) are interned in the TypeTable of one compilation, so two equal
// types of that compilation are one pointer. Records, collections and object
// types are nominal: each TYPE declaration makes a type of its own.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

struct Symbol;

enum class TypeKind : std::uint8_t {
  Any,      // not known (after an error, host variables, rows of SQL queries): fits everywhere
  Null,     // the untyped NULL literal
  Number,
  Integer,  // HVS_INTEGER
  Varchar,
  Char,
  Long,
  Raw,
  LongRaw,
  Rowid,
  Date,
  Boolean,
  Lob,      // BLOB, CLOB, NCLOB, BFILE: database columns and attributes only
  Record,
  IndexBy,
  Nested,
  Varray,
  Object,
  Ref,      // REF object type
  Cursor,   // the row type of a cursor is its element
};

// What overloads are told apart by and what implicit conversions connect.
enum class Family : std::uint8_t { Any, Null, Character, Numeric, Date, Boolean, Raw, Rowid, Lob, Composite };

struct Field {
  std::string_view name;
  const struct Type* type = nullptr;
  bool hasDefault = false;
};

inline constexpr std::int32_t kNoScale = std::numeric_limits<std::int32_t>::min();

struct Type {
  TypeKind kind = TypeKind::Any;
  std::string_view name;         // the type mark (NUMBER, a declared type's name)
  const Type* base = nullptr;    // the unconstrained scalar base; the type itself for a base or composite
  std::int32_t length = -1;      // VARCHAR2(n), CHAR(n), RAW(n)
  std::int32_t precision = -1;   // NUMBER(p, s); -1 = not given or *
  std::int32_t scale = kNoScale;
  bool hasRange = false;         // HVS_INTEGER subtypes
  std::int64_t low = 0;
  std::int64_t high = 0;
  bool notNull = false;
  // Composites.
  const Type* element = nullptr;  // collections, REF, cursor row
  const Type* key = nullptr;      // index-by tables
  std::int32_t limit = -1;        // VARRAY
  std::vector<Field> fields;      // records, object attributes
  const Symbol* decl = nullptr;   // the declaring TYPE (object methods), or null
  bool rowType = false;           // a %ROWTYPE record: assignable by position

  bool isScalar() const { return kind >= TypeKind::Number && kind <= TypeKind::Lob; }
  bool isCollection() const {
    return kind == TypeKind::IndexBy || kind == TypeKind::Nested || kind == TypeKind::Varray;
  }
  const Field* field(std::string_view n) const;
  // Human-readable form, also the canonical text hashed into signatures:
  // NUMBER(5,2), VARCHAR2(30) NOT NULL, record type names.
  std::string describe() const;
};

// The unconstrained base of a scalar kind (Any and Null included).
const Type* baseType(TypeKind kind);

Family family(const Type* t);

// Conversion cost from a value of type `from` into `to`: 0 same family (or
// NULL, or Any), 1 implicit conversion, -1 none. A record going by position
// into a record of another type costs 1 plus its fields' costs.
int conversionCost(const Type* from, const Type* to);

// Same type after constraints are dropped (composites by identity).
bool sameBase(const Type* a, const Type* b);

struct ScalarConstraint {
  std::int32_t length = -1;
  std::int32_t precision = -1;
  std::int32_t scale = kNoScale;
  bool hasRange = false;
  std::int64_t low = 0;
  std::int64_t high = 0;
  bool notNull = false;
};

class TypeTable {
 public:
  TypeTable() = default;
  TypeTable(const TypeTable&) = delete;
  TypeTable& operator=(const TypeTable&) = delete;

  // The base with these constraints, interned; the base itself when nothing
  // is constrained. Constraints of `base` that `c` leaves open are kept.
  const Type* constrain(const Type* base, const ScalarConstraint& c);
  // A new nominal type (record, collection, object, cursor row).
  Type* make(TypeKind kind, std::string_view name);
  std::size_t size() const { return types_.size(); }

 private:
  std::deque<Type> types_;
  std::unordered_map<std::string, const Type*> interned_;
};

}  // namespace engine

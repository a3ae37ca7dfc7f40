// Scalar bases, families, implicit conversions and the interning type table.
#include "engine/types.h"

#include <array>
#include <cctype>

namespace engine {
namespace {

// Indexed by the numeric value of TypeKind, so the names must stand in the order of its
// enumerators. A new kind needs a name here and a larger size for both arrays.
constexpr std::array<std::string_view, 20> kBaseNames = {
    "<any>", "NULL",  "NUMBER", "HVS_INTEGER", "VARCHAR2", "CHAR", "LONG", "RAW", "LONG RAW", "ROWID",
    "DATE",  "BOOLEAN", "LOB",  "RECORD",      "TABLE",    "TABLE", "VARRAY", "OBJECT", "REF", "CURSOR"};

struct Bases {
  std::array<Type, 20> types;
  Bases() {
    for (std::size_t i = 0; i < types.size(); ++i) {
      types[i].kind = static_cast<TypeKind>(i);
      types[i].name = kBaseNames[i];
      // A base type is its own base, which lets sameBase compare base pointers. These point into
      // the array itself, so a Bases must stay where it was built.
      types[i].base = &types[i];
    }
  }
};

const Bases& bases() {
  static const Bases b;
  return b;
}

}  // namespace

// Gives the same address at each call for a kind, so base types can be compared by pointer.
const Type* baseType(TypeKind kind) { return &bases().types[static_cast<std::size_t>(kind)]; }

const Field* Type::field(std::string_view n) const {
  for (const Field& f : fields) {
    if (f.name == n) return &f;
  }
  return nullptr;
}

std::string Type::describe() const {
  std::string s(name);
  // Precision 7 and scale 2 print as NUMBER(7,2), scale 2 alone as NUMBER(*,2), and a VARCHAR2 of
  // length 30 as VARCHAR2(30).
  if (kind == TypeKind::Number && precision >= 0) {
    s += '(' + std::to_string(precision);
    if (scale != kNoScale) s += ',' + std::to_string(scale);
    s += ')';
  } else if (kind == TypeKind::Number && scale != kNoScale) {
    s += "(*," + std::to_string(scale) + ')';
  } else if (length >= 0) {
    s += '(' + std::to_string(length) + ')';
  }
  if (hasRange) s += " RANGE " + std::to_string(low) + ".." + std::to_string(high);
  if (notNull) s += " NOT NULL";
  return s;
}

Family family(const Type* t) {
  switch (t->kind) {
    case TypeKind::Any: return Family::Any;
    case TypeKind::Null: return Family::Null;
    case TypeKind::Number:
    case TypeKind::Integer: return Family::Numeric;
    case TypeKind::Varchar:
    case TypeKind::Char:
    case TypeKind::Long: return Family::Character;
    case TypeKind::Raw:
    case TypeKind::LongRaw: return Family::Raw;
    case TypeKind::Rowid: return Family::Rowid;
    case TypeKind::Date: return Family::Date;
    case TypeKind::Boolean: return Family::Boolean;
    case TypeKind::Lob: return Family::Lob;
    // Records, collections, objects, REFs and cursors, which sameBase compares by identity or
    // structure, not by base.
    default: return Family::Composite;
  }
}

namespace {

bool sameNameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // toupper is undefined for negative values other than EOF, which a plain char above 127 can
    // become, hence the unsigned char.
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y && std::toupper(x) != std::toupper(y)) return false;
  }
  return true;
}

}  // namespace

// Constraints do not count: VARCHAR2(10) and VARCHAR2(20) have the same base. CHAR and VARCHAR2 do
// not, although they are of one family.
bool sameBase(const Type* a, const Type* b) {
  if (a == b) return true;
  if (family(a) == Family::Composite || family(b) == Family::Composite) {
    if (a->kind == TypeKind::Ref && b->kind == TypeKind::Ref) return a->element == b->element;
    // Each %ROWTYPE of a table is a record of its own, made from the table's
    // description: two made from the same description are the same type (a
    // package body's heading repeats its specification's).
    if (a->kind == TypeKind::Record && b->kind == TypeKind::Record && a->rowType && b->rowType &&
        sameNameFolded(a->name, b->name) && a->fields.size() == b->fields.size()) {
      for (std::size_t i = 0; i < a->fields.size(); ++i)
        if (a->fields[i].name != b->fields[i].name || !sameBase(a->fields[i].type, b->fields[i].type)) return false;
      return true;
    }
    return false;
  }
  return a->base == b->base;
}

// Gives -1 when there is no conversion, 0 when none is needed, and a higher number the more
// conversions are made. NULL goes into any type at no cost.
int conversionCost(const Type* from, const Type* to) {
  const Family f = family(from);
  const Family t = family(to);
  if (f == Family::Any || t == Family::Any || f == Family::Null) return 0;
  if (f == Family::Composite || t == Family::Composite) {
    if (sameBase(from, to)) return 0;
    // A %ROWTYPE record (or one built from a query) goes into any record of
    // position-compatible fields. That is a conversion, and so is each
    // field's: a record of exactly the formal's type is the better match.
    if (from->kind == TypeKind::Record && to->kind == TypeKind::Record && (from->rowType || to->rowType) &&
        from->fields.size() == to->fields.size()) {
      // A row of (NUMBER, VARCHAR2) going into a record of (VARCHAR2, VARCHAR2) costs 1 for the
      // record, 1 for the first field and 0 for the second: 2 in all. One field without a
      // conversion rules out the whole record.
      int cost = 1;
      for (std::size_t i = 0; i < from->fields.size(); ++i) {
        const int c = conversionCost(from->fields[i].type, to->fields[i].type);
        if (c < 0) return -1;
        cost += c;
      }
      return cost;
    }
    return -1;
  }
  if (f == t) return 0;
  if (f == Family::Character) {
    return (t == Family::Numeric || t == Family::Date || t == Family::Raw || t == Family::Rowid) ? 1 : -1;
  }
  if (t == Family::Character) {
    return (f == Family::Numeric || f == Family::Date || f == Family::Raw || f == Family::Rowid) ? 1 : -1;
  }
  return -1;
}

// A negative length or precision, or kNoScale, means not given and keeps what base has. A
// constraint can thus be added or replaced here but not removed.
const Type* TypeTable::constrain(const Type* base, const ScalarConstraint& c) {
  Type t = *base;
  if (c.length >= 0) t.length = c.length;
  if (c.precision >= 0) t.precision = c.precision;
  if (c.scale != kNoScale) t.scale = c.scale;
  if (c.hasRange) {
    t.hasRange = true;
    t.low = c.low;
    t.high = c.high;
  }
  t.notNull = t.notNull || c.notNull;
  // Handing back base itself when nothing changed keeps its identity, which matters for
  // composites, as they are mostly compared by pointer.
  if (t.length == base->length && t.precision == base->precision && t.scale == base->scale &&
      t.hasRange == base->hasRange && t.low == base->low && t.high == base->high && t.notNull == base->notNull) {
    return base;
  }
  if (!base->isScalar()) {
    // NOT NULL on a composite: a nominal copy.
    Type& made = types_.emplace_back(std::move(t));
    return &made;
  }
  // Equal scalars share one Type through this key; VARCHAR2(30) starts with "4:VARCHAR2:30:". The
  // name is part of it, so types that differ only in name stay apart.
  std::string key = std::to_string(static_cast<int>(t.base->kind)) + ':' + std::string(t.name) + ':' +
                    std::to_string(t.length) + ':' + std::to_string(t.precision) + ':' + std::to_string(t.scale) +
                    ':' + (t.hasRange ? std::to_string(t.low) + ".." + std::to_string(t.high) : "") +
                    (t.notNull ? ":N" : "");
  auto it = interned_.find(key);
  if (it != interned_.end()) return it->second;
  Type& made = types_.emplace_back(std::move(t));
  interned_.emplace(std::move(key), &made);
  return &made;
}

Type* TypeTable::make(TypeKind kind, std::string_view name) {
  // Callers keep the returned pointer while further types are added, so types_ must be a container
  // that does not move its elements as it grows.
  Type& t = types_.emplace_back();
  t.kind = kind;
  t.name = name;
  t.base = &t;
  return &t;
}

}  // namespace engine

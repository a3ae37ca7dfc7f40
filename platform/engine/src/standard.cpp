// The package STANDARD: the built-in type marks, declared at once, then its
// declarations as Halvec source, checked by the analyser once per process
// when a compile first names one of them. This is the one place that lists
// them; a compiled specification can replace the text.
#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>

#include "analyzer.h"

namespace engine {

namespace {

// The layout matters as well as the language: declaredNames reads this text line by line, so each
// declaration starts its own line, with FUNCTION, PROCEDURE or the exception's name in capitals.
// The type marks are not written here; buildStandard declares them before this text is checked,
// which is how NUMBER or DATE resolves in it.
constexpr std::string_view kStandardText = R"(PACKAGE STANDARD IS
  DUP_VAL_ON_INDEX EXCEPTION;        PRAGMA EXCEPTION_INIT(DUP_VAL_ON_INDEX, -1);
  TIMEOUT_ON_RESOURCE EXCEPTION;     PRAGMA EXCEPTION_INIT(TIMEOUT_ON_RESOURCE, -51);
  INVALID_CURSOR EXCEPTION;          PRAGMA EXCEPTION_INIT(INVALID_CURSOR, -1001);
  NOT_LOGGED_ON EXCEPTION;           PRAGMA EXCEPTION_INIT(NOT_LOGGED_ON, -1012);
  LOGIN_DENIED EXCEPTION;            PRAGMA EXCEPTION_INIT(LOGIN_DENIED, -1017);
  NO_DATA_FOUND EXCEPTION;           PRAGMA EXCEPTION_INIT(NO_DATA_FOUND, 100);
  TOO_MANY_ROWS EXCEPTION;           PRAGMA EXCEPTION_INIT(TOO_MANY_ROWS, -1422);
  ZERO_DIVIDE EXCEPTION;             PRAGMA EXCEPTION_INIT(ZERO_DIVIDE, -1476);
  INVALID_NUMBER EXCEPTION;          PRAGMA EXCEPTION_INIT(INVALID_NUMBER, -1722);
  STORAGE_ERROR EXCEPTION;           PRAGMA EXCEPTION_INIT(STORAGE_ERROR, -6500);
  PROGRAM_ERROR EXCEPTION;           PRAGMA EXCEPTION_INIT(PROGRAM_ERROR, -6501);
  VALUE_ERROR EXCEPTION;             PRAGMA EXCEPTION_INIT(VALUE_ERROR, -6502);
  CURSOR_ALREADY_OPEN EXCEPTION;     PRAGMA EXCEPTION_INIT(CURSOR_ALREADY_OPEN, -6511);
  ACCESS_INTO_NULL EXCEPTION;        PRAGMA EXCEPTION_INIT(ACCESS_INTO_NULL, -6530);
  COLLECTION_IS_NULL EXCEPTION;      PRAGMA EXCEPTION_INIT(COLLECTION_IS_NULL, -6531);
  SUBSCRIPT_OUTSIDE_LIMIT EXCEPTION; PRAGMA EXCEPTION_INIT(SUBSCRIPT_OUTSIDE_LIMIT, -6532);
  SUBSCRIPT_BEYOND_COUNT EXCEPTION;  PRAGMA EXCEPTION_INIT(SUBSCRIPT_BEYOND_COUNT, -6533);
  CASE_NOT_FOUND EXCEPTION;          PRAGMA EXCEPTION_INIT(CASE_NOT_FOUND, -6592);

  FUNCTION ASCII(ch VARCHAR2) RETURN NUMBER;
  FUNCTION CHR(n NUMBER) RETURN VARCHAR2;
  FUNCTION CONCAT(s1 VARCHAR2, s2 VARCHAR2) RETURN VARCHAR2;
  FUNCTION INITCAP(s VARCHAR2) RETURN VARCHAR2;
  FUNCTION INSTR(s VARCHAR2, t VARCHAR2, pos NUMBER := 1, occ NUMBER := 1) RETURN NUMBER;
  FUNCTION LENGTH(s VARCHAR2) RETURN NUMBER;
  FUNCTION LOWER(s VARCHAR2) RETURN VARCHAR2;
  FUNCTION UPPER(s VARCHAR2) RETURN VARCHAR2;
  FUNCTION LPAD(s VARCHAR2, n NUMBER, pad VARCHAR2 := ' ') RETURN VARCHAR2;
  FUNCTION RPAD(s VARCHAR2, n NUMBER, pad VARCHAR2 := ' ') RETURN VARCHAR2;
  FUNCTION LTRIM(s VARCHAR2, chars VARCHAR2 := ' ') RETURN VARCHAR2;
  FUNCTION RTRIM(s VARCHAR2, chars VARCHAR2 := ' ') RETURN VARCHAR2;
  FUNCTION REPLACE(s VARCHAR2, old VARCHAR2, new VARCHAR2 := NULL) RETURN VARCHAR2;
  FUNCTION SUBSTR(s VARCHAR2, pos NUMBER, len NUMBER := NULL) RETURN VARCHAR2;
  FUNCTION TRANSLATE(s VARCHAR2, from_set VARCHAR2, to_set VARCHAR2) RETURN VARCHAR2;

  FUNCTION ABS(n NUMBER) RETURN NUMBER;
  FUNCTION CEIL(n NUMBER) RETURN NUMBER;
  FUNCTION FLOOR(n NUMBER) RETURN NUMBER;
  FUNCTION MOD(m NUMBER, n NUMBER) RETURN NUMBER;
  FUNCTION ROUND(n NUMBER, places NUMBER := 0) RETURN NUMBER;
  FUNCTION TRUNC(n NUMBER, places NUMBER := 0) RETURN NUMBER;
  FUNCTION SIGN(n NUMBER) RETURN NUMBER;
  FUNCTION SQRT(n NUMBER) RETURN NUMBER;
  FUNCTION POWER(x NUMBER, y NUMBER) RETURN NUMBER;
  FUNCTION EXP(n NUMBER) RETURN NUMBER;
  FUNCTION LN(n NUMBER) RETURN NUMBER;
  FUNCTION LOG(b NUMBER, x NUMBER) RETURN NUMBER;
  FUNCTION SIN(n NUMBER) RETURN NUMBER;
  FUNCTION COS(n NUMBER) RETURN NUMBER;
  FUNCTION TAN(n NUMBER) RETURN NUMBER;

  FUNCTION SYSDATE RETURN DATE;
  FUNCTION ADD_MONTHS(d DATE, n NUMBER) RETURN DATE;
  FUNCTION LAST_DAY(d DATE) RETURN DATE;
  FUNCTION MONTHS_BETWEEN(d1 DATE, d2 DATE) RETURN NUMBER;
  FUNCTION NEXT_DAY(d DATE, day_name VARCHAR2) RETURN DATE;
  FUNCTION ROUND(d DATE, fmt VARCHAR2 := 'DD') RETURN DATE;
  FUNCTION TRUNC(d DATE, fmt VARCHAR2 := 'DD') RETURN DATE;

  FUNCTION TO_CHAR(n NUMBER, fmt VARCHAR2 := NULL) RETURN VARCHAR2;
  FUNCTION TO_CHAR(d DATE, fmt VARCHAR2 := NULL) RETURN VARCHAR2;
  FUNCTION TO_CHAR(s VARCHAR2) RETURN VARCHAR2;
  FUNCTION TO_NUMBER(s VARCHAR2, fmt VARCHAR2 := NULL) RETURN NUMBER;
  FUNCTION TO_DATE(s VARCHAR2, fmt VARCHAR2 := NULL) RETURN DATE;
  FUNCTION HEXTORAW(s VARCHAR2) RETURN RAW;
  FUNCTION RAWTOHEX(r RAW) RETURN VARCHAR2;
  FUNCTION CHARTOROWID(s VARCHAR2) RETURN ROWID;
  FUNCTION ROWIDTOCHAR(r ROWID) RETURN VARCHAR2;

  FUNCTION NVL(x NUMBER, y NUMBER) RETURN NUMBER;
  FUNCTION NVL(x VARCHAR2, y VARCHAR2) RETURN VARCHAR2;
  FUNCTION NVL(x DATE, y DATE) RETURN DATE;
  FUNCTION NVL(x BOOLEAN, y BOOLEAN) RETURN BOOLEAN;
  FUNCTION GREATEST(x VARCHAR2) RETURN VARCHAR2;
  FUNCTION LEAST(x VARCHAR2) RETURN VARCHAR2;
  FUNCTION USER RETURN VARCHAR2;

  FUNCTION SQLCODE RETURN NUMBER;
  FUNCTION SQLERRM(code NUMBER := NULL) RETURN VARCHAR2;
  PROCEDURE RAISE_APPLICATION_ERROR(num NUMBER, msg VARCHAR2, keep BOOLEAN := FALSE);

  FUNCTION "=" (left NUMBER, right NUMBER) RETURN BOOLEAN;
  FUNCTION "=" (left VARCHAR2, right VARCHAR2) RETURN BOOLEAN;
  FUNCTION "=" (left DATE, right DATE) RETURN BOOLEAN;
  FUNCTION "=" (left BOOLEAN, right BOOLEAN) RETURN BOOLEAN;
  FUNCTION "<>" (left NUMBER, right NUMBER) RETURN BOOLEAN;
  FUNCTION "<>" (left VARCHAR2, right VARCHAR2) RETURN BOOLEAN;
  FUNCTION "<>" (left DATE, right DATE) RETURN BOOLEAN;
  FUNCTION "<>" (left BOOLEAN, right BOOLEAN) RETURN BOOLEAN;
  FUNCTION "<" (left NUMBER, right NUMBER) RETURN BOOLEAN;
  FUNCTION "<" (left VARCHAR2, right VARCHAR2) RETURN BOOLEAN;
  FUNCTION "<" (left DATE, right DATE) RETURN BOOLEAN;
  FUNCTION "<=" (left NUMBER, right NUMBER) RETURN BOOLEAN;
  FUNCTION "<=" (left VARCHAR2, right VARCHAR2) RETURN BOOLEAN;
  FUNCTION "<=" (left DATE, right DATE) RETURN BOOLEAN;
  FUNCTION ">" (left NUMBER, right NUMBER) RETURN BOOLEAN;
  FUNCTION ">" (left VARCHAR2, right VARCHAR2) RETURN BOOLEAN;
  FUNCTION ">" (left DATE, right DATE) RETURN BOOLEAN;
  FUNCTION ">=" (left NUMBER, right NUMBER) RETURN BOOLEAN;
  FUNCTION ">=" (left VARCHAR2, right VARCHAR2) RETURN BOOLEAN;
  FUNCTION ">=" (left DATE, right DATE) RETURN BOOLEAN;
  FUNCTION "LIKE" (str VARCHAR2, pat VARCHAR2) RETURN BOOLEAN;
  FUNCTION "NOT" (right BOOLEAN) RETURN BOOLEAN;
  FUNCTION "AND" (left BOOLEAN, right BOOLEAN) RETURN BOOLEAN;
  FUNCTION "OR" (left BOOLEAN, right BOOLEAN) RETURN BOOLEAN;
  FUNCTION "+" (left NUMBER, right NUMBER) RETURN NUMBER;
  FUNCTION "+" (left DATE, right NUMBER) RETURN DATE;
  FUNCTION "-" (left NUMBER, right NUMBER) RETURN NUMBER;
  FUNCTION "-" (left DATE, right NUMBER) RETURN DATE;
  FUNCTION "-" (left DATE, right DATE) RETURN NUMBER;
  FUNCTION "-" (right NUMBER) RETURN NUMBER;
  FUNCTION "*" (left NUMBER, right NUMBER) RETURN NUMBER;
  FUNCTION "/" (left NUMBER, right NUMBER) RETURN NUMBER;
  FUNCTION "**" (left NUMBER, right NUMBER) RETURN NUMBER;
  FUNCTION "||" (left VARCHAR2, right VARCHAR2) RETURN VARCHAR2;

  FUNCTION DECODE(x VARCHAR2) RETURN VARCHAR2;
  FUNCTION COUNT(x VARCHAR2) RETURN NUMBER;
  FUNCTION SUM(x NUMBER) RETURN NUMBER;
  FUNCTION AVG(x NUMBER) RETURN NUMBER;
  FUNCTION MIN(x VARCHAR2) RETURN VARCHAR2;
  FUNCTION MAX(x VARCHAR2) RETURN VARCHAR2;
  FUNCTION ROWNUM RETURN NUMBER;
END STANDARD;
)";

// A row of kNatives: the mark's name, the base type it stands on and the constraint that marks()
// applies to that base type.
struct NativeType {
  std::string_view name;
  TypeKind kind;
  ScalarConstraint c;
};

// Both bounds belong to the range, so SIGNTYPE's range(-1, 1) admits -1, 0 and 1. notNull sets the
// N marks apart: NATURALN has NATURAL's range and refuses NULL.
constexpr ScalarConstraint range(std::int64_t low, std::int64_t high, bool notNull = false) {
  ScalarConstraint c;
  c.hasRange = true;
  c.low = low;
  c.high = high;
  c.notNull = notNull;
  return c;
}

// Fixes the scale alone and leaves the precision at its default, unlike integer(), which sets
// both.
constexpr ScalarConstraint scale0() {
  ScalarConstraint c;
  c.scale = 0;
  return c;
}

constexpr ScalarConstraint integer() {
  ScalarConstraint c;
  c.precision = 38;
  c.scale = 0;
  return c;
}

// A floating-point subtype: `digits` significant digits, no fixed scale
// (REAL is FLOAT(63): 63 bits hold 19 decimal digits).
constexpr ScalarConstraint floating(std::int32_t digits) {
  ScalarConstraint c;
  c.precision = digits;
  return c;
}

// 2^31 - 1, the upper bound of the NATURAL and POSITIVE marks.
constexpr std::int64_t kMaxInt = 2147483647;

// Filled once, at the end of buildStandard, and never freed, so references handed out by
// standardMessages stay valid through exit.
std::vector<Diagnostic>& messages() {
  static std::vector<Diagnostic>* m = new std::vector<Diagnostic>();
  return *m;
}

// The built-in type marks.
constexpr NativeType kNatives[] = {
    {"NUMBER", TypeKind::Number, {}},           {"DECIMAL", TypeKind::Number, scale0()},
    {"DEC", TypeKind::Number, scale0()},        {"NUMERIC", TypeKind::Number, scale0()},
    {"INTEGER", TypeKind::Number, integer()},   {"INT", TypeKind::Number, integer()},
    {"SMALLINT", TypeKind::Number, integer()},  {"FLOAT", TypeKind::Number, {}},
    {"DOUBLE PRECISION", TypeKind::Number, {}}, {"REAL", TypeKind::Number, floating(19)},
    {"HVS_INTEGER", TypeKind::Integer, {}},     {"NATURAL", TypeKind::Integer, range(0, kMaxInt)},
    {"POSITIVE", TypeKind::Integer, range(1, kMaxInt)},
    {"NATURALN", TypeKind::Integer, range(0, kMaxInt, true)},
    {"POSITIVEN", TypeKind::Integer, range(1, kMaxInt, true)},
    {"SIGNTYPE", TypeKind::Integer, range(-1, 1)},
    {"VARCHAR2", TypeKind::Varchar, {}},        {"VARCHAR", TypeKind::Varchar, {}},
    {"STRING", TypeKind::Varchar, {}},          {"NVARCHAR2", TypeKind::Varchar, {}},
    {"CHAR", TypeKind::Char, {}},               {"CHARACTER", TypeKind::Char, {}},
    {"NCHAR", TypeKind::Char, {}},              {"LONG", TypeKind::Long, {}},
    {"RAW", TypeKind::Raw, {}},                 {"LONG RAW", TypeKind::LongRaw, {}},
    {"ROWID", TypeKind::Rowid, {}},             {"DATE", TypeKind::Date, {}},
    {"BOOLEAN", TypeKind::Boolean, {}},         {"BLOB", TypeKind::Lob, {}},
    {"CLOB", TypeKind::Lob, {}},                {"NCLOB", TypeKind::Lob, {}},
    {"BFILE", TypeKind::Lob, {}},
};

// The type marks as a unit of their own, so a compile that names no more of
// STANDARD than its types does not check STANDARD's text. The checked
// STANDARD declares the same marks with these very types.
struct Marks {
  // `unit` owns the symbols and types; `scope` points into it, so the two must live and stay in
  // place together.
  CheckedUnit unit;
  Scope* scope = nullptr;
};

// The static's initialiser runs once even when several threads arrive together. It uses neither
// parser nor analyser, so buildStandard can call it while STANDARD itself is being checked.
const Marks& marks() {
  // Built once and never destroyed, like STANDARD.
  static const Marks* built = [] {
    auto* m = new Marks();
    CheckedUnit& u = m->unit;
    u.kind = kUnitPackageSpec;
    u.name = "STANDARD";
    // pkg's address is kept in the unit and the scope while further symbols are appended, so the
    // symbol container must not move its elements as it grows.
    Symbol& pkg = u.symbols.emplace_back();
    pkg.kind = SymbolKind::Package;
    pkg.name = "STANDARD";
    pkg.type = baseType(TypeKind::Any);
    pkg.unit = &u;
    Scope& sc = u.scopes.emplace_back();
    sc.kind = ScopeKind::PackageSpec;
    sc.owner = &pkg;
    pkg.members = &sc;
    u.unitSymbol = &pkg;
    u.visible = &sc;
    for (const NativeType& n : kNatives) {
      Symbol& t = u.symbols.emplace_back();
      t.kind = SymbolKind::Type;
      t.name = n.name;
      // The mark's type is made in this unit's own type table. The checked STANDARD borrows the
      // pointer, which stays good because this unit is never destroyed.
      t.type = u.types.constrain(baseType(n.kind), n.c);
      t.unit = &u;
      t.flags = kSymBuiltin | kSymHasBody;
      sc.add(&t);
    }
    m->scope = &sc;
    return m;
  }();
  return *built;
}

// The names STANDARD's text declares (exceptions and subprograms, operators
// without their quotes), sorted and found by the compiler from the text.
struct DeclaredNames {
  // Room for 160 distinct names; the entries from `count` on stay empty and are not part of the
  // sorted run.
  std::array<std::string_view, 160> names{};
  std::size_t count = 0;
};

// Lower case is left out on purpose of the scan: names in STANDARD's text are in capitals, and a
// name ends at the first character that fails here, such as a blank or an opening parenthesis.
constexpr bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#';
}

// Runs at compile time over the whole text. For example, "FUNCTION CHR(n NUMBER) RETURN VARCHAR2;"
// loses its first 9 characters and the name then stops at the parenthesis, giving CHR. The
// package's opening line, its END and blank lines declare nothing and are skipped.
constexpr DeclaredNames declaredNames(std::string_view text) {
  DeclaredNames out;
  const auto add = [&](std::string_view name) {
    // Overloads share one entry: the three TO_CHAR declarations add the name once.
    for (std::size_t i = 0; i < out.count; ++i)
      if (out.names[i] == name) return;
    out.names[out.count++] = name;
  };
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // The last line may lack a line break; it then runs to the end of the text.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    std::string_view rest;
    if (line.starts_with("FUNCTION ")) {
      rest = line.substr(9);
    } else if (line.starts_with("PROCEDURE ")) {
      rest = line.substr(10);
    } else if (line.find(" EXCEPTION;") != std::string_view::npos) {
      rest = line;
    } else {
      continue;
    }
    if (rest.starts_with('"')) {
      // For "LIKE" the closing quote is at index 5, so 4 characters from index 1 are taken.
      // Operators need this path because signs such as <= are not name characters.
      add(rest.substr(1, rest.find('"', 1) - 1));
      continue;
    }
    std::size_t n = 0;
    while (n < rest.size() && isNameChar(rest[n])) ++n;
    add(rest.substr(0, n));
  }
  // standardDeclares searches by halves, so the filled part must be in order.
  std::sort(out.names.begin(), out.names.begin() + static_cast<std::ptrdiff_t>(out.count));
  return out;
}

constexpr DeclaredNames kDeclared = declaredNames(kStandardText);
// Stops the build when the scan finds too few names, as after a change of the text's layout, or
// when the table is full and needs more room.
static_assert(kDeclared.count > 80 && kDeclared.count < kDeclared.names.size());

// Parses the text, declares the marks, then checks the declarations against them. It is called
// once, from standardUnit, and it appends to messages(), so a second call would list every
// diagnostic twice.
std::shared_ptr<const CheckedUnit> buildStandard() {
  auto unit = std::make_shared<CheckedUnit>();
  ParseResult parsed = parseUnit({}, kStandardText, {});
  // The unit takes over the tree, because the declarations and facts made below refer to its
  // nodes. Only the tree is moved out of `parsed`; its diagnostics are still read at the end.
  unit->tree = std::shared_ptr<const Tree>(std::move(parsed.tree));
  // Facts of the tree's nodes by their place in its arena, not in a map.
  unit->facts.attach(&unit->tree->arena);
  std::vector<Diagnostic> diags;
  std::vector<ConversionReport> conv;
  MessageSink none;
  sema::Reporter reporter(diags, none, 1000, 0);
  CompileOptions options;
  options.storedUnit = true;
  options.builtinPackage = true;
  sema::Analyzer a(*unit, options, nullptr, reporter, conv);

  const Scope& markScope = *marks().scope;
  const Node* pkg = unit->tree->root->child(1);
  Symbol* s = a.newSymbol(SymbolKind::Package, "STANDARD", pkg, nullptr);
  // unitSymbol, members and visible are tied together before anything is declared, the same shape
  // marks() builds by hand.
  unit->unitSymbol = s;
  Scope* sc = a.openScope(ScopeKind::Standard, s);
  sc->kind = ScopeKind::PackageSpec;
  s->members = sc;
  unit->visible = sc;
  // The marks go in first so that the parameter and result types in the text can be found. They
  // reuse the types from marks(), so a mark looked up either way gives the same type object.
  for (const Symbol* mark : markScope.symbols()) {
    Symbol* ts = a.declare(SymbolKind::Type, mark->name, nullptr, mark->type);
    ts->flags |= kSymBuiltin;
  }
  // Must run while the scope is still open, since the declarations land in it.
  a.declList(pkg->child(0));
  a.closeScope();
  for (Symbol& sym : unit->symbols) {
    // No bodies follow these specifications, so every symbol is marked as having one and loses the
    // forward flag that a declaration without a body may carry.
    sym.flags |= kSymBuiltin | kSymHasBody;
    sym.flags &= ~static_cast<std::uint32_t>(kSymForward);
    const std::string_view n = sym.name;
    // The text gives these three a single parameter; it is this flag that marks them as taking a
    // varying number of arguments.
    if (n == "GREATEST" || n == "LEAST" || n == "DECODE") sym.flags |= kSymVariadic;
    // Matching goes by name, so every overload of one of these names would get the flag too.
    if (n == "DECODE" || n == "COUNT" || n == "SUM" || n == "AVG" || n == "MIN" || n == "MAX" || n == "ROWNUM") {
      sym.flags |= kSymSqlOnly;
    }
    if (n == "SQLCODE" || n == "SQLERRM") sym.flags |= kSymProcedural;
  }
  unit->kind = kUnitPackageSpec;
  unit->name = "STANDARD";
  // Parse messages come first, then those of the check. They are only collected here; the unit is
  // returned even when there are some.
  for (const Diagnostic& d : parsed.diagnostics) messages().push_back(d);
  for (const Diagnostic& d : diags) messages().push_back(d);
  return unit;
}

}  // namespace

// Looks only at the type marks, so naming NUMBER or DATE does not cause STANDARD's text to be
// parsed.
const Symbol* standardMark(std::string_view name) { return marks().scope->find(name); }

// Answers from the compile-time table without building STANDARD. The name must be in capitals, and
// an operator comes without quotes. Type marks are not in the table: "NUMBER" gives false here and
// is found by standardMark.
bool standardDeclares(std::string_view name) {
  const auto* first = kDeclared.names.begin();
  // The search ends at `count`; the empty entries behind it would break the order.
  const auto* last = first + kDeclared.count;
  return std::binary_search(first, last, name);
}

const std::vector<Diagnostic>& standardMessages() {
  // Called for its effect: the list is filled while STANDARD is built. During that build, on the
  // building thread, this returns at once and the list is still empty.
  standardUnit();
  return messages();
}

std::shared_ptr<const CheckedUnit> standardUnit() {
  // Built once and never destroyed: its tree's arena must not outlive the
  // per-thread block pool at exit.
  static std::once_flag once;
  static std::shared_ptr<const CheckedUnit>* unit = nullptr;
  // Per thread, so only the thread doing the build gets the early null below; other threads go on
  // to call_once and wait there for the finished unit.
  static thread_local bool building = false;
  // The analyser may ask for STANDARD while checking it. Entering call_once again from inside its
  // own call would deadlock, so callers must be ready for null here.
  if (building) return nullptr;  // STANDARD itself is being checked
  std::call_once(once, [] {
    building = true;
    unit = new std::shared_ptr<const CheckedUnit>(buildStandard());
    building = false;
  });
  // Each caller gets its own reference to the one shared unit; the pointer kept here holds it for
  // the rest of the process.
  return *unit;
}

}  // namespace engine

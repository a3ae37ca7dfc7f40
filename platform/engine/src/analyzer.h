// The semantic analyser of one unit (internal). Its work is split by concern:
// declare.cpp (scopes and declarations), type_refs.cpp (type marks),
// subprograms.cpp (headings and bodies), pragmas.cpp, units.cpp (packages,
// object types, triggers), resolve.cpp (names), expr_check.cpp (expressions),
// stmt_check.cpp (statements), overload.cpp (calls), fold.cpp (constant
// folding), signature.cpp (specification hashes), standard.cpp (STANDARD),
// compile.cpp (the compile entry).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/compile.h"

namespace engine::sema {

// What an expression or name turned out to be.
struct ExprInfo {
  enum class Cat : std::uint8_t {
    Value,       // a value that cannot be assigned
    Variable,    // assignable
    ReadOnly,    // constant, IN parameter
    LoopIndex,   // FOR index
    TypeName,
    Package,
    Exception,
    Cursor,
    Subprogram,  // a procedure reference (or subprogram not yet called)
    Label,
    Error,       // reported already
  };
  Cat cat = Cat::Value;
  const Type* type = nullptr;
  const Symbol* sym = nullptr;
  bool nullLit = false;
  bool sqlCursor = false;  // the implicit cursor SQL
  Value value;             // folded, when known
  std::string_view method;      // collection method selected (COUNT, EXTEND, ...)
  const Type* methodOn = nullptr;
  const Scope* labelScope = nullptr;  // a label prefix (label.name)

  bool isValue() const {
    return cat == Cat::Value || cat == Cat::Variable || cat == Cat::ReadOnly || cat == Cat::LoopIndex;
  }
};

// Reports messages to the diagnostics list and the caller's sink.
class Reporter {
 public:
  // `conversions`: where version-1 tolerance reports that analysis ended
  // (code 25); null outside that mode.
  Reporter(std::vector<Diagnostic>& out, const MessageSink& sink, int maxErrors, int errorsSoFar,
           std::vector<ConversionReport>* conversions = nullptr)
      : out_(out), sink_(sink), maxErrors_(maxErrors), errors_(errorsSoFar), conversions_(conversions) {}
  void report(int number, SourcePos pos, std::string detail = {});
  void pass(const Diagnostic& d);  // a message found by the parser
  bool stopped() const { return stopped_; }
  // Analysis ends here (message 900 with the reason).
  void fatal(SourcePos pos, std::string_view why);

 private:
  std::vector<Diagnostic>& out_;
  const MessageSink& sink_;
  int maxErrors_;
  int errors_;
  std::vector<ConversionReport>* conversions_;
  bool stopped_ = false;
};

// Per subprogram (or block, package initialisation) state while checking bodies.
struct BodyContext {
  const Symbol* subprogram = nullptr;  // null for blocks and package initialisation
  std::uint8_t purity = 0;             // what the body does: kRnds/kWnds/kRnps/kWnps bits
};

class Analyzer {
 public:
  Analyzer(CheckedUnit& unit, const CompileOptions& options, UnitResolver* resolver, Reporter& reporter,
           std::vector<ConversionReport>& conversions);
  void run(const Node* unitNode);
  std::vector<Dependency> dependencies() const;

  // ---- reporting
  void report(int number, SourcePos pos, std::string detail = {}) { reporter_.report(number, pos, std::move(detail)); }
  void report(int number, const Node* n, std::string detail = {}) { report(number, n->pos, std::move(detail)); }

  // ---- scopes and symbols (declare.cpp)
  Scope* openScope(ScopeKind kind, Symbol* owner, std::string_view label = {});
  void closeScope();
  Symbol* newSymbol(SymbolKind kind, std::string_view name, const Node* decl, const Type* type);
  Symbol* declare(SymbolKind kind, std::string_view name, const Node* decl, const Type* type);
  void declList(const Node* list);
  void declaration(const Node* d);
  const Type* resolveType(const Node* typeRef, bool formal, bool needLength = true);
  const Type* rowType(const Node* nameNode, bool column);
  Symbol* subprogramHeading(const Node* sp, bool declareIt);
  void subprogramBody(Symbol* sym, const Node* sp);
  void body(const Node* decls, const Node* stmts, const Node* handlers);
  void pragma(const Node* p, const Node* declList);
  void packageSpec(const Node* pkg);
  void packageBody(const Node* pkg);
  void objectTypeSpec(const Node* ot);
  void typeBody(const Node* tb);
  void trigger(const Node* trg);
  bool sameHeading(const Symbol* a, const Symbol* b) const;
  bool sameProfile(const Symbol* a, const Symbol* b) const;
  void checkMissingBodies(const Scope& scope, SourcePos where);

  // ---- names (resolve.cpp)
  const Symbol* lookup(std::string_view name) const;        // own scopes only
  const Symbol* lookupAll(std::string_view name, SourcePos pos);  // scopes, other units, STANDARD
  const CheckedUnit* otherUnit(std::string_view owner, std::string_view name);
  ExprInfo nameRef(const Node* n, bool asCallee);
  ExprInfo fromSymbol(const Symbol* s, const Node* at, bool asCallee);
  ExprInfo select(const ExprInfo& prefix, const Node* dot);
  ExprInfo attribute(const Node* attr);
  ExprInfo callOrIndex(const Node* call, bool asStatement);
  bool subscriptsResult(const Symbol* head, std::span<const Node* const> args) const;
  ExprInfo collectionMethod(const ExprInfo& m, const Node* at, std::span<const Node* const> args, bool asStatement);
  void touch(std::uint8_t purityBit, SourcePos pos);
  const Type* standardType(std::string_view name) const;
  // STANDARD, checked on first need (null while STANDARD itself is checked).
  const CheckedUnit* standard() const;
  // A name STANDARD declares: its type marks without checking STANDARD,
  // the rest from the checked STANDARD; a name it lacks never checks it.
  const Symbol* findStandard(std::string_view name) const;

  // ---- expressions (expr_check.cpp)
  ExprInfo expr(const Node* e);
  ExprInfo binary(const Node* e, const ExprInfo& a, const ExprInfo& b);
  void keepFacts(const Node* e, const ExprInfo& r);
  ExprInfo value(const Node* e);  // an expression that must give a value
  void condition(const Node* e);
  // Checks a value of `from` going into `to` (assignment, parameter, return).
  bool assignable(const ExprInfo& from, const Type* to, const Node* at);
  void target(const Node* e, bool forOut);

  // ---- calls (overload.cpp)
  ExprInfo call(const Symbol* head, const Node* at, std::span<const Node* const> args, bool asStatement);

  // ---- statements (stmt_check.cpp)
  void stmtList(const Node* list);
  void statement(const Node* s);
  void handlers(const Node* list);
  void sql(const Node* s);
  bool sqlNameIsValue(const Node* v, const std::vector<std::string>& correlations,
                      const std::vector<std::string>& tables);
  const Symbol* packageMember(const Symbol* pkg, std::string_view name) const;
  // For name(...) in SQL naming a function of the package this body
  // completes: "OWNER"."PACKAGE". to write before it, else empty.
  std::string sqlCallQualifier(const Node* ref) const;
  // Per ref of an SQL statement, the tables whose columns it sees
  // (sema_query.cpp).
  std::vector<std::vector<std::string>> sqlScopes(const Node* s) const;
  // The row type of a cursor's query described through the describer
  // (sema_query.cpp); an empty %ROWTYPE record when it cannot be described.
  const Type* queryRow(const Node* query, std::string_view name);
  // The tables and their aliases an SQL statement names (sema_query.cpp):
  // a name path starting with one of them stays SQL text.
  std::vector<std::string> sqlCorrelations(const Node* s) const;
  // The tables and views an SQL statement reads or writes, as written
  // (sema_query.cpp).
  std::vector<std::string> sqlTables(const Node* s) const;
  static std::size_t selectItems(std::string_view text);
  bool isColumn(const std::vector<std::string>& tables, std::string_view name);
  // The columns of a table named in SQL, asked of the describer once per compile.
  const std::vector<ColumnInfo>& tableColumns(const std::string& table);
  void gotoCheck(const Node* stmts, const Node* handlers);
  bool canEnd(const Node* list) const;

  // ---- folding (fold.cpp)
  static Value foldUnary(Op op, const Value& v);
  static Value foldBinary(Op op, const Value& a, const Value& b);
  static Value literal(const Node* n);

  CheckedUnit& unit_;
  const CompileOptions& options_;
  UnitResolver* resolver_;
  Reporter& reporter_;
  std::vector<ConversionReport>& conversions_;
  mutable std::shared_ptr<const CheckedUnit> standard_;  // once standard() has fetched it
  Scope* scope_ = nullptr;
  std::vector<BodyContext> bodies_;
  std::vector<std::string_view> loopLabels_;   // labels of enclosing loops ("" for none)
  int loopDepth_ = 0;
  int handlerDepth_ = 0;
  int sqlDepth_ = 0;
  std::string_view pendingLabel_;
  std::unordered_map<std::string, const CheckedUnit*> unitCache_;
  std::unordered_map<std::string_view, const CheckedUnit*> plainUnitCache_;
  std::unordered_map<std::string_view, const Symbol*> outerCache_;  // names found beyond the unit's scopes  // no owner; names live in the tree
  std::vector<std::pair<std::string, std::string>> depOrder_;
  std::unordered_map<const Symbol*, const Node*> specBodies_;  // spec subprograms given bodies here
  std::uint8_t defaultRestrict_ = 0;
  // What checked bodies do (RESTRICT_REFERENCES bits), for the callers'
  // checks; keyed by the declaration calls resolve to.
  std::unordered_map<const Symbol*, std::uint8_t> purityOf_;
  bool restricted_ = false;  // some RESTRICT_REFERENCES is in force: keep purityOf_
  std::unordered_map<const Symbol*, const Symbol*> specOf_;
  std::unordered_map<std::string, std::vector<ColumnInfo>> described_;  // tables asked about (empty: none)  // body symbol -> its specification
  bool writing_ = false;       // resolving an assignment target
  // Nesting of expressions and statements being checked; deeper trees end
  // analysis (900) before the stack runs out.
  static constexpr int kMaxDepth = 400;
  int depth_ = 0;
  struct Deeper {
    Analyzer& a;
    bool ok;
    Deeper(Analyzer& an, const Node* n) : a(an), ok(++an.depth_ <= kMaxDepth) {
      if (!ok && !a.reporter_.stopped()) a.reporter_.fatal(n->pos, "nesting too deep");
    }
    ~Deeper() { --a.depth_; }
  };
  int role_ = 22;              // version-1 report code for a name not found here (17-24)
  struct Role {                // sets role_ for one resolution
    Analyzer& a;
    int saved;
    Role(Analyzer& an, int code) : a(an), saved(an.role_) { a.role_ = code; }
    ~Role() { a.role_ = saved; }
  };
  void convert(int code, SourcePos pos, std::string_view text);
  SourcePos endOf(const Node* n) const;
  SourcePos selectorPos(const Node* dot) const;
  void unresolved(const Node* n, int number, int code);
  // seq.NEXTVAL or seq.CURRVAL in procedural code, naming a sequence: SQL only.
  bool sequenceCall(const Node* n);
};

// Names STANDARD gained or lost between the two language versions
// (standard_changes.cpp). A user declaration of a gained name hides it; a
// lost name answers the name that now does its work.
bool gainedByStandard(std::string_view name);
std::string_view replacementInStandard(std::string_view lostName);
// Where the word `name` (upper case) first stands in `src` from `from` on,
// before any "(" or ";"; `from` when it does not.
SourcePos wordAfter(std::string_view src, SourcePos from, std::string_view name);

// Signature of a checked specification (signature.cpp).
std::uint64_t specSignature(const CheckedUnit& unit);

}  // namespace engine::sema

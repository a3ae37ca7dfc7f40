// The code generator's private parts, shared by the files that define its
// members by concern (codegen.cpp: units, bodies, handlers and
// declarations; codegen_stmts.cpp, codegen_values.cpp, codegen_exprs.cpp,
// codegen_sql.cpp, codegen_objects.cpp).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <unordered_map>
#include <vector>

#include "engine/compile.h"
#include "engine/vm.h"
#include "bind_text.h"
#include "type_spec.h"

namespace engine::vm::codegen {

struct VarLoc {
  const Proto* owner = nullptr;
  std::uint16_t reg = 0;
};

struct LoopCtx {
  std::string_view label;
  std::uint32_t depth = 0;  // handler depth at the loop
  std::vector<std::uint32_t> exits;
  std::int32_t cursor = -1;  // cursor loops: the register of their cursor, closed when left
};

// The labels of one statement list, for GOTO: where each was placed and the
// jumps still waiting for it.
struct LabelCtx {
  struct Place {
    std::string_view name;
    std::int64_t pc = -1;
    std::uint32_t depth = 0;
    std::vector<std::uint32_t> waiting;
  };
  std::vector<Place> labels;
  std::size_t loops = 0;  // loops enclosing the statement list
};

class Gen {
 public:
  Gen(Session& s, const CheckedUnit& u) : s_(s), u_(&u) {
    for (const Symbol& sym : u.symbols) {
      // SELF is declared at its method's node: the method keeps the node.
      if (sym.decl && !(sym.kind == SymbolKind::Parameter && sym.decl->kind == NodeKind::Subprogram)) {
        declOf_[sym.decl] = &sym;
      }
    }
  }

  const Proto* unit(std::string& error);

 private:
  // Bodies.
  struct Saved {
    Proto* p;
    std::uint16_t next;
    std::vector<LoopCtx> loops;
    std::uint32_t depth;
  };
  Proto* begin(std::string name, const Proto* parent) {
    Proto* p = s_.newProto();
    made_.push_back(p);
    p->name = std::move(name);
    p->unitName = u_->name;
    p->parent = parent;
    p->package = pkg_;
    p->origin = u_;
    p_ = p;
    next_ = 0;
    loops_.clear();
    depth_ = 0;
    return p;
  }
  void subprogram(const Node* sp);
  // Without closeLocals the caller closes the variables (a subprogram: after
  // its closing END).
  void body(const Node* decls, const Node* stmts, const Node* handlers, bool closeLocals = true);
  void decls(const Node* list);
  void stmts(const Node* list);
  void stmt(const Node* s);
  void handlers(const Node* list, std::uint32_t start, std::uint32_t end, std::uint32_t depth);

  // Expressions.
  void expr(const Node* e, std::uint16_t dst);
  std::uint16_t operand(const Node* e);  // a register holding e's value
  // Tests cond and jumps unless it is TRUE: the jump's index, for patch.
  std::uint32_t jumpUnless(const Node* cond);
  void call(const Symbol* sym, const Node* at, std::vector<const Node*> args, std::uint16_t dst, bool wantResult);
  // The call `value` (when it is one) assigns its result to a variable of
  // type `target`: its Call names the target's length, which a native
  // function may check its text result against before it writes it.
  void resultInto(const Node* value, const Type* target);
  // srcType / srcNode, when known, describe the value in src so that checks
  // it has passed already are not made again.
  void assign(const Node* target, std::uint16_t src, bool srcIsTemp, const Type* srcType = nullptr,
              const Node* srcNode = nullptr);
  bool checked(const Type* target, const Type* srcType, const Node* srcNode) const;
  void store(const Symbol* sym, std::uint16_t src);
  void compare(Op op, const Node* l, const Node* r, std::uint16_t dst);
  // CASE: the selector of a simple one in a register of its own (0 for a
  // searched one), and the register that tells whether a WHEN arm is taken.
  std::uint16_t caseSelector(const Node* c, bool searched);
  std::uint16_t caseTest(const Node* arm, bool searched, std::uint16_t sel);

  // Embedded SQL and cursors (codegen_sql.cpp).
  void cursorDecl(const Node* d);
  void sqlStatement(const Node* s);
  void openStatement(const Node* s);
  void fetchStatement(const Node* s);
  void closeStatement(const Node* s);
  void cursorLoop(const Node* s, LoopCtx ctx);
  bool cursorAttr(const Node* e, std::uint16_t dst);
  // Closes the cursors of the loops inside `target` (all loops when null),
  // and of `target` itself when `inclusive`; nothing when `none`.
  void closeLoopCursors(const LoopCtx* target, bool none = false, bool inclusive = false);
  const Symbol* cursorOf(const Node* c) const;
  void openCursor(const Symbol* cur, const Node* args, std::uint16_t reg);
  const Node* completingCursor(const Symbol* cur) const;
  void cursorOpener(const Node* d);
  std::uint16_t sqlBinds(const Node* sql, SqlStatement desc, std::uint32_t& index);
  std::uint16_t rowWidth(const Node* targets) const;
  void intoTargets(const Node* targets, std::uint16_t first);
  void rowIntoRecord(const Type* row, std::uint16_t first, std::uint16_t rec, bool fresh = true);
  void hostRead(const Node* h, std::uint16_t dst);
  void hostWrite(const Node* h, std::uint16_t src);

  std::uint16_t reg() {
    const std::uint16_t r = next_++;
    if (next_ > p_->nregs) p_->nregs = next_;
    if (next_ == 0xffff) tooLarge("registers");
    return r;
  }
  std::uint32_t emit(Opc op, std::uint32_t a = 0, std::uint32_t b = 0, std::uint32_t c = 0) {
    if (a > 0xffff || b > 0xffff || c > 0xffff) tooLarge("constants, registers or places in its code");
    p_->code.push_back({op, 0, static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b), static_cast<std::uint16_t>(c)});
    const auto pc = static_cast<std::uint32_t>(p_->code.size() - 1);
    if (p_->lines.empty() || p_->lines.back().line != line_) {
      if (!p_->lines.empty() && p_->lines.back().pc == pc) {
        p_->lines.back().line = line_;
      } else {
        p_->lines.push_back({pc, line_});
      }
    }
    return static_cast<std::uint32_t>(p_->code.size() - 1);
  }
  std::uint32_t here() const { return static_cast<std::uint32_t>(p_->code.size()); }
  // The closing END of a subprogram body or main block carries code: a
  // statement stop on the line of the body's last token.
  void atClosingEnd(const Node* n) {
    const std::string& src = u_->tree->source;
    std::uint32_t line = n->pos.line;
    const std::size_t end = std::min<std::size_t>(n->end, src.size());
    for (std::size_t i = n->pos.offset; i + 1 < end; ++i) line += src[i] == '\n' ? 1 : 0;
    line_ = line;
    markStop();
  }
  // A statement starts at the next instruction (a debugging stop point).
  void markStop() {
    if (p_->stops.empty() || p_->stops.back() != here()) p_->stops.push_back(here());
  }
  // A variable holds its value in register r from here on, until its body
  // ends (closeVars).
  static constexpr std::uint32_t kOpenRange = 0xffffffffu;
  void varFrom(const Symbol* sym, std::uint16_t r) { p_->vars.push_back({sym, here(), kOpenRange, r}); }
  void closeVars(std::size_t first) {
    for (std::size_t i = first; i < p_->vars.size(); ++i) {
      if (p_->vars[i].to == kOpenRange) p_->vars[i].to = here();
    }
  }
  void patch(std::uint32_t at, std::uint32_t target) {
    if (target > 0xffff) tooLarge("places in its code to jump to");
    p_->code[at].b = static_cast<std::uint16_t>(target);
  }
  std::uint32_t constant(Value v) {
    // A whole number is kept once per body, so that a long run of statements
    // with the same literals does not use up the constant slots.
    if (v.kind == VKind::Int) {
      const auto [at, fresh] = intConstants_.try_emplace({p_, v.i}, static_cast<std::uint32_t>(p_->constants.size()));
      if (!fresh) return at->second;
    }
    p_->constants.push_back(std::move(v));
    return static_cast<std::uint32_t>(p_->constants.size() - 1);
  }
  std::uint32_t typeIndex(const Type* t);
  bool needsCoerce(const Type* target, const Type* source) const;
  // For an assignment to field `name` of a record or object of type bt: the
  // field's index, with src moved into a register of its own and made to
  // fit the field there (v); -1 when there is no such field.
  int fieldValue(const Type* bt, std::string_view name, std::uint16_t src, std::uint16_t& v);
  bool alreadyFits(const Type* target, const Node* src) const;
  // Whether e is HVS_INTEGER arithmetic, whose result is range-checked.
  bool integerArithmetic(const Node* e) const;
  void checkInteger(const Node* e, std::uint16_t r);
  std::uint32_t exceptionIndex(const Symbol* e);
  // A body past what one instruction can address: the message names the
  // limit and where it was passed, so the writer knows what to split.
  void tooLarge(std::string_view what) {
    if (!error_.empty()) return;
    tooLargeLine_ = line_ ? line_ : 1;
    tooLargeWhy_ = "its body needs more than 65,535 " + std::string(what) + "; split it into smaller subprograms";
    fail(nullptr, "line " + std::to_string(line_) + ": the unit is too large to run: " + tooLargeWhy_);
  }

 public:
  // Where the body passed what an instruction can address, and why (line 0: it did not).
  std::uint32_t tooLargeLine() const { return tooLargeLine_; }
  const std::string& tooLargeWhy() const { return tooLargeWhy_; }

 private:
  void fail(const Node* at, std::string what) {
    if (!error_.empty()) return;
    error_ = at ? "line " + std::to_string(at->pos.line) + ": " + what : what;
  }
  const Symbol* symbolOf(const Node* n) const { return u_->symbolOf(n); }
  // The type of a name or expression node.
  const Type* typeOfNode(const Node* n) const {
    const Type* t = u_->typeOf(n);
    if (t && t->kind != TypeKind::Any) return t;
    const Symbol* s = symbolOf(n);
    return s ? s->type : t;
  }
  TypeKind kindOf(const Node* n) const {
    const Type* t = typeOfNode(n);
    return t ? t->kind : TypeKind::Any;
  }
  bool initial(const Type* t, const Node* at, std::uint16_t dst);
  static bool hasBlank(const Type* t) { return t && (t->kind == TypeKind::Record || t->kind == TypeKind::IndexBy); }
  void blank(const Type* t, std::uint16_t dst);
  bool composite(const Node* e, std::uint16_t dst);
  bool compositeStore(const Node* target, std::uint16_t src, const Type* srcType = nullptr,
                      const Node* srcNode = nullptr);
  void storeBack(const Node* var, std::uint16_t r);
  bool take(const Symbol* sym, std::uint16_t r);
  void release(std::uint16_t r, std::uint16_t mark, const Node* base);
  std::uint16_t changedTable(const Node* var);
  void defaultArg(const Symbol* sym, const Node* heading, std::size_t i, std::uint16_t r);
  // An Ident, or a Dot naming a member of a package or a declaration
  // qualified by its block label (not a record field).
  bool packageMember(const Node* n) const {
    if (n->kind != NodeKind::Dot) return true;
    const Symbol* prefix = symbolOf(n->first);
    if (prefix && (prefix->kind == SymbolKind::Package)) return true;
    if (prefix && !prefix->isSubprogram()) return false;
    const Symbol* named = n->first->kind == NodeKind::Ident ? symbolOf(n) : nullptr;
    // OWNER.FUNC: a stored function without parameters named with its owner.
    return named && (named->kind == SymbolKind::Variable || named->kind == SymbolKind::Constant ||
                     named->kind == SymbolKind::Parameter || named->kind == SymbolKind::LoopIndex ||
                     named->kind == SymbolKind::LoopRecord || (!prefix && named->kind == SymbolKind::Function));
  }
  const Symbol* declared(const Node* n) const {
    auto it = declOf_.find(n);
    return it == declOf_.end() ? nullptr : it->second;
  }

  // Object types (at the end of this file).
  static bool isObject(const Type* t) { return t && t->kind == TypeKind::Object; }
  void typeBody(const Node* tb);
  void method(const Node* sp);
  const Symbol* selfOf(const Node* sp) const;
  void load(const Symbol* sym, std::uint16_t dst);
  void attrLoad(const Symbol* attr, std::uint16_t dst);
  void attrStore(const Symbol* attr, std::uint16_t src);
  bool construct(const Node* e, std::uint16_t dst);
  struct MethodArg {
    const Node* node = nullptr;  // the actual, or
    std::int32_t reg = -1;       // a register holding it
  };
  void methodCall(const Symbol* m, const Node* at, const std::vector<const Node*>& args, std::uint16_t dst,
                  bool wantResult);
  void memberCall(const Symbol* m, const Node* object, std::int32_t objectReg, const std::vector<MethodArg>& args,
                  std::uint16_t dst, bool wantResult);
  bool objectCompare(Op op, const Node* l, const Node* r, std::uint16_t dst);
  bool pathStore(const Node* target, std::uint16_t src);
  bool lvalue(const Node* n) const;
  std::vector<const Symbol*> selfs_;  // SELF of the methods being generated, innermost last

  Session& s_;
  const CheckedUnit* u_;
  std::unordered_map<const Node*, const Symbol*> declOf_;
  std::unordered_map<const Symbol*, VarLoc> locals_;
  Proto* p_ = nullptr;
  std::vector<Proto*> made_;  // every body this unit made
  std::map<std::pair<const Proto*, std::int64_t>, std::uint32_t> intConstants_;  // see constant()
  std::uint32_t tooLargeLine_ = 0;
  std::string tooLargeWhy_;
  std::uint16_t next_ = 0;
  std::vector<LoopCtx> loops_;
  std::vector<LabelCtx> labelCtx_;
  std::uint32_t depth_ = 0;  // handled exceptions active at this point
  std::uint32_t line_ = 0;
  std::int32_t pkg_ = -1;
  std::string_view pendingLabel_;
  const Node* intoCall_ = nullptr;   // see resultInto
  const Type* intoType_ = nullptr;
  std::vector<const Type*> retType_;
  std::string error_;
};

inline int fieldIndex(const Type* t, std::string_view name) {
  for (std::size_t i = 0; i < t->fields.size(); ++i) {
    if (t->fields[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace engine::vm::codegen

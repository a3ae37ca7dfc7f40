// Code generation: walks a checked unit's tree and emits register bytecode
// into the session, one Proto per anonymous block, subprogram body and
// package initialisation. Locals live in registers of their body's frame;
// variables of enclosing bodies are reached through the static link and
// package variables through session-wide global slots.
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/compile.h"
#include "engine/vm.h"
#include "bind_text.h"
#include "type_spec.h"

namespace engine::vm {

namespace {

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
  void body(const Node* decls, const Node* stmts, const Node* handlers);
  void decls(const Node* list);
  void stmts(const Node* list);
  void stmt(const Node* s);
  void handlers(const Node* list, std::uint32_t start, std::uint32_t end, std::uint32_t depth);

  // Expressions.
  void expr(const Node* e, std::uint16_t dst);
  std::uint16_t operand(const Node* e);  // a register holding e's value
  void call(const Symbol* sym, const Node* at, std::vector<const Node*> args, std::uint16_t dst, bool wantResult);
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

  // Embedded SQL and cursors (codegen_sql.inc).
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
    if (next_ == 0xffff) fail(nullptr, "too many registers");
    return r;
  }
  std::uint32_t emit(Opc op, std::uint32_t a = 0, std::uint32_t b = 0, std::uint32_t c = 0) {
    if (a > 0xffff || b > 0xffff || c > 0xffff) fail(nullptr, "operand out of range");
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
    if (target > 0xffff) fail(nullptr, "body too long for its jumps");
    p_->code[at].b = static_cast<std::uint16_t>(target);
  }
  std::uint32_t constant(Value v) {
    p_->constants.push_back(std::move(v));
    return static_cast<std::uint32_t>(p_->constants.size() - 1);
  }
  std::uint32_t typeIndex(const Type* t);
  bool needsCoerce(const Type* target, const Type* source) const;
  bool alreadyFits(const Type* target, const Node* src) const;
  // Whether e is HVS_INTEGER arithmetic, whose result is range-checked.
  bool integerArithmetic(const Node* e) const;
  void checkInteger(const Node* e, std::uint16_t r);
  std::uint32_t exceptionIndex(const Symbol* e);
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
  std::uint16_t next_ = 0;
  std::vector<LoopCtx> loops_;
  std::vector<LabelCtx> labelCtx_;
  std::uint32_t depth_ = 0;  // handled exceptions active at this point
  std::uint32_t line_ = 0;
  std::int32_t pkg_ = -1;
  std::string_view pendingLabel_;
  std::vector<const Type*> retType_;
  std::string error_;
};


std::uint32_t Gen::typeIndex(const Type* t) {
  p_->types.push_back(specOf(t));
  return static_cast<std::uint32_t>(p_->types.size() - 1);
}

// HVS_INTEGER arithmetic is checked at each operation: + - * and unary -
// of HVS_INTEGER operands give an HVS_INTEGER, and / of two of them must
// stay in its range too (only -2147483648 / -1 leaves it).
bool Gen::integerArithmetic(const Node* e) const {
  if (e->kind != NodeKind::Binary && e->kind != NodeKind::Unary) return false;
  const Op op = static_cast<Op>(e->op);
  if (op == Op::Add || op == Op::Sub || op == Op::Mul || op == Op::Neg) return kindOf(e) == TypeKind::Integer;
  return op == Op::Div && kindOf(e->child(0)) == TypeKind::Integer && kindOf(e->child(1)) == TypeKind::Integer;
}

void Gen::checkInteger(const Node* e, std::uint16_t r) {
  if (!integerArithmetic(e)) return;
  const Type* intType = baseType(TypeKind::Integer);
  if (static_cast<Op>(e->op) != Op::Div) {
    emit(Opc::Coerce, r, typeIndex(intType));
  } else {
    // The quotient stays a NUMBER: a copy is checked, the result is not rounded.
    const std::uint16_t t = reg();
    emit(Opc::Move, t, r);
    emit(Opc::Coerce, t, typeIndex(intType));
  }
}

bool Gen::needsCoerce(const Type* target, const Type* source) const {
  if (!target || !target->isScalar()) return false;
  if (target->notNull) return true;
  const Family sf = source ? family(source) : Family::Any;
  switch (target->kind) {
    case TypeKind::Number:
      if (target->precision > 0 || target->scale != kNoScale) return true;
      return sf != Family::Numeric && sf != Family::Null;
    case TypeKind::Boolean:
      return false;
    default:
      return true;
  }
}

// A variable, constant, parameter or loop index of an HVS_INTEGER type read
// as it is, or integer arithmetic over them: every store into it was checked
// already, so an unranged HVS_INTEGER target needs no second check.
bool Gen::alreadyFits(const Type* target, const Node* src) const {
  if (!target || target->kind != TypeKind::Integer || target->hasRange || target->notNull) return false;
  // +, -, * and unary - of HVS_INTEGERs were checked as they were computed.
  if (src && integerArithmetic(src) && static_cast<Op>(src->op) != Op::Div) return true;
  if (!src || src->kind != NodeKind::Ident) return false;
  const Symbol* s = symbolOf(src);
  if (!s || !s->type || s->type->kind != TypeKind::Integer) return false;
  return s->kind == SymbolKind::Variable || s->kind == SymbolKind::Constant || s->kind == SymbolKind::Parameter ||
         s->kind == SymbolKind::LoopIndex;
}

std::uint32_t Gen::exceptionIndex(const Symbol* e) {
  for (std::size_t i = 0; i < p_->exceptions.size(); ++i) {
    if (p_->exceptions[i].symbol == e) return static_cast<std::uint32_t>(i);
  }
  ExceptionRef r;
  r.symbol = e;
  r.number = e ? e->exceptionNumber : 0;
  r.name = e ? std::string(e->name) : std::string();
  p_->exceptions.push_back(std::move(r));
  return static_cast<std::uint32_t>(p_->exceptions.size() - 1);
}

const Proto* Gen::unit(std::string& error) {
  const Node* root = u_->tree->root;
  const Node* n = root->child(1);
  const Proto* main = nullptr;
  if (!n) {
    error = "empty unit";
    return nullptr;
  }
  switch (n->kind) {
    case NodeKind::Block: {
      Proto* p = begin("", nullptr);
      line_ = n->pos.line;
      body(n->child(0), n->child(1), n->child(2));
      atClosingEnd(n);
      emit(Opc::Return);
      main = p;
      break;
    }
    case NodeKind::Subprogram:
      if (!n->has(kFlagSpec)) subprogram(n);
      break;
    case NodeKind::Package: {
      pkg_ = static_cast<std::int32_t>(s_.packageId(u_->name));
      Proto* p = begin(u_->name, nullptr);
      p->initOf = pkg_;
      line_ = n->pos.line;
      PackageState& st = s_.package(static_cast<std::uint32_t>(pkg_));
      if (n->has(kFlagBody)) {
        body(n->child(0), n->child(1), n->child(2));
        st.bodyInit = p;
      } else {
        decls(n->child(0));
        st.specInit = p;
        st.bodyInit = nullptr;
      }
      emit(Opc::Return);
      st.state = PackageState::State::Fresh;
      break;
    }
    case NodeKind::ObjectType:
      break;  // attributes and method headings: nothing runs
    case NodeKind::TypeBody:
      typeBody(n);
      break;
    default:
      error = "units of this kind do not run yet";
      return nullptr;
  }
  if (!error_.empty()) {
    error = error_;
    return nullptr;
  }
  return main;
}

void Gen::subprogram(const Node* sp) {
  const Symbol* sym = declared(sp);
  if (!sym) sym = u_->unitSymbol;
  if (sp->has(kFlagLanguage)) {
    fail(sp, "LANGUAGE bodies do not run yet");
    return;
  }
  Saved saved{p_, next_, loops_, depth_};
  std::vector<LabelCtx> savedLabels = std::move(labelCtx_);
  labelCtx_.clear();
  std::string name(sp->text);
  if (pkg_ >= 0) name = u_->name + "." + name;
  Proto* p = begin(name, saved.p && saved.p->initOf < 0 ? saved.p : nullptr);
  s_.bindBody(sp, p);
  line_ = sp->pos.line;
  p->function = sp->op == static_cast<std::uint16_t>(SubprogramKind::Function);
  std::uint16_t i = 0;
  for (const Node* prm = sp->child(0)->first; prm; prm = prm->next, ++i) {
    const Symbol* ps = declared(prm);
    const std::uint16_t r = reg();
    if (ps) {
      locals_[ps] = {p, r};
      varFrom(ps, r);
    }
    p->modes.push_back(static_cast<std::uint8_t>(prm->op));
  }
  p->nparams = i;
  const Type* ret = sym ? sym->type : nullptr;
  retType_.push_back(p->function ? ret : nullptr);
  body(sp->child(2), sp->child(3), sp->child(4));
  retType_.pop_back();
  atClosingEnd(sp);
  emit(p->function ? Opc::NoReturn : Opc::Return);
  closeVars(0);
  p_ = saved.p;
  next_ = saved.next;
  loops_ = std::move(saved.loops);
  depth_ = saved.depth;
  labelCtx_ = std::move(savedLabels);
}

void Gen::body(const Node* d, const Node* st, const Node* hl) {
  const std::size_t firstVar = p_->vars.size();
  decls(d);
  const std::uint32_t depth = depth_;
  const std::uint32_t start = here();
  stmts(st);
  const std::uint32_t end = here();
  if (hl && hl->first) {
    const std::uint32_t skip = emit(Opc::Jmp);
    handlers(hl, start, end, depth);
    patch(skip, here());
  }
  closeVars(firstVar);
}

void Gen::handlers(const Node* hl, std::uint32_t start, std::uint32_t end, std::uint32_t depth) {
  HandlerEntry entry{start, end, here(), depth};
  std::vector<std::uint32_t> done;
  for (const Node* h = hl->first; h; h = h->next) {
    if (h->kind != NodeKind::Handler) continue;
    line_ = h->pos.line;
    std::vector<std::uint32_t> toBody;
    bool others = false;
    for (const Node* n = h->child(0)->first; n; n = n->next) {
      if (n->kind == NodeKind::Others) {
        others = true;
        continue;
      }
      const Symbol* e = symbolOf(n);
      toBody.push_back(emit(Opc::Match, 0, exceptionIndex(e), 0));
    }
    std::uint32_t skip = 0;
    if (!others) skip = emit(Opc::Jmp);
    if (here() > 0xffff) fail(h, "body too long for its jumps");
    for (std::uint32_t at : toBody) p_->code[at].c = static_cast<std::uint16_t>(here());
    ++depth_;
    stmts(h->child(1));
    --depth_;
    emit(Opc::EndHandler);
    done.push_back(emit(Opc::Jmp));
    if (!others) patch(skip, here());
    if (others) break;
  }
  emit(Opc::Reraise);
  for (std::uint32_t at : done) patch(at, here());
  // Inner regions were added first, so the list stays innermost first.
  p_->handlers.push_back(entry);
}

void Gen::decls(const Node* list) {
  if (!list) return;
  for (const Node* d = list->first; d; d = d->next) {
    line_ = d->pos.line;
    switch (d->kind) {
      case NodeKind::VarDecl: {
        markStop();
        const Symbol* sym = declared(d);
        if (!sym) {
          fail(d, "declaration without symbol");
          return;
        }
        const Node* init = d->child(1);
        if (sym->type && (sym->type->kind == TypeKind::Record || sym->type->isCollection() ||
                          sym->type->kind == TypeKind::Object)) {
          const std::uint16_t mark = next_;
          const bool global = sym->has(kSymPackageLevel);
          const std::uint16_t r = global ? reg() : reg();
          if (init && !init->isEmpty()) {
            expr(init, r);
          } else if (!initial(sym->type, d, r)) {
            return;
          }
          if (global) {
            p_->globals.push_back(s_.globalSlot(sym, static_cast<std::uint32_t>(pkg_)));
            emit(Opc::SetG, r, static_cast<std::uint32_t>(p_->globals.size() - 1));
            next_ = mark;
          } else {
            locals_[sym] = {p_, r};
            varFrom(sym, r);
          }
          break;
        }
        if (sym->type && !sym->type->isScalar() && sym->type->kind != TypeKind::Any) {
          fail(d, "variables of type " + sym->type->describe() + " do not run yet");
          return;
        }
        if (sym->has(kSymPackageLevel)) {
          const std::uint32_t slot = s_.globalSlot(sym, static_cast<std::uint32_t>(pkg_));
          const std::uint16_t mark = next_;
          const std::uint16_t t = reg();
          if (init && !init->isEmpty()) {
            expr(init, t);
          } else {
            emit(Opc::LoadNull, t);
          }
          if (needsCoerce(sym->type, init && !init->isEmpty() ? u_->typeOf(init) : nullptr) || sym->type->notNull) {
            emit(Opc::Coerce, t, typeIndex(sym->type));
          }
          p_->globals.push_back(slot);
          emit(Opc::SetG, t, static_cast<std::uint32_t>(p_->globals.size() - 1));
          next_ = mark;
        } else {
          const std::uint16_t r = reg();
          if (init && !init->isEmpty()) {
            const std::uint16_t mark = next_;
            const std::uint16_t t = reg();
            expr(init, t);
            if (needsCoerce(sym->type, u_->typeOf(init))) emit(Opc::Coerce, t, typeIndex(sym->type));
            emit(Opc::Move, r, t);
            next_ = mark;
          } else {
            emit(Opc::LoadNull, r);
            if (sym->type && sym->type->notNull) emit(Opc::Coerce, r, typeIndex(sym->type));
          }
          locals_[sym] = {p_, r};
          varFrom(sym, r);
        }
        break;
      }
      case NodeKind::Subprogram:
        if (!d->has(kFlagSpec)) subprogram(d);
        break;
      case NodeKind::TypeDecl:
      case NodeKind::SubtypeDecl:
      case NodeKind::ExceptionDecl:
      case NodeKind::Pragma:
        break;
      case NodeKind::CursorDecl:
        cursorDecl(d);
        break;
      default:
        fail(d, "declaration does not run yet");
        break;
    }
  }
}

void Gen::stmts(const Node* list) {
  if (!list) return;
  LabelCtx ctx;
  for (const Node* s = list->first; s; s = s->next) {
    if (s->kind == NodeKind::Label) ctx.labels.push_back({s->text, -1, 0, {}});
  }
  const bool hasLabels = !ctx.labels.empty();
  ctx.loops = loops_.size();
  if (hasLabels) labelCtx_.push_back(std::move(ctx));
  for (const Node* s = list->first; s; s = s->next) {
    if (s->kind == NodeKind::Label) {
      pendingLabel_ = s->text;
      for (LabelCtx::Place& pl : labelCtx_.back().labels) {
        if (pl.name != s->text || pl.pc >= 0) continue;
        pl.pc = here();
        pl.depth = depth_;
        for (std::uint32_t at : pl.waiting) {
          patch(at, here());
          p_->code[at].a = static_cast<std::uint16_t>(depth_);
        }
        pl.waiting.clear();
        break;
      }
      continue;
    }
    stmt(s);
    pendingLabel_ = {};
  }
  if (hasLabels) labelCtx_.pop_back();
}

void Gen::stmt(const Node* s) {
  line_ = s->pos.line;
  markStop();
  const std::uint16_t mark = next_;
  switch (s->kind) {
    case NodeKind::NullStmt:
      emit(Opc::Nop);  // a statement of its own: a stop point on its line
      break;
    case NodeKind::Assign: {
      const Node* target = s->child(0);
      const Node* value = s->child(1);
      const Symbol* ts = symbolOf(target);
      auto loc = ts && target->kind == NodeKind::Ident ? locals_.find(ts) : locals_.end();
      // s := s || x appends in place (amortised).
      if (loc != locals_.end() && loc->second.owner == p_ && value->kind == NodeKind::Binary &&
          value->op == static_cast<std::uint16_t>(Op::Concat) && value->child(0)->kind == NodeKind::Ident &&
          symbolOf(value->child(0)) == ts && ts->type &&
          (ts->type->kind == TypeKind::Varchar || ts->type->kind == TypeKind::Long)) {
        const std::uint16_t r = operand(value->child(1));
        emit(Opc::Append, loc->second.reg, r, typeIndex(ts->type) + 1u);
        break;
      }
      if (loc != locals_.end() && loc->second.owner == p_ && !needsCoerce(ts->type, u_->typeOf(value)) &&
          (value->kind == NodeKind::Binary || value->kind == NodeKind::NumberLit) && !integerArithmetic(value)) {
        expr(value, loc->second.reg);  // writes the target only at its last instruction
        break;
      }
      if (value->kind == NodeKind::Ident) {
        const std::uint16_t r = operand(value);  // a local is stored without a copy first
        assign(target, r, false, typeOfNode(value), value);
        break;
      }
      const std::uint16_t t = reg();
      expr(value, t);
      assign(target, t, true, typeOfNode(value), value);
      break;
    }
    case NodeKind::CallStmt: {
      const Node* c = s->child(0);
      const std::uint16_t t = reg();
      if (composite(c, t) || !error_.empty()) break;
      if (c->kind == NodeKind::Call) {
        std::vector<const Node*> args;
        for (const Node* a = c->first->next; a; a = a->next) args.push_back(a);
        const Symbol* sym = symbolOf(c);
        if (!sym) sym = symbolOf(c->first);
        call(sym, c, std::move(args), t, false);
      } else {
        call(symbolOf(c), c, {}, t, false);
      }
      break;
    }
    case NodeKind::If: {
      std::vector<std::uint32_t> ends;
      for (const Node* arm = s->first; arm; arm = arm->next) {
        if (arm->kind == NodeKind::Arm) {
          line_ = arm->pos.line;
          markStop();
          const std::uint16_t c = operand(arm->child(0));
          const std::uint32_t j = emit(Opc::JmpIfNot, c);
          next_ = mark;
          stmts(arm->child(1));
          ends.push_back(emit(Opc::Jmp));
          patch(j, here());
        } else {
          stmts(arm->child(0));
        }
      }
      for (std::uint32_t e : ends) patch(e, here());
      break;
    }
    case NodeKind::Case: {
      const bool searched = s->has(kFlagSearched);
      const std::uint16_t sel = caseSelector(s, searched);
      std::vector<std::uint32_t> ends;
      bool hasElse = false;
      for (const Node* arm = s->first->next; arm; arm = arm->next) {
        if (arm->kind == NodeKind::Arm) {
          line_ = arm->pos.line;
          markStop();
          const std::uint16_t inner = next_;
          const std::uint32_t j = emit(Opc::JmpIfNot, caseTest(arm, searched, sel));
          next_ = inner;
          stmts(arm->child(1));
          ends.push_back(emit(Opc::Jmp));
          patch(j, here());
        } else {
          hasElse = true;
          stmts(arm->child(0));
        }
      }
      if (!hasElse) emit(Opc::CaseNotFound);
      for (std::uint32_t e : ends) patch(e, here());
      break;
    }
    case NodeKind::Loop: {
      LoopCtx ctx;
      ctx.label = pendingLabel_;
      ctx.depth = depth_;
      pendingLabel_ = {};
      switch (static_cast<LoopKind>(s->op)) {
        case LoopKind::Basic: {
          const std::uint32_t top = here();
          loops_.push_back(std::move(ctx));
          stmts(s->child(0));
          emit(Opc::Jmp, 0, top);
          break;
        }
        case LoopKind::While: {
          const std::uint32_t top = here();
          const std::uint16_t c = operand(s->child(0));
          const std::uint32_t j = emit(Opc::JmpIfNot, c);
          next_ = mark;
          ctx.exits.push_back(j);
          loops_.push_back(std::move(ctx));
          stmts(s->child(1));
          line_ = s->pos.line;
          emit(Opc::Jmp, 0, top);
          break;
        }
        case LoopKind::ForRange: {
          const bool rev = s->has(kFlagReverse);
          const std::uint16_t i = reg();
          const std::uint16_t lim = reg();
          expr(s->child(rev ? 1 : 0), i);
          expr(s->child(rev ? 0 : 1), lim);
          const Type* intType = baseType(TypeKind::Integer);
          emit(Opc::Coerce, i, typeIndex(intType));
          emit(Opc::Coerce, lim, typeIndex(intType));
          const std::uint32_t prep = emit(Opc::ForPrep, i, 0, rev ? 1 : 0);
          const std::size_t firstVar = p_->vars.size();
          if (const Symbol* idx = declared(s)) {
            locals_[idx] = {p_, i};
            varFrom(idx, i);
          }
          const std::uint32_t top = here();
          ctx.exits.push_back(prep);
          loops_.push_back(std::move(ctx));
          stmts(s->child(2));
          line_ = s->pos.line;
          emit(Opc::ForStep, i, top, rev ? 1 : 0);
          closeVars(firstVar);
          break;
        }
        default:
          cursorLoop(s, std::move(ctx));
          next_ = mark;
          return;
      }
      for (std::uint32_t e : loops_.back().exits) patch(e, here());
      loops_.pop_back();
      break;
    }
    case NodeKind::Exit: {
      LoopCtx* target = nullptr;
      for (auto it = loops_.rbegin(); it != loops_.rend(); ++it) {
        if (s->text.empty() || it->label == s->text) {
          target = &*it;
          break;
        }
      }
      if (!target) {
        fail(s, "EXIT outside a loop");
        return;
      }
      std::uint32_t skip = 0;
      const Node* cond = s->child(0);
      const bool when = cond && !cond->isEmpty();
      if (when) skip = emit(Opc::JmpIfNot, operand(cond));
      for (std::uint32_t d = target->depth; d < depth_; ++d) emit(Opc::EndHandler);
      closeLoopCursors(target);
      target->exits.push_back(emit(Opc::Jmp));
      if (when) patch(skip, here());
      break;
    }
    case NodeKind::Block: {
      body(s->child(0), s->child(1), s->child(2));
      break;
    }
    case NodeKind::Goto: {
      // The label of that name in the innermost enclosing statement list.
      LabelCtx::Place* target = nullptr;
      std::size_t loopsThere = 0;
      for (auto it = labelCtx_.rbegin(); it != labelCtx_.rend() && !target; ++it) {
        for (LabelCtx::Place& pl : it->labels) {
          if (pl.name == s->text) {
            target = &pl;
            loopsThere = it->loops;
            break;
          }
        }
      }
      if (!target) {
        fail(s, "GOTO without a reachable label");
        return;
      }
      // Cursor loops the jump leaves close their cursors.
      if (loopsThere < loops_.size()) closeLoopCursors(&loops_[loopsThere], false, true);
      if (target->pc >= 0) {
        emit(Opc::Goto, target->depth, static_cast<std::uint32_t>(target->pc));
      } else {
        target->waiting.push_back(emit(Opc::Goto));
      }
      break;
    }
    case NodeKind::Raise: {
      const Node* e = s->child(0);
      if (!e || e->isEmpty()) {
        emit(Opc::Reraise);
      } else {
        emit(Opc::Raise, 0, exceptionIndex(symbolOf(e)));
      }
      break;
    }
    case NodeKind::Return: {
      const Node* v = s->child(0);
      if (v && !v->isEmpty()) {
        const Type* rt = retType_.empty() ? nullptr : retType_.back();
        if (checked(rt, typeOfNode(v), v)) {
          const std::uint16_t r = operand(v);
          closeLoopCursors(nullptr);
          emit(Opc::Return, r, 1);
          break;
        }
        const std::uint16_t t = reg();
        expr(v, t);
        emit(Opc::Coerce, t, typeIndex(rt));
        closeLoopCursors(nullptr);
        emit(Opc::Return, t, 1);
      } else {
        closeLoopCursors(nullptr);
        emit(Opc::Return);
      }
      break;
    }
    case NodeKind::Sql:
      sqlStatement(s);
      break;
    case NodeKind::Open:
      openStatement(s);
      break;
    case NodeKind::Fetch:
      fetchStatement(s);
      break;
    case NodeKind::Close:
      closeStatement(s);
      break;
    default:
      fail(s, std::string(nodeKindName(s->kind)) + " statements do not run yet");
      break;
  }
  next_ = mark;
}

bool Gen::initial(const Type* t, const Node* at, std::uint16_t dst) {
  if (t->kind == TypeKind::IndexBy) {
    emit(Opc::NewTable, dst, t->key && family(t->key) == Family::Character ? 1 : 0);
    return true;
  }
  if (t->kind == TypeKind::Nested || t->kind == TypeKind::Varray) {
    emit(Opc::LoadNull, dst);  // not constructed
    return true;
  }
  if (t->kind == TypeKind::Object) {
    emit(Opc::LoadNull, dst);  // NULL until constructed
    return true;
  }
  // Field defaults, checked in the unit that declares the record type.
  const Node* def = t->decl && t->decl->decl ? t->decl->decl->child(0) : nullptr;
  const CheckedUnit* defUnit = t->decl && t->decl->unit ? t->decl->unit : u_;
  std::vector<const Node*> defaults(t->fields.size(), nullptr);
  std::size_t k = 0;
  for (const Node* f = def && def->kind == NodeKind::RecordDef ? def->first : nullptr; f; f = f->next) {
    if (f->kind != NodeKind::Field || k >= defaults.size()) continue;
    const Node* e = f->child(1);
    defaults[k++] = e && !e->isEmpty() ? e : nullptr;
  }
  for (std::size_t i = 0; i < t->fields.size(); ++i) {
    const Field& f = t->fields[i];
    if (!f.type || (f.hasDefault && !defaults[i]) || (f.type->notNull && !defaults[i])) {
      fail(at, "record fields without their default do not run");
      return false;
    }
  }
  emit(Opc::NewRecord, dst, static_cast<std::uint32_t>(t->fields.size()));
  for (std::size_t i = 0; i < t->fields.size(); ++i) {
    const Type* ft = t->fields[i].type;
    const std::uint16_t mark = next_;
    const std::uint16_t v = reg();
    if (defaults[i]) {
      const CheckedUnit* saved = u_;
      u_ = defUnit;
      expr(defaults[i], v);
      const Type* dt = u_->typeOf(defaults[i]);
      u_ = saved;
      if (needsCoerce(ft, dt)) emit(Opc::Coerce, v, typeIndex(ft));
    } else if (ft->kind == TypeKind::Record || ft->kind == TypeKind::IndexBy) {
      if (!initial(ft, at, v)) return false;
    } else {
      next_ = mark;
      continue;
    }
    emit(Opc::SetField, dst, static_cast<std::uint32_t>(i), v);
    next_ = mark;
  }
  return true;
}

// The empty value of a type: a record of empty fields, an empty index-by
// table, else NULL (what OUT parameters start as and EXTEND appends).
void Gen::blank(const Type* t, std::uint16_t dst) {
  if (t && t->kind == TypeKind::IndexBy) {
    emit(Opc::NewTable, dst, t->key && family(t->key) == Family::Character ? 1 : 0);
    return;
  }
  if (!t || t->kind != TypeKind::Record) {
    emit(Opc::LoadNull, dst);
    return;
  }
  emit(Opc::NewRecord, dst, static_cast<std::uint32_t>(t->fields.size()));
  for (std::size_t i = 0; i < t->fields.size(); ++i) {
    if (!hasBlank(t->fields[i].type)) continue;
    const std::uint16_t mark = next_;
    const std::uint16_t v = reg();
    blank(t->fields[i].type, v);
    emit(Opc::SetField, dst, static_cast<std::uint32_t>(i), v);
    next_ = mark;
  }
}

namespace {

int fieldIndex(const Type* t, std::string_view name) {
  for (std::size_t i = 0; i < t->fields.size(); ++i) {
    if (t->fields[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

bool methodOf(std::string_view name, std::size_t nargs, TableMethod& m) {
  if (nargs == 0) {
    if (name == "COUNT") m = TableMethod::Count;
    else if (name == "FIRST") m = TableMethod::First;
    else if (name == "LAST") m = TableMethod::Last;
    else if (name == "DELETE") m = TableMethod::Delete;
    else if (name == "EXTEND") m = TableMethod::Extend;
    else if (name == "TRIM") m = TableMethod::Trim;
    else if (name == "LIMIT") m = TableMethod::Limit;
    else return false;
    return true;
  }
  if (nargs == 2) {
    if (name == "DELETE") m = TableMethod::DeleteRange;
    else if (name == "EXTEND") m = TableMethod::ExtendCopy;
    else return false;
    return true;
  }
  if (nargs != 1) return false;
  if (name == "NEXT") m = TableMethod::Next;
  else if (name == "PRIOR") m = TableMethod::Prior;
  else if (name == "EXISTS") m = TableMethod::Exists;
  else if (name == "DELETE") m = TableMethod::DeleteOne;
  else if (name == "EXTEND") m = TableMethod::ExtendN;
  else if (name == "TRIM") m = TableMethod::TrimN;
  else return false;
  return true;
}

bool changesTable(TableMethod m) {
  return m == TableMethod::Delete || m == TableMethod::DeleteOne || m == TableMethod::DeleteRange ||
         m == TableMethod::Extend || m == TableMethod::ExtendN || m == TableMethod::ExtendCopy ||
         m == TableMethod::Trim || m == TableMethod::TrimN;
}

// The argument is a key of the table (else a count or an index).
bool takesKey(TableMethod m) {
  return m == TableMethod::Next || m == TableMethod::Prior || m == TableMethod::Exists ||
         m == TableMethod::DeleteOne || m == TableMethod::DeleteRange;
}

}  // namespace

// Reads of record fields, index-by elements and table methods; false when
// e is none of them.
bool Gen::composite(const Node* e, std::uint16_t dst) {
  const std::uint16_t mark = next_;
  if (e->kind == NodeKind::Dot) {
    const Type* pt = typeOfNode(e->first);
    if (!pt) return false;
    if (pt->kind == TypeKind::Object) {
      const int fi = fieldIndex(pt, e->text);
      if (fi < 0) {
        const Symbol* m = symbolOf(e);
        if (!m || !m->isSubprogram()) return false;
        call(m, e, {}, dst, true);  // a method without arguments
        return true;
      }
      const std::uint16_t r = operand(e->first);
      emit(Opc::GetAttr, dst, r, static_cast<std::uint32_t>(fi));
      release(r, mark, e->first);
      next_ = mark;
      return true;
    }
    if (pt->kind == TypeKind::Record) {
      const int fi = fieldIndex(pt, e->text);
      if (fi < 0) return false;
      const std::uint16_t r = operand(e->first);
      emit(Opc::GetField, dst, r, static_cast<std::uint32_t>(fi));
      release(r, mark, e->first);
      next_ = mark;
      return true;
    }
    TableMethod m;
    if (pt->isCollection() && methodOf(e->text, 0, m)) {
      const std::uint16_t r = changesTable(m) ? changedTable(e->first) : operand(e->first);
      emit(Opc::TabMethod, dst, r, static_cast<std::uint32_t>(m));
      if (changesTable(m)) {
        storeBack(e->first, r);
      } else {
        release(r, mark, e->first);
      }
      next_ = mark;
      return true;
    }
    return false;
  }
  if (e->kind != NodeKind::Call) return false;
  const Node* callee = e->first;
  if (construct(e, dst)) return true;
  // Constructors of nested tables and VARRAYs.
  if (const Symbol* ts = symbolOf(callee);
      ts && ts->kind == SymbolKind::Type && ts->type &&
      (ts->type->kind == TypeKind::Nested || ts->type->kind == TypeKind::Varray)) {
    const Type* tt = ts->type;
    const bool varray = tt->kind == TypeKind::Varray;
    if (varray && (tt->limit < 0 || tt->limit > 0xffff)) {
      fail(e, "VARRAY limit too large");
      return true;
    }
    const std::uint16_t t = reg();
    const std::uint16_t k = reg();
    const std::uint16_t v = reg();
    // Records and index-by tables appended by EXTEND start empty, not NULL.
    const bool filled = hasBlank(tt->element);
    if (filled) blank(tt->element, k);
    emit(Opc::NewTable, t, (varray ? 3 : 2) + (filled ? 2 : 0), varray ? static_cast<std::uint32_t>(tt->limit) : 0);
    std::int64_t n = 0;
    for (const Node* a = callee->next; a; a = a->next) ++n;
    emit(Opc::LoadK, k, constant(Value::integer(n)));
    emit(Opc::TabMethod, k, t, static_cast<std::uint32_t>(TableMethod::ExtendN));
    std::int64_t i = 0;
    for (const Node* a = callee->next; a; a = a->next) {
      expr(a, v);
      if (needsCoerce(tt->element, u_->typeOf(a))) emit(Opc::Coerce, v, typeIndex(tt->element));
      emit(Opc::LoadK, k, constant(Value::integer(++i)));
      emit(Opc::SetElem, t, k, v);
    }
    emit(Opc::Move, dst, t);
    next_ = mark;
    return true;
  }
  const Node* arg = callee->next;
  if (!arg) return false;
  TableMethod m;
  if (callee->kind == NodeKind::Dot && typeOfNode(callee->first) && typeOfNode(callee->first)->isCollection() &&
      methodOf(callee->text, arg->next ? (arg->next->next ? 3 : 2) : 1, m)) {
    // The arguments go first, in consecutive registers.
    const Type* tt = typeOfNode(callee->first);
    const Type* kt = tt->key ? tt->key : baseType(TypeKind::Integer);
    const std::uint16_t k = reg();
    if (arg->next) reg();
    std::uint16_t at = k;
    for (const Node* a = arg; a; a = a->next, ++at) {
      expr(a, at);
      emit(Opc::Coerce, at, typeIndex(takesKey(m) ? kt : baseType(TypeKind::Integer)));
    }
    const std::uint16_t t = changesTable(m) ? changedTable(callee->first) : operand(callee->first);
    emit(Opc::TabMethod, k, t, static_cast<std::uint32_t>(m));
    if (changesTable(m)) {
      storeBack(callee->first, t);
    } else {
      release(t, mark, callee->first);
    }
    emit(Opc::Move, dst, k);
    next_ = mark;
    return true;
  }
  if (arg->next) return false;
  // An element of a collection variable, field or attribute (t(i), r.f(i)),
  // not a method of one (t.EXISTS(i)). A function given its one argument is
  // a call, not a subscript of its result.
  const bool methodDot = callee->kind == NodeKind::Dot && typeOfNode(callee->first) &&
                         typeOfNode(callee->first)->isCollection();
  const Symbol* called = symbolOf(e);
  if (kindOf(callee) != TypeKind::Any && typeOfNode(callee)->isCollection() && !methodDot &&
      !(called && called->isSubprogram())) {
    const Type* tt = typeOfNode(callee);
    const std::uint16_t t = operand(callee);
    const Type* kt = tt->key ? tt->key : baseType(TypeKind::Integer);
    std::uint16_t k = 0;
    if (alreadyFits(kt, arg)) {
      k = operand(arg);
    } else {
      k = reg();
      expr(arg, k);
      emit(Opc::Coerce, k, typeIndex(kt));
    }
    emit(Opc::GetElem, dst, t, k);
    release(t, mark, callee);
    next_ = mark;
    return true;
  }
  return false;
}

// Writes of record fields and index-by elements of variables: in place in
// a local's register; a variable of an enclosing body or a package is moved
// out once its key and value are ready, changed and put back (no copy).
bool Gen::compositeStore(const Node* target, std::uint16_t src, const Type* srcType, const Node* srcNode) {
  const Node* base = target->first;
  const Type* bt = typeOfNode(base);
  const Symbol* sym = symbolOf(base);
  if (!bt || !sym || !(base->kind == NodeKind::Ident || (base->kind == NodeKind::Dot && packageMember(base)))) {
    return false;
  }
  auto loc = locals_.find(sym);
  const bool local = loc != locals_.end() && loc->second.owner == p_;
  const std::uint16_t mark = next_;
  const std::uint16_t r = local ? loc->second.reg : reg();
  auto fetch = [&] {
    if (!local && !take(sym, r)) expr(base, r);
  };
  if (target->kind == NodeKind::Dot && (bt->kind == TypeKind::Record || bt->kind == TypeKind::Object)) {
    const int fi = fieldIndex(bt, target->text);
    if (fi < 0) {
      next_ = mark;
      return false;
    }
    const Type* ft = bt->fields[static_cast<std::size_t>(fi)].type;
    const std::uint16_t v = reg();
    emit(Opc::Move, v, src);
    if (needsCoerce(ft, nullptr)) emit(Opc::Coerce, v, typeIndex(ft));
    fetch();
    emit(Opc::SetField, r, static_cast<std::uint32_t>(fi), v);
  } else if (target->kind == NodeKind::Call && bt->isCollection() && target->first->next &&
             !target->first->next->next) {
    const Node* key = target->first->next;
    const Type* kt = bt->key ? bt->key : baseType(TypeKind::Integer);
    std::uint16_t k = 0;
    if (alreadyFits(kt, key)) {
      k = operand(key);
    } else {
      k = reg();
      expr(key, k);
      emit(Opc::Coerce, k, typeIndex(kt));
    }
    std::uint16_t v = src;
    if (!checked(bt->element, srcType, srcNode)) {
      v = reg();
      emit(Opc::Move, v, src);
      emit(Opc::Coerce, v, typeIndex(bt->element));
    }
    fetch();
    emit(Opc::SetElem, r, k, v);
  } else {
    next_ = mark;
    return false;
  }
  if (!local) {
    store(sym, r);
    emit(Opc::LoadNull, r);  // a copy left in the frame would keep the old table alive
  }
  next_ = mark;
  return true;
}

// Moves a variable of an enclosing body or of a package into r to be
// changed in place (store() puts it back); false for anything else.
bool Gen::take(const Symbol* sym, std::uint16_t r) {
  if (sym->has(kSymAttribute)) return false;
  auto it = locals_.find(sym);
  if (it != locals_.end()) {
    if (it->second.owner == p_) return false;
    std::uint32_t hops = 0;
    for (const Proto* q = p_; q && q != it->second.owner; q = q->parent) ++hops;
    emit(Opc::TakeUp, r, hops, it->second.reg);
    return true;
  }
  if (!sym->has(kSymPackageLevel) || !s_.hasGlobal(sym)) return false;
  const std::uint32_t pkg = s_.packageId(sym->unit ? sym->unit->name : std::string());
  if (static_cast<std::int32_t>(pkg) != pkg_) {
    p_->packages.push_back(pkg);
    emit(Opc::EnsurePkg, 0, static_cast<std::uint32_t>(p_->packages.size() - 1));
  }
  p_->globals.push_back(s_.globalSlot(sym, pkg));
  emit(Opc::TakeG, r, static_cast<std::uint32_t>(p_->globals.size() - 1));
  return true;
}

// A temporary copy of a variable of an enclosing body or a package, read for
// one element, field or method, is dropped at once: left in the frame it
// would make the next change of that variable copy all of it.
void Gen::release(std::uint16_t r, std::uint16_t mark, const Node* base) {
  if (r < mark) return;
  const Node* root = base;
  while (root->kind == NodeKind::Call || (root->kind == NodeKind::Dot && !packageMember(root))) root = root->first;
  const Symbol* sym = symbolOf(root);
  if (!sym || (sym->kind != SymbolKind::Variable && sym->kind != SymbolKind::Parameter)) return;
  auto loc = locals_.find(sym);
  if (loc != locals_.end() && loc->second.owner == p_) return;
  emit(Opc::LoadNull, r);
}

// The register of a table a method changes: a local's own, else the
// variable moved out (storeBack puts it back), else a copy.
std::uint16_t Gen::changedTable(const Node* var) {
  if (var->kind == NodeKind::Ident || (var->kind == NodeKind::Dot && packageMember(var))) {
    const Symbol* sym = symbolOf(var);
    auto loc = sym ? locals_.find(sym) : locals_.end();
    if (sym && !(loc != locals_.end() && loc->second.owner == p_) && sym->type && sym->type->isCollection()) {
      const std::uint16_t r = reg();
      if (take(sym, r)) return r;
      expr(var, r);
      return r;
    }
  }
  return operand(var);
}

// After a method changed a table read into r, writes it back to its variable
// unless r is the variable's own register.
void Gen::storeBack(const Node* var, std::uint16_t r) {
  if (var->kind != NodeKind::Ident && !(var->kind == NodeKind::Dot && packageMember(var))) {
    if (lvalue(var) && !pathStore(var, r)) fail(var, "this collection cannot be changed in place");
    return;  // a field, attribute or element: written back along its path
  }
  const Symbol* sym = symbolOf(var);
  if (!sym) return;
  auto loc = locals_.find(sym);
  if (loc != locals_.end() && loc->second.owner == p_ && loc->second.reg == r) return;
  store(sym, r);
  // A table copy left in the frame would keep the old table alive; a cursor
  // handle stays in use (a cursor loop goes on fetching through it).
  if (sym->type && sym->type->isCollection()) emit(Opc::LoadNull, r);
}

// Parameter i of subprogram `sym` left out of a call: its default
// expression (checked in the unit that declares it) into r, else NULL.
void Gen::defaultArg(const Symbol* sym, const Node* heading, std::size_t i, std::uint16_t r) {
  const ParamInfo& p = sym->params[i];
  const Node* prm = heading && heading->child(0) ? heading->child(0)->child(i) : nullptr;
  const Node* def = prm ? prm->child(1) : nullptr;
  if (!def || def->isEmpty()) {
    emit(Opc::LoadNull, r);
    return;
  }
  const CheckedUnit* saved = u_;
  if (sym->unit) u_ = sym->unit;
  expr(def, r);
  u_ = saved;
  if (needsCoerce(p.type, nullptr)) emit(Opc::Coerce, r, typeIndex(p.type));
}

void Gen::store(const Symbol* sym, std::uint16_t src) {
  if (sym->has(kSymAttribute) && !selfs_.empty() && selfs_.back()) {
    attrStore(sym, src);
    return;
  }
  auto it = locals_.find(sym);
  if (it != locals_.end()) {
    if (it->second.owner == p_) {
      emit(Opc::Move, it->second.reg, src);
      return;
    }
    std::uint32_t hops = 0;
    for (const Proto* q = p_; q && q != it->second.owner; q = q->parent) ++hops;
    emit(Opc::SetUp, src, hops, it->second.reg);
    return;
  }
  if (sym->has(kSymPackageLevel) && s_.hasGlobal(sym)) {
    const std::uint32_t pkg = s_.packageId(sym->unit ? sym->unit->name : std::string());
    if (static_cast<std::int32_t>(pkg) != pkg_) {
      p_->packages.push_back(pkg);
      emit(Opc::EnsurePkg, 0, static_cast<std::uint32_t>(p_->packages.size() - 1));
    }
    p_->globals.push_back(s_.globalSlot(sym, pkg));
    emit(Opc::SetG, src, static_cast<std::uint32_t>(p_->globals.size() - 1));
    return;
  }
  fail(sym->decl, "assignment to " + std::string(sym->name) + " does not run yet");
}

// A value of srcType (from srcNode) meets the target type's constraints
// without a check at run time.
bool Gen::checked(const Type* target, const Type* srcType, const Node* srcNode) const {
  if (!needsCoerce(target, srcType)) return true;
  if (srcNode && alreadyFits(target, srcNode)) return true;
  // A parameter copied back into an argument of the very same type passed
  // its checks inside the callee (OUT parameters start NULL: not for NOT NULL).
  return srcType && srcType == target && !target->notNull && !srcNode;
}

void Gen::assign(const Node* target, std::uint16_t src, bool srcIsTemp, const Type* srcType,
                 const Node* srcNode) {
  if (target->kind == NodeKind::Host) {
    hostWrite(target, src);
    return;
  }
  if ((target->kind == NodeKind::Dot && !packageMember(target)) || target->kind == NodeKind::Call) {
    if (!compositeStore(target, src, srcType, srcNode) && !pathStore(target, src)) {
      fail(target, "this assignment target does not run yet");
    }
    return;
  }
  const Symbol* sym = symbolOf(target);
  if (!sym || (target->kind != NodeKind::Ident && target->kind != NodeKind::Dot)) {
    fail(target, "this assignment target does not run yet");
    return;
  }
  std::uint16_t r = src;
  if (sym->type && !checked(sym->type, srcType, srcNode)) {
    if (!srcIsTemp) {
      r = reg();
      emit(Opc::Move, r, src);
    }
    emit(Opc::Coerce, r, typeIndex(sym->type));
  }
  store(sym, r);
}

std::uint16_t Gen::operand(const Node* e) {
  if (e->kind == NodeKind::Ident) {
    const Symbol* sym = symbolOf(e);
    auto it = sym ? locals_.find(sym) : locals_.end();
    if (it != locals_.end() && it->second.owner == p_) return it->second.reg;
  }
  const std::uint16_t t = reg();
  expr(e, t);
  return t;
}

std::uint16_t Gen::caseSelector(const Node* c, bool searched) {
  if (searched) return 0;
  const std::uint16_t sel = reg();
  expr(c->child(0), sel);
  return sel;
}

std::uint16_t Gen::caseTest(const Node* arm, bool searched, std::uint16_t sel) {
  if (searched) return operand(arm->child(0));
  const std::uint16_t c = reg();
  const std::uint16_t v = operand(arm->child(0));
  emit(isObject(typeOfNode(arm->child(0))) ? Opc::ObjEq : Opc::Eq, c, sel, v);
  return c;
}

void Gen::compare(Op op, const Node* l, const Node* r, std::uint16_t dst) {
  if (objectCompare(op, l, r, dst)) return;
  auto charLike = [&](const Node* n) {
    const Type* t = u_->typeOf(n);
    return n->kind == NodeKind::StringLit || (t && t->kind == TypeKind::Char);
  };
  const bool padded = charLike(l) && charLike(r);
  const std::uint16_t mark = next_;
  const std::uint16_t a = operand(l);
  if (r->kind == NodeKind::NumberLit) {  // n < 2: the literal straight from the constants
    auto n = core::Number::fromText(r->text);
    if (n.ok()) {
      static constexpr Opc kByOp[] = {Opc::EqK, Opc::NeK, Opc::LtK, Opc::LeK, Opc::GtK, Opc::GeK};
      const int at = op == Op::Eq ? 0 : op == Op::Ne ? 1 : op == Op::Lt ? 2 : op == Op::Le ? 3 : op == Op::Gt ? 4 : 5;
      emit(kByOp[at], dst, a, constant(Value::number(n.value())));
      next_ = mark;
      return;
    }
  }
  const std::uint16_t b = operand(r);
  Opc o = Opc::Eq;
  switch (op) {
    case Op::Eq: o = padded ? Opc::EqP : Opc::Eq; break;
    case Op::Ne: o = padded ? Opc::NeP : Opc::Ne; break;
    case Op::Lt: o = padded ? Opc::LtP : Opc::Lt; break;
    case Op::Le: o = padded ? Opc::LeP : Opc::Le; break;
    case Op::Gt: o = padded ? Opc::GtP : Opc::Gt; break;
    default: o = padded ? Opc::GeP : Opc::Ge; break;
  }
  emit(o, dst, a, b);
  next_ = mark;
}

void Gen::expr(const Node* e, std::uint16_t dst) {
  const std::uint16_t mark = next_;
  switch (e->kind) {
    case NodeKind::NumberLit: {
      auto n = core::Number::fromText(e->text);
      if (!n.ok()) {
        fail(e, "bad number literal");
        break;
      }
      emit(Opc::LoadK, dst, constant(Value::number(n.value())));
      break;
    }
    case NodeKind::StringLit:
      emit(Opc::LoadK, dst, constant(Value::text(stringValue(e))));
      break;
    case NodeKind::BoolLit:
      emit(Opc::LoadBool, dst, e->op);
      break;
    case NodeKind::NullLit:
      emit(Opc::LoadNull, dst);
      break;
    case NodeKind::Ident:
    case NodeKind::Dot: {
      if (!packageMember(e)) {
        if (!composite(e, dst)) fail(e, "this selector does not run yet");
        break;
      }
      const Symbol* sym = symbolOf(e);
      if (!sym) {
        fail(e, "unresolved name " + namePath(e));
        break;
      }
      if (sym->has(kSymAttribute) && e->kind == NodeKind::Ident) {
        attrLoad(sym, dst);
        break;
      }
      if (sym->kind == SymbolKind::Function) {
        call(sym, e, {}, dst, true);
        break;
      }
      auto it = locals_.find(sym);
      if (it != locals_.end()) {
        if (it->second.owner == p_) {
          if (it->second.reg != dst) emit(Opc::Move, dst, it->second.reg);
        } else {
          std::uint32_t hops = 0;
          for (const Proto* q = p_; q && q != it->second.owner; q = q->parent) ++hops;
          emit(Opc::GetUp, dst, hops, it->second.reg);
        }
        break;
      }
      if (sym->kind == SymbolKind::Constant && sym->value.known() && !sym->has(kSymPackageLevel)) {
        fail(e, "constant not found");
        break;
      }
      if (sym->has(kSymPackageLevel)) {
        const std::uint32_t pkg = s_.packageId(sym->unit ? sym->unit->name : std::string());
        if (!s_.hasGlobal(sym)) {
          fail(e, "package variable " + std::string(sym->name) + " has no storage");
          break;
        }
        if (static_cast<std::int32_t>(pkg) != pkg_) {
          p_->packages.push_back(pkg);
          emit(Opc::EnsurePkg, 0, static_cast<std::uint32_t>(p_->packages.size() - 1));
        }
        p_->globals.push_back(s_.globalSlot(sym, pkg));
        emit(Opc::GetG, dst, static_cast<std::uint32_t>(p_->globals.size() - 1));
        break;
      }
      fail(e, "reference to " + namePath(e) + " does not run yet");
      break;
    }
    case NodeKind::Call: {
      if (composite(e, dst)) break;
      if (!error_.empty()) break;
      const Symbol* sym = symbolOf(e);
      if (!sym) sym = symbolOf(e->first);
      if (!sym || !sym->isSubprogram()) {
        fail(e, "subscripts do not run yet");
        break;
      }
      std::vector<const Node*> args;
      for (const Node* a = e->first->next; a; a = a->next) args.push_back(a);
      call(sym, e, std::move(args), dst, true);
      break;
    }
    case NodeKind::Unary: {
      const std::uint16_t a = operand(e->child(0));
      switch (static_cast<Op>(e->op)) {
        case Op::Neg:
          emit(Opc::Neg, dst, a);
          checkInteger(e, dst);
          break;
        case Op::Not: emit(Opc::Not, dst, a); break;
        default:
          if (a != dst) emit(Opc::Move, dst, a);
          break;
      }
      break;
    }
    case NodeKind::Binary: {
      const Op op = static_cast<Op>(e->op);
      if (op == Op::And || op == Op::Or) {
        // The right operand runs only when the left leaves the result open.
        const std::uint16_t res = reg();
        expr(e->child(0), res);
        const std::uint32_t skip = emit(op == Op::And ? Opc::JmpIfFalse : Opc::JmpIf, res);
        const std::uint16_t r = operand(e->child(1));
        emit(op == Op::And ? Opc::And : Opc::Or, res, res, r);
        patch(skip, here());
        emit(Opc::Move, dst, res);
        break;
      }
      if (op == Op::Eq || op == Op::Ne || op == Op::Lt || op == Op::Le || op == Op::Gt || op == Op::Ge) {
        compare(op, e->child(0), e->child(1), dst);
        break;
      }
      const std::uint16_t a = operand(e->child(0));
      if ((op == Op::Add || op == Op::Sub) && e->child(1)->kind == NodeKind::NumberLit) {
        // x + 1, n - 2: the literal straight from the constants.
        auto n = core::Number::fromText(e->child(1)->text);
        if (n.ok()) {
          emit(op == Op::Add ? Opc::AddK : Opc::SubK, dst, a, constant(Value::number(n.value())));
          break;
        }
      }
      const std::uint16_t b = operand(e->child(1));
      Opc o = Opc::Add;
      switch (op) {
        case Op::Add: o = Opc::Add; break;
        case Op::Sub: o = Opc::Sub; break;
        case Op::Mul: o = Opc::Mul; break;
        case Op::Div: o = Opc::Div; break;
        case Op::Power: o = Opc::Pow; break;
        case Op::Concat: o = Opc::Concat; break;
        case Op::And: o = Opc::And; break;
        case Op::Or: o = Opc::Or; break;
        default: fail(e, "operator does not run yet"); break;
      }
      emit(o, dst, a, b);
      checkInteger(e, dst);
      break;
    }
    case NodeKind::IsNull: {
      const std::uint16_t a = operand(e->child(0));
      if (e->has(kFlagNot)) {
        const std::uint16_t t = reg();
        emit(Opc::IsNull, t, a);
        emit(Opc::Not, dst, t);
      } else {
        emit(Opc::IsNull, dst, a);
      }
      break;
    }
    case NodeKind::Like: {
      const std::uint16_t a = operand(e->child(0));
      const Node* esc = e->child(2);
      const std::uint16_t t = reg();
      const std::uint16_t t2 = reg();
      expr(e->child(1), t);
      if (esc && !esc->isEmpty()) expr(esc, t2);
      const std::uint16_t r = reg();
      emit(esc && !esc->isEmpty() ? Opc::LikeE : Opc::Like, r, a, t);
      emit(e->has(kFlagNot) ? Opc::Not : Opc::Move, dst, r);
      break;
    }
    case NodeKind::Between: {
      const std::uint16_t t1 = reg();
      const std::uint16_t t2 = reg();
      compare(Op::Ge, e->child(0), e->child(1), t1);
      compare(Op::Le, e->child(0), e->child(2), t2);
      emit(Opc::And, t1, t1, t2);
      emit(e->has(kFlagNot) ? Opc::Not : Opc::Move, dst, t1);
      break;
    }
    case NodeKind::In: {
      const std::uint16_t acc = reg();
      const std::uint16_t t = reg();
      emit(Opc::LoadBool, acc, 0);
      for (const Node* item = e->first->next; item; item = item->next) {
        compare(Op::Eq, e->child(0), item, t);
        emit(Opc::Or, acc, acc, t);
      }
      emit(e->has(kFlagNot) ? Opc::Not : Opc::Move, dst, acc);
      break;
    }
    case NodeKind::CaseExpr: {
      const bool searched = e->has(kFlagSearched);
      const std::uint16_t res = reg();
      const std::uint16_t sel = caseSelector(e, searched);
      std::vector<std::uint32_t> ends;
      bool hasElse = false;
      for (const Node* arm = e->first->next; arm; arm = arm->next) {
        const std::uint16_t inner = next_;
        if (arm->kind == NodeKind::Arm) {
          const std::uint32_t j = emit(Opc::JmpIfNot, caseTest(arm, searched, sel));
          expr(arm->child(1), res);
          ends.push_back(emit(Opc::Jmp));
          patch(j, here());
        } else {
          hasElse = true;
          expr(arm->child(0), res);
        }
        next_ = inner;
      }
      if (!hasElse) emit(Opc::LoadNull, res);
      for (std::uint32_t j : ends) patch(j, here());
      emit(Opc::Move, dst, res);
      break;
    }
    case NodeKind::Host:
      hostRead(e, dst);
      break;
    case NodeKind::Attr:
      if (!cursorAttr(e, dst)) fail(e, "%" + std::string(e->text) + " does not run yet");
      break;
    default:
      fail(e, std::string(nodeKindName(e->kind)) + " expressions do not run yet");
      break;
  }
  next_ = mark;
}

void Gen::call(const Symbol* sym, const Node* at, std::vector<const Node*> args, std::uint16_t dst, bool wantResult) {
  if (!sym || !sym->isSubprogram()) {
    fail(at, "call of something that is not a subprogram");
    return;
  }
  if (sym->has(kSymMember)) {
    methodCall(sym, at, args, dst, wantResult);
    return;
  }
  if (sym->has(kSymBuiltin)) {
    if (sym->name == "SQLCODE") {
      emit(Opc::SqlCode, dst);
      return;
    }
    if (sym->name == "USER") {
      emit(Opc::UserName, dst);
      return;
    }
    if (sym->name == "SQLERRM") {
      if (args.empty()) {
        emit(Opc::SqlErrm, dst);
      } else {
        const std::uint16_t a = operand(args[0]);
        emit(Opc::SqlErrm, dst, a, 1);
      }
      return;
    }
    const int id = builtinId(sym->name);
    if (id < 0) {
      fail(at, "built-in " + std::string(sym->name) + " does not run yet");
      return;
    }
    const std::uint16_t base = next_;
    for (std::size_t i = 0; i < args.size(); ++i) reg();
    if (args.empty()) reg();
    for (std::size_t i = 0; i < args.size(); ++i) {
      const Node* a = args[i]->kind == NodeKind::NamedArg ? args[i]->child(0) : args[i];
      expr(a, static_cast<std::uint16_t>(base + i));
    }
    emit(Opc::Builtin, base, static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(args.size()));
    if (wantResult && base != dst) emit(Opc::Move, dst, base);
    return;
  }
  // Actuals by position, then by name; missing ones take their defaults.
  const std::size_t n = sym->params.size();
  std::vector<const Node*> actual(n, nullptr);
  std::size_t pos = 0;
  for (const Node* a : args) {
    if (a->kind == NodeKind::NamedArg) {
      for (std::size_t i = 0; i < n; ++i) {
        if (sym->params[i].name == a->text) actual[i] = a->child(0);
      }
    } else if (pos < n) {
      actual[pos++] = a;
    }
  }
  const std::uint16_t base = next_;
  for (std::size_t i = 0; i <= n; ++i) reg();
  const Node* heading = sym->decl;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint16_t r = static_cast<std::uint16_t>(base + i);
    const ParamInfo& p = sym->params[i];
    if (p.mode == ParamMode::Out) {
      blank(p.type, r);
      continue;
    }
    if (actual[i]) {
      expr(actual[i], r);
      if (!checked(p.type, typeOfNode(actual[i]), actual[i])) {
        emit(Opc::Coerce, r, typeIndex(p.type));
      }
      continue;
    }
    defaultArg(sym, heading, i, r);
  }
  Callee c;
  c.symbol = sym;
  c.unitName = sym->unit ? sym->unit->name : std::string();
  p_->callees.push_back(std::move(c));
  emit(Opc::Call, base, static_cast<std::uint32_t>(p_->callees.size() - 1));
  for (std::size_t i = 0; i < n; ++i) {
    if (sym->params[i].mode != ParamMode::In && actual[i]) {
      assign(actual[i], static_cast<std::uint16_t>(base + i), true, sym->params[i].type);
    }
  }
  if (wantResult && sym->kind == SymbolKind::Function) emit(Opc::Move, dst, static_cast<std::uint16_t>(base + n));
}

#include "codegen_sql.inc"
// ---- object types -----------------------------------------------------------
// An object is a record of its attributes; member methods take SELF as their
// first parameter (IN for functions, IN OUT for procedures, written back to
// the object the method was called on).

void Gen::typeBody(const Node* tb) {
  const Node* list = tb->child(0);
  for (const Node* d = list ? list->first : nullptr; d; d = d->next) {
    if (d->kind == NodeKind::Subprogram && !d->has(kFlagSpec)) method(d);
  }
}

const Symbol* Gen::selfOf(const Node* sp) const {
  for (const Symbol& s : u_->symbols) {
    if (s.kind == SymbolKind::Parameter && s.decl == sp && s.name == "SELF") return &s;
  }
  return nullptr;
}

void Gen::method(const Node* sp) {
  const Symbol* sym = declared(sp);
  if (sp->has(kFlagLanguage)) {
    fail(sp, "LANGUAGE bodies do not run yet");
    return;
  }
  const bool member = sym && sym->has(kSymMember);
  Proto* p = begin(u_->name + "." + std::string(sp->text), nullptr);
  s_.bindBody(sp, p);
  line_ = sp->pos.line;
  p->function = sp->op == static_cast<std::uint16_t>(SubprogramKind::Function);
  std::uint16_t i = 0;
  const Symbol* self = member ? selfOf(sp) : nullptr;
  if (member) {
    const std::uint16_t r = reg();
    if (self) locals_[self] = {p, r};
    p->modes.push_back(static_cast<std::uint8_t>(p->function ? ParamMode::In : ParamMode::InOut));
    ++i;
  }
  for (const Node* prm = sp->child(0)->first; prm; prm = prm->next, ++i) {
    const Symbol* ps = declared(prm);
    const std::uint16_t r = reg();
    if (ps) locals_[ps] = {p, r};
    p->modes.push_back(static_cast<std::uint8_t>(prm->op));
  }
  p->nparams = i;
  selfs_.push_back(self);
  retType_.push_back(p->function && sym ? sym->type : nullptr);
  body(sp->child(2), sp->child(3), sp->child(4));
  retType_.pop_back();
  selfs_.pop_back();
  emit(p->function ? Opc::NoReturn : Opc::Return);
  p_ = nullptr;
}

// A variable's value into dst, wherever it lives.
void Gen::load(const Symbol* sym, std::uint16_t dst) {
  auto it = locals_.find(sym);
  if (it == locals_.end()) {
    fail(sym->decl, "reference to " + std::string(sym->name) + " does not run yet");
    return;
  }
  if (it->second.owner == p_) {
    if (it->second.reg != dst) emit(Opc::Move, dst, it->second.reg);
    return;
  }
  std::uint32_t hops = 0;
  for (const Proto* q = p_; q && q != it->second.owner; q = q->parent) ++hops;
  emit(Opc::GetUp, dst, hops, it->second.reg);
}

void Gen::attrLoad(const Symbol* attr, std::uint16_t dst) {
  const Symbol* self = selfs_.empty() ? nullptr : selfs_.back();
  if (!self) {
    fail(attr->decl, "attribute " + std::string(attr->name) + " outside a member method");
    return;
  }
  const int fi = fieldIndex(self->type, attr->name);
  const std::uint16_t mark = next_;
  const std::uint16_t t = reg();
  load(self, t);
  emit(Opc::GetAttr, dst, t, static_cast<std::uint32_t>(fi < 0 ? 0 : fi));
  next_ = mark;
}

void Gen::attrStore(const Symbol* attr, std::uint16_t src) {
  const Symbol* self = selfs_.back();
  const int fi = fieldIndex(self->type, attr->name);
  if (fi < 0) {
    fail(attr->decl, "no attribute " + std::string(attr->name));
    return;
  }
  const std::uint16_t mark = next_;
  auto it = locals_.find(self);
  const bool local = it != locals_.end() && it->second.owner == p_;
  const std::uint16_t t = local ? it->second.reg : reg();
  if (!local) load(self, t);
  emit(Opc::SetField, t, static_cast<std::uint32_t>(fi), src);
  if (!local) store(self, t);
  next_ = mark;
}

// The attribute constructor: type(a1, ..., an) in attribute order.
bool Gen::construct(const Node* e, std::uint16_t dst) {
  const Node* callee = e->first;
  const Symbol* ts = symbolOf(callee);
  if (!ts || (ts->kind != SymbolKind::ObjectType && ts->kind != SymbolKind::Type) || !isObject(ts->type)) return false;
  if (const Symbol* es = symbolOf(e); es && es->isSubprogram()) return false;  // a constructor of its own
  const Type* t = ts->type;
  const std::uint16_t mark = next_;
  const std::uint16_t o = reg();
  const std::uint16_t v = reg();
  emit(Opc::NewRecord, o, static_cast<std::uint32_t>(t->fields.size()));
  std::size_t i = 0;
  for (const Node* a = callee->next; a && i < t->fields.size(); a = a->next, ++i) {
    const Node* x = a->kind == NodeKind::NamedArg ? a->child(0) : a;
    expr(x, v);
    const Type* ft = t->fields[i].type;
    if (needsCoerce(ft, u_->typeOf(x))) emit(Opc::Coerce, v, typeIndex(ft));
    emit(Opc::SetField, o, static_cast<std::uint32_t>(i), v);
  }
  emit(Opc::Move, dst, o);
  next_ = mark;
  return true;
}

// A member method called as obj.m(args), obj.m, or m(args) / m inside
// another member method (on SELF).
void Gen::methodCall(const Symbol* m, const Node* at, const std::vector<const Node*>& args, std::uint16_t dst,
                     bool wantResult) {
  const Node* object = nullptr;
  if (at->kind == NodeKind::Call && at->first && at->first->kind == NodeKind::Dot) {
    object = at->first->first;
  } else if (at->kind == NodeKind::Dot) {
    object = at->first;
  }
  std::vector<MethodArg> actuals;
  actuals.reserve(args.size());
  for (const Node* a : args) actuals.push_back({a, -1});
  memberCall(m, object, -1, actuals, dst, wantResult);
}

void Gen::memberCall(const Symbol* m, const Node* object, std::int32_t objectReg, const std::vector<MethodArg>& args,
                     std::uint16_t dst, bool wantResult) {
  const std::size_t n = m->params.size();
  std::vector<const MethodArg*> actual(n, nullptr);
  std::size_t pos = 0;
  for (const MethodArg& a : args) {
    if (a.node && a.node->kind == NodeKind::NamedArg) {
      for (std::size_t i = 0; i < n; ++i) {
        if (m->params[i].name == a.node->text) actual[i] = &a;
      }
    } else if (pos < n) {
      actual[pos++] = &a;
    }
  }
  const std::uint16_t mark = next_;
  const std::uint16_t base = next_;
  for (std::size_t i = 0; i <= n + 1; ++i) reg();
  // SELF: the object called on, never NULL.
  if (objectReg >= 0) {
    emit(Opc::Move, base, static_cast<std::uint32_t>(objectReg));
  } else if (object) {
    expr(object, base);
  } else if (!selfs_.empty() && selfs_.back()) {
    load(selfs_.back(), base);
  } else {
    fail(nullptr, "member method " + std::string(m->name) + " called without an object");
    return;
  }
  emit(Opc::ObjCheck, base);
  const Node* heading = m->decl;
  for (std::size_t i = 0; i < n; ++i) {
    const auto r = static_cast<std::uint16_t>(base + 1 + i);
    const ParamInfo& p = m->params[i];
    if (p.mode == ParamMode::Out) {
      blank(p.type, r);
      continue;
    }
    if (actual[i]) {
      if (actual[i]->reg >= 0) {
        emit(Opc::Move, r, static_cast<std::uint32_t>(actual[i]->reg));
        continue;
      }
      const Node* x = actual[i]->node->kind == NodeKind::NamedArg ? actual[i]->node->child(0) : actual[i]->node;
      expr(x, r);
      if (needsCoerce(p.type, u_->typeOf(x))) emit(Opc::Coerce, r, typeIndex(p.type));
      continue;
    }
    defaultArg(m, heading, i, r);
  }
  Callee c;
  c.symbol = m;
  c.unitName = m->unit ? m->unit->name : std::string();
  p_->callees.push_back(std::move(c));
  emit(Opc::Call, base, static_cast<std::uint32_t>(p_->callees.size() - 1));
  for (std::size_t i = 0; i < n; ++i) {
    if (m->params[i].mode != ParamMode::In && actual[i] && actual[i]->node) {
      const Node* x = actual[i]->node->kind == NodeKind::NamedArg ? actual[i]->node->child(0) : actual[i]->node;
      assign(x, static_cast<std::uint16_t>(base + 1 + i), true);
    }
  }
  // A member procedure may have changed SELF: back into the object.
  if (m->kind == SymbolKind::Procedure && objectReg < 0) {
    if (!object && !selfs_.empty() && selfs_.back()) {
      store(selfs_.back(), base);
    } else if (object && lvalue(object)) {
      assign(object, base, true);
    }
  }
  if (wantResult && m->kind == SymbolKind::Function) emit(Opc::Move, dst, static_cast<std::uint16_t>(base + 1 + n));
  next_ = mark;
}

// A name path that can be assigned: a variable, a field or attribute of
// one, an element of one.
bool Gen::lvalue(const Node* n) const {
  switch (n->kind) {
    case NodeKind::Ident:
    case NodeKind::Dot: {
      if (n->kind == NodeKind::Dot && !packageMember(n)) return lvalue(n->first);
      const Symbol* s = symbolOf(n);
      if (!s) return false;
      if (s->kind == SymbolKind::Parameter) return s->params.empty() || s->params[0].mode != ParamMode::In;
      return s->kind == SymbolKind::Variable || s->kind == SymbolKind::LoopRecord;
    }
    case NodeKind::Call: {
      const Type* t = typeOfNode(n->first);
      return t && t->isCollection() && lvalue(n->first);
    }
    default:
      return false;
  }
}

// Writes through a path of fields, attributes and elements: the container
// is read, changed and written back, level by level.
bool Gen::pathStore(const Node* target, std::uint16_t src) {
  if (target->kind == NodeKind::Ident || (target->kind == NodeKind::Dot && packageMember(target))) {
    assign(target, src, false);
    return error_.empty();
  }
  // The last step onto a variable: in place (see compositeStore).
  if (compositeStore(target, src)) return error_.empty();
  const Node* base = target->first;
  const Type* bt = typeOfNode(base);
  if (!bt || !lvalue(base)) return false;
  const std::uint16_t mark = next_;
  // A local variable of this body is changed in its own register (no copy
  // of the container); anything else is read, changed and written back.
  bool direct = false;
  std::uint16_t t = 0;
  if (const Symbol* bs = base->kind == NodeKind::Ident ? symbolOf(base) : nullptr; bs && !bs->has(kSymAttribute)) {
    auto loc = locals_.find(bs);
    if (loc != locals_.end() && loc->second.owner == p_) {
      t = loc->second.reg;
      direct = true;
    }
  }
  if (!direct) {
    t = reg();
    const Type* ct = base->kind == NodeKind::Call ? typeOfNode(base->first) : nullptr;
    if (ct && ct->kind == TypeKind::IndexBy && target->kind == NodeKind::Dot && base->first->next &&
        !base->first->next->next) {
      // t(k).f := v makes element k when the index-by table lacks it.
      const std::uint16_t inner = next_;
      const std::uint16_t c = operand(base->first);
      const std::uint16_t k = reg();
      const std::uint16_t e = reg();
      expr(base->first->next, k);
      emit(Opc::Coerce, k, typeIndex(ct->key ? ct->key : baseType(TypeKind::Integer)));
      emit(Opc::Move, e, k);
      emit(Opc::TabMethod, e, c, static_cast<std::uint32_t>(TableMethod::Exists));
      const std::uint32_t fresh = emit(Opc::JmpIfNot, e);
      emit(Opc::GetElem, t, c, k);
      const std::uint32_t done = emit(Opc::Jmp);
      patch(fresh, here());
      if (!initial(bt, target, t)) return false;
      patch(done, here());
      release(c, inner, base->first);
      next_ = inner;
    } else {
      expr(base, t);
    }
  }
  if (target->kind == NodeKind::Dot && (bt->kind == TypeKind::Record || bt->kind == TypeKind::Object)) {
    const int fi = fieldIndex(bt, target->text);
    if (fi < 0) {
      next_ = mark;
      return false;
    }
    const Type* ft = bt->fields[static_cast<std::size_t>(fi)].type;
    const std::uint16_t v = reg();
    emit(Opc::Move, v, src);
    if (needsCoerce(ft, nullptr)) emit(Opc::Coerce, v, typeIndex(ft));
    emit(Opc::SetField, t, static_cast<std::uint32_t>(fi), v);
  } else if (target->kind == NodeKind::Call && bt->isCollection() && target->first->next &&
             !target->first->next->next) {
    const std::uint16_t k = reg();
    expr(target->first->next, k);
    emit(Opc::Coerce, k, typeIndex(bt->key ? bt->key : baseType(TypeKind::Integer)));
    const std::uint16_t v = reg();
    emit(Opc::Move, v, src);
    if (needsCoerce(bt->element, nullptr)) emit(Opc::Coerce, v, typeIndex(bt->element));
    emit(Opc::SetElem, t, k, v);
  } else {
    next_ = mark;
    return false;
  }
  const bool ok = direct || pathStore(base, t);
  next_ = mark;
  return ok;
}

// Comparison of objects: through the MAP method (both values mapped), the
// ORDER method (a.order(b) against 0), else attribute by attribute (= and
// <> only). A NULL object makes the comparison NULL.
bool Gen::objectCompare(Op op, const Node* l, const Node* r, std::uint16_t dst) {
  const Type* t = typeOfNode(l);
  if (!isObject(t)) t = typeOfNode(r);
  if (!isObject(t)) return false;
  const Symbol* mapM = nullptr;
  const Symbol* orderM = nullptr;
  if (t->decl && t->decl->members) {
    for (const Symbol* m : t->decl->members->symbols()) {
      if (!m->isSubprogram() || !m->decl) continue;
      if (m->decl->has(kFlagMap)) mapM = m;
      if (m->decl->has(kFlagOrder)) orderM = m;
    }
  }
  const std::uint16_t mark = next_;
  const std::uint16_t a = reg();
  const std::uint16_t b = reg();
  expr(l, a);
  expr(r, b);
  if (!mapM && !orderM) {
    if (op != Op::Eq && op != Op::Ne) {
      fail(l, "objects without MAP or ORDER method have no order");
      next_ = mark;
      return true;
    }
    emit(Opc::ObjEq, dst, a, b);
    if (op == Op::Ne) emit(Opc::Not, dst, dst);
    next_ = mark;
    return true;
  }
  const std::uint16_t x = reg();
  const std::uint16_t y = reg();
  emit(Opc::IsNull, x, a);
  emit(Opc::IsNull, y, b);
  emit(Opc::Or, x, x, y);
  const std::uint32_t toCompare = emit(Opc::JmpIfNot, x);
  emit(Opc::LoadNull, dst);
  const std::uint32_t done = emit(Opc::Jmp);
  patch(toCompare, here());
  if (mapM) {
    memberCall(mapM, nullptr, a, {}, x, true);
    memberCall(mapM, nullptr, b, {}, y, true);
  } else {
    memberCall(orderM, nullptr, a, {MethodArg{nullptr, b}}, x, true);
    emit(Opc::LoadK, y, constant(Value::integer(0)));
  }
  Opc o = Opc::Eq;
  switch (op) {
    case Op::Eq: o = Opc::Eq; break;
    case Op::Ne: o = Opc::Ne; break;
    case Op::Lt: o = Opc::Lt; break;
    case Op::Le: o = Opc::Le; break;
    case Op::Gt: o = Opc::Gt; break;
    default: o = Opc::Ge; break;
  }
  emit(o, dst, x, y);
  patch(done, here());
  next_ = mark;
  return true;
}

}  // namespace

const Proto* generate(Session& session, const CheckedUnit& unit, std::string& error) {
  Gen g(session, unit);
  return g.unit(error);
}

// The run-time constraints of a scalar type (a default spec for others).
TypeSpec specOf(const Type* t) {
  TypeSpec s;
  if (!t || !t->isScalar()) return s;
  s.kind = static_cast<std::uint8_t>(t->kind);
  s.notNull = t->notNull;
  s.hasRange = t->hasRange;
  s.length = t->length;
  s.precision = t->precision;
  s.scale = t->scale;
  s.low = t->low;
  s.high = t->high;
  return s;
}

}  // namespace engine::vm

// Subprograms: headings, matching bodies to forward declarations and
// specifications, parameters and SELF, bodies and the end-of-function check.
#include "analyzer.h"

namespace engine::sema {

namespace {

// Turns subprogram headings into symbols and checks the bodies behind them. subprogramHeading
// builds a symbol, then uses sameProfile to find the specification or forward declaration it
// completes and sameHeading to see whether the two agree in detail. The symbol it returns is the
// one to pass to subprogramBody, which opens the scope, declares the parameters, runs body() and
// then applies the end-of-function check. Contexts on bodies_ and the saved loop and handler state
// keep a nested subprogram apart from the one around it.
bool isOperatorDesignator(std::string_view n) {
  static constexpr std::string_view kOps[] = {"+",  "-",  "*",  "/",  "**", "||", "=",  "<>",  "!=",  "~=",
                                              "^=", "<",  ">",  "<=", ">=", "AND", "OR", "NOT", "and", "or", "not"};
  for (std::string_view o : kOps) {
    if (n == o) return true;
  }
  return false;
}

}  // namespace

// ---- subprograms ------------------------------------------------------------

bool Analyzer::sameProfile(const Symbol* a, const Symbol* b) const {
  // Decides which overload is meant, so it looks only at the number of parameters and their type
  // families; names, modes and return types play no part. Any matches whatever stands opposite it,
  // and composites must also share a base type.
  if (a->params.size() != b->params.size()) return false;
  for (std::size_t i = 0; i < a->params.size(); ++i) {
    const Type* x = a->params[i].type;
    const Type* y = b->params[i].type;
    Family fx = family(x);
    Family fy = family(y);
    if (fx == Family::Any || fy == Family::Any) continue;
    if (fx != fy) return false;
    if (fx == Family::Composite && !sameBase(x, y)) return false;
  }
  return true;
}

// Stricter than sameProfile, and applied to a pair that already matched there: names, modes,
// presence of defaults and base types must agree, and for functions the return type too. Any is
// again exempt from the type tests.
bool Analyzer::sameHeading(const Symbol* a, const Symbol* b) const {
  if (a->kind != b->kind || a->params.size() != b->params.size()) return false;
  for (std::size_t i = 0; i < a->params.size(); ++i) {
    const ParamInfo& x = a->params[i];
    const ParamInfo& y = b->params[i];
    if (x.name != y.name || x.mode != y.mode || x.hasDefault != y.hasDefault) return false;
    if (family(x.type) != Family::Any && family(y.type) != Family::Any && !sameBase(x.type, y.type)) return false;
  }
  if (a->kind == SymbolKind::Function && family(a->type) != Family::Any && family(b->type) != Family::Any &&
      !sameBase(a->type, b->type)) {
    return false;
  }
  return true;
}

Symbol* Analyzer::subprogramHeading(const Node* sp, bool declareIt) {
  const bool function = sp->op == static_cast<std::uint16_t>(SubprogramKind::Function);
  Symbol* s = newSymbol(function ? SymbolKind::Function : SymbolKind::Procedure, sp->text, sp, nullptr);
  if (sp->has(kFlagMember)) s->flags |= kSymMember;
  if (sp->has(kFlagStatic)) s->flags |= kSymStatic;
  if (!options_.builtinPackage && isOperatorDesignator(sp->text)) {
    report(606, sp, std::string(sp->text));
  }
  const Node* params = sp->child(0);
  for (const Node* p = params ? params->first : nullptr; p; p = p->next) {
    if (p->kind != NodeKind::Param) continue;
    const Type* pt = resolveType(p->child(0), true);
    const Node* def = p->child(1);
    // The default is checked in the surrounding scope. The parameters are not declared until
    // subprogramBody, so a default cannot refer to a sibling parameter.
    if (def && !def->isEmpty()) assignable(value(def), pt, def);
    // A duplicate name is reported but still added, which keeps positions in params aligned with
    // the Param nodes that subprogramBody counts through.
    for (const ParamInfo& q : s->params) {
      if (q.name == p->text) report(301, p, std::string(p->text));
    }
    s->params.push_back(ParamInfo{p->text, pt, static_cast<ParamMode>(p->op ? p->op : 1), def && !def->isEmpty()});
  }
  if (function) s->type = resolveType(sp->child(1), true);
  const bool isBody = !sp->has(kFlagSpec);
  if (!isBody) s->flags |= kSymForward;
  if (defaultRestrict_ && function) s->restrictRefs = defaultRestrict_;
  // Without declareIt the symbol goes back unregistered, before any matching with earlier
  // declarations.
  if (!declareIt || sp->text.empty()) return s;

  // A body completes a specification of the package or a forward declaration.
  if (isBody && scope_->kind == ScopeKind::PackageBody && unit_.spec && unit_.spec->visible) {
    for (const Symbol* o = unit_.spec->visible->find(sp->text); o; o = o->nextOverload) {
      if (!o->isSubprogram() || !sameProfile(o, s)) continue;
      // A heading that differs in detail is reported, yet the body is still tied to the
      // specification, so it is not declared as a further overload.
      if (!sameHeading(o, s)) report(305, sp, std::string(sp->text));
      specBodies_[o] = sp;
      s->restrictRefs = o->restrictRefs;
      s->flags |= kSymHasBody;
      s->type = o->type;
      const_cast<Symbol*>(o)->body = sp;  // only read back by this compile
      // Lets subprogramBody find the specification's symbol later and give it the same purity as
      // the body's.
      specOf_[s] = o;
      return s;                           // already visible through the specification
    }
  }
  if (Symbol* head = scope_->find(sp->text); head && head->isSubprogram()) {
    for (Symbol* o = head; o; o = o->nextOverload) {
      if (!sameProfile(o, s)) continue;
      // The first body for a forward declaration returns the earlier symbol o, so references made
      // before the body and the body itself share one symbol. A second body or a repeated
      // declaration with the same profile is a 601, and the new symbol comes back undeclared.
      if (isBody && o->has(kSymForward) && !o->has(kSymHasBody)) {
        if (!sameHeading(o, s)) report(305, sp, std::string(sp->text));
        o->flags |= kSymHasBody;
        o->body = sp;
        s->restrictRefs = o->restrictRefs;
        return o;
      }
      report(601, sp, std::string(sp->text));
      return s;
    }
  }
  // declare() makes a symbol of its own, so what was gathered on s has to be carried over. s gives
  // up its parameters here and is not used afterwards.
  Symbol* d = declare(s->kind, s->name, sp, s->type);
  d->params = std::move(s->params);
  d->flags |= s->flags;
  d->restrictRefs = s->restrictRefs;
  if (isBody) {
    d->flags |= kSymHasBody;
    d->body = sp;
  }
  return d;
}

void Analyzer::subprogramBody(Symbol* sym, const Node* sp) {
  if (sp->has(kFlagLanguage)) return;  // a native body
  openScope(ScopeKind::Subprogram, sym);
  const Node* params = sp->child(0);
  if (sym->has(kSymMember) && scope_->parent && scope_->parent->kind == ScopeKind::Object && scope_->parent->owner) {
    // IN for member functions, IN OUT for member procedures.
    Symbol* self = declare(SymbolKind::Parameter, "SELF", sp, scope_->parent->owner->type);
    // A parameter symbol keeps its own description as the single entry of its params, which is
    // where its mode is held; the declared parameters below do the same.
    self->params.push_back(ParamInfo{"SELF", self->type,
                                     sym->kind == SymbolKind::Function ? ParamMode::In : ParamMode::InOut, false});
  }
  std::size_t i = 0;
  for (const Node* p = params ? params->first : nullptr; p; p = p->next) {
    if (p->kind != NodeKind::Param) continue;
    // Names come from this heading but types from sym, which may be the forward declaration's
    // symbol.
    const Type* pt = i < sym->params.size() ? sym->params[i].type : resolveType(p->child(0), true);
    Symbol* ps = declare(SymbolKind::Parameter, p->text, p, pt);
    ps->params.push_back(ParamInfo{p->text, pt, static_cast<ParamMode>(p->op ? p->op : 1), false});
    ++i;
  }
  BodyContext ctx;
  ctx.subprogram = sym;
  bodies_.push_back(ctx);
  // Loops and handlers around a nested subprogram are not its own, so depths and labels start
  // empty and are put back after the body. Otherwise an EXIT in it could name a loop of the outer
  // body.
  const int savedLoops = loopDepth_;
  const int savedHandlers = handlerDepth_;
  loopDepth_ = 0;
  handlerDepth_ = 0;
  auto savedLabels = std::move(loopLabels_);
  loopLabels_.clear();
  body(sp->child(2), sp->child(3), sp->child(4));
  loopLabels_ = std::move(savedLabels);
  loopDepth_ = savedLoops;
  handlerDepth_ = savedHandlers;
  if (sym->kind == SymbolKind::Function) {
    const Node* stmts = sp->child(3);
    const Node* hl = sp->child(4);
    bool ends = canEnd(stmts);
    // A handler that can run to its end lets the function finish without a value just as the main
    // statements can, so one such path is enough.
    for (const Node* h = hl ? hl->first : nullptr; h && !ends; h = h->next) ends = canEnd(h->child(1));
    if (ends && stmts) {
      SourcePos at = hl ? hl->pos : stmts->pos;
      if (options_.version1) {
        convert(9, at, {});
      } else {
        report(801, at, std::string(sym->name));
      }
    }
  }
  if (restricted_) {
    // Must be read before bodies_ is popped, as the purity gathered during the body lives in that
    // entry.
    purityOf_[sym] = bodies_.back().purity;
    if (auto it = specOf_.find(sym); it != specOf_.end()) purityOf_[it->second] = bodies_.back().purity;
  }
  bodies_.pop_back();
  closeScope();
}

// Declarations come first so that statements and handlers can see them. The GOTO check is a
// separate pass over both, and reads only the tree.
void Analyzer::body(const Node* decls, const Node* stmts, const Node* hl) {
  declList(decls);
  if (stmts) stmtList(stmts);
  if (hl && !hl->isEmpty()) handlers(hl);
  gotoCheck(stmts, hl);
}

}  // namespace engine::sema

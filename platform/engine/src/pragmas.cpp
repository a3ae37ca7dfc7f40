// The pragmas EXCEPTION_INIT, INTERFACE and RESTRICT_REFERENCES.
#include "analyzer.h"

namespace engine::sema {

// ---- pragmas ------------------------------------------------------------------

void Analyzer::pragma(const Node* p, const Node* /*declList*/) {
  const auto kind = static_cast<PragmaKind>(p->op);
  const Node* a0 = p->child(0);
  const Node* a1 = p->child(1);
  switch (kind) {
    case PragmaKind::ExceptionInit: {
      Symbol* e = a0 && a0->kind == NodeKind::Ident ? scope_->find(a0->text) : nullptr;
      if (!e || e->kind != SymbolKind::Exception) {
        report(701, a0 ? a0 : p, a0 ? namePath(a0) + " is no exception of this declarative part" : std::string());
        break;
      }
      unit_.facts.at(a0).symbol = e;
      ExprInfo n = a1 ? value(a1) : ExprInfo{};
      // Anything but a constant integer leaves v at 0, which is outside both accepted ranges and
      // so ends in the range message.
      std::int64_t v = 0;
      if (n.value.kind == Value::Kind::Number && n.value.number.isInteger() && n.value.number.toInt64().ok()) {
        v = *n.value.number.toInt64();
      }
      // The number is stored without its sign: -20001 becomes 20001. The one positive code
      // accepted is 100, stored as 1403, the same as for -1403.
      if (v == 100) {
        e->exceptionNumber = 1403;
      } else if (v <= -1 && v >= -999999) {
        e->exceptionNumber = static_cast<int>(-v);
      } else {
        report(701, a1 ? a1 : p, "number out of range");
      }
      break;
    }
    case PragmaKind::Interface: {
      Symbol* target = nullptr;
      if (a1 && a1->kind == NodeKind::Ident) {
        for (Symbol* o = scope_->find(a1->text); o; o = o->nextOverload) {
          if (o->isSubprogram() && !o->has(kSymInterface) && !o->has(kSymHasBody)) target = o;
        }
        // In a package body the subprogram may be declared only in the specification.
        if (!target && scope_->kind == ScopeKind::PackageBody && unit_.spec && unit_.spec->visible) {
          for (const Symbol* o = unit_.spec->visible->find(a1->text); o; o = o->nextOverload) {
            if (o->isSubprogram() && !specBodies_.contains(o)) {
              specBodies_[o] = p;
              target = const_cast<Symbol*>(o);
              unit_.facts.at(a1).symbol = target;  // the row this pragma binds
              break;
            }
          }
          if (target) break;
        }
      }
      if (!target) {
        report(702, a1 ? a1 : p, a1 ? namePath(a1) : std::string());
        break;
      }
      target->flags |= kSymInterface | kSymHasBody;
      unit_.facts.at(a1).symbol = target;  // the row this pragma binds
      break;
    }
    case PragmaKind::RestrictReferences: {
      std::uint8_t bits = 0;
      for (const Node* k = a1; k; k = k->next) {
        std::string_view w = k->kind == NodeKind::Ident ? k->text : std::string_view{};
        if (w == "RNDS") bits |= kRnds;
        else if (w == "WNDS") bits |= kWnds;
        else if (w == "RNPS") bits |= kRnps;
        else if (w == "WNPS") bits |= kWnps;
        else report(400, k, "RNDS, WNDS, RNPS or WNPS expected");
      }
      restricted_ = true;
      if (a0 && a0->kind == NodeKind::Ident && a0->text == "DEFAULT") {
        // DEFAULT names no subprogram, so its bits are kept apart and the lookup below is skipped.
        defaultRestrict_ = bits;
        break;
      }
      Symbol* target = nullptr;
      if (a0 && a0->kind == NodeKind::Ident) {
        for (Symbol* o = scope_->find(a0->text); o; o = o->nextOverload) {
          // The last overload in the chain is the one restricted.
          if (o->isSubprogram()) target = o;
        }
      }
      if (!target) {
        report(300, a0 ? a0 : p, a0 ? namePath(a0) : std::string());
        break;
      }
      // Replaces bits set earlier rather than adding to them. touch() compares them with what the
      // body does and reports 703.
      target->restrictRefs = bits;
      break;
    }
    default:
      break;
  }
}

}  // namespace engine::sema

// Signatures of specifications: a hash over the checked declarations of the
// visible part (names, kinds, resolved types, parameter profiles, defaults
// and constant values as trees), so layout, comments and bodies never change
// it.
#include <cstdint>
#include <string>

#include "analyzer.h"

namespace engine::sema {

namespace {

// Appends the type's description and then its parts, each kind in its own brackets so that an
// element type cannot read as a key type.
void typeText(std::string& out, const Type* t, int depth = 0) {
  out += t->describe();
  // Types at depths 0 to 4 are opened up and one at depth 5 gives its description only, which also
  // ends the walk of a type that contains itself.
  if (depth > 4) return;
  if (t->kind == TypeKind::Record || t->kind == TypeKind::Object) {
    out += '{';
    for (const Field& f : t->fields) {
      out += f.name;
      out += ':';
      typeText(out, f.type, depth + 1);
      // Only the presence of a field's default counts here, not its value.
      out += f.hasDefault ? "=;" : ";";
    }
    out += '}';
  }
  if (t->element) {
    out += "<";
    typeText(out, t->element, depth + 1);
    out += ">";
  }
  if (t->key) {
    out += "[";
    typeText(out, t->key, depth + 1);
    out += "]";
  }
  // A negative limit means none and adds nothing.
  if (t->limit >= 0) out += "#" + std::to_string(t->limit);
}

// One line of text per symbol. s->type must be set, as it is read without a test.
void symbolText(std::string& out, const Symbol* s) {
  out += std::to_string(static_cast<int>(s->kind));
  out += ' ';
  out += s->name;
  out += ' ';
  typeText(out, s->type);
  if (s->isSubprogram() || s->kind == SymbolKind::Cursor) {
    out += '(';
    for (const ParamInfo& p : s->params) {
      out += p.name;
      out += ' ';
      out += std::to_string(static_cast<int>(p.mode));
      out += ' ';
      typeText(out, p.type);
      out += ',';
    }
    out += ')';
    // Defaults are part of the calling contract.
    if (s->decl && s->decl->first && s->decl->first->kind == NodeKind::ParamList) {
      // The default expressions are taken from the declaration's tree, so changing one changes the
      // signature even when the parameter types stay the same.
      for (const Node* p = s->decl->first->first; p; p = p->next) {
        if (const Node* d = p->child(1); d && !d->isEmpty()) out += dumpTree(d);
      }
    }
  }
  if (s->kind == SymbolKind::Constant || s->kind == SymbolKind::Variable) {
    if (s->decl && s->decl->kind == NodeKind::VarDecl) {
      if (const Node* init = s->decl->child(1); init && !init->isEmpty()) out += "=" + dumpTree(init);
    }
  }
  // The letters keep neighbouring numbers apart. Only these four flags count: kSymHasBody, for
  // one, is masked out and cannot change the result.
  out += " e" + std::to_string(s->exceptionNumber) + " r" + std::to_string(s->restrictRefs) + " f" +
         std::to_string(s->flags & (kSymInterface | kSymMember | kSymStatic | kSymNotNull));
  out += '\n';
}

// 64-bit FNV-1a: each byte is mixed in before the multiplication, so the order of the text
// matters.
std::uint64_t fnv1a(std::string_view s) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  // 0 is kept for units without a signature, so a real hash of 0 becomes 1.
  return h == 0 ? 1 : h;
}

}  // namespace

std::uint64_t specSignature(const CheckedUnit& unit) {
  std::string text;
  // A subprogram's body unit has the signature of its specification unit.
  std::uint32_t kind = unit.kind;
  if (kind == kUnitFunctionBody) kind = kUnitFunctionSpec;
  if (kind == kUnitProcedureBody) kind = kUnitProcedureSpec;
  text += std::to_string(kind) + ' ' + unit.name + '\n';
  switch (unit.kind) {
    case kUnitPackageSpec:
    case kUnitTypeSpec:
      if (unit.unitSymbol && unit.unitSymbol->type) typeText(text, unit.unitSymbol->type);
      text += '\n';
      if (unit.visible) {
        // Symbols are taken in the scope's own order, so a change of that order gives another
        // signature.
        for (const Symbol* s : unit.visible->symbols()) symbolText(text, s);
      }
      break;
    case kUnitFunctionSpec:
    case kUnitFunctionBody:
    case kUnitProcedureSpec:
    case kUnitProcedureBody:
      if (unit.unitSymbol) symbolText(text, unit.unitSymbol);
      break;
    default:
      // Other kinds of unit, such as package bodies, have no signature.
      return 0;
  }
  return fnv1a(text);
}

}  // namespace engine::sema

// The declaration view of a checked unit, read off its tree.
#include "engine/unit_view.h"

#include <algorithm>

#include "engine/symbols.h"

namespace engine::view {

namespace {

// Keeps a view of the source, so the tree must outlive the Reader. Node offsets only make sense
// against the source of their own tree, which is why a specification tree gets a Reader of its
// own.
class Reader {
 public:
  explicit Reader(const Tree& tree) : source_(tree.source) {}

  // The line of a node's last token.
  std::uint32_t endLine(const Node* n) const {
    std::uint32_t line = n->pos.line;
    const std::size_t end = std::min<std::size_t>(n->end, source_.size());
    for (std::size_t i = n->pos.offset; i < end; ++i) line += source_[i] == '\n' ? 1 : 0;
    return line;
  }

  // The source text of a node, or empty for none.
  std::string text(const Node* n) const {
    // The tests also keep substr from throwing and the length from wrapping below zero. Offset 8
    // and end 14 give the six characters from 8 to 13.
    if (!n || n->isEmpty() || n->end <= n->pos.offset || n->end > source_.size()) return {};
    return std::string(source_.substr(n->pos.offset, n->end - n->pos.offset));
  }

  std::vector<ParamView> params(const Node* list) const {
    std::vector<ParamView> out;
    // A null list gives no parameters, so callers pass child(0) on unchecked. The texts are copied
    // into strings and do not depend on the tree afterwards.
    for (const Node* p = list ? list->first : nullptr; p; p = p->next) {
      if (p->kind != NodeKind::Param) continue;
      ParamView v;
      v.name = std::string(p->text);
      v.mode = static_cast<ParamMode>(p->op);
      v.type = text(p->child(0));
      v.defaultText = text(p->child(1));
      v.line = p->pos.line;
      out.push_back(std::move(v));
    }
    return out;
  }

  DeclView subprogram(const Node* sp) const {
    DeclView d;
    d.kind = sp->op == static_cast<std::uint16_t>(SubprogramKind::Function) ? DeclKind::Function : DeclKind::Procedure;
    d.name = std::string(sp->text);
    d.line = sp->pos.line;
    d.params = params(sp->child(0));
    d.returnType = text(sp->child(1));
    // A heading without a body carries kFlagSpec, in a package specification as well as for a
    // forward declaration.
    d.hasBody = !sp->has(kFlagSpec);
    d.endLine = endLine(sp);
    return d;
  }

  void declarations(const Node* list, std::vector<DeclView>& out) const {
    // Appends to out in source order. The continue statements inside the switch belong to this
    // loop: they drop a node before it reaches push_back, so unlisted kinds leave no entry.
    for (const Node* n = list ? list->first : nullptr; n; n = n->next) {
      DeclView d;
      d.name = std::string(n->text);
      d.line = n->pos.line;
      switch (n->kind) {
        case NodeKind::VarDecl:
          d.kind = n->has(kFlagConstant) ? DeclKind::Constant : DeclKind::Variable;
          d.type = text(n->child(0));
          d.defaultText = text(n->child(1));
          d.notNull = n->has(kFlagNotNull);
          break;
        case NodeKind::ExceptionDecl:
          d.kind = DeclKind::Exception;
          break;
        case NodeKind::CursorDecl:
          d.kind = DeclKind::Cursor;
          d.params = params(n->child(0));
          d.returnType = text(n->child(1));
          break;
        case NodeKind::Subprogram:
          // Replaces the whole of d, including the name and line set above; endLine is computed
          // again below with the same result.
          d = subprogram(n);
          break;
        case NodeKind::SubtypeDecl:
          d.kind = DeclKind::Subtype;
          d.type = text(n->child(0));
          d.notNull = n->has(kFlagNotNull);
          break;
        case NodeKind::Pragma:
          d.kind = DeclKind::Pragma;
          break;
        case NodeKind::TypeDecl: {
          const Node* def = n->child(0);
          if (!def) continue;
          if (def->kind == NodeKind::RecordDef) {
            d.kind = DeclKind::RecordType;
            for (const Node* f = def->first; f; f = f->next) {
              if (f->kind != NodeKind::Field) continue;
              d.fields.push_back({std::string(f->text), text(f->child(0)), text(f->child(1)), f->has(kFlagNotNull),
                                  f->pos.line});
            }
          } else if (def->kind == NodeKind::TableDef) {
            d.kind = DeclKind::CollectionType;
            d.elementType = text(def->child(0));
            d.indexType = text(def->child(1));
            d.notNull = def->has(kFlagNotNull);
          } else if (def->kind == NodeKind::VarrayDef) {
            d.kind = DeclKind::CollectionType;
            // The children are ordered differently from a TableDef: here the limit comes first and
            // the element type second, there the element type comes first and the index type
            // second.
            d.varray = true;
            d.limitText = text(def->child(0));
            d.elementType = text(def->child(1));
            d.notNull = def->has(kFlagNotNull);
          } else {
            continue;
          }
          break;
        }
        default:
          continue;
      }
      d.endLine = endLine(n);
      out.push_back(std::move(d));
    }
  }

 private:
  std::string_view source_;
};

}  // namespace

// Works from the tree alone and does not set the kind. specTree is used only for a package body,
// to list the specification's declarations beside the body's own.
UnitView describeTree(const Tree& tree, const Tree* specTree) {
  UnitView v;
  if (!tree.root) return v;
  const Reader r(tree);
  // Child 1 of the root is the unit itself. A tree without a root or a unit gives an empty view.
  const Node* n = tree.root->child(1);
  if (!n) return v;
  v.line = n->pos.line;
  switch (n->kind) {
    case NodeKind::Package:
      v.name = std::string(n->text);
      r.declarations(n->child(0), v.declarations);
      if (n->has(kFlagBody) && specTree && specTree->root) {
        const Node* s = specTree->root->child(1);
        if (s && s->kind == NodeKind::Package) Reader(*specTree).declarations(s->child(0), v.specDeclarations);
      }
      break;
    case NodeKind::Subprogram:
      v.name = std::string(n->text);
      v.heading.push_back(r.subprogram(n));
      // The declarations of a subprogram are its child 2, after the parameters and the return
      // type; a package or block has them as child 0.
      if (!n->has(kFlagSpec)) r.declarations(n->child(2), v.declarations);
      break;
    case NodeKind::Block:
      r.declarations(n->child(0), v.declarations);
      break;
    default:
      break;
  }
  return v;
}

UnitView describeUnit(const CheckedUnit& unit) {
  if (!unit.tree) {
    UnitView v;
    v.name = unit.name;
    v.kind = unit.kind;
    return v;
  }
  // A specification may be missing or have no tree; both arrive as a null specTree. The name is
  // then taken from the unit, since the tree gives none for an anonymous block.
  UnitView v = describeTree(*unit.tree, unit.spec ? unit.spec->tree.get() : nullptr);
  v.name = unit.name;
  v.kind = unit.kind;
  return v;
}

}  // namespace engine::view

// Type marks of declarations: built-in and declared types, constraints,
// anchored %TYPE and %ROWTYPE (database rows through the describer), REF.
#include "analyzer.h"

namespace engine::sema {

namespace {

// Copies the length, precision, scale and range but leaves NOT NULL out, so that
// constrain(t->base, constraintOf(t)) rebuilds t without its NOT NULL.
ScalarConstraint constraintOf(const Type* t) {
  ScalarConstraint c;
  c.length = t->length;
  c.precision = t->precision;
  c.scale = t->scale;
  c.hasRange = t->hasRange;
  c.low = t->low;
  c.high = t->high;
  return c;
}

}  // namespace

// ---- types -------------------------------------------------------------------

const Type* Analyzer::rowType(const Node* nameNode, bool column) {
  // A table (tab%ROWTYPE, owner.tab%ROWTYPE) or a column (tab.col%TYPE) of the database.
  std::string_view owner, table, col;
  // A Dot node holds its last name in text and what stands before it in first, so names are peeled
  // off from the right: for a.b.c with column set, col is c, table is b and owner is a. Without an
  // owner that view stays empty.
  const Node* n = nameNode;
  if (column) {
    if (n->kind != NodeKind::Dot) return nullptr;
    col = n->text;
    n = n->first;
  }
  if (n->kind == NodeKind::Ident) {
    table = n->text;
  } else if (n->kind == NodeKind::Dot && n->first->kind == NodeKind::Ident) {
    table = n->text;
    owner = n->first->text;
  } else {
    return nullptr;
  }
  // Without a describer the answer is Any, which conversionCost lets into and out of every type.
  // Null is kept for a path of the wrong shape or a name that was not found.
  if (!options_.describer) return baseType(TypeKind::Any);
  std::vector<ColumnInfo> cols;
  if (!options_.describer->describe(owner, table, cols)) return nullptr;
  auto scalar = [&](const ColumnInfo& c) {
    ScalarConstraint sc;
    sc.length = c.length;
    sc.precision = c.precision;
    sc.scale = c.scale;
    return unit_.types.constrain(baseType(c.kind), sc);
  };
  if (column) {
    for (const ColumnInfo& c : cols) {
      if (c.name == col) return scalar(c);
    }
    return nullptr;
  }
  // make adds a new record at each call, so two %ROWTYPE marks of one table give different
  // pointers; sameBase matches them by rowType, name and fields.
  Type* rec = unit_.types.make(TypeKind::Record, nameNode->text);
  rec->rowType = true;
  for (const ColumnInfo& c : cols) {
    // Column names live as long as the unit: kept in the tree's arena.
    std::string_view name = const_cast<Tree&>(*unit_.tree).arena.keep(c.name);
    rec->fields.push_back(Field{name, scalar(c), false});
  }
  return rec;
}

// Never returns null: a missing or unresolved mark gives Any, so that the declaration can still be
// checked. With formal set, the items of a constraint list are evaluated but the constraint is not
// applied.
const Type* Analyzer::resolveType(const Node* typeRef, bool formal, bool needLength) {
  const Type* any = baseType(TypeKind::Any);
  if (!typeRef || typeRef->kind != NodeKind::TypeRef) return any;
  const Node* nm = typeRef->child(0);
  const Node* cons = typeRef->child(1);
  const Type* t = nullptr;
  if (!nm || nm->isEmpty()) return any;
  if (nm->kind == NodeKind::Attr) {
    const Node* prefix = nm->first;
    if (nm->text == "ROWTYPE") {
      // Only a cursor or a record type found here keeps the name from the database; if a variable
      // has the name, rowType is still asked.
      const Symbol* s = prefix->kind == NodeKind::Ident ? lookupAll(prefix->text, prefix->pos) : nullptr;
      // PKG.CURSOR%ROWTYPE: a cursor of a package specification.
      if (!s && prefix->kind == NodeKind::Dot && prefix->first->kind == NodeKind::Ident) {
        const Symbol* head = lookupAll(prefix->first->text, prefix->first->pos);
        if (head && head->kind == SymbolKind::Package) {
          const ExprInfo p = nameRef(prefix, false);
          if (p.cat == ExprInfo::Cat::Cursor && p.sym) s = p.sym;
        }
      }
      if (s && s->kind == SymbolKind::Cursor) {
        unit_.facts.at(prefix).symbol = s;
        t = s->type;
      } else if (s && s->kind == SymbolKind::Type && s->type->kind == TypeKind::Record) {
        t = s->type;
      } else {
        t = rowType(prefix, false);
        if (!t) {
          report(300, prefix, namePath(prefix));
          return any;
        }
      }
    } else {
      // tab.col%TYPE when the head is no Halvec name.
      const Node* head = prefix;
      while (head->kind == NodeKind::Dot) head = head->first;
      // The leftmost name alone decides: a.b%TYPE goes to the database when a is not declared,
      // else nameRef resolves the whole path.
      if (prefix->kind == NodeKind::Dot && head->kind == NodeKind::Ident && !lookupAll(head->text, head->pos)) {
        t = rowType(prefix, true);
        if (!t) {
          report(300, prefix, namePath(prefix));
          return any;
        }
        return t;
      }
      ExprInfo p = nameRef(prefix, false);
      if (p.isValue() && p.type) {
        t = p.type;
        // The anchored item takes over the constraints but not NOT NULL: an anchor to NUMBER(5)
        // NOT NULL gives NUMBER(5). The type is rebuilt from t->base because constrain can add NOT
        // NULL but not take it away.
        if (t->notNull && t->isScalar()) t = unit_.types.constrain(t->base, constraintOf(t));
      } else if (p.cat == ExprInfo::Cat::Error) {
        return any;
      } else {
        report(400, prefix, namePath(prefix) + " has no type to anchor to");
        return any;
      }
    }
  } else {
    // Version 1 took a table or column name as a type: r emp; v emp.ename;
    if (options_.version1 && options_.describer) {
      const Node* head = nm;
      while (head->kind == NodeKind::Dot) head = head->first;
      // A declared name wins over a table of the same name. If the database does not know it
      // either, control falls through to the ordinary lookup below.
      if (head->kind == NodeKind::Ident && !lookupAll(head->text, head->pos)) {
        const bool column = nm->kind == NodeKind::Dot;
        if (const Type* rt = rowType(nm, column)) {
          convert(column ? 15 : 16, endOf(nm), column ? nm->text : head->text);
          return rt;
        }
      }
    }
    Role role(*this, 20);
    ExprInfo p = nameRef(nm, false);
    if (p.cat == ExprInfo::Cat::TypeName) {
      t = p.type;
    } else if (p.cat == ExprInfo::Cat::Error) {
      return any;
    } else {
      report(400, nm, namePath(nm) + " is not a type");
      return any;
    }
  }
  if (!t) return any;
  if (t->kind == TypeKind::Lob && !options_.storedUnit) report(413, nm, std::string(t->name));
  if (typeRef->has(kFlagRef)) {
    Type* r = unit_.types.make(TypeKind::Ref, "REF");
    r->element = t;
    return r;
  }
  if (cons && cons->kind == NodeKind::List) {
    std::vector<std::int64_t> v;
    bool star = false;
    bool ok = true;
    for (const Node* c = cons->first; c; c = c->next) {
      if (c->kind == NodeKind::Star) {
        // In (*, 2) the star comes first and sets the flag; the -1 pushed for it keeps the 2 at
        // index 1, where the scale is read.
        star = v.empty();
        v.push_back(-1);
        continue;
      }
      ExprInfo e = value(c);
      std::int64_t n = 0;
      // toInt64 can fail for a large number, so ok() is tested before the result is read. A bad
      // item clears ok, and t is then returned before the range checks, which would otherwise
      // judge the 0 pushed in its place.
      if (e.value.kind == Value::Kind::Number && e.value.number.isInteger() && e.value.number.toInt64().ok()) {
        n = *e.value.number.toInt64();
      } else {
        if (e.cat != ExprInfo::Cat::Error) report(405, c, "an integer literal is needed");
        ok = false;
      }
      v.push_back(n);
    }
    if (!ok || formal) return t;
    ScalarConstraint sc;
    const std::string_view tn = nm->kind == NodeKind::Ident ? nm->text : std::string_view{};
    switch (t->kind) {
      case TypeKind::Number:
        if (tn == "FLOAT") {
          if (v.size() != 1 || v[0] < 1 || v[0] > 126) {
            report(405, cons, "FLOAT precision 1..126");
          } else {
            // Turns binary digits into decimal ones: for FLOAT(126) the product is about 37.93,
            // cut to 37, and the + 1 makes it 38. FLOAT(10) becomes 4.
            sc.precision = static_cast<std::int32_t>(static_cast<double>(v[0]) * 0.30103) + 1;
          }
        } else if (v.size() > 2 || (!star && (v[0] < 1 || v[0] > 38)) ||
                   (v.size() == 2 && (v[1] < -84 || v[1] > 127))) {
          report(405, cons, "precision 1..38, scale -84..127");
        } else {
          // NUMBER(7) gets scale 0, NUMBER(7,2) scale 2. NUMBER(*,2) passes precision -1, which
          // constrain takes as not given, and NUMBER(*) leaves the scale open as well.
          sc.precision = star ? -1 : static_cast<std::int32_t>(v[0]);
          sc.scale = v.size() == 2 ? static_cast<std::int32_t>(v[1]) : (star ? kNoScale : 0);
          if (v.size() == 1 && star) sc.scale = kNoScale;
        }
        break;
      case TypeKind::Varchar:
      case TypeKind::Char:
      case TypeKind::Raw:
        if (v.size() != 1 || v[0] < 1 || v[0] > 32767) {
          report(405, cons, "length 1..32767");
        } else {
          sc.length = static_cast<std::int32_t>(v[0]);
        }
        break;
      default:
        report(405, cons, std::string(t->name) + " takes no constraint");
        break;
    }
    return unit_.types.constrain(t, sc);
  }
  // A CHAR variable, field or element declared without a length holds one
  // character (a formal takes its actual's length, a subtype stays open).
  if (!formal && needLength && nm->kind == NodeKind::Ident && t->length < 0 && t->kind == TypeKind::Char) {
    ScalarConstraint sc;
    sc.length = 1;
    return unit_.types.constrain(t, sc);
  }
  // Only a plain name is held to this; x%TYPE is an Attr node and passes with whatever length its
  // anchor has. The type is returned even after the error.
  if (!formal && needLength && !options_.version1 && nm->kind == NodeKind::Ident && t->length < 0 &&
      (t->kind == TypeKind::Varchar || t->kind == TypeKind::Raw)) {
    report(405, nm, std::string(nm->text) + " needs a length");
  }
  return t;
}

}  // namespace engine::sema

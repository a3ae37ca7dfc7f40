// Name resolution: scopes inner to outer, other units through the resolver,
// then STANDARD; selectors, subscripts, calls, attributes.
#include <array>
#include <cctype>
#include <span>
#include <vector>

#include "analyzer.h"

namespace engine::sema {

namespace {

// The result after a message has been given. Callers test for Cat::Error and pass it on, so one
// mistake does not set off more messages.
ExprInfo errorInfo() {
  ExprInfo e;
  e.cat = ExprInfo::Cat::Error;
  e.type = baseType(TypeKind::Any);
  return e;
}

// Keep this list in step with collectionMethod, whose last branch treats any name it does not test
// for as EXTEND.
bool isCollectionMethod(std::string_view m) {
  return m == "COUNT" || m == "FIRST" || m == "LAST" || m == "LIMIT" || m == "EXISTS" || m == "PRIOR" ||
         m == "NEXT" || m == "DELETE" || m == "TRIM" || m == "EXTEND";
}

}  // namespace

// A version-1 construct: the report for the conversion, and message 230.
void Analyzer::convert(int code, SourcePos pos, std::string_view text) {
  // After the reporter has stopped, neither the conversion nor the message is added, so the two
  // stay matched.
  if (reporter_.stopped()) return;
  conversions_.push_back(ConversionReport{code, pos.line, pos.column, pos.offset, std::string(text)});
  report(230, pos, "code " + std::to_string(code));
}

// The position just after a name as written (a.b.c, quoted parts, no
// blanks: a name does not span lines).
SourcePos Analyzer::endOf(const Node* n) const {
  SourcePos p = n->pos;
  const std::string& src = unit_.tree->source;
  bool quoted = false;
  // Walks the source text itself, since the parsed name no longer shows how it was written. Inside
  // quotes a blank or an operator is part of the name; outside them the first character that
  // cannot belong to a name ends it.
  std::uint32_t i = n->pos.offset;
  for (; i < src.size(); ++i) {
    const auto c = static_cast<unsigned char>(src[i]);
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && !(std::isalnum(c) || c == '_' || c == '$' || c == '#' || c == '.' || c >= 0x80)) {
      break;
    } else if (c == '\n') {
      // Reached only inside quotes, because outside them a line break already ended the name
      // above. It stops an unclosed quote from running on through the source.
      break;
    }
    if ((c & 0xC0) != 0x80) ++p.column;  // count characters, not bytes
  }
  p.offset = i;
  return p;
}

// The position of a Dot's selector: the selector ends where the Dot does.
SourcePos Analyzer::selectorPos(const Node* dot) const {
  const std::string& src = unit_.tree->source;
  std::uint32_t end = dot->end;
  // Offsets that do not fit the source fall back to the start of the whole name. The test also
  // makes sure that end is at least 1 before src[end - 1] is read.
  if (end > src.size() || end <= dot->pos.offset) return dot->pos;
  std::uint32_t len = static_cast<std::uint32_t>(dot->text.size());
  // The text is held without its quotes, so they are added to the length. For a."B c" starting at
  // offset 0, end is 7 and the length 3 + 2 = 5, which puts the selector at offset 2.
  if (src[end - 1] == '"') len += 2;
  if (len > end - dot->pos.offset) return dot->pos;
  const std::uint32_t start = end - len;
  SourcePos p = dot->pos;
  // Line and column are counted forward from the start of the path, which may be spread over
  // several lines. UTF-8 continuation bytes do not advance the column.
  for (std::uint32_t i = dot->pos.offset; i < start; ++i) {
    const auto c = static_cast<unsigned char>(src[i]);
    if (c == '\n') {
      ++p.line;
      p.column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++p.column;
    }
  }
  p.offset = start;
  return p;
}

// A name not found: the message, and in version-1 tolerance the report of
// the name by its role so that the conversion can supply another.
void Analyzer::unresolved(const Node* n, int number, int code) {
  // For a.b.c only the selector c is reported, at its own position, because the prefix did
  // resolve. Other nodes are reported with their full path.
  const std::string name = n->kind == NodeKind::Dot ? std::string(n->text) : namePath(n);
  const SourcePos at = n->kind == NodeKind::Dot ? selectorPos(n) : n->pos;
  report(number, at, name);
  if (options_.version1) convert(code, at, name);
}

bool Analyzer::sequenceCall(const Node* n) {
  // Tells whether NEXTVAL or CURRVAL is used on a sequence outside SQL, which nameRef reports as
  // 416. The node must have a prefix; nameRef checks that first. Without a describer there is
  // nothing to ask, and the name is resolved like any other.
  if (sqlDepth_ > 0 || !options_.describer || (n->text != "NEXTVAL" && n->text != "CURRVAL")) return false;
  // [owner.]sequence, whose first name is nothing procedural code declares.
  const Node* seq = n->first;
  const Node* owner = seq->kind == NodeKind::Dot ? seq->first : nullptr;
  // Accepts a plain name or owner.name in front of NEXTVAL; a longer path is not taken for a
  // sequence.
  if (seq->kind != NodeKind::Ident && !(owner && owner->kind == NodeKind::Ident)) return false;
  const Node* head = owner ? owner : seq;
  // A name the program can already see hides a sequence of the same name, as with a record
  // variable that has a field called NEXTVAL.
  if (lookupAll(head->text, head->pos)) return false;
  // owner.unit comes first, as the name is otherwise resolved.
  if (owner ? otherUnit(owner->text, seq->text) : otherUnit(seq->text, n->text)) return false;
  return options_.describer->isSequence(owner ? owner->text : std::string_view(), seq->text);
}

const Symbol* Analyzer::lookup(std::string_view name) const {
  // The innermost declaration wins and hides outer ones of the same name, overloads included,
  // since the search stops at the first scope that has it.
  for (const Scope* s = scope_; s; s = s->parent) {
    if (const Symbol* sym = s->find(name)) return sym;
  }
  return nullptr;
}

const CheckedUnit* Analyzer::otherUnit(std::string_view owner, std::string_view name) {
  // Unqualified STANDARD is answered without the resolver, so it works even when none is set.
  if (owner.empty() && name == "STANDARD") return standard();
  if (!resolver_ || name.empty()) return nullptr;
  // A unit does not find itself here by its own name. Package and type bodies are exempt, because
  // for them that name leads to the specification, a separate unit.
  if (owner.empty() && name == unit_.name && !(unit_.kind & (kUnitPackageBody | kUnitTypeBody))) return nullptr;
  // Names without an owner have a cache of their own, which saves building the combined key on
  // repeated lookups.
  if (owner.empty()) {
    auto hit = plainUnitCache_.find(name);
    if (hit != plainUnitCache_.end()) return hit->second;
  }
  std::string key(owner);
  key += '.';
  key += name;
  auto it = unitCache_.find(key);
  if (it != unitCache_.end()) return it->second;
  std::shared_ptr<const CheckedUnit> u = resolver_->findUnit(owner, name);
  const CheckedUnit* raw = u.get();
  // A failed search is cached as null too, so the resolver is asked once per key.
  unitCache_.emplace(key, raw);
  if (owner.empty()) plainUnitCache_.emplace(name, raw);
  if (u) {
    // The caches hold raw pointers, and this shared pointer keeps the unit behind them alive; raw
    // was taken before the move empties u. The dependency is recorded once per key, on the first
    // successful search.
    unit_.used.push_back(std::move(u));
    depOrder_.emplace_back(std::string(owner), std::string(name));
  }
  return raw;
}

const Symbol* Analyzer::lookupAll(std::string_view name, SourcePos) {
  // Lookup order: the scopes of this unit, its own object type, other units, extensions, then
  // STANDARD. An earlier match hides the later ones.
  if (const Symbol* s = lookup(name)) return s;
  if (unit_.unitSymbol && name == unit_.unitSymbol->name && unit_.unitSymbol->kind == SymbolKind::ObjectType) {
    return unit_.unitSymbol;
  }
  // Beyond the unit's own scopes the answer does not depend on where the
  // name is used.
  auto hit = outerCache_.find(name);
  // May be a cached null, meaning that the name was searched for outside the unit and not found.
  if (hit != outerCache_.end()) return hit->second;
  const Symbol* found = nullptr;
  // The package STANDARD is passed over at this point and tried last, after the extensions and its
  // own contents.
  if (const CheckedUnit* u = otherUnit({}, name); u && u->unitSymbol && !(name == "STANDARD" && u == standard())) {
    found = u->unitSymbol;
  } else {
    for (const auto& ext : options_.extensions) {
      if (!ext || !ext->visible) continue;
      if (const Symbol* s = ext->visible->find(name)) {
        // Called for its effect: it records the unit among those used. The result is not needed.
        otherUnit({}, ext->name);  // the code that runs needs the package
        found = s;
        break;
      }
    }
    if (!found) found = findStandard(name);
    if (!found && name == "STANDARD" && standard()) found = standard()->unitSymbol;
  }
  outerCache_.emplace(name, found);
  return found;
}

const CheckedUnit* Analyzer::standard() const {
  // Loaded on first request. Code that tests standard_ directly sees null until then.
  if (!standard_) standard_ = standardUnit();
  return standard_.get();
}

const Symbol* Analyzer::findStandard(std::string_view name) const {
  // A mark is tried first, and a name that standardDeclares rejects is answered without loading
  // the package at all.
  if (const Symbol* s = standardMark(name)) return s;
  if (!standardDeclares(name)) return nullptr;
  const CheckedUnit* st = standard();
  return st && st->visible ? st->visible->find(name) : nullptr;
}

const Type* Analyzer::standardType(std::string_view name) const {
  const Symbol* s = findStandard(name);
  // A name that is missing or is no type gives Any, so checks against it stay lenient.
  return s && s->kind == SymbolKind::Type ? s->type : baseType(TypeKind::Any);
}

void Analyzer::touch(std::uint8_t bit, SourcePos pos) {
  // Finds the innermost subprogram, skipping bodies that belong to none, and adds the bit to what
  // it is known to do. Code outside a subprogram leaves no trace.
  for (auto it = bodies_.rbegin(); it != bodies_.rend(); ++it) {
    if (!it->subprogram) continue;
    // Tested before the bit is added, so a broken restriction is reported at its first occurrence
    // only. The name table is indexed by the bit itself, so callers must pass a single flag and
    // not a combination.
    if ((it->purity & bit) == 0 && (it->subprogram->restrictRefs & bit)) {
      static constexpr const char* kNames[] = {"", "RNDS", "WNDS", "", "RNPS", "", "", "", "WNPS"};
      report(703, pos, kNames[bit]);
    }
    it->purity |= bit;
    return;
  }
}

ExprInfo Analyzer::fromSymbol(const Symbol* s, const Node* at, bool asCallee) {
  ExprInfo e;
  e.sym = s;
  e.type = s->type;
  // Recorded for each name that reaches this point, before the kind is looked at. With asCallee a
  // subprogram comes back uncalled for the caller to deal with; without it the name alone is a
  // call with no arguments.
  unit_.facts.at(at).symbol = s;
  switch (s->kind) {
    case SymbolKind::Variable:
    case SymbolKind::LoopRecord:
      e.cat = ExprInfo::Cat::Variable;
      // Reading a package variable counts against RNPS. While writing_ is set the name is the
      // target of a write, so no read is noted.
      if (s->has(kSymPackageLevel) && !writing_) touch(kRnps, at->pos);
      if (s->has(kSymAttribute)) {
        // An attribute is SELF's: read-only in member functions.
        for (auto it = bodies_.rbegin(); it != bodies_.rend(); ++it) {
          // Blocks without a subprogram are skipped, so an attribute used in a block nested in a
          // function is still read-only. Just the nearest subprogram decides.
          if (!it->subprogram) continue;
          if (it->subprogram->kind == SymbolKind::Function) e.cat = ExprInfo::Cat::ReadOnly;
          break;
        }
      }
      break;
    case SymbolKind::Constant:
      e.cat = ExprInfo::Cat::ReadOnly;
      e.value = s->value;
      break;
    case SymbolKind::Parameter:
      // A parameter symbol carries its own mode as the first entry of params. Without an entry it
      // is treated as writable.
      e.cat = !s->params.empty() && s->params[0].mode == ParamMode::In ? ExprInfo::Cat::ReadOnly
                                                                        : ExprInfo::Cat::Variable;
      break;
    case SymbolKind::LoopIndex:
      e.cat = ExprInfo::Cat::LoopIndex;
      break;
    case SymbolKind::Type:
    case SymbolKind::ObjectType:
      e.cat = ExprInfo::Cat::TypeName;
      break;
    case SymbolKind::Exception:
      e.cat = ExprInfo::Cat::Exception;
      break;
    case SymbolKind::Cursor:
      e.cat = ExprInfo::Cat::Cursor;
      break;
    case SymbolKind::Package:
      e.cat = ExprInfo::Cat::Package;
      break;
    case SymbolKind::Label:
      e.cat = ExprInfo::Cat::Label;
      break;
    case SymbolKind::Procedure:
    case SymbolKind::Function:
      if (asCallee) {
        e.cat = ExprInfo::Cat::Subprogram;
        return e;
      }
      return call(s, at, {}, false);
  }
  return e;
}

// Resolves a name of any form. asCallee is set when the caller will apply arguments, a selector or
// an attribute itself; otherwise a subprogram or collection method found here is called without
// arguments.
ExprInfo Analyzer::nameRef(const Node* n, bool asCallee) {
  if (!n) return errorInfo();
  Deeper deeper(*this, n);
  if (!deeper.ok || reporter_.stopped()) return errorInfo();
  switch (n->kind) {
    case NodeKind::Ident: {
      const Symbol* s = lookupAll(n->text, n->pos);
      if (!s) {
        // Labels are tried only after each kind of declaration has failed, so a declared name
        // hides a label. The scope is returned with the result because select() searches from it.
        for (const Scope* sc = scope_; sc; sc = sc->parent) {
          if (!sc->label.empty() && sc->label == n->text) {
            ExprInfo e;
            e.cat = ExprInfo::Cat::Label;
            e.labelScope = sc;
            return e;
          }
        }
        if (options_.version1 && n->text == "TO_HVS_INTEGER") {
          // Version 1's conversion function, compiled as TO_NUMBER.
          convert(7, n->pos, std::string_view(unit_.tree->source).substr(n->pos.offset, n->end - n->pos.offset));
          // If this lookup fails too, control goes on to the ordinary message for an unknown name.
          if (const Symbol* t = lookupAll("TO_NUMBER", n->pos)) return fromSymbol(t, n, asCallee);
        }
        // Reached only when nothing named SQL is visible, in which case the word stands for the
        // implicit cursor.
        if (n->text == "SQL") {
          ExprInfo e;
          e.cat = ExprInfo::Cat::Cursor;
          e.sqlCursor = true;
          e.type = baseType(TypeKind::Any);
          return e;
        }
        // role_ tells how the name is being used, and becomes the conversion code in version-1
        // tolerance.
        unresolved(n, 300, role_);
        return errorInfo();
      }
      return fromSymbol(s, n, asCallee);
    }
    case NodeKind::Dot: {
      const Node* prefix = n->first;
      if (!prefix) return errorInfo();
      // Must come before the prefix is resolved: a sequence is unknown to the scopes, so the user
      // would get an unresolved name instead of the specific message.
      if (sequenceCall(n)) {
        report(416, n, namePath(n));
        return errorInfo();
      }
      // Read as owner.unit only when the first name means nothing by itself, so a visible package
      // or variable takes precedence over an owner of the same name.
      if (prefix->kind == NodeKind::Ident && !lookupAll(prefix->text, prefix->pos)) {
        // owner.unit
        if (const CheckedUnit* u = otherUnit(prefix->text, n->text); u && u->unitSymbol) {
          return fromSymbol(u->unitSymbol, n, asCallee);
        }
      }
      ExprInfo pre;
      {
        // An unknown first name of a path is reported under code 17. The inner block limits the
        // role to the prefix.
        Role role(*this, prefix->kind == NodeKind::Ident ? 17 : role_);
        pre = nameRef(prefix, true);  // a subprogram prefix is called (or qualifies) in select()
      }
      if (pre.cat == ExprInfo::Cat::Error) return pre;
      if (pre.isValue()) unit_.facts.at(prefix).type = pre.type;  // code generation reads chains
      ExprInfo r = select(pre, n);
      if (r.cat == ExprInfo::Cat::Subprogram && r.sym && r.sym->has(kSymMember)) {
        // A member method works on an object, so the type name is refused as its prefix.
        if (pre.cat == ExprInfo::Cat::TypeName) {
          report(400, n, "member method " + std::string(r.sym->name) + " needs an object");
        } else if (r.sym->kind == SymbolKind::Procedure && pre.cat != ExprInfo::Cat::Variable) {
          report(603, prefix, namePath(prefix));  // SELF is IN OUT: the object must be a variable
        }
      }
      // select() returns subprograms uncalled, so the call without arguments is made here unless
      // the caller supplies its own.
      if (r.cat == ExprInfo::Cat::Subprogram && r.sym && !asCallee && r.method.empty()) {
        return call(r.sym, n, {}, false);
      }
      if (!r.method.empty() && !asCallee) return collectionMethod(r, n, {}, false);
      return r;
    }
    case NodeKind::Call:
      return callOrIndex(n, false);
    case NodeKind::Attr:
      return attribute(n);
    case NodeKind::Host: {
      // :NEW and :OLD (or their REFERENCING names) in a trigger.
      if (const Symbol* s = lookup(n->text); s && s->kind == SymbolKind::LoopRecord && !s->decl) {
        // A record symbol without a declaration is how the trigger records are told apart from the
        // record of a FOR loop.
        return fromSymbol(s, n, false);
      }
      ExprInfo e;
      e.cat = ExprInfo::Cat::Variable;
      e.type = baseType(TypeKind::Any);
      TypeKind kind = TypeKind::Any;
      // Without a host list any host name passes with type Any. With one, an unknown name is
      // reported but still returned as a variable, so checking goes on.
      if (options_.hosts) {
        if (options_.hosts->find(n->text, kind)) {
          e.type = baseType(kind);
        } else {
          report(507, n, ":" + std::string(n->text));
        }
      }
      return e;
    }
    default:
      return expr(n);
  }
}

// Looks up the selector in whatever the prefix stands for: first the cases where the prefix is a
// name space, then, further down, the fields and methods of a value. A subprogram that is found
// comes back uncalled.
ExprInfo Analyzer::select(const ExprInfo& pre, const Node* dot) {
  const std::string_view sel = dot->text;
  const Scope* members = nullptr;
  switch (pre.cat) {
    case ExprInfo::Cat::Package:
      members = pre.sym ? pre.sym->members : nullptr;
      // Inside the package itself its member list alone is not enough: names declared only in the
      // body must be found too, so the open scopes are searched instead.
      if (pre.sym && pre.sym->unit == &unit_ && unit_.spec) members = nullptr;  // own package: search both parts
      if (!members) {
        if (pre.sym && pre.sym->unit == &unit_) {
          // The package being compiled: body first, then its specification.
          for (const Scope* s = scope_; s; s = s->parent) {
            // Starts at the nearest package scope and not at the current one, so p.x skips a local
            // x and finds the package's own.
            if (s->kind == ScopeKind::PackageBody || s->kind == ScopeKind::PackageSpec) {
              for (const Scope* t = s; t; t = t->parent) {
                if (const Symbol* m = t->find(sel)) return fromSymbol(m, dot, true);
              }
              break;
            }
          }
        }
        if (standard_ && pre.sym == standard_->unitSymbol) members = standard_->visible;
      }
      if (members) {
        if (const Symbol* m = members->find(sel)) return fromSymbol(m, dot, true);
        if (options_.version1 && standard_ && members == standard_->visible) {
          // STANDARD.x of a name version 1 had: compiled as its successor.
          const std::string_view now = replacementInStandard(sel);
          // The symbol recorded is that of the new name, while the conversion reports the old one
          // as it was written.
          if (const Symbol* m = now.empty() ? nullptr : members->find(now)) {
            convert(10, selectorPos(dot), sel);
            return fromSymbol(m, dot, true);
          }
        }
      }
      unresolved(dot, 303, 23);
      return errorInfo();
    case ExprInfo::Cat::Label: {
      // Starts at the labelled scope and moves outward through the enclosing subprogram, whose own
      // declarations are still searched before the loop stops there.
      for (const Scope* s = pre.labelScope; s; s = s->parent) {
        if (const Symbol* m = s->find(sel)) return fromSymbol(m, dot, true);
        if (s->kind == ScopeKind::Subprogram) break;
      }
      unresolved(dot, 303, 23);
      return errorInfo();
    }
    case ExprInfo::Cat::TypeName:
      if (pre.type && pre.type->kind == TypeKind::Object && pre.type->decl && pre.type->decl->members) {
        // Behind a type name only subprograms are accepted. An attribute needs an object and is
        // reported as unresolved.
        if (const Symbol* m = pre.type->decl->members->find(sel); m && m->isSubprogram()) {
          return fromSymbol(m, dot, true);
        }
      }
      unresolved(dot, 303, 23);
      return errorInfo();
    case ExprInfo::Cat::Subprogram:
      // The name of an enclosing subprogram qualifies its declarations.
      for (const Scope* s = scope_; s && pre.sym; s = s->parent) {
        // Only a subprogram that is currently being analysed matches here. For any other, the loop
        // runs out and the name is called below.
        if (s->kind != ScopeKind::Subprogram || s->owner != pre.sym) continue;
        for (const Scope* t = scope_; t; t = t->parent) {
          if (t->owner == pre.sym || t == s) {
            if (const Symbol* m = s->find(sel)) return fromSymbol(m, dot, true);
            break;
          }
        }
        // Inside function f, f.x means a declaration of f. If there is none the name is
        // unresolved; it is not retried as a call of f.
        unresolved(dot, 303, 23);
        return errorInfo();
      }
      if (pre.sym) {
        // A function called without arguments, then selected from.
        ExprInfo v = call(pre.sym, dot->first, {}, false);
        if (v.cat == ExprInfo::Cat::Error) return v;
        // Selects again, this time from the result of the call.
        return select(v, dot);
      }
      break;
    default:
      break;
  }
  if (!pre.isValue()) {
    unresolved(dot, 303, 23);
    return errorInfo();
  }
  const Type* t = pre.type;
  ExprInfo e;
  // A part is as writable as the whole: a field of an IN parameter is read-only as well.
  e.cat = pre.cat == ExprInfo::Cat::LoopIndex ? ExprInfo::Cat::ReadOnly : pre.cat;
  // Nothing is known about the type, so any selector is accepted and the result is again Any.
  if (!t || t->kind == TypeKind::Any) {
    e.type = baseType(TypeKind::Any);
    return e;
  }
  if (t->kind == TypeKind::Record || t->kind == TypeKind::Object) {
    // Fields come before methods, so a field hides a method of the same name.
    if (const Field* f = t->field(sel)) {
      e.type = f->type;
      return e;
    }
    if (t->kind == TypeKind::Object && t->decl && t->decl->members) {
      if (const Symbol* m = t->decl->members->find(sel); m && m->isSubprogram()) {
        unit_.facts.at(dot).symbol = m;
        e.cat = ExprInfo::Cat::Subprogram;
        e.sym = m;
        e.type = m->type;
        return e;
      }
    }
    // A row type whose columns are not known accepts any column name.
    if (t->rowType && t->fields.empty()) {
      e.type = baseType(TypeKind::Any);
      return e;
    }
  } else if (t->isCollection() && isCollectionMethod(sel)) {
    // There is no symbol for a built-in method. The name and the collection type are carried along
    // instead, and collectionMethod checks the arguments later.
    e.cat = ExprInfo::Cat::Subprogram;
    e.method = sel;
    e.methodOn = t;
    return e;
  }
  unresolved(dot, 303, 23);
  return errorInfo();
}

ExprInfo Analyzer::collectionMethod(const ExprInfo& m, const Node* at, std::span<const Node* const> args,
                                    bool asStatement) {
  const Type* t = m.methodOn;
  // A collection without a key type of its own is indexed by integers.
  const Type* key = t->key ? t->key : baseType(TypeKind::Integer);
  const std::string_view name = m.method;
  std::size_t minArgs = 0;
  std::size_t maxArgs = 0;
  bool procedure = false;
  const Type* result = baseType(TypeKind::Integer);
  // Empty on purpose: no arguments and an integer result are the defaults set above.
  if (name == "COUNT" || name == "LIMIT") {
  } else if (name == "FIRST" || name == "LAST") {
    result = key;
  } else if (name == "EXISTS") {
    minArgs = maxArgs = 1;
    result = baseType(TypeKind::Boolean);
  } else if (name == "PRIOR" || name == "NEXT") {
    minArgs = maxArgs = 1;
    result = key;
  } else if (name == "DELETE") {
    // DELETE takes nothing, one key or a range of two. A VARRAY can only be emptied as a whole, so
    // v.DELETE(3) on one gives error 402.
    maxArgs = t->kind == TypeKind::Varray ? 0 : 2;
    procedure = true;
  } else if (name == "TRIM") {
    maxArgs = 1;
    procedure = true;
  } else {  // EXTEND
    maxArgs = 2;
    procedure = true;
  }
  if (t->kind == TypeKind::IndexBy && (name == "TRIM" || name == "EXTEND")) {
    report(303, at, std::string(name) + " is not a method of index-by tables");
  }
  if (args.size() < minArgs || args.size() > maxArgs) report(402, at, std::string(name));
  for (std::size_t i = 0; i < args.size(); ++i) {
    const Node* a = args[i];
    if (a->kind == NodeKind::NamedArg) a = a->first;
    // The arguments of TRIM and EXTEND are integers even when the collection is indexed by
    // strings; those of the other methods are keys.
    const bool isKey = name == "EXISTS" || name == "PRIOR" || name == "NEXT" || name == "DELETE";
    assignable(value(a), isKey ? key : baseType(TypeKind::Integer), a);
  }
  // One test for both misuses: a function such as COUNT written as a statement, and a procedure
  // such as DELETE used inside an expression.
  if (procedure != asStatement) report(308, at, std::string(name));
  ExprInfo e;
  e.cat = ExprInfo::Cat::Value;
  e.type = procedure ? baseType(TypeKind::Any) : result;
  return e;
}

// A one-argument call names an element of the result when no overload of
// the function takes parameters; otherwise it is a call.
bool Analyzer::subscriptsResult(const Symbol* head, std::span<const Node* const> args) const {
  // A named argument refers to a parameter, so it cannot be a subscript.
  if (head->kind != SymbolKind::Function || args.size() != 1 || args[0]->kind == NodeKind::NamedArg) return false;
  for (const Symbol* s = head; s; s = s->nextOverload) {
    // A single overload that takes parameters, or returns no collection, makes f(i) a call.
    if (!s->params.empty() || !s->type || !s->type->isCollection()) return false;
  }
  return true;
}

// f(x) may be a call, a method, a constructor, a cursor with arguments or a subscript. The callee
// is resolved first without being called, and its category then picks the meaning.
ExprInfo Analyzer::callOrIndex(const Node* c, bool asStatement) {
  const Node* callee = c->first;
  if (!callee) return errorInfo();
  ExprInfo f;
  {
    Role role(*this, 18);
    f = nameRef(callee, true);
  }
  if (f.isValue()) unit_.facts.at(callee).type = f.type;
  // The arguments: a small array, a vector for long lists.
  std::array<const Node*, 8> small{};
  std::vector<const Node*> many;
  std::size_t count = 0;
  for (const Node* a = callee ? callee->next : nullptr; a; a = a->next) ++count;
  std::span<const Node* const> args;
  {
    // args points into small or many, both local to this method, so nothing called from here may
    // keep the span.
    const Node** out = small.data();
    if (count > small.size()) {
      many.resize(count);
      out = many.data();
    }
    std::size_t i = 0;
    for (const Node* a = callee ? callee->next : nullptr; a; a = a->next) out[i++] = a;
    args = std::span<const Node* const>(out, count);
  }
  switch (f.cat) {
    case ExprInfo::Cat::Error:
      // The arguments are still evaluated, so mistakes inside them are reported even though the
      // callee is unknown.
      for (const Node* a : args) value(a->kind == NodeKind::NamedArg ? a->first : a);
      return f;
    case ExprInfo::Cat::Subprogram:
      if (!f.method.empty()) return collectionMethod(f, c, args, asStatement);
      if (f.sym && subscriptsResult(f.sym, args)) {
        // f(i) of a function without parameters: element i of its result.
        f = call(f.sym, callee, {}, false);
        // f now holds the collection the function returned. The break leads to the subscript code
        // below, which applies the argument to it.
        if (f.cat == ExprInfo::Cat::Error) return f;
        unit_.facts.at(callee).type = f.type;
        break;
      }
      if (f.sym) return call(f.sym, c, args, asStatement);
      break;
    case ExprInfo::Cat::Cursor:
      if (f.sym) return call(f.sym, c, args, asStatement);
      break;
    case ExprInfo::Cat::TypeName: {
      const Type* t = f.type;
      ExprInfo e;
      e.cat = ExprInfo::Cat::Value;
      e.type = t;
      if (t->kind == TypeKind::Nested || t->kind == TypeKind::Varray) {
        // A negative limit switches the check off. With a limit of 3, a constructor call with four
        // elements gets error 402.
        if (t->kind == TypeKind::Varray && t->limit >= 0 && args.size() > static_cast<std::size_t>(t->limit)) {
          report(402, c, "more elements than the VARRAY limit");
        }
        for (const Node* a : args) assignable(value(a), t->element, a);
      } else if (t->kind == TypeKind::Object) {
        if (args.size() != t->fields.size()) {
          report(402, c, "the constructor takes " + std::to_string(t->fields.size()) + " attributes");
        }
        // Arguments are matched to attributes by position. Surplus ones are still evaluated for
        // their own errors, but there is no type to compare them with.
        for (std::size_t i = 0; i < args.size(); ++i) {
          ExprInfo v = value(args[i]);
          if (i < t->fields.size()) assignable(v, t->fields[i].type, args[i]);
        }
      } else {
        report(400, c, std::string(t->name) + " has no constructor");
      }
      // A constructor only yields a value, so it cannot stand as a statement.
      if (asStatement) report(308, c);
      return e;
    }
    default:
      break;
  }
  if (f.isValue()) {
    const Type* t = f.type;
    // With an unknown type the number and types of the subscripts cannot be checked, so the result
    // is Any with the same category.
    if (!t || t->kind == TypeKind::Any) {
      for (const Node* a : args) value(a);
      ExprInfo e;
      e.cat = f.cat;
      e.type = baseType(TypeKind::Any);
      return e;
    }
    if (t->isCollection()) {
      if (args.size() != 1) {
        report(402, c, "one subscript expected");
        return errorInfo();
      }
      const Type* key = t->key ? t->key : baseType(TypeKind::Integer);
      assignable(value(args[0]), key, args[0]);
      ExprInfo e;
      // An element inherits the category of its collection, so it can be assigned to exactly when
      // the collection can, with a loop index counted as read-only.
      e.cat = f.cat == ExprInfo::Cat::LoopIndex ? ExprInfo::Cat::ReadOnly : f.cat;
      e.type = t->element;
      if (asStatement) report(308, c);
      return e;
    }
  }
  // Reached by categories that are neither callable nor values, such as a package or an exception.
  // The arguments are evaluated all the same, for the errors inside them.
  if (f.cat != ExprInfo::Cat::Error) report(400, callee, namePath(callee) + " cannot be called or subscripted");
  for (const Node* a : args) value(a->kind == NodeKind::NamedArg ? a->first : a);
  return errorInfo();
}

ExprInfo Analyzer::attribute(const Node* attr) {
  const Node* prefix = attr->first;
  if (!prefix) return errorInfo();
  const std::string_view a = attr->text;
  ExprInfo e;
  e.cat = ExprInfo::Cat::Value;
  if (a == "FOUND" || a == "NOTFOUND" || a == "ISOPEN" || a == "ROWCOUNT") {
    ExprInfo c;
    // Uses lookup and not lookupAll, so only a declaration in the unit's own scopes can hide the
    // implicit cursor; another unit called SQL cannot.
    if (prefix->kind == NodeKind::Ident && prefix->text == "SQL" && !lookup("SQL")) {
      c.cat = ExprInfo::Cat::Cursor;  // the implicit cursor
      c.sqlCursor = true;
    } else {
      // Resolved as a callee so that a function name is not called first; it then fails the cursor
      // test below.
      c = nameRef(prefix, true);
    }
    if (c.cat != ExprInfo::Cat::Cursor && c.cat != ExprInfo::Cat::Error) {
      report(400, prefix, namePath(prefix) + " is not a cursor");
    }
    // The type depends only on the attribute, so it is returned even after a bad prefix and the
    // surrounding expression can still be checked.
    e.type = baseType(a == "ROWCOUNT" ? TypeKind::Number : TypeKind::Boolean);
    return e;
  }
  report(400, attr, "%" + std::string(a) + " is not allowed here");
  return errorInfo();
}

}  // namespace engine::sema

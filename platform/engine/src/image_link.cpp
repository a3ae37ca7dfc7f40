// Taking code out of a session into a CompiledUnit, and putting an inflated
// unit into a session.
#include <algorithm>
#include <set>
#include <span>
#include <unordered_map>

#include "engine/image.h"
#include "engine/vm.h"
#include "run_forms.h"

namespace engine::image {
namespace {

// The declaration's position among its unit's symbols.
std::uint32_t placeOf(const Symbol* s) {
  std::uint32_t n = 0;
  for (const Symbol& x : s->unit->symbols) {
    if (&x == s) break;
    ++n;
  }
  return n;
}

bool inSpecification(const Symbol* s) { return s && s->unit && (s->unit->kind & (kUnitPackageSpec | kUnitTypeSpec)); }

// "UNIT#n": the declaration's position among its unit's symbols. One
// declared in a package or object type specification is marked "S:": it is
// found again at that place wherever the specification is loaded, so that
// installed code and code compiled against the specification raise and
// handle the same exception.
std::string exceptionKey(const Symbol* s) {
  if (!s) return "#";
  if (!s->unit) return "#0";
  return (inSpecification(s) ? "S:" : "") + s->unit->name + "#" + std::to_string(placeOf(s));
}

// The exception a key "NAME#n" names in the specification loaded here.
const Symbol* specificationException(const vm::Session& session, std::string_view key) {
  const std::size_t hash = key.rfind('#');
  if (hash == std::string_view::npos || hash + 1 == key.size()) return nullptr;
  std::uint32_t place = 0;
  for (char c : key.substr(hash + 1)) {
    if (c < '0' || c > '9' || place > 0x0fffffffu) return nullptr;
    place = place * 10 + static_cast<std::uint32_t>(c - '0');
  }
  const Symbol* s = session.specificationSymbol(key.substr(0, hash), place);
  return s && s->kind == SymbolKind::Exception ? s : nullptr;
}

class Capture {
 public:
  // With `only`, bodies of other units are left out: calls into them are
  // linked by name, and their packages' initialisations stay theirs.
  Capture(vm::Session& s, CompiledUnit& out, const CheckedUnit* only = nullptr) : s_(s), out_(out), only_(only) {}

  // The first root is the main body; the roots take the first indices.
  ImageStatus run(std::span<const vm::Proto* const> roots, std::string& detail) {
    out_.name = roots.front()->unitName;
    out_.main = body(roots.front());
    for (const vm::Proto* r : roots.subspan(1)) body(r);
    // Bodies are appended while walking; the index loop sees new ones.
    for (std::size_t i = 0; i < order_.size(); ++i) {
      const vm::Proto* p = order_[i];
      if (p->parent) {
        const std::uint32_t parent = body(p->parent);
        out_.links[i].parent = parent;
      }
      for (const vm::Callee& c : p->callees) {
        CalleeLink cl;
        if (c.proto && own(c.proto)) {
          cl.target = body(c.proto);  // may grow out_.links: index it afresh below
          cl.nargs = c.proto->nparams;
          cl.function = c.proto->function;
        }
        if (c.symbol) {
          cl.name = std::string(c.symbol->name);
          if (!c.proto || !own(c.proto)) native(*c.symbol, cl);
        }
        out_.links[i].callees.push_back(std::move(cl));
      }
      for (const vm::VarSlot& v : p->vars) {
        VarRow row{decl(v.symbol), v.from, v.to, v.reg};
        out_.links[i].vars.push_back(std::move(row));
      }
      for (const vm::ExceptionRef& e : p->exceptions) {
        out_.links[i].exceptionKeys.push_back(e.number ? std::string() : exceptionKey(e.symbol));
      }
      vm::Proto& q = *out_.bodies[i];
      if (p->package >= 0) q.package = static_cast<std::int32_t>(package(static_cast<std::uint32_t>(p->package)));
      if (p->initOf >= 0) q.initOf = static_cast<std::int32_t>(package(static_cast<std::uint32_t>(p->initOf)));
      for (std::uint32_t& id : q.packages) id = package(id);
    }
    // Package variables, once every package is known.
    std::unordered_map<std::uint32_t, std::uint32_t> slotToGlobal;
    for (std::size_t k = 0; k < packageIds_.size(); ++k) {
      const vm::PackageState& ps = s_.package(packageIds_[k]);
      for (std::size_t j = 0; j < ps.slots.size(); ++j) {
        slotToGlobal.emplace(ps.slots[j], static_cast<std::uint32_t>(out_.globals.size()));
        const Symbol* declared = j < ps.symbols.size() ? ps.symbols[j] : nullptr;
        out_.globals.push_back({static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(j),
                                inSpecification(declared) ? placeOf(declared) : kNoIndex});
        out_.globalDecls.push_back(decl(declared));
      }
    }
    for (std::size_t i = 0; i < order_.size(); ++i) {
      vm::Proto& q = *out_.bodies[i];
      for (std::uint32_t& g : q.globals) {
        auto it = slotToGlobal.find(g);
        if (it == slotToGlobal.end()) {
          detail = "package variable of no known package in " + q.name;
          return ImageStatus::NotCapturable;
        }
        g = it->second;
      }
      for (const vm::Value& v : q.constants) {
        if (v.kind == vm::VKind::Record || v.kind == vm::VKind::Table) {
          detail = "composite constant in " + q.name;
          return ImageStatus::NotCapturable;
        }
      }
    }
    return ImageStatus::Ok;
  }

 private:
  // A native callee: its parameters, result and the native row an
  // INTERFACE pragma binds it to.
  void native(const Symbol& s, CalleeLink& cl) {
    cl.nargs = static_cast<std::uint16_t>(s.params.size());
    cl.function = s.kind == SymbolKind::Function;
    cl.result = cl.function ? type(s.type) : kNoIndex;
    for (const ParamInfo& a : s.params) cl.params.push_back({static_cast<std::uint8_t>(a.mode), type(a.type)});
    std::string package;
    std::uint32_t row = 0;
    if (s_.nativeRowOf(&s, package, row)) {
      cl.nativeRow = row;
      cl.nativePackage = std::move(package);
    }
  }

  DeclRow decl(const Symbol* s) {
    if (!s) return {};
    return {std::string(s->name), static_cast<std::uint8_t>(s->kind), type(s->type), s->decl ? s->decl->pos.line : 0};
  }

  // The row of a type, its element, key and field types first. Object
  // types and REF take their row before their parts, which may refer back
  // to them.
  std::uint32_t type(const Type* t) {
    if (!t) return kNoIndex;
    if (auto it = typeIndex_.find(t); it != typeIndex_.end()) return it->second;
    TypeRow row;
    row.kind = static_cast<std::uint8_t>(t->kind);
    row.name = std::string(t->name);
    row.length = t->length;
    row.precision = t->precision;
    row.scale = t->scale;
    row.hasRange = t->hasRange;
    row.notNull = t->notNull;
    row.rowType = t->rowType;
    row.low = t->low;
    row.high = t->high;
    row.limit = t->limit;
    const bool early = t->kind == TypeKind::Object || t->kind == TypeKind::Ref;
    std::uint32_t at = kNoIndex;
    if (early) {
      at = static_cast<std::uint32_t>(out_.types.size());
      typeIndex_.emplace(t, at);
      out_.types.emplace_back();
    }
    row.element = type(t->element);
    row.key = type(t->key);
    for (const Field& f : t->fields) row.fields.push_back({std::string(f.name), type(f.type)});
    if (!early) {
      at = static_cast<std::uint32_t>(out_.types.size());
      typeIndex_.emplace(t, at);
      out_.types.push_back(std::move(row));
    } else {
      out_.types[at] = std::move(row);
    }
    return at;
  }

  std::uint32_t body(const vm::Proto* p) {
    auto it = index_.find(p);
    if (it != index_.end()) return it->second;
    const auto i = static_cast<std::uint32_t>(order_.size());
    index_.emplace(p, i);
    order_.push_back(p);
    auto q = std::make_unique<vm::Proto>();
    q->name = p->name;
    q->unitName = p->unitName;
    q->nparams = p->nparams;
    q->nregs = p->nregs;
    q->function = p->function;
    q->modes = p->modes;
    // Never the debugger's traps, and the plain forms an image holds (the
    // run loop's own are set again when the unit is linked).
    q->code = p->shadow.empty() ? p->code : p->shadow;
    for (vm::Instr& i : q->code) i = vm::imageForm(i);
    q->lines = p->lines;
    q->stops = p->stops;
    q->constants = p->constants;
    q->types = p->types;
    q->callees.resize(p->callees.size());
    for (std::size_t k = 0; k < p->callees.size(); ++k) q->callees[k].unitName = p->callees[k].unitName;
    q->globals = p->globals;
    q->exceptions.resize(p->exceptions.size());
    for (std::size_t k = 0; k < p->exceptions.size(); ++k) {
      q->exceptions[k].number = p->exceptions[k].number;
      q->exceptions[k].name = p->exceptions[k].name;
    }
    q->packages = p->packages;
    q->handlers = p->handlers;
    q->sql = p->sql;
    out_.bodies.push_back(std::move(q));
    out_.links.emplace_back();
    return i;
  }

  std::uint32_t package(std::uint32_t id) {
    auto it = pkgIndex_.find(id);
    if (it != pkgIndex_.end()) return it->second;
    const auto k = static_cast<std::uint32_t>(packageIds_.size());
    pkgIndex_.emplace(id, k);
    packageIds_.push_back(id);
    const vm::PackageState& ps = s_.package(id);
    out_.packages.push_back({ps.name, kNoIndex, kNoIndex});
    const std::uint32_t spec = ps.specInit && own(ps.specInit) ? body(ps.specInit) : kNoIndex;
    const std::uint32_t bodyInit = ps.bodyInit && own(ps.bodyInit) ? body(ps.bodyInit) : kNoIndex;
    out_.packages[k].specInit = spec;
    out_.packages[k].bodyInit = bodyInit;
    return k;
  }

  bool own(const vm::Proto* p) const { return !only_ || p->origin == only_; }

  vm::Session& s_;
  CompiledUnit& out_;
  const CheckedUnit* only_;
  std::vector<const vm::Proto*> order_;
  std::unordered_map<const vm::Proto*, std::uint32_t> index_;
  std::vector<std::uint32_t> packageIds_;
  std::unordered_map<std::uint32_t, std::uint32_t> pkgIndex_;
  std::unordered_map<const Type*, std::uint32_t> typeIndex_;
};

}  // namespace

ImageStatus capture(vm::Session& session, const vm::Proto& root, CompiledUnit& out, std::string& detail) {
  const vm::Proto* const roots[] = {&root};
  return capture(session, roots, out, detail);
}

ImageStatus capture(vm::Session& session, std::span<const vm::Proto* const> roots, CompiledUnit& out,
                    std::string& detail) {
  out = CompiledUnit{};
  if (roots.empty()) return ImageStatus::Ok;
  const ImageStatus st = Capture(session, out).run(roots, detail);
  if (st != ImageStatus::Ok) out = CompiledUnit{};
  return st;
}

ImageStatus captureUnit(vm::Session& session, const CheckedUnit& unit, CompiledUnit& out, std::string& detail) {
  out = CompiledUnit{};
  std::vector<const vm::Proto*> roots = session.protosOf(&unit);
  if (roots.empty()) {
    detail = "no code generated for " + unit.name;
    return ImageStatus::NotCapturable;
  }
  if (const vm::Proto* main = session.entry(unit, 1)) {
    auto at = std::find(roots.begin(), roots.end(), main);
    if (at != roots.end()) std::rotate(roots.begin(), at, at + 1);
  }
  std::set<std::pair<std::string, std::uint16_t>> callable;
  for (const vm::Proto* p : roots) {
    if (p->parent || p->name.empty()) continue;
    if (!callable.emplace(p->name, p->nparams).second) {
      detail = p->name + " is overloaded with the same number of parameters";
      return ImageStatus::NotCapturable;
    }
  }
  // Calls among the unit's own bodies are linked now; nothing has run in
  // the session, so none was resolved yet.
  for (const vm::Proto* p : roots) {
    for (vm::Callee& c : const_cast<vm::Proto*>(p)->callees) {
      if (c.proto || !c.symbol) continue;
      const vm::Proto* target = session.protoOf(c.symbol);
      if (target && target->origin == &unit) c.proto = const_cast<vm::Proto*>(target);
    }
  }
  const ImageStatus st = Capture(session, out, &unit).run(roots, detail);
  if (st != ImageStatus::Ok) out = CompiledUnit{};
  return st;
}

void stripDebug(CompiledUnit& unit) {
  for (BodyLinks& l : unit.links) l.vars.clear();
  unit.globalDecls.clear();
}

Symbol& Linker::identity(const std::string& key, bool& made) {
  auto it = byKey_.find(key);
  made = it == byKey_.end();
  if (!made) return *it->second;
  Symbol& s = symbols_.emplace_back();
  s.name = keep(key);
  byKey_.emplace(key, &s);
  return s;
}

std::string_view Linker::keep(std::string text) { return names_.emplace_back(std::move(text)); }

// The unit's type table as types of this linker: rows first, then the
// references between them (which may point forward for object types).
std::vector<const Type*> Linker::types(const CompiledUnit& unit) {
  std::vector<Type*> made;
  made.reserve(unit.types.size());
  for (const TypeRow& r : unit.types) {
    Type& t = types_.emplace_back();
    t.kind = static_cast<TypeKind>(r.kind);
    t.name = keep(r.name);
    t.length = r.length;
    t.precision = r.precision;
    t.scale = r.scale;
    t.hasRange = r.hasRange;
    t.notNull = r.notNull;
    t.rowType = r.rowType;
    t.low = r.low;
    t.high = r.high;
    t.limit = r.limit;
    t.base = t.isScalar() || t.kind == TypeKind::Any || t.kind == TypeKind::Null ? baseType(t.kind) : &t;
    made.push_back(&t);
  }
  const auto at = [&](std::uint32_t i) -> const Type* { return i == kNoIndex ? nullptr : made[i]; };
  for (std::size_t i = 0; i < made.size(); ++i) {
    const TypeRow& r = unit.types[i];
    made[i]->element = at(r.element);
    made[i]->key = at(r.key);
    for (const TypeRow::FieldRow& f : r.fields) made[i]->fields.push_back({keep(f.name), at(f.type)});
  }
  return {made.begin(), made.end()};
}

void Linker::describe(Symbol& s, const DeclRow& d, const std::vector<const Type*>& types) {
  s.kind = static_cast<SymbolKind>(d.kind);
  s.name = keep(d.name);
  s.type = d.type == kNoIndex ? nullptr : types[d.type];
  Node& n = decls_.emplace_back();
  n.pos.line = d.line;
  s.decl = &n;
}

const Symbol* Linker::native(const CalleeLink& link, const std::vector<const Type*>& types) {
  Symbol& s = symbols_.emplace_back();
  s.kind = link.function ? SymbolKind::Function : SymbolKind::Procedure;
  s.name = keep(link.name);
  s.params.resize(link.nargs);
  for (std::size_t k = 0; k < link.params.size(); ++k) {
    s.params[k].mode = static_cast<ParamMode>(link.params[k].mode);
    s.params[k].type = link.params[k].type == kNoIndex ? nullptr : types[link.params[k].type];
  }
  if (link.result != kNoIndex) s.type = types[link.result];
  if (link.nativeRow != kNoIndex) session_.bindNativeRow(&s, link.nativePackage, link.nativeRow);
  return &s;
}

const vm::Proto* Linker::install(const CompiledUnit& unit, const CheckedUnit* origin) {
  const std::vector<const Type*> types = this->types(unit);
  std::vector<vm::Proto*>& made = installed_;
  made.clear();
  made.reserve(unit.bodies.size());
  for (std::size_t i = 0; i < unit.bodies.size(); ++i) made.push_back(session_.newProto());
  std::vector<std::uint32_t> pkgIds;
  for (const PackageRef& pr : unit.packages) pkgIds.push_back(session_.packageId(pr.name));
  std::vector<std::uint32_t> slots;
  for (std::size_t k = 0; k < unit.globals.size(); ++k) {
    const GlobalRef& g = unit.globals[k];
    // A variable of the specification is the one the specification loaded
    // here declares at that place, whatever else the package held before.
    if (g.specPlace != kNoIndex && g.specPlace != kUnknownPlace) {
      const Symbol* s = session_.specificationSymbol(unit.packages[g.package].name, g.specPlace);
      if (s && s->has(kSymPackageLevel)) {
        slots.push_back(session_.globalSlot(s, pkgIds[g.package]));
        continue;
      }
    }
    // An older image's variable that the package's own generated code made
    // (its symbol names the unit that declares it) sits at the index the
    // image was made with.
    const vm::PackageState& held = session_.package(pkgIds[g.package]);
    if (g.specPlace == kUnknownPlace && g.index < held.slots.size() && g.index < held.symbols.size() &&
        held.symbols[g.index] && held.symbols[g.index]->unit) {
      slots.push_back(held.slots[g.index]);
      continue;
    }
    bool fresh = false;
    Symbol& s = identity("G:" + unit.packages[g.package].name + "#" + std::to_string(g.index), fresh);
    // The first unit that links a package variable says what the debugger shows of it.
    if (fresh && k < unit.globalDecls.size()) describe(s, unit.globalDecls[k], types);
    slots.push_back(session_.globalSlot(&s, pkgIds[g.package]));
  }
  for (std::size_t i = 0; i < unit.bodies.size(); ++i) {
    const vm::Proto& src = *unit.bodies[i];
    const BodyLinks& l = unit.links[i];
    vm::Proto& p = *made[i];
    p = src;  // plain data; links are fixed below
    vm::setRunForms(p);
    p.origin = origin;
    p.parent = l.parent == kNoIndex ? nullptr : made[l.parent];
    p.package = src.package < 0 ? -1 : static_cast<std::int32_t>(pkgIds[static_cast<std::size_t>(src.package)]);
    p.initOf = src.initOf < 0 ? -1 : static_cast<std::int32_t>(pkgIds[static_cast<std::size_t>(src.initOf)]);
    for (std::uint32_t& id : p.packages) id = pkgIds[id];
    for (std::uint32_t& g : p.globals) g = slots[g];
    for (std::size_t k = 0; k < p.callees.size(); ++k) {
      const CalleeLink& cl = l.callees[k];
      p.callees[k].proto = cl.target == kNoIndex ? nullptr : made[cl.target];
      p.callees[k].symbol = native(cl, types);
    }
    for (std::size_t k = 0; k < p.exceptions.size(); ++k) {
      bool fresh = false;
      if (p.exceptions[k].number) {
        p.exceptions[k].symbol = nullptr;
        continue;
      }
      const std::string& key = l.exceptionKeys[k];
      const Symbol* declared = key.starts_with("S:") ? specificationException(session_, key.substr(2)) : nullptr;
      p.exceptions[k].symbol = declared ? declared : &identity("E:" + key, fresh);
    }
    p.vars.clear();
    for (const VarRow& v : l.vars) {
      Symbol& s = symbols_.emplace_back();
      describe(s, v.decl, types);
      p.vars.push_back({&s, v.from, v.to, v.reg});
    }
  }
  for (std::size_t k = 0; k < unit.packages.size(); ++k) {
    vm::PackageState& ps = session_.package(pkgIds[k]);
    if (!ps.specInit && unit.packages[k].specInit != kNoIndex) ps.specInit = made[unit.packages[k].specInit];
    if (!ps.bodyInit && unit.packages[k].bodyInit != kNoIndex) ps.bodyInit = made[unit.packages[k].bodyInit];
  }
  return unit.main == kNoIndex ? nullptr : made[unit.main];
}

}  // namespace engine::image

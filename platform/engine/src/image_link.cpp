// Taking code out of a session into a CompiledUnit, and putting an inflated
// unit into a session.
#include <unordered_map>

#include "engine/image.h"
#include "engine/vm.h"

namespace engine::image {
namespace {

// "UNIT#n": the declaration's position among its unit's symbols.
std::string exceptionKey(const Symbol* s) {
  if (!s) return "#";
  std::string key = s->unit ? s->unit->name : std::string();
  std::size_t n = 0;
  if (s->unit) {
    for (const Symbol& x : s->unit->symbols) {
      if (&x == s) break;
      ++n;
    }
  }
  return key + "#" + std::to_string(n);
}

class Capture {
 public:
  Capture(vm::Session& s, CompiledUnit& out) : s_(s), out_(out) {}

  ImageStatus run(const vm::Proto& root, std::string& detail) {
    out_.name = root.unitName;
    out_.main = body(&root);
    // Bodies are appended while walking; the index loop sees new ones.
    for (std::size_t i = 0; i < order_.size(); ++i) {
      const vm::Proto* p = order_[i];
      if (p->parent) {
        const std::uint32_t parent = body(p->parent);
        out_.links[i].parent = parent;
      }
      for (const vm::Callee& c : p->callees) {
        CalleeLink cl;
        if (c.proto) {
          cl.target = body(c.proto);  // may grow out_.links: index it afresh below
          cl.nargs = c.proto->nparams;
          cl.function = c.proto->function;
        }
        if (c.symbol) {
          cl.name = std::string(c.symbol->name);
          if (!c.proto) {
            cl.nargs = static_cast<std::uint16_t>(c.symbol->params.size());
            cl.function = c.symbol->kind == SymbolKind::Function;
          }
        }
        out_.links[i].callees.push_back(std::move(cl));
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
        out_.globals.push_back({static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(j)});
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
    q->code = p->shadow.empty() ? p->code : p->shadow;  // never the debugger's traps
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
    const std::uint32_t spec = ps.specInit ? body(ps.specInit) : kNoIndex;
    const std::uint32_t bodyInit = ps.bodyInit ? body(ps.bodyInit) : kNoIndex;
    out_.packages[k].specInit = spec;
    out_.packages[k].bodyInit = bodyInit;
    return k;
  }

  vm::Session& s_;
  CompiledUnit& out_;
  std::vector<const vm::Proto*> order_;
  std::unordered_map<const vm::Proto*, std::uint32_t> index_;
  std::vector<std::uint32_t> packageIds_;
  std::unordered_map<std::uint32_t, std::uint32_t> pkgIndex_;
};

}  // namespace

ImageStatus capture(vm::Session& session, const vm::Proto& root, CompiledUnit& out, std::string& detail) {
  out = CompiledUnit{};
  const ImageStatus st = Capture(session, out).run(root, detail);
  if (st != ImageStatus::Ok) out = CompiledUnit{};
  return st;
}

const Symbol* Linker::identity(const std::string& key) {
  auto it = byKey_.find(key);
  if (it != byKey_.end()) return it->second;
  names_.push_back(key);
  Symbol& s = symbols_.emplace_back();
  s.name = names_.back();
  byKey_.emplace(key, &s);
  return &s;
}

const Symbol* Linker::native(const CalleeLink& link) {
  names_.push_back(link.name);
  Symbol& s = symbols_.emplace_back();
  s.kind = link.function ? SymbolKind::Function : SymbolKind::Procedure;
  s.name = names_.back();
  s.params.resize(link.nargs);
  return &s;
}

const vm::Proto* Linker::install(const CompiledUnit& unit) {
  std::vector<vm::Proto*> made;
  made.reserve(unit.bodies.size());
  for (std::size_t i = 0; i < unit.bodies.size(); ++i) made.push_back(session_.newProto());
  std::vector<std::uint32_t> pkgIds;
  for (const PackageRef& pr : unit.packages) pkgIds.push_back(session_.packageId(pr.name));
  std::vector<std::uint32_t> slots;
  for (const GlobalRef& g : unit.globals) {
    const std::string key = "G:" + unit.packages[g.package].name + "#" + std::to_string(g.index);
    slots.push_back(session_.globalSlot(identity(key), pkgIds[g.package]));
  }
  for (std::size_t i = 0; i < unit.bodies.size(); ++i) {
    const vm::Proto& src = *unit.bodies[i];
    const BodyLinks& l = unit.links[i];
    vm::Proto& p = *made[i];
    p = src;  // plain data; links are fixed below
    p.parent = l.parent == kNoIndex ? nullptr : made[l.parent];
    p.package = src.package < 0 ? -1 : static_cast<std::int32_t>(pkgIds[static_cast<std::size_t>(src.package)]);
    p.initOf = src.initOf < 0 ? -1 : static_cast<std::int32_t>(pkgIds[static_cast<std::size_t>(src.initOf)]);
    for (std::uint32_t& id : p.packages) id = pkgIds[id];
    for (std::uint32_t& g : p.globals) g = slots[g];
    for (std::size_t k = 0; k < p.callees.size(); ++k) {
      const CalleeLink& cl = l.callees[k];
      p.callees[k].proto = cl.target == kNoIndex ? nullptr : made[cl.target];
      p.callees[k].symbol = native(cl);
    }
    for (std::size_t k = 0; k < p.exceptions.size(); ++k) {
      p.exceptions[k].symbol = p.exceptions[k].number ? nullptr : identity("E:" + l.exceptionKeys[k]);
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

// Scopes and the lookups of a checked unit.
#include "engine/symbols.h"

#include <algorithm>

namespace engine {

namespace {
constexpr std::size_t kIndexFrom = 12;  // small scopes are searched in order
}

Symbol* Scope::find(std::string_view name) const {
  if (!index_.empty()) {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : it->second;
  }
  for (Symbol* s : symbols) {
    if (s->name == name) return s;
  }
  return nullptr;
}

void Scope::add(Symbol* s) {
  symbols.push_back(s);
  if (symbols.size() == kIndexFrom) {
    for (Symbol* x : symbols) index_.emplace(x->name, x);
  } else if (symbols.size() > kIndexFrom) {
    index_.emplace(s->name, s);
  }
}

const Type* CheckedUnit::typeOf(const Node* n) const {
  auto it = exprTypes.find(n);
  return it == exprTypes.end() ? nullptr : it->second;
}

const Symbol* CheckedUnit::symbolOf(const Node* n) const {
  auto it = refs.find(n);
  return it == refs.end() ? nullptr : it->second;
}

const Value* CheckedUnit::valueOf(const Node* n) const {
  auto it = folded.find(n);
  return it == folded.end() ? nullptr : &it->second;
}

bool CheckedUnit::isBind(const Node* ref) const { return std::find(binds.begin(), binds.end(), ref) != binds.end(); }

}  // namespace engine

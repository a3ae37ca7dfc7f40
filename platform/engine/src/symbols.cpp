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
  for (Symbol* s = first_; s; s = s->nextInScope) {
    if (s->name == name) return s;
  }
  return nullptr;
}

void Scope::add(Symbol* s, bool indexed) {
  s->nextInScope = nullptr;
  if (last_) {
    last_->nextInScope = s;
  } else {
    first_ = s;
  }
  last_ = s;
  ++count_;
  if (count_ == kIndexFrom) {
    for (Symbol* x = first_; x; x = x->nextInScope) index_.emplace(x->name, x);  // keeps each name's first
  } else if (count_ > kIndexFrom && indexed) {
    index_.emplace(s->name, s);
  }
}

bool NodeTable::locate(const Node* n, std::size_t& block, std::size_t& size, std::size_t& offset) const {
  if (!arena_ || !arena_->locate(n, hint_.load(std::memory_order_relaxed), block, size, offset)) return false;
  hint_.store(block, std::memory_order_relaxed);
  return true;
}

NodeFacts& NodeTable::at(const Node* n) {
  std::size_t block = 0;
  std::size_t size = 0;
  std::size_t offset = 0;
  if (!locate(n, block, size, offset)) return others_[n];
  if (block >= blocks_.size()) blocks_.resize(block + 1);
  auto& facts = blocks_[block];
  if (!facts) facts = std::make_unique<NodeFacts[]>(size / 64 + 1);
  return facts[offset / 64];
}

const NodeFacts* NodeTable::find(const Node* n) const {
  std::size_t block = 0;
  std::size_t size = 0;
  std::size_t offset = 0;
  if (!locate(n, block, size, offset)) {
    auto it = others_.find(n);
    return it == others_.end() ? nullptr : &it->second;
  }
  if (block >= blocks_.size() || !blocks_[block]) return nullptr;
  const NodeFacts& f = blocks_[block][offset / 64];
  return f.type || f.symbol || f.bind ? &f : nullptr;
}

const Type* CheckedUnit::typeOf(const Node* n) const {
  const NodeFacts* f = facts.find(n);
  return f ? f->type : nullptr;
}

const Symbol* CheckedUnit::symbolOf(const Node* n) const {
  const NodeFacts* f = facts.find(n);
  return f ? f->symbol : nullptr;
}

const Value* CheckedUnit::valueOf(const Node* n) const {
  auto it = folded.find(n);
  return it == folded.end() ? nullptr : &it->second;
}

bool CheckedUnit::isBind(const Node* ref) const {
  const NodeFacts* f = facts.find(ref);
  return f && f->bind;
}

}  // namespace engine

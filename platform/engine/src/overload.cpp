// Calls: matching actual to formal parameters (positional, named, defaults),
// choosing among overloads, and parameter modes.
#include <array>
#include <limits>
#include <vector>

#include "analyzer.h"

namespace engine::sema {

namespace {

struct Actual {
  const Node* valueNode = nullptr;  // the value (inside a NamedArg)
  std::string_view name;            // named notation
  ExprInfo::Cat cat = ExprInfo::Cat::Value;
  const Type* type = nullptr;
  const Symbol* sym = nullptr;
  bool nullLit = false;
};

// A short list kept in place; long ones go to the heap.
template <class T, std::size_t N>
class Small {
 public:
  explicit Small(std::size_t n = 0) { resize(n); }
  void resize(std::size_t n) {
    if (n > N) {
      if (n_ <= N) heap_.assign(inPlace_.begin(), inPlace_.begin() + static_cast<std::ptrdiff_t>(n_));
      heap_.resize(n);
    } else if (n_ > N) {
      for (std::size_t i = 0; i < n; ++i) inPlace_[i] = heap_[i];
    }
    n_ = n;
  }
  void assign(std::size_t n, const T& v) {
    resize(n);
    for (std::size_t i = 0; i < n; ++i) (*this)[i] = v;
  }
  T& operator[](std::size_t i) { return n_ > N ? heap_[i] : inPlace_[i]; }
  const T& operator[](std::size_t i) const { return n_ > N ? heap_[i] : inPlace_[i]; }
  std::size_t size() const { return n_; }
  void copyFrom(const Small& o) {
    resize(o.n_);
    for (std::size_t i = 0; i < n_; ++i) (*this)[i] = o[i];
  }

 private:
  std::array<T, N> inPlace_{};
  std::vector<T> heap_;
  std::size_t n_ = 0;
};

using Actuals = Small<Actual, 8>;
using Slots = Small<int, 8>;

// Cost of a candidate for the actuals, or -1 when it does not apply. `slot`
// receives, for each actual, the formal it binds to.
int match(const Symbol* s, const Actuals& actuals, Slots& slot) {
  const std::size_t n = s->params.size();
  Small<char, 16> bound;
  bound.assign(n, false);
  slot.assign(actuals.size(), -1);
  std::size_t pos = 0;
  for (std::size_t i = 0; i < actuals.size(); ++i) {
    std::size_t k = 0;
    if (actuals[i].name.empty()) {
      k = pos++;
      if (k >= n) return -1;
    } else {
      k = n;
      for (std::size_t j = 0; j < n; ++j) {
        if (s->params[j].name == actuals[i].name) k = j;
      }
      if (k == n || bound[k]) return -1;
    }
    bound[k] = true;
    slot[i] = static_cast<int>(k);
  }
  for (std::size_t j = 0; j < n; ++j) {
    if (!bound[j] && !s->params[j].hasDefault) return -1;
  }
  int cost = 0;
  for (std::size_t i = 0; i < actuals.size(); ++i) {
    const ParamInfo& p = s->params[static_cast<std::size_t>(slot[i])];
    int c = conversionCost(actuals[i].type, p.type);
    if (c < 0) return -1;
    if (p.mode != ParamMode::In && conversionCost(p.type, actuals[i].type) < 0) return -1;
    cost += c;
  }
  return cost;
}

}  // namespace

ExprInfo Analyzer::call(const Symbol* head, const Node* at, std::span<const Node* const> args, bool asStatement) {
  Actuals actuals(args.size());
  bool named = false;
  for (std::size_t ai = 0; ai < args.size(); ++ai) {
    const Node* a = args[ai];
    Actual& x = actuals[ai];
    x.valueNode = a;
    if (a->kind == NodeKind::NamedArg) {
      x.name = a->text;
      x.valueNode = a->first;
      named = true;
    } else if (named) {
      report(402, a, "positional argument after a named one");
    }
    // OUT targets are looked at as names, not read.
    ExprInfo info = nameRef(x.valueNode, false);
    if (!info.isValue() && info.cat != ExprInfo::Cat::Error) {
      report(400, x.valueNode, namePath(x.valueNode) + " is not a value");
      info.cat = ExprInfo::Cat::Error;
      info.type = baseType(TypeKind::Any);
    }
    x.cat = info.cat;
    x.type = info.type;
    x.sym = info.sym;
    x.nullLit = info.nullLit;
  }

  ExprInfo result;
  result.cat = ExprInfo::Cat::Value;
  result.type = baseType(TypeKind::Any);

  // Variadic built-ins (GREATEST, LEAST, DECODE): any number of arguments of
  // the first one's family.
  if (head->has(kSymVariadic)) {
    if (actuals.size() == 0) report(402, at, std::string(head->name));
    const Type* t = nullptr;
    for (std::size_t i = 0; i < actuals.size(); ++i) {
      if (!t && family(actuals[i].type) != Family::Null) t = actuals[i].type;
    }
    result.type = head->name == "DECODE" ? head->type : (t ? t->base : baseType(TypeKind::Null));
    if (head->has(kSymSqlOnly) && sqlDepth_ == 0) report(416, at, std::string(head->name));
    unit_.facts.at(at).symbol = head;
    if (asStatement) report(308, at, std::string(head->name));
    return result;
  }

  // Candidates: the overloads of the scope that declares the name; in a
  // package body also those of its specification.
  Small<const Symbol*, 8> candidates;
  std::size_t nc = 0;
  auto add = [&](const Symbol* s) {
    candidates.resize(nc + 1);
    candidates[nc++] = s;
  };
  for (const Symbol* s = head; s; s = s->nextOverload) add(s);
  if (head->unit == &unit_ && unit_.spec && unit_.spec->visible && head->kind != SymbolKind::Cursor) {
    for (const Symbol* s = unit_.spec->visible->find(head->name); s && s != head; s = s->nextOverload) {
      if (s->isSubprogram()) add(s);
    }
  }

  // An argument already in error has no type to choose by: its own message
  // is the one to read, not a tie among the overloads.
  bool argInError = false;
  for (std::size_t i = 0; i < actuals.size(); ++i) argInError = argInError || actuals[i].cat == ExprInfo::Cat::Error;
  const Symbol* best = nullptr;
  int bestCost = std::numeric_limits<int>::max();
  int ties = 0;
  Slots slots;
  Slots bestSlots;
  for (std::size_t ci = 0; ci < nc; ++ci) {
    const Symbol* s = candidates[ci];
    int c = match(s, actuals, slots);
    if (c < 0) continue;
    if (c < bestCost) {
      best = s;
      bestCost = c;
      bestSlots.copyFrom(slots);
      ties = 1;
    } else if (c == bestCost) {
      ++ties;
    }
  }

  if (!best) {
    if (nc == 1) {
      // One candidate: say what is wrong with it.
      const Symbol* s = candidates[0];
      std::size_t pos = 0;
      bool specific = false;
      for (std::size_t ai = 0; ai < actuals.size(); ++ai) {
        const Actual& a = actuals[ai];
        std::size_t k = s->params.size();
        if (a.name.empty()) {
          k = pos++;
        } else {
          for (std::size_t j = 0; j < s->params.size(); ++j) {
            if (s->params[j].name == a.name) k = j;
          }
        }
        if (k >= s->params.size()) break;
        if (conversionCost(a.type, s->params[k].type) < 0) {
          specific = true;  // an argument in error has had its message
          if (a.cat != ExprInfo::Cat::Error) report(401, a.valueNode, a.type->describe() + " to " + s->params[k].type->describe());
        }
      }
      if (!specific) report(402, at, std::string(head->name));
    } else if (!argInError) {
      report(402, at, std::string(head->name));
    }
    result.cat = ExprInfo::Cat::Error;
    if (head->kind == SymbolKind::Function) result.type = head->type;
    return result;
  }
  if (ties > 1 && options_.version1) {
    // Version 1 resolved an untyped NULL argument to the first-declared
    // character, else numeric, else DATE overload.
    static constexpr struct {
      Family family;
      int code;
    } kOrder[] = {{Family::Character, 11}, {Family::Numeric, 12}, {Family::Date, 13}};
    const Symbol* chosen = nullptr;
    std::size_t nullArg = 0;
    int code = 0;
    for (const auto& o : kOrder) {
      for (std::size_t ci = 0; ci < nc && !chosen; ++ci) {
        const Symbol* s = candidates[ci];
        if (match(s, actuals, slots) != bestCost) continue;
        for (std::size_t i = 0; i < actuals.size(); ++i) {
          if (actuals[i].nullLit && family(s->params[static_cast<std::size_t>(slots[i])].type) == o.family) {
            chosen = s;
            nullArg = i;
            code = o.code;
            bestSlots.copyFrom(slots);
            break;
          }
        }
      }
      if (chosen) break;
    }
    if (chosen) {
      best = chosen;
      ties = 1;
      const SourcePos p = actuals[nullArg].valueNode->pos;
      convert(code, p, {});
    }
  }
  if (ties > 1 && !argInError) report(602, at, std::string(head->name));

  unit_.facts.at(at).symbol = best;
  // A member procedure called on the implicit SELF changes it: not inside a
  // member function, where SELF is IN.
  if (best->has(kSymMember) && best->kind == SymbolKind::Procedure &&
      (at->kind == NodeKind::Ident || (at->kind == NodeKind::Call && at->first && at->first->kind == NodeKind::Ident))) {
    for (auto it = bodies_.rbegin(); it != bodies_.rend(); ++it) {
      if (!it->subprogram) continue;
      if (it->subprogram->kind == SymbolKind::Function && it->subprogram->has(kSymMember)) {
        report(403, at, "SELF in member function");
      }
      break;
    }
  }
  // Parameter modes: OUT and IN OUT need variables.
  for (std::size_t i = 0; i < actuals.size(); ++i) {
    const ParamInfo& p = best->params[static_cast<std::size_t>(bestSlots[i])];
    if (p.mode == ParamMode::In) continue;
    const Actual& a = actuals[i];
    if (a.cat == ExprInfo::Cat::Error) continue;
    if (a.cat != ExprInfo::Cat::Variable) {
      report(603, actuals[i].valueNode, namePath(actuals[i].valueNode));
    } else if (a.sym && a.sym->has(kSymPackageLevel)) {
      touch(kWnps, actuals[i].valueNode->pos);
    }
  }
  // What the callee's body does counts for the caller's purity.
  if (auto it = restricted_ ? purityOf_.find(best) : purityOf_.end(); it != purityOf_.end()) {
    for (std::uint8_t bit : {kRnds, kWnds, kRnps, kWnps}) {
      if (it->second & bit) touch(bit, at->pos);
    }
  }
  if (best->has(kSymSqlOnly) && sqlDepth_ == 0) report(416, at, std::string(best->name));
  if (best->has(kSymProcedural) && sqlDepth_ > 0) report(416, at, std::string(best->name));

  if (best->kind == SymbolKind::Cursor) {
    result.cat = ExprInfo::Cat::Cursor;
    result.sym = best;
    result.type = best->type;
    return result;
  }
  const bool function = best->kind == SymbolKind::Function;
  if (function == asStatement) {
    report(308, at, std::string(best->name));
    if (!function) {
      result.cat = ExprInfo::Cat::Error;
      return result;
    }
  }
  result.sym = best;
  result.type = function ? best->type : baseType(TypeKind::Any);
  return result;
}

}  // namespace engine::sema

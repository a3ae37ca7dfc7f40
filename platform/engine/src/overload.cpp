// Calls: matching actual to formal parameters (positional, named, defaults),
// choosing among overloads, and parameter modes.
#include <limits>
#include <vector>

#include "analyzer.h"

namespace engine::sema {

namespace {

struct Actual {
  const Node* node;        // the argument as written
  const Node* valueNode;   // its value (inside a NamedArg)
  std::string_view name;   // named notation
  ExprInfo info;
};

// Cost of a candidate for the actuals, or -1 when it does not apply. `slot`
// receives, for each actual, the formal it binds to.
int match(const Symbol* s, const std::vector<Actual>& actuals, std::vector<int>& slot) {
  const std::size_t n = s->params.size();
  std::vector<bool> bound(n, false);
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
    int c = conversionCost(actuals[i].info.type, p.type);
    if (c < 0) return -1;
    if (p.mode != ParamMode::In && conversionCost(p.type, actuals[i].info.type) < 0) return -1;
    cost += c;
  }
  return cost;
}

}  // namespace

ExprInfo Analyzer::call(const Symbol* head, const Node* at, std::span<const Node* const> args, bool asStatement) {
  std::vector<Actual> actuals;
  actuals.reserve(args.size());
  bool named = false;
  for (const Node* a : args) {
    Actual x{a, a, {}, {}};
    if (a->kind == NodeKind::NamedArg) {
      x.name = a->text;
      x.valueNode = a->first;
      named = true;
    } else if (named) {
      report(402, a, "positional argument after a named one");
    }
    // OUT targets are looked at as names, not read.
    x.info = nameRef(x.valueNode, false);
    if (!x.info.isValue() && x.info.cat != ExprInfo::Cat::Error) {
      report(400, x.valueNode, namePath(x.valueNode) + " is not a value");
      x.info.cat = ExprInfo::Cat::Error;
      x.info.type = baseType(TypeKind::Any);
    }
    actuals.push_back(std::move(x));
  }

  ExprInfo result;
  result.cat = ExprInfo::Cat::Value;
  result.type = baseType(TypeKind::Any);

  // Variadic built-ins (GREATEST, LEAST, DECODE): any number of arguments of
  // the first one's family.
  if (head->has(kSymVariadic)) {
    if (actuals.empty()) report(402, at, std::string(head->name));
    const Type* t = nullptr;
    for (const Actual& a : actuals) {
      if (!t && family(a.info.type) != Family::Null) t = a.info.type;
    }
    result.type = head->name == "DECODE" ? head->type : (t ? t->base : baseType(TypeKind::Null));
    if (head->has(kSymSqlOnly) && sqlDepth_ == 0) report(416, at, std::string(head->name));
    unit_.refs[at] = head;
    if (asStatement) report(308, at, std::string(head->name));
    return result;
  }

  // Candidates: the overloads of the scope that declares the name; in a
  // package body also those of its specification.
  std::vector<const Symbol*> candidates;
  for (const Symbol* s = head; s; s = s->nextOverload) candidates.push_back(s);
  if (head->unit == &unit_ && unit_.spec && unit_.spec->visible && head->kind != SymbolKind::Cursor) {
    for (const Symbol* s = unit_.spec->visible->find(head->name); s && s != head; s = s->nextOverload) {
      if (s->isSubprogram()) candidates.push_back(s);
    }
  }

  const Symbol* best = nullptr;
  int bestCost = std::numeric_limits<int>::max();
  int ties = 0;
  std::vector<int> slots;
  std::vector<int> bestSlots;
  for (const Symbol* s : candidates) {
    int c = match(s, actuals, slots);
    if (c < 0) continue;
    if (c < bestCost) {
      best = s;
      bestCost = c;
      bestSlots = slots;
      ties = 1;
    } else if (c == bestCost) {
      ++ties;
    }
  }

  if (!best) {
    if (candidates.size() == 1) {
      // One candidate: say what is wrong with it.
      const Symbol* s = candidates.front();
      std::vector<int> dummy;
      std::size_t pos = 0;
      bool specific = false;
      for (const Actual& a : actuals) {
        std::size_t k = s->params.size();
        if (a.name.empty()) {
          k = pos++;
        } else {
          for (std::size_t j = 0; j < s->params.size(); ++j) {
            if (s->params[j].name == a.name) k = j;
          }
        }
        if (k >= s->params.size()) break;
        if (conversionCost(a.info.type, s->params[k].type) < 0) {
          report(401, a.valueNode, a.info.type->describe() + " to " + s->params[k].type->describe());
          specific = true;
        }
      }
      if (!specific) report(402, at, std::string(head->name));
    } else {
      report(402, at, std::string(head->name));
    }
    result.cat = ExprInfo::Cat::Error;
    if (head->kind == SymbolKind::Function) result.type = head->type;
    return result;
  }
  if (ties > 1) report(602, at, std::string(head->name));

  unit_.refs[at] = best;
  // Parameter modes: OUT and IN OUT need variables.
  for (std::size_t i = 0; i < actuals.size(); ++i) {
    const ParamInfo& p = best->params[static_cast<std::size_t>(bestSlots[i])];
    if (p.mode == ParamMode::In) continue;
    const ExprInfo& a = actuals[i].info;
    if (a.cat == ExprInfo::Cat::Error) continue;
    if (a.cat != ExprInfo::Cat::Variable) {
      report(603, actuals[i].valueNode, namePath(actuals[i].valueNode));
    } else if (a.sym && a.sym->has(kSymPackageLevel)) {
      touch(kWnps, actuals[i].valueNode->pos);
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

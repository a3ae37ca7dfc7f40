// Collection methods at run time (the TabMethod instruction) on index-by
// tables with numeric or character keys, nested tables and VARRAYs.
#include <unistd.h>

#include <atomic>
#include <new>

#include "engine/collection_budget.h"
#include "engine/vm.h"

namespace engine::vm {

namespace {

// No collection holds more elements than HVS_INTEGER has positive values.
constexpr std::int64_t kMaxIndex = 2147483647;

bool changesTable(TableMethod m) {
  switch (m) {
    case TableMethod::Delete:
    case TableMethod::DeleteOne:
    case TableMethod::DeleteRange:
    case TableMethod::Extend:
    case TableMethod::ExtendN:
    case TableMethod::ExtendCopy:
    case TableMethod::Trim:
    case TableMethod::TrimN:
      return true;
    default:
      return false;
  }
}

// The elements EXTEND may still add (setCollectionBudget), when bounded.
std::atomic<bool> budgeted{false};
std::atomic<std::int64_t> collectionBudget{0};

// More elements than physical memory could hold even as bare values: asking
// the allocator would only push the system into swapping or the OOM killer.
bool charge(std::int64_t n) { return chargeElements(n); }

bool beyondMemory(std::int64_t n) {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return false;
  const auto bytes = static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize);
  return static_cast<unsigned long long>(n) > bytes / sizeof(Value);
}

// Element k of a nested table or VARRAY, as a subscript reads it.
int element(const Composite& c, const Value& k, Value& out) {
  if (k.isNull()) return kValueError;
  if (k.i < 1 || (c.limit >= 0 && k.i > c.limit)) return 6532;
  if (k.i > c.size) return 6533;
  return c.ints.get(k.i, out) ? 0 : 1403;
}

// Appends n elements: copies of `with`, or of the element type's empty
// value. Past the index range or the VARRAY limit: 6532; out of memory:
// 6500 with the collection as it was.
int extend(Composite& c, std::int64_t n, const Value* with) {
  if (n < 0 || n > kMaxIndex - c.size || (c.limit >= 0 && c.size + n > c.limit)) return 6532;
  if (beyondMemory(n) || !charge(n)) return 6500;
  const Value& fill = with ? *with : c.fill;
  try {
    for (std::int64_t i = 1; i <= n; ++i) c.ints.set(c.size + i, fill);
  } catch (const std::bad_alloc&) {
    c.ints.eraseAbove(c.size);
    return 6500;
  }
  c.size += n;
  return 0;
}

// Keys lo..hi of a numeric-keyed table, highest first so that no key moves
// out of the consecutive run more than once.
void eraseRange(IntTable& t, std::int64_t lo, std::int64_t hi) {
  std::int64_t at = hi;
  bool found = t.contains(hi) || t.prior(hi, at);
  while (found && at >= lo) {
    const std::int64_t k = at;
    found = t.prior(k, at);
    t.erase(k);
  }
}

void answerKey(bool found, std::int64_t k, Value& out) {
  if (found) {
    out = Value::integer(k);
  } else {
    out.setNull();
  }
}

int intMethod(Composite& c, TableMethod m, const Value& a, const Value& b, Value& out) {
  IntTable& t = c.ints;
  std::int64_t at = 0;
  bool found = false;
  switch (m) {
    case TableMethod::Count: out = Value::integer(static_cast<std::int64_t>(t.size())); return 0;
    case TableMethod::First: found = t.first(at); break;
    case TableMethod::Last: found = t.last(at); break;
    case TableMethod::Next: found = t.next(a.i, at); break;
    case TableMethod::Prior: found = t.prior(a.i, at); break;
    case TableMethod::Exists: out = Value::boolean(t.contains(a.i)); return 0;
    case TableMethod::DeleteOne: t.erase(a.i); return 0;
    case TableMethod::DeleteRange: eraseRange(t, a.i, b.i); return 0;
    default: return 6501;
  }
  answerKey(found, at, out);
  return 0;
}

int textMethod(std::map<std::string, Value>& t, TableMethod m, const Value& a, const Value& b, Value& out) {
  auto answer = [&](auto it) {
    if (it == t.end()) {
      out.setNull();
    } else {
      out = Value::text(it->first);
    }
  };
  switch (m) {
    case TableMethod::Count: out = Value::integer(static_cast<std::int64_t>(t.size())); return 0;
    case TableMethod::First: answer(t.begin()); return 0;
    case TableMethod::Last: answer(t.empty() ? t.end() : std::prev(t.end())); return 0;
    case TableMethod::Next: answer(t.upper_bound(a.str())); return 0;
    case TableMethod::Prior: {
      auto it = t.lower_bound(a.str());
      answer(it == t.begin() ? t.end() : std::prev(it));
      return 0;
    }
    case TableMethod::Exists: out = Value::boolean(t.count(a.str()) != 0); return 0;
    case TableMethod::DeleteOne: t.erase(a.str()); return 0;
    case TableMethod::DeleteRange:
      if (a.str() <= b.str()) t.erase(t.lower_bound(a.str()), t.upper_bound(b.str()));
      return 0;
    default: return 6501;
  }
}

}  // namespace

bool chargeElements(std::int64_t n) {
  return !budgeted.load(std::memory_order_relaxed) || collectionBudget.fetch_sub(n, std::memory_order_relaxed) >= n;
}

void setCollectionBudget(std::int64_t elements) {
  collectionBudget.store(elements, std::memory_order_relaxed);
  budgeted.store(elements > 0, std::memory_order_relaxed);
}

int tableMethod(Value& table, TableMethod m, Value* args) {
  Value& out = args[0];
  if (table.kind != VKind::Table) {
    if (m != TableMethod::Exists) return 6531;
    out = Value::boolean(false);  // no element exists in a NULL collection
    return 0;
  }
  // The arguments, before the result overwrites the first.
  const Value a = out;
  const Value b = m == TableMethod::DeleteRange || m == TableMethod::ExtendCopy ? args[1] : Value();
  // A shared collection is copied before it changes: the copy's elements
  // count against a bounded host's budget as EXTEND's do.
  if (changesTable(m) && table.compShared() && !charge(table.comp()->size)) return 6500;
  Composite& c = changesTable(m) ? writable(table) : *table.comp();
  switch (m) {
    case TableMethod::Limit:
      if (c.limit >= 0) {
        out = Value::integer(c.limit);
      } else {
        out.setNull();
      }
      return 0;
    case TableMethod::Delete:
      c.ints.clear();
      c.texts.clear();
      c.size = 0;
      return 0;
    case TableMethod::Extend:
    case TableMethod::ExtendN:
    case TableMethod::ExtendCopy:
    case TableMethod::Trim:
    case TableMethod::TrimN: {
      if (c.mode == 0) return 6501;  // not for index-by tables (refused by analysis)
      std::int64_t n = 1;
      if (m != TableMethod::Extend && m != TableMethod::Trim) {
        if (a.isNull()) return m == TableMethod::ExtendCopy ? kValueError : 0;
        if (a.i < 0) return 6532;
        n = a.i;
      }
      if (m == TableMethod::Trim || m == TableMethod::TrimN) {
        if (n > c.size) return 6533;
        c.ints.eraseAbove(c.size - n);
        c.size -= n;
        return 0;
      }
      if (m != TableMethod::ExtendCopy) return extend(c, n, nullptr);
      Value copy;
      if (const int err = element(c, b, copy)) return err;
      return extend(c, n, &copy);
    }
    default:
      break;
  }
  // Methods of keys: a NULL key finds nothing and deletes nothing.
  if ((m == TableMethod::Next || m == TableMethod::Prior || m == TableMethod::Exists ||
       m == TableMethod::DeleteOne || m == TableMethod::DeleteRange) &&
      (a.isNull() || (m == TableMethod::DeleteRange && b.isNull()))) {
    if (m == TableMethod::Exists) {
      out = Value::boolean(false);
    } else {
      out.setNull();
    }
    return 0;
  }
  return c.textKeys ? textMethod(c.texts, m, a, b, out) : intMethod(c, m, a, b, out);
}

}  // namespace engine::vm

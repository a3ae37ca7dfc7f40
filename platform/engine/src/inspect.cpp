// Inspection of stopped runs: frames, variables as trees, scalars read and
// assigned by name, instantiated packages.
#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>

#include "engine/compile.h"
#include "engine/debug.h"
#include "run_state.h"
#include "type_spec.h"

namespace engine::vm {

namespace {

// Works byte by byte. The cast to unsigned char matters because std::toupper is undefined for a
// negative char, which a byte above 127 can be.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// The result is a view into the caller's text, so it lives no longer than that text. Text of
// nothing but whitespace gives an empty view.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The declared type decides first, so an Integer variable holding null is still shown as Integer.
// The value's own kind counts only when the type is missing or is Any.
VarKind kindOf(const Type* t, const Value& v) {
  if (t && t->kind != TypeKind::Any) {
    switch (t->kind) {
      case TypeKind::Integer: return VarKind::Integer;
      case TypeKind::Number: return VarKind::Number;
      case TypeKind::Varchar: case TypeKind::Char: case TypeKind::Long: case TypeKind::Raw:
      case TypeKind::LongRaw: case TypeKind::Rowid: return VarKind::Text;
      case TypeKind::Date: return VarKind::Date;
      case TypeKind::Boolean: return VarKind::Boolean;
      case TypeKind::Record: return VarKind::Record;
      case TypeKind::IndexBy: case TypeKind::Nested: case TypeKind::Varray: return VarKind::Collection;
      default: return VarKind::Other;
    }
  }
  switch (v.kind) {
    case VKind::Int: return VarKind::Integer;
    case VKind::Num:
    case VKind::Dec: return VarKind::Number;
    case VKind::Str: return VarKind::Text;
    case VKind::Date: return VarKind::Date;
    case VKind::Bool: return VarKind::Boolean;
    case VKind::Record: return VarKind::Record;
    case VKind::Table: return VarKind::Collection;
    default: return VarKind::Other;
  }
}

std::string keyText(const std::string& k) { return "(" + k + ")"; }

// A value that is no table, or a table without a composite, counts as 0. Otherwise numeric and
// character keys are added up, which is the range of positions forElements walks.
std::size_t elementCount(const Value& v) {
  return v.kind == VKind::Table && v.comp() ? v.comp()->ints.size() + v.comp()->texts.size() : 0;
}

// Calls f(key text, element) for elements first .. first + count - 1 of a
// table in key order (numeric keys, then character keys), stopping when f
// returns false.
template <class F>
void forElements(const Value& v, std::size_t first, std::size_t count, F&& f) {
  if (v.kind != VKind::Table || !v.comp() || count == 0) return;
  const Composite& c = *v.comp();
  const std::size_t nInts = c.ints.size();
  std::size_t at = 0;
  std::int64_t k = 0;
  // Skipped altogether when the window starts past the numeric keys. Otherwise the walk begins at
  // the lowest key and passes over the first `first` ones, since keys may have gaps and a position
  // cannot be turned into a key directly.
  for (bool more = first < nInts && c.ints.first(k); more && count > 0; more = c.ints.next(k, k), ++at) {
    if (at < first) continue;
    Value e;
    c.ints.get(k, e);
    if (!f(keyText(std::to_string(k)), e)) return;
    --count;
  }
  if (count == 0) return;
  auto it = c.texts.begin();
  // With 3 numeric keys and first = 4, one character key is skipped; with first = 3 or less, none
  // is. The min() keeps std::advance from running past the end of the map.
  std::advance(it, static_cast<std::ptrdiff_t>(first > nInts ? std::min(first - nInts, c.texts.size()) : 0));
  for (; it != c.texts.end() && count > 0; ++it, --count)
    if (!f(keyText("'" + it->first + "'"), it->second)) return;
}

// Builds the tree by calling itself for fields and elements. The window limits the children at
// each collection level separately, not the tree as a whole.
VarNode makeNode(std::string_view name, const Type* t, const Value& v, std::size_t window) {
  VarNode n;
  n.name = std::string(name);
  n.type = t ? t->describe() : std::string();
  n.kind = kindOf(t, v);
  if (n.kind == VarKind::Record) {
    // Field names come from the type, so a record known only by its value gets no children.
    for (std::size_t i = 0; t && i < t->fields.size(); ++i) {
      // A record without a composite, or with fewer fields than its type, still shows every
      // declared field; the absent ones are passed on as an empty Value.
      const bool has = v.kind == VKind::Record && v.comp() && i < v.comp()->fields.size();
      n.children.push_back(
          makeNode(t->fields[i].name, t->fields[i].type, has ? v.comp()->fields[i] : Value(), window));
    }
  } else if (n.kind == VarKind::Collection) {
    const Type* el = t ? t->element : nullptr;
    // The full count is kept even when fewer children are built: 500 elements with a window of 100
    // give elements = 500 and 100 children, and the rest can be fetched by position through
    // elementsAt.
    n.elements = elementCount(v);
    n.children.reserve(std::min(n.elements, window));
    forElements(v, 0, window, [&](const std::string& key, const Value& e) {
      n.children.push_back(makeNode(key, el, e, window));
      return true;
    });
  } else if (n.kind != VarKind::Other || !v.isNull()) {
    // A variable declared as a scalar may still hold a composite at this point, so the value's own
    // kind is checked before toText is called.
    n.hasValue = !v.isNull() && v.kind != VKind::Record && v.kind != VKind::Table;
    if (n.hasValue) n.value = toText(v);
  }
  return n;
}

// Gives 0 when the symbol or its declaration is missing.
std::uint32_t declLine(const Symbol* s) { return s && s->decl ? s->decl->pos.line : 0; }

// A name as typed: parts split at "." with "(key)" parts for elements.
bool parseName(std::string_view text, std::vector<std::string>& parts) {
  // For example, pkg.tab(3).name becomes PKG, TAB, (3), NAME. The leading parenthesis is what
  // later tells locate and follow that a part is an element key and not a name.
  parts.clear();
  std::string cur;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The quotes themselves are dropped, but what stands between them keeps its case, its spaces
    // and its dots, so "a.b" in quotes is a single part.
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted) {
      cur.push_back(c);
      continue;
    }
    if (c == '.') {
      // Refuses a leading dot and two dots in a row.
      if (cur.empty()) return false;
      parts.push_back(std::move(cur));
      cur.clear();
    } else if (c == '(') {
      // Nothing is pending when one key follows another, as in t(1)(2), so only a non-empty name
      // is stored.
      if (!cur.empty()) parts.push_back(std::move(cur));
      const std::size_t close = text.find(')', i);
      if (close == std::string_view::npos) return false;
      // The key goes up to the first closing parenthesis and keeps its case and its parentheses,
      // because character keys are compared exactly.
      parts.push_back(std::string(trim(text.substr(i, close - i + 1))));
      cur.clear();
      i = close;
      // The dot after a key is consumed here; left in place, it would meet an empty part in the
      // next round and be refused.
      if (i + 1 < text.size() && text[i + 1] == '.') ++i;
    } else if (!std::isspace(static_cast<unsigned char>(c))) {
      cur.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
  }
  if (quoted) return false;
  if (!cur.empty()) parts.push_back(std::move(cur));
  return !parts.empty();
}

// A place found by name: the value and its declared type.
struct Place {
  // Points at the live register, global, field or element, not at a copy, so assigning through it
  // changes the stopped run itself.
  Value* value = nullptr;
  const Type* type = nullptr;
  bool readOnly = false;  // an IN parameter: read, never assigned
};

// Follows fields and elements from a variable; with `write` the composites
// on the way are unshared first.
int follow(Place& at, const std::vector<std::string>& parts, std::size_t from, bool write) {
  // Each round replaces `at` with the field or element named by the part, so the next part is
  // looked up inside it. Any part that does not fit the type or the value ends the walk with
  // kScalarUnknown.
  for (std::size_t i = from; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const Type* t = at.type;
    if (!t) return kScalarUnknown;
    if (part.front() == '(') {
      if (!t->isCollection() || at.value->kind != VKind::Table || !at.value->comp()) return kScalarUnknown;
      std::string key(trim(std::string_view(part).substr(1, part.size() - 2)));
      // Unsharing has to come before the lookup: a pointer found first would lead into the
      // composite still shared with other values, and the assignment would reach them too.
      Composite& c = write ? writable(*at.value) : *at.value->comp();
      Value* found = nullptr;
      if (c.textKeys) {
        // One outer pair of quotes is removed, so ('abc') and (abc) find the same element.
        if (key.size() >= 2 && key.front() == '\'' && key.back() == '\'') key = key.substr(1, key.size() - 2);
        auto it = c.texts.find(key);
        if (it != c.texts.end()) found = &it->second;
      } else {
        auto n = core::Number::fromText(key);
        if (!n.ok() || !n.value().toInt64().ok()) return kScalarUnknown;
        // slot() gives the element a place of its own (a packed run of
        // whole numbers keeps none); only asked for keys that exist.
        const std::int64_t k = n.value().toInt64().value();
        // The contains() check keeps a lookup from adding anything: a missing key ends as
        // kScalarUnknown, so an assignment can change an element but not create one.
        if (c.ints.contains(k)) found = &c.ints.slot(k);
      }
      if (!found) return kScalarUnknown;
      at = {found, t->element};
    } else {
      if (t->kind != TypeKind::Record || at.value->kind != VKind::Record || !at.value->comp()) return kScalarUnknown;
      std::size_t fi = 0;
      while (fi < t->fields.size() && t->fields[fi].name != part) ++fi;
      // The position is checked against both the type and the value, as the value may hold fewer
      // fields than its type declares.
      if (fi == t->fields.size() || fi >= at.value->comp()->fields.size()) return kScalarUnknown;
      Composite& c = write ? writable(*at.value) : *at.value->comp();
      at = {&c.fields[fi], t->fields[fi].type};
    }
  }
  return kScalarOk;
}

// Whether the debugger may read and assign the package's variables: not
// those of another owner's stored package (debugReaches).
bool reachable(Session& session, const PackageState& p) {
  // Either initialisation body may be null and is then passed over; a package with neither counts
  // as reachable.
  for (const Proto* init : {p.specInit, p.bodyInit})
    if (init && !debugReaches(session, init->owner)) return false;
  return true;
}

// The instantiated package of that name the debugger reaches, or null.
const PackageState* instantiated(Session& session, std::string_view package) {
  // The first instantiated package with the name settles the answer: if it is out of reach the
  // result is null, and the search does not go on.
  for (const PackageState& p : session.packages())
    if (p.name == package && p.state != PackageState::State::Fresh) return reachable(session, p) ? &p : nullptr;
  return nullptr;
}

// The variable of a package by name (an instantiated package only).
bool packageVariable(Session& session, std::string_view pkg, std::string_view name, Place& at) {
  const PackageState* p = instantiated(session, pkg);
  if (!p) return false;
  for (std::size_t i = 0; i < p->symbols.size(); ++i) {
    if (p->symbols[i]->name == name) {
      // symbols and slots run in parallel: the symbol's position gives the slot, and the slot is
      // the index into the session's globals.
      at = {&session.globals()[p->slots[i]], p->symbols[i]->type};
      return true;
    }
  }
  return false;
}

// Whether the slot is a parameter of mode IN (its mode is kept by its
// place among the frame's parameters).
bool isInParameter(const Proto& p, const VarSlot& slot) {
  if (slot.symbol->kind != SymbolKind::Parameter) return false;
  std::size_t param = 0;
  for (const VarSlot& v : p.vars) {
    // Compares addresses, so `slot` must be a reference into p.vars itself; a copy would not be
    // recognised and the count would run through to the end.
    if (&v == &slot) break;
    if (v.symbol->kind == SymbolKind::Parameter) ++param;
  }
  // With vars a (parameter), x (local), b (parameter), b is counted as parameter 1 and takes
  // modes[1]. A parameter with no recorded mode is treated as IN, hence read-only.
  return param >= p.modes.size() || static_cast<ParamMode>(p.modes[param]) == ParamMode::In;
}

// The variable `name` seen from frame `depth`: its own variables in scope,
// those of its enclosing bodies, then its package's.
bool frameVariable(Session& session, RunContext& run, std::uint32_t depth, std::string_view name, Place& at) {
  const Proto* p = nullptr;
  std::uint32_t pc = 0;
  Value* regs = nullptr;
  std::uint32_t link = 0;
  const Proto* first = nullptr;
  // Goes outward along the links to enclosing bodies, not along the callers. A depth or link of 0
  // ends the loop, so depth 0 finds nothing.
  for (std::uint32_t d = depth; d != 0; d = link) {
    if (!session.frameAt(run, d, p, pc, regs, link)) return false;
    if (!debugReaches(session, p->owner)) return false;
    if (!first) first = p;
    // Searched from the back, so that when several slots of the same name cover pc, the one later
    // in the list hides the earlier ones. A slot covers pc from `from` up to but not including
    // `to`.
    for (auto it = p->vars.rbegin(); it != p->vars.rend(); ++it) {
      if (it->from <= pc && pc < it->to && it->symbol->name == name) {
        at = {regs + it->reg, it->symbol->type, isInParameter(*p, *it)};
        return true;
      }
    }
  }
  // The package is that of the frame the search began in, even if the loop has moved on to
  // enclosing bodies. A negative index means the frame has none.
  return first && first->package >= 0 &&
         packageVariable(session, session.packages()[static_cast<std::size_t>(first->package)].name, name, at);
}

int locate(Session& session, RunContext* run, std::string_view package, std::uint32_t depth,
           const std::vector<std::string>& parts, bool write, Place& at) {
  // The index of the first part left for follow. It is 1 after a plain variable and 2 after a
  // package name and variable: PKG.REC.F finds REC in PKG and leaves F to be followed.
  std::size_t next = 1;
  bool found = false;
  // A package given by the caller is the only place searched. Its name did not go through
  // parseName, so it is brought to upper case here.
  if (!package.empty()) {
    found = packageVariable(session, upper(package), parts[0], at);
  } else {
    if (run) found = frameVariable(session, *run, depth, parts[0], at);
    // Reading the first part as a package comes second, so a frame variable R hides a package R.
    // If that variable has no field of the given name, the search still does not turn to the
    // package.
    if (!found && parts.size() >= 2 && parts[1].front() != '(') {
      found = packageVariable(session, parts[0], parts[1], at);
      next = 2;
    }
  }
  if (!found) return kScalarUnknown;
  // Must be tested before follow, which replaces `at` with places whose readOnly is false; tested
  // later, a field of an IN parameter would look assignable.
  if (write && at.readOnly) return kScalarReadOnly;
  return follow(at, parts, next, write);
}

// The literal of an assignment text: a number, a quoted text, TRUE, FALSE
// or NULL.
bool literal(std::string_view text, Value& v) {
  const std::string u = upper(text);
  if (u == "NULL") {
    v = Value::null();
  } else if (u == "TRUE" || u == "FALSE") {
    v = Value::boolean(u == "TRUE");
  } else if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
    std::string s;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
      if (text[i] == '\'') {
        // A quote inside the text must be doubled, and its partner may not be the closing quote.
        // So 'it''s' yields it's, while 'a'b' and 'a'' are refused.
        if (i + 2 >= text.size() || text[i + 1] != '\'') return false;
        ++i;
      }
      s.push_back(text[i]);
    }
    v = Value::text(s);
  } else {
    // Whatever is not a keyword or quoted text must parse as a number; names and expressions are
    // not evaluated.
    auto n = core::Number::fromText(text);
    if (!n.ok()) return false;
    v = Value::number(n.value());
  }
  return true;
}


}  // namespace

// Depth counts from 1 at the outermost frame and leaves out pending ones. When no frame has that
// depth the result is false and the output arguments stay as they were.
bool Session::frameAt(const RunContext& run, std::uint32_t depth, const Proto*& proto, std::uint32_t& pc,
                      Value*& regs, std::uint32_t& linkDepth) {
  const auto refs = stacksOf(run);
  const auto& fr = *refs.frames;
  std::uint32_t d = 0;
  // Links are kept as indices into the frame list, which includes pending frames, while callers
  // work in depths. This table translates between the two.
  std::vector<std::uint32_t> depthOf(fr.size(), 0);
  for (std::size_t k = 0; k < fr.size(); ++k) {
    if (fr[k].pending) continue;
    depthOf[k] = ++d;
    if (d != depth) continue;
    proto = fr[k].proto;
    // For a frame waiting in a call this is then moved back by one: a stored 12 becomes 11, so
    // that line and scope lookups land on the call and not on what follows it.
    pc = fr[k].pc;
    // A caller stands one past its call, except under a package's
    // initialisation, which it asked for before its instruction ran.
    if (k + 1 < fr.size() && fr[k + 1].proto->initOf < 0 && pc > 0) --pc;
    // A raw pointer into the run's stack, valid only as long as that storage is not reallocated.
    regs = refs.stack->data() + fr[k].base;
    linkDepth = fr[k].link >= 0 ? depthOf[static_cast<std::size_t>(fr[k].link)] : 0;
    return true;
  }
  return false;
}

// Asks for depth 1, 2, 3 and so on until frameAt finds no frame. Frames of other owners are listed
// too; only their variables are held back, in frameList.
std::vector<FrameInfo> Session::frames(const RunContext& run) {
  std::vector<FrameInfo> out;
  for (std::uint32_t d = 1;; ++d) {
    const Proto* p = nullptr;
    std::uint32_t pc = 0;
    Value* regs = nullptr;
    std::uint32_t link = 0;
    if (!frameAt(run, d, p, pc, regs, link)) break;
    FrameInfo fi;
    fi.unit = p->origin;
    fi.unitName = p->unitName;
    fi.subprogram = p->name;
    fi.line = p->lineAt(pc);
    fi.depth = d;
    // The frame below on the stack, 0 for the outermost one. This is the caller, not the enclosing
    // body that frameAt reports as the link.
    fi.caller = d - 1;
    fi.packageInit = p->initOf >= 0;
    out.push_back(std::move(fi));
  }
  return out;
}

namespace {

// One entry of a frame's variable list: a variable's slot, or none for a
// function's "ReturnValue".
struct FrameEntry {
  const VarSlot* slot = nullptr;
  ParamMode mode = ParamMode::In;
  bool unset = false;  // declared later in the section the frame elaborates: no value yet
};

// The frame's list: parameters, "ReturnValue" of a function, then the
// locals in scope where the frame stands.
bool frameList(Session& session, RunContext& run, std::uint32_t depth, std::vector<FrameEntry>& out,
               Value*& regs) {
  // The order built here is a contract: frameVariables returns its nodes in it, and frameElements
  // takes the first item of its path as a position in it.
  out.clear();
  const Proto* p = nullptr;
  std::uint32_t pc = 0;
  std::uint32_t link = 0;
  if (!session.frameAt(run, depth, p, pc, regs, link)) return false;
  // Another owner's frame stands in the stack with nothing to show.
  if (!debugReaches(session, p->owner)) return true;
  std::size_t param = 0;
  for (const VarSlot& v : p->vars) {
    if (v.symbol->kind != SymbolKind::Parameter) continue;
    // The mode is found by counting parameters only, as in isInParameter, with IN for one that has
    // no recorded mode.
    out.push_back({&v, param < p->modes.size() ? static_cast<ParamMode>(p->modes[param]) : ParamMode::In});
    ++param;
  }
  if (p->function) out.push_back({nullptr, ParamMode::Out});
  const VarSlot* next = nullptr;  // the first local whose range starts after pc
  for (const VarSlot& v : p->vars) {
    if (v.symbol->kind == SymbolKind::Parameter) continue;
    if (pc >= v.from && pc < v.to) out.push_back({&v});
    else if (!next && v.from > pc) next = &v;
  }
  // Stopped on a declaration: the section's locals not yet elaborated are
  // the frame's too, with no value (their registers hold nothing of theirs).
  // A section's locals stand together and end where its body ends.
  if (next && declLine(next->symbol) == p->lineAt(pc)) {
    for (const VarSlot* v = next; v != p->vars.data() + p->vars.size(); ++v) {
      // Say x covers 5 to 20, y 8 to 20 and an inner z 10 to 15, with pc at 3 on the line of x: x
      // and y are added as unset, and z ends the loop because its range ends elsewhere.
      if (v->symbol->kind == SymbolKind::Parameter || v->from <= pc || v->to != next->to) break;
      out.push_back({v, ParamMode::In, true});
    }
  }
  return true;
}

}  // namespace

bool frameVariables(Session& session, RunContext& run, std::uint32_t depth, std::vector<VarNode>& out,
                    std::size_t window) {
  out.clear();
  std::vector<FrameEntry> list;
  Value* regs = nullptr;
  if (!frameList(session, run, depth, list, regs)) return false;
  for (const FrameEntry& e : list) {
    VarNode n;
    if (e.slot) {
      // For an unset entry the register is not read, since it may still hold something of another
      // variable; the node shows the declared type without a value.
      n = makeNode(e.slot->symbol->name, e.slot->symbol->type, e.unset ? Value() : regs[e.slot->reg], window);
      n.line = declLine(e.slot->symbol);
    } else {
      n.name = "ReturnValue";
    }
    // "ReturnValue" has no slot and is reported as a parameter of mode OUT, with neither type nor
    // value.
    n.parameter = !e.slot || e.slot->symbol->kind == SymbolKind::Parameter;
    if (n.parameter) n.mode = e.mode;
    out.push_back(std::move(n));
  }
  return true;
}

namespace {

// Elements first .. first + count - 1 of the collection that `path` leads
// to from a variable of type `t` holding `v`: each item a field's position
// in its record or an element's in its collection.
bool elementsAt(const Type* t, Value v, std::span<const std::uint32_t> path, std::size_t first, std::size_t count,
                std::size_t window, std::vector<VarNode>& out) {
  for (const std::uint32_t at : path) {
    const VarKind k = kindOf(t, v);
    if (k == VarKind::Record) {
      if (!t || at >= t->fields.size()) return false;
      const bool has = v.kind == VKind::Record && v.comp() && at < v.comp()->fields.size();
      // The field is copied out before v is overwritten, because v may be what keeps the composite
      // around it alive.
      Value f = has ? v.comp()->fields[at] : Value();
      t = t->fields[at].type;
      v = std::move(f);
    } else if (k == VarKind::Collection) {
      bool found = false;
      Value e;
      // The path item is a position, not a key: with keys 3, 7 and 9, item 1 picks the element at
      // 7. Returning false stops the walk after that one element.
      forElements(v, at, 1, [&](const std::string&, const Value& el) {
        e = el;
        found = true;
        return false;
      });
      if (!found) return false;
      t = t ? t->element : nullptr;
      v = std::move(e);
    } else {
      return false;
    }
  }
  if (kindOf(t, v) != VarKind::Collection) return false;
  const std::size_t n = elementCount(v);
  // Subtracting after the first test avoids the overflow that first + count could have. With 10
  // elements, first = 8 and count = 3 fail since only 2 are left, while first = 10 and count = 0
  // succeed with an empty list.
  if (first > n || count > n - first) return false;
  const Type* el = t ? t->element : nullptr;
  out.reserve(count);
  forElements(v, first, count, [&](const std::string& key, const Value& e) {
    out.push_back(makeNode(key, el, e, window));
    return true;
  });
  return true;
}

// Nodes follow the order of p.symbols, the same order in which packageElements reads the first
// item of its path.
void packageNodes(Session& session, const PackageState& p, std::size_t window, std::vector<VarNode>& out) {
  out.clear();
  out.reserve(p.symbols.size());
  for (std::size_t i = 0; i < p.symbols.size(); ++i) {
    VarNode n = makeNode(p.symbols[i]->name, p.symbols[i]->type, session.globals()[p.slots[i]], window);
    n.line = declLine(p.symbols[i]);
    out.push_back(std::move(n));
  }
}

}  // namespace

bool frameElements(Session& session, RunContext& run, std::uint32_t depth, std::span<const std::uint32_t> path,
                   std::size_t first, std::size_t count, std::size_t window, std::vector<VarNode>& out) {
  out.clear();
  std::vector<FrameEntry> list;
  Value* regs = nullptr;
  if (path.empty() || !frameList(session, run, depth, list, regs) || path[0] >= list.size()) return false;
  const VarSlot* slot = list[path[0]].slot;
  if (!slot) return false;
  // Only the rest of the path is followed; if nothing is left, the variable itself must be the
  // collection.
  return elementsAt(slot->symbol->type, list[path[0]].unset ? Value() : regs[slot->reg], path.subspan(1), first,
                    count, window, out);
}

bool packageVariables(Session& session, std::string_view package, std::vector<VarNode>& out, std::size_t window) {
  out.clear();
  // The name is compared as given, without the change to upper case that locate makes.
  const PackageState* p = instantiated(session, package);
  if (!p) return false;
  packageNodes(session, *p, window, out);
  return true;
}

bool packageElements(Session& session, std::string_view package, std::span<const std::uint32_t> path,
                     std::size_t first, std::size_t count, std::size_t window, std::vector<VarNode>& out) {
  out.clear();
  const PackageState* p = instantiated(session, package);
  if (!p || path.empty() || path[0] >= p->symbols.size()) return false;
  return elementsAt(p->symbols[path[0]]->type, session.globals()[p->slots[path[0]]], path.subspan(1), first, count,
                    window, out);
}

std::vector<PackageView> instantiatedPackages(Session& session, std::size_t window) {
  std::vector<PackageView> out;
  for (const PackageState& p : session.packages()) {
    if (p.state == PackageState::State::Fresh || !reachable(session, p)) continue;
    PackageView v;
    v.name = p.name;
    // A package that has left Fresh but is not yet Ready is listed as well, with ready set to
    // false.
    v.ready = p.state == PackageState::State::Ready;
    packageNodes(session, p, window, v.variables);
    out.push_back(std::move(v));
  }
  return out;
}

int readScalar(Session& session, RunContext* run, std::uint32_t depth, std::string_view name, std::string& text) {
  text.clear();
  std::vector<std::string> parts;
  if (!parseName(name, parts)) return kScalarUnknown;
  Place at;
  // Looked up without write access, so shared composites stay shared and IN parameters can be
  // read. The test relies on kScalarOk being zero.
  if (int r = locate(session, run, {}, depth, parts, false, at)) return r;
  // Both the value and the declared type are checked, so a record or collection variable that
  // holds null is refused too.
  if (at.value->kind == VKind::Record || at.value->kind == VKind::Table ||
      (at.type && (at.type->kind == TypeKind::Record || at.type->isCollection()))) {
    return kScalarNotScalar;
  }
  text = toText(*at.value);
  return kScalarOk;
}

int assignScalar(Session& session, RunContext* run, std::string_view package, std::uint32_t depth,
                 std::string_view text) {
  // The text has the form x := 5; and is split at the first := sign. The closing semicolon is
  // required, and one is removed.
  const std::size_t op = text.find(":=");
  if (op == std::string_view::npos) return kScalarBadText;
  std::string_view rhs = trim(text.substr(op + 2));
  if (rhs.empty() || rhs.back() != ';') return kScalarBadText;
  rhs = trim(rhs.substr(0, rhs.size() - 1));
  std::vector<std::string> parts;
  if (!parseName(trim(text.substr(0, op)), parts)) return kScalarBadText;
  Value v;
  // The literal is parsed before locate runs, because locate with write access may already unshare
  // composites; malformed text therefore leaves the run untouched.
  if (!literal(rhs, v)) return kScalarBadText;
  Place at;
  if (int r = locate(session, run, package, depth, parts, true, at)) return r;
  const Type* t = at.type;
  // A place without a declared type is refused here, although readScalar would read it, since
  // there is nothing to check the new value against.
  if (!t || t->kind == TypeKind::Record || t->isCollection() || at.value->kind == VKind::Record ||
      at.value->kind == VKind::Table) {
    return kScalarNotScalar;
  }
  // Booleans and other types do not mix in either direction, but NULL passes both tests.
  if (t->kind == TypeKind::Boolean && !v.isNull() && v.kind != VKind::Bool) return kScalarBadValue;
  if (t->kind != TypeKind::Boolean && v.kind == VKind::Bool) return kScalarBadValue;
  // The conversion to the declared type works on v, so when it fails the variable still has its
  // old value.
  if (t->isScalar() && coerce(v, vm::specOf(t)) != 0) return kScalarBadValue;
  *at.value = std::move(v);
  return kScalarOk;
}

}  // namespace engine::vm

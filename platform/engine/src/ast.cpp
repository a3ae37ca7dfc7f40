// Program tree: arena, child access, the S-expression dump and SQL text rendering.
#include "engine/ast.h"

#include "bind_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace engine {

// Walks the sibling chain, so reading child i costs i steps; a loop over all children does better
// with first and next. An index past the end gives null, not an error: child(2) of a node with two
// children steps off the chain and returns null. Callers have to test for that where a child may
// be absent.
const Node* Node::child(std::size_t i) const {
  const Node* k = first;
  while (k && i > 0) {
    k = k->next;
    --i;
  }
  return k;
}

std::size_t Node::childCount() const {
  std::size_t n = 0;
  for (const Node* k = first; k; k = k->next) ++n;
  return n;
}

namespace {

// Standard arena blocks freed by one tree are kept (up to a bound) for the
// next tree of the same thread, so that compiling unit after unit does not
// map and fault in fresh memory each time.
constexpr std::size_t kBlockSize = 64 * 1024;
constexpr std::size_t kPoolLimit = 512;  // 32 MB per thread

// Set once the thread's pool is gone (at thread or program exit), so that
// trees destroyed later free their blocks instead of pooling them.
thread_local bool poolGone = false;

// The flag is a plain bool with no destructor of its own, so it can still be read while the
// thread's remaining objects are being destroyed, after the pool itself has gone.
struct BlockPool {
  std::vector<std::unique_ptr<std::byte[]>> blocks;
  ~BlockPool() { poolGone = true; }
};

// Each thread builds its own pool on its first call, so no lock is needed. The answer is null once
// that pool was destroyed, and callers must then do without it.
std::vector<std::unique_ptr<std::byte[]>>* blockPool() {
  thread_local BlockPool pool;
  return poolGone ? nullptr : &pool.blocks;
}

}  // namespace

// Blocks of exactly the standard size move into the pool until it is full. Larger blocks, and the
// rest when the pool is full or gone, are freed with blocks_. Only bytes are handled here: no
// destructor runs for what was placed in them.
Arena::~Arena() {
  auto* pool = blockPool();
  if (!pool) return;
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    if (sizes_[i] == kBlockSize && pool->size() < kPoolLimit) pool->push_back(std::move(blocks_[i]));
  }
}

// Bump allocation: pads cur_ up to the alignment, hands out the bytes there and moves on. align
// must be a power of two, since align - 1 serves as the mask. With an address 5 past a multiple of
// 8 and align 8, pad is 3, so a request of 10 bytes takes 13 from left_. The memory is not
// cleared, and a pooled block still holds an earlier tree's bytes, so callers must initialise it.
void* Arena::allocate(std::size_t size, std::size_t align) {
  auto misalign = reinterpret_cast<std::uintptr_t>(cur_) & (align - 1);
  std::size_t pad = misalign ? align - misalign : 0;
  if (!cur_ || pad + size > left_) {
    // Adding align leaves room for the worst padding wherever the new block starts. A request of
    // 70000 bytes aligned to 8 gets a block of 70008, which the destructor will not pool. What was
    // left of the previous block stays unused.
    std::size_t want = size + align > kBlockSize ? size + align : kBlockSize;
    auto* pool = blockPool();
    if (want == kBlockSize && pool && !pool->empty()) {
      blocks_.push_back(std::move(pool->back()));
      pool->pop_back();
    } else {
      blocks_.push_back(std::unique_ptr<std::byte[]>(new std::byte[want]));  // not zeroed
    }
    sizes_.push_back(want);
    cur_ = blocks_.back().get();
    left_ = want;
    // The padding worked out above belonged to the old block's address, so it is computed afresh
    // for the new one.
    misalign = reinterpret_cast<std::uintptr_t>(cur_) & (align - 1);
    pad = misalign ? align - misalign : 0;
  }
  std::byte* p = cur_ + pad;
  cur_ = p + size;
  left_ -= pad + size;
  used_ += pad + size;
  return p;
}

// Finds which block holds p, and where in it. The search starts at the hint and alternates right
// and left: with four blocks and hint 1 it tries 1, 2, 0, 3. When no block holds p it returns
// false and leaves the three results untouched.
bool Arena::locate(const void* p, std::size_t hint, std::size_t& block, std::size_t& blockSize,
                   std::size_t& offset) const {
  const auto* b = static_cast<const std::byte*>(p);
  const std::size_t n = blocks_.size();
  // A hint beyond the last block falls back to block 0; with no blocks the loop below never runs.
  const std::size_t lastFound = hint < n ? hint : 0;
  for (std::size_t k = 0; k < 2 * n; ++k) {
    // the hint, then its neighbours outwards (up to n steps each way)
    const std::size_t step = (k + 1) / 2;
    std::size_t i = 0;
    if (k % 2 == 1) {
      if (lastFound + step >= n) continue;
      i = lastFound + step;
    } else {
      if (step > lastFound) continue;
      i = lastFound - step;
    }
    const std::byte* base = blocks_[i].get();
    // The range is half open: a pointer just past a block's last byte does not belong to that
    // block.
    if (b >= base && b < base + sizes_[i]) {
      block = i;
      blockSize = sizes_[i];
      offset = static_cast<std::size_t>(b - base);
      return true;
    }
  }
  return false;
}

// Copies the text so that the view stays valid for as long as the arena, whatever becomes of the
// source. No terminating zero is added, and an empty text takes no space.
std::string_view Arena::keep(std::string_view text) {
  if (text.empty()) return {};
  auto* p = static_cast<char*>(allocate(text.size(), 1));
  std::memcpy(p, text.data(), text.size());
  return {p, text.size()};
}

// The table is indexed by the enum's value, so its order must follow NodeKind exactly; a kind
// added in the middle needs its name at the same place. A value past the end gives "?".
std::string_view nodeKindName(NodeKind k) {
  static constexpr std::array<std::string_view, 65> kNames = {
      "Empty",      "Unit",     "Block",     "Subprogram",  "Package",   "ObjectType", "TypeBody",
      "Trigger",    "Referencing", "JavaUnit", "DeclList",  "StmtList",  "HandlerList", "ParamList",
      "List",       "VarDecl",  "TypeDecl",  "RecordDef",   "Field",     "TableDef",   "VarrayDef",
      "SubtypeDecl", "CursorDecl", "ExceptionDecl", "Pragma", "Param",   "TypeRef",    "Label",
      "Assign",     "If",       "Arm",       "Else",        "Case",      "Loop",       "Exit",
      "Goto",       "NullStmt", "Raise",     "Return",      "CallStmt",  "Open",       "Fetch",
      "Close",      "Sql",      "Handler",   "Ident",       "Host",      "Dot",        "Call",
      "NamedArg",   "Attr",     "NumberLit", "StringLit",   "BoolLit",   "NullLit",    "Unary",
      "Binary",     "IsNull",   "Like",      "Between",     "In",        "CaseExpr",   "Star",
      "Others",     "SqlGroup"};
  auto i = static_cast<std::size_t>(k);
  return i < kNames.size() ? kNames[i] : "?";
}

// Indexed by the value of Op, like the kind names. "+" and "-" each stand twice, so a sign in a
// dump does not by itself tell which Op it was. The first entry is empty, and dumpInto then writes
// no label.
std::string_view opName(Op op) {
  static constexpr std::array<std::string_view, 18> kOps = {
      "",  "**", "-", "+", "*", "/", "+", "-", "||", "=", "<>", "<", ">", "<=", ">=", "NOT", "AND", "OR"};
  auto i = static_cast<std::size_t>(op);
  return i < kOps.size() ? kOps[i] : "?";
}

namespace {

// The op field means something different for each kind of node, so it is read through the enum or
// table that fits the kind. Kinds without a label give an empty view.
std::string_view opLabel(const Node* n) {
  switch (n->kind) {
    case NodeKind::Unary:
    case NodeKind::Binary:
      return opName(static_cast<Op>(n->op));
    case NodeKind::Subprogram:
      return n->op == static_cast<std::uint16_t>(SubprogramKind::Function) ? "function" : "procedure";
    case NodeKind::Param:
      switch (static_cast<ParamMode>(n->op)) {
        case ParamMode::Out: return "out";
        case ParamMode::InOut: return "inout";
        default: return "in";
      }
    case NodeKind::Loop: {
      static constexpr std::array<std::string_view, 5> k = {"basic", "while", "range", "cursor", "query"};
      return n->op < k.size() ? k[n->op] : "?";
    }
    case NodeKind::Sql: {
      static constexpr std::array<std::string_view, 10> k = {
          "select-into", "insert", "update", "delete", "lock",
          "commit", "rollback", "savepoint", "set-transaction", "query"};
      return n->op < k.size() ? k[n->op] : "?";
    }
    case NodeKind::ObjectType: {
      static constexpr std::array<std::string_view, 3> k = {"object", "table", "varray"};
      return n->op < k.size() ? k[n->op] : "?";
    }
    case NodeKind::JavaUnit:
      return n->op == static_cast<std::uint16_t>(JavaKind::Class) ? "class" : "source";
    default:
      return {};
  }
}

void appendFlags(std::string& out, const Node* n) {
  struct F {
    std::uint32_t bit;
    const char* name;
  };
  static constexpr F kFlags[] = {
      {kFlagQuoted, "quoted"},   {kFlagNot, "not"},         {kFlagNotNull, "notnull"},
      {kFlagConstant, "const"},  {kFlagSpec, "spec"},       {kFlagBody, "body"},
      {kFlagMember, "member"},   {kFlagStatic, "static"},   {kFlagMap, "map"},
      {kFlagOrder, "order"},     {kFlagLanguage, "language"}, {kFlagReverse, "reverse"},
      {kFlagSearched, "searched"}, {kFlagMaybeColumn, "col?"}, {kFlagRef, "ref"},
      {kFlagCurrentOf, "current-of"}};
  // In these two kinds the flags field is dumped as one hexadecimal number, and a trigger's op as
  // a decimal one. The early return keeps their bits from being read as the flag names above.
  if (n->kind == NodeKind::Unit || n->kind == NodeKind::Trigger) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " #%x", n->flags);
    out += buf;
    if (n->kind == NodeKind::Trigger) {
      std::snprintf(buf, sizeof buf, " @%u", n->op);
      out += buf;
    }
    return;
  }
  // Names come out in table order, so equal flags always give the same dump text. A bit without an
  // entry here leaves no trace in the dump.
  for (const F& f : kFlags) {
    if (n->flags & f.bit) {
      out += " :";
      out += f.name;
    }
  }
}

// Writes the tree depth first: a Binary "+" over the identifiers A and B becomes (Binary + (Ident
// A) (Ident B)). A missing node shows as <null>, while an Empty node shows as "_" and so keeps the
// positions of its siblings visible.
void dumpInto(std::string& out, const Node* n) {
  if (!n) {
    out += "<null>";
    return;
  }
  if (n->kind == NodeKind::Empty) {
    out += '_';
    return;
  }
  out += '(';
  out += nodeKindName(n->kind);
  if (auto l = opLabel(n); !l.empty()) {
    out += ' ';
    out += l;
  }
  if (!n->text.empty()) {
    out += ' ';
    if (n->kind == NodeKind::Sql || n->kind == NodeKind::StmtList) {
      out += '"';
      out += n->text;
      out += '"';
    } else {
      out += n->text;
    }
  }
  appendFlags(out, n);
  for (const Node* k = n->first; k; k = k->next) {
    out += ' ';
    dumpInto(out, k);
  }
  out += ')';
}

}  // namespace

std::string dumpTree(const Node* n) {
  std::string out;
  dumpInto(out, n);
  return out;
}

// Strips the outer quotes and halves doubled ones, so 'it''s' gives it's. Anything but a string
// literal gives an empty string, which callers cannot tell from the value of an empty literal.
std::string stringValue(const Node* lit) {
  std::string out;
  if (!lit || lit->kind != NodeKind::StringLit || lit->text.size() < 2) return out;
  std::string_view t = lit->text.substr(1, lit->text.size() - 2);
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    out += t[i];
    // The first quote of the pair was copied; the second is skipped.
    if (t[i] == '\'' && i + 1 < t.size() && t[i + 1] == '\'') ++i;
  }
  return out;
}

// Builds the path from the left by recursion: a Dot with text SAL over the identifier EMP gives
// EMP.SAL. Quoted parts get their quotes back, since SQL would otherwise fold their case.
std::string namePath(const Node* n) {
  if (!n) return {};
  switch (n->kind) {
    case NodeKind::Ident:
      return n->has(kFlagQuoted) ? "\"" + std::string(n->text) + "\"" : std::string(n->text);
    case NodeKind::Host:
      return ":" + std::string(n->text);
    case NodeKind::Dot:
      return namePath(n->first) + "." +
             (n->has(kFlagQuoted) ? "\"" + std::string(n->text) + "\"" : std::string(n->text));
    default:
      return {};
  }
}

std::string sqlText(const Node* sql, const std::function<bool(const Node* ref)>& isBind) {
  return sqlTextRawBinds(sql, isBind, {});
}

// Marker :n in the text is a 1-based index into the refs under child 1. Binds are renumbered in
// the order they are written: for " :1 = :2", where ref 1 is the column SAL and ref 2 is a bind,
// the result is " SAL = :1". Values must therefore be supplied in output order, and a ref written
// twice takes two numbers.
std::string sqlTextRawBinds(const Node* sql, const std::function<bool(const Node* ref)>& isBind,
                            const std::function<bool(const Node* ref)>& isRaw,
                            const std::function<std::string_view(const Node* group)>& qualifierOf) {
  if (!sql || sql->kind != NodeKind::Sql) return {};
  std::vector<const Node*> refs;
  if (const Node* list = sql->child(1)) {
    for (const Node* r = list->first; r; r = r->next) refs.push_back(r);
  }
  std::string out;
  int bind = 0;
  // Writes a text whose markers name refs; a group that is no bind is
  // written as its own text, with the markers of the refs inside it.
  auto write = [&](auto& self, std::string_view t) -> void {
    for (std::size_t i = 0; i < t.size();) {
      // Markers are ':' + digits at a token start (the normalised text puts a
      // blank before each token and never writes ':' otherwise outside strings).
      if (t[i] == '\'') {
        // A string literal is copied whole, so that a colon and digits inside it are not taken for
        // a marker. A doubled quote does not end it, and one left open runs to the end of the
        // text.
        std::size_t j = i + 1;
        while (j < t.size()) {
          if (t[j] == '\'') {
            if (j + 1 < t.size() && t[j + 1] == '\'') {
              j += 2;
              continue;
            }
            break;
          }
          ++j;
        }
        j = j < t.size() ? j + 1 : j;
        out.append(t.substr(i, j - i));
        i = j;
        continue;
      }
      if (t[i] == ':' && i + 1 < t.size() && t[i + 1] >= '0' && t[i + 1] <= '9' && (i == 0 || t[i - 1] == ' ')) {
        std::size_t j = i + 1;
        std::size_t n = 0;
        while (j < t.size() && t[j] >= '0' && t[j] <= '9') n = n * 10 + static_cast<std::size_t>(t[j++] - '0');
        // A number that matches no ref is no marker: the text falls through and is copied as it
        // stands.
        if (n >= 1 && n <= refs.size()) {
          const Node* r = refs[n - 1];
          if (isBind(sqlValueOf(r))) {
            const bool raw = isRaw && isRaw(sqlValueOf(r));
            out += raw ? "HEXTORAW(:" : ":";
            out += std::to_string(++bind);
            if (raw) out += ')';
          } else if (r->kind == NodeKind::SqlGroup) {
            if (qualifierOf) out += qualifierOf(r);
            // The group's own text goes through the same writer, passed as self because a lambda
            // cannot name itself. Its markers index the same refs and its binds continue the same
            // count.
            self(self, r->text);
          } else {
            out += namePath(r);
          }
          i = j;
          continue;
        }
      }
      out += t[i++];
    }
  };
  write(write, sql->text);
  return out;
}

}  // namespace engine

// The byte form of a compiled unit. Header: magic "HVIM", format version
// (u16), flags (u16, zero), payload length (u32), CRC-32 of the payload
// (u32); all integers little-endian. The payload lists the unit's tables and
// bodies with a count in front of every table and a length in front of
// every text. Reading checks every count against the bytes left and every
// index against its table before the unit is handed out.
#include <algorithm>
#include <array>
#include <cstring>

#include "engine/image.h"
#include "engine/symbols.h"
#include "engine/types.h"

namespace engine::image {
namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {'H', 'V', 'I', 'M'};
// Four bytes of magic, two of version, two of flags, four of length and four of checksum. flatten
// writes exactly these and inflate reads them back, so all three places must change together.
constexpr std::size_t kHeaderSize = 16;

// Table-driven CRC-32 in its reflected form, with the register inverted at both ends. The table is
// built on the first call and then shared. Empty input gives 0, since the two inversions cancel.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xffffffffu;
  for (std::uint8_t b : bytes) c = table[(c ^ b) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

// Grows a byte vector. Nothing is validated on the way out, so sizes must fit their length fields:
// 32 bits for a text, 8 bits for a byte string.
class Writer {
 public:
  void u8(std::uint8_t v) { out.push_back(v); }
  void u16(std::uint16_t v) { le(v, 2); }
  void u32(std::uint32_t v) { le(v, 4); }
  void i32(std::int32_t v) { le(static_cast<std::uint32_t>(v), 4); }
  void u64(std::uint64_t v) { le(v, 8); }
  void text(std::string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
  }
  // The length takes one byte, so the span may hold at most 255 bytes.
  void bytes(std::span<const std::uint8_t> b) {
    u8(static_cast<std::uint8_t>(b.size()));
    out.insert(out.end(), b.begin(), b.end());
  }
  std::vector<std::uint8_t> out;

 private:
  // Emits the low byte first by shifting, which makes the output independent of the host's byte
  // order: 0x1234 in two bytes becomes 34 12.
  void le(std::uint64_t v, int n) {
    for (int k = 0; k < n; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  }
};

// Reads what Writer produced, over bytes it does not own. Failure is sticky: after one read past
// the end, later reads give 0 or empty results, so callers can read several fields and test ok()
// once. Values are not judged here, just whether the bytes are present.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> b) : b_(b) {}
  bool ok() const { return ok_; }
  bool atEnd() const { return at_ == b_.size(); }
  std::size_t left() const { return b_.size() - at_; }
  std::uint8_t u8() { return static_cast<std::uint8_t>(le(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(le(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(le(4)); }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  std::uint64_t u64() { return le(8); }
  std::string text() {
    const std::uint32_t n = u32();
    // Compared with the bytes left instead of adding n to the position, so a huge length cannot
    // wrap around and pass.
    if (!ok_ || n > left()) return fail(), std::string();
    std::string s(reinterpret_cast<const char*>(b_.data() + at_), n);
    at_ += n;
    return s;
  }
  std::span<const std::uint8_t> bytes() {
    const std::uint8_t n = u8();
    if (!ok_ || n > left()) return fail(), std::span<const std::uint8_t>();
    auto s = b_.subspan(at_, n);
    at_ += n;
    return s;
  }
  // A table count, refused when even `minSize` bytes per entry cannot fit.
  std::uint32_t count(std::size_t minSize) {
    const std::uint32_t n = u32();
    // Multiplied in 64 bits so that a large count cannot wrap to a small product. The check keeps
    // a forged or damaged count from sizing a vector far beyond the payload; on failure the count
    // is 0 and the caller's loop does not run.
    if (ok_ && static_cast<std::uint64_t>(n) * minSize > left()) fail();
    return ok_ ? n : 0;
  }
  void fail() { ok_ = false; }

 private:
  std::uint64_t le(int n) {
    if (!ok_ || left() < static_cast<std::size_t>(n)) {
      ok_ = false;
      return 0;
    }
    std::uint64_t v = 0;
    for (int k = 0; k < n; ++k) v |= static_cast<std::uint64_t>(b_[at_ + k]) << (8 * k);
    at_ += static_cast<std::size_t>(n);
    return v;
  }
  std::span<const std::uint8_t> b_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// Writes a kind byte and then the content that kind needs; NULL is the kind byte alone. readValue
// must accept the same kinds in the same layout.
void writeValue(Writer& w, const vm::Value& v) {
  // A Dec is written as the NUMBER it is: images hold decimals in one form.
  if (v.kind == vm::VKind::Dec) {
    core::Number n;
    vm::toNumber(v, n);
    w.u8(static_cast<std::uint8_t>(vm::VKind::Num));
    w.bytes(n.toBytes().bytes());
    return;
  }
  w.u8(static_cast<std::uint8_t>(v.kind));
  switch (v.kind) {
    case vm::VKind::Int:
    case vm::VKind::Bool: w.u64(static_cast<std::uint64_t>(v.i)); break;
    case vm::VKind::Num: w.bytes(v.num.toBytes().bytes()); break;
    case vm::VKind::Str: w.text(v.str()); break;
    case vm::VKind::Date: {
      const auto d = v.date.toBytes();
      w.bytes(d);
      break;
    }
    default: break;  // NULL; composites are never captured
  }
}

// Takes at least 13 bytes, with an empty name: 4 + 1 + 4 + 4. inflate uses that as the smallest
// entry when it checks the count of declarations.
void writeDecl(Writer& w, const DeclRow& d) {
  w.text(d.name);
  w.u8(d.kind);
  w.u32(d.type);
  w.u32(d.line);
}

// An entry without fields and with an empty name takes 50 bytes, the minimum inflate passes to
// count(). Adding or removing a field here changes that number as well as readType.
void writeType(Writer& w, const TypeRow& t) {
  w.u8(t.kind);
  w.text(t.name);
  // Bit 1 is the range, 2 is NOT NULL and 4 is the row type. The type entries inside a body put
  // the first two the other way round, so the masks cannot be shared.
  w.u8(static_cast<std::uint8_t>((t.hasRange ? 1 : 0) | (t.notNull ? 2 : 0) | (t.rowType ? 4 : 0)));
  w.i32(t.length);
  w.i32(t.precision);
  w.i32(t.scale);
  w.u64(static_cast<std::uint64_t>(t.low));
  w.u64(static_cast<std::uint64_t>(t.high));
  w.u32(t.element);
  w.u32(t.key);
  w.i32(t.limit);
  w.u32(static_cast<std::uint32_t>(t.fields.size()));
  for (const TypeRow::FieldRow& f : t.fields) {
    w.text(f.name);
    w.u32(f.type);
  }
}

// The field order is the format: readBody reads the same sequence, and a new field needs a version
// test there so that older images still load. The links supply what the Proto does not hold, and
// must have one callee link per callee and one key per exception, since both are indexed in step.
void writeBody(Writer& w, const vm::Proto& p, const BodyLinks& l) {
  w.text(p.name);
  w.text(p.unitName);
  w.u32(l.parent);
  w.u16(p.nparams);
  w.u16(p.nregs);
  w.u8(p.function ? 1 : 0);
  w.i32(p.package);
  w.i32(p.initOf);
  w.u32(static_cast<std::uint32_t>(p.modes.size()));
  for (std::uint8_t m : p.modes) w.u8(m);
  w.u32(static_cast<std::uint32_t>(p.code.size()));
  for (const vm::Instr& i : p.code) {
    // Each instruction takes 8 bytes: opcode, pad and three 16-bit operands.
    w.u8(static_cast<std::uint8_t>(i.op));
    w.u8(i.pad);
    w.u16(i.a);
    w.u16(i.b);
    w.u16(i.c);
  }
  w.u32(static_cast<std::uint32_t>(p.lines.size()));
  for (const auto& e : p.lines) {
    w.u32(e.pc);
    w.u32(e.line);
  }
  w.u32(static_cast<std::uint32_t>(p.constants.size()));
  for (const vm::Value& v : p.constants) writeValue(w, v);
  w.u32(static_cast<std::uint32_t>(p.types.size()));
  for (const vm::TypeSpec& t : p.types) {
    w.u8(t.kind);
    w.u8(static_cast<std::uint8_t>((t.notNull ? 1 : 0) | (t.hasRange ? 2 : 0)));
    w.i32(t.length);
    w.i32(t.precision);
    w.i32(t.scale);
    w.u64(static_cast<std::uint64_t>(t.low));
    w.u64(static_cast<std::uint64_t>(t.high));
  }
  w.u32(static_cast<std::uint32_t>(p.callees.size()));
  for (std::size_t k = 0; k < p.callees.size(); ++k) {
    const CalleeLink& c = l.callees[k];
    w.u32(c.target);
    w.text(p.callees[k].unitName);
    w.text(c.name);
    w.u16(c.nargs);
    w.u8(c.function ? 1 : 0);
    w.u32(c.nativeRow);
    w.text(c.nativePackage);
    w.u32(c.result);
    w.u32(static_cast<std::uint32_t>(c.params.size()));
    for (const ParamRow& a : c.params) {
      w.u8(a.mode);
      w.u32(a.type);
    }
  }
  w.u32(static_cast<std::uint32_t>(p.globals.size()));
  for (std::uint32_t g : p.globals) w.u32(g);
  w.u32(static_cast<std::uint32_t>(p.exceptions.size()));
  for (std::size_t k = 0; k < p.exceptions.size(); ++k) {
    w.i32(p.exceptions[k].number);
    w.text(p.exceptions[k].name);
    w.text(l.exceptionKeys[k]);
  }
  w.u32(static_cast<std::uint32_t>(p.packages.size()));
  for (std::uint32_t id : p.packages) w.u32(id);
  w.u32(static_cast<std::uint32_t>(p.handlers.size()));
  for (const vm::HandlerEntry& h : p.handlers) {
    w.u32(h.start);
    w.u32(h.end);
    w.u32(h.target);
    w.u32(h.depth);
  }
  w.u32(static_cast<std::uint32_t>(p.sql.size()));
  for (const vm::SqlStatement& s : p.sql) {
    w.text(s.text);
    w.u16(s.binds);
    w.u16(s.columns);
    w.u8(static_cast<std::uint8_t>((s.selectInto ? 1 : 0) | (s.packageCursor ? 2 : 0)));
  }
  w.u32(static_cast<std::uint32_t>(p.stops.size()));
  for (std::uint32_t pc : p.stops) w.u32(pc);
  w.u32(static_cast<std::uint32_t>(l.vars.size()));
  for (const VarRow& v : l.vars) {
    writeDecl(w, v.decl);
    w.u32(v.from);
    w.u32(v.to);
    w.u16(v.reg);
  }
}

// Answers false for an unknown kind, for content that does not decode and for missing bytes. The
// caller tells these apart through the reader's ok(), which stays true when the bytes were there
// but wrong.
bool readValue(Reader& r, vm::Value& v) {
  const std::uint8_t kind = r.u8();
  switch (static_cast<vm::VKind>(kind)) {
    case vm::VKind::Null: v = vm::Value::null(); return r.ok();
    case vm::VKind::Int: v = vm::Value::integer(static_cast<std::int64_t>(r.u64())); return r.ok();
    case vm::VKind::Bool: {
      const std::uint64_t b = r.u64();
      v = vm::Value::boolean(b != 0);
      // Just 0 and 1 are accepted, the two forms in which a BOOLEAN is expected.
      return r.ok() && b <= 1;
    }
    case vm::VKind::Num: {
      auto bytes = r.bytes();
      if (!r.ok()) return false;
      auto n = core::Number::fromBytes(bytes);
      if (!n) return false;
      // A fraction that fits a Dec becomes one; anything else stays as read
      // (a whole number in NUMBER bytes is written back the same way).
      if (!n->isInteger()) {
        v = vm::Value::number(*n);
        return true;
      }
      // Built by hand, not through Value::number, to keep the kind at Num for a whole number.
      v.setNull();
      v.kind = vm::VKind::Num;
      v.num = *n;
      return true;
    }
    case vm::VKind::Str: {
      std::string s = r.text();
      if (!r.ok() || s.empty()) return false;  // the empty text is NULL, never a text value
      v.setText(std::move(s));
      return true;
    }
    case vm::VKind::Date: {
      auto bytes = r.bytes();
      if (!r.ok()) return false;
      auto d = core::Date::fromBytes(bytes);
      if (!d) return false;
      v = vm::Value::ofDate(*d);
      return true;
    }
    default: return false;
  }
}

// Checks nothing but the presence of the bytes. The kind and the type index are tested later by
// declOk, once the unit's tables are complete.
bool readDecl(Reader& r, DeclRow& d) {
  d.name = r.text();
  d.kind = r.u8();
  d.type = r.u32();
  d.line = r.u32();
  return r.ok();
}

bool readType(Reader& r, TypeRow& t) {
  t.kind = r.u8();
  t.name = r.text();
  const std::uint8_t flags = r.u8();
  // Unknown bits are refused while the reader is still ok, which inflate reports as a bad constant
  // and not as a bad length.
  if (flags > 7) return false;
  t.hasRange = (flags & 1) != 0;
  t.notNull = (flags & 2) != 0;
  t.rowType = (flags & 4) != 0;
  t.length = r.i32();
  t.precision = r.i32();
  t.scale = r.i32();
  t.low = static_cast<std::int64_t>(r.u64());
  t.high = static_cast<std::int64_t>(r.u64());
  t.element = r.u32();
  t.key = r.u32();
  t.limit = r.i32();
  t.fields.resize(r.count(8));
  for (TypeRow::FieldRow& f : t.fields) {
    f.name = r.text();
    f.type = r.u32();
  }
  return r.ok();
}

// These three must name the highest enumerator of their enums. Anything above them is refused, so
// an enumerator added at the end needs the matching constant moved.
constexpr auto kLastOpc = vm::Opc::JmpUnlessGeK;
constexpr auto kLastMethod = vm::TableMethod::ExtendCopy;
constexpr auto kLastTypeKind = TypeKind::Cursor;

// Checks one body against its unit's tables. Answers the failing status.
class Check {
 public:
  Check(const CompiledUnit& u, std::string& detail) : u_(u), detail_(detail) {}

  ImageStatus body(std::size_t i) {
    const vm::Proto& p = *u_.bodies[i];
    const BodyLinks& l = u_.links[i];
    p_ = &p;
    l_ = &l;
    where_ = "body " + std::to_string(i);
    // Parameters occupy registers, so there cannot be more of them than registers, and each needs
    // its mode.
    if (p.nparams > p.nregs || p.modes.size() != p.nparams) return bad(ImageStatus::BadIndex, "parameters");
    for (std::uint8_t m : p.modes) {
      if (m < static_cast<std::uint8_t>(ParamMode::In) || m > static_cast<std::uint8_t>(ParamMode::InOut)) {
        return bad(ImageStatus::BadIndex, "parameter mode");
      }
    }
    if (l.parent != kNoIndex && l.parent >= u_.bodies.size()) return bad(ImageStatus::BadIndex, "parent");
    // Parents form chains, never cycles.
    std::size_t hops = 0;
    for (std::uint32_t q = l.parent; q != kNoIndex; q = u_.links[q].parent) {
      if (++hops > u_.bodies.size()) return bad(ImageStatus::BadIndex, "parent cycle");
    }
    if (!pkgOk(p.package) || !pkgOk(p.initOf)) return bad(ImageStatus::BadIndex, "package");
    for (std::uint32_t id : p.packages) {
      if (id >= u_.packages.size()) return bad(ImageStatus::BadIndex, "package table");
    }
    for (std::uint32_t g : p.globals) {
      if (g >= u_.globals.size()) return bad(ImageStatus::BadIndex, "package variable");
    }
    for (const CalleeLink& c : l.callees) {
      // A callee with a target is a body of this unit; without one, it is described by its link
      // alone.
      if (c.target != kNoIndex) {
        if (c.target >= u_.bodies.size()) return bad(ImageStatus::BadIndex, "callee");
        const vm::Proto& t = *u_.bodies[c.target];
        // The Call check sizes the argument window from the link's count, so that count has to
        // agree with the body that will run.
        if (t.nparams != c.nargs || t.function != c.function) return bad(ImageStatus::BadIndex, "callee signature");
        // A body of the unit is no native: no row, parameters or result.
        if (c.nativeRow != kNoIndex || !c.nativePackage.empty() || c.result != kNoIndex || !c.params.empty()) {
          return bad(ImageStatus::BadIndex, "native link of a body");
        }
        continue;
      }
      // An empty list is allowed with any argument count, because images before format 3 carry no
      // parameters for their callees.
      if (!c.params.empty() && c.params.size() != c.nargs) return bad(ImageStatus::BadIndex, "native parameters");
      if (!typeOk(c.result)) return bad(ImageStatus::BadIndex, "native result type");
      for (const ParamRow& a : c.params) {
        if (a.mode < static_cast<std::uint8_t>(ParamMode::In) || a.mode > static_cast<std::uint8_t>(ParamMode::InOut) ||
            !typeOk(a.type)) {
          return bad(ImageStatus::BadIndex, "native parameter");
        }
      }
    }
    for (std::size_t k = 0; k < p.stops.size(); ++k) {  // statement starts, ascending
      // Strictly ascending, so duplicates are refused. A stop equal to the code size is accepted.
      if (p.stops[k] > p.code.size() || (k > 0 && p.stops[k] <= p.stops[k - 1])) {
        return bad(ImageStatus::BadCode, "statement table");
      }
    }
    for (const VarRow& v : l.vars) {
      // The range may be empty, with from equal to to, and may reach up to the end of the code.
      // The register must belong to this body.
      if (!declOk(v.decl) || v.reg >= p.nregs || v.from > v.to || v.to > p.code.size()) {
        return bad(ImageStatus::BadIndex, "variable table");
      }
    }
    for (const vm::TypeSpec& t : p.types) {
      if (t.kind > static_cast<std::uint8_t>(kLastTypeKind)) return bad(ImageStatus::BadConstant, "type kind");
      // No type holds more than 32767 bytes; a larger length would make
      // blank-padding allocate without bound.
      if (t.length < -1 || t.length > 32767) return bad(ImageStatus::BadConstant, "type length");
    }
    for (std::size_t k = 0; k < p.exceptions.size(); ++k) {
      const int n = p.exceptions[k].number;
      // An exception is identified by a number or by a key, one of the two and not both: 1403 with
      // an empty key passes, 0 with a key passes, and 0 with an empty key or 1403 with a key is
      // refused. Negative numbers are refused outright.
      if (n < 0 || (n == 0) == l.exceptionKeys[k].empty()) return bad(ImageStatus::BadIndex, "exception");
    }
    if (p.code.empty()) return bad(ImageStatus::BadCode, "no code");
    for (std::size_t pc = 0; pc < p.code.size(); ++pc) {
      if (ImageStatus st = instr(p.code[pc]); st != ImageStatus::Ok) {
        return bad(st, "instruction " + std::to_string(pc));
      }
    }
    switch (p.code.back().op) {  // no path runs off the end
      case vm::Opc::Return: case vm::Opc::NoReturn: case vm::Opc::Jmp: case vm::Opc::Goto:
      case vm::Opc::Raise: case vm::Opc::Reraise: case vm::Opc::CaseNotFound: break;
      default: return bad(ImageStatus::BadCode, "code runs off its end");
    }
    std::uint32_t lastPc = 0;
    for (std::size_t k = 0; k < p.lines.size(); ++k) {
      const auto& e = p.lines[k];
      // Positions may repeat but not go back. Each must name an existing instruction, unlike the
      // ends of ranges, which may equal the code size.
      if (e.pc >= p.code.size() || (k > 0 && e.pc < lastPc)) return bad(ImageStatus::BadCode, "line table");
      lastPc = e.pc;
    }
    for (const vm::HandlerEntry& h : p.handlers) {
      // A region's depth counts the handlers around it, so it stays below
      // the number of regions.
      if (h.start > h.end || h.end > p.code.size() || h.target >= p.code.size() || h.depth >= p.handlers.size()) {
        return bad(ImageStatus::BadCode, "handler table");
      }
    }
    // Comes last because handlingFlows indexes its table by jump and handler targets without
    // testing them; the instruction and handler checks above have to pass first.
    if (!handlingFlows(p)) return bad(ImageStatus::BadCode, "handler test outside a handler");
    return ImageStatus::Ok;
  }

  // Checks the tables that bodies refer to before the bodies themselves, and stops at the first
  // failure with its status and detail. A unit may lack a main body, marked by kNoIndex.
  ImageStatus unit() {
    if (u_.main != kNoIndex && u_.main >= u_.bodies.size()) return bad(ImageStatus::BadIndex, "main body");
    for (const PackageRef& pr : u_.packages) {
      if ((pr.specInit != kNoIndex && pr.specInit >= u_.bodies.size()) ||
          (pr.bodyInit != kNoIndex && pr.bodyInit >= u_.bodies.size())) {
        return bad(ImageStatus::BadIndex, "package initialisation");
      }
    }
    for (const GlobalRef& g : u_.globals) {
      if (g.package >= u_.packages.size()) return bad(ImageStatus::BadIndex, "package variable");
    }
    // The declarations are either absent, as in formats before 3, or match the package variables
    // one for one.
    if (!u_.globalDecls.empty() && u_.globalDecls.size() != u_.globals.size()) {
      return bad(ImageStatus::BadIndex, "package variable declarations");
    }
    for (const DeclRow& d : u_.globalDecls) {
      if (!declOk(d)) return bad(ImageStatus::BadIndex, "package variable declaration");
    }
    for (std::size_t i = 0; i < u_.types.size(); ++i) {
      if (ImageStatus st = type(i); st != ImageStatus::Ok) return st;
    }
    for (std::size_t i = 0; i < u_.bodies.size(); ++i) {
      if (ImageStatus st = body(i); st != ImageStatus::Ok) return st;
    }
    return ImageStatus::Ok;
  }

 private:
  // The fewest exceptions being handled at each instruction, over every
  // path from the entry and from each handler; a handler test (Match) needs
  // one being handled.
  static bool handlingFlows(const vm::Proto& p) {
    using vm::Opc;
    constexpr std::uint32_t kUnreached = 0xffffffffu;
    std::vector<std::uint32_t> lo(p.code.size(), kUnreached);
    std::vector<std::uint32_t> work;
    const auto reach = [&](std::uint32_t pc, std::uint32_t d) {
      if (d < lo[pc]) {
        lo[pc] = d;
        work.push_back(pc);
      }
    };
    reach(0, 0);
    // Entering a handler means its own exception is being handled on top of those around it: depth
    // 0 starts at 1, depth 1 starts at 2.
    for (const vm::HandlerEntry& h : p.handlers) reach(h.target, h.depth + 1);
    while (!work.empty()) {
      const std::uint32_t pc = work.back();
      work.pop_back();
      const vm::Instr& I = p.code[pc];
      std::uint32_t d = lo[pc];
      bool falls = true;
      switch (I.op) {
        case Opc::Match:
          // Tested on each visit, so a Match first reached with a count of 1 is still refused if
          // another path later reaches it with 0.
          if (d == 0) return false;
          reach(I.c, d);
          break;
        case Opc::EndHandler: d = d ? d - 1 : 0; break;
        // Operand a caps the number still being handled after the jump: with a count of 2 and a of
        // 1, the target is reached with 1. A smaller count is left as it is.
        case Opc::Goto: falls = false; reach(I.b, std::min<std::uint32_t>(d, I.a)); break;
        case Opc::Jmp: falls = false; reach(I.b, d); break;
        case Opc::JmpIfNot: case Opc::JmpIf: case Opc::JmpIfFalse: case Opc::JmpIfNotNull:
        case Opc::JmpUnlessEqK: case Opc::JmpUnlessNeK: case Opc::JmpUnlessLtK: case Opc::JmpUnlessLeK:
        case Opc::JmpUnlessGtK: case Opc::JmpUnlessGeK:
        case Opc::ForPrep: case Opc::ForStep: reach(I.b, d); break;
        // These leave the straight path. A raised exception needs no edge from here, because
        // handler targets were entered into the walk at the start.
        case Opc::Return: case Opc::NoReturn: case Opc::Raise: case Opc::Reraise: case Opc::CaseNotFound:
          falls = false;
          break;
        default: break;
      }
      if (falls && pc + 1 < p.code.size()) reach(pc + 1, d);
    }
    return true;
  }
  // A row of the type table. Records, collections and cursor rows refer
  // only to rows before their own, so that walking a type's fields always
  // ends; object types and REF may refer to themselves (and show no fields).
  ImageStatus type(std::size_t i) {
    const TypeRow& t = u_.types[i];
    where_ = "type " + std::to_string(i);
    if (t.kind > static_cast<std::uint8_t>(kLastTypeKind)) return bad(ImageStatus::BadConstant, "type kind");
    if (t.length < -1 || t.length > 32767) return bad(ImageStatus::BadConstant, "type length");
    const bool mayLoop = t.kind == static_cast<std::uint8_t>(TypeKind::Object) ||
                         t.kind == static_cast<std::uint8_t>(TypeKind::Ref);
    // Row 3 of a record type may refer to rows 0 to 2, while an object or REF row may name any row
    // of the table, itself included. kNoIndex stands for no reference in both cases.
    const auto ok = [&](std::uint32_t x) { return x == kNoIndex || x < (mayLoop ? u_.types.size() : i); };
    bool fieldsOk = true;
    for (const TypeRow::FieldRow& f : t.fields) fieldsOk = fieldsOk && ok(f.type);
    if (!ok(t.element) || !ok(t.key) || !fieldsOk) return bad(ImageStatus::BadIndex, "type reference");
    return ImageStatus::Ok;
  }
  bool typeOk(std::uint32_t t) const { return t == kNoIndex || t < u_.types.size(); }
  bool declOk(const DeclRow& d) const { return d.kind <= static_cast<std::uint8_t>(SymbolKind::Label) && typeOk(d.type); }
  // -1 means no package; anything lower is refused.
  bool pkgOk(std::int32_t id) const { return id >= -1 && (id < 0 || static_cast<std::size_t>(id) < u_.packages.size()); }
  // Takes 32 bits so that an operand plus one does not wrap: 65535 + 1u stays 65536 and fails,
  // where 16 bits would turn it into register 0.
  bool reg(std::uint32_t r) const { return r < p_->nregs; }
  bool jump(std::uint32_t t) const { return t < p_->code.size(); }
  // Register c of the body `levels` lexical levels up.
  bool up(std::uint32_t levels, std::uint32_t c) const {
    std::uint32_t q = l_->parent;
    for (std::uint32_t h = 1; h < levels && q != kNoIndex; ++h) q = u_.links[q].parent;
    return levels >= 1 && q != kNoIndex && c < u_.bodies[q]->nregs;
  }
  // Returns the status it is given, so a check can record its detail and leave in one statement.
  ImageStatus bad(ImageStatus st, const std::string& what) {
    detail_ = where_ + ": " + what;
    return st;
  }

  // Decides for each opcode which operands are registers, constants, jump targets or table
  // indexes, and bounds them accordingly. Register windows are summed in 32 bits before the
  // comparison. An opcode without a case ends in BadCode, so a new one has to be added here before
  // images can carry it.
  ImageStatus instr(const vm::Instr& I) {
    using vm::Opc;
    const auto idx = [](bool ok) { return ok ? ImageStatus::Ok : ImageStatus::BadIndex; };
    // The pad byte has to be zero; together with the opcode limit this is tested before any
    // operand is looked at.
    if (I.op > kLastOpc || I.pad != 0) return ImageStatus::BadCode;
    const vm::Proto& p = *p_;
    switch (I.op) {
      case Opc::Nop: case Opc::NoReturn: case Opc::Reraise: case Opc::EndHandler: case Opc::CaseNotFound:
        return ImageStatus::Ok;
      case Opc::Move: case Opc::Neg: case Opc::Not: case Opc::IsNull:
        return idx(reg(I.a) && reg(I.b));
      case Opc::LoadK: return idx(reg(I.a) && I.b < p.constants.size());
      case Opc::LoadNull: case Opc::LoadBool: case Opc::SqlCode: case Opc::NewRecord: return idx(reg(I.a));
      case Opc::GetUp: case Opc::SetUp: case Opc::TakeUp: return idx(reg(I.a) && up(I.b, I.c));
      case Opc::GetG: case Opc::SetG: case Opc::TakeG: return idx(reg(I.a) && I.b < p.globals.size());
      case Opc::Coerce: return idx(reg(I.a) && I.b < p.types.size());
      case Opc::Add: case Opc::Sub: case Opc::Mul: case Opc::Div: case Opc::Pow: case Opc::Concat:
      case Opc::Eq: case Opc::Ne: case Opc::Lt: case Opc::Le: case Opc::Gt: case Opc::Ge:
      case Opc::EqP: case Opc::NeP: case Opc::LtP: case Opc::LeP: case Opc::GtP: case Opc::GeP:
      case Opc::Like: case Opc::And: case Opc::Or: case Opc::GetElem: case Opc::SetElem: case Opc::MulAdd:
        return idx(reg(I.a) && reg(I.b) && reg(I.c));
      case Opc::LikeE: return idx(reg(I.a) && reg(I.b) && reg(I.c) && reg(I.c + 1u));
      // Operand c is a type index plus one, with 0 for no type: 1 names the first entry of the
      // table. Call uses the same convention.
      case Opc::Append: return idx(reg(I.a) && reg(I.b) && (I.c == 0 || I.c - 1u < p.types.size()));
      case Opc::Jmp: case Opc::Goto: return idx(jump(I.b));
      case Opc::JmpIfNot: case Opc::JmpIf: case Opc::JmpIfFalse: case Opc::JmpIfNotNull:
        return idx(reg(I.a) && jump(I.b));
      case Opc::ForPrep: case Opc::ForStep: return idx(reg(I.a) && reg(I.a + 1u) && jump(I.b));
      case Opc::Call: {
        if (I.b >= p.callees.size()) return ImageStatus::BadIndex;
        const CalleeLink& c = l_->callees[I.b];
        // Arguments, then the result register the call writes.
        return idx(static_cast<std::uint32_t>(I.a) + c.nargs < p.nregs && (I.c == 0 || I.c - 1u < p.types.size()));
      }
      // Even a call without arguments needs one register at a, hence the 1 in place of a zero
      // count.
      case Opc::Builtin: return idx(static_cast<std::uint32_t>(I.a) + (I.c ? I.c : 1u) <= p.nregs);
      // With b at 0 there is no value to return, and a is not looked at.
      case Opc::Return: return idx(I.b == 0 || reg(I.a));
      case Opc::Raise: return idx(I.b < p.exceptions.size());
      case Opc::Match: return idx(I.b < p.exceptions.size() && jump(I.c));
      case Opc::EnsurePkg: return idx(I.b < p.packages.size());
      case Opc::SqlErrm: return idx(reg(I.a) && (I.c == 0 || reg(I.b)));
      // Kinds 4 and 5 need the register after a as well.
      case Opc::NewTable: return idx(reg(I.a) && I.b <= 5 && (I.b < 4 || reg(I.a + 1u)));
      case Opc::GetField: return idx(reg(I.a) && reg(I.b));
      case Opc::SetField: return idx(reg(I.a) && reg(I.c));
      case Opc::TabMethod:
        // Methods from DeleteRange on need a second register after a, which makes the order of
        // that enum part of this test.
        return idx(reg(I.a) && reg(I.b) && I.c <= static_cast<std::uint16_t>(kLastMethod) &&
                   (I.c < static_cast<std::uint16_t>(vm::TableMethod::DeleteRange) || reg(I.a + 1u)));
      case Opc::SqlExec: {
        if (I.b >= p.sql.size()) return ImageStatus::BadIndex;
        const vm::SqlStatement& s = p.sql[I.b];
        // Two separate windows: the binds start at a, and for SELECT INTO the columns start at c.
        // Without SELECT INTO, c is not checked.
        return idx(static_cast<std::uint32_t>(I.a) + s.binds <= p.nregs &&
                   (!s.selectInto || static_cast<std::uint32_t>(I.c) + s.columns <= p.nregs));
      }
      case Opc::CurOpen:
        return idx(reg(I.a) && I.b < p.sql.size() &&
                   static_cast<std::uint32_t>(I.c) + p.sql[I.b].binds <= p.nregs);
      // Less than, not equal: besides the b registers from c on, register c + b must exist too.
      // With c at 4 and b at 2 that is register 6.
      case Opc::CurFetch: return idx(reg(I.a) && static_cast<std::uint32_t>(I.c) + I.b < p.nregs);
      case Opc::CurClose: return idx(reg(I.a));
      // When bit 4 of c is set, b is not a register and is left unchecked.
      case Opc::CurAttr: return idx(reg(I.a) && I.c <= 7 && ((I.c & 4) != 0 || reg(I.b)));
      case Opc::SqlTxn:
        // The constant has to be a text or NULL, which is the form an empty text takes in an
        // image.
        return idx(I.c <= static_cast<std::uint16_t>(vm::TxnKind::RollbackTo) && I.b < p.constants.size() &&
                   (p.constants[I.b].kind == vm::VKind::Str || p.constants[I.b].isNull()));
      case Opc::HostGet: case Opc::HostSet:
        return idx(reg(I.a) && I.b < p.constants.size() && p.constants[I.b].kind == vm::VKind::Str);
      case Opc::Trap: return ImageStatus::BadCode;  // a debugger's patch never belongs in an image
      case Opc::GetAttr: return idx(reg(I.a) && reg(I.b));
      case Opc::ObjCheck: case Opc::UserName: return idx(reg(I.a));
      case Opc::ObjEq: return idx(reg(I.a) && reg(I.b) && reg(I.c));
      case Opc::AddK: case Opc::SubK:
      case Opc::EqK: case Opc::NeK: case Opc::LtK: case Opc::LeK: case Opc::GtK: case Opc::GeK:
        return idx(reg(I.a) && reg(I.b) && I.c < p.constants.size());
      case Opc::JmpUnlessEqK: case Opc::JmpUnlessNeK: case Opc::JmpUnlessLtK: case Opc::JmpUnlessLeK:
      case Opc::JmpUnlessGtK: case Opc::JmpUnlessGeK:
        return idx(reg(I.a) && jump(I.b) && I.c < p.constants.size());
    }
    return ImageStatus::BadCode;
  }

  const CompiledUnit& u_;
  std::string& detail_;
  const vm::Proto* p_ = nullptr;
  const BodyLinks* l_ = nullptr;
  std::string where_;
};

// Mirrors writeBody field by field and skips what older formats lack. False with the reader still
// ok means a value was refused; false with the reader failed means the bytes ran out. Indexes are
// not tested here, since they may point to bodies that have not been read yet; Check does that
// afterwards.
bool readBody(Reader& r, vm::Proto& p, BodyLinks& l, std::uint16_t version) {
  p.name = r.text();
  p.unitName = r.text();
  l.parent = r.u32();
  p.nparams = r.u16();
  p.nregs = r.u16();
  const std::uint8_t fn = r.u8();
  p.function = fn != 0;
  p.package = r.i32();
  p.initOf = r.i32();
  // Ends early when the fixed part is incomplete, and accepts 0 and 1 alone for the function flag.
  if (!r.ok() || fn > 1) return false;
  p.modes.resize(r.count(1));
  for (std::uint8_t& m : p.modes) m = r.u8();
  p.code.resize(r.count(8));
  for (vm::Instr& i : p.code) {
    i.op = static_cast<vm::Opc>(r.u8());
    i.pad = r.u8();
    i.a = r.u16();
    i.b = r.u16();
    i.c = r.u16();
  }
  p.lines.resize(r.count(8));
  for (auto& e : p.lines) {
    e.pc = r.u32();
    e.line = r.u32();
  }
  p.constants.resize(r.count(1));
  for (vm::Value& v : p.constants) {
    if (!readValue(r, v)) return false;
  }
  // 30 is the exact size of an entry: 1 + 1 + 12 + 16.
  p.types.resize(r.count(30));
  for (vm::TypeSpec& t : p.types) {
    t.kind = r.u8();
    const std::uint8_t flags = r.u8();
    if (flags > 3) return false;
    t.notNull = (flags & 1) != 0;
    t.hasRange = (flags & 2) != 0;
    t.length = r.i32();
    t.precision = r.i32();
    t.scale = r.i32();
    t.low = static_cast<std::int64_t>(r.u64());
    t.high = static_cast<std::int64_t>(r.u64());
  }
  // 15 bytes is the smallest entry in formats before 3. Later entries are larger, so one minimum
  // serves all formats.
  const std::uint32_t ncallees = r.count(15);
  p.callees.resize(ncallees);
  l.callees.resize(ncallees);
  for (std::size_t k = 0; k < ncallees; ++k) {
    CalleeLink& c = l.callees[k];
    c.target = r.u32();
    p.callees[k].unitName = r.text();
    c.name = r.text();
    c.nargs = r.u16();
    const std::uint8_t f = r.u8();
    if (f > 1) return false;
    c.function = f != 0;
    // Older images leave these fields at the values CalleeLink starts with.
    if (version >= 3) {
      c.nativeRow = r.u32();
      c.nativePackage = r.text();
      c.result = r.u32();
      c.params.resize(r.count(5));
      for (ParamRow& a : c.params) {
        a.mode = r.u8();
        a.type = r.u32();
      }
    }
  }
  p.globals.resize(r.count(4));
  for (std::uint32_t& g : p.globals) g = r.u32();
  const std::uint32_t nexc = r.count(12);
  p.exceptions.resize(nexc);
  l.exceptionKeys.resize(nexc);
  for (std::size_t k = 0; k < nexc; ++k) {
    p.exceptions[k].number = r.i32();
    p.exceptions[k].name = r.text();
    l.exceptionKeys[k] = r.text();
  }
  p.packages.resize(r.count(4));
  for (std::uint32_t& id : p.packages) id = r.u32();
  p.handlers.resize(r.count(16));
  for (vm::HandlerEntry& h : p.handlers) {
    h.start = r.u32();
    h.end = r.u32();
    h.target = r.u32();
    h.depth = r.u32();
  }
  // Format 1 predates embedded SQL: its bodies carry no statements.
  p.sql.resize(version >= 2 ? r.count(9) : 0);
  for (vm::SqlStatement& s : p.sql) {
    s.text = r.text();
    s.binds = r.u16();
    s.columns = r.u16();
    const std::uint8_t flags = r.u8();
    if (flags > 3) return false;
    s.selectInto = (flags & 1) != 0;
    s.packageCursor = (flags & 2) != 0;
  }
  // Formats before 3 carry no statement or variable tables.
  p.stops.resize(version >= 3 ? r.count(4) : 0);
  for (std::uint32_t& pc : p.stops) pc = r.u32();
  // 23 is a 13-byte declaration with an empty name, two 32-bit positions and a 16-bit register.
  l.vars.resize(version >= 3 ? r.count(23) : 0);
  for (VarRow& v : l.vars) {
    if (!readDecl(r, v.decl)) return false;
    v.from = r.u32();
    v.to = r.u32();
    v.reg = r.u16();
  }
  return r.ok();
}

}  // namespace

const char* statusText(ImageStatus s) {
  switch (s) {
    case ImageStatus::Ok: return "ok";
    case ImageStatus::Truncated: return "image truncated";
    case ImageStatus::BadMagic: return "not a compiled image";
    case ImageStatus::BadVersion: return "unsupported image format version";
    case ImageStatus::BadChecksum: return "image checksum mismatch";
    case ImageStatus::BadLength: return "length or count does not fit the image";
    case ImageStatus::TrailingBytes: return "bytes after the end of the image";
    case ImageStatus::BadIndex: return "index out of its table";
    case ImageStatus::BadConstant: return "invalid constant";
    case ImageStatus::BadCode: return "invalid code";
    case ImageStatus::NotCapturable: return "code cannot be written as an image";
  }
  // Reached for a number outside the enum. The switch has no default, so a compiler can warn when
  // a new status lacks its text.
  return "?";
}

// Builds the payload first, because the header needs its length and checksum. Each body is written
// with the link at the same position, so both vectors must have the same length. The unit is not
// checked here; that happens when the image is read.
std::vector<std::uint8_t> flatten(const CompiledUnit& unit) {
  Writer w;
  w.text(unit.name);
  w.u32(unit.main);
  w.u32(static_cast<std::uint32_t>(unit.packages.size()));
  for (const PackageRef& p : unit.packages) {
    w.text(p.name);
    w.u32(p.specInit);
    w.u32(p.bodyInit);
  }
  w.u32(static_cast<std::uint32_t>(unit.globals.size()));
  for (const GlobalRef& g : unit.globals) {
    w.u32(g.package);
    w.u32(g.index);
    w.u32(g.specPlace);
  }
  w.u32(static_cast<std::uint32_t>(unit.types.size()));
  for (const TypeRow& t : unit.types) writeType(w, t);
  w.u32(static_cast<std::uint32_t>(unit.globalDecls.size()));
  for (const DeclRow& d : unit.globalDecls) writeDecl(w, d);
  w.u32(static_cast<std::uint32_t>(unit.bodies.size()));
  for (std::size_t i = 0; i < unit.bodies.size(); ++i) writeBody(w, *unit.bodies[i], unit.links[i]);

  Writer h;
  h.out.assign(kMagic.begin(), kMagic.end());
  h.u16(kFormatVersion);
  h.u16(0);
  h.u32(static_cast<std::uint32_t>(w.out.size()));
  h.u32(crc32(w.out));
  h.out.insert(h.out.end(), w.out.begin(), w.out.end());
  // A member of a local is not moved implicitly on return, so without std::move the whole image
  // would be copied.
  return std::move(h.out);
}

// Works from the outside in: header, length, checksum, then the tables, then Check. The unit is
// built in a local and moved out at the very end, so on every failure out is left empty. The
// detail text is filled for some failures and stays empty for the rest.
ImageStatus inflate(std::span<const std::uint8_t> bytes, CompiledUnit& out, std::string& detail) {
  out = CompiledUnit{};
  detail.clear();
  // Must come before the magic is compared and the header split off, since both read the first 16
  // bytes.
  if (bytes.size() < kHeaderSize) return ImageStatus::Truncated;
  if (std::memcmp(bytes.data(), kMagic.data(), kMagic.size()) != 0) return ImageStatus::BadMagic;
  Reader h(bytes.first(kHeaderSize));
  // Skips the magic, which was compared above.
  h.u32();
  const std::uint16_t version = h.u16();
  const std::uint16_t flags = h.u16();
  const std::uint32_t length = h.u32();
  const std::uint32_t sum = h.u32();
  // Older formats are accepted and read with their missing parts left out; newer ones are refused,
  // as are flags other than zero.
  if (version < 1 || version > kFormatVersion || flags != 0) return ImageStatus::BadVersion;
  const auto payload = bytes.subspan(kHeaderSize);
  // A payload shorter than announced and one longer than announced get different answers. Past
  // these two lines the lengths agree, so the checksum covers exactly the payload.
  if (payload.size() < length) return ImageStatus::Truncated;
  if (payload.size() > length) return ImageStatus::TrailingBytes;
  if (crc32(payload) != sum) return ImageStatus::BadChecksum;

  CompiledUnit u;
  Reader r(payload);
  u.name = r.text();
  u.main = r.u32();
  u.packages.resize(r.count(12));
  for (PackageRef& p : u.packages) {
    p.name = r.text();
    p.specInit = r.u32();
    p.bodyInit = r.u32();
  }
  // Format 4 added a third number to each entry, which changes the smallest size as well as the
  // loop below.
  u.globals.resize(r.count(version >= 4 ? 12 : 8));
  for (GlobalRef& g : u.globals) {
    g.package = r.u32();
    g.index = r.u32();
    g.specPlace = version >= 4 ? r.u32() : kUnknownPlace;
  }
  if (version >= 3) {
    u.types.resize(r.count(50));
    for (TypeRow& t : u.types) {
      if (!readType(r, t)) return r.ok() ? (detail = "type table", ImageStatus::BadConstant) : ImageStatus::BadLength;
    }
    u.globalDecls.resize(r.count(13));
    for (DeclRow& d : u.globalDecls) {
      if (!readDecl(r, d)) return ImageStatus::BadLength;
    }
  }
  // A lower bound, not the exact size: a body of format 1 with every table empty takes 65 bytes.
  const std::uint32_t nbodies = r.count(60);
  if (!r.ok()) return ImageStatus::BadLength;
  for (std::uint32_t i = 0; i < nbodies; ++i) {
    // The body and its link are added together, which keeps the two vectors in step for Check and
    // flatten.
    u.bodies.push_back(std::make_unique<vm::Proto>());
    u.links.emplace_back();
    if (!readBody(r, *u.bodies.back(), u.links.back(), version)) {
      detail = "body " + std::to_string(i);
      return r.ok() ? ImageStatus::BadConstant : ImageStatus::BadLength;
    }
  }
  // The payload length was right, but the tables ended before it did, so the contents do not agree
  // with the counts.
  if (!r.atEnd()) return ImageStatus::TrailingBytes;
  if (ImageStatus st = Check(u, detail).unit(); st != ImageStatus::Ok) return st;
  out = std::move(u);
  return ImageStatus::Ok;
}

}  // namespace engine::image

// Class files of the Java virtual machine, read from their documented byte layout: the constant pool.
#include "java_classfile.h"

#include <optional>

#include "nls/nls.h"

namespace db::detail {

namespace {

// Parses a Java class file held in memory front to back, checking as it goes. readJavaClass hands
// the bytes to a Reader, which takes the constant pool first because later names, descriptors and
// attributes are given as indexes into it. Reader's methods share one position and one failure
// flag: the first failure is kept, and number reads after it give 0 without moving. Text constants
// are decoded only when a name or descriptor asks for them, and are checked against the format's
// grammar before the whole result is accepted.
enum Tag : std::uint8_t {
  kUtf8 = 1, kInteger = 3, kFloat = 4, kLong = 5, kDouble = 6, kClass = 7, kString = 8,
  kFieldref = 9, kMethodref = 10, kInterfaceMethodref = 11, kNameAndType = 12,
  kMethodHandle = 15, kMethodType = 16, kDynamic = 17, kInvokeDynamic = 18, kModule = 19,
  kPackage = 20,
};

// Only the flags that the class-level checks in Reader::read look at; the access value itself is
// stored whole, so other bits pass through unchecked.
constexpr std::uint16_t kAccInterface = 0x0200, kAccAbstract = 0x0400, kAccFinal = 0x0010,
                        kAccModule = 0x8000;
// The class-file versions this reader knows: JDK 1.1 (45) to JDK 25 (69).
constexpr std::uint16_t kOldestMajor = 45, kNewestMajor = 69;

// For most kinds a and b are indexes into the pool, but a method handle keeps its kind (1 to 9) in
// a. Text is not copied here: offset and length mean something only against the bytes the Reader
// was given.
struct PoolEntry {
  std::uint8_t tag = 0;  // 0: unusable (index 0, the slot after a Long or Double)
  std::uint16_t a = 0, b = 0;
  std::size_t offset = 0, length = 0;  // the bytes of a Utf8 entry
};

// The class file's "modified UTF-8" (NUL as C0 80, characters beyond the
// basic plane as two encoded surrogates) as standard UTF-8.
std::optional<std::string> decodeModifiedUtf8(std::span<const std::uint8_t> in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  // Asking about a position past the end is allowed and answers false, so a character cut off by
  // the end of the input fails instead of being read.
  auto cont = [&](std::size_t k) { return k < in.size() && (in[k] & 0xC0) == 0x80; };
  // A three-byte unit at k, or nothing.
  auto three = [&](std::size_t k) -> std::optional<std::uint32_t> {
    if (k >= in.size() || (in[k] & 0xF0) != 0xE0 || !cont(k + 1) || !cont(k + 2)) return {};
    // Example: E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
    return ((in[k] & 0x0Fu) << 12) | ((in[k + 1] & 0x3Fu) << 6) | (in[k + 2] & 0x3Fu);
  };
  while (i < in.size()) {
    const std::uint8_t b = in[i];
    // Neither a raw zero byte nor a four-byte form exists in this encoding; NUL arrives as C0 80
    // and is taken by the two-byte branch.
    if (b == 0 || b >= 0xF0) return {};
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
    } else if ((b & 0xE0) == 0xC0) {
      if (!cont(i + 1)) return {};
      nls::appendChar(out, ((b & 0x1Fu) << 6) | (in[i + 1] & 0x3Fu));
      i += 2;
    } else if ((b & 0xF0) == 0xE0) {
      const auto unit = three(i);
      if (!unit) return {};
      const std::uint32_t cp = *unit;
      i += 3;
      if (cp >= 0xDC00 && cp <= 0xDFFF) return {};  // a low surrogate alone
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        const auto low = three(i);
        if (!low || *low < 0xDC00 || *low > 0xDFFF) return {};
        // Example: ED A0 BD ED B8 80 holds the units D83D and DE00, so 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600.
        nls::appendChar(out, 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00));
        i += 3;
      } else {
        nls::appendChar(out, cp);
      }
    } else {
      return {};  // a continuation byte where a character starts
    }
  }
  return out;
}

// With `method` set, the two special names pass and every other name holding '<' or '>' is
// refused; fields and class name parts may hold those two characters.
bool validUnqualifiedName(std::string_view n, bool method) {
  if (n.empty()) return false;
  if (method && (n == "<init>" || n == "<clinit>")) return true;
  for (char ch : n)
    if (ch == '.' || ch == ';' || ch == '[' || ch == '/' || ch == '\0' ||
        (method && (ch == '<' || ch == '>')))
      return false;
  return true;
}

// A field type at `at` (moved past it).
bool fieldType(std::string_view d, std::size_t& at) {
  std::size_t dims = 0;
  while (at < d.size() && d[at] == '[') {
    ++at;
    // The class-file format allows an array at most 255 dimensions.
    if (++dims > 255) return false;
  }
  if (at >= d.size()) return false;
  switch (d[at]) {
    case 'B': case 'C': case 'D': case 'F': case 'I': case 'J': case 'S': case 'Z':
      ++at;
      return true;
    case 'L': {
      const std::size_t end = d.find(';', at);
      if (end == std::string_view::npos) return false;
      const std::string_view cls = d.substr(at + 1, end - at - 1);
      at = end + 1;
      return validJavaClassName(cls);
    }
    default: return false;
  }
}

// One type must use up the whole text: "[I" is valid, but "II" stops after its first character and
// is refused.
bool validFieldDescriptor(std::string_view d) {
  std::size_t at = 0;
  return fieldType(d, at) && at == d.size();
}

// Example: in "(I[Ljava/lang/String;)V" the loop takes I, then the array type, and stops at ')'.
// The V after it must be the last character. V is accepted only there, since fieldType does not
// know it.
bool validMethodDescriptor(std::string_view d) {
  if (d.empty() || d[0] != '(') return false;
  std::size_t at = 1;
  while (at < d.size() && d[at] != ')')
    if (!fieldType(d, at)) return false;
  if (at >= d.size()) return false;
  ++at;
  if (at < d.size() && d[at] == 'V') return at + 1 == d.size();
  return fieldType(d, at) && at == d.size();
}

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> b) : b_(b) {}

  // The order of the reads is the order of the file, so no step can be moved. Every index is
  // resolved only after readPool has checked the pool. `out` may be half filled on failure;
  // readJavaClass clears it.
  bool read(JavaClassFile& out) {
    if (u4() != 0xCAFEBABE) return fail(0, "not a class file (no 0xCAFEBABE)");
    out.minor = u2();
    out.major = u2();
    if (!ok_) return false;
    if (out.major < kOldestMajor || out.major > kNewestMajor)
      return fail(6, "class-file version " + std::to_string(out.major) + " is not known");
    if (!readPool()) return false;
    out.access = u2();
    const std::uint16_t thisIndex = u2(), superIndex = u2();
    if (!ok_) return false;
    // Example: access 0x0600 (interface and abstract) passes, while 0x0200 alone or 0x0610 is
    // refused. Six bytes have been read since the flags began, hence at_ - 6.
    if ((out.access & kAccInterface) &&
        (!(out.access & kAccAbstract) || (out.access & kAccFinal)))
      return fail(at_ - 6, "an interface must be abstract and not final");
    if ((out.access & kAccAbstract) && (out.access & kAccFinal))
      return fail(at_ - 6, "a class cannot be both abstract and final");
    if (!className(thisIndex, out.name)) return false;
    if (superIndex == 0) {
      if (out.name != "java/lang/Object" && !(out.access & kAccModule))
        return fail(at_ - 2, "only java/lang/Object has no super class");
    } else if (!className(superIndex, out.superName)) {
      return false;
    }
    const std::uint16_t interfaces = u2();
    for (std::uint16_t k = 0; ok_ && k < interfaces; ++k) {
      std::string name;
      if (!className(u2(), name)) return false;
      out.interfaces.push_back(std::move(name));
    }
    if (!members(out.fields, false) || !members(out.methods, true)) return false;
    if (!attributes(nullptr)) return false;
    if (!ok_) return false;
    // The members and attributes must account for every byte, so a file with anything appended is
    // refused.
    if (at_ != b_.size()) return fail(at_, "bytes follow the end of the class");
    return true;
  }

  std::string error;

 private:
  // Later failures are often only results of the first, so only the first text is kept. Returning
  // false lets callers fail and return in one statement.
  bool fail(std::size_t offset, std::string what) {
    if (ok_) error = what + " (at byte " + std::to_string(offset) + ")";
    ok_ = false;
    return false;
  }
  bool need(std::size_t n) {
    // Comparing with what is left, instead of adding n to at_, cannot overflow; at_ never passes
    // the end, so the subtraction cannot wrap either.
    if (ok_ && b_.size() - at_ < n) fail(at_, "the class file ends too early");
    return ok_;
  }
  std::uint32_t u1() {
    if (!need(1)) return 0;
    return b_[at_++];
  }
  std::uint16_t u2() {
    if (!need(2)) return 0;
    const auto v = static_cast<std::uint16_t>((b_[at_] << 8) | b_[at_ + 1]);
    at_ += 2;
    return v;
  }
  std::uint32_t u4() {
    const std::uint32_t hi = u2();
    return (hi << 16) | u2();
  }
  void skip(std::size_t n) {
    if (need(n)) at_ += n;
  }

  bool readPool() {
    const std::uint16_t count = u2();
    if (!ok_) return false;
    if (count == 0) return fail(at_ - 2, "the constant pool count is 0");
    // Sized once before the loop, so the reference to an entry stays valid. Slot 0 keeps tag 0 and
    // thus never passes is().
    pool_.assign(count, PoolEntry{});
    for (std::uint16_t i = 1; i < count; ++i) {
      PoolEntry& e = pool_[i];
      const std::size_t start = at_;
      e.tag = static_cast<std::uint8_t>(u1());
      switch (e.tag) {
        case kUtf8:
          e.length = u2();
          e.offset = at_;
          skip(e.length);
          break;
        case kInteger: case kFloat: skip(4); break;
        case kLong: case kDouble:
          skip(8);
          if (i + 1 >= count) return fail(start, "a long or double takes the pool's last slot");
          // Example: a Long at index 4 leaves slot 5 with tag 0, and the next entry read is 6.
          // Without this step every later index would be off by one.
          ++i;  // the next slot is unusable
          break;
        case kClass: case kString: case kMethodType: case kModule: case kPackage:
          e.a = u2();
          break;
        case kFieldref: case kMethodref: case kInterfaceMethodref: case kNameAndType:
        case kDynamic: case kInvokeDynamic:
          e.a = u2();
          e.b = u2();
          break;
        case kMethodHandle:
          e.a = static_cast<std::uint16_t>(u1());
          e.b = u2();
          if (ok_ && (e.a < 1 || e.a > 9)) return fail(start, "a method handle of unknown kind");
          break;
        default:
          return ok_ ? fail(start, "constant pool entry " + std::to_string(i) + " has unknown tag " +
                                      std::to_string(e.tag))
                     : false;
      }
      if (!ok_) return false;
    }
    // Every reference within the pool names an entry of the right kind.
    for (std::size_t i = 1; i < pool_.size(); ++i) {
      const PoolEntry& e = pool_[i];
      bool good = true;
      switch (e.tag) {
        case kClass: case kString: case kMethodType: case kModule: case kPackage:
          good = is(e.a, kUtf8);
          break;
        case kFieldref: case kMethodref: case kInterfaceMethodref:
          good = is(e.a, kClass) && is(e.b, kNameAndType);
          break;
        case kNameAndType: good = is(e.a, kUtf8) && is(e.b, kUtf8); break;
        case kMethodHandle:
          good = is(e.b, kFieldref) || is(e.b, kMethodref) || is(e.b, kInterfaceMethodref);
          break;
        // Only b is a pool index here; a points into the class's bootstrap method table, so it is
        // not checked against the pool.
        case kDynamic: case kInvokeDynamic: good = is(e.b, kNameAndType); break;
        default: break;
      }
      if (!good)
        return fail(0, "constant pool entry " + std::to_string(i) + " refers to an entry of the wrong kind");
    }
    return true;
  }

  // Accepts any index, 0 and out of range included, so it is the check to make before using
  // pool_[index].
  bool is(std::uint16_t index, std::uint8_t tag) const {
    return index > 0 && index < pool_.size() && pool_[index].tag == tag;
  }

  // The text of Utf8 entry `index`.
  bool utf8(std::uint16_t index, std::string& out) {
    if (!ok_) return false;
    if (!is(index, kUtf8)) return fail(at_ - 2, "index " + std::to_string(index) + " is not a text constant");
    const PoolEntry& e = pool_[index];
    auto text = decodeModifiedUtf8(b_.subspan(e.offset, e.length));
    if (!text) return fail(e.offset, "constant " + std::to_string(index) + " is not valid modified UTF-8");
    out = std::move(*text);
    return true;
  }

  // The internal name of Class entry `index`, not an array.
  bool className(std::uint16_t index, std::string& out) {
    if (!ok_) return false;
    if (!is(index, kClass)) return fail(at_ - 2, "index " + std::to_string(index) + " is not a class constant");
    // readPool has already made sure that a Class entry points at a Utf8 entry; what can still
    // fail is its text.
    if (!utf8(pool_[index].a, out)) return false;
    if (!validJavaClassName(out)) return fail(at_ - 2, "\"" + out + "\" is not a class name");
    return true;
  }

  bool members(std::vector<JavaMember>& out, bool methods) {
    const std::uint16_t count = u2();
    for (std::uint16_t k = 0; ok_ && k < count; ++k) {
      JavaMember m;
      m.access = u2();
      const std::uint16_t name = u2(), descriptor = u2();
      if (!utf8(name, m.name) || !utf8(descriptor, m.descriptor)) return false;
      if (!validUnqualifiedName(m.name, methods))
        return fail(at_ - 4, "\"" + m.name + "\" is not a " + (methods ? "method" : "field") + " name");
      if (methods ? !validMethodDescriptor(m.descriptor) : !validFieldDescriptor(m.descriptor))
        return fail(at_ - 2, "\"" + m.descriptor + "\" is not a " + (methods ? "method" : "field") +
                                 " descriptor");
      // Called for fields too, with no member to fill, because their attributes must be stepped
      // over to reach the next member.
      if (!attributes(methods ? &m : nullptr)) return false;
      out.push_back(std::move(m));
    }
    return ok_;
  }

  // An attribute table; a method's Exceptions attribute is read into `method`.
  bool attributes(JavaMember* method) {
    const std::uint16_t count = u2();
    bool exceptionsSeen = false;
    for (std::uint16_t k = 0; ok_ && k < count; ++k) {
      std::string name;
      if (!utf8(u2(), name)) return false;
      const std::uint32_t length = u4();
      // Checked before `end` is computed, so `end` always lies within the bytes and an invented
      // length cannot move the position past them.
      if (!need(length)) return false;
      const std::size_t end = at_ + length;
      if (method && name == "Exceptions") {
        if (exceptionsSeen) return fail(at_, "a method has two Exceptions attributes");
        exceptionsSeen = true;
        const std::uint16_t n = u2();
        // The length must match the count exactly: two exceptions take 2 + 2 * 2 = 6 bytes. This
        // keeps the loop below inside the attribute.
        if (length != 2u + 2u * n) return fail(at_ - 2, "the Exceptions attribute's length is wrong");
        for (std::uint16_t e = 0; e < n; ++e) {
          std::string cls;
          if (!className(u2(), cls)) return false;
          method->exceptions.push_back(std::move(cls));
        }
      }
      // Skips the content of attributes not read here, whatever their names.
      at_ = end;
    }
    return ok_;
  }

  std::span<const std::uint8_t> b_;
  std::size_t at_ = 0;
  bool ok_ = true;
  std::vector<PoolEntry> pool_;
};

}  // namespace

bool validJavaClassName(std::string_view name) {
  if (name.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = name.find('/', start);
    // When no slash is left, npos as the length takes the rest. "a/b/" therefore ends with an
    // empty part and is refused, as are "/a" and "a//b".
    const std::string_view part = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (!validUnqualifiedName(part, false)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// `error` is written only on failure. `out` is reset at the start and again on failure, so a
// caller never sees part of a class.
bool readJavaClass(std::span<const std::uint8_t> bytes, JavaClassFile& out, std::string& error) {
  out = JavaClassFile{};
  Reader r(bytes);
  if (r.read(out)) return true;
  error = r.error;
  out = JavaClassFile{};
  return false;
}

}  // namespace db::detail

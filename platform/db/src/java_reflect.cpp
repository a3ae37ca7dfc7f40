// What the database tells about the Java it stores, read from the stored objects themselves.
#include "db/java_reflect.h"

#include "db/session.h"
#include "dictionary.h"
#include "java_classfile.h"
#include "java_store.h"

namespace db {

using detail::Connection;

namespace {

// Answers questions about stored Java objects: a class's shape, a source's text, and an object's
// resolver. Each query that takes a session first turns owner, name and type into an object id
// through visibleObject, and stops there if the session may not see such an object.
// describeJavaClass then loads the class file and rewrites its internal names, descriptors and
// flag bits in Java source form. javaSourceChunks stands apart: it needs no session and only cuts
// text into pieces.
constexpr std::int32_t kPublic = 0x1, kStatic = 0x8, kAbstract = 0x400, kSynthetic = 0x1000;
// The bits reflection keeps of each kind of access flags.
constexpr std::int32_t kClassBits = 0x1 | 0x10 | 0x200 | 0x400 | 0x800;
// 0x40 and 0x80 are kept here because on a field they mean volatile and transient.
constexpr std::int32_t kFieldBits = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x40 | 0x80;
// 0x40 and 0x80 are left out because on a method they mark bridge and varargs, which
// javaModifierText would print as volatile and transient. Example: 0x89 becomes 0x9, "public
// static".
constexpr std::int32_t kMethodBits = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x100 | 0x400 | 0x800;

std::string dotted(std::string_view internal) {
  std::string out(internal);
  for (char& c : out)
    if (c == '/') c = '.';
  return out;
}

// One type of a descriptor from `at`, as Java source writes it; false when
// the descriptor is malformed there.
bool typeAt(std::string_view d, std::size_t& at, std::string& out) {
  // Array marks come first in a descriptor but last in source, so they are counted and added at
  // the end: "[[I" gives "int[][]". On success `at` stands just past the type.
  int dims = 0;
  while (at < d.size() && d[at] == '[') ++dims, ++at;
  if (at >= d.size()) return false;
  switch (d[at++]) {
    case 'B': out = "byte"; break;
    case 'C': out = "char"; break;
    case 'D': out = "double"; break;
    case 'F': out = "float"; break;
    case 'I': out = "int"; break;
    case 'J': out = "long"; break;
    case 'S': out = "short"; break;
    case 'Z': out = "boolean"; break;
    case 'V': out = "void"; break;
    case 'L': {
      const std::size_t end = d.find(';', at);
      if (end == std::string_view::npos) return false;
      out = dotted(d.substr(at, end - at));
      at = end + 1;
      break;
    }
    default: return false;
  }
  for (int i = 0; i < dims; ++i) out += "[]";
  return true;
}

std::string simpleName(std::string_view internal) {
  const std::size_t slash = internal.rfind('/');
  return std::string(slash == std::string_view::npos ? internal : internal.substr(slash + 1));
}

// The visible object id of owner's object of that type named `name` (as
// stored, or its long name).
Status visibleObject(Connection& c, std::string_view owner, std::string_view name, std::string_view type,
                     long long& id) {
  // 0 serves as "no row found", which the check after the query relies on.
  id = 0;
  const std::string stored = detail::javaLookupName(c, std::string(name));
  Status st = c.run(std::string(R"(SELECT o.object_id FROM "SYS.OBJECTS" o
                                   WHERE o.owner = ?1 AND o.name = ?2 AND o.type = ?3 AND )") +
                        std::string(detail::visibleObject()),
                    {std::string(owner), stored, std::string(type)},
                    [&](sqlite3_stmt* s) { id = sqlite3_column_int64(s, 0); });
  // The query itself succeeds when nothing matches, so this turns an empty answer into an error.
  // An object hidden from the session gives the same error as one that does not exist.
  if (st && !id) return fail(err::kNoSuchObject, std::string(owner) + "." + std::string(name));
  return st;
}

}  // namespace

// Words come out in the table's order, not in bit order: 0x19 gives "public static final". Callers
// must first mask off bits whose meaning depends on the kind of item.
std::string javaModifierText(std::int32_t m) {
  static constexpr std::pair<std::int32_t, std::string_view> kWords[] = {
      {0x1, "public"},  {0x4, "protected"}, {0x2, "private"},      {0x400, "abstract"},
      {0x8, "static"},  {0x10, "final"},    {0x80, "transient"},   {0x40, "volatile"},
      {0x20, "synchronized"}, {0x100, "native"}, {0x800, "strictfp"}, {0x200, "interface"}};
  std::string out;
  for (const auto& [bit, word] : kWords) {
    if (!(m & bit)) continue;
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

Status describeJavaClass(Session& session, std::string_view owner, std::string_view name, JavaClassInfo& out) {
  out = JavaClassInfo{};
  Connection& c = session.connection();
  long long id = 0;
  Status st = visibleObject(c, owner, name, "JAVA CLASS", id);
  if (!st) return st;
  detail::JavaClassFile cf;
  // The class is loaded into a local, so a failure here leaves `out` empty.
  if (!(st = detail::loadJavaClass(c, id, cf))) return st;
  out.name = cf.name;
  out.superclass = dotted(cf.superName);
  for (const std::string& i : cf.interfaces) out.interfaces.push_back(dotted(i));
  // The mask drops 0x20, which on a class is not synchronized: 0x21 becomes 0x1, "public".
  out.modifiers = cf.access & kClassBits;
  out.modifierText = javaModifierText(out.modifiers);
  for (const detail::JavaMember& f : cf.fields) {
    if (f.access & kSynthetic) continue;
    JavaFieldInfo fi;
    fi.name = f.name;
    std::size_t at = 0;
    if (!typeAt(f.descriptor, at, fi.type)) fi.type = f.descriptor;
    fi.descriptor = f.descriptor;
    fi.modifiers = f.access & kFieldBits;
    fi.modifierText = javaModifierText(fi.modifiers);
    fi.flags = (f.access & kStatic) ? 0x1 : 0;
    out.fields.push_back(std::move(fi));
  }
  for (const detail::JavaMember& m : cf.methods) {
    // Skips what the compiler added and the static initializer, neither of which is a method the
    // source declares by name.
    if ((m.access & kSynthetic) || m.name == "<clinit>") continue;
    JavaMethodInfo mi;
    const bool ctor = m.name == "<init>";
    mi.name = ctor ? simpleName(cf.name) : m.name;
    mi.descriptor = m.descriptor;
    mi.modifiers = m.access & kMethodBits;
    mi.modifierText = javaModifierText(mi.modifiers);
    mi.flags = (ctor ? 0x1 : 0) | ((m.access & kAbstract) ? 0x2 : 0) | ((m.access & kStatic) ? 0x4 : 0);
    // "(params)return"; a descriptor the reader let through but that does
    // not parse here is shown as it is.
    std::string_view d = m.descriptor;
    // Starts past the '('. Example: "(I[Ljava/lang/String;)V" gives the parameters "(int,
    // java.lang.String[])" and the return type "void".
    std::size_t at = 1;
    bool ok = !d.empty() && d[0] == '(';
    mi.parameters = "(";
    while (ok && at < d.size() && d[at] != ')') {
      std::string t;
      ok = typeAt(d, at, t);
      // The text already holds "(", so a size above 1 means that a parameter came before.
      if (mi.parameters.size() > 1) mi.parameters += ", ";
      mi.parameters += t;
    }
    mi.parameters += ")";
    std::string ret;
    if (ok && at < d.size()) {
      ++at;
      ok = typeAt(d, at, ret);
    }
    if (!ok) {
      mi.parameters = std::string(d);
      ret.clear();
    }
    if (!ctor) mi.returnType = ret;
    for (const std::string& e : m.exceptions) {
      if (!mi.exceptions.empty()) mi.exceptions += ", ";
      mi.exceptions += dotted(e);
    }
    // The class gets this property bit only for the entry point the java launcher traditionally
    // looks for: a public static void main taking a String array.
    if (m.name == "main" && m.descriptor == "([Ljava/lang/String;)V" && (m.access & kPublic) &&
        (m.access & kStatic))
      out.properties |= 0x1;
    out.methods.push_back(std::move(mi));
  }
  return {};
}

Status javaSourceText(Session& session, std::string_view owner, std::string_view name, std::string& out) {
  out.clear();
  Connection& c = session.connection();
  long long id = 0;
  Status st = visibleObject(c, owner, name, "JAVA SOURCE", id);
  if (!st) return st;
  // Rows are joined in line order with nothing between them, so line breaks appear only where the
  // stored text has them.
  return c.run(R"(SELECT text FROM "SYS.SOURCE" WHERE object_id = ?1 ORDER BY line)", {std::int64_t{id}},
               [&](sqlite3_stmt* s) {
                 // The text is fetched before its byte count, as SQLite advises, so the count
                 // belongs to the UTF-8 form. A NULL adds nothing.
                 const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
                 if (p) out.append(p, static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
               });
}

// The pieces are views into `text`, which must outlive them; joined in order they give it back
// unchanged. Empty text gives no pieces.
std::vector<std::string_view> javaSourceChunks(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    std::size_t n = std::min(text.size(), kJavaChunkBytes);
    // Back off over continuation bytes so a character stays whole.
    while (n < text.size() && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    // If backing off reached 0, the piece held only continuation bytes; cutting at full size keeps
    // the loop moving forward.
    if (n == 0) n = std::min(text.size(), kJavaChunkBytes);
    out.push_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return out;
}

Status javaResolver(Session& session, std::string_view owner, std::string_view name, std::string_view type,
                    std::string& out) {
  out.clear();
  Connection& c = session.connection();
  long long id = 0;
  Status st = visibleObject(c, owner, name, type, id);
  if (!st) return st;
  // An object without a resolver row is not an error: the call succeeds and `out` stays empty.
  return c.run(R"(SELECT resolver FROM "SYS.JAVA_RESOLVERS" WHERE object_id = ?1)", {std::int64_t{id}},
               [&](sqlite3_stmt* s) {
                 const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
                 if (p) out.assign(p, static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
               });
}

}  // namespace db

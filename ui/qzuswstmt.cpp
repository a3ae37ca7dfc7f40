// Stored-unit and trigger statements.
#include "ui/qzuswstmt.h"

#include "dbobjects/qzpsoname.h"
#include "dbobjects/qzpsoresolver.h"

namespace ui {
namespace {

// Plain comparison with the ASCII range, so the locale plays no part: a letter such as É is no
// upper-case letter here.
bool upperLetter(char c) { return c >= 'A' && c <= 'Z'; }

// The SQL words of a kind (fixed; the kind's display word is another thing).
std::string_view kindWord(std::uint32_t kind) {
  // The switch compares the whole value, not single bits, so a mask of several kinds, such as 0xC,
  // matches no case and takes the default word. Function and procedure bodies share the word of
  // their specification, because a standalone function or procedure is one object in SQL.
  switch (kind) {
    case kStoredPackageSpec: return "PACKAGE";
    case kStoredPackageBody: return "PACKAGE BODY";
    case kStoredFunction:
    case kStoredFunctionBody: return "FUNCTION";
    case kStoredProcedure:
    case kStoredProcedureBody: return "PROCEDURE";
    case kStoredTypeSpec: return "TYPE";
    case kStoredTypeBody: return "TYPE BODY";
    case kStoredJavaClass: return "JAVA CLASS";
    case kStoredJavaSource: return "JAVA SOURCE";
    default: return "PROCEDURE";
  }
}

// 0x3000 is kStoredJavaClass | kStoredJavaSource, so either bit makes the unit a Java one.
bool isJava(std::uint32_t kind) { return (kind & 0x3000) != 0; }

}  // namespace

std::string_view sqlKindWord(std::uint32_t kind) { return kindWord(kind); }

std::string sqlIdentifier(std::string_view part) { return qz::qzpsosqlident(part); }

std::optional<std::string> sqlGrantee(std::string_view typed) {
  // A lone quote has size 1, fails this test and is then refused below because it is no letter.
  // Inside the quotes the scan steps over pairs: in a""b the quote at index 1 is followed by
  // another at 2 and reading goes on at 3, while a"b is refused. The size test comes before the
  // look at the next character, so a quote at the end of the inner text is refused without reading
  // past it.
  if (typed.size() >= 2 && typed.front() == '"' && typed.back() == '"') {
    const std::string_view inner = typed.substr(1, typed.size() - 2);
    if (inner.empty() || inner.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
    // Every quote inside is doubled: the name ends where the text does.
    for (std::size_t i = 0; i < inner.size(); ++i)
      if (inner[i] == '"' && (i + 1 == inner.size() || inner[++i] != '"')) return std::nullopt;
    return std::string(typed);
  }
  auto letter = [](char c) { return upperLetter(c) || (c >= 'a' && c <= 'z'); };
  if (typed.empty() || !letter(typed.front())) return std::nullopt;
  std::string out;
  for (char c : typed) {
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '$' && c != '#') return std::nullopt;
    // scott_1 becomes SCOTT_1; digits, _, $ and # stay as they are.
    out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

std::string grantStatement(std::string_view object, std::string_view grantee, bool grant) {
  std::string out = grant ? "GRANT EXECUTE ON " : "REVOKE EXECUTE ON ";
  out += object;
  out += grant ? " TO " : " FROM ";
  out += grantee;
  return out + ";\n";
}

std::string sqlName(std::string_view owner, std::string_view name, bool ownerIsUser) {
  return qz::qzpsosqlname(owner, name, ownerIsUser);
}

std::string resolverSpec(std::span<const ResolverEntry> entries) {
  if (entries.empty()) return {};
  std::vector<qz::qzpresolver> list;
  list.reserve(entries.size());
  // Filled by position, schema before pattern, which is the reverse of ResolverEntry's own order.
  for (const ResolverEntry& e : entries) list.push_back({e.schema, e.pattern});
  return qz::qzpsofmtresolver(list);
}

std::string saveHead(std::uint32_t kind, std::string_view name, std::span<const ResolverEntry> resolver) {
  // The editor text of such a unit begins with its own kind and name, so nothing more is put
  // before it. A Java text names no unit, which is why the name has to go into the head below.
  if (!isJava(kind)) return "CREATE OR REPLACE\n";
  std::string out = "CREATE OR REPLACE AND COMPILE JAVA SOURCE NAMED ";
  out += name;
  if (!resolver.empty()) out += " RESOLVER " + resolverSpec(resolver);
  return out + " AS\n";
}

std::string compileStatement(std::uint32_t kind, std::string_view name, std::span<const ResolverEntry> resolver) {
  // Package and type bodies are altered under the word of their specification: for 0x8, kind & 0xC
  // is not zero, so kindWord is given 0x4 and answers PACKAGE. Other kinds keep their own word.
  const std::uint32_t word = (kind & 0xC) ? kStoredPackageSpec : (kind & 0xC00) ? kStoredTypeSpec : kind;
  std::string out = "ALTER ";
  out += kindWord(word);
  out += ' ';
  out += name;
  if (kind == kStoredPackageBody) out += " BODY";
  // A resolver given for a unit that is not Java is ignored.
  if (isJava(kind) && !resolver.empty()) out += " RESOLVER " + resolverSpec(resolver);
  out += kind == kStoredJavaClass ? " RESOLVE;\n" : " COMPILE;\n";
  return out;
}

std::string dropStatement(std::uint32_t kind, std::string_view name) {
  std::string out = "DROP ";
  // The kind is not folded as in compileStatement: 0x800 must give TYPE BODY here, since DROP TYPE
  // would remove the specification too.
  out += kindWord(kind);
  out += ' ';
  out += name;
  return out + ";\n";
}

std::string triggerEvents(bool insert, bool update, bool remove) {
  std::string out;
  auto add = [&](std::string_view w) {
    if (!out.empty()) out += " OR ";
    out += w;
  };
  if (insert) add("INSERT");
  // DELETE comes before UPDATE so that UPDATE is the last word whenever it is present:
  // triggerStatement puts the column list straight behind the events, as in INSERT OR UPDATE OF
  // SAL, and OF must follow UPDATE.
  if (remove) add("DELETE");
  if (update) add("UPDATE");
  return out;
}

std::string triggerStatement(const TriggerDefinition& t, bool ownerIsUser, std::string& why) {
  const std::string events = triggerEvents(t.onInsert, t.onUpdate, t.onDelete);
  if (t.name.empty()) why = "the trigger has no name";
  else if (t.baseName.empty()) why = "no table or view is chosen";
  else if (events.empty()) why = "no triggering event is chosen";
  else if (t.body.empty()) why = "the trigger body is empty";
  // why is both the reason and the failure test, so the caller must pass it empty: text left over
  // from an earlier call would make the result empty even for a complete definition.
  if (!why.empty()) return {};
  std::string out = "CREATE OR REPLACE TRIGGER " + sqlName(t.owner, t.name, ownerIsUser);
  // onView outranks before, so a BEFORE setting left in a view's trigger has no effect.
  out += t.onView ? " INSTEAD OF " : t.before ? " BEFORE " : " AFTER ";
  out += events;
  if (!t.onView && t.onUpdate && !t.updateColumns.empty()) {
    out += " OF ";
    for (std::size_t i = 0; i < t.updateColumns.size(); ++i) out += (i ? ", " : "") + sqlIdentifier(t.updateColumns[i]);
  }
  // The base object is always owner-qualified when its owner is not the
  // trigger's: a bare name could reach another schema's object.
  out += " ON " + sqlName(t.baseOwner, t.baseName, t.baseOwner == t.owner && ownerIsUser);
  // For a statement-level trigger the correlation names and the condition are left out even if
  // they are filled in, as SQL accepts them only together with FOR EACH ROW.
  if (t.rowLevel) {
    if (!t.newName.empty() || !t.oldName.empty()) {
      out += " REFERENCING";
      if (!t.newName.empty()) out += " NEW AS " + sqlIdentifier(t.newName);
      if (!t.oldName.empty()) out += " OLD AS " + sqlIdentifier(t.oldName);
    }
    out += " FOR EACH ROW";
    if (!t.onView && !t.when.empty()) out += " WHEN (" + t.when + ")";
  }
  out += '\n';
  out += t.body;
  // No semicolon is added as in the drop statement: the body has to bring its own ending.
  if (out.back() != '\n') out += '\n';
  return out;
}

std::string triggerDropStatement(std::string_view owner, std::string_view name, bool ownerIsUser) {
  return "DROP TRIGGER " + sqlName(owner, name, ownerIsUser) + ";\n";
}

}  // namespace ui

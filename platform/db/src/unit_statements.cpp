// The statements of stored units: CREATE [OR REPLACE] PROCEDURE / FUNCTION / PACKAGE [BODY] / TYPE [BODY] /.
#include "unit_statements.h"

#include <optional>

#include "admin.h"
#include "catalog.h"
#include "dialect_rewrite.h"
#include "java_store.h"
#include "raw_form.h"
#include "sql_text.h"
#include "library_tables.h"
#include "triggers.h"
#include "unit_shapes.h"
#include "unit_store.h"

namespace db::detail {

using common::Tok;

namespace {

Status bad(std::string_view what) { return fail(err::kInvalidStatement, what); }

// The unit type named by the words at i ("PACKAGE BODY", "JAVA SOURCE"...);
// i moves past them. Empty when the words name no unit type.
std::string unitTypeAt(const SqlTokens& t, std::size_t& i) {
  if (i >= t.size()) return {};
  for (std::string_view w : {"PROCEDURE", "FUNCTION", "TRIGGER"})
    if (isWord(t[i], w)) {
      ++i;
      return std::string(w);
    }
  for (std::string_view w : {"PACKAGE", "TYPE"})
    if (isWord(t[i], w)) {
      ++i;
      if (i < t.size() && isWord(t[i], "BODY")) {
        ++i;
        return std::string(w) + " BODY";
      }
      return std::string(w);
    }
  if (isWord(t[i], "JAVA") && i + 1 < t.size())
    for (std::string_view w : {"SOURCE", "CLASS", "RESOURCE"})
      if (isWord(t[i + 1], w)) {
        i += 2;
        return "JAVA " + std::string(w);
      }
  return {};
}

bool qualifiedName(const SqlTokens& t, std::size_t& i, std::string& owner, std::string& name) {
  if (i >= t.size() || !isName(t[i])) return false;
  name = nameOf(t[i++]);
  owner.clear();
  if (i + 1 < t.size() && t[i].tok == Tok::Period && isName(t[i + 1])) {
    owner = std::move(name);
    name = nameOf(t[i + 1]);
    i += 2;
  }
  return true;
}

bool hasPrivilege(Connection& c, std::string_view privilege) {
  return c.refreshPrivileges() && c.hasSystemPrivilege(privilege);
}

bool knownUser(Connection& c, const std::string& name) {
  UserRow row;
  return findUser(c, name, row) && row.found;
}

// Work on another user's units needs the ANY privilege.
Status mayWorkOn(Connection& c, const std::string& owner, std::string_view anyPrivilege) {
  if (asciiUpper(owner) == asciiUpper(c.user())) return {};
  if (!knownUser(c, owner)) return fail(err::kUserUnknown, owner);
  return hasPrivilege(c, anyPrivilege) ? Status{} : fail(err::kInsufficientPrivileges);
}

// Creating (or replacing) a unit: in one's own schema it takes CREATE
// TRIGGER for a trigger and CREATE PROCEDURE for every other unit, or the
// ANY form; in another schema the ANY form.
Status mayCreate(Connection& c, const std::string& owner, bool trigger) {
  const std::string_view own = trigger ? "CREATE TRIGGER" : "CREATE PROCEDURE";
  const std::string_view any = trigger ? "CREATE ANY TRIGGER" : "CREATE ANY PROCEDURE";
  if (asciiUpper(owner) != asciiUpper(c.user())) return mayWorkOn(c, owner, any);
  if (hasPrivilege(c, own) || hasPrivilege(c, any)) return {};
  return fail(err::kInsufficientPrivileges, own);
}

void reportCompile(Connection& c, bool withErrors) {
  c.state().info = withErrors ? Status{24344, "success with compilation error"} : Status{};
}

// CREATE [OR REPLACE] JAVA CLASS [SCHEMA owner] USING {:bind | X'hex' | 'hex'}:
// the class-file bytes come from a RAW bind or a hexadecimal literal (blanks
// and line breaks inside it are left out); the object is named by the class
// the bytes hold.
Status createJavaClass(std::string_view text, bool replace, Translation& out) {
  constexpr std::string_view usage = "CREATE JAVA CLASS [SCHEMA owner] USING :bytes | X'hex'";
  SqlTokens t;
  Status st = scanSql(text, t);
  if (!st) return st;
  if (!t.empty() && t.back().tok == Tok::Semicolon) t.pop_back();
  std::size_t i = 0;
  while (i + 1 < t.size() && !(isWord(t[i], "JAVA") && isWord(t[i + 1], "CLASS"))) ++i;
  i += 2;
  std::string owner;
  if (i + 1 < t.size() && isWord(t[i], "SCHEMA") && isName(t[i + 1])) {
    owner = nameOf(t[i + 1]);
    i += 2;
  }
  if (i >= t.size() || !isWord(t[i], "USING")) return bad(usage);
  ++i;
  Bytes literal;
  const bool bound = i < t.size() && t[i].tok == Tok::Bind;
  if (bound) {
    out.binds.push_back(bindName(t[i++].text));
  } else {
    if (i + 1 < t.size() && isWord(t[i], "X") && t[i + 1].tok == Tok::StringLit && t[i + 1].gap.empty()) ++i;
    if (i >= t.size() || t[i].tok != Tok::StringLit) return bad(usage);
    std::string hex;
    for (char ch : std::string_view(t[i].text).substr(1, t[i].text.size() - 2))
      if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r') hex += ch;
    if (!(st = hexBytes(hex, literal))) return st;
    ++i;
  }
  if (i != t.size()) return bad(usage);
  out.command = [owner, replace, bound, literal = std::move(literal)](Connection& c) -> Status {
    const std::string o = owner.empty() ? c.user() : owner;
    Status st = mayCreate(c, o, false);
    if (!st) return st;
    Bytes bytes = literal;
    if (bound) {
      const Value& v = c.state().commandBinds.at(0);
      if (auto b = std::get_if<Bytes>(&v)) bytes = *b;
      else if (auto s = std::get_if<std::string>(&v)) st = hexBytes(*s, bytes);
      else return Status{err::kBadClassFile, "no class-file bytes were bound"};
      if (!st) return st;
    }
    std::string name, stored;
    st = catalogChange(c, [&] {
      Status s = storeJavaClass(c, o, bytes, replace, 0, name);
      if (s) stored = javaLookupName(c, name);
      return s;
    });
    if (st) c.state().commandDdl = DdlEvent{DdlOperation::Create, "JAVA CLASS", o, stored};
    return st;
  };
  return {};
}

// A RESOLVER clause at i: its parenthesised list as written, i past it.
// False when there is none there; a list without its closing parenthesis is
// taken to the end.
bool resolverAt(std::string_view text, const SqlTokens& t, std::size_t& i, std::string& out) {
  if (i >= t.size() || !isWord(t[i], "RESOLVER")) return false;
  ++i;
  if (i >= t.size() || t[i].tok != Tok::LParen) return true;
  const std::size_t from = t[i].offset;
  std::size_t to = text.size();
  int depth = 0;
  for (; i < t.size(); ++i) {
    if (t[i].tok == Tok::LParen) ++depth;
    else if (t[i].tok == Tok::RParen && --depth == 0) {
      to = t[i].offset + t[i].text.size();
      ++i;
      break;
    }
  }
  out = std::string(text.substr(from, to - from));
  return true;
}

Status createUnit(std::string_view text, const SqlTokens& t, Translation& out) {
  std::size_t i = 1;
  bool replace = false;
  if (i + 1 < t.size() && isWord(t[i], "OR") && isWord(t[i + 1], "REPLACE")) {
    replace = true;
    i += 2;
  }
  // AND COMPILE / AND RESOLVE / [NO]FORCE / EDITIONABLE change nothing here.
  for (;;) {
    if (i + 1 < t.size() && isWord(t[i], "AND") &&
        (isWord(t[i + 1], "COMPILE") || isWord(t[i + 1], "RESOLVE")))
      i += 2;
    else if (i < t.size() && (isWord(t[i], "FORCE") || isWord(t[i], "NOFORCE") ||
                              isWord(t[i], "EDITIONABLE") || isWord(t[i], "NONEDITIONABLE")))
      ++i;
    else break;
  }
  const std::size_t unitWord = i;
  UnitSource unit;
  unit.type = unitTypeAt(t, i);
  if (unit.type.empty()) return bad("a unit type is missing");
  if (unit.type == "JAVA CLASS") return createJavaClass(text, replace, out);
  const bool java = unit.type.starts_with("JAVA");
  if (java && i < t.size() && isWord(t[i], "NAMED")) ++i;
  std::string owner;
  if (!qualifiedName(t, i, owner, unit.name)) return bad("a unit name is missing");
  std::string resolver;
  if (java) {
    // The Java text follows AS (or IS); the head may hold a RESOLVER clause.
    std::size_t k = i;
    while (k < t.size() && !isWord(t[k], "AS") && !isWord(t[k], "IS")) {
      if (resolverAt(text, t, k, resolver)) continue;
      ++k;
    }
    if (k >= t.size()) return bad("CREATE JAVA ... AS text");
    const std::size_t from = t[k].offset + t[k].text.size();
    unit.source = std::string(text.substr(from));
    if (!unit.source.empty() && unit.source.front() == '\n') unit.source.erase(0, 1);
  } else {
    unit.source = std::string(text.substr(t[unitWord].offset));
  }
  out.ddlObject = unit.name;
  out.ddl = ddlEvent(t, unit.type, owner, unit.name);
  out.command = [unit, owner, replace, resolver](Connection& c) mutable -> Status {
    unit.owner = owner.empty() ? c.user() : owner;
    Status st = mayCreate(c, unit.owner, unit.type == "TRIGGER");
    if (!st) return st;
    if (unit.type == "TRIGGER") {
      TriggerShape shape;
      if (!(st = readTriggerShape(unit.source, shape))) return st;
      if (!shape.tableOwner.empty() && asciiUpper(shape.tableOwner) != asciiUpper(unit.owner) &&
          !hasPrivilege(c, "CREATE ANY TRIGGER"))
        return fail(err::kInsufficientPrivileges);
      // A trigger there would see every user's library rows go by.
      if (isLibraryTable((shape.tableOwner.empty() ? unit.owner : shape.tableOwner) + "." + shape.table))
        return fail(err::kInsufficientPrivileges, "the library tables take no triggers");
    }
    // javac runs before the write lock is taken (open work is committed
    // first, as the DDL would): other sessions go on meanwhile.
    std::optional<CompiledJava> java;
    if (unit.type == "JAVA SOURCE") {
      if (!(st = c.commit())) return st;
      java = CompiledJava{unit.source, compileJavaSource(unit.name, unit.source)};
    }
    bool withErrors = false;
    st = catalogChange(c, [&] {
      Status s = storeUnit(c, unit, replace, withErrors, java ? &*java : nullptr);
      // A Java source keeps the resolver it was created with (or none).
      if (s && unit.type == "JAVA SOURCE") s = setJavaResolver(c, unit.owner, unit.name, unit.type, resolver);
      return s;
    });
    if (st) reportCompile(c, withErrors);
    return st;
  };
  return {};
}

Status setTriggerStatus(Connection& c, const std::string& owner, const std::string& name,
                        const std::string& tableOwner, const std::string& table, bool enable) {
  const std::string status = enable ? "ENABLED" : "DISABLED";
  std::vector<std::string> tables;
  Status st;
  if (!name.empty()) {
    st = c.run(R"(UPDATE "SYS.TRIGGERS" SET status = ?3 WHERE object_id IN
                  (SELECT object_id FROM "SYS.OBJECTS" WHERE owner = ?1 AND name = ?2
                   AND type = 'TRIGGER') RETURNING table_owner || '.' || table_name)",
               {owner, name, status},
               [&](sqlite3_stmt* s) { tables.push_back(std::get<std::string>(columnValue(s, 0))); });
    if (st && tables.empty()) return fail(err::kNoSuchObject, owner + "." + name);
  } else {
    tables.push_back(tableOwner + "." + table);
    st = c.run(R"(UPDATE "SYS.TRIGGERS" SET status = ?3 WHERE table_owner = ?1 AND table_name = ?2)",
               {tableOwner, table, status});
  }
  for (const auto& stored : tables)
    if (st) st = syncTableTriggers(c, stored);
  return st;
}

Status alterUnit(std::string_view text, const SqlTokens& t, Translation& out, bool& handled) {
  std::size_t i = 1;
  // ALTER TABLE name ENABLE|DISABLE ALL TRIGGERS
  if (isWord(t[1], "TABLE")) {
    i = 2;
    std::string owner, table;
    if (!qualifiedName(t, i, owner, table) || i + 3 != t.size() ||
        !(isWord(t[i], "ENABLE") || isWord(t[i], "DISABLE")) || !isWord(t[i + 1], "ALL") ||
        !isWord(t[i + 2], "TRIGGERS"))
      return {};
    handled = true;
    const bool enable = isWord(t[i], "ENABLE");
    out.ddlObject = table;
    out.ddl = ddlEvent(t, "TABLE", owner, table);
    out.command = [=](Connection& c) -> Status {
      const std::string o = owner.empty() ? c.user() : owner;
      Status st = mayWorkOn(c, o, "ALTER ANY TABLE");
      if (!st) return st;
      return catalogChange(c, [&] { return setTriggerStatus(c, {}, {}, o, table, enable); });
    };
    return {};
  }
  std::string type = unitTypeAt(t, i);
  if (type.empty()) return {};
  handled = true;
  std::string owner, name;
  if (!qualifiedName(t, i, owner, name)) return bad("a unit name is missing");
  out.ddlObject = name;
  out.ddl = ddlEvent(t, type, owner, name);
  if (type == "TRIGGER" && i + 1 == t.size() && (isWord(t[i], "ENABLE") || isWord(t[i], "DISABLE"))) {
    const bool enable = isWord(t[i], "ENABLE");
    out.command = [=](Connection& c) -> Status {
      const std::string o = owner.empty() ? c.user() : owner;
      Status st = mayWorkOn(c, o, "CREATE ANY TRIGGER");
      if (!st) return st;
      return catalogChange(c, [&] { return setTriggerStatus(c, o, name, {}, {}, enable); });
    };
    return {};
  }
  // [RESOLVER (...)] COMPILE [SPECIFICATION | BODY | PACKAGE] [DEBUG] [REUSE SETTINGS] | RESOLVE
  std::string resolver;
  const bool newResolver = type.starts_with("JAVA") && resolverAt(text, t, i, resolver);
  if (!newResolver && i < t.size() && isWord(t[i], "RESOLVER")) (void)resolverAt(text, t, i, resolver);
  // The part to compile may stand before COMPILE or after it.
  const bool whole = type == "PACKAGE" || type == "TYPE";
  std::vector<std::string> types{type};
  if (whole) types.push_back(type + " BODY");
  auto part = [&] {
    if (!whole || i >= t.size()) return false;
    if (isWord(t[i], "BODY")) types = {type + " BODY"};
    else if (isWord(t[i], "SPECIFICATION")) types = {type};
    else if (!isWord(t[i], "PACKAGE") && !isWord(t[i], "TYPE")) return false;
    ++i;
    return true;
  };
  const bool partBefore = part();
  if (i >= t.size() || !(isWord(t[i], "COMPILE") || isWord(t[i], "RESOLVE")))
    return bad("ALTER unit name COMPILE");
  ++i;
  if (!partBefore) part();
  if (i < t.size() && isWord(t[i], "DEBUG")) ++i;
  if (i + 1 < t.size() && isWord(t[i], "REUSE") && isWord(t[i + 1], "SETTINGS")) i += 2;
  if (i != t.size()) return bad("ALTER unit name COMPILE");
  out.command = [=](Connection& c) -> Status {
    const std::string o = owner.empty() ? c.user() : owner;
    Status st = mayWorkOn(c, o, "CREATE ANY PROCEDURE");
    if (!st) return st;
    // A Java source is compiled from its stored text before the write lock
    // is taken; should the text change meanwhile, it is compiled again under it.
    const std::string stored = type.starts_with("JAVA") ? javaLookupName(c, name) : name;
    std::optional<CompiledJava> java;
    if (type == "JAVA SOURCE") {
      if (!(st = c.commit())) return st;
      std::string source = storedSource(c, o, stored, type);
      if (!source.empty()) java = CompiledJava{source, compileJavaSource(stored, source)};
    }
    bool anyErrors = false;
    st = catalogChange(c, [&]() -> Status {
      // A new resolver is kept before the object is compiled with it.
      if (newResolver)
        if (Status s = setJavaResolver(c, o, stored, type, resolver); !s) return s;
      bool found = false;
      for (std::size_t k = 0; k < types.size(); ++k) {
        bool withErrors = false;
        Status s = recompileUnit(c, o, stored, types[k], withErrors, java ? &*java : nullptr);
        // The body of a package compiled whole may be missing.
        if (!s && s.number == err::kNoSuchObject && k > 0) continue;
        if (!s) return s;
        found = true;
        anyErrors = anyErrors || withErrors;
      }
      return found ? Status{} : fail(err::kNoSuchObject, o + "." + name);
    });
    if (st) reportCompile(c, anyErrors);
    return st;
  };
  return {};
}

Status dropUnitStatement(const SqlTokens& t, Translation& out, bool& handled) {
  std::size_t i = 1;
  const std::string type = unitTypeAt(t, i);
  if (type.empty()) return {};
  handled = true;
  std::string owner, name;
  if (!qualifiedName(t, i, owner, name)) return bad("a unit name is missing");
  if (i < t.size() && (isWord(t[i], "FORCE") || isWord(t[i], "VALIDATE"))) ++i;
  if (i != t.size()) return bad("DROP unit name");
  out.ddlObject = name;
  out.ddl = ddlEvent(t, type, owner, name);
  out.command = [=](Connection& c) -> Status {
    const std::string o = owner.empty() ? c.user() : owner;
    Status st = mayWorkOn(c, o, "DROP ANY PROCEDURE");
    if (!st) return st;
    return catalogChange(c, [&] {
      return dropUnit(c, o, type.starts_with("JAVA") ? javaLookupName(c, name) : name, type);
    });
  };
  return {};
}

}  // namespace

Status translateUnitStatement(Connection&, std::string_view text, Translation& out,
                              bool& handled) {
  handled = false;
  SqlTokens head = leadingTokens(text, 64);
  if (head.size() < 3) return {};
  const bool create = isWord(head[0], "CREATE"), alter = isWord(head[0], "ALTER"),
             drop = isWord(head[0], "DROP");
  if (!create && !alter && !drop) return {};
  if (create) {
    std::size_t i = 1;
    while (i < head.size() && (isWord(head[i], "OR") || isWord(head[i], "REPLACE") ||
                               isWord(head[i], "AND") || isWord(head[i], "COMPILE") ||
                               isWord(head[i], "RESOLVE") || isWord(head[i], "FORCE") ||
                               isWord(head[i], "NOFORCE") || isWord(head[i], "EDITIONABLE") ||
                               isWord(head[i], "NONEDITIONABLE")))
      ++i;
    if (unitTypeAt(head, i).empty()) return {};
    handled = true;
    out.kind = Translation::Kind::Command;
    return createUnit(text, head, out);
  }
  // ALTER and DROP statements are short: scanned whole, a closing ";" left out.
  SqlTokens t;
  Status st = scanSql(text, t);
  if (!st) return {};  // not ours to report: the general path does
  if (!t.empty() && t.back().tok == Tok::Semicolon) t.pop_back();
  if (t.size() < 3) return {};
  st = alter ? alterUnit(text, t, out, handled) : dropUnitStatement(t, out, handled);
  if (handled) out.kind = Translation::Kind::Command;
  return st;
}

}  // namespace db::detail

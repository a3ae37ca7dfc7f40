// Java classes in the catalog: their bytes, read and checked on storing.
#include "java_store.h"

#include <cstdio>

#include "raw_form.h"

namespace db::detail {

namespace {

std::string textAt(sqlite3_stmt* s, int col) {
  const Value v = columnValue(s, col);
  if (auto p = std::get_if<std::string>(&v)) return *p;
  return toText(v);
}

// 32-bit FNV-1a with the salt mixed into the starting value, so one name hashes differently for
// salt 0, 1 and so on. The result ends up in stored names: changing it would make javaStoredName
// miss an existing row and give the same class a second short name.
std::uint32_t fnv1a(std::string_view text, std::uint32_t salt) {
  std::uint32_t h = 2166136261u ^ salt;
  for (unsigned char ch : text) {
    h ^= ch;
    h *= 16777619u;
  }
  return h;
}

// "/" and eight hex digits of a hash, then as much of the class's last name
// part as fits: short names never clash with a plain name (which has no
// leading '/') and still read as the class they stand for.
std::string shortName(const std::string& longName, std::uint32_t salt) {
  char hash[10];
  std::snprintf(hash, sizeof hash, "/%08x", static_cast<unsigned>(fnv1a(longName, salt)));
  std::string out = std::string(hash) + "_";
  const std::size_t slash = longName.rfind('/');
  std::string tail = longName.substr(slash == std::string::npos ? 0 : slash + 1);
  // out holds 10 bytes here (slash, eight digits, underscore), which leaves 20 of the 30 for the
  // tail. OrderProcessor, 14 bytes, is kept whole and gives a 24-byte name; a longer tail is cut,
  // backing up while the cut would land on a UTF-8 continuation byte.
  std::size_t room = kJavaNameLimit - out.size();
  // Cut on a character boundary.
  if (tail.size() > room) {
    while (room > 0 && (static_cast<unsigned char>(tail[room]) & 0xC0) == 0x80) --room;
    tail.resize(room);
  }
  return out + tail;
}

}  // namespace

// Tries salts from 0 upward until a short name is free or already belongs to longName, so storing
// the same name again finds its old row instead of adding one. Names of up to 30 bytes come back
// unchanged and need no row.
Status javaStoredName(Connection& c, const std::string& longName, std::string& stored) {
  if (longName.size() <= kJavaNameLimit) {
    stored = longName;
    return {};
  }
  for (std::uint32_t salt = 0;; ++salt) {
    const std::string candidate = shortName(longName, salt);
    std::string mapped;
    bool taken = false;
    Status st = c.run(R"(SELECT longname FROM "SYS.JAVA_NAMES" WHERE short = ?1)", {candidate},
                      [&](sqlite3_stmt* s) {
                        taken = true;
                        mapped = textAt(s, 0);
                      });
    if (!st) return st;
    if (taken && mapped != longName) continue;  // another name hashed here
    if (!taken && !(st = c.run(R"(INSERT INTO "SYS.JAVA_NAMES"(short, longname) VALUES (?1, ?2))",
                               {candidate, longName})))
      return st;
    stored = candidate;
    return {};
  }
}

// Only reads the mapping, unlike javaStoredName. A long name without a row comes back as given,
// and so does one whose query fails.
std::string javaLookupName(Connection& c, const std::string& name) {
  if (name.size() <= kJavaNameLimit) return name;
  std::string stored = name;
  (void)c.run(R"(SELECT short FROM "SYS.JAVA_NAMES" WHERE longname = ?1)", {name},
              [&](sqlite3_stmt* s) { stored = textAt(s, 0); });
  return stored;
}

// Matches by name across all owners, so a row stays as long as a Java object of any kind and owner
// is stored under it. Run it after objects are deleted, and not between javaStoredName and the
// insert of the new object, whose fresh row would still look unused.
Status forgetUnusedJavaNames(Connection& c) {
  return c.run(R"(DELETE FROM "SYS.JAVA_NAMES" WHERE short NOT IN
                  (SELECT name FROM "SYS.OBJECTS" WHERE type LIKE 'JAVA %'))");
}

Status storeJavaClass(Connection& c, const std::string& owner, std::span<const std::uint8_t> bytes,
                      bool replace, long long sourceId, std::string& name) {
  JavaClassFile cf;
  std::string error;
  if (!readJavaClass(bytes, cf, error)) return Status{err::kBadClassFile, "malformed class file: " + error};
  name = cf.name;
  std::string stored;
  Status st = javaStoredName(c, cf.name, stored);
  if (!st) return st;
  long long id = 0, from = 0;
  bool clash = false;
  st = c.run(R"(SELECT o.object_id, o.type, j.source_id FROM "SYS.OBJECTS" o
                LEFT JOIN "SYS.JAVA_CLASSES" j ON j.object_id = o.object_id
                WHERE o.owner = ?1 AND o.name = ?2)",
             {owner, stored}, [&](sqlite3_stmt* s) {
               const std::string type = textAt(s, 1);
               if (type == "JAVA CLASS") {
                 id = sqlite3_column_int64(s, 0);
                 // A class stored from bytes has a NULL source_id, which reads as 0 here.
                 from = sqlite3_column_int64(s, 2);
               } else if (!type.starts_with("JAVA") && type != "PACKAGE BODY" &&
                          type != "TYPE BODY" && type != "TRIGGER" && type != "INDEX") {
                 // Java objects of other kinds may share the name, as may bodies, triggers and
                 // indexes; a TABLE, for example, clashes.
                 clash = true;
               }
             });
  if (!st) return st;
  // With replace off, a class from source 7 may be overwritten by a compile of source 7 but not of
  // source 8. The sourceId test keeps two classes given as bytes, both 0, from counting as the
  // same source.
  if (clash || (id && !replace && !(sourceId && from == sourceId)))
    return Status{955, "name is already used by an existing object"};
  const Value source = sourceId ? Value{std::int64_t{sourceId}} : Value{Null{}};
  const Bytes blob(bytes.begin(), bytes.end());
  // An existing class keeps its object_id, so rows keyed by it, such as its resolver, stay
  // attached.
  if (id) {
    st = c.run(R"(UPDATE "SYS.OBJECTS" SET last_ddl = datetime('now'), status = 'VALID'
                  WHERE object_id = ?1)",
               {std::int64_t{id}});
  } else {
    st = c.run(R"(INSERT INTO "SYS.OBJECTS"(owner, name, type, status, created, last_ddl)
                  VALUES (?1, ?2, 'JAVA CLASS', 'VALID', datetime('now'), datetime('now'))
                  RETURNING object_id)",
               {owner, stored}, [&](sqlite3_stmt* s) { id = sqlite3_column_int64(s, 0); });
  }
  if (st)
    st = c.run(R"(INSERT INTO "SYS.JAVA_CLASSES"(object_id, bytes, source_id) VALUES (?1, ?2, ?3)
                  ON CONFLICT(object_id) DO UPDATE SET bytes = ?2, source_id = ?3)",
               {std::int64_t{id}, blob, source});
  if (st) c.catalogChanged();
  return st;
}

Status dropClassesOfSource(Connection& c, long long sourceId) {
  Status st = c.run(R"(DELETE FROM "SYS.OBJECTS" WHERE object_id IN
                       (SELECT object_id FROM "SYS.JAVA_CLASSES" WHERE source_id = ?1))",
                    {std::int64_t{sourceId}});
  // The names go last: until the objects are deleted, their short names still count as used.
  return st ? forgetUnusedJavaNames(c) : st;
}

// Matches the name exactly as stored, so a long Java name has to pass through javaLookupName
// first.
Status setJavaResolver(Connection& c, const std::string& owner, const std::string& name, const std::string& type,
                       const std::string& resolver) {
  long long id = 0;
  Status st = c.run(R"(SELECT object_id FROM "SYS.OBJECTS" WHERE owner = ?1 AND name = ?2 AND type = ?3)",
                    {owner, name, type}, [&](sqlite3_stmt* s) { id = sqlite3_column_int64(s, 0); });
  if (!st) return st;
  if (!id) return fail(err::kNoSuchObject, owner + "." + name);
  if (resolver.empty()) return c.run(R"(DELETE FROM "SYS.JAVA_RESOLVERS" WHERE object_id = ?1)", {std::int64_t{id}});
  return c.run(R"(INSERT INTO "SYS.JAVA_RESOLVERS"(object_id, resolver) VALUES (?1, ?2)
                  ON CONFLICT(object_id) DO UPDATE SET resolver = ?2)",
               {std::int64_t{id}, resolver});
}

Status loadJavaClass(Connection& c, long long objectId, JavaClassFile& out) {
  Bytes bytes;
  bool found = false;
  Status st = c.run(R"(SELECT bytes FROM "SYS.JAVA_CLASSES" WHERE object_id = ?1)",
                    {std::int64_t{objectId}}, [&](sqlite3_stmt* s) {
                      found = true;
                      // Bytes are bound in the marked RAW form; the class file follows the marker.
                      const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(s, 0));
                      const auto payload = rawPayload({p, static_cast<std::size_t>(sqlite3_column_bytes(s, 0))});
                      // Copied inside the callback, because the column's memory is SQLite's and
                      // lasts only until the statement moves on.
                      bytes.assign(payload.begin(), payload.end());
                    });
  if (!st) return st;
  if (!found) return fail(err::kNoSuchObject, "class bytes of object " + std::to_string(objectId));
  std::string error;
  if (!readJavaClass(bytes, out, error)) return Status{err::kBadClassFile, "malformed class file: " + error};
  return {};
}

}  // namespace db::detail

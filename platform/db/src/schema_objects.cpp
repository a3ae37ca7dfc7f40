// Sequences and synonyms: objects kept in the catalog alone.
#include "schema_objects.h"

#include "admin.h"
#include "catalog.h"
#include "dialect_names.h"

namespace db::detail {

using common::Tok;

namespace {

// Keeps sequences and synonyms as catalog rows, with an entry in SYS.OBJECTS whose id keys the row
// holding their details. Creating or dropping one checks the user's privileges first, then does
// its lookups and writes inside a single catalogChange call, where a failed status ends the work.
// The options of a new sequence are parsed and checked beforehand. Taking a sequence value reads
// the stored number, moves it on in the catalog and leaves the value in the session state, from
// which CURRVAL is answered without touching the catalog.
Status bad(std::string_view what) { return fail(err::kInvalidStatement, what); }

// A signed integer literal at i.
bool integerAt(const SqlTokens& t, std::size_t& i, core::Number& out) {
  // A sign is a token of its own, so -5 is read as Minus, then 5, then negated. On failure out is
  // untouched, but i may already stand past the sign, so a caller must give up rather than try
  // another reading from i.
  bool negative = false;
  if (i < t.size() && (t[i].tok == Tok::Minus || t[i].tok == Tok::Plus)) {
    negative = t[i].tok == Tok::Minus;
    ++i;
  }
  if (i >= t.size() || t[i].tok != Tok::IntegerLit) return false;
  auto n = core::Number::fromText(t[i++].text);
  if (!n) return false;
  out = negative ? n.value().negate() : n.value();
  return true;
}

// Only the owner (or a holder of the ANY privilege) changes a schema; an
// owner creating in it needs the privilege of the kind when one is named.
Status mayChange(Connection& c, const std::string& owner, std::string_view anyPrivilege,
                 std::string_view ownPrivilege = {}) {
  // An owner passes without a privilege refresh when no own privilege is named. Otherwise the own
  // privilege is tried first and the ANY privilege second, so an owner lacking CREATE SEQUENCE can
  // still get through with CREATE ANY TABLE.
  const bool own = asciiUpper(owner) == asciiUpper(c.user());
  if (own && ownPrivilege.empty()) return {};
  if (!c.refreshPrivileges()) return fail(err::kInsufficientPrivileges);
  if (own && c.hasSystemPrivilege(ownPrivilege)) return {};
  if (!anyPrivilege.empty() && c.hasSystemPrivilege(anyPrivilege)) return {};
  return fail(err::kInsufficientPrivileges, own ? ownPrivilege : std::string_view{});
}

// Finding no object is not an error: the status is good and id stays 0, so callers must test both.
Status objectId(Connection& c, const std::string& owner, const std::string& name,
                std::string_view type, long long& id) {
  id = 0;
  return c.run(R"(SELECT object_id FROM "SYS.OBJECTS" WHERE owner = ?1 AND name = ?2 AND type = ?3)",
               {owner, name, std::string(type)},
               [&](sqlite3_stmt* s) { id = sqlite3_column_int64(s, 0); });
}

Status addObject(Connection& c, const std::string& owner, const std::string& name,
                 std::string_view type, long long& id) {
  Status st = c.run(R"(INSERT INTO "SYS.OBJECTS"(owner, name, type, created, last_ddl)
                       VALUES (?1, ?2, ?3, datetime('now'), datetime('now')))",
                    {owner, name, std::string(type)});
  if (!st) return st;
  // Read straight after the insert, since another insert on this connection would replace it.
  // Callers use it as the object_id of their detail row.
  id = sqlite3_last_insert_rowid(c.db());
  return {};
}

// These four types share one set of names per owner: a sequence cannot take the name of a table,
// nor a synonym that of a view.
Status nameFree(Connection& c, const std::string& owner, const std::string& name) {
  bool taken = false;
  Status st = c.run(R"(SELECT 1 FROM "SYS.OBJECTS" WHERE owner = ?1 AND name = ?2
                       AND type IN ('TABLE', 'VIEW', 'SEQUENCE', 'SYNONYM'))",
                    {owner, name}, [&](sqlite3_stmt*) { taken = true; });
  if (!st) return st;
  return taken ? Status{955, "name is already used by an existing object"} : Status{};
}

// PUBLIC is accepted as an owner without looking for a user of that name.
Status ownerKnown(Connection& c, const std::string& owner) {
  if (owner == "PUBLIC") return {};
  UserRow row;
  Status st = findUser(c, owner, row);
  if (!st) return st;
  return row.found ? Status{} : fail(err::kUserUnknown, owner);
}

}  // namespace

// Options may come in varying order, so limits and start are only compared once the tokens are
// used up. The Given flags record what was written, because the defaults depend on the sign of the
// increment, which may come last.
Status parseSequenceOptions(const SqlTokens& t, std::size_t i, SequenceOptions& out) {
  auto word = [&](std::string_view w) { return i < t.size() && isWord(t[i], w); };
  while (i < t.size()) {
    if (word("START") || word("INCREMENT")) {
      const bool start = word("START");
      ++i;
      if (!word(start ? "WITH" : "BY")) return bad(start ? "START WITH n" : "INCREMENT BY n");
      ++i;
      if (!integerAt(t, i, start ? out.start : out.increment)) return bad("an integer is missing");
      if (start) out.startGiven = true;
    } else if (word("MINVALUE") || word("MAXVALUE")) {
      const bool min = word("MINVALUE");
      ++i;
      if (!integerAt(t, i, min ? out.min : out.max)) return bad("an integer is missing");
      (min ? out.minGiven : out.maxGiven) = true;
    } else if (word("NOMINVALUE") || word("NOMAXVALUE") || word("NOCACHE") || word("ORDER") ||
               word("NOORDER") || word("NOCYCLE")) {
      // NOCACHE is kept as a cache size of 0; the other words of this branch only use up their
      // token.
      if (word("NOCACHE")) out.cache = 0;
      ++i;
    } else if (word("CYCLE")) {
      out.cycle = true;
      ++i;
    } else if (word("CACHE")) {
      ++i;
      core::Number n;
      if (!integerAt(t, i, n) || !n.toInt64()) return bad("CACHE n");
      out.cache = n.toInt64().value();
    } else {
      return bad("sequence option not understood");
    }
  }
  // A zero step would hand out the same number for ever, and it has no direction to choose
  // defaults by.
  if (out.increment.isZero()) return bad("INCREMENT BY must not be zero");
  const auto big = core::Number::fromText("999999999999999999999999999").value();
  // The limits are settled before the start, which is taken from them. INCREMENT BY -1 alone gives
  // max -1, min -(10^27 - 1) and start -1, so it counts -1, -2, -3. Ascending, MINVALUE 10 alone
  // gives start 10.
  if (out.increment.isNegative()) {
    if (!out.maxGiven) out.max = core::Number::fromInt64(-1);
    if (!out.minGiven) out.min = big.negate();
    if (!out.startGiven) out.start = out.max;
  } else {
    if (!out.maxGiven) out.max = big;
    if (!out.startGiven) out.start = out.min;
  }
  // The start may equal either limit, but the limits must differ: MINVALUE 5 MAXVALUE 5 is
  // refused. START WITH 0 alone is refused too, as min is still 1.
  if (out.min.compare(out.max) >= 0 || out.start.compare(out.min) < 0 ||
      out.start.compare(out.max) > 0)
    return bad("START WITH must lie between MINVALUE and MAXVALUE");
  return {};
}

Status createSequence(Connection& c, const std::string& owner, const std::string& name,
                      const SequenceOptions& opt) {
  Status st = mayChange(c, owner, "CREATE ANY TABLE", "CREATE SEQUENCE");
  if (!st) return st;
  return catalogChange(c, [&]() -> Status {
    Status s = ownerKnown(c, owner);
    if (!s || !(s = nameFree(c, owner, name))) return s;
    long long id = 0;
    // The object row goes first because the sequence row needs its id. The numbers are stored as
    // text, as 27 digits do not fit a 64-bit integer.
    if (!(s = addObject(c, owner, name, "SEQUENCE", id))) return s;
    // last_number is the value the next NEXTVAL returns.
    return c.run(R"(INSERT INTO "SYS.SEQUENCES"(object_id, min_value, max_value, increment_by,
                    cycle_flag, cache_size, last_number) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7))",
                 {std::int64_t{id}, opt.min.toText(), opt.max.toText(), opt.increment.toText(),
                  std::string(opt.cycle ? "Y" : "N"), std::int64_t{opt.cache},
                  opt.start.toText()});
  });
}

Status dropSequence(Connection& c, const std::string& owner, const std::string& name) {
  Status st = mayChange(c, owner, "DROP ANY TABLE");
  if (!st) return st;
  return catalogChange(c, [&]() -> Status {
    long long id = 0;
    Status s = objectId(c, owner, name, "SEQUENCE", id);
    if (!s) return s;
    if (!id) return Status{2289, "sequence does not exist"};
    // Without this, a sequence made again under the same name would answer CURRVAL with a value of
    // the dropped one.
    c.state().currval.erase(owner + "." + name);
    return c.run(R"(DELETE FROM "SYS.OBJECTS" WHERE object_id = ?1)", {std::int64_t{id}});
  });
}

// Splits at the first dot, so HR.A.B means owner HR and name A.B. The value handed out is the
// stored one; the step only prepares the following call.
Status nextValue(Connection& c, const std::string& stored, std::string& out) {
  const auto dot = stored.find('.');
  const std::string owner = stored.substr(0, dot), name = stored.substr(dot + 1);
  if (!c.refreshPrivileges()) return fail(err::kStorage);
  long long id = 0;
  std::string last, incr, min, max, cycle;
  Status st = c.run(R"(SELECT s.object_id, s.last_number, s.increment_by, s.min_value,
                       s.max_value, s.cycle_flag FROM "SYS.SEQUENCES" s
                       JOIN "SYS.OBJECTS" o ON o.object_id = s.object_id
                       WHERE o.owner = ?1 AND o.name = ?2)",
                    {owner, name}, [&](sqlite3_stmt* s) {
                      id = sqlite3_column_int64(s, 0);
                      // The numbers and the flag must come back as text: std::get throws on
                      // another kind of value.
                      last = std::get<std::string>(columnValue(s, 1));
                      incr = std::get<std::string>(columnValue(s, 2));
                      min = std::get<std::string>(columnValue(s, 3));
                      max = std::get<std::string>(columnValue(s, 4));
                      cycle = std::get<std::string>(columnValue(s, 5));
                    });
  if (!st) return st;
  if (!id) return Status{2289, "sequence does not exist: " + stored};
  if (asciiUpper(owner) != asciiUpper(c.user()) && !c.hasSystemPrivilege("SELECT ANY TABLE")) {
    // The status of this lookup is dropped on purpose of the flag: if the query fails, granted
    // stays false and access is refused.
    bool granted = false;
    (void)c.run(R"(SELECT 1 FROM "SYS.OBJECT_PRIVS" WHERE object_id = ?1
                   AND grantee IN (?2, 'PUBLIC') AND privilege = 'SELECT')",
                {std::int64_t{id}, c.user()}, [&](sqlite3_stmt*) { granted = true; });
    if (!granted) return fail(err::kInsufficientPrivileges, stored);
  }
  // Advanced earlier in this transaction: that value stands even when a
  // failed statement or ROLLBACK TO undid the write.
  auto& advanced = c.state().sequencesAdvanced;
  // Say 5 was taken and 6 stored, then ROLLBACK TO brings the row back to 5: the map still holds
  // 6, so 5 is not handed out twice.
  if (auto it = advanced.find(id); it != advanced.end() && c.inWrite()) last = it->second;
  const auto value = core::Number::fromText(last).value();
  const auto step = core::Number::fromText(incr).value();
  const auto lo = core::Number::fromText(min).value(), hi = core::Number::fromText(max).value();
  if (value.compare(lo) < 0 || value.compare(hi) > 0)
    return Status{8004, "sequence goes beyond its limit and cannot be instantiated"};
  // The stored value moves on; past the limit without CYCLE, so the next
  // call fails.
  const auto next = value.add(step);
  std::string following;
  const bool inRange = next && next.value().compare(lo) >= 0 && next.value().compare(hi) <= 0;
  // With limits 1 to 10 and step 4, the call that returns 9 computes 13. With CYCLE it stores 1,
  // the min (a descending sequence stores its max); without, it stores 13 and the next call fails
  // the range check above. If the addition itself fails, max plus the size of the step is stored,
  // which is also out of range.
  if (inRange || cycle != "Y") following = next ? next.value().toText() : hi.add(step.abs()).value().toText();
  else following = step.isNegative() ? max : min;
  st = c.run(R"(UPDATE "SYS.SEQUENCES" SET last_number = ?1 WHERE object_id = ?2)",
             {following, std::int64_t{id}});
  if (!st) return st;
  // Noted only once the write has succeeded, and only within a write transaction, matching the
  // condition under which it is read above.
  if (c.inWrite()) advanced[id] = following;
  out = value.toText();
  c.state().currval[stored] = out;
  return {};
}

// The map is keyed by the stored name exactly as nextValue received it, so both calls must spell
// it alike. Values taken by other sessions do not change the answer.
Status currentValue(Connection& c, const std::string& stored, std::string& out) {
  auto it = c.state().currval.find(stored);
  if (it == c.state().currval.end())
    return Status{8002, "sequence CURRVAL is not yet defined in this session"};
  out = it->second;
  return {};
}

Status createSynonym(Connection& c, const std::string& owner, const std::string& name,
                     const std::string& targetOwner, const std::string& target, bool replace) {
  // PUBLIC needs a system privilege of its own; in their own schema, users need none.
  Status st = owner == "PUBLIC" ? (c.refreshPrivileges() &&
                                           c.hasSystemPrivilege("CREATE PUBLIC SYNONYM")
                                       ? Status{}
                                       : fail(err::kInsufficientPrivileges))
                                : mayChange(c, owner, "CREATE ANY TABLE");
  if (!st) return st;
  return catalogChange(c, [&]() -> Status {
    Status s = ownerKnown(c, owner);
    if (!s) return s;
    long long id = 0;
    if (!(s = objectId(c, owner, name, "SYNONYM", id))) return s;
    if (id && !replace) return Status{955, "name is already used by an existing object"};
    // Replacing deletes the old object and adds a new one, so the synonym gets a new id. The name
    // check is needed only when no synonym held the name: a table or view of that name blocks the
    // creation even with replace.
    if (id) {
      if (!(s = c.run(R"(DELETE FROM "SYS.OBJECTS" WHERE object_id = ?1)", {std::int64_t{id}})))
        return s;
    } else if (!(s = nameFree(c, owner, name))) {
      return s;
    }
    if (!(s = addObject(c, owner, name, "SYNONYM", id))) return s;
    if (!(s = c.run(R"(INSERT INTO "SYS.SYNONYMS"(object_id, table_owner, table_name)
                       VALUES (?1, ?2, ?3))",
                    {std::int64_t{id}, targetOwner, target})))
      return s;
    // A chain that leads back here could never be read through: the change
    // is undone.
    std::string endOwner = owner, endName = name;
    // The walk starts at the new synonym and must come after its insert to see it. With A pointing
    // to B, creating B for A is caught here. It works on copies, so the message can name the
    // synonym being created.
    if (!followSynonyms(c, endOwner, endName))
      return Status{1775, "looping chain of synonyms: " + owner + "." + name};
    return s;
  });
}

Status dropSynonym(Connection& c, const std::string& owner, const std::string& name) {
  Status st = owner == "PUBLIC" ? (c.refreshPrivileges() &&
                                           c.hasSystemPrivilege("DROP PUBLIC SYNONYM")
                                       ? Status{}
                                       : fail(err::kInsufficientPrivileges))
                                : mayChange(c, owner, "DROP ANY TABLE");
  if (!st) return st;
  return catalogChange(c, [&]() -> Status {
    long long id = 0;
    Status s = objectId(c, owner, name, "SYNONYM", id);
    if (!s) return s;
    // Only a synonym matches the lookup, so a table of the same name ends here as well and is left
    // alone.
    if (!id) return Status{1434, "synonym to be dropped does not exist"};
    return c.run(R"(DELETE FROM "SYS.OBJECTS" WHERE object_id = ?1)", {std::int64_t{id}});
  });
}

}  // namespace db::detail

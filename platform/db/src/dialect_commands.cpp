// Statements the dialect runs itself rather than through the storage's SQL: ALTER SESSION, users.
#include "dialect_commands.h"

#include <memory>

#include "admin.h"
#include "dialect_rewrite.h"
#include "db/secret.h"
#include "db/session.h"
#include "schema_objects.h"

namespace db::detail {

using common::Tok;

namespace {

// Parses administrative statements from their tokens and turns each into a command to run later.
// translateCommand picks a parser by the leading words; the parser checks the syntax and stores a
// lambda in out.command that does the work once it is given a Connection. Parsers other than the
// one for session settings also fill out.ddlObject and out.ddl, before the command is set. The
// lambdas capture their values by copy, so they don't depend on the tokens. Where an owner may be
// omitted, it becomes c.user() when the lambda runs, not while parsing.
bool isAny(const SqlToken& t, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (isWord(t, w)) return true;
  return false;
}

Status bad(std::string_view what) { return fail(err::kInvalidStatement, what); }

// [owner .] name at i; returns false when there is no name.
bool qualifiedName(const SqlTokens& t, std::size_t& i, std::string& owner, std::string& name) {
  // On false, i and both outputs are untouched. On success i stands just past the name: for HR.EMP
  // it moves by three tokens, for EMP by one. A period with no name after it is not consumed, so
  // the caller meets it as the next token.
  if (i >= t.size() || !isName(t[i])) return false;
  name = nameOf(t[i++]);
  owner.clear();
  if (i + 1 < t.size() && t[i].tok == Tok::Period && isName(t[i + 1])) {
    owner = name;
    name = nameOf(t[i + 1]);
    i += 2;
  }
  return true;
}

// Six tokens is the shortest form, ALTER SESSION SET a = b. The settings follow as triples from
// index 3, with no separator between them.
Status alterSession(const SqlTokens& t, Translation& out) {
  // ALTER SESSION SET name = value { name = value }
  if (t.size() < 6 || !isWord(t[2], "SET")) return bad("ALTER SESSION SET name = value");
  std::vector<std::pair<std::string, std::string>> settings;
  for (std::size_t i = 3; i < t.size(); i += 3) {
    // The bounds test comes before t[i + 1] is read, so a trailing incomplete triple is rejected.
    if (!isName(t[i]) || i + 2 >= t.size() || t[i + 1].tok != Tok::Eq)
      return bad("ALTER SESSION SET name = value");
    const SqlToken& v = t[i + 2];
    std::string value = v.text;
    if (v.tok == Tok::StringLit) {
      value.clear();
      // Drops the outer quotes and turns each doubled quote into one: after copying a quote, the
      // extra ++k steps over its twin. 'it''s' gives it's, and '' gives an empty value.
      for (std::size_t k = 1; k + 1 < v.text.size(); ++k) {
        value += v.text[k];
        if (v.text[k] == '\'') ++k;
      }
    }
    else if (isName(v)) value = nameOf(v);
    else if (!common::isNumberLiteral(v.tok)) return bad("a session setting takes a word, text or number");
    settings.emplace_back(nameOf(t[i]), value);
  }
  // Nothing is applied until the whole statement has parsed, so a bad later triple leaves the
  // session unchanged. Settings are applied in written order, so the last value wins when a name
  // is repeated.
  out.command = [settings](Connection& c) {
    for (const auto& [k, v] : settings) c.state().settings[k] = v;
    return Status{};
  };
  return {};
}

// A password as written after IDENTIFIED BY: a name, its case kept. The
// token's copy is wiped once the secret holds it.
bool password(SqlTokens& t, std::size_t i, std::shared_ptr<Secret>& out) {
  // The password must be the last token; anything after it fails the match.
  if (i + 1 != t.size() || !isName(t[i])) return false;
  std::string text = t[i].tok == Tok::QuotedName ? nameOf(t[i]) : t[i].text;
  out = std::make_shared<Secret>(text);
  wipeBytes(text.data(), text.size());
  wipeBytes(t[i].text.data(), t[i].text.size());
  return true;
}

Status users(SqlTokens& t, Translation& out) {
  const bool create = isWord(t[0], "CREATE"), drop = isWord(t[0], "DROP");
  if (t.size() < 3 || !isName(t[2])) return bad("a user name is missing");
  const std::string name = nameOf(t[2]);
  out.ddlObject = name;
  out.ddl = ddlEvent(t, "USER", "", name);
  if (drop) {
    const bool cascade = t.size() == 4 && isWord(t[3], "CASCADE");
    if (t.size() != 3 && !cascade) return bad("DROP USER name [CASCADE]");
    out.command = [name, cascade](Connection& c) { return adminDropUser(c, name, cascade); };
    return {};
  }
  // Shared, so that copies of the command refer to one Secret instead of each duplicating the
  // password.
  std::shared_ptr<Secret> pw;
  // The size test must come first, as it guards the reads of t[3] and t[4]. password goes last
  // because it alters the tokens.
  if (t.size() < 6 || !isWord(t[3], "IDENTIFIED") || !isWord(t[4], "BY") || !password(t, 5, pw))
    return bad(create ? "CREATE USER name IDENTIFIED BY password"
                      : "ALTER USER name IDENTIFIED BY password");
  out.command = [name, pw, create](Connection& c) {
    return create ? adminCreateUser(c, name, *pw) : adminAlterUserPassword(c, name, *pw);
  };
  return {};
}

// GRANT privilege, ... [ON [owner.]object] TO grantee, ... [WITH ADMIN|GRANT OPTION]
// REVOKE privilege, ... [ON [owner.]object] FROM grantee, ...
Status grants(const SqlTokens& t, Translation& out) {
  const bool grant = isWord(t[0], "GRANT");
  std::vector<std::string> privs;
  std::string current;
  std::size_t i = 1;
  for (; i < t.size(); ++i) {
    // Stops at any of the three words; whether TO or FROM suits the verb is checked further down.
    if (isAny(t[i], {"ON", "TO", "FROM"})) break;
    if (t[i].tok == Tok::Comma) {
      privs.push_back(current);
      current.clear();
      continue;
    }
    if (!isName(t[i]) || t[i].tok == Tok::QuotedName) return bad("privilege names are words");
    // Words up to a comma form one privilege, joined by single spaces: GRANT CREATE TABLE, SELECT
    // gives "CREATE TABLE" and "SELECT".
    if (!current.empty()) current += ' ';
    current += nameOf(t[i]);
  }
  if (!current.empty()) privs.push_back(current);
  // Running off the end means no ON, TO or FROM was found; t[i] is read next, so this must return
  // first.
  if (privs.empty() || i >= t.size()) return bad("GRANT privilege [ON object] TO grantee");
  std::string owner, object;
  const bool onObject = isWord(t[i], "ON");
  if (onObject) {
    ++i;
    if (!qualifiedName(t, i, owner, object)) return bad("an object name is missing");
    if (owner.empty()) owner = "";  // filled at execute with the session user
    if (i >= t.size()) return bad("TO grantee is missing");
  }
  if (!isWord(t[i], grant ? "TO" : "FROM")) return bad(grant ? "TO grantee" : "FROM grantee");
  std::vector<std::string> grantees;
  for (++i; i < t.size(); ++i) {
    if (isWord(t[i], "WITH")) break;
    if (t[i].tok == Tok::Comma) continue;
    if (!isName(t[i])) return bad("a grantee is a name");
    grantees.push_back(nameOf(t[i]));
  }
  bool option = false;
  if (i < t.size()) {
    // WITH needs exactly two tokens after it, and the size test keeps t[i + 1] and t[i + 2] in
    // range. ADMIN and GRANT set the same flag, and REVOKE accepts neither.
    if (!grant || i + 3 != t.size() || !isAny(t[i + 1], {"ADMIN", "GRANT"}) ||
        !isWord(t[i + 2], "OPTION"))
      return bad("WITH ADMIN OPTION or WITH GRANT OPTION");
    option = true;
  }
  if (grantees.empty()) return bad("a grantee is missing");
  // ALL is expanded only for an object and only when it stands alone in the list. "ALL PRIVILEGES"
  // matches because the words were joined above.
  if (onObject && privs.size() == 1 && (privs[0] == "ALL" || privs[0] == "ALL PRIVILEGES"))
    privs.assign(std::begin(kObjectPrivileges), std::end(kObjectPrivileges));
  // For system privileges the first in the list stands for the whole statement.
  out.ddlObject = onObject ? object : privs.front();
  // Privileges change what users see: published as an alteration.
  out.ddl = ddlEvent(t, "PRIVILEGE", owner, out.ddlObject);
  // A system privilege belongs to no schema, so the event carries no owner.
  if (!onObject) out.ddl.owner.clear();
  out.command = [=](Connection& c) -> Status {
    const std::string o = owner.empty() ? c.user() : owner;
    for (const auto& g : grantees)
      for (const auto& p : privs) {
        // One call is made for each grantee and privilege: two grantees and three privileges make
        // six. The first failure stops the loops and becomes the command's status, after the
        // earlier pairs have been carried out.
        Status st;
        if (onObject)
          st = grant ? adminGrantObject(c, p, o, object, g, option)
                     : adminRevokeObject(c, p, o, object, g);
        else
          st = grant ? adminGrantSystem(c, p, g, option) : adminRevokeSystem(c, p, g);
        if (!st) return st;
      }
    return Status{};
  };
  return {};
}

Status sequences(const SqlTokens& t, Translation& out) {
  std::size_t i = 2;
  std::string owner, name;
  if (!qualifiedName(t, i, owner, name)) return bad("a sequence name is missing");
  out.ddlObject = name;
  out.ddl = ddlEvent(t, "SEQUENCE", owner, name);
  if (isWord(t[0], "DROP")) {
    if (i != t.size()) return bad("DROP SEQUENCE name");
    out.command = [owner, name](Connection& c) {
      return dropSequence(c, owner.empty() ? c.user() : owner, name);
    };
    return {};
  }
  SequenceOptions opt;
  // Parsing options starts at i, just past the name, whether or not an owner was given.
  Status st = parseSequenceOptions(t, i, opt);
  if (!st) return st;
  out.command = [owner, name, opt](Connection& c) {
    return createSequence(c, owner.empty() ? c.user() : owner, name, opt);
  };
  return {};
}

// CREATE [OR REPLACE] [PUBLIC] SYNONYM [owner.]name FOR [owner.]object;
// DROP [PUBLIC] SYNONYM [owner.]name
Status synonyms(const SqlTokens& t, std::size_t i, bool isPublic, Translation& out) {
  const bool drop = isWord(t[0], "DROP");
  // OR alone is enough here: translateCommand gets this far with OR in second place only after it
  // has matched OR REPLACE.
  const bool replace = isWord(t[1], "OR");
  std::string owner, name, targetOwner, target;
  if (!qualifiedName(t, i, owner, name)) return bad("a synonym name is missing");
  // PUBLIC takes the place of the owner in the calls below, so a written owner would conflict with
  // it.
  if (isPublic && !owner.empty()) return bad("a public synonym has no owner");
  out.ddlObject = name;
  out.ddl = ddlEvent(t, "SYNONYM", isPublic ? "PUBLIC" : owner, name);
  if (drop) {
    if (i != t.size()) return bad("DROP SYNONYM name");
    out.command = [=](Connection& c) {
      return dropSynonym(c, isPublic ? "PUBLIC" : owner.empty() ? c.user() : owner, name);
    };
    return {};
  }
  if (i >= t.size() || !isWord(t[i], "FOR")) return bad("CREATE SYNONYM name FOR object");
  ++i;
  if (!qualifiedName(t, i, targetOwner, target) || i != t.size())
    return bad("CREATE SYNONYM name FOR object");
  out.command = [=](Connection& c) {
    // The synonym's owner and the target's owner default separately: a public synonym for plain
    // EMP points to EMP of the user who runs the command.
    return createSynonym(c, isPublic ? "PUBLIC" : owner.empty() ? c.user() : owner, name,
                         targetOwner.empty() ? c.user() : targetOwner, target, replace);
  };
  return {};
}

}  // namespace

// handled stays true when a recognised statement is malformed, so the caller can tell a syntax
// error from a statement that is not for this code.
Status translateCommand(Connection&, SqlTokens& t, Translation& out, bool& handled) {
  handled = false;
  if (t.size() < 2) return {};
  handled = true;
  out.kind = Translation::Kind::Command;
  if (isWord(t[0], "ALTER") && isWord(t[1], "SESSION")) return alterSession(t, out);
  if (isAny(t[0], {"CREATE", "ALTER", "DROP"}) && isWord(t[1], "USER")) return users(t, out);
  if (isAny(t[0], {"GRANT", "REVOKE"})) return grants(t, out);
  if (isAny(t[0], {"CREATE", "DROP"}) && isWord(t[1], "SEQUENCE")) return sequences(t, out);
  std::size_t i = 1;
  // i skips the optional words: in CREATE OR REPLACE PUBLIC SYNONYM it goes from 1 to 3 to 4, and
  // synonyms starts at the name, index 5.
  if (isWord(t[0], "CREATE") && i + 1 < t.size() && isWord(t[i], "OR") &&
      isWord(t[i + 1], "REPLACE"))
    i += 2;
  const bool isPublic = i < t.size() && isWord(t[i], "PUBLIC");
  if (isPublic) ++i;
  if (isAny(t[0], {"CREATE", "DROP"}) && i < t.size() && isWord(t[i], "SYNONYM"))
    return synonyms(t, i + 1, isPublic, out);
  // No parser matched, so the early marking as a command is taken back.
  handled = false;
  out.kind = Translation::Kind::Sql;
  return {};
}

}  // namespace db::detail

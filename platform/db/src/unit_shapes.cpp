// The shape of triggers and object types read from their heading, for the dictionary.
#include "unit_shapes.h"

#include <charconv>

#include "sql_text.h"

namespace db::detail {

using common::Tok;

// Turns the source text of a trigger or an object type into a description of its heading, without
// compiling it. Both readers split the source into tokens with scanSql and walk them with one
// index, which the name and type helpers take by reference and leave on the first token they did
// not use. The trigger reader reports a mismatch as a Status with a message; the type reader only
// returns false. Both reset their output first and fill it as they go, so after a failure it may
// be half filled and must not be used.
std::string TriggerShape::triggerType() const {
  switch (timing) {
    case TriggerTiming::InsteadOf: return "INSTEAD OF";
    case TriggerTiming::Before: return forEachRow ? "BEFORE EACH ROW" : "BEFORE STATEMENT";
    case TriggerTiming::After: break;
  }
  return forEachRow ? "AFTER EACH ROW" : "AFTER STATEMENT";
}

std::string TriggerShape::triggeringEvent() const {
  std::string out;
  auto add = [&](bool on, const char* word) {
    if (!on) return;
    if (!out.empty()) out += " OR ";
    out += word;
  };
  // The order is fixed here, not taken from the source: a heading with DELETE OR INSERT gives
  // "INSERT OR DELETE".
  add(onInsert, "INSERT");
  add(onUpdate, "UPDATE");
  add(onDelete, "DELETE");
  return out;
}

namespace {

Status bad(std::string_view what) { return fail(err::kInvalidStatement, what); }

// [owner .] name at i.
bool qualified(const SqlTokens& t, std::size_t& i, std::string& owner, std::string& name) {
  if (i >= t.size() || !isName(t[i])) return false;
  name = nameOf(t[i++]);
  owner.clear();
  // A period counts only when a name follows it; otherwise i stays on the period and the first
  // name stands alone with an empty owner.
  if (i + 1 < t.size() && t[i].tok == Tok::Period && isName(t[i + 1])) {
    owner = std::move(name);
    name = nameOf(t[i + 1]);
    i += 2;
  }
  return true;
}

// Reads leading digits only, so 10.5 gives 10. The result stays -1 when there are no digits or the
// number does not fit an int.
int intOf(const SqlToken& k) {
  int v = -1;
  std::from_chars(k.text.data(), k.text.data() + k.text.size(), v);
  return v;
}

// A type as written for an attribute or element: [owner.]name [(n [, m])]
// (or a two-word name such as DOUBLE PRECISION), up to a comma or ")" at depth 0.
void readType(const SqlTokens& t, std::size_t& i, TypeAttr& out) {
  std::string owner, name;
  // REF names the type the reference points at; the word is its modifier.
  if (i + 1 < t.size() && isWord(t[i], "REF") && isName(t[i + 1])) {
    out.typeMod = "REF";
    ++i;
  }
  // Without a type name i stays where it is and typeName stays empty, which is how readTypeShape
  // recognises a collection with no element type.
  if (!qualified(t, i, owner, name)) return;
  out.typeOwner = owner;
  out.typeName = name;
  // NOT and DEFAULT would pass as names too, so they are excluded: DOUBLE PRECISION NOT NULL gives
  // "DOUBLE PRECISION".
  while (i < t.size() && isName(t[i]) && !isWord(t[i], "NOT") && !isWord(t[i], "DEFAULT")) {
    out.typeName += " " + nameOf(t[i]);  // DOUBLE PRECISION, LONG RAW
    ++i;
  }
  if (i < t.size() && t[i].tok == Tok::LParen) {
    std::vector<int> nums;
    for (++i; i < t.size() && t[i].tok != Tok::RParen; ++i)
      if (common::isNumberLiteral(t[i].tok))
        nums.push_back(t[i - 1].tok == Tok::Minus ? -intOf(t[i]) : intOf(t[i]));  // NUMBER(p,-s)
    if (i < t.size()) ++i;
    const bool numeric = out.typeName == "NUMBER" || out.typeName == "DECIMAL" ||
                         out.typeName == "FLOAT";
    // NUMBER(10,-2) gives precision 10 and scale -2, NUMBER(10) gives scale 0, FLOAT(53) leaves
    // the scale unset, and for other types such as VARCHAR2(20) the first number is the length.
    if (numeric) {
      if (!nums.empty()) out.precision = nums[0];
      if (nums.size() > 1) out.scale = nums[1];
      else if (!nums.empty() && out.typeName != "FLOAT") out.scale = 0;
    } else if (!nums.empty()) {
      out.length = nums[0];
    }
  }
  // Anything else up to the end of the item (NOT NULL, defaults) is skipped.
  int depth = 0;
  // Stops on, not after, the comma or the closing parenthesis of the enclosing list, since the
  // caller tests for both. Commas inside a default such as f(1, 2) are at depth 1 and do not end
  // the item.
  while (i < t.size()) {
    if (t[i].tok == Tok::LParen) ++depth;
    else if (t[i].tok == Tok::RParen) {
      if (depth == 0) break;
      --depth;
    } else if (t[i].tok == Tok::Comma && depth == 0) break;
    ++i;
  }
}

}  // namespace

// The source must begin at the word TRIGGER, as createUnit stores it, without CREATE OR REPLACE.
// The clauses are accepted in one order only: name, timing, events, table, REFERENCING, FOR EACH
// ROW, WHEN, body.
Status readTriggerShape(const std::string& source, TriggerShape& out) {
  out = TriggerShape{};
  SqlTokens t;
  Status st = scanSql(source, t);
  if (!st) return st;
  std::size_t i = 0;
  if (i >= t.size() || !isWord(t[i], "TRIGGER")) return bad("TRIGGER name expected");
  ++i;
  std::string owner, name;
  if (!qualified(t, i, owner, name)) return bad("a trigger name is missing");
  if (i < t.size() && isWord(t[i], "BEFORE")) out.timing = TriggerTiming::Before, ++i;
  else if (i < t.size() && isWord(t[i], "AFTER")) out.timing = TriggerTiming::After, ++i;
  else if (i + 1 < t.size() && isWord(t[i], "INSTEAD") && isWord(t[i + 1], "OF"))
    out.timing = TriggerTiming::InsteadOf, i += 2;
  else return bad("BEFORE, AFTER or INSTEAD OF expected");
  for (;;) {
    if (i >= t.size()) return bad("INSERT, UPDATE or DELETE expected");
    if (isWord(t[i], "INSERT")) out.onInsert = true, ++i;
    else if (isWord(t[i], "DELETE")) out.onDelete = true, ++i;
    else if (isWord(t[i], "UPDATE")) {
      out.onUpdate = true;
      ++i;
      if (i < t.size() && isWord(t[i], "OF")) {
        // On entry i is on OF and on later rounds on a comma, so the same increment steps over
        // either.
        do {
          ++i;
          if (i >= t.size() || !isName(t[i])) return bad("a column name is missing");
          out.columns.push_back(nameOf(t[i++]));
        } while (i < t.size() && t[i].tok == Tok::Comma);
      }
    } else return bad("INSERT, UPDATE or DELETE expected");
    if (i < t.size() && isWord(t[i], "OR")) {
      ++i;
      continue;
    }
    break;
  }
  if (i >= t.size() || !isWord(t[i], "ON")) return bad("ON table expected");
  ++i;
  if (!qualified(t, i, out.tableOwner, out.table)) return bad("a table name is missing");
  // qualified has just moved past the table's name, so the token before i is that name without its
  // owner: for HR.EMP the range covers EMP alone.
  out.tableOffset = t[i - 1].offset;
  out.tableLength = t[i - 1].text.size();
  if (i < t.size() && isWord(t[i], "REFERENCING")) {
    ++i;
    // OLD and NEW may come in either order, and one that is not renamed keeps its default name.
    while (i < t.size() && (isWord(t[i], "OLD") || isWord(t[i], "NEW"))) {
      const bool old = isWord(t[i], "OLD");
      ++i;
      if (i < t.size() && isWord(t[i], "AS")) ++i;
      if (i >= t.size() || !isName(t[i])) return bad("a correlation name is missing");
      (old ? out.oldName : out.newName) = nameOf(t[i++]);
    }
  }
  if (i + 2 < t.size() && isWord(t[i], "FOR") && isWord(t[i + 1], "EACH") && isWord(t[i + 2], "ROW")) {
    out.forEachRow = true;
    i += 3;
  }
  if (i < t.size() && isWord(t[i], "WHEN")) {
    ++i;
    if (i >= t.size() || t[i].tok != Tok::LParen) return bad("WHEN (condition) expected");
    const std::size_t open = i;
    int depth = 0;
    for (; i < t.size(); ++i) {
      if (t[i].tok == Tok::LParen) ++depth;
      else if (t[i].tok == Tok::RParen && --depth == 0) break;
    }
    if (i >= t.size()) return bad("WHEN (condition) is not closed");
    if (i > open + 1) {
      const std::size_t from = t[open + 1].offset;
      // Cut from the source rather than joined from tokens, so spacing survives; the outer
      // parentheses are left out. WHEN () never gets here and leaves the clause empty.
      out.whenClause = source.substr(from, t[i - 1].offset + t[i - 1].text.size() - from);
    }
    ++i;
  }
  // INSTEAD OF triggers work row by row even when the heading does not say FOR EACH ROW.
  if (out.timing == TriggerTiming::InsteadOf) out.forEachRow = true;
  if (i >= t.size()) return bad("the trigger's body is missing");
  out.body = source.substr(t[i].offset);
  return {};
}

// The source must begin at the word TYPE. Collections and OBJECT (...) lists are described; any
// other form after AS or IS gives false.
bool readTypeShape(const std::string& source, TypeShape& out) {
  out = TypeShape{};
  SqlTokens t;
  if (!scanSql(source, t)) return false;
  std::size_t i = 0;
  if (i >= t.size() || !isWord(t[i], "TYPE")) return false;
  ++i;
  std::string owner, name;
  if (!qualified(t, i, owner, name)) return false;
  while (i < t.size() && (isWord(t[i], "FORCE") || isWord(t[i], "AUTHID") ||
                          isWord(t[i], "CURRENT_USER") || isWord(t[i], "DEFINER")))
    ++i;
  if (i >= t.size() || !(isWord(t[i], "AS") || isWord(t[i], "IS"))) return false;
  ++i;
  if (i >= t.size()) return false;
  if (isWord(t[i], "VARRAY") || isWord(t[i], "TABLE") ||
      (isWord(t[i], "VARYING") && i + 1 < t.size() && isWord(t[i + 1], "ARRAY"))) {
    out.collection = true;
    const bool table = isWord(t[i], "TABLE");
    out.collType = table ? "TABLE" : "VARYING ARRAY";
    i += isWord(t[i], "VARYING") ? 2 : 1;
    if (!table) {
      // VARRAY(10) OF NUMBER sets upperBound to 10 and moves i three tokens on, to OF. A TABLE has
      // no bound and keeps -1.
      if (i + 2 >= t.size() || t[i].tok != Tok::LParen || !common::isNumberLiteral(t[i + 1].tok))
        return false;
      out.upperBound = intOf(t[i + 1]);
      i += 3;
    }
    if (i >= t.size() || !isWord(t[i], "OF")) return false;
    ++i;
    readType(t, i, out.element);
    return !out.element.typeName.empty();
  }
  if (!isWord(t[i], "OBJECT")) return false;
  ++i;
  if (i >= t.size() || t[i].tok != Tok::LParen) return false;
  ++i;
  while (i < t.size() && t[i].tok != Tok::RParen) {
    std::string kind = "PUBLIC";
    bool method = false;
    while (i < t.size() && (isWord(t[i], "MEMBER") || isWord(t[i], "STATIC") ||
                            isWord(t[i], "MAP") || isWord(t[i], "ORDER") ||
                            isWord(t[i], "CONSTRUCTOR"))) {
      if (isWord(t[i], "MAP") || isWord(t[i], "ORDER")) kind = nameOf(t[i]);
      // After a modifier only FUNCTION or PROCEDURE may follow; anything else makes the reader
      // return false. MAP and ORDER also become the method's kind, while the other modifiers leave
      // it PUBLIC.
      method = true;
      ++i;
    }
    if (i < t.size() && (isWord(t[i], "FUNCTION") || isWord(t[i], "PROCEDURE"))) {
      TypeMethod m;
      m.function = isWord(t[i], "FUNCTION");
      m.kind = kind;
      ++i;
      if (i < t.size() && isName(t[i])) m.name = nameOf(t[i++]);
      out.methods.push_back(std::move(m));
      // Skip the heading's parameters and result up to the item's end.
      int depth = 0;
      // Parameter commas sit at depth 1, so only a comma between items or the parenthesis closing
      // the object's list ends the skip.
      while (i < t.size()) {
        if (t[i].tok == Tok::LParen) ++depth;
        else if (t[i].tok == Tok::RParen) {
          if (depth == 0) break;
          --depth;
        } else if (t[i].tok == Tok::Comma && depth == 0) break;
        ++i;
      }
    } else if (!method && i < t.size() && isName(t[i])) {
      if (isWord(t[i], "PRAGMA")) {
        int depth = 0;
        while (i < t.size() && !(depth == 0 && (t[i].tok == Tok::Comma || t[i].tok == Tok::RParen))) {
          if (t[i].tok == Tok::LParen) ++depth;
          if (t[i].tok == Tok::RParen) --depth;
          ++i;
        }
      } else {
        TypeAttr a;
        a.name = nameOf(t[i++]);
        readType(t, i, a);
        out.attrs.push_back(std::move(a));
      }
    } else {
      return false;
    }
    if (i < t.size() && t[i].tok == Tok::Comma) ++i;
  }
  // The loop ends on the list's closing parenthesis or at the end of the tokens; the latter means
  // the list was never closed. Text after the parenthesis is not examined.
  return i < t.size();
}

}  // namespace db::detail

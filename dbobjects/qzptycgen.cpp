// Source text of an object type as the type wizard makes it: the CREATE TYPE statement of its specification.
#include "dbobjects/qzptycgen.h"

#include <algorithm>

#include "common/env.h"
#include "common/errors.h"
#include "common/lexer.h"
#include "common/token.h"
#include "dbobjects/qzpdblabel.h"
#include "dbobjects/qzpdbname.h"
#include "engine/parser.h"
#include "nls/nls.h"

namespace qz {

namespace {

bool identifierChars(std::string_view name) {
  if (name.empty() || name.size() > 128 || !(name[0] >= 'A' && name[0] <= 'Z')) return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#';
    if (!ok) return false;
  }
  return true;
}

// A name the dictionary can hold and give back as it is: some text, valid
// UTF-8, with no line end or other control character (the database's
// scanner ends a quoted name at a line end). Otherwise an error is pushed.
bool usableName(common::Env& env, std::string_view name) {
  if (name.empty()) {
    env.errors().push(kQzptyNoName);
    return false;
  }
  const bool control = std::any_of(name.begin(), name.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
  if (control || !nls::isValidUtf8(name)) {
    env.errors().push(kQzptyBadName, {name});
    return false;
  }
  return true;
}

// An upper-case identifier that is no reserved word of Halvec or SQL: it
// reads back as itself without quotes.
bool plainIdentifier(std::string_view name) {
  if (!identifierChars(name)) return false;
  const common::Tok word = common::lookupWord(name);
  return !common::isReservedWord(word) && !(static_cast<std::uint32_t>(word) & 0x80000000u);
}

// One expression, as the language's scanner and parser read it: no
// statement end and no comment (the default is written inside a
// declaration), no comma outside parentheses, and text that parses as the
// value of a declaration.
bool oneExpression(std::string_view text) {
  common::ScanOptions o;
  o.comments = true;
  common::Lexer lex(text, o);
  int depth = 0;
  bool any = false;
  for (common::Token t = lex.next(); t.tok != common::Tok::None; t = lex.next()) {
    if (common::isComment(t.tok) || t.tok == common::Tok::Semicolon) return false;
    any = true;
    if (t.tok == common::Tok::LParen) ++depth;
    else if (t.tok == common::Tok::RParen && --depth < 0) return false;
    else if (t.tok == common::Tok::Comma && depth == 0) return false;
  }
  if (lex.status() != 0 || depth != 0 || !any) return false;
  return !engine::parseUnit("DECLARE v NUMBER := ", text, "; BEGIN NULL; END;").hasErrors();
}

// A parameter's or a result's datatype: the language takes no size there.
qzptd unconstrained(const qzptd& type) {
  qzptd t = type;
  t.length = t.precision = t.scale = 0;
  return t;
}

// The datatype as a declaration shows it; the owner only when asked.
std::string typeText(const qzptd& type, bool withOwner) {
  qzptd t = type;
  // Built-in datatypes (no owner) are keywords written as they are.
  const bool builtin = type.owner.empty() && (identifierChars(type.name) || type.name == "DOUBLE PRECISION");
  t.name = builtin ? type.name : qzptyname(type.name);
  if (!type.owner.empty()) t.owner = qzptyname(type.owner);
  return qzptdtext(t, withOwner);
}

std::optional<std::string> parameterText(common::Env& env, const qzptp& p) {
  if (!usableName(env, p.name)) return std::nullopt;
  std::string out = qzptyname(p.name);
  out += p.mode == 3 ? " IN OUT " : p.mode == 2 ? " OUT " : " IN ";
  out += typeText(unconstrained(p.type), false);
  if (p.mode == 1 && !p.defaultValue.empty()) {
    if (!oneExpression(p.defaultValue)) {
      env.errors().push(kQzptyBadDefault, {p.name});
      return std::nullopt;
    }
    out += " DEFAULT " + p.defaultValue;
  }
  return out;
}

}  // namespace

std::string qzptyname(std::string_view name) {
  return plainIdentifier(name) ? std::string(name) : qzpdbquoted(name);
}

std::string qzptmrestrictref(const qzptm* method, std::uint32_t purity, bool pragma) {
  static constexpr std::string_view kWords[] = {"RNDS", "WNDS", "RNPS", "WNPS"};
  std::string words;
  for (int bit = 3; bit >= 0; --bit) {
    if (!(purity & (1u << bit))) continue;
    if (!words.empty()) words += ", ";
    words += kWords[bit];
  }
  if (words.empty() || !pragma) return words;
  return "PRAGMA RESTRICT_REFERENCES (" + (method ? qzptyname(method->name) : std::string("DEFAULT")) + ", " + words +
         ")";
}

std::optional<std::string> qzptmdecl(common::Env& env, const qzptm& m) {
  if (!usableName(env, m.name)) return std::nullopt;
  std::string out;
  out = qzptmheadword(m.kind);
  out += qzptyname(m.name);
  if (!m.parameters.empty()) {
    out += "(";
    for (std::size_t i = 0; i < m.parameters.size(); ++i) {
      auto p = parameterText(env, m.parameters[i]);
      if (!p) return std::nullopt;
      if (i) out += ", ";
      out += *p;
    }
    out += ")";
  }
  if (m.returnType) out += " RETURN " + typeText(unconstrained(*m.returnType), false);
  return out;
}

std::optional<std::string> qzptycgenerate(common::Env& env, const qzpso& type, std::string_view owner, bool body) {
  if (!usableName(env, type.name)) return std::nullopt;
  std::string out = body ? "TYPE BODY " : "CREATE TYPE ";
  if (!body && !owner.empty()) out += qzptyname(owner) + ".";
  out += qzptyname(type.name);
  if ((type.typeKind & 0xC) && type.element) {
    out += type.typeKind == 8 ? " AS TABLE OF " : " AS VARRAY(" + std::to_string(type.upperBound) + ") OF ";
    out += typeText(*type.element, true);
    return out + ";";
  }
  if (type.attributes.empty()) {
    // A bare forward declaration would silently lose the methods.
    if (!type.methods.empty()) {
      env.errors().push(kQzptyMethodsOnly, {type.name});
      return std::nullopt;
    }
    return out + ";";
  }
  out += body ? " AS" : " AS OBJECT (\n  ";
  if (!body) {
    for (std::size_t i = 0; i < type.attributes.size(); ++i) {
      const qzpat& a = type.attributes[i];
      if (a.type.name.empty()) {
        env.errors().push(kQzptyNoName);
        return std::nullopt;
      }
      if (!usableName(env, a.name)) return std::nullopt;
      if (i) out += ",\n  ";
      out += qzptyname(a.name) + " " + typeText(a.type, a.type.owner != owner);
    }
  }
  for (const qzptm& m : type.methods) {
    auto decl = qzptmdecl(env, m);
    if (!decl) return std::nullopt;
    if (body) {
      out += "\n  " + *decl + " IS\n  BEGIN\n    \n  END;\n";
      continue;
    }
    out += ",\n  " + *decl;
    // A pragma without assertions would be an empty line: left out.
    if (m.purity & kQzptmPragma) {
      const std::string pragma = qzptmrestrictref(&m, m.purity, true);
      if (!pragma.empty()) out += ",\n  " + pragma;
    }
  }
  // Without methods the body still ends on a line of its own.
  if (body) return out + (type.methods.empty() ? "\nEND;" : "END;");
  if (type.purity & 0xF) out += ",\n  " + qzptmrestrictref(nullptr, type.purity, true);
  return out + "\n);";
}

}  // namespace qz

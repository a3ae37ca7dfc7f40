// The resolver of a Java object as text and back: "((pattern schema) ...)".
#include "dbobjects/qzpsoresolver.h"

#include "common/env.h"
#include "common/lexer.h"
#include "dbobjects/qzpdbname.h"
#include "foundation/qzxst.h"

namespace qz {

namespace {

using common::Tok;

void appendName(std::string& out, std::string_view name) {
  out += qzxstissql(name) ? std::string(name) : qzpdbquoted(name);
}

// A name token's text: a quoted name without its quotes, "" standing for one.
std::string nameText(std::string_view token, Tok tok) {
  if (tok != Tok::QuotedName || token.size() < 2) return std::string(token);
  std::string out;
  const std::string_view inner = token.substr(1, token.size() - 2);
  for (std::size_t i = 0; i < inner.size(); ++i) {
    out += inner[i];
    if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
  }
  return out;
}

bool isName(Tok t) { return t == Tok::Asterisk || common::isNameLike(t); }

}  // namespace

std::string qzpsofmtresolver(const std::vector<qzpresolver>& entries) {
  std::string out = "(";
  for (const qzpresolver& e : entries) {
    out += '(';
    appendName(out, e.pattern);
    out += ' ';
    appendName(out, e.schema);
    out += ')';
  }
  out += ')';
  return out;
}

common::MsgCode qzpsoparseresolver(common::Env& env, std::string_view text, std::vector<qzpresolver>& entries) {
  common::Lexer lexer(text);
  // Parentheses and the pair being read are kept apart: a name inside
  // a pair's parentheses first gives the pattern, then the schema.
  int depth = 0;
  bool pending = false;  // a pattern read, its schema not yet
  bool malformed = false;
  Tok previous = Tok::None;
  qzpresolver entry;
  for (common::Token t = lexer.next(); t.tok != Tok::None && !malformed; previous = t.tok, t = lexer.next()) {
    if (t.tok == Tok::LParen || t.tok == Tok::RParen) {
      // A pair that ends (or nests) before its schema is no pair.
      malformed = pending;
      depth += t.tok == Tok::LParen ? 1 : -1;
      malformed = malformed || depth < 0;
    } else if (isName(t.tok)) {
      if (depth != 2) continue;
      std::string name = nameText(lexer.text(t), t.tok);
      if (name.empty()) {
        malformed = true;
      } else if (!pending) {
        entry = {{}, std::move(name)};
        pending = true;
      } else if (previous == Tok::Slash) {
        entry.pattern += "/" + name;
      } else {
        entry.schema = std::move(name);
        entries.push_back(std::move(entry));
        pending = false;
      }
    } else if (t.tok != Tok::Slash && t.tok != Tok::Comma) {
      break;
    }
  }
  if (malformed || pending || depth != 0 || lexer.status() != 0) {
    env.errors().push(kQzpsoResolverUnbalanced);
    return kQzpsoResolverUnbalanced;
  }
  return 0;
}

}  // namespace qz

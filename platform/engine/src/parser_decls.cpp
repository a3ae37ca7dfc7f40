// Halvec parser: declarations (variables, constants, types, records, cursors,
// pragmas) and type marks.
#include "parser_impl.h"

namespace engine::parsing {

// ---- declarations ------------------------------------------------------------

// After one item of a list: recover from an error in it, and make sure the
// list moves on.
void Parser::afterItem(std::size_t before) {
  // panic_ set means a syntax error in the item just parsed has not been recovered from. If tokens
  // were consumed and the last one was a semicolon, the parser already stands at the start of the
  // next item.
  if (panic_) {
    if (p_ > before && prev_ == Tok::Semicolon) {
      panic_ = false;  // the broken item still ended where it should
    } else {
      recover();
    }
  }
  // Neither the item nor the recovery consumed a token, so the calling loop would meet the same
  // token forever; one token is dropped to guarantee progress.
  if (p_ == before && !atEnd()) {
    syntaxError({});
    advance();
    recover();
  }
}

// Stops in front of BEGIN, END or the end of the text and leaves that token to the caller.
Node* Parser::parseDeclList(bool packageSpec) {
  Node* list = mk(NodeKind::DeclList, tok());
  panic_ = false;
  bool bodySeen = false;  // items come before subprogram bodies
  while (!atEnd() && !is(Tok::KwBegin) && !is(Tok::KwEnd)) {
    std::size_t before = p_;
    if (options_.version1 && !stopped_) convert(27, posOf(tok()));
    if (Node* d = parseDeclaration(packageSpec)) {
      list->append(finish(d));
      // A subprogram without kFlagSpec has a body; a mere heading does not set bodySeen, so
      // variables may still follow it.
      bool body = d->kind == NodeKind::Subprogram && !d->has(kFlagSpec);
      if (body && packageSpec) report(150, d->pos, "a package specification holds headings, not bodies");
      bool item = d->kind == NodeKind::VarDecl || d->kind == NodeKind::TypeDecl ||
                  d->kind == NodeKind::SubtypeDecl || d->kind == NodeKind::CursorDecl ||
                  d->kind == NodeKind::ExceptionDecl;
      if (item && bodySeen) report(150, d->pos, "declarations come before subprogram bodies");
      bodySeen = bodySeen || body;
    }
    afterItem(before);
    // ELSE, ELSIF, WHEN and EXCEPTION do not end this loop, yet recovery stops before them. The
    // stray word is reported and consumed here so that the second recover() can get past it.
    if (isBlockWord(at()) && !is(Tok::KwBegin) && !is(Tok::KwEnd) && !atEnd()) {
      syntaxError("a declaration");
      advance();
      recover();
    }
  }
  return list;
}

Node* Parser::parseDeclaration(bool packageSpec) {
  switch (at()) {
    case Tok::KwProcedure:
    case Tok::KwFunction:
      return parseSubprogram(0, nullptr);
    case Tok::KwType:
      // TYPE is not reserved: "TYPE t IS ..." declares a type, "type VARCHAR2(10);"
      // a variable named TYPE.
      if (at(1) == Tok::KwConstant || at(1) == Tok::KwException ||
          (isNameToken(1) && at(2) != Tok::KwIs && at(2) != Tok::KwAs)) {
        // Leaves the switch with nothing consumed, so the code below reads TYPE itself as the
        // declared name.
        break;
      }
      return parseTypeDecl();
    case Tok::KwSubtype: {
      advance();
      const Token& t = tok();
      Node* s = mk(NodeKind::SubtypeDecl, t);
      s->text = name("a subtype name");
      expect(Tok::KwIs, "IS");
      s->append(parseTypeRef(false));
      v1CharType(s->last);
      notNull(s);
      endStatement();
      return s;
    }
    case Tok::KwCursor:
      return parseCursorDecl();
    case Tok::KwPragma:
      return parsePragma(true);
    default:
      break;
  }
  if (!isNameToken() && !common::isWord(at())) {
    syntaxError("a declaration");
    return nullptr;
  }
  // Taken before name() moves on, so that the node starts at the declared name and message 306
  // points to it.
  const Token t = tok();
  std::string_view n = name("a name");
  if (is(Tok::KwException)) {
    advance();
    Node* e = mk(NodeKind::ExceptionDecl, t);
    e->text = n;
    endStatement();
    return e;
  }
  Node* v = mk(NodeKind::VarDecl, t);
  v->text = n;
  if (accept(Tok::KwConstant)) v->flags |= kFlagConstant;
  v->append(parseTypeRef(false));
  // Has to run before defaultValue(), while the last child is still the type.
  v1CharType(v->last);
  notNull(v);
  // defaultValue() stands first because it must run in every case: it appends the default or an
  // empty node, which gives a VarDecl two children. "x CONSTANT NUMBER;" gets 306, "x NUMBER;"
  // does not.
  if (!defaultValue(v) && (v->has(kFlagConstant) || v->has(kFlagNotNull))) report(306, t);
  endStatement();
  return v;
}

Node* Parser::parseTypeDecl() {
  advance();  // TYPE
  const Token& t = tok();
  Node* d = mk(NodeKind::TypeDecl, t);
  d->text = name("a type name");
  expectIsAs();
  const Token& k = tok();
  if (accept(Tok::KwRecord)) {
    Node* r = mk(NodeKind::RecordDef, k);
    expect(Tok::LParen, "\"(\"");
    do {
      r->append(parseField());
      // After a broken field this skips to the next comma or closing parenthesis and clears
      // panic_, so the fields behind it are still parsed.
      listItemDone();
    } while (accept(Tok::Comma));
    expect(Tok::RParen, "\")\"");
    d->append(r);
  } else if (accept(Tok::KwTable)) {
    Node* tb = mk(NodeKind::TableDef, k);
    expect(Tok::KwOf, "OF");
    tb->append(parseTypeRef(false));
    // NOT NULL belongs to the elements and is written before INDEX BY, so it is read between the
    // two types. The flag sits on the TableDef.
    notNull(tb);
    if (accept(Tok::KwIndex)) {
      expect(Tok::KwBy, "BY");
      tb->append(parseTypeRef(false));
    } else {
      // Keeps the second child in place: element type first, then index type or an empty node.
      tb->append(empty());
    }
    d->append(tb);
  } else if (accept(Tok::KwVarray)) {
    Node* va = mk(NodeKind::VarrayDef, k);
    expect(Tok::LParen, "\"(\"");
    // The size limit is the first child and the element type the second, the reverse of a
    // TableDef, whose element type comes first.
    va->append(parseExpr());
    expect(Tok::RParen, "\")\"");
    expect(Tok::KwOf, "OF");
    va->append(parseTypeRef(false));
    notNull(va);
    d->append(va);
  } else {
    // The TypeDecl is returned without a definition child in this case.
    syntaxError("RECORD, TABLE or VARRAY");
  }
  endStatement();
  return d;
}

Node* Parser::parseField() {
  const Token& t = tok();
  Node* f = mk(NodeKind::Field, t);
  f->text = name("a field name");
  f->append(parseTypeRef(false));
  v1CharType(f->last);
  notNull(f);
  // The result is ignored: unlike a variable, a NOT NULL field without a default gets no message
  // here.
  defaultValue(f);
  return f;
}

// CURSOR c [(params)] [RETURN type] [IS query];
Node* Parser::parseCursorDecl() {
  advance();
  const Token& t = tok();
  Node* c = mk(NodeKind::CursorDecl, t);
  c->text = name("a cursor name");
  // A cursor has its parameters, return type and query as children in that order. Whatever is left
  // out gets an empty list or an empty node, so the positions hold.
  c->append(is(Tok::LParen) ? parseParams(true) : mk(NodeKind::ParamList, tok()));
  if (accept(Tok::KwReturn)) {
    c->append(parseTypeRef(true));
  } else {
    c->append(empty());
  }
  if (accept(Tok::KwIs)) {
    if (is(Tok::LParen) && at(1) == Tok::KwSelect) {
      advance();
      c->append(parseSql(SqlKind::Query, true));
      expect(Tok::RParen, "\")\"");
    } else if (is(Tok::KwSelect)) {
      c->append(parseSql(SqlKind::Query, false));
    } else {
      syntaxError("SELECT");
      c->append(empty());
    }
  } else {
    c->append(empty());
  }
  endStatement();
  return c;
}

// PRAGMA name [(args)];
Node* Parser::parsePragma(bool needSemicolon) {
  const Token& start = advance();
  const Token& t = tok();
  Node* pr = mk(NodeKind::Pragma, start);
  pr->text = name("a pragma name");
  switch (t.tok) {
    case Tok::KwInterface: pr->op = static_cast<std::uint16_t>(PragmaKind::Interface); break;
    case Tok::KwExceptionInit: pr->op = static_cast<std::uint16_t>(PragmaKind::ExceptionInit); break;
    case Tok::KwRestrictReferences: pr->op = static_cast<std::uint16_t>(PragmaKind::RestrictReferences); break;
    default:
      if (!pr->text.empty()) report(803, t, std::string(pr->text));
      break;
  }
  if (accept(Tok::LParen)) {
    do {
      // DEFAULT is a keyword token, so it is turned into an identifier node here instead of going
      // through parseExpr().
      if (is(Tok::KwDefault)) {
        Node* d = mk(NodeKind::Ident, advance());
        d->text = "DEFAULT";
        pr->append(d);
      } else {
        pr->append(parseExpr());
      }
    } while (accept(Tok::Comma));
    expect(Tok::RParen, "\")\"");
  }
  if (needSemicolon) endStatement();
  return finish(pr);
}

// type_mark [(constraint)] | name%TYPE | name%ROWTYPE | REF name
Node* Parser::parseTypeRef(bool unconstrained) {
  Node* tr = mk(NodeKind::TypeRef, tok());
  if (is(Tok::KwRef) && isNameToken(1)) {  // REF t; a type named REF stays a name
    advance();
    tr->flags |= kFlagRef;
  }
  Node* nm = nullptr;
  const Token& t = tok();
  // Both words must match before either is consumed; DOUBLE or LONG alone is taken as an ordinary
  // type name below.
  if ((isIdentWord("DOUBLE") && isIdentWord("PRECISION", 1)) || (isIdentWord("LONG") && isIdentWord("RAW", 1))) {
    nm = mk(NodeKind::Ident, t);
    nm->text = isIdentWord("DOUBLE") ? "DOUBLE PRECISION" : "LONG RAW";
    advance();
    advance();
  } else if (isNameToken() || common::isWord(at())) {
    nm = ident(t);
    if (!isNameToken()) reservedName(t);
    advance();
    // Each selector wraps what came before: a.b.c becomes a Dot for c over a Dot for b over a, all
    // positioned at a.
    while (is(Tok::Period) && (isNameToken(1) || common::isWord(at(1)))) {
      advance();
      Node* d = mk(NodeKind::Dot, nm->pos);
      selector(d, advance());
      d->append(nm);
      nm = d;
    }
    if (is(Tok::AttType) || is(Tok::AttRowtype)) {
      Node* a = mk(NodeKind::Attr, nm->pos);
      a->text = is(Tok::AttType) ? "TYPE" : "ROWTYPE";
      advance();
      a->append(nm);
      nm = a;
    }
  } else {
    syntaxError("a type");
    nm = a_.node(NodeKind::Empty, posOf(t));
  }
  tr->append(nm);
  if (is(Tok::LParen)) {
    // In both modes the constraint is still parsed after the report, so parsing continues behind
    // its closing parenthesis.
    if (unconstrained) {
      if (options_.version1) {
        convert(31, posOf(tok()), nm->kind == NodeKind::Ident ? nm->text : std::string_view{});
      } else {
        report(404, tok());
      }
    }
    Node* c = mk(NodeKind::List, advance());
    do {
      // An asterisk, as in NUMBER(*, 2), cannot start an expression, so parseExpr() would report
      // an error for it.
      if (is(Tok::Asterisk)) {
        c->append(mk(NodeKind::Star, advance()));
      } else {
        c->append(parseExpr());
      }
    } while (accept(Tok::Comma));
    expect(Tok::RParen, "\")\"");
    tr->append(c);
  } else {
    tr->append(empty());
  }
  return finish(tr);
}

}  // namespace engine::parsing

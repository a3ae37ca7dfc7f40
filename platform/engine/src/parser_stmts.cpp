// Halvec parser: statements, statement lists, conditions, loops and
// exception handlers.
#include "parser_impl.h"

namespace engine::parsing {

// ---- statements --------------------------------------------------------------

Node* Parser::parseStmtList(bool needOne) {
  // Parses statements until a token that ends a list, handing a label on to the statement that
  // directly follows it. A null from parseStatement adds no node, but attempted is already true by
  // then, so the check after the loop does not report the same spot twice.
  Node* list = mk(NodeKind::StmtList, tok());
  panic_ = false;
  std::string_view label;
  bool labelPending = false;
  bool attempted = false;  // a broken statement already has its message
  while (!isStmtListEnd(at())) {
    attempted = true;
    std::size_t before = p_;
    // In version-1 tolerance code 27 is reported at the start of every statement, including labels
    // and the statements of nested lists, since those come through here too.
    if (options_.version1 && !stopped_) convert(27, posOf(tok()));
    Node* s = parseStatement(labelPending ? label : std::string_view{});
    // The label holds for one statement only. In "<<a>> <<b>> LOOP" the loop receives b, because
    // reading the second label replaces the first.
    labelPending = false;
    if (s) {
      list->append(finish(s));
      if (s->kind == NodeKind::Label) {
        label = s->text;
        labelPending = true;
      }
    }
    afterItem(before);
  }
  // A label at the end of a list still needs a statement after it, even where an empty list is
  // allowed: "<<done>> END" is reported here.
  if (!stopped_ && (labelPending || (needOne && !attempted))) syntaxError("a statement");
  return list;
}

// Decides by the first token: a reserved word misused as a target, then the keyword statements,
// then SQL, then a name that starts an assignment or a call. The label matters only to loops and
// blocks. The result is null only when no statement starts here, and that is already reported.
Node* Parser::parseStatement(std::string_view label) {
  DepthGuard g(*this);
  // A copy, because positions and messages below still need the first token after advance() has
  // moved on.
  const Token t = tok();
  if (common::isReservedWord(t.tok) && !isBlockWord(t.tok) && (at(1) == Tok::Assign || at(1) == Tok::Period)) {
    // A reserved word as the target of an assignment, e.g. "in := 1;".
    reservedName(t);
    // The tree gets a normal Assign despite the message, with the whole path as its target ("in.x
    // := 1"). If ":=" is missing, the node has the target as its only child.
    Node* target = parsePostfix(ident(advance()));
    Node* a = mk(NodeKind::Assign, t);
    a->append(target);
    if (expect(Tok::Assign, "\":=\"")) a->append(parseExpr());
    endStatement();
    return a;
  }
  switch (t.tok) {
    // A label takes no ";", so endStatement is not called. parseStmtList reads the text from this
    // node and passes it to the next statement.
    case Tok::LabelStart: {
      advance();
      Node* l = mk(NodeKind::Label, t);
      l->text = name("a label");
      expect(Tok::LabelEnd, "\">>\"");
      return l;
    }
    case Tok::KwIf:
      return parseIf();
    case Tok::KwCase:
      return parseCase(false);
    case Tok::KwLoop:
      return parseLoop(t, label);
    case Tok::KwWhile: {
      advance();
      Node* cond = parseExpr();
      Node* loop = parseLoop(tok(), label);
      // parseLoop built a basic loop positioned at LOOP with the body as its only child. It is
      // turned into a WHILE here: the position goes back to WHILE, the kind changes, and the
      // condition is linked in front of the body, which stays last as in the other loop kinds.
      loop->pos = posOf(t);
      loop->op = static_cast<std::uint16_t>(LoopKind::While);
      cond->next = loop->first;
      loop->first = cond;
      return loop;
    }
    case Tok::KwFor:
      return parseFor(label);
    case Tok::KwExit: {
      advance();
      Node* e = mk(NodeKind::Exit, t);
      // loopDepth_ counts the loops around this statement. Outside a loop the error is reported,
      // but the node is still built.
      if (loopDepth_ == 0) report(502, t);
      // WHEN is ruled out as a label name because it opens the condition, as in "EXIT WHEN done".
      // Exit has exactly one child either way, the condition or an Empty node.
      if (isNameToken() && !is(Tok::KwWhen)) e->text = nameText(advance());
      if (accept(Tok::KwWhen)) {
        e->append(parseExpr());
      } else {
        e->append(empty());
      }
      endStatement();
      return e;
    }
    case Tok::KwGoto: {
      advance();
      Node* g2 = mk(NodeKind::Goto, t);
      g2->text = name("a label");
      endStatement();
      return g2;
    }
    case Tok::KwNull: {
      advance();
      endStatement();
      return mk(NodeKind::NullStmt, t);
    }
    case Tok::KwRaise: {
      advance();
      Node* r = mk(NodeKind::Raise, t);
      // RAISE without a name passes the current exception on, so it is accepted only while
      // parseHandlers is inside a handler body.
      if (is(Tok::Semicolon) && handlerDepth_ == 0) report(510, t);
      r->append(is(Tok::Semicolon) ? empty() : parseNameExpr());
      endStatement();
      return r;
    }
    case Tok::KwReturn: {
      advance();
      Node* r = mk(NodeKind::Return, t);
      // The comparison below catches both misuses at once: "RETURN;" in a function (true == true)
      // and "RETURN x;" outside one (false == false). Version-1 tolerance takes the first case out
      // beforehand and records it as conversion 4 instead of error 504.
      if (is(Tok::Semicolon) && inFunction_ && options_.version1) {
        convert(4, posOf(t));
      } else if (is(Tok::Semicolon) == inFunction_) {
        report(504, t);
      }
      r->append(is(Tok::Semicolon) ? empty() : parseExpr());
      endStatement();
      return r;
    }
    case Tok::KwDeclare:
    case Tok::KwBegin: {
      // Restored after the block, so that the EXIT check for later statements sees the loop count
      // of this level whatever parseBlock did to it.
      int saveLoops = loopDepth_;
      Node* b = parseBlock(label);
      loopDepth_ = saveLoops;
      return b;
    }
    case Tok::KwOpen: {
      advance();
      Node* o = mk(NodeKind::Open, t);
      o->append(parseNameExpr());
      endStatement();
      return o;
    }
    case Tok::KwFetch: {
      advance();
      Node* f = mk(NodeKind::Fetch, t);
      f->append(parseNameExpr());
      // The target list is appended even when INTO is missing, so Fetch has two children in either
      // case.
      Node* into = mk(NodeKind::List, tok());
      if (expect(Tok::KwInto, "INTO")) {
        do into->append(parseNameExpr());
        while (accept(Tok::Comma));
      }
      f->append(into);
      endStatement();
      return f;
    }
    case Tok::KwClose: {
      // CLOSE is not reserved: "close := 1;" or "close(x);" use a name.
      if (!isNameToken(1) && at(1) != Tok::Bind) break;
      // When the check above breaks out instead, CLOSE is still unread and the name branch at the
      // end of the method takes it as an ordinary name.
      advance();
      Node* c = mk(NodeKind::Close, t);
      c->append(parseNameExpr());
      endStatement();
      return c;
    }
    default:
      break;
  }
  if (sqlStarts()) {
    SqlKind kind = SqlKind::SelectInto;
    switch (t.tok) {
      case Tok::KwSelect: kind = SqlKind::SelectInto; break;
      case Tok::KwInsert: kind = SqlKind::Insert; break;
      case Tok::KwUpdate: kind = SqlKind::Update; break;
      case Tok::KwDelete: kind = SqlKind::Delete; break;
      case Tok::KwLock: kind = SqlKind::Lock; break;
      case Tok::KwCommit: kind = SqlKind::Commit; break;
      case Tok::KwRollback: kind = SqlKind::Rollback; break;
      case Tok::KwSavepoint: kind = SqlKind::Savepoint; break;
      // Of the words sqlStarts accepts, only SET has no case of its own, and it is accepted only
      // before TRANSACTION.
      default: kind = SqlKind::SetTransaction; break;
    }
    // Transaction control in a trigger is reported as 611 but still parsed, so the rest of the
    // statement causes no further errors.
    if (unitKind_ == kUnitTrigger && (kind == SqlKind::Commit || kind == SqlKind::Rollback ||
                                       kind == SqlKind::Savepoint || kind == SqlKind::SetTransaction)) {
      report(611, t);
    }
    // parseSql stops in front of the ";", which endStatement then consumes.
    Node* s = parseSql(kind, false);
    endStatement();
    return s;
  }
  if (isNameToken() || is(Tok::Bind)) {
    // The name is parsed before it is known whether this is an assignment or a call; the token
    // after it decides.
    Node* target = parseNameExpr();
    if (is(Tok::Assign)) {
      advance();
      Node* a = mk(NodeKind::Assign, t);
      a->append(target);
      a->append(parseExpr());
      endStatement();
      return a;
    }
    Node* c = mk(NodeKind::CallStmt, t);
    c->append(target);
    if (!is(Tok::Semicolon)) {
      syntaxError("\":=\" or \";\"");
      // Returns without endStatement, which would look for the same missing ";" that was just
      // reported.
      return c;
    }
    endStatement();
    return c;
  }
  syntaxError("a statement");
  return nullptr;
}

// Looks at most one token ahead and consumes nothing, so parseStatement can still read the word as
// a name when the answer is false.
bool Parser::sqlStarts() {
  switch (at()) {
    case Tok::KwSelect:
    case Tok::KwInsert:
    case Tok::KwUpdate:
    case Tok::KwDelete:
    case Tok::KwLock:
      return true;
    case Tok::KwCommit:
    case Tok::KwRollback:
    case Tok::KwSavepoint:
      // Not reserved: a variable of that name is assigned or called otherwise.
      return at(1) != Tok::Assign && at(1) != Tok::Period && at(1) != Tok::LParen;
    case Tok::KwSet:
      return at(1) == Tok::KwTransaction;
    default:
      return false;
  }
}

// IF c THEN ... {ELSIF c THEN ...} [ELSE ...] END IF;
Node* Parser::parseIf() {
  // The children are one Arm per condition, each holding the condition and its statements, then an
  // optional Else holding only statements. An Arm is positioned at its condition, since IF or
  // ELSIF has already been consumed.
  Node* n = mk(NodeKind::If, advance());
  do {
    Node* arm = mk(NodeKind::Arm, tok());
    arm->append(parseExpr());
    expect(Tok::KwThen, "THEN");
    arm->append(parseStmtList());
    n->append(arm);
  } while (accept(Tok::KwElsif));
  if (is(Tok::KwElse)) {
    Node* e = mk(NodeKind::Else, advance());
    e->append(parseStmtList());
    n->append(e);
  }
  // When closeWith fails, the ";" belongs to whatever the remaining END closes, so it must be left
  // alone.
  if (closeWith(Tok::KwIf, "END IF")) endStatement();
  return n;
}

// CASE [selector] WHEN v THEN ... [ELSE ...] END CASE;  (statement)
// CASE [selector] WHEN v THEN e ... [ELSE e] END         (expression)
Node* Parser::parseCase(bool expression) {
  DepthGuard g(*this);
  Node* n = mk(expression ? NodeKind::CaseExpr : NodeKind::Case, advance());
  if (is(Tok::KwWhen)) {
    // A searched CASE gets an Empty node in place of the selector, so the arms start at the second
    // child in both forms.
    n->flags |= kFlagSearched;
    n->append(empty());
  } else {
    n->append(parseExpr());
  }
  if (!is(Tok::KwWhen)) syntaxError("WHEN");
  while (is(Tok::KwWhen)) {
    Node* arm = mk(NodeKind::Arm, advance());
    arm->append(parseExpr());
    expect(Tok::KwThen, "THEN");
    // The two forms differ in what an arm holds: an expression, or a statement list.
    arm->append(expression ? parseExpr() : parseStmtList());
    n->append(arm);
  }
  if (is(Tok::KwElse)) {
    Node* e = mk(NodeKind::Else, advance());
    e->append(expression ? parseExpr() : parseStmtList());
    n->append(e);
  }
  if (expression) {
    expect(Tok::KwEnd, "END");
  } else if (closeWith(Tok::KwCase, "END CASE")) {
    // A name after END CASE is skipped without being compared with a label, unlike the one after
    // END LOOP.
    if (isNameToken()) advance();
    endStatement();
  }
  return finish(n);
}

// LOOP ... END LOOP [label];  (the loop word is the current token)
Node* Parser::parseLoop(const Token& start, std::string_view label) {
  Node* loop = mk(NodeKind::Loop, start);
  loop->op = static_cast<std::uint16_t>(LoopKind::Basic);
  return loopBody(loop, label);
}

// LOOP statements END LOOP [label]; as the loop's last child.
Node* Parser::loopBody(Node* loop, std::string_view label) {
  expect(Tok::KwLoop, "LOOP");
  // The count covers just the body, so an EXIT after END LOOP is judged by the outer loops alone.
  ++loopDepth_;
  loop->append(parseStmtList());
  --loopDepth_;
  endLoop(label);
  return loop;
}

// END word (END IF, END LOOP, END CASE). A lone END is left to the enclosing
// block, which it most likely closes: one message, not a cascade.
bool Parser::closeWith(Tok word, std::string_view what) {
  // With "IF a THEN x; END;" the END is followed by ";" rather than IF. It is reported but not
  // consumed, and the false result tells callers to skip their own endStatement.
  if (is(Tok::KwEnd) && at(1) != word) {
    syntaxError(what);
    return false;
  }
  return expect(Tok::KwEnd, what) && expect(word, what);
}

void Parser::endLoop(std::string_view label) {
  if (closeWith(Tok::KwLoop, "END LOOP")) {
    checkEndName(label, "label");
    endStatement();
  }
}

// FOR i IN [REVERSE] lo..hi LOOP | FOR r IN c[(args)] LOOP | FOR r IN (SELECT ...) LOOP
Node* Parser::parseFor(std::string_view label) {
  const Token start = advance();
  Node* loop = mk(NodeKind::Loop, start);
  loop->text = name("a loop index");
  expect(Tok::KwIn, "IN");
  if (accept(Tok::KwReverse)) loop->flags |= kFlagReverse;
  // Only "(" directly before SELECT opens a query; any other "(" may begin a bound, as in "(a +
  // 1)..10".
  if (is(Tok::LParen) && at(1) == Tok::KwSelect) {
    advance();
    loop->op = static_cast<std::uint16_t>(LoopKind::ForQuery);
    // parseSql stops in front of the ")" that closes the query, which is consumed next.
    loop->append(parseSql(SqlKind::Query, true));
    expect(Tok::RParen, "\")\"");
  } else {
    // A lower bound and a cursor both parse as an additive expression; only the ".." after it
    // tells them apart.
    Node* low = parseAdditive();
    if (accept(Tok::DotDot)) {
      loop->op = static_cast<std::uint16_t>(LoopKind::ForRange);
      loop->append(low);
      loop->append(parseAdditive());
    } else {
      loop->op = static_cast<std::uint16_t>(LoopKind::ForCursor);
      // A cursor must be a name, a path or a name with arguments. For something like "a + 1" the
      // likelier mistake is a missing range, so the message asks for "..".
      if (low->kind != NodeKind::Ident && low->kind != NodeKind::Dot && low->kind != NodeKind::Call) {
        syntaxError("\"..\"");
      }
      loop->append(low);
    }
  }
  if (loop->has(kFlagReverse) && loop->op != static_cast<std::uint16_t>(LoopKind::ForRange)) {
    report(150, start, "REVERSE needs a range");
  }
  return loopBody(loop, label);
}

// EXCEPTION WHEN e {OR e} THEN ... [WHEN OTHERS THEN ...]
Node* Parser::parseHandlers() {
  Node* list = mk(NodeKind::HandlerList, advance());
  bool othersSeen = false;
  // Kept across all handlers of the list, so a name repeated under a later WHEN is found as well
  // as one repeated after OR.
  std::vector<std::string> seen;
  if (!is(Tok::KwWhen)) syntaxError("WHEN");
  while (is(Tok::KwWhen)) {
    Node* h = mk(NodeKind::Handler, advance());
    Node* names = mk(NodeKind::List, tok());
    const Node* others = nullptr;
    do {
      const Token& t = tok();
      if (othersSeen) report(508, t);  // a handler after WHEN OTHERS
      if (is(Tok::KwOthers)) {
        Node* o = mk(NodeKind::Others, advance());
        names->append(o);
        if (!others) others = o;
      } else {
        Node* e = parseNameExpr();
        std::string path = namePath(e);
        if (!path.empty()) {
          if (std::find(seen.begin(), seen.end(), path) != seen.end()) report(509, t, path);
          seen.push_back(std::move(path));
        }
        names->append(e);
      }
    } while (accept(Tok::KwOr));
    // More than one entry together with OTHERS is an error, as in "WHEN e1 OR OTHERS". If an
    // earlier handler already had OTHERS, each entry was reported above and this message is left
    // out.
    if (others && names->first->next && !othersSeen) report(508, others->pos);  // OTHERS joined with names
    othersSeen = othersSeen || others;
    h->append(names);
    expect(Tok::KwThen, "THEN");
    // Lets a RAISE without a name pass in the statements of this handler.
    ++handlerDepth_;
    h->append(parseStmtList());
    --handlerDepth_;
    list->append(h);
  }
  return list;
}

}  // namespace engine::parsing

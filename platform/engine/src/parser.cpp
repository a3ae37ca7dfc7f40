// Halvec parser: recursive descent from tokens to the program tree, with
// recovery at statement and declaration boundaries. This file: tokens,
// messages and units, and the entry; the other concerns in parser_*.cpp.
#include "engine/parser.h"

#include <algorithm>
#include <string>

#include "parser_impl.h"

namespace engine {

using common::Tok;
using common::Token;

int ParseResult::errorCount() const {
  return static_cast<int>(std::count_if(diagnostics.begin(), diagnostics.end(),
                                        [](const Diagnostic& d) { return d.isError(); }));
}

namespace parsing {

// ---- tokens and messages -----------------------------------------------------

namespace {

// The bytes of the character at i: what its lead byte announces, but only
// as far as continuation bytes follow, so that a malformed sequence never
// swallows the line end or the character after it.
std::size_t charLength(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // A stray continuation byte, 0x80 to 0xBF, matches none of the lead patterns and counts as one
  // byte. For E2 82 followed by a line end, three bytes are announced but the loop stops at two,
  // so the line end is left for the next scan.
  const std::size_t announced = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
  std::size_t n = 1;
  while (n < announced && i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

}  // namespace

// filled_ and p_ are running token counts, not ring indices; the remainder by kRing picks the
// slot, and the unread tokens are those from p_ up to filled_. A token is stored before the room
// is checked, so there must be a free slot on entry. After a scan error the function can return
// without having added a token and with lexDone_ still false, so a caller that needs a token has
// to be ready to call again.
void Parser::fill() {
  // Scan ahead while the ring has room; only the end of the text or a scan
  // error takes the slow path below.
  Token t = lexer_.next();
  while (t.tok != Tok::None) {
    ring_[filled_++ % kRing] = t;
    if (filled_ - p_ >= kRing) {
      // Kept outside the ring because the end position is worked out from the last token, whose
      // slot may be reused by then.
      last_ = t;
      return;
    }
    t = lexer_.next();
  }
  if (filled_ > 0) last_ = ring_[(filled_ - 1) % kRing];
  if (lexer_.status() != 0) {
    const common::ScanError& e = lexer_.error();
    SourcePos pos{e.offset, e.line, e.column};
    // The default resume point is the end of the text, which means scanning does not go on. The
    // unterminated string, the unterminated comment and the overlong text keep it; the other cases
    // move it to just past the offending characters.
    std::size_t resume = src_.size();
    switch (e.reason) {
      case common::LexError::UnterminatedString:
        report(101, pos);
        cutShort_ = true;
        break;
      case common::LexError::UnterminatedComment:
        report(105, pos);
        cutShort_ = true;
        break;
      case common::LexError::TextTooLong:
        report(908, pos, "text too long");
        break;
      case common::LexError::EmptyName:
        report(100, pos, "empty quoted name");
        // Steps over both quotes of the empty name.
        resume = e.offset + 2;
        break;
      case common::LexError::UnterminatedName:
        report(100, pos, "quoted name not closed on its line");
        // Only the opening quote is skipped, so the rest of the line is scanned as ordinary
        // tokens.
        resume = e.offset + 1;
        break;
      default: {
        report(100, pos);
        // charLength reads the byte at its index, so it must not be called at the end of the text;
        // the offset is clamped and a length of 0 used there.
        std::size_t at = e.offset < src_.size() ? e.offset : src_.size();
        resume = at + (at < src_.size() ? charLength(src_, at) : 0);
        break;
      }
    }
    // report() above may have reached the error limit and called stop(), in which case scanning
    // must not start again.
    if (resume < src_.size() && !stopped_) {
      scanOptions_.from = resume;  // go on after the character
      lexer_ = common::Lexer(src_, scanOptions_);
      return;
    }
  }
  // The end of the text: its position follows the last token.
  lexDone_ = true;
  end_ = Token{};
  end_.tok = Tok::None;
  // Token offsets have 32 bits, so a longer text is clamped instead of wrapping round.
  end_.offset = static_cast<std::uint32_t>(std::min<std::size_t>(src_.size(), UINT32_MAX));
  std::size_t from = 0;
  end_.line = 1;
  end_.column = 1;
  if (filled_ > 0) {
    from = last_.offset;
    end_.line = last_.line;
    end_.column = last_.column;
  }
  // Columns are counted as the scanner counts them.
  for (std::size_t i = from; i < src_.size(); ++i) {
    const auto b = static_cast<unsigned char>(src_[i]);
    if (b == '\n') {
      ++end_.line;
      end_.column = 1;
    } else if ((b & 0xC0) != 0x80) {
      ++end_.column;
    }
  }
}

// Adds one diagnostic, with the detail after a colon, and ends the parse when the error limit is
// reached. Once the parser has stopped, calls do nothing, so callers need not test for that. A
// number missing from the message table is still reported, as an error with a generic text.
void Parser::report(int number, SourcePos pos, std::string detail) {
  if (stopped_) return;
  const MessageInfo* info = findMessage(number);
  Diagnostic d;
  d.number = number;
  // The severity travels in this field; parseUnit reads it back to recognise a closing fatal
  // message.
  d.second = static_cast<std::uint32_t>(info ? info->severity : Severity::Error);
  d.line = pos.line;
  d.column = pos.column;
  d.offset = pos.offset;
  d.text = info ? std::string(info->text) : std::string("message ") + std::to_string(number);
  if (!detail.empty()) {
    d.text += ": ";
    d.text += detail;
  }
  bool error = d.isError();
  diags_.push_back(std::move(d));
  // Only errors count towards the limit. With maxErrors at 3, the third error is stored first and
  // message 900 follows it at the same position; stop() comes last because it silences everything
  // after it.
  if (error && ++errors_ >= options_.maxErrors) {
    const MessageInfo* f = findMessage(900);
    diags_.push_back(Diagnostic{900, static_cast<std::uint32_t>(Severity::Fatal), pos.line, pos.column, pos.offset,
                                std::string(f->text)});
    if (options_.version1) conversions_.push_back(ConversionReport{25, pos.line, pos.column, pos.offset, {}});
    stop();
  }
}

std::string Parser::describe(const Token& t) const {
  if (t.tok == Tok::None) return "end of text";
  // At most 40 bytes, cut at a character boundary, on one line.
  std::string_view s = text(t);
  bool cut = s.size() > 40;
  if (cut) {
    // s[n] is the first byte left out, so the cut moves back while that byte continues a
    // character. If a three-byte character starts at byte 39, s[40] is a continuation byte, n
    // drops to 39 and the whole character is left out.
    std::size_t n = 40;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s = s.substr(0, n);
  }
  std::string out = "\"";
  for (char c : s) out += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
  out += cut ? "...\"" : "\"";
  return out;
}

// Ends the parse as the error limit in report() does, but with the reason added to the text. The
// current token is read and the message stored before stop(), since afterwards the real position
// is gone and each token reads as the end.
void Parser::tooDeep() {
  if (stopped_) return;
  const Token& t = tok();
  const MessageInfo* f = findMessage(900);
  diags_.push_back(Diagnostic{900, static_cast<std::uint32_t>(Severity::Fatal), t.line, t.column, t.offset,
                              std::string(f->text) + ": nesting too deep"});
  if (options_.version1) conversions_.push_back(ConversionReport{25, t.line, t.column, t.offset, {}});
  stop();
}

// Nothing more is read: every token from here on is the end.
void Parser::stop() {
  stopped_ = true;
  // Drops the tokens already scanned ahead; without this the parser would still work through what
  // is left in the ring.
  filled_ = p_;
  lexDone_ = true;
}

void Parser::convert(int code, SourcePos pos, std::string_view text) {
  if (stopped_) return;
  conversions_.push_back(ConversionReport{code, pos.line, pos.column, pos.offset, std::string(text)});
  // Codes below 25, and 31, also show up as diagnostic 230. Code 8 from reservedName() therefore
  // leaves both a conversion record and a message, while 26 and 27 from recover() leave only the
  // record.
  if (code < 25 || code == 31) report(230, pos, "code " + std::to_string(code));
}

// Character types of declarations: version 1 read CHAR(n) as variable
// length and allowed character types without a length.
void Parser::v1CharType(const Node* typeRef) {
  if (!options_.version1 || typeRef->kind != NodeKind::TypeRef || typeRef->has(kFlagRef)) return;
  const Node* nm = typeRef->first;
  if (!nm || nm->kind != NodeKind::Ident || nm->has(kFlagQuoted)) return;
  // The length is looked for in the last child, where an empty node means that none was written.
  // The test on nm above ensures that there is a last child to look at.
  bool sized = !typeRef->last->isEmpty();
  std::string_view n = nm->text;
  // nameText() has already folded unquoted names to upper case, so plain comparisons are enough.
  // CHAR(10) gives code 1, CHAR gives 2, VARCHAR2 without a length gives 3, and VARCHAR2(10) gives
  // nothing. Quoted names were turned away above, as they are not the built-in words.
  if (n == "CHAR") {
    convert(sized ? 1 : 2, nm->pos, n);
  } else if (!sized && (n == "VARCHAR2" || n == "VARCHAR" || n == "NVARCHAR2" || n == "NCHAR" || n == "STRING" ||
                        n == "CHARACTER")) {
    convert(3, nm->pos, n);
  }
}

// Words reserved by version 2 that version-1 programs used as names.
bool Parser::v1Word(Tok t) const {
  return options_.version1 && (t == Tok::KwCase || t == Tok::KwSubtype || t == Tok::KwIntersect ||
                               t == Tok::KwMinus || t == Tok::KwWith);
}

// Reports only and takes no token. name() asks v1Word() again afterwards to decide whether
// follow-up messages should be held back.
void Parser::reservedName(const Token& t) {
  if (v1Word(t.tok)) {
    convert(8, posOf(t), common::spelling(t.tok));
  } else {
    report(153, t, describe(t));
  }
}

void Parser::syntaxError(std::string_view expected) {
  if (panic_) return;
  // From here on further syntax errors are dropped until panic_ is cleared, as recover() does, so
  // one broken construct gives one message. It is set even when the cut-short text makes this call
  // silent.
  panic_ = true;
  if (cutShort_ && atEnd()) return;  // the text's end was already reported
  std::string detail = "found " + describe(tok());
  if (!expected.empty()) {
    detail += ", expected ";
    detail += expected;
  }
  report(150, tok(), std::move(detail));
}

// Skips to the end of the broken statement or declaration: past the next ";"
// or up to a word that bounds a statement list.
void Parser::recover() {
  // A block word is left unread for the enclosing rule, while a semicolon is taken. When the
  // parser already stands on a block word nothing is skipped or reported and only panic_ is
  // cleared, so a loop around recover() has to make its own progress.
  std::size_t start = p_;
  const Token& first = tok();
  while (!atEnd() && !is(Tok::Semicolon) && !isBlockWord(at())) advance();
  bool skipped = p_ != start;
  if (is(Tok::Semicolon)) {
    advance();
    skipped = true;
  }
  if (skipped) {
    report(503, first);
    if (options_.version1) {
      convert(26, posOf(first));
      convert(27, posOf(tok()));
    }
  }
  panic_ = false;
}

// The name after END is optional. Both sides come from nameText(), so "END foo" closes FOO. A name
// given where none was declared is reported with "(none)" as the expected one.
void Parser::checkEndName(std::string_view expectedName, const char* what) {
  if (!isNameToken()) return;
  const Token& t = tok();
  std::string_view n = nameText(t);
  advance();
  if (n != expectedName) {
    report(152, t, std::string(what) + " " + std::string(expectedName.empty() ? "(none)" : expectedName));
  }
}

// Gives the name in the form used for comparison: quoted names keep their case and lose their
// quotes, others are folded to upper case. The result views either the source text or storage
// taken from a_, so it does not depend on the token living on. An overlong name is reported but
// still returned whole.
std::string_view Parser::nameText(const Token& t) {
  std::string_view s = text(t);
  if (t.tok == Tok::QuotedName) {
    std::string_view inner = s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string_view{};
    if (inner.find("\"\"") != std::string_view::npos) {
      std::string unq;
      for (std::size_t i = 0; i < inner.size(); ++i) {
        unq += inner[i];
        // Skips the second quote of a doubled pair, so that "a""b" becomes a"b.
        if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
      }
      inner = a_.keep(unq);
    }
    // Measured after the quotes are removed and doubled ones joined, so a doubled quote counts as
    // one byte.
    if (inner.size() > kMaxNameBytes) report(103, t);
    return inner;
  }
  if (s.size() > kMaxNameBytes) report(103, t);
  bool ascii = true;
  bool upper = true;
  for (char c : s) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) ascii = false;
    if (b >= 'a' && b <= 'z') upper = false;
  }
  // Already in upper case: the source text itself serves and nothing is allocated.
  if (ascii && upper) return s;
  if (ascii) {
    auto* buf = static_cast<char*>(a_.allocate(s.size(), 1));
    for (std::size_t i = 0; i < s.size(); ++i) {
      char c = s[i];
      buf[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
    return {buf, s.size()};
  }
  // Byte arithmetic covers only a to z. Names with other characters go through nls::toUpper, and
  // the result is kept in a_ because the returned view must outlive it.
  return a_.keep(nls::toUpper(s));
}

// Takes a name, or a reserved word in its place after reporting it, so that the tree still gets a
// name. With any other token it reports a syntax error, consumes nothing and returns an empty
// view, which callers have to expect.
std::string_view Parser::name(const char* what) {
  if (isNameToken()) return nameText(advance());
  if (common::isWord(at())) {  // a reserved word: say so and take it
    reservedName(tok());
    // Must come before advance(), as at() looks at the word itself. A version-1 word is accepted
    // as a proper name, so later errors stay audible; another reserved word probably breaks what
    // follows, so they are held back.
    if (!v1Word(at())) panic_ = true;
    return nameText(advance());
  }
  syntaxError(what);
  return {};
}

// The selector after a dot: any word, a name or a quoted name.
void Parser::selector(Node* dot, const Token& t) {
  dot->text = nameText(t);
  if (t.end() > dot->end) dot->end = t.end();  // the node ends with its selector
  if (t.tok == Tok::QuotedName) dot->flags |= kFlagQuoted;
}

Node* Parser::ident(const Token& t) {
  Node* n = mk(NodeKind::Ident, t);
  n->text = nameText(t);
  // The text alone no longer shows the quotes: CHAR and "CHAR" both read CHAR here. v1CharType()
  // relies on this flag to tell them apart.
  if (t.tok == Tok::QuotedName) n->flags |= kFlagQuoted;
  return n;
}

// ---- units ---------------------------------------------------------------------

namespace {

// Neither the order nor the repetition of these words is checked; headerLexer() and
// parseUnitBody() simply run past them.
bool isPrefixWord(Tok t) {
  switch (t) {
    case Tok::KwAnd:
    case Tok::KwCreate:
    case Tok::KwOr:
    case Tok::KwPublic:
    case Tok::KwAbstract:
    case Tok::KwFinal:
    case Tok::KwCompile:
    case Tok::KwNoforce:
    case Tok::KwResolve:
    case Tok::KwReplace:
    case Tok::KwForce:
      return true;
    default:
      return false;
  }
}

}  // namespace

// A lexer over the unit's text, comments skipped, and its first token past
// the prefix words.
common::Lexer Parser::headerLexer(Token& first) {
  // This lexer is separate from lexer_, so looking at the header neither moves the parser nor
  // reports anything.
  common::ScanOptions opt;
  opt.comments = false;
  common::Lexer lx(src_, opt);
  first = lx.next();
  while (isPrefixWord(first.tok)) first = lx.next();
  return lx;
}

// [JAVA] SOURCE name / CLASS name: SOURCE and CLASS are not reserved, so
// "source := 1;" stays a statement.
bool Parser::peekJava() {
  Token t;
  common::Lexer lx = headerLexer(t);
  if (t.tok == Tok::KwJava) return true;
  if (t.tok != Tok::KwSource && t.tok != Tok::KwClass) return false;
  Tok n = lx.next().tok;
  return n == Tok::Identifier || n == Tok::QuotedName || (common::isWord(n) && !common::isReservedWord(n));
}

void Parser::run() {
  Node* unit = a_.node(NodeKind::Unit, SourcePos{0, 1, 1});
  tree_.root = unit;
  // Decided before the parser's own tokens are read, since Java text scanned as Halvec would give
  // meaningless errors.
  if (peekJava()) {
    parseJava(unit);
    return;
  }
  scanOptions_.comments = false;
  lexer_ = common::Lexer(src_, scanOptions_);
  // Reported before the first tok() below and at offset 0, so the stable sort in parseUnit() keeps
  // it ahead of other messages at that offset.
  if (options_.version1) report(215, SourcePos{0, 0, 0});
  unit->pos = posOf(tok());
  parseUnitBody(unit);
  // Text left after a complete unit gets one message. panic_ is cleared first, or an earlier error
  // could swallow it.
  if (!atEnd() && !stopped_) {
    panic_ = false;
    syntaxError("end of the unit");
  }
}

// Java units are kept as text: only the header (kind and name) is read, and
// only as far as it goes, since the rest is not Halvec text.
void Parser::parseJava(Node* unit) {
  Token t;
  common::Lexer lx = headerLexer(t);
  Node* j = mk(NodeKind::JavaUnit, t);
  unit->pos = j->pos;
  Token word = t;
  if (t.tok == Tok::KwJava) t = lx.next();
  // JAVA with neither SOURCE nor CLASS after it counts as source.
  j->op = static_cast<std::uint16_t>(t.tok == Tok::KwClass ? JavaKind::Class : JavaKind::Source);
  if (t.tok == Tok::KwSource || t.tok == Tok::KwClass) t = lx.next();
  if (t.tok == Tok::KwNamed) t = lx.next();
  if (t.tok == Tok::Identifier || t.tok == Tok::QuotedName || common::isWord(t.tok)) {
    // AS, IS and USING start the part after the name, so a header such as JAVA SOURCE AS leaves
    // the name empty.
    if (!(common::isWord(t.tok) && (t.tok == Tok::KwAs || t.tok == Tok::KwIs || t.tok == Tok::KwUsing))) {
      j->text = nameText(t);
    }
  }
  unit->flags = j->op == static_cast<std::uint16_t>(JavaKind::Class) ? kUnitJavaClass : kUnitJavaSource;
  unit->text = j->text;
  // Keeps the child order of parseUnitBody(): the owner or an empty node first, then the unit
  // itself.
  unit->append(a_.node(NodeKind::Empty, j->pos));
  unit->append(j);
  report(415, word);
}

void Parser::parseUnitBody(Node* unit) {
  // Prefix words (CREATE OR REPLACE ...) are skipped only before a unit word.
  std::size_t prefix = 0;
  while (prefix < 16 && isPrefixWord(at(prefix))) ++prefix;
  // For CREATE OR REPLACE PACKAGE the prefix is 3 and three tokens are taken. If no unit word
  // follows, the prefix stays unread and the text is parsed as statements, where it can be
  // reported.
  switch (at(prefix)) {
    case Tok::KwProcedure:
    case Tok::KwFunction:
    case Tok::KwPackage:
    case Tok::KwType:
    case Tok::KwTrigger:
    case Tok::KwDeclare:
    case Tok::KwBegin:
    case Tok::LabelStart:
      for (; prefix > 0; --prefix) advance();
      break;
    default:
      break;
  }
  const Token start = tok();
  Node* owner = nullptr;
  Node* body = nullptr;
  // Reads "owner.name" or "name". The owner is taken only when a period follows directly, and it
  // lands in the owner variable that is appended to the unit at the end.
  auto unitName = [&]() -> std::string_view {
    if (isNameToken() && at(1) == Tok::Period) {
      owner = ident(advance());
      advance();
    }
    return name("a unit name");
  };
  switch (at()) {
    case Tok::KwProcedure:
    case Tok::KwFunction: {
      body = parseSubprogram(0, &owner);
      bool fn = body->op == static_cast<std::uint16_t>(SubprogramKind::Function);
      // The heading alone does not tell a specification from a body; parseSubprogram() finds out
      // and leaves kFlagSpec on the node.
      unit->flags = body->has(kFlagSpec) ? (fn ? kUnitFunctionSpec : kUnitProcedureSpec)
                                         : (fn ? kUnitFunctionBody : kUnitProcedureBody);
      break;
    }
    case Tok::KwPackage: {
      advance();
      bool isBody = accept(Tok::KwBody);
      unit->flags = isBody ? kUnitPackageBody : kUnitPackageSpec;
      body = mk(NodeKind::Package, start);
      // Has to be set before parsePackage(), which reads it to choose between the rules for a
      // specification and for a body.
      if (isBody) body->flags |= kFlagBody;
      body->text = unitName();
      parsePackage(body);
      break;
    }
    case Tok::KwType: {
      advance();
      bool isBody = accept(Tok::KwBody);
      unit->flags = isBody ? kUnitTypeBody : kUnitTypeSpec;
      body = mk(isBody ? NodeKind::TypeBody : NodeKind::ObjectType, start);
      body->text = unitName();
      if (isBody) {
        parseTypeBody(body);
      } else {
        parseObjectTypeSpec(body);
      }
      break;
    }
    case Tok::KwTrigger: {
      advance();
      unit->flags = kUnitTrigger;
      unitKind_ = kUnitTrigger;
      body = mk(NodeKind::Trigger, start);
      body->text = unitName();
      parseTrigger(body);
      break;
    }
    case Tok::KwDeclare:
    case Tok::KwBegin:
    case Tok::LabelStart: {
      unit->flags = kUnitBlock;
      std::string_view label;
      if (is(Tok::LabelStart)) {
        advance();
        label = name("a label");
        expect(Tok::LabelEnd, "\">>\"");
      }
      body = parseBlock(label);
      break;
    }
    default: {
      // No unit word: the whole text is the statements of a block.
      unit->flags = kUnitUnknown;
      body = mk(NodeKind::Block, tok());
      // The same three children as in parseBlock(), declarations, statements and handlers, so the
      // tree has one shape for blocks with and without BEGIN.
      body->append(mk(NodeKind::DeclList, tok()));
      Node* stmts = parseStmtList();
      body->append(stmts);
      body->append(mk(NodeKind::HandlerList, tok()));
      while (!atEnd() && !stopped_) {  // a stray block word: report it and go on
        panic_ = false;
        syntaxError("a statement");
        // Taking the stray word here guarantees progress, because recover() stops at a block word
        // without consuming it.
        advance();
        recover();
        Node* more = parseStmtList(false);
        for (Node* s = more->first; s;) {
          // The link is saved and cleared before the statement moves to the other list, since
          // append() works on the same chain.
          Node* nx = s->next;
          s->next = nullptr;
          stmts->append(s);
          s = nx;
        }
      }
      break;
    }
  }
  if (unit->flags != kUnitBlock && unit->flags != kUnitUnknown) unit->text = body->text;
  // The owner's place is filled even when there is none, so the body is the second child in either
  // case.
  unit->append(owner ? owner : a_.node(NodeKind::Empty, unit->pos));
  unit->append(finish(body));
  if (is(Tok::Slash) && !stopped_) advance();  // a closing slash line is allowed
  finish(unit);
}

// Builds a block with three children in fixed order: declarations, statements, handlers. Without
// DECLARE an empty list holds the first place. The label is also the name that may follow END.
Node* Parser::parseBlock(std::string_view label) {
  DepthGuard g(*this);
  Node* b = mk(NodeKind::Block, tok());
  b->text = label;
  if (accept(Tok::KwDeclare)) {
    b->append(parseDeclList(false));
  } else {
    b->append(mk(NodeKind::DeclList, tok()));
  }
  parseBody(b, label, "label");
  return b;
}

// BEGIN statements [EXCEPTION handlers] END [name] ;
void Parser::parseBody(Node* owner, std::string_view endName, const char* what) {
  expect(Tok::KwBegin, "BEGIN");
  owner->append(parseStmtList());
  Node* handlers = is(Tok::KwException) ? parseHandlers() : mk(NodeKind::HandlerList, tok());
  handlers->pos = posOf(tok());  // the closing END
  owner->append(handlers);
  // If END is missing, neither a name nor a semicolon is looked for, so the error is not followed
  // by others about the same spot.
  if (expect(Tok::KwEnd, "END")) {
    checkEndName(endName, what);
    endStatement();
  }
}

// Parses a heading and, if there is one, its body. The node gets five children: parameters, return
// type, declarations, statements and handlers, with empty nodes or lists for what is absent. A
// null owner means that a dotted name is not accepted, as for methods of object types.
Node* Parser::parseSubprogram(std::uint32_t methodFlags, Node** owner) {
  DepthGuard g(*this);
  const Token start = advance();  // PROCEDURE or FUNCTION
  bool fn = start.tok == Tok::KwFunction;
  Node* n = mk(NodeKind::Subprogram, start);
  n->op = static_cast<std::uint16_t>(fn ? SubprogramKind::Function : SubprogramKind::Procedure);
  n->flags |= methodFlags;
  if (owner && isNameToken() && at(1) == Tok::Period) {
    *owner = ident(advance());
    advance();
  }
  n->text = name("a subprogram name");
  n->append(is(Tok::LParen) ? parseParams(false) : mk(NodeKind::ParamList, tok()));
  if (fn) {
    expect(Tok::KwReturn, "RETURN");
    n->append(parseTypeRef(true));
  } else {
    n->append(empty());
  }
  auto headingOnly = [&] {
    n->flags |= kFlagSpec;
    n->append(mk(NodeKind::DeclList, tok()));
    n->append(mk(NodeKind::StmtList, tok()));
    n->append(mk(NodeKind::HandlerList, tok()));
  };
  // A comma or a closing parenthesis ends a method heading inside an object type and is left for
  // parseObjectTypeSpec(); only a semicolon is consumed here.
  if (is(Tok::Semicolon) || is(Tok::Comma) || is(Tok::RParen)) {
    // A specification, a forward declaration or a method heading.
    accept(Tok::Semicolon);
    headingOnly();
    return n;
  }
  if (!accept(Tok::KwIs) && !accept(Tok::KwAs)) {
    syntaxError("IS, AS or \";\"");
    // If a body clearly follows, only the missing IS is reported and parsing goes on, with DECLARE
    // standing in for it. Otherwise the heading is kept as a specification.
    if (!is(Tok::KwBegin) && !is(Tok::KwDeclare)) {
      headingOnly();
      return n;
    }
    accept(Tok::KwDeclare);
  }
  if (is(Tok::KwLanguage)) {
    // IS LANGUAGE C ...; / IS LANGUAGE JAVA NAME '...'; - kept as text.
    n->flags |= kFlagLanguage;
    const Token& first = tok();
    if (!options_.storedUnit) report(414, first);
    while (!atEnd() && !is(Tok::Semicolon)) advance();
    n->append(mk(NodeKind::DeclList, first));
    Node* clause = mk(NodeKind::StmtList, first);
    clause->text = std::string_view(src_).substr(first.offset, tok().offset - first.offset);
    while (!clause->text.empty() && (clause->text.back() == ' ' || clause->text.back() == '\n' ||
                                      clause->text.back() == '\t' || clause->text.back() == '\r')) {
      clause->text.remove_suffix(1);
    }
    n->append(clause);
    n->append(mk(NodeKind::HandlerList, first));
    endStatement();
    return n;
  }
  n->append(parseDeclList(false));
  // A body starts outside any loop and handler of the enclosing code.
  bool saveFn = inFunction_;
  int saveLoops = loopDepth_;
  int saveHandlers = handlerDepth_;
  // Switched after the declarations are parsed; a subprogram nested among them has by then
  // restored whatever it changed. The saved values go back after the body, so that the enclosing
  // code finds its own loop and handler depth.
  inFunction_ = fn;
  loopDepth_ = 0;
  handlerDepth_ = 0;
  parseBody(n, n->text, "subprogram");
  loopDepth_ = saveLoops;
  handlerDepth_ = saveHandlers;
  inFunction_ = saveFn;
  return n;
}

void Parser::expectIsAs() {
  if (!accept(Tok::KwIs) && !accept(Tok::KwAs)) syntaxError("IS or AS");
}

void Parser::parsePackage(Node* pkg) {
  bool body = pkg->has(kFlagBody);
  expectIsAs();
  pkg->append(parseDeclList(!body));
  // Only a package body may have an initialization part. In a specification BEGIN is left unread,
  // and the check for END below reports it.
  if (body && accept(Tok::KwBegin)) {
    pkg->append(parseStmtList());
    pkg->append(is(Tok::KwException) ? parseHandlers() : mk(NodeKind::HandlerList, tok()));
  } else {
    pkg->append(mk(NodeKind::StmtList, tok()));
    pkg->append(mk(NodeKind::HandlerList, tok()));
  }
  pkg->last->pos = posOf(tok());  // the closing END
  if (expect(Tok::KwEnd, "END")) {
    checkEndName(pkg->text, "package");
    endStatement();
  }
}

// Takes each word at most once and in this order, and returns 0 when there is none. Which
// combinations are allowed is not decided here; parseObjectTypeSpec() checks that MAP and ORDER
// come with MEMBER.
std::uint32_t Parser::methodPrefix() {
  std::uint32_t flags = 0;
  if (accept(Tok::KwMap)) flags |= kFlagMap;
  if (accept(Tok::KwOrder)) flags |= kFlagOrder;
  if (accept(Tok::KwMember)) flags |= kFlagMember;
  if (accept(Tok::KwStatic)) flags |= kFlagStatic;
  return flags;
}

void Parser::parseObjectTypeSpec(Node* type) {
  expectIsAs();
  if (accept(Tok::KwObject)) {
    type->op = static_cast<std::uint16_t>(ObjectTypeKind::Object);
    expect(Tok::LParen, "\"(\"");
    do {
      if (is(Tok::KwMap) || is(Tok::KwOrder) || is(Tok::KwMember) || is(Tok::KwStatic)) {
        const Token& at0 = tok();
        std::uint32_t f = methodPrefix();
        if ((f & (kFlagMap | kFlagOrder)) && !(f & kFlagMember)) report(150, at0, "MAP and ORDER need MEMBER");
        if (is(Tok::KwProcedure) || is(Tok::KwFunction)) {
          type->append(finish(parseSubprogram(f, nullptr)));
        } else {
          syntaxError("PROCEDURE or FUNCTION");
        }
      } else if (is(Tok::KwPragma)) {
        type->append(parsePragma(false));
      } else {
        type->append(parseField());
      }
      listItemDone();
    } while (accept(Tok::Comma));
    expect(Tok::RParen, "\")\"");
  } else if (accept(Tok::KwTable)) {
    type->op = static_cast<std::uint16_t>(ObjectTypeKind::TableOf);
    expect(Tok::KwOf, "OF");
    type->append(parseTypeRef(false));
    // Fills the place where a VARRAY has its limit, so the element type is the first child for
    // both collection kinds.
    type->append(empty());
  } else if (accept(Tok::KwVarray)) {
    type->op = static_cast<std::uint16_t>(ObjectTypeKind::VarrayOf);
    expect(Tok::LParen, "\"(\"");
    // The limit comes first in the text but is appended after the element type.
    Node* limit = parseExpr();
    expect(Tok::RParen, "\")\"");
    expect(Tok::KwOf, "OF");
    type->append(parseTypeRef(false));
    type->append(limit);
  } else {
    syntaxError("OBJECT, TABLE or VARRAY");
  }
  accept(Tok::Semicolon);
}

void Parser::parseTypeBody(Node* type) {
  expectIsAs();
  Node* list = mk(NodeKind::DeclList, tok());
  type->append(list);
  // A missing IS or AS must not silence the errors of the first method.
  panic_ = false;
  while (!atEnd() && !is(Tok::KwEnd)) {
    std::size_t before = p_;
    std::uint32_t f = methodPrefix();
    if (is(Tok::KwProcedure) || is(Tok::KwFunction)) {
      list->append(finish(parseSubprogram(f, nullptr)));
    } else if (is(Tok::KwPragma)) {
      list->append(parsePragma(false));
    } else {
      syntaxError("a method body");
    }
    afterItem(before);
  }
  if (expect(Tok::KwEnd, "END")) {
    checkEndName(type->text, "type");
    accept(Tok::Semicolon);
  }
}

void Parser::parseTrigger(Node* trg) {
  // A set of bits that ends up in op: 1 BEFORE, 2 AFTER, 4 INSTEAD OF, 8 FOR EACH ROW. The events
  // go into flags: 1 INSERT, 2 UPDATE, 4 DELETE. BEFORE INSERT OR UPDATE with FOR EACH ROW gives
  // op 9 and flags 3.
  std::uint16_t timing = 0;
  if (accept(Tok::KwBefore)) {
    timing = 1;
  } else if (accept(Tok::KwAfter)) {
    timing = 2;
  } else if (accept(Tok::KwInstead)) {
    expect(Tok::KwOf, "OF");
    timing = 4;
  } else {
    syntaxError("BEFORE, AFTER or INSTEAD OF");
  }
  Node* columns = mk(NodeKind::List, tok());
  do {
    if (accept(Tok::KwInsert)) {
      trg->flags |= 1;
    } else if (accept(Tok::KwDelete)) {
      trg->flags |= 4;
    } else if (accept(Tok::KwUpdate)) {
      trg->flags |= 2;
      if (accept(Tok::KwOf)) {
        do {
          const Token& t = tok();
          std::string_view c = name("a column name");
          // name() returns an empty view after a syntax error; such a column is left out of the
          // list.
          if (!c.empty()) {
            Node* id = mk(NodeKind::Ident, t);
            id->text = c;
            columns->append(id);
          }
        } while (accept(Tok::Comma));
      }
    } else {
      syntaxError("INSERT, UPDATE or DELETE");
      break;
    }
  } while (accept(Tok::KwOr));
  expect(Tok::KwOn, "ON");
  Node* table = parseNameExpr();
  Node* refs = nullptr;
  if (is(Tok::KwReferencing)) {
    refs = mk(NodeKind::Referencing, advance());
    Node* oldName = nullptr;
    Node* newName = nullptr;
    while (is(Tok::KwOld) || is(Tok::KwNew)) {
      bool isOld = advance().tok == Tok::KwOld;
      accept(Tok::KwAs);
      const Token& t = tok();
      Node* id = mk(NodeKind::Ident, t);
      id->text = name("a correlation name");
      (isOld ? oldName : newName) = id;
    }
    // OLD and NEW may be written in either order, but the old name is stored first and the new one
    // second, with an empty node for one that is not given.
    refs->append(oldName ? oldName : a_.node(NodeKind::Empty, refs->pos));
    refs->append(newName ? newName : a_.node(NodeKind::Empty, refs->pos));
  }
  if (accept(Tok::KwFor)) {
    expect(Tok::KwEach, "EACH");
    expect(Tok::KwRow, "ROW");
    timing |= 8;
  }
  Node* when = nullptr;
  if (is(Tok::KwWhen)) {
    advance();
    expect(Tok::LParen, "\"(\"");
    when = parseExpr();
    expect(Tok::RParen, "\")\"");
  }
  // These rules tie together parts read at different places, so they are checked once the whole
  // heading is known. They only report; the trigger is still built. A valid INSTEAD OF trigger has
  // timing 12, that is 4 and 8.
  if ((timing & 4) && (when || columns->first)) report(150, trg->pos, "INSTEAD OF triggers take no WHEN and no column list");
  if ((timing & 4) && !(timing & 8)) report(150, trg->pos, "INSTEAD OF triggers are row triggers (FOR EACH ROW)");
  if (when && !(timing & 8)) report(150, when->pos, "WHEN needs FOR EACH ROW");
  trg->op = timing;
  // Five children in fixed order: columns, table, correlation names, condition, block. Absent
  // parts get an empty node so that the later ones keep their places.
  trg->append(columns);
  trg->append(table);
  trg->append(refs ? refs : empty());
  trg->append(when ? when : empty());
  if (is(Tok::KwDeclare) || is(Tok::KwBegin)) {
    trg->append(parseBlock({}));
  } else {
    syntaxError("DECLARE or BEGIN");
    trg->append(empty());
  }
}

// ( name [IN] [OUT] type [{:= | DEFAULT} expr] {, ...} )
Node* Parser::parseParams(bool cursorParams) {
  // Takes the opening parenthesis without testing it, so the caller must have seen it, as
  // parseSubprogram() does.
  Node* list = mk(NodeKind::ParamList, advance());
  do {
    const Token& t = tok();
    Node* prm = mk(NodeKind::Param, t);
    prm->text = name("a parameter name");
    bool in = accept(Tok::KwIn);
    bool out = accept(Tok::KwOut);
    if (out && cursorParams) report(150, t, "cursor parameters are IN only");
    prm->op = static_cast<std::uint16_t>(out ? (in ? ParamMode::InOut : ParamMode::Out) : ParamMode::In);
    prm->append(parseTypeRef(true));
    if (out && atDefault()) {
      if (options_.version1) {
        convert(5, posOf(tok()));
      } else {
        report(605, tok());
      }
    }
    // Parsed even when a default is not allowed for the mode, so that the list goes on at the
    // right token after the message.
    defaultValue(prm);
    list->append(prm);
    listItemDone(true);
  } while (accept(Tok::Comma));
  expect(Tok::RParen, "\")\"");
  return finish(list);
}

}  // namespace parsing

using parsing::Parser;

// Joins the three texts and parses them as one, so offsets and lines in the result count from the
// start of the leading text.
ParseResult parseUnit(std::string_view leading, std::string_view text, std::string_view trailing,
                      const ParseOptions& options) {
  ParseResult r;
  r.tree = std::make_unique<Tree>();
  Tree& t = *r.tree;
  t.source.reserve(leading.size() + text.size() + trailing.size());
  // The source must be complete before the parser is made and stay unchanged afterwards, because
  // names in the tree can be views into it.
  t.source.append(leading).append(text).append(trailing);
  Parser p(t, options, r);
  p.run();
  // Scanner messages come first; order all by position (a closing fatal
  // message stays last).
  auto& d = r.diagnostics;
  auto end = d.end();
  // The fatal message has the position of the error that caused it, so sorting it too could put it
  // before messages from text scanned further ahead.
  if (!d.empty() && d.back().second == static_cast<std::uint32_t>(Severity::Fatal)) --end;
  // The scanner runs ahead of the parser, so a bad character at offset 50 can be reported before a
  // syntax error at offset 10. The sort is stable to keep messages at one offset in the order they
  // were made.
  std::stable_sort(d.begin(), end, [](const Diagnostic& a, const Diagnostic& b) { return a.offset < b.offset; });
  return r;
}

}  // namespace engine

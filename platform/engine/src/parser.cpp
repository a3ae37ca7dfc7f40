// Halvec parser: recursive descent from tokens to the program tree, with
// recovery at statement and declaration boundaries.
#include "engine/parser.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/lexer.h"
#include "common/token.h"
#include "nls/nls.h"

namespace engine {

using common::Tok;
using common::Token;

int ParseResult::errorCount() const {
  return static_cast<int>(std::count_if(diagnostics.begin(), diagnostics.end(),
                                        [](const Diagnostic& d) { return d.isError(); }));
}

namespace {

constexpr std::size_t kMaxNameBytes = 30;

bool equalsUpper(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != upper[i]) return false;
  }
  return true;
}

// Words that end a statement list.
bool isStmtListEnd(Tok t) {
  switch (t) {
    case Tok::KwEnd:
    case Tok::KwElse:
    case Tok::KwElsif:
    case Tok::KwWhen:
    case Tok::KwException:
    case Tok::None:
      return true;
    default:
      return false;
  }
}

// Words that bound statement lists: recovery stops before them.
bool isBlockWord(Tok t) { return t == Tok::KwBegin || isStmtListEnd(t); }

// Words of SQL text that are never names of Halvec items or columns.
bool isSqlKeyword(Tok t) {
  return common::isWord(t) && (common::tokCode(t) & 0xC0000000u) != 0;
}

class Parser {
 public:
  Parser(Tree& tree, const ParseOptions& options, ParseResult& result)
      : tree_(tree),
        a_(tree.arena),
        src_(tree.source),
        options_(options),
        diags_(result.diagnostics),
        conversions_(result.conversions) {}

  void run();

 private:
  // ---- tokens -------------------------------------------------------------
  // Tokens are pulled from the scanner into a small ring as the parser
  // looks ahead; p_ counts the tokens consumed.
  void fill();
  Token tok(std::size_t k = 0) {
    std::size_t i = p_ + k;
    if (i < filled_) [[likely]] return ring_[i % kRing];
    return tokSlow(k);
  }
  Token tokSlow(std::size_t k) {
    if (k >= kRing) return end_;  // never asked: lookahead stays within the ring
    while (p_ + k >= filled_ && !lexDone_) fill();
    return p_ + k < filled_ ? ring_[(p_ + k) % kRing] : end_;
  }
  Tok at(std::size_t k = 0) { return tok(k).tok; }
  bool is(Tok t) { return at() == t; }
  std::string_view text(const Token& t) const { return std::string_view(src_).substr(t.offset, t.length); }
  // An identifier (not a word of the table) spelled like upper.
  bool isIdentWord(std::string_view upper, std::size_t k = 0) {
    Token t = tok(k);
    return t.tok == Tok::Identifier && equalsUpper(text(t), upper);
  }
  Token advance() {
    Token t = tok();
    if (p_ < filled_) {
      ++p_;
      prev_ = t.tok;
      prevEnd_ = t.end();
    }
    return t;
  }
  bool accept(Tok t) {
    if (!is(t)) return false;
    advance();
    return true;
  }
  bool expect(Tok t, std::string_view what) {
    if (accept(t)) return true;
    syntaxError(what);
    return false;
  }
  bool atEnd() { return at() == Tok::None; }
  static SourcePos posOf(const Token& t) { return {t.offset, t.line, t.column}; }
  bool isNameToken(std::size_t k = 0) {
    Tok t = at(k);
    return t == Tok::Identifier || t == Tok::QuotedName || (common::isWord(t) && !common::isReservedWord(t));
  }

  // ---- messages -----------------------------------------------------------
  void report(int number, const Token& t, std::string detail = {}) { report(number, posOf(t), std::move(detail)); }
  void report(int number, SourcePos pos, std::string detail = {});
  void syntaxError(std::string_view expected);
  // A version-1 construct accepted in tolerance mode: its report for the
  // conversion, and an information message.
  void convert(int code, SourcePos pos, std::string_view text = {});
  void reservedName(const Token& t);  // a reserved word taken as a name
  void v1CharType(const Node* typeRef);  // codes 1-3 for a declared type
  bool v1Word(Tok t) const;
  std::string describe(const Token& t) const;
  void recover();
  void checkEndName(std::string_view name, const char* what);

  // ---- nodes ------------------------------------------------------------------
  Node* mk(NodeKind k, const Token& t) {
    Node* n = a_.node(k, posOf(t));
    n->end = t.end();
    return n;
  }
  // The node ends with the last token consumed.
  Node* finish(Node* n) {
    if (prevEnd_ > n->end) n->end = prevEnd_;
    return n;
  }
  Node* mk(NodeKind k, SourcePos pos) { return a_.node(k, pos); }
  Node* empty() { return a_.node(NodeKind::Empty, posOf(tok())); }
  // [NOT NULL] after a declared type.
  void notNull(Node* n) {
    if (is(Tok::KwNot) && at(1) == Tok::KwNull) {
      advance();
      advance();
      n->flags |= kFlagNotNull;
    }
  }
  bool atDefault() { return is(Tok::Assign) || is(Tok::KwDefault); }
  // [{:= | DEFAULT} expr] as n's last child, or an empty node; true when
  // a default is given.
  bool defaultValue(Node* n) {
    if (!atDefault()) {
      n->append(empty());
      return false;
    }
    if (is(Tok::KwDefault)) n->flags |= kFlagDefaultKw;
    advance();
    n->append(parseExpr());
    return true;
  }
  std::string_view nameText(const Token& t);
  std::string_view name(const char* what);  // a name token, normalised
  Node* ident(const Token& t);
  void selector(Node* dot, const Token& t);

  // ---- units ------------------------------------------------------------------
  common::Lexer headerLexer(Token& first);
  bool peekJava();
  void parseJava(Node* unit);
  void parseUnitBody(Node* unit);
  Node* parseBlock(std::string_view label);
  void parseBody(Node* owner, std::string_view endName, const char* what);
  Node* parseSubprogram(std::uint32_t methodFlags, Node** owner);
  void expectIsAs();
  void parsePackage(Node* pkg);
  std::uint32_t methodPrefix();
  void parseObjectTypeSpec(Node* type);
  void parseTypeBody(Node* type);
  void parseTrigger(Node* trg);
  Node* parseParams(bool cursorParams);

  // ---- declarations -----------------------------------------------------------
  void afterItem(std::size_t before);
  // After an item of a parenthesised list: on an error in it, skip to the
  // next comma or the closing parenthesis (or the statement's end, or IS
  // where asked) and resume there.
  void listItemDone(bool stopAtIs = false) {
    if (!panic_) return;
    while (!atEnd() && !is(Tok::Comma) && !is(Tok::RParen) && !is(Tok::Semicolon) && !(stopAtIs && is(Tok::KwIs)))
      advance();
    if (is(Tok::Comma) || is(Tok::RParen)) panic_ = false;  // else the list's end reports nothing more
  }
  Node* parseDeclList(bool packageSpec);
  Node* parseDeclaration(bool packageSpec);
  Node* parseTypeDecl();
  Node* parseCursorDecl();
  Node* parsePragma(bool needSemicolon);
  Node* parseTypeRef(bool unconstrained);
  Node* parseField();

  // ---- statements -------------------------------------------------------------
  Node* parseStmtList(bool needOne = true);
  Node* parseStatement(std::string_view label);
  Node* parseIf();
  Node* parseCase(bool expression);
  Node* parseLoop(const Token& start, std::string_view label);
  Node* parseFor(std::string_view label);
  Node* loopBody(Node* loop, std::string_view label);
  Node* parseHandlers();
  void endLoop(std::string_view label);
  bool closeWith(Tok word, std::string_view what);
  void endStatement() { expect(Tok::Semicolon, "\";\""); }

  // ---- embedded SQL ------------------------------------------------------------
  Node* parseSql(SqlKind kind, bool inParens);
  bool sqlStarts();
  void sqlToken(const Token& t);
  void sqlRef(Node* refs, Node* ref);
  Node* sqlGroupExpr(const Token& start, std::uint32_t& end);

  // ---- expressions -------------------------------------------------------------
  Node* parseExpr();
  // A left-associative chain of one operator word over the next level.
  template <Node* (Parser::*Next)()>
  Node* wordChain(Tok word, Op op);
  Node* parseAnd();
  Node* parseNot();
  Node* parseComparison();
  Node* parseAdditive();
  Node* parseMultiplicative();
  Node* parseUnary();
  Node* parsePower();
  Node* parsePrimary();
  Node* parseNameExpr();
  Node* parsePostfix(Node* n);
  void parseArgs(Node* call);
  Node* binary(Op op, Node* l, Node* r) {
    Node* n = mk(NodeKind::Binary, l->pos);
    n->op = static_cast<std::uint16_t>(op);
    n->append(l);
    n->append(r);
    return n;
  }

  // Nesting guard: a source nested deeper than the limit stops the analysis
  // instead of exhausting the stack.
  struct DepthGuard {
    Parser& p;
    explicit DepthGuard(Parser& parser) : p(parser) {
      if (++p.depth_ > kMaxDepth) p.tooDeep();
    }
    ~DepthGuard() { --p.depth_; }
  };
  // Each link of an operator or selector chain deepens the tree by one
  // level, so it counts like a nesting level while the chain is parsed.
  struct ChainGuard {
    Parser& p;
    int links = 0;
    explicit ChainGuard(Parser& parser) : p(parser) {}
    void link() {
      ++links;
      if (++p.depth_ > kMaxDepth) p.tooDeep();
    }
    ~ChainGuard() { p.depth_ -= links; }
  };
  // Bounds the tree's depth (a small multiple of this), so that passes over
  // the tree may recurse; about 1.5 MB of stack at the deepest.
  static constexpr int kMaxDepth = 1000;
  void tooDeep();
  void stop();

  Tree& tree_;
  Arena& a_;
  const std::string& src_;
  const ParseOptions& options_;
  std::vector<Diagnostic>& diags_;
  std::vector<ConversionReport>& conversions_;
  static constexpr std::size_t kRing = 64;
  Token ring_[kRing];
  std::size_t p_ = 0;       // tokens consumed
  std::size_t filled_ = 0;  // tokens scanned
  bool lexDone_ = false;
  Token end_;               // the end-of-text token
  Token last_;              // the last token scanned
  Tok prev_ = Tok::None;    // the last token consumed
  std::uint32_t prevEnd_ = 0;
  common::ScanOptions scanOptions_;
  common::Lexer lexer_{std::string_view{}};
  bool panic_ = false;
  bool stopped_ = false;
  bool cutShort_ = false;  // the scan ended in an open string or comment
  int errors_ = 0;
  int loopDepth_ = 0;
  std::uint32_t unitKind_ = 0;
  bool inFunction_ = false;  // RETURN needs a value
  int handlerDepth_ = 0;     // inside an exception handler: bare RAISE allowed
  int depth_ = 0;
  std::string sql_;  // scratch for SQL text
  std::size_t sqlRefs_ = 0;
};

// ---- tokens and messages -----------------------------------------------------

// The bytes of the character at i: what its lead byte announces, but only
// as far as continuation bytes follow, so that a malformed sequence never
// swallows the line end or the character after it.
std::size_t charLength(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  const std::size_t announced = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
  std::size_t n = 1;
  while (n < announced && i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

void Parser::fill() {
  // Scan ahead while the ring has room; only the end of the text or a scan
  // error takes the slow path below.
  Token t = lexer_.next();
  while (t.tok != Tok::None) {
    ring_[filled_++ % kRing] = t;
    if (filled_ - p_ >= kRing) {
      last_ = t;
      return;
    }
    t = lexer_.next();
  }
  if (filled_ > 0) last_ = ring_[(filled_ - 1) % kRing];
  if (lexer_.status() != 0) {
    const common::ScanError& e = lexer_.error();
    SourcePos pos{e.offset, e.line, e.column};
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
        resume = e.offset + 2;
        break;
      case common::LexError::UnterminatedName:
        report(100, pos, "quoted name not closed on its line");
        resume = e.offset + 1;
        break;
      default: {
        report(100, pos);
        std::size_t at = e.offset < src_.size() ? e.offset : src_.size();
        resume = at + (at < src_.size() ? charLength(src_, at) : 0);
        break;
      }
    }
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

void Parser::report(int number, SourcePos pos, std::string detail) {
  if (stopped_) return;
  const MessageInfo* info = findMessage(number);
  Diagnostic d;
  d.number = number;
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
    std::size_t n = 40;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s = s.substr(0, n);
  }
  std::string out = "\"";
  for (char c : s) out += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
  out += cut ? "...\"" : "\"";
  return out;
}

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
  filled_ = p_;
  lexDone_ = true;
}

void Parser::convert(int code, SourcePos pos, std::string_view text) {
  if (stopped_) return;
  conversions_.push_back(ConversionReport{code, pos.line, pos.column, pos.offset, std::string(text)});
  if (code < 25 || code == 31) report(230, pos, "code " + std::to_string(code));
}

// Character types of declarations: version 1 read CHAR(n) as variable
// length and allowed character types without a length.
void Parser::v1CharType(const Node* typeRef) {
  if (!options_.version1 || typeRef->kind != NodeKind::TypeRef || typeRef->has(kFlagRef)) return;
  const Node* nm = typeRef->first;
  if (!nm || nm->kind != NodeKind::Ident || nm->has(kFlagQuoted)) return;
  bool sized = !typeRef->last->isEmpty();
  std::string_view n = nm->text;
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

void Parser::reservedName(const Token& t) {
  if (v1Word(t.tok)) {
    convert(8, posOf(t), common::spelling(t.tok));
  } else {
    report(153, t, describe(t));
  }
}

void Parser::syntaxError(std::string_view expected) {
  if (panic_) return;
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

void Parser::checkEndName(std::string_view expectedName, const char* what) {
  if (!isNameToken()) return;
  const Token& t = tok();
  std::string_view n = nameText(t);
  advance();
  if (n != expectedName) {
    report(152, t, std::string(what) + " " + std::string(expectedName.empty() ? "(none)" : expectedName));
  }
}

std::string_view Parser::nameText(const Token& t) {
  std::string_view s = text(t);
  if (t.tok == Tok::QuotedName) {
    std::string_view inner = s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string_view{};
    if (inner.find("\"\"") != std::string_view::npos) {
      std::string unq;
      for (std::size_t i = 0; i < inner.size(); ++i) {
        unq += inner[i];
        if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
      }
      inner = a_.keep(unq);
    }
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
  if (ascii && upper) return s;
  if (ascii) {
    auto* buf = static_cast<char*>(a_.allocate(s.size(), 1));
    for (std::size_t i = 0; i < s.size(); ++i) {
      char c = s[i];
      buf[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
    return {buf, s.size()};
  }
  return a_.keep(nls::toUpper(s));
}

std::string_view Parser::name(const char* what) {
  if (isNameToken()) return nameText(advance());
  if (common::isWord(at())) {  // a reserved word: say so and take it
    reservedName(tok());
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
  if (t.tok == Tok::QuotedName) n->flags |= kFlagQuoted;
  return n;
}

// ---- units ---------------------------------------------------------------------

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

// A lexer over the unit's text, comments skipped, and its first token past
// the prefix words.
common::Lexer Parser::headerLexer(Token& first) {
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
  if (peekJava()) {
    parseJava(unit);
    return;
  }
  scanOptions_.comments = false;
  lexer_ = common::Lexer(src_, scanOptions_);
  if (options_.version1) report(215, SourcePos{0, 0, 0});
  unit->pos = posOf(tok());
  parseUnitBody(unit);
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
  j->op = static_cast<std::uint16_t>(t.tok == Tok::KwClass ? JavaKind::Class : JavaKind::Source);
  if (t.tok == Tok::KwSource || t.tok == Tok::KwClass) t = lx.next();
  if (t.tok == Tok::KwNamed) t = lx.next();
  if (t.tok == Tok::Identifier || t.tok == Tok::QuotedName || common::isWord(t.tok)) {
    if (!(common::isWord(t.tok) && (t.tok == Tok::KwAs || t.tok == Tok::KwIs || t.tok == Tok::KwUsing))) {
      j->text = nameText(t);
    }
  }
  unit->flags = j->op == static_cast<std::uint16_t>(JavaKind::Class) ? kUnitJavaClass : kUnitJavaSource;
  unit->text = j->text;
  unit->append(a_.node(NodeKind::Empty, j->pos));
  unit->append(j);
  report(415, word);
}

void Parser::parseUnitBody(Node* unit) {
  // Prefix words (CREATE OR REPLACE ...) are skipped only before a unit word.
  std::size_t prefix = 0;
  while (prefix < 16 && isPrefixWord(at(prefix))) ++prefix;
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
      unit->flags = body->has(kFlagSpec) ? (fn ? kUnitFunctionSpec : kUnitProcedureSpec)
                                         : (fn ? kUnitFunctionBody : kUnitProcedureBody);
      break;
    }
    case Tok::KwPackage: {
      advance();
      bool isBody = accept(Tok::KwBody);
      unit->flags = isBody ? kUnitPackageBody : kUnitPackageSpec;
      body = mk(NodeKind::Package, start);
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
      body->append(mk(NodeKind::DeclList, tok()));
      Node* stmts = parseStmtList();
      body->append(stmts);
      body->append(mk(NodeKind::HandlerList, tok()));
      while (!atEnd() && !stopped_) {  // a stray block word: report it and go on
        panic_ = false;
        syntaxError("a statement");
        advance();
        recover();
        Node* more = parseStmtList(false);
        for (Node* s = more->first; s;) {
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
  unit->append(owner ? owner : a_.node(NodeKind::Empty, unit->pos));
  unit->append(finish(body));
  if (is(Tok::Slash) && !stopped_) advance();  // a closing slash line is allowed
  finish(unit);
}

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
  if (expect(Tok::KwEnd, "END")) {
    checkEndName(endName, what);
    endStatement();
  }
}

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
  if (is(Tok::Semicolon) || is(Tok::Comma) || is(Tok::RParen)) {
    // A specification, a forward declaration or a method heading.
    accept(Tok::Semicolon);
    headingOnly();
    return n;
  }
  if (!accept(Tok::KwIs) && !accept(Tok::KwAs)) {
    syntaxError("IS, AS or \";\"");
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
    type->append(empty());
  } else if (accept(Tok::KwVarray)) {
    type->op = static_cast<std::uint16_t>(ObjectTypeKind::VarrayOf);
    expect(Tok::LParen, "\"(\"");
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
  if ((timing & 4) && (when || columns->first)) report(150, trg->pos, "INSTEAD OF triggers take no WHEN and no column list");
  if ((timing & 4) && !(timing & 8)) report(150, trg->pos, "INSTEAD OF triggers are row triggers (FOR EACH ROW)");
  if (when && !(timing & 8)) report(150, when->pos, "WHEN needs FOR EACH ROW");
  trg->op = timing;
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
    defaultValue(prm);
    list->append(prm);
    listItemDone(true);
  } while (accept(Tok::Comma));
  expect(Tok::RParen, "\")\"");
  return finish(list);
}

// ---- declarations ------------------------------------------------------------

// After one item of a list: recover from an error in it, and make sure the
// list moves on.
void Parser::afterItem(std::size_t before) {
  if (panic_) {
    if (p_ > before && prev_ == Tok::Semicolon) {
      panic_ = false;  // the broken item still ended where it should
    } else {
      recover();
    }
  }
  if (p_ == before && !atEnd()) {
    syntaxError({});
    advance();
    recover();
  }
}

Node* Parser::parseDeclList(bool packageSpec) {
  Node* list = mk(NodeKind::DeclList, tok());
  panic_ = false;
  bool bodySeen = false;  // items come before subprogram bodies
  while (!atEnd() && !is(Tok::KwBegin) && !is(Tok::KwEnd)) {
    std::size_t before = p_;
    if (options_.version1 && !stopped_) convert(27, posOf(tok()));
    if (Node* d = parseDeclaration(packageSpec)) {
      list->append(finish(d));
      bool body = d->kind == NodeKind::Subprogram && !d->has(kFlagSpec);
      if (body && packageSpec) report(150, d->pos, "a package specification holds headings, not bodies");
      bool item = d->kind == NodeKind::VarDecl || d->kind == NodeKind::TypeDecl ||
                  d->kind == NodeKind::SubtypeDecl || d->kind == NodeKind::CursorDecl ||
                  d->kind == NodeKind::ExceptionDecl;
      if (item && bodySeen) report(150, d->pos, "declarations come before subprogram bodies");
      bodySeen = bodySeen || body;
    }
    afterItem(before);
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
  v1CharType(v->last);
  notNull(v);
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
      listItemDone();
    } while (accept(Tok::Comma));
    expect(Tok::RParen, "\")\"");
    d->append(r);
  } else if (accept(Tok::KwTable)) {
    Node* tb = mk(NodeKind::TableDef, k);
    expect(Tok::KwOf, "OF");
    tb->append(parseTypeRef(false));
    notNull(tb);
    if (accept(Tok::KwIndex)) {
      expect(Tok::KwBy, "BY");
      tb->append(parseTypeRef(false));
    } else {
      tb->append(empty());
    }
    d->append(tb);
  } else if (accept(Tok::KwVarray)) {
    Node* va = mk(NodeKind::VarrayDef, k);
    expect(Tok::LParen, "\"(\"");
    va->append(parseExpr());
    expect(Tok::RParen, "\")\"");
    expect(Tok::KwOf, "OF");
    va->append(parseTypeRef(false));
    notNull(va);
    d->append(va);
  } else {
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
  defaultValue(f);
  return f;
}

// CURSOR c [(params)] [RETURN type] [IS query];
Node* Parser::parseCursorDecl() {
  advance();
  const Token& t = tok();
  Node* c = mk(NodeKind::CursorDecl, t);
  c->text = name("a cursor name");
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
  if ((isIdentWord("DOUBLE") && isIdentWord("PRECISION", 1)) || (isIdentWord("LONG") && isIdentWord("RAW", 1))) {
    nm = mk(NodeKind::Ident, t);
    nm->text = isIdentWord("DOUBLE") ? "DOUBLE PRECISION" : "LONG RAW";
    advance();
    advance();
  } else if (isNameToken() || common::isWord(at())) {
    nm = ident(t);
    if (!isNameToken()) reservedName(t);
    advance();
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
    if (unconstrained) {
      if (options_.version1) {
        convert(31, posOf(tok()), nm->kind == NodeKind::Ident ? nm->text : std::string_view{});
      } else {
        report(404, tok());
      }
    }
    Node* c = mk(NodeKind::List, advance());
    do {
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

// ---- statements --------------------------------------------------------------

Node* Parser::parseStmtList(bool needOne) {
  Node* list = mk(NodeKind::StmtList, tok());
  panic_ = false;
  std::string_view label;
  bool labelPending = false;
  bool attempted = false;  // a broken statement already has its message
  while (!isStmtListEnd(at())) {
    attempted = true;
    std::size_t before = p_;
    if (options_.version1 && !stopped_) convert(27, posOf(tok()));
    Node* s = parseStatement(labelPending ? label : std::string_view{});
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
  if (!stopped_ && (labelPending || (needOne && !attempted))) syntaxError("a statement");
  return list;
}

Node* Parser::parseStatement(std::string_view label) {
  DepthGuard g(*this);
  const Token t = tok();
  if (common::isReservedWord(t.tok) && !isBlockWord(t.tok) && (at(1) == Tok::Assign || at(1) == Tok::Period)) {
    // A reserved word as the target of an assignment, e.g. "in := 1;".
    reservedName(t);
    Node* target = parsePostfix(ident(advance()));
    Node* a = mk(NodeKind::Assign, t);
    a->append(target);
    if (expect(Tok::Assign, "\":=\"")) a->append(parseExpr());
    endStatement();
    return a;
  }
  switch (t.tok) {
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
      if (loopDepth_ == 0) report(502, t);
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
      if (is(Tok::Semicolon) && handlerDepth_ == 0) report(510, t);
      r->append(is(Tok::Semicolon) ? empty() : parseNameExpr());
      endStatement();
      return r;
    }
    case Tok::KwReturn: {
      advance();
      Node* r = mk(NodeKind::Return, t);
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
      default: kind = SqlKind::SetTransaction; break;
    }
    if (unitKind_ == kUnitTrigger && (kind == SqlKind::Commit || kind == SqlKind::Rollback ||
                                       kind == SqlKind::Savepoint || kind == SqlKind::SetTransaction)) {
      report(611, t);
    }
    Node* s = parseSql(kind, false);
    endStatement();
    return s;
  }
  if (isNameToken() || is(Tok::Bind)) {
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
      return c;
    }
    endStatement();
    return c;
  }
  syntaxError("a statement");
  return nullptr;
}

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
  if (closeWith(Tok::KwIf, "END IF")) endStatement();
  return n;
}

// CASE [selector] WHEN v THEN ... [ELSE ...] END CASE;  (statement)
// CASE [selector] WHEN v THEN e ... [ELSE e] END         (expression)
Node* Parser::parseCase(bool expression) {
  DepthGuard g(*this);
  Node* n = mk(expression ? NodeKind::CaseExpr : NodeKind::Case, advance());
  if (is(Tok::KwWhen)) {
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
  ++loopDepth_;
  loop->append(parseStmtList());
  --loopDepth_;
  endLoop(label);
  return loop;
}

// END word (END IF, END LOOP, END CASE). A lone END is left to the enclosing
// block, which it most likely closes: one message, not a cascade.
bool Parser::closeWith(Tok word, std::string_view what) {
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
  if (is(Tok::LParen) && at(1) == Tok::KwSelect) {
    advance();
    loop->op = static_cast<std::uint16_t>(LoopKind::ForQuery);
    loop->append(parseSql(SqlKind::Query, true));
    expect(Tok::RParen, "\")\"");
  } else {
    Node* low = parseAdditive();
    if (accept(Tok::DotDot)) {
      loop->op = static_cast<std::uint16_t>(LoopKind::ForRange);
      loop->append(low);
      loop->append(parseAdditive());
    } else {
      loop->op = static_cast<std::uint16_t>(LoopKind::ForCursor);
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
    if (others && names->first->next && !othersSeen) report(508, others->pos);  // OTHERS joined with names
    othersSeen = othersSeen || others;
    h->append(names);
    expect(Tok::KwThen, "THEN");
    ++handlerDepth_;
    h->append(parseStmtList());
    --handlerDepth_;
    list->append(h);
  }
  return list;
}

// ---- embedded SQL --------------------------------------------------------------

namespace {
enum class Clause : std::uint8_t { Plain, Tables, Columns };
}  // namespace


void Parser::sqlToken(const Token& t) {
  std::string_view s = text(t);
  if (!sql_.empty()) sql_ += ' ';
  if (t.tok == Tok::Identifier || common::isWord(t.tok) || t.tok == Tok::Attribute || t.tok == Tok::AttType ||
      t.tok == Tok::AttRowtype || common::isNumberLiteral(t.tok)) {
    for (char c : s) sql_ += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  } else {
    sql_ += s;
  }
}

void Parser::sqlRef(Node* refs, Node* ref) {
  refs->append(ref);
  ++sqlRefs_;
  if (!sql_.empty()) sql_ += ' ';
  sql_ += ':';
  sql_ += std::to_string(sqlRefs_);
}

// The Halvec expression a name(...) written in SQL stands for when it is an
// element or a call of the program (t(i), t(i).f, m(i)(j)), parsed on its
// own from its first token; null unless it parses cleanly. `end` is the
// offset of the token after it.
Node* Parser::sqlGroupExpr(const Token& start, std::uint32_t& end) {
  ParseResult scratch;
  Parser sub(tree_, options_, scratch);
  sub.scanOptions_ = scanOptions_;
  sub.scanOptions_.from = start.offset;
  sub.lexer_ = common::Lexer(src_, sub.scanOptions_);
  sub.depth_ = depth_;
  Node* n = sub.parseNameExpr();
  if (!n || n->isEmpty() || n->kind == NodeKind::Ident || !scratch.diagnostics.empty()) return nullptr;
  end = sub.tok().offset;
  return n;
}

// Scans an embedded SQL statement up to its ";" (or the ")" closing a query in
// parentheses), normalising its text and collecting its references.
Node* Parser::parseSql(SqlKind kind, bool inParens) {
  const Token& start = tok();
  Node* sql = mk(NodeKind::Sql, start);
  sql->op = static_cast<std::uint16_t>(kind);
  Node* into = nullptr;
  Node* refs = mk(NodeKind::List, start);
  sql_.clear();
  sqlRefs_ = 0;
  const bool names = kind == SqlKind::SelectInto || kind == SqlKind::Insert || kind == SqlKind::Update ||
                     kind == SqlKind::Delete || kind == SqlKind::Query;
  std::vector<Clause> clause{Clause::Plain};
  bool afterOperand = false;  // a name right after an operand is an alias
  Tok prev = Tok::None;
  int depth = 0;
  int caseDepth = 0;  // CASE ... END inside the SQL text
  bool firstToken = true;
  // Open groups: name(...) refs whose text is being scanned.
  struct Group {
    Node* node;
    std::uint32_t end;      // offset of the token after it
    std::size_t textMark;   // where its text starts in sql_
    std::size_t refsMark;   // refs counted before the ones inside it
  };
  std::vector<Group> groups;
  auto closeGroups = [&](std::uint32_t at) {
    while (!groups.empty() && at >= groups.back().end) {
      Group g = groups.back();
      groups.pop_back();
      std::string_view inner = std::string_view(sql_).substr(g.textMark);
      if (!inner.empty() && inner.front() == ' ') inner.remove_prefix(1);
      g.node->text = a_.keep(inner);
      g.node->op = static_cast<std::uint16_t>(sqlRefs_ - g.refsMark);
      sql_.resize(g.textMark);
    }
  };
  while (!atEnd()) {
    closeGroups(tok().offset);
    const Token& t = tok();
    Tok k = t.tok;
    if (k == Tok::Semicolon) {
      if (depth > 0) syntaxError("\")\"");
      break;
    }
    if (inParens && k == Tok::RParen && depth == 0) break;
    if (k == Tok::Assign) {
      syntaxError("\";\"");  // SQL has no ":=": a missing ";" ran into the next statement
      break;
    }
    if (k == Tok::KwCase) ++caseDepth;
    if (k == Tok::KwEnd && caseDepth > 0) {
      --caseDepth;
    } else if (!firstToken && depth == 0 && isBlockWord(k) && k != Tok::KwWhen && k != Tok::KwElse) {
      syntaxError("\";\"");  // a missing ";" ran into the next block word
      break;
    }
    firstToken = false;
    Clause& cl = clause.back();
    switch (k) {
      case Tok::LParen: {
        Clause inner = Clause::Plain;
        if (cl == Clause::Tables && kind == SqlKind::Insert && at(1) != Tok::KwSelect) inner = Clause::Columns;
        sqlToken(advance());
        ++depth;
        clause.push_back(inner);
        afterOperand = false;
        prev = k;
        continue;
      }
      case Tok::RParen:
        sqlToken(advance());
        --depth;
        if (clause.size() > 1) clause.pop_back();
        afterOperand = true;
        prev = k;
        continue;
      case Tok::KwInto:
        if (kind == SqlKind::SelectInto && depth == 0 && !into) {
          into = mk(NodeKind::List, advance());
          do into->append(parseNameExpr());
          while (accept(Tok::Comma));
          afterOperand = false;
          prev = Tok::KwInto;
          continue;
        }
        if (kind == SqlKind::Query && depth == 0) report(150, t, "a cursor query has no INTO");
        cl = Clause::Tables;
        break;
      case Tok::KwFrom:
      case Tok::KwUpdate:
      case Tok::KwTable:
        cl = Clause::Tables;
        break;
      case Tok::KwDelete:
        cl = Clause::Tables;
        break;
      case Tok::KwWhere:
      case Tok::KwGroup:
      case Tok::KwOrder:
      case Tok::KwHaving:
      case Tok::KwUnion:
      case Tok::KwIntersect:
      case Tok::KwMinus:
      case Tok::KwSet:
      case Tok::KwValues:
      case Tok::KwOn:
      case Tok::KwSelect:
        cl = Clause::Plain;
        break;
      case Tok::KwCurrent:
        if (at(1) == Tok::KwOf && names && isNameToken(2)) {
          sqlToken(advance());
          sqlToken(advance());
          Node* c = parseNameExpr();
          sql->flags |= kFlagCurrentOf;
          sqlRef(refs, c);
          afterOperand = true;
          prev = Tok::Identifier;
          continue;
        }
        break;
      case Tok::Bind: {
        Node* h = parseNameExpr();
        sqlRef(refs, h);
        afterOperand = true;
        prev = Tok::Bind;
        continue;
      }
      default:
        break;
    }
    // Words SQL does not reserve (TYPE, CLOSE, COMMIT...) name items in DML
    // as elsewhere; ESCAPE and CURRENT keep their roles there.
    const bool sqlName = names && (common::tokCode(k) & 0x80000000u) == 0 && k != Tok::KwEscape &&
                         k != Tok::KwCurrent;
    bool nameStart = k == Tok::Identifier || k == Tok::QuotedName ||
                     (common::isWord(k) && !common::isReservedWord(k) && (!isSqlKeyword(k) || sqlName));
    if (nameStart) {
      // A name path; a function name before "(" and names in table lists,
      // column lists and aliases stay text, every other one is a reference.
      std::size_t q = 1;  // tokens of the name path
      while (q + 2 < kRing && at(q) == Tok::Period &&
             (at(q + 1) == Tok::Identifier || at(q + 1) == Tok::QuotedName || common::isWord(at(q + 1))))
        q += 2;
      // A function name before "(", or a table before ".*".
      bool call = at(q) == Tok::LParen || (at(q) == Tok::Period && at(q + 1) == Tok::Asterisk);
      bool alias = afterOperand || prev == Tok::KwAs;
      if (names && !alias && cl == Clause::Plain && at(q) == Tok::LParen && sqlRefs_ < 0xffff) {
        // name(...): possibly an element or call of the program; its text
        // is scanned as SQL too, and analysis picks one of the two.
        std::uint32_t end = 0;
        if (Node* e = sqlGroupExpr(t, end)) {
          Node* g = mk(NodeKind::SqlGroup, t);
          g->flags |= kFlagMaybeColumn;
          g->append(e);
          sqlRef(refs, g);
          groups.push_back(Group{g, end, sql_.size(), sqlRefs_});
        }
      }
      if (!names || call || alias || cl != Clause::Plain) {
        bool afterPeriod = false;
        for (std::size_t i = 0; i < q; ++i) {
          Token ti = advance();
          if (ti.tok == Tok::Period) {
            sql_ += '.';
          } else if (afterPeriod) {
            for (char c : text(ti)) {
              sql_ += (ti.tok != Tok::QuotedName && c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
            }
          } else {
            sqlToken(ti);
          }
          afterPeriod = ti.tok == Tok::Period;
        }
        afterOperand = !call;
        prev = Tok::Identifier;
        continue;
      }
      Node* n = ident(advance());
      for (std::size_t i = 1; i < q; i += 2) {
        advance();  // .
        Node* d = mk(NodeKind::Dot, n->pos);
        selector(d, advance());
        d->append(n);
        n = d;
      }
      n->flags |= kFlagMaybeColumn;
      sqlRef(refs, n);
      afterOperand = true;
      prev = Tok::Identifier;
      continue;
    }
    sqlToken(advance());
    afterOperand = common::isNumberLiteral(k) || k == Tok::StringLit;
    prev = k;
  }
  closeGroups(UINT32_MAX);
  if (kind == SqlKind::SelectInto && !into) report(500, start);
  sql->text = a_.keep(sql_);
  sql->append(into ? into : a_.node(NodeKind::Empty, sql->pos));
  sql->append(refs);
  return finish(sql);
}

// ---- expressions -----------------------------------------------------------------

template <Node* (Parser::*Next)()>
Node* Parser::wordChain(Tok word, Op op) {
  Node* l = (this->*Next)();
  ChainGuard chain(*this);
  while (is(word)) {
    chain.link();
    advance();
    l = binary(op, l, (this->*Next)());
  }
  return l;
}

Node* Parser::parseExpr() {
  DepthGuard g(*this);
  return wordChain<&Parser::parseAnd>(Tok::KwOr, Op::Or);
}

Node* Parser::parseAnd() { return wordChain<&Parser::parseNot>(Tok::KwAnd, Op::And); }

Node* Parser::parseNot() {
  if (is(Tok::KwNot)) {
    DepthGuard g(*this);
    Node* n = mk(NodeKind::Unary, advance());
    n->op = static_cast<std::uint16_t>(Op::Not);
    n->append(parseNot());
    return n;
  }
  return parseComparison();
}

Node* Parser::parseComparison() {
  Node* l = parseAdditive();
  ChainGuard chain(*this);
  for (;;) {
    chain.link();
    Op op = Op::None;
    switch (at()) {
      case Tok::Eq: op = Op::Eq; break;
      case Tok::Ne:
      case Tok::NeBang:
      case Tok::NeCaret:
      case Tok::NeTilde: op = Op::Ne; break;
      case Tok::Lt: op = Op::Lt; break;
      case Tok::Gt: op = Op::Gt; break;
      case Tok::Le: op = Op::Le; break;
      case Tok::Ge: op = Op::Ge; break;
      default: break;
    }
    if (op != Op::None) {
      Token opTok = advance();
      Node* r = parseAdditive();
      if (l->kind == NodeKind::NullLit || r->kind == NodeKind::NullLit) report(804, opTok);
      l = binary(op, l, r);
      continue;
    }
    if (is(Tok::KwIs)) {
      if (!(at(1) == Tok::KwNull || (at(1) == Tok::KwNot && at(2) == Tok::KwNull))) return l;  // "IS" of a heading
      advance();
      Node* n = mk(NodeKind::IsNull, l->pos);
      if (accept(Tok::KwNot)) n->flags |= kFlagNot;
      advance();
      n->append(l);
      l = n;
      continue;
    }
    bool neg = false;
    if (is(Tok::KwNot) && (at(1) == Tok::KwLike || at(1) == Tok::KwBetween || at(1) == Tok::KwIn)) {
      advance();
      neg = true;
    }
    if (accept(Tok::KwLike)) {
      Node* n = mk(NodeKind::Like, l->pos);
      n->append(l);
      n->append(parseAdditive());
      if (accept(Tok::KwEscape)) {
        n->append(parseAdditive());
      } else {
        n->append(empty());
      }
      if (neg) n->flags |= kFlagNot;
      l = n;
    } else if (accept(Tok::KwBetween)) {
      Node* n = mk(NodeKind::Between, l->pos);
      n->append(l);
      n->append(parseAdditive());
      expect(Tok::KwAnd, "AND");
      n->append(parseAdditive());
      if (neg) n->flags |= kFlagNot;
      l = n;
    } else if (accept(Tok::KwIn)) {
      Node* n = mk(NodeKind::In, l->pos);
      n->append(l);
      expect(Tok::LParen, "\"(\"");
      do n->append(parseExpr());
      while (accept(Tok::Comma));
      expect(Tok::RParen, "\")\"");
      if (neg) n->flags |= kFlagNot;
      l = finish(n);
    } else {
      return l;
    }
  }
}

Node* Parser::parseAdditive() {
  Node* l = parseMultiplicative();
  ChainGuard chain(*this);
  for (;;) {
    chain.link();
    Op op = is(Tok::Plus) ? Op::Add : is(Tok::Minus) ? Op::Sub : is(Tok::Concat) ? Op::Concat : Op::None;
    if (op == Op::None) return l;
    advance();
    l = binary(op, l, parseMultiplicative());
  }
}

Node* Parser::parseMultiplicative() {
  Node* l = parseUnary();
  ChainGuard chain(*this);
  for (;;) {
    chain.link();
    Op op = is(Tok::Asterisk) ? Op::Mul : is(Tok::Slash) ? Op::Div : Op::None;
    if (op == Op::None) return l;
    advance();
    l = binary(op, l, parseUnary());
  }
}

Node* Parser::parseUnary() {
  if (is(Tok::Minus) || is(Tok::Plus)) {
    DepthGuard g(*this);
    Node* n = mk(NodeKind::Unary, tok());
    n->op = static_cast<std::uint16_t>(is(Tok::Minus) ? Op::Neg : Op::Plus);
    advance();
    n->append(parseUnary());
    return n;
  }
  return parsePower();
}

Node* Parser::parsePower() {
  Node* l = parsePrimary();
  ChainGuard chain(*this);
  while (is(Tok::Power)) {
    chain.link();
    advance();
    l = binary(Op::Power, l, (is(Tok::Minus) || is(Tok::Plus)) ? parseUnary() : parsePrimary());
  }
  return l;
}

// A numeric literal outside 1E-130 .. 1E126 in magnitude (or malformed) is refused.
bool numberInRange(std::string_view s) {
  std::size_t i = 0;
  int intDigits = 0;
  bool leading = true;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    if (s[i] != '0') leading = false;
    if (!leading) ++intDigits;
    ++i;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  }
  long exp = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    if (i >= s.size()) return false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (exp < 100000) exp = exp * 10 + (s[i] - '0');
      ++i;
    }
    if (neg) exp = -exp;
  }
  if (i != s.size()) return false;
  // Overflow only: tiny values round to zero.
  return intDigits + exp <= 126;
}

Node* Parser::parsePrimary() {
  DepthGuard g(*this);
  const Token& t = tok();
  switch (t.tok) {
    case Tok::IntegerLit:
    case Tok::DecimalLit:
    case Tok::ExpLit: {
      Node* n = mk(NodeKind::NumberLit, advance());
      n->text = text(t);
      if (!numberInRange(n->text)) report(104, t);
      return n;
    }
    case Tok::StringLit: {
      Node* n = mk(NodeKind::StringLit, advance());
      n->text = text(t);
      return n;
    }
    case Tok::KwTrue:
    case Tok::KwFalse: {
      Node* n = mk(NodeKind::BoolLit, advance());
      n->op = t.tok == Tok::KwTrue ? 1 : 0;
      n->text = t.tok == Tok::KwTrue ? "TRUE" : "FALSE";
      return n;
    }
    case Tok::KwNull:
      return mk(NodeKind::NullLit, advance());
    case Tok::LParen: {
      advance();
      Node* e = parseExpr();
      expect(Tok::RParen, "\")\"");
      return e;
    }
    case Tok::KwCase:
      return parseCase(true);
    default:
      break;
  }
  // Words reserved only since version 2 are names in older programs: 8 in
  // tolerance mode, 153 otherwise (rather than "expression expected").
  bool oldName = t.tok == Tok::KwSubtype || t.tok == Tok::KwIntersect || t.tok == Tok::KwMinus || t.tok == Tok::KwWith;
  if (isNameToken() || is(Tok::Bind) || oldName) return parseNameExpr();
  syntaxError("an expression");
  return a_.node(NodeKind::Empty, posOf(t));
}

// name | :host, followed by selectors, arguments and attributes.
Node* Parser::parseNameExpr() {
  const Token& t = tok();
  Node* n = nullptr;
  if (t.tok == Tok::Bind) {
    n = mk(NodeKind::Host, advance());
    std::string_view s = text(t).substr(1);
    if (t.quoted) {
      n->flags |= kFlagQuoted;
      n->text = s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string_view{};
    } else {
      Token inner = t;
      inner.tok = Tok::Identifier;
      inner.offset += 1;
      inner.length -= 1;
      n->text = nameText(inner);
    }
  } else if (isNameToken()) {
    n = ident(advance());
  } else if (common::isWord(t.tok) && !isBlockWord(t.tok) && t.tok != Tok::Semicolon) {
    reservedName(t);
    n = ident(advance());
  } else {
    syntaxError("a name");
    return a_.node(NodeKind::Empty, posOf(t));
  }
  return parsePostfix(n);
}

Node* Parser::parsePostfix(Node* n) {
  ChainGuard chain(*this);
  for (;;) {
    chain.link();
    if (is(Tok::Period) && (isNameToken(1) || common::isWord(at(1)))) {
      advance();
      Node* d = mk(NodeKind::Dot, n->pos);
      selector(d, advance());
      d->append(n);
      n = d;
    } else if (is(Tok::LParen)) {
      DepthGuard g(*this);
      Node* c = mk(NodeKind::Call, n->pos);
      c->append(n);
      parseArgs(c);
      n = finish(c);
    } else if (is(Tok::AttType) || is(Tok::AttRowtype) || is(Tok::Attribute)) {
      const Token& t = advance();
      Node* a = mk(NodeKind::Attr, n->pos);
      Token inner = t;
      inner.tok = Tok::Identifier;
      inner.offset += 1;
      inner.length -= 1;
      a->text = nameText(inner);
      a->append(n);
      n = a;
    } else {
      return n;
    }
  }
}

void Parser::parseArgs(Node* call) {
  advance();  // (
  if (accept(Tok::RParen)) return;
  do {
    if (isNameToken() && at(1) == Tok::Arrow) {
      Node* na = mk(NodeKind::NamedArg, tok());
      na->text = nameText(advance());
      advance();
      na->append(parseExpr());
      call->append(na);
    } else {
      call->append(parseExpr());
    }
  } while (accept(Tok::Comma));
  expect(Tok::RParen, "\")\"");
}

}  // namespace

ParseResult parseUnit(std::string_view leading, std::string_view text, std::string_view trailing,
                      const ParseOptions& options) {
  ParseResult r;
  r.tree = std::make_unique<Tree>();
  Tree& t = *r.tree;
  t.source.reserve(leading.size() + text.size() + trailing.size());
  t.source.append(leading).append(text).append(trailing);
  Parser p(t, options, r);
  p.run();
  // Scanner messages come first; order all by position (a closing fatal
  // message stays last).
  auto& d = r.diagnostics;
  auto end = d.end();
  if (!d.empty() && d.back().second == static_cast<std::uint32_t>(Severity::Fatal)) --end;
  std::stable_sort(d.begin(), end, [](const Diagnostic& a, const Diagnostic& b) { return a.offset < b.offset; });
  return r;
}

}  // namespace engine

// The Halvec parser's private parts, shared by the files that define its
// members by concern (parser.cpp: tokens, messages and units;
// parser_decls.cpp, parser_stmts.cpp, parser_sql.cpp, parser_exprs.cpp).
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "common/lexer.h"
#include "common/token.h"
#include "engine/parser.h"
#include "nls/nls.h"

namespace engine::parsing {

using common::Tok;
using common::Token;

constexpr std::size_t kMaxNameBytes = 30;

// Words that end a statement list.
inline bool isStmtListEnd(Tok t) {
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
inline bool isBlockWord(Tok t) { return t == Tok::KwBegin || isStmtListEnd(t); }

// Words of SQL text that are never names of Halvec items or columns.
inline bool isSqlKeyword(Tok t) {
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
    return t.tok == Tok::Identifier && common::equalUpper(text(t), upper);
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

}  // namespace engine::parsing

// The token table: spelling, symbolic name and reservedness of every token,
// with the case-insensitive word lookup the scanner uses for each word.
#include "common/token.h"

#include <array>
#include <cstddef>

namespace common {
namespace {

// Keeps one constant row per token and derives two indexes from the rows at compile time: token
// index to row, and word to row through a hash table. The functions at the end only read these
// indexes, so they share no changing state and can be called in any order. A token, code or text
// without a row gives an empty view, false or Tok::None instead of an error. The views handed out
// point at string literals and stay valid for the whole run. A new token is unknown to these
// functions until it has a row here.
struct TokRow {
  Tok tok;
  std::string_view spelling;
  std::string_view name;
  bool reserved;
};

// Ordered by index.
constexpr TokRow kRows[] = {
    {Tok::KwAbstract, "ABSTRACT", "ABSTRACT", false},
    {Tok::KwAfter, "AFTER", "AFTER", false},
    {Tok::KwAll, "ALL", "ALL", true},
    {Tok::KwAlter, "ALTER", "ALTER", false},
    {Tok::KwAnalyze, "ANALYZE", "ANALYZE", false},
    {Tok::KwAnd, "AND", "AND", true},
    {Tok::KwAny, "ANY", "ANY", true},
    {Tok::KwAs, "AS", "AS", true},
    {Tok::KwAsc, "ASC", "ASC", true},
    {Tok::KwAssociate, "ASSOCIATE", "ASSOCIATE", false},
    {Tok::KwAudit, "AUDIT", "AUDIT", false},
    {Tok::KwBefore, "BEFORE", "BEFORE", false},
    {Tok::KwBegin, "BEGIN", "BEGIN", true},
    {Tok::KwBetween, "BETWEEN", "BETWEEN", true},
    {Tok::KwBody, "BODY", "BODY", false},
    {Tok::KwBy, "BY", "BY", true},
    {Tok::KwC, "C", "C", false},
    {Tok::KwCall, "CALL", "CALL", false},
    {Tok::KwCase, "CASE", "CASE", true},
    {Tok::KwClass, "CLASS", "CLASS", false},
    {Tok::KwClose, "CLOSE", "CLOSE", false},
    {Tok::KwComment, "COMMENT", "COMMENT", false},
    {Tok::KwCommit, "COMMIT", "COMMIT", false},
    {Tok::KwCompile, "COMPILE", "COMPILE", false},
    {Tok::KwConstant, "CONSTANT", "CONSTANT", true},
    {Tok::KwCreate, "CREATE", "CREATE", false},
    {Tok::KwCurrent, "CURRENT", "CURRENT", false},
    {Tok::KwCursor, "CURSOR", "CURSOR", true},
    {Tok::KwDeclare, "DECLARE", "DECLARE", true},
    {Tok::KwDefault, "DEFAULT", "DEFAULT", true},
    {Tok::KwDelete, "DELETE", "DELETE", true},
    {Tok::KwDesc, "DESC", "DESC", true},
    {Tok::KwDisassociate, "DISASSOCIATE", "DISASSOCIATE", false},
    {Tok::KwDistinct, "DISTINCT", "DISTINCT", true},
    {Tok::KwDrop, "DROP", "DROP", false},
    {Tok::KwEach, "EACH", "EACH", false},
    {Tok::KwElse, "ELSE", "ELSE", true},
    {Tok::KwElsif, "ELSIF", "ELSIF", true},
    {Tok::KwEnd, "END", "END", true},
    {Tok::KwEscape, "ESCAPE", "ESCAPE", false},
    {Tok::KwException, "EXCEPTION", "EXCEPTION", true},
    {Tok::KwExceptionInit, "EXCEPTION_INIT", "EXCEPTION_INIT", false},
    {Tok::KwExclusive, "EXCLUSIVE", "EXCLUSIVE", false},
    {Tok::KwExists, "EXISTS", "EXISTS", true},
    {Tok::KwExit, "EXIT", "EXIT", true},
    {Tok::KwExplain, "EXPLAIN", "EXPLAIN", false},
    {Tok::KwFalse, "FALSE", "FALSE", true},
    {Tok::KwFetch, "FETCH", "FETCH", true},
    {Tok::KwFinal, "FINAL", "FINAL", false},
    {Tok::KwFor, "FOR", "FOR", true},
    {Tok::KwForce, "FORCE", "FORCE", false},
    {Tok::KwFrom, "FROM", "FROM", true},
    {Tok::KwFunction, "FUNCTION", "FUNCTION", true},
    {Tok::KwGoto, "GOTO", "GOTO", true},
    {Tok::KwGrant, "GRANT", "GRANT", false},
    {Tok::KwGroup, "GROUP", "GROUP", true},
    {Tok::KwHaving, "HAVING", "HAVING", true},
    {Tok::KwIf, "IF", "IF", true},
    {Tok::KwIn, "IN", "IN", true},
    {Tok::KwIndex, "INDEX", "INDEX", true},
    {Tok::KwInsert, "INSERT", "INSERT", true},
    {Tok::KwInstead, "INSTEAD", "INSTEAD", false},
    {Tok::KwInterface, "INTERFACE", "INTERFACE", false},
    {Tok::KwIntersect, "INTERSECT", "INTERSECT", true},
    {Tok::KwInto, "INTO", "INTO", true},
    {Tok::KwIs, "IS", "IS", true},
    {Tok::KwJava, "JAVA", "JAVA", false},
    {Tok::KwLanguage, "LANGUAGE", "LANGUAGE", false},
    {Tok::KwLength, "LENGTH", "LENGTH", false},
    {Tok::KwLike, "LIKE", "LIKE", true},
    {Tok::KwLock, "LOCK", "LOCK", true},
    {Tok::KwLoop, "LOOP", "LOOP", true},
    {Tok::KwMap, "MAP", "MAP", false},
    {Tok::KwMember, "MEMBER", "MEMBER", false},
    {Tok::KwMinus, "MINUS", "MINUS", true},
    {Tok::KwMode, "MODE", "MODE", false},
    {Tok::KwNamed, "NAMED", "NAMED", false},
    {Tok::KwNew, "NEW", "NEW", false},
    {Tok::KwNoaudit, "NOAUDIT", "NOAUDIT", false},
    {Tok::KwNoforce, "NOFORCE", "NOFORCE", false},
    {Tok::KwNot, "NOT", "NOT", true},
    {Tok::KwNowait, "NOWAIT", "NOWAIT", false},
    {Tok::KwNull, "NULL", "NULL", true},
    {Tok::KwObject, "OBJECT", "OBJECT", false},
    {Tok::KwOf, "OF", "OF", true},
    {Tok::KwOld, "OLD", "OLD", false},
    {Tok::KwOn, "ON", "ON", true},
    {Tok::KwOnly, "ONLY", "ONLY", false},
    {Tok::KwOpen, "OPEN", "OPEN", true},
    {Tok::KwOr, "OR", "OR", true},
    {Tok::KwOrder, "ORDER", "ORDER", true},
    {Tok::KwOthers, "OTHERS", "OTHERS", true},
    {Tok::KwOut, "OUT", "OUT", true},
    {Tok::KwPackage, "PACKAGE", "PACKAGE", true},
    {Tok::KwPragma, "PRAGMA", "PRAGMA", true},
    {Tok::KwProcedure, "PROCEDURE", "PROCEDURE", true},
    {Tok::KwPublic, "PUBLIC", "PUBLIC", false},
    {Tok::KwRaise, "RAISE", "RAISE", true},
    {Tok::KwRead, "READ", "READ", false},
    {Tok::KwRecord, "RECORD", "RECORD", false},
    {Tok::KwRef, "REF", "REF", false},
    {Tok::KwReferencing, "REFERENCING", "REFERENCING", false},
    {Tok::KwRename, "RENAME", "RENAME", false},
    {Tok::KwReplace, "REPLACE", "REPLACE", false},
    {Tok::KwResolve, "RESOLVE", "RESOLVE", false},
    {Tok::KwResource, "RESOURCE", "RESOURCE", false},
    {Tok::KwRestrictReferences, "RESTRICT_REFERENCES", "RESTRICT_REFERENCES", false},
    {Tok::KwReturn, "RETURN", "RETURN", true},
    {Tok::KwReverse, "REVERSE", "REVERSE", true},
    {Tok::KwRevoke, "REVOKE", "REVOKE", false},
    {Tok::KwRole, "ROLE", "ROLE", false},
    {Tok::KwRollback, "ROLLBACK", "ROLLBACK", false},
    {Tok::KwRow, "ROW", "ROW", false},
    {Tok::KwSavepoint, "SAVEPOINT", "SAVEPOINT", false},
    {Tok::KwSelect, "SELECT", "SELECT", true},
    {Tok::KwSelf, "SELF", "SELF", false},
    {Tok::JavaNameWord, "", "JAVANAMEWORD", false},
    {Tok::KwSet, "SET", "SET", true},
    {Tok::KwShare, "SHARE", "SHARE", false},
    {Tok::KwSource, "SOURCE", "SOURCE", false},
    {Tok::KwStatement, "STATEMENT", "STATEMENT", false},
    {Tok::KwStatic, "STATIC", "STATIC", false},
    {Tok::KwSubtype, "SUBTYPE", "SUBTYPE", true},
    {Tok::JavaObjectWord, "", "JAVAOBJECTWORD", false},
    {Tok::KwTable, "TABLE", "TABLE", true},
    {Tok::KwThen, "THEN", "THEN", true},
    {Tok::KwTo, "TO", "TO", false},
    {Tok::KwTransaction, "TRANSACTION", "TRANSACTION", false},
    {Tok::KwTrigger, "TRIGGER", "TRIGGER", false},
    {Tok::KwTrue, "TRUE", "TRUE", true},
    {Tok::KwTruncate, "TRUNCATE", "TRUNCATE", false},
    {Tok::KwType, "TYPE", "TYPE", false},
    {Tok::KwUnion, "UNION", "UNION", true},
    {Tok::KwUnique, "UNIQUE", "UNIQUE", true},
    {Tok::KwUpdate, "UPDATE", "UPDATE", true},
    {Tok::KwUsing, "USING", "USING", false},
    {Tok::KwValues, "VALUES", "VALUES", true},
    {Tok::KwVarray, "VARRAY", "VARRAY", false},
    {Tok::KwView, "VIEW", "VIEW", false},
    {Tok::KwWhen, "WHEN", "WHEN", true},
    {Tok::KwWhere, "WHERE", "WHERE", true},
    {Tok::KwWhile, "WHILE", "WHILE", true},
    {Tok::KwWith, "WITH", "WITH", true},
    {Tok::KwWork, "WORK", "WORK", false},
    {Tok::Arrow, "=>", "ARROW", false},
    {Tok::Assign, ":=", "ASSIGN", false},
    {Tok::Asterisk, "*", "ASTERISK", false},
    {Tok::At, "@", "AT", false},
    {Tok::Attribute, "", "ATTRIBUTE", false},
    {Tok::AttRowtype, "%ROWTYPE", "ATTROWTYPE", false},
    {Tok::AttType, "%TYPE", "ATTTYPE", false},
    {Tok::ParamMarker, "", "AUXILIARY", false},
    {Tok::Blank, "", "BLANK", false},
    {Tok::Newline, "", "BREAK", false},
    {Tok::Bind, "", "COLONNAME", false},
    {Tok::Comma, ",", "COMMA", false},
    {Tok::BlockComment, "", "COMMENT", false},
    {Tok::LineComment, "", "COMMENTLINE", false},
    {Tok::Concat, "||", "CONCAT", false},
    {Tok::DecimalLit, "", "DECIMAL", false},
    {Tok::DotDot, "..", "DOTDOT", false},
    {Tok::Eq, "=", "EQ", false},
    {Tok::ExpLit, "", "EXPNUM", false},
    {Tok::Power, "**", "EXPONENT", false},
    {Tok::Ge, ">=", "GE", false},
    {Tok::Gt, ">", "GT", false},
    {Tok::Hint, "", "HINT", false},
    {Tok::LineHint, "", "HINTLINE", false},
    {Tok::Identifier, "", "IDENTIFIER", false},
    {Tok::IntegerLit, "", "INTEGER", false},
    {Tok::LabelEnd, ">>", "LABELEND", false},
    {Tok::LabelStart, "<<", "LABELSTART", false},
    {Tok::LBrace, "{", "LBRACE", false},
    {Tok::LBracket, "[", "LBRACKET", false},
    {Tok::Le, "<=", "LE", false},
    {Tok::LParen, "(", "LPAREN", false},
    {Tok::Lt, "<", "LT", false},
    {Tok::Minus, "-", "MINUS", false},
    {Tok::Ne, "<>", "NE", false},
    {Tok::NeBang, "!=", "NEBANG", false},
    {Tok::NeCaret, "^=", "NECARET", false},
    {Tok::NeTilde, "~=", "NETILDE", false},
    {Tok::Other, "", "OTHER", false},
    {Tok::Period, ".", "PERIOD", false},
    {Tok::Plus, "+", "PLUS", false},
    {Tok::QuotedName, "", "QUOTEDNAME", false},
    {Tok::RBrace, "}", "RBRACE", false},
    {Tok::RBracket, "]", "RBRACKET", false},
    {Tok::RParen, ")", "RPAREN", false},
    {Tok::Semicolon, ";", "SEMICOLON", false},
    {Tok::Slash, "/", "SLASH", false},
    {Tok::StringLit, "", "STRING", false},
};

// Sizes byIndex_, so the index of each row's token must lie below it. A row outside that range
// would make the constant evaluation of kTables fail, which stops the build.
constexpr std::size_t kIndexCount = kTokIndexEnd;
// Longest word of the table; longer texts are never words.
constexpr std::size_t kMaxWord = 24;

// Folds a to z only, so 'f' (102) becomes 'F' (70). Digits, '_' and bytes from 128 up pass
// unchanged, and the result does not depend on the locale.
constexpr unsigned char upperAscii(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// FNV-1a over the upper-cased bytes.
constexpr std::uint32_t wordHash(std::string_view s) {
  // Taking each char as unsigned char matters: a negative char would be sign-extended and flip the
  // upper bits of h. Folding happens inside the hash, so "Begin" and "BEGIN" start at the same
  // slot without a folded copy of the text. The multiplication wraps modulo 2^32, as unsigned
  // arithmetic is defined to do.
  std::uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ upperAscii(c)) * 16777619u;
  return h;
}

// Both indexes refer back to kRows: byIndex_ by pointer, slots_ by row number. This keeps the rows
// the single source for spelling, name and reservedness.
class Tables {
 public:
  constexpr Tables() {
    byIndex_.fill(nullptr);
    // The empty mark has to be -1, because 0 is a valid row number, that of ABSTRACT. Without this
    // fill the zeroed slots would all look taken and the probing below would never find a free
    // one.
    slots_.fill(-1);
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
      const TokRow& r = kRows[i];
      // Two rows with the same index would overwrite each other here, and the later one would win.
      // row() then reports the earlier token as unknown, since it compares the token itself.
      byIndex_[tokIndex(r.tok)] = &r;
      // Rows without a fixed spelling, such as JavaNameWord or Identifier, can be reached by token
      // only, never by text. Skipping them also keeps spelling[0] below from reading an empty
      // view.
      if (!isWord(r.tok) || r.spelling.empty()) continue;
      // Records that some word has this length and first letter. FUNCTION sets bit 5 in entry 8.
      lengthLetters_[r.spelling.size()] |= letterBit(r.spelling[0]);
      // Collisions go to the next free slot, wrapping from 511 to 0. word() must use the same
      // start and the same step, or it would miss words that were moved on.
      std::uint32_t h = wordHash(r.spelling) & kMask;
      while (slots_[h] >= 0) h = (h + 1) & kMask;
      slots_[h] = static_cast<short>(i);
    }
  }
  // Null for a token that has no row. Comparing r->tok with t rejects a value that merely shares
  // its index with a listed token, and isKnownTok relies on this for arbitrary codes.
  constexpr const TokRow* row(Tok t) const {
    std::uint32_t i = tokIndex(t);
    const TokRow* r = i < kIndexCount ? byIndex_[i] : nullptr;
    return r && r->tok == t ? r : nullptr;
  }
  // The inverse of tokIndex for listed tokens. Gaps and indexes past the end give Tok::None, so a
  // caller may walk a range of indexes without knowing which are in use.
  constexpr Tok at(std::uint32_t index) const {
    return index < kIndexCount && byIndex_[index] ? byIndex_[index]->tok : Tok::None;
  }
  // Finds the token of a word in any ASCII case, or Tok::None. The length test has to come before
  // the lengthLetters_ access, which has entries for 0 to kMaxWord only. For "function" the filter
  // reads entry 8, finds bit 5 set and goes on to the hash table.
  constexpr Tok word(std::string_view text) const {
    // Most names fail here: no word has this length and first letter.
    if (text.empty() || text.size() > kMaxWord || !(lengthLetters_[text.size()] & letterBit(text[0])))
      return Tok::None;
    // The loop has no counter: it ends at a match or at the first empty slot, so the table must
    // never be full. An empty slot proves absence, because insertion would have used it.
    for (std::uint32_t h = wordHash(text) & kMask;; h = (h + 1) & kMask) {
      int s = slots_[h];
      if (s < 0) return Tok::None;
      std::string_view w = kRows[s].spelling;
      // Different words can share a slot or a probe run, so the spelling decides. The size test
      // comes first because sameUpper reads as many characters of text as the table word has.
      if (w.size() == text.size() && sameUpper(w, text)) return kRows[s].tok;
    }
  }

 private:
  // The mask replaces a modulo, which works only while the slot count is a power of two. A larger
  // table needs a value of the form 2^n - 1.
  static constexpr std::uint32_t kMask = 511;  // 512 slots, under a third full
  // One bit per letter regardless of case: 'A' and 'a' give bit 0, 'C' gives bit 2. Anything else
  // gives 0, so text starting with a digit or '_' is rejected before hashing, and a table word
  // starting that way could not be found.
  static constexpr std::uint32_t letterBit(char c) {
    unsigned char u = upperAscii(static_cast<unsigned char>(c));
    return u >= 'A' && u <= 'Z' ? 1u << (u - 'A') : 0u;
  }
  // Requires equal sizes and a first argument already in upper case, since only the second is
  // folded. A lower-case spelling in kRows would therefore never match.
  static constexpr bool sameUpper(std::string_view upper, std::string_view text) {
    for (std::size_t i = 0; i < upper.size(); ++i)
      if (static_cast<unsigned char>(upper[i]) != upperAscii(static_cast<unsigned char>(text[i])))
        return false;
    return true;
  }
  // Null where no row uses the index.
  std::array<const TokRow*, kIndexCount> byIndex_{};
  // Row numbers into kRows, or -1 for a free slot. The short type limits the table to 32768 rows.
  std::array<short, kMask + 1> slots_{};
  // Indexed by word length, one bit per first letter. A table word longer than kMaxWord would
  // index past the end during constant evaluation and fail the build.
  std::array<std::uint32_t, kMaxWord + 1> lengthLetters_{};
};

// Built by the compiler: no start-up work and no guard on each lookup.
constexpr Tables kTables{};
constexpr const Tables& tables() { return kTables; }

// Checks at build time that both indexes reach the same row and that lower-case text is folded.
static_assert(kTables.row(Tok::KwFunction) != nullptr && kTables.word("function") == Tok::KwFunction);

}  // namespace

// Empty both for an unknown token and for one whose text varies, such as Identifier or StringLit.
// Use isKnownTok to tell them apart.
std::string_view spelling(Tok t) {
  const TokRow* r = tables().row(t);
  return r ? r->spelling : std::string_view{};
}

// Names are not unique: the word MINUS and the operator "-" both give "MINUS", so a name cannot be
// mapped back to one token.
std::string_view tokenName(Tok t) {
  const TokRow* r = tables().row(t);
  return r ? r->name : std::string_view{};
}

// False for operators, literals and unknown tokens as well as for words like TO that are not
// reserved.
bool isReservedWord(Tok t) {
  const TokRow* r = tables().row(t);
  return r && r->reserved;
}

// Accepts any number, for instance one read from outside the enum. Zero is refused before the
// table is consulted.
bool isKnownTok(std::uint32_t code) { return code != 0 && tables().row(static_cast<Tok>(code)); }

// Tok::None means the text is not a word of the table, and reserved and unreserved words are found
// alike.
Tok lookupWord(std::string_view text) { return tables().word(text); }

Tok tokenAt(std::uint32_t index) { return tables().at(index); }

}  // namespace common

// Token identities of the Halvec language: every word of the word table,
// every delimiter, literal kind and layout kind has one 32-bit code.
//
// Code layout:
//   bits 0-15   index in the one token table; the index alone identifies a
//               token. Words come first, in alphabetical order (0x0001 to
//               0x030f); the other tokens follow from 0x0310, ordered by
//               their symbolic names (tokenName()).
//   bits 16-22  zero.
//   bits 23-31  class flags.
//     Words:     0x80000000 reserved in SQL, 0x40000000 other SQL word,
//                0x10000000 reserved Halvec word, 0x08000000 other Halvec
//                word, 0x02000000 name of a built-in
//                function, 0x01000000 Java keyword.
//     Non-words: 0x20000000 always; 0x04000000 token of Halvec and SQL text;
//                0x00800000 token the Java scanning mode also produces.
// Many codes are fixed because text analysers test them (the unit words,
// punctuation and comment kinds among them); their flags came with them, so
// whether a word is reserved in Halvec is told by isReservedWord(), not by
// the flags.
#pragma once

#include <cstdint>
#include <string_view>

namespace common {

enum class Tok : std::uint32_t {
  None = 0,  // end of text / no token
  // Words, in the order of the word table.
  KwAbstract = 0x01000007,
  KwAfter = 0x48000008,
  KwAll = 0x90000009,
  KwAlter = 0x90000014,
  KwAnalyze = 0x40000015,
  KwAnd = 0x90000017,
  KwAny = 0x90000018,
  KwAs = 0x9000001c,
  KwAsc = 0x9000001d,
  KwAssociate = 0x40000020,
  KwAudit = 0x80000026,
  KwBefore = 0x48000027,
  KwBegin = 0x50000030,
  KwBetween = 0x90000031,
  KwBody = 0x4800003a,
  KwBy = 0x9000003b,
  KwC = 0x08000044,
  KwCall = 0x40000047,
  KwCase = 0x1100004b,
  KwClass = 0x41000060,
  KwClose = 0x48000061,
  KwComment = 0x8800006f,
  KwCommit = 0x48000070,
  KwCompile = 0x40000073,
  KwConstant = 0x50000074,
  KwCreate = 0x9000008d,
  KwCurrent = 0x4800008e,
  KwCursor = 0x5000008f,
  KwDeclare = 0x500000a5,
  KwDefault = 0x910000a7,
  KwDelete = 0x900000a8,
  KwDesc = 0x900000a9,
  KwDisassociate = 0x400000b6,
  KwDistinct = 0x900000b7,
  KwDrop = 0x900000be,
  KwEach = 0x480000bf,
  KwElse = 0x910000c0,
  KwElsif = 0x500000c1,
  KwEnd = 0x500000c5,
  KwEscape = 0x480000c6,
  KwException = 0x500000c7,
  KwExceptionInit = 0x480000c8,
  KwExclusive = 0x800000c9,
  KwExists = 0x900000ca,
  KwExit = 0x500000cb,
  KwExplain = 0x400000d6,
  KwFalse = 0x510000d7,
  KwFetch = 0x500000d8,
  KwFinal = 0x010000e3,
  KwFor = 0x910000e4,
  KwForce = 0x480000ee,
  KwFrom = 0x900000ef,
  KwFunction = 0x480000f5,
  KwGoto = 0x500000f6,
  KwGrant = 0x900000fe,
  KwGroup = 0x900000ff,
  KwHaving = 0x90000100,
  KwIf = 0x5100010f,
  KwIn = 0x90000113,
  KwIndex = 0x90000114,
  KwInsert = 0x90000115,
  KwInstead = 0x48000116,
  KwInterface = 0x49000117,
  KwIntersect = 0x90000118,
  KwInto = 0x90000119,
  KwIs = 0x90000131,
  KwJava = 0x48000134,
  KwLanguage = 0x08000139,
  KwLength = 0x0a000140,
  KwLike = 0x90000141,
  KwLock = 0x90000142,
  KwLoop = 0x08000158,
  KwMap = 0x48000159,
  KwMember = 0x4800015a,
  KwMinus = 0x9000015b,
  KwMode = 0x8000015c,
  KwNamed = 0x40000182,
  KwNew = 0x49000183,
  KwNoaudit = 0x800001a1,
  KwNoforce = 0x400001a7,
  KwNot = 0x900001a8,
  KwNowait = 0x800001a9,
  KwNull = 0x910001aa,
  KwObject = 0x480001ab,
  KwOf = 0x900001ac,
  KwOld = 0x480001ad,
  KwOn = 0x900001ae,
  KwOnly = 0x480001af,
  KwOpen = 0x500001b0,
  KwOr = 0x900001db,
  KwOrder = 0x900001dc,
  KwOthers = 0x500001dd,
  KwOut = 0x080001e3,
  KwPackage = 0x490001e7,
  KwPragma = 0x500001e8,
  KwProcedure = 0x5000020d,
  KwPublic = 0x91000210,
  KwRaise = 0x50000211,
  KwRead = 0x48000212,
  KwRecord = 0x48000213,
  KwRef = 0x48000214,
  KwReferencing = 0x48000215,
  KwRename = 0x8000022b,
  KwReplace = 0x4200022d,
  KwResolve = 0x40000231,
  KwResource = 0x90000233,
  KwRestrictReferences = 0x48000234,
  KwReturn = 0x49000236,
  KwReverse = 0x50000237,
  KwRevoke = 0x9000023a,
  KwRole = 0x4000023c,
  KwRollback = 0x4800023d,
  KwRow = 0x8000023e,
  KwSavepoint = 0x4800023f,
  KwSelect = 0x90000240,
  KwSelf = 0x48000241,
  JavaNameWord = 0x48000250,  // role codes without a spelling of ours:
                               // never produced by the scanner
  KwSet = 0x90000263,
  KwShare = 0x80000264,
  KwSource = 0x40000278,
  KwStatement = 0x48000279,
  KwStatic = 0x4900027a,
  KwSubtype = 0x5000027b,
  JavaObjectWord = 0x400002a5,
  KwTable = 0x900002a9,
  KwThen = 0x900002aa,
  KwTo = 0x800002ab,
  KwTransaction = 0x480002ac,
  KwTrigger = 0x800002cd,
  KwTrue = 0x510002ce,
  KwTruncate = 0x400002d1,
  KwType = 0x480002d5,
  KwUnion = 0x900002d6,
  KwUnique = 0x900002d7,
  KwUpdate = 0x900002d8,
  KwUsing = 0x480002f1,
  KwValues = 0x900002f2,
  KwVarray = 0x480002f3,
  KwView = 0x900002fb,
  KwWhen = 0x500002fc,
  KwWhere = 0x900002fd,
  KwWhile = 0x510002fe,
  KwWith = 0x900002ff,
  KwWork = 0x48000300,
  // Delimiters, literals and layout, in the order of their symbolic names.
  Arrow = 0x24000310,  // =>
  Assign = 0x24000311,  // :=
  Asterisk = 0x24800312,  // *
  At = 0x24000313,  // @
  Attribute = 0x24000314,  // %name other than %TYPE and %ROWTYPE
  AttRowtype = 0x24000315,  // %ROWTYPE
  AttType = 0x24000316,  // %TYPE
  ParamMarker = 0x24800317,  // role code (passed over after a parameter
                             // name); never produced
  Blank = 0x24800318,  // white space (in Java mode line ends too)
  Newline = 0x24000319,  // one LF
  Bind = 0x2400031a,  // host variable :name, :"Name", :1
  Comma = 0x2480031b,  // ,
  BlockComment = 0x2480031c,  // /* ... */
  LineComment = 0x2400031d,  // -- to the line end (Java: //)
  Concat = 0x2400031e,  // ||
  DecimalLit = 0x2480031f,  // 3.5 .5 5.
  DotDot = 0x24000320,  // ..
  Eq = 0x24800321,  // =
  ExpLit = 0x24800322,  // 1.2E-3
  Power = 0x24000323,  // **
  Ge = 0x24000324,  // >=
  Gt = 0x24800325,  // >
  Hint = 0x2400032a,  // /*+ ... */
  LineHint = 0x2400032b,  // --+ to the line end
  Identifier = 0x2480032c,  // ordinary identifier
  IntegerLit = 0x2480032d,  // 42
  LabelEnd = 0x2400032e,  // >>
  LabelStart = 0x2400032f,  // <<
  LBrace = 0x24800330,  // {
  LBracket = 0x20800331,  // [
  Le = 0x24000332,  // <=
  LParen = 0x24800336,  // (
  Lt = 0x24800337,  // <
  Minus = 0x24800338,  // -
  Ne = 0x24000339,  // <>
  NeBang = 0x2400033a,  // !=
  NeCaret = 0x2400033b,  // ^=
  NeTilde = 0x2400033c,  // ~=
  Other = 0x2080033d,  // any other character of Java text
  Period = 0x24800340,  // .
  Plus = 0x24800341,  // +
  QuotedName = 0x24000342,  // "Name", "" inside for a quote
  RBrace = 0x24800344,  // }
  RBracket = 0x20800345,  // ]
  RParen = 0x24800346,  // )
  Semicolon = 0x24800349,  // ;
  Slash = 0x2480034a,  // /
  StringLit = 0x2480034b,  // 'it''s' (Java: "..." and '...')
};

inline constexpr std::uint32_t kTokIndexMask = 0x0000ffffu;
inline constexpr std::uint32_t kTokNonWord = 0x20000000u;
inline constexpr std::uint32_t kTokHalvecText = 0x04000000u;
inline constexpr std::uint32_t kTokJavaText = 0x00800000u;

constexpr std::uint32_t tokCode(Tok t) { return static_cast<std::uint32_t>(t); }
constexpr std::uint32_t tokIndex(Tok t) { return tokCode(t) & kTokIndexMask; }
constexpr bool isWord(Tok t) { return t != Tok::None && (tokCode(t) & kTokNonWord) == 0; }

// White space, line ends and the four comment kinds: the tokens that carry
// no content. Comments alone are isComment().
constexpr bool isComment(Tok t) {
  return t == Tok::BlockComment || t == Tok::LineComment || t == Tok::Hint || t == Tok::LineHint;
}
constexpr bool isLayout(Tok t) { return isComment(t) || t == Tok::Blank || t == Tok::Newline; }
constexpr bool isNumberLiteral(Tok t) {
  return t == Tok::IntegerLit || t == Tok::DecimalLit || t == Tok::ExpLit;
}
// Tokens that name something: ordinary and quoted identifiers and words.
constexpr bool isNameLike(Tok t) { return t == Tok::Identifier || t == Tok::QuotedName || isWord(t); }

// The word or delimiter as written in upper case ("BEGIN", ":="); empty for
// literals, layout, identifiers and codes that have no spelling.
std::string_view spelling(Tok t);
// The symbolic name of a token ("BEGIN", "SEMICOLON", "IDENTIFIER"); empty for
// a code that is no token.
std::string_view tokenName(Tok t);
// True when the word can be used as a name only when quoted.
bool isReservedWord(Tok t);
// The token at an index of the table, Tok::None where there is none; for
// walking the whole table (indices below kTokIndexEnd).
inline constexpr std::uint32_t kTokIndexEnd = 0x0350;
Tok tokenAt(std::uint32_t index);
// True when the code is one of the table's tokens.
bool isKnownTok(std::uint32_t code);
// The word of the table spelled like the text (case-insensitive), or
// Tok::None when the text is no word of the table.
Tok lookupWord(std::string_view text);

}  // namespace common

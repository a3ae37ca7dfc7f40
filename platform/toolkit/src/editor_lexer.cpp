// Source colouring over the common token scanner (see editor_lexer.h).
#include "editor_lexer.h"

#include <Qsci/qsciscintilla.h>

#include <QFontDatabase>

namespace toolkit {

using common::ScanCarry;
using common::Tok;

// Turns the common scanner's tokens into style runs for the control. QScintilla calls styleText
// with a byte range, which is widened to whole lines; styleLine scans each line, emits its runs
// and returns what the line leaves open, and styleText stores that as the line's state and hands
// it to the next line. Runs have to be emitted from left to right without gaps, because each
// setStyling call continues where the one before it ended. The remaining methods describe the
// styles to the control.
SourceLexer::SourceLexer(common::ScanDialect dialect, QObject* parent)
    : QsciLexerCustom(parent), dialect_(dialect) {}

const char* SourceLexer::language() const {
  return dialect_ == common::ScanDialect::Java ? "Java" : "Halvec";
}

QString SourceLexer::description(int style) const {
  static const char* const names[] = {"Default", "Keyword", "Comment", "String",
                                      "Number",  "Name",    "Error"};
  // The names follow the order of the Style enum. An empty description tells QScintilla that the
  // style number is not in use.
  return style >= 0 && style < StyleCount ? names[style] : QString();
}

QColor SourceLexer::defaultColor(int style) const {
  switch (style) {
    case Keyword: return QColor(0x00, 0x00, 0xA0);
    case Comment: return QColor(0x00, 0x70, 0x00);
    case String: return QColor(0xA0, 0x30, 0x00);
    case Number: return QColor(0x80, 0x00, 0x80);
    case Name: return QColor(0x00, 0x60, 0x80);
    case Error: return QColor(0xD0, 0x00, 0x00);
    default: return QColor(0x00, 0x00, 0x00);
  }
}

QFont SourceLexer::defaultFont(int style) const {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (style == Keyword) f.setBold(true);
  return f;
}

namespace {
// The first match wins, and a token that no test claims takes Default.
SourceLexer::Style styleOf(Tok t) {
  if (common::isComment(t)) return SourceLexer::Comment;
  if (t == Tok::StringLit) return SourceLexer::String;
  if (common::isNumberLiteral(t)) return SourceLexer::Number;
  if (t == Tok::QuotedName || t == Tok::Bind) return SourceLexer::Name;
  if (common::isWord(t)) return SourceLexer::Keyword;
  return SourceLexer::Default;
}

// Line states hold the carry plus one, so 0 (never styled) differs from all.
int stateOf(ScanCarry c) { return static_cast<int>(c) + 1; }
// States outside 1 to 4, such as the 0 of a line never styled, read as nothing open.
ScanCarry carryOf(int state) {
  return state >= 1 && state <= 4 ? static_cast<ScanCarry>(state - 1) : ScanCarry::None;
}
}  // namespace

ScanCarry SourceLexer::styleLine(const QByteArray& bytes, ScanCarry carry, int from) {
  std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  startStyling(from);
  std::size_t styled = 0;  // bytes of the line styled so far
  // Styles from the end of the last run up to upTo and skips what is already styled. Called with a
  // token's offset and then its end, it first gives the gap before the token Default, then the
  // token its own style.
  auto fill = [&](std::size_t upTo, int style) {
    if (upTo > styled) setStyling(static_cast<int>(upTo - styled), style);
    styled = std::max(styled, upTo);
  };
  common::ScanOptions o;
  o.dialect = dialect_;
  o.carry = carry;
  o.openEnd = true;
  ScanCarry out = ScanCarry::None;
  while (styled < text.size()) {
    o.from = styled;
    common::Lexer lx(text, o);
    for (common::Token t = lx.next(); t.tok != Tok::None; t = lx.next()) {
      fill(t.offset, Default);
      fill(t.end(), styleOf(t.tok));
    }
    out = lx.carry();
    // A status of 0 means the scanner refused nothing; what follows the last token gets Default
    // after the loop.
    if (lx.status() == 0) break;
    // Refused text: mark the one character and go on after it.
    std::size_t bad = std::max<std::size_t>(lx.error().offset, styled);
    // Continuation bytes belong to the refused character: for C3 A9 both bytes are marked. As next
    // lies beyond styled, every retry moves forward and the loop ends.
    std::size_t next = bad + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    fill(bad, Default);
    fill(next, Error);
    o.carry = ScanCarry::None;
    out = ScanCarry::None;
  }
  fill(text.size(), Default);
  return out;
}

void SourceLexer::styleText(int start, int end) {
  QsciScintilla* ed = editor();
  if (!ed) return;
  int line = static_cast<int>(ed->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, start));
  int last = static_cast<int>(ed->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, end));
  int lines = ed->lines();
  // Styling starts at the beginning of the line, so what is open there comes from the state stored
  // for the line before.
  ScanCarry carry = line > 0 ? carryOf(static_cast<int>(ed->SendScintilla(
                                   QsciScintilla::SCI_GETLINESTATE, line - 1)))
                             : ScanCarry::None;
  for (; line < lines; ++line) {
    long from = ed->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line);
    long to = ed->SendScintilla(QsciScintilla::SCI_GETLINEENDPOSITION, line);
    // The range call also writes a terminating null; QByteArray keeps room for one behind its
    // size.
    QByteArray bytes(static_cast<qsizetype>(to - from), '\0');
    if (to > from)
      ed->SendScintilla(QsciScintilla::SCI_GETTEXTRANGE, from, to, bytes.data());
    ScanCarry next = styleLine(bytes, carry, static_cast<int>(from));
    long lineEnd = line + 1 < lines ? ed->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line + 1)
                                    : ed->SendScintilla(QsciScintilla::SCI_GETTEXTLENGTH);
    // Relies on styleLine having styled exactly up to the line end, as this run starts there.
    if (lineEnd > to) setStyling(static_cast<int>(lineEnd - to), Default);  // the line end
    int old = static_cast<int>(ed->SendScintilla(QsciScintilla::SCI_GETLINESTATE, line));
    ed->SendScintilla(QsciScintilla::SCI_SETLINESTATE, line, stateOf(next));
    carry = next;
    // Past the asked range, go on only while an open construct changed.
    if (line >= last && old == stateOf(next)) break;
  }
}

}  // namespace toolkit

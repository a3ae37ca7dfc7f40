// Editor operations over QScintilla. The control's document positions count
// bytes of UTF-8 and its lines start at 0; this layer counts lines from 1
// and columns in characters, so every position is converted here and
// nowhere else.
#include "toolkit/editor.h"
#include "toolkit/print.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>

#include <Qsci/qsciglobal.h>
#include <Qsci/qsciprinter.h>
#include <Qsci/qsciscintilla.h>

#include "editor_lexer.h"
#include "editor_setup.h"

namespace toolkit::editor {
namespace {

// Carries out the toolkit's editor calls on a QsciScintilla control. The operations look the
// handle up through control() and return StaleHandle when it names no widget, WrongKind when the
// widget is something else. Validated positions go on either as line and index to the control's
// own calls or as byte offsets to the SCI_ messages. What the control has no place for (language,
// mode, follow-up, creation byte, end of the last replacement) is kept as dynamic properties on
// the widget, so it goes away with it. setUp prepares a control first; replace leaves an end
// position that replaceDone later consumes.
constexpr int kIconMargin = 1;
constexpr char kLanguage[] = "qzLanguage";
constexpr char kMode[] = "qzMode";
constexpr char kFollowUp[] = "qzFollowUp";
constexpr char kByte[] = "qzCreationByte";
// Holds a byte position, not a line and column; while the property is absent, no replacement waits
// for replaceDone.
constexpr char kLastEnd[] = "qzLastReplaceEnd";

// Null both for a dead handle and for a widget of another class, which is why callers ask
// s.widget(v) again to choose between StaleHandle and WrongKind.
QsciScintilla* control(const Session& s, Control v) { return qobject_cast<QsciScintilla*>(s.widget(v)); }

// UTF-8 continuation bytes have the form 10xxxxxx; counting the others counts characters. For "é"
// (C3 A9), C3 counts and A9 does not.
bool isLead(char b) { return (static_cast<unsigned char>(b) & 0xC0) != 0x80; }

// The bytes of a line without its line end.
QByteArray lineBytes(QsciScintilla* e, int line0) {
  QByteArray b = e->text(line0).toUtf8();
  while (b.endsWith('\n') || b.endsWith('\r')) b.chop(1);
  return b;
}

int lineCountOf(QsciScintilla* e) { return e->length() == 0 ? 0 : e->lines(); }

// Characters (code points) of a line without its line end.
int lineChars(QsciScintilla* e, int line0) {
  // For "né" and a line end the bytes left are 6E C3 A9, which gives 2 characters.
  QByteArray b = lineBytes(e, line0);
  return static_cast<int>(std::count_if(b.begin(), b.end(), isLead));
}

// QScintilla's line/index calls count characters within a line; its
// positions (the SCI_ messages) count bytes. Only the former cross here.
Position toPosition(int line0, int index) { return {line0 + 1, index}; }

// A position inside the text as (line from 0, byte index), or false.
bool toControl(QsciScintilla* e, Position p, int& line0, int& index) {
  int lines = std::max(1, e->lines());
  if (p.line < 1 || p.line > lines) return false;
  line0 = p.line - 1;
  index = p.column;
  // A column equal to the line's length is valid: it is the place after the last character. The
  // outputs may have been written even when the answer is false, so callers must not use them
  // then.
  return p.column >= 0 && p.column <= lineChars(e, line0);
}

long bytePosition(QsciScintilla* e, int line0, int index) { return e->positionFromLineIndex(line0, index); }

}  // namespace

namespace {

// Sends a plain Escape press on to the top-level window and returns true, so the control never
// handles it. Everything else, including Escape with a modifier, passes through. The editor is the
// filter's parent and deletes it, so editor_ stays valid for the filter's life.
class EscapeToWindow : public QObject {
 public:
  explicit EscapeToWindow(QsciScintilla* e) : QObject(e), editor_(e) {}
  bool eventFilter(QObject* watched, QEvent* ev) override {
    if (watched != editor_ || ev->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(ev);
    if (k->key() != Qt::Key_Escape || k->modifiers() != Qt::NoModifier) return false;
    if (editor_->isListActive() || editor_->isCallTipActive()) return false;
    QWidget* w = editor_->window();
    // An editor that is itself the top-level window would get the event back through this same
    // filter without end, so the press is left to it.
    if (!w || w == editor_) return false;
    QCoreApplication::sendEvent(w, ev);
    return true;
  }

 private:
  QsciScintilla* editor_;
};

}  // namespace

// Meant to run once per control: every call installs another Escape filter. The lexer is a child
// of the control; set replaces it when the language changes.
void setUp(QsciScintilla* e, bool java) {
  // The byte arithmetic in replace and shiftLines holds only while the control stores its text as
  // UTF-8.
  e->setUtf8(true);
  e->setIndentationsUseTabs(false);
  e->setMarginLineNumbers(0, true);
  e->setMarginWidth(0, QStringLiteral("00000"));
  // The icon margin: breakpoint and debug-trigger marks, the current line.
  e->setMarginType(kIconMargin, QsciScintilla::SymbolMargin);
  e->setMarginWidth(kIconMargin, 16);
  // Bits 0 to 2 let markers 0, 1 and 2 show in this margin, the same three that setLineIcons
  // accepts as flags.
  e->setMarginMarkerMask(kIconMargin, 0x7);
  // A click in the icon margin reaches the view's handlers (toggling a
  // breakpoint there is the windows' business).
  e->setMarginSensitivity(kIconMargin, true);
  e->markerDefine(QsciScintilla::Circle, 0);
  e->setMarkerBackgroundColor(QColor(0xC0, 0x20, 0x20), 0);
  e->markerDefine(QsciScintilla::Circle, 1);
  e->setMarkerBackgroundColor(QColor(0xC0, 0xC0, 0xC0), 1);
  e->markerDefine(QsciScintilla::RightArrow, 2);
  e->setMarkerBackgroundColor(QColor(0xE0, 0xC0, 0x20), 2);
  // Escape belongs to the window (it closes the editors): the control would
  // swallow it, so it goes straight to the window unless a list or call tip
  // of the control is up.
  e->installEventFilter(new EscapeToWindow(e));
  // get casts this number straight back to Language and set stores it the same way, so both values
  // must agree with that enum.
  e->setProperty(kLanguage, java ? 3 : 2);
  e->setLexer(new SourceLexer(java ? common::ScanDialect::Java : common::ScanDialect::Halvec, e));
}

bool isEditor(const Session& s, Control v) { return control(s, v) != nullptr; }

// Touches only the fields named in the mask. Every reason to refuse comes before the first
// property is written; from there on the record is applied in full, even when the result is
// FollowUp.
Status set(Session& s, Control v, const Attributes& a) {
  QsciScintilla* e = control(s, v);
  if (!e) return s.widget(v) ? Status::WrongKind : Status::StaleHandle;
  // Everything is checked before anything changes.
  if ((a.mask & TabSize) && (a.tabSize < 1 || a.tabSize > 100)) return Status::BadValue;
  if ((a.mask & LanguageWord) && a.language != Language::Halvec && a.language != Language::Java)
    return Status::BadValue;
  if ((a.mask & Modified) && a.modified) return Status::BadValue;  // only an editor's save clears it
  if (a.mask & Width) return Status::BadValue;                       // read only
  // Positions are checked against the text as it will be; a refused record
  // puts the old text back.
  QString old;
  if (a.mask & Text) {
    old = e->text();
    e->setText(QString::fromUtf8(a.text.data(), static_cast<qsizetype>(a.text.size())));
  }
  int cl = 0, ci = 0, sl = 0, si = 0, el = 0, ei = 0;
  if (((a.mask & Caret) && !toControl(e, a.caret, cl, ci)) ||
      ((a.mask & Selection) &&
       (!toControl(e, a.selectionStart, sl, si) || !toControl(e, a.selectionEnd, el, ei)))) {
    if (a.mask & Text) e->setText(old);
    return Status::BadValue;
  }

  Status result = Status::Ok;
  if (a.mask & Text) e->setProperty(kFollowUp, 1);
  if (a.mask & FollowUp) {
    // New text has just set the flag to 1. Asking for 1 again without new text, while it is still
    // 1, reports FollowUp; a record that carries text never does.
    if (!(a.mask & Text) && a.followUp == 1 && e->property(kFollowUp).toInt() == 1) result = Status::FollowUp;
    e->setProperty(kFollowUp, a.followUp);
  }
  if (a.mask & LanguageWord) {
    bool java = a.language == Language::Java;
    // The old lexer is deleted only after setLexer has detached the control from it. Left alone it
    // would stay a child of the control until the control goes.
    QsciLexer* old = e->lexer();
    e->setLexer(new SourceLexer(java ? common::ScanDialect::Java : common::ScanDialect::Halvec, e));
    delete old;
    e->setProperty(kLanguage, static_cast<int>(a.language));
  }
  if (a.mask & Mode) e->setProperty(kMode, a.mode);
  if (a.mask & CreationByte) e->setProperty(kByte, a.creationByte);
  if (a.mask & TabSize) {
    e->setTabWidth(a.tabSize);
    e->setIndentationWidth(a.tabSize);
  }
  if (a.mask & Caret) e->setCursorPosition(cl, ci);
  // Setting a selection also moves the cursor, so when a record has both, the caret ends at
  // selectionEnd.
  if (a.mask & Selection) e->setSelection(sl, si, el, ei);
  if (a.mask & Editable) e->setReadOnly(!a.editable);
  // Only clearing gets this far, since true was refused above. It follows the text change so that
  // text set by the same record does not count as a modification.
  if (a.mask & Modified) e->setModified(false);
  return result;
}

Status get(const Session& s, Control v, Attributes& a) {
  QsciScintilla* e = control(s, v);
  if (!e) return s.widget(v) ? Status::WrongKind : Status::StaleHandle;
  if (a.mask & Text) a.text = e->text().toStdString();
  if (a.mask & LanguageWord) a.language = static_cast<Language>(e->property(kLanguage).toInt());
  // A property that was never set converts to 0, so mode, follow-up and creation byte read as 0
  // until set writes them.
  if (a.mask & Mode) a.mode = e->property(kMode).toInt();
  if (a.mask & TabSize) a.tabSize = e->tabWidth();
  if (a.mask & FollowUp) a.followUp = e->property(kFollowUp).toInt();
  if (a.mask & CreationByte) a.creationByte = static_cast<std::uint8_t>(e->property(kByte).toInt());
  int line = 0, index = 0;
  e->getCursorPosition(&line, &index);
  Position caret = toPosition(line, index);
  if (a.mask & Caret) a.caret = caret;
  if (a.mask & Selection) {
    int lf, inf, lt, it;
    e->getSelection(&lf, &inf, &lt, &it);
    // The control gives -1 when nothing is selected; callers then see an empty selection at the
    // caret instead of an invalid position.
    if (lf < 0) {
      a.selectionStart = a.selectionEnd = caret;
    } else {
      a.selectionStart = toPosition(lf, inf);
      a.selectionEnd = toPosition(lt, it);
    }
  }
  if (a.mask & Editable) a.editable = !e->isReadOnly();
  if (a.mask & Modified) a.modified = e->isModified();
  if (a.mask & Width) a.width = e->viewport()->width();
  return Status::Ok;
}

// Equal positions make this an insertion and empty text a deletion. The ends may come in either
// order, and both are checked before the text is touched. The caret is left to replaceDone.
Status replace(Session& s, Control v, Position from, Position to, std::string_view text) {
  QsciScintilla* e = control(s, v);
  if (!e) return s.widget(v) ? Status::WrongKind : Status::StaleHandle;
  int fl, fi, tl, ti;
  if (!toControl(e, from, fl, fi) || !toControl(e, to, tl, ti)) return Status::BadValue;
  long a = bytePosition(e, fl, fi), b = bytePosition(e, tl, ti);
  if (a > b) std::swap(a, b);
  // One replacement is one undo step (a delete and an insert inside).
  e->SendScintilla(QsciScintilla::SCI_BEGINUNDOACTION);
  e->SendScintilla(QsciScintilla::SCI_SETTARGETSTART, static_cast<unsigned long>(a));
  e->SendScintilla(QsciScintilla::SCI_SETTARGETEND, static_cast<unsigned long>(b));
  // The length goes along in bytes, so the text needs no terminating null.
  e->SendScintilla(QsciScintilla::SCI_REPLACETARGET, static_cast<unsigned long>(text.size()), text.data());
  e->SendScintilla(QsciScintilla::SCI_ENDUNDOACTION);
  // Replacing from byte 10 with "né" (3 bytes) stores 13. The number fits the text only as it
  // stands now; a later edit before it would shift the place.
  e->setProperty(kLastEnd, static_cast<qlonglong>(a + static_cast<long>(text.size())));
  return Status::Ok;
}

// Puts the caret after the latest replacement and scrolls to it. After several replacements only
// the last end counts.
Status replaceDone(Session& s, Control v) {
  QsciScintilla* e = control(s, v);
  if (!e) return s.widget(v) ? Status::WrongKind : Status::StaleHandle;
  QVariant end = e->property(kLastEnd);
  if (end.isValid()) {
    int line, index;
    e->lineIndexFromPosition(static_cast<int>(end.toLongLong()), &line, &index);
    e->setCursorPosition(line, index);
    // An invalid QVariant removes the property, so a second call only scrolls and does not pull
    // the caret back.
    e->setProperty(kLastEnd, QVariant());
  }
  e->ensureCursorVisible();
  return Status::Ok;
}

Status hitTest(const Session& s, Control v, int x, int y, Area& area, int& line) {
  QsciScintilla* e = control(s, v);
  if (!e) return s.widget(v) ? Status::WrongKind : Status::StaleHandle;
  line = 0;
  area = Area::Outside;
  QRect vp = e->viewport()->geometry();
  if (!vp.contains(x, y)) return Status::Ok;
  int vx = x - vp.x(), vy = y - vp.y();
  int numbers = e->marginWidth(0), icons = e->marginWidth(kIconMargin);
  // With margins 40 and 16 pixels wide, 39 is in the line numbers, 40 to 55 in the icon margin and
  // 56 in the text. Widths are read live, so hidden line numbers shift the bounds.
  area = vx < numbers ? Area::LineNumbers : vx < numbers + icons ? Area::IconMargin : Area::Text;
  // The line under the point, by its vertical place alone (margins hold no text).
  long pos = e->SendScintilla(QsciScintilla::SCI_POSITIONFROMPOINT, static_cast<unsigned long>(numbers + icons + 1),
                              static_cast<long>(vy));
  int l0 = static_cast<int>(e->SendScintilla(QsciScintilla::SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos)));
  // The position lookup answers with the nearest text even below the last line, so the row's own
  // extent decides. With a top of 80 and a height of 16, 95 hits and 96 does not.
  long top = e->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL,
                              e->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, static_cast<unsigned long>(l0)));
  if (vy >= top && vy < top + e->SendScintilla(QsciScintilla::SCI_TEXTHEIGHT, static_cast<unsigned long>(l0)))
    line = l0 + 1;
  return Status::Ok;
}

Status setLineNumbers(Session& s, Control v, bool shown) {
  QsciScintilla* e = control(s, v);
  if (!e) return s.widget(v) ? Status::WrongKind : Status::StaleHandle;
  e->setMarginLineNumbers(0, shown);
  if (shown) e->setMarginWidth(0, QStringLiteral("00000"));
  else e->setMarginWidth(0, 0);
  return Status::Ok;
}

Status lineCount(const Session& s, Control v, int& count) {
  QsciScintilla* e = control(s, v);
  if (!e) return s.widget(v) ? Status::WrongKind : Status::StaleHandle;
  count = lineCountOf(e);
  return Status::Ok;
}

Status lineEnd(const Session& s, Control v, int line, int& column) {
  QsciScintilla* e = control(s, v);
  if (!e) return s.widget(v) ? Status::WrongKind : Status::StaleHandle;
  if (line < 1 || line > std::max(1, e->lines())) return Status::BadValue;
  // This is also the largest column toControl accepts on that line.
  column = lineChars(e, line - 1);
  return Status::Ok;
}

namespace {
// Shifts lines [first, last] (from 0) by one indentation step in one
// replacement, so one undo takes the whole shift back.
void shiftLines(QsciScintilla* e, int first, int last, bool in) {
  // An indentation width of 0 means that the tab width applies.
  const int step = e->indentationWidth() > 0 ? e->indentationWidth() : e->tabWidth();
  QByteArray out;
  for (int l = first; l <= last; ++l) {
    QByteArray b = lineBytes(e, l);
    if (in) {
      // Empty lines stay empty instead of gaining trailing spaces.
      if (!b.isEmpty()) out += QByteArray(step, ' ');
    } else {
      // With a step of 4, two leading spaces lose both, six lose four, and a leading tab goes as a
      // whole. A tab behind spaces stays.
      int cut = 0;
      if (b.startsWith('\t')) cut = 1;
      else
        while (cut < step && cut < b.size() && b[cut] == ' ') ++cut;
      b.remove(0, cut);
    }
    out += b;
    // The replaced range stops before the last line's own line end, which stays in the text, so
    // none is added for it.
    if (l < last) out += QByteArray(1, '\n');
  }
  long from = e->positionFromLineIndex(first, 0);
  long to = e->positionFromLineIndex(last, lineChars(e, last));
  e->SendScintilla(QsciScintilla::SCI_SETTARGETSTART, static_cast<unsigned long>(from));
  e->SendScintilla(QsciScintilla::SCI_SETTARGETEND, static_cast<unsigned long>(to));
  e->SendScintilla(QsciScintilla::SCI_REPLACETARGET, static_cast<unsigned long>(out.size()), out.constData());
  // The last line is measured again here because the replacement changed its length. The selection
  // covers the whole shifted lines, so a repeated shift acts on the same ones.
  e->setSelection(first, 0, last, lineChars(e, last));
}

Status shift(Session& s, Control v, bool in) {
  QsciScintilla* e = control(s, v);
  if (!e) return s.widget(v) ? Status::WrongKind : Status::StaleHandle;
  if (e->isReadOnly()) return Status::Refused;
  int lf, inf, lt, it;
  e->getSelection(&lf, &inf, &lt, &it);
  // Without a selection the caret's line alone is shifted.
  if (lf < 0) {
    e->getCursorPosition(&lf, &inf);
    lt = lf;
  } else if (lt > lf && it == 0) {
    --lt;  // a selection ending at a line's start leaves that line alone
  }
  shiftLines(e, lf, lt, in);
  return Status::Ok;
}
}  // namespace

Status indent(Session& s, Control v) { return shift(s, v, true); }
Status unindent(Session& s, Control v) { return shift(s, v, false); }

// The flags replace all three marks of the line: 5 leaves markers 0 and 2 and removes 1, and 0
// clears them. Empty text has no line that can take a mark.
Status setLineIcons(Session& s, Control v, int line, std::uint32_t flags) {
  QsciScintilla* e = control(s, v);
  if (!e) return s.widget(v) ? Status::WrongKind : Status::StaleHandle;
  if (line < 1 || line > lineCountOf(e) || (flags & ~7u)) return Status::BadValue;
  for (int m = 0; m < 3; ++m) {
    // Deleting first keeps a repeated call from stacking a second instance of the same marker on
    // the line.
    e->markerDelete(line - 1, m);
    if (flags & (1u << m)) e->markerAdd(line - 1, m);
  }
  return Status::Ok;
}

Status lineIcons(const Session& s, Control v, int line, std::uint32_t& flags) {
  QsciScintilla* e = control(s, v);
  if (!e) return s.widget(v) ? Status::WrongKind : Status::StaleHandle;
  if (line < 1 || line > lineCountOf(e)) return Status::BadValue;
  // The mask drops any marker beyond the three, so the value can be handed back to setLineIcons
  // unchanged.
  flags = e->markersAtLine(line - 1) & 7u;
  return Status::Ok;
}

Status undo(Session& s, Control v) {
  QsciScintilla* e = control(s, v);
  if (!e) return s.widget(v) ? Status::WrongKind : Status::StaleHandle;
  // With nothing to undo the control does nothing, and the answer is still Ok.
  e->undo();
  return Status::Ok;
}

Status redo(Session& s, Control v) {
  QsciScintilla* e = control(s, v);
  if (!e) return s.widget(v) ? Status::WrongKind : Status::StaleHandle;
  e->redo();
  return Status::Ok;
}

Status print(Session& s, Control v, std::string_view pdfPath) {
  PrintSettings settings;
  settings.setOutputFile(pdfPath);
  return print(s, v, settings);
}

Status print(Session& s, Control v, PrintSettings& settings) {
  QsciScintilla* e = control(s, v);
  if (!e) return s.widget(v) ? Status::WrongKind : Status::StaleHandle;
  // No line range is passed, so the whole document is printed. A failed print is reported as
  // Cancelled too.
  return settings.printer().printRange(e) ? Status::Ok : Status::Cancelled;
}

// The version is that of the QScintilla headers compiled against, not one asked of the loaded
// library.
std::string versionText() { return std::string("Halvec source editor on QScintilla ") + QSCINTILLA_VERSION_STR; }

}  // namespace toolkit::editor

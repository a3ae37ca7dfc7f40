// The interpreter command pane.
#include "ui/qzuip.h"

#include <QKeyEvent>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <charconv>

#include "common/env.h"
#include "core/environment.h"
#include "foundation/qzpcx.h"
#include "interp/qziin.h"
#include "foundation/qzpst.h"
#include "ui/qzucx.h"
#include "ui/qzuiwsrv.h"
#include "ui/qzuiwstop.h"

namespace ui {
namespace {

QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

int commandPaneLineLimit(common::Env& env) {
  const std::optional<std::string> v = core::getEnv("QZ_PREFS_SCROLLBACK");
  if (!v) return kCommandPaneLines;
  std::string_view t = *v;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  int n = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (ec != std::errc() || end != t.data() + t.size() || n < kCommandPaneLinesMin || n > kCommandPaneLinesMax) {
    env.errors().push(kUipBadScrollback, {*v});
    return kCommandPaneLines;
  }
  return n;
}

CommandPane::CommandPane(UiContext& ui, QPlainTextEdit* view) : ui_(ui), view_(view) {
  lineLimit = commandPaneLineLimit(ui_.env());
  view_->setUndoRedoEnabled(false);
  view_->setContextMenuPolicy(Qt::NoContextMenu);
  view_->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  view_->setFont(mono);
  view_->installEventFilter(this);
  start_ = QTextCursor(view_->document());
  start_.setKeepPositionOnInsert(true);
}

CommandPane::~CommandPane() {
  if (view_) view_->removeEventFilter(this);
}

int CommandPane::inputStart() const { return start_.position(); }

void CommandPane::write(std::string_view text) {
  if (!view_ || text.empty()) return;
  QTextDocument* doc = view_->document();
  QTextCursor end(doc);
  end.movePosition(QTextCursor::End);
  // Output that arrives while nothing is typed (a run's output, a message)
  // is not input: the input starts after it.
  const bool nothingTyped = inputStart() == end.position();
  end.insertText(q(text));
  if (nothingTyped) start_.movePosition(QTextCursor::End);
  trimOldLines();
  view_->setTextCursor(end);
  view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->maximum());
}

void CommandPane::message(std::string_view text) {
  if (!view_ || text.empty()) return;
  const QTextDocument* doc = view_->document();
  QTextCursor end(view_->document());
  end.movePosition(QTextCursor::End);
  const bool waiting = !busy_ && !continuing_ && !prompt_.empty() && inputStart() == end.position() &&
                       doc->toPlainText().endsWith(q(prompt_));
  if (!waiting) {
    write(text);
    return;
  }
  write("\n");
  write(text);
  if (text.back() != '\n') write("\n");
  emitPrompt();
}

void CommandPane::trimOldLines() {
  QTextDocument* doc = view_->document();
  const int excess = doc->blockCount() - (lineLimit + 1);
  if (excess <= 0) return;
  // Lines before the newest statement's prompt line may go; that
  // statement and its output stay whole, however long.
  const int older = outputStart_.isNull() ? doc->blockCount() - 1 : outputStart_.block().blockNumber();
  // Past the largest limit a user may set, a run printing without end would
  // grow the pane without bound: its own oldest lines go then too.
  const int drop = std::max(std::min(excess, older), doc->blockCount() - (kCommandPaneLinesMax + 1));
  if (drop <= 0) return;
  QTextCursor c(doc);
  c.movePosition(QTextCursor::Start);
  c.setPosition(doc->findBlockByNumber(drop).position(), QTextCursor::KeepAnchor);
  c.removeSelectedText();
}

void CommandPane::emitPrompt() {
  prompt_ = promptText ? promptText() : qz::qziinprompt(ui_.env(), ui_.cx());
  // The prompt shows even while the interpreter is quiet: the pane is
  // the console, and input must start somewhere visible.
  write(prompt_);
  if (!view_) return;
  start_.movePosition(QTextCursor::End);
  continuing_ = false;
}

void CommandPane::promptOnNewLine() {
  if (!view_) return;
  // The last character before the document's closing paragraph mark.
  const QTextDocument* doc = view_->document();
  if (doc->characterCount() > 1 && doc->characterAt(doc->characterCount() - 2) != QChar::ParagraphSeparator) write("\n");
  emitPrompt();
}

void CommandPane::newPrompt() {
  write("\n");
  emitPrompt();
}

void CommandPane::clear() {
  if (view_) view_->clear();
  emitPrompt();
}

std::string CommandPane::pendingInput() const {
  if (!view_) return {};
  QTextCursor c(view_->document());
  c.setPosition(inputStart());
  c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  return c.selectedText().replace(QChar::ParagraphSeparator, '\n').toStdString();
}

std::string CommandPane::text() const { return view_ ? view_->toPlainText().toStdString() : std::string(); }

void CommandPane::setInput(const QString& text) {
  QTextCursor c(view_->document());
  c.setPosition(inputStart());
  c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  c.insertText(text);
  view_->setTextCursor(c);
}

int CommandPane::typeLine(std::string_view line) {
  if (!view_) return qz::kQziinFailed;
  if (inRunPoll()) return refuseWhileRunning();
  std::string l(line);
  if (l.empty() || l.back() != '\n') l += '\n';
  // What the user had begun to type is replaced; the echo never shows a
  // password.
  setInput(q(qz::qziinmask(l)));
  return process(std::move(l));
}

int CommandPane::refuseWhileRunning() {
  // A statement is running: nothing re-enters the interpreter until it is
  // done or stopped, and what it was given stays as it is in the pane.
  std::string t;
  {
    common::ErrorFrame quiet(ui_.env().errors());
    if (qz::qzpstfind(ui_.env(), ui_.cx(), 0, common::msgcode("qzuiw", 8), t)) t.clear();
  }
  if (!t.empty()) write("\n" + t + "\n");
  return qz::kQziinFailed;
}

int CommandPane::sendLine(std::string_view line) {
  if (!view_) return qz::kQziinFailed;
  if (inRunPoll()) return refuseWhileRunning();
  if (continuing_) {
    write("\n");
    emitPrompt();
  }
  continuing_ = false;
  return typeLine(line);
}

int CommandPane::process(std::string line) {
  // A stop in stored code waits for this line: its own loop runs it.
  if (answerStoredStop(line)) return qz::kQziinDone;
  if (inRunPoll()) return refuseWhileRunning();
  common::Env& env = ui_.env();
  qz::qzpcx& cx = ui_.cx();
  qz::qziin& in = ui_.interpreter();
  const bool nested = busy_;
  // A statement's first line: its output is kept whole from here.
  if (!continuing_ && !nested && view_) {
    outputStart_ = QTextCursor(view_->document());
    outputStart_.setPosition(inputStart());
    outputStart_.movePosition(QTextCursor::StartOfBlock);
  }
  busy_ = true;
  const bool wasText = ui_.printErrorsAsText;
  ui_.printErrorsAsText = true;
  const int rc = qz::qziininterpret(env, in, line, !continuing_);
  if (rc == qz::kQziinFailed) qz::qzpcxperrors(env, cx, true);
  else if (rc != qz::kQziinMore) env.errors().clear();
  ui_.printErrorsAsText = wasText;
  busy_ = nested;
  if (!view_) return rc;
  if (rc == qz::kQziinQuit) {
    if (onQuit) onQuit();
    return rc;
  }
  if (rc == qz::kQziinMore) {
    // The pane writes the continuation prompt itself and remembers where
    // the next line starts, so nothing typed is ever mistaken for it.
    write(qz::qziincontinuation(prompt_));
    start_.movePosition(QTextCursor::End);
    continuing_ = true;
  } else if (!nested) {
    emitPrompt();
  }
  if (afterLine) afterLine(rc);
  return rc;
}

void CommandPane::recall(int step) {
  // The interpreter's history: its limit decides how far back Up goes.
  const std::deque<std::string>& history = ui_.interpreter().history;
  if (history.empty()) return;
  recallAt_ = std::min(recallAt_, history.size());
  if (step < 0 && recallAt_ > 0) --recallAt_;
  else if (step > 0 && recallAt_ < history.size()) ++recallAt_;
  setInput(recallAt_ < history.size() ? q(history[recallAt_]) : QString());
}

bool CommandPane::eventFilter(QObject* watched, QEvent* event) {
  // The event's type first: the view reaches here while it is destroyed too,
  // when the pointer to it must not be read as the view any more.
  if (event->type() != QEvent::KeyPress || watched != view_) return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  QTextCursor c = view_->textCursor();
  const int start = inputStart();
  const int from = std::min(c.position(), c.anchor());
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      // While a statement runs, Enter waits, unless a stop in stored code
      // waits for this line.
      if (busy_ && !storedStopWaiting()) return true;
      std::string input = pendingInput();
      qz::qziin& in = ui_.interpreter();
      // A line that continues a statement is masked with what its earlier
      // lines left open (a password on a line of its own); the echo shows
      // what the history keeps.
      std::string shown = input.find('\n') == std::string::npos ? qz::qziinaddhistory(in, input, continuing_)
                                                                : qz::qziinmask(input);
      recallAt_ = in.history.size();
      input += '\n';
      shown += '\n';
      setInput(q(shown));
      process(std::move(input));
      return true;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (c.position() >= start) {
        recall(key->key() == Qt::Key_Up ? -1 : 1);
        return true;
      }
      return false;
    case Qt::Key_Backspace:
      return from <= start && c.position() == c.anchor() ? true : from < start;
    case Qt::Key_Delete:
      return from < start;
    default:
      break;
  }
  // Anything that changes text before the input start goes to the end.
  const bool edits = !key->text().isEmpty() || key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut);
  if (edits && from < start) {
    if (key->matches(QKeySequence::Cut)) return true;
    c.movePosition(QTextCursor::End);
    view_->setTextCursor(c);
  }
  return false;
}

}  // namespace ui

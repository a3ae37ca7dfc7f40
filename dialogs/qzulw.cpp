// The log window.
#include "dialogs/qzulw.h"

#include <QPlainTextEdit>
#include <QScrollBar>

#include <fstream>
#include <sstream>

#include "common/env.h"
#include "interp/qziin.h"
#include "prefs/resource.h"
#include "toolkit/controls.h"
#include "ui/qzucx.h"
#include "ui/qzukd.h"

namespace dialogs {
namespace {

// Shows the interpreter's log in a text view and keeps it current from the interpreter's notices.
// prepare registers onLog, loads the file and labels the toggle button; onLog then appends lines,
// relabels, refills or hides. The toggle and close-log buttons just send commands, so the window
// changes when the resulting notice arrives. The registration holds a plain pointer to the window
// and must end before it does, which hide, freed and the destructor do through unwatch.
constexpr common::MsgCode kw(int n) { return common::msgcode("qzikw", static_cast<unsigned>(n)); }

std::string layoutString(ui::UiContext& ui, std::string_view key) {
  const prefs::Node* n = ui.layouts().find("string", key);
  const std::string* t = n ? n->text("string") : nullptr;
  // A missing string falls back to its key, so the button would read qzulw_enable, not be blank.
  return t ? *t : std::string(key);
}

// The whole log file, read again through its open descriptor (the
// interpreter holds it for writing only). Reads to the end, so a file whose
// length is a multiple of any block size shows whole.
std::string readLog(std::FILE* log) {
  // Lines still in the stdio buffer must reach the file first, or the end of the log would be
  // missing.
  std::fflush(log);
  // Opening the /proc path gives a separate file position starting at 0, so reading does not move
  // the interpreter's write position.
  std::ifstream in("/proc/self/fd/" + std::to_string(fileno(log)), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

const ModuleInfo LogWindow::kInfo{"qzulw", 4, -1, -1, -1};

LogWindow::~LogWindow() { unwatch(); }

LogWindow* LogWindow::open(ui::UiContext& ui, const Descriptor& d, bool modal) {
  if (!ui.interpreter().log) return nullptr;
  return openModule<LogWindow>(ui, d, modal);
}

toolkit::Control LogWindow::view() const { return session().findView(window(), "log"); }

void LogWindow::prepare() {
  qz::qziin& in = owner().interpreter();
  // Keeps the registration single however often prepare runs, so a logged line is not appended
  // twice.
  if (!watching_) {
    in.observers.add(qz::kQziinEvLogged | qz::kQziinEvLogClosed | qz::kQziinEvLogOn | qz::kQziinEvLogOff |
                         qz::kQziinEvLogOpened,
                     &onLog, this);
    watching_ = true;
  }
  fill();
  label();
}

void LogWindow::unwatch() {
  if (!watching_) return;
  owner().interpreter().observers.remove(this);
  watching_ = false;
}

void LogWindow::fill() {
  qz::qziin& in = owner().interpreter();
  toolkit::controls::setText(session(), view(), in.log ? readLog(in.log) : std::string());
}

void LogWindow::label() {
  const bool on = (owner().interpreter().flags & qz::kQziinLogging) != 0;
  setText(kToggle, layoutString(owner(), on ? "qzulw_disable" : "qzulw_enable"));
}

std::string LogWindow::shownText() const {
  std::string t;
  toolkit::controls::text(session(), view(), t);
  return t;
}

common::MsgCode LogWindow::hide() {
  // Unregistered first, so later notices do not reach a closed window. The next prepare registers
  // again and rereads the file, which brings in lines logged meanwhile.
  unwatch();
  return close();
}

void LogWindow::button(int index) {
  if (index == kToggle) toggle();
  else if (index == kCloseLog) closeLog();
  else if (index == kHide) hide();
}

common::MsgCode LogWindow::toggle() {
  const bool on = (owner().interpreter().flags & qz::kQziinLogging) != 0;
  const ui::CommandOption opts[] = {{kw(50), {}}};
  std::string line;
  if (common::MsgCode rc = ui::formatCommand(owner(), common::msgcode(on ? "qzcds" : "qzcen", 1), opts, line, 80))
    return rc;
  ui::interpretCommand(owner(), line);
  return 0;
}

common::MsgCode LogWindow::closeLog() {
  const ui::CommandOption opts[] = {{kw(32), {}}};
  std::string line;
  if (common::MsgCode rc = ui::formatCommand(owner(), common::msgcode("qzclg", 1), opts, line, 80)) return rc;
  ui::interpretCommand(owner(), line);
  return 0;
}

common::MsgCode LogWindow::onLog(common::Env&, void* data, std::uint32_t bits, void* sender, void*) {
  auto* self = static_cast<LogWindow*>(data);
  // A closed log hides the window; nothing else of this notice matters then.
  if (bits & qz::kQziinEvLogClosed) return self->hide();
  if ((bits & qz::kQziinEvLogged) && sender) {
    if (auto* t = qobject_cast<QPlainTextEdit*>(self->session().widget(self->view()))) {
      const auto* line = static_cast<const std::string*>(sender);
      QTextCursor c = t->textCursor();
      c.movePosition(QTextCursor::End);
      c.insertText(QString::fromStdString(*line));
      // textCursor returned a copy. Setting it back moves the visible cursor to the end and
      // scrolls to the new line.
      t->setTextCursor(c);
    }
  }
  if (bits & (qz::kQziinEvLogOn | qz::kQziinEvLogOff)) self->label();
  // The text is replaced, not extended, so lines of an earlier log do not remain.
  if (bits & qz::kQziinEvLogOpened) self->fill();
  return 0;
}

}  // namespace dialogs

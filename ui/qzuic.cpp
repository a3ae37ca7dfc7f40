// The compile dialog.
#include "ui/qzuic.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QProgressBar>

#include <algorithm>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "interp/qzccokeep.h"
#include "interp/qziin.h"
#include "ui/qzubp.h"
#include "ui/qzubw.h"
#include "ui/qzucx.h"
#include "units/qzplc.h"
#include "units/qzppu.h"

namespace ui {
namespace {

using toolkit::EventCode;

// The three notices a run listens for: a compile start resets the unit last seen, a message adds
// its unit to the list, and a destroy takes the unit out. Without the last, units_ would keep
// pointers to units that are gone.
constexpr std::uint32_t kSessionEvents = qz::kQzpcxEvCompileStart | qz::kQzpcxEvMessage | qz::kQzpcxEvDestroy;

class LibraryJob final : public CompileJob {
 public:
  // Compiling drops the compiled forms the units' breakpoints and triggers
  // stand on: they are kept here and placed again when the job ends (its
  // units take their compiled forms then), as the prompt's compile does.
  LibraryJob(common::Env& env, std::unique_ptr<qz::qzplc> job) : env_(env), job_(std::move(job)) {
    if (job_->session) kept_ = qz::qzccokeepplaced(env_, *job_->session);
  }
  // Ends a job that finish did not end. The kept actions are placed again in finish alone, so an
  // owner calls finish before letting go, as the dialog's destructor does.
  ~LibraryJob() override {
    if (job_) qz::qzplcdestroy(env_, job_);
  }
  common::MsgCode progress(int& percent, std::string& status) override {
    qz::qzplcattrs a;
    a.mask = qz::kQzplcPercent | qz::kQzplcLine;
    if (common::MsgCode rc = qz::qzplcget(env_, *job_, a)) return rc;
    percent = static_cast<int>(a.percent);
    status = a.line.substr(0, 255);
    return 0;
  }
  common::MsgCode step() override { return qz::qzplcresume(env_, *job_); }
  // The session pointer is read first because the destroy ends the job that holds it. The
  // completion code is not used here, and the kept actions are placed again even when the destroy
  // reports an error.
  common::MsgCode finish(int) override {
    qz::qzpcx* cx = job_ ? job_->session : nullptr;
    const common::MsgCode rc = qz::qzplcdestroy(env_, job_);
    if (cx) placeAgain(*cx);
    return rc;
  }

 private:
  // The actions the compile dropped, placed again; one that finds no place
  // is told even while the compile's own lines are kept quiet.
  void placeAgain(qz::qzpcx& cx) {
    if (kept_.actions.empty()) return;
    if (qz::qziin* in = qz::qziinof(cx)) {
      // The dialog is still holding the interpreter quiet when it calls finish, so the flag is
      // lifted just for this call and the saved flags are put back whole.
      const auto flags = in->flags;
      in->flags &= ~qz::kQziinQuiet;
      qz::qzccorestoreplaced(env_, *in, cx, kept_);
      in->flags = flags;
    }
    // Emptied so that a second finish, after one that failed, does not place the same actions
    // twice.
    kept_ = {};
  }

  common::Env& env_;
  std::unique_ptr<qz::qzplc> job_;
  qz::qzccoplaced kept_;
};

}  // namespace

// A null job stays null, which run takes as a dialog with nothing to compile and only Close
// enabled.
std::unique_ptr<CompileJob> libraryCompileJob(common::Env& env, std::unique_ptr<qz::qzplc> job) {
  if (!job) return nullptr;
  return std::make_unique<LibraryJob>(env, std::move(job));
}

// Loads the layout and finds its controls by number. On failure window_ stays or becomes empty, so
// loaded() is false and run does nothing.
CompileDialog::CompileDialog(UiContext& ui) : ui_(ui) {
  window_ = ui_.load("qzuic");
  if (!window_) return;
  toolkit::Session& s = ui_.session();
  auto v = [&](int n) { return s.findView(window_, "qzuicv" + std::to_string(n)); };
  status_ = v(0);
  gauge_ = v(1);
  stopButton_ = v(8);
  resumeButton_ = v(9);
  doneButton_ = v(10);
  closeButton_ = v(11);
  gotoButton_ = v(12);
  helpButton_ = v(13);
  const toolkit::Control list = v(7);
  if (!status_ || !stopButton_ || !resumeButton_ || !list) {
    ui_.env().errors().push(kUcxNoLayout, {"qzuic", "no status line, Stop, Resume or message list"});
    ui_.forget(window_);
    s.destroy(window_);
    window_ = {};
    return;
  }
  browser_ = std::make_unique<MessageBrowser>(ui_, list);
  // A click selects a message; Enter or a double click opens it.
  if (auto* l = s.widget(list)) {
    QObject::connect(qobject_cast<QAbstractItemView*>(l), &QAbstractItemView::activated, l,
                     [this](const QModelIndex& index) {
                       const auto& lines = browser_->lines();
                       // The row comes from the list widget and the lines from the browser, so the
                       // index is checked against the lines before it is used.
                       if (index.row() >= 0 && index.row() < static_cast<int>(lines.size()))
                         activate(lines[static_cast<std::size_t>(index.row())].unit,
                                  lines[static_cast<std::size_t>(index.row())].message);
                     });
  }
  s.addWindowHandler(window_, [this](toolkit::Session& ss, toolkit::Event& e) { handle(ss, e); },
                     toolkit::Coverage::Descendants);
}

// The order matters: the observer goes first so that no notice reaches a dialog being taken down,
// then the job is finished, and the browser goes before the window whose list it uses. After the
// window was destroyed from outside, window_ is empty and the last block is skipped.
CompileDialog::~CompileDialog() {
  unwatch();
  if (job_) {
    common::ErrorFrame quiet(ui_.env().errors());
    job_->finish(2);
    job_.reset();
  }
  if (quietSet_) ui_.interpreter().flags &= ~qz::kQziinQuiet;
  messages_.reset();
  browser_.reset();
  if (window_) {
    ui_.session().removeHandlers(window_);
    ui_.forget(window_);
    ui_.session().destroy(window_);
  }
}

std::string CompileDialog::text(int cls, int number, std::string_view fallback) {
  std::string out;
  common::ErrorFrame quiet(ui_.env().errors());
  if (qz::qzpstfind(ui_.env(), ui_.cx(), cls, common::msgcode("qzuic", number), out, 255))
    return std::string(fallback);
  return out;
}

// May be called repeatedly: hiding, window destruction and the destructor all come through here,
// and watching_ lets only the first call remove the observer.
void CompileDialog::unwatch() {
  if (watching_ && ui_.cx().observers) ui_.cx().observers->remove(this);
  watching_ = false;
}

void CompileDialog::setStatus(std::string_view t) {
  if (QWidget* w = ui_.session().widget(status_)) w->setProperty("text", QString::fromUtf8(t.data(), t.size()));
}

std::string CompileDialog::status() const {
  QWidget* w = ui_.session().widget(status_);
  return w ? w->property("text").toString().toStdString() : std::string();
}

void CompileDialog::setButtons(bool stopOn, bool resumeOn, bool doneOn, bool closeOn, bool gotoOn) {
  toolkit::Session& s = ui_.session();
  s.setSensitive(stopButton_, stopOn);
  s.setSensitive(resumeButton_, resumeOn);
  s.setSensitive(doneButton_, doneOn);
  s.setSensitive(closeButton_, closeOn);
  s.setSensitive(gotoButton_, gotoOn);
}

// Resets the state of the last run, then starts the new one. While the dialog is open a second
// call only raises it, and the job passed in is dropped unrun when the parameter goes out of
// scope.
void CompileDialog::run(std::unique_ptr<CompileJob> job, std::string_view objectWord, bool modal) {
  if (!window_) return;
  toolkit::Session& s = ui_.session();
  if (open_) {
    ui_.pushStatus(s.raise(window_));
    return;
  }
  job_ = std::move(job);
  objectWord_ = objectWord;
  units_.clear();
  lastUnit_ = nullptr;
  percent_ = 0;
  stopRequested_ = hasMessages_ = finished_ = unitsChanged_ = false;
  browser_->setUnits({});
  setStatus("");
  if (auto* g = qobject_cast<QProgressBar*>(s.widget(gauge_))) g->setValue(0);
  std::string title = text(0, 1, "Compiling");
  if (!objectWord_.empty()) title += " " + objectWord_;
  ui_.pushStatus(s.setTitle(window_, title));
  if (!job_) {
    setButtons(false, false, false, true, false);
    open_ = true;
    ui_.toFront(window_);
    ui_.pushStatus(s.show(window_));
    return;
  }
  // Messages of compiled units reach the session's observers.
  if (ui_.cx().observers) {
    ui_.cx().observers->add(kSessionEvents, &CompileDialog::onSession, this);
    watching_ = true;
  }
  // The compiler's own output would interleave the prompt: quiet while it runs.
  qz::qziin& in = ui_.interpreter();
  // quietSet_ records that this run set the flag. If the interpreter was already quiet, the flag
  // is left on afterwards.
  if (!(in.flags & qz::kQziinQuiet)) {
    in.flags |= qz::kQziinQuiet;
    quietSet_ = true;
  }
  setButtons(true, false, false, true, false);
  open_ = true;
  ui_.toFront(window_);
  // The first step is requested before the window is shown because runModal does not return until
  // the dialog is hidden; the steps then run inside its loop.
  schedule();
  if (modal) {
    ui_.pushStatus(s.runModal(window_));
  } else {
    ui_.pushStatus(s.show(window_));
  }
  if (QWidget* b = s.widget(stopButton_)) b->setFocus();
}

// Each request leads to one deferred update and so one step, and step asks for the next. Button
// presses such as Stop are handled between them.
void CompileDialog::schedule() { ui_.pushStatus(ui_.session().requestUpdate(ui_.session().rootView(window_))); }

// Reads the progress first and then either runs one step or closes the run. At 40 the gauge shows
// 40, a step runs and another pass is scheduled; the pass after the last step reads 100 and takes
// the finishing branch. An update still pending when Stop is pressed returns at the first line.
void CompileDialog::step() {
  if (stopRequested_ || !job_ || finished_) return;
  std::string line;
  int percent = 0;
  if (job_->progress(percent, line)) return;
  percent_ = percent;
  if (unitsChanged_) {
    browser_->setUnits(units_);
    browser_->last();
    unitsChanged_ = false;
  }
  if (auto* g = qobject_cast<QProgressBar*>(ui_.session().widget(gauge_))) g->setValue(std::clamp(percent, 0, 100));
  if (percent < 100) {
    setStatus(line);
    // repaint draws at once. A plain update request would wait for the event loop, and the status
    // line would appear only after the step it belongs to.
    if (QWidget* w = ui_.session().widget(window_)) w->repaint();
    // A failing step leaves its error shown and schedules nothing: Stop stays on.
    if (job_->step() == 0) schedule();
    return;
  }
  // The flag was set when a message arrived, but its unit may since have been destroyed or have no
  // listed messages left. With units_ empty none_of is true, so the run then counts as clean.
  if (hasMessages_ && std::none_of(units_.begin(), units_.end(), [](qz::qzppu* u) { return hasListedMessages(*u); }))
    hasMessages_ = false;
  finished_ = true;
  setStatus(text(0, hasMessages_ ? 3 : 2, hasMessages_ ? "Compiled with messages." : "Compiled."));
  setButtons(false, false, true, false, hasMessages_);
  if (QWidget* b = ui_.session().widget(hasMessages_ ? gotoButton_ : doneButton_)) b->setFocus();
  if (closeWhenDone && !hasMessages_) hide();
}

// Takes effect between steps: the job is kept, not finished, so resume can go on from the same
// place. With the fallback format a status of "Unit A" becomes "Stopped: Unit A"; if formatting
// fails, the bare status is shown.
void CompileDialog::stop() {
  if (!open_ || finished_ || stopRequested_) return;
  stopRequested_ = true;
  std::string format = text(0, 4, "Stopped: %s");
  const std::string current = status();
  const std::string_view args[] = {current};
  std::string out;
  {
    common::ErrorFrame quiet(ui_.env().errors());
    if (qz::qzxstprintf(ui_.env(), out, 256, format, args, {})) out = current;
  }
  setStatus(out);
  setButtons(false, true, false, true, hasMessages_);
  if (QWidget* b = ui_.session().widget(resumeButton_)) b->setFocus();
}

void CompileDialog::resume() {
  if (!open_ || !stopRequested_) return;
  // Set before the step below, because that step may find the job at 100 and set the buttons of a
  // finished run.
  setButtons(true, false, false, true, hasMessages_);
  if (QWidget* b = ui_.session().widget(stopButton_)) b->setFocus();
  // Must be cleared before step, which returns at once while a stop is requested.
  stopRequested_ = false;
  step();
}

void CompileDialog::hide() {
  if (!open_) return;
  if (job_) {
    // A run stopped at 40 percent gives 2, one finished with messages 1, and one finished clean 0.
    const int completion = !finished_ ? 2 : hasMessages_ ? 1 : 0;
    // A finish that fails leaves the dialog open with its job.
    if (job_->finish(completion)) return;
    job_.reset();
    // Watching ends only after finish has succeeded, so a unit destroyed during finish still
    // leaves units_. From here on no destroy notice arrives, which is why the unit pointers and
    // the browser's list are cleared below.
    unwatch();
    if (quietSet_) {
      ui_.interpreter().flags &= ~qz::kQziinQuiet;
      quietSet_ = false;
    }
    setStatus("");
    lastUnit_ = nullptr;
    units_.clear();
    browser_->setUnits({});
  }
  open_ = stopRequested_ = hasMessages_ = finished_ = false;
  ui_.pushStatus(ui_.session().hide(window_));
}

void CompileDialog::activate(qz::qzppu* unit, const qz::qzpmg* message) {
  if (!finished_ && job_ && ui_.confirm(common::msgcode("qzuic", 1)) != 1) return;
  if (!messages_) messages_ = std::make_unique<MessageWindow>(ui_);
  if (!messages_->loaded()) return;
  // The units outlive the dialog's run: the window watches them itself.
  const std::vector<qz::qzppu*> units = units_;
  messages_->open(units, objectWord_);
  // When the message cannot be selected the dialog stays open. Otherwise hide ends the run, and an
  // unfinished job is finished with code 2, its remaining work not done.
  if (messages_->select(unit, message) == 0) hide();
}

// Called by the session's observers with the dialog as data. It mostly records changes and leaves
// refilling the list to the next step through unitsChanged_. A destroyed unit is compared by
// address only and not read.
common::MsgCode CompileDialog::onSession(common::Env&, void* data, std::uint32_t bits, void* sender, void*) {
  auto* self = static_cast<CompileDialog*>(data);
  auto* unit = static_cast<qz::qzppu*>(sender);
  if (bits & qz::kQzpcxEvDestroy) {
    // A unit that goes leaves the lists at once.
    if (self->lastUnit_ == unit) self->lastUnit_ = nullptr;
    if (std::erase(self->units_, unit) > 0) self->unitsChanged_ = true;
    return 0;
  }
  if (bits & qz::kQzpcxEvCompileStart) self->lastUnit_ = nullptr;
  // The closing count of a clean compile is no message to show.
  if ((bits & qz::kQzpcxEvMessage) && unit && hasListedMessages(*unit)) {
    // lastUnit_ spares the search while one unit reports several messages in a row; the search
    // keeps out duplicates. Messages from A, A, B, A leave units_ as A, B.
    if (unit != self->lastUnit_) {
      self->lastUnit_ = unit;
      if (std::find(self->units_.begin(), self->units_.end(), unit) == self->units_.end()) {
        self->units_.push_back(unit);
        self->unitsChanged_ = true;
      }
    }
    if (!self->hasMessages_) {
      self->hasMessages_ = true;
      self->ui_.session().setSensitive(self->gotoButton_, true);
    }
  }
  return 0;
}

void CompileDialog::handle(toolkit::Session&, toolkit::Event& e) {
  switch (e.code) {
    case EventCode::Button:
      if (e.view == helpButton_) ui_.help("qzuic");
      else if (e.view == doneButton_ || e.view == closeButton_) hide();
      else if (e.view == gotoButton_ && !units_.empty()) {
        // Messages may have come in since the last step refilled the list, so it is brought up to
        // date before the first unit is located in it.
        if (unitsChanged_) browser_->setUnits(units_);
        unitsChanged_ = false;
        browser_->locate(units_.front(), nullptr);
      } else if (e.view == stopButton_) stop();
      else if (e.view == resumeButton_) resume();
      break;
    case EventCode::CloseBox:
    case EventCode::CloseRequest:
      // Put away, never refused: the window keeps what it shows.
      hide();
      break;
    case EventCode::DeferredUpdate:
      // An update requested before the dialog was hidden can still arrive, and is then ignored.
      if (open_) step();
      break;
    case EventCode::Key:
      // Escape is the enabled one of OK and Cancel; Return, when no control
      // took it, is OK once the compile is over.
      if ((e.word3 & ~Qt::KeypadModifier) != Qt::NoModifier) break;
      if (e.word2 == Qt::Key_Escape || ((e.word2 == Qt::Key_Return || e.word2 == Qt::Key_Enter) && finished_)) {
        toolkit::Session& s = ui_.session();
        // A focused button or the message list answers Return itself.
        QWidget* top = s.widget(window_);
        QWidget* focus = top ? top->focusWidget() : nullptr;
        if (e.word2 != Qt::Key_Escape &&
            (qobject_cast<QPushButton*>(focus) || qobject_cast<QAbstractItemView*>(focus)))
          break;
        QWidget* done = s.widget(doneButton_);
        QWidget* close = s.widget(closeButton_);
        // Done is enabled only after the compile is over and Close only before that, so Escape
        // works in both states while Return needs Done.
        if ((done && done->isEnabled()) || (e.word2 == Qt::Key_Escape && close && close->isEnabled())) {
          e.done = 1;
          hide();
        }
      }
      break;
    case EventCode::WindowDestroyed:
    case EventCode::Destroyed:
      // The window and its controls are already gone. Clearing window_ keeps the destructor and a
      // later run from using it, and the return skips the error display below.
      unwatch();
      browser_.reset();
      open_ = false;
      window_ = {};
      return;
    default:
      break;
  }
  ui_.showErrors();
}

}  // namespace ui

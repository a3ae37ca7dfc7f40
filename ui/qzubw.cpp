// The compilation-message window.
#include "ui/qzubw.h"

#include <QApplication>

#include "common/env.h"
#include "foundation/qzpst.h"
#include "ui/qzubp.h"
#include "ui/qzucx.h"
#include "ui/qzupw.h"
#include "units/qzpmg.h"
#include "units/qzppu.h"

namespace ui {

using toolkit::EventCode;

// Joins a message browser to a window and to the program-unit editors. open hands units to the
// browser and shows the window, hide takes them away again, and a selection made by mouse, key or
// select comes back through onSelect to openMessage. If the window or a needed control is not
// there, window_ stays empty and loaded answers false. The browser exists as long as the loaded
// window does, and open_ tells whether the window is put up.
MessageWindow::MessageWindow(UiContext& ui) : ui_(ui) {
  window_ = ui_.load("qzubw");
  if (!window_) return;
  toolkit::Session& s = ui_.session();
  closeButton_ = s.findView(window_, "qzubwv0");
  helpButton_ = s.findView(window_, "qzubwv1");
  const toolkit::Control list = s.findView(window_, "qzubwv2");
  if (!closeButton_ || !list) {
    ui_.env().errors().push(kUcxNoLayout, {"qzubw", "no close button or message list"});
    ui_.forget(window_);
    s.destroy(window_);
    window_ = {};
    return;
  }
  browser_ = std::make_unique<MessageBrowser>(ui_, list);
  browser_->onSelect = [this](qz::qzppu* unit, const qz::qzpmg* message) { openMessage(unit, message); };
  s.addWindowHandler(window_, [this](toolkit::Session& ss, toolkit::Event& e) { handle(ss, e); },
                     toolkit::Coverage::Descendants);
}

// The browser goes before the window because its list is a control of that window. The handlers
// come off before the destroy, since they hold this object's address.
MessageWindow::~MessageWindow() {
  editor_.reset();
  browser_.reset();
  if (window_) {
    ui_.session().removeHandlers(window_);
    ui_.forget(window_);
    ui_.session().destroy(window_);
  }
}

void MessageWindow::open(std::vector<qz::qzppu*> units, std::string_view objectWord) {
  if (!window_) return;
  browser_->setUnits(std::move(units));
  std::string title;
  {
    common::ErrorFrame quiet(ui_.env().errors());
    if (qz::qzpstfind(ui_.env(), ui_.cx(), 0, common::msgcode("qzubw", 1), title, 79)) title = "Compilation Messages";
  }
  // An object word LIB1 gives "Compilation Messages - LIB1" with the fallback title.
  if (!objectWord.empty()) title += std::string(" - ") + std::string(objectWord);
  toolkit::Session& s = ui_.session();
  ui_.pushStatus(s.setTitle(window_, title));
  ui_.toFront(window_);
  // The units were set first, so the rows are in place when the window appears. A window already
  // up is just raised.
  ui_.pushStatus(open_ ? s.raise(window_) : s.show(window_));
  open_ = true;
}

void MessageWindow::hide() {
  // Also keeps browser_ from being used after the window was destroyed, as that clears open_ too.
  if (!open_) return;
  // Hidden, the window watches nothing.
  browser_->setUnits({});
  open_ = false;
  ui_.pushStatus(ui_.session().hide(window_));
}

common::MsgCode MessageWindow::select(const qz::qzppu* unit, const qz::qzpmg* message) {
  return browser_ ? browser_->locate(unit, message) : kUbpNoLine;
}

void MessageWindow::openMessage(qz::qzppu* unit, const qz::qzpmg* message) {
  if (!unit) return;
  // An editor that shows the unit already (whoever opened it) is used.
  ProgramUnitEditor* shown = nullptr;
  // Editors are compared by the original unit they were opened on, so the match does not depend on
  // their working copy. If several match, the last one in the list is taken.
  for (ProgramUnitEditor* e : ui_.programUnitEditors)
    if (e->loaded() && e->copy() && e->original() == qz::qzppuzero(unit)) shown = e;
  if (!shown) {
    // Made at the first need and kept for later messages. When it could not load, the selection
    // stands but nothing opens.
    if (!editor_) editor_ = std::make_unique<ProgramUnitEditor>(ui_);
    if (!editor_->loaded()) return;
    editor_->open(*unit);
    shown = editor_.get();
  } else {
    shown->show();
  }
  // A unit heading opens the unit and moves nothing.
  if (message && shown->copy()) shown->showPlace(message->line, message->column);
}

void MessageWindow::moveByKey(int action) {
  common::MsgCode rc = 0;
  switch (static_cast<KeyAction>(action)) {
    case KeyAction::CurrentMessage: rc = browser_->currentMessage(); break;
    case KeyAction::PreviousMessage: rc = browser_->previousMessage(); break;
    case KeyAction::NextMessage: rc = browser_->nextMessage(); break;
    case KeyAction::PreviousUnit: rc = browser_->previousUnit(); break;
    case KeyAction::NextUnit: rc = browser_->nextUnit(); break;
    // Keys that are no message move leave here, without a bell.
    default: return;
  }
  // Nothing further that way: the bell, not an error.
  if (rc) QApplication::beep();
}

// Errors pushed while an event is dealt with are shown at the end, except after destruction, which
// returns early.
void MessageWindow::handle(toolkit::Session&, toolkit::Event& e) {
  switch (e.code) {
    case EventCode::Button:
      if (e.view == closeButton_) hide();
      else if (e.view == helpButton_) ui_.help("qzubw");
      break;
    case EventCode::CloseBox:
    case EventCode::CloseRequest:
      // Put away, never refused: the window keeps what it shows.
      hide();
      break;
    case EventCode::Key: {
      // Accept and cancel of the key map both put the window away.
      const auto action = static_cast<KeyAction>(ui_.keyMatch(e));
      if (action == KeyAction::Accept || action == KeyAction::Cancel) hide();
      else if (browser_) moveByKey(static_cast<int>(action));
      break;
    }
    case EventCode::WindowDestroyed:
    case EventCode::Destroyed:
      // The browser lets go of the units with its list.
      browser_.reset();
      open_ = false;
      // With the handle empty, open does nothing and the destructor does not destroy the window a
      // second time.
      window_ = {};
      return;
    default:
      break;
  }
  ui_.showErrors();
}

}  // namespace ui

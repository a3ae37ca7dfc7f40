// The top-level widget of a toolkit window: turns the window system's close
// box and activation changes into toolkit events instead of acting on them.
#pragma once

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPushButton>

#include "session_impl.h"

namespace toolkit {

class WindowWidget : public QMainWindow {
 public:
  WindowWidget(Session::Impl& s, std::uint32_t slot) : s_(&s), slot_(slot) {}
  void setSlot(std::uint32_t slot) { slot_ = slot; }
  // The window was torn down: the widget only waits for its deferred
  // deletion, which may come after the session is gone, and reports nothing.
  void detach() { s_ = nullptr; }

 protected:
  void closeEvent(QCloseEvent* e) override {
    // Qt never closes a window by itself: handlers decide (they may refuse).
    e->ignore();
    if (s_) s_->closeBox(slot_);
  }
  void keyPressEvent(QKeyEvent* k) override {
    if (!s_) return QMainWindow::keyPressEvent(k);
    // Keys no control used reach the window's handlers; one that sets done
    // keeps the key from going further.
    Event ev;
    ev.code = EventCode::Key;
    ev.window = s_->windowHandle(slot_);
    ev.word2 = k->key();
    ev.word3 = static_cast<std::int32_t>(k->modifiers().toInt());
    ev.text = k->text().toStdString();
    s_->deliver(ev);
    if (ev.done || pressDefault(k)) k->accept();
    else QMainWindow::keyPressEvent(k);
  }
  // Enter that nobody took presses the window's default button, and Escape
  // its Cancel button (a wizard's), as in any dialog; a window without them
  // lets the key go on.
  bool pressDefault(const QKeyEvent* k) {
    if ((k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    if (!enter && k->key() != Qt::Key_Escape) return false;
    // Enter in a list opens its row; that is the list's answer.
    if (enter && qobject_cast<QAbstractItemView*>(focusWidget())) return false;
    // Enter on a push button presses that button.
    if (auto* focused = qobject_cast<QPushButton*>(focusWidget()); enter && focused) {
      if (focused->isEnabled()) focused->click();
      return true;
    }
    for (QPushButton* b : findChildren<QPushButton*>()) {
      const bool wanted = enter ? b->isDefault() : b->objectName() == QLatin1String("cancel");
      if (wanted && b->isVisibleTo(this) && b->isEnabled()) {
        b->click();
        return true;
      }
    }
    return false;
  }
  void changeEvent(QEvent* e) override {
    if (s_ && e->type() == QEvent::ActivationChange) {
      Event ev;
      ev.code = isActiveWindow() ? EventCode::Activated : EventCode::Deactivated;
      ev.window = s_->windowHandle(slot_);
      s_->deliver(ev);
    }
    QMainWindow::changeEvent(e);
  }

 private:
  Session::Impl* s_;
  std::uint32_t slot_;
};

}  // namespace toolkit

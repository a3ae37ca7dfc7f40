// Input as the window system delivers it: mouse and keys go to a top-level
// window, where Qt drops them when a modal window blocks it, so a test sees
// what a user sees (a widget's own event handlers would take them anyway).
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QGuiApplication>
#include <QRadioButton>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include <string_view>

namespace uitest {

inline QWindow* handleOf(QWidget* w) { return w ? w->window()->windowHandle() : nullptr; }

// A left click at a point of the widget (its middle by default).
inline void clickThrough(QWidget* w, QPoint at = {-1, -1}) {
  if (!w) {
    ADD_FAILURE() << "nothing to click";
    return;
  }
  // A check box or radio takes clicks on its mark and text, at its left.
  const bool marked = qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w);
  if (at.x() < 0) at = marked ? QPoint(8, w->height() / 2) : w->rect().center();
  const QPoint inWindow = w->mapTo(w->window(), at);
  // A point outside the window reaches nothing: the widget cannot be seen.
  EXPECT_TRUE(w->window()->rect().contains(inWindow)) << w->objectName().toStdString() << " is outside its window";
  QTest::mouseClick(handleOf(w), Qt::LeftButton, {}, inWindow);
}

inline void doubleClickThrough(QWidget* w, QPoint at) {
  QTest::mouseDClick(handleOf(w), Qt::LeftButton, {}, w->mapTo(w->window(), at));
}

// Keys to the window of a widget: its focus widget takes them.
inline void typeThrough(QWidget* w, std::string_view text) {
  for (char c : text) QTest::keyClick(handleOf(w), c);
}

inline void keyThrough(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = {}) {
  QTest::keyClick(handleOf(w), key, mods);
}

// The window the running modal loop has made the only one taking input.
inline bool isModalWindow(QWidget* w) { return w && QGuiApplication::modalWindow() == handleOf(w); }

}  // namespace uitest

// Answers to the modal windows a test meets while an event runs: message
// boxes answered by button, file dialogs given a path. Each waits for its
// window on the event loop and gives up after a number of passes, so a
// window that never comes fails the test instead of hanging it.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace uitest {

// Answers the alerts as they come up: the next scripted button (1 = the
// first), else the last one (No, or OK); every alert's name and text are kept.
struct AlertScript {
  std::vector<std::string> seen;
  std::vector<std::string> texts;
  std::deque<int> answers;
  QTimer timer;
  AlertScript() {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      seen.push_back(box->objectName().toStdString());
      texts.push_back(box->text().toStdString());
      const int last = static_cast<int>(box->buttons().size());
      int b = last;
      if (!answers.empty()) {
        b = std::min(answers.front(), last);
        answers.pop_front();
      }
      QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("button%1").arg(b)), Qt::LeftButton);
    });
    timer.start();
  }
};

// The file dialog of that name, once up, gets the path typed and Enter.
inline void answerFileDialog(const char* name, const QString& path, int tries = 400) {
  QTimer::singleShot(5, [name, path, tries] {
    QWidget* d = QApplication::activeModalWidget();
    if (!d || d->objectName() != name || !d->isVisible()) {
      if (tries > 0) answerFileDialog(name, path, tries - 1);
      else ADD_FAILURE() << "no file dialog " << name;
      return;
    }
    auto* field = d->findChild<QLineEdit*>("fileNameEdit");
    field->setText(path);
    QTest::keyClick(field, Qt::Key_Return);
  });
}

// Yes in the next message box that has it (a file dialog's own question
// whether to replace a file), once it is up; given up after `tries` passes.
inline void answerYes(int tries = 200) {
  QTimer::singleShot(5, [tries] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box && box->isVisible() && box->button(QMessageBox::Yes)) {
      QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
      return;
    }
    if (tries > 0) answerYes(tries - 1);
  });
}

}  // namespace uitest

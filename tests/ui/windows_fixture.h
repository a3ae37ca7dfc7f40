// The main window beside the interpreter window, with the helpers UI tests
// use to drive them as a user does: menu items by name, visible buttons by
// text, tree rows clicked and opened with the keyboard, popup choices.
#pragma once

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "fixture.h"
#include "dialogs/qzuow.h"
#include "navigator/qzonav.h"
#include "outline/outline.h"

namespace uitest {

using outline::Node;
using outline::Relation;

struct Windows : Ide {
  dialogs::MainWindow* main = nullptr;  // the IDE's own
  std::vector<std::string> asked;
  int answer = 1;

  void SetUp() override {
    Ide::SetUp();
    ui->confirmHook = [this](common::MsgCode, std::string_view text, int) {
      asked.emplace_back(text);
      return answer;
    };
    main = &ide->main();
  }
  void TearDown() override {
    main = nullptr;
    Ide::TearDown();
  }
  QWidget* widget(toolkit::Window w) { return session->widget(w); }
  // A menu item of a window by its name in the layout.
  QAction* item(toolkit::Window w, const char* name) {
    // "submenu/item": the item of that name in the submenu of that name.
    const QStringList parts = QString(name).split('/');
    auto ends = [](const QString& full, const QString& last) { return full == last || full.endsWith("/" + last); };
    for (QMenu* m : widget(w)->findChildren<QMenu*>()) {
      if (!ends(m->objectName(), parts.value(0))) continue;
      for (QAction* a : m->actions())
        if (ends(a->objectName(), parts.value(1))) return a;
    }
    ADD_FAILURE() << "no menu item " << name;
    return nullptr;
  }
  QPushButton* button(toolkit::Window w, const char* text) {
    for (QPushButton* b : widget(w)->findChildren<QPushButton*>())
      if (b->text() == text && b->isVisible()) return b;
    ADD_FAILURE() << "no button " << text;
    return nullptr;
  }
  static QAbstractItemView* tree(nav::Navigator& n) {
    return qobject_cast<QAbstractItemView*>(n.outline().session().widget(n.outline().view()));
  }
  static std::string label(nav::Navigator& n, Node c) {
    outline::NodeDisplay d;
    if (n.outline().nodeDisplay(c, d) != outline::Status::Ok) return "<stale>";
    return d.heading ? n.outline().nodeClass(n.outline().classOf(c))->title : d.label;
  }
  static std::vector<std::string> labels(nav::Navigator& n, Node parent) {
    std::vector<std::string> out;
    for (Node c = n.outline().next(parent, Relation::FirstChild); c; c = n.outline().next(c, Relation::After))
      out.push_back(label(n, c));
    return out;
  }
  static Node child(nav::Navigator& n, Node parent, std::string_view prefix) {
    for (Node c = n.outline().next(parent, Relation::FirstChild); c; c = n.outline().next(c, Relation::After))
      if (label(n, c).rfind(prefix, 0) == 0) return c;
    ADD_FAILURE() << "no child " << prefix;
    return {};
  }
  // Makes the node current in the tree with the keyboard's own moves: a
  // click on its row.
  static void click(nav::Navigator& n, Node node) {
    n.outline().showNode(node);
    QAbstractItemView* t = tree(n);
    QApplication::processEvents();
    const QModelIndex i = t->model()->match(t->model()->index(0, 0), Qt::DisplayRole,
                                            QString::fromStdString(label(n, node)), 1,
                                            Qt::MatchExactly | Qt::MatchRecursive)
                              .value(0);
    ASSERT_TRUE(i.isValid()) << label(n, node);
    t->scrollTo(i);
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualRect(i).center());
    QApplication::processEvents();
  }
  // Opens a node with the Right key (as a user expands it).
  static void expand(nav::Navigator& n, Node node) {
    click(n, node);
    QTest::keyClick(tree(n), Qt::Key_Right);
    QApplication::processEvents();
  }
};

// Once a popup menu is up: notes its items and chooses the one of that text.
inline void chooseInPopup(const QString& text, std::vector<std::string>& offered, int tries = 2000) {
  QTimer::singleShot(5, [text, &offered, tries] {
    auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!m || !m->isVisible()) {
      if (tries > 0) chooseInPopup(text, offered, tries - 1);
      return;
    }
    QAction* pick = nullptr;
    for (QAction* a : m->actions()) {
      if (a->isSeparator()) continue;
      offered.push_back(a->text().toStdString() + (a->isEnabled() ? "" : " (off)"));
      if (a->text() == text) pick = a;
    }
    if (pick && pick->isEnabled()) {
      m->setActiveAction(pick);
      QTest::keyClick(m, Qt::Key_Return);
    } else {
      QTest::keyClick(m, Qt::Key_Escape);
    }
  });
}

}  // namespace uitest

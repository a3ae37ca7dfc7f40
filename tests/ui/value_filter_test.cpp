// The value filter dialog over a value node of the navigator's outline:
// the list from the children's labels, OK setting and clearing the filter
// flag index by index, Cancel changing nothing, and a re-target refilling.
#include "exec/qzpxc.h"
#include "exec/qzplv.h"

#include "dialogs/qzuit.h"
#include "fixture.h"
#include "navigator/qzolv.h"
#include "navigator/qzonav.h"
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QtTest/QTest>
#include "toolkit/controls.h"

using namespace uitest;
using outline::Node;
using outline::Relation;
namespace tc = toolkit::controls;

namespace {

TEST(ValueFilterLabel, ParenthesesRules) {
  const struct {
    const char* label;
    const char* item;
  } rows[] = {
      {"total", "total"},        // no parentheses: whole label
      {"(3) 42", "3"},           // leading index: the index alone
      {"rec(1).f", "rec1"},      // middle part kept without parentheses, rest lost
      {"a(b", "ab"},             // an open parenthesis alone is left out
      {"x)y", "x"},              // ends before the first ")"
      {"", ""},
  };
  // The item text is what the filter list shows for a child. Taking "rec(1).f" through the rules:
  // "rec" is kept, "1" is kept from inside the parentheses, and the text stops at ")", which gives
  // "rec1".
  for (const auto& r : rows) EXPECT_EQ(dialogs::filterItemText(r.label), r.item) << r.label;
}

// Two parents share one outline and one node class, so a test can change the filter of one and
// check that the flags of the other stay as they were.
struct ValueFilter : Ide {
  outline::ClassId cls;
  Node parentA, parentB;

  outline::Outline& o() { return win->navigator()->outline(); }
  Node value(std::string label, Node ref, Relation where) {
    return o().createNode(cls, std::move(label), ref, where);
  }
  // An empty reference node with LastChild puts the parent at the top level. Children are labelled
  // "(1) a", "(2) a" and so on, which filterItemText reduces to "1", "2". With kids at 0 the
  // result is a bare node, used below as a frame.
  Node makeParent(std::string_view name, int kids) {
    Node p = value(std::string(name), {}, Relation::LastChild);
    for (int i = 0; i < kids; ++i) value("(" + std::to_string(i + 1) + ") " + std::string(name), p, Relation::LastChild);
    return p;
  }
  // Walks from the first child through its following siblings until a null node ends the chain.
  // The order is that of the outline, so position i here is row i of the dialog's list.
  std::vector<Node> kids(Node p) {
    std::vector<Node> out;
    for (Node c = o().next(p, Relation::FirstChild); c; c = o().next(c, Relation::After)) out.push_back(c);
    return out;
  }
  // '1' filtered out, '0' shown, per child.
  std::string flags(Node p) {
    std::string s;
    for (Node c : kids(p)) s += (o().stateFlags(c) & outline::kFilteredOut) ? '1' : '0';
    return s;
  }
  // The child count is handed over beside the parent node, so callers pass the same number they
  // gave to makeParent.
  dialogs::ValueFilterDialog* open(Node p, std::string name, int count) {
    return dialogs::ValueFilterDialog::open(*ui, {std::move(name), &o(), p, count});
  }
  std::vector<int> selected(dialogs::ValueFilterDialog* d) {
    std::vector<int> rows;
    EXPECT_EQ(tc::selected(*session, d->control(d->kList), rows), toolkit::Status::Ok);
    return rows;
  }
  std::vector<std::string> items(dialogs::ValueFilterDialog* d) {
    std::vector<std::string> out;
    tc::items(*session, d->control(d->kList), out);
    return out;
  }
  bool sensitive(dialogs::ValueFilterDialog* d, int i) {
    return session->widget(d->control(i))->isEnabled();
  }
  // Sends the toolkit's own button event to the session instead of clicking the widget, so Qt's
  // mouse handling plays no part in these tests.
  void press(dialogs::ValueFilterDialog* d, int i) {
    toolkit::Event e;
    e.code = toolkit::EventCode::Button;
    e.window = d->window();
    e.view = d->control(i);
    session->send(e);
  }

  void SetUp() override {
    Ide::SetUp();
    // An assertion here leaves SetUp before o() dereferences a missing navigator.
    ASSERT_TRUE(win->navigator());
    outline::ClassSpec spec;
    spec.name = "test_value";
    spec.title = "Values";
    spec.display = [](outline::Outline&, Node, const std::any& request, outline::NodeDisplay& d) {
      // any_cast throws on any type other than std::string, so the label passed to createNode has
      // to be a std::string, as value() makes sure.
      d.label = std::any_cast<std::string>(request);
      return true;
    };
    // The class must exist before the parents are made, because value() passes cls to each
    // createNode call.
    cls = o().createClass(std::move(spec));
    parentA = makeParent("a", 12);
    parentB = makeParent("b", 3);
  }
};

TEST_F(ValueFilter, OpensWithTheShownChildrenSelected) {
  auto* d = open(parentA, "A", 12);
  ASSERT_TRUE(d) << ui->errorAlertText();
  EXPECT_TRUE(d->isOpen());
  std::string title;
  session->title(d->window(), title);
  EXPECT_EQ(title, "Select Items of A");
  const std::vector<std::string> it = items(d);
  ASSERT_EQ(it.size(), 12u);
  EXPECT_EQ(it.front(), "1");
  EXPECT_EQ(it.back(), "12");
  EXPECT_EQ(selected(d).size(), 12u);
  // With all rows selected there is nothing more to select, so Select All is insensitive while
  // Clear can be used. After Clear the two swap, which the next test checks.
  EXPECT_FALSE(sensitive(d, d->kSelectAll));
  EXPECT_TRUE(sensitive(d, d->kClear));
  shot("qzuit");
}

TEST_F(ValueFilter, OkAppliesTheSelectionIndexByIndex) {
  auto* d = open(parentA, "A", 12);
  ASSERT_TRUE(d);
  press(d, d->kClear);
  EXPECT_TRUE(selected(d).empty());
  EXPECT_TRUE(sensitive(d, d->kSelectAll));
  EXPECT_FALSE(sensitive(d, d->kClear));
  // Rows count from zero, so these are the items "1", "3" and "12". After OK their flags are '0'
  // at positions 0, 2 and 11 and the other nine are '1'.
  const int some[] = {0, 2, 11};
  ASSERT_EQ(tc::setSelected(*session, d->control(d->kList), some), toolkit::Status::Ok);
  press(d, d->kOk);
  EXPECT_FALSE(d->isOpen());
  EXPECT_EQ(flags(parentA), "010111111110");
  // Reopened: the flags are the only state, the list follows them.
  d = open(parentA, "A", 12);
  EXPECT_EQ(selected(d), std::vector<int>(std::begin(some), std::end(some)));
  press(d, d->kSelectAll);
  press(d, d->kOk);
  EXPECT_EQ(flags(parentA), "000000000000");
  d = open(parentA, "A", 12);
  press(d, d->kClear);
  press(d, d->kOk);
  // An empty selection is accepted: OK then filters out every child instead of treating it as no
  // filter.
  EXPECT_EQ(flags(parentA), "111111111111");
}

TEST_F(ValueFilter, CancelChangesNoFlag) {
  auto* d = open(parentA, "A", 12);
  ASSERT_TRUE(d);
  // Clear works on the list's selection alone. The outline's flags are written by OK, so Cancel
  // has nothing to undo.
  press(d, d->kClear);
  press(d, d->kCancel);
  EXPECT_FALSE(d->isOpen());
  EXPECT_EQ(flags(parentA), "000000000000");
}

TEST_F(ValueFilter, ReTargetedWhileOpenRefills) {
  auto* d = open(parentA, "A", 12);
  ASSERT_TRUE(d);
  press(d, d->kClear);
  auto* again = open(parentB, "B", 3);
  // The open dialog is taken over for the new parent, so d stays the pointer to use for the rest
  // of the test.
  ASSERT_EQ(again, d);
  EXPECT_EQ(items(d), (std::vector<std::string>{"1", "2", "3"}));
  std::string title;
  session->title(d->window(), title);
  EXPECT_EQ(title, "Select Items of B");
  EXPECT_EQ(selected(d).size(), 3u);
  press(d, d->kOk);
  EXPECT_EQ(flags(parentA), "000000000000");  // A's cleared list never reaches anyone
  EXPECT_EQ(flags(parentB), "000");
}

// Presses the key in the popup menu once it is up.
void chooseInPopup(Qt::Key key) {
  QTimer::singleShot(0, [key] {
    auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!m || !m->isVisible()) return chooseInPopup(key);
    QTest::keyClick(m, key);
  });
}

// Variable nodes of a frame: a composite of ten or more opens the filter on
// its first expansion only, the filter command opens it every time, and
// only a table with elements offers the command and its popup menu.
TEST_F(ValueFilter, VariableNodesFilterBigCompositesOnceAndOnCommand) {
  Node frame = makeParent("frame", 0);
  nav::VariableBuilder vars(*win->navigator(), frame, qz::qzpmsframe{});
  struct Table {
    const char* name;
    int count;
  };
  // Ten and nine lie on either side of the size that opens the filter on expansion, and zero
  // covers the table with no elements.
  for (const Table& t : {Table{"big", 10}, Table{"small", 9}, Table{"none", 0}}) {
    qz::qzplvvar table;
    table.name = t.name;
    table.kind = qz::kQzplvCollection;
    table.elementClass = qz::kQzplvNumber;
    table.childCount = t.count;
    // The table goes in before its elements, which point back to it through e.parent. It therefore
    // has to stay alive until the inner loop is done.
    ASSERT_EQ(vars.add(table), 0u);
    for (int i = 0; i < t.count; ++i) {
      const std::string key = "(" + std::to_string(i + 1) + ")";
      qz::qzplvvar e;
      e.name = key;
      e.kind = qz::kQzplvNumber;
      e.parent = &table;
      e.index = i;
      e.valueText = "7";
      ASSERT_EQ(vars.add(e), 0u);
    }
  }
  const std::vector<Node> tables = kids(frame);
  ASSERT_EQ(tables.size(), 3u);
  const Node big = tables[0], small = tables[1], none = tables[2];
  // The record is returned after the event has run, so callers can read what the node's handler
  // left in handled and enableWord.
  auto send = [&](Node n, outline::NodeEvent code) {
    outline::NodeEventRecord e;
    e.code = code;
    e.node = n;
    e.popupView = o().view();
    o().send(n, e);
    return e;
  };
  // A closed dialog can still be found as a module, so being open is checked too.
  auto shown = [&]() -> dialogs::ValueFilterDialog* {
    auto* d = dialogs::findModule<dialogs::ValueFilterDialog>(*ui);
    return d && d->isOpen() ? d : nullptr;
  };

  EXPECT_EQ(send(big, outline::NodeEvent::Expand).handled, outline::kHandled | outline::kWholeSelection);
  dialogs::ValueFilterDialog* d = shown();
  ASSERT_TRUE(d) << ui->errorAlertText();
  EXPECT_EQ(d->target().parent, big);
  EXPECT_EQ(d->target().name.value_or(""), "big");
  EXPECT_EQ(items(d).size(), 10u);
  press(d, d->kCancel);
  // The first expansion used up the automatic opening even though its dialog was cancelled.
  send(big, outline::NodeEvent::Expand);
  EXPECT_FALSE(shown());
  send(small, outline::NodeEvent::Expand);
  EXPECT_FALSE(shown());
  send(small, outline::NodeEvent::Filter);
  ASSERT_TRUE(shown());
  EXPECT_EQ(shown()->target().parent, small);
  press(shown(), d->kCancel);

  EXPECT_TRUE(send(big, outline::NodeEvent::EnableWord).enableWord & 0x8000000);
  EXPECT_FALSE(send(none, outline::NodeEvent::EnableWord).enableWord & 0x8000000);
  // No key is queued for this one: the event comes back unhandled, so no menu is up to wait for
  // one.
  EXPECT_EQ(send(none, outline::NodeEvent::Popup).handled, 0u);
  // The popup's Filter item opens the filter on that table.
  chooseInPopup(Qt::Key_F);
  // This call returns after the menu has closed, which is why the key press had to be queued on
  // the line before it.
  EXPECT_TRUE(send(big, outline::NodeEvent::Popup).handled & outline::kHandled);
  ASSERT_TRUE(shown());
  EXPECT_EQ(shown()->target().parent, big);
  press(shown(), d->kCancel);
}

TEST_F(ValueFilter, NoNameOpensNothing) {
  EXPECT_EQ(dialogs::ValueFilterDialog::open(*ui, {std::nullopt, &o(), parentA, 12}), nullptr);
  EXPECT_NE(ui->errorAlertText().find("needs the name"), std::string::npos) << ui->errorAlertText();
  // The name is checked before a dialog is made, so the failed open leaves no module behind to be
  // found.
  EXPECT_EQ(dialogs::findModule<dialogs::ValueFilterDialog>(*ui), nullptr);
}

}  // namespace

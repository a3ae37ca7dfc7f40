// User input on the outline becomes node events: lazy children on expand,
// selection, open, popup (pointer and menu key), F2 label editing, the
// Delete key, type-ahead; operations on the selection with the handled
// flags; the enable word; drag and drop.
#include <QMenuBar>
#include <QLineEdit>
#include <QMimeData>
#include <QMainWindow>

#include "outline_fixture.h"

using namespace oltest;

// The Expand handler adds children while the node still carries kNotBuilt, and it never clears
// that flag itself. The test therefore also shows that the outline has dropped the flag by the
// second expansion.
TEST_F(Fixture, ExpandingBuildsLazyChildrenOnce) {
  Node top = make("top", {}, Relation::LastChild, kHasChildren | kNotBuilt);
  int built = 0;
  on[NodeEvent::Expand] = [&](NodeEventRecord& r) {
    NodeDisplay d;
    o->nodeDisplay(r.node, d);
    if (!(d.style & kNotBuilt)) return;
    ++built;
    make("child1", r.node);
    make("child2", r.node);
  };
  EXPECT_TRUE(view->model()->hasChildren(indexOf(top)));  // the expander shows before
  view->setFocus();
  view->setCurrentIndex(indexOf(top));
  QTest::keyClick(view, Qt::Key_Right);
  EXPECT_EQ(built, 1);
  EXPECT_EQ(view->model()->rowCount(indexOf(top)), 2);
  QTest::keyClick(view, Qt::Key_Left);
  QTest::keyClick(view, Qt::Key_Right);
  // Closing and reopening sends Expand a second time, as the two "top" entries below show, but the
  // handler returns early and the two children are not doubled.
  EXPECT_EQ(built, 1);
  EXPECT_EQ(codes(NodeEvent::Expand), (std::vector<std::string>{"top", "top"}));
  EXPECT_EQ(codes(NodeEvent::Collapse), std::vector<std::string>{"top"});
}

// Children come into being while the walk is under way: expanding top makes mid, and expanding mid
// makes leaf. The walk must therefore look for children after each Expand event, not before. The
// leaf has no kHasChildren and gets no event.
TEST_F(Fixture, ExpandAllWalksEveryLevelUnlessAClassHandlesIt) {
  Node top = make("top", {}, Relation::LastChild, kHasChildren | kNotBuilt);
  on[NodeEvent::Expand] = [&](NodeEventRecord& r) {
    if (label(*o, r.node) == "top") make("mid", r.node, Relation::LastChild, kHasChildren | kNotBuilt);
    if (label(*o, r.node) == "mid") make("leaf", r.node);
  };
  o->select(top, true, true);
  EXPECT_EQ(o->command(0x6409), Status::Ok);
  EXPECT_EQ(codes(NodeEvent::Expand), (std::vector<std::string>{"top", "mid"}));
  // The inner calls go from top to mid to leaf, and the probe is placed after the leaf. A missing
  // reference makes no node, so a valid index proves that the leaf was built.
  EXPECT_TRUE(indexOf(make("probe", o->next(o->next(top, Relation::FirstChild), Relation::FirstChild),
                           Relation::After))
                  .isValid());
  EXPECT_EQ(o->state(o->next(top, Relation::FirstChild)), 1);
  // With kHandled set the class has taken over the operation, so the outline must not collapse
  // anything on its own. Once the handler is erased, the same command closes top and its state
  // falls from 1 to 0.
  on[NodeEvent::CollapseAll] = [](NodeEventRecord& r) { r.handled = kHandled; };
  o->command(0x640A);
  EXPECT_EQ(o->state(top), 1);  // handled: the outline left it open
  on.erase(NodeEvent::CollapseAll);
  o->command(0x640A);
  EXPECT_EQ(o->state(top), 0);
}

TEST_F(Fixture, ClicksSelectEnterAndDoubleClickOpenShiftAsksANewEditor) {
  Node top = make("top");
  Node a = make("a", top);
  Node b = make("b", top);
  // Clicks are aimed at the rows' visual rectangles, and a row under a collapsed parent has none.
  view->expandAll();
  std::vector<bool> fresh;
  on[NodeEvent::Open] = [&](NodeEventRecord& r) { fresh.push_back(r.newEditor); };
  clickOn(a);
  clickOn(b, Qt::ControlModifier);
  EXPECT_EQ(codes(NodeEvent::Selected), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(labels(o->selection()), (std::vector<std::string>{"a", "b"}));
  // Both nodes are selected here, yet Return opens just b, the current one. The double click with
  // Shift then opens a and is the one that sets newEditor, which gives false, true in fresh.
  QTest::keyClick(view, Qt::Key_Return);
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, view->visualRect(indexOf(a)).center());
  EXPECT_EQ(codes(NodeEvent::Open), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(fresh, (std::vector<bool>{false, true}));
}

TEST_F(Fixture, PopupComesFromThePointerAndTheMenuKey) {
  Node top = make("top");
  Node a = make("a", top);
  view->expandAll();
  std::vector<toolkit::Control> views;
  on[NodeEvent::Popup] = [&](NodeEventRecord& r) { views.push_back(r.popupView); };
  QPoint at = view->visualRect(indexOf(a)).center();
  // visualRect is in viewport coordinates, so the event goes to the viewport and carries the
  // global position separately. The menu key further down has no pointer position and takes the
  // current node instead.
  QContextMenuEvent byMouse(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
  QApplication::sendEvent(view->viewport(), &byMouse);
  view->setFocus();
  view->setCurrentIndex(indexOf(top));
  QTest::keyClick(view, Qt::Key_Menu);
  EXPECT_EQ(codes(NodeEvent::Popup), (std::vector<std::string>{"a", "top"}));
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0], o->view());
}

TEST_F(Fixture, F2EditsTheLabelAndTheClassDecidesWhetherItIsTaken) {
  o->setOption(kOptionLabelEdit, true);
  Node top = make("top");
  Node value = o->createNode(cls, Request{"value", 0, false, true}, top, Relation::LastChild);
  Node fixed = make("fixed", top);
  view->expandAll();
  std::string offered;
  bool accept = false;
  // The handler claims the event both times, so the answer alone decides: 0 keeps the old label,
  // kLabelAccepted stores the new one.
  on[NodeEvent::LabelEdited] = [&](NodeEventRecord& r) {
    offered = r.text;
    r.handled = kHandled;
    r.answer = accept ? kLabelAccepted : 0;
  };
  std::string shown;  // what the editor offered
  auto editTo = [&](Node n, const char* text) {
    view->setFocus();
    view->setCurrentIndex(indexOf(n));
    QTest::keyClick(view, Qt::Key_F2);
    QLineEdit* editor = nullptr;
    // An editor from an earlier edit can linger hidden until Qt deletes it, so the visible one is
    // taken. Finding none is how the helper reports that F2 opened nothing.
    for (QLineEdit* l : view->findChildren<QLineEdit*>())
      if (l->isVisible()) editor = l;
    if (!editor) return false;  // no editor opened
    shown = editor->text().toStdString();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    for (QChar c : QString::fromUtf8(text)) {
      // QTest's character overload of keyClick takes ASCII only. Letters such as those in "Grüße"
      // are sent as the text of an unknown key.
      if (c.unicode() < 0x80) QTest::keyClick(editor, c.toLatin1());
      else QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the view commits the edit queued
    return true;
  };
  ASSERT_TRUE(editTo(value, "refused"));
  EXPECT_EQ(offered, "refused");
  NodeDisplay d;
  o->nodeDisplay(value, d);
  EXPECT_EQ(d.label, "value");
  accept = true;
  ASSERT_TRUE(editTo(value, "Grüße"));
  o->nodeDisplay(value, d);
  EXPECT_EQ(d.label, "Grüße");
  EXPECT_EQ(codes(NodeEvent::LabelEditBegins).size(), 2u);
  // Only the editable part of a label is offered and replaced. (Rows are
  // found by their first label: an edited node is found no more.)
  Node num = o->createNode(cls, Request{"N = 2", 0, false, true}, top, Relation::LastChild);
  // Kept unedited for the last check, which needs an editable node that indexOf can still find.
  Node spare = o->createNode(cls, Request{"spare", 0, false, true}, top, Relation::LastChild);
  view->expandAll();
  ASSERT_EQ(o->nodeDisplay(num, d), Status::Ok);
  // Offset 4 skips "N = ", so the editor offers "2". Typing 41 replaces that part alone, and the
  // handler's text is "41" while the label becomes "N = 41".
  d.editFrom = 4;
  ASSERT_EQ(o->setNodeDisplay(num, d), Status::Ok);
  ASSERT_TRUE(editTo(num, "41"));
  EXPECT_EQ(shown, "2");
  EXPECT_EQ(offered, "41");
  o->nodeDisplay(num, d);
  EXPECT_EQ(d.label, "N = 41");
  EXPECT_FALSE(editTo(fixed, "x"));  // not editable: F2 does nothing
  // Without this, the refusal below could come from a row that was not found instead of from the
  // option being off.
  ASSERT_TRUE(indexOf(spare).isValid());
  o->setOption(kOptionLabelEdit, false);
  EXPECT_FALSE(editTo(spare, "x"));
}

// "ga" fits both gamma and gauge, so the third letter decides. The keys must count as one growing
// prefix; taken singly they would not lead to gauge.
TEST_F(Fixture, TypeAheadMovesToTheFirstMatchingLabel) {
  Node top = make("top");
  for (const char* l : {"alpha", "beta", "gamma", "gauge"}) make(l, top);
  view->expandAll();
  view->setFocus();
  view->setCurrentIndex(indexOf(top));
  QTest::keyClicks(view, "gau");
  EXPECT_EQ(view->currentIndex().data().toString(), "gauge");
}

// The flags a handler sets decide who else gets an operation on the
// selection: 1 this node is done, 1+4 the whole selection is.
TEST_F(Fixture, HandledFlagsDecideWhoGetsAnOperationOnTheSelection) {
  // firstFlags is what the handler of node a returns, superTakes tells whether the superclass
  // claims the operation before any node hears of it, and want lists the receivers in order.
  struct Case {
    std::uint32_t firstFlags;
    bool superTakes;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {kHandled, false, {"super", "a", "b", "c"}},
      {kHandled | kWholeSelection, false, {"super", "a"}},
      {kWholeSelection, false, {"super", "a", "b", "c"}},  // 4 alone means nothing
      {0, true, {"super"}},
  };
  for (const Case& c : cases) {
    seen.clear();
    // Each case starts from an empty tree. Deleting a root takes its subtree along, and root()
    // then gives the next one until none is left.
    for (Node n = o->root(); n; n = o->root()) o->deleteNode(n);
    Node top = make("top");
    for (const char* l : {"a", "b", "c"}) make(l, top);
    view->expandAll();
    for (Node n = o->next(top, Relation::FirstChild); n; n = o->next(n, Relation::After)) o->select(n, true, false);
    // Building and selecting send events of their own; dropping them leaves in seen just what the
    // command causes.
    seen.clear();
    // Each receiver gets the full selection of three in r.nodes, while r.node is the one being
    // asked. Nodes b and c set no flags, so the outcome rests on a and the superclass.
    on[NodeEvent::Copy] = [&](NodeEventRecord& r) {
      EXPECT_EQ(r.nodes.size(), 3u);
      if (label(*o, r.node) == "a") r.handled = c.firstFlags;
    };
    onSuper = [&](NodeEventRecord& r) {
      if (r.operation == NodeEvent::Copy && c.superTakes) r.handled = kHandled;
    };
    EXPECT_EQ(o->command(0x6403), Status::Ok);
    std::vector<std::string> got;
    for (auto& [code, l] : seen) got.push_back(l);
    EXPECT_EQ(got, c.want) << c.firstFlags;
  }
  // A command number the outline does not know is reported, not silently ignored.
  EXPECT_EQ(o->command(0x6300), Status::NotFound);
}

TEST_F(Fixture, DeleteKeyDeletesTheSelectionEvenWhenNodesGoMidway) {
  Node top = make("top");
  Node a = make("a", top);
  Node b = make("b", top);
  view->expandAll();
  o->select(a, true, true);
  o->select(b, true, false);
  // The first node's handler deletes both: the second is skipped, not sent
  // to a freed node.
  on[NodeEvent::Delete] = [&](NodeEventRecord& r) {
    for (Node n : r.nodes) o->deleteNode(n);
    r.handled = kHandled;
  };
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Delete);
  EXPECT_EQ(codes(NodeEvent::Delete), std::vector<std::string>{"a"});
  // Node b is gone as well, although it never received a Delete event of its own.
  EXPECT_FALSE(o->next(top, Relation::FirstChild));
}

TEST_F(Fixture, SelectionWalkGivesSelectedChildrenOrAllOfThem) {
  Node head = make("head");
  Node a = make("a", head);
  Node b = make("b", head);
  Node c = make("c", head);
  view->expandAll();
  // The first step starts from the parent and the later ones from the node just returned, so the
  // walk ends at the first empty handle.
  auto walk = [&](Relation first, Relation step) {
    std::vector<Node> out;
    for (Node n = o->selectionNext(head, first); n; n = o->selectionNext(n, step)) out.push_back(n);
    return labels(out);
  };
  o->select(head, true, true);
  // Head is selected but none of its children is, so the walk gives all of them. Once a and c are
  // selected too, b is left out in both directions.
  EXPECT_EQ(walk(Relation::FirstChild, Relation::After), (std::vector<std::string>{"a", "b", "c"}));
  o->select(a, true, false);
  o->select(c, true, false);
  EXPECT_EQ(walk(Relation::FirstChild, Relation::After), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(walk(Relation::LastChild, Relation::Previous), (std::vector<std::string>{"c", "a"}));
  (void)b;
  // An empty node with the last argument true clears the selection and puts nothing in its place.
  o->select({}, false, true);
  EXPECT_TRUE(o->selection().empty());
}

TEST_F(Fixture, EnableWordTurnsTheOutlinesMenuCommandsOnAndOff) {
  Node top = make("top");
  Node a = make("a", top);
  view->expandAll();
  on[NodeEvent::EnableWord] = [&](NodeEventRecord& r) { r.enableWord |= 0x1000 | 0x2000000; };
  auto* bar = static_cast<QMainWindow*>(s.widget(w))->menuBar();
  // Actions are looked up by object name in the window's menu bar. The name must exist there,
  // since the result is used without a null check.
  auto enabled = [&](const char* name) { return bar->findChild<QAction*>(name)->isEnabled(); };
  clickOn(a);  // a selection change asks for the word
  EXPECT_TRUE(enabled("open"));
  EXPECT_TRUE(enabled("disable"));
  EXPECT_FALSE(enabled("paste"));
  // Each request for the word also reaches the superclass, so the two counts match.
  EXPECT_EQ(codes(NodeEvent::SuperclassNotice).size(), codes(NodeEvent::EnableWord).size());
  on[NodeEvent::EnableWord] = [&](NodeEventRecord& r) { r.enableWord |= 0x2000; };
  // The result is exactly 0x2000: the word is built afresh for each request, and bits set by the
  // earlier handler do not carry over. That is why open goes off as paste comes on.
  EXPECT_EQ(o->updateCommands(), 0x2000u);
  EXPECT_FALSE(enabled("open"));
  EXPECT_TRUE(enabled("paste"));
}

TEST_F(Fixture, DragAndDropAsksTheTargetThenDropsOrCopies) {
  o->setOption(kOptionDragDrop, true);
  Node top = make("top");
  Node a = make("a", top);
  Node t = make("target", top);
  view->expandAll();
  bool allow = false;
  std::vector<std::string> dropped;
  on[NodeEvent::MayDrop] = [&](NodeEventRecord& r) {
    EXPECT_EQ(labels(r.nodes), std::vector<std::string>{"a"});
    r.answer = allow ? kMayDrop : 0;
  };
  // Serves moves and copies alike and notes target and first dragged node, as in "target<-a". It
  // claims the event without moving anything, so a is still in its place afterwards.
  auto record = [&](NodeEventRecord& r) {
    dropped.push_back(label(*o, r.target) + "<-" + labels(r.nodes).front());
    r.handled = kHandled;
  };
  on[NodeEvent::Drop] = record;
  on[NodeEvent::DropCopy] = record;
  // The model calls the view makes for a drag of a onto target.
  QAbstractItemModel* m = view->model();
  std::unique_ptr<QMimeData> data(m->mimeData({indexOf(a)}));
  ASSERT_TRUE(data);
  // Row and column -1 mean a drop on the parent index itself, here the target, not between its
  // children. The class is asked on each call, so switching allow changes the answer for the same
  // data.
  EXPECT_FALSE(m->canDropMimeData(data.get(), Qt::MoveAction, -1, -1, indexOf(t)));
  allow = true;
  EXPECT_TRUE(m->canDropMimeData(data.get(), Qt::MoveAction, -1, -1, indexOf(t)));
  // The drop reports nothing done so the view never removes the rows itself.
  EXPECT_FALSE(m->dropMimeData(data.get(), Qt::MoveAction, -1, -1, indexOf(t)));
  data.reset(m->mimeData({indexOf(a)}));
  m->dropMimeData(data.get(), Qt::CopyAction, -1, -1, indexOf(t));
  EXPECT_EQ(dropped, (std::vector<std::string>{"target<-a", "target<-a"}));
  EXPECT_TRUE(indexOf(a).isValid());
  // Bytes that did not come from this outline's drag carry no nodes.
  QMimeData foreign;
  // The format name is the outline's own, so the refusal must come from the content, not from an
  // unknown type.
  foreign.setData("application/x-halvec-outline-nodes", "12345");
  EXPECT_FALSE(m->canDropMimeData(&foreign, Qt::MoveAction, -1, -1, indexOf(t)));
  o->setOption(kOptionDragDrop, false);
  EXPECT_FALSE(m->flags(indexOf(a)) & Qt::ItemIsDragEnabled);
}

// Nodes: display procedures that refuse, headings, deletion of subtrees with
// their Destroyed events, moving nodes, walking, filter flags and stale
// handles.
#include <QSignalSpy>

#include "outline_fixture.h"
#include "toolkit/images.h"

using namespace oltest;

TEST_F(Fixture, DisplayProcedureFillsOrRefusesTheNode) {
  Node top = make("top");
  ASSERT_TRUE(top);
  EXPECT_FALSE(o->createNode(cls, Request{"no", 0, false, false, true}, top, Relation::LastChild));
  Node head = o->createNode(cls, Request{"ignored", 0, true}, top, Relation::LastChild);
  view->expandAll();
  EXPECT_EQ(view->model()->rowCount(indexOf(top)), 1);  // the refused node left no row
  QModelIndex h = view->model()->index(0, 0, indexOf(top));
  EXPECT_EQ(h.data().toString(), "Test Heading");  // a heading shows its class title
  EXPECT_EQ(o->parent(head), top);
  EXPECT_EQ(o->classOf(head), cls);
  EXPECT_EQ(o->root(), top);
  // Placing relative to a stale or missing reference makes nothing.
  EXPECT_FALSE(make("x", {}, Relation::After));
  EXPECT_FALSE(make("x", Node{999, 1}));
}

// Many nodes made at once: in request order at the place asked for, refused
// requests skipped, and the view told of one insertion of exactly those rows.
TEST_F(Fixture, NodesMadeTogetherArriveAsOneInsertion) {
  Node top = make("top");
  Node a = make("a", top);
  Node z = make("z", top);
  view->expandAll();
  QSignalSpy inserted(view->model(), &QAbstractItemModel::rowsInserted);
  const std::vector<Request> requests = {{"b"}, {"no", 0, false, false, true}, {"c"}, {"d"}};
  std::vector<Node> made = o->createNodes(
      cls, requests.size(), [&](std::size_t i, std::any& r) { r = requests[i]; }, a, Relation::After);
  EXPECT_EQ(labels(made), (std::vector<std::string>{"b", "c", "d"}));
  ASSERT_EQ(inserted.count(), 1);
  EXPECT_EQ(inserted[0][1].toInt(), 1);
  EXPECT_EQ(inserted[0][2].toInt(), 3);
  std::vector<Node> kids;
  for (Node k = o->next(top, Relation::FirstChild); k; k = o->next(k, Relation::After)) kids.push_back(k);
  EXPECT_EQ(labels(kids), (std::vector<std::string>{"a", "b", "c", "d", "z"}));
  // The view's rows agree with the tree: each row under its parent.
  for (int row = 0; row < 5; ++row)
    EXPECT_EQ(view->model()->index(row, 0, indexOf(top)).data().toString().toStdString(), labels(kids)[row]);
  EXPECT_EQ(indexOf(z).row(), 4);
  // Nothing goes at a stale reference, and every refusal makes nothing.
  EXPECT_TRUE(o->createNodes(cls, 1, [&](std::size_t, std::any& r) { r = Request{"x"}; }, Node{999, 1},
                             Relation::After).empty());
  EXPECT_TRUE(o->createNodes(cls, 2, [&](std::size_t, std::any& r) { r = requests[1]; }, top,
                             Relation::LastChild).empty());
  EXPECT_EQ(inserted.count(), 1);
}

TEST_F(Fixture, DeleteSendsDestroyedChildrenFirstAndLeavesHandlesStale) {
  Node top = make("top");
  Node a = make("a", top);
  Node a1 = make("a1", a);
  Node b = make("b", top);
  std::vector<std::string> dataSeen;
  on[NodeEvent::Destroyed] = [&](NodeEventRecord& r) {
    // The node's data is still there while it hears it goes.
    dataSeen.push_back(label(*o, r.node));
  };
  EXPECT_EQ(o->deleteNode(a), Status::Ok);
  EXPECT_EQ(dataSeen, (std::vector<std::string>{"a1", "a"}));
  EXPECT_EQ(o->next(top, Relation::FirstChild), b);
  for (Node n : {a, a1}) {
    EXPECT_EQ(o->deleteNode(n), Status::StaleHandle);
    EXPECT_EQ(o->data(n), nullptr);
    EXPECT_FALSE(o->parent(n));
    EXPECT_EQ(o->state(n), -1);
    NodeDisplay d;
    EXPECT_EQ(o->nodeDisplay(n, d), Status::StaleHandle);
    EXPECT_EQ(o->select(n, true, true), Status::StaleHandle);
  }
  // A slot reused by a new node does not revive the old handle.
  Node c = make("c", top);
  EXPECT_NE(c, a);
  EXPECT_EQ(o->data(a), nullptr);
}

TEST_F(Fixture, DeleteInsideTheNodesOwnDestroyedEventIsHarmless) {
  Node top = make("top");
  Node a = make("a", top);
  on[NodeEvent::Destroyed] = [&](NodeEventRecord& r) { EXPECT_EQ(o->deleteNode(r.node), Status::Ok); };
  EXPECT_EQ(o->deleteNode(top), Status::Ok);
  EXPECT_EQ(codes(NodeEvent::Destroyed), (std::vector<std::string>{"a", "top"}));
  EXPECT_EQ(o->data(a), nullptr);
}

TEST_F(Fixture, WalkingAndMovingNodes) {
  Node top = make("top");
  Node b = make("b", top);
  Node a = make("a", top, Relation::FirstChild);
  Node c = make("c", b, Relation::After);
  Node z = make("z", a, Relation::Previous);
  EXPECT_EQ(labels({o->next(top, Relation::FirstChild), o->next(z, Relation::After),
                    o->next(a, Relation::After), o->next(b, Relation::After),
                    o->next(top, Relation::LastChild), o->next(c, Relation::Previous)}),
            (std::vector<std::string>{"z", "a", "b", "c", "c", "b"}));
  EXPECT_FALSE(o->next(c, Relation::After));
  // Detach keeps the node and its subtree; insert puts it back elsewhere.
  Node b1 = make("b1", b);
  EXPECT_EQ(o->detach(b), Status::Ok);
  EXPECT_FALSE(o->parent(b));
  EXPECT_EQ(o->next(a, Relation::After), c);
  EXPECT_EQ(o->insert(c, Relation::LastChild, b), Status::Ok);
  EXPECT_EQ(o->parent(b), c);
  EXPECT_EQ(o->parent(b1), b);
  view->expandAll();
  EXPECT_EQ(indexOf(b1).parent(), indexOf(b));  // the view shows the move
  // A node never goes under itself, nor twice into the tree.
  EXPECT_EQ(o->detach(c), Status::Ok);
  EXPECT_EQ(o->insert(b1, Relation::LastChild, c), Status::WrongKind);
  EXPECT_EQ(o->insert(top, Relation::LastChild, c), Status::Ok);
  EXPECT_EQ(o->insert(top, Relation::LastChild, c), Status::WrongKind);
}

TEST_F(Fixture, StateTellsOpenAndClosedWithOpenDescendants) {
  Node top = make("top");
  Node a = make("a", top);
  make("a1", a);
  view->expand(indexOf(top));
  view->expand(indexOf(a));
  EXPECT_EQ(o->state(top), 1);
  view->collapse(indexOf(top));
  EXPECT_EQ(o->state(top), 2);
  view->collapse(indexOf(a));
  EXPECT_EQ(o->state(top), 0);
}

TEST_F(Fixture, FilteredOutChildrenAreHiddenAndTheParentMarked) {
  Node top = make("top");
  Node a = make("a", top);
  Node b = make("b", top);
  view->expandAll();
  o->setStateFlags(a, kFilteredOut);
  o->childrenUpdate(top);
  o->setFilterMark(top, true);
  EXPECT_TRUE(view->isRowHidden(0, indexOf(top)));
  EXPECT_FALSE(view->isRowHidden(1, indexOf(top)));
  EXPECT_TRUE(indexOf(top).data(Qt::FontRole).value<QFont>().italic());
  o->setStateFlags(a, 0);
  o->refresh(true);
  EXPECT_FALSE(view->isRowHidden(0, indexOf(top)));
  EXPECT_EQ(o->stateFlags(b), 0u);
}

TEST_F(Fixture, DestroyingTheOutlineEndsEveryNodeThenTheClasses) {
  std::vector<std::string> order;
  ClassId k = o->createClass({"k", "K", super, {},
                              [](Outline&, Node, const std::any&, NodeDisplay& d) {
                                d.label = "k";
                                return true;
                              },
                              [&](Outline&, NodeEventRecord& r) {
                                if (r.code == NodeEvent::Destroyed) order.push_back("node");
                              },
                              [&](Outline&) { order.push_back("final"); }});
  EXPECT_EQ(o->createClass({"k", "again", {}, {}, {}, {}, {}}), k);  // one class per name
  Node n = o->createNode(k, {}, {}, Relation::LastChild);
  o->createNode(k, {}, n, Relation::LastChild);
  o->detach(n);  // detached nodes end as well
  o.reset();
  EXPECT_EQ(order, (std::vector<std::string>{"node", "node", "final"}));
  EXPECT_EQ(view->model(), nullptr);
}

TEST_F(Fixture, AViewThatWentAnswersStale) {
  Node top = make("top");
  s.destroy(w);
  QTest::qWait(10);
  EXPECT_EQ(o->select(top, true, true), Status::StaleHandle);
  EXPECT_EQ(o->showNode(top), Status::StaleHandle);
  EXPECT_EQ(o->activate(), Status::StaleHandle);
  EXPECT_TRUE(o->selection().empty());
  EXPECT_TRUE(make("still", top));  // the tree itself lives on
  Status st;
  EXPECT_FALSE(Outline::create(s, o->view(), st));
  EXPECT_EQ(st, Status::StaleHandle);
}

TEST_F(Fixture, OnlyAnOutlineViewTakesAnOutline) {
  Status st;
  EXPECT_FALSE(Outline::create(s, s.findView(w, "root"), st));
  EXPECT_EQ(st, Status::WrongKind);
}

// A node's icon is its superclass's image of that index, drawn in the row;
// an index past the list or an unknown image name shows none.
TEST_F(Fixture, RowsShowTheSuperclassIconOfTheirIndex) {
  SuperclassId icons = o->createSuperclass({"QZICONS", {}, {}, {}, {"<qz.dll>qzopu", "qzotr", "nosuch"}});
  ClassId iconic = o->createClass({"iconic", "Iconic", icons, {},
                                   [](Outline&, Node, const std::any& req, NodeDisplay& d) {
                                     d.icon = std::any_cast<int>(req);
                                     d.label = "icon " + std::to_string(d.icon);
                                     d.data = d.label;
                                     return true;
                                   },
                                   {}, {}});
  for (int i : {0, 1, 2, 7, -1}) ASSERT_TRUE(o->createNode(iconic, i, {}, Relation::LastChild));
  auto decoration = [&](int row) {
    return view->model()->index(row, 0).data(Qt::DecorationRole).value<QPixmap>().toImage();
  };
  EXPECT_EQ(decoration(0), toolkit::image("qzopu").toImage());
  EXPECT_EQ(decoration(1), toolkit::image("qzotr").toImage());
  for (int row : {2, 3, 4}) EXPECT_TRUE(decoration(row).isNull()) << row;
}

// An outline in a shown window, with a class whose display and event
// procedures record what they see, for tests that drive the outline through
// real input.
#pragma once

#include <QTest>
#include <QTreeView>

#include <map>

#include "fixture.h"  // the toolkit tests' QApplication and layout parsing
#include "outline/outline.h"

namespace oltest {

using namespace outline;

// What a test node carries: its label and the style and flags it is made with.
struct Request {
  std::string label;
  std::uint32_t style = 0;
  bool heading = false;
  bool editable = false;
  bool refuse = false;
};

struct Fixture : ::testing::Test {
  QApplication& a = tktest::app();
  std::unique_ptr<prefs::ResourceFile> file = tktest::layouts(R"(
[menu m]
[submenu m/nav]
text = &Navigator
[item m/nav/open]
id = 0x6411
text = &Open
[item m/nav/paste]
id = 0x6404
text = &Paste
[item m/nav/disable]
id = 0x6466
text = &Disable
[window w]
title = Outline
menu = m
[box w/root]
[outline w/root/tree]
stretch = 1
)");
  toolkit::Session s;
  toolkit::Window w;
  std::unique_ptr<Outline> o;
  QTreeView* view = nullptr;
  ClassId cls;
  SuperclassId super;
  // Every node event the class and the superclass got: code and label.
  std::vector<std::pair<NodeEvent, std::string>> seen;
  // Per event code, what the class's handler does with it.
  std::map<NodeEvent, std::function<void(NodeEventRecord&)>> on;
  std::function<void(NodeEventRecord&)> onSuper;

  void SetUp() override {
    prefs::LoadError e;
    w = s.instantiateWindow(*file, "w", e);
    ASSERT_TRUE(w) << e.describe();
    Status st;
    o = Outline::create(s, s.findView(w, "tree"), st);
    ASSERT_TRUE(o);
    view = qobject_cast<QTreeView*>(s.widget(s.findView(w, "tree")));
    super = o->createSuperclass({"QZ", {}, [this](Outline&, NodeEventRecord& r) {
                                   seen.emplace_back(r.code, "super");
                                   if (onSuper) onSuper(r);
                                 }, {}, {}});
    cls = o->createClass({"test", "Test Heading", super, {},
                          [](Outline&, Node, const std::any& req, NodeDisplay& d) {
                            const auto& r = std::any_cast<const Request&>(req);
                            if (r.refuse) return false;
                            d.label = r.label;
                            d.style = r.style;
                            d.heading = r.heading;
                            d.editable = r.editable;
                            d.data = r.label;
                            return true;
                          },
                          [this](Outline& ol, NodeEventRecord& r) {
                            seen.emplace_back(r.code, label(ol, r.node));
                            if (auto it = on.find(r.code); it != on.end()) it->second(r);
                          },
                          {}});
    s.show(w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.widget(w)));
  }

  // The outline goes before the recorders its Destroyed events reach.
  // The tests' own handlers go first: they use o.
  void TearDown() override {
    on.clear();
    onSuper = nullptr;
    o.reset();
  }

  static std::string label(Outline& ol, Node n) {
    std::any* d = ol.data(n);
    return d ? std::any_cast<std::string>(*d) : "?";
  }
  Node make(std::string lbl, Node ref = {}, Relation where = Relation::LastChild, std::uint32_t style = 0) {
    return o->createNode(cls, Request{std::move(lbl), style}, ref, where);
  }
  QModelIndex indexOf(Node n) {
    // The view's rows, searched by label: what a user sees.
    std::string l = label(*o, n);
    QModelIndexList hits = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole,
                                                QString::fromStdString(l), 1,
                                                Qt::MatchExactly | Qt::MatchRecursive);
    return hits.isEmpty() ? QModelIndex{} : hits.front();
  }
  void clickOn(Node n, Qt::KeyboardModifiers mods = {}) {
    QModelIndex i = indexOf(n);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, view->visualRect(i).center());
  }
  std::vector<std::string> labels(const std::vector<Node>& ns) {
    std::vector<std::string> out;
    for (Node n : ns) out.push_back(label(*o, n));
    return out;
  }
  std::vector<std::string> codes(NodeEvent c) {
    std::vector<std::string> out;
    for (auto& [code, l] : seen)
      if (code == c) out.push_back(l);
    return out;
  }
};

}  // namespace oltest

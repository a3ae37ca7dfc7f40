// The Database Objects branch of the navigator on the fixture schema, opened
// with the keyboard as a user opens it: each node shows the model's label,
// and DDL typed at the prompt is in the tree the next time a node is shown.
// The engine's headers come before Qt's: they have members named like Qt's
// keyword macros.
#include "foundation/qzpcx.h"

#include <algorithm>
#include <fstream>

#include <QAbstractItemView>
#include <QTest>

#include "db/script.h"
#include "db/session.h"
#include "fixture.h"
#include "foundation/qzpoc.h"
#include "navigator/qzonav.h"

using namespace uitest;
using outline::Node;
using outline::Relation;

namespace {

struct DatabaseLabels : Ide {
  void SetUp() override {
    Ide::SetUp();
    ASSERT_TRUE(win->navigator());
    ASSERT_EQ(qz::qzpoclogon(ui->env(), *host->cx, "/", 0, 0), 0u) << ui->errorAlertText();
    std::ifstream in(std::string(QZ_FIXTURES) + "/../dbobjects/fixture.sql");
    ASSERT_TRUE(in);
    db::Session& s = *host->cx->connection->main.service;
    db::ScriptSplitter splitter;
    std::string line;
    auto run = [&](const std::string& sql) {
      db::Status st = s.execute(sql);
      EXPECT_TRUE(st.ok() || st.number == 24344) << sql << ": " << st.render();
    };
    while (std::getline(in, line)) {
      splitter.addLine(line);
      while (auto unit = splitter.next()) run(*unit);
    }
    if (auto rest = splitter.finish()) run(*rest);
  }
  outline::Outline& o() { return win->navigator()->outline(); }
  QAbstractItemView* tree() { return qobject_cast<QAbstractItemView*>(session->widget(o().view())); }
  std::string label(Node n) {
    outline::NodeDisplay d;
    if (o().nodeDisplay(n, d) != outline::Status::Ok) return "<stale>";
    if (d.heading) return o().nodeClass(o().classOf(n))->title;
    return d.label;
  }
  bool heading(Node n) {
    outline::NodeDisplay d;
    return o().nodeDisplay(n, d) == outline::Status::Ok && d.heading;
  }
  Node child(Node parent, std::string_view l) {
    for (Node c = o().next(parent, Relation::FirstChild); c; c = o().next(c, Relation::After))
      if (label(c) == l) return c;
    ADD_FAILURE() << "no child " << l << " below " << label(parent);
    return {};
  }
  std::vector<std::string> labels(Node parent) {
    std::vector<std::string> out;
    for (Node c = o().next(parent, Relation::FirstChild); c; c = o().next(c, Relation::After)) out.push_back(label(c));
    return out;
  }
  // The node selected and opened with the right-arrow key, as a user does.
  void open(Node n) {
    ASSERT_TRUE(n);
    ASSERT_EQ(o().select(n, true, true), outline::Status::Ok);
    tree()->setFocus();
    QTest::keyClick(tree(), Qt::Key_Right);
    QApplication::processEvents();
  }
  // Closed with the left-arrow key.
  void close(Node n) {
    ASSERT_EQ(o().select(n, true, true), outline::Status::Ok);
    tree()->setFocus();
    QTest::keyClick(tree(), Qt::Key_Left);
    QApplication::processEvents();
  }
  // Every label below the node, headings opened and left out, sorted: what
  // a table or view shows whichever headings group its columns and triggers.
  std::vector<std::string> shown(Node n) {
    std::vector<std::string> out;
    for (Node c = o().next(n, Relation::FirstChild); c; c = o().next(c, Relation::After)) {
      if (!heading(c)) {
        out.push_back(label(c));
        continue;
      }
      // An open heading is closed first: opened again, it reads its list.
      if (o().state(c) == 1) close(c);
      open(c);
      for (std::string& l : shown(c)) out.push_back(std::move(l));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  Node scott() {
    Node db = child(win->navigator()->root(), "Database Objects");
    open(db);
    Node s = child(db, "SCOTT");
    open(s);
    return s;
  }
};

TEST_F(DatabaseLabels, TheFixtureSchemaShowsTheModelsLabels) {
  Node s = scott();
  Node units = child(s, "Stored Program Units");
  open(units);
  EXPECT_EQ(labels(units), (std::vector<std::string>{"HELLO (Procedure)", "NUMS (Type Spec)", "PAY (Package Spec)",
                                                     "PAY* (Package Body)", "POINT (Type Spec)",
                                                     "TWICE (Function)"}));
  Node tables = child(s, "Tables");
  open(tables);
  EXPECT_EQ(labels(tables), (std::vector<std::string>{"DEPT", "EMP", "PLACES (POINT)", "ROUTES"}));
  Node emp = child(tables, "EMP");
  open(emp);
  EXPECT_EQ(shown(emp), (std::vector<std::string>{"DEPTNO (NUMBER(2))", "EMPNO (NUMBER(4))", "EMP_AD* (After Statement Delete)",
                                                  "EMP_BI (Before Each Row Insert or Update)", "ENAME (VARCHAR2(10))",
                                                  "SAL (NUMBER(7, 2))"}));
  Node routes = child(tables, "ROUTES");
  open(routes);
  EXPECT_EQ(shown(routes), (std::vector<std::string>{"ID (NUMBER(4))", "ORIGIN (POINT)",
                                                     "STOPS (NUMS: VARRAY(10) of NUMBER(8))"}));
  Node views = child(s, "Views");
  open(views);
  EXPECT_EQ(labels(views), (std::vector<std::string>{"EMP_NAMES", "RICH"}));
  Node types = child(s, "Object Types");
  open(types);
  EXPECT_EQ(labels(types), (std::vector<std::string>{"NUMS (VARRAY(10) of NUMBER(8))", "POINT (Object Type)"}));
  EXPECT_TRUE(alerts.empty()) << alerts.front();
  shot("navigator_database_labels");
}

// DDL typed at the prompt is in the tree the next time its node is shown: a
// column added, a trigger made, a unit made valid, a view dropped, a type
// body made.
TEST_F(DatabaseLabels, DdlAtThePromptIsShownTheNextTimeTheNodeIs) {
  Node s = scott();
  Node tables = child(s, "Tables");
  open(tables);
  Node dept = child(tables, "DEPT");
  open(dept);
  EXPECT_EQ(shown(dept), (std::vector<std::string>{"DEPTNO (NUMBER(2))", "DNAME (VARCHAR2(14))", "LOC (VARCHAR2(13))"}));
  Node units = child(s, "Stored Program Units");
  open(units);
  Node views = child(s, "Views");
  open(views);
  Node types = child(s, "Object Types");
  open(types);

  type({"ALTER TABLE scott.dept ADD (budget NUMBER(10, 2));",
        "CREATE TRIGGER scott.dept_bi BEFORE INSERT ON scott.dept BEGIN NULL; END;",
        "CREATE OR REPLACE PACKAGE BODY scott.pay IS PROCEDURE raise_all(pct NUMBER) IS BEGIN NULL; END; END;",
        "DROP VIEW scott.rich;",
        "CREATE TYPE BODY scott.point AS MEMBER FUNCTION len RETURN NUMBER IS BEGIN RETURN 0; END; END;"});
  close(dept);
  open(dept);
  EXPECT_EQ(shown(dept), (std::vector<std::string>{"BUDGET (NUMBER(10, 2))", "DEPTNO (NUMBER(2))",
                                                   "DEPT_BI (Before Statement Insert)", "DNAME (VARCHAR2(14))",
                                                   "LOC (VARCHAR2(13))"}))
      << pane();
  for (Node heading : {units, views, types}) {
    close(heading);
    open(heading);
  }
  const std::vector<std::string> u = labels(units);
  EXPECT_NE(std::find(u.begin(), u.end(), "PAY (Package Body)"), u.end()) << pane();
  EXPECT_NE(std::find(u.begin(), u.end(), "POINT (Type Body)"), u.end());
  EXPECT_EQ(labels(views), std::vector<std::string>{"EMP_NAMES"});
  EXPECT_EQ(labels(types), (std::vector<std::string>{"NUMS (VARRAY(10) of NUMBER(8))", "POINT (Object Type & Body)"}));
}

// A type body made valid at the prompt loses its star in both lists, the
// first time either is shown after the DDL and the next time as well.
TEST_F(DatabaseLabels, ATypeBodyMadeValidAtThePromptIsShownValid) {
  type({"CREATE TYPE BODY scott.point AS MEMBER FUNCTION len RETURN NUMBER IS BEGIN RETURN nosuch; END; END;"});
  Node s = scott();
  Node types = child(s, "Object Types");
  open(types);
  EXPECT_EQ(labels(types), (std::vector<std::string>{"NUMS (VARRAY(10) of NUMBER(8))", "POINT (Object Type & Body*)"}))
      << pane();
  type({"CREATE OR REPLACE TYPE BODY scott.point AS MEMBER FUNCTION len RETURN NUMBER IS BEGIN RETURN 0; END; END;"});
  close(types);
  open(types);
  EXPECT_EQ(labels(types), (std::vector<std::string>{"NUMS (VARRAY(10) of NUMBER(8))", "POINT (Object Type & Body)"}))
      << pane();
  Node units = child(s, "Stored Program Units");
  open(units);
  const std::vector<std::string> u = labels(units);
  EXPECT_NE(std::find(u.begin(), u.end(), "POINT (Type Body)"), u.end()) << pane();
  EXPECT_EQ(std::find(u.begin(), u.end(), "POINT* (Type Body)"), u.end());
}

}  // namespace

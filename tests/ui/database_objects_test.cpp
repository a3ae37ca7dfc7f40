// Tables, views, triggers and object types in the navigator as a user
// reaches them: rows clicked with the mouse, opened with the arrow keys,
// popups asked for with a right click, commands chosen in the interpreter
// window's Navigator menu. A small schema is made with SQL first.
// The engine's headers come before Qt's: they have members named like Qt's
// keyword macros.
#include "foundation/qzpcx.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QAbstractItemView>
#include <QAction>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <Qsci/qsciscintilla.h>

#include "db/session.h"
#include "db/version.h"
#include "fixture.h"
#include "windows_fixture.h"
#include "foundation/qzpoc.h"
#include "navigator/qzonav.h"
#include "ui/qzucxopen.h"
#include "ui/qzupw.h"
#include "ui/qzusw.h"
#include "ui/qzutg.h"

using namespace uitest;
using outline::Node;
using outline::Relation;

namespace {

struct DatabaseObjects : Ide {
  std::vector<std::string> asked;
  int answer = 1;
  std::string user;

  void SetUp() override {
    Ide::SetUp();
    ASSERT_TRUE(win->navigator());
    ui->confirmHook = [this](common::MsgCode, std::string_view text, int) {
      asked.emplace_back(text);
      return answer;
    };
    ASSERT_EQ(qz::qzpoclogon(ui->env(), *host->cx, "/", 0, 0), 0u) << ui->errorAlertText();
    user = host->cx->connection->main.service->user();
  }
  void TearDown() override {
    db::setServerBanner({});
    Ide::TearDown();
  }
  void sql(std::initializer_list<std::string_view> statements) {
    db::Session& s = *host->cx->connection->main.service;
    for (std::string_view st : statements) {
      const db::Status r = s.execute(std::string(st));
      ASSERT_TRUE(r.ok()) << st << ": " << r.render();
    }
  }
  // Statements run by hvsql, a process of its own, on the same database.
  void elsewhere(const std::string& statements) {
    const char* data = std::getenv("HALVEC_DATA_DIR");
    ASSERT_TRUE(data);
    const std::filesystem::path in = std::filesystem::path(data) / "elsewhere.sql";
    const std::filesystem::path out = std::filesystem::path(data) / "elsewhere.out";
    std::ofstream(in) << statements << "\n";
    const std::string command = std::string(QZ_HVSQL) + " / < '" + in.string() + "' > '" + out.string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << statements;
    std::ifstream got(out);
    const std::string text((std::istreambuf_iterator<char>(got)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
  }
  outline::Outline& o() { return win->navigator()->outline(); }
  QAbstractItemView* tree() { return qobject_cast<QAbstractItemView*>(session->widget(o().view())); }
  std::string label(Node n) {
    outline::NodeDisplay d;
    if (o().nodeDisplay(n, d) != outline::Status::Ok) return "<stale>";
    return d.heading ? o().nodeClass(o().classOf(n))->title : d.label;
  }
  int icon(Node n) {
    outline::NodeDisplay d;
    return o().nodeDisplay(n, d) == outline::Status::Ok ? d.icon : -2;
  }
  std::vector<std::string> labels(Node parent) {
    std::vector<std::string> out;
    for (Node c = o().next(parent, Relation::FirstChild); c; c = o().next(c, Relation::After)) out.push_back(label(c));
    return out;
  }
  Node child(Node parent, std::string_view l) {
    for (Node c = o().next(parent, Relation::FirstChild); c; c = o().next(c, Relation::After))
      if (label(c) == l) return c;
    ADD_FAILURE() << "no child " << l << " below " << label(parent);
    return {};
  }
  // The node's row, brought into view.
  QRect row(Node n) {
    o().showNode(n);
    o().select(n, true, true);
    QApplication::processEvents();
    const QModelIndexList sel = tree()->selectionModel()->selectedIndexes();
    EXPECT_FALSE(sel.isEmpty()) << label(n);
    if (sel.isEmpty()) return {};
    tree()->scrollTo(sel.front());
    return tree()->visualRect(sel.front());
  }
  // A click on the node's row, as a user selects it.
  void click(Node n) {
    const QRect r = row(n);
    o().select({}, false, true);
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, r.center());
    QApplication::processEvents();
  }
  void key(Qt::Key k) {
    tree()->setFocus();
    QTest::keyClick(tree(), k);
    QApplication::processEvents();
  }
  // Clicked and opened with the right-arrow key.
  void open(Node n) {
    ASSERT_TRUE(n);
    click(n);
    key(Qt::Key_Right);
  }
  // A right click on the row; once the popup is up its items are noted
  // (" (off)" after a disabled one) and the one of that text is chosen, or
  // the popup is closed.
  std::vector<std::string> popup(Node n, const QString& choice) {
    std::vector<std::string> offered;
    const QRect r = row(n);
    chooseInPopup(choice, offered);
    QContextMenuEvent e(QContextMenuEvent::Mouse, r.center(), tree()->viewport()->mapToGlobal(r.center()));
    QApplication::sendEvent(tree()->viewport(), &e);
    QApplication::processEvents();
    return offered;
  }
  // An item of the interpreter window's Navigator menu, chosen.
  void menu(const char* name) {
    for (QMenu* m : session->widget(win->window())->findChildren<QMenu*>())
      for (QAction* a : m->actions())
        if (m->objectName().endsWith("navigator") &&
            (a->objectName() == name || a->objectName().endsWith(QString("/") + name))) {
          a->trigger();
          QApplication::processEvents();
          return;
        }
    ADD_FAILURE() << "no menu item " << name;
  }
  Node me() {
    Node db = child(win->navigator()->root(), "Database Objects");
    open(db);
    Node m = child(db, user);
    open(m);
    return m;
  }
  static bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }
};

// A table shows its Triggers and Columns headings; columns carry their
// datatype's icon (none for a name outside the table of built-in types),
// and a column of an object type or of a collection of one opens into that
// type's attributes. An object table and a view show
// their own icons. Collapsing Columns drops its nodes: the next expansion
// reads the dictionary again.
TEST_F(DatabaseObjects, TablesShowColumnsAndTriggersUnderTheirHeadings) {
  sql({"CREATE TYPE pt AS OBJECT (x NUMBER, y NUMBER(5, 2))", "CREATE TYPE pts AS VARRAY(4) OF pt",
       "CREATE TYPE nums AS VARRAY(3) OF NUMBER",
       "CREATE TABLE shapes (id NUMBER(4), name VARCHAR2(10), born DATE, origin pt, corners pts, "
       "marks nums, notes CLOB, t TIMESTAMP)",
       "CREATE TABLE places OF pt", "CREATE VIEW shape_names AS SELECT name FROM shapes",
       "CREATE TRIGGER shapes_bi BEFORE INSERT ON shapes FOR EACH ROW BEGIN NULL; END;"});
  Node m = me();
  Node tables = child(m, "Tables");
  open(tables);
  Node shapes = child(tables, "SHAPES");
  EXPECT_EQ(icon(shapes), 10);
  EXPECT_EQ(icon(child(tables, "PLACES (PT)")), 25);
  open(shapes);
  ASSERT_EQ(labels(shapes), (std::vector<std::string>{"Triggers", "Columns"}));
  Node triggers = child(shapes, "Triggers");
  open(triggers);
  EXPECT_EQ(labels(triggers), std::vector<std::string>{"SHAPES_BI (Before Each Row Insert)"});
  Node columns = child(shapes, "Columns");
  open(columns);
  struct Case {
    const char* label;
    int icon;
    bool opens;
  };
  const Case cases[] = {
      {"ID (NUMBER(4))", 29, false},        {"NAME (VARCHAR2(10))", 27, false},
      {"BORN (DATE)", 31, false},           {"ORIGIN (PT)", 22, true},
      {"CORNERS (PTS: VARRAY(4) of PT)", 21, true}, {"MARKS (NUMS: VARRAY(3) of NUMBER)", 21, false},
      {"NOTES (CLOB)", 30, false},
      {"T (TIMESTAMP)", -1, false},
  };
  ASSERT_EQ(labels(columns).size(), std::size(cases)) << ::testing::PrintToString(labels(columns));
  for (const Case& c : cases) {
    Node col = child(columns, c.label);
    EXPECT_EQ(icon(col), c.icon) << c.label;
    open(col);
    EXPECT_EQ(labels(col), c.opens ? (std::vector<std::string>{"X (NUMBER)", "Y (NUMBER(5, 2))"})
                                   : std::vector<std::string>{})
        << c.label;
  }
  // Attributes stay when their column is collapsed.
  Node origin = child(columns, "ORIGIN (PT)");
  key(Qt::Key_Left);
  click(origin);
  key(Qt::Key_Left);
  EXPECT_EQ(labels(origin).size(), 2u);

  sql({"ALTER TABLE shapes ADD (extra NUMBER)"});
  click(columns);
  key(Qt::Key_Left);
  EXPECT_TRUE(labels(columns).empty());
  key(Qt::Key_Right);
  EXPECT_EQ(labels(columns).back(), "EXTRA (NUMBER)");

  Node views = child(m, "Views");
  open(views);
  Node names = child(views, "SHAPE_NAMES");
  EXPECT_EQ(icon(names), 12);
  open(names);
  EXPECT_EQ(labels(names), (std::vector<std::string>{"Triggers", "Columns"}));
  EXPECT_TRUE(alerts.empty()) << alerts.front();
  shot("navigator_table_columns");
}

// An open Columns heading follows DDL of its table without being collapsed:
// a column added at the prompt shows when the statement is done, and one
// made or dropped by another session of the database once the tree takes
// the focus again. Columns that stay keep their nodes, and what an opened
// one shows; a table dropped meanwhile takes its node.
TEST_F(DatabaseObjects, OpenColumnsFollowDdlFromThePromptAndAnotherSession) {
  sql({"CREATE TYPE pt AS OBJECT (x NUMBER, y NUMBER)", "CREATE TABLE shapes (id NUMBER(4), origin pt, old DATE)"});
  Node m = me();
  Node tables = child(m, "Tables");
  open(tables);
  Node shapes = child(tables, "SHAPES");
  open(shapes);
  Node columns = child(shapes, "Columns");
  open(columns);
  Node origin = child(columns, "ORIGIN (PT)");
  open(origin);
  ASSERT_EQ(labels(origin).size(), 2u);

  QPlainTextEdit* v = commandView();
  ASSERT_TRUE(v);
  v->setFocus();
  QTest::keyClicks(v, "ALTER TABLE shapes ADD (extra NUMBER);");
  QTest::keyClick(v, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(labels(columns),
            (std::vector<std::string>{"ID (NUMBER(4))", "ORIGIN (PT)", "OLD (DATE)", "EXTRA (NUMBER)"}))
      << pane();
  EXPECT_EQ(labels(origin).size(), 2u);

  // Another session's DDL is not heard: it shows once the tree is clicked.
  std::unique_ptr<db::Session> other;
  ASSERT_TRUE(db::Session::logon("/", 0, other).ok());
  for (const char* st : {"DROP TABLE shapes", "CREATE TABLE shapes (id NUMBER(4), origin pt, note VARCHAR2(5))"})
    ASSERT_TRUE(other->execute(st).ok()) << st;
  v->setFocus();
  QApplication::processEvents();
  click(shapes);
  QApplication::processEvents();
  EXPECT_EQ(labels(columns),
            (std::vector<std::string>{"ID (NUMBER(4))", "ORIGIN (PT)", "NOTE (VARCHAR2(5))"}));
  EXPECT_EQ(labels(origin).size(), 2u);

  // The table dropped at the prompt takes its node, and the open heading.
  v->setFocus();
  QTest::keyClicks(v, "DROP TABLE shapes;");
  QTest::keyClick(v, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_FALSE(has(labels(tables), "SHAPES")) << pane();
  EXPECT_TRUE(alerts.empty()) << alerts.front();
  other->logoff();
}

// Database Objects reads its owners again at each expansion, as the list
// headings do: a schema another process made while the heading was open
// shows once it is collapsed and expanded again, and goes the same way.
TEST_F(DatabaseObjects, AnotherProcessesSchemaShowsWhenExpandedAgain) {
  Node db = child(win->navigator()->root(), "Database Objects");
  open(db);
  ASSERT_TRUE(has(labels(db), user));
  EXPECT_FALSE(has(labels(db), "ZED"));
  elsewhere("create user zed identified by z;\ncreate table zed.zt (a number);");
  click(db);
  key(Qt::Key_Left);
  key(Qt::Key_Right);
  ASSERT_TRUE(has(labels(db), "ZED")) << ::testing::PrintToString(labels(db));
  Node zed = child(db, "ZED");
  open(zed);
  Node tables = child(zed, "Tables");
  open(tables);
  EXPECT_EQ(labels(tables), std::vector<std::string>{"ZT"});
  shot("navigator_schema_of_another_process");

  elsewhere("drop user zed cascade;");
  click(db);
  key(Qt::Key_Left);
  key(Qt::Key_Right);
  EXPECT_FALSE(has(labels(db), "ZED")) << ::testing::PrintToString(labels(db));
  EXPECT_TRUE(has(labels(db), user));
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// Against a server before 8.0.0 a view has no Triggers heading and an owner
// no Object Types heading.
TEST_F(DatabaseObjects, OlderServersShowNeitherViewTriggersNorObjectTypes) {
  sql({"CREATE TABLE t (a NUMBER)", "CREATE VIEW v AS SELECT a FROM t"});
  db::setServerBanner("Release 7.3.4.0.0");
  Node m = me();
  EXPECT_EQ(labels(m), (std::vector<std::string>{"Stored Program Units", "Stored Libraries", "Tables", "Views"}));
  Node views = child(m, "Views");
  open(views);
  Node v = child(views, "V");
  open(v);
  EXPECT_EQ(labels(v), std::vector<std::string>{"Columns"});
}

// The Triggers heading's popup starts a new trigger on its table and
// disables or enables all of them; the trigger's popup opens it, offers
// Enable or Disable by its state and drops it after the question; a
// trigger saved in the editor shows at once.
TEST_F(DatabaseObjects, TriggerCommandsFromPopupsAndTheMenu) {
  sql({"CREATE TABLE emp (id NUMBER)",
       "CREATE TRIGGER emp_bi BEFORE INSERT ON emp FOR EACH ROW BEGIN NULL; END;",
       "CREATE TRIGGER emp_au AFTER UPDATE ON emp BEGIN NULL; END;"});
  Node m = me();
  Node tables = child(m, "Tables");
  open(tables);
  Node emp = child(tables, "EMP");
  open(emp);
  Node triggers = child(emp, "Triggers");
  open(triggers);
  ASSERT_EQ(labels(triggers),
            (std::vector<std::string>{"EMP_AU (After Statement Update)", "EMP_BI (Before Each Row Insert)"}));

  std::vector<std::string> offered = popup(triggers, "D&isable All Triggers");
  EXPECT_TRUE(has(offered, "&New Trigger...")) << ::testing::PrintToString(offered);
  EXPECT_NE(pane().find("ALTER TABLE EMP DISABLE ALL TRIGGERS;"), std::string::npos) << pane();
  EXPECT_EQ(labels(triggers),
            (std::vector<std::string>{"EMP_AU* (After Statement Update)", "EMP_BI* (Before Each Row Insert)"}));

  // One trigger enabled from its popup, which then offers Disable only.
  Node bi = child(triggers, "EMP_BI* (Before Each Row Insert)");
  offered = popup(bi, "&Enable");
  EXPECT_TRUE(has(offered, "D&isable (off)")) << ::testing::PrintToString(offered);
  EXPECT_NE(pane().find("ALTER TRIGGER EMP_BI ENABLE;"), std::string::npos) << pane();
  EXPECT_EQ(label(bi), "EMP_BI (Before Each Row Insert)");
  offered = popup(bi, "");
  EXPECT_TRUE(has(offered, "&Enable (off)")) << ::testing::PrintToString(offered);

  // Enable from the Navigator menu on the heading: every trigger.
  click(triggers);
  menu("enable");
  EXPECT_NE(pane().find("ALTER TABLE EMP ENABLE ALL TRIGGERS;"), std::string::npos) << pane();
  EXPECT_EQ(labels(triggers),
            (std::vector<std::string>{"EMP_AU (After Statement Update)", "EMP_BI (Before Each Row Insert)"}));

  // Open and New: the trigger editor on the trigger, then a new one on EMP.
  popup(child(triggers, "EMP_AU (After Statement Update)"), "&Open");
  ASSERT_TRUE(ui->opened);
  ASSERT_EQ(ui->opened->triggers.size(), 1u) << ui->errorAlertText();
  EXPECT_EQ(ui->opened->triggers[0]->trigger(), "EMP_AU");
  EXPECT_EQ(ui->opened->triggers[0]->base(), "EMP");
  popup(triggers, "&New Trigger...");
  ui::TriggerEditor& tg = *ui->opened->triggers[0];
  EXPECT_EQ(tg.base(), "EMP");
  ASSERT_TRUE(tg.isNew());
  // Saved in the editor: the heading shows the new trigger at once.
  auto control = [&](int n) { return session->widget(session->findView(tg.window(), "qzutgv" + std::to_string(n))); };
  QTest::mouseClick(control(8), Qt::LeftButton);  // INSERT
  QTest::mouseClick(control(28), Qt::LeftButton);  // Save
  QApplication::processEvents();
  ASSERT_FALSE(tg.isNew()) << ui->errorAlertText();
  EXPECT_EQ(labels(triggers).size(), 3u) << ::testing::PrintToString(labels(triggers));
  EXPECT_TRUE(has(labels(triggers), tg.trigger() + " (Before Statement Insert)"))
      << ::testing::PrintToString(labels(triggers));

  // Drop declined keeps the trigger; agreed drops it.
  answer = 0;
  popup(child(triggers, "EMP_AU (After Statement Update)"), "&Drop");
  EXPECT_EQ(labels(triggers).size(), 3u);
  answer = 1;
  click(child(triggers, "EMP_AU (After Statement Update)"));
  key(Qt::Key_Delete);
  EXPECT_NE(pane().find("DROP TRIGGER EMP_AU;"), std::string::npos) << pane();
  EXPECT_FALSE(has(labels(triggers), "EMP_AU (After Statement Update)"));
  EXPECT_EQ(labels(triggers).size(), 2u);
  // The dictionary agrees when the heading is read again.
  const std::vector<std::string> shown = labels(triggers);
  click(triggers);
  key(Qt::Key_Left);
  key(Qt::Key_Right);
  EXPECT_EQ(labels(triggers), shown);
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// An object type shows Attributes and Methods; a collection of objects
// opens into its element's attributes, one of scalars not at all. The
// popup opens the specification or the body (off without one), drops
// after the question. A type whose attribute is of its own type stops
// Expand All at the repeat, and the user can still open it by hand. A type
// redefined as another kind gets a new node.
TEST_F(DatabaseObjects, ObjectTypesOpenDropAndStopExpandAllAtARepeat) {
  sql({"CREATE TYPE pt AS OBJECT (x NUMBER, y NUMBER, MEMBER FUNCTION len RETURN NUMBER, "
       "MEMBER PROCEDURE move(dx NUMBER))",
       "CREATE TYPE BODY pt AS MEMBER FUNCTION len RETURN NUMBER IS BEGIN RETURN 0; END; "
       "MEMBER PROCEDURE move(dx NUMBER) IS BEGIN NULL; END; END;",
       "CREATE TYPE pts AS TABLE OF pt", "CREATE TYPE nums AS VARRAY(3) OF NUMBER",
       "CREATE TYPE cell AS OBJECT (id NUMBER(10), next REF cell)"});
  Node m = me();
  Node types = child(m, "Object Types");
  open(types);
  ASSERT_EQ(labels(types), (std::vector<std::string>{"CELL (Object Type)", "NUMS (VARRAY(3) of NUMBER)",
                                                     "PT (Object Type & Body)", "PTS (Table of PT)"}));
  Node pt = child(types, "PT (Object Type & Body)");
  EXPECT_EQ(icon(pt), 18);
  Node nums = child(types, "NUMS (VARRAY(3) of NUMBER)");
  EXPECT_EQ(icon(nums), 21);
  open(nums);
  EXPECT_TRUE(labels(nums).empty());
  Node pts = child(types, "PTS (Table of PT)");
  EXPECT_EQ(icon(pts), 19);
  open(pts);
  EXPECT_EQ(labels(pts), (std::vector<std::string>{"X (NUMBER)", "Y (NUMBER)"}));

  open(pt);
  ASSERT_EQ(labels(pt), (std::vector<std::string>{"Attributes", "Methods"}));
  Node methods = child(pt, "Methods");
  open(methods);
  EXPECT_EQ(labels(methods), (std::vector<std::string>{"MEMBER FUNCTION LEN RETURN NUMBER", "MEMBER PROCEDURE MOVE(DX IN NUMBER)"}));

  // Edit Body from the popup; a type without a body offers it disabled.
  std::vector<std::string> offered = popup(pt, "Edit &Body");
  ASSERT_TRUE(ui->opened);
  ASSERT_EQ(ui->opened->stored.size(), 1u) << ui->errorAlertText();
  EXPECT_EQ(ui->opened->stored[0]->unitName(), "PT");
  EXPECT_EQ(ui->opened->stored[0]->unitKind(), 0x800u);
  Node cell = child(types, "CELL (Object Type)");
  offered = popup(cell, "Edit &Specification");
  EXPECT_TRUE(has(offered, "Edit &Body (off)")) << ::testing::PrintToString(offered);
  EXPECT_EQ(ui->opened->stored[0]->unitName(), "CELL");
  EXPECT_EQ(ui->opened->stored[0]->unitKind(), 0x400u);

  // Expand All on CELL's Attributes: NEXT is shown once, not opened.
  open(cell);
  Node attributes = child(cell, "Attributes");
  click(attributes);
  menu("expandall");
  ASSERT_EQ(labels(attributes), (std::vector<std::string>{"ID (NUMBER(10))", "NEXT (REF CELL)"}));
  Node next = child(attributes, "NEXT (REF CELL)");
  EXPECT_EQ(icon(next), 23);
  EXPECT_TRUE(labels(next).empty());
  // By hand it opens into CELL's attributes again.
  click(next);
  key(Qt::Key_Left);
  key(Qt::Key_Right);
  EXPECT_EQ(labels(next), (std::vector<std::string>{"ID (NUMBER(10))", "NEXT (REF CELL)"}));
  shot("navigator_object_types");

  // A type redefined from an object to a collection is shown anew when the
  // heading is read again: no Attributes and Methods any more.
  sql({"CREATE TYPE shape AS OBJECT (n NUMBER)"});
  click(types);
  key(Qt::Key_Left);
  key(Qt::Key_Right);
  Node shape = child(types, "SHAPE (Object Type)");
  open(shape);
  EXPECT_EQ(labels(shape), (std::vector<std::string>{"Attributes", "Methods"}));
  sql({"CREATE OR REPLACE TYPE shape AS VARRAY(2) OF NUMBER"});
  click(types);
  key(Qt::Key_Left);
  key(Qt::Key_Right);
  EXPECT_EQ(label(shape), "<stale>");
  shape = child(types, "SHAPE (VARRAY(2) of NUMBER)");
  EXPECT_EQ(icon(shape), 21);
  EXPECT_TRUE(labels(shape).empty());

  // Drop from the popup: declined keeps the type, agreed runs DROP TYPE.
  answer = 0;
  popup(nums, "&Drop");
  EXPECT_TRUE(has(labels(types), "NUMS (VARRAY(3) of NUMBER)"));
  answer = 1;
  popup(child(types, "NUMS (VARRAY(3) of NUMBER)"), "&Drop");
  EXPECT_NE(pane().find("DROP TYPE NUMS;"), std::string::npos) << pane();
  EXPECT_FALSE(has(labels(types), "NUMS (VARRAY(3) of NUMBER)")) << ::testing::PrintToString(labels(types));
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

}  // namespace

namespace {

// Expand All on the Database Objects heading asks first: No leaves the
// heading closed, Yes opens every schema.
TEST_F(DatabaseObjects, ExpandAllOnTheDatabaseHeadingAsksFirst) {
  Node db = child(win->navigator()->root(), "Database Objects");
  click(db);
  answer = 2;
  menu("expandall");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("Open every schema"), std::string::npos) << asked[0];
  EXPECT_TRUE(labels(db).empty());
  answer = 1;
  click(db);
  menu("expandall");
  EXPECT_EQ(asked.size(), 2u);
  const std::vector<std::string> owners = labels(db);
  EXPECT_TRUE(has(owners, user)) << ::testing::PrintToString(owners);
  EXPECT_TRUE(has(labels(child(db, user)), "Tables"));
}

// Navigator > Paste Name puts a selected table's, view's, column's or
// type's name into the current editor: owner-qualified, and a column by
// its table.
TEST_F(DatabaseObjects, PasteNameGivesTheQualifiedNameOfTheSelectedObject) {
  sql({"CREATE TYPE pt AS OBJECT (x NUMBER)", "CREATE TABLE shapes (id NUMBER(4), origin pt)",
       "CREATE VIEW shape_ids AS SELECT id FROM shapes"});
  ui::ProgramUnitEditor editor(*ui);
  auto* text = qobject_cast<QsciScintilla*>(session->widget(editor.editorView()));
  ASSERT_TRUE(text);
  text->setReadOnly(false);
  ui->currentSourceView = editor.editorView();  // as the editor's activation does
  Node m = me();
  Node tables = child(m, "Tables");
  open(tables);
  Node shapes = child(tables, "SHAPES");
  open(shapes);
  Node columns = child(shapes, "Columns");
  open(columns);
  Node views = child(m, "Views");
  open(views);
  Node types = child(m, "Object Types");
  open(types);
  const struct {
    Node node;
    std::string pasted;
  } cases[] = {{shapes, user + ".SHAPES"},
               {child(columns, "ID (NUMBER(4))"), "SHAPES.ID"},
               {child(views, "SHAPE_IDS"), user + ".SHAPE_IDS"},
               {child(types, "PT (Object Type)"), user + ".PT"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pasted);
    text->setText("");
    click(c.node);
    menu("pastename");
    EXPECT_EQ(text->text().toStdString(), c.pasted);
  }
  ui->currentSourceView = {};
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

}  // namespace

// The object navigator in the interpreter window's navigator pane, driven
// as a user drives it: node events as the outline sends them for keys,
// menus and drops, units typed at the prompt, commands echoed there.
// The engine's headers come before Qt's: they have members named like Qt's
// keyword macros.
#include "exec/qzpxc.h"
#include "units/qzppu.h"

#include <algorithm>
#include <map>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include "fixture.h"
#include "db/session.h"
#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpow.h"
#include "dbobjects/qzpowsync.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "navigator/qzoclasses.h"
#include "navigator/qzoclip.h"
#include "navigator/qzonav.h"
#include "toolkit/clipboard.h"
#include "toolkit/controls.h"
#include "toolkit/editor.h"
#include "store/store.h"
#include "units/qzpal.h"
#include "units/qzpli.h"
#include "units/qzpep.h"
#include "units/qzpns.h"
#include "units/qzppulookup.h"
#include "dialogs/qzuad.h"
#include "dialogs/qzudd.h"
#include "dialogs/qzujr.h"
#include "dialogs/qzunu.h"
#include "ui/qzuic.h"
#include "ui/qzupw.h"
#include "ui/qzucxopen.h"
#include "ui/qzudbw.h"
#include "ui/qzusw.h"
#include "ui/qzuswops.h"
#include "ui/qzutg.h"

using namespace uitest;
using outline::Node;
using outline::NodeEvent;
using outline::Relation;

namespace {

struct Navigator : Ide {
  void SetUp() override {
    Ide::SetUp();
    ASSERT_TRUE(win->navigator()) << ui->errorAlertText();
    ui->confirmHook = [this](common::MsgCode, std::string_view text, int) {
      asked.emplace_back(text);
      return answer;
    };
  }
  outline::Outline& o() { return win->navigator()->outline(); }
  // A node's label: a heading's title, else its own label.
  std::string label(Node n) {
    outline::NodeDisplay d;
    if (o().nodeDisplay(n, d) != outline::Status::Ok) return "<stale>";
    if (d.heading) return o().nodeClass(o().classOf(n))->title;
    return d.label;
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
  Node units() { return child(win->navigator()->root(), "Program Units"); }
  // An event as the outline sends it to one node.
  outline::NodeEventRecord send(Node n, NodeEvent code, std::vector<Node> nodes = {}, Node target = {}) {
    outline::NodeEventRecord e;
    e.code = code;
    e.node = n;
    e.nodes = std::move(nodes);
    e.target = target;
    o().send(n, e);
    return e;
  }
  void expand(Node n) { send(n, NodeEvent::Expand); }
  qz::qzppu* unit(const char* name, std::uint32_t kinds = qz::kQzppuAnyKind) {
    return qz::qzppufind(ui->env(), *host->cx, name, kinds);
  }
  std::vector<std::string> asked;
  int answer = 1;
};

TEST_F(Navigator, ProgramUnitsFollowTheSessionSortedWithSpecificationAndReferences) {
  type({"PROCEDURE zeta IS BEGIN NULL; END;", "PROCEDURE alpha IS BEGIN zeta; END;",
        "PACKAGE pk IS\n  FUNCTION f (a IN NUMBER) RETURN NUMBER;\n  PROCEDURE p;\nEND;"});
  EXPECT_EQ(labels(units()), (std::vector<std::string>{"ALPHA", "PK", "ZETA"}));
  // A compiled package: Specification (its subprograms by the formatter),
  // References, and no Referenced By while nothing uses it.
  Node pk = child(units(), "PK");
  ASSERT_TRUE(unit("PK")->is(qz::kQzppuCompiled));
  EXPECT_EQ(labels(pk), (std::vector<std::string>{"Specification", "References"}));
  Node spec = child(pk, "Specification");
  expand(spec);
  EXPECT_EQ(labels(spec), (std::vector<std::string>{"f (a IN NUMBER) RETURN NUMBER;", "p;"}));
  expand(spec);  // a second expand builds nothing more
  EXPECT_EQ(labels(spec).size(), 2u);
  // Open puts the unit in an editor; the subprograms paste their call and
  // their name there.
  send(pk, NodeEvent::Open);
  const toolkit::Control view = win->navigator()->currentSourceView();
  ASSERT_TRUE(view);
  send(child(spec, "f (a IN NUMBER) RETURN NUMBER;"), NodeEvent::PasteCall);
  send(child(spec, "p;"), NodeEvent::PasteName);
  toolkit::editor::Attributes text;
  text.mask = toolkit::editor::Text;
  ASSERT_EQ(toolkit::editor::get(*session, view, text), toolkit::Status::Ok);
  EXPECT_NE(text.text.find("PK.f(a)PK.p;"), std::string::npos) << text.text;
  // ALPHA references ZETA.
  Node refs = child(child(units(), "ALPHA"), "References");
  expand(refs);
  EXPECT_EQ(labels(refs), std::vector<std::string>{"ZETA (Procedure Body)"});
  // ZETA is referenced by ALPHA, also after ZETA was compiled again (which
  // empties what the unit kept of its dependants).
  send(child(units(), "ZETA"), NodeEvent::CompileAll);
  ASSERT_TRUE(unit("ALPHA")->is(qz::kQzppuCompiled));
  Node zeta = child(units(), "ZETA");
  send(zeta, NodeEvent::CollapseAll);
  expand(zeta);
  Node by = child(zeta, "Referenced By");
  expand(by);
  EXPECT_EQ(labels(by), std::vector<std::string>{"ALPHA"});
  // A unit typed later goes to its sorted place.
  type({"PROCEDURE beta IS BEGIN NULL; END;"});
  EXPECT_EQ(labels(units()), (std::vector<std::string>{"ALPHA", "BETA", "PK", "ZETA"}));
  shot("navigator_units");

  // Delete asks first; no keeps the unit, yes runs DELETE at the prompt.
  answer = 0;
  send(child(units(), "BETA"), NodeEvent::Delete);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("BETA"), std::string::npos);
  EXPECT_TRUE(unit("BETA"));
  answer = 1;
  send(child(units(), "BETA"), NodeEvent::Delete);
  EXPECT_FALSE(unit("BETA"));
  EXPECT_NE(pane().find(".DELETE PROCEDURE BETA"), std::string::npos) << pane();
  EXPECT_EQ(labels(units()), (std::vector<std::string>{"ALPHA", "PK", "ZETA"}));
}

TEST_F(Navigator, CompileFromTheTreeAddsTheHeadingsAndHostileNamesAreQuoted) {
  type({"PROCEDURE \"odd name\" IS BEGIN NULL; END;"});
  Node odd = child(units(), "odd name");
  // Compile all runs COMPILE with the name quoted.
  send(odd, NodeEvent::CompileAll);
  EXPECT_NE(pane().find(".COMPILE PROCEDURE \"odd name\""), std::string::npos) << pane();
  EXPECT_EQ(labels(odd), (std::vector<std::string>{"Specification", "References"}));
  // Duplicate inserts a copy under a free name: the namespace's path is
  // written as a path (quoted whole it names no namespace).
  EXPECT_EQ(send(odd, NodeEvent::Duplicate).handled, outline::kHandled) << ui->errorAlertText();
  EXPECT_NE(pane().find(" NAMESPACE / UNIQUE\n"), std::string::npos) << pane();
  EXPECT_EQ(labels(units()).size(), 2u);
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

TEST_F(Navigator, CutAndPasteCarryTheStoredFormsInClipboardOrder) {
  type({"PROCEDURE one IS BEGIN NULL; END;", "PROCEDURE two IS BEGIN NULL; END;",
        "PROCEDURE three IS BEGIN NULL; END;"});
  std::vector<Node> picked = {child(units(), "TWO"), child(units(), "ONE"), child(units(), "THREE")};
  std::vector<std::string> forms;
  for (const char* n : {"TWO", "ONE", "THREE"}) {
    auto bytes = qz::qzpepencode(ui->env(), *unit(n), {nav::kClipMaskA, nav::kClipMaskB, 0});
    ASSERT_TRUE(bytes);
    forms.emplace_back(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  }
  send(picked[0], NodeEvent::Copy, picked);
  // The item: kind, count, then each length-prefixed form, little-endian.
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(data && data->hasFormat(QString::fromLatin1(toolkit::clip::kMimeType.data())));
  const QByteArray raw = data->data(QString::fromLatin1(toolkit::clip::kMimeType.data()));
  std::string want;
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) want.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  put32(nav::kClipUnits);
  put32(3);
  for (const std::string& f : forms) {
    put32(static_cast<std::uint32_t>(f.size()));
    want += f;
  }
  EXPECT_EQ(std::string(raw.constData(), static_cast<std::size_t>(raw.size())), want);

  // Cut the three, paste them back: made in clipboard order.
  answer = 1;
  send(picked[0], NodeEvent::Cut, picked);
  EXPECT_EQ(labels(units()), std::vector<std::string>{});
  std::vector<qz::qzppu*> made;
  host->cx->observers->add(
      qz::kQzpcxEvNewUnit,
      [](common::Env&, void* d, std::uint32_t, void* s, void*) -> common::MsgCode {
        static_cast<std::vector<qz::qzppu*>*>(d)->push_back(static_cast<qz::qzppu*>(s));
        return 0;
      },
      &made);
  send(units(), NodeEvent::Paste);
  host->cx->observers->remove(&made);
  EXPECT_EQ(labels(units()), (std::vector<std::string>{"ONE", "THREE", "TWO"}));
  std::vector<std::string> order;
  for (qz::qzppu* u : made) order.push_back(qz::qzppugname(ui->env(), *host->cx, *u).value_or(""));
  EXPECT_EQ(order, (std::vector<std::string>{"TWO", "ONE", "THREE"}));
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// Paste where a unit of the name is: No to the question keeps the unit and
// says nothing more (the item is sound, not damaged); Yes replaces it.
TEST_F(Navigator, PasteOverAUnitAnsweredNoKeepsItAndTellsNoDamage) {
  type({"PROCEDURE beta IS BEGIN NULL; END;"});
  Node beta = child(units(), "BETA");
  send(beta, NodeEvent::Copy, {beta});
  qz::qzppu* before = unit("BETA");
  answer = 0;
  for (int i = 0; i < 2; ++i) send(units(), NodeEvent::Paste);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_NE(asked[0].find("BETA"), std::string::npos) << asked[0];
  EXPECT_TRUE(alerts.empty()) << alerts.front();
  EXPECT_EQ(unit("BETA"), before);
  EXPECT_EQ(labels(units()), std::vector<std::string>{"BETA"});
  answer = 1;
  send(units(), NodeEvent::Paste);
  EXPECT_TRUE(alerts.empty()) << alerts.front();
  EXPECT_NE(unit("BETA"), nullptr);
  EXPECT_EQ(labels(units()), std::vector<std::string>{"BETA"});
}

TEST_F(Navigator, DamagedOrForeignClipboardItemsMakeNothing) {
  auto setRaw = [](std::string bytes) {
    auto* d = new QMimeData;
    d->setData(QString::fromLatin1(toolkit::clip::kMimeType.data()), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    QGuiApplication::clipboard()->setMimeData(d);
  };
  const std::size_t before = host->cx->rootNamespace->units.count();
  // Nothing of ours, another kind: pasting says nothing.
  QGuiApplication::clipboard()->setText("plain text");
  send(units(), NodeEvent::Paste);
  setRaw(std::string("\1\0\0\0\0\0\0\0", 8));
  send(units(), NodeEvent::Paste);
  EXPECT_TRUE(alerts.empty());
  // Our kind with a record that is not a stored form, a short record: a
  // clear error and no unit.
  std::string item;
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) item.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  put32(nav::kClipUnits);
  put32(1);
  put32(5);
  item += "junk!";
  setRaw(item);
  send(units(), NodeEvent::Paste);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("damaged"), std::string::npos) << alerts[0];
  setRaw(item.substr(0, item.size() - 2));
  send(units(), NodeEvent::Paste);
  EXPECT_EQ(alerts.size(), 2u);
  EXPECT_EQ(host->cx->rootNamespace->units.count(), before);
}

}  // namespace

namespace {

TEST_F(Navigator, RootHeadingsInTheirFixedOrder) {
  const std::vector<std::string> six = {"Program Units", "Attached Libraries", "Built-in Packages",
                                        "Debug Actions", "Stack",              "Database Objects"};
  std::vector<std::string> seven = six;
  seven.insert(seven.begin() + 1, "Libraries");
  const bool tool = (host->cx->mode & qz::kQzpcxToolSession) != 0;
  EXPECT_EQ(labels(win->navigator()->root()), tool ? seven : six);
  // Another tree over the other mode shows the other set.
  host->cx->mode ^= qz::kQzpcxToolSession;
  toolkit::Window w = ui->load("qzuow");
  ASSERT_TRUE(w);
  {
    nav::Navigator other(*ui, session->findView(w, "navigator"));
    ASSERT_TRUE(other.ok());
    std::vector<std::string> got;
    for (Node c = other.outline().next(other.root(), Relation::FirstChild); c;
         c = other.outline().next(c, Relation::After))
      got.push_back(other.outline().nodeClass(other.outline().classOf(c))->title);
    EXPECT_EQ(got, tool ? six : seven);
  }
  host->cx->mode ^= qz::kQzpcxToolSession;
  ui->forget(w);
  session->destroy(w);
  // Built-in packages without the system's own, and the standard extensions
  // gathered in one node.
  const std::vector<std::string> builtins = labels(child(win->navigator()->root(), "Built-in Packages"));
  for (const char* hidden : {"STPROC", "HVITBLM", "QNT_QZ"})
    EXPECT_EQ(std::count(builtins.begin(), builtins.end(), hidden), 0) << hidden;
  EXPECT_FALSE(builtins.empty());
  shot("navigator_root");
}

TEST_F(Navigator, BreakpointAndStackWithAnEditedNumber) {
  type({"PROCEDURE r IS", "  n NUMBER := 1;", "  s VARCHAR2(20) := 'x';", "BEGIN", "  n := n + 1;",
        "  TEXT_IO.PUT_LINE('n=' || n || ' s=' || s);", "END;", ".break procedure r line 6"});
  Node actions = child(win->navigator()->root(), "Debug Actions");
  ASSERT_EQ(labels(actions).size(), 1u);
  EXPECT_NE(labels(actions)[0].find("Breakpoint #1"), std::string::npos) << labels(actions)[0];
  EXPECT_NE(labels(actions)[0].find("R, line 6"), std::string::npos) << labels(actions)[0];
  // Disabling through the node runs DISABLE and marks the label.
  send(o().next(actions, Relation::FirstChild), NodeEvent::Disable);
  EXPECT_EQ(labels(actions)[0].rfind("*", 0), 0u) << labels(actions)[0];
  send(o().next(actions, Relation::FirstChild), NodeEvent::Enable);
  EXPECT_NE(labels(actions)[0].rfind("*", 0), 0u);

  qz::qzpxcattrs attrs;
  qz::qzpxc* xc = qz::qzpxccreate(ui->env(), *host->cx, attrs);
  ASSERT_TRUE(xc);
  ASSERT_EQ(qz::qzpxcinit(ui->env(), *xc, *unit("R", qz::kQzppuProcedures)), 0u);
  bool stopped = false;
  QTimer::singleShot(0, [&] {
    stopped = true;
    Node stack = child(win->navigator()->root(), "Stack");
    const std::vector<std::string> frames = labels(stack);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_NE(frames[0].find("R, line 6"), std::string::npos) << frames[0];
    Node frame = o().next(stack, Relation::LastChild);
    EXPECT_EQ(o().selection(), std::vector<Node>{frame});  // the innermost frame
    expand(frame);
    Node n = child(frame, "N NUMBER = 2");
    ASSERT_TRUE(n);
    // A value edited in place with F2: only the value is offered, the label
    // takes the new one and the run sees it.
    // (No ASSERT here: the run must be let go whatever happens.)
    auto* tree = qobject_cast<QAbstractItemView*>(session->widget(o().view()));
    QLineEdit* editor = nullptr;
    if (tree && o().select(n, true, true) == outline::Status::Ok) {
      tree->setFocus();
      QTest::keyClick(tree, Qt::Key_F2);
      for (QLineEdit* l : tree->findChildren<QLineEdit*>())
        if (l->isVisible()) editor = l;
    }
    EXPECT_TRUE(editor);
    if (editor) {
      EXPECT_EQ(editor->text().toStdString(), "2");
      editor->selectAll();
      QTest::keyClicks(editor, "41");
      QTest::keyClick(editor, Qt::Key_Return);
      QCoreApplication::processEvents();
    }
    EXPECT_EQ(label(n), "N NUMBER = 41") << ui->errorAlertText();
    // A CHAR value with a quote is a literal of its type; a line end is refused.
    Node s = o().next(n, Relation::After);
    outline::NodeEventRecord q;
    q.code = NodeEvent::LabelEdited;
    q.node = s;
    q.text = "it's";
    o().send(s, q);
    EXPECT_EQ(q.answer, outline::kLabelAccepted) << ui->errorAlertText();
    outline::NodeEventRecord bad;
    bad.code = NodeEvent::LabelEdited;
    bad.node = s;
    bad.text = "a\nb";
    o().send(s, bad);
    EXPECT_NE(bad.answer, outline::kLabelAccepted);
    shot("navigator_stack");
    win->typeAtPrompt(".go\n");
  });
  EXPECT_EQ(win->run(*xc), 0);
  EXPECT_TRUE(stopped);
  EXPECT_NE(pane().find("n=41 s=it's"), std::string::npos) << pane();
  EXPECT_EQ(labels(child(win->navigator()->root(), "Stack")), std::vector<std::string>{});
  qz::qzpxcdestroy(ui->env(), xc);
}

}  // namespace

namespace {

struct Database : Navigator {
  void SetUp() override {
    Navigator::SetUp();
    ASSERT_EQ(qz::qzpoclogon(ui->env(), *host->cx, "/", 0, 0), 0u) << ui->errorAlertText();
    user = host->cx->connection->main.service->user();
  }
  std::size_t runs() { return host->cx->databaseNode->runs.size(); }
  // The connected user's owner node, Database Objects and it expanded.
  Node myOwner() {
    Node db = child(win->navigator()->root(), "Database Objects");
    expand(db);
    Node me = child(db, user);
    expand(me);
    return me;
  }
  std::string user;
};

TEST_F(Database, ListsAreReadOnlyWhenExpandedAndAgainByDifference) {
  type({"CREATE TABLE emp (id NUMBER, name VARCHAR2(20));",
        "CREATE TRIGGER emp_ins BEFORE INSERT ON emp FOR EACH ROW BEGIN NULL; END;",
        // Another owner with objects of its own: listed, never read.
        "CREATE USER other IDENTIFIED BY pw;", "CREATE TABLE other.t (a NUMBER);",
        "CREATE PROCEDURE other.p IS BEGIN NULL; END;"});
  ASSERT_TRUE(host->cx->databaseNode);
  const std::size_t start = runs();
  Node db = child(win->navigator()->root(), "Database Objects");
  expand(db);
  Node me = child(db, user);
  ASSERT_TRUE(me);
  const std::size_t owners = runs();
  expand(me);
  // The owner's headings read nothing; its unit list is not read.
  EXPECT_EQ(runs(), owners);
  EXPECT_GT(owners, start);
  EXPECT_EQ(labels(me), (std::vector<std::string>{"Stored Program Units", "Stored Libraries", "Java Sources",
                                                  "Java Classes", "Tables", "Views", "Object Types"}));

  // A unit dropped on Stored Program Units: STORE at the prompt, the unit
  // at its sorted place.
  type({"PROCEDURE zz_proc IS BEGIN NULL; END;", "PROCEDURE aa_proc IS BEGIN NULL; END;"});
  Node stored = child(me, "Stored Program Units");
  QWidget* view = session->widget(o().view());
  ASSERT_TRUE(view);
  const auto widgets = view->findChildren<QWidget*>().size();
  expand(stored);
  const std::size_t before = runs();
  expand(stored);
  const std::size_t perRead = runs() - before;
  for (const char* n : {"ZZ_PROC", "AA_PROC"}) {
    Node u = child(units(), n);
    outline::NodeEventRecord may = send(stored, NodeEvent::MayDrop, {u});
    EXPECT_EQ(may.answer, outline::kMayDrop);
    send(stored, NodeEvent::Drop, {u}, stored);
  }
  EXPECT_NE(pane().find(".STORE SUBPROGRAM ZZ_PROC"), std::string::npos) << pane();
  const std::vector<std::string> shown = labels(stored);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].rfind("AA_PROC ", 0), 0u) << shown[0];
  EXPECT_EQ(shown[1].rfind("ZZ_PROC ", 0), 0u) << shown[1];
  // A re-read costs the same statements whatever the number of units, and
  // keeps the nodes that did not change.
  Node aa = o().next(stored, Relation::FirstChild);
  const std::size_t again = runs();
  expand(stored);
  EXPECT_EQ(runs() - again, perRead);
  EXPECT_EQ(o().next(stored, Relation::FirstChild), aa);
  // Nodes are rows of the view's model, not widgets of their own.
  EXPECT_EQ(view->findChildren<QWidget*>().size(), widgets);
  // Find OWNER.UNIT selects that node.
  EXPECT_EQ(win->navigator()->find(user + ".zz_proc"), o().next(aa, Relation::After));
  EXPECT_EQ(o().selection(), std::vector<Node>{o().next(aa, Relation::After)});

  // A trigger disabled from the tree: ALTER TRIGGER with quoted names, "*".
  Node tables = child(me, "Tables");
  expand(tables);
  Node emp = child(tables, "EMP");
  expand(emp);
  ASSERT_EQ(labels(emp), (std::vector<std::string>{"Triggers", "Columns"}));
  Node columns = child(emp, "Columns"), triggers = child(emp, "Triggers");
  expand(columns);
  expand(triggers);
  EXPECT_EQ(labels(columns), (std::vector<std::string>{"ID (NUMBER)", "NAME (VARCHAR2(20))"}));
  EXPECT_EQ(labels(triggers), std::vector<std::string>{"EMP_INS (Before Each Row Insert)"});
  send(child(triggers, "EMP_INS (Before Each Row Insert)"), NodeEvent::Disable);
  ASSERT_EQ(labels(triggers).back(), "EMP_INS* (Before Each Row Insert)") << ui->errorAlertText();
  EXPECT_NE(pane().find("ALTER TRIGGER EMP_INS DISABLE;"), std::string::npos) << pane();
  send(child(triggers, "EMP_INS* (Before Each Row Insert)"), NodeEvent::Enable);
  EXPECT_EQ(labels(triggers).back(), "EMP_INS (Before Each Row Insert)");
  EXPECT_TRUE(alerts.empty()) << alerts.front();
  // The other owner is in the owner list and nothing of it was read.
  EXPECT_TRUE(child(db, "OTHER"));
  for (const std::string& r : host->cx->databaseNode->runs) EXPECT_EQ(r.find("OTHER"), std::string::npos) << r;
  shot("navigator_database");
}

// A stored unit dropped on Program Units is loaded (LOAD echoed); units
// dropped on a stored unit are stored into its owner; Grant on a stored
// unit runs GRANT and REVOKE with quoted names and refuses a typed name
// that is no user name.
TEST_F(Database, StoredUnitsLoadByDropTakeStoresAndGrant) {
  type({"CREATE USER adam IDENTIFIED BY pw;", "CREATE PROCEDURE sp IS BEGIN NULL; END;",
        "CREATE TABLE tb (a NUMBER);"});
  Node me = myOwner();
  Node stored = child(me, "Stored Program Units");
  expand(stored);
  Node sp = o().next(stored, Relation::FirstChild);
  ASSERT_EQ(label(sp).rfind("SP ", 0), 0u) << label(sp);
  Node tables = child(me, "Tables");
  expand(tables);

  // LOAD by drop; a table is no unit to load.
  EXPECT_EQ(send(units(), NodeEvent::MayDrop, {child(tables, "TB")}).answer, 0);
  ASSERT_EQ(send(units(), NodeEvent::MayDrop, {sp}).answer, outline::kMayDrop);
  EXPECT_TRUE(send(units(), NodeEvent::Drop, {sp}, units()).handled & outline::kHandled) << ui->errorAlertText();
  EXPECT_NE(pane().find(".LOAD STORED PROGRAM " + user + ".SP"), std::string::npos) << pane();
  EXPECT_TRUE(unit("SP")) << ui->errorAlertText();

  // STORE of a client unit dropped on the stored unit: in at its place.
  type({"PROCEDURE zz_client IS BEGIN NULL; END;"});
  Node client = child(units(), "ZZ_CLIENT");
  ASSERT_EQ(send(sp, NodeEvent::MayDrop, {client}).answer, outline::kMayDrop);
  EXPECT_EQ(send(sp, NodeEvent::MayDrop, {client, sp}).answer, 0);
  send(sp, NodeEvent::Drop, {client}, sp);
  EXPECT_NE(pane().find(".STORE SUBPROGRAM ZZ_CLIENT"), std::string::npos) << pane();
  const std::vector<std::string> shown = labels(stored);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].rfind("ZZ_CLIENT ", 0), 0u) << shown[1];

  // Grant: the grantee typed in any case is the user; removed again.
  EXPECT_TRUE(send(sp, NodeEvent::EnableWord).enableWord & 0x8000);
  EXPECT_TRUE(send(sp, NodeEvent::Grant).handled & outline::kHandled) << ui->errorAlertText();
  auto* d = dialogs::findModule<dialogs::AccessDialog>(*ui);
  ASSERT_TRUE(d && d->isOpen());
  EXPECT_TRUE(d->grantees().empty());
  d->setText(d->kUser, "adam");
  ASSERT_EQ(d->add(), 0u);
  ASSERT_EQ(d->accept(), 0u) << ui->errorAlertText();
  EXPECT_NE(pane().find("GRANT EXECUTE ON SP TO ADAM;"), std::string::npos) << pane();
  send(sp, NodeEvent::Grant);
  ASSERT_EQ(d->grantees(), std::vector<std::string>{"ADAM"});
  ASSERT_EQ(toolkit::controls::setSelected(*session, d->control(d->kList), std::vector<int>{0}), toolkit::Status::Ok);
  ASSERT_EQ(d->remove(), 0u);
  ASSERT_EQ(d->accept(), 0u) << ui->errorAlertText();
  EXPECT_NE(pane().find("REVOKE EXECUTE ON SP FROM ADAM;"), std::string::npos) << pane();
  // A hostile name never reaches the prompt.
  send(sp, NodeEvent::Grant);
  d->setText(d->kUser, "adam; DROP USER adam");
  ASSERT_EQ(d->add(), 0u);
  EXPECT_NE(d->accept(), 0u);
  EXPECT_EQ(pane().find("DROP USER adam"), std::string::npos) << pane();
  EXPECT_NE(ui->errorAlertText().find("is not a user name"), std::string::npos) << ui->errorAlertText();
  d->cancel();
  alerts.clear();
}

// Owners follow the owner list as a re-read finds it, and what was shown
// of a connection goes with it; a watch on an owner lets go of it when it
// goes. Under the address sanitizer nothing here may touch a freed list.
TEST_F(Database, OwnersFollowTheListAndGoWithTheConnection) {
  type({"CREATE USER bob IDENTIFIED BY pw;", "CREATE PROCEDURE bob.p IS BEGIN NULL; END;"});
  Node db = child(win->navigator()->root(), "Database Objects");
  expand(db);
  Node bob = child(db, "BOB");
  expand(bob);
  expand(child(bob, "Stored Program Units"));
  ASSERT_EQ(labels(child(bob, "Stored Program Units")).size(), 1u);
  int told = 0;
  ui::OwnerWatch watch(*host->cx, qz::kQzpowEvDestroyed, [&told] { ++told; });
  ASSERT_TRUE(watch.database());
  watch.watch(qz::qzpowifind(*watch.database(), "BOB"));
  ASSERT_TRUE(watch.owner());

  type({"CREATE USER carl IDENTIFIED BY pw;", "CREATE PROCEDURE carl.p IS BEGIN NULL; END;",
        "DROP USER bob CASCADE;"});
  expand(db);  // read again
  const std::vector<std::string> owners = labels(db);
  EXPECT_TRUE(std::is_sorted(owners.begin(), owners.end()));
  EXPECT_NE(std::find(owners.begin(), owners.end(), "CARL"), owners.end());
  EXPECT_EQ(std::find(owners.begin(), owners.end(), "BOB"), owners.end());
  EXPECT_EQ(label(bob), "<stale>");
  EXPECT_EQ(watch.owner(), nullptr);
  EXPECT_EQ(told, 1);

  // The connection goes: no owner is left, and the watch lets go.
  watch.watch(qz::qzpowifind(*watch.database(), "CARL"));
  ASSERT_TRUE(watch.owner());
  expand(child(db, "CARL"));
  type({".DISCONNECT"});
  EXPECT_TRUE(labels(db).empty());
  EXPECT_EQ(watch.owner(), nullptr);
  EXPECT_EQ(told, 2);
  ASSERT_EQ(qz::qzpoclogon(ui->env(), *host->cx, "/", 0, 0), 0u) << ui->errorAlertText();
  expand(db);
  EXPECT_TRUE(child(db, "CARL"));
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// The owner's Java objects: sources with their state, the package tree
// with sub-packages before classes, a class's superclass, interfaces,
// fields and methods; compile, resolve and drop from the tree, the nodes
// following the model; without Java in the database the headings say so.
TEST_F(Database, JavaSourcesAndClassesFollowTheModel) {
  auto java = [&](std::string_view name, std::string_view text) {
    std::string sent;
    ui::saveJavaText(*ui, text, ui::kStoredJavaSource, name, sent);
    ui->env().errors().clear();
  };
  java("\"shapes/Shape\"", "package shapes;\npublic interface Shape { double area(); }");
  java("\"shapes/Circle\"",
       "package shapes;\npublic class Circle implements Comparable<Circle>, java.io.Serializable {\n"
       "  public static final int SIDES = 0;\n  private double r;\n"
       "  public Circle(double r) { this.r = r; }\n  public double area() { return 3 * r * r; }\n"
       "  public int compareTo(Circle o) { return 0; }\n  public static Circle unit() { return new Circle(1); }\n}");
  java("\"shapes/solid/Ball\"", "package shapes.solid;\npublic class Ball { }");
  java("\"Top\"", "public class Top { }");
  java("\"Broken\"", "public class Broken { int x( }");
  alerts.clear();
  auto icon = [&](Node n) {
    outline::NodeDisplay d;
    return o().nodeDisplay(n, d) == outline::Status::Ok ? d.icon : -2;
  };
  auto endsWith = [](const std::string& s, std::string_view end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
  };
  Node me = myOwner();
  const std::vector<std::string> headings = labels(me);
  ASSERT_GE(headings.size(), 4u);
  // Between the stored libraries and the tables.
  EXPECT_EQ(std::vector<std::string>(headings.begin() + 1, headings.begin() + 5),
            (std::vector<std::string>{"Stored Libraries", "Java Sources", "Java Classes", "Tables"}));

  // Sources in name order, the one that does not compile marked.
  Node sources = child(me, "Java Sources");
  expand(sources);
  ASSERT_EQ(labels(sources),
            (std::vector<std::string>{"Broken", "Top", "shapes/Circle", "shapes/Shape", "shapes/solid/Ball"}));
  Node broken = child(sources, "Broken");
  EXPECT_EQ(icon(broken), 33);
  EXPECT_EQ(icon(child(sources, "Top")), 32);

  // Classes: packages first, then the classes, each level when opened.
  Node classes = child(me, "Java Classes");
  expand(classes);
  std::vector<std::string> top = labels(classes);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0], "shapes");
  EXPECT_TRUE(endsWith(top[1], "Top (Java Class)")) << top[1];
  Node shapes = child(classes, "shapes");
  EXPECT_EQ(icon(shapes), 38);
  expand(shapes);
  const std::vector<std::string> inShapes = labels(shapes);
  ASSERT_EQ(inShapes.size(), 3u) << ::testing::PrintToString(inShapes) << ::testing::PrintToString(labels(sources));
  EXPECT_EQ(inShapes[0], "solid");
  EXPECT_TRUE(endsWith(inShapes[1], "Circle (Java Class)")) << inShapes[1];
  EXPECT_TRUE(endsWith(inShapes[2], "Shape (Java Class)")) << inShapes[2];
  Node circle = child(shapes, inShapes[1]);
  EXPECT_EQ(icon(circle), 36);
  EXPECT_EQ(icon(child(shapes, inShapes[2])), 34);

  // A class: its superclass, its interfaces, then Fields and Methods.
  expand(circle);
  const std::vector<std::string> parts = labels(circle);
  ASSERT_EQ(parts.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(parts.end() - 2, parts.end()), (std::vector<std::string>{"Fields", "Methods"}));
  Node first = o().next(circle, Relation::FirstChild);
  EXPECT_EQ(icon(first), 44);
  EXPECT_EQ(icon(o().next(first, Relation::After)), 45);
  EXPECT_NE(parts[1].find("Comparable"), std::string::npos) << parts[1];
  Node fields = child(circle, "Fields");
  expand(fields);
  std::vector<int> fieldIcons;
  for (Node f = o().next(fields, Relation::FirstChild); f; f = o().next(f, Relation::After)) fieldIcons.push_back(icon(f));
  std::sort(fieldIcons.begin(), fieldIcons.end());
  EXPECT_EQ(fieldIcons, (std::vector<int>{39, 40}));  // r, and the static SIDES
  Node methods = child(circle, "Methods");
  expand(methods);
  std::vector<int> methodIcons;
  for (Node m = o().next(methods, Relation::FirstChild); m; m = o().next(m, Relation::After)) methodIcons.push_back(icon(m));
  // The constructor, the static unit(), and the plain ones.
  EXPECT_EQ(std::count(methodIcons.begin(), methodIcons.end(), 42), 1) << labels(methods).size();
  EXPECT_EQ(std::count(methodIcons.begin(), methodIcons.end(), 43), 1);
  EXPECT_GE(std::count(methodIcons.begin(), methodIcons.end(), 41), 2);
  // A class without interfaces: its superclass, then the two headings.
  Node solid = child(shapes, "solid");
  expand(solid);
  Node ball = o().next(solid, Relation::FirstChild);
  expand(ball);
  const std::vector<std::string> ballParts = labels(ball);
  ASSERT_EQ(ballParts.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(ballParts.begin() + 1, ballParts.end()),
            (std::vector<std::string>{"Fields", "Methods"}));

  // Collapsed and opened again, a heading reads nothing.
  const std::size_t before = runs();
  send(classes, NodeEvent::CollapseAll);
  expand(classes);
  expand(child(classes, "shapes"));
  send(sources, NodeEvent::CollapseAll);
  expand(sources);
  EXPECT_EQ(runs(), before);
  broken = child(sources, "Broken");

  // What a source and a class offer.
  const std::uint32_t sourceWord = send(broken, NodeEvent::EnableWord).enableWord;
  EXPECT_EQ(sourceWord & 0x301000u, 0x301000u);
  circle = o().next(child(classes, "shapes"), Relation::FirstChild);
  circle = o().next(circle, Relation::After);
  const std::uint32_t classWord = send(circle, NodeEvent::EnableWord).enableWord;
  EXPECT_EQ(classWord & 0x301000u, 0x300000u);

  // New on Java Sources: the new-unit dialog preset to a Java source, then
  // the stored-unit editor on it; Open on a source shows it there too.
  bool javaChosen = false;
  QTimer::singleShot(0, [&] {
    auto* d = dialogs::findModule<dialogs::NewUnitDialog>(*ui);
    ASSERT_TRUE(d);
    javaChosen = d->checked(d->kLastKind);
    d->setText(d->kName, "Fresh");
    d->accept();
  });
  EXPECT_EQ(send(sources, NodeEvent::New).handled, outline::kHandled) << ui->errorAlertText();
  EXPECT_TRUE(javaChosen);
  EXPECT_TRUE(send(child(sources, "Top"), NodeEvent::Open).handled & outline::kHandled) << ui->errorAlertText();

  // The broken source mended, then compiled from the tree: valid now.
  java("\"Broken\"", "public class Broken { int x() { return 1; } }");
  EXPECT_TRUE(send(broken, NodeEvent::CompileJavaSource).handled & outline::kHandled) << ui->errorAlertText();
  EXPECT_NE(pane().find("ALTER JAVA SOURCE \"Broken\" COMPILE;"), std::string::npos) << pane();
  EXPECT_EQ(icon(broken), 32);

  // The resolver of two classes: each resolved with it, in order.
  Node topClass = o().next(child(classes, "shapes"), Relation::After);
  outline::NodeEventRecord r;
  r.code = NodeEvent::Resolver;
  r.node = circle;
  r.nodes = {circle, topClass};
  o().send(circle, r);
  auto* resolver = dialogs::findModule<dialogs::ResolverDialog>(*ui);
  ASSERT_TRUE(resolver && resolver->isOpen()) << ui->errorAlertText();
  using RD = dialogs::ResolverDialog;
  EXPECT_EQ(resolver->text(RD::kSchema), user);  // the owner's schema first
  auto* pattern = qobject_cast<QLineEdit*>(session->widget(resolver->control(RD::kName)));
  ASSERT_TRUE(pattern);
  pattern->clear();
  QTest::keyClicks(pattern, "*");
  QApplication::processEvents();
  QTest::mouseClick(session->widget(resolver->control(RD::kAdd)), Qt::LeftButton);
  ASSERT_EQ(resolver->grid().entries().size(), 1u) << ui->errorAlertText();
  ASSERT_EQ(resolver->accept(), 0u) << ui->errorAlertText();
  const std::string clause = " RESOLVER ((\"*\" " + user + ")) RESOLVE;";
  const std::size_t circleAt = pane().find("ALTER JAVA CLASS \"shapes/Circle\"" + clause);
  const std::size_t topAt = pane().find("ALTER JAVA CLASS \"Top\"" + clause);
  ASSERT_NE(circleAt, std::string::npos) << pane();
  EXPECT_GT(topAt, circleAt);
  EXPECT_NE(topAt, std::string::npos);
  // The first unit that fails stops the rest: Top went behind the tree's back.
  type({"DROP JAVA SOURCE \"Top\";"});
  auto count = [&](const std::string& what) {
    const std::string p = pane();
    std::size_t n = 0;
    for (std::size_t at = p.find(what); at != std::string::npos; at = p.find(what, at + 1)) ++n;
    return n;
  };
  r.nodes = {topClass, circle};
  o().send(circle, r);
  resolver = dialogs::findModule<dialogs::ResolverDialog>(*ui);
  ASSERT_TRUE(resolver && resolver->isOpen()) << ui->errorAlertText();
  EXPECT_NE(resolver->accept(), 0u);
  EXPECT_EQ(count("ALTER JAVA CLASS \"Top\""), 2u) << pane();
  EXPECT_EQ(count("ALTER JAVA CLASS \"shapes/Circle\""), 1u) << pane();
  resolver->cancel();
  ui->env().errors().clear();
  alerts.clear();

  // Dropped from the tree: its node goes with it (and Top's, read again).
  ASSERT_TRUE(send(broken, NodeEvent::Delete).handled & outline::kHandled) << ui->errorAlertText();
  EXPECT_NE(pane().find("DROP JAVA SOURCE \"Broken\";"), std::string::npos) << pane();
  EXPECT_EQ(label(broken), "<stale>");
  EXPECT_EQ(labels(sources).front(), "shapes/Circle");
  EXPECT_TRUE(alerts.empty()) << alerts.front();
  shot("navigator_java");

  // A database without Java: both headings say so and list nothing.
  host->cx->javaPresent = 0;
  send(sources, NodeEvent::CollapseAll);
  expand(sources);
  send(classes, NodeEvent::CollapseAll);
  expand(classes);
  EXPECT_EQ(alerts.size(), 2u);
  EXPECT_TRUE(labels(sources).empty());
  EXPECT_TRUE(labels(classes).empty());
  host->cx->javaPresent = 1;
  alerts.clear();
}

// Children made, changed and dropped by a re-read that another part of the
// session ran: the nodes of an expanded list follow without a re-expansion.
TEST_F(Database, ListNodesFollowTheModelsChildren) {
  type({"CREATE PROCEDURE mid IS BEGIN NULL; END;", "CREATE TABLE tb (a NUMBER);"});
  Node me = myOwner();
  Node stored = child(me, "Stored Program Units");
  expand(stored);
  Node tables = child(me, "Tables");
  expand(tables);
  ASSERT_EQ(labels(stored).size(), 1u);
  Node mid = o().next(stored, Relation::FirstChild);
  Node tb = child(tables, "TB");

  type({"CREATE PROCEDURE aaa IS BEGIN NULL; END;", "CREATE OR REPLACE PROCEDURE mid IS BEGIN nothing_here; END;",
        "DROP TABLE tb;"});
  // The model read again elsewhere (as an editor's save does).
  qz::qzpow* owner = qz::qzpowifind(*host->cx->databaseNode, user);
  ASSERT_TRUE(owner);
  ASSERT_EQ(qz::qzpowlistinvalidate(ui->env(), *owner, qz::kQzpowUnits | qz::kQzpowTables), 0u);
  ASSERT_EQ(qz::qzpowssync(ui->env(), *owner), 0u);
  ASSERT_EQ(qz::qzpowtsync(ui->env(), *owner), 0u);
  const std::vector<std::string> shown = labels(stored);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].rfind("AAA ", 0), 0u) << shown[0];
  EXPECT_EQ(o().next(mid, Relation::Previous), o().next(stored, Relation::FirstChild));
  EXPECT_EQ(label(mid), "MID* (Procedure)");
  EXPECT_EQ(label(tb), "<stale>");
  EXPECT_TRUE(labels(tables).empty());
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

}  // namespace

namespace {

TEST_F(Navigator, CompileAllOnTheHeadingRunsTheCompileDialogOverItsUnits) {
  type({"PROCEDURE good IS BEGIN NULL; END;", "PROCEDURE bad IS BEGIN nosuch; END;"});
  send(units(), NodeEvent::CompileAll);
  ASSERT_TRUE(ui->opened && ui->opened->compile) << ui->errorAlertText();
  ui::CompileDialog& d = *ui->opened->compile;
  EXPECT_TRUE(session->isShown(d.window()));
  for (int i = 0; i < 50 && !d.finished(); ++i) QApplication::processEvents();
  ASSERT_TRUE(d.finished());
  EXPECT_EQ(d.unitsWithMessages(), std::vector<qz::qzppu*>{unit("BAD")});
  EXPECT_TRUE(qz::qzppucompiledunit(*unit("GOOD")));
}

TEST_F(Navigator, NewOnTheHeadingMakesAUnitThroughTheNewUnitDialog) {
  QTimer::singleShot(0, [&] {
    auto* d = dialogs::findModule<dialogs::NewUnitDialog>(*ui);
    ASSERT_TRUE(d);
    d->setText(d->kName, "made_here");
    d->accept();
  });
  EXPECT_EQ(send(units(), NodeEvent::New).handled, outline::kHandled) << ui->errorAlertText();
  ASSERT_TRUE(unit("MADE_HERE"));
  ui::ProgramUnitEditor* e = win->navigator()->currentEditor();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->original(), unit("MADE_HERE"));
}

TEST_F(Database, OpenOnStoredUnitAndTriggerNodesShowsTheirEditorsOnThem) {
  type({"CREATE PROCEDURE sp IS BEGIN NULL; END;", "CREATE PROCEDURE sq IS BEGIN NULL; END;",
        "CREATE TABLE emp (id NUMBER);",
        "CREATE TRIGGER emp_ins BEFORE INSERT ON emp FOR EACH ROW BEGIN NULL; END;"});
  Node db = child(win->navigator()->root(), "Database Objects");
  expand(db);
  Node me = child(db, user);
  expand(me);
  Node stored = child(me, "Stored Program Units");
  expand(stored);
  Node sp = o().next(stored, Relation::FirstChild);
  Node sq = o().next(sp, Relation::After);
  ASSERT_TRUE(sq);
  // Open reuses the stored-unit editor; with the new-editor flag a second
  // one opens.
  send(sq, NodeEvent::Open);
  ASSERT_TRUE(ui->opened) << ui->errorAlertText();
  auto& editors = ui->opened->stored;
  ASSERT_EQ(editors.size(), 1u) << ui->errorAlertText();
  EXPECT_EQ(editors[0]->owner(), user);
  EXPECT_EQ(editors[0]->unitName(), "SQ");
  EXPECT_TRUE(editors[0]->isOpen());
  outline::NodeEventRecord fresh;
  fresh.code = NodeEvent::Open;
  fresh.node = sp;
  fresh.newEditor = true;
  o().send(sp, fresh);
  EXPECT_EQ(fresh.handled, outline::kHandled);
  ASSERT_EQ(editors.size(), 2u);
  EXPECT_EQ(editors[1]->unitName(), "SP");
  EXPECT_EQ(editors[0]->unitName(), "SQ");

  Node tables = child(me, "Tables");
  expand(tables);
  Node emp = child(tables, "EMP");
  expand(emp);
  Node triggers = child(emp, "Triggers");
  expand(triggers);
  EXPECT_EQ(send(child(triggers, "EMP_INS (Before Each Row Insert)"), NodeEvent::Open).handled, outline::kHandled);
  ASSERT_EQ(ui->opened->triggers.size(), 1u);
  ui::TriggerEditor& tg = *ui->opened->triggers[0];
  EXPECT_TRUE(tg.isOpen());
  EXPECT_EQ(tg.base(), "EMP");
  EXPECT_EQ(tg.trigger(), "EMP_INS");
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

}  // namespace

namespace {

TEST_F(Database, StoredLibrariesFollowTheStoreAndAnOpenOneIsNotDeleted) {
  Node db = child(win->navigator()->root(), "Database Objects");
  expand(db);
  Node me = child(db, user);
  expand(me);
  Node libs = child(me, "Stored Libraries");
  expand(libs);
  EXPECT_TRUE(labels(libs).empty());
  // Libraries stored from the prompt appear at their sorted place.
  type({".CREATE LIB zlib DATABASE", ".SAVE LIB zlib", ".CREATE LIB alib DATABASE", ".SAVE LIB alib"});
  ASSERT_EQ(labels(libs), (std::vector<std::string>{"ALIB", "ZLIB"})) << pane();
  // A re-expansion reads nothing.
  const std::size_t before = runs();
  expand(libs);
  EXPECT_EQ(runs(), before);

  // Open in the session: refused with the library's name, the node stays.
  alerts.clear();
  EXPECT_NE(send(child(libs, "ALIB"), NodeEvent::Delete).handled, outline::kHandled);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("ALIB is attached or open"), std::string::npos) << alerts[0];
  EXPECT_EQ(labels(libs), (std::vector<std::string>{"ALIB", "ZLIB"}));
  alerts.clear();
  type({".CLOSE LIB alib"});
  // No: nothing deleted, nothing reported.
  answer = 0;
  asked.clear();
  send(child(libs, "ALIB"), NodeEvent::Delete);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("ALIB"), std::string::npos) << asked[0];
  EXPECT_EQ(labels(libs), (std::vector<std::string>{"ALIB", "ZLIB"}));
  EXPECT_TRUE(alerts.empty());
  answer = 1;
  EXPECT_EQ(send(child(libs, "ALIB"), NodeEvent::Delete).handled, outline::kHandled) << ui->errorAlertText();
  EXPECT_EQ(labels(libs), std::vector<std::string>{"ZLIB"});
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// A library's units dropped on Program Units are loaded there with LOAD,
// naming the library by its path (a name that is no plain word quoted, its
// quotes as the scanner reads them back) and
// the part of a package; the attached library stands for all its units
// before it was expanded. Only units are taken.
TEST_F(Database, LibraryUnitsLoadByDrop) {
  type({"PACKAGE lp IS PROCEDURE p; END;", "PACKAGE BODY lp IS PROCEDURE p IS BEGIN NULL; END; END;",
        "PROCEDURE lq IS BEGIN NULL; END;", ".CREATE LIB \"my \"\"odd\"\" lib\" DATABASE",
        ".INSERT PROGRAM lp, lq LIB \"my \"\"odd\"\" lib\" NOCONFIRM", ".SAVE LIB \"my \"\"odd\"\" lib\"",
        ".CLOSE LIB \"my \"\"odd\"\" lib\"",
        ".DELETE PACKAGE lp", ".DELETE PROCEDURE lq", ".ATTACH LIB \"my \"\"odd\"\" lib\" DATABASE"});
  ASSERT_FALSE(unit("LQ")) << pane();
  Node attached = child(win->navigator()->root(), "Attached Libraries");
  Node lib = child(attached, "my \"\"odd\"\" lib");
  ASSERT_TRUE(lib) << pane();
  expand(lib);
  const std::vector<std::string> items = labels(lib);
  ASSERT_EQ(items.size(), 3u) << pane();
  Node spec = o().next(lib, Relation::FirstChild);
  Node body = o().next(spec, Relation::After);
  Node lq = o().next(body, Relation::After);
  // A library unit shows its specification's subprograms, read from a copy
  // that goes again.
  expand(spec);
  ASSERT_EQ(labels(spec), std::vector<std::string>{"Specification"}) << ui->errorAlertText();
  EXPECT_EQ(labels(child(spec, "Specification")), std::vector<std::string>{"p;"});
  EXPECT_FALSE(unit("LP", qz::kQzppuPackageSpec));
  ASSERT_TRUE(host->cx->currentNamespace);
  for (const auto& ns : host->cx->currentNamespace->children) EXPECT_NE(ns->name.value_or(""), "qzolc_tmp");
  EXPECT_EQ(send(units(), NodeEvent::MayDrop, {spec, lq}).answer, outline::kMayDrop);
  EXPECT_EQ(send(units(), NodeEvent::MayDrop, {}).answer, 0);
  EXPECT_EQ(send(units(), NodeEvent::MayDrop, {spec, attached}).answer, 0);

  EXPECT_TRUE(send(units(), NodeEvent::Drop, {spec, body}, units()).handled & outline::kHandled)
      << ui->errorAlertText();
  EXPECT_NE(pane().find(".LOAD PROGRAM LP LIB /\"my \"\"odd\"\" lib\" NAMESPACE / SPEC\n"), std::string::npos)
      << pane();
  EXPECT_NE(pane().find(".LOAD PROGRAM LP LIB /\"my \"\"odd\"\" lib\" NAMESPACE / BODY\n"), std::string::npos)
      << pane();
  EXPECT_TRUE(unit("LP", qz::kQzppuPackageSpec)) << pane();
  EXPECT_TRUE(unit("LP", qz::kQzppuPackageBody)) << pane();
  EXPECT_FALSE(unit("LQ"));

  // The library collapsed again stands for all of its units.
  send(lib, NodeEvent::CollapseAll);
  type({".DELETE PACKAGE lp"});
  ASSERT_FALSE(unit("LP", qz::kQzppuPackageSpec));
  EXPECT_TRUE(send(units(), NodeEvent::Drop, {lib}, units()).handled & outline::kHandled) << ui->errorAlertText();
  EXPECT_TRUE(unit("LQ")) << pane();
  EXPECT_TRUE(unit("LP", qz::kQzppuPackageSpec)) << pane();
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// Refuses the next attach announced to the session: the fault a reorder
// must survive.
struct RefuseAttach {
  int left = 1;
  static common::MsgCode notice(common::Env& env, void* data, std::uint32_t, void*, void*) {
    auto& r = *static_cast<RefuseAttach*>(data);
    if (r.left == 0) return 0;
    --r.left;
    env.errors().push(common::msgcode("qzcat", 5), {"refused"});
    return common::msgcode("qzcat", 5);
  }
};

// LA, B (a hostile name) and LC stored in the database and attached in that
// order; the Attached Libraries heading.
Node attachThree(Database& t, const std::string& b) {
  t.type({".CREATE LIB la DATABASE", ".SAVE LIB la", ".CLOSE LIB la", ".CREATE LIB \"" + b + "\" DATABASE",
          ".SAVE LIB \"" + b + "\"", ".CLOSE LIB \"" + b + "\"", ".CREATE LIB lc DATABASE", ".SAVE LIB lc",
          ".CLOSE LIB lc", ".ATTACH LIB la DATABASE END", ".ATTACH LIB \"" + b + "\" DATABASE END",
          ".ATTACH LIB lc DATABASE END"});
  return t.child(t.win->navigator()->root(), "Attached Libraries");
}

// Attached libraries reordered by drag: DETACH, then ATTACH in front of the
// library dropped on (at the end when dropped on the heading), names
// written as the scanner reads them back. An attach refused at the new
// place leaves the library at its old place. Onto another namespace's
// heading a library is attached there as well, and stays here.
TEST_F(Database, AttachedLibrariesReorderByDrop) {
  const std::string b = "b \"\"x\"\" lib";
  Node attached = attachThree(*this, b);
  using V = std::vector<std::string>;
  ASSERT_EQ(labels(attached), (V{"LA", b, "LC"})) << pane();
  qz::qzpns& root = *host->cx->currentNamespace;
  const auto order = [&] {
    V names;
    for (std::size_t i = 0; i < root.attached.count(); ++i) names.push_back(root.attached.at(i)->name());
    return names;
  };
  const auto drop = [&](Node onto, std::vector<Node> dragged) {
    return (send(onto, NodeEvent::Drop, std::move(dragged), onto).handled & outline::kHandled) != 0;
  };

  // Onto itself, or in front of the one it already precedes: nothing runs.
  const std::size_t quiet = pane().size();
  EXPECT_TRUE(drop(child(attached, "LA"), {child(attached, "LA")}));
  EXPECT_TRUE(drop(child(attached, b), {child(attached, "LA")}));
  EXPECT_TRUE(drop(attached, {child(attached, "LC")}));
  EXPECT_EQ(pane().size(), quiet) << pane();

  // Only attached libraries and their heading are taken.
  EXPECT_EQ(send(attached, NodeEvent::MayDrop, {child(attached, b), attached}).answer, outline::kMayDrop);
  EXPECT_EQ(send(attached, NodeEvent::MayDrop, {units()}).answer, 0);
  EXPECT_EQ(send(child(attached, "LA"), NodeEvent::MayDrop, {}).answer, 0);

  // The second onto the first, then onto the heading: to the end.
  EXPECT_TRUE(drop(child(attached, "LA"), {child(attached, b)})) << ui->errorAlertText();
  const std::size_t detachAt = pane().find(".DETACH LIB /\"" + b + "\"\n");
  const std::size_t attachAt = pane().find(".ATTACH LIB \"" + b + "\" DATABASE NAMESPACE / BEFORE LA NOCONFIRM\n");
  ASSERT_NE(detachAt, std::string::npos) << pane();
  ASSERT_NE(attachAt, std::string::npos) << pane();
  EXPECT_LT(detachAt, attachAt);
  EXPECT_EQ(labels(attached), (V{b, "LA", "LC"}));
  EXPECT_EQ(order(), (V{b, "LA", "LC"}));
  EXPECT_TRUE(drop(attached, {child(attached, b)})) << ui->errorAlertText();
  EXPECT_NE(pane().find(".ATTACH LIB \"" + b + "\" DATABASE NAMESPACE / END NOCONFIRM\n"), std::string::npos);
  EXPECT_EQ(labels(attached), (V{"LA", "LC", b}));
  EXPECT_EQ(order(), (V{"LA", "LC", b}));

  // Refused at the new place: attached again after its old neighbour, and
  // the refusal is what the drop answers.
  RefuseAttach refuse;
  host->cx->observers->add(0x4, &RefuseAttach::notice, &refuse);
  EXPECT_FALSE(drop(child(attached, "LA"), {child(attached, b)}));
  host->cx->observers->remove(&refuse);
  EXPECT_EQ(refuse.left, 0);
  const std::string shown = pane() + (alerts.empty() ? std::string() : alerts.front());
  EXPECT_NE(shown.find("cannot be attached"), std::string::npos) << shown;
  alerts.clear();
  EXPECT_NE(pane().find(".ATTACH LIB \"" + b + "\" DATABASE NAMESPACE / AFTER LC NOCONFIRM\n"), std::string::npos)
      << pane();
  EXPECT_EQ(order(), (V{"LA", "LC", b}));
  EXPECT_EQ(labels(attached), (V{"LA", "LC", b}));

  // Detached by Delete under its hostile name.
  EXPECT_TRUE(send(child(attached, b), NodeEvent::Delete).handled & outline::kHandled) << ui->errorAlertText();
  EXPECT_EQ(order(), (V{"LA", "LC"}));

  // Another namespace's heading: attached there too, nothing detached here.
  qz::qzpnsattrs a;
  a.mask = qz::kQzpnsName | qz::kQzpnsParent;
  a.name = "other ns";
  a.parent = host->cx->rootNamespace;
  qz::qzpns* other = qz::qzpnscreate(ui->env(), *host->cx, a);
  ASSERT_TRUE(other);
  type({".ATTACH LIB \"" + b + "\" DATABASE NAMESPACE /\"other ns\" END"});
  ASSERT_EQ(other->attached.count(), 1u) << pane();
  nav::Request r;
  r.ns = other;
  Node there = nav::qzoalcreate(*win->navigator(), win->navigator()->root(), Relation::LastChild, r);
  ASSERT_TRUE(there);
  EXPECT_TRUE(drop(child(there, b), {child(attached, "LC")})) << ui->errorAlertText();
  EXPECT_NE(pane().find(".ATTACH LIB LC DATABASE NAMESPACE /\"other ns\" BEFORE \"" + b + "\" NOCONFIRM\n"),
            std::string::npos)
      << pane();
  EXPECT_EQ(labels(there), (V{"LC", b}));
  EXPECT_EQ(order(), (V{"LA", "LC"}));
}

// Delete on the Attached Libraries heading detaches each library selected
// under it (hostile names quoted) and leaves the others attached.
TEST_F(Database, DeleteOnAttachedLibrariesDetachesTheSelectedOnes) {
  const std::string b = "b \"\"x\"\" lib";
  Node attached = attachThree(*this, b);
  using V = std::vector<std::string>;
  ASSERT_EQ(labels(attached), (V{"LA", b, "LC"})) << pane();
  ASSERT_EQ(o().select(child(attached, "LA"), true, true), outline::Status::Ok);
  ASSERT_EQ(o().select(child(attached, b), true, false), outline::Status::Ok);
  EXPECT_TRUE(send(attached, NodeEvent::Delete).handled & outline::kHandled) << ui->errorAlertText();
  EXPECT_NE(pane().find(".DETACH LIB /LA\n"), std::string::npos) << pane();
  EXPECT_NE(pane().find(".DETACH LIB /\"" + b + "\"\n"), std::string::npos) << pane();
  EXPECT_EQ(labels(attached), (V{"LC"}));
  qz::qzpns& root = *host->cx->currentNamespace;
  ASSERT_EQ(root.attached.count(), 1u);
  EXPECT_EQ(root.attached.at(0)->name(), "LC");
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// Libraries stored in files reorder like those in the database: attached
// again from their files at the new place.
TEST_F(Navigator, AttachedFileLibrariesReorderByDrop) {
  QTemporaryDir files;
  ASSERT_TRUE(files.isValid());
  const auto file = [&](const char* name) { return files.filePath(name).toStdString(); };
  type({".CREATE LIB \"" + file("fa.hvl") + "\" FILESYSTEM", ".SAVE LIB fa", ".CLOSE LIB fa",
        ".CREATE LIB \"" + file("fb.hvl") + "\" FILESYSTEM", ".SAVE LIB fb", ".CLOSE LIB fb",
        ".ATTACH LIB \"" + file("fa.hvl") + "\" FILESYSTEM END",
        ".ATTACH LIB \"" + file("fb.hvl") + "\" FILESYSTEM END"});
  Node attached = child(win->navigator()->root(), "Attached Libraries");
  using V = std::vector<std::string>;
  ASSERT_EQ(labels(attached), (V{"fa", "fb"})) << pane();
  qz::qzpns& root = *host->cx->currentNamespace;
  const auto order = [&] {
    V names;
    for (std::size_t i = 0; i < root.attached.count(); ++i) names.push_back(root.attached.at(i)->name());
    return names;
  };
  Node fb = child(attached, "fb");
  EXPECT_TRUE(send(child(attached, "fa"), NodeEvent::Drop, {fb}, child(attached, "fa")).handled & outline::kHandled)
      << ui->errorAlertText();
  const std::size_t detachAt = pane().find(".DETACH LIB /\"fb\"\n");
  const std::size_t attachAt =
      pane().find(".ATTACH LIB \"" + file("fb.hvl") + "\" FILESYSTEM NAMESPACE / BEFORE \"fa\" NOCONFIRM\n");
  ASSERT_NE(detachAt, std::string::npos) << pane();
  ASSERT_NE(attachAt, std::string::npos) << pane();
  EXPECT_LT(detachAt, attachAt);
  EXPECT_EQ(order(), (V{"fb", "fa"}));
  EXPECT_EQ(labels(attached), (V{"fb", "fa"}));
  // The moved library still reads its units from its file.
  ASSERT_EQ(root.attached.count(), 2u);
  ASSERT_TRUE(root.attached.at(0)->storage && root.attached.at(0)->storage->location);
  EXPECT_EQ(root.attached.at(0)->storage->location->name, file("fb.hvl"));
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// New on the Attached Libraries heading opens the attach dialog for its
// namespace (attaching at the front); on a library, one that attaches
// after that library, also when its name needs quotes.
TEST_F(Database, NewOnAttachedLibrariesOpensTheAttachDialog) {
  const std::string b = "b \"\"x\"\" lib";
  type({".CREATE LIB la DATABASE", ".SAVE LIB la", ".CLOSE LIB la", ".CREATE LIB \"" + b + "\" DATABASE",
        ".SAVE LIB \"" + b + "\"", ".CLOSE LIB \"" + b + "\"", ".ATTACH LIB \"" + b + "\" DATABASE"});
  Node attached = child(win->navigator()->root(), "Attached Libraries");
  EXPECT_TRUE(send(attached, NodeEvent::New).handled & outline::kHandled) << ui->errorAlertText();
  auto* at = dialogs::findModule<dialogs::AttachDialog>(*ui);
  ASSERT_TRUE(at && at->isOpen());
  at->setText(at->kName, "LA");
  at->setChecked(at->kDatabase, true);
  EXPECT_EQ(at->accept(), 0) << pane();
  EXPECT_NE(pane().find(".ATTACH LIB LA DATABASE NAMESPACE / START\n"), std::string::npos) << pane();
  EXPECT_EQ(labels(attached), (std::vector<std::string>{"LA", b}));

  type({".DETACH LIB la"});
  EXPECT_TRUE(send(child(attached, b), NodeEvent::New).handled & outline::kHandled) << ui->errorAlertText();
  at = dialogs::findModule<dialogs::AttachDialog>(*ui);
  ASSERT_TRUE(at && at->isOpen());
  at->setText(at->kName, "LA");
  at->setChecked(at->kDatabase, true);
  EXPECT_EQ(at->accept(), 0) << pane();
  EXPECT_NE(pane().find(".ATTACH LIB LA DATABASE NAMESPACE / AFTER \"" + b + "\"\n"), std::string::npos) << pane();
  EXPECT_EQ(labels(attached), (std::vector<std::string>{b, "LA"}));
}

// Once the popup menu is up: notes its items (enabled or not) and presses
// the key.
void chooseInMenu(Qt::Key key, std::map<std::string, bool>& offered) {
  QTimer::singleShot(0, [key, &offered] {
    auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!m || !m->isVisible()) return chooseInMenu(key, offered);
    for (QAction* a : m->actions())
      if (!a->isSeparator()) offered[a->text().toStdString()] = a->isEnabled();
    QTest::keyClick(m, key);
  });
}

// The stored unit's popup menu offers what its enable word turns on (no
// Copy: stored units do not go to the clipboard) and carries out the chosen
// item on the selection. Compile-invalid compiles only an invalid unit,
// compile-all any; the heading does either over its units; Delete drops
// after the question and the node goes.
TEST_F(Database, StoredUnitMenuCompileAndDrop) {
  type({"CREATE PROCEDURE good IS BEGIN NULL; END;", "CREATE PROCEDURE bad IS BEGIN nothing_here; END;"});
  Node stored = child(myOwner(), "Stored Program Units");
  expand(stored);
  ASSERT_EQ(labels(stored).size(), 2u);
  Node bad = o().next(stored, Relation::FirstChild);
  Node good = o().next(bad, Relation::After);
  auto count = [this](const std::string& text) {
    const std::string p = pane();
    std::size_t n = 0;
    for (std::size_t at = p.find(text); at != std::string::npos; at = p.find(text, at + 1)) ++n;
    return n;
  };
  const std::string alterGood = "ALTER PROCEDURE GOOD COMPILE;", alterBad = "ALTER PROCEDURE BAD COMPILE;";
  EXPECT_EQ(send(good, NodeEvent::CompileNotCompiled).handled, outline::kHandled);
  EXPECT_EQ(count(alterGood), 0u);
  send(bad, NodeEvent::CompileNotCompiled);
  EXPECT_EQ(count(alterBad), 1u) << pane();
  EXPECT_EQ(send(good, NodeEvent::CompileAll).handled, outline::kHandled) << ui->errorAlertText();
  EXPECT_EQ(count(alterGood), 1u) << pane();
  send(stored, NodeEvent::CompileNotCompiled);
  EXPECT_EQ(count(alterBad), 2u) << pane();
  EXPECT_EQ(count(alterGood), 1u) << pane();

  // The menu on GOOD: Delete chosen, the question answered yes.
  std::map<std::string, bool> offered;
  chooseInMenu(Qt::Key_D, offered);
  outline::NodeEventRecord e;
  e.code = NodeEvent::Popup;
  e.node = good;
  e.popupView = o().view();
  o().send(good, e);
  EXPECT_EQ(e.handled, outline::kHandled) << ui->errorAlertText();
  EXPECT_EQ(offered, (std::map<std::string, bool>{{"&Open", true}, {"&Edit", true}, {"&Compile", true},
                                                  {"Co&py", false}, {"&Delete", true}, {"&Grant...", true}}));
  ASSERT_FALSE(asked.empty());
  EXPECT_NE(pane().find("DROP PROCEDURE GOOD;"), std::string::npos) << pane();
  ASSERT_EQ(labels(stored).size(), 1u);
  EXPECT_EQ(o().next(stored, Relation::FirstChild), bad);

  // New on the heading: the unit made in the new-unit dialog opens in the
  // stored-unit editor; a cancelled dialog opens nothing.
  QTimer::singleShot(0, [&] {
    auto* d = dialogs::findModule<dialogs::NewUnitDialog>(*ui);
    if (!d) return ADD_FAILURE();
    d->setText(d->kName, "made_there");
    d->accept();
  });
  EXPECT_EQ(send(stored, NodeEvent::New).handled, outline::kHandled) << ui->errorAlertText();
  ASSERT_TRUE(ui->opened);
  ASSERT_EQ(ui->opened->stored.size(), 1u);
  EXPECT_EQ(ui->opened->stored[0]->unitName(), "MADE_THERE");
  QTimer::singleShot(0, [&] {
    if (auto* d = dialogs::findModule<dialogs::NewUnitDialog>(*ui)) d->cancel();
  });
  EXPECT_EQ(send(bad, NodeEvent::New).handled, outline::kHandled) << ui->errorAlertText();
  EXPECT_EQ(ui->opened->stored.size(), 1u);
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

}  // namespace

// The Java importer's windows in the windowed environment: the class tree
// over the VM's class path, the class field, Import creating a package
// specification and body that compile and call the Java class, failures in
// the messages pane, the replacement question and its suppression, the
// options kept in the preference store across sessions, and the resolver
// grid.
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include "dialogs/qzuji.h"
#include "dialogs/qzujn.h"
#include "dialogs/qzujo.h"
#include "dialogs/qzujr.h"
#include "dialogs/qzuow.h"
#include "fixture.h"
#include "window_input.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpsu.h"
#include "packages/qzpbu.h"
#include "packages/qzpbujava.h"
#include "toolkit/codes.h"
#include "toolkit/controls.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"
#include "units/qzppulookup.h"
#include "units/qzpmg.h"

using namespace uitest;
using outline::Node;
using outline::Relation;
namespace tc = toolkit::controls;

namespace {

struct Importer : Ide {
  QTemporaryDir config;  // the preference store's folder, per test
  int asked = 0;         // replacement questions asked
  int answer = 1;

  void SetUp() override {
    ASSERT_TRUE(config.isValid());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qunsetenv("HALVEC_PREFS");
    Ide::SetUp();
    hook();
  }
  void hook() {
    ui->confirmHook = [this](common::MsgCode code, std::string_view, int) {
      if (code == qz::kQzppuAskRemove) ++asked;
      return answer;
    };
  }
  std::string label(outline::Outline& o, Node n) {
    outline::NodeDisplay d;
    o.nodeDisplay(n, d);
    return d.label;
  }
  Node child(outline::Outline& o, Node parent, std::string_view l) {
    for (Node c = o.next(parent, Relation::FirstChild); c; c = o.next(c, Relation::After))
      if (label(o, c) == l) return c;
    return {};
  }
  Node path(outline::Outline& o, std::initializer_list<std::string_view> parts) {
    Node n = o.root();
    for (std::string_view p : parts) {
      n = child(o, n, p);
      if (!n) {
        ADD_FAILURE() << "no node " << p;
        return {};
      }
    }
    return n;
  }
  bool sensitive(dialogs::Dialog& d, int index) { return session->widget(d.control(index))->isEnabled(); }
  void typeInto(dialogs::Dialog& d, int index, const QString& text) {
    auto* f = qobject_cast<QLineEdit*>(session->widget(d.control(index)));
    ASSERT_TRUE(f);
    f->clear();
    QTest::keyClicks(f, text);
    QApplication::processEvents();
  }
  qz::qzppu* unit(const char* name, std::uint32_t kinds) { return qz::qzppufind(ui->env(), *host->cx, name, kinds); }
  bool suppressed() { return qz::qzpsuissuppressed(ui->env(), *host->cx, 0, qz::kQzppuAskRemove) != 0; }
};

TEST_F(Importer, MenuOpensTheTreeAndImportedPackageCallsJava) {
  // The host's menu entry opens the window.
  toolkit::Window main = ui->load("qzuow");
  ASSERT_TRUE(main);
  dialogs::MainWindow mainWindow(*ui, main);
  toolkit::Event e;
  e.code = toolkit::EventCode::MenuCommand;
  e.window = main;
  e.word2 = dialogs::MainWindow::kJavaImporter;
  session->send(e);
  auto* w = dialogs::findModule<dialogs::JavaImporterWindow>(*ui);
  ASSERT_TRUE(w) << (alerts.empty() ? "" : alerts.back());
  ASSERT_TRUE(w->isOpen());
  EXPECT_FALSE(sensitive(*w, dialogs::JavaImporterWindow::kImport));
  EXPECT_FALSE(session->widget(w->control(dialogs::JavaImporterWindow::kHelp))->isVisible());

  // Packages carry no icon; classes the program-unit icon, and a path.
  outline::Outline& o = *w->tree();
  Node jvm = path(o, {"halvec", "jvm"});
  Node probe = child(o, jvm, "Probe");
  ASSERT_TRUE(probe);
  outline::NodeDisplay pd, cd;
  o.nodeDisplay(jvm, pd);
  o.nodeDisplay(probe, cd);
  EXPECT_EQ(pd.icon, -1);
  EXPECT_EQ(cd.icon, 8);
  dialogs::JavaImporterWindow& win = *w;
  java::Helper helper;
  ASSERT_EQ(helper.start(), java::kOk);
  EXPECT_FALSE(dialogs::javaClassPath(helper, o, jvm));
  EXPECT_EQ(dialogs::javaClassPath(helper, o, probe), "halvec.jvm.Probe");

  // Selecting two classes fills the list and the field with "a;b".
  Node tree = path(o, {"quorin", "tbz", "javaImporter", "JCTree"});
  ASSERT_EQ(o.select(probe, true, true), toolkit::Status::Ok);
  ASSERT_EQ(o.select(tree, true, false), toolkit::Status::Ok);
  QApplication::processEvents();
  EXPECT_EQ(win.classList(), (std::vector<std::string>{"halvec.jvm.Probe", "quorin.tbz.javaImporter.JCTree"}));
  EXPECT_EQ(win.text(dialogs::JavaImporterWindow::kClassField), "halvec.jvm.Probe;quorin.tbz.javaImporter.JCTree");
  EXPECT_TRUE(sensitive(win, dialogs::JavaImporterWindow::kImport));
  // Deselecting empties both again.
  o.select({}, false, true);
  QApplication::processEvents();
  EXPECT_TRUE(win.classList().empty());
  EXPECT_EQ(win.text(dialogs::JavaImporterWindow::kClassField), "");
  EXPECT_FALSE(sensitive(win, dialogs::JavaImporterWindow::kImport));

  o.select(probe, true, true);
  QApplication::processEvents();
  QTest::mouseClick(session->widget(win.control(dialogs::JavaImporterWindow::kImport)), Qt::LeftButton);
  EXPECT_EQ(win.messages(), "Importing halvec.jvm.Probe...\nCreated the package PROBE.\n");
  EXPECT_TRUE(alerts.empty()) << alerts.front();
  qz::qzppu* spec = unit("PROBE", qz::kQzppuPackageSpec);
  qz::qzppu* body = unit("PROBE", qz::kQzppuPackageBody);
  ASSERT_TRUE(spec && body);
  // Compiled by the import (the session got the Java packages when the
  // importer started Java): a block calls the Java class through them at
  // once.
  for (qz::qzppu* u : {spec, body}) {
    EXPECT_TRUE(u->is(qz::kQzppuCompiled));
    for (const auto& m : u->messages)
      if (m->number) ADD_FAILURE() << m->number << " " << m->text.value_or("");
  }
  type({"BEGIN TEXT_IO.PUT_LINE('sum ' || PROBE.ADD(40, 2) || ' ' || PROBE.ECHO('java')); END;"});
  EXPECT_NE(pane().find("\nsum 42 java\n"), std::string::npos) << pane();
  // Opening the importer again registers nothing twice.
  const std::size_t rows = host->cx->builtinRows->size();
  EXPECT_EQ(qz::qzpbujavaregister(ui->env(), *host->cx), 0u);
  EXPECT_EQ(host->cx->builtinRows->size(), rows);

  // Closing keeps the list; a second Import asks once before replacing the
  // package (its specification and body go, or stay, together), and says
  // when it kept them.
  EXPECT_EQ(win.cancel(), 0u);
  EXPECT_FALSE(win.isOpen());
  answer = 0;
  EXPECT_EQ(win.import(), 0u);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(unit("PROBE", qz::kQzppuPackageSpec), spec);  // declined: kept
  EXPECT_NE(win.messages().find("The package PROBE was not replaced: its program units were kept.\n"),
            std::string::npos)
      << win.messages();
}

TEST_F(Importer, TypedNamesFailingClassesAndTheReplaceOption) {
  auto* w = dialogs::JavaImporterWindow::open(*ui);
  ASSERT_TRUE(w) << (alerts.empty() ? "" : alerts.back());
  // A name, an empty name (null to Java), a missing class, blanks dropped.
  typeInto(*w, dialogs::JavaImporterWindow::kClassField,
           "halvec.jvm.Probe; ;no.such.Klass;java.lang.Math;java.lang.Character");
  EXPECT_TRUE(sensitive(*w, dialogs::JavaImporterWindow::kImport));
  QTest::mouseClick(session->widget(w->control(dialogs::JavaImporterWindow::kImport)), Qt::LeftButton);
  EXPECT_EQ(w->classList(), (std::vector<std::string>{"halvec.jvm.Probe", "", "no.such.Klass", "java.lang.Math",
                                                   "java.lang.Character"}));
  const std::string m = w->messages();
  EXPECT_NE(m.find("Created the package PROBE.\nImporting ...\nThe import failed: "
                   "java.lang.ClassNotFoundException: no class name was given\n"),
            std::string::npos)
      << m;
  EXPECT_NE(m.find("Importing no.such.Klass...\nThe import failed: java.lang.ClassNotFoundException: no class "
                   "no.such.Klass on the class path\n"),
            std::string::npos)
      << m;
  // A class of the Java library whose overloads share Halvec forms compiles.
  EXPECT_NE(m.find("Importing java.lang.Math...\nCreated the package MATH.\n"), std::string::npos) << m;
  // Its char overloads stand beside int ones: the package still compiles.
  EXPECT_NE(m.find("Importing java.lang.Character...\nCreated the package CHARACTER.\n"), std::string::npos) << m;
  EXPECT_TRUE(alerts.empty());

  // Box 3 cleared: the import replaces without asking, and the suppression
  // is taken back afterwards.
  auto* opts = dialogs::ImportOptionsDialog::open(*ui);
  ASSERT_TRUE(opts);
  opts->setChecked(3, false);
  ASSERT_EQ(opts->accept(), 0u);
  ASSERT_EQ(w->import(), 0u);
  EXPECT_EQ(asked, 0);
  const std::string again = w->messages();
  EXPECT_NE(again.find("Created the package PROBE.", again.find("Created the package PROBE.") + 1), std::string::npos)
      << again;
  EXPECT_FALSE(suppressed());

  // Typing after a selection keeps the typed text and appends the class.
  outline::Outline& o = *w->tree();
  typeInto(*w, dialogs::JavaImporterWindow::kClassField, "x.Y");
  o.select(path(o, {"halvec", "jvm", "Probe"}), true, true);
  QApplication::processEvents();
  EXPECT_EQ(w->text(dialogs::JavaImporterWindow::kClassField), "x.Y;halvec.jvm.Probe");
  EXPECT_EQ(w->classList(), std::vector<std::string>{"halvec.jvm.Probe"});
}

// The row of a path of labels in the tree's view, each level opened as a
// user opens it: a click on the row and the Right key.
QModelIndex openRow(QAbstractItemView* view, std::initializer_list<std::string_view> labels) {
  QModelIndex at;
  for (std::string_view l : labels) {
    QAbstractItemModel* m = view->model();
    QModelIndex found;
    for (int r = 0; r < m->rowCount(at) && !found.isValid(); ++r) {
      const QModelIndex c = m->index(r, 0, at);
      if (c.data(Qt::DisplayRole).toString().toStdString() == l) found = c;
    }
    if (!found.isValid()) {
      ADD_FAILURE() << "no row " << l << " among " << m->rowCount(at) << " first "
                    << m->index(0, 0, at).data(Qt::DisplayRole).toString().toStdString();
      return {};
    }
    view->scrollTo(found);
    QApplication::processEvents();
    clickThrough(view->viewport(), view->visualRect(found).center());
    keyThrough(view, Qt::Key_Right);
    QApplication::processEvents();
    at = found;
  }
  return at;
}

TEST_F(Importer, TheRuntimesClassesAreInTheTreeAndANothingToWrapClassSaysWhy) {
  auto* w = dialogs::JavaImporterWindow::open(*ui);
  ASSERT_TRUE(w) << (alerts.empty() ? "" : alerts.back());
  using W = dialogs::JavaImporterWindow;
  QWidget* field = session->widget(w->control(W::kClassField));
  QWidget* import = session->widget(w->control(W::kImport));

  // A class that is there but has no static member to wrap: the reason,
  // with no exception name saying the class is missing.
  clickThrough(field);
  typeThrough(field, "java.lang.StringBuilder");
  QApplication::processEvents();
  clickThrough(import);
  EXPECT_EQ(w->messages(),
            "Importing java.lang.StringBuilder...\nThe import failed: java.lang.StringBuilder has no public static "
            "method or field with a Halvec form (only static members are wrapped); no package was made\n");

  // The tree holds the runtime's packages beside the class path's, and a
  // runtime class chosen there imports; its whole numbers stay whole.
  auto* view = qobject_cast<QAbstractItemView*>(session->widget(w->tree()->view()));
  ASSERT_TRUE(view);
  std::vector<std::string> top;
  for (Node c = w->tree()->next(w->tree()->root(), Relation::FirstChild); c; c = w->tree()->next(c, Relation::After))
    top.push_back(label(*w->tree(), c));
  for (const char* p : {"halvec", "java", "javax", "quorin"})
    EXPECT_NE(std::find(top.begin(), top.end(), p), top.end()) << p;
  EXPECT_TRUE(path(*w->tree(), {"java", "util", "Collections"}));
  EXPECT_FALSE(child(*w->tree(), path(*w->tree(), {"java", "lang"}), "StringLatin1"));  // not public
  // The root's row has no label: it is opened first, as its arrow is.
  const QModelIndex string = openRow(view, {"", "java", "lang", "String"});
  ASSERT_TRUE(string.isValid());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w->classList().empty(); }, 5000));
  EXPECT_EQ(w->classList(), std::vector<std::string>{"java.lang.String"});
  clickThrough(import);
  EXPECT_NE(w->messages().find("Importing java.lang.String...\nCreated the package STRING.\n"), std::string::npos)
      << w->messages();
  type({"BEGIN TEXT_IO.PUT_LINE('valueOf ' || STRING.VALUEOF(42) || ' ' || STRING.VALUEOF(7.5)); END;"});
  EXPECT_NE(pane().find("\nvalueOf 42 7.5\n"), std::string::npos) << pane();
}

TEST_F(Importer, OptionsPersistAcrossSessionsAndCancelKeepsTheSavedValue) {
  auto* d = dialogs::ImportOptionsDialog::open(*ui);
  ASSERT_TRUE(d);
  // Nothing saved: boxes 0 to 2 clear, box 3 ticked.
  EXPECT_EQ((std::vector<bool>{d->checked(0), d->checked(1), d->checked(2), d->checked(3)}),
            (std::vector<bool>{false, false, false, true}));
  EXPECT_FALSE(session->widget(d->control(dialogs::ImportOptionsDialog::kHelp))->isVisible());
  d->setChecked(0, true);
  d->setChecked(3, false);
  QTest::mouseClick(session->widget(d->control(dialogs::ImportOptionsDialog::kOk)), Qt::LeftButton);
  EXPECT_FALSE(d->isOpen());
  // Cancel forgets what was ticked; the next open shows the saved value.
  d = dialogs::ImportOptionsDialog::open(*ui);
  d->setChecked(1, true);
  d->cancel();

  // Another session over the same configuration folder.
  std::string why;
  auto host2 = ui::startHostSession("/", why);
  ASSERT_TRUE(host2) << why;
  toolkit::Session session2;
  ui::UiContext ui2(session2, *layouts, *host2->cx);
  std::uint16_t options = 0;
  ASSERT_EQ(dialogs::ImportOptionsDialog::retrieve(ui2, options), 0u);
  EXPECT_EQ(options, 0x9);
  auto* d2 = dialogs::ImportOptionsDialog::open(ui2);
  ASSERT_TRUE(d2);
  EXPECT_EQ((std::vector<bool>{d2->checked(0), d2->checked(1), d2->checked(2), d2->checked(3)}),
            (std::vector<bool>{true, false, false, false}));
  dialogs::destroyAll(ui2);
}

TEST_F(Importer, AStoreThatCannotBeReadStopsTheImportAndTheDialog) {
  QDir(config.path()).mkpath("halvec");
  QFile f(config.path() + "/halvec/prefs.ini");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[JavaImporter]\nImportOptions = nonsense\n");
  f.close();
  EXPECT_FALSE(dialogs::ImportOptionsDialog::open(*ui));
  EXPECT_EQ(ui->env().errors().last(), ui::kUcxToolkit);
  ui->env().errors().clear();
  auto* w = dialogs::JavaImporterWindow::open(*ui);
  ASSERT_TRUE(w);
  typeInto(*w, dialogs::JavaImporterWindow::kClassField, "halvec.jvm.Probe");
  EXPECT_EQ(w->import(), ui::kUcxToolkit);
  EXPECT_EQ(w->messages(), "");
  EXPECT_FALSE(unit("PROBE", qz::kQzppuPackageSpec));
}

TEST_F(Importer, ResolverReturnsItsPairsInGridOrder) {
  std::vector<qz::qzujrentry> got;
  int calls = 0;
  dialogs::ResolverRequest r;
  r.callback = [&](ui::UiContext&, dialogs::ResolverDialog&, const std::vector<qz::qzujrentry>& rows) {
    ++calls;
    got = rows;
    return common::MsgCode{0};
  };
  r.initialSchema = "NOBODY";  // not an owner: PUBLIC is chosen
  r.entries = {{"S1", "a.*"}, {"S2", "b.*"}};
  auto* d = dialogs::ResolverDialog::open(*ui, r);
  ASSERT_TRUE(d);
  using D = dialogs::ResolverDialog;
  EXPECT_EQ(d->text(D::kSchema), "PUBLIC");
  auto* table = qobject_cast<QTableWidget*>(session->widget(d->control(D::kGrid)));
  ASSERT_TRUE(table);
  ASSERT_EQ(table->rowCount(), 2);
  // Row 0 is selected after the fill: its pattern is in the field.
  EXPECT_EQ(d->grid().selected(), std::optional<std::size_t>(0));

  // A click on row 1 shows it; Add puts the new row above it.
  table->selectRow(1);
  QApplication::processEvents();
  EXPECT_EQ(d->text(D::kName), "b.*");
  EXPECT_TRUE(sensitive(*d, D::kRemove));
  typeInto(*d, D::kName, "c.*");
  EXPECT_TRUE(sensitive(*d, D::kAdd));
  QTest::mouseClick(session->widget(d->control(D::kAdd)), Qt::LeftButton);
  EXPECT_EQ(table->item(1, 0)->text(), "c.*");
  EXPECT_EQ(table->item(1, 1)->text(), "S2");  // the schema list shows the selected row's
  // A pattern that would change the RESOLVER clause is refused.
  typeInto(*d, D::kName, "x') , ('y");
  QTest::mouseClick(session->widget(d->control(D::kAdd)), Qt::LeftButton);
  EXPECT_EQ(table->rowCount(), 3);
  ASSERT_FALSE(alerts.empty());
  EXPECT_NE(alerts.back().find("may not hold"), std::string::npos) << alerts.back();
  // Remove the first row; OK hands the rest over top to bottom and closes.
  d->selectRow(0);
  QTest::mouseClick(session->widget(d->control(D::kRemove)), Qt::LeftButton);
  QTest::mouseClick(session->widget(d->control(D::kOk)), Qt::LeftButton);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(got, (std::vector<qz::qzujrentry>{{"S2", "c.*"}, {"S2", "b.*"}}));
  EXPECT_FALSE(d->isOpen());
  EXPECT_EQ(table->rowCount(), 0);

  // A callback that fails keeps the dialog open with its rows.
  r.callback = [](ui::UiContext& u, dialogs::ResolverDialog&, const std::vector<qz::qzujrentry>&) {
    u.env().errors().push(ui::kUcxToolkit, {"refused"});
    return ui::kUcxToolkit;
  };
  r.entries = {{"S3", "d.*"}};
  d = dialogs::ResolverDialog::open(*ui, r);
  EXPECT_EQ(d->accept(), ui::kUcxToolkit);
  EXPECT_TRUE(d->isOpen());
  EXPECT_EQ(d->grid().entries().size(), 1u);
}

}  // namespace

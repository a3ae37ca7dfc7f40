// The conversion's windows driven by the real interactive run, offscreen:
// progress, a confirmation per asked item (convert, ignore, convert all,
// ignore all, close box, options), the options dialog and the summary.
#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QAbstractButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/env.h"
#include "convert/qzpcv.h"
#include "convert/qzpcvscan.h"
#include "convert/qzzcx.h"
#include "convert/qzzcxrun.h"
#include "dialogs/qzzcv.h"
#include "dialogs/qzzcw.h"
#include "dialogs/qzzop.h"
#include "dialogs/qzzpr.h"
#include "dialogs/qzzsm.h"
#include "fixture.h"
#include "window_input.h"
#include "prefs/store.h"
#include "foundation/qzpcx.h"
#include "toolkit/controls.h"
#include "toolkit/editor.h"
#include "ui/qzucx.h"
#include "ui/qzupw.h"
#include "units/qzppu.h"

using namespace uitest;
using dialogs::ConfirmWindow;
using dialogs::OptionsDialog;
using dialogs::SummaryWindow;

namespace {

// The run's windows, with what the progress window showed before each unit.
struct RecordingWindows : dialogs::ConversionWindows {
  using ConversionWindows::ConversionWindows;
  ui::UiContext* ctx = nullptr;
  std::vector<int> gauge;
  std::vector<std::string> titles;
  std::function<void()> onProgress;
  common::MsgCode progress(common::Env& env, std::string_view message, int percent) override {
    const common::MsgCode rc = ConversionWindows::progress(env, message, percent);
    auto* w = dialogs::findModule<dialogs::ProgressWindow>(*ctx);
    gauge.push_back(w ? w->percent() : -1);
    if (onProgress) onProgress();
    return rc;
  }
};

struct Conversion : Ide {
  // The options go to a store of the test's own.
  void SetUp() override {
    Ide::SetUp();
    prefs::setPrefsPath(data.filePath("prefs.ini").toStdString());
  }
  void TearDown() override {
    prefs::setPrefsPath("");
    Ide::TearDown();
  }
  std::uint32_t stored(std::string_view key) {
    const prefs::PrefLookup v = prefs::PrefStore().get("WKConvert", key);
    return v.status == prefs::PrefStatus::Found ? v.value.value : 0xDEAD;
  }
  std::vector<qz::qzppu*> units;
  // Answers for the confirmation window, one per item it shows.
  std::vector<std::function<void(ConfirmWindow&)>> script;
  std::size_t asked = 0;

  qz::qzppu* unit(std::string_view text) {
    qz::qzppuattrs a;
    std::string t(text);
    a.words(qz::pa::kSource | qz::pa::kSourceLength);
    a.source.text = t.c_str();
    a.source.length = t.size();
    qz::qzppu* u = qz::qzppucreate(ui->env(), *host->cx, a);
    EXPECT_NE(u, nullptr);
    EXPECT_EQ(qz::qzpcvmarkv1v2(ui->env(), *u, 3), 0u);
    qz::qzpcvgstate(ui->env(), *u)->items = std::make_unique<qz::qzpcvlist>();
    units.push_back(u);
    return u;
  }
  void item(qz::qzppu& u, std::uint32_t kind, std::string_view needle, std::optional<std::string> text = {}) {
    const std::string_view src = *u.source;
    const std::size_t b = src.find(needle);
    ASSERT_NE(b, std::string_view::npos) << needle;
    qz::qzpcvdesc d;
    d.mask = qz::kQzpcvdKind | qz::kQzpcvdLine | qz::kQzpcvdColumn | qz::kQzpcvdText;
    d.kind = kind;
    qz::qzpcvlinecol(src, qz::qzpcvchars(src.substr(0, b)), d.line, d.column);
    d.text = std::move(text);
    ASSERT_EQ(qz::qzpcvinsert(ui->env(), u, d), 0u);
  }
  // Runs the interactive conversion over the units; each time the
  // confirmation window shows an item, the next answer of the script runs.
  int run(RecordingWindows& w) {
    w.ctx = ui;
    QTimer timer;
    timer.setInterval(0);
    const void* answered = nullptr;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* c = dialogs::findModule<ConfirmWindow>(*ui);
      if (!c || !c->isOpen() || !session->isShown(c->window())) return;
      if (asked >= script.size()) {
        ADD_FAILURE() << "asked about more items than scripted";
        click(*c, ConfirmWindow::kIgnore);
        return;
      }
      // Each answer runs once per shown item.
      if (answered == c->item()) return;
      answered = c->item();
      script[asked++](*c);
    });
    timer.start();
    std::vector<qz::qzppu*> list = units;
    qz::qzzcxdesc d;
    d.mask = qz::kQzzcxUnits | qz::kQzzcxLogName | qz::kQzzcxTitle;
    d.units = &list;
    d.title = "OLDLIB";
    const std::string log = data.filePath("conv.hvg").toStdString();
    d.logName = log;
    return w.run(d);
  }
  void click(dialogs::Dialog& d, int index) {
    auto* b = qobject_cast<QAbstractButton*>(session->widget(d.control(index)));
    ASSERT_TRUE(b) << index;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  void shotOf(dialogs::Dialog& d, const std::string& name) {
    QApplication::processEvents();
    EXPECT_TRUE(session->widget(d.window())
                    ->grab()
                    .save(QString::fromStdString(std::string(QZ_SHOTS) + "/" + name + ".png")));
  }
  // The confirmation window's selected text.
  std::string selected(ConfirmWindow& c) {
    auto* v = qobject_cast<QPlainTextEdit*>(session->widget(session->findView(c.window(), "item")));
    return v ? v->textCursor().selectedText().toStdString() : std::string("<no view>");
  }
  std::string label(dialogs::Dialog& d, int index) {
    std::string t;
    toolkit::controls::text(*session, d.control(index), t);
    return t;
  }
  SummaryWindow* summary() {
    SummaryWindow* found = nullptr;
    for (const auto& r : ui->dialogRecords)
      if (r->resource() == "qzzsm" && r->isOpen()) found = static_cast<SummaryWindow*>(r.get());
    return found;
  }
  // The summary's lines under the root: units and, indented, their entries.
  std::vector<std::string> lines(SummaryWindow& s) {
    std::vector<std::string> out;
    outline::Outline& o = *s.tree();
    for (outline::Node u = o.next(o.root(), outline::Relation::FirstChild); u; u = o.next(u, outline::Relation::After)) {
      outline::NodeDisplay d;
      o.nodeDisplay(u, d);
      out.push_back(d.label);
      for (outline::Node c = o.next(u, outline::Relation::FirstChild); c; c = o.next(c, outline::Relation::After)) {
        o.nodeDisplay(c, d);
        out.push_back("  " + d.label);
      }
    }
    return out;
  }
};

TEST_F(Conversion, ConvertIgnoreAndCloseBoxWithProgressAndSummary) {
  qz::qzppu* a = unit("PROCEDURE a(x OUT NUMBER := 1) IS c CHAR(2); BEGIN NULL; END;");
  item(*a, qz::kQzpcvOutDefault, ":=");
  item(*a, qz::kQzpcvChar, "CHAR(2)", "CHAR");
  qz::qzppu* b = unit("PROCEDURE b IS d CHAR; BEGIN NULL; END;");
  item(*b, qz::kQzpcvCharOne, "CHAR;", "CHAR");
  RecordingWindows w(*ui);
  w.onProgress = [&] {
    if (w.gauge.size() == 2) shotOf(*dialogs::findModule<dialogs::ProgressWindow>(*ui), "conversion_progress");
  };
  script = {
      [&](ConfirmWindow& c) {
        // A default is selected from ":=" through its expression.
        EXPECT_EQ(selected(c), ":= 1");
        EXPECT_EQ(label(c, ConfirmWindow::kFinding), "Default of an OUT or IN OUT parameter removed");
        shotOf(c, "conversion_confirm");
        click(c, ConfirmWindow::kConvert);
      },
      [&](ConfirmWindow& c) {
        EXPECT_EQ(selected(c), "CHAR");
        click(c, ConfirmWindow::kIgnore);
      },
      [&](ConfirmWindow& c) {
        // The close box leaves the item, as ignore does.
        EXPECT_EQ(selected(c), "CHAR");
        toolkit::Event e;
        e.code = toolkit::EventCode::CloseBox;
        e.window = c.window();
        session->send(e);
      },
  };
  const int result = run(w);
  EXPECT_EQ(asked, 3u);
  EXPECT_EQ(w.gauge, (std::vector<int>{0, 50}));
  EXPECT_EQ(*a->source, "PROCEDURE a(x OUT NUMBER ) IS c CHAR(2); BEGIN NULL; END;");
  EXPECT_EQ(*b->source, "PROCEDURE b IS d CHAR; BEGIN NULL; END;");
  EXPECT_TRUE(result == qz::kQzzcxApplied || result == qz::kQzzcxAppliedMessages) << result;
  EXPECT_FALSE(session->isShown(dialogs::findModule<dialogs::ProgressWindow>(*ui)->window()));

  // The summary: units, then each unit's items (no routine messages).
  SummaryWindow* s = summary();
  ASSERT_TRUE(s);
  const std::vector<std::string> l = lines(*s);
  ASSERT_EQ(l.size(), 5u);
  EXPECT_NE(l[1].find("Converted"), std::string::npos) << l[1];
  EXPECT_NE(l[2].find("Skipped"), std::string::npos) << l[2];
  shotOf(*s, "conversion_summary");

  // Opening the ignored CHAR item puts the editor's caret on it.
  outline::Outline& o = *s->tree();
  const outline::Node unitA = o.next(o.root(), outline::Relation::FirstChild);
  const outline::Node charItem = o.next(o.next(unitA, outline::Relation::FirstChild), outline::Relation::After);
  s->openNode(charItem);
  ASSERT_TRUE(s->editor() && s->editor()->copy());
  toolkit::editor::Attributes at;
  at.mask = toolkit::editor::Caret;
  toolkit::editor::get(*session, s->editor()->editorView(), at);
  EXPECT_EQ(at.caret.line, 1);
  EXPECT_EQ(at.caret.column, static_cast<int>(std::string_view(*a->source).find("CHAR(2)")));

  // A listed unit that goes takes its entry with it.
  EXPECT_EQ(qz::qzppudestroy(ui->env(), b), 0u);
  EXPECT_EQ(lines(*s).size(), 3u);

  // Closing the summary lets the run's record go.
  std::weak_ptr<qz::qzzcx> record = s->record();
  s->cancel();
  EXPECT_TRUE(record.expired());
}

TEST_F(Conversion, ConvertAllAndIgnoreAllDecideTheRestOfTheRun) {
  const std::string text = "PROCEDURE a IS c CHAR(2); d CHAR(3); e CHAR(4); BEGIN NULL; END;";
  qz::qzppu* a = unit(text);
  item(*a, qz::kQzpcvChar, "CHAR(2)", "CHAR");
  item(*a, qz::kQzpcvChar, "CHAR(3)", "CHAR");
  item(*a, qz::kQzpcvChar, "CHAR(4)", "CHAR");
  int answer = 2;  // "no" first: nothing changes, the window stays
  ui->confirmHook = [&](common::MsgCode, std::string_view, int) { return answer; };
  script = {[&](ConfirmWindow& c) {
    click(c, ConfirmWindow::kConvertAll);
    EXPECT_TRUE(c.isOpen());
    answer = 1;
    click(c, ConfirmWindow::kConvertAll);
  }};
  RecordingWindows w(*ui);
  run(w);
  EXPECT_EQ(asked, 1u);
  EXPECT_EQ(*a->source, "PROCEDURE a IS c VARCHAR2(2); d VARCHAR2(3); e VARCHAR2(4); BEGIN NULL; END;");
  summary()->cancel();

  qz::qzppu* b = unit(text);
  units = {b};
  item(*b, qz::kQzpcvChar, "CHAR(2)", "CHAR");
  item(*b, qz::kQzpcvChar, "CHAR(3)", "CHAR");
  asked = 0;
  script = {[&](ConfirmWindow& c) { click(c, ConfirmWindow::kIgnoreAll); }};
  RecordingWindows w2(*ui);
  EXPECT_EQ(run(w2), qz::kQzzcxNothing);
  EXPECT_EQ(asked, 1u);
  EXPECT_EQ(*b->source, text);
  summary()->cancel();
}

TEST_F(Conversion, OptionsFromTheConfirmationAndTheSummary) {
  const std::string text = "PROCEDURE a IS c CHAR(2); d CHAR(3); BEGIN RETURN; END;";
  qz::qzppu* a = unit(text);
  item(*a, qz::kQzpcvChar, "CHAR(2)", "CHAR");
  item(*a, qz::kQzpcvChar, "CHAR(3)", "CHAR");
  // Everything through the window system while the confirmation's modal
  // loop runs: Options runs modal over it and takes input in turn.
  auto through = [&](dialogs::Dialog& d, int index) { clickThrough(session->widget(d.control(index))); };
  script = {[&](ConfirmWindow& c) {
    QWidget* confirm = session->widget(c.window());
    OptionsDialog* o = nullptr;
    QTimer::singleShot(0, [&] {
      o = dialogs::findModule<OptionsDialog>(*ui);
      ASSERT_TRUE(o && o->isOpen());
      EXPECT_TRUE(isModalWindow(session->widget(o->window())));
      EXPECT_TRUE(o->checked(7));  // nothing kept yet: ask
      // The confirmation behind takes no click while the options are up.
      through(c, ConfirmWindow::kIgnore);
      EXPECT_TRUE(c.isOpen());
      // Every group to skip, then Cancel: nothing changes.
      through(*o, OptionsDialog::kAllSkip);
      EXPECT_TRUE(o->checked(6));
      through(*o, OptionsDialog::kCancel);
      EXPECT_FALSE(o->isOpen());
    });
    through(c, ConfirmWindow::kOptions);
    ASSERT_TRUE(o);
    EXPECT_FALSE(o->isOpen());
    EXPECT_EQ(stored("SkipConvert"), 0xDEADu);
    EXPECT_TRUE(isModalWindow(confirm));
    QTimer::singleShot(0, [&] {
      EXPECT_TRUE(isModalWindow(session->widget(o->window())));
      EXPECT_TRUE(o->checked(7));
      // Character types automatic: this item is still asked, the next is not.
      through(*o, 5);
      shotOf(*o, "conversion_options");
      keyThrough(session->widget(o->window()), Qt::Key_Return);  // OK
      EXPECT_FALSE(o->isOpen());
    });
    through(c, ConfirmWindow::kOptions);
    EXPECT_EQ(stored("AutoConvert"), static_cast<std::uint32_t>(qz::kQzpcvChar | qz::kQzpcvCharOne));
    EXPECT_EQ(stored("SkipConvert"), 0u);
    through(c, ConfirmWindow::kIgnore);
  }};
  RecordingWindows w(*ui);
  run(w);
  EXPECT_EQ(asked, 1u);
  EXPECT_EQ(*a->source, "PROCEDURE a IS c CHAR(2); d VARCHAR2(3); BEGIN RETURN; END;");

  // The stored choice starts the next run: a CHAR item is not asked about.
  std::uint32_t autoMask = 0, skipMask = 0;
  w.options(ui->env(), autoMask, skipMask);
  EXPECT_EQ(autoMask, static_cast<std::uint32_t>(qz::kQzpcvChar | qz::kQzpcvCharOne));

  // Options opened from the summary, the summary closed: OK writes into no
  // record that is gone, and the choice is still kept.
  SummaryWindow* s = summary();
  ASSERT_TRUE(s);
  toolkit::Event e;
  e.code = toolkit::EventCode::MenuCommand;
  e.window = s->window();
  e.word2 = SummaryWindow::kCmdOptions;
  session->send(e);
  OptionsDialog* o = dialogs::findModule<OptionsDialog>(*ui);
  ASSERT_TRUE(o && o->isOpen());
  std::weak_ptr<qz::qzzcx> record = s->record();
  s->cancel();
  EXPECT_TRUE(record.expired());
  click(*o, OptionsDialog::kAllSkip);
  click(*o, OptionsDialog::kOk);
  EXPECT_EQ(stored("SkipConvert"), qz::kQzzcxGroupKinds);
  EXPECT_EQ(stored("AutoConvert"), 0u);
}

// Opening a library of the older language version at the prompt walks
// through its changes at once: progress, one confirmation per item, the
// summary, and the log in the working folder, equal to the batch run's.
TEST_F(Conversion, OpeningAnOldLibraryStartsTheConversion) {
  const QString lib = data.filePath("old.hvl");
  ASSERT_TRUE(QFile::copy(QZ_FIXTURES "/convert/old.hvl", lib));
  const QString cwd = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(data.path()));
  RecordingWindows w(*ui);
  w.ctx = ui;
  std::size_t confirmations = 0;
  QTimer timer;
  timer.setInterval(0);
  const void* answered = nullptr;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* c = dialogs::findModule<ConfirmWindow>(*ui);
    if (!c || !c->isOpen() || !session->isShown(c->window()) || answered == c->item()) return;
    answered = c->item();
    ++confirmations;
    click(*c, ConfirmWindow::kConvert);
  });
  timer.start();
  type({".OPEN LIB \"" + lib.toStdString() + "\" FILE"});
  timer.stop();
  QDir::setCurrent(cwd);
  ASSERT_EQ(confirmations, 9u) << pane();
  EXPECT_FALSE(session->isShown(dialogs::findModule<dialogs::ProgressWindow>(*ui)->window()));
  SummaryWindow* s = summary();
  ASSERT_TRUE(s);
  EXPECT_EQ(lines(*s).front().substr(0, 6), "SHAPES") << lines(*s).front();

  // The log is named after the library, as the batch run's is, and lists
  // the same changes (the units' states may differ: this session compiles).
  const auto changes = [](const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    QStringList out;
    for (const QString& l : QString::fromUtf8(f.readAll()).split('\n'))
      if (l.startsWith("  ")) out << l;
    return out;
  };
  const QStringList done = changes(data.filePath("old.hvg"));
  EXPECT_EQ(done.size(), 9);
  EXPECT_EQ(done, changes(QZ_FIXTURES "/convert/old.hvg"));

  // A host that converts on its own turns the start off.
  s->cancel();
  type({".CLOSE LIB \"old\" DISCARD"});
  ui->skipConversionOnOpen = true;
  confirmations = 0;
  type({".OPEN LIB \"" + lib.toStdString() + "\" FILE"});
  EXPECT_EQ(confirmations, 0u);
  EXPECT_FALSE(summary());
  type({".CLOSE LIB \"old\" DISCARD"});
  // Errors of typed commands print into the pane.
  EXPECT_EQ(pane().find("QZ"), std::string::npos) << pane();
}

TEST(ConversionTopics, ExplainShowsTheKindsTopic) {
  const std::vector<std::pair<std::uint32_t, std::string_view>> table = {
      {qz::kQzpcvCharOne, "qzzcx_char"}, {qz::kQzpcvNoLength, "qzzcx_nolen"}, {qz::kQzpcvNot, "qzzcx_overload"},
      {qz::kQzpcvType, "qzzcx_type"},    {0x400000, "qzzcx_namechange"},      {qz::kQzpcvNone, ""},
      {qz::kQzpcvSkipped, ""},           {qz::kQzpcvFatal, ""}};
  for (auto [kind, topic] : table) EXPECT_EQ(dialogs::cvTopic(kind), topic) << kind;
}

}  // namespace

namespace {

// The summary's tool bar acts on the selected entry: Open opens its unit,
// Explain asks for the item's help topic, Convert shows the item in the
// confirmation window, whose Convert applies it. Both windows open at a
// size that shows their lines: the progress window its title, the summary
// its longest item line.
TEST_F(Conversion, TheSummaryBarActsOnTheSelectedItemAndTheWindowsShowTheirLines) {
  qz::qzppu* a = unit("PROCEDURE a IS c CHAR(2); BEGIN NULL; END;");
  item(*a, qz::kQzpcvChar, "CHAR(2)", "CHAR");
  RecordingWindows w(*ui);
  script = {[&](ConfirmWindow& c) { click(c, ConfirmWindow::kIgnore); }};
  run(w);
  const QFontMetrics fm(QApplication::font());
  QWidget* progress = session->widget(dialogs::findModule<dialogs::ProgressWindow>(*ui)->window());
  ASSERT_TRUE(progress);
  EXPECT_NE(progress->windowTitle().indexOf("OLDLIB"), -1) << progress->windowTitle().toStdString();
  EXPECT_GE(progress->width(), fm.horizontalAdvance(progress->windowTitle()) + 160);

  SummaryWindow* s = summary();
  ASSERT_TRUE(s);
  QWidget* top = session->widget(s->window());
  auto* tree = qobject_cast<QAbstractItemView*>(session->widget(s->tree()->view()));
  ASSERT_TRUE(tree);
  QApplication::processEvents();
  int widest = 0;
  for (const std::string& l : lines(*s)) widest = std::max(widest, QFontMetrics(tree->font()).horizontalAdvance(QString::fromStdString(l)));
  EXPECT_GE(tree->viewport()->width(), widest) << top->width();

  // Buttons with nothing selected do nothing; then the item is clicked.
  HelpTopics helpTopics(*ui);
  std::vector<std::string>& topics = helpTopics.asked;
  auto bar = [&](int index) {
    auto* b = qobject_cast<QAbstractButton*>(session->widget(s->control(index)));
    ASSERT_TRUE(b) << index;
    clickThrough(b);
  };
  tree->clearSelection();
  bar(SummaryWindow::kExplain);
  EXPECT_TRUE(topics.empty());
  outline::Outline& o = *s->tree();
  const outline::Node charItem = o.next(o.next(o.root(), outline::Relation::FirstChild), outline::Relation::FirstChild);
  ASSERT_TRUE(charItem);
  o.showNode(charItem);
  QApplication::processEvents();
  const QModelIndex at = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, QString::fromStdString(lines(*s)[1].substr(2)), 1,
                                              Qt::MatchExactly | Qt::MatchRecursive).value(0);
  ASSERT_TRUE(at.isValid());
  clickThrough(tree->viewport(), tree->visualRect(at).center());
  bar(SummaryWindow::kExplain);
  EXPECT_EQ(topics, std::vector<std::string>{"qzzcx_char"});
  // A right-click on the item: its popup menu's Explain does the same.
  topics.clear();
  std::vector<std::string> offered;
  std::function<void()> choose = [&] {
    auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!m || !m->isVisible()) return QTimer::singleShot(5, choose);
    for (QAction* a : m->actions()) {
      offered.push_back(a->text().toStdString() + (a->isEnabled() ? "" : " (off)"));
      if (a->text() == "&Explain") m->setActiveAction(a);
    }
    QTest::keyClick(m, Qt::Key_Return);
  };
  QTimer::singleShot(5, choose);
  QTest::mouseClick(handleOf(tree), Qt::RightButton, {}, tree->viewport()->mapTo(top, tree->visualRect(at).center()));
  EXPECT_EQ(offered, (std::vector<std::string>{"&Open", "&Explain", "&Convert..."}));
  EXPECT_EQ(topics, std::vector<std::string>{"qzzcx_char"});
  session->endHelp();

  bar(SummaryWindow::kOpen);
  ASSERT_TRUE(s->editor() && s->editor()->copy());

  bool confirmed = false;
  QTimer::singleShot(0, [&] {
    auto* c = dialogs::findModule<ConfirmWindow>(*ui);
    ASSERT_TRUE(c && c->isOpen());
    EXPECT_TRUE(isModalWindow(session->widget(c->window())));
    EXPECT_EQ(selected(*c), "CHAR");
    clickThrough(session->widget(c->control(ConfirmWindow::kConvert)));
    confirmed = !c->isOpen();
  });
  bar(SummaryWindow::kConvert);
  EXPECT_TRUE(confirmed);
  EXPECT_NE(a->source->find("VARCHAR2(2)"), std::string::npos) << *a->source;
  s->cancel();
}

// Convert on a skipped item of the summary of a real library: the
// confirmation's Convert applies it, the unit is compiled, and the summary
// shows the item converted and the unit as it is now.
TEST_F(Conversion, ConvertFromTheSummaryCompilesTheUnitAndRelabelsTheItem) {
  const QString lib = data.filePath("o1.hvl");
  ASSERT_TRUE(QFile::copy(QZ_FIXTURES "/convert/old.hvl", lib));
  ui->confirmHook = [](common::MsgCode, std::string_view, int) { return 1; };  // Ignore All: Yes
  QTimer timer;
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* c = dialogs::findModule<ConfirmWindow>(*ui);
    if (c && c->isOpen() && session->isShown(c->window())) clickThrough(session->widget(c->control(ConfirmWindow::kIgnoreAll)));
  });
  timer.start();
  type({".OPEN LIB \"" + lib.toStdString() + "\" FILE"});
  timer.stop();
  SummaryWindow* s = summary();
  ASSERT_TRUE(s) << pane();
  outline::Outline& o = *s->tree();
  using R = outline::Relation;
  outline::Node unit, skipped;
  for (outline::Node u = o.next(o.root(), R::FirstChild); u && !skipped; u = o.next(u, R::After))
    for (outline::Node c = o.next(u, R::FirstChild); c; c = o.next(c, R::After)) {
      outline::NodeDisplay d;
      o.nodeDisplay(c, d);
      if (d.label.find("RETURN NULL added") != std::string::npos) unit = u, skipped = c;
    }
  ASSERT_TRUE(skipped) << ::testing::PrintToString(lines(*s));
  outline::NodeDisplay d;
  o.nodeDisplay(skipped, d);
  const std::string before = d.label;
  EXPECT_EQ(before.rfind("Skipped", 0), 0u) << before;
  o.nodeDisplay(unit, d);
  const std::string unitLine = d.label;
  qz::qzppu* half = nullptr;
  for (qz::qzppu* u : s->record()->units)
    if (qz::qzzcxgpuname(ui->env(), *u) == unitLine) half = u;
  ASSERT_TRUE(half) << unitLine;
  const std::vector<std::string> beforeLines = lines(*s);
  o.showNode(skipped);
  o.select(skipped, true, true);
  QApplication::processEvents();

  bool converted = false;
  QTimer::singleShot(0, [&] {
    auto* c = dialogs::findModule<ConfirmWindow>(*ui);
    ASSERT_TRUE(c && c->isOpen());
    EXPECT_TRUE(isModalWindow(session->widget(c->window())));
    EXPECT_FALSE(selected(*c).empty());
    clickThrough(session->widget(c->control(ConfirmWindow::kConvert)));
    converted = !c->isOpen();
  });
  clickThrough(session->widget(s->control(SummaryWindow::kConvert)));
  ASSERT_TRUE(converted);
  const std::vector<std::string> after = lines(*s);
  std::string relabelled;
  for (const std::string& l : after)
    if (l.find("RETURN NULL added") != std::string::npos) relabelled = l;
  EXPECT_EQ(relabelled.find("  Skipped"), std::string::npos) << ::testing::PrintToString(after);
  EXPECT_NE(relabelled.find("Converted"), std::string::npos) << ::testing::PrintToString(after);
  // The unit is compiled now (its RETURN without a value is an error of
  // the current language) and the summary lists what that compile said.
  EXPECT_FALSE(qz::qzppucompiledunit(*half));
  ASSERT_FALSE(half->messages.empty()) << *half->source;
  auto listsError = [](const std::vector<std::string>& l) {
    return std::any_of(l.begin(), l.end(), [](const std::string& x) { return x.rfind("  HVC-504 ", 0) == 0; });
  };
  EXPECT_FALSE(listsError(beforeLines)) << ::testing::PrintToString(beforeLines);
  EXPECT_TRUE(listsError(after)) << ::testing::PrintToString(after);
  const auto selectedNow = o.selection();
  ASSERT_EQ(selectedNow.size(), 1u);
  o.nodeDisplay(selectedNow[0], d);
  EXPECT_NE(d.label.find("RETURN NULL added"), std::string::npos) << d.label;
  s->cancel();
}

}  // namespace

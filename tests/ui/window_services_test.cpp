// The UI context's window services: the registry and its cache of closed
// windows, window titles from templates, the key map, acknowledgements and
// the controls a host suppresses, and the commands that follow the
// connection.
// The engine's headers come before Qt's: they have members named like Qt's
// keyword macros.
#include "units/qzppu.h"
#include "units/qzppucomp.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QMessageBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <fstream>
#include <iterator>
#include <regex>

#include "alerts.h"
#include "fixture.h"
#include "dialogs/qzuad.h"
#include "dialogs/qzugs.h"
#include "dialogs/qzumn.h"
#include "dialogs/qzuow.h"
#include "foundation/qzpsu.h"
#include "navigator/qzonav.h"
#include "ui/qzubp.h"
#include "ui/qzubw.h"
#include "ui/qzucc.h"
#include "ui/qzucxopen.h"
#include "ui/qzupw.h"
#include "ui/qzusu.h"
#include "units/qzppulookup.h"

using namespace uitest;

namespace {

// Collects the handle of each window the UI context removes, in order, so tests can check which
// closed windows fell out of the cache and when.
struct Services : Ide {
  std::vector<toolkit::Window> removed;
  void SetUp() override {
    Ide::SetUp();
    ui->windowObservers.add(ui::kUcxEvWindowRemoved, &onRemoved, this);
  }
  void TearDown() override {
    // The observer is registered with this fixture as its data and is taken off by that same
    // pointer. It must go while ui still exists and before the fixture does, or a removal during
    // teardown would write into a dead vector.
    ui->windowObservers.remove(this);
    Ide::TearDown();
  }
  static common::MsgCode onRemoved(common::Env&, void* data, std::uint32_t, void* sender, void*) {
    // The sender points to the window's handle. The handle is copied, because the window it names
    // is on its way out.
    static_cast<Services*>(data)->removed.push_back(*static_cast<toolkit::Window*>(sender));
    return 0;
  }
  // A window loaded, shown and hidden again as a module does it.
  toolkit::Window openClose(std::string_view name) {
    toolkit::Window w = ui->load(name);
    EXPECT_TRUE(w);
    session->show(w);
    ui->toFront(w);
    session->hide(w);
    // Hiding alone does not tell the registry; closed() does, and it may push older closed windows
    // out of the cache. Treat the returned handle as an identity, since a later close can remove
    // the window behind it.
    EXPECT_EQ(ui->closed(w), 0u);
    return w;
  }
  bool registered(toolkit::Window w) {
    const std::vector<toolkit::Window> r = ui->registry();
    return std::find(r.begin(), r.end(), w) != r.end();
  }
  qz::qzppu* unit(const char* name) { return qz::qzppufind(ui->env(), *host->cx, name, qz::kQzppuProcedures); }
};

TEST_F(Services, TheCacheKeepsTheMostRecentlyClosedWindowsUpToItsLimit) {
  // With room for one closed window, closing b removes a and closing c removes b. The first and
  // third windows share a name but are separate windows, so the checks below go by handle and not
  // by name.
  ui->closedWindowLimit = 1;
  const toolkit::Window a = openClose("qzuol");
  const toolkit::Window b = openClose("qzuab");
  const toolkit::Window c = openClose("qzuol");
  EXPECT_FALSE(registered(a));
  EXPECT_FALSE(registered(b));
  EXPECT_TRUE(registered(c));
  // The observers heard each removal, oldest first; the windows are gone.
  EXPECT_EQ(removed, (std::vector<toolkit::Window>{a, b}));
  EXPECT_EQ(session->widget(a), nullptr);
  // The interpreter window stays open and is never counted.
  EXPECT_TRUE(registered(win->window()));
}

TEST_F(Services, ObserversHearTheInterpreterWindowShownAndHidden) {
  std::vector<std::pair<std::uint32_t, toolkit::Window>> heard;
  struct Seen {
    static common::MsgCode on(common::Env&, void* data, std::uint32_t bits, void* sender, void*) {
      static_cast<std::vector<std::pair<std::uint32_t, toolkit::Window>>*>(data)->emplace_back(
          bits, *static_cast<toolkit::Window*>(sender));
      return 0;
    }
  };
  // The address of heard is both the data passed to the callback and the key for taking it off
  // again. The removal below must happen before heard goes out of scope.
  ui->windowObservers.add(ui::kUcxEvWindowOpened | ui::kUcxEvWindowClosed, &Seen::on, &heard);
  win->hide();
  win->show();
  ui->windowObservers.remove(&heard);
  const toolkit::Window w = win->window();
  EXPECT_EQ(heard, (std::vector<std::pair<std::uint32_t, toolkit::Window>>{{ui::kUcxEvWindowClosed, w},
                                                                           {ui::kUcxEvWindowOpened, w}}));
}

TEST_F(Services, AWindowThatRefusesToCloseSurvivesItsRemoval) {
  const toolkit::Window w = ui->load("qzuol");
  session->addWindowHandler(w, [](toolkit::Session&, toolkit::Event& e) {
    // Marking the close request as done is how a window refuses to close.
    if (e.code == toolkit::EventCode::CloseRequest) e.done = 1;
  });
  session->show(w);
  ui->toFront(w);
  // A refusal is not an error: remove() still answers 0, so whether the window survived has to be
  // read from the registry.
  EXPECT_EQ(ui->remove(w), 0u);
  EXPECT_TRUE(registered(w));
  EXPECT_TRUE(removed.empty());
  // A later close only clears its open bit: it is not moved to the back.
  const toolkit::Window other = openClose("qzuab");
  session->hide(w);
  ui->closed(w);
  const std::vector<toolkit::Window> order = ui->registry();
  // Closing put the other window at the back. Had this window been moved as well, its later close
  // would have placed it behind the other one; it still stands ahead.
  EXPECT_LT(std::find(order.begin(), order.end(), w), std::find(order.begin(), order.end(), other));
}

TEST_F(Services, TraverseWalksTheWindowsOfOneNameBothWays) {
  const toolkit::Window first = ui->load("qzuol");
  ui->load("qzuab");
  const toolkit::Window second = ui->load("qzuol");
  EXPECT_FALSE(ui->find("QZUOL"));  // names compare exactly
  // Opening the second puts it first; find then answers it.
  ui->toFront(second);
  EXPECT_EQ(ui->find("qzuol"), second);
  // The predicate turns down the first match, so the search goes on to the next window of the same
  // name.
  EXPECT_EQ(ui->find("qzuol", [&](toolkit::Window w) { return w != second; }), first);
  // The cursor carries the position between calls. First and Last set it afresh, so the walk can
  // start again after Next has run off the end. The window named "qzuab" between them is passed
  // over in both directions.
  int cursor = -1;
  EXPECT_EQ(ui->traverse("qzuol", ui::Traverse::First, cursor), second);
  EXPECT_EQ(ui->traverse("qzuol", ui::Traverse::Next, cursor), first);
  EXPECT_FALSE(ui->traverse("qzuol", ui::Traverse::Next, cursor));
  EXPECT_EQ(ui->traverse("qzuol", ui::Traverse::Last, cursor), first);
  EXPECT_EQ(ui->traverse("qzuol", ui::Traverse::Previous, cursor), second);
  EXPECT_FALSE(ui->traverse("qzuol", ui::Traverse::Previous, cursor));
}

TEST_F(Services, AClosedProgramUnitEditorIsReusedForTheNextUnit) {
  type({"PROCEDURE one IS BEGIN NULL; END;", "PROCEDURE two IS BEGIN NULL; END;"});
  ui::ProgramUnitEditor* e = ui::openProgramUnitEditor(*ui, *unit("ONE"));
  ASSERT_TRUE(e);
  std::string title;
  session->title(e->window(), title);
  EXPECT_EQ(title, "Program Unit - ONE");
  // This is the editor's Close button. Nothing was edited, so it closes without a question and the
  // hidden window stays in the cache for the next unit.
  QTest::mouseClick(session->widget(e->window())->findChild<QPushButton*>("qzupwv5"), Qt::LeftButton);
  EXPECT_FALSE(session->isShown(e->window()));
  ui::ProgramUnitEditor* again = ui::openProgramUnitEditor(*ui, *unit("TWO"));
  EXPECT_EQ(again, e);
  int editors = 0;
  // Equal pointers alone would not show that no second window was loaded, so the registry entries
  // of that name are counted too.
  for (const ui::RegistryEntry& r : ui->entries()) editors += r.name == "qzupw";
  EXPECT_EQ(editors, 1);
  session->title(e->window(), title);
  EXPECT_EQ(title, "Program Unit - TWO");
}

TEST_F(Services, AnEditorBeyondTheCacheGoesWithItsWindow) {
  ui->closedWindowLimit = 0;
  type({"PROCEDURE one IS BEGIN NULL; END;"});
  ui::ProgramUnitEditor* e = ui::openProgramUnitEditor(*ui, *unit("ONE"));
  ASSERT_TRUE(e);
  // The handle is copied before closing. With a limit of 0 the editor goes together with its
  // window, so e must not be used after close().
  const toolkit::Window w = e->window();
  EXPECT_EQ(e->close(), 0);
  EXPECT_EQ(removed, (std::vector<toolkit::Window>{w}));
  EXPECT_FALSE(registered(w));
  // The next open makes a new editor that works.
  ui::ProgramUnitEditor* next = ui::openProgramUnitEditor(*ui, *unit("ONE"));
  ASSERT_TRUE(next);
  EXPECT_TRUE(session->isShown(next->window()));
  EXPECT_TRUE(next->copy());
}

TEST_F(Services, TitleTemplates) {
  struct Case {
    const char* templ;
    const char* w;
    const char* o;
    const char* title;  // null: the template fails with the code
    common::MsgCode code;
  };
  const std::string longText(250, 'x');
  ui->titleText = "Halvec";
  // An empty result makes %m empty in each row, which lets the rows show what happens to the
  // bracketed text around it.
  ui->mTitleHook = [] { return std::string(); };
  // In a template, "%[ - ]o" puts the object's name after " - " and drops both when the name is
  // empty. Brackets without a percent sign are plain text, so "[%p] " becomes "[Halvec] ". An
  // unknown letter, a percent sign at the end and an unclosed bracket fail with kUcxBadTitle.
  const Case cases[] = {
      {"%w%[ - ]o", "Program Unit", "P1", "Program Unit - P1", 0},
      {"%w%[ - ]o", "Program Unit", "", "Program Unit", 0},
      {"[%p] %[(]w[)]", "", "", "[Halvec] ", 0},
      {"%[<]m[>]%[: ]w", "A", "", ": A", 0},  // an empty m drops its brackets
      {"%[<]o[>]x", "", "", "x", 0},
      {"%q", "", "", nullptr, ui::kUcxBadTitle},
      {"ends in %", "", "", nullptr, ui::kUcxBadTitle},
      {"%[ - o", "", "", nullptr, ui::kUcxBadTitle},
      {"%w%o", "", "", "", 0},
  };
  for (const Case& c : cases) {
    // The template is passed by pointer because null has a meaning of its own: it selects the
    // default template, used further down.
    const std::string t = c.templ;
    std::string out;
    EXPECT_EQ(ui->formatTitle(&t, c.w, c.o, out), c.code) << c.templ;
    if (c.title) {
      EXPECT_EQ(out, c.title) << c.templ;
    }
  }
  // The default template and a title that does not fit.
  std::string out;
  EXPECT_EQ(ui->formatTitle(nullptr, "Kind", "Name", out), 0u);
  EXPECT_EQ(out, "Kind - Name");
  // The default template adds three characters between the two parts: 250 + 3 + 5 is 258 bytes and
  // does not fit, while 250 + 3 + 1 is 254 and does.
  EXPECT_EQ(ui->formatTitle(nullptr, longText, "12345", out), ui::kUcxLongTitle);
  EXPECT_EQ(ui->formatTitle(nullptr, longText, "1", out), 0u);  // 254 bytes and the terminator fit
  // The failed templates left errors in the environment, which are dropped here so they do not
  // outlive the test.
  ui->env().errors().clear();
}

TEST_F(Services, TheKeyMapCompletesSequencesAndTheMessageWindowHidesOnEscape) {
  ui::UiSettings s;
  // The mask picks the settings that get() and set() touch, so the others stay as they are while
  // the key map is swapped.
  s.mask = ui::kUcxSetKeyMap;
  ui->get(s);
  EXPECT_NE(s.keyMap.find("Escape = 2"), std::string::npos);  // the layouts' map
  s.keyMap = "Ctrl+K, Ctrl+N = 8; Escape = 2";
  ASSERT_EQ(ui->set(s), 0u);
  // Gives back the matched action together with the event's done mark, which shows whether the key
  // was used up.
  auto key = [&](int k, int mods, int done = 0) {
    toolkit::Event e;
    e.code = toolkit::EventCode::Key;
    e.word2 = k;
    e.word3 = mods;
    e.done = done;
    const int action = ui->keyMatch(e);
    return std::pair{action, e.done};
  };
  // The first key of a two-key sequence has no action yet and is not marked as used. The second
  // key completes the sequence, gives action 8 and is used up.
  EXPECT_EQ(key(Qt::Key_K, Qt::ControlModifier), (std::pair{0, 0}));  // open sequence
  EXPECT_EQ(key(Qt::Key_N, Qt::ControlModifier), (std::pair{8, 1}));
  EXPECT_EQ(key(Qt::Key_X, 0), (std::pair{0, 0}));
  // Escape is bound to 2 in this map, yet an event that comes in already done is passed over and
  // keeps its mark.
  EXPECT_EQ(key(Qt::Key_Escape, 0, 1), (std::pair{0, 1}));  // already used
  // A modifier with no key after it is refused by set() with an error code.
  s.keyMap = "Ctrl+ = 1";
  EXPECT_EQ(ui->set(s), ui::kUcxBadKeyMap);
  ui->env().errors().clear();
  s.keyMap = "Escape = 2";
  ASSERT_EQ(ui->set(s), 0u);

  ui::UiSettings layouts;
  layouts.mask = ui::kUcxSetKeyMap;
  // The layouts' own map is put back because the moves between messages tested below are bound
  // there and not in the short maps above.
  layouts.keyMap = ui->layoutText("qzucx_keymap");
  ASSERT_EQ(ui->set(layouts), 0u);
  type({"PROCEDURE one IS BEGIN nosuch1; nosuch2; END;"});
  qz::qzppu* one = unit("ONE");
  ASSERT_TRUE(one);
  // The result is not checked: both names are undeclared, so the compilation is meant to fail and
  // leave one message for each on the unit.
  qz::qzppucompile(ui->env(), *one);
  ui::MessageWindow mw(*ui);
  ASSERT_TRUE(mw.loaded());
  mw.open({one}, "");
  QWidget* w = session->widget(mw.window());
  ASSERT_TRUE(w && w->isVisible());
  // The key map's message moves reach the browser.
  QTest::keyClick(w, Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier);
  ui::MessageBrowser& b = *mw.browser();
  // The selection is asserted to be non-negative before it is cast to an unsigned index; a
  // negative one would turn into a huge index.
  ASSERT_GE(b.selection(), 0);
  EXPECT_EQ(b.lines()[static_cast<std::size_t>(b.selection())].message, one->messages[0].get());
  QTest::keyClick(w, Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(b.lines()[static_cast<std::size_t>(b.selection())].message, one->messages[1].get());
  QTest::keyClick(w, Qt::Key_Escape);
  EXPECT_FALSE(w->isVisible());
  ui->env().errors().clear();
}

TEST_F(Services, AcknowledgementsUseTheirAlertUnlessSuppressed) {
  const common::MsgCode code = common::msgcode("qzugs", 2);
  const std::string_view args[] = {"3"};
  // The script has to be in place before the acknowledgement, which is modal. It answers the alert
  // and notes its name, so the length of seen is the number of alerts shown.
  AlertScript script;
  ui->ack(code, args);
  EXPECT_EQ(script.seen, (std::vector<std::string>{"qzucx_ackbox"}));
  // A suppressed acknowledgement is not shown.
  ASSERT_EQ(qz::qzpsusuppress(ui->env(), *host->cx, 0, code), 0u);
  ui->ack(code, args);
  EXPECT_EQ(script.seen.size(), 1u);
  EXPECT_TRUE(alerts.empty());
}

// Alerts and file dialogs are registry entries: found by kind and name and
// open while they are up, closed at the back afterwards, and the same object
// serves the next question or file choice. Reached from the program-unit
// editor's File > Export and its Close button.
TEST_F(Services, AlertsAndFileDialogsStayInTheRegistryForReuse) {
  type({"PROCEDURE p IS BEGIN NULL; END;"});
  qz::qzppu* unit = qz::qzppufind(ui->env(), *host->cx, "P", qz::kQzppuProcedures);
  ASSERT_TRUE(unit) << pane();
  ui::ProgramUnitEditor pw(*ui);
  // With this setting on, closing would apply the edit without a question and the alert tested
  // below would not come up.
  pw.applyWithoutAsking = false;
  pw.open(*unit);
  QWidget* top = session->widget(pw.window());
  QAction* exportItem = nullptr;
  for (QMenu* m : top->findChildren<QMenu*>())
    if (m->objectName().endsWith("file"))
      for (QAction* a : m->actions())
        if (a->objectName() == "export" || a->objectName().endsWith("/export")) exportItem = a;
  ASSERT_TRUE(exportItem);
  // Answers the end iterator for a handle that is not registered, so callers compare with end()
  // before reading the entry. It searches anew at each call, because opening and closing change
  // the registry.
  auto entry = [&](toolkit::Window w) {
    const auto& all = ui->entries();
    return std::find_if(all.begin(), all.end(), [w](const ui::RegistryEntry& e) { return e.handle == w; });
  };
  // While a modal object of that name is up: its registry entry, open, and
  // the object on screen is the entry's.
  struct Up { toolkit::Window handle; bool open = false; bool same = false; };
  // Call this before the action that opens the modal object, since that action does not return
  // until the object is closed. The timer fires inside the modal loop, looks for the named object
  // and retries 400 times at 5 ms, about two seconds, before it reports a failure.
  auto whileUp = [&](ui::RegistryKind kind, const char* name, Up& up, std::function<void(QWidget*)> answer) {
    auto poll = std::make_shared<std::function<void(int)>>();
    // The poll writes through this pointer after whileUp has returned, so the caller's Up must
    // live until the modal object has been answered.
    Up* u = &up;
    // The pending timer holds the poll; the poll itself holds only a weak
    // reference, so nothing is left behind when it stops.
    std::weak_ptr<std::function<void(int)>> self = poll;
    *poll = [this, &entry, u, kind, name, self, answer](int tries) {
      QWidget* d = QApplication::activeModalWidget();
      if (!d || d->objectName() != name || !d->isVisible()) {
        if (auto again = self.lock(); again && tries > 0)
          QTimer::singleShot(5, [again, tries] { (*again)(tries - 1); });
        else ADD_FAILURE() << "nothing up named " << name;
        return;
      }
      // All three facts are taken before the answer is given, because answering closes the object
      // and its entry then no longer counts as open.
      u->handle = ui->findObject(kind, name);
      u->open = entry(u->handle) != ui->entries().end() && entry(u->handle)->open;
      u->same = session->widget(u->handle) == d;
      answer(d);
    };
    QTimer::singleShot(5, [poll] { (*poll)(400); });
  };

  QTemporaryDir dir;
  Up first, second;
  for (Up* up : {&first, &second}) {
    const QString file = dir.filePath(up == &first ? "one.hvs" : "two.hvs");
    whileUp(ui::RegistryKind::FileDialog, "qzute_export", *up, [file](QWidget* d) {
      auto* field = d->findChild<QLineEdit*>("fileNameEdit");
      field->setText(file);
      QTest::keyClick(field, Qt::Key_Return);
    });
    // Returns once the file dialog has been answered, so the file can be checked straight away.
    exportItem->trigger();
    EXPECT_TRUE(QFileInfo::exists(file)) << ui->errorAlertText();
    EXPECT_TRUE(up->open);
    EXPECT_TRUE(up->same);
    ASSERT_NE(entry(up->handle), ui->entries().end());
    // The entry outlives the dialog and is marked closed, which is what lets the second round find
    // it and get the same handle.
    EXPECT_FALSE(entry(up->handle)->open);
    EXPECT_EQ(entry(up->handle)->kind, ui::RegistryKind::FileDialog);
  }
  EXPECT_EQ(second.handle, first.handle);

  // Close with an edit not applied asks; Cancel keeps the editor, and the
  // second ask is the same alert.
  QWidget* text = session->widget(pw.editorView());
  ASSERT_TRUE(text);
  Up asked[2];
  for (Up& up : asked) {
    // Each round types a character so that an edit is pending. Cancel leaves the edit in place, so
    // the next click on Close asks again.
    QTest::keyClicks(text, "-");
    whileUp(ui::RegistryKind::Alert, "qzupw_unsaved", up, [](QWidget* d) {
      QTest::mouseClick(d->findChild<QPushButton*>("button3"), Qt::LeftButton);
    });
    QTest::mouseClick(top->findChild<QPushButton*>("qzupwv5"), Qt::LeftButton);
    EXPECT_TRUE(pw.isOpen());
    EXPECT_TRUE(up.open && up.same);
    ASSERT_NE(entry(up.handle), ui->entries().end());
    EXPECT_FALSE(entry(up.handle)->open);
  }
  EXPECT_EQ(asked[1].handle, asked[0].handle);
  // The ordinary windows are what they were: the objects are not among them.
  for (toolkit::Window w : ui->registry()) EXPECT_NE(w, first.handle);
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// "Don't show this again" on an acknowledgement, ticked by the user: that
// message stays away for the rest of the session; others still show, and
// the box comes up unticked.
TEST_F(Services, DontShowAgainOnAnAcknowledgementSuppressesItsMessage) {
  const common::MsgCode replaced = common::msgcode("qzugs", 2);
  const std::string_view args[] = {"3"};
  std::vector<bool> tickedAtStart;
  // Queues the answer to one alert. It must be called before each acknowledgement that will be
  // shown, and not before a suppressed one, where it would run out of tries and fail the test.
  auto answer = [&](bool tick) {
    auto poll = std::make_shared<std::function<void(int)>>();
    std::weak_ptr<std::function<void(int)>> self = poll;
    *poll = [&tickedAtStart, self, tick](int tries) {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) {
        if (auto again = self.lock(); again && tries > 0)
          QTimer::singleShot(5, [again, tries] { (*again)(tries - 1); });
        else ADD_FAILURE() << "no alert";
        return;
      }
      auto* check = box->findChild<QCheckBox*>("suppress");
      ASSERT_TRUE(check);
      // Read before the click, so it records how the box came up and not what the user made of it.
      tickedAtStart.push_back(check->isChecked());
      // The click goes near the left edge, where the mark is; the middle of a wide check box may
      // lie beyond its mark and text.
      if (tick) QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(4, check->height() / 2));
      QTest::mouseClick(box->findChild<QPushButton*>("button1"), Qt::LeftButton);
    };
    QTimer::singleShot(5, [poll] { (*poll)(400); });
  };
  answer(false);
  ui->ack(replaced, args);
  // Answering without the tick suppresses nothing, so the same message can be shown once more
  // below.
  EXPECT_FALSE(qz::qzpsuissuppressed(ui->env(), *host->cx, 0, replaced));
  answer(true);
  ui->ack(replaced, args);
  EXPECT_TRUE(qz::qzpsuissuppressed(ui->env(), *host->cx, 0, replaced));
  {
    // Not shown again (were it shown, the script would answer it).
    AlertScript script;
    ui->ack(replaced, args);
    EXPECT_TRUE(script.seen.empty());
  }
  // Another message still shows, unticked.
  answer(false);
  ui->ack(common::msgcode("qzugs", 1), {});
  // Three alerts were shown and each began unticked. The third follows one that was ticked, so the
  // tick is not carried over to another message.
  EXPECT_EQ(tickedAtStart, (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

TEST_F(Services, SuppressedControlsAreRemovedWhenTheirWindowLoads) {
  const common::MsgCode id = common::msgcode("qzuol", 0);
  // Controls are taken out by index as their window loads, so this has to come before the dialog
  // is opened.
  ASSERT_EQ(ui::qzusuvwsuppress(*ui, id, 2), 0u);
  ASSERT_EQ(ui::qzusuvwsuppress(*ui, id, 6), 0u);
  EXPECT_EQ(ui::qzusuvwsuppress(*ui, id, 32), ui::kUsuBadIndex);
  // The mask does not include the window, so the id in the descriptor counts as not given.
  EXPECT_EQ(ui::qzususuppress(*ui, {ui::kUsuBits, 0, 1}), ui::kUsuNoWindow);
  ui->env().errors().clear();
  // The host's bits accumulate on the same record.
  ASSERT_EQ(ui::qzususuppress(*ui, {ui::kUsuWindow | ui::kUsuBits, id, 0x1}), 0u);
  ASSERT_EQ(ui::qzususuppress(*ui, {ui::kUsuWindow | ui::kUsuBits, id, 0x4}), 0u);
  ui::SuppressDescriptor read{ui::kUsuBits};
  ui::qzusuget(*ui::qzusufind(*ui, id), read);
  // 0x1 and 0x4 join to 0x5: the second call adds to the first instead of replacing it. Control 6,
  // suppressed above, does not appear as 0x40, so the host's bits are kept apart from the
  // controls.
  EXPECT_EQ(read.bits, 0x5u);

  auto* d = dialogs::OpenSaveDialog::open(*ui);
  ASSERT_TRUE(d);
  // A control that was taken out answers a null view, which code using the dialog has to allow
  // for. The widgets are gone from the window too, not merely hidden.
  EXPECT_FALSE(d->control(d->kBrowse));
  EXPECT_FALSE(d->control(d->kEither));
  EXPECT_TRUE(d->control(d->kName));
  QWidget* w = session->widget(d->window());
  EXPECT_EQ(w->findChild<QWidget*>("qzuolv2"), nullptr);
  EXPECT_EQ(w->findChild<QWidget*>("qzuolv6"), nullptr);
  // The dialog still works without them.
  d->setText(d->kName, "");
  // An empty name is still refused with the dialog's own message, so accept() works through the
  // missing controls to its usual checks.
  EXPECT_EQ(d->accept(), common::msgcode("qzuol", 2));
  ui->env().errors().clear();
  shot("qzusu_suppressed");
}

}  // namespace

namespace {

TEST_F(Services, EveryWindowAndWizardPageHasItsHelpTopic) {
  auto read = [](const std::string& path) {
    std::ifstream in(path);
    // A file that cannot be opened reads as an empty string, so the searches below would fail one
    // by one and name each topic.
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::optional<std::string> helpFile = ui::helpFilePath(*ui, ui::HelpFile::Help);
  ASSERT_TRUE(helpFile);
  const std::string help = read(*helpFile);
  // These topics are not taken from a window heading in the layouts, so they are listed by hand.
  // The wizard's pages, qzutw_p0 to qzutw_p5, are added below for the same reason.
  std::vector<std::string> topics = {"qzusl", "qzudd", "_CONTENTS"};
  const std::string layouts = read(QZ_LAYOUTS);
  // Matches a heading such as [window qzuol] and captures the name, so a window added to the
  // layouts is required to have a help topic without any change here.
  const std::regex window(R"(\[window ([a-z_]+)\])");
  for (auto it = std::sregex_iterator(layouts.begin(), layouts.end(), window); it != std::sregex_iterator(); ++it)
    topics.push_back((*it)[1]);
  for (int page = 0; page <= 5; ++page) topics.push_back("qzutw_p" + std::to_string(page));
  for (std::string t : topics) {
    if (t.ends_with("_modal")) continue;  // shares its window's topic
    EXPECT_NE(help.find("<a name=\"" + t + "\">"), std::string::npos) << t;
  }
}

TEST_F(Services, AHelpButtonAsksForItsWindowsTopic) {
  // Has to be set up before the click, so that the topic asked for is recorded in its list.
  HelpTopics helpAsked(*ui);
  std::vector<std::string>& asked = helpAsked.asked;
  dialogs::dispatch(*ui, 0x6053);
  auto* g = dialogs::findModule<dialogs::GlobalSearch>(*ui);
  ASSERT_TRUE(g && g->isOpen());
  QTest::mouseClick(qobject_cast<QPushButton*>(session->widget(g->control(g->kHelp))), Qt::LeftButton);
  EXPECT_EQ(asked, (std::vector<std::string>{"qzugs"}));
  EXPECT_TRUE(alerts.empty()) << alerts.front();
  session->endHelp();
}

}  // namespace

namespace {

TEST_F(Services, TheDatabaseCommandsFollowTheConnection) {
  const toolkit::Window w = ide->main().window();
  // Menu items may carry a path in their object name, so both the plain name and one ending in a
  // slash and the name are accepted.
  auto item = [&](const char* name) -> QAction* {
    for (QMenu* m : session->widget(w)->findChildren<QMenu*>())
      for (QAction* a : m->actions())
        if (a->objectName() == name || a->objectName().endsWith(QString("/") + name)) return a;
    ADD_FAILURE() << name;
    return nullptr;
  };
  auto enabled = [&] {
    return std::vector<bool>{item("suedit")->isEnabled(), item("tgedit")->isEnabled(), item("disconnect")->isEnabled()};
  };
  // Disconnecting first gives a known state, so the second check sees the items turn from disabled
  // to enabled and not merely stay enabled.
  type({".disconnect"});
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false})) << pane();
  type({".connect database /"});
  EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true})) << pane();
}

}  // namespace

namespace {

// A library node's Save As, chosen in its popup menu, runs the save dialog
// modally: the node's event ends only once the library was saved there.
TEST_F(Services, SaveAsFromALibraryNodesMenuSavesWhereTheDialogSays) {
  QTemporaryDir work;
  ASSERT_TRUE(win->navigator());
  dialogs::dispatch(*ui, 0x6002);  // File, New Library
  outline::Outline& o = win->navigator()->outline();
  auto label = [&](outline::Node n) {
    outline::NodeDisplay d;
    o.nodeDisplay(n, d);
    // A heading node takes its text from the title of its class instead of a label of its own,
    // which is how "Libraries" is found below.
    return d.heading ? o.nodeClass(o.classOf(n))->title : d.label;
  };
  outline::Node libraries;
  for (outline::Node c = o.next(win->navigator()->root(), outline::Relation::FirstChild); c;
       c = o.next(c, outline::Relation::After))
    if (label(c) == "Libraries") libraries = c;
  ASSERT_TRUE(libraries);
  outline::NodeEventRecord expand;
  expand.code = outline::NodeEvent::Expand;
  expand.node = libraries;
  // The node is expanded first, and the library is then looked up as its first child.
  o.send(libraries, expand);
  const outline::Node library = o.next(libraries, outline::Relation::FirstChild);
  ASSERT_TRUE(library) << pane();

  const std::string target = work.filePath("saved").toStdString();
  bool ranModal = false, eventEnded = false;
  std::function<void()> fill = [&] {
    auto* d = dialogs::findModule<dialogs::OpenSaveDialog>(*ui);
    // The dialog is not up yet, so the check is put off by another 5 ms. The copy held by the
    // timer refers to locals of this test, which the blocking send below keeps alive.
    if (!d || !d->isOpen()) return QTimer::singleShot(5, fill);
    // Still inside the node's event: the dialog runs in its own loop.
    ranModal = !eventEnded;
    EXPECT_TRUE(d->saving());
    d->setText(d->kName, target);
    d->setChecked(d->kFiles, true);
    QTest::mouseClick(qobject_cast<QPushButton*>(session->widget(d->control(d->kOk))), Qt::LeftButton);
  };
  std::function<void()> choose = [&] {
    auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!m || !m->isVisible()) return QTimer::singleShot(5, choose);
    // The filling step is queued before the key is pressed, because the key starts the save dialog
    // and may not return until that dialog is closed.
    QTimer::singleShot(5, fill);
    QTest::keyClick(m, Qt::Key_A);  // Save &As...
  };
  // Queued before the popup event is sent, since sending it blocks until the menu and the dialog
  // after it are done.
  QTimer::singleShot(5, choose);
  outline::NodeEventRecord popup;
  popup.code = outline::NodeEvent::Popup;
  popup.node = library;
  popup.popupView = o.view();
  o.send(library, popup);
  // Set after send() has returned. Had the dialog come up later than that, fill would have seen
  // true here and left ranModal false.
  eventEnded = true;
  EXPECT_TRUE(ranModal);
  // The name was given without an extension; saving to a file added ".hvl".
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(target + ".hvl"))) << pane() << ui->errorAlertText();
  EXPECT_TRUE(alerts.empty());
}

}  // namespace

namespace {

// The site's setting QZ_PREFS_HIDE_CONTROLS takes controls out of the
// dialogs as they load; a value that is not valid takes nothing out and says
// so.
TEST_F(Services, TheHiddenControlsSettingComesFromTheEnvironment) {
  struct Case {
    const char* value;
    bool refused;
  };
  // Spaces, several windows and a closing semicolon are accepted. Refused are index 32, an index
  // in words, a missing colon, a name in capitals and an empty list. In "qzuol:2;qzu:1" the bad
  // second entry makes the whole value refused, the good first one included.
  const Case cases[] = {{"qzuol:2,6", false},  {" qzuab:7 ; qzuol: 2 , 6 ;", false}, {"qzuol:2,32", true},
                        {"qzuol:two", true},   {"qzuol 2", true},                  {"QZUOL:2", true},
                        {"qzuol:2;qzu:1", true}, {"qzuol:", true}};
  const common::MsgCode id = common::msgcode("qzuol", 0);
  for (const Case& c : cases) {
    qputenv("QZ_PREFS_HIDE_CONTROLS", c.value);
    ui->env().errors().clear();
    // The setting is read while a UI context is constructed, so each case needs a new one; the
    // fixture's own context was made before the variable was set. Both use the same environment,
    // which is why errors are read through ui.
    ui::UiContext other(*session, *layouts, *host->cx);
    other.errorDisplayHook = [](std::string_view) {};
    EXPECT_EQ(ui->env().errors().count() > 0 && ui->env().errors().last() == ui::kUcxBadSetting, c.refused) << c.value;
    // A record for the window exists just when the value was accepted, so a refused value takes
    // out no control at all.
    EXPECT_EQ(ui::qzusufind(other, id) != nullptr, !c.refused) << c.value;
    if (c.refused) continue;
    auto* d = dialogs::OpenSaveDialog::open(other);
    ASSERT_TRUE(d) << c.value;
    QWidget* w = session->widget(d->window());
    EXPECT_EQ(w->findChild<QWidget*>("qzuolv2"), nullptr) << c.value;
    EXPECT_EQ(w->findChild<QWidget*>("qzuolv6"), nullptr) << c.value;
    EXPECT_TRUE(w->findChild<QWidget*>("qzuolv1")) << c.value;
  }
  // The variable belongs to the whole process and would reach the contexts that later tests
  // construct.
  qunsetenv("QZ_PREFS_HIDE_CONTROLS");
  ui->env().errors().clear();
}

TEST_F(Services, TheWindowCacheSettingComesFromTheEnvironment) {
  struct Case {
    const char* value;
    std::uint32_t limit;
    bool refused;
  };
  // Zero is a valid limit and keeps no closed window. Text and negative numbers are refused, and
  // the limit then stays at its default of no limit instead of a wrapped or partly read number.
  const Case cases[] = {{"3", 3, false}, {"0", 0, false}, {"many", ui::kUcxNoCacheLimit, true}, {"-1", ui::kUcxNoCacheLimit, true}};
  for (const Case& c : cases) {
    qputenv("QZ_PREFS_WINDOW_CACHE", c.value);
    ui->env().errors().clear();
    {
      // The inner scope ends this context before the next value is set.
      ui::UiContext other(*session, *layouts, *host->cx);
      EXPECT_EQ(other.closedWindowLimit, c.limit) << c.value;
      EXPECT_EQ(ui->env().errors().count() > 0 && ui->env().errors().last() == ui::kUcxBadSetting, c.refused) << c.value;
    }
  }
  qunsetenv("QZ_PREFS_WINDOW_CACHE");
  ui->env().errors().clear();
  // The defaults a host reads back.
  ui::UiSettings s;
  // get() fills the fields named in the mask, so each setting checked below has to be listed here.
  s.mask = ui::kUcxSetCacheLimit | ui::kUcxSetPromptOption | ui::kUcxSetApplyAfterCompile | ui::kUcxSetApplyWithoutAsking;
  ui->get(s);
  EXPECT_EQ(s.closedWindowLimit, ui::kUcxNoCacheLimit);
  EXPECT_EQ(s.promptDialogOption, 1);
  EXPECT_TRUE(s.applyAfterCompile);
  EXPECT_FALSE(s.applyWithoutAsking);
}

}  // namespace

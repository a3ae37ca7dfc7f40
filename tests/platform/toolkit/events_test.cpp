// Events through real input: the event each control kind reports, send and
// post order, deferred updates, handler coverage, destroy inside a handler
// and stale handles.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "fixture.h"
#include "toolkit/session.h"

using namespace toolkit;

namespace {

// Puts real mouse and key input into a shown window and checks which events its handlers get, in
// what order, and what the session answers afterwards. Fixture parses the layout text below and
// builds window w from it anew for each test; the controls wv0 to wv6 are looked up by these
// names. Handlers are added with a Coverage that decides whether events of contained controls
// reach them, and many tests use record() to collect what arrives. The later tests turn to
// lifetime: destroying, stale handles, closing and modal loops.
constexpr std::string_view kForm = R"(
[menu m]
[submenu m/file]
text = &File
[item m/file/go]
id = 0x6031
text = &Go
key = F5
[item m/file/hidden]
id = 0x6218
text = Hidden
hidden = 1
[window w]
title = Form
menu = m
[box w/root]
[button w/root/wv0]
text = &OK
[check w/root/wv1]
text = &Case
[radio w/root/wv2]
text = &Regex
[field w/root/wv3]
[list w/root/wv4]
items = a|b|c
[poplist w/root/wv5]
items = x|y
[box w/root/inner]
[button w/root/inner/wv6]
text = &Deep
)";

// Holds what a test needs: the parsed layouts, the session, its window w, and seen, the list of
// event codes and control names that record() fills. SetUp waits until the window is exposed,
// because input is sent to it straight afterwards.
struct Fixture : ::testing::Test {
  QApplication& a = tktest::app();
  std::unique_ptr<prefs::ResourceFile> file = tktest::layouts(kForm);
  Session s;
  Window w;
  std::vector<std::pair<EventCode, std::string>> seen;

  void SetUp() override {
    prefs::LoadError e;
    w = s.instantiateWindow(*file, "w", e);
    ASSERT_TRUE(w) << e.describe();
    s.show(w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(s.widget(w)));
  }
  // Finds a control of w by its layout name and casts it to the Qt class asked for. The result is
  // null if the name or the class does not fit, and callers use it unchecked.
  template <class T>
  T* control(std::string_view name) {
    return qobject_cast<T*>(s.widget(s.findView(w, name)));
  }
  // Makes a handler that appends to seen, so tests can compare whole sequences. An event without a
  // view is stored with an empty name. The handler keeps a pointer to the fixture.
  Handler record() {
    return [this](Session& ss, Event& e) {
      std::string name;
      if (e.view) name = ss.widget(e.view)->objectName().toStdString();
      seen.emplace_back(e.code, name);
    };
  }
};

TEST_F(Fixture, UserInputGivesTheEventOfEachControlKind) {
  // With Coverage::Descendants this one handler on the window sees the events of all the controls
  // used below.
  s.addWindowHandler(w, record(), Coverage::Descendants);
  QTest::mouseClick(control<QPushButton>("wv0"), Qt::LeftButton);
  control<QCheckBox>("wv1")->setFocus();
  QTest::keyClick(control<QCheckBox>("wv1"), Qt::Key_Space);
  control<QRadioButton>("wv2")->setFocus();
  QTest::keyClick(control<QRadioButton>("wv2"), Qt::Key_Space);
  QTest::keyClicks(control<QLineEdit>("wv3"), "ab");
  auto* list = control<QListWidget>("wv4");
  // The rows are drawn in the list's viewport, and visualItemRect gives coordinates in it, so the
  // click goes there; item 1 is b.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
  auto* pop = control<QComboBox>("wv5");
  pop->setFocus();
  QTest::keyClick(pop, Qt::Key_Down);
  // The order is that of the input above. FieldEdited appears twice because each of the two typed
  // letters reports on its own.
  std::vector<std::pair<EventCode, std::string>> want{
      {EventCode::Button, "wv0"},       {EventCode::CheckChanged, "wv1"},
      {EventCode::RadioChanged, "wv2"}, {EventCode::FieldEdited, "wv3"},
      {EventCode::FieldEdited, "wv3"},  {EventCode::ListSelection, "wv4"},
      {EventCode::PoplistSelection, "wv5"}};
  EXPECT_EQ(seen, want);
}

TEST_F(Fixture, MenuAcceleratorSendsTheCommandIdAndHiddenItemsStayHidden) {
  std::vector<std::int32_t> ids;
  s.addWindowHandler(w, [&](Session&, Event& e) {
    if (e.code == EventCode::MenuCommand) ids.push_back(e.word2);
  });
  // Qt runs a shortcut only when its window is active.
  s.widget(w)->activateWindow();
  QTest::keyClick(s.widget(w), Qt::Key_F5);
  EXPECT_EQ(ids, std::vector<std::int32_t>{0x6031});
  auto* bar = static_cast<QMainWindow*>(s.widget(w))->menuBar();
  auto* hidden = bar->findChild<QAction*>("hidden");
  ASSERT_TRUE(hidden);
  EXPECT_FALSE(hidden->isVisible());
  EXPECT_EQ(s.setMenuItemHidden(w, Command::HiddenItem, false), Status::Ok);
  EXPECT_TRUE(hidden->isVisible());
  // The command is not in this form's menu, so the call answers NotFound.
  EXPECT_EQ(s.setMenuItem(w, Command::Redo, true, false), Status::NotFound);
  EXPECT_EQ(s.setMenuItem(w, Command::Go, false, false), Status::Ok);
  QTest::keyClick(s.widget(w), Qt::Key_F5);
  EXPECT_EQ(ids.size(), 1u);  // a disabled item's accelerator does nothing
}

TEST_F(Fixture, CoverageDecidesWhichHandlersSeeAViewEvent) {
  Control inner = s.findView(w, "inner");
  // Own limits a handler to events of the very view or window it was added to; the button wv6 lies
  // inside both, so neither is called.
  s.addViewHandler(inner, record(), Coverage::Own);
  s.addWindowHandler(w, record(), Coverage::Own);
  QTest::mouseClick(control<QPushButton>("wv6"), Qt::LeftButton);
  EXPECT_TRUE(seen.empty());  // neither covers the button
  // The two Own handlers are still in place, so exactly two records after the next click show that
  // they stay silent.
  s.addViewHandler(inner, record(), Coverage::Descendants);
  s.addWindowHandler(w, record(), Coverage::Descendants);
  QTest::mouseClick(control<QPushButton>("wv6"), Qt::LeftButton);
  ASSERT_EQ(seen.size(), 2u);  // nearest first: the box, then the window
  // Removing the window's handlers also removes the one added to the view inner, since nothing is
  // recorded after this.
  s.removeHandlers(w);
  seen.clear();
  QTest::mouseClick(control<QPushButton>("wv6"), Qt::LeftButton);
  EXPECT_TRUE(seen.empty());
}

TEST_F(Fixture, SendRunsNowPostRunsLaterInOrderAndUpdatesCoalesce) {
  std::vector<std::int32_t> order;
  s.addWindowHandler(w, [&](Session&, Event& e) {
    if (e.code == EventCode::MenuCommand) order.push_back(e.word2);
    // The value -1 marks a deferred update among the command numbers.
    if (e.code == EventCode::DeferredUpdate) order.push_back(-1);
  }, Coverage::Descendants);
  Event e{EventCode::MenuCommand, w};
  e.word2 = 1;
  s.post(e);
  // The record is changed and used again after post, yet 1 still arrives later: the queued event
  // keeps the values it had at the call.
  e.word2 = 2;
  s.post(e);
  e.word2 = 3;
  s.send(e);
  Control v = s.findView(w, "wv0");
  s.requestUpdate(v);
  // Two requests for the same view before the event loop runs must end in a single -1.
  s.requestUpdate(v);
  // No event loop has run yet, so only the sent event 3 has arrived; qWait then delivers the
  // posted 1 and 2 and the update.
  EXPECT_EQ(order, std::vector<std::int32_t>{3});
  QTest::qWait(20);
  EXPECT_EQ(order, (std::vector<std::int32_t>{3, 1, 2, -1}));
  s.requestUpdate(v);
  QTest::qWait(20);
  EXPECT_EQ(order.back(), -1);
  // Four entries from before plus one: a request made after the earlier update was delivered
  // counts anew.
  EXPECT_EQ(order.size(), 5u);
}

TEST_F(Fixture, DestroyInsideAHandlerWaitsForTheOutermostHandler) {
  int destroyed = 0;
  std::string titleAfter;
  Status statusAfter = Status::Ok;
  // The window's own handler destroys on the menu command.
  s.addWindowHandler(w, [&](Session& ss, Event& e) {
    if (e.code == EventCode::WindowDestroyed) ++destroyed;
    if (e.code == EventCode::MenuCommand) ss.destroy(e.window);
    if (e.code == EventCode::Button) {
      // The button's handler sends a menu command, whose nested handler call destroys the window.
      // Control then returns here with the outer handler still running, so the title must still be
      // readable.
      Event inner{EventCode::MenuCommand, e.window};
      ss.send(inner);
      statusAfter = ss.title(e.window, titleAfter);
    }
  }, Coverage::Descendants);
  // A QPointer becomes null when its widget is deleted, which shows the deletion without touching
  // the widget.
  QPointer<QWidget> widget = s.widget(w);
  QTest::mouseClick(control<QPushButton>("wv0"), Qt::LeftButton);
  EXPECT_EQ(statusAfter, Status::Ok);
  EXPECT_EQ(titleAfter, "Form");
  EXPECT_EQ(destroyed, 1);
  // Once the outermost handler has returned, the handle is stale; the widget is checked only after
  // the event loop has run for a moment.
  EXPECT_EQ(s.title(w, titleAfter), Status::StaleHandle);
  QTest::qWait(10);
  EXPECT_TRUE(widget.isNull());
}

TEST_F(Fixture, StaleHandlesAnswerAStatus) {
  Control v = s.findView(w, "wv0");
  EXPECT_EQ(s.destroy(w), Status::Ok);
  std::string t;
  EXPECT_EQ(s.show(w), Status::StaleHandle);
  EXPECT_EQ(s.hide(w), Status::StaleHandle);
  EXPECT_EQ(s.raise(w), Status::StaleHandle);
  EXPECT_EQ(s.destroy(w), Status::StaleHandle);
  EXPECT_EQ(s.title(w, t), Status::StaleHandle);
  EXPECT_EQ(s.setSensitive(v, false), Status::StaleHandle);
  // The handler is empty too, but the stale handle decides the answer.
  EXPECT_EQ(s.addViewHandler(v, {}), Status::StaleHandle);
  EXPECT_EQ(s.send(Event{EventCode::Button, w, v}), Status::StaleHandle);
  EXPECT_EQ(s.post(Event{EventCode::Button, w}), Status::StaleHandle);
  EXPECT_EQ(s.requestUpdate(v), Status::StaleHandle);
  EXPECT_EQ(s.runModal(w), Status::StaleHandle);
  EXPECT_EQ(s.widget(w), nullptr);
  // Calls that return a handle have no status to give, so they answer with an empty handle.
  EXPECT_FALSE(s.findView(w, "wv0"));
  EXPECT_FALSE(s.rootView(Window{}));
  // A new window never revives an old handle.
  prefs::LoadError e;
  Window again = s.instantiateWindow(*file, "w", e);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again == w);
  EXPECT_EQ(s.show(w), Status::StaleHandle);
}

TEST_F(Fixture, CloseBoxAsksTheHandlerWhichMayRefuse) {
  bool allow = false;
  int asked = 0;
  s.addWindowHandler(w, [&](Session& ss, Event& e) {
    if (e.code != EventCode::CloseBox) return;
    ++asked;
    // Closing is up to the handler: if it does not hide the window, as in the first round, the
    // window stays shown.
    if (allow) ss.hide(e.window);
  });
  s.widget(w)->close();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(s.isShown(w));
  allow = true;
  s.widget(w)->close();
  EXPECT_FALSE(s.isShown(w));
}

TEST_F(Fixture, ModalLoopsNestInsideHandlers) {
  prefs::LoadError e;
  // A second window from the same layout: both have a wv0, so lookups must name the window.
  Window dialog = s.instantiateWindow(*file, "w", e);
  ASSERT_TRUE(dialog);
  std::vector<std::string> steps;
  // The user presses OK in the dialog: its handler hides it, ending the loop.
  s.addWindowHandler(dialog, [&](Session& ss, Event& ev) {
    if (ev.code == EventCode::Button) {
      steps.push_back("dialog ok");
      ss.hide(ev.window);
    }
  }, Coverage::Descendants);
  s.addWindowHandler(w, [&](Session& ss, Event& ev) {
    if (ev.code != EventCode::Button) return;
    // Queued before runModal is called and run by its loop, since runModal does not return until
    // the dialog is hidden. The captured references stay valid because this handler is still
    // waiting there.
    QTimer::singleShot(0, [&] {
      EXPECT_EQ(ss.runModal(dialog), Status::Busy);  // one loop per window
      QTest::mouseClick(qobject_cast<QPushButton*>(ss.widget(ss.findView(dialog, "wv0"))), Qt::LeftButton);
    });
    steps.push_back("modal");
    EXPECT_EQ(ss.runModal(dialog), Status::Ok);
    steps.push_back("returned");
  }, Coverage::Descendants);
  QTest::mouseClick(control<QPushButton>("wv0"), Qt::LeftButton);
  // "returned" comes last, which shows that runModal held up the outer handler until the dialog's
  // handler had hidden the dialog.
  EXPECT_EQ(steps, (std::vector<std::string>{"modal", "dialog ok", "returned"}));
  EXPECT_FALSE(s.isShown(dialog));
}

}  // namespace

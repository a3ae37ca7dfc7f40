// Popup menus and wizards from layouts, driven by a scripted user: chosen
// items reach the view, greyed ones cannot be chosen; wizard pages move
// with Back and Next, skip pages passed over, and a handler may refuse to
// leave a page.
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "fixture.h"
#include "toolkit/session.h"

using namespace toolkit;

namespace {

// Runs act on the open popup menu once it is up.
void whenPopup(std::function<void(QMenu*)> act) {
  // A zero timer fires only once an event loop runs, so a script has to be queued before the
  // blocking showPopup call; the menu's own loop then delivers it.
  QTimer::singleShot(0, [act] {
    auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // No popup is up yet, or it is not visible: queue another try for the next pass of the loop
    // instead of sending keys to nothing.
    if (!m || !m->isVisible()) return whenPopup(act);
    act(m);
  });
}

constexpr std::string_view kLayouts = R"(
[menu pop]
[item pop/disable]
id = 0x6466
text = &Disable
[separator pop/s]
[submenu pop/more]
text = &More
[item pop/more/enable]
id = 0x6467
text = &Enable
[menu broken]
[item broken/x]
text = No id
[window w]
[box w/root]
[list w/root/l]
[wizard z]
title = Steps
[page z/p0]
text = One
[check z/p0/c0]
text = &First
[page z/p1]
text = Two
[field z/p1/f1]
[page z/p2]
text = Three
[label z/p2/l2]
text = Last
)";

// Each showPopup call blocks until its script has picked an item or dismissed the menu, so every
// script is queued just before the call it serves.
TEST(Popup, ChosenItemReachesTheViewAndGreyedItemsCannotBeChosen) {
  tktest::app();
  auto file = tktest::layouts(kLayouts);
  Session s;
  prefs::LoadError e;
  Window w = s.instantiateWindow(*file, "w", e);
  Control list = s.findView(w, "l");
  s.show(w);
  std::vector<std::int32_t> got;
  // Only the command events are kept; word2 carries the id of the chosen item.
  s.addViewHandler(list, [&](Session&, Event& ev) {
    if (ev.code == EventCode::PopupCommand) got.push_back(ev.word2);
  });

  // Starts at a value that is no item id, so the check below proves that the call wrote it.
  std::uint16_t chosen = 1;
  whenPopup([](QMenu* m) { QTest::keyClick(m, Qt::Key_D); });
  EXPECT_EQ(s.showPopup(*file, "pop", list, 5, 5, {}, chosen, e), Status::Ok);
  EXPECT_EQ(chosen, 0x6466);

  // Into the submenu by its access key, then the item.
  whenPopup([](QMenu* m) {
    QTest::keyClick(m, Qt::Key_M);
    whenPopup([](QMenu* sub) { QTest::keyClick(sub, Qt::Key_E); });
  });
  EXPECT_EQ(s.showPopup(*file, "pop", list, 5, 5, {}, chosen, e), Status::Ok);
  EXPECT_EQ(chosen, 0x6467);

  // A greyed item ignores its key; Escape dismisses without an event.
  const std::uint16_t greyed[] = {0x6466};
  // chosen still holds 0x6467 from the submenu run, so the 0 expected afterwards shows that a
  // cancelled popup clears it.
  whenPopup([](QMenu* m) {
    QTest::keyClick(m, Qt::Key_D);
    QTest::keyClick(m, Qt::Key_Escape);
  });
  EXPECT_EQ(s.showPopup(*file, "pop", list, 5, 5, greyed, chosen, e), Status::Cancelled);
  EXPECT_EQ(chosen, 0);
  // Still two entries after three popups: the cancelled one sent no event.
  EXPECT_EQ(got, (std::vector<std::int32_t>{0x6466, 0x6467}));

  EXPECT_EQ(s.showPopup(*file, "nowhere", list, 0, 0, {}, chosen, e), Status::LayoutError);
  EXPECT_EQ(s.showPopup(*file, "broken", list, 0, 0, {}, chosen, e), Status::LayoutError);
  // The item without an id is reported by the line of its header.
  EXPECT_EQ(e.line, 13);
  s.destroy(w);
  // The list went away with its window, so its handle is stale although the menu itself is fine.
  EXPECT_EQ(s.showPopup(*file, "pop", list, 0, 0, {}, chosen, e), Status::StaleHandle);
}

// A session with the wizard z and a log of its page events. Tests set refuse to keep the wizard
// from leaving a page.
struct WizardRun {
  Session s;
  Window z;
  std::vector<std::pair<EventCode, std::int32_t>> events;
  std::function<bool(const Event&)> refuse = [](const Event&) { return false; };
  explicit WizardRun(const prefs::ResourceFile& file) {
    prefs::LoadError e;
    z = s.instantiateWizard(file, "z", e);
    EXPECT_TRUE(z) << e.describe();
    // The handler keeps a pointer to this object, so a WizardRun must stay where it was built.
    s.addWindowHandler(z, [this](Session&, Event& ev) {
      if (ev.code == EventCode::WizardPageLeaving) {
        // When a page is left, word2 is that page and word3 the page to go to, or -1 for Finish.
        // The log keeps the target.
        events.emplace_back(ev.code, ev.word3);
        // A done of 1 refuses the move, 0 allows it.
        ev.done = refuse(ev);
      } else if (ev.code == EventCode::WizardPageEntered || ev.code == EventCode::WizardHelp) {
        events.emplace_back(ev.code, ev.word2);
      }
    });
  }
  QPushButton* button(const char* name) { return s.widget(z)->findChild<QPushButton*>(name); }
  void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
};

TEST(Wizard, PagesMoveSkipPassedOverPagesAndFinish) {
  tktest::app();
  auto file = tktest::layouts(kLayouts);
  WizardRun r(*file);
  EXPECT_EQ(r.s.wizardPageCount(r.z), 3);
  EXPECT_TRUE(r.s.findView(r.z, "f1"));
  EXPECT_EQ(r.s.windowOf(r.s.wizardPage(r.z, 2)), r.z);
  // Pages count from 0, so 3 is one past the last and gives an empty handle.
  EXPECT_FALSE(r.s.wizardPage(r.z, 3));
  EXPECT_EQ(r.s.setWizardPassOver(r.z, 1, true), Status::Ok);
  EXPECT_EQ(r.s.setWizardPassOver(r.z, 3, true), Status::BadValue);

  // runWizard does not return until the wizard ends, so the clicks are queued first and run inside
  // its loop.
  QTimer::singleShot(0, [&] {
    EXPECT_EQ(r.s.wizardCurrent(r.z), 0);
    EXPECT_FALSE(r.button("back")->isEnabled());
    EXPECT_FALSE(r.button("finish")->isEnabled());
    r.click("next");  // page 1 is passed over
    EXPECT_EQ(r.s.wizardCurrent(r.z), 2);
    EXPECT_FALSE(r.button("next")->isEnabled());
    r.click("help");
    r.click("back");
    // Back skips page 1 as well, from 2 straight to 0.
    EXPECT_EQ(r.s.wizardCurrent(r.z), 0);
    r.click("next");
    r.click("finish");
  });
  EXPECT_EQ(r.s.runWizard(r.z), Status::Ok);
  using E = EventCode;
  // The first entry comes from the start of the run, as the handler was added after the wizard was
  // built. Next from 0 then logs leaving for 2 and entering 2, with no event for page 1.
  const std::vector<std::pair<EventCode, std::int32_t>> want{
      {E::WizardPageEntered, 0}, {E::WizardPageLeaving, 2}, {E::WizardPageEntered, 2},
      {E::WizardHelp, 2},        {E::WizardPageLeaving, 0}, {E::WizardPageEntered, 0},
      {E::WizardPageLeaving, 2}, {E::WizardPageEntered, 2}, {E::WizardPageLeaving, -1}};
  EXPECT_EQ(r.events, want);
  EXPECT_FALSE(r.s.isShown(r.z));
}

TEST(Wizard, RefusedLeavingKeepsThePageAndCancelAnswersCancelled) {
  tktest::app();
  auto file = tktest::layouts(kLayouts);
  WizardRun r(*file);
  // Tests the page being left, not the target.
  r.refuse = [](const Event& ev) { return ev.word2 == 0; };  // page 0 may not be left
  QTimer::singleShot(0, [&] {
    r.click("next");
    EXPECT_EQ(r.s.wizardCurrent(r.z), 0);
    // Cancel ends the run although page 0 refuses to be left.
    r.click("cancel");
  });
  EXPECT_EQ(r.s.runWizard(r.z), Status::Cancelled);
  prefs::LoadError e;
  Window plain = r.s.instantiateWindow(*file, "w", e);
  EXPECT_EQ(r.s.runWizard(plain), Status::WrongKind);
  r.s.destroy(r.z);
  EXPECT_EQ(r.s.runWizard(r.z), Status::StaleHandle);
  EXPECT_EQ(r.s.wizardCurrent(r.z), -1);
}

TEST(Wizard, LayoutFaultsNameTheLine) {
  tktest::app();
  auto file = tktest::layouts("[wizard a]\n[box a/b]\n[wizard b]\ntitle = x\n[wizard c]\ncolour = red\n");
  Session s;
  prefs::LoadError e;
  EXPECT_FALSE(s.instantiateWizard(*file, "a", e));
  EXPECT_EQ(e.line, 2);
  EXPECT_FALSE(s.instantiateWizard(*file, "b", e));
  EXPECT_NE(e.message.find("needs a page"), std::string::npos);
  EXPECT_FALSE(s.instantiateWizard(*file, "c", e));
  EXPECT_EQ(e.line, 5);
  EXPECT_FALSE(s.instantiateWizard(*file, "w", e));
  // None of the failed attempts leaves a half-built window in the session.
  EXPECT_TRUE(s.windows().empty());
}

}  // namespace

// Enabling and checking menu items by command id: one attribute at a time,
// in one window or in every window that holds the item.
#include "dialogs/qzumn.h"
#include "fixture.h"
#include "toolkit/menus.h"

using namespace uitest;

namespace {

struct MenuItems : Ide {
  std::pair<bool, bool> state(toolkit::Window w, std::uint16_t id) {
    bool enabled = false, checked = false;
    EXPECT_EQ(toolkit::commandState(*session, w, id, enabled, checked), toolkit::Status::Ok);
    return {enabled, checked};
  }
};

TEST_F(MenuItems, EnableAndCheckAreSeparateAndReachEveryWindowWithoutOne) {
  const toolkit::Window nav = ui->load("qzuow");
  ASSERT_TRUE(nav);
  const toolkit::Window iw = win->window();
  constexpr std::uint16_t pane = 0x6060;  // a checkable item in both menus
  dialogs::checkCommand(*session, nav, pane, true);
  dialogs::enableCommand(*session, nav, pane, false);
  EXPECT_EQ(state(nav, pane), std::make_pair(false, true));  // the check mark stays
  EXPECT_EQ(state(iw, pane).first, true);                    // another window untouched
  dialogs::enableCommand(*session, {}, pane, false);
  EXPECT_EQ(state(iw, pane).first, false);
  dialogs::enableCommand(*session, {}, pane, true);
  EXPECT_EQ(state(nav, pane), std::make_pair(true, true));
  EXPECT_EQ(state(iw, pane), std::make_pair(true, true));  // ticked: its navigator pane is shown
  // An item that cannot be checked keeps no mark; an id no menu has is
  // nothing to change.
  dialogs::checkCommand(*session, nav, 0x6053, true);
  EXPECT_EQ(state(nav, 0x6053).second, false);
  dialogs::enableCommand(*session, nav, 0x7FFF, false);
  bool e = false, c = false;
  EXPECT_EQ(toolkit::commandState(*session, nav, 0x7FFF, e, c), toolkit::Status::NotFound);
  session->destroy(nav);
}

}  // namespace

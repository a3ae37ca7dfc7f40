// The host's splash: shown at once, offscreen too, and closed when the main
// window is up.
#include <QWidget>

#include "fixture.h"
#include "ui/sqzsp.h"

namespace {

TEST(Splash, ShownUntilTheMainWindowIsUp) {
  uitest::app();
  QWidget main;
  ui::Splash splash;
  ASSERT_TRUE(splash.shown());
  QDir().mkpath(QZ_SHOTS);
  EXPECT_TRUE(splash.widget()->grab().save(QString(QZ_SHOTS) + "/sqzsp.png"));
  main.show();
  splash.close(&main);
  EXPECT_FALSE(splash.shown());
  splash.close(&main);  // again: nothing left to close
  EXPECT_FALSE(splash.shown());
}

}  // namespace

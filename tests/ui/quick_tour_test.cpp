// Help -> Quick Tour in the main window: the player the settings name is
// started with the documentation, and a clear alert without a player, for a
// setting too long or for a player that cannot start.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <fstream>

#include "dialogs/qzuqt.h"
#include "windows_fixture.h"

using namespace uitest;

namespace {

struct QuickTour : Windows {
  QTemporaryDir work;
  void SetUp() override {
    Windows::SetUp();
    ASSERT_TRUE(main->show());
  }
  void TearDown() override {
    qunsetenv("QT_PLAYER");
    qunsetenv("ZEPPLAY");
    Windows::TearDown();
  }
  // A player that writes its arguments to a file, so the test sees it ran.
  std::string player() {
    const std::string script = work.filePath("player.sh").toStdString();
    std::ofstream(script) << "#!/bin/sh\necho \"$@\" > \"" << work.filePath("ran").toStdString() << "\"\n";
    QFile::setPermissions(QString::fromStdString(script), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    return script;
  }
  std::string ran() {
    QFile f(work.filePath("ran"));
    QElapsedTimer t;
    t.start();
    while (!f.exists() && t.elapsed() < 5000) QTest::qWait(20);
    QTest::qWait(50);  // the player's one line written
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toStdString() : std::string();
  }
};

TEST_F(QuickTour, ThePlayerTheSettingsNameStartsWithTheDocumentation) {
  struct Case {
    const char* what;
    std::optional<std::string> player, zep;
    bool starts;
    const char* alert;  // part of the alert, or null for none
  };
  const std::string script = player();
  const Case cases[] = {
      {"no player", std::nullopt, std::nullopt, false, "has no player"},
      {"ZEP without its program", "ZEP", std::nullopt, false, "has no player"},
      {"ZEP with its program", "ZEP", script, true, nullptr},
      {"a setting too long", std::string(80, 'x'), std::nullopt, false, "QT_PLAYER is longer than 79"},
      {"a player that cannot start", "ZEP", work.filePath("missing").toStdString(), false, "could not start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(work.filePath("ran"));
    alerts.clear();
    qunsetenv("QT_PLAYER");
    qunsetenv("ZEPPLAY");
    if (c.player) qputenv("QT_PLAYER", QByteArray::fromStdString(*c.player));
    if (c.zep) qputenv("ZEPPLAY", QByteArray::fromStdString(*c.zep));
    item(main->window(), "help/tour")->trigger();
    if (c.starts) {
      EXPECT_EQ(ran(), dialogs::documentationFile());
    } else {
      QTest::qWait(100);
      EXPECT_FALSE(QFile::exists(work.filePath("ran")));
    }
    if (c.alert) {
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_NE(alerts[0].find(c.alert), std::string::npos) << alerts[0];
    } else {
      EXPECT_TRUE(alerts.empty()) << alerts.front();
    }
  }
}

}  // namespace

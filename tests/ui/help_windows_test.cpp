// Help files by number, the cue cards and their links into the help, and
// the application-window helpers on real windows.
#include <QTextBrowser>

#include "fixture.h"
#include "common/env.h"
#include "ui/qzubw.h"
#include "ui/qzucc.h"

using namespace uitest;

namespace {

using Help = Ide;

TEST_F(Help, FilesByNumberAndAMissingOneIsAClearError) {
  const std::optional<std::string> help = ui::helpFilePath(*ui, ui::HelpFile::Help);
  ASSERT_TRUE(help);
  EXPECT_NE(help->find("/qz/US/qzhelp.html"), std::string::npos);
  EXPECT_TRUE(ui::helpFilePath(*ui, ui::HelpFile::CueCards));
  // No quick-tour file ships: a coded error naming the file.
  ui->env().errors().clear();
  EXPECT_FALSE(ui::helpFilePath(*ui, ui::HelpFile::QuickTour));
  EXPECT_EQ(ui->env().errors().last(), ui::kUhfNotFound);
  ui->env().errors().clear();
}

TEST_F(Help, CueCardsOpenOnceAndTheirLinksLeadIntoTheHelp) {
  ASSERT_EQ(ui::showCueCards(*ui), 0u);
  const toolkit::Window cards = ui->cueCards;
  ASSERT_TRUE(session->widget(cards));
  EXPECT_TRUE(session->isShown(cards));
  EXPECT_TRUE(session->widget(cards)->grab().save(QString(QZ_SHOTS) + "/qzucc.png"));
  ASSERT_EQ(ui::showCueCards(*ui), 0u);
  EXPECT_EQ(ui->cueCards, cards);
  // A link that is no card opens the help on that topic.
  toolkit::Event e{toolkit::EventCode::LinkFollowed};
  e.window = cards;
  e.text = "qzusw";
  session->send(e);
  EXPECT_TRUE(alerts.empty()) << alerts.front();
  bool helpShown = false;
  for (toolkit::Window w : session->windows())
    if (QWidget* q = session->widget(w); q && w != cards && q->findChild<QTextBrowser*>() && session->isShown(w))
      helpShown = true;
  EXPECT_TRUE(helpShown);
  ui::closeCueCards(*ui);
  EXPECT_FALSE(session->widget(cards));
}

TEST_F(Help, WindowHelpersCloseLaterAndCycleWindows) {
  ui::MessageWindow mw(*ui);
  ASSERT_TRUE(mw.loaded());
  mw.open({});
  // The close comes after the current event, through the window's own close.
  ui::closeWindowLater(*session, mw.window());
  EXPECT_TRUE(mw.isOpen());
  QApplication::processEvents();
  EXPECT_FALSE(mw.isOpen());
  EXPECT_TRUE(mw.loaded());
  // A window destroyed before the request runs is left alone.
  ui::MessageWindow gone(*ui);
  gone.open({});
  ui::closeWindowLater(*session, gone.window());
  session->destroy(gone.window());
  QApplication::processEvents();

  mw.open({});
  const toolkit::Window first = ui::activateNextWindow(*session);
  ASSERT_TRUE(first);
  QApplication::processEvents();
  // The next one after the window just brought forward.
  const toolkit::Window second = ui::activateNextWindow(*session);
  EXPECT_TRUE(second);
  EXPECT_NE(second, first);
  ui::activateApplication(*session);
  ui::menuAccelerator(*session, 'f');
  QApplication::processEvents();
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

}  // namespace

// The help viewer: topics by anchor, an absent topic shows nothing and is
// no error, links that are no topic reach the handlers as LinkFollowed.
#include <QTest>
#include <QScrollBar>
#include <QTextBrowser>

#include <filesystem>
#include <fstream>

#include "fixture.h"
#include "toolkit/session.h"

using namespace toolkit;

namespace {

TEST(Help, TopicsLinksAndTheViewersLife) {
  tktest::app();
  auto path = std::filesystem::temp_directory_path() / "qz_help_test.html";
  {
    std::ofstream out(path);
    out << "<html><body><h1><a name=\"_CONTENTS\">Contents</a></h1>"
           "<p><a href=\"cue:42\">Cue card</a> <a href=\"#qzulg\">Log</a></p>";
    for (int i = 0; i < 80; ++i) out << "<p>filler " << i << "</p>";
    out << "<h2><a name=\"qzulg\">Log window</a></h2><p>text</p></body></html>";
  }
  Session s;
  Window viewer;
  EXPECT_EQ(s.startHelp("/nonexistent/help.html", "_CONTENTS", viewer), Status::NotFound);
  EXPECT_EQ(s.showHelpTopic("_CONTENTS"), Status::StaleHandle);  // not started
  ASSERT_EQ(s.startHelp(path.string(), "_CONTENTS", viewer), Status::Ok);
  ASSERT_TRUE(viewer);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(s.widget(viewer)));
  std::vector<std::string> links;
  s.addWindowHandler(viewer, [&](Session&, Event& e) {
    if (e.code == EventCode::LinkFollowed) links.push_back(e.text);
  });
  auto* text = s.widget(viewer)->findChild<QTextBrowser*>("helptext");
  ASSERT_TRUE(text);
  const int top = text->verticalScrollBar()->value();
  EXPECT_EQ(s.showHelpTopic("nosuch"), Status::NothingShown);
  EXPECT_EQ(text->verticalScrollBar()->value(), top);  // nothing moved
  // The user tabs to the first link and follows it, then to the topic link.
  text->setFocus();
  QTest::keyClick(text, Qt::Key_Tab);
  QTest::keyClick(text, Qt::Key_Return);
  EXPECT_EQ(links, std::vector<std::string>{"cue:42"});
  QTest::keyClick(text, Qt::Key_Tab);
  QTest::keyClick(text, Qt::Key_Return);
  EXPECT_EQ(links.size(), 1u);  // a topic link moves the view instead
  EXPECT_GT(text->verticalScrollBar()->value(), top + 100);
  // A second start only changes the topic of the same viewer.
  Window again;
  EXPECT_EQ(s.startHelp(path.string(), "_CONTENTS", again), Status::Ok);
  EXPECT_EQ(again, viewer);
  EXPECT_EQ(text->verticalScrollBar()->value(), top);
  EXPECT_EQ(s.raiseHelp(), Status::Ok);
  s.endHelp();
  EXPECT_EQ(s.raiseHelp(), Status::StaleHandle);
  std::string name;
  EXPECT_EQ(s.name(viewer, name), Status::StaleHandle);
  std::filesystem::remove(path);
}

}  // namespace

namespace {

TEST(CueCards, CardsShowOnRequestAndOtherLinksReachTheHandlers) {
  tktest::app();
  auto path = std::filesystem::temp_directory_path() / "qz_cuecards_test.html";
  {
    std::ofstream out(path);
    out << "<html><body><h1><a name=\"start\">Start</a></h1>"
           "<p><a href=\"run:qzuow\">Open the navigator</a> <a href=\"#step2\">Next card</a></p>";
    for (int i = 0; i < 80; ++i) out << "<p>filler " << i << "</p>";
    out << "<h2><a name=\"step2\">Step two</a></h2><p>text</p></body></html>";
  }
  Session s;
  Window cards;
  EXPECT_EQ(s.openCueCards("/nonexistent/cards.html", "Cue Cards", cards), Status::NotFound);
  EXPECT_FALSE(cards);
  ASSERT_EQ(s.openCueCards(path.string(), "Getting Started", cards), Status::Ok);
  EXPECT_FALSE(s.isShown(cards));  // hidden until a card is shown
  std::string title;
  s.title(cards, title);
  EXPECT_EQ(title, "Getting Started");
  EXPECT_EQ(s.showCueCard(cards, "nosuch"), Status::NothingShown);
  EXPECT_FALSE(s.isShown(cards));
  ASSERT_EQ(s.showCueCard(cards, "start"), Status::Ok);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(s.widget(cards)));
  std::vector<std::string> links;
  s.addWindowHandler(cards, [&](Session&, Event& e) {
    if (e.code == EventCode::LinkFollowed) links.push_back(e.text);
  });
  auto* text = s.widget(cards)->findChild<QTextBrowser*>();
  text->setFocus();
  QTest::keyClick(text, Qt::Key_Tab);
  QTest::keyClick(text, Qt::Key_Return);
  QTest::keyClick(text, Qt::Key_Tab);
  QTest::keyClick(text, Qt::Key_Return);  // a card link: moves, no event
  EXPECT_EQ(links, std::vector<std::string>{"run:qzuow"});
  EXPECT_GT(text->verticalScrollBar()->value(), 0);
  // The help viewer is another window: both live at once.
  Window help;
  ASSERT_EQ(s.startHelp(path.string(), "start", help), Status::Ok);
  EXPECT_NE(help, cards);
  s.destroy(cards);
  EXPECT_EQ(s.showCueCard(cards, "start"), Status::StaleHandle);
  EXPECT_EQ(s.showHelpTopic("step2"), Status::Ok);
  std::filesystem::remove(path);
}

}  // namespace

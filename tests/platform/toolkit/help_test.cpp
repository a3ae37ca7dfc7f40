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

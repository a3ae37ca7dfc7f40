/*
 * Checks how texts and objects are read from a resource file, and how that file is found on disk.
 * The reading tests hand a small file's text to a Session and read it through the context's
 * resfile, whose open file, loaded object and kept texts carry over from one call to the next. The
 * search tests build directories in a temporary tree and steer the lookup with QNTQZRESDIR, LC_ALL
 * and the resource root. Errors pile up on the environment, so a test clears them before it counts
 * again.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "foundation/qzprf.h"
#include "foundation/qzpst.h"
#include "foundation/sqzrf.h"
#include "prefs/filesearch.h"

using fixtures::ScopedEnv;
using fixtures::Session;
using fixtures::TempDir;

namespace {
// Codes combine a module name with a number, so error 2 of the reader and error 2 of the file
// search are told apart.
constexpr common::MsgCode prf(unsigned n) { return common::msgcode("qzprf", n); }
constexpr common::MsgCode rf(unsigned n) { return common::msgcode("sqzrf", n); }

// The 300-byte text is there to be cut, and the accented one ends in a two-byte letter. The path
// w/p makes the pane a child of window w.
const std::string kTexts =
    "[string]\n"
    "short = hello\n"
    "long = " + std::string(300, 'x') + "\n"
    "accented = ab\xC3\xA9\n"
    "[window w]\n"
    "title = A window\n"
    "[pane w/p]\n";
}  // namespace

TEST(Qzprftext, ReadsCutsAndReportsMissingTexts) {
  Session s(kTexts);
  qz::qzprf& r = *s.cx.resfile;
  std::string t;
  EXPECT_EQ(qz::qzprftext(s.env, r, "short", t, qz::kQzprfWhole, true), 0u);
  EXPECT_EQ(t, "hello");

  // Cut to the room given: still a success, with the warning left behind.
  EXPECT_EQ(qz::qzprftext(s.env, r, "long", t, 100, true), 0u);
  EXPECT_EQ(t, std::string(100, 'x'));
  // A count of one also shows that the uncut read of "short" left no warning.
  ASSERT_EQ(s.env.errors().count(), 1);
  EXPECT_EQ(s.env.errors().entry(0)->code, prf(2));
  EXPECT_EQ(s.env.errors().entry(0)->args, std::vector<std::string>{"long"});
  s.env.errors().clear();
  EXPECT_EQ(qz::qzprftext(s.env, r, "long", t, qz::kQzprfWhole, true), 0u);
  EXPECT_EQ(t.size(), 300u);
  // The text has four bytes. Room for three would end in the middle of the last letter, so the cut
  // moves back to two.
  EXPECT_EQ(qz::qzprftext(s.env, r, "accented", t, 3, true), 0u);
  EXPECT_EQ(t, "ab");  // the two-byte letter is not split
  s.env.errors().clear();

  // Missing: error 5 with the key and the file that lacks it when it must
  // exist, else 0 and no text.
  t = "untouched";
  EXPECT_EQ(qz::qzprftext(s.env, r, "nothere", t, qz::kQzprfWhole, true), prf(5));
  // This refers into the error entry itself, so it may only be used until the errors are cleared
  // below.
  const std::vector<std::string>& args = s.env.errors().entry(-1)->args;
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[0], "nothere");
  EXPECT_TRUE(args[1].ends_with("/res/US/qz.res")) << args[1];
  s.env.errors().clear();
  EXPECT_EQ(qz::qzprftext(s.env, r, "nothere", t, qz::kQzprfWhole, false), 0u);
  // The return value 0 does not tell a missing text from a found one. A caller that passes false
  // has to preset the string to notice the difference.
  EXPECT_EQ(t, "untouched");
  EXPECT_EQ(s.env.errors().count(), 0);
  // Only string objects are texts.
  EXPECT_EQ(qz::qzprftext(s.env, r, "w", t, qz::kQzprfWhole, true), prf(5));
}

TEST(Qzprfsubtree, OneObjectLoadedAtATime) {
  Session s(kTexts);
  qz::qzprf& r = *s.cx.resfile;
  prefs::Node* node = nullptr;
  ASSERT_EQ(qz::qzprfsubtree(s.env, r, "w", "window", node, true), 0u);
  ASSERT_TRUE(node);
  EXPECT_EQ(*node->text("title"), "A window");
  EXPECT_TRUE(node->child("p"));
  std::string t;
  qz::qzprftext(s.env, r, "short", t, qz::kQzprfWhole, true);
  qz::qzprftext(s.env, r, "accented", t, qz::kQzprfWhole, true);
  // Every load replaces the one before under the same fixed name, so the window is gone by now. A
  // node from an earlier call must not be used after the next read.
  ASSERT_EQ(r.container.childCount(), 1u);
  EXPECT_EQ(r.container.childAt(0).name(), qz::kQzprfSubtree);
  EXPECT_EQ(*r.container.childAt(0).text("string"), "ab\xC3\xA9");

  EXPECT_EQ(qz::qzprfsubtree(s.env, r, "nothere", "window", node, false), 0u);
  // Here a missing optional object does reset the result to null, and the object loaded before it
  // is dropped as well.
  EXPECT_EQ(node, nullptr);
  EXPECT_EQ(r.container.childCount(), 0u);
  ASSERT_EQ(qz::qzprfsubtree(s.env, r, "w", "window", node, true), 0u);
  EXPECT_EQ(qz::qzprfdsubtree(s.env, r), 0u);
  EXPECT_EQ(r.container.childCount(), 0u);
}

TEST(Qzprf, KeepOpenAndDescriptor) {
  Session s(kTexts);
  qz::qzprf& r = *s.cx.resfile;
  std::string t;
  qz::qzprftext(s.env, r, "short", t, qz::kQzprfWhole, true);
  EXPECT_TRUE(r.file);  // opened on first use and kept open
  qz::qzprfattrs off;
  // Only properties whose bit is in the mask are taken over; the others in the structure are
  // ignored.
  off.mask = qz::kQzprfKeepOpen;
  off.keepOpen = false;
  EXPECT_EQ(qz::qzprfset(s.env, r, off), 0u);
  EXPECT_FALSE(r.file);  // closed at once
  EXPECT_EQ(qz::qzprftext(s.env, r, "short", t, qz::kQzprfWhole, true), 0u);
  EXPECT_EQ(t, "hello");
  EXPECT_FALSE(r.file);  // opened for the read, closed after it

  qz::qzprfattrs in;
  in.mask = qz::kQzprfFileName | qz::kQzprfResourceName;
  in.fileName = "messages";
  in.resourceName = "cv";
  auto made = qz::qzprfcreate(s.env, in);
  qz::qzprfattrs out;
  out.mask = qz::kQzprfFileName | qz::kQzprfResourceNameLength | qz::kQzprfKeepOpen |
             qz::kQzprfContainer | qz::kQzprfOpenFile;
  EXPECT_EQ(qz::qzprfget(s.env, *made, out), 0u);
  EXPECT_EQ(out.fileName, "messages");
  // The name bit alone brings the length along: "messages" gives 8. The reverse does not hold, as
  // the resource name shows.
  EXPECT_EQ(out.fileNameLength, 8u);
  EXPECT_EQ(out.resourceName, "");  // length bit alone: the length only
  EXPECT_EQ(out.resourceNameLength, 2u);
  // Keeping the file open is the default, since the creating call did not ask for it.
  EXPECT_TRUE(out.keepOpen);
  EXPECT_EQ(out.container, &made->container);
  EXPECT_EQ(out.openFile, nullptr);
  EXPECT_EQ(qz::qzprfdestroy(s.env, std::move(made)), 0u);
}

TEST(Qzprf, UnreadableFileGivesError3WithFileAndLine) {
  Session s("[string]\nok = 1\nbroken line\n");
  std::string t;
  // The text asked for stands before the broken line and is still refused: a syntax error anywhere
  // makes the whole file unreadable.
  EXPECT_EQ(qz::qzprftext(s.env, *s.cx.resfile, "ok", t, qz::kQzprfWhole, true), prf(3));
  const std::string& where = s.env.errors().entry(-1)->args.at(0);
  EXPECT_NE(where.find("qz.res:3:"), std::string::npos) << where;
}

TEST(Sqzrfget, SettingDirectoriesOnlyAndInOrder) {
  ScopedEnv lang("LC_ALL", "C");
  TempDir tmp;
  std::string d1 = (tmp.path() / "one").string(), d2 = (tmp.path() / "two").string();
  fixtures::fs::create_directories(d1);
  auto inSecond = tmp.write("two", "US", "qz.res", "[string]\n");
  common::Env env;
  std::string path;
  {
    ScopedEnv dirs("QNTQZRESDIR", d1 + ";" + d2);
    EXPECT_EQ(qz::sqzrfget(env, path, ""), 0u);
    // The first directory exists but has no US/qz.res, so the search moves on to the second.
    EXPECT_EQ(path, inSecond.string());
    tmp.write("one", "US", "qz.res", "[string]\n");
    // Nothing is remembered between calls: the file just written to the first directory wins at
    // once.
    EXPECT_EQ(qz::sqzrfget(env, path, ""), 0u);
    EXPECT_EQ(path, (tmp.path() / "one" / "US" / "qz.res").string());
  }
  {
    // The default locations hold a file, but the setting rules them out.
    ScopedEnv dirs("QNTQZRESDIR", (tmp.path() / "none").string());
    prefs::setResourceRoot(tmp.path().string());
    tmp.write("qz", "US", "qz.res", "[string]\n");
    EXPECT_EQ(qz::sqzrfget(env, path, ""), rf(2));
    // A failed search empties the path, which still held the result of the call before.
    EXPECT_EQ(path, "");
    prefs::setResourceRoot("");
  }
  env.errors().clear();
  {
    std::string many;
    // The file now in this directory would end the search at once, so error 4 shows that the
    // entries are counted before any lookup.
    for (int i = 0; i < 11; ++i) many += d1 + ";";
    ScopedEnv dirs("QNTQZRESDIR", many);
    EXPECT_EQ(qz::sqzrfget(env, path, ""), rf(4));
  }
  {
    // The second entry is 256 characters long and is refused although the first one holds a file.
    // At 255 characters, as below, it passes.
    ScopedEnv dirs("QNTQZRESDIR", d1 + ";/" + std::string(255, 'd'));
    EXPECT_EQ(qz::sqzrfget(env, path, ""), rf(5));
    ScopedEnv fits("QNTQZRESDIR", d2 + ";/" + std::string(254, 'd'));
    EXPECT_EQ(qz::sqzrfget(env, path, ""), 0u);
  }
  {
    ScopedEnv dirs("QNTQZRESDIR", std::string(600, ';'));
    EXPECT_EQ(qz::sqzrfget(env, path, ""), rf(3));
  }
}

TEST(Sqzrfget, DefaultLocationsLanguageFirstThenUs) {
  ScopedEnv unset("QNTQZRESDIR", std::nullopt);
  ScopedEnv lang("LC_ALL", "de_DE.UTF-8");
  TempDir tmp;
  prefs::setResourceRoot(tmp.path().string());
  common::Env env;

  std::vector<prefs::SearchTry> tries;
  std::string suffix;
  // The plan lists the places to try without looking at the disk, so it can be checked while the
  // tree is still empty.
  ASSERT_EQ(qz::sqzrfplan(env, tries, suffix), 0u);
  EXPECT_EQ(suffix, "101");
  std::vector<std::string> seen;
  for (const auto& t : tries)
    seen.push_back(t.language + " " + fixtures::fs::path(t.location).filename().string());
  // Two languages times three directories make six tries. The directory suffix is shortened from
  // 101 to 10 to nothing before the language changes.
  EXPECT_EQ(seen, (std::vector<std::string>{"DE qz101", "DE qz10", "DE qz", "US qz101", "US qz10",
                                            "US qz"}));

  std::string path;
  EXPECT_EQ(qz::sqzrfget(env, path, ""), rf(2));
  // This is the fourth try in the plan; the German file written next is the third and so comes
  // before it.
  auto us = tmp.write("qz101", "US", "qz.res", "");
  EXPECT_EQ(qz::sqzrfget(env, path, ""), 0u);
  EXPECT_EQ(path, us.string());
  auto de = tmp.write("qz", "DE", "qz.res", "");  // the language wins over the location
  EXPECT_EQ(qz::sqzrfget(env, path, ""), 0u);
  EXPECT_EQ(path, de.string());
  // With a name part, the suffix enters the file name too, giving qzcm101.res. The suffix stays
  // 101 even in the directory qz10, the fifth try.
  auto cm = tmp.write("qz10", "US", "qzcm101.res", "");
  EXPECT_EQ(qz::sqzrfget(env, path, "cm"), 0u);
  EXPECT_EQ(path, cm.string());
  // The root belongs to no scoped object, so it has to be reset by hand, or the source tree test
  // below would still search the temporary tree.
  prefs::setResourceRoot("");
}

TEST(Sqzrfget, TheSourceTreeHoldsTheUsFile) {
  ScopedEnv unset("QNTQZRESDIR", std::nullopt);
  ScopedEnv lang("LC_ALL", "C");
  common::Env env;
  std::string path;
  ASSERT_EQ(qz::sqzrfget(env, path, ""), 0u);
  EXPECT_TRUE(path.ends_with("/qz/US/qz.res")) << path;
}

TEST(Qzpstfind, KeepsWholeTextsWhileTheFileStaysOpen) {
  Session s("[string]\nqzuiws1 = prompt\nqzuiws2 = " + std::string(80, 'y') + "\n");
  qz::qzprf& r = *s.cx.resfile;
  std::string t;
  // The first pass reads from the file and the second finds the texts already kept; both must give
  // the same results and warnings.
  for (int pass = 0; pass < 2; ++pass) {
    // The key is made of the module name, an "s" and the number, so qzuiw and 1 give qzuiws1.
    EXPECT_EQ(qz::qzpstfind(s.env, s.cx, 0, common::msgcode("qzuiw", 1), t, 60), 0u);
    EXPECT_EQ(t, "prompt");
    // Longer than the room: cut and warned on every read, kept or not.
    EXPECT_EQ(qz::qzpstfind(s.env, s.cx, 0, common::msgcode("qzuiw", 2), t, 10), 0u);
    EXPECT_EQ(t, std::string(10, 'y'));
    ASSERT_EQ(s.env.errors().count(), 1);
    EXPECT_EQ(s.env.errors().entry(0)->code, prf(2));
    s.env.errors().clear();
    // A missing text is an error every time and never kept.
    EXPECT_EQ(qz::qzpstfind(s.env, s.cx, 0, common::msgcode("qzuiw", 3), t), prf(5));
    s.env.errors().clear();
  }
  // Two texts after six calls: the missing one left no entry, and the second pass added none.
  EXPECT_EQ(r.texts.size(), 2u);
  // Closing the file drops the kept texts with it, so they never outlive the file they came from.
  EXPECT_EQ(qz::qzprfclose(s.env, r), 0u);
  EXPECT_TRUE(r.texts.empty());
}

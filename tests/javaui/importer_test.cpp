#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "javaui/qzuji.h"
#include "javaui/qzujo.h"
#include "javaui/qzujr.h"

using namespace qz;
namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

TEST(ImporterClassField, SplitsOnSemicolonsAndDropsWhiteSpace) {
  struct Case {
    const char* field;
    Names names;
  } cases[] = {
      {"", {}},
      {"a; b", {"a", "b"}},
      {"a;", {"a"}},                 // no empty name after a final ";"
      {"a;;b", {"a", "", "b"}},      // two in a row: an empty name between
      {"a; ;b", {"a", "", "b"}},
      {"a; ", {"a", ""}},            // ";" then blanks only: an empty last name
      {" java . util . Date ", {"java.util.Date"}},
      {";", {""}},
      {"caf\xC3\xA9;x", {"caf\xC3\xA9", "x"}},
      {"a\tb\nc", {"abc"}},
  };
  for (const Case& c : cases) EXPECT_EQ(qzujisplit(c.field), c.names) << c.field;
}

TEST(ImporterOptions, BoxThreeIsInvertedAndTheValuePersists) {
  EXPECT_EQ(qzujoboxes(0), (std::array<bool, 4>{false, false, false, true}));
  EXPECT_EQ(qzujoboxes(0xF), (std::array<bool, 4>{true, true, true, false}));
  for (std::uint16_t v = 0; v < 16; ++v) EXPECT_EQ(qzujofromboxes(qzujoboxes(v)), v);

  fs::path dir = fs::temp_directory_path() / ("qzujo" + std::to_string(::getpid()));
  fs::remove_all(dir);
  std::string path = (dir / "prefs.ini").string();
  std::string err;
  std::uint16_t got = 99;
  {
    prefs::PrefStore store(path);
    ASSERT_TRUE(qzujoretrieve(store, got, err)) << err;
    EXPECT_EQ(got, 0);  // nothing saved
    // Clearing box 3 (and ticking box 1) saves bits 0x8 and 0x2.
    ASSERT_TRUE(qzujosave(store, qzujofromboxes({false, true, false, false}), err)) << err;
  }
  // Another session (a new store on the same file) reads it back.
  prefs::PrefStore later(path);
  ASSERT_TRUE(qzujoretrieve(later, got, err)) << err;
  EXPECT_EQ(got, 0xA);
  // A 32-bit value under the key is a failure, not options.
  ASSERT_TRUE(later.put(kQzujoSection, kQzujoKey, {prefs::PrefType::U32, 5}, err));
  EXPECT_FALSE(qzujoretrieve(later, got, err));
  EXPECT_EQ(got, 0);
  fs::remove_all(dir);
}

TEST(ResolverGrid, RowsComeBackInGridOrder) {
  qzujrgrid g;
  std::string err;
  ASSERT_TRUE(g.add("com/acme/*", "SCOTT", err)) << err;
  ASSERT_TRUE(g.add("*", "PUBLIC", err)) << err;
  g.select(1);
  ASSERT_TRUE(g.add("org.x.Y", "HR", err)) << err;  // above the selected row
  g.select(std::nullopt);
  g.remove();  // nothing selected: nothing removed
  EXPECT_EQ(g.entries(), (std::vector<qzujrentry>{{"SCOTT", "com/acme/*"}, {"HR", "org.x.Y"}, {"PUBLIC", "*"}}));
  g.select(0);
  g.remove();
  EXPECT_EQ(g.entries().size(), 2u);
  EXPECT_FALSE(g.selected());

  // Filling puts the opener's rows before those shown and selects row 0.
  g.fill({{"A", "p1"}, {"B", "p2"}});
  EXPECT_EQ(g.entries().front(), (qzujrentry{"A", "p1"}));
  EXPECT_EQ(g.entries()[1], (qzujrentry{"B", "p2"}));
  EXPECT_EQ(g.selected(), 0u);
  g.clear();
  EXPECT_TRUE(g.entries().empty());

  EXPECT_EQ(qzujrschemas({"HR", "SCOTT"}), (std::vector<std::string>{"HR", "SCOTT", "PUBLIC"}));
  EXPECT_EQ(qzujrinitial({"HR", "SCOTT"}, "SCOTT"), 1u);
  EXPECT_EQ(qzujrinitial({"HR", "SCOTT"}, "NOBODY"), 2u);  // not an owner: PUBLIC
  EXPECT_EQ(qzujrinitial({"HR", "SCOTT"}, std::nullopt), 2u);
}

TEST(ResolverGrid, PatternsThatCouldChangeTheClauseAreRefused) {
  const char* bad[] = {"",          "a b",         "x\")(\"*\" PUBLIC", "a)",  "a(",   "a,b",
                       "a;b",       "a\nb",        "a'b",               "\xFF", "\xC0\xAF", "a\"b"};
  qzujrgrid g;
  for (const char* p : bad) {
    std::string err;
    EXPECT_FALSE(g.add(p, "SCOTT", err)) << p;
    EXPECT_FALSE(err.empty());
  }
  EXPECT_TRUE(g.entries().empty());
  std::string err;
  EXPECT_FALSE(g.add("*", "", err));  // no schema chosen
  EXPECT_TRUE(qzujrcheckpattern("quorin/tbz/*").empty());
  EXPECT_TRUE(qzujrcheckpattern("caf\xC3\xA9.$Inner").empty());
}

}  // namespace

/*
 * Exercises PrefStore against a real file: typed values go in through put, come back through get,
 * and the raw text is compared to fix the on-disk format. Each fixture test gets its own folder,
 * which does not exist until a put or the write() helper makes it. Bad input is tried from both
 * sides, as unreadable text already in the file and as names or values handed to put, and in both
 * cases the file must stay as it was. The remaining tests cover two threads writing one file and
 * the override of the default path.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "prefs/store.h"

namespace fs = std::filesystem;
using prefs::PrefStatus;
using prefs::PrefStore;
using prefs::PrefType;
using prefs::PrefValue;

namespace {

class PrefStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs and neighbouring tests out of each other's
    // folders.
    dir = fs::temp_directory_path() / ("qzpref" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so an interrupted run may have left a folder of this name; the tests
    // rely on starting without one.
    fs::remove_all(dir);
    // The extra "sub" level makes the first put create more than one missing folder.
    path = (dir / "sub" / "prefs.ini").string();
  }
  void TearDown() override { fs::remove_all(dir); }
  void write(std::string_view text) {
    fs::create_directories(fs::path(path).parent_path());
    // Binary mode here and in read() keeps line ends untouched, so the tests can compare the file
    // byte for byte.
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string read() const {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  fs::path dir;
  std::string path;
};

TEST_F(PrefStoreTest, AbsentIsDistinctFromZeroAndValuesRoundTripWithTheirType) {
  PrefStore store(path);
  // No file, no folder: absent, not a failure, and nothing is created.
  EXPECT_EQ(store.get("JavaImporter", "ImportOptions").status, PrefStatus::Absent);
  EXPECT_FALSE(fs::exists(dir));

  std::string err;
  // Zero is stored on purpose: reading it back must give Found with 0, where the same key gave
  // Absent before.
  ASSERT_TRUE(store.put("JavaImporter", "ImportOptions", {PrefType::U16, 0}, err)) << err;
  ASSERT_TRUE(store.put("WKConvert", "SkipConvert", {PrefType::U32, 0x0FFFFFFE}, err)) << err;
  ASSERT_TRUE(store.put("WKConvert", "AutoConvert", {PrefType::U32, 0xFFFFFFFF}, err)) << err;

  auto zero = store.get("JavaImporter", "ImportOptions", PrefType::U16);
  EXPECT_EQ(zero.status, PrefStatus::Found);
  EXPECT_EQ(zero.value.value, 0u);
  EXPECT_EQ(store.get("WKConvert", "SkipConvert").value.value, 0x0FFFFFFEu);
  EXPECT_EQ(store.get("WKConvert", "AutoConvert").value.value, 0xFFFFFFFFu);
  // A key of another section, or a section that lacks it, is absent.
  EXPECT_EQ(store.get("JavaImporter", "SkipConvert").status, PrefStatus::Absent);
  EXPECT_EQ(store.get("Other", "ImportOptions").status, PrefStatus::Absent);
  // Asking for the other width fails instead of converting.
  auto wrong = store.get("WKConvert", "SkipConvert", PrefType::U16);
  // The error names the width found in the file, 32-bit, and not the 16-bit width asked for.
  EXPECT_EQ(wrong.status, PrefStatus::Failed);
  EXPECT_NE(wrong.error.find("32-bit"), std::string::npos);

  // Overwriting changes the one line; a second store on the file sees it.
  ASSERT_TRUE(store.put("JavaImporter", "ImportOptions", {PrefType::U16, 9}, err)) << err;
  EXPECT_EQ(PrefStore(path).get("JavaImporter", "ImportOptions").value.value, 9u);
  // Numbers are written in decimal behind their type: 0x0FFFFFFE becomes 268435454 and 0xFFFFFFFF
  // becomes 4294967295. Sections and keys stay in the order they were first put, with one blank
  // line between sections.
  EXPECT_EQ(read(),
            "[JavaImporter]\nImportOptions = u16:9\n\n[WKConvert]\nSkipConvert = u32:268435454\n"
            "AutoConvert = u32:4294967295\n");
  // No temporary file may remain beside the preferences once a put has returned.
  EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST_F(PrefStoreTest, TextValuesRoundTripAndRefuseLineBreaks) {
  PrefStore store(path);
  std::string err;
  ASSERT_TRUE(store.put("OLE2", "PlugIns", {PrefType::Text, 0, "/a b/libx.so:/c/liby.so"}, err)) << err;
  ASSERT_TRUE(store.put("OLE2", "Empty", {PrefType::Text, 0, ""}, err)) << err;
  EXPECT_EQ(read(), "[OLE2]\nPlugIns = str:/a b/libx.so:/c/liby.so\nEmpty = str:\n");
  auto got = PrefStore(path).get("OLE2", "PlugIns", PrefType::Text);
  ASSERT_EQ(got.status, PrefStatus::Found) << got.error;
  EXPECT_EQ(got.value.text, "/a b/libx.so:/c/liby.so");
  EXPECT_EQ(store.get("OLE2", "Empty", PrefType::Text).value.text, "");
  // A text is not a number, nor the other way round.
  EXPECT_EQ(store.get("OLE2", "PlugIns", PrefType::U32).status, PrefStatus::Failed);
  // A line break would split the line, a trailing blank would be trimmed.
  for (std::string_view bad : {"a\nb", "a\rb", "ab ", "a\tb"})
    EXPECT_FALSE(store.put("OLE2", "PlugIns", {PrefType::Text, 0, std::string(bad)}, err)) << bad;
  // None of the four refused puts changed the earlier value.
  EXPECT_EQ(store.get("OLE2", "PlugIns", PrefType::Text).value.text, "/a b/libx.so:/c/liby.so");
}

TEST_F(PrefStoreTest, CommentsAndOtherSectionsSurviveAWrite) {
  write("# user notes\n[A]\n  x = u16:1   # not a comment: refused\n");
  PrefStore store(path);
  std::string err;
  // The unreadable line fails reads and writes alike, and the file is kept.
  EXPECT_EQ(store.get("A", "x").status, PrefStatus::Failed);
  EXPECT_FALSE(store.put("A", "y", {PrefType::U16, 2}, err));
  EXPECT_NE(err.find("prefs.ini:3:"), std::string::npos) << err;
  EXPECT_EQ(read(), "# user notes\n[A]\n  x = u16:1   # not a comment: refused\n");

  write("# user notes\n[A]\n  x = u16:1\n\n# about B\n[B]\nz = u32:7\n");
  ASSERT_TRUE(store.put("A", "y", {PrefType::U16, 2}, err)) << err;
  // The new key goes right after the last entry of its section, before the blank line, so the
  // comment about B stays attached to B. The indent of the existing x line is kept too.
  EXPECT_EQ(read(), "# user notes\n[A]\n  x = u16:1\ny = u16:2\n\n# about B\n[B]\nz = u32:7\n");
}

TEST_F(PrefStoreTest, UnreadableFilesAreNamedByLineAndNeverOverwritten) {
  // The range cases sit one past the limit: 65536 is 2^16 and 4294967296 is 2^32. The largest
  // 32-bit value, 4294967295, is accepted in the round-trip test.
  const char* bad[] = {
      "x = u16:1\n",                // value outside a section
      "[A\n",                       // header not closed
      "[A]\nx\n",                   // no "="
      "[A]\nx = 5\n",               // no type
      "[A]\nx = u16:65536\n",       // out of range
      "[A]\nx = u32:4294967296\n",  // out of range
      "[A]\nx = u16:-1\n",
      "[A]\nx = u16:1x\n",
      "[A]\nx = u8:1\n",
      "[A]\nx = u16:1\nx = u16:2\n",  // a key twice would make reads ambiguous
      "[A]\n[A]\n",
      "[A]\n = u16:1\n",
  };
  PrefStore store(path);
  for (const char* text : bad) {
    write(text);
    auto got = store.get("A", "x");
    EXPECT_EQ(got.status, PrefStatus::Failed) << text;
    EXPECT_NE(got.error.find(path + ":"), std::string::npos) << got.error;
    std::string err;
    // A put must fail even though it would replace the very key that is broken; rewriting a file
    // that cannot be parsed could lose the rest of it.
    EXPECT_FALSE(store.put("A", "x", {PrefType::U16, 3}, err)) << text;
    EXPECT_EQ(read(), text);
  }
}

TEST_F(PrefStoreTest, InvalidNamesAndValuesAreRefusedBeforeTouchingTheFile) {
  PrefStore store(path);
  std::string err;
  // Each name would be misread when the file is parsed again: "]" ends a header, "=" ends a key,
  // "#" starts a comment, a line break splits the entry and outer blanks would be trimmed.
  for (std::string_view name : {"", " A", "A ", "a]b", "a=b", "a#b", "a\nb"}) {
    EXPECT_FALSE(store.put(name, "k", {PrefType::U16, 1}, err)) << name;
    EXPECT_FALSE(store.put("S", name, {PrefType::U16, 1}, err)) << name;
  }
  // 0x10000 needs 17 bits, so it is refused and not cut down to 0. The next case casts 5 to a
  // PrefType to get a type that put does not accept.
  EXPECT_FALSE(store.put("S", "k", {PrefType::U16, 0x10000}, err));
  EXPECT_FALSE(store.put("S", "k", {static_cast<PrefType>(5), 1}, err));
  EXPECT_FALSE(fs::exists(path));
}

// A put rewrites a file that also holds the other section, so two writers that read the same old
// text would each drop the other's new key. All 80 keys survive only if reading and replacing
// happen as one step across separate PrefStore objects.
TEST_F(PrefStoreTest, ConcurrentWritersLoseNoValue) {
  constexpr int kEach = 40;
  auto writer = [&](std::string section) {
    PrefStore store(path);
    std::string err;
    for (int i = 0; i < kEach; ++i)
      ASSERT_TRUE(store.put(section, "k" + std::to_string(i), {PrefType::U32, static_cast<unsigned>(i)}, err))
          << err;
  };
  std::thread a(writer, "A"), b(writer, "B");
  a.join();
  b.join();
  // A new store reads the file after both threads are joined, so the check sees what reached the
  // disk.
  PrefStore store(path);
  for (const char* s : {"A", "B"})
    for (int i = 0; i < kEach; ++i) {
      auto got = store.get(s, "k" + std::to_string(i));
      ASSERT_EQ(got.status, PrefStatus::Found) << s << i;
      EXPECT_EQ(got.value.value, static_cast<unsigned>(i));
    }
}

TEST(PrefPath, DefaultFollowsTheConfigFolderAndCanBeOverridden) {
  // The path is state for the whole process, so it is saved first and the empty string below has
  // to bring it back.
  std::string saved = prefs::prefsPath();
  prefs::setPrefsPath("/tmp/x/p.ini");
  EXPECT_EQ(prefs::prefsPath(), "/tmp/x/p.ini");
  prefs::setPrefsPath("");
  EXPECT_EQ(prefs::prefsPath(), saved);
  if (!std::getenv("HALVEC_PREFS")) {
    EXPECT_TRUE(saved.ends_with("/halvec/prefs.ini")) << saved;
  }
}

}  // namespace

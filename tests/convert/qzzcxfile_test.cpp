// Whole units: the fixture library of version-1 units (stored forms of
// format 8 and 9 in a library of an older version, and one current unit) is
// converted in batch; the converted sources compile without messages and
// the logs match the golden files byte for byte.
//
// QZ_REGENERATE_FIXTURES=1 writes tests/fixtures/convert/old.hvl anew from
// the recipe below (and the golden logs from the run).
#include <gtest/gtest.h>

#include <cstdlib>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "convert/qzpcv.h"
#include "convert/qzzcxfile.h"
#include "convert/qzzcxrun.h"
#include "convert_fixture.h"
#include "units/qzpep.h"
#include "units/qzpli.h"
#include "units/qzpliitem.h"
#include "units/qzplitab.h"
#include "units/qzpns.h"
#include "units/qzpol.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path("../fixtures/convert");

struct OldUnit {
  std::uint32_t format;  // stored-form version
  std::uint32_t kind;
  std::string name;
  std::string source;
  std::string converted;  // the version-2 source after the batch
};

const std::vector<OldUnit>& recipe() {
  static const std::vector<OldUnit> units = {
      {8, kQzppuProcedureBody, "ADD_ITEM",
       "PROCEDURE add_item(name IN VARCHAR2(30), total OUT NUMBER := 0) IS\n"
       "  label CHAR(20);\n"
       "  n NUMBER;\n"
       "BEGIN\n"
       "  label := name;\n"
       "  n := LENGTH('é' || label) + to_hvs_integer('2') + LENGTH(name);\n"
       "  total := n;\n"
       "END;",
       "PROCEDURE add_item(name IN VARCHAR2, total OUT NUMBER ) IS\n"
       "  label VARCHAR2(20);\n"
       "  n NUMBER;\n"
       "BEGIN\n"
       "  label := name;\n"
       "  n := NVL(LENGTH('é' || label), 0) + TO_NUMBER('2') + NVL(LENGTH(name), 0);\n"
       "  total := n;\n"
       "END;"},
      {8, kQzppuFunctionBody, "HALF",
       "FUNCTION half(x NUMBER) RETURN NUMBER IS\n"
       "BEGIN\n"
       "  IF x IS NULL THEN\n"
       "    RETURN;\n"
       "  END IF;\n"
       "  IF x > 0 THEN\n"
       "    RETURN x / 2;\n"
       "  END IF;\n"
       "END;",
       "FUNCTION half(x NUMBER) RETURN NUMBER IS\n"
       "BEGIN\n"
       "  IF x IS NULL THEN\n"
       "    RETURN NULL;\n"
       "  END IF;\n"
       "  IF x > 0 THEN\n"
       "    RETURN x / 2;\n"
       "  END IF;\n"
       "RETURN NULL; END;"},
      {9, kQzppuPackageSpec, "SHAPES",
       "PACKAGE shapes IS\n"
       "  kind CHAR;\n"
       "  code CHAR(4);\n"
       "  FUNCTION area(w NUMBER, h NUMBER DEFAULT 1) RETURN NUMBER;\n"
       "END;",
       "PACKAGE shapes IS\n"
       "  kind VARCHAR2(1);\n"
       "  code CHAR(4);\n"
       "  FUNCTION area(w NUMBER, h NUMBER DEFAULT 1) RETURN NUMBER;\n"
       "END;"},
      {13, kQzppuProcedureBody, "HELLO", "PROCEDURE hello IS BEGIN NULL; END;",
       "PROCEDURE hello IS BEGIN NULL; END;"},
  };
  return units;
}

// A stored form of format 8 or 9, laid out as those versions wrote it: the
// main piece, the title and no bind references.
std::vector<std::uint8_t> oldForm(const OldUnit& u) {
  std::vector<std::uint8_t> b;
  auto u32 = [&](std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
  };
  auto text = [&](std::string_view t) {
    u32(static_cast<std::uint32_t>(t.size()));
    b.insert(b.end(), t.begin(), t.end());
  };
  u32(kQzpepMark);
  u32(u.format);
  u32(u.kind);
  u32(0x80000000 | 0x1 | 0x1000);  // mask A: main piece, title
  u32(0x2 | 0x20);                 // mask B: bind references, name
  u32(0);                          // total, set below
  b.push_back(static_cast<std::uint8_t>(kQzpepUtf8 >> 8));
  b.push_back(static_cast<std::uint8_t>(kQzpepUtf8));
  text(u.name);
  text(u.source);
  text(u.name);
  u32(0);  // no bind references
  u32(0);  // flags
  const auto n = static_cast<std::uint32_t>(b.size());
  for (int i = 0; i < 4; ++i) b[20 + i] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
  return b;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class WholeUnitsTest : public cvfx::ConvertTest {
 protected:
  void SetUp() override {
    ConvertTest::SetUp();
    dir = fs::temp_directory_path() / ("qzzcxfile-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    regenerate = std::getenv("QZ_REGENERATE_FIXTURES") != nullptr;
  }
  void TearDown() override { fs::remove_all(dir); }

  void writeLibrary(const fs::path& file) {
    fs::remove(file);
    qzpliattrs a;
    a.mask = kQzpliMode | kQzpliLocation | kQzpliName;
    a.mode = kQzpliCreate | kQzpliWrite;
    a.location = common::Location::file(file.string());
    a.name = "OLD";
    auto h = qzpliopen(env, cx.get(), a);
    ASSERT_NE(h, nullptr) << env.errors().last();
    for (const OldUnit& u : recipe()) {
      std::vector<std::uint8_t> bytes;
      if (u.format < 10) {
        bytes = oldForm(u);
      } else {
        qzppu* unit = make(u.source);
        bytes = *qzpepencode(env, *unit, {0, 0, 0});
        qzppudestroy(env, unit);
      }
      ASSERT_EQ(qzpliinsert(env, *h, u.name, u.kind, bytes), 0u) << u.name;
    }
    ASSERT_EQ(qzplifrc(env, h.get()), 0u);
    ASSERT_EQ(qzpliclose(env, h, true), 0u);
    stampOlderRelease(file);
  }

  // A flush stamps the running release into the module row; a library an
  // older release wrote carries that release's number instead. The module
  // row is the store's first table, QZ_VER its seventeenth column.
  static void stampOlderRelease(const fs::path& file) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const std::string sql = "UPDATE t1 SET c16 = " + std::to_string(kMinWritableVersion);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    EXPECT_EQ(sqlite3_changes(db), 1);
    sqlite3_close(db);
  }

  // The units of a library file: name -> (source, mark).
  std::map<std::string, std::pair<std::string, std::uint32_t>> contents(const fs::path& file) {
    std::map<std::string, std::pair<std::string, std::uint32_t>> out;
    qzpolattrs a;
    a.mask = kQzpolLocation | kQzpolName;
    a.location = common::Location::file(file.string());
    a.name = "OLD";
    qzpol* library = qzpolcreate(env, *cx, a);
    EXPECT_NE(library, nullptr) << env.errors().last();
    if (!library) return out;
    olderRelease = qzpolv1v2(*library) == 1;
    for (std::size_t i = 0; i < library->ns->units.count(); ++i) {
      qzppu* u = library->ns->units.at(i);
      out[cvfx::name(env, *cx, *u)] = {u->source.value_or(""), qzpcvmarkvalue(env, *u)};
    }
    EXPECT_EQ(qzpoldestroy(env, library, 1), 0u);
    return out;
  }

  void matchesGolden(const fs::path& log, const std::string& golden) {
    if (regenerate) fs::copy_file(log, kFixtures / golden, fs::copy_options::overwrite_existing);
    EXPECT_EQ(slurp(log), slurp(kFixtures / golden)) << golden;
  }

  fs::path dir;
  bool regenerate = false;
  bool olderRelease = false;  // of the library contents() read last
};

TEST_F(WholeUnitsTest, TheFixtureLibraryHoldsTheRecipe) {
  if (regenerate) writeLibrary(kFixtures / "old.hvl");
  const fs::path fresh = dir / "fresh.hvl";
  writeLibrary(fresh);
  for (const fs::path& file : {kFixtures / "old.hvl", fresh}) {
    auto units = contents(file);
    EXPECT_TRUE(olderRelease) << file;
    ASSERT_EQ(units.size(), recipe().size()) << file;
    for (const OldUnit& u : recipe()) {
      EXPECT_EQ(units[u.name].first, u.source) << u.name;
      EXPECT_EQ(units[u.name].second, u.format < 9 ? 1u : u.format == 9 ? 2u : 0u) << u.name;
    }
  }
}

TEST_F(WholeUnitsTest, ABatchConvertsEveryUnitAndLogsIt) {
  const fs::path old = kFixtures / "old.hvl";
  const std::string before = slurp(old);
  qzzcxfile how;
  how.library = old.string();
  how.log = (dir / "conv").string();
  how.saveAs = (dir / "new.hvl").string();
  std::string logPath;
  ASSERT_EQ(qzzcxconvertfile(env, *cx, how, logPath), kQzzcxApplied) << env.errors().last();
  EXPECT_EQ(logPath, (dir / "conv.hvg").string());
  EXPECT_EQ(slurp(old), before);  // the original is never written
  matchesGolden(logPath, "old.hvg");
  // The converted library: version-2 sources, no marked unit.
  auto units = contents(dir / "new.hvl");
  for (const OldUnit& u : recipe()) {
    EXPECT_EQ(units[u.name].first, u.converted) << u.name;
    EXPECT_EQ(units[u.name].second, 0u) << u.name;
  }
  // A second run appends to the log.
  how.append = true;
  how.saveAs.reset();
  ASSERT_EQ(qzzcxconvertfile(env, *cx, how, logPath), kQzzcxApplied);
  matchesGolden(logPath, "old-append.hvg");
}

TEST_F(WholeUnitsTest, AReportChangesNothing) {
  const fs::path old = kFixtures / "old.hvl";
  qzzcxfile how;
  how.library = old.string();
  how.log = (dir / "report.hvg").string();
  how.reportOnly = true;
  std::string logPath;
  ASSERT_EQ(qzzcxconvertfile(env, *cx, how, logPath), kQzzcxNothing) << env.errors().last();
  matchesGolden(logPath, "old-report.hvg");
}

TEST_F(WholeUnitsTest, BadRequestsAreRefused) {
  std::string logPath;
  qzzcxfile missing;
  missing.library = (dir / "none.hvl").string();
  EXPECT_EQ(qzzcxconvertfile(env, *cx, missing, logPath), kQzzcxFailed);
  EXPECT_EQ(env.errors().last(), common::msgcode("qzzcx", 2));
  // There but no library: a folder, and a text file, each said to be what it is.
  fs::create_directory(dir / "folder.hvl");
  std::ofstream(dir / "junk.hvl") << "not a library\n";
  const std::pair<const char*, int> notLibraries[] = {{"folder.hvl", 5}, {"junk.hvl", 6}};
  for (const auto& [name, code] : notLibraries) {
    env.errors().clear();
    qzzcxfile bad;
    bad.library = (dir / name).string();
    EXPECT_EQ(qzzcxconvertfile(env, *cx, bad, logPath), kQzzcxFailed) << name;
    EXPECT_EQ(env.errors().last(), common::msgcode("qzzcx", code)) << name;
    EXPECT_EQ(env.errors().count(), 1) << name;
  }
  // Saving over the library being converted is refused before anything runs.
  fs::copy_file(kFixtures / "old.hvl", dir / "mine.hvl");
  const std::string before = slurp(dir / "mine.hvl");
  qzzcxfile over;
  over.library = (dir / "mine.hvl").string();
  over.saveAs = (dir / "." / "mine.hvl").string();
  EXPECT_EQ(qzzcxconvertfile(env, *cx, over, logPath), kQzzcxFailed);
  EXPECT_EQ(env.errors().last(), common::msgcode("qzzcx", 3));
  EXPECT_EQ(slurp(dir / "mine.hvl"), before);
}

}  // namespace
}  // namespace qz

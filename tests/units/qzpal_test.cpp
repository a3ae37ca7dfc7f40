#include "units/qzpal.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "library_fixture.h"
#include "units/qzpep.h"
#include "units/qzpli.h"
#include "units/qzpliat.h"
#include "units/qzpliitem.h"
#include "units/qzplstore.h"
#include "units/qzpns.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"
#include "units/qzpsdfind.h"
#include "units_fixture.h"

namespace {

using namespace qz;
namespace fs = std::filesystem;

const char* const kSpec = "PACKAGE pk IS\n  PROCEDURE p;\nEND;";
const char* const kBody = "PACKAGE BODY pk IS\n  PROCEDURE p IS BEGIN NULL; END;\nEND;";
const char* const kProc = "PROCEDURE q IS\nBEGIN\n  pk.p;\nEND;";

class AttachTest : public unitsfx::UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    cx->canCompile = true;
    std::string t = (fs::temp_directory_path() / "qzpal-XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir = t;
  }
  void TearDown() override {
    qzplsetstoremaker({});
    UnitTest::TearDown();
    fs::remove_all(dir);
  }
  std::string path(const std::string& n) const { return (dir / n).string(); }
  // A library file holding the given units' stored forms.
  void save(const std::string& file, const char* libName, std::initializer_list<const char*> texts) {
    qzpliattrs a;
    a.mask = kQzpliMode | kQzpliLocation | kQzpliName;
    a.mode = kQzpliCreate;
    a.location = common::Location::file(path(file));
    a.name = libName;
    auto h = qzpliopen(env, cx.get(), a);
    ASSERT_NE(h, nullptr) << env.errors().last();
    for (const char* text : texts) {
      qzppu* u = make(text, scratch());
      auto bytes = qzpepencode(env, *u, qzpepoptions{});
      ASSERT_TRUE(bytes);
      ASSERT_EQ(qzpliinsert(env, *h, name(u), u->kind, *bytes), 0u);
      qzppudestroy(env, u);
    }
    ASSERT_EQ(qzplifrc(env, h.get()), 0u);
    ASSERT_EQ(qzpliclose(env, h, true), 0u);
  }
  // Units made only to be stored live apart from the namespaces under test.
  qzpns* scratch() {
    if (!scratch_) {
      qzpnsattrs a{kQzpnsName | kQzpnsParent, "SCRATCH", 0, cx->rootNamespace};
      scratch_ = qzpnscreate(env, *cx, a);
    }
    return scratch_;
  }
  qzpal* attach(const std::string& file, qzpns* ns = nullptr) {
    qzpalattrs a;
    a.mask = kQzpalLocation | (ns ? std::uint32_t{kQzpalNamespace} : 0u);
    a.location = common::Location::file(path(file));
    a.ns = ns;
    return qzpalcreate(env, *cx, a);
  }

  fs::path dir;
  qzpns* scratch_ = nullptr;
};

TEST_F(AttachTest, AttachedUnitsResolveLoadAndCompile) {
  save("lib.hvl", "LIB", {kSpec, kBody, kProc});
  qzpnsattrs na{kQzpnsName | kQzpnsParent, "WORK", 0, cx->rootNamespace};
  qzpns* work = qzpnscreate(env, *cx, na);
  // Attached at the root, found from a namespace below it.
  qzpal* al = attach("lib.hvl");
  ASSERT_TRUE(al) << env.errors().last();
  EXPECT_EQ(al->name(), "LIB");
  ASSERT_EQ(qzpnscurrent(env, work), 0u);
  qzppu* q = qzpsdfindpu(env, *cx, "Q", 0x200);
  ASSERT_TRUE(q) << env.errors().last();
  EXPECT_EQ(q->kind, kQzppuProcedureBody);
  EXPECT_EQ(q->source.value_or(""), kProc);
  EXPECT_EQ(q->ns, cx->rootNamespace);
  EXPECT_EQ(q->library, al->storage.get());
  // Loaded once: the second lookup gives the same unit.
  EXPECT_EQ(qzpsdfindpu(env, *cx, "Q", 0x200), q);
  // Compiling it loads the package specification it uses from the library.
  ASSERT_EQ(qzppucompile(env, *q), kQzppuCompileOk);
  ASSERT_EQ(q->dependsOn.count(), 1u);
  qzppu* spec = q->dependsOn.at(0);
  EXPECT_EQ(spec->kind, kQzppuPackageSpec);
  EXPECT_EQ(spec->source.value_or(""), kSpec);
  qzppu* body = qzpsdfindpu(env, *cx, "PK", kQzppuPackageBody);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->source.value_or(""), kBody);
  // Detaching takes every unit loaded from it.
  const std::size_t rootUnits = cx->rootNamespace->units.count();
  ASSERT_EQ(qzpaldestroy(env, al), 0u);
  EXPECT_EQ(cx->rootNamespace->units.count(), rootUnits - 3);
  EXPECT_EQ(qzpsdfindpu(env, *cx, "Q", 0x200), nullptr);
  EXPECT_TRUE(cx->rootNamespace->attached.empty());
}

TEST_F(AttachTest, SameNameRefusedHereAndBelowAndOwnUnitsComeFirst) {
  save("a.hvl", "LIBA", {kProc});
  save("b.hvl", "LIBA", {kSpec});
  qzpnsattrs na{kQzpnsName | kQzpnsParent, "WORK", 0, cx->rootNamespace};
  qzpns* work = qzpnscreate(env, *cx, na);
  ASSERT_TRUE(attach("a.hvl"));
  EXPECT_EQ(attach("b.hvl"), nullptr);
  EXPECT_EQ(top(), kQzpalAttached);
  EXPECT_EQ(attach("b.hvl", work), nullptr);  // a parent has it already
  EXPECT_EQ(top(), kQzpalAttached);
  EXPECT_EQ(qzpns00allfind(env, *work, "LIBA"), cx->rootNamespace->attached.at(0));
  EXPECT_EQ(qzpns10alfind(env, *work, "LIBA", false), nullptr);
  env.errors().clear();
  // A session unit of the item's name hides the item.
  qzppu* own = make("PROCEDURE q IS BEGIN NULL; END;");
  EXPECT_EQ(qzpsdfindpu(env, *cx, "Q", 0x200), own);
  // Generated library names skip attached ones.
  cx->idCounter = 0;
  EXPECT_EQ(qzpnsgname(env, *cx).value_or(""), "LIB_001");
}

TEST_F(AttachTest, AttachingMakesEarlierAnswersGoAndPlacement) {
  save("a.hvl", "LIBA", {"PROCEDURE r IS BEGIN NULL; END;"});
  save("b.hvl", "LIBB", {"PROCEDURE r IS BEGIN NULL; NULL; END;"});
  save("c.hvl", "LIBC", {"PROCEDURE s IS BEGIN NULL; END;"});
  qzpal* a = attach("a.hvl");
  ASSERT_TRUE(a);
  qzppu* r = qzpsdfindpu(env, *cx, "R", 0x200);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->library, a->storage.get());
  // B put first: the unit loaded from A under that name goes, and R is
  // resolved again, now from B.
  qzpalattrs front;
  front.mask = kQzpalLocation | kQzpalPlacement;
  front.location = common::Location::file(path("b.hvl"));
  front.placement = 0;
  qzpal* b = qzpalcreate(env, *cx, front);
  ASSERT_TRUE(b);
  EXPECT_EQ(cx->rootNamespace->attached.at(0), b);
  qzppu* again = qzpsdfindpu(env, *cx, "R", 0x200);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->library, b->storage.get());
  EXPECT_EQ(again->source.value_or(""), "PROCEDURE r IS BEGIN NULL; NULL; END;");
  // Placement 2 after position 0: second in the list.
  qzpalattrs after;
  after.mask = kQzpalLocation | kQzpalPlacement;
  after.location = common::Location::file(path("c.hvl"));
  after.placement = 2;
  after.position = 0;
  qzpal* c = qzpalcreate(env, *cx, after);
  ASSERT_TRUE(c);
  EXPECT_EQ(cx->rootNamespace->attached.at(1), c);
  std::size_t index = 9;
  ASSERT_EQ(qzpnsalindex(env, *cx->rootNamespace, qzpnsparse("libc"), index), 0u);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(qzpnsalindex(env, *cx->rootNamespace, qzpnsparse("\"libc\""), index), kQzpnsNoLibrary);
  EXPECT_EQ(index, 3u);
  env.errors().clear();
  // A namespace takes its libraries down with it.
  ASSERT_EQ(qzpalshutdown(env, *cx->rootNamespace), 0u);
  EXPECT_TRUE(cx->rootNamespace->attached.empty());
  EXPECT_EQ(qzpsdfindpu(env, *cx, "R", 0x200), nullptr);
}

TEST_F(AttachTest, ExecutableLibrariesAttachOnlyInReleaseMode) {
  save("x.hvx", "X", {kProc});
  // An ordinary session, and a release-mode one that may attach library
  // files, both refuse it.
  for (std::uint32_t mode : {0u, std::uint32_t{kQzpcxRestricted | kQzpcxFeatureAttachFiles}}) {
    cx->mode = (cx->mode & ~(kQzpcxRestricted | kQzpcxFeatureAttachFiles)) | mode;
    EXPECT_EQ(attach("x.hvx"), nullptr) << mode;
    EXPECT_EQ(top(), kQzpalExecutable);
    EXPECT_TRUE(cx->rootNamespace->attached.empty());
    env.errors().clear();
  }
  cx->mode = (cx->mode & ~kQzpcxFeatureAttachFiles) | kQzpcxRestricted;
  qzpal* al = attach("x.hvx");
  ASSERT_TRUE(al) << env.errors().last();
  EXPECT_TRUE(qzpsdfindpu(env, *cx, "Q", 0x200));
}

TEST_F(AttachTest, LoadGuardKeepsOneLoadOfAUnitAtATime) {
  // Taken once per kind and name; a second take is answered, not pushed.
  ASSERT_EQ(qzpallck(env, *cx, kQzppuProcedureBody, "Q", false), 0u);
  const std::size_t pushed = env.errors().count();
  EXPECT_EQ(qzpallck(env, *cx, kQzppuProcedureBody, "Q", false), kQzpalLoading);
  EXPECT_EQ(env.errors().count(), pushed);
  EXPECT_EQ(qzpallck(env, *cx, kQzppuPackageSpec, "Q", false), 0u);
  ASSERT_EQ(qzpallck(env, *cx, kQzppuPackageSpec, "Q", true), 0u);
  // While it is held, the library's Q is not loaded; released, it is.
  save("lib.hvl", "LIB", {kSpec, kBody, kProc});
  ASSERT_TRUE(attach("lib.hvl"));
  EXPECT_EQ(qzpsdfindpu(env, *cx, "Q", 0x200), nullptr);
  ASSERT_EQ(qzpallck(env, *cx, kQzppuProcedureBody, "Q", true), 0u);
  env.errors().clear();
  qzppu* q = qzpsdfindpu(env, *cx, "Q", 0x200);
  ASSERT_TRUE(q) << env.errors().last();
  // The load let its guard go: taking it again works.
  ASSERT_EQ(qzpallck(env, *cx, kQzppuProcedureBody, "Q", false), 0u);
  ASSERT_EQ(qzpallck(env, *cx, kQzppuProcedureBody, "Q", true), 0u);
  // Releasing a guard nobody took is an error.
  EXPECT_EQ(qzpallck(env, *cx, kQzppuProcedureBody, "Q", true), kQzpalNotGuarded);
  EXPECT_EQ(top(), kQzpalNotGuarded);
}

TEST_F(AttachTest, PropertiesAreReadAndFixedOnesRefused) {
  save("lib.hvl", "LIB", {kSpec, kBody, kProc});
  qzpal* al = attach("lib.hvl");
  ASSERT_TRUE(al);
  qzpalattrs got;
  got.mask = kQzpalNamespace | kQzpalPlacement | kQzpalName | kQzpalPath | kQzpalLocation |
             kQzpalItems | kQzpalVersion | kQzpalStorage;
  ASSERT_EQ(qzpalget(env, al, got), 0u);
  EXPECT_EQ(got.ns, cx->rootNamespace);
  EXPECT_EQ(got.placement, 1u);
  EXPECT_EQ(got.name, "LIB");
  EXPECT_EQ(got.path, "/LIB");
  ASSERT_TRUE(got.location);
  EXPECT_EQ(got.location->name, path("lib.hvl"));
  ASSERT_TRUE(got.items);
  EXPECT_EQ(got.items->size(), 3u);
  EXPECT_EQ(got.version, 0u);
  EXPECT_EQ(got.storage, al->storage.get());
  for (std::uint32_t bit : {kQzpalNamespace, kQzpalPlacement, kQzpalItems, kQzpalLocation}) {
    qzpalattrs set;
    set.mask = bit;
    EXPECT_EQ(qzpalset(env, al, set), kQzpalRefused) << bit;
  }
  // Renaming needs a library open for writing; the attached one is read only.
  qzpalattrs rename;
  rename.mask = kQzpalName;
  rename.name = "OTHER";
  EXPECT_EQ(qzpalset(env, al, rename), kQzpliNotWritable);
  EXPECT_EQ(al->name(), "LIB");
  EXPECT_EQ(qzpalget(env, nullptr, got), kQzpalNoLibrary);
  EXPECT_EQ(qzpalset(env, nullptr, rename), kQzpalNoLibrary);
  env.errors().clear();
}

TEST_F(AttachTest, RowsAttachOnlyLibrariesOnTheSearchPathOrBesideTheirLibrary) {
  // A library elsewhere on disk, and one beside the attaching library.
  std::string t = (fs::temp_directory_path() / "qzpal-other-XXXXXX").string();
  ASSERT_NE(::mkdtemp(t.data()), nullptr);
  const fs::path other = t;
  save((other / "evil.hvl").string(), "EVIL", {"PROCEDURE e IS BEGIN NULL; END;"});
  save("good.hvl", "GOOD", {"PROCEDURE g IS BEGIN NULL; END;"});
  cx->searchPath = std::make_unique<common::SearchPath>();
  cx->searchPath->append(common::Location::file(dir.string()));
  auto host = [&](const std::string& libname) {
    fs::remove(path("host.hvl"));
    save("host.hvl", "HOST", {kProc});
    qzpliattrs a;
    a.mask = kQzpliMode | kQzpliLocation;
    a.mode = kQzpliWrite;
    a.location = common::Location::file(path("host.hvl"));
    auto h = qzpliopen(env, cx.get(), a);
    ASSERT_NE(h, nullptr) << env.errors().last();
    ASSERT_EQ(qzpliatinsert(env, *h, qzpliat{0, "", libname, 0, nullptr, std::string("FILESYSTEM")}, 1), 0u);
    ASSERT_EQ(qzplifrc(env, h.get()), 0u);
    ASSERT_EQ(qzpliclose(env, h, true), 0u);
  };
  std::string said;
  cx->messageHook = [&said](common::Env&, qzpcx&, std::string_view text) {
    said += text;
    return common::MsgCode{0};
  };
  // An absolute path elsewhere, and a climb out of the library's directory:
  // the library that names it attaches without that row, and the user is
  // told which row was left out and how to allow it.
  const std::string climb = "../" + other.filename().string() + "/evil.hvl";
  for (const std::string& bad : {(other / "evil.hvl").string(), climb}) {
    host(bad);
    said.clear();
    qzpal* al = attach("host.hvl");
    ASSERT_NE(al, nullptr) << bad << " " << env.errors().last();
    EXPECT_EQ(qzpns00allfind(env, *cx->rootNamespace, "EVIL"), nullptr) << bad;
    EXPECT_NE(said.find("HOST names the attached library " + bad), std::string::npos) << said;
    EXPECT_NE(said.find(".insert path directory " + fs::weakly_canonical(other).string()), std::string::npos) << said;
    ASSERT_EQ(qzpaldestroy(env, al), 0u);
    env.errors().clear();
  }
  // Saving such a library says so too: the rows an attach would leave out.
  {
    qzpliattrs a;
    a.mask = kQzpliMode | kQzpliLocation;
    a.mode = kQzpliRead;
    a.location = common::Location::file(path("host.hvl"));
    auto h = qzpliopen(env, cx.get(), a);
    ASSERT_NE(h, nullptr) << env.errors().last();
    const std::vector<qzplioutrow> out = qzplioutside(env, *cx, *h);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].libname, climb);
    EXPECT_EQ(out[0].directory, fs::weakly_canonical(other).string());
    ASSERT_EQ(qzpliclose(env, h, false), 0u);
  }
  cx->messageHook = nullptr;
  // A file along the search path is attached.
  host("good.hvl");
  ASSERT_TRUE(attach("host.hvl")) << env.errors().last();
  EXPECT_NE(qzpns00allfind(env, *cx->rootNamespace, "GOOD"), nullptr);
  fs::remove_all(other);
}

}  // namespace

#include "units/qzpal.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "library_fixture.h"
#include "units/qzpep.h"
#include "units/qzpli.h"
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

}  // namespace

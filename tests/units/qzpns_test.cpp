#include "units/qzpns.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "units/qzpcb.h"
#include "units/qzppu.h"
#include "units/qzppulookup.h"
#include "units_fixture.h"

namespace {

using namespace qz;
using unitsfx::UnitTest;

class NamespaceTest : public UnitTest {
 protected:
  qzpns* child(qzpns* parent, const char* name) {
    qzpnsattrs a{kQzpnsName | kQzpnsParent, name, 0, parent};
    return qzpnscreate(env, *cx, a);
  }
};

TEST_F(NamespaceTest, SessionTreeAndCreationRules) {
  ASSERT_TRUE(cx->rootNamespace);
  EXPECT_FALSE(cx->rootNamespace->name);
  EXPECT_EQ(cx->currentNamespace, cx->rootNamespace);
  ASSERT_TRUE(cx->ownersNamespace);
  EXPECT_EQ(*cx->ownersNamespace->name, "QNT_TBZ_OWNERS_NAMESPACES");
  EXPECT_EQ(cx->ownersNamespace->parent, cx->rootNamespace);
  // Once a namespace is current, a new one needs a name and a parent.
  EXPECT_EQ(qzpnscreate(env, *cx, {}), nullptr);
  EXPECT_EQ(top(), kQzpnsNoName);
  qzpnsattrs noParent{kQzpnsName, "X", 0, nullptr};
  EXPECT_EQ(qzpnscreate(env, *cx, noParent), nullptr);
  EXPECT_EQ(top(), kQzpnsNoParent);
  qzpnsattrs nullParent{kQzpnsName | kQzpnsParent, "X", 0, nullptr};
  EXPECT_EQ(qzpnscreate(env, *cx, nullParent), nullptr);
  EXPECT_EQ(top(), kQzpnsNullParent);
  qzpns* a = child(cx->rootNamespace, "A");
  ASSERT_TRUE(a);
  EXPECT_EQ(child(cx->rootNamespace, "A"), nullptr);
  EXPECT_EQ(top(), kQzpnsNameTaken);
  EXPECT_NE(child(a, "A"), nullptr);  // same name under another parent
}

TEST_F(NamespaceTest, PathsAndFindingByQualifiedName) {
  qzpns* lib = child(cx->rootNamespace, "LIB_001");
  qzpns* odd = child(lib, "my lib");
  EXPECT_EQ(qzpnspath(env, *cx->rootNamespace), "/");
  EXPECT_EQ(qzpnspath(env, *lib), "/LIB_001");
  EXPECT_EQ(qzpnspath(env, *odd), "/LIB_001/\"my lib\"");
  struct Case {
    const char* text;
    qzpns* expected;
  } cases[] = {
      {"/lib_001/P", lib},           // unquoted parts are upper-cased
      {"/\"lib_001\"/P", nullptr},   // quoted ones are taken as written
      {"/LIB_001/\"my lib\"/P", odd},
      {"/LIB_001/my lib/P", nullptr},
      {"P", cx->rootNamespace},      // the last part names a unit
      {"LIB_001/P", lib},            // relative: from the current namespace
      {"/NOPE/P", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(qzpnsbypuname(env, *cx, c.text), c.expected) << c.text;
  ASSERT_EQ(qzpnscurrent(env, lib), 0u);
  EXPECT_EQ(qzpnsbypuname(env, *cx, "\"my lib\"/P"), odd);
  EXPECT_EQ(qzpnsbypuname(env, *cx, "LIB_001/P"), nullptr);
}

TEST_F(NamespaceTest, DestroyingTheCurrentNamespaceMakesItsParentCurrent) {
  qzpns* lib = child(cx->rootNamespace, "LIB_001");
  qzpns* inner = child(lib, "INNER");
  qzppu* u = make("PROCEDURE p IS BEGIN NULL; END;", inner);
  ASSERT_TRUE(u);
  ASSERT_EQ(qzpnscurrent(env, lib), 0u);
  ASSERT_EQ(qzpnsdestroy(env, lib), 0u);
  EXPECT_EQ(cx->currentNamespace, cx->rootNamespace);
  EXPECT_EQ(qzpnsbypuname(env, *cx, "/LIB_001/P"), nullptr);
  EXPECT_FALSE(cx->namespaces->contains(inner));
  // A current namespace destroyed with its parent leaves the grandparent current.
  lib = child(cx->rootNamespace, "LIB_002");
  inner = child(lib, "INNER");
  ASSERT_EQ(qzpnscurrent(env, inner), 0u);
  ASSERT_EQ(qzpnsdestroy(env, lib), 0u);
  EXPECT_EQ(cx->currentNamespace, cx->rootNamespace);
}

TEST_F(NamespaceTest, RenameRefusesTakenNamesAndDropsCachedRecords) {
  qzpns* a = child(cx->rootNamespace, "A");
  child(cx->rootNamespace, "B");
  make("PROCEDURE p IS BEGIN NULL; END;", a);
  ASSERT_TRUE(qzpnsrfind(env, *cx, *a, "P", 0x200));
  EXPECT_EQ(a->resolutions.size(), 1u);
  qzpnsattrs taken{kQzpnsName, "B"};
  EXPECT_EQ(qzpnsset(env, a, taken), kQzpnsNameTaken);
  EXPECT_EQ(*a->name, "A");
  qzpnsattrs parent{kQzpnsParent | kQzpnsName, "C"};
  EXPECT_EQ(qzpnsset(env, a, parent), kQzpnsReadOnly);
  EXPECT_EQ(*a->name, "A");
  qzpnsattrs rename{kQzpnsName, "C"};
  ASSERT_EQ(qzpnsset(env, a, rename), 0u);
  EXPECT_EQ(qzpnschild(*cx->rootNamespace, "C"), a);
  EXPECT_TRUE(a->resolutions.empty());
  EXPECT_EQ(qzpnsset(env, nullptr, rename), kQzpnsNull);
}

TEST_F(NamespaceTest, GeneratedLibraryNamesSkipTakenNamesAndEnd) {
  child(cx->rootNamespace, "LIB_001");
  std::set<std::string> attached{"LIB_002", "LIB_004"};
  cx->callbacks->libraryNamed = [&](common::Env&, qzpcx&, std::string_view n) {
    return attached.count(std::string(n)) > 0;
  };
  cx->idCounter = 0;
  EXPECT_EQ(qzpnsgname(env, *cx).value_or(""), "LIB_003");
  EXPECT_EQ(qzpnsgname(env, *cx).value_or(""), "LIB_005");
  // Past the wrap the numbers start again from 1.
  cx->idCounter = 999;
  EXPECT_EQ(qzpnsgname(env, *cx).value_or(""), "LIB_1000");
  EXPECT_EQ(qzpnsgname(env, *cx).value_or(""), "LIB_003");
  // Every name borne: an error, not an endless search.
  cx->callbacks->libraryNamed = [](common::Env&, qzpcx&, std::string_view) { return true; };
  EXPECT_FALSE(qzpnsgname(env, *cx));
  EXPECT_EQ(top(), kQzpnsNamesTaken);
}

TEST_F(NamespaceTest, ListingByOriginNameAndKind) {
  qzppu* spec = make("PACKAGE pk IS END;");
  qzppu* body = make("PACKAGE BODY pk IS END;");
  qzppu* stub = make("PROCEDURE q IS BEGIN NULL; END;");
  stub->setFlag(kQzppuDependencyStub, true);
  qzpns* root = cx->rootNamespace;
  EXPECT_EQ(qzpns07do_pumtch(env, root, "*", kQzppuAnyKind, 1), (std::vector<qzppu*>{spec, body}));
  EXPECT_EQ(qzpns07do_pumtch(env, root, "*", kQzppuAnyKind, 0x10), (std::vector<qzppu*>{stub}));
  // 0x100: bodies first, other kinds after.
  EXPECT_EQ(qzpns07do_pumtch(env, root, "PK", 0x100, 3), (std::vector<qzppu*>{body, spec}));
  EXPECT_EQ(qzpns07do_pumtch(env, root, "PK", 0x200, 3), (std::vector<qzppu*>{spec, body}));
  EXPECT_TRUE(qzpns07do_pumtch(env, root, "pk", kQzppuAnyKind, 3).empty());  // names as written
  // An engine name is found by its unit part, whatever namespace it names.
  EXPECT_EQ(qzppufind(env, *cx, "/ELSEWHERE/PK", kQzppuPackageBody), body);
  EXPECT_EQ(qzppuafnd(env, *cx, "Q", kQzppuAnyKind), stub);
  EXPECT_TRUE(qzpns07do_pumtch(env, nullptr, "*", kQzppuAnyKind, 3).empty());
  EXPECT_EQ(top(), kQzpnsNull);
}

// A namespace large enough to be looked up by name follows every change of
// its units: made, renamed by a new text, destroyed; kinds keep their order.
TEST_F(NamespaceTest, ALargeNamespaceFindsUnitsByNameThroughEveryChange) {
  qzpns* lib = child(cx->rootNamespace, "BIG");
  std::vector<qzppu*> units;
  for (int i = 0; i < 40; ++i)
    units.push_back(make("PROCEDURE p_" + std::to_string(i) + " IS BEGIN NULL; END;", lib));
  // Twice: the first lookup after a change walks or keeps the index up,
  // the second builds or uses it; both must agree with a walk of the list.
  auto find = [&](const std::string& name, std::uint32_t kinds = kQzppuAnyKind) {
    std::vector<qzppu*> walked = qzpns07do_pumtch(env, lib, name, kinds, 3);
    EXPECT_EQ(qzpns07do_pumtch(env, lib, name, kinds, 3), walked) << name;
    if (kinds == kQzppuAnyKind) {
      std::vector<qzppu*> listed;
      for (std::size_t i = 0; i < lib->units.count(); ++i)
        if (qzppugname(env, *cx, *lib->units.at(i)).value_or("") == name) listed.push_back(lib->units.at(i));
      EXPECT_EQ(walked, listed) << name;
    }
    return walked;
  };
  EXPECT_EQ(find("P_7"), (std::vector<qzppu*>{units[7]}));
  EXPECT_TRUE(find("NONE").empty());
  qzppuattrs a;
  a.words(pa::kSource);
  a.source.text = "PROCEDURE renamed IS BEGIN NULL; END;";
  ASSERT_EQ(qzppuset(env, *units[7], a), kQzppuDone);
  EXPECT_TRUE(find("P_7").empty());
  EXPECT_EQ(find("RENAMED"), (std::vector<qzppu*>{units[7]}));
  qzppu* late = make("PROCEDURE late IS BEGIN NULL; END;", lib);
  EXPECT_EQ(find("LATE"), (std::vector<qzppu*>{late}));
  ASSERT_EQ(qzppudestroy(env, units[3]), 0u);
  EXPECT_TRUE(find("P_3").empty());
  EXPECT_EQ(qzpns05pufind(env, lib, "P_4", 0x200), units[4]);
  qzppu* spec = make("PACKAGE pk IS END;", lib);
  qzppu* body = make("PACKAGE BODY pk IS END;", lib);
  EXPECT_EQ(find("PK", 0x100), (std::vector<qzppu*>{body, spec}));
  EXPECT_EQ(find("PK", 0x200), (std::vector<qzppu*>{spec, body}));
  EXPECT_EQ(find("PK", kQzppuPackageBody), (std::vector<qzppu*>{body}));
  // Units joining one by one, each looked up as it comes (a library text
  // loading), then renamed to a name another unit had.
  for (int i = 0; i < 20; ++i) {
    const std::string name = "Q_" + std::to_string(i);
    qzppu* q = make("PROCEDURE " + name + " IS BEGIN NULL; END;", lib);
    EXPECT_EQ(find(name), (std::vector<qzppu*>{q}));
    EXPECT_EQ(find("P_" + std::to_string(i + 10)).size(), 1u);
  }
  a.source.text = "PROCEDURE p_7 IS BEGIN NULL; END;";
  qzppu* q0 = qzpns05pufind(env, lib, "Q_0", kQzppuAnyKind);
  ASSERT_NE(q0, nullptr);
  ASSERT_EQ(qzppuset(env, *q0, a), kQzppuDone);
  EXPECT_TRUE(find("Q_0").empty());
  EXPECT_EQ(find("P_7"), (std::vector<qzppu*>{q0}));
  EXPECT_TRUE(find("Q_0").empty()) << "the old name is gone once the new one is known";
  // Clashes are found by name too.
  cx->mode |= kQzpcxClashCheck;
  int found = 0;
  std::vector<qzppu*> clashing;
  ASSERT_EQ(qzppugclashes(env, *cx, *units[5], std::string_view("P_6"), kQzppuProcedureBody, lib, found, &clashing),
            0u);
  EXPECT_EQ(clashing, (std::vector<qzppu*>{units[6]}));
  ASSERT_EQ(qzppugclashes(env, *cx, *units[5], std::string_view("P_99"), kQzppuProcedureBody, lib, found, nullptr),
            0u);
  EXPECT_EQ(found, 0);
}

// Resolution order: own units, then the library finder, then the parent.
TEST_F(NamespaceTest, ResolutionOrderTable) {
  qzpns* root = cx->rootNamespace;
  qzpns* lib = child(root, "LIB_001");
  make("PACKAGE shared IS END;", root);
  make("PACKAGE BODY onlybody IS END;", lib);
  qzppu* mine = make("PACKAGE mine IS END;", lib);
  qzppu* hidden = make("PROCEDURE hidden IS BEGIN NULL; END;", lib);
  // A stub is seen by resolution only among the debug stubs (mode 4); one
  // seen there hides the name from the libraries and the parent.
  hidden->setFlag(kQzppuDependencyStub | kQzppuDebugStub, true);
  qzppu* plainStub = make("PROCEDURE plainstub IS BEGIN NULL; END;", lib);
  plainStub->setFlag(kQzppuDependencyStub, true);
  make("PROCEDURE plainstub IS BEGIN NULL; END;", root);
  make("PROCEDURE hidden IS BEGIN NULL; END;", root);
  // The flags came after the units were made: forget what was recorded then.
  lib->resolutions.clear();
  int item = 0;
  cx->callbacks->obfind = [&](common::Env&, qzpcx&, qzpns& ns, qzpli*&, std::string_view name,
                              std::uint32_t, std::uint32_t& type, std::uint32_t& itemKind) -> void* {
    if (&ns != lib || (name != "INLIB" && name != "MINE")) return nullptr;
    type = kQzpnsrOpenLibrary;
    itemKind = kQzppuPackageSpec;
    return &item;
  };
  struct Case {
    const char* name;
    std::uint32_t kind;
    int type;  // -1: nothing visible
  } cases[] = {
      {"MINE", 0x200, kQzpnsrUnit},         // own unit before the library
      {"INLIB", 0x200, kQzpnsrOpenLibrary},
      {"SHARED", 0x200, kQzpnsrParent},
      {"ONLYBODY", 8, kQzpnsrUnit},         // bodies through their own table
      {"ONLYBODY", 0x200, -1},              // never found as a specification
      {"HIDDEN", 0x200, -1},                // a dependency stub hides the name
      {"PLAINSTUB", 0x200, kQzpnsrParent},  // one that resolution never sees does not
      {"NONE", 0x200, -1},
  };
  for (const Case& c : cases) {
    qzpnsr* r = qzpnsrfind(env, *cx, *lib, c.name, c.kind);
    if (c.type < 0) {
      EXPECT_EQ(r, nullptr) << c.name;
      continue;
    }
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->type, static_cast<std::uint32_t>(c.type)) << c.name;
  }
  qzpnsr* mineRecord = qzpnsrfind(env, *cx, *lib, "MINE", 0x200);
  EXPECT_EQ(mineRecord->engineName, "/LIB_001/MINE");
  EXPECT_EQ(qzpnsrgetpu(env, *cx, *mineRecord), mine);
  // A borrowed record carries the parent's engine name; the parent keeps its own.
  qzpnsr* shared = qzpnsrfind(env, *cx, *lib, "SHARED", 0x200);
  ASSERT_EQ(root->resolutions.count("SHARED"), 1u);
  EXPECT_EQ(shared->borrowed, root->resolutions["SHARED"].get());
  EXPECT_EQ(shared->engineName, "/SHARED");
  // The same answer comes from the cache the second time.
  EXPECT_EQ(qzpnsrfind(env, *cx, *lib, "SHARED", 0x200), shared);
  // An item without a loader has no unit; with one it turns into a unit record.
  qzpnsr* inlib = qzpnsrfind(env, *cx, *lib, "INLIB", 0x200);
  EXPECT_EQ(qzpnsrgetpu(env, *cx, *inlib), nullptr);
  // (A unit made in this namespace would hide the item: the loader's unit
  // comes from elsewhere.)
  qzppu* loaded = make("PACKAGE inlib IS END;", child(root, "ELSEWHERE"));
  cx->callbacks->obload = [&](common::Env&, qzpcx&, qzpnsr&) { return loaded; };
  EXPECT_EQ(qzpnsrgetpu(env, *cx, *inlib), loaded);
  EXPECT_EQ(inlib->type, static_cast<std::uint32_t>(kQzpnsrUnit));
  // A unit of the name made here hides the library's item from then on.
  qzppu* own = make("PACKAGE inlib IS END;", lib);
  qzpnsr* now = qzpnsrfind(env, *cx, *lib, "INLIB", 0x200);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->type, static_cast<std::uint32_t>(kQzpnsrUnit));
  EXPECT_EQ(qzpnsrgetpu(env, *cx, *now), own);
  // Removing the parent's record takes the borrowed one with it.
  qzpnsrremove(env, "SHARED", nullptr, *root, false);
  EXPECT_EQ(root->resolutions.count("SHARED"), 0u);
  EXPECT_EQ(lib->resolutions.count("SHARED"), 0u);
}

TEST_F(NamespaceTest, RecordsFollowUnitsMadeRenamedAndDestroyed) {
  qzpns* root = cx->rootNamespace;
  qzpns* lib = child(root, "LIB_001");
  qzpns* inner = child(lib, "INNER");
  qzppu* up = make("PROCEDURE p IS BEGIN NULL; END;", root);
  qzpnsr* r = qzpnsrfind(env, *cx, *lib, "P", 0x200);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->type, static_cast<std::uint32_t>(kQzpnsrParent));
  // Borrowed two levels down: a chain of records.
  qzpnsr* chained = qzpnsrfind(env, *cx, *inner, "P", 0x200);
  ASSERT_TRUE(chained);
  EXPECT_EQ(chained->type, static_cast<std::uint32_t>(kQzpnsrParent));
  // A unit of the name made here now comes first.
  qzppu* here = make("PROCEDURE p IS BEGIN NULL; END;", lib);
  r = qzpnsrfind(env, *cx, *lib, "P", 0x200);
  ASSERT_TRUE(r);
  EXPECT_EQ(qzpnsrgetpu(env, *cx, *r), here);
  // A new name in its text moves the unit's record.
  qzppuattrs a;
  a.words(pa::kSource);
  a.source.text = "PROCEDURE p2 IS BEGIN NULL; END;";
  ASSERT_EQ(qzppuset(env, *here, a), kQzppuDone);
  r = qzpnsrfind(env, *cx, *lib, "P", 0x200);
  ASSERT_TRUE(r);
  EXPECT_EQ(qzpnsrgetpu(env, *cx, *r), up);
  ASSERT_TRUE(qzpnsrfind(env, *cx, *lib, "P2", 0x200));
  // A destroyed unit leaves no record, here or borrowed below, however deep.
  qzpnsr* deep = qzpnsrfind(env, *cx, *inner, "P", 0x200);
  ASSERT_TRUE(deep);
  EXPECT_EQ(qzpnsrgetpu(env, *cx, *deep), up);
  ASSERT_EQ(inner->resolutions.count("P"), 1u);
  ASSERT_EQ(qzppudestroy(env, up), 0u);
  EXPECT_EQ(qzpnsrfind(env, *cx, *lib, "P", 0x200), nullptr);
  EXPECT_EQ(root->resolutions.count("P"), 0u);
  EXPECT_EQ(inner->resolutions.count("P"), 0u);
}

TEST_F(NamespaceTest, NamespaceEvents) {
  struct Heard {
    std::vector<std::uint32_t> events;
    static common::MsgCode hear(common::Env&, void* d, std::uint32_t bits, void*, void*) {
      static_cast<Heard*>(d)->events.push_back(bits);
      return 0;
    }
  } parent, self;
  qzpns* a = child(cx->rootNamespace, "A");
  a->observers.add(0xffffffff, Heard::hear, &parent);
  qzpns* b = child(a, "B");
  b->observers.add(0xffffffff, Heard::hear, &self);
  ASSERT_EQ(qzpnscurrent(env, b), 0u);
  qzpnsattrs rename{kQzpnsName, "C"};
  ASSERT_EQ(qzpnsset(env, b, rename), 0u);
  ASSERT_EQ(qzpnsdestroy(env, b), 0u);
  EXPECT_EQ(parent.events, (std::vector<std::uint32_t>{kQzpnsEvChild, kQzpnsEvCurrent}));
  EXPECT_EQ(self.events, (std::vector<std::uint32_t>{kQzpnsEvCurrent, kQzpnsEvRenamed, kQzpnsEvDestroy}));
  EXPECT_EQ(cx->currentNamespace, a);
  a->observers.remove(&parent);
}

TEST_F(NamespaceTest, DeletedItemsOfTheOpenLibraryAreNotLoaded) {
  qzpns* lib = child(cx->rootNamespace, "LIB_001");
  int item = 0;
  cx->callbacks->obfind = [&](common::Env&, qzpcx&, qzpns&, qzpli*&, std::string_view,
                              std::uint32_t, std::uint32_t& type, std::uint32_t& itemKind) -> void* {
    type = kQzpnsrOpenLibrary;
    itemKind = kQzppuProcedureBody;
    return &item;
  };
  qzppu* loaded = make("PROCEDURE gone IS BEGIN NULL; END;");
  cx->callbacks->obload = [&](common::Env&, qzpcx&, qzpnsr&) { return loaded; };
  lib->deleted.push_back({"GONE", kQzppuProcedureBody});
  qzpnsr* r = qzpnsrfind(env, *cx, *lib, "GONE", kQzppuProcedureBody);
  ASSERT_TRUE(r);
  EXPECT_EQ(qzpnsrgetpu(env, *cx, *r), nullptr);
}

TEST_F(NamespaceTest, SortingPutsUnitsAfterTheirDependencies) {
  qzppu* spec = make("PACKAGE s IS END;");
  qzppu* body = make("PACKAGE BODY s IS END;");
  qzppu* proc = make("PROCEDURE p IS BEGIN NULL; END;");
  body->dependsOn.append(spec);
  proc->dependsOn.append(spec);
  EXPECT_EQ(qzppusort(env, {body, spec, proc}), (std::vector<qzppu*>{spec, body, proc}));
  // A cycle from damaged data still ends, with every unit once.
  spec->dependsOn.append(proc);
  std::vector<qzppu*> sorted = qzppusort(env, {body, spec, proc});
  EXPECT_EQ(std::set<qzppu*>(sorted.begin(), sorted.end()), (std::set<qzppu*>{spec, body, proc}));
  EXPECT_EQ(sorted.size(), 3u);
  spec->dependsOn.clear();
}

}  // namespace

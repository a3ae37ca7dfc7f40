// The model read from the dictionary: each list once until invalidated,
// merged keeping the children that stay, the stored-unit query in batches
// of 100, and the label of every kind of record.
#include <algorithm>

#include "dbobjects/qzddepus.h"
#include "dbobjects/qzjpk.h"
#include "dbobjects/qzpowpu.h"
#include "dbobjects/qzpdblabel.h"
#include "dbobjects/qzpdbsync.h"
#include "dbobjects/qzpdbtree.h"
#include "dbobjects/qzpowsync.h"
#include "session_fixture.h"
#include "units/qzplustub.h"
#include "units/qzppu.h"

namespace {

using namespace qz;

class ModelTest : public dbobjfx::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    script("fixture.sql");
  }
  std::string tree() {
    std::string out;
    EXPECT_EQ(qzpdbtree(env, node(), std::string_view("SCOTT"), out), 0u) << env.errors().last();
    return out;
  }
  // The runs made since the last call.
  std::vector<std::string> runs() {
    std::vector<std::string> r(node().runs.begin() + static_cast<std::ptrdiff_t>(seen), node().runs.end());
    seen = node().runs.size();
    return r;
  }
  qzpow& scott() {
    EXPECT_EQ(qzpdbosync(env, node()), 0u);
    qzpow* o = qzpowifind(node(), "SCOTT");
    EXPECT_NE(o, nullptr);
    return *o;
  }
  std::size_t seen = 0;
};

TEST_F(ModelTest, AListIsReadOnceAndAgainOnlyAfterItsInvalidation) {
  const std::string first = tree();
  EXPECT_NE(first.find("PAY* (Package Body)"), std::string::npos) << first;
  EXPECT_FALSE(runs().empty());
  EXPECT_EQ(tree(), first);
  EXPECT_TRUE(runs().empty());

  // Units: only the owner's unit list is read again.
  qzpow& ow = scott();
  ASSERT_EQ(qzpowlistinvalidate(env, ow, kQzpowUnits), 0u);
  EXPECT_EQ(tree(), first);
  EXPECT_EQ(runs(), (std::vector<std::string>{"UNITS SCOTT"}));

  // Views: the view list with each view's columns and triggers.
  ASSERT_EQ(qzpowlistinvalidate(env, ow, kQzpowViews), 0u);
  EXPECT_EQ(tree(), first);
  EXPECT_EQ(runs(), (std::vector<std::string>{"ALL_DBVIEWS SCOTT", "ALL_COLUMNS SCOTT EMP_NAMES",
                                              "ALL_TRIGS SCOTT EMP_NAMES", "ALL_COLUMNS SCOTT RICH",
                                              "ALL_TRIGS SCOTT RICH"}));
}

// Expanding an owner's stored units shows each one's state: the list query
// brings it, so the statements run do not grow with the number of units.
TEST_F(ModelTest, TheUnitListCarriesEachStateWithOneQuery) {
  exec("CREATE USER many IDENTIFIED BY pw");
  for (int i = 0; i < 40; ++i)
    exec("CREATE PROCEDURE many.p" + std::to_string(i) + " IS BEGIN " + (i % 3 ? "NULL" : "nothing_here") +
         "; END;");
  ASSERT_EQ(qzpdbosync(env, node()), 0u);
  qzpow* many = qzpowifind(node(), "MANY");
  ASSERT_NE(many, nullptr);
  runs();
  ASSERT_EQ(qzpowssync(env, *many), 0u);
  int invalid = 0;
  for (qzpso& u : many->units) {
    ASSERT_EQ(qzpsoattrs(env, *many, u, kQzpsoStatus), 0u);
    invalid += u.state == 2;
  }
  EXPECT_EQ(many->units.size(), 40u);
  EXPECT_EQ(invalid, 14);
  EXPECT_EQ(runs(), (std::vector<std::string>{"UNITS MANY"}));
  // A unit that changed state keeps the state the list brought.
  exec("CREATE OR REPLACE PROCEDURE many.p0 IS BEGIN NULL; END;");
  ASSERT_EQ(qzpowlistinvalidate(env, *many, kQzpowUnits), 0u);
  ASSERT_EQ(qzpowssync(env, *many), 0u);
  qzpso* p0 = qzpsoifind(*many, "P0", 0xC0);
  ASSERT_NE(p0, nullptr);
  ASSERT_EQ(qzpsoattrs(env, *many, *p0, kQzpsoStatus), 0u);
  EXPECT_EQ(p0->state, 1);
  EXPECT_EQ(runs(), (std::vector<std::string>{"UNITS MANY"}));
}

// From the model to the program units the session loaded from the database.
TEST_F(ModelTest, LoadedStoredUnitsAreFoundFromTheModel) {
  qzpow& ow = scott();
  ASSERT_EQ(qzpowssync(env, ow), 0u);
  qzpso* hello = qzpsoifind(ow, "HELLO", 0xC0);
  qzpso* twice = qzpsoifind(ow, "TWICE", 0x30);
  ASSERT_TRUE(hello && twice);
  qzppu* out = nullptr;
  // Nothing loaded yet.
  EXPECT_EQ(qzpso2qzppu(env, *cx, &ow, hello, out), 0u);
  EXPECT_EQ(out, nullptr);
  EXPECT_TRUE(qzpowpumtch(env, *cx, "*", kQzppuAnyKind).empty());

  qzppu* stub = qzplucreatesourcestub(env, *cx, db(), "SCOTT", "HELLO", 0xC0);
  ASSERT_NE(stub, nullptr) << env.errors().last();
  EXPECT_EQ(qzpso2qzppu(env, *cx, &ow, hello, out), 0u);
  EXPECT_EQ(out, stub);
  EXPECT_EQ(qzpso2qzppu(env, *cx, &ow, twice, out), 0u);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(qzpowpumtch(env, *cx, "*", kQzppuAnyKind), std::vector<qzppu*>{stub});
  EXPECT_EQ(qzpowpumtch(env, *cx, "HELLO", kQzppuProcedures), std::vector<qzppu*>{stub});
  EXPECT_TRUE(qzpowpumtch(env, *cx, "HELLO", kQzppuFunctions).empty());
  EXPECT_TRUE(qzpowpumtch(env, *cx, "TWICE", kQzppuAnyKind).empty());

  // No unit, no owner: coded errors.
  EXPECT_EQ(qzpso2qzppu(env, *cx, &ow, nullptr, out), kQzpsoNoUnit);
  EXPECT_EQ(qzpso2qzppu(env, *cx, nullptr, hello, out), kQzpsoNoOwner);
  EXPECT_EQ(out, nullptr);
  env.errors().clear();
}

TEST_F(ModelTest, ASyncKeepsTheChildrenThatStayAndThoseMadeHere) {
  qzpow& ow = scott();
  ASSERT_EQ(qzpowssync(env, ow), 0u);
  const qzpso* pay = qzpsoifind(ow, "PAY", 0x4);
  ASSERT_NE(pay, nullptr);
  // A unit a dialog made, never stored.
  qzpso draft;
  draft.name = "DRAFT";
  draft.kind = 0xC0;
  ow.units.insert(ow.units.begin(), draft);
  exec("DROP PROCEDURE scott.hello");
  exec("CREATE PROCEDURE scott.zeta IS BEGIN NULL; END;");
  int events = 0;
  ow.listeners.add(
      kQzpowEvUnitCreated | kQzpowEvUnitsChanged,
      [](common::Env&, void* data, std::uint32_t, void*, void*) -> common::MsgCode {
        ++*static_cast<int*>(data);
        return 0;
      },
      &events);
  ASSERT_EQ(qzpowlistinvalidate(env, ow, kQzpowUnits), 0u);
  ASSERT_EQ(qzpowssync(env, ow), 0u);
  std::vector<std::string> names;
  for (const qzpso& u : ow.units) names.push_back(qzpsolabel(env, *cx, u));
  EXPECT_EQ(names, (std::vector<std::string>{"DRAFT* (Procedure)", "NUMS (Type Spec)", "PAY (Package Spec)",
                                             "PAY* (Package Body)", "POINT (Type Spec)", "TWICE (Function)",
                                             "ZETA (Procedure)"}));
  EXPECT_EQ(events, 2);  // ZETA created, the list changed
}

// What the node and its owners tell their listeners: an owner made (sent
// by that owner), the list changed, an owner gone, the node destroyed.
struct Heard {
  std::uint32_t bits;
  void* sender;
  bool operator==(const Heard&) const = default;
};
common::MsgCode hear(common::Env&, void* data, std::uint32_t bits, void* sender, void*) {
  static_cast<std::vector<Heard>*>(data)->push_back({bits, sender});
  return 0;
}

TEST_F(ModelTest, TheNodeAndItsOwnersTellWhatWasMadeChangedAndWent) {
  // Owners are the users holding objects.
  exec("CREATE USER bob IDENTIFIED BY pw");
  exec("CREATE PROCEDURE bob.p IS BEGIN NULL; END;");
  ASSERT_EQ(qzpdbosync(env, node()), 0u);
  std::vector<Heard> onNode, onBob;
  node().listeners.add(0xF, hear, &onNode);
  qzpow* gone = qzpowifind(node(), "BOB");
  ASSERT_NE(gone, nullptr);
  gone->listeners.add(kQzpowEvDestroyed, hear, &onBob);

  exec("CREATE USER zoe IDENTIFIED BY pw");
  exec("CREATE PROCEDURE zoe.p IS BEGIN NULL; END;");
  exec("DROP USER bob CASCADE");
  ASSERT_EQ(qzpdbosync(env, node()), 0u);
  qzpow* zoe = qzpowifind(node(), "ZOE");
  ASSERT_NE(zoe, nullptr);
  EXPECT_EQ(qzpowifind(node(), "BOB"), nullptr);
  EXPECT_EQ(onBob, (std::vector<Heard>{{kQzpowEvDestroyed, gone}}));
  EXPECT_EQ(onNode, (std::vector<Heard>{{kQzpdbEvOwnerCreated, zoe}, {kQzpdbEvOwnersChanged, &node()}}));

  // A stored unit made by a re-read is the sender of its created event.
  qzpow& ow = scott();
  ASSERT_EQ(qzpowssync(env, ow), 0u);
  std::vector<Heard> onScott;
  ow.listeners.add(kQzpowEvUnitCreated, hear, &onScott);
  exec("CREATE PROCEDURE scott.aaa IS BEGIN NULL; END;");
  ASSERT_EQ(qzpowlistinvalidate(env, ow, kQzpowUnits), 0u);
  ASSERT_EQ(qzpowssync(env, ow), 0u);
  ASSERT_EQ(onScott.size(), 1u);
  EXPECT_EQ(onScott[0].sender, qzpsoifind(ow, "AAA", 0xC0));

  // Destroyed, the node tells its listeners, then each owner's.
  std::vector<Heard> onZoe;
  zoe->listeners.add(kQzpowEvDestroyed, hear, &onZoe);
  onNode.clear();
  qzpdb* was = &node();
  ASSERT_EQ(qzpdbdestroy(env, std::move(cx->databaseNode)), 0u);
  EXPECT_EQ(onNode, (std::vector<Heard>{{kQzpdbEvDestroyed, was}}));
  EXPECT_EQ(onZoe, (std::vector<Heard>{{kQzpowEvDestroyed, zoe}}));
}

TEST_F(ModelTest, TheUnitQueryFetchesInBatchesOfAHundred) {
  exec("CREATE USER many IDENTIFIED BY pw");
  for (int i = 0; i < 250; ++i)
    exec("CREATE PROCEDURE many.p" + std::to_string(1000 + i) + " IS BEGIN NULL; END;");
  std::vector<int> batches;
  std::vector<std::string> names;
  ASSERT_EQ(qzddepus(env, *cx, "MANY",
                     [&](const qzddeunitrow& r) {
                       names.emplace_back(r.name);
                       EXPECT_EQ(r.kind, 0xC0u);
                       EXPECT_TRUE(r.valid);
                       return 0;
                     },
                     &batches),
            0u);
  EXPECT_EQ(batches, (std::vector<int>{100, 100, 50}));
  ASSERT_EQ(names.size(), 250u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // An owner without units: one fetch that ends the data.
  batches.clear();
  ASSERT_EQ(qzddepus(env, *cx, "NOBODY'S", [](const qzddeunitrow&) { return 1; }, &batches), 0u);
  EXPECT_EQ(batches, (std::vector<int>{0}));
}

}  // namespace

// Children of the model tell their own watchers: a unit whose state a
// re-read changed, a unit, table or trigger a re-read dropped (while the
// list no longer holds it), and a Java package of its sub-packages and
// classes made, its syncs run, and its own going.
TEST_F(ModelTest, ChildrenTellTheirWatchersWhatChangedAndWhenTheyGo) {
  qzpow& ow = scott();
  ASSERT_EQ(qzpowssync(env, ow), 0u);
  ASSERT_EQ(qzpowtsync(env, ow), 0u);
  qzpso* hello = qzpsoifind(ow, "HELLO", 0xC0);
  qzpso* twice = qzpsoifind(ow, "TWICE", 0x30);
  qzpta* dept = qzptafind(ow, "DEPT", false);
  qzpta* emp = qzptafind(ow, "EMP", false);
  ASSERT_TRUE(hello && twice && dept && emp);
  ASSERT_EQ(qzptatsync(env, ow, *emp, false), 0u);
  ASSERT_EQ(emp->triggers.size(), 2u);
  std::vector<Heard> onHello, onTwice, onDept, onTrigger;
  hello->listeners.list().add(0xFFFF, hear, &onHello);
  twice->listeners.list().add(0xFFFF, hear, &onTwice);
  dept->listeners.list().add(0xFFFF, hear, &onDept);
  const std::string trigger = emp->triggers[0].name;
  emp->triggers[0].listeners.list().add(0xFFFF, hear, &onTrigger);
  // Whether the list still held the record when its going was told.
  bool stillListed = true;
  std::pair<qzpow*, bool*> probe{&ow, &stillListed};
  hello->listeners.list().add(
      kQzpsoEvDestroyed,
      [](common::Env&, void* data, std::uint32_t, void* sender, void*) -> common::MsgCode {
        auto* self = static_cast<std::pair<qzpow*, bool*>*>(data);
        *self->second = false;
        for (const qzpso& u : self->first->units) *self->second |= &u == sender;
        return 0;
      },
      &probe);

  exec("DROP PROCEDURE scott.hello");
  exec("CREATE OR REPLACE FUNCTION scott.twice(n number) return number is begin return nothing_here; end;");
  exec("DROP TABLE scott.dept");
  exec("DROP TRIGGER scott." + trigger);
  ASSERT_EQ(qzpowlistinvalidate(env, ow, kQzpowUnits | kQzpowTables), 0u);
  ASSERT_EQ(qzpowssync(env, ow), 0u);
  ASSERT_EQ(qzpowtsync(env, ow), 0u);
  emp = qzptafind(ow, "EMP", false);
  ASSERT_TRUE(emp);
  ASSERT_EQ(qzptatsync(env, ow, *emp, false), 0u);
  ASSERT_EQ(onHello.size(), 1u);
  EXPECT_EQ(onHello[0].bits, kQzpsoEvDestroyed);
  EXPECT_FALSE(stillListed);
  twice = qzpsoifind(ow, "TWICE", 0x30);
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->state, 2);
  EXPECT_EQ(onTwice, (std::vector<Heard>{{kQzpsoEvState, twice}}));
  ASSERT_EQ(onDept.size(), 1u);
  EXPECT_EQ(onDept[0].bits, kQzptaEvDestroyed);
  ASSERT_EQ(onTrigger.size(), 1u);
  EXPECT_EQ(onTrigger[0].bits, kQzptrEvDestroyed);
  // A group read again tells its event; the status only when it changed.
  onTwice.clear();
  ASSERT_EQ(qzpsoattrs(env, ow, *twice, kQzpsoStatus | kQzpsoErrors), 0u);
  EXPECT_EQ(onTwice, (std::vector<Heard>{{kQzpsoEvErrors, twice}}));

  // Java packages.
  qzjpk& root = qzpowjroot(ow);
  std::vector<Heard> onRoot, onShapes;
  root.listeners.add(0xFF, hear, &onRoot);
  ASSERT_EQ(qzjpkspsync(env, ow, root), 0u);
  qzjpk* shapes = qzjpkfind(root, "shapes");
  ASSERT_TRUE(shapes);
  EXPECT_EQ(onRoot, (std::vector<Heard>{{kQzjpkEvPackageCreated, shapes}, {kQzjpkEvPackagesSynced, &root}}));
  onRoot.clear();
  // A sync that reads nothing tells nothing.
  ASSERT_EQ(qzjpkspsync(env, ow, root), 0u);
  EXPECT_TRUE(onRoot.empty());
  shapes->listeners.add(0xFF, hear, &onShapes);
  ASSERT_EQ(qzjpkjpsync(env, ow, *shapes), 0u);
  ASSERT_EQ(shapes->classes.size(), 1u);
  EXPECT_EQ(onShapes, (std::vector<Heard>{{kQzjpkEvClassCreated, &shapes->classes[0]},
                                          {kQzjpkEvClassesSynced, shapes}}));
  onShapes.clear();
  exec("DROP JAVA SOURCE scott.\"shapes/Circle\"");
  ASSERT_EQ(qzpowlistinvalidate(env, ow, kQzpowJavaPackages), 0u);
  ASSERT_EQ(qzjpkspsync(env, ow, qzpowjroot(ow)), 0u);
  EXPECT_EQ(qzjpkfind(root, "shapes"), nullptr);
  ASSERT_EQ(onShapes.size(), 1u);
  EXPECT_EQ(onShapes[0].bits, kQzjpkEvDestroyed);
}

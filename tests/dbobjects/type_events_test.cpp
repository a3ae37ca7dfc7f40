// What an object type of the model tells its watchers: invalidated by DDL of
// its own session, attributes and methods changed by a re-read, redefined,
// and gone; and the one event the type sync chooses for what a row changed.
#include <functional>

#include "dbobjects/qzpow.h"
#include "dbobjects/qzpowsync.h"
#include "session_fixture.h"

namespace {

using namespace qz;

struct Heard {
  std::uint32_t bits;
  void* sender;
  bool operator==(const Heard&) const = default;
};

common::MsgCode hear(common::Env&, void* data, std::uint32_t bits, void* sender, void*) {
  static_cast<std::vector<Heard>*>(data)->push_back({bits, sender});
  return 0;
}

// The sync's row for a type it holds: kind, limit, element and state; one
// event, the definition's taking the place of the state's.
TEST(TypeSet, ChoosesOneEventForWhatARowChanged) {
  qzptd number;
  number.name = "NUMBER";
  qzptd text;
  text.name = "VARCHAR2";
  text.length = 10;
  qzpso varray;
  varray.name = "T";
  varray.typeKind = 4;
  varray.upperBound = 10;
  varray.element = number;
  struct Case {
    const char* what;
    std::function<void(qzpso&)> change;
    std::uint32_t event;
  };
  const Case cases[] = {
      {"the same row again", [](qzpso&) {}, 0},
      {"the state alone", [](qzpso& r) { r.incomplete = true; }, kQzptyEvState},
      {"the limit alone", [](qzpso& r) { r.upperBound = 20; }, kQzptyEvDefinition},
      {"the state and the limit", [](qzpso& r) { r.incomplete = true; r.upperBound = 20; }, kQzptyEvDefinition},
      {"the kind", [](qzpso& r) { r.typeKind = 8; }, kQzptyEvDefinition},
      {"the element", [&](qzpso& r) { r.element = text; }, kQzptyEvDefinition},
      {"no element", [](qzpso& r) { r.element.reset(); }, kQzptyEvDefinition},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qzpso type = varray;
    type.synced = kQzptyAttributes | kQzptyMethods;
    qzpso row = varray;
    c.change(row);
    EXPECT_EQ(qzptyset(type, row), c.event);
    // What the row said is what the type holds now; a changed type reads
    // its attributes and methods again.
    EXPECT_EQ(type.incomplete, row.incomplete);
    EXPECT_EQ(type.upperBound, row.upperBound);
    EXPECT_EQ(type.typeKind, row.typeKind);
    EXPECT_EQ(type.element.has_value(), row.element.has_value());
    EXPECT_EQ(type.synced, c.event ? 0u : kQzptyAttributes | kQzptyMethods);
  }
}

class TypeEvents : public dbobjfx::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    script("fixture.sql");
    ASSERT_EQ(qzpdbosync(env, node()), 0u);
    ow = qzpowifind(node(), "SCOTT");
    ASSERT_NE(ow, nullptr);
  }
  // The type as the model holds it, with its attributes and methods read.
  qzpso* read(const char* name) {
    EXPECT_EQ(qzpowysync(env, *ow), 0u) << env.errors().last();
    qzpso* t = qzptyifind(*ow, name);
    if (t) {
      EXPECT_EQ(qzptyattrs(env, *ow, *t, kQzptyAttributes | kQzptyMethods), 0u) << env.errors().last();
    }
    return t;
  }
  qzpow* ow = nullptr;
};

TEST_F(TypeEvents, EveryEventOfATypeReachesItsWatchers) {
  exec("CREATE TYPE scott.shape AS OBJECT (a NUMBER, MEMBER FUNCTION area RETURN NUMBER)");
  qzpso* shape = read("SHAPE");
  ASSERT_NE(shape, nullptr);
  ASSERT_EQ(shape->attributes.size(), 1u);
  std::vector<Heard> heard;
  shape->listeners.list().add(0xFF, hear, &heard);

  // Replaced through the session: the type is invalidated at once.
  exec("CREATE OR REPLACE TYPE scott.shape AS OBJECT (a NUMBER, b NUMBER, MEMBER FUNCTION area RETURN NUMBER, "
       "MEMBER PROCEDURE grow)");
  EXPECT_EQ(heard, (std::vector<Heard>{{kQzptyEvInvalidated, shape}}));
  heard.clear();
  // Read again: still an object type, so no definition event; its
  // attributes and its methods each changed.
  ASSERT_EQ(read("SHAPE"), shape);
  EXPECT_EQ(heard, (std::vector<Heard>{{kQzptyEvAttributes, shape}, {kQzptyEvMethods, shape}}));
  heard.clear();
  // Read once more with nothing changed: nothing is told.
  ASSERT_EQ(read("SHAPE"), shape);
  EXPECT_TRUE(heard.empty());

  // Made a collection: invalidated, then redefined (one event), and its
  // attributes and methods read again are gone.
  exec("CREATE OR REPLACE TYPE scott.shape AS VARRAY(5) OF NUMBER");
  ASSERT_EQ(read("SHAPE"), shape);
  EXPECT_EQ(heard, (std::vector<Heard>{{kQzptyEvInvalidated, shape},
                                       {kQzptyEvDefinition, shape},
                                       {kQzptyEvAttributes, shape},
                                       {kQzptyEvMethods, shape}}));
  EXPECT_EQ(shape->typeKind, 4);
  EXPECT_EQ(shape->upperBound, 5);
  heard.clear();

  // Dropped: invalidated, then gone with the next read of the list.
  exec("DROP TYPE scott.shape");
  EXPECT_EQ(heard, (std::vector<Heard>{{kQzptyEvInvalidated, shape}}));
  heard.clear();
  EXPECT_EQ(read("SHAPE"), nullptr);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].bits, kQzptyEvDestroyed);
}

}  // namespace

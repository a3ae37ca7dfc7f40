// Conversion items and the state a unit carries.
#include <gtest/gtest.h>

#include <vector>

#include "convert_fixture.h"

namespace qz {
namespace {

// Pins down how a unit's mark and item list behave: items are inserted in place by line and
// column, walked with a callback and read through a descriptor whose mask names the wanted fields.
// The list is there once listed has marked the unit and given it one; on a unit from make alone an
// insert returns 0 and stores nothing.
class ItemsTest : public cvfx::ConvertTest {};

// Needs a unit that has a list, since a null list would be dereferenced.
std::vector<std::pair<std::uint32_t, std::uint32_t>> positions(common::Env& env, qzppu& u) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  for (const auto& item : *qzpcvgcvlist(env, u)) out.emplace_back(item->line, item->column);
  return out;
}

TEST_F(ItemsTest, ItemsKeepLineColumnOrderAndEqualPositionsKeepArrivalOrder) {
  qzppu* u = listed("BEGIN NULL; END;");
  for (auto [line, column, text] : std::vector<std::tuple<std::uint32_t, std::uint32_t, const char*>>{
           {5, 10, "first"}, {3, 4, ""}, {5, 2, ""}, {5, 10, "second"}, {0, 0, ""}})
    add(*u, kQzpcvChar, {line, column}, text);
  // {5, 2} arrives after {5, 10} and goes before it; the second {5, 10} goes behind the first,
  // which the texts below tell apart.
  EXPECT_EQ(positions(env, *u),
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 0}, {3, 4}, {5, 2}, {5, 10}, {5, 10}}));
  EXPECT_EQ((*qzpcvgcvlist(env, *u))[3]->text, "first");
  EXPECT_EQ((*qzpcvgcvlist(env, *u))[4]->text, "second");
}

TEST_F(ItemsTest, WithoutMarkOrListItemsAreDropped) {
  qzppu* plain = make("BEGIN NULL; END;");
  qzpcvdesc d;
  d.mask = kQzpcvdKind | kQzpcvdLine | kQzpcvdColumn;
  d.kind = kQzpcvChar;
  EXPECT_EQ(qzpcvinsert(env, *plain, d), 0u);
  EXPECT_EQ(qzpcvgcvlist(env, *plain), nullptr);
  EXPECT_EQ(qzpcvmarkvalue(env, *plain), 0u);
  ASSERT_EQ(qzpcvmarkv1v2(env, *plain, 3), 0u);
  EXPECT_EQ(qzpcvinsert(env, *plain, d), 0u);  // marked, not compiled yet: still no list
  EXPECT_EQ(qzpcvgcvlist(env, *plain), nullptr);
}

TEST_F(ItemsTest, TheFirstMarkStays) {
  // The stored-form reader's note (format < 9) is the unit's mark: a later
  // mark 3 does not replace it.
  qzppu* old = make("BEGIN NULL; END;");
  old->olderLanguage = 1;
  // The call succeeds without setting 3: the noted 1 becomes the mark and the note is cleared.
  ASSERT_EQ(qzpcvmarkv1v2(env, *old, 3), 0u);
  EXPECT_EQ(qzpcvmarkvalue(env, *old), 1u);
  EXPECT_EQ(old->olderLanguage, 0u);
  qzppu* nine = make("BEGIN NULL; END;");
  nine->olderLanguage = 2;
  // The note counts as the mark even before a marking call.
  EXPECT_EQ(qzpcvmarkvalue(env, *nine), 2u);
  qzppu* fresh = make("BEGIN NULL; END;");
  ASSERT_EQ(qzpcvmarkv1v2(env, *fresh, 3), 0u);
  ASSERT_EQ(qzpcvmarkv1v2(env, *fresh, 2), 0u);
  EXPECT_EQ(qzpcvmarkvalue(env, *fresh), 3u);
}

TEST_F(ItemsTest, WalksPassKindOneByAndStopOnAnAnswer) {
  qzppu* u = listed("BEGIN NULL; END;");
  add(*u, kQzpcvNone, {1, 1});
  int calls = 0;
  // The one item so far is of kind kQzpcvNone, so the walk ends with 0 without a call.
  EXPECT_EQ(qzpcviterate(env, *u, [&](common::Env&, qzppu&, qzpcv&) { return ++calls, 0u; }), 0u);
  EXPECT_EQ(calls, 0);
  add(*u, kQzpcvChar, {1, 2});
  add(*u, kQzpcvChar, {1, 3});
  // The first 7 ends the walk and becomes its result; the item at {1, 3} is not visited.
  EXPECT_EQ(qzpcviterate(env, *u, [&](common::Env&, qzppu&, qzpcv&) { return ++calls, 7u; }), 7u);
  EXPECT_EQ(calls, 1);
}

TEST_F(ItemsTest, DescriptorsReadWhatTheyAskFor) {
  qzppu* u = listed("BEGIN NULL; END;");
  qzpcv& item = add(*u, 0x200000, {2, 3}, "OLD", "NEW");
  qzpcvdesc d;
  d.mask = kQzpcvdTextLength | kQzpcvdApplied | kQzpcvdReplacement;
  ASSERT_EQ(qzpcvget(env, item, d), 0u);
  EXPECT_EQ(d.textLength, 3u);
  EXPECT_FALSE(d.text);  // only asked for its length
  EXPECT_EQ(d.applied, 0u);
  EXPECT_EQ(d.replacement, "NEW");
  item.flags |= kQzpcvApplied;
  // The same descriptor can be used again: its mask stays, and applied is filled afresh from the
  // item's flags.
  ASSERT_EQ(qzpcvget(env, item, d), 0u);
  EXPECT_EQ(d.applied, 1u);
  // Destroying the unit releases its state and items (the sanitizer build
  // reports anything left behind).
  EXPECT_EQ(qzppudestroy(env, u), 0u);
}

}  // namespace
}  // namespace qz

// The callback vector's defaults over the session's host variables, and the
// rules the engine's calls through it keep when a slot is empty or refuses.
#include "units/qzpcb.h"

#include <gtest/gtest.h>

#include <cstring>

#include "units/qzpbr.h"
#include "units/qzpbv.h"
#include "units/qzpcbbind.h"
#include "units/qzppucomp.h"
#include "units_fixture.h"

namespace {

using namespace qz;
using unitsfx::UnitTest;

class CallbackTest : public UnitTest {
 protected:
  qzpbv* variable(const char* name, std::uint32_t type, std::int16_t size, std::uint32_t& number) {
    qzpbvattrs a;
    a.mask = kQzpbvName | kQzpbvType | kQzpbvSize;
    a.name.text = name;
    a.datatype = type;
    a.size = size;
    return qzpbvcreate(env, cx.get(), a, number);
  }
  qzpcb& vector() { return *cx->callbacks; }
};

TEST_F(CallbackTest, InitFillsTheDefaultSlots) {
  for (const bool tool : {false, true}) {
    qzpcb cb;
    qzpcbinit(cb, tool);
    EXPECT_TRUE(cb.bvref && cb.bvdir && cb.bvinfo && cb.bvget && cb.bvset) << tool;
    EXPECT_TRUE(cb.execute && cb.fetch && cb.obfind) << tool;
    EXPECT_EQ(static_cast<bool>(cb.bvlookup), tool);  // a tool session's only
    EXPECT_FALSE(cb.obload || cb.reserved10 || cb.reserved11) << tool;
  }
  // A new session is no tool session.
  EXPECT_FALSE(vector().bvlookup);
  EXPECT_TRUE(vector().bvget);
}

TEST_F(CallbackTest, DefaultsAnswerForTheSessionsVariables) {
  std::uint32_t n = 0;
  qzpbv* v = variable("NAME", kQzpbvChar, 4, n);
  ASSERT_TRUE(v);
  qzpcb& cb = vector();
  std::uint32_t found = 99;
  EXPECT_EQ(cb.bvref(env, *cx, "NAME", found), 0u);
  EXPECT_EQ(found, n);
  // An unknown name: number 0 and the code returned, nothing pushed.
  EXPECT_EQ(cb.bvref(env, *cx, "name", found), kQzpcbNoName);
  EXPECT_EQ(found, 0u);
  EXPECT_EQ(env.errors().count(), 0);

  qzpcbinfo info;
  ASSERT_EQ(cb.bvinfo(env, *cx, n, info), 0u);
  EXPECT_EQ(info.datatype, kQzpbvChar);
  EXPECT_EQ(info.size, 4);
  EXPECT_EQ(info.mode, 3u);

  // Stored through the write slot: cut to the size, read back through the
  // read slot's addresses.
  std::int32_t result = -1;
  const std::uint8_t text[] = {'a', 'b', 'c', 'd', 'e', 'f'};
  ASSERT_EQ(cb.bvset(env, *cx, n, text, 0, result), 0u);
  EXPECT_EQ(result, 0);
  qzpcbbuffer b;
  ASSERT_EQ(cb.bvget(env, *cx, n, b), 0u);
  ASSERT_TRUE(b.data && b.length && b.indicator);
  EXPECT_EQ(b.size, 4);
  EXPECT_EQ(*b.indicator, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data), static_cast<std::size_t>(*b.length)), "abcd");
  // Null keeps the value where it was.
  ASSERT_EQ(cb.bvset(env, *cx, n, {}, -1, result), 0u);
  EXPECT_EQ(*b.indicator, -1);
  EXPECT_EQ(*b.length, 4);

  // A number that names no variable is pushed by every numbered slot.
  qzpcb tool;
  qzpcbinit(tool, true);
  qzpbvattrs props;
  props.mask = kQzpbvSize;
  ASSERT_EQ(tool.bvlookup(env, *cx, n, props), 0u);
  EXPECT_EQ(props.size, 4);
  for (std::uint32_t bad : {0u, n + 1}) {
    env.errors().clear();
    EXPECT_EQ(cb.bvinfo(env, *cx, bad, info), kQzpcbNoNumber);
    EXPECT_EQ(cb.bvget(env, *cx, bad, b), kQzpcbNoNumber);
    EXPECT_EQ(cb.bvset(env, *cx, bad, text, 0, result), kQzpcbNoNumber);
    EXPECT_EQ(tool.bvlookup(env, *cx, bad, props), kQzpcbNoNumber);
    EXPECT_EQ(env.errors().count(), 4);
    EXPECT_EQ(top(), kQzpcbNoNumber);
  }
}

TEST_F(CallbackTest, EngineCallsKeepTheirFallbacks) {
  std::uint32_t n = 0;
  ASSERT_TRUE(variable("R", kQzpbvRaw, 0, n));
  qzpcb& cb = vector();
  std::uint32_t number = 7;
  ASSERT_EQ(qzpcbref(env, *cx, "R", number), 0);
  EXPECT_EQ(number, n);

  // The write: what the slot is handed, and what the engine is answered.
  struct Seen {
    int calls = 0;
    std::size_t length = 0;
    std::int16_t indicator = 0;
  } seen;
  std::int32_t answerWord = 0;
  common::MsgCode answer = 0;
  cb.bvset = [&](common::Env&, qzpcx&, std::uint32_t, std::span<const std::uint8_t> value, std::int16_t ind,
                 std::int32_t& result) {
    ++seen.calls;
    seen.length = value.size();
    seen.indicator = ind;
    result = answerWord;
    return answer;
  };
  std::vector<std::uint8_t> big(40000, 1);
  struct Case {
    std::size_t length;
    std::int16_t indicator;
    common::MsgCode answer;
    std::int32_t word;
    int want;
    int calls;
    std::size_t passed;
  } cases[] = {
      {3, 0, 0, 0, 0, 1, 3},
      {3, -1, 0, 0, 0, 1, 0},         // null passes no bytes
      {40000, -1, 0, 0, 0, 1, 0},     // whatever the length
      {40000, 0, 0, 0, 1, 0, 0},      // past a 16-bit length: never asked
      {3, 0, 5, 0, 1, 1, 3},          // the slot refuses
      {3, 0, 0, 9, 9, 1, 3},          // its result word is the answer
  };
  for (const Case& c : cases) {
    seen = {};
    answer = c.answer;
    answerWord = c.word;
    EXPECT_EQ(qzpcbwrite(env, *cx, n, {big.data(), c.length}, c.indicator), c.want) << c.length;
    EXPECT_EQ(seen.calls, c.calls) << c.length;
    EXPECT_EQ(seen.length, c.passed) << c.length;
  }

  // Empty slots: no reference, no information, no value.
  cb.bvref = nullptr;
  cb.bvinfo = nullptr;
  cb.bvget = nullptr;
  cb.bvset = nullptr;
  number = 7;
  EXPECT_EQ(qzpcbref(env, *cx, "R", number), kQzpcbRefFailed);
  EXPECT_EQ(number, 0u);
  qzpcbinfo info;
  info.size = 5;
  EXPECT_FALSE(qzpcbbindinfo(env, *cx, n, info));
  EXPECT_EQ(info.datatype, kQzpcbNoDatatype);
  EXPECT_EQ(info.size, 0);
  qzpcbbuffer b;
  EXPECT_FALSE(qzpcbread(env, *cx, n, b));
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(qzpcbwrite(env, *cx, n, {big.data(), 3}, 0), 1);
}

// The information read's failure leaves the caller's errors alone but
// takes its own off the stack.
TEST_F(CallbackTest, FailedInformationLeavesNoError) {
  env.errors().push(kQzpbvBadType);
  qzpcbinfo info;
  EXPECT_FALSE(qzpcbbindinfo(env, *cx, 3, info));
  EXPECT_EQ(env.errors().count(), 1);
  EXPECT_EQ(top(), kQzpbvBadType);
}

// A compile finds host variables by the reference slot: emptied, the
// session's own variable is unknown to it.
TEST_F(CallbackTest, CompileFindsVariablesThroughTheVector) {
  cx->canCompile = true;
  std::uint32_t n = 0;
  ASSERT_TRUE(variable("COUNT", kQzpbvNumber, 0, n));
  qzppu* u = make("PROCEDURE bump IS BEGIN :count := :count + 1; END;");
  ASSERT_EQ(qzppucompile(env, *u), kQzppuCompileOk);
  ASSERT_EQ(u->bindRefs.size(), 1u);
  vector().bvref = nullptr;
  qzppu* w = make("PROCEDURE bump2 IS BEGIN :count := :count + 1; END;");
  EXPECT_EQ(qzppucompile(env, *w), kQzppuCompileErrors);
  EXPECT_TRUE(w->bindRefs.empty());
}

}  // namespace

/*
 * Checks how message codes are packed and unpacked, how the error stack keeps them with their
 * arguments, and how an environment attaches data to them. The same code value links the three:
 * the stack stores it, the renderings turn it back into a name and number, and the environment
 * uses it as a key.
 */
#include <gtest/gtest.h>

#include "common/env.h"
#include "common/errors.h"

using namespace common;

// Five letters of 5 bits each, counted from a = 1 to z = 26, and a 7-bit number fill 32 bits
// exactly.
TEST(MsgCode, PacksFiveLettersAboveSevenBitNumber) {
  // q=16 z=25 p=15 c=2 x=23
  constexpr MsgCode expected = ((((16u << 5 | 25u) << 5 | 15u) << 5 | 2u) << 5 | 23u) << 7 | 21u;
  static_assert(msgcode("qzpcx", 21) == expected);
  EXPECT_EQ(msgcode("QZPCX", 21), expected);
  auto d = decode(expected);
  EXPECT_EQ(d.name(), "qzpcx");
  EXPECT_EQ(d.number, 21u);
  // Zero is the refusal: a name of four letters, a number above 127 and a digit in the name each
  // give it.
  EXPECT_EQ(msgcode("qzpc", 1), 0u);
  EXPECT_EQ(msgcode("qzpcx", 128), 0u);
  EXPECT_EQ(msgcode("qz1cx", 1), 0u);
  for (auto name : {"aaaaa", "zzzzz", "sqzfi", "qzper"})
    for (unsigned n : {0u, 1u, 127u}) {
      auto r = decode(msgcode(name, n));
      EXPECT_EQ(r.name(), name);
      EXPECT_EQ(r.number, n);
    }
}

TEST(ErrorStack, PushReadPopAndFrames) {
  ErrorStack s;
  EXPECT_EQ(s.last(), 0u);
  // Negative positions count back from the newest entry, so -1 is the last one pushed, or null on
  // an empty stack.
  EXPECT_EQ(s.entry(-1), nullptr);
  std::string local = "arg";
  s.push(msgcode("qzpcx", 1), {local, "two"});
  local = "changed";  // the stack keeps its own copy
  s.push(msgcode("qzpcx", 2));
  EXPECT_EQ(s.count(), 2);
  EXPECT_EQ(s.last(), msgcode("qzpcx", 2));
  EXPECT_EQ(s.entry(0)->args, (std::vector<std::string>{"arg", "two"}));
  EXPECT_EQ(s.entry(-1)->code, msgcode("qzpcx", 2));
  EXPECT_EQ(s.entry(2), nullptr);
  {
    // The frame hides the two older entries while it lives; leaving the block drops its own entry
    // and brings them back.
    ErrorFrame frame(s);
    EXPECT_EQ(s.count(), 0);
    EXPECT_EQ(s.last(), 0u);
    s.push(msgcode("qzper", 5));
    EXPECT_EQ(s.count(), 1);
  }
  EXPECT_EQ(s.count(), 2);
  s.pop();
  EXPECT_EQ(s.last(), msgcode("qzpcx", 1));
  s.clear();
  EXPECT_EQ(s.count(), 0);
  s.popFrame();  // never removes the outermost frame
  EXPECT_EQ(s.depth(), 1);
  s.pop();       // popping an empty frame is harmless
}

TEST(ErrorStack, RenderingsNameCodeAndArguments) {
  ErrorEntry e{msgcode("qzpcx", 21), {"a", "b"}};
  EXPECT_EQ(errorBrief(e), "QZPCX-00021");
  EXPECT_EQ(errorText(e), "QZPCX-00021: a, b");
}

TEST(Env, DataAttachedToCodes) {
  Env env;
  const MsgCode a = msgcode("qzole", 0), b = msgcode("qzole", 1);
  EXPECT_EQ(env.errorData(a), nullptr);
  env.setErrorData(a, std::string("last failure"));
  env.setErrorData(b, 42);
  ASSERT_NE(env.errorData(a), nullptr);
  EXPECT_EQ(std::any_cast<std::string>(*env.errorData(a)), "last failure");
  EXPECT_EQ(std::any_cast<int>(*env.errorData(b)), 42);
  env.setErrorData(a, std::any{});  // empty detaches
  EXPECT_EQ(env.errorData(a), nullptr);
}

// The Java controller's frames byte for byte, replies that do not fit, and
// texts between UTF-8 and Java's UTF-16 and modified UTF-8.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/msgcode.h"
#include "java/text.h"
#include "packages/qzpjm.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes frameOf(qz::qzpjmwriter& w) {
  const auto f = w.finish();
  return Bytes(f.begin(), f.end());
}

qz::qzpjvvalue value(std::uint8_t type) {
  qz::qzpjvvalue v;
  v.type = type;
  return v;
}

int failureCode(const Bytes& reply, std::uint8_t expect = qz::kJInt) {
  qz::qzpjv jv;
  try {
    qz::qzpjmresult(jv, qz::qzpjmgetreply(reply), expect);
  } catch (const qz::qzpjvfail& f) {
    return f.code;
  }
  return 0;
}

TEST(JavaFrames, TextFieldsAndRequestHeader) {
  qz::qzpjmwriter w;
  w.init(qz::kJmFindClass, qz::kJmNewFrame);
  w.text("abc");
  EXPECT_EQ(frameOf(w), (Bytes{0x0B, 0, 0, 0, 5, 0, 0, 0, 0x01, 3, 0, 'a', 'b', 'c', 0}));
  // Empty and null texts are two zero bytes and nothing else.
  w.init(qz::kJmFindClass, 0);
  w.text("");
  w.nullableText(std::nullopt);
  EXPECT_EQ(frameOf(w), (Bytes{9, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0}));
  // A static field request carries header bit 1.
  w.init(qz::kJmFieldId, qz::kJmStatic);
  w.u32(0x01020304);
  EXPECT_EQ(frameOf(w), (Bytes{9, 0, 0, 0, 6, 0, 0, 0, 2, 4, 3, 2, 1}));
}

TEST(JavaFrames, TaggedValuesOfEveryType) {
  struct Case {
    qz::qzpjvvalue v;
    Bytes bytes;
  };
  std::vector<Case> cases;
  auto add = [&](qz::qzpjvvalue v, Bytes b) { cases.push_back({std::move(v), std::move(b)}); };
  qz::qzpjvvalue v = value(qz::kJObject);
  v.ref = 0x11223344;
  add(v, {0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11});
  v = value(qz::kJString);
  v.text = "é";
  add(v, {1, 0, 0, 0, 2, 0, 0xC3, 0xA9, 0});
  v = value(qz::kJBoolean);
  v.z = true;
  add(v, {2, 0, 0, 0, 1});
  v = value(qz::kJByte);
  v.b = -2;
  add(v, {3, 0, 0, 0, 0xFE});
  v = value(qz::kJChar);
  v.c = 0xFFFF;
  add(v, {4, 0, 0, 0, 0xFF, 0xFF});
  v = value(qz::kJShort);
  v.s = -32768;
  add(v, {5, 0, 0, 0, 0x00, 0x80});
  v = value(qz::kJInt);
  v.i = -2;
  add(v, {6, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF});
  v = value(qz::kJLong);
  v.j = 0x0102030405060708;
  add(v, {7, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1});
  v = value(qz::kJFloat);
  v.f = 1.0f;
  add(v, {8, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F});
  v = value(qz::kJDouble);
  v.d = -2.0;
  add(v, {9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0});
  add(value(qz::kJVoid), {10, 0, 0, 0});
  for (const Case& c : cases) {
    qz::qzpjmwriter w;
    w.init(qz::kJmSetElement, 0);
    w.value(c.v, true);
    Bytes want{0, 0, 0, 0, 14, 0, 0, 0, 0};
    want.insert(want.end(), c.bytes.begin(), c.bytes.end());
    want[0] = static_cast<std::uint8_t>(want.size() - 4);
    EXPECT_EQ(frameOf(w), want) << "type " << int(c.v.type);
  }
  // Codes 11 and 12 have no encoding.
  qz::qzpjmwriter w;
  w.init(qz::kJmSetElement, 0);
  EXPECT_THROW(w.value(value(qz::kJObjectOfClass), true), qz::qzpjvfail);
}

TEST(JavaFrames, ArgumentListCountIsItsCapacity) {
  qz::qzpjvarglist l;
  l.capacity = 3;
  qz::qzpjvvalue i = value(qz::kJInt);
  i.i = 7;
  qz::qzpjvvalue s = value(qz::kJString);
  s.text = "x";
  l.values = {i, s};
  qz::qzpjmwriter w;
  w.init(qz::kJmCall, 0);
  w.arglist(&l);
  w.arglist(nullptr);
  EXPECT_EQ(frameOf(w), (Bytes{21, 0, 0, 0, 1, 0, 0, 0, 0, 3, 0, 7, 0, 0, 0, 1, 0, 'x', 0, 0, 0, 0, 0, 0, 0}));
}

TEST(JavaFrames, Replies) {
  qz::qzpjv jv;
  // A void call is answered with status 2, tag 10 and nothing else.
  const qz::qzpjmreply r = qz::qzpjmgetreply(Bytes{2, 0, 0, 0, 0, 10, 0, 0, 0});
  EXPECT_EQ(qz::qzpjmresult(jv, r, qz::kJVoid).type, qz::kJVoid);
  EXPECT_EQ(qz::qzpjmresult(jv, qz::qzpjmgetreply(Bytes{2, 0, 0, 0, 0, 6, 0, 0, 0, 42, 0, 0, 0}), qz::kJInt).i, 42);
  // An exception becomes the pending one.
  EXPECT_EQ(failureCode(Bytes{3, 0, 0, 0, 0, 9, 0, 0, 0}), 1);
  try {
    qz::qzpjmresult(jv, qz::qzpjmgetreply(Bytes{3, 0, 0, 0, 0, 9, 0, 0, 0}), qz::kJInt);
  } catch (const qz::qzpjvfail&) {
  }
  EXPECT_EQ(jv.pendingException, 9u);
  // The controller's instance error names the argument's position.
  const std::uint32_t notInstance = common::msgcode("qzpjv", 6);
  Bytes err{23, 0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) err.push_back(static_cast<std::uint8_t>(notInstance >> (8 * k)));
  err.insert(err.end(), {1, 0, '2', 0});
  EXPECT_EQ(failureCode(err), 6);
}

TEST(JavaFrames, RepliesThatDoNotFitAreRefused) {
  const std::vector<Bytes> bad{
      {},                                      // nothing
      {2, 0, 0},                               // status cut short
      {2, 0, 0, 0, 0, 6, 0, 0, 0, 1, 0},       // int cut short
      {2, 0, 0, 0, 0, 1, 0, 0, 0, 5, 0, 'a'},  // text longer than the frame
      {2, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 'a', 1},  // text not terminated
      {2, 0, 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0, 9},  // bytes left over
      {2, 0, 0, 0, 0, 11, 0, 0, 0, 0, 0, 0, 0},    // a tag with no encoding
      {7, 0, 0, 0, 0},                              // unknown status
      {23, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},           // another error code
      {2, 0, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},  // long where an int was asked
  };
  for (const Bytes& b : bad) EXPECT_EQ(failureCode(b), 9) << "reply of " << b.size() << " bytes";
}

TEST(JavaText, Utf16AndModifiedUtf8) {
  std::u16string units;
  ASSERT_TRUE(java::utf8ToUtf16(std::string("a\0\xC3\xA9\xF0\x9F\x98\x80", 8), units));
  EXPECT_EQ(units, (std::u16string{u'a', 0, 0xE9, 0xD83D, 0xDE00}));
  EXPECT_EQ(java::utf16ToUtf8(units), std::string("a\0\xC3\xA9\xF0\x9F\x98\x80", 8));
  // Modified UTF-8: NUL as C0 80, the emoji as two three-byte surrogates.
  std::string m;
  ASSERT_TRUE(java::toModifiedUtf8(std::string("a\0\xF0\x9F\x98\x80", 6), m));
  EXPECT_EQ(m, "a\xC0\x80\xED\xA0\xBD\xED\xB8\x80");
  // An unpaired surrogate from Java becomes U+FFFD.
  EXPECT_EQ(java::utf16ToUtf8(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx");
  for (const char* bad : {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80"}) {
    EXPECT_FALSE(java::utf8ToUtf16(bad, units)) << bad;
  }
}

}  // namespace

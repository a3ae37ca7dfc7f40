// The debugger's byte messages, record by record and byte for byte, the
// handles the front end gets back, host objects, and the natives' table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/env.h"
#include "exec/qzbfo.h"
#include "exec/qzbhd.h"
#include "exec/qzblo.h"
#include "exec/qzbmg.h"
#include "exec/qzbnmjni.h"
#include "exec/qzbpk.h"
#include "exec/qzbst.h"
#include "exec/qzbvl.h"
#include "exec/qzplv.h"

namespace {

using namespace qz;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes(const qzbmg& m) { return Bytes(m.bytes().begin(), m.bytes().end()); }

// "ab" -> 00 02 61 62
Bytes str(std::string_view s) {
  // The count is two bytes, high byte first: a length of 300 gives 01 2C. Longer texts than 65,535
  // bytes would lose their upper bits here, so expected strings must stay below that.
  Bytes b{static_cast<std::uint8_t>(s.size() >> 8), static_cast<std::uint8_t>(s.size())};
  b.insert(b.end(), s.begin(), s.end());
  return b;
}
// High byte first, as in the messages: 1476 gives 00 00 05 C4.
Bytes u4(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Covers strings first, with their limits and refusals, then the fixed-width numbers and the
// handle.
TEST(RdbgMessage, PrimitivesAndStrings) {
  common::Env env;
  struct Case {
    const char* what;
    std::optional<std::string> text;
    Bytes expect;
  };
  // More than a two-byte count can express, so the message must keep the first 65,535 bytes and
  // write FF FF as the count.
  const std::string longest(70000, 'x');
  // 65,534 ASCII bytes and a two-byte character: the character does not fit.
  const std::string cut = std::string(65534, 'y') + "\xC3\xA9";
  const Case cases[] = {
      {"null", std::nullopt, {0, 0}},
      {"empty", std::string(), {0, 0}},
      {"ascii", std::string("PKG"), {0, 3, 'P', 'K', 'G'}},
      {"multibyte", std::string("\xC3\xA9\xE2\x82\xAC"), {0, 5, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}},
      {"beyond the BMP", std::string("\xF0\x9F\x98\x80"), {0, 4, 0xF0, 0x9F, 0x98, 0x80}},
  };
  for (const Case& c : cases) {
    // A fresh message for each case, because a message appends and the comparison covers its whole
    // content.
    qzbmg m;
    ASSERT_EQ(m.string(env, c.text), 0u) << c.what;
    EXPECT_EQ(bytes(m), c.expect) << c.what;
  }
  {
    qzbmg m;
    ASSERT_EQ(m.string(env, longest), 0u);
    EXPECT_EQ(m.bytes().size(), 2u + 65535u);
    EXPECT_EQ(m.bytes()[0], 0xFF);
    EXPECT_EQ(m.bytes()[1], 0xFF);
  }
  {
    // The count always agrees with the bytes, and no character is split.
    qzbmg m;
    // The text has 65,536 bytes, one over the limit. Cutting at 65,535 would leave C3 without its
    // A9, so both go and the count becomes 65,534, or FF FE.
    ASSERT_EQ(m.string(env, cut), 0u);
    EXPECT_EQ(m.bytes().size(), 2u + 65534u);
    EXPECT_EQ((m.bytes()[0] << 8) | m.bytes()[1], 65534);
  }
  {
    qzbmg m;
    // C3 opens a two-byte character that never comes. The text is refused before anything is
    // written, so no stray count remains in the message.
    EXPECT_EQ(m.string(env, std::string("\xC3")), kQzbmgNotUtf8);
    EXPECT_TRUE(m.bytes().empty());
    env.errors().clear();
  }
  qzbmg m;
  m.ub1(0x81);
  m.ub2(0x0102);
  m.ub4(0xA1B2C3D4);
  m.handle(0x00100007);
  // The handle takes eight bytes: four zero bytes as the high word, then the 32-bit id 00 10 00
  // 07.
  EXPECT_EQ(bytes(m), (Bytes{0x81, 1, 2, 0xA1, 0xB2, 0xC3, 0xD4, 0, 0, 0, 0, 0x00, 0x10, 0x00, 0x07}));
}

TEST(RdbgMessage, Growth) {
  common::Env env;
  qzbmg m;
  EXPECT_EQ(m.capacity(), 1024u);
  // Exactly fills the first 1,024 bytes. A full buffer must not grow until another byte arrives.
  for (int i = 0; i < 1024; ++i) m.ub1(1);
  EXPECT_EQ(m.capacity(), 1024u);
  m.ub1(1);  // the 1025th byte
  EXPECT_EQ(m.capacity(), 2048u);
  qzbmg s;
  ASSERT_EQ(s.string(env, std::string(3000, 'a')), 0u);
  // Doubling would give 2,048, too little for the 3,002 bytes needed, so the string's length is
  // added instead: 1,024 + 3,000 = 4,024.
  EXPECT_EQ(s.capacity(), 4024u);  // the count first, then one growth by 3,000
}

TEST(RdbgMessage, Location) {
  common::Env env;
  // The arguments run name, unit type, file, owner, library, kind, line. The message has another
  // order: name, secondary name, file, owner, kind, library, unit type, line, exception.
  auto loc = qzblofromargs("ADD_LINE", 8, "/home/u/lib/Orders.hvl", "SCOTT", "ORDERS", 4, 12);
  loc->secondary = "ORDERS_PKG.ADD_LINE";
  loc->exception = 1476;
  qzbmg m;
  ASSERT_EQ(qzbloadd2message(env, *loc, m), 0u);
  // Kind 4: the owner is not taken; file base name, not the path.
  EXPECT_EQ(bytes(m), cat({str("ADD_LINE"), str("ORDERS_PKG.ADD_LINE"), str("Orders.hvl"), str(""), u4(4),
                           str("ORDERS"), u4(8), u4(12), u4(1476)}));
  // With kind 0 the choice is reversed: the owner is kept, while file and library are dropped and
  // go out as empty strings. A missing secondary name is also empty, and a missing exception is 0.
  auto stored = qzblofromargs("P", 0x80, "ignored", "SCOTT", "ignored", 0, 3);
  qzbmg s;
  ASSERT_EQ(qzbloadd2message(env, *stored, s), 0u);
  EXPECT_EQ(bytes(s), cat({str("P"), str(""), str(""), str("SCOTT"), u4(0), str(""), u4(0x80), u4(3), u4(0)}));
}

TEST(RdbgMessage, LocationEquality) {
  // The reference for the table below, where a row departs from it in one respect. Files compare
  // by base name without regard to case, so /a/LIB.hvl equals /b/c/lib.HVL, but the library name
  // must match in case.
  auto a = qzblofromargs("P", 0x80, "/a/LIB.hvl", std::nullopt, "L", 4, 10);
  struct Case {
    const char* what;
    std::unique_ptr<qzblo> other;
    bool ignoreLine, equal;
  };
  Case cases[] = {
      {"base names differ in case, directories differ", qzblofromargs("P", 0x80, "/b/c/lib.HVL", std::nullopt, "L", 4, 10), false, true},
      {"line differs", qzblofromargs("P", 0x80, "/a/LIB.hvl", std::nullopt, "L", 4, 11), false, false},
      {"line ignored", qzblofromargs("P", 0x80, "/a/LIB.hvl", std::nullopt, "L", 4, 11), true, true},
      {"library case", qzblofromargs("P", 0x80, "/a/LIB.hvl", std::nullopt, "l", 4, 10), false, false},
      {"unit type", qzblofromargs("P", 0x20, "/a/LIB.hvl", std::nullopt, "L", 4, 10), false, false},
      {"kind", qzblofromargs("P", 0x80, "/a/LIB.hvl", std::nullopt, "L", 2, 10), false, false},
      {"no file", qzblofromargs("P", 0x80, std::nullopt, std::nullopt, "L", 4, 10), false, false},
  };
  for (Case& c : cases) EXPECT_EQ(qzbloequal(a.get(), c.other.get(), c.ignoreLine), c.equal) << c.what;
  // Two missing locations are equal, while a missing one differs from a present one.
  EXPECT_TRUE(qzbloequal(nullptr, nullptr, false));
  EXPECT_FALSE(qzbloequal(a.get(), nullptr, false));
  // An empty owner counts as none.
  auto e1 = qzblofromargs("P", 0x80, std::nullopt, "", std::nullopt, 0, 1);
  auto e2 = qzblofromargs("P", 0x80, std::nullopt, std::nullopt, std::nullopt, 0, 1);
  EXPECT_FALSE(e1->hasOwner());
  EXPECT_TRUE(qzbloequal(e1.get(), e2.get(), false));
}

// A value tree as the frame walk makes it.
std::unique_ptr<qzbvl> composite(int kind, const char* name, int n) {
  // Builds a parent of the given kind with n integer children. childCount only announces the
  // number; the loop has to supply the children, and it relies on qzbvlfromvar having made the
  // list it pushes into.
  qzplvvar v;
  v.kind = kind;
  v.name = name;
  v.childCount = n;
  auto top = qzbvlfromvar(v);
  for (int i = 0; i < n; ++i) {
    auto c = std::make_unique<qzbvl>();
    c->kind = kQzplvInteger;
    // Collection elements are named from 1 and record fields from 0, while the text is the
    // zero-based index: the element "(11)" has the text "10".
    c->name = kind == kQzplvCollection ? "(" + std::to_string(i + 1) + ")" : "F" + std::to_string(i);
    c->text = std::to_string(i);
    top->children->push_back(std::move(c));
  }
  return top;
}

std::uint32_t u32at(const Bytes& b, std::size_t at) {
  // The upper bytes are widened before the shift, since a byte promoted to int could overflow when
  // shifted by 24. There is no bounds check: at + 3 must lie inside b.
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

TEST(RdbgMessage, ValuesAndWindows) {
  common::Env env;
  int owner = 0;
  // The address of a local int stands for the session. It serves as the owner that handles are
  // registered and looked up under, and the test itself does not read through it.
  auto* session = reinterpret_cast<qzbcx*>(&owner);
  {
    qzplvvar in;
    in.kind = kQzplvNumber;
    in.name = "P_ID";
    in.mode = 1;
    in.valueText = "42";
    auto v = qzbvlfromvar(in);
    qzbmg m(session);
    ASSERT_EQ(qzbvladd2message(env, *v, m), 0u);
    ASSERT_NE(v->handle, 0u);
    EXPECT_EQ(bytes(m), cat({{0, 3}, str("P_ID"), u4(0), u4(v->handle), {1}, str("42")}));
    // The lookup needs handle, kind and owner together, and must lead back to this very record.
    EXPECT_EQ(qzbhdget<qzbvl>(v->handle, qzbhdkind::Value, session), v.get());
  }
  struct Case {
    int kind, n;
    std::uint32_t sent;
  };
  // A collection of 25 sends its first 10 elements, a record of 25 sends them all, and a
  // collection of 10 sits exactly on the limit.
  for (const Case& c : {Case{kQzplvCollection, 25, 10}, Case{kQzplvRecord, 25, 25}, Case{kQzplvCollection, 10, 10}}) {
    auto v = composite(c.kind, "T", c.n);
    qzbmg m(session);
    ASSERT_EQ(qzbvladd2message(env, *v, m), 0u);
    const Bytes b = bytes(m);
    // kind, "T", handle, flag: 2 + 3 + 8 + 1 bytes, then the two counts.
    EXPECT_EQ(u32at(b, 14), static_cast<std::uint32_t>(c.n));
    EXPECT_EQ(u32at(b, 18), c.sent);
    // Children begin after the 14 bytes of heading and two four-byte counts: 14 + 4 + 4 = 22.
    std::size_t at = 22, children = 0;
    while (at < b.size()) {  // each child: kind, name, handle (high word 0), flag, text
      const std::size_t name = (b[at + 2] << 8) | b[at + 3];
      EXPECT_EQ(u32at(b, at + 4 + name), 0u);
      // Moves to the count of the child's text. For the name "(1)" that is 4 + 3 + 8 + 1 = 16
      // bytes, and the one-character text "0" then takes 3 more, 19 in all.
      at += 4 + name + 8 + 1;
      at += 2 + ((b[at] << 8) | b[at + 1]);
      ++children;
    }
    // Ending exactly on the last byte shows that no child was cut short and nothing follows the
    // last one.
    EXPECT_EQ(at, b.size());
    EXPECT_EQ(children, c.sent);
  }
  auto t = composite(kQzplvCollection, "T", 25);
  std::vector<qzbvl*> w;
  // first is zero-based and the names are one-based, so 10 elements from 10 are "(11)" to "(20)".
  ASSERT_EQ(qzbvlgettablevalues(env, *t, 10, 10, w), 0u);
  ASSERT_EQ(w.size(), 10u);
  EXPECT_EQ(*w.front()->name, "(11)");
  EXPECT_EQ(*w.back()->name, "(20)");
  // Starting right at the end is allowed when nothing is asked for. The ten pointers from the call
  // before must be gone from w.
  ASSERT_EQ(qzbvlgettablevalues(env, *t, 25, 0, w), 0u);
  EXPECT_TRUE(w.empty());
  struct Window {
    std::int64_t first, count;
  };
  // 20 + 6 reaches 26, beyond the 25 elements; 26 is past the end even for a count of 0. Adding 1
  // to INT32_MAX would overflow 32 bits, so the range has to be checked in a wider type.
  for (const Window& bad : {Window{-1, 2}, Window{0, -1}, Window{20, 6}, Window{26, 0}, Window{1, INT32_MAX}}) {
    EXPECT_EQ(qzbvlgettablevalues(env, *t, bad.first, bad.count, w), kQzbvlWindowRange) << bad.first << "," << bad.count;
    EXPECT_TRUE(w.empty());
  }
  auto scalar = qzbvlwatch("X", std::string_view("1"));
  // A scalar has no elements, so even the empty window at 0 is refused.
  EXPECT_EQ(qzbvlgettablevalues(env, *scalar, 0, 0, w), kQzbvlWindowRange);
}

TEST(RdbgMessage, WatchValues) {
  common::Env env;
  auto ok = qzbvlwatch("PKG.COUNTER", std::string_view("3"));
  auto bad = qzbvlwatch("NOPE", std::nullopt);
  qzbmg m;
  ASSERT_EQ(qzbvladd2message(env, *ok, m), 0u);
  ASSERT_EQ(qzbvladd2message(env, *bad, m), 0u);
  // Both values go out with kind 0. A missing text sets the flag to 1 and sends "######" in its
  // place, so the front end can tell a failed watch from a value.
  EXPECT_EQ(bytes(m), cat({{0, 0}, str("PKG.COUNTER"), u4(0), u4(ok->handle), {0}, str("3"),
                           {0, 0}, str("NOPE"), u4(0), u4(bad->handle), {1}, str("######")}));
}

TEST(RdbgMessage, PackagesAndStack) {
  common::Env env;
  int owner = 0;
  auto* session = reinterpret_cast<qzbcx*>(&owner);
  qzbpk a, b;
  a.name = "PKG";
  a.ns = "WORK";
  b.name = "ORDERS";
  b.owner = "SCOTT";
  b.specOnly = true;
  qzbmg m(session);
  ASSERT_EQ(qzbpkaddlist(env, {&a, &b}, m), 0u);
  // The list opens with a four-byte count. The flag after the handle follows specOnly, and a name
  // space or owner that was not set is written as an empty string.
  EXPECT_EQ(bytes(m), cat({u4(2), u4(0), u4(a.handle), {0}, str("PKG"), str("WORK"), str(""),
                           u4(0), u4(b.handle), {1}, str("ORDERS"), str(""), str("SCOTT")}));
  qzbst stack;
  for (int line : {7, 3}) {
    auto f = std::make_unique<qzbfr>();
    f->location = qzblofromargs("P", 0x80, std::nullopt, std::nullopt, "", 2, line);
    stack.frames.push_back(std::move(f));
  }
  qzbmg s;
  ASSERT_EQ(qzbstadd2message(env, stack, s), 0u);
  const Bytes frame7 = cat({str("P"), str(""), str(""), str(""), u4(2), str(""), u4(0x80), u4(7), u4(0)});
  const Bytes frame3 = cat({str("P"), str(""), str(""), str(""), u4(2), str(""), u4(0x80), u4(3), u4(0)});
  // The stack's count has two bytes, not four as for packages, and the frames keep the order they
  // were pushed in.
  EXPECT_EQ(bytes(s), cat({{0, 2}, frame7, frame3}));
}

TEST(RdbgHandles, StaleForgedZeroAndOtherSession) {
  int sessionA = 0, sessionB = 0;
  int record = 0, other = 0;
  // The registry is shared by the whole process, so the test compares with the count it started
  // from instead of 0.
  const std::size_t before = qzbhdcount();
  const std::uint32_t id = qzbhdadd(qzbhdkind::Value, &record, &sessionA);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(qzbhdfind(id, qzbhdkind::Value, &sessionA), &record);
  struct Case {
    const char* what;
    std::uint32_t id;
    qzbhdkind kind;
    const void* owner;
  };
  // Rows vary a lookup that would succeed. The XOR flips bit 20 and leaves the lower bits as they
  // were, while id + 1 names a neighbour that was not handed out.
  const Case refused[] = {
      {"zero", 0, qzbhdkind::Value, &sessionA},
      {"other session", id, qzbhdkind::Value, &sessionB},
      {"other kind", id, qzbhdkind::Package, &sessionA},
      {"forged generation", id ^ 0x00100000u, qzbhdkind::Value, &sessionA},
      {"forged slot", id + 1, qzbhdkind::Value, &sessionA},
      {"beyond every slot", 0x000FFFFFu, qzbhdkind::Value, &sessionA},
      {"an address", static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&record)), qzbhdkind::Value, &sessionA},
  };
  for (const Case& c : refused) EXPECT_EQ(qzbhdfind(c.id, c.kind, c.owner), nullptr) << c.what;
  qzbhdremove(id);
  EXPECT_EQ(qzbhdfind(id, qzbhdkind::Value, &sessionA), nullptr) << "stale";
  // The slot comes back with a new generation: the old id stays dead.
  std::vector<std::uint32_t> ids;
  // Adding 64 handles gives the freed slot a chance to be used again. The old id must neither
  // equal a new one nor lead to other.
  for (int i = 0; i < 64; ++i) ids.push_back(qzbhdadd(qzbhdkind::Value, &other, &sessionA));
  EXPECT_EQ(qzbhdfind(id, qzbhdkind::Value, &sessionA), nullptr);
  for (std::uint32_t i : ids) {
    EXPECT_NE(i, id);
    qzbhdremove(i);
  }
  EXPECT_EQ(qzbhdcount(), before);
  // Session handles are checked under the registry's lock.
  const std::uint32_t s = qzbhdadd(qzbhdkind::Session, &sessionA, nullptr);
  bool seen = false;
  // The callback runs only for a handle that is found, and the result tells whether it did. After
  // the removal below it must not run at all, hence FAIL() inside it.
  EXPECT_TRUE(qzbhdwith(s, qzbhdkind::Session, [&](void* p) { seen = p == &sessionA; }));
  EXPECT_TRUE(seen);
  qzbhdremove(s);
  EXPECT_FALSE(qzbhdwith(s, qzbhdkind::Session, [](void*) { FAIL(); }));
}

TEST(RdbgHandles, RecordsFreeTheirHandles) {
  common::Env env;
  int owner = 0;
  auto* session = reinterpret_cast<qzbcx*>(&owner);
  const std::size_t before = qzbhdcount();
  std::uint32_t child = 0;
  {
    auto t = composite(kQzplvCollection, "T", 3);
    qzbmg m(session);
    ASSERT_EQ(qzbvladd2message(env, *t, m), 0u);
    // Copied out because the tree dies with the inner block, and the id is needed to show that it
    // no longer resolves.
    child = (*t->children)[2]->handle;
    // One handle for the collection and one for each of its three elements. Leaving the block
    // frees all four.
    EXPECT_EQ(qzbhdcount(), before + 4);
  }
  EXPECT_EQ(qzbhdcount(), before);
  EXPECT_EQ(qzbhdfind(child, qzbhdkind::Value, session), nullptr);
}

TEST(RdbgNatives, RegistrationTable) {
  struct Row {
    const char* name;
    const char* signature;
  };
  const Row rows[] = {
      {"nAbort", "(J)V"},
      {"nGetFormObjects", "(JIJ)[B"},
      {"nGetFrameValues", "(JII)[B"},
      {"nGetPackages", "(JB)[B"},
      {"nGetPackageValues", "(JJ)[B"},
      {"nGetTableValues", "(JJII)[B"},
      {"nGetStack", "(J)[B"},
      {"nGetWatchValue", "(JILjava/lang/String;)[B"},
      {"nManageBreakException", "(JII)V"},
      {"nManageBreakLine", "(JILjava/lang/String;ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;II)V"},
      {"nPause", "(J)V"},
      {"nSetFormValue", "(JJLjava/lang/String;)V"},
      {"nSetFrameValue", "(JILjava/lang/String;)V"},
      {"nSetPackageValue", "(JJLjava/lang/String;)V"},
      {"nSetStepAction", "(JI)V"},
      {"nSetStepToAction", "(JLjava/lang/String;ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;II)V"},
      {"nSetWatchValue", "(JILjava/lang/String;Ljava/lang/String;)V"},
      {"nGetAlteredBpInfo", "(J)[B"},
  };
  // Has to be fatal, since a longer table would make the loop read past the end of rows.
  ASSERT_EQ(qzbcxmsiz, 18);
  for (int i = 0; i < qzbcxmsiz; ++i) {
    EXPECT_STREQ(qzbcxmtab[i].name, rows[i].name) << i;
    EXPECT_STREQ(qzbcxmtab[i].signature, rows[i].signature) << i;
    EXPECT_NE(qzbcxmtab[i].fnPtr, nullptr) << i;
    // Compares with the earlier entries, which catches one function entered under two names.
    for (int j = 0; j < i; ++j) EXPECT_NE(qzbcxmtab[i].fnPtr, qzbcxmtab[j].fnPtr) << i << " " << j;
  }
}

TEST(RdbgHostObjects, TreeKindsAndLists) {
  common::Env env;
  // The root is the one object held by an owning pointer here. Objects made below it are reached
  // through bare pointers and go when the root goes.
  auto root = qzbforoot({"form", 1, 1, nullptr, nullptr});
  qzbfo* block = qzbfocreate({"block", 7, 2, nullptr, root.get()});
  ASSERT_NE(block, nullptr);
  // Type 2 holds kinds 5 and 8 only: a 7 under it is refused, nothing kept.
  EXPECT_EQ(qzbfocreate({"item", 9, 7, nullptr, block}), nullptr);
  EXPECT_FALSE(qzbfochildlistexists(*block, 7));
  qzbfo* field = qzbfocreate({"field", 11, 5, nullptr, block});
  ASSERT_NE(field, nullptr);
  // The search takes a kind, a parent and an id, and looks for 11 among the block's children of
  // kind 5.
  EXPECT_EQ(qzbfofindobject(5, *block, 11), field);
  EXPECT_EQ(qzbfofindobject(9, *field, 11), nullptr);  // kind 9 lives under type 8 only
  EXPECT_EQ(qzbfofindobject(5, *block, 12), nullptr);
  qzbfodestroy(field);
  EXPECT_EQ(qzbfofindobject(5, *block, 11), nullptr);
  // The same kind and id can be used again once the first field is destroyed; field itself must
  // not be touched any more.
  qzbfo* again = qzbfocreate({"field", 11, 5, nullptr, block});
  ASSERT_NE(again, nullptr);
  qzbmg m;
  ASSERT_EQ(qzbfoaddlist(env, {block}, m), 0u);
  EXPECT_EQ(bytes(m), cat({u4(1), str("block"), u4(0), u4(block->handle)}));
  // Read before the reset, because again is destroyed along with the tree.
  const std::uint32_t h = again->handle;
  root.reset();  // the whole tree, handles included
  EXPECT_EQ(qzbhdfind(h, qzbhdkind::HostObject, nullptr), nullptr);
}

}  // namespace

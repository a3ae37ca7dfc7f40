#include "units/qzpep.h"

#include <gtest/gtest.h>

#include "units/qzpns.h"
#include "units_fixture.h"

namespace {

using namespace qz;
using unitsfx::UnitTest;
using Bytes = std::vector<std::uint8_t>;

// Builds a stored form by hand, field by field.
struct Form {
  Bytes b;
  Form& u32(std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
    return *this;
  }
  Form& u16(std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  Form& text(std::string_view t) {
    u32(static_cast<std::uint32_t>(t.size()));
    b.insert(b.end(), t.begin(), t.end());
    return *this;
  }
  // Writes the total length into field 5 (bytes 20-23; 16-19 in version 1,
  // which has no kind before the masks).
  Bytes done() {
    std::uint32_t n = static_cast<std::uint32_t>(b.size());
    std::size_t at = b[7] == 1 ? 16 : 20;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
    return b;
  }
};

const qzpepoptions kAsStored{0x40000000, 0, 0};

class StoredFormTest : public UnitTest {
 protected:
  void TearDown() override {
    qzpepsetinflate({});
    UnitTest::TearDown();
  }
  qzppu* decode(const Bytes& bytes, const qzpepoptions& o = kAsStored) {
    return qzpepdecode(env, *cx, nullptr, bytes, o);
  }
};

// The unit of the golden example: a main piece of one byte and a 3-byte name.
qzppu* goldenUnit(common::Env& env, qzpcx& cx) {
  qzppuattrs a;
  a.words(pa::kSource, pb::kExplicitName);
  a.source.text = "x";
  a.explicitName.text = "ABC";
  return qzppucreate(env, cx, a);
}

const Bytes kGolden = {
    0x00, 0x00, 0x00, 0x31, 0x00, 0x00, 0x00, 0x0d,  // mark, version 13
    0x00, 0x00, 0x00, 0x01,                          // kind: unknown
    0x80, 0x01, 0x15, 0x09,                          // mask A
    0x00, 0x00, 0x24, 0x24,                          // mask B
    0x00, 0x00, 0x00, 0x3e,                          // total length 62
    0x03, 0x67,                                      // character set
    0x00, 0x00, 0x00, 0x03, 'A', 'B', 'C',           // 24 name
    0x00, 0x00, 0x00, 0x00,                          // 7 leading piece
    0x00, 0x00, 0x00, 0x01, 'x',                     // 8 main piece
    0x00, 0x00, 0x00, 0x00,                          // 9 trailing piece
    0x00, 0x00, 0x00, 0x00,                          // 10 title
    0x00, 0x00, 0x00, 0x00,                          // 12 view field mask
    0x00, 0x00, 0x00, 0x00,                          // 23 flags
    0x00, 0x00, 0x00, 0x00,                          // 27 mask C
};

TEST_F(StoredFormTest, GoldenExample) {
  qzppu* u = goldenUnit(env, *cx);
  ASSERT_TRUE(u);
  const qzpepoptions options{0x80011541, 0x124, 0};
  auto bytes = qzpepencode(env, *u, options);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, kGolden);
  EXPECT_EQ(qzpepsize(env, *u, options), 62u);
  // Into a buffer one byte too small: refused, and the size says what is needed.
  Bytes small(61);
  std::size_t size = 0;
  EXPECT_EQ(qzpepencode(env, *u, small, size, options), kQzpepSmall);
  EXPECT_EQ(size, 62u);
  Bytes exact(62);
  ASSERT_EQ(qzpepencode(env, *u, exact, size, options), 0u);
  EXPECT_EQ(exact, kGolden);
}

TEST_F(StoredFormTest, GoldenBytesReadBack) {
  qzpepgetattrs g;
  g.mask = 0xff;
  ASSERT_EQ(qzpepget(env, *cx, kGolden, g), 0u);
  EXPECT_EQ(g.mark, 0x31u);
  EXPECT_EQ(g.version, 13u);
  EXPECT_EQ(g.masks[0], 0x80011509u);
  EXPECT_EQ(g.masks[1], 0x2424u);
  EXPECT_EQ(g.total, 62u);
  EXPECT_EQ(g.source.copy, "x");
  EXPECT_EQ(g.sourceLength, 1u);
  qzppu* u = decode(kGolden, {0x80011541, 0x124, 0});
  ASSERT_TRUE(u);
  EXPECT_EQ(*u->source, "x");
  EXPECT_EQ(name(u), "ABC");
  EXPECT_FALSE(u->is(kQzppuStoredStub));
}

TEST_F(StoredFormTest, RoundTripKeepsTextsNameKindViewAndBinds) {
  qzppuattrs a;
  a.words(pa::kSource | pa::kLeading | pa::kTitle, pb::kView);
  a.leading.text = "-- head\n";
  a.source.text = "PACKAGE BODY pk IS END;";
  a.title.text = "My title";
  qzpuiattrs v;
  v.mask = kQzpuiTitle | kQzpuiFirstPair | kQzpuiSplit | kQzpuiLastWord;
  v.title.text = "Win";
  v.first = {10, 20};
  v.split = 40;
  v.lastWord = 0x12345;
  a.view.give = qzpuicreate(env, v);
  qzppu* u = qzppucreate(env, *cx, a);
  ASSERT_TRUE(u);
  u->bindRefs.push_back(qzpbrcreate(env, {kQzpbrNumber | kQzpbrMode, 7, 2}));
  auto bytes = qzpepencode(env, *u, {0x80001101, 0x6, 0});
  ASSERT_TRUE(bytes);
  qzpnsattrs lib{kQzpnsName | kQzpnsParent, "LIB2", 4, cx->rootNamespace};
  qzpns* other = qzpnscreate(env, *cx, lib);
  qzppu* back = qzpepdecode(env, *cx, other, *bytes, kAsStored);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ns, other);
  EXPECT_EQ(cx->currentNamespace, cx->rootNamespace);  // put back after the decode
  EXPECT_EQ(back->leading, u->leading);
  EXPECT_EQ(back->source, u->source);
  EXPECT_EQ(back->title, u->title);
  EXPECT_EQ(back->kind, kQzppuPackageBody);
  EXPECT_EQ(name(back), "PK");
  ASSERT_EQ(back->bindRefs.size(), 1u);
  EXPECT_EQ(back->bindRefs[0]->number, 7u);
  EXPECT_EQ(back->bindRefs[0]->mode, 2u);
  ASSERT_TRUE(back->view);
  EXPECT_EQ(back->view->title, "Win");
  EXPECT_EQ(back->view->first, (std::array<std::uint32_t, 2>{10, 20}));
  EXPECT_EQ(back->view->split, 40u);
  EXPECT_EQ(back->view->lastWord, 0x2345u);  // the form keeps the low 16 bits
  // The same unit written again gives the same bytes.
  auto again = qzpepencode(env, *back, {0x80001101, 0x6, 0});
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *bytes);
}

// A form of an older version: main piece, title, one bind reference.
Bytes oldForm(std::uint32_t version) {
  const std::string src = "PROCEDURE p IS BEGIN NULL; END;";
  const std::uint32_t A = 0x80000000 | 0x1 | 0x1000, B = 0x2 | (version >= 7 ? 0x20 : 0);
  Form f;
  f.u32(0x31).u32(version);
  auto head = [&](bool kindFirst) {
    if (kindFirst) f.u32(0x80);
    f.u32(A).u32(B).u32(0);
  };
  auto binds = [&] { f.u32(1).u32(5).u32(3); };
  auto pieces = [&] { f.text(src).text("T"); };  // 8 and 10 (7, 9, 11 absent)
  switch (version) {
    case 1:
      head(false);
      pieces();
      f.u32(0x80);
      binds();
      break;  // 12 to 20 absent
    case 2:
      head(true);
      pieces();
      binds();
      break;
    case 3:
    case 4:
      head(true);
      pieces();
      binds();
      if (version == 4) f.u32(0);
      break;
    default:
      head(true);
      f.u16(kQzpepUtf8);
      if (version >= 7) f.text("P");
      pieces();
      binds();  // 22 for version 5, 21 from 6 on
      f.u32(0);  // 23
      if (version >= 10) f.u32(0);  // 27 (25, 26, 28 absent)
      break;
  }
  return f.done();
}

TEST_F(StoredFormTest, EveryVersionIsRead) {
  for (std::uint32_t v = 1; v <= 13; ++v) {
    Bytes bytes = oldForm(v);
    qzppu* u = decode(bytes);
    ASSERT_TRUE(u) << "version " << v;
    EXPECT_EQ(*u->source, "PROCEDURE p IS BEGIN NULL; END;") << v;
    EXPECT_EQ(u->title, "T") << v;
    EXPECT_EQ(u->kind, kQzppuProcedureBody) << v;
    ASSERT_EQ(u->bindRefs.size(), 1u) << v;
    EXPECT_EQ(u->bindRefs[0]->number, 5u);
    EXPECT_EQ(u->olderLanguage, v < 9 ? 1 : v == 9 ? 2 : 0) << v;
    ASSERT_EQ(qzppudestroy(env, u), 0u);
  }
}

TEST_F(StoredFormTest, UnknownVersionsAreRefused) {
  for (std::uint32_t v : {0u, 14u, 0xffffffffu}) {
    Bytes bytes = kGolden;
    bytes[4] = static_cast<std::uint8_t>(v >> 24);
    bytes[5] = static_cast<std::uint8_t>(v >> 16);
    bytes[6] = static_cast<std::uint8_t>(v >> 8);
    bytes[7] = static_cast<std::uint8_t>(v);
    env.errors().clear();
    EXPECT_EQ(decode(bytes), nullptr);
    EXPECT_EQ(env.errors().entry(0)->code, kQzpepBadVersion) << v;
  }
}

TEST_F(StoredFormTest, HostileLengthsAreRefused) {
  // Every cut of the golden form is refused without reading past it.
  for (std::size_t n = 1; n < kGolden.size(); ++n) {
    Bytes cut(kGolden.begin(), kGolden.begin() + static_cast<std::ptrdiff_t>(n));
    env.errors().clear();
    EXPECT_EQ(decode(cut), nullptr) << n;
    EXPECT_EQ(env.errors().entry(0)->code, kQzpepTruncated) << n;
  }
  auto patched = [&](std::size_t at, std::uint32_t value) {
    Bytes b = kGolden;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    env.errors().clear();
    EXPECT_EQ(decode(b), nullptr) << at << " " << value;
    return env.errors().entry(0) ? env.errors().entry(0)->code : 0;
  };
  EXPECT_EQ(patched(20, 63), kQzpepTruncated);          // total length past the bytes
  EXPECT_EQ(patched(20, 10), kQzpepTruncated);          // total shorter than the head
  EXPECT_EQ(patched(37, 0xfffffff0), kQzpepTruncated);  // main piece length
  EXPECT_EQ(patched(37, 22), kQzpepTruncated);          // runs into the total
  EXPECT_EQ(patched(26, 0x7fffffff), kQzpepTruncated);  // name length
  // A bind list claiming more pairs than there are bytes.
  Form f;
  f.u32(0x31).u32(13).u32(1).u32(0x80000000).u32(0x2).u32(0).u16(kQzpepUtf8).u32(0x20000000);
  f.u32(0).u32(0).done();
  env.errors().clear();
  EXPECT_EQ(decode(f.done()), nullptr);
  EXPECT_EQ(env.errors().entry(0)->code, kQzpepTruncated);
  // A name longer than a unit name may be.
  Form g;
  g.u32(0x31).u32(13).u32(1).u32(0x80000001).u32(0x20).u32(0).u16(kQzpepUtf8);
  g.text(std::string(31, 'N')).text("BEGIN NULL; END;").u32(0).u32(0);
  env.errors().clear();
  EXPECT_EQ(decode(g.done()), nullptr);
  EXPECT_EQ(env.errors().entry(0)->code, kQzpepLongName);
  env.errors().clear();
  EXPECT_EQ(decode({}), nullptr);
  EXPECT_EQ(env.errors().entry(0)->code, kQzpepNoBytes);
}

// A version 13 (or other) form with a compiled image, with or without source.
Bytes imageForm(std::uint32_t version, bool withSource, const Bytes& image) {
  Form f;
  std::uint32_t A = 0x80000000 | 0x10 | (withSource ? 0x1 : 0);
  f.u32(0x31).u32(version).u32(0x80).u32(A).u32(0x20).u32(0).u16(kQzpepUtf8).text("P");
  if (withSource) f.text("PROCEDURE p IS BEGIN NULL; END;");
  f.u32(static_cast<std::uint32_t>(image.size()));
  f.b.insert(f.b.end(), image.begin(), image.end());
  f.u32(0).u32(0);
  return f.done();
}

TEST_F(StoredFormTest, CompiledImageGoesThroughTheInflateHook) {
  int calls = 0;
  qzpepsetinflate([&](common::Env&, qzpcx&, qzppu&, std::string_view engineName,
                      std::span<const std::uint8_t> image) {
    ++calls;
    EXPECT_EQ(engineName, "/P");
    return image.size() == 2 && image[0] == 0xab;  // the only good image
  });
  qzppu* good = decode(imageForm(13, true, {0xab, 0xcd}));
  ASSERT_TRUE(good);
  EXPECT_EQ(good->image, (Bytes{0xab, 0xcd}));
  EXPECT_TRUE(good->is(kQzppuCompiled));
  // The image is written back out as it came.
  auto out = qzpepencode(env, *good, {0x80000011, 0, 0});
  ASSERT_TRUE(out);
  qzpepgetattrs g;
  g.mask = kQzpepGetMasks;
  ASSERT_EQ(qzpepget(env, *cx, *out, g), 0u);
  EXPECT_TRUE(g.masks[0] & 0x10);
  qzppudestroy(env, good);
  // A bad image is no image: the unit keeps its source, uncompiled.
  qzppu* bad = decode(imageForm(13, true, {0x00}));
  ASSERT_TRUE(bad);
  EXPECT_TRUE(bad->image.empty());
  EXPECT_FALSE(bad->is(kQzppuCompiled));
  qzppudestroy(env, bad);
  // ... and without a source there is nothing to go on with.
  env.errors().clear();
  EXPECT_EQ(decode(imageForm(13, false, {0x00})), nullptr);
  EXPECT_EQ(env.errors().entry(0)->code, kQzpepNoSource);
  // Images of older versions are never inflated.
  calls = 0;
  qzppu* older = decode(imageForm(12, true, {0xab, 0xcd}));
  ASSERT_TRUE(older);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(older->image.empty());
  env.errors().clear();
  EXPECT_EQ(decode(imageForm(12, false, {0xab, 0xcd})), nullptr);
  EXPECT_EQ(env.errors().entry(0)->code, kQzpepNoSource);
}

TEST_F(StoredFormTest, AUnitReadFromItsImageIsSettled) {
  qzpepsetinflate([](common::Env&, qzpcx&, qzppu&, std::string_view, std::span<const std::uint8_t>) {
    return true;
  });
  qzpepsetimageuses([](std::span<const std::uint8_t>) { return std::vector<qzpepuse>{{"Q", 0}, {"NOWHERE", 0}}; });
  cx->mode |= kQzpcxClashCheck;
  int answer = 0, asked = 0;
  cx->confirmHook = [&](common::Env&, qzpcx&, common::MsgCode code, std::span<const std::string_view>, int& a) {
    EXPECT_EQ(code, kQzppuAskRemove);
    ++asked;
    a = answer;
    return common::MsgCode{0};
  };
  qzppu* q = make("PROCEDURE q IS BEGIN NULL; END;");
  qzppu* old = make("PROCEDURE p IS BEGIN NULL; END;");
  // Kept by the user: both stay, the new one as it was read.
  qzppu* kept = decode(imageForm(13, false, {0xab}));
  ASSERT_TRUE(kept);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(cx->currentNamespace->units.contains(old));
  qzppudestroy(env, kept);
  // Agreed: the clashing unit goes; the new one stands compiled and
  // unmodified, with what its image uses (and the session holds) listed.
  answer = 1;
  qzppu* p = decode(imageForm(13, false, {0xab}));
  ASSERT_TRUE(p);
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(cx->currentNamespace->units.contains(old));
  EXPECT_TRUE(p->is(kQzppuCompiled));
  EXPECT_FALSE(p->is(kQzppuModified));
  ASSERT_EQ(p->dependsOn.count(), 1u);
  EXPECT_EQ(p->dependsOn.at(0), q);
  EXPECT_FALSE(p->specText);
  qzppudestroy(env, p);
  // In release mode the lists are left as the image made them.
  cx->mode |= kQzpcxRestricted;
  qzppu* r = decode(imageForm(13, false, {0xab}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->dependsOn.count(), 0u);
  cx->mode &= ~(kQzpcxRestricted | kQzpcxClashCheck);
  qzpepsetimageuses({});
}

TEST_F(StoredFormTest, TextsOfAnotherCharacterSetAreConverted) {
  auto latin1 = [](std::uint32_t version) {
    Form f;
    f.u32(0x31).u32(version).u32(0x2).u32(0x80001011).u32(0x20).u32(0).u16(kQzpepLatin1).text("P");
    f.text("BEGIN NULL; END;").text("caf\xe9");  // main piece and title
    f.u32(1).b.push_back(0xe9);                  // the image: never converted
    f.u32(0).u32(0);
    return f.done();
  };
  qzpepsetinflate([](common::Env&, qzpcx&, qzppu&, std::string_view, std::span<const std::uint8_t>) {
    return true;
  });
  cx->mode |= kQzpcxMode4;
  qzppu* u = decode(latin1(13));
  ASSERT_TRUE(u);
  EXPECT_EQ(u->title, "caf\xc3\xa9");
  EXPECT_EQ(u->image, (Bytes{0xe9}));
  ASSERT_EQ(qzppudestroy(env, u), 0u);
  cx->mode &= ~kQzpcxMode4;
  qzppu* raw = decode(latin1(13));
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->title, "caf\xe9");
  std::string t = "caf\xe9";
  ASSERT_EQ(qzpeptconvert(env, kQzpepUtf8, kQzpepLatin1, t), 0u);
  EXPECT_EQ(t, "caf\xc3\xa9");
  EXPECT_EQ(qzpeptconvert(env, kQzpepUtf8, 4242, t), kQzpepConvert);
}

TEST_F(StoredFormTest, BuiltinPackageNameIsRenamed) {
  cx->mode |= kQzpcxClashCheck;
  qzppuattrs s;
  s.words(pa::kKind, pb::kBuiltin | pb::kExplicitName);
  s.builtin = 1;
  s.kind = kQzppuPackageSpec;
  s.explicitName.text = "STANDARD";
  ASSERT_TRUE(qzppucreate(env, *cx, s));
  Form f;
  f.u32(0x31).u32(13).u32(0x4).u32(0x80000001).u32(0x20).u32(0).u16(kQzpepUtf8).text("STANDARD");
  f.text("PACKAGE STANDARD IS END;").u32(0).u32(0);
  qzppu* u = decode(f.done());
  ASSERT_TRUE(u);
  EXPECT_EQ(name(u), "STANDARD$$");
  EXPECT_EQ(*u->source, "PACKAGE STANDARD$$ IS END;");
  EXPECT_EQ(top(), kQzpepRenamed);
}

}  // namespace

namespace {

using namespace qz;

// Fails the first `failures` reads of the unit.
struct FlakyEditor {
  int failures = 0;
  static common::MsgCode hear(common::Env& env, void* data, std::uint32_t, void*, void*) {
    auto* e = static_cast<FlakyEditor*>(data);
    if (e->failures == 0) return 0;
    --e->failures;
    env.errors().push(common::msgcode("qzppu", 4));
    return common::msgcode("qzppu", 4);
  }
};

TEST_F(StoredFormTest, SaveEncodingRetriesWithLessAndAsksFirst) {
  qzppu* u = make("PROCEDURE p IS BEGIN NULL; END;");
  u->image = {1, 2};
  u->setFlag(kQzppuCompiled | kQzppuImageA, true);
  FlakyEditor editor;
  u->observers.add(kQzppuEvRead, FlakyEditor::hear, &editor);
  std::vector<common::MsgCode> asked;
  int answer = 1;
  cx->confirmHook = [&](common::Env&, qzpcx&, common::MsgCode code, std::span<const std::string_view>,
                        int& a) {
    asked.push_back(code);
    a = answer;
    return common::MsgCode{0};
  };
  editor.failures = 1;
  auto bytes = qzpepsencode(env, *u, {0x80000011, 0, 0}, false);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(asked, std::vector<common::MsgCode>{common::msgcode("qzpep", 2)});
  EXPECT_EQ(env.errors().count(), 0);
  // Refused by the user: the unit is not stored.
  asked.clear();
  answer = 0;
  editor.failures = 1;
  EXPECT_FALSE(qzpepsencode(env, *u, {0x80000011, 0, 0}, false));
  EXPECT_EQ(top(), kQzpepNotStored);
  // Without questions both retries run; when all fail the unit is not stored.
  env.errors().clear();
  asked.clear();
  editor.failures = 2;
  EXPECT_TRUE(qzpepsencode(env, *u, {0x80000011, 0, 0}, true));
  EXPECT_TRUE(asked.empty());
  editor.failures = 3;
  EXPECT_FALSE(qzpepsencode(env, *u, {0x80000011, 0, 0}, true));
  EXPECT_EQ(top(), kQzpepNotStored);
  EXPECT_EQ(env.errors().entry(-1)->args.at(0), "P");
  u->observers.remove(&editor);
}

}  // namespace

namespace {

using namespace qz;

TEST_F(StoredFormTest, SessionOptionsStoreWhatTheUnitHas) {
  // A first option word of 0 takes the session's options, which store the
  // unit's own properties.
  qzppuattrs a;
  a.words(pa::kSource | pa::kTitle, pb::kExplicitName);
  a.source.text = "BEGIN NULL; END;";
  a.title.text = "Scratch";
  a.explicitName.text = "SCRATCH";
  qzppu* u = qzppucreate(env, *cx, a);
  ASSERT_TRUE(u);
  u->storedWords = {0x11, 0x22};
  auto bytes = qzpepencode(env, *u, {0, 0, 0});
  ASSERT_TRUE(bytes);
  qzpep r;
  ASSERT_EQ(qzpepdget(env, *cx, *bytes, r), 0u);
  EXPECT_EQ(r.title, "Scratch");
  EXPECT_EQ(r.name, "SCRATCH");
  EXPECT_EQ(r.storedWords, (std::array<std::uint32_t, 2>{0x11, 0x22}));
  EXPECT_FALSE(r.leading);
  EXPECT_EQ(r.total, bytes->size());
  qzppudestroy(env, u);
  qzppu* back = decode(*bytes, {0, 0, 0});
  ASSERT_TRUE(back);
  EXPECT_EQ(name(back), "SCRATCH");
  EXPECT_EQ(back->title, "Scratch");
  EXPECT_EQ(back->kind, kQzppuBlock);
}

TEST_F(StoredFormTest, DamagedFormsNeverReadPastTheirBytes) {
  // A form with every kind of field, then damaged byte by byte.
  qzppuattrs a;
  a.words(pa::kSource | pa::kLeading | pa::kTrailing | pa::kTitle, pb::kView);
  a.leading.text = "-- a\n";
  a.source.text = "PROCEDURE p IS BEGIN NULL; END;";
  a.trailing.text = "\n-- z";
  a.title.text = "T";
  qzpuiattrs v;
  v.mask = 0xff & ~kQzpuiFieldMask;
  v.title.text = "W";
  a.view.give = qzpuicreate(env, v);
  qzppu* u = qzppucreate(env, *cx, a);
  ASSERT_TRUE(u);
  u->bindRefs.push_back(qzpbrcreate(env, {kQzpbrNumber, 1, 0}));
  u->image = {1, 2, 3};
  auto form = qzpepencode(env, *u, {0x80003713, 0x6, 0});
  ASSERT_TRUE(form);
  qzppudestroy(env, u);
  qzpepsetinflate([](common::Env&, qzpcx&, qzppu&, std::string_view, std::span<const std::uint8_t>) {
    return true;
  });
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  int made = 0;
  for (int round = 0; round < 3000; ++round) {
    Bytes b = *form;
    int hits = 1 + static_cast<int>(next() % 3);
    for (int h = 0; h < hits; ++h) b[next() % b.size()] = static_cast<std::uint8_t>(next() >> 16);
    if (next() % 4 == 0) b.resize(next() % b.size());
    env.errors().clear();
    if (qzppu* got = decode(b)) {
      ++made;
      qzppudestroy(env, got);
    } else {
      EXPECT_NE(env.errors().count(), 0) << round;
    }
  }
  EXPECT_GT(made, 0);
}

}  // namespace

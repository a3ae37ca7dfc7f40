// Compiled images: the conformance programs run the same after capture,
// flatten, inflate and link into a fresh session; damaged images (every
// truncation, byte flips, patched lengths and indexes) are refused.
#include "engine/image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/compile.h"
#include "engine/native.h"
#include "engine/vm.h"

namespace engine::image {
namespace {

constexpr std::string_view kTextIo =
    "PACKAGE TEXT_IO IS PROCEDURE PUT(s VARCHAR2); PROCEDURE PUT_LINE(s VARCHAR2); PROCEDURE NEW_LINE; END;";

class Units : public UnitResolver {
 public:
  std::shared_ptr<const CheckedUnit> findUnit(std::string_view, std::string_view name) override {
    constexpr std::uint32_t kSpecs = kUnitPackageSpec | kUnitFunctionSpec | kUnitProcedureSpec | kUnitTypeSpec |
                                     kUnitFunctionBody | kUnitProcedureBody;
    for (auto it = units.rbegin(); it != units.rend(); ++it) {
      if ((*it)->name == name && ((*it)->kind & kSpecs) != 0) return *it;
    }
    return nullptr;
  }
  std::vector<std::shared_ptr<const CheckedUnit>> units;
};

void addTextIo(vm::Session& s, std::string& out) {
  s.addNative("TEXT_IO", "PUT", [&out](std::span<vm::Value> a, vm::Value&) {
    out += vm::toText(a[0]);
    return 0;
  });
  s.addNative("TEXT_IO", "PUT_LINE", [&out](std::span<vm::Value> a, vm::Value&) {
    out += vm::toText(a[0]) + "\n";
    return 0;
  });
  s.addNative("TEXT_IO", "NEW_LINE", [&out](std::span<vm::Value>, vm::Value&) {
    out += "\n";
    return 0;
  });
}

// The pieces of a program file: units and blocks end at a line holding "/".
std::vector<std::string> pieces(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line, cur;
  while (std::getline(in, line)) {
    if (line.find_first_not_of(" \t\r/") == std::string::npos && line.find('/') != std::string::npos) {
      if (cur.find_first_not_of(" \t\r\n") != std::string::npos) out.push_back(cur);
      cur.clear();
    } else {
      cur += line + "\n";
    }
  }
  if (cur.find_first_not_of(" \t\r\n") != std::string::npos) out.push_back(cur);
  return out;
}

std::string outcome(const vm::RunResult& r) {
  return r.state == vm::RunState::Finished ? std::string() : "[" + std::to_string(r.number) + " " + r.message + "]";
}

// Runs a program directly; answers its output and the images of its blocks
// taken after each ran.
struct Direct {
  std::string output;
  std::vector<std::vector<std::uint8_t>> images;
  bool compiled = true;
};

// What a test sets up in each session before anything is loaded.
using SessionSetup = std::function<void(vm::Session&)>;

Direct runDirect(const std::string& text, const SessionSetup& setup = {}) {
  Direct d;
  vm::Session s;
  addTextIo(s, d.output);
  if (setup) setup(s);
  Units units;
  std::string error;
  CompileResult io = compileUnit({}, kTextIo, {}, CompileOptions{}, &units);
  units.units.push_back(io.unit);
  s.load(io.unit, error);
  std::vector<const vm::Proto*> blocks;
  for (const std::string& p : pieces(text)) {
    CompileResult r = compileUnit({}, p, {}, CompileOptions{}, &units);
    if (r.hasErrors() || !r.unit) {
      for (const Diagnostic& m : r.diagnostics) d.output += formatDiagnostic(m) + "\n";
      d.compiled = false;
      return d;
    }
    units.units.push_back(r.unit);
    const vm::Proto* main = s.load(r.unit, error);
    if (!error.empty()) {
      d.output += error;
      d.compiled = false;
      return d;
    }
    if (main) blocks.push_back(main);
  }
  for (const vm::Proto* b : blocks) {
    const vm::RunResult r = s.run(b);
    d.output += outcome(r);
    CompiledUnit u;
    std::string detail;
    EXPECT_EQ(capture(s, *b, u, detail), ImageStatus::Ok) << detail;
    d.images.push_back(flatten(u));
    if (r.state != vm::RunState::Finished) break;
  }
  return d;
}

std::string runImages(const std::vector<std::vector<std::uint8_t>>& images, const SessionSetup& setup = {}) {
  std::string output;
  vm::Session s;
  addTextIo(s, output);
  if (setup) setup(s);
  Linker linker(s);
  for (const auto& bytes : images) {
    CompiledUnit u;
    std::string detail;
    const ImageStatus st = inflate(bytes, u, detail);
    EXPECT_EQ(st, ImageStatus::Ok) << statusText(st) << " " << detail;
    if (st != ImageStatus::Ok) return output + "[refused]";
    const vm::RunResult r = s.run(linker.install(u));
    output += outcome(r);
    if (r.state != vm::RunState::Finished) break;
  }
  return output;
}

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ImageTest, ConformanceProgramsRunTheSameFromImages) {
  std::size_t programs = 0;
  for (const auto& entry : std::filesystem::directory_iterator("../../halvec")) {
    if (entry.path().extension() != ".hvs") continue;
    // Programs on a database (with a setup script) run in the conformance tests only.
    if (std::filesystem::exists(std::filesystem::path(entry.path()).replace_extension(".sql"))) continue;
    const Direct d = runDirect(readFile(entry.path()));
    if (!d.compiled) continue;  // programs that show compile errors have no code
    ++programs;
    EXPECT_FALSE(d.output.empty()) << entry.path();
    EXPECT_EQ(runImages(d.images), d.output) << entry.path();
  }
  EXPECT_GE(programs, 6u);
}

// One image with packages, globals, handlers, user exceptions and calls.
std::vector<std::uint8_t> sampleImage() {
  const Direct d = runDirect(
      "PACKAGE pk IS n NUMBER := 1; e EXCEPTION; FUNCTION f(x NUMBER) RETURN NUMBER; END;\n/\n"
      "PACKAGE BODY pk IS FUNCTION f(x NUMBER) RETURN NUMBER IS BEGIN IF x > 2 THEN RAISE e; END IF;"
      " n := n + x; RETURN n * 1.5; END; END;\n/\n"
      "DECLARE s VARCHAR2(20) := 'a'; d DATE := TO_DATE('2020-01-02', 'YYYY-MM-DD'); BEGIN\n"
      "  FOR i IN 1..3 LOOP BEGIN s := s || TO_CHAR(pk.f(i)); EXCEPTION WHEN pk.e THEN s := s || '!'; END; END LOOP;\n"
      "  TEXT_IO.PUT_LINE(s || TO_CHAR(d, 'YYYY'));\nEND;\n/\n");
  EXPECT_TRUE(d.compiled);
  EXPECT_EQ(d.output, "a36!2020\n");
  EXPECT_EQ(d.images.size(), 1u);
  return d.images.empty() ? std::vector<std::uint8_t>() : d.images[0];
}

// Patches the header checksum so that a change past the checksum reaches
// the structural checks.
void reseal(std::vector<std::uint8_t>& img) {
  std::uint32_t c = 0xffffffffu;
  for (std::size_t i = 16; i < img.size(); ++i) {
    c ^= img[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
  }
  c ^= 0xffffffffu;
  for (int k = 0; k < 4; ++k) img[12 + k] = static_cast<std::uint8_t>(c >> (8 * k));
}

// HVS_INTEGER steps run in the loop's settled form (check folded in) from
// source and from images alike, and images hold only the plain form.
TEST(ImageTest, SettledIntegerStepsKeepTheirChecksThroughImages) {
  const Direct d = runDirect(
      "DECLARE i HVS_INTEGER := 2147483646; BEGIN i := i + 1; TEXT_IO.PUT_LINE(i); i := i + 1;\n"
      "EXCEPTION WHEN VALUE_ERROR THEN TEXT_IO.PUT_LINE('overflow ' || i); END;\n/\n");
  ASSERT_TRUE(d.compiled);
  ASSERT_EQ(d.images.size(), 1u);
  EXPECT_EQ(d.output, "2147483647\noverflow 2147483647\n");
  EXPECT_EQ(runImages(d.images), d.output);
  CompiledUnit u;
  std::string detail;
  ASSERT_EQ(inflate(d.images[0], u, detail), ImageStatus::Ok) << detail;
  std::size_t steps = 0;
  for (const vm::Instr& i : u.bodies[0]->code) {
    EXPECT_LE(i.op, vm::Opc::JmpUnlessGeK);
    steps += i.op == vm::Opc::AddK;
  }
  EXPECT_EQ(steps, 2u);
}

TEST(ImageTest, SampleRoundTripsAndReflattensIdentically) {
  const auto img = sampleImage();
  ASSERT_FALSE(img.empty());
  EXPECT_EQ(runImages({img}), "a36!2020\n");
  CompiledUnit u;
  std::string detail;
  ASSERT_EQ(inflate(img, u, detail), ImageStatus::Ok) << detail;
  EXPECT_EQ(flatten(u), img);
}

// A package body linked from an image calls the rows its INTERFACE
// pragmas bind (the specification's first, then the body's) with the
// parameter modes and types of their declarations: OUT values and results
// are converted and checked as when it runs from source, and a row sees
// the variable its result is assigned to.
TEST(ImageTest, InterfaceRowsAreCalledFromImages) {
  const SessionSetup natives = [](vm::Session& s) {
    native::NativeTable t(4);
    t[0] = [](native::NativeCall& c) {  // twice(n) RETURN small
      std::int32_t n = 0;
      if (c.getInteger(0, n)) c.setInteger(c.resultIndex(), 2 * n);
    };
    t[1] = [](native::NativeCall& c) {  // split(s, head OUT, rest IN OUT)
      std::string text;
      if (!c.getText(0, text)) return;
      c.setText(1, text.substr(0, 1));
      std::string rest;
      c.getText(2, rest);
      c.setText(2, rest + text.substr(1));
    };
    t[2] = [](native::NativeCall& c) {  // room RETURN VARCHAR2: the length of the variable it goes to
      const vm::TypeSpec* into = c.target();
      c.setText(c.resultIndex(), into ? "room" + std::to_string(into->length) : "none");
    };
    t[3] = [](native::NativeCall& c) { c.raise(1476); };  // hidden: in the body
    s.registerNatives("NAT", "", std::move(t));
  };
  const std::string program =
      "PACKAGE nat IS\n"
      "  SUBTYPE small IS NUMBER(2);\n"
      "  FUNCTION twice(n NUMBER) RETURN small;\n"
      "  PRAGMA INTERFACE (C, twice, nat_twice);\n"
      "  PROCEDURE split(s VARCHAR2, head OUT VARCHAR2, rest IN OUT VARCHAR2);\n"
      "  PRAGMA INTERFACE (C, split, nat_split);\n"
      "  FUNCTION room RETURN VARCHAR2;\n"
      "  PRAGMA INTERFACE (C, room, nat_room);\n"
      "  FUNCTION run(n NUMBER) RETURN VARCHAR2;\n"
      "END;\n/\n"
      "PACKAGE BODY nat IS\n"
      "  PROCEDURE hidden;\n"
      "  PRAGMA INTERFACE (C, hidden, nat_hidden);\n"
      "  FUNCTION run(n NUMBER) RETURN VARCHAR2 IS h VARCHAR2(5); r VARCHAR2(10) := '<'; t VARCHAR2(7) := room;\n"
      "    u CHAR(6); BEGIN\n"
      "    split('abc', h, r);\n"
      "    BEGIN hidden; EXCEPTION WHEN ZERO_DIVIDE THEN r := r || '!'; END;\n"
      "    u := room;\n"
      "    RETURN h || r || twice(n) || ' ' || t || ' ' || u || ' ' || room;\n"
      "  END;\n"
      "END;\n/\n"
      "BEGIN TEXT_IO.PUT_LINE(nat.run(21)); TEXT_IO.PUT_LINE(nat.run(50)); END;\n/\n";
  const Direct d = runDirect(program, natives);
  ASSERT_TRUE(d.compiled) << d.output;
  EXPECT_EQ(d.output, "a<bc!42 room7 room6  none\n[6502 " + vm::errorMessage(6502) + "]");
  ASSERT_EQ(d.images.size(), 1u);
  EXPECT_EQ(runImages(d.images, natives), d.output);
  // Without the table, the rows are missing: PROGRAM_ERROR, as from source.
  EXPECT_EQ(runImages(d.images), "[6501 " + vm::errorMessage(6501) + "]");
}

TEST(ImageTest, EveryTruncationIsRefused) {
  const auto img = sampleImage();
  for (std::size_t n = 0; n < img.size(); ++n) {
    CompiledUnit u;
    std::string detail;
    const ImageStatus st = inflate(std::span(img.data(), n), u, detail);
    ASSERT_NE(st, ImageStatus::Ok) << n;
    EXPECT_TRUE(u.bodies.empty());
  }
  // Truncated but resealed (length and checksum fixed up): the structure
  // itself runs short.
  for (std::size_t n = 16; n < img.size(); n += 7) {
    std::vector<std::uint8_t> cut(img.begin(), img.begin() + static_cast<std::ptrdiff_t>(n));
    const auto len = static_cast<std::uint32_t>(n - 16);
    for (int k = 0; k < 4; ++k) cut[8 + k] = static_cast<std::uint8_t>(len >> (8 * k));
    reseal(cut);
    CompiledUnit u;
    std::string detail;
    ASSERT_NE(inflate(cut, u, detail), ImageStatus::Ok) << n;
  }
}

TEST(ImageTest, HeaderFaultsHaveTheirStatus) {
  const auto img = sampleImage();
  struct Case {
    std::size_t at;
    std::uint8_t value;
    ImageStatus want;
  };
  const Case cases[] = {{0, 'X', ImageStatus::BadMagic},     {4, 9, ImageStatus::BadVersion},
                        {6, 1, ImageStatus::BadVersion},
                        {11, 0x7f, ImageStatus::Truncated},  {12, 0, ImageStatus::BadChecksum},
                        {40, 0x55, ImageStatus::BadChecksum}};
  for (const Case& c : cases) {
    auto bad = img;
    bad[c.at] = static_cast<std::uint8_t>(bad[c.at] ^ (c.value ? c.value : 0xff));
    CompiledUnit u;
    std::string detail;
    EXPECT_EQ(inflate(bad, u, detail), c.want) << c.at;
  }
  auto longer = img;
  longer.push_back(0);
  CompiledUnit u;
  std::string detail;
  EXPECT_EQ(inflate(longer, u, detail), ImageStatus::TrailingBytes);
  // The payload length says one byte more, or one less, than there is.
  const std::uint32_t len = static_cast<std::uint32_t>(img.size() - 16);
  for (const auto& [claimed, want] : {std::pair{len + 1, ImageStatus::Truncated}, std::pair{len - 1, ImageStatus::TrailingBytes}}) {
    auto bad = img;
    for (int k = 0; k < 4; ++k) bad[8 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(claimed >> (8 * k));
    EXPECT_EQ(inflate(bad, u, detail), want) << claimed;
  }
}

bool sameFlow(const CompiledUnit& a, const CompiledUnit& b) {
  if (a.bodies.size() != b.bodies.size()) return false;
  for (std::size_t i = 0; i < a.bodies.size(); ++i) {
    const auto& x = a.bodies[i]->code;
    const auto& y = b.bodies[i]->code;
    if (x.size() != y.size() || a.bodies[i]->handlers.size() != b.bodies[i]->handlers.size()) return false;
    for (std::size_t k = 0; k < x.size(); ++k) {
      if (x[k].op != y[k].op || x[k].a != y[k].a || x[k].b != y[k].b || x[k].c != y[k].c) return false;
    }
  }
  return true;
}

// Flips with the checksum fixed up reach the structural checks: each
// image is refused, or accepted and then runs without crashing (a flip may
// change only a line number, a name or a constant's value).
TEST(ImageTest, ResealedByteFlipsAreRefusedOrSafe) {
  const auto img = sampleImage();
  CompiledUnit original;
  std::string why;
  ASSERT_EQ(inflate(img, original, why), ImageStatus::Ok);
  std::mt19937 rng(42);
  std::size_t refused = 0, accepted = 0;
  for (int round = 0; round < 4000; ++round) {
    auto bad = img;
    const int flips = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < flips; ++k) {
      const std::size_t at = 16 + rng() % (bad.size() - 16);
      bad[at] = static_cast<std::uint8_t>(bad[at] ^ (1u << (rng() % 8)));
    }
    if (bad == img) continue;  // two flips of one bit undid each other
    CompiledUnit u;
    std::string detail;
    // Unsealed: the checksum sees every flip.
    ASSERT_EQ(inflate(bad, u, detail), ImageStatus::BadChecksum);
    reseal(bad);
    if (inflate(bad, u, detail) != ImageStatus::Ok) {
      ++refused;
      EXPECT_TRUE(u.bodies.empty());
      continue;
    }
    ++accepted;
    std::string output;
    vm::Session s;
    addTextIo(s, output);
    s.setStepLimit(100000);
    Linker linker(s);
    const vm::Proto* main = linker.install(u);
    // The step limit counts calls and backward jumps, not conditional
    // jumps: a flipped conditional jump target can loop without bound, so
    // only mutants whose control flow is unchanged are run.
    if (sameFlow(u, original)) (void)s.run(main);
  }
  EXPECT_GT(refused, 1000u);
  EXPECT_GT(accepted, 0u);
}

TEST(ImageTest, PatchedCountsAreRefusedWithoutAllocating) {
  const auto img = sampleImage();
  // Every aligned 32-bit word set to a huge value, resealed: never accepted
  // as a count beyond the bytes, never a crash.
  for (std::size_t at = 16; at + 4 <= img.size(); ++at) {
    auto bad = img;
    for (int k = 0; k < 4; ++k) bad[at + static_cast<std::size_t>(k)] = 0xff;
    reseal(bad);
    CompiledUnit u;
    std::string detail;
    const ImageStatus st = inflate(bad, u, detail);
    if (st == ImageStatus::Ok) {
      vm::Session s;
      Linker linker(s);
      (void)linker.install(u);  // no main is a valid answer (the main index may read as none)
    }
  }
}

TEST(ImageTest, OperandsOutOfTheirTablesAreRefused) {
  const auto img = sampleImage();
  CompiledUnit base;
  std::string detail;
  ASSERT_EQ(inflate(img, base, detail), ImageStatus::Ok);
  struct Case {
    const char* what;
    void (*patch)(CompiledUnit&);
    ImageStatus want;
  };
  const Case cases[] = {
      {"register", [](CompiledUnit& u) { u.bodies[0]->code[0] = {vm::Opc::Move, 0, 9999, 0, 0}; }, ImageStatus::BadIndex},
      {"constant", [](CompiledUnit& u) { u.bodies[0]->code[0] = {vm::Opc::LoadK, 0, 0, 999, 0}; }, ImageStatus::BadIndex},
      {"literal operand", [](CompiledUnit& u) { u.bodies[0]->code[0] = {vm::Opc::SubK, 0, 0, 0, 999}; }, ImageStatus::BadIndex},
      {"literal compare", [](CompiledUnit& u) { u.bodies[0]->code[0] = {vm::Opc::LtK, 0, 0, 0, 999}; }, ImageStatus::BadIndex},
      {"jump", [](CompiledUnit& u) { u.bodies[0]->code[0] = {vm::Opc::Jmp, 0, 0, 60000, 0}; }, ImageStatus::BadIndex},
      {"callee", [](CompiledUnit& u) { u.bodies[0]->code[0] = {vm::Opc::Call, 0, 0, 999, 0}; }, ImageStatus::BadIndex},
      {"opcode", [](CompiledUnit& u) { u.bodies[0]->code[0].op = static_cast<vm::Opc>(250); }, ImageStatus::BadCode},
      {"runs off", [](CompiledUnit& u) { u.bodies[0]->code.back() = {}; }, ImageStatus::BadCode},
      {"handler", [](CompiledUnit& u) { u.bodies[0]->handlers.push_back({0, 99999, 0, 0}); }, ImageStatus::BadCode},
      {"parent cycle", [](CompiledUnit& u) { u.links[0].parent = 0; }, ImageStatus::BadIndex},
      {"main", [](CompiledUnit& u) { u.main = 77; }, ImageStatus::BadIndex},
      {"global", [](CompiledUnit& u) { u.bodies[0]->globals.push_back(999); }, ImageStatus::BadIndex},
      {"type kind", [](CompiledUnit& u) { u.bodies[0]->types.push_back({.kind = 200}); }, ImageStatus::BadConstant},
      {"literal test constant",
       [](CompiledUnit& u) { u.bodies[0]->code[0] = {vm::Opc::JmpUnlessLtK, 0, 0, 0, 999}; }, ImageStatus::BadIndex},
      {"literal test jump",
       [](CompiledUnit& u) { u.bodies[0]->code[0] = {vm::Opc::JmpUnlessGeK, 0, 0, 60000, 0}; }, ImageStatus::BadIndex},
  };
  for (const Case& c : cases) {
    auto bytes = flatten(base);
    CompiledUnit u;
    ASSERT_EQ(inflate(bytes, u, detail), ImageStatus::Ok);
    c.patch(u);
    CompiledUnit back;
    EXPECT_EQ(inflate(flatten(u), back, detail), c.want) << c.what;
    EXPECT_TRUE(back.bodies.empty()) << c.what;
  }
}

TEST(ImageTest, InvalidConstantsAreRefused) {
  const auto img = sampleImage();
  CompiledUnit base;
  std::string detail;
  ASSERT_EQ(inflate(img, base, detail), ImageStatus::Ok);
  vm::Value bad;
  bad.kind = vm::VKind::Str;  // the empty text is NULL, never a text
  base.bodies[0]->constants.push_back(bad);
  CompiledUnit u;
  EXPECT_EQ(inflate(flatten(base), u, detail), ImageStatus::BadConstant);
}

}  // namespace
}  // namespace engine::image

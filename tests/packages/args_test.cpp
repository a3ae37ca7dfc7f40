// The accessors' mode, NULL and buffer rules, through real native calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "packages/builtin/bltargs.h"
#include "packages/builtin/bltargset.h"

#include <cstring>

namespace builtin {
namespace {

using engine::native::NativeCall;

// Procedures (X <mode> <type>) for every kind and mode, rows in this order.
constexpr const char* kKinds[] = {"T", "I", "N", "B", "D", "H"};
// Parallel to kKinds and to the case numbers in readAndWrite: index 2 is "N", NUMBER and the
// core::Number branch. The last kind, "H", is declared as NUMBER because a handle has no type of
// its own in the package.
constexpr const char* kTypes[] = {"VARCHAR2", "HVS_INTEGER", "NUMBER", "BOOLEAN", "DATE", "NUMBER"};
constexpr const char* kModes[] = {"IN", "OUT", "IN OUT"};
// The modes as they appear inside procedure names, where the space of "IN OUT" could not stand.
constexpr const char* kModeNames[] = {"IN", "OUT", "INOUT"};

// Builds the specification text: kinds in the outer loop, modes in the inner one, then BUF and
// NUMBUF. SetUp fills its native table in the same sequence and passes no procedure names with it,
// so a change here needs the same change there. Procedure k, m is entry 3k + m: N_OUT is 2 * 3 + 1
// = 7, BUF is 18 and NUMBUF 19.
std::string argtSpec() {
  std::string s = "PACKAGE ARGT IS\n";
  for (int k = 0; k < 6; ++k) {
    for (int m = 0; m < 3; ++m) {
      const std::string name = std::string(kKinds[k]) + "_" + kModeNames[m];
      s += "  PROCEDURE " + name + "(X " + kModes[m] + " " + kTypes[k] + ");\n";
      s += "  PRAGMA INTERFACE(C, " + name + ", argt_" + name + ");\n";
    }
  }
  s += "  PROCEDURE BUF(X VARCHAR2, CAPACITY HVS_INTEGER, PREFIX BOOLEAN);\n";
  s += "  PRAGMA INTERFACE(C, BUF, argt_buf);\n";
  s += "  PROCEDURE NUMBUF(X NUMBER, CAPACITY HVS_INTEGER);\n";
  s += "  PRAGMA INTERFACE(C, NUMBUF, argt_numbuf);\n";
  return s + "END ARGT;\n";
}

// What the last readAndWrite native observed. The text "NULL" means the accessor returned false,
// and -1 means that no write was tried, since a successful write answers 0.
struct Seen {
  std::string read;
  int setCode = -1;
};

// Reads X as its kind, then writes a fixed value of that kind.
engine::native::NativeEntry readAndWrite(int kind, Seen& seen) {
  // The kind is copied but seen is held by reference, so the object must outlive the registered
  // native. Here it is a fixture member that is reset by assignment, which keeps the reference
  // valid.
  return [kind, &seen](NativeCall& call) {
    Args a(call);
    switch (kind) {
      case 0: {
        std::string v;
        // The read comes before the write, so seen.read is what the caller passed and not the
        // value set below.
        seen.read = a.text(0, v) ? v : "NULL";
        seen.setCode = a.setText(0, "set");
        break;
      }
      case 1: {
        // Left without a value on purpose of the test's form: it is looked at only when the
        // accessor returns true.
        std::int32_t v;
        seen.read = a.integer(0, v) ? std::to_string(v) : "NULL";
        seen.setCode = a.setInteger(0, 7);
        break;
      }
      case 2: {
        core::Number v;
        seen.read = a.number(0, v) ? v.toText() : "NULL";
        seen.setCode = a.setNumber(0, core::Number::fromText("2.5").value());
        break;
      }
      case 3: {
        bool v;
        seen.read = a.boolean(0, v) ? (v ? "TRUE" : "FALSE") : "NULL";
        seen.setCode = a.setBoolean(0, false);
        break;
      }
      case 4: {
        core::Date v;
        seen.read = a.date(0, v) ? std::to_string(v.toBytes()[3]) : "NULL";  // the day
        // The fourth byte is the day, 24, which is what the D_INOUT case finds in its variable
        // after the call.
        seen.setCode = a.setDate(0, core::Date::fromBytes(std::vector<std::uint8_t>{120, 126, 12, 24, 1, 1, 1}).value());
        break;
      }
      default: {
        HandleId v;
        seen.read = a.handle(0, v) ? std::to_string(v) : "NULL";
        seen.setCode = a.setHandle(0, 0);
        break;
      }
    }
  };
}

// Declares package ARGT in an engine and backs it with natives that record into the fixture's
// members. A test runs a block of source text and then compares those members, which hold the
// results of the latest call only.
class ArgsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::native::NativeTable t;
    for (int k = 0; k < 6; ++k) {
      // Same nesting as argtSpec, with all 18 entries sharing one seen.
      for (int m = 0; m < 3; ++m) t.push_back(readAndWrite(k, seen));
    }
    t.push_back([this](NativeCall& call) {
      Args a(call);
      std::int32_t capacity = 0;
      bool prefix = false;
      a.integer(1, capacity);
      a.boolean(2, prefix);
      // One byte more than the capacity leaves room for the terminator. The 'Z' fill makes a
      // missing terminator or prefix byte show up in the comparison, as a zeroed buffer would not.
      buffer.assign(static_cast<std::size_t>(capacity) + 1, 'Z');
      copy = a.textInto(0, buffer, prefix);
    });
    t.push_back([this](NativeCall& call) {
      Args a(call);
      std::int32_t capacity = 0;
      a.integer(1, capacity);
      // Exactly the capacity, with no spare byte, since the number form has a length and no
      // terminator.
      std::vector<std::uint8_t> b(static_cast<std::size_t>(capacity));
      bool null = false;
      numberCode = a.numberInto(0, b, false, numberLength, null, e.env.errors());
    });
    // A fatal failure in SetUp keeps the test body from running, so no test calls into a package
    // that did not compile.
    ASSERT_EQ(e.run(argtSpec()).state, engine::vm::RunState::Finished);
    e.session.registerNatives("ARGT", "", std::move(t));
  }

  testing::PackageEngine e;
  Seen seen;
  std::vector<char> buffer;
  TextCopy copy;
  common::MsgCode numberCode = 0;
  std::size_t numberLength = 0;
};

// Each case declares a variable, passes it to one procedure and prints it afterwards. This checks
// three things together: what the native could read, what its write answered, and whether the
// write reached the caller. A refused write must leave the variable as it was.
TEST_F(ArgsTest, ModeAndNullRules) {
  struct Case {
    const char* proc;
    const char* type;
    const char* init;   // the variable's value before the call
    const char* read;   // what the native reads
    int setCode;        // what its write answers
    const char* after;  // the variable after the call
  };
  // Cast to int because setCode is signed, to have room for its -1.
  const int kText = static_cast<int>(kTextNotWritable);
  const Case cases[] = {
      {"T_IN", "VARCHAR2(10)", "'abc'", "abc", kText, "abc"},
      {"T_IN", "VARCHAR2(10)", "''", "NULL", kText, ""},  // an empty text is NULL
      {"T_IN", "VARCHAR2(10)", "NULL", "NULL", kText, ""},
      {"T_OUT", "VARCHAR2(10)", "'abc'", "NULL", 0, "set"},  // OUT reads NULL
      {"T_INOUT", "VARCHAR2(10)", "'abc'", "abc", 0, "set"},
      {"T_INOUT", "VARCHAR2(10)", "''", "NULL", 0, "set"},
      {"I_IN", "HVS_INTEGER", "0", "0", static_cast<int>(kIntegerNotWritable), "0"},  // 0 is a value
      {"I_IN", "HVS_INTEGER", "NULL", "NULL", static_cast<int>(kIntegerNotWritable), ""},
      {"I_OUT", "HVS_INTEGER", "5", "NULL", 0, "7"},
      {"I_INOUT", "HVS_INTEGER", "-5", "-5", 0, "7"},
      {"N_IN", "NUMBER", "1.5", "1.5", static_cast<int>(kNumberNotWritable), "1.5"},
      {"N_OUT", "NUMBER", "1.5", "NULL", 0, "2.5"},
      {"N_INOUT", "NUMBER", "NULL", "NULL", 0, "2.5"},
      {"B_IN", "BOOLEAN", "TRUE", "TRUE", static_cast<int>(kBooleanNotWritable), "TRUE"},
      {"B_INOUT", "BOOLEAN", "TRUE", "TRUE", 0, "FALSE"},
      {"B_OUT", "BOOLEAN", "TRUE", "NULL", 0, "FALSE"},
      {"D_IN", "DATE", "TO_DATE('2026-12-15','YYYY-MM-DD')", "15", static_cast<int>(kDateNotWritable), "15"},
      {"D_INOUT", "DATE", "NULL", "NULL", 0, "24"},
      {"H_IN", "NUMBER", "0", "NULL", static_cast<int>(kHandleNotWritable), "0"},  // a zero handle is no handle
      {"H_INOUT", "NUMBER", "12", "12", 0, ""},  // handle 0 writes NULL
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.proc) + " " + c.init);
    // Without the reset, a native that was not reached would pass on the values left by the case
    // before it.
    seen = Seen{};
    e.messages.clear();
    const bool isDate = std::string(c.type) == "DATE";
    const bool isBool = std::string(c.type) == "BOOLEAN";
    // A date is shown by its day alone, matching what the native records. The CASE has no ELSE, so
    // a NULL boolean would print nothing, as a NULL of the other types does.
    const std::string show = isDate ? "TO_CHAR(v, 'DD')"
                             : isBool ? "CASE WHEN v THEN 'TRUE' WHEN NOT v THEN 'FALSE' END"
                                      : "TO_CHAR(v)";
    // For I_INOUT this gives "DECLARE v HVS_INTEGER := -5; BEGIN ARGT.I_INOUT(v);
    // TEXT_IO.PUT(TO_CHAR(v)); END;". The native reads -5 and writes 7, and the block prints 7.
    const std::string block = std::string("DECLARE v ") + c.type + " := " + c.init + "; BEGIN ARGT." + c.proc +
                              "(v); TEXT_IO.PUT(" + show + "); END;";
    const auto r = e.run(block);
    ASSERT_EQ(r.state, engine::vm::RunState::Finished) << r.message;
    EXPECT_EQ(seen.read, c.read);
    EXPECT_EQ(seen.setCode, c.setCode);
    EXPECT_EQ(e.output(), c.after);
  }
}

TEST_F(ArgsTest, TextIntoACallersBufferIsCutTerminatedAndReported) {
  struct Case {
    const char* text;
    int capacity;
    bool prefix;
    // Built with an explicit length because the bytes contain zeros. The prefixed literals are
    // split in two, as the digits of the text would otherwise be taken into the \x00 escape.
    std::string bytes;  // the buffer up to and with its terminator
    // Counts the two prefix bytes but not the terminator: 'abc' with a prefix gives 2 + 3 = 5.
    std::size_t length;
    bool truncated;
    bool null;
  };
  // The prefix uses up capacity: 6 bytes hold 2 of prefix and 4 of text, and the prefix states the
  // cut length 4, not the original 10, low byte first. 'abcd' in 4 bytes is the boundary: it fits
  // exactly and is not reported as cut.
  const Case cases[] = {
      {"'0123456789'", 4, false, std::string("0123\0", 5), 4, true, false},
      {"'0123456789'", 6, true, std::string("\x04\x00" "0123\0", 7), 6, true, false},
      {"'abc'", 10, true, std::string("\x03\x00" "abc\0", 6), 5, false, false},
      {"'abcd'", 4, false, std::string("abcd\0", 5), 4, false, false},
      {"''", 4, false, std::string("\0", 1), 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.capacity));
    const auto r = e.run(std::string("BEGIN ARGT.BUF(") + c.text + ", " + std::to_string(c.capacity) + ", " +
                         (c.prefix ? "TRUE" : "FALSE") + "); END;");
    ASSERT_EQ(r.state, engine::vm::RunState::Finished) << r.message;
    // Only the expected bytes are compared; what lies behind the terminator is left unchecked.
    EXPECT_EQ(std::string(buffer.data(), c.bytes.size()), c.bytes);
    EXPECT_EQ(copy.length, c.length);
    EXPECT_EQ(copy.truncated, c.truncated);
    EXPECT_EQ(copy.null, c.null);
  }
}

// Capacities 3 and 4 sit on either side of the limit. The bare number would fit in 3 bytes, so the
// refusal shows that the length byte is counted.
TEST_F(ArgsTest, NumberIntoATooSmallBufferIsRefused) {
  // 123 takes 3 bytes in the bare form (exponent and two digit pairs), 4
  // with its length byte.
  ASSERT_EQ(e.run("BEGIN ARGT.NUMBUF(123, 3); END;").state, engine::vm::RunState::Finished);
  EXPECT_EQ(numberCode, kNumberTooLong);
  // The refusal is both returned and pushed on the error stack, while the calling block itself
  // still finishes.
  EXPECT_EQ(e.env.errors().last(), kNumberTooLong);
  e.env.errors().clear();
  ASSERT_EQ(e.run("BEGIN ARGT.NUMBUF(123, 4); END;").state, engine::vm::RunState::Finished);
  EXPECT_EQ(numberCode, 0u);
  EXPECT_EQ(numberLength, 4u);  // length byte and three bytes
}

}  // namespace
}  // namespace builtin

namespace builtin {
namespace {

// Row 0 receives the function's result and rows 1 to 4 are N, S, D and B in declared order. With N
// = 21, S = 'abc' and a date on the 15th, F returns 42, makes S 'abc!15' and sets B to true
// because 21 > 1.
TEST(ArgumentSet, RunsAnEntryAndReadsOutValuesByLength) {
  testing::PackageEngine e;
  ASSERT_EQ(e.run("PACKAGE ENT IS FUNCTION F(N NUMBER, S IN OUT VARCHAR2, D DATE, B OUT BOOLEAN) "
                  "RETURN HVS_INTEGER; END ENT;").state,
            engine::vm::RunState::Finished);
  ASSERT_EQ(e.run("PACKAGE BODY ENT IS FUNCTION F(N NUMBER, S IN OUT VARCHAR2, D DATE, B OUT BOOLEAN) "
                  "RETURN HVS_INTEGER IS BEGIN S := S || '!' || TO_CHAR(D, 'DD'); B := N > 1; "
                  "RETURN N * 2; END; END ENT;").state,
            engine::vm::RunState::Finished);
  ArgumentSet set;
  common::ErrorStack& errors = e.env.errors();
  std::uint8_t result[4] = {};
  const core::NumberBytes n = core::Number::fromInt32(21).toPrefixedBytes();
  // Larger than the number needs; the row passes the real byte count as its length.
  std::uint8_t number[22] = {};
  std::copy(n.bytes().begin(), n.bytes().end(), number);
  std::uint8_t text[8] = {'a', 'b', 'c'};
  auto date = core::Date::fromBytes(std::vector<std::uint8_t>{120, 126, 12, 15, 1, 1, 1}).value().toBytes();
  std::uint8_t flag[4] = {};
  using engine::native::ArgMode;
  // The rows refer to the caller's arrays and the run writes its results into them, so the arrays
  // must stay alive until the results have been read. OUT rows give length 0, having no input.
  ASSERT_EQ(set.add({0, ArgMode::Out, false, result, true, 0, 0}, errors), 0u);
  ASSERT_EQ(set.add({3, ArgMode::In, false, number, true, static_cast<std::uint32_t>(n.bytes().size()), 0}, errors), 0u);
  ASSERT_EQ(set.add({4, ArgMode::InOut, false, text, true, 3, 0}, errors), 0u);
  ASSERT_EQ(set.add({2, ArgMode::In, false, date, true, 7, 0}, errors), 0u);
  ASSERT_EQ(set.add({1, ArgMode::Out, true, flag, true, 0, 0}, errors), 0u);
  const auto r = set.run(e.session, "ENT", "F", 0);
  ASSERT_EQ(r.state, engine::vm::RunState::Finished) << r.message;
  EXPECT_EQ(set.text(2), "abc!15");  // by its length: the buffer holds no terminator
  EXPECT_EQ(set.length(0), 4u);
  std::int32_t twice = 0;
  // Copied rather than cast, since a byte array need not be aligned for a 32-bit integer.
  std::memcpy(&twice, result, 4);
  EXPECT_EQ(twice, 42);
  EXPECT_FALSE(set.isNull(4));
  EXPECT_EQ(flag[0], 1);

  // An OUT text that does not fit its buffer fails the run with 6502.
  ArgumentSet small;
  // F makes 'ab!15' of this, five bytes for a buffer of two. The other rows are the same as
  // before, so only this text can cause the failure.
  std::uint8_t two[2] = {'a', 'b'};
  ASSERT_EQ(small.add({0, ArgMode::Out, false, result, true, 0, 0}, errors), 0u);
  ASSERT_EQ(small.add({3, ArgMode::In, false, number, true, static_cast<std::uint32_t>(n.bytes().size()), 0}, errors), 0u);
  ASSERT_EQ(small.add({4, ArgMode::InOut, false, two, true, 2, 0}, errors), 0u);
  ASSERT_EQ(small.add({2, ArgMode::In, false, date, true, 7, 0}, errors), 0u);
  ASSERT_EQ(small.add({1, ArgMode::Out, true, flag, true, 0, 0}, errors), 0u);
  EXPECT_EQ(small.run(e.session, "ENT", "F", 0).number, 6502);
}

// The cases share one set, so their order matters: the accepted row comes after three refused ones
// and is therefore row 3. Nothing is run, so the contents of buf play no part.
TEST(ArgumentSet, RowsThatCannotBeMadeAreRefusedWithTheirCode) {
  common::ErrorStack errors;
  ArgumentSet set;
  std::uint8_t buf[4];
  struct Case {
    ArgRow row;
    common::MsgCode want;
  };
  const Case cases[] = {
      {{std::nullopt, engine::native::ArgMode::In, false, buf, true, 0, 0}, kNoDatatype},
      {{9, engine::native::ArgMode::In, false, buf, true, 0, 0}, kBadDatatype},
      {{4, engine::native::ArgMode::In, false, {}, true, 0, 0}, kNoBuffer},
      {{8, engine::native::ArgMode::In, true, buf, true, 0, 7}, 0u},  // carried codes are accepted
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set.add(c.row, errors), c.want);
    // The stack is not cleared between cases, so its last entry is checked only when a refusal is
    // expected.
    if (c.want) {
      EXPECT_EQ(errors.last(), c.want);
    }
  }
  EXPECT_EQ(set.size(), 4u);  // failed rows stay reserved
  EXPECT_EQ(set.row(3).type, engine::native::ExternalType::Code23);
  EXPECT_EQ(set.row(3).extra, 7u);
}

}  // namespace
}  // namespace builtin

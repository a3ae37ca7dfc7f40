// QZPTI: the self-test of the interface between native code and Halvec code.
#include "packages/qzpti.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "common/env.h"
#include "core/date_format.h"
#include "engine/vm.h"
#include "foundation/qzhvs.h"
#include "exec/qzpxc.h"
#include "foundation/qzpcx.h"
#include "units/qzppu.h"
#include "units/qzppulookup.h"
#include "packages/qzdpk.h"

namespace qz {

namespace {

using engine::native::EntryArgument;
using engine::native::ExternalType;
using engine::native::NativeCall;

// A failed step: the row prints its failure line.
struct Failed {};

// Ends the current row by throwing Failed, which guarded catches. The exception carries no reason,
// so a step that has one must push it on the error stack before calling this.
void check(bool ok) {
  if (!ok) throw Failed{};
}

// Adds no line break of its own, so callers put the newline in the text and can build one line
// from several calls. It keeps a reference to the session, so it must not outlive it.
class Printer {
 public:
  explicit Printer(qzpcx& cx) : cx_(cx) {}
  void operator()(std::string_view text) { qzdpkmessage(cx_, text); }

 private:
  qzpcx& cx_;
};

// A text as a buffer of `size` bytes takes it: its first `size` bytes.
std::string cut(std::string text, std::size_t size) {
  if (text.size() > size) text.resize(size);
  return text;
}

std::int32_t toInt(const core::Number& n) {
  auto v = n.toInt32();
  // A number that does not fit 32 bits fails the row instead of printing a wrong value.
  check(v.ok());
  return *v;
}

// Dates are shown in the default date format, at most 20 characters.
std::string showDate(const core::Date& d) { return cut(core::DateFormat::defaultFormat().format(d), 20); }

// Takes fixed texts such as "15-12-91". A format that does not compile or a text that does not
// parse fails the row.
core::Date makeDate(std::string_view ddmmyy) {
  auto f = core::DateFormat::compile("DD-MM-YY");
  check(f.ok());
  auto d = f->parse(ddmmyy, core::Date::now());
  check(d.ok());
  return *d;
}

std::string_view truth(bool b) { return b ? "TRUE" : "FALSE"; }

// Runs one row: on failure the failure line and the error stack, cleared.
template <class F>
void guarded(qzpcx& cx, std::string_view name, F&& body) {
  // Catches only Failed; any other exception passes through. A failed row still returns normally
  // to its caller, so the failure shows only in the output, as in "QZPTI.TESTHVS2C0 Failed!"
  // followed by the stacked errors.
  Printer print(cx);
  bool ok = true;
  try {
    body(print);
  } catch (const Failed&) {
    ok = false;
  }
  if (ok) return;
  print("\nQZPTI." + std::string(name) + " Failed!\n");
  qzpcxperrors(*cx.env, cx, true);
}

// ---- Halvec to native --------------------------------------------------

void hvs2cText(NativeCall& c, Printer& print) {
  std::string a0, a1;
  c.getText(0, a0);
  print("-> Arg0: " + a0 + "\n");
  // Whether Arg1 came in null must be noted before slot 1 is overwritten below, since it decides
  // what slot 2 returns.
  const bool a1Null = !c.getText(1, a1);
  print("-> Arg1: " + cut(a1, 20) + "\n");
  check(c.setText(1, "ARG1 OUT") == 0);
  // Null in gives null out: slot 2 is set to null when Arg1 was null, so the Halvec side can see
  // that the null arrived.
  check((a1Null ? c.setNull(2) : c.setText(2, "ARG2 OUT")) == 0);
}

// Both arguments are read into the same n, so each is printed before the next read. With Arg1 not
// null the row returns 111 and 112; with Arg1 null it returns 111 and null.
void hvs2cNumber(NativeCall& c, Printer& print) {
  core::Number n;
  print(c.getNumber(0, n) ? "-> Arg0: " + std::to_string(toInt(n)) + "\n" : std::string("-> Arg0: NULL\n"));
  const bool a1 = c.getNumber(1, n);
  print(a1 ? "-> Arg1: " + std::to_string(toInt(n)) + "\n" : std::string("-> Arg1: NULL\n"));
  check(c.setNumber(1, core::Number::fromInt64(111)) == 0);
  check((a1 ? c.setNumber(2, core::Number::fromInt64(112)) : c.setNull(2)) == 0);
}

// Same pattern as the number row: slot 1 gets a fixed date in any case, and slot 2 gets one only
// if Arg1 held a value.
void hvs2cDate(NativeCall& c, Printer& print) {
  core::Date d;
  print(c.getDate(0, d) ? "-> Arg0: " + showDate(d) + "\n" : std::string("-> Arg0: NULL\n"));
  const bool a1 = c.getDate(1, d);
  print(a1 ? "-> Arg1: " + showDate(d) + "\n" : std::string("-> Arg1: NULL\n"));
  check(c.setDate(1, makeDate("15-12-91")) == 0);
  check((a1 ? c.setDate(2, makeDate("25-12-91")) : c.setNull(2)) == 0);
}

void hvs2cBoolean(NativeCall& c, Printer& print) {
  bool b = false;
  print(c.getBoolean(0, b) ? "-> Arg0: " + std::string(truth(b)) + "\n" : std::string("-> Arg0: NULL\n"));
  const bool a1 = c.getBoolean(1, b);
  print(a1 ? "-> Arg1: " + std::string(truth(b)) + "\n" : std::string("-> Arg1: NULL\n"));
  // Writes FALSE, so an argument that came in TRUE visibly changes.
  check(c.setBoolean(1, false) == 0);
  check((a1 ? c.setBoolean(2, false) : c.setNull(2)) == 0);
}

// Uses the native 32-bit integer directly, so no conversion through core::Number can fail here.
void hvs2cInteger(NativeCall& c, Printer& print) {
  std::int32_t i = 0;
  print(c.getInteger(0, i) ? "-> Arg0: " + std::to_string(i) + "\n" : std::string("-> Arg0: NULL\n"));
  const bool a1 = c.getInteger(1, i);
  print(a1 ? "-> Arg1: " + std::to_string(i) + "\n" : std::string("-> Arg1: NULL\n"));
  check(c.setInteger(1, 111) == 0);
  check((a1 ? c.setInteger(2, 112) : c.setNull(2)) == 0);
}

// Four IN OUT arguments, one line printed in four pieces.
void hvs2cMixed(NativeCall& c, Printer& print) {
  std::string char1, char2;
  core::Number n;
  // All four arguments are read and printed before the first one is written, because they are IN
  // OUT and a write replaces the incoming value.
  const bool c1 = c.getText(0, char1);
  print("-> char1: " + cut(char1, 10));
  const bool n1 = c.getNumber(1, n);
  print(n1 ? ", num1: " + std::to_string(toInt(n)) : std::string(", num1: NULL"));
  print(c.getNumber(2, n) ? ", num2: " + std::to_string(toInt(n)) : std::string(", num2: NULL"));
  c.getText(3, char2);
  print(", char2: " + cut(char2, 20) + "\n");
  check(c.setText(0, "char1 OUT") == 0);
  check(c.setNumber(1, core::Number::fromInt64(111)) == 0);
  // The nulls are linked in pairs: num2 comes back null when num1 came in null, and char2 when
  // char1 did. The incoming num2 and char2 are printed but do not affect the results.
  check((n1 ? c.setNumber(2, core::Number::fromInt64(112)) : c.setNull(2)) == 0);
  check((c1 ? c.setText(3, "char2 OUT") : c.setNull(3)) == 0);
}

// ---- native to Halvec --------------------------------------------------

// One argument row: a buffer and its external form.
struct Row {
  std::vector<std::uint8_t> buffer;
  EntryArgument arg;
  // arg.buffer refers to the storage of this row's own vector. A copied Row gets a new vector
  // while its arg still refers to the old one, so whoever copies a row must set arg.buffer again,
  // as c2hvs does.
  Row(ExternalType type, std::size_t size) : buffer(size, 0) { arg = {type, buffer, 0, false, 0}; }
  // Copies into the existing storage without resizing it, so bytes must not be longer than the
  // size given to the constructor. The text "ARG0 IN" uses 7 of the 21 bytes of a text row.
  void set(std::span<const std::uint8_t> bytes) {
    std::memcpy(buffer.data(), bytes.data(), bytes.size());
    arg.length = static_cast<std::uint32_t>(bytes.size());
    arg.null = false;
  }
  // The length may have been changed by the run, so it is capped at the buffer: a length of 30 on
  // a 21-byte row gives 21 bytes, not a read past the end.
  std::span<const std::uint8_t> value() const { return std::span(buffer).first(std::min<std::size_t>(arg.length, buffer.size())); }
};

// Describes one data type for c2hvs, which runs the same steps for each entry. A new type needs a
// fill and a show function that agree on the external form, and a size that holds the largest
// value going in or out.
struct TypeTest {
  std::string_view heading, nullHeading, procedure;
  ExternalType type;
  std::size_t size;
  void (*fill)(Row& r, int index);           // IN values of rows 0 and 1
  std::string (*show)(const Row& r);         // a row read back
  std::string_view nullLine;                 // row 2 after the null run
};

// A view, not a copy; the text has to live until the bytes have been used.
std::span<const std::uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void fillText(Row& r, int i) { r.set(bytesOf(i == 0 ? "ARG0 IN" : "ARG1 IN")); }
void fillNumber(Row& r, int i) {
  // Row 0 gets 100 and row 1 gets 101. The length travels inside the prefixed form, and only
  // b.size bytes of the array are part of the value.
  const core::NumberBytes b = core::Number::fromInt64(100 + i).toPrefixedBytes();
  r.set(std::span(b.data.data(), b.size));
}
void fillDate(Row& r, int i) {
  const auto b = makeDate(i == 0 ? "01-12-91" : "11-12-91").toBytes();
  r.set(b);
}
void fillInteger(Row& r, int i) {
  const std::int32_t v = 100 + i;
  // The integer is passed as its four bytes in the machine's own order, and int32Of reads it back
  // the same way.
  std::array<std::uint8_t, 4> b{};
  std::memcpy(b.data(), &v, 4);
  r.set(b);
}
void fillBoolean(Row& r, int) {
  // Booleans travel as a 32-bit integer, which is why their entry in kTypes uses
  // ExternalType::Integer. Both IN rows hold 1, so the index is not needed.
  const std::int32_t v = 1;
  std::array<std::uint8_t, 4> b{};
  std::memcpy(b.data(), &v, 4);
  r.set(b);
}

std::int32_t int32Of(const Row& r) {
  // A null or a value shorter than four bytes fails the row, so stale buffer content is not shown
  // as a result.
  check(!r.arg.null && r.arg.length >= 4);
  std::int32_t v = 0;
  std::memcpy(&v, r.buffer.data(), 4);
  return v;
}
// Does not look at the null flag, unlike the other show functions: a text of length 0 simply
// prints as nothing.
std::string showText(const Row& r) {
  const auto v = r.value();
  return std::string(reinterpret_cast<const char*>(v.data()), v.size());
}
std::string showNumber(const Row& r) {
  check(!r.arg.null);
  // The bytes come from the engine, so the decoding is checked before the number is used.
  auto n = core::Number::fromPrefixedBytes(r.value());
  check(n.ok());
  return std::to_string(toInt(*n));
}
std::string showDateRow(const Row& r) {
  check(!r.arg.null);
  auto d = core::Date::fromBytes(r.value());
  check(d.ok());
  return showDate(*d);
}
// Any nonzero integer counts as TRUE, not just 1.
std::string showBoolean(const Row& r) { return std::string(truth(int32Of(r) != 0)); }
std::string showInteger(const Row& r) { return std::to_string(int32Of(r)); }

// The order here is the order of the printed output. The text entry has a null line of its own
// because a null text is shown without the word NULL.
const TypeTest kTypes[] = {
    {"Test passing CHARs when calling Halvec from C\n", "Test passing null CHARs when calling Halvec from C\n",
     "T020_C2HVS0", ExternalType::Text, 21, fillText, showText, "<- Arg2:\n"},
    {"Test passing NUMBERs when calling Halvec from C\n", "Test passing null NUMBERs when calling Halvec from C\n",
     "T020_C2HVS1", ExternalType::Number, 22, fillNumber, showNumber, "<- Arg2: NULL\n"},
    {"Test passing DATEs when calling Halvec from C\n", "Test passing null DATEs when calling Halvec from C\n",
     "T020_C2HVS2", ExternalType::Date, 7, fillDate, showDateRow, "<- Arg2: NULL\n"},
    {"Test passing BOOLEANs when calling Halvec from C\n", "Test passing null BOOLEANs when calling Halvec from C\n",
     "T020_C2HVS3", ExternalType::Integer, 4, fillBoolean, showBoolean, "<- Arg2: NULL\n"},
    {"Test passing HVS_INTEGERs when calling Halvec from C\n",
     "Test passing null HVS_INTEGERs when calling Halvec from C\n", "T020_C2HVS4", ExternalType::Integer, 4,
     fillInteger, showInteger, "<- Arg2: NULL\n"},
};

// Runs an entry of the unit of that name and kind in the session's current
// namespace (loaded into the engine first); a missing unit or a run that
// does not finish is a failure, its reason pushed.
void runEntry(qzpcx& cx, std::string_view unit, std::uint32_t kind, std::string_view entry,
              std::span<EntryArgument> args) {
  common::Env& env = *cx.env;
  qzhvsinstance* in = qzhvsof(cx);
  // Both the engine instance and its current session may be absent; either case fails here, before
  // a unit is looked up.
  engine::vm::Session* s = in ? in->currentSession() : nullptr;
  check(s != nullptr);
  qzppu* u = qzppufind(env, cx, unit, kind);
  if (!u) env.errors().push(kQzpxcNoUnit);
  // The test of u comes first, so a missing unit is not dereferenced, and the error pushed above
  // is there for guarded to print. A load counts as done only when it returns 0.
  check(u && qzpxcload(env, cx, *s, *u) == 0);
  const engine::vm::RunResult r = s->callEntry(unit, entry, args);
  if (r.state == engine::vm::RunState::Finished) return;
  // The engine's message is pushed before the throw, since Failed itself carries nothing and
  // guarded prints the stack afterwards.
  env.errors().push(kQzpxcEngineFailed, {r.message});
  throw Failed{};
}

// Runs each type twice, once with values and once with nulls. A failure in any step leaves the
// whole function, so the remaining types and the package call at the end are skipped.
void c2hvs(qzpcx& cx, Printer& print) {
  for (const TypeTest& t : kTypes) {
    print(t.heading);
    std::vector<Row> rows(3, Row(t.type, t.size));
    // The vector constructor copied one Row three times, so each arg still refers to the buffer of
    // the temporary, which is gone by now. Without this step the engine would work on freed
    // memory.
    for (Row& r : rows) r.arg.buffer = r.buffer;
    t.fill(rows[0], 0);
    t.fill(rows[1], 1);
    // The call works on copies of the descriptors, while the values themselves lie in the rows'
    // buffers.
    std::array<EntryArgument, 3> args{rows[0].arg, rows[1].arg, rows[2].arg};
    // The run may change length and null flag in args only; copying them back lets the show
    // functions interpret the buffers correctly.
    auto readBack = [&] {
      for (int i = 0; i < 3; ++i) rows[i].arg = args[i];
    };
    runEntry(cx, t.procedure, kQzppuProcedureBody, {}, args);
    readBack();
    print("<- Arg1: " + t.show(rows[1]) + "\n");
    print("<- Arg2: " + t.show(rows[2]) + "\n");

    print(t.nullHeading);
    // The first run may have replaced the value in row 1, so it is filled again. The fill also
    // resets its length and clears its null flag.
    t.fill(rows[1], 1);
    args = {rows[0].arg, rows[1].arg, rows[2].arg};
    args[0].null = true;
    // For texts the two null forms are both used: Arg0 is marked by its flag and Arg1 by length 0.
    // The other types have no empty value, so they use the flag for both.
    if (t.type == ExternalType::Text) args[1].length = 0;
    else args[1].null = true;
    runEntry(cx, t.procedure, kQzppuProcedureBody, {}, args);
    readBack();
    // Arg1 must come back with a value even though it went in null; for types other than text, a
    // null here fails inside show.
    print("<- Arg1: " + t.show(rows[1]) + "\n");
    // Arg2 must come back null, and a text must also report length 0. Only then is the fixed null
    // line printed, as show would fail on a null of the other types.
    check(rows[2].arg.null && (t.type != ExternalType::Text || rows[2].arg.length == 0));
    print(t.nullLine);
  }
  // Calls an entry inside a package, where the runs above call standalone procedures. It takes no
  // arguments, and only its finishing is checked here.
  runEntry(cx, "QZPTI", kQzppuPackageSpec, "TESTC2ENTRYPOINT", {});
}

}  // namespace

// The table holds bare callables, and the names in it serve only the failure line. A row is
// therefore told apart by its place, so the order must stay as it is, even where it does not
// follow the names (TESTHVS2C5 comes after GETCHAR10).
engine::native::NativeTable qzptiicds(qzpcx& cx) {
  // The rows capture this pointer by value and use it on every call, so the table must not be used
  // after the session is gone.
  qzpcx* p = &cx;
  using Body = void (*)(NativeCall&, Printer&);
  // Wraps a body that prints and checks its own steps.
  auto row = [p](std::string_view name, Body body) {
    return [p, name, body](NativeCall& c) { guarded(*p, name, [&](Printer& print) { body(c, print); }); };
  };
  // For rows that only write one value: the writer returns the status of its set call, and
  // anything but 0 fails the row.
  auto fixed = [p](std::string_view name, auto write) {
    return [p, name, write](NativeCall& c) { guarded(*p, name, [&](Printer&) { check(write(c) == 0); }); };
  };
  return {
      [p](NativeCall& c) { guarded(*p, "TESTC2HVS", [&](Printer& print) { c2hvs(*p, print); }); },
      row("TESTHVS2C0", hvs2cText),
      row("TESTHVS2C1", hvs2cNumber),
      row("TESTHVS2C2", hvs2cDate),
      row("TESTHVS2C3", hvs2cBoolean),
      row("TESTHVS2C4", hvs2cInteger),
      fixed("TESTHVS2C6", [](NativeCall& c) { return c.setText(0, "Hello World"); }),
      fixed("TESTHVS2C7", [](NativeCall& c) { return c.setNumber(0, core::Number::fromInt64(69)); }),
      fixed("GETCHAR10", [](NativeCall& c) { return c.setText(0, "0123456789"); }),
      row("TESTHVS2C5", hvs2cMixed),
      fixed("SETRECORDCHAR",
            [](NativeCall& c) {
              std::string s;
              c.getText(0, s);
              // Cuts the text to 20 bytes before writing it, so a text of 25 bytes comes back as
              // its first 20 instead of being passed on at full length.
              return c.setText(1, cut(s, 20));
            }),
  };
}

}  // namespace qz

// The compiler's message catalogue.
#include "engine/messages.h"

#include <algorithm>
#include <array>

namespace engine {
namespace {

// Keeps the fixed texts and severities of the compiler's messages and turns collected diagnostics
// into printable lines, sorted lists and totals. The table is built at compile time in ascending
// number order, and findMessage depends on that order for its binary search. Number 0 is special:
// it is the heading of the summary line, so positionedMessages leaves it out and summaryText
// fetches it. The formatting functions take number and text from the diagnostic itself and don't
// consult the table.
constexpr Severity E = Severity::Error;
constexpr Severity W = Severity::Warning;
constexpr Severity I = Severity::Info;
constexpr Severity F = Severity::Fatal;

// A new row goes where its number belongs, not at the end. The array's length follows from the
// rows, so there is no count to update.
constexpr std::array kCatalogue = {
    MessageInfo{0, I, "errors and warnings of this compile"},
    MessageInfo{100, E, "character not allowed here"},
    MessageInfo{101, E, "string literal still open at the end of the text"},
    MessageInfo{103, E, "name longer than 30 bytes"},
    MessageInfo{104, E, "malformed or out-of-range number"},
    MessageInfo{105, E, "block comment still open at the end of the text"},
    MessageInfo{150, E, "unexpected token"},
    MessageInfo{152, E, "name after END differs from the name it closes"},
    MessageInfo{153, E, "reserved word used as a name"},
    MessageInfo{154, E, "construct of language version 1"},
    MessageInfo{215, I, "analysed in version-1 tolerance mode"},
    MessageInfo{230, I, "version-1 construct reported for conversion"},
    MessageInfo{300, E, "no declaration found for this name"},
    MessageInfo{301, E, "name declared twice in the same declarative part"},
    MessageInfo{302, E, "name is ambiguous between visible declarations"},
    MessageInfo{303, E, "no component of this name"},
    MessageInfo{304, E, "subprogram or cursor has no body"},
    MessageInfo{305, E, "body heading differs from its specification"},
    MessageInfo{306, E, "constant or NOT NULL item needs an initial value"},
    MessageInfo{307, E, "GOTO target missing or out of reach"},
    MessageInfo{308, E, "procedure used as a value, or function used as a statement"},
    MessageInfo{400, E, "expression type does not fit here"},
    MessageInfo{401, E, "no conversion between these types"},
    MessageInfo{402, E, "no overload accepts these arguments"},
    MessageInfo{403, E, "item cannot be assigned"},
    MessageInfo{404, E, "parameter and return types take no constraint"},
    MessageInfo{405, E, "length, precision or scale out of range"},
    MessageInfo{406, E, "NULL assigned to a NOT NULL item"},
    MessageInfo{408, E, "condition is not BOOLEAN"},
    MessageInfo{413, E, "type not supported in client units"},
    MessageInfo{414, E, "LANGUAGE bodies are not supported in client units"},
    MessageInfo{415, E, "Java units are not compiled here"},
    MessageInfo{416, E, "SQL-only function in procedural code, or SQLCODE/SQLERRM inside SQL"},
    MessageInfo{417, E, "the database refuses this query"},
    MessageInfo{500, E, "SELECT in procedural code needs INTO"},
    MessageInfo{501, E, "INTO list and select list differ in length"},
    MessageInfo{502, E, "EXIT outside a loop"},
    MessageInfo{503, I, "recovery skipped part of the source"},
    MessageInfo{504, E, "RETURN with a value in a procedure, or without one in a function"},
    MessageInfo{505, E, "loop index cannot be changed"},
    MessageInfo{507, E, "host variable not defined in the session"},
    MessageInfo{508, E, "OTHERS handler must be the last one"},
    MessageInfo{509, E, "exception named twice in one handler"},
    MessageInfo{510, E, "RAISE without a name outside an exception handler"},
    MessageInfo{601, E, "overloads cannot be told apart"},
    MessageInfo{602, E, "call matches several overloads equally well"},
    MessageInfo{603, E, "OUT or IN OUT argument is not a variable"},
    MessageInfo{605, E, "OUT and IN OUT parameters take no default"},
    MessageInfo{606, E, "operator designators belong to built-in packages only"},
    MessageInfo{611, E, "transaction control inside a trigger"},
    MessageInfo{701, E, "EXCEPTION_INIT misplaced or its number out of range"},
    MessageInfo{702, E, "INTERFACE names no subprogram without a body"},
    MessageInfo{703, E, "body breaks its RESTRICT_REFERENCES assertion"},
    MessageInfo{800, W, "statement can never be reached"},
    MessageInfo{801, W, "function can reach its end without RETURN"},
    MessageInfo{803, W, "unknown pragma ignored"},
    MessageInfo{804, W, "comparison with the NULL literal is never TRUE"},
    MessageInfo{900, F, "too many errors; analysis stopped"},
    MessageInfo{906, E, "unit too large to run"},
    MessageInfo{907, E, "unit needed while its own image is being inflated"},
    MessageInfo{908, F, "internal compiler error"},
};

// A row out of order stops the build here instead of making some lookups miss at run time. Two
// neighbouring rows with the same number pass, since neither is less than the other; findMessage
// then returns the first.
static_assert(std::is_sorted(kCatalogue.begin(), kCatalogue.end(),
                             [](const MessageInfo& a, const MessageInfo& b) { return a.number < b.number; }));

}  // namespace

// The span refers to static storage, so it stays valid for the whole program and callers may keep
// it.
std::span<const MessageInfo> messageCatalogue() { return kCatalogue; }

// Returns nullptr for a number without a row, so callers with an arbitrary number must test the
// result. The pointer refers to the static table and is not to be freed.
const MessageInfo* findMessage(int number) {
  auto it = std::lower_bound(kCatalogue.begin(), kCatalogue.end(), number,
                             [](const MessageInfo& m, int n) { return m.number < n; });
  // lower_bound yields the first row not below the number, which need not be a match: 102 lands on
  // 103 and gives nullptr. For 909 it yields end(), which must be ruled out before number is read.
  return it != kCatalogue.end() && it->number == number ? &*it : nullptr;
}

namespace {

std::string position(const Diagnostic& d) { return std::to_string(d.line) + ':' + std::to_string(d.column); }
std::string numbered(const Diagnostic& d) { return std::to_string(d.number) + ' ' + d.text; }

}  // namespace

// Gives for instance "12:5 300 " followed by the diagnostic's text.
std::string formatDiagnostic(const Diagnostic& d) { return position(d) + ' ' + numbered(d); }

// With a file name in front, a colon also follows the column: "a.sql:12:5: 300 " and then the
// text.
std::string formatFileDiagnostic(std::string_view file, const Diagnostic& d) {
  return std::string(file) + ':' + position(d) + ": " + numbered(d);
}

// Works on copies, so the caller's list keeps its order and its number 0 entries.
std::vector<Diagnostic> positionedMessages(std::span<const Diagnostic> all) {
  std::vector<Diagnostic> out;
  for (const Diagnostic& d : all) {
    if (d.number != 0) out.push_back(d);
  }
  // The sort must be stable: diagnostics at the same line and column stay in the order they were
  // reported.
  std::stable_sort(out.begin(), out.end(), [](const Diagnostic& a, const Diagnostic& b) {
    // The column decides only within one line, so 3:40 comes before 4:1.
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  return out;
}

MessageCounts countMessages(std::span<const Diagnostic> all) {
  MessageCounts n;
  for (const Diagnostic& d : all) {
    n.errors += d.isError() ? 1 : 0;
    // second holds the severity as a plain number, hence the cast before comparing. Info entries
    // are not warnings and don't add to this count.
    n.warnings += d.second == static_cast<std::uint32_t>(Severity::Warning) ? 1 : 0;
  }
  return n;
}

// Relies on the catalogue keeping its row 0, as the pointer is used without a test. Two errors and
// one warning give "errors and warnings of this compile: 2 errors, 1 warnings"; the plural is
// fixed.
std::string summaryText(const MessageCounts& counts) {
  return std::string(findMessage(0)->text) + ": " + std::to_string(counts.errors) + " errors, " +
         std::to_string(counts.warnings) + " warnings";
}

}  // namespace engine

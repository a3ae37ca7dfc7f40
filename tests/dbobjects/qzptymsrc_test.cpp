// Methods' parameters and results read from a type specification's text,
// as the navigator then labels them.
#include <gtest/gtest.h>

#include "dbobjects/qzpdblabel.h"
#include "dbobjects/qzptymsrc.h"

namespace {

using namespace qz;

// Checks that qzptymfromsource completes a list of methods, known at first by name and kind alone,
// from the text of a type specification. The results are compared as the declarations
// qzptmdecltext makes from the completed entries. One test reads a full specification with
// comments, overloads and defaults, and the other feeds texts that break off early.
qzptm method(std::string name, int kind) {
  qzptm m;
  m.name = std::move(name);
  m.kind = kind;
  return m;
}

// Takes the list by value, fills in that copy and returns one declaration per entry in the list's
// order.
std::vector<std::string> declarations(std::string_view spec, std::vector<qzptm> methods) {
  qzptymfromsource(spec, methods);
  std::vector<std::string> out;
  for (const qzptm& m : methods) out.push_back(qzptmdecltext(m));
  return out;
}

TEST(MethodsFromSource, DeclarationsKeepSizesModesDefaultsAndOverloads) {
  const char* spec =
      "create or replace type Point as object (\n"
      "  x number, -- a comment naming member function fake(a number)\n"
      "  member function len return number,\n"
      "  member procedure move(dx in number default 0, b out varchar2(10), c in out nocopy scott.point),\n"
      "  /* member procedure hidden */ map member function key return number(7, 2),\n"
      "  member procedure move(s varchar2 := 'a,b'),\n"
      "  static function make(\"quoted\" date) return ref point,\n"
      "  pragma restrict_references(len, wnds)\n"
      ")";
  // Names match regardless of case, and overloads pair up in order: the first MOVE gets dx, b and
  // c, the second gets s. A missing mode reads as IN, := becomes DEFAULT, and NOCOPY and the
  // schema are dropped. GONE is not in the text and stays bare.
  EXPECT_EQ(declarations(spec, {method("LEN", 2), method("MOVE", 1), method("KEY", 3), method("MOVE", 1),
                                method("MAKE", 2), method("GONE", 1)}),
            (std::vector<std::string>{
                "MEMBER FUNCTION LEN RETURN NUMBER",
                "MEMBER PROCEDURE MOVE(DX IN NUMBER DEFAULT 0, B OUT VARCHAR2(10), C IN OUT POINT)",
                "MAP MEMBER FUNCTION KEY RETURN NUMBER(7, 2)",
                "MEMBER PROCEDURE MOVE(S IN VARCHAR2 DEFAULT 'a,b')",
                "MEMBER FUNCTION MAKE(quoted IN DATE) RETURN REF POINT",
                "MEMBER PROCEDURE GONE",
            }));
}

// Damaged or cut-off text changes nothing it cannot read and never reads
// past its end.
TEST(MethodsFromSource, CutOffTextIsReadAsFarAsItGoes) {
  for (const char* spec : {"member procedure p(a number", "member function f return", "member function",
                           "member procedure p(a number default 'open", "/* member procedure p(a number)",
                           "\"member procedure p(a number)"}) {
    // Made anew for each text, so nothing read from one carries over to the next.
    std::vector<qzptm> methods{method("P", 1), method("F", 2)};
    qzptymfromsource(spec, methods);
    // No text holds more than one parameter, so a larger count would mean something was made up.
    for (const qzptm& m : methods) EXPECT_LE(m.parameters.size(), 1u) << spec;
  }
}

}  // namespace

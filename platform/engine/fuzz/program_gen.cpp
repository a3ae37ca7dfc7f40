// The program generator of the compile-and-run fuzz target. Fixed
// declarations give every program the same typed variables, collection
// types, an exception and three subprograms; the bytes choose statements and
// expressions among well-typed forms. Exhausted bytes read as zero, which
// always picks the simplest form, so generation ends.
#include "program_gen.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace engine::fuzz {

namespace {

// Builds the source text of one program by consuming input bytes from front to back. program()
// writes the fixed declarations, then has statements() fill the three subprogram bodies and the
// main block. Statement methods append to the shared text directly, while expression methods
// return strings that the caller places. Before each body, program() sets which names and
// subprograms are in scope, and the pickers read that state, so it must be set before the body is
// drawn and cleared after it. Depth and level limits, together with the check for used-up input,
// stop the recursion.
class Gen {
 public:
  explicit Gen(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // Meant for one call per object: the read position, the label counter and the scope fields are
  // not reset at the start.
  std::string program() {
    // The pickers below spell these variable names out by hand, so renaming or retyping one here
    // means changing them too. nt starts with three elements and va with one, while nn gets no
    // constructor call.
    out_ =
        "DECLARE\n"
        "  TYPE numtab IS TABLE OF NUMBER INDEX BY HVS_INTEGER;\n"
        "  TYPE strtab IS TABLE OF VARCHAR2(40) INDEX BY VARCHAR2(10);\n"
        "  TYPE nums IS TABLE OF NUMBER;\n"
        "  TYPE trio IS VARRAY(5) OF VARCHAR2(20);\n"
        "  TYPE pair IS RECORD (a NUMBER, b VARCHAR2(20), c DATE);\n"
        "  n1 NUMBER := 0;\n  n2 NUMBER := 1;\n  n3 NUMBER(6,2);\n"
        "  i1 HVS_INTEGER := 0;\n  i2 HVS_INTEGER := 7;\n"
        "  s1 VARCHAR2(40) := 'abc';\n  s2 VARCHAR2(40);\n  c1 CHAR(5) := 'x';\n"
        "  d1 DATE := TO_DATE('01-JAN-2000', 'DD-MON-YYYY');\n"
        "  b1 BOOLEAN := TRUE;\n  b2 BOOLEAN;\n"
        "  t1 numtab;\n  t2 strtab;\n  nt nums := nums(1, 2, 3);\n  va trio := trio('a');\n  nn nums;\n"
        "  r1 pair;\n  r2 pair;\n"
        "  e1 EXCEPTION;\n  e2 EXCEPTION;\n  PRAGMA EXCEPTION_INIT(e2, -20002);\n";
    // Subprograms: a recursive function, a procedure with OUT parameters and
    // a function over strings. Their bodies see the variables above.
    out_ += "  FUNCTION f1(x NUMBER) RETURN NUMBER IS\n    loc NUMBER := x;\n  BEGIN\n";
    // Scope for f1's body: x is readable but not assignable because it is an IN parameter, while
    // loc is both. Only f1 itself may be called yet, since p1 and g1 are declared later.
    inFunction_ = true;
    visible_ = 1;
    params_ = {"x", "loc"};
    assignable_ = {"loc"};
    statements(2, 3);
    // The guard bounds this recursion: f1(3) calls f1 with 2, 1 and 0, and the last falls through
    // to the final RETURN. That RETURN also gives the function a result when no drawn statement
    // returned earlier.
    out_ += "    IF x > 0 AND x < 50 THEN RETURN f1(x - 1) + loc; END IF;\n    RETURN " + num(2) + ";\n  END f1;\n";
    params_.clear();
    assignable_.clear();
    out_ += "  PROCEDURE p1(x IN OUT NUMBER, y VARCHAR2, z OUT VARCHAR2) IS\n  BEGIN\n";
    // p1 is a procedure, so no RETURN with a value may be drawn. Its x is IN OUT and therefore
    // assignable too; z is left out of the name lists and gets its value at the end.
    inFunction_ = false;
    visible_ = 2;
    params_ = {"x"};
    assignable_ = {"x"};
    strParams_ = {"y"};
    statements(2, 3);
    out_ += "    z := " + str(2) + ";\n  END p1;\n";
    params_.clear();
    assignable_.clear();
    strParams_.clear();
    out_ += "  FUNCTION g1(a VARCHAR2, b NUMBER := 2) RETURN VARCHAR2 IS\n  BEGIN\n";
    inFunction_ = true;
    // Makes an early RETURN drawn in g1's body carry a string instead of a number.
    returnsText_ = true;
    visible_ = 3;
    strParams_ = {"a"};
    params_ = {"b"};
    statements(2, 2);
    // Cuts this result to 30 characters, within the 40 that s2 holds when a statement assigns g1's
    // result to it.
    out_ += "    RETURN SUBSTR(a || " + str(2) + ", 1, 30);\n  END g1;\n";
    inFunction_ = false;
    returnsText_ = false;
    params_.clear();
    strParams_.clear();
    out_ += "BEGIN\n";
    // visible_ is still 3 from g1's body, so the main block may call all three subprograms.
    statements(1, 12);
    // Used-up input gives 0 here, so the handlers are written, but flag() then gives false and
    // WHEN OTHERS is left out.
    if (pick(3) == 0) {
      out_ += "EXCEPTION\n  WHEN e1 THEN SINK.PUT('e1');\n  WHEN ZERO_DIVIDE OR VALUE_ERROR THEN SINK.PUT(SQLERRM);\n";
      if (flag()) out_ += "  WHEN OTHERS THEN SINK.PUT(SQLCODE || SQLERRM);\n";
    }
    out_ += "END;\n";
    return out_;
  }

 private:
  std::uint8_t byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
  // Uses one byte, or none when n is 0. A single byte reaches at most 256 choices; byte 200 with n
  // = 24 gives 200 % 24 = 8.
  unsigned pick(unsigned n) { return n == 0 ? 0 : byte() % n; }
  bool flag() { return byte() & 1; }
  bool done() const { return at_ >= bytes_.size(); }

  // The parts in the order written: the elements of a braced list are
  // evaluated in order, the operands of + are not, and a kept input must
  // make the same program whichever compiler built the generator.
  static std::string cat(std::initializer_list<std::string_view> parts) {
    // The views may point at temporary strings of the call; those live until the full expression
    // ends, and the text is copied before that.
    std::string out;
    for (std::string_view p : parts) out += p;
    return out;
  }

  void indent(int level) { out_.append(static_cast<std::size_t>(2 * level + 2), ' '); }

  // Up to `most` statements, at least one.
  void statements(int level, int most) {
    // With most = 3, a byte of 5 gives 1 + 5 % 3 = 3 statements. If the input ends partway, the
    // remaining ones come out as plain assignments.
    int n = 1 + static_cast<int>(pick(static_cast<unsigned>(most)));
    for (int i = 0; i < n; ++i) statement(level);
  }

  std::string numVar() {
    std::vector<std::string> vs = {"n1", "n2", "n3", "i1", "i2", "r1.a"};
    // Names in scope lengthen the list, so the same byte can mean different things: 7 picks n2 in
    // the main block (7 % 6 = 1) but loc directly in f1's body (index 7 of 8).
    for (const auto& p : params_) vs.push_back(p);
    return vs[pick(static_cast<unsigned>(vs.size()))];
  }
  // Like numVar(), but draws from assignable_, which keeps IN parameters and FOR loop indexes off
  // the left side of an assignment.
  std::string numTarget() {
    std::vector<std::string> vs = {"n1", "n2", "n3", "i1", "i2", "r1.a"};
    for (const auto& p : assignable_) vs.push_back(p);
    return vs[pick(static_cast<unsigned>(vs.size()))];
  }
  std::string strVar() {
    std::vector<std::string> vs = {"s1", "s2", "c1", "r1.b"};
    for (const auto& p : strParams_) vs.push_back(p);
    return vs[pick(static_cast<unsigned>(vs.size()))];
  }
  std::string strTarget() {
    // strParams_ is not consulted, because y and a are IN parameters and cannot be assigned.
    const char* vs[] = {"s1", "s2", "c1", "r1.b"};
    return vs[pick(4)];
  }

  std::string numLit() {
    switch (pick(8)) {
      case 0: return std::to_string(pick(10));
      case 1: return std::to_string(static_cast<int>(byte()) - 128);
      // The second byte is written as plain digits after the point: 3 and 7 give 3.7, 3 and 70
      // give 3.70.
      case 2: return cat({std::to_string(byte()), ".", std::to_string(byte())});
      case 3: return "1E" + std::to_string(pick(126));
      case 4: return "2147483647";
      case 5: return "-2147483648";
      case 6: return "0.000000001";
      default: return "TO_NUMBER(NULL)";  // a bare NULL would not pick an overload
    }
  }

  std::string strLit() {
    static const char* lits[] = {"'a'", "''", "'hello world'", "'12'", "'-3.5'", "'x''y'", "'01-FEB-1999'",
                                 "'  pad  '", "'%_'", "'ABCDEFGHIJKLMNOPQRSTUVWXYZ'", "'1E200'", "SUBSTR(NULL, 1)"};
    // The count must match the table by hand: a larger one would read past its end, a smaller one
    // would never reach the last entries. The same holds for the other tables indexed through
    // pick().
    return lits[pick(12)];
  }

  std::string num(int depth) {
    // At the depth limit or the end of input only a variable or literal is drawn. With no bytes
    // left, both picks give 0 and the result is the literal 0.
    if (depth <= 0 || done()) return pick(2) ? numVar() : numLit();
    // The first operand is drawn before the operator, even for forms that then ignore it. Bytes 1,
    // 0, 2, 0, 0, 5 at depth 1 give n1, then case 2, then the literal 5: (n1 + 5). If the input
    // ends after the operand, case 0 returns it unchanged.
    const std::string a = num(depth - 1);
    switch (pick(24)) {
      case 0: return a;
      case 1: return numLit();
      case 2: return "(" + a + " + " + num(depth - 1) + ")";
      // At most one drawing call may stand in a chain of +, as here, where a is already built;
      // forms with more go through cat(). The spaces matter as well: a negative literal on the
      // right must not join the minus into "--", which starts a comment.
      case 3: return "(" + a + " - " + num(depth - 1) + ")";
      case 4: return "(" + a + " * " + num(depth - 1) + ")";
      case 5: return "(" + a + " / " + num(depth - 1) + ")";
      case 6: return "(" + a + " ** " + std::to_string(pick(5)) + ")";
      // The parentheses keep a negative literal from producing "--", which would start a comment.
      case 7: return "-(" + a + ")";
      case 8: return "MOD(" + a + ", " + num(depth - 1) + ")";
      case 9: {
        const char* fs[] = {"ABS", "CEIL", "FLOOR", "SIGN", "SQRT", "ASCII", "LEAST"};
        return std::string(fs[pick(7)]) + "(" + a + ")";
      }
      // The cast comes before the subtraction because pick() is unsigned and 0 - 3 would wrap
      // around. The digits run from -3 to 3; a byte of 8 gives 8 % 7 - 3 = -2.
      case 10: return "ROUND(" + a + ", " + std::to_string(static_cast<int>(pick(7)) - 3) + ")";
      case 11: return "TRUNC(" + a + ")";
      case 12: return "LENGTH(" + str(depth - 1) + ")";
      case 13: return cat({"INSTR(", str(depth - 1), ", ", str(depth - 1), ")"});
      case 14: return "NVL(" + a + ", " + num(depth - 1) + ")";
      case 15: return "TO_NUMBER(" + str(depth - 1) + ")";
      case 16: return "t1(" + a + ")";
      case 17: {
        const char* ms[] = {"COUNT", "FIRST", "LAST"};
        const char* cs[] = {"t1", "nt", "va", "nn", "t2"};
        const unsigned c = pick(5);
        // t2 is keyed by strings, so its FIRST and LAST would not be numbers; COUNT is the one
        // choice of the three that fits here.
        if (c == 4) return "t2.COUNT";
        return cat({cs[c], ".", ms[pick(3)]});
      }
      case 18: return "nt(" + a + ")";
      case 19: return "f1(" + a + ")";  // f1 is visible everywhere
      case 20: return "(d1 - " + date(depth - 1) + ")";
      case 21: return flag() ? "t1.NEXT(" + a + ")" : "MONTHS_BETWEEN(" + date(depth - 1) + ", d1)";
      case 22: return "POWER(" + a + ", " + num(depth - 1) + ")";
      default: return "SQLCODE";
    }
  }

  std::string str(int depth) {
    // Same scheme as num(): with no bytes left the result is the literal 'a'.
    if (depth <= 0 || done()) return pick(2) ? strVar() : strLit();
    const std::string a = str(depth - 1);
    switch (pick(20)) {
      case 0: return a;
      case 1: return strLit();
      case 2: return "(" + a + " || " + str(depth - 1) + ")";
      case 3: return cat({"SUBSTR(", a, ", ", num(depth - 1), ", ", num(depth - 1), ")"});
      case 4: return "UPPER(" + a + ")";
      // Widths run from 0 to 49, so a result can be longer than the 40 characters s1 and s2 hold.
      case 5: return cat({"LPAD(", a, ", ", std::to_string(pick(50)), ", ", str(depth - 1), ")"});
      case 6: return "RPAD(" + a + ", " + num(depth - 1) + ")";
      case 7: return cat({"REPLACE(", a, ", ", str(depth - 1), ", ", str(depth - 1), ")"});
      case 8: return "TO_CHAR(" + num(depth - 1) + ")";
      case 9: {
        const char* masks[] = {"'9,990.00'", "'FM999'", "'0000'", "'S99.9'", "'9G9D9'", "'XX'", "'99'"};
        return cat({"TO_CHAR(", num(depth - 1), ", ", masks[pick(7)], ")"});
      }
      case 10: {
        const char* masks[] = {"'DD-MON-YYYY'", "'Month DD, YYYY'", "'HH24:MI:SS'", "'DDD J'", "'fmDay'",
                               "'YY Q WW'"};
        return cat({"TO_CHAR(", date(depth - 1), ", ", masks[pick(6)], ")"});
      }
      case 11: return "LTRIM(RTRIM(" + a + "))";
      case 12: return "REPLACE(" + a + ", 'a')";
      // Until g1 is declared, the operand already drawn stands in for the call, so the bodies of
      // f1 and p1 never name it.
      case 13: return visible_ >= 3 ? "g1(" + a + ")" : a;
      case 14: return "t2(" + a + ")";
      case 15: return "va(" + num(depth - 1) + ")";
      case 16: return "SQLERRM";
      case 17: return "CHR(" + std::to_string(32 + pick(90)) + ")";
      case 18: return flag() ? "INITCAP(" + a + ")" : "CONCAT(LOWER(" + a + "), GREATEST(" + str(depth - 1) + "))";
      default: return "NVL(" + a + ", " + str(depth - 1) + ")";
    }
  }

  std::string date(int depth) {
    // No operand is drawn ahead of the switch, so its pick still has a real byte. With no bytes
    // left the result is r1.c, which has no initial value.
    if (depth <= 0 || done()) return pick(2) ? "d1" : "r1.c";
    switch (pick(7)) {
      case 0: return cat({"(", date(depth - 1), " + ", num(depth - 1), ")"});
      case 1: return cat({"ADD_MONTHS(", date(depth - 1), ", ", num(depth - 1), ")"});
      case 2: return "LAST_DAY(" + date(depth - 1) + ")";
      case 3: return "TRUNC(" + date(depth - 1) + ", 'MM')";
      case 4: return "TO_DATE(" + str(depth - 1) + ", 'DD-MON-YYYY')";
      case 5: return "ADD_MONTHS(LAST_DAY(" + date(depth - 1) + "), -1)";
      default: return "d1";
    }
  }

  std::string cond(int depth) {
    if (depth <= 0 || done()) return pick(2) ? "b1" : "(n1 < n2)";
    switch (pick(13)) {
      case 0: return cat({"(", num(depth - 1), " < ", num(depth - 1), ")"});
      case 1: return cat({"(", num(depth - 1), " = ", num(depth - 1), ")"});
      case 2: return cat({"(", str(depth - 1), " <> ", str(depth - 1), ")"});
      case 3: return cat({"(", cond(depth - 1), " AND ", cond(depth - 1), ")"});
      case 4: return cat({"(", cond(depth - 1), " OR ", cond(depth - 1), ")"});
      // NOT needs no parentheses because every form cond() returns is a name, a call, a
      // parenthesised expression or another NOT.
      case 5: return "NOT " + cond(depth - 1);
      case 6: return "(" + num(depth - 1) + " IS NULL)";
      case 7: return cat({"(", str(depth - 1), " LIKE ", str(depth - 1), ")"});
      case 8: return cat({"(", num(depth - 1), " BETWEEN ", num(depth - 1), " AND ", num(depth - 1), ")"});
      case 9: return "(" + num(depth - 1) + " IN (1, 2, NULL))";
      case 10: return "t1.EXISTS(" + num(depth - 1) + ")";
      case 11: return cat({"(", date(depth - 1), " > ", date(depth - 1), ")"});
      default: return "b2";
    }
  }

  void statement(int level) {
    // Nested bodies are drawn at a higher level, so the limit caps the nesting however long the
    // input is. With no bytes left this writes n1 := 0.
    if (level > 6 || done()) {
      indent(level);
      out_ += cat({numTarget(), " := ", num(1), ";\n"});
      return;
    }
    indent(level);
    switch (pick(30)) {
      case 0: out_ += cat({numTarget(), " := ", num(3), ";\n"}); break;
      case 1: out_ += cat({strTarget(), " := ", str(3), ";\n"}); break;
      case 2: out_ += cat({flag() ? "b1" : "b2", " := ", cond(2), ";\n"}); break;
      case 3: out_ += cat({flag() ? "d1" : "r1.c", " := ", date(2), ";\n"}); break;
      case 4:
        // The header must be appended before statements() runs, since the body goes straight into
        // out_. The same order holds for every compound statement below.
        out_ += "IF " + cond(2) + " THEN\n";
        statements(level + 1, 3);
        if (flag()) {
          indent(level);
          out_ += "ELSIF " + cond(2) + " THEN\n";
          statements(level + 1, 2);
        }
        if (flag()) {
          indent(level);
          out_ += "ELSE\n";
          statements(level + 1, 2);
        }
        indent(level);
        out_ += "END IF;\n";
        break;
      case 5: {
        // Naming the index after the level keeps nested loops apart: a loop at level 1 uses k1 and
        // one directly inside it k2. Loops side by side may share a name.
        const std::string v = "k" + std::to_string(level);
        out_ += cat({"FOR ", v, " IN ", flag() ? "REVERSE " : "", num(1), " .. ", num(1), " LOOP\n"});
        // Added after the bounds are drawn, so they cannot mention the index, and removed after
        // the body, so later statements cannot either.
        params_.push_back(v);
        statements(level + 1, 3);
        params_.pop_back();
        indent(level);
        out_ += "END LOOP;\n";
        break;
      }
      case 6:
        out_ += "WHILE " + cond(2) + " LOOP\n";
        statements(level + 1, 3);
        indent(level + 1);
        // Changes i1 on each pass that gets this far, but the condition need not depend on i1. The
        // loop may run forever, so whoever runs the program must bound its steps.
        out_ += "i1 := i1 + 1;\n";
        indent(level);
        out_ += "END LOOP;\n";
        break;
      case 7:
        out_ += "LOOP\n";
        statements(level + 1, 3);
        indent(level + 1);
        // The test follows the body, so the body is entered at least once. As with WHILE, nothing
        // guarantees that the condition becomes true.
        out_ += "EXIT WHEN " + cond(2) + ";\n";
        indent(level);
        out_ += "END LOOP;\n";
        break;
      case 8:
        out_ += "BEGIN\n";
        statements(level + 1, 4);
        indent(level);
        out_ += "EXCEPTION\n";
        handlers(level);
        indent(level);
        out_ += "END;\n";
        break;
      case 9: {
        // The number -20002 is the one the declarations tie to e2, so that error can be caught by
        // name; -20999 has no declared name.
        const char* raises[] = {"RAISE e1;", "RAISE e2;", "RAISE NO_DATA_FOUND;", "RAISE VALUE_ERROR;",
                                "RAISE_APPLICATION_ERROR(-20002, 'app');", "RAISE_APPLICATION_ERROR(-20999, s1);"};
        // The surrounding IF keeps the statements that follow reachable.
        out_ += cat({"IF ", cond(1), " THEN ", raises[pick(6)], " END IF;\n"});
        break;
      }
      // The first and third arguments must be variables because p1 writes to them. In f1's body,
      // where p1 is not declared yet, NULL takes the place of the call so that the list still has
      // a statement.
      case 10: out_ += visible_ >= 2 ? "p1(n1, " + str(2) + ", s2);\n" : "NULL;\n"; break;
      case 11: out_ += cat({"t1(", num(2), ") := ", num(2), ";\n"}); break;
      case 12: out_ += cat({"t2(", str(1), ") := ", str(2), ";\n"}); break;
      case 13: {
        const char* ops[] = {"nt.EXTEND", "nt.EXTEND(2)", "nt.TRIM", "nt.DELETE", "va.EXTEND", "va.TRIM",
                             "t1.DELETE", "nn.EXTEND", "nt.TRIM(2)", "va.DELETE"};
        out_ += std::string(ops[pick(10)]) + ";\n";
        break;
      }
      case 14: out_ += "nt.DELETE(" + num(1) + ");\n"; break;
      case 15: out_ += cat({"nt(", num(1), ") := ", num(2), ";\n"}); break;
      case 16: out_ += cat({"va(", num(1), ") := ", str(2), ";\n"}); break;
      case 17: out_ += "SINK.PUT(" + str(3) + ");\n"; break;
      case 18: out_ += "r2 := r1;\n"; break;
      case 19: {
        const char* cs[] = {"nt := nums();", "nt := nums(1, NULL, 3);", "va := trio('p', 'q');", "nn := nt;",
                            "nn := NULL;", "t1 := t1;"};
        out_ += std::string(cs[pick(6)]) + "\n";
        break;
      }
      case 20:
        out_ += "DECLARE\n";
        indent(level + 1);
        // The size is 1 to 10, so the initial value may not fit: 'hello world' has 11 characters.
        out_ += cat({"q VARCHAR2(", std::to_string(1 + pick(10)), ") := ", str(1), ";\n"});
        indent(level);
        out_ += "BEGIN\n";
        // Pushed after the initial value is drawn, so q cannot refer to itself. In nested blocks q
        // appears in the list twice, and the pop removes the inner entry.
        strParams_.push_back("q");
        statements(level + 1, 3);
        strParams_.pop_back();
        indent(level);
        out_ += "EXCEPTION WHEN OTHERS THEN SINK.PUT(SQLERRM);\n";
        indent(level);
        out_ += "END;\n";
        break;
      case 21: out_ += "t2.DELETE(" + str(1) + ");\n"; break;
      // Passes b by name; the calls that str() writes leave it out and so use its default of 2.
      case 22: out_ += visible_ >= 3 ? cat({"s2 := g1(", str(2), ", b => ", num(1), ");\n"}) : "NULL;\n"; break;
      case 23: out_ += "i2 := " + num(2) + ";\n"; break;
      case 24: out_ += "n3 := " + num(2) + ";\n"; break;
      case 25: {
        // The counter runs through the whole program, so no two loops share a label, even across
        // subprograms.
        const std::string l = "l" + std::to_string(++labels_);
        out_ += "<<" + l + ">> LOOP\n";
        statements(level + 1, 2);
        indent(level + 1);
        // Ends the loop as long as the body leaves i1 alone: starting from 0 with a limit of 3,
        // the fifth pass finds i1 = 4 and exits after its body has run.
        out_ += "EXIT " + l + " WHEN i1 > " + std::to_string(pick(20)) + ";\n";
        indent(level + 1);
        out_ += "i1 := i1 + 1;\n";
        indent(level);
        out_ += "END LOOP " + l + ";\n";
        break;
      }
      case 26:
        // A RETURN with a value is valid only in a function, and returnsText_ picks the type that
        // matches its heading. The IF keeps later statements reachable.
        if (inFunction_) {
          out_ += cat({"IF ", cond(1), " THEN RETURN ", returnsText_ ? str(1) : num(1), "; END IF;\n"});
        } else {
          out_ += "NULL;\n";
        }
        break;
      case 27: out_ += "c1 := " + str(1) + ";\n"; break;
      case 28: out_ += "n1 := n1 + f1(" + num(1) + ");\n"; break;
      default: out_ += "NULL;\n"; break;
    }
  }

  void handlers(int level) {
    // Distinct names, OTHERS only last.
    const char* names[] = {"e1", "e2", "NO_DATA_FOUND", "ZERO_DIVIDE", "VALUE_ERROR", "SUBSCRIPT_BEYOND_COUNT"};
    // One to three handlers take neighbouring names from a random start, wrapping at 6. Three
    // names out of six cannot repeat: first = 5 gives SUBSCRIPT_BEYOND_COUNT, e1, e2.
    const unsigned n = 1 + pick(3);
    const unsigned first = pick(6);
    for (unsigned i = 0; i < n; ++i) {
      indent(level + 1);
      // flag() is reached only for the last handler, so the earlier ones use no byte here and
      // OTHERS cannot come before a named handler.
      if (i + 1 == n && flag()) {
        out_ += "WHEN OTHERS THEN\n";
      } else {
        out_ += std::string("WHEN ") + names[(first + i) % 6] + " THEN\n";
      }
      // A bare RAISE is valid only inside a handler, so it is written here and not in statement().
      // Used-up input takes this branch.
      if (pick(4) == 0) {
        indent(level + 2);
        out_ += "RAISE;\n";
      } else {
        statements(level + 2, 2);
      }
    }
  }

  // A view, not a copy: the caller's bytes must stay alive while the program is generated.
  std::span<const std::uint8_t> bytes_;
  // Only moves forward, so each byte is used at most once.
  std::size_t at_ = 0;
  std::string out_;
  bool inFunction_ = false;
  bool returnsText_ = false;
  int visible_ = 4;  // subprograms visible: f1 from 1, p1 from 2, g1 from 3
  int labels_ = 0;
  std::vector<std::string> assignable_;  // numeric parameters and locals that may be assigned
  // Numeric names that may be read: parameters, locals and the indexes of the open FOR loops.
  // Names in assignable_ belong here as well.
  std::vector<std::string> params_;
  // String names that may be read: parameters, and q inside the blocks that declare it.
  std::vector<std::string> strParams_;
};

}  // namespace

// A new generator for each call keeps calls independent, so equal bytes give equal text. The
// returned string is a copy and does not refer to the input.
std::string generateProgram(std::span<const std::uint8_t> bytes) { return Gen(bytes).program(); }

}  // namespace engine::fuzz

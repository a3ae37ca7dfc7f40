// QZPTI: the lines the self-test prints, byte for byte, in both directions
// and for every scalar type; failures print the row's failure line and the
// error stack and raise nothing.
#include <gtest/gtest.h>

#include "misc_fixture.h"
#include "packages/qzpti.h"

namespace {

class PtiTest : public miscfx::MiscTest {
 protected:
  // The package and the t020 procedures are compiled anew for each test, apart from the one file
  // that skip names.
  void SetUp() override {
    MiscTest::SetUp();
    for (const char* f : {"qzpti.hvs", "qzpti_body.hvs", "t020_c2hvs0.hvs", "t020_c2hvs1.hvs", "t020_c2hvs2.hvs",
                          "t020_c2hvs3.hvs", "t020_c2hvs4.hvs"})
      if (std::string(f) != skip) compileFrom("qzpti/", f);
  }
  // Has to be set before PtiTest::SetUp runs, which reads it; left alone, every file in the list
  // is compiled.
  std::string skip;
};

TEST_F(PtiTest, HalvecToNativeRowsPrintWhatTheyReceive) {
  // The calls to TESTHVS2C0 through TESTHVS2C4 pass one input, one in-out and one output argument.
  // The native side prints the first two as it receives them, then the block prints what came back
  // in the last two.
  line(
      "DECLARE c1 VARCHAR2(20); c2 VARCHAR2(20); n1 NUMBER; n2 NUMBER; d1 DATE; d2 DATE;"
      " b1 BOOLEAN; b2 BOOLEAN; i1 HVS_INTEGER; i2 HVS_INTEGER; c10 VARCHAR2(10);"
      " FUNCTION s(b BOOLEAN) RETURN VARCHAR2 IS BEGIN RETURN CASE b WHEN TRUE THEN 'T' WHEN FALSE THEN 'F' ELSE 'N' END; END;"
      " BEGIN"
      " QZPTI.TESTHVS2C0('a', c1, c2); TEXT_IO.PUT_LINE(c1 || '|' || NVL(c2, 'null'));"
      " c1 := 'in'; QZPTI.TESTHVS2C0(NULL, c1, c2); TEXT_IO.PUT_LINE(c1 || '|' || c2);"
      " n1 := 7; QZPTI.TESTHVS2C1(-3, n1, n2); TEXT_IO.PUT_LINE(n1 || '|' || n2);"
      " d1 := TO_DATE('2026-12-15', 'YYYY-MM-DD');"
      " QZPTI.TESTHVS2C2(NULL, d1, d2); TEXT_IO.PUT_LINE(TO_CHAR(d1, 'DD-MM') || '|' || TO_CHAR(d2, 'DD-MM'));"
      " b1 := NULL; QZPTI.TESTHVS2C3(TRUE, b1, b2); TEXT_IO.PUT_LINE(s(b1) || s(b2));"
      " QZPTI.TESTHVS2C4(NULL, i1, i2); TEXT_IO.PUT_LINE(i1 || '|' || NVL(TO_CHAR(i2), 'null'));"
      " TEXT_IO.PUT_LINE(QZPTI.TESTHVS2C6 || '|' || QZPTI.TESTHVS2C7 || '|' || QZPTI.GETCHAR10);"
      " c1 := 'abcdefghijkl'; n1 := 1; n2 := NULL; c2 := 'x';"
      " QZPTI.TESTHVS2C5(c1, n1, n2, c2); TEXT_IO.PUT_LINE(c1 || '|' || n1 || '|' || n2 || '|' || c2);"
      " n1 := NULL; QZPTI.TESTHVS2C5(c1, n1, n2, c2); TEXT_IO.PUT_LINE(NVL(TO_CHAR(n2), 'null'));"
      " QZPTI.SETRECORDCHAR('0123456789abcdefghijXYZ', c1); TEXT_IO.PUT_LINE(c1);"
      " END;");
  // The output argument comes back NULL when the in-out one arrived as NULL, whatever the input
  // was: TRUE with NULL gives F and N, while NULL with 15-DEC gives 15-12 and 25-12. A NULL
  // VARCHAR2 prints as nothing, the other types print NULL. Long texts are cut: of the 12 letters
  // in c1 only the 10 up to j arrive, and the 23 characters given to SETRECORDCHAR come back as
  // 20.
  EXPECT_EQ(take(),
            "-> Arg0: a\n-> Arg1: \n"
            "ARG1 OUT|null\n"
            "-> Arg0: \n-> Arg1: in\n"
            "ARG1 OUT|ARG2 OUT\n"
            "-> Arg0: -3\n-> Arg1: 7\n"
            "111|112\n"
            "-> Arg0: NULL\n-> Arg1: 15-DEC-26\n"
            "15-12|25-12\n"
            "-> Arg0: TRUE\n-> Arg1: NULL\n"
            "FN\n"
            "-> Arg0: NULL\n-> Arg1: NULL\n"
            "111|null\n"
            "Hello World|69|0123456789\n"
            "-> char1: abcdefghij, num1: 1, num2: NULL, char2: x\n"
            "char1 OUT|111|112|char2 OUT\n"
            "-> char1: char1 OUT, num1: NULL, num2: 112, char2: char2 OUT\n"
            "null\n"
            "0123456789abcdefghij\n");
  EXPECT_EQ(env.errors().count(), 0);
}

TEST_F(PtiTest, NativeToHalvecRunsEveryTypeThenTheEntryPoint) {
  // The CASE has no ELSE, so the output would end in an empty line instead of entered if the flag
  // were not true.
  line("BEGIN QZPTI.TESTC2HVS; TEXT_IO.PUT_LINE(CASE WHEN QZPTI.ENTERED THEN 'entered' END); END;");
  // In the null rounds the first argument prints a fallback, NO ARG0, -1, 31-DEC-99 or FALSE,
  // while the second stays NULL, which prints as nothing for CHARs.
  EXPECT_EQ(take(),
            "Test passing CHARs when calling Halvec from C\n"
            "<- Arg1: ARG0 IN\n<- Arg2: ARG1 IN\n"
            "Test passing null CHARs when calling Halvec from C\n"
            "<- Arg1: NO ARG0\n<- Arg2:\n"
            "Test passing NUMBERs when calling Halvec from C\n"
            "<- Arg1: 100\n<- Arg2: 101\n"
            "Test passing null NUMBERs when calling Halvec from C\n"
            "<- Arg1: -1\n<- Arg2: NULL\n"
            "Test passing DATEs when calling Halvec from C\n"
            "<- Arg1: 01-DEC-91\n<- Arg2: 11-DEC-91\n"
            "Test passing null DATEs when calling Halvec from C\n"
            "<- Arg1: 31-DEC-99\n<- Arg2: NULL\n"
            "Test passing BOOLEANs when calling Halvec from C\n"
            "<- Arg1: TRUE\n<- Arg2: TRUE\n"
            "Test passing null BOOLEANs when calling Halvec from C\n"
            "<- Arg1: FALSE\n<- Arg2: NULL\n"
            "Test passing HVS_INTEGERs when calling Halvec from C\n"
            "<- Arg1: 100\n<- Arg2: 101\n"
            "Test passing null HVS_INTEGERs when calling Halvec from C\n"
            "<- Arg1: -1\n<- Arg2: NULL\n"
            "entered\n");
}

// 1e12 is far above 2147483647, the largest signed 4-byte integer. The block has no exception
// handler, so its second statement prints only if the failed call returns normally.
TEST_F(PtiTest, FailuresPrintTheirLineAndRaiseNothing) {
  // A NUMBER beyond a 4-byte integer.
  line("DECLARE n NUMBER := 1; m NUMBER; BEGIN QZPTI.TESTHVS2C1(1e12, n, m); TEXT_IO.PUT_LINE('went on'); END;");
  const std::string out = take();
  // Searching backwards from position 0 can match only at the start, so this tests that the output
  // begins with the failure line. The error stack printed after it is not compared.
  EXPECT_EQ(out.rfind("\nQZPTI.TESTHVS2C1 Failed!\n", 0), 0u) << out;
  EXPECT_NE(out.find("went on\n"), std::string::npos);
}

class PtiMissingTest : public PtiTest {
 protected:
  void SetUp() override {
    // Set before the base SetUp, which reads it while compiling. The file left out serves the DATE
    // round.
    skip = "t020_c2hvs2.hvs";
    PtiTest::SetUp();
  }
};

TEST_F(PtiMissingTest, AMissingProcedureEndsTheRunAfterItsHeading) {
  line("BEGIN QZPTI.TESTC2HVS; TEXT_IO.PUT_LINE('went on'); END;");
  const std::string out = take();
  // The CHAR and NUMBER rounds complete first. A heading is printed before its call is tried, so
  // the DATE heading is there and the failure line follows at once, starting with a line feed of
  // its own.
  const std::string head =
      "Test passing CHARs when calling Halvec from C\n"
      "<- Arg1: ARG0 IN\n<- Arg2: ARG1 IN\n"
      "Test passing null CHARs when calling Halvec from C\n"
      "<- Arg1: NO ARG0\n<- Arg2:\n"
      "Test passing NUMBERs when calling Halvec from C\n"
      "<- Arg1: 100\n<- Arg2: 101\n"
      "Test passing null NUMBERs when calling Halvec from C\n"
      "<- Arg1: -1\n<- Arg2: NULL\n"
      "Test passing DATEs when calling Halvec from C\n"
      "\nQZPTI.TESTC2HVS Failed!\n";
  EXPECT_EQ(out.substr(0, head.size()), head);
  // The last 8 characters are went on and its line feed; the error text between the two checked
  // parts is left open.
  EXPECT_EQ(out.substr(out.size() - 8), "went on\n");
}

}  // namespace

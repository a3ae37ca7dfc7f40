// DESCRIBE of a package lists its subprograms through the declaration
// formatter, prefixes of STANDARD dropped.
#include "interp_fixture.h"

#include <cstdio>
#include <string>

namespace {

using namespace qz;

class DescribeTest : public interpfx::InterpTest {};

// The sections of a unit's description in their order: the units it
// depends on, then each again as the compiled form refers to it (type word
// and owner), the units that use it, and last a specification's
// subprograms.
TEST_F(DescribeTest, UnitSectionsComeInOrder) {
  ASSERT_EQ(line("PACKAGE pk IS\n  PROCEDURE p;\nEND;"), 0) << take();
  ASSERT_EQ(line("PACKAGE BODY pk IS\n  PROCEDURE p IS BEGIN NULL; END;\nEND;"), 0) << take();
  ASSERT_EQ(line("PROCEDURE u IS\nBEGIN\n  pk.p;\nEND;"), 0) << take();
  take();
  ASSERT_EQ(line(".describe procedure u"), 0) << take();
  EXPECT_EQ(take(),
            "Procedure Body U\n"
            "  Parameters:\n"
            "  Not stored\n"
            "  Compiled\n"
            "  Not open for editing\n"
            "  Depends on:\n"
            "    Package Spec PK\n"
            "  Refers to Package PK of the session\n"
            "  Used by:\n");
  ASSERT_EQ(line(".describe package pk spec"), 0) << take();
  const std::string d = take();
  EXPECT_NE(d.find("  Used by:\n    Package Body PK\n    Procedure Body U\n  Subprograms:\n    PROCEDURE p;\n"),
            std::string::npos)
      << d;
  // A specification without a compiled form lists no declarations.
  line("PACKAGE bad IS\n  PROCEDURE p;\n  v nosuchtype;\nEND;");
  env.errors().clear();
  take();
  ASSERT_EQ(line(".describe package bad spec"), 0) << take();
  const std::string b = take();
  EXPECT_NE(b.find("Package Spec BAD"), std::string::npos) << b;
  EXPECT_EQ(b.find("Subprograms:"), std::string::npos) << b;
}

// A qualified name finds the unit in the namespace its leading parts name,
// from the root when it starts with "/"; a plain name looks only in the
// current namespace.
TEST_F(DescribeTest, QualifiedNamesLookInTheirNamespace) {
  ASSERT_EQ(line(".create namespace inner"), 0) << take();
  ASSERT_EQ(line(".set namespace inner"), 0) << take();
  ASSERT_EQ(line("PROCEDURE deep IS BEGIN NULL; END;"), 0) << take();
  ASSERT_EQ(line(".set namespace /"), 0) << take();
  take();
  struct Case {
    const char* command;
    int rc;
  };
  for (const Case& c : {Case{".describe procedure inner/deep", 0}, Case{".describe procedure /inner/deep", 0},
                        Case{".describe procedure deep", kQziinFailed},
                        Case{".describe procedure nowhere/deep", kQziinFailed},
                        Case{".describe procedure inner/other", kQziinFailed}}) {
    EXPECT_EQ(line(c.command), c.rc) << c.command;
    const std::string d = take();
    if (c.rc == 0) {
      EXPECT_EQ(d.rfind("Procedure Body DEEP\n", 0), 0u) << c.command << "\n" << d;
    }
    env.errors().clear();
  }
}

TEST_F(DescribeTest, PackageListsItsSubprogramDeclarations) {
  ASSERT_EQ(line("PACKAGE pk IS\n"
                 "  FUNCTION f (a IN NUMBER) RETURN NUMBER;\n"
                 "  PROCEDURE p;\n"
                 "  FUNCTION g RETURN NUMBER;\n"
                 "  PROCEDURE q (x OUT STANDARD.VARCHAR2);\n"
                 "END;"),
            0)
      << take();
  take();
  ASSERT_EQ(line(".describe package pk spec"), 0) << take();
  const std::string d = take();
  EXPECT_NE(d.find("  Subprograms:\n"
                   "    FUNCTION f (a IN NUMBER) RETURN NUMBER;\n"
                   "    PROCEDURE p;\n"
                   "    FUNCTION g RETURN NUMBER;\n"
                   "    PROCEDURE q (x OUT VARCHAR2);\n"),
            std::string::npos)
      << d;
}

// SIZE prints, before the unit's own lines, the source's length in
// characters, the image's debugger part and code part, and their sum; a
// unit that did not compile has no image.
TEST_F(DescribeTest, SizeReportsTheSourceAndTheImagesParts) {
  struct Case {
    const char* name;
    const char* text;
    bool compiled;
    bool debug;
  };
  const Case cases[] = {
      {"plain", "PROCEDURE plain IS\nBEGIN\n  NULL;\nEND;", true, false},
      {"vars", "PROCEDURE vars IS\n  a NUMBER := 1;\n  b VARCHAR2(20) := '\xC3\xA9t\xC3\xA9';\nBEGIN\n  a := a + 1;\nEND;", true, true},
      {"broken", "PROCEDURE broken IS\nBEGIN\n  a := ;\nEND;", false, false},
  };
  for (const Case& c : cases) {
    line(c.text);
    take();
    ASSERT_EQ(line(std::string(".describe procedure ") + c.name + " size"), 0) << take();
    const std::string d = take();
    long source = -1, debug = -1, code = -1, total = -1;
    const std::size_t at = d.find("  Source size");
    ASSERT_NE(at, std::string::npos) << d;
    ASSERT_EQ(std::sscanf(d.c_str() + at,
                          "  Source size %ld\n  Debug information size %ld\n  Code size %ld\n  Total size %ld",
                          &source, &debug, &code, &total),
              4)
        << d;
    EXPECT_LT(at, d.find("Procedure")) << "the sizes come first: " << d;
    EXPECT_GT(source, 0) << c.name;
    EXPECT_EQ(total, source + debug + code) << c.name;
    EXPECT_EQ(code > 0, c.compiled) << c.name;
    EXPECT_EQ(debug > 0, c.debug) << c.name;
  }
  // Characters, not bytes: the same text with two unaccented letters
  // (one byte each instead of two) has the same source size.
  auto sourceSize = [&](const char* name) {
    line(std::string(".describe procedure ") + name + " size");
    const std::string d = take();
    long n = -1;
    const std::size_t at = d.find("  Source size");
    EXPECT_NE(at, std::string::npos) << d;
    if (at != std::string::npos) std::sscanf(d.c_str() + at, "  Source size %ld", &n);
    return n;
  };
  line("PROCEDURE vart IS\n  a NUMBER := 1;\n  b VARCHAR2(20) := 'ete';\nBEGIN\n  a := a + 1;\nEND;");
  take();
  EXPECT_EQ(sourceSize("vars"), sourceSize("vart"));
}

}  // namespace

// DESCRIBE of a package lists its subprograms through the declaration
// formatter, prefixes of STANDARD dropped.
#include "interp_fixture.h"

namespace {

using namespace qz;

class DescribeTest : public interpfx::InterpTest {};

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

}  // namespace

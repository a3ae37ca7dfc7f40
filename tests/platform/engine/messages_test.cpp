/*
 * Checks the message catalogue's order and lookup, and how diagnostics are printed for drivers and
 * files and listed for tools by position.
 */
#include "engine/messages.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(Messages, CatalogueHoldsEachNumberOnceWithItsSeverity) {
  // Starts below 0 so that the strict comparison covers the first entry too; equal neighbours fail
  // like descending ones, which rules out duplicates.
  int prev = -1;
  for (const MessageInfo& m : messageCatalogue()) {
    EXPECT_LT(prev, m.number);
    prev = m.number;
    EXPECT_FALSE(m.text.empty()) << m.number;
  }
  ASSERT_NE(findMessage(150), nullptr);
  EXPECT_EQ(findMessage(150)->severity, Severity::Error);
  EXPECT_EQ(findMessage(801)->severity, Severity::Warning);
  EXPECT_EQ(findMessage(503)->severity, Severity::Info);
  EXPECT_EQ(findMessage(900)->severity, Severity::Fatal);
  EXPECT_EQ(findMessage(102), nullptr);
}

TEST(Messages, DriverLineFormat) {
  Diagnostic d{150, 1, 3, 7, 42, "unexpected token"};
  EXPECT_EQ(formatDiagnostic(d), "3:7 150 unexpected token");
  EXPECT_EQ(formatFileDiagnostic("a/b.hvs", d), "a/b.hvs:3:7: 150 unexpected token");
}

TEST(Messages, ToolsListMessagesByPositionWithoutTheSummary) {
  const std::vector<Diagnostic> all = {
      {801, 2, 9, 1, 0, "late warning"},  {300, 1, 2, 5, 0, "first"},  {302, 1, 9, 1, 0, "same place, later"},
      {0, 3, 0, 0, 0, "1 errors"},        {150, 1, 2, 1, 0, "earlier column"},
  };
  // The entry without a position is dropped. 801 and 302 share 9:1 and keep their input order,
  // which needs a stable sort.
  std::vector<std::string> got;
  for (const Diagnostic& d : positionedMessages(all)) got.push_back(formatDiagnostic(d));
  EXPECT_EQ(got, (std::vector<std::string>{"2:1 150 earlier column", "2:5 300 first", "9:1 801 late warning",
                                           "9:1 302 same place, later"}));
}

}  // namespace
}  // namespace engine

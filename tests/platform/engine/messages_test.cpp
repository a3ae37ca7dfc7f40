#include "engine/messages.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(Messages, CatalogueHoldsEachNumberOnceWithItsSeverity) {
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
}

}  // namespace
}  // namespace engine

// The server versions that can open the server-side debugging link.
#include <gtest/gtest.h>

#include "exec/qzpprstop.h"
#include "foundation/qzpoc.h"

namespace {

TEST(Qzppr, LinkOpensFrom734ExceptBefore804) {
  struct Case {
    const char* banner;
    bool linkable;
  };
  const Case cases[] = {
      {"7.3.3.9.9", false}, {"7.3.4.0.0", true}, {"7.3.5", true},   {"8.0.0.0.0", false},
      {"8.0.2.0.0", false}, {"8.0.3.9.9", false}, {"8.0.4.0.0", true}, {"8.1.7.0.0", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qz::qzpprlinkable(qz::qzpocparseversion(c.banner)), c.linkable) << c.banner;
  // Ours: the database reports 8.1.7.
  EXPECT_TRUE(qz::qzpprlinkable(qz::qzpocparseversion("Halvec Database Release 8.1.7.0.0 - Production")));
  EXPECT_FALSE(qz::qzpprlinkable(0));
}

}  // namespace

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// The fuzz entry over seeded random inputs: it aborts on any broken
// invariant (a signal left up, an event left queued, an error not printed).
TEST(JavaEventFuzz, RandomEventsLeaveQueueSignalAndErrorsInStep) {
  std::mt19937 gen(24);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint8_t> in(gen() % 512);
    for (auto& b : in) b = static_cast<std::uint8_t>(gen() % 4 ? gen() % 0x18 : gen());
    EXPECT_EQ(LLVMFuzzerTestOneInput(in.data(), in.size()), 0);
  }
  const std::uint8_t known[] = {5, 255, 3, 5, 'S', 't', 'a', 'c', 'k', 0x11, 2, '6', '5', 0x15, 0, 6, 255, 0x8E, 255};
  EXPECT_EQ(LLVMFuzzerTestOneInput(known, sizeof known), 0);
}

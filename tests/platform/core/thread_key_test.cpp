/*
 * Checks that a thread key keeps a separate pointer per thread, starting at null, and that both
 * clocks give plausible values.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "core/clock.h"
#include "core/thread_key.h"

TEST(ThreadKey, ValuesArePerThreadAndPerKey) {
  int a = 1, b = 2;
  core::ThreadKey<int> key;
  EXPECT_EQ(key.get(), nullptr);
  key.set(&a);
  // Starts non-null, so the null seen after join proves that the other thread really read the key.
  int* seenInOther = &b;
  std::thread t([&] {
    seenInOther = key.get();
    key.set(&b);
  });
  t.join();
  EXPECT_EQ(seenInOther, nullptr);
  EXPECT_EQ(key.get(), &a);

  // A dropped key's slot, handed to a new key, starts out empty.
  auto first = std::make_unique<core::ThreadKey<int>>();
  first->set(&a);
  first.reset();
  core::ThreadKey<int> second;
  EXPECT_EQ(second.get(), nullptr);
}

TEST(Clock, Advances) {
  int64_t m0 = core::millis(), w0 = core::wallMillis();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(core::millis() - m0, 20);
  EXPECT_GT(w0, int64_t{1600000000000});  // after September 2020
}

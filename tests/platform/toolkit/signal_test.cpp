// The cross-thread signal: raised from another thread, handled on the UI
// thread again and again until reset, and no raise lost to a reset that
// races with it; close requests a handler may refuse.
#include <QTest>

#include <mutex>
#include <thread>

#include "fixture.h"
#include "toolkit/session.h"
#include "toolkit/signal.h"

using namespace toolkit;

namespace {

TEST(Signal, HandlerRunsUntilResetAndNothingRaisedIsLost) {
  tktest::app();
  // A producer thread queues numbers and raises; the handler drains the
  // queue and resets. Items queued between the drain and the reset must be
  // picked up by a later call.
  std::mutex m;
  std::vector<int> queue;
  std::vector<int> got;
  Signal* sig = nullptr;
  Signal signal([&] {
    {
      std::lock_guard l(m);
      got.insert(got.end(), queue.begin(), queue.end());
      queue.clear();
    }
    std::this_thread::yield();  // widen the window for a raise before the reset
    sig->reset();
  });
  sig = &signal;
  constexpr int kItems = 20000;
  std::thread producer([&] {
    for (int i = 0; i < kItems; ++i) {
      {
        std::lock_guard l(m);
        queue.push_back(i);
      }
      signal.raise();
    }
  });
  auto done = [&] {
    std::lock_guard l(m);
    return got.size() == static_cast<std::size_t>(kItems);
  };
  // The loop runs while the producer raises; it must not hold the lock
  // while the handler may run.
  for (int spins = 0; spins < 20000 && !done(); ++spins) QTest::qWait(1);
  producer.join();
  QTest::qWait(20);
  ASSERT_EQ(got.size(), static_cast<std::size_t>(kItems));
  for (int i = 0; i < kItems; ++i) ASSERT_EQ(got[static_cast<std::size_t>(i)], i);
}

TEST(Signal, WithoutResetTheHandlerIsCalledAgainOnEveryPass) {
  tktest::app();
  int calls = 0;
  Signal* sig = nullptr;
  Signal signal([&] {
    if (++calls == 3) sig->reset();
  });
  sig = &signal;
  QTest::qWait(5);
  EXPECT_EQ(calls, 0);  // nothing raised, nothing called
  signal.raise();
  QTest::qWait(20);
  EXPECT_EQ(calls, 3);
}

TEST(CloseRequest, AHandlerMayRefuseAndOtherwiseClosesTheWindow) {
  tktest::app();
  auto file = tktest::layouts("[window w]\n[box w/root]\n");
  Session s;
  prefs::LoadError e;
  Window w = s.instantiateWindow(*file, "w", e);
  s.show(w);
  EXPECT_EQ(s.requestClose(w), Status::Ok);  // no handler: hidden
  EXPECT_FALSE(s.isShown(w));
  s.show(w);
  bool refuse = true;
  s.addWindowHandler(w, [&](Session& ss, Event& ev) {
    if (ev.code != EventCode::CloseRequest) return;
    if (refuse) ev.done = 1;
    else ss.destroy(ev.window);
  });
  EXPECT_EQ(s.requestClose(w), Status::Refused);
  EXPECT_TRUE(s.isShown(w));
  refuse = false;
  EXPECT_EQ(s.requestClose(w), Status::Ok);
  EXPECT_EQ(s.requestClose(w), Status::StaleHandle);
  EXPECT_TRUE(s.windows().empty());
}

}  // namespace

// The debugger UI's event queue with the toolkit's own signal: a thread
// posts while the event loop dispatches one event per handler call.
#include <QApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "fixture.h"
#include "javaui/qzudsqueue.h"
#include "ui/qzudsui.h"

TEST(DebuggerEvents, ToolkitSignalLosesNoEventAcrossResets) {
  uitest::app();
  constexpr int kEvents = 20000;
  std::unique_ptr<qz::qzudsqueue> queue;
  int next = 0;
  bool inOrder = true;
  auto signal = ui::qzudsmakesignal([&] {
    if (auto e = queue->take()) {
      inOrder = inOrder && e->argument == std::to_string(next);
      ++next;
    }
  });
  queue = std::make_unique<qz::qzudsqueue>(*signal);
  std::thread poster([&] {
    for (int i = 0; i < kEvents; ++i) queue->post({1, std::to_string(i)});
  });
  QElapsedTimer t;
  t.start();
  while (next < kEvents && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  poster.join();
  EXPECT_EQ(next, kEvents);
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(queue->size(), 0u);
}

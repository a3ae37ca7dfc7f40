// The debugger UI's events: a thread posts 200,000 events into the session's
// queue, which raises the toolkit's signal, while the event loop takes one
// event per handler call; against plain Qt queued calls (the event a queued
// signal posts to its receiver's thread) carrying the same payload from the
// same kind of thread. Prints events per second of both and
// the ratio (best of three each, one run, offscreen).
#include "common/usage.h"
#include <QCoreApplication>
#include <QObject>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "javaui/qzudsqueue.h"
#include "ui/qzudsui.h"

namespace {

constexpr int kEvents = 200000;

double best(const std::function<double()>& run) {
  double b = 1e9;
  for (int i = 0; i < 3; ++i) b = std::min(b, run());
  return b;
}

double viaQueue() {
  std::unique_ptr<qz::qzudsqueue> queue;
  int got = 0;
  auto signal = ui::qzudsmakesignal([&] {
    if (queue->take()) ++got;
  });
  queue = std::make_unique<qz::qzudsqueue>(*signal);
  const auto t0 = std::chrono::steady_clock::now();
  std::thread poster([&] {
    for (int i = 0; i < kEvents; ++i) queue->post({5, std::to_string(i)});
  });
  while (got < kEvents) QCoreApplication::processEvents(QEventLoop::AllEvents);
  poster.join();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double viaQt() {
  QObject receiver;
  int got = 0;
  const auto t0 = std::chrono::steady_clock::now();
  std::thread poster([&] {
    for (int i = 0; i < kEvents; ++i) {
      QMetaObject::invokeMethod(
          &receiver, [&got, n = 5, text = QString::number(i)] { got += n == 5 && !text.isEmpty(); },
          Qt::QueuedConnection);
    }
  });
  while (got < kEvents) QCoreApplication::processEvents(QEventLoop::AllEvents);
  poster.join();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

constexpr const char* kUsage =
    "usage: bench_jevent\n\nThe debugger UI's event queue and signal against plain Qt queued calls.\n";

int main(int argc, char** argv) {
  if (auto rc = common::usageExit(argc, argv, kUsage, {})) return *rc;
  QCoreApplication app(argc, argv);
  const double q = best(viaQueue);
  const double qt = best(viaQt);
  std::printf("queue and toolkit signal: %.0f events/s\n", kEvents / q);
  std::printf("Qt queued calls:          %.0f events/s\n", kEvents / qt);
  std::printf("ratio (time, queue / Qt): %.2f (aim: at most 2)\n", q / qt);
  return 0;
}

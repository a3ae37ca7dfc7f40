// The cross-thread signal: raise counts and schedules one queued call; the
// call runs the handler while raises are not all taken back by resets, and
// schedules itself again for the next pass of the loop.
#include "toolkit/signal.h"

#include <QCoreApplication>
#include <QObject>

namespace toolkit {

Signal::Signal(std::function<void()> handler)
    : handler_(std::move(handler)), receiver_(std::make_unique<QObject>()) {}

Signal::~Signal() = default;

void Signal::raise() {
  raised_.fetch_add(1, std::memory_order_acq_rel);
  schedule();
}

void Signal::schedule() {
  if (scheduled_.exchange(true, std::memory_order_acq_rel)) return;
  // Thread-safe: the call is queued to the receiver's (the UI) thread, and
  // dropped should the receiver go first.
  QMetaObject::invokeMethod(receiver_.get(), [this] { dispatch(); }, Qt::QueuedConnection);
}

void Signal::reset() { taken_ = seen_; }

void Signal::dispatch() {
  scheduled_.store(false, std::memory_order_release);
  seen_ = raised_.load(std::memory_order_acquire);
  if (seen_ == taken_) return;
  handler_();
  // Not reset, or raised again meanwhile: call again on the next pass.
  if (raised_.load(std::memory_order_acquire) != taken_) schedule();
}

}  // namespace toolkit

// The cross-thread signal: raise counts and, when nothing is scheduled yet,
// queues one call that starts a zero timer; the timer runs the handler on
// every pass of the loop while raises are not all taken back by resets, and
// stops once they are. Repeating by timer costs no posted event and no
// wake-up of the loop per pass.
#include "toolkit/signal.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

namespace toolkit {

Signal::Signal(std::function<void()> handler)
    : handler_(std::move(handler)), receiver_(std::make_unique<QObject>()) {
  timer_ = new QTimer(receiver_.get());  // owned by the receiver
  timer_->setInterval(0);
  QObject::connect(timer_, &QTimer::timeout, receiver_.get(), [this] { dispatch(); });
}

Signal::~Signal() = default;

void Signal::raise() {
  raised_.fetch_add(1, std::memory_order_acq_rel);
  schedule();
}

void Signal::schedule() {
  if (scheduled_.exchange(true, std::memory_order_acq_rel)) return;
  // Thread-safe: the call is queued to the receiver's (the UI) thread, and
  // dropped should the receiver go first.
  QMetaObject::invokeMethod(receiver_.get(), [this] { timer_->start(); }, Qt::QueuedConnection);
}

void Signal::reset() { taken_ = seen_; }

void Signal::dispatch() {
  seen_ = raised_.load(std::memory_order_acquire);
  if (seen_ != taken_) handler_();
  // Not reset, or raised again meanwhile: the timer calls again on the next pass.
  if (raised_.load(std::memory_order_acquire) != taken_) return;
  timer_->stop();
  scheduled_.store(false, std::memory_order_release);
  // A raise that found the signal still scheduled just before: start again.
  if (raised_.load(std::memory_order_acquire) != taken_ && !scheduled_.exchange(true, std::memory_order_acq_rel))
    timer_->start();
}

}  // namespace toolkit

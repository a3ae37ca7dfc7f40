// The debugger UI's event queue: the one structure that the Java listener thread.
#include "javaui/qzudsqueue.h"

namespace qz {

void qzudsqueue::post(qzudsevent event) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  signal_.raise();
}

std::optional<qzudsevent> qzudsqueue::take() {
  std::lock_guard lock(mutex_);
  if (events_.empty()) {
    signal_.reset();
    return std::nullopt;
  }
  qzudsevent e = std::move(events_.front());
  events_.pop_front();
  if (events_.empty()) signal_.reset();
  return e;
}

std::size_t qzudsqueue::size() const {
  std::lock_guard lock(mutex_);
  return events_.size();
}

}  // namespace qz

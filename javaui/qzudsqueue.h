// The debugger UI's event queue: the one structure that the Java listener
// thread (which appends) and the UI thread (which takes) both change.
//
// The poster appends and then raises the signal; the taker removes the
// oldest event and resets the signal, under the queue's lock, when that
// leaves the queue empty. A post racing with the reset therefore either
// lands before the emptiness test (and is taken later) or raises after the
// reset: no event waits in the queue with the signal down.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace qz {

// A signal of the toolkit: raise from any thread makes the event loop call
// its handler again and again until reset.
class qzudssignal {
 public:
  virtual ~qzudssignal() = default;
  virtual void raise() = 0;
  virtual void reset() = 0;
};

struct qzudsevent {
  std::int32_t number = 0;
  std::optional<std::string> argument;  // absent: no text (or its fetch failed)
};

class qzudsqueue {
 public:
  explicit qzudsqueue(qzudssignal& signal) : signal_(signal) {}

  // Any thread: appends the event, then raises the signal.
  void post(qzudsevent event);
  // UI thread: the oldest event; resets the signal when none is left.
  std::optional<qzudsevent> take();
  std::size_t size() const;

 private:
  qzudssignal& signal_;
  mutable std::mutex mutex_;
  std::deque<qzudsevent> events_;
};

}  // namespace qz

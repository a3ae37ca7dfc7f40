// Observer lists: watchers register an event mask, a callback and their data;
// the owner of the list notifies it with event bits, and every registration
// whose mask shares a bit with them is called, in registration order.
//
// Callbacks may add and remove registrations (their own included) and may
// even destroy the list while it is being notified:
// - a registration removed during a notify is not called from then on;
// - a registration added during a notify is called from the next notify on;
// - when the list is destroyed, the running notify calls nobody else.
#pragma once

#include <cstdint>
#include <memory>

#include "common/msgcode.h"

namespace common {

class Env;

using ObserverFn = MsgCode (*)(Env& env, void* data, std::uint32_t bits, void* sender,
                               void* data2);

class ObserverList {
 public:
  ObserverList();
  ~ObserverList();
  ObserverList(const ObserverList&) = delete;
  ObserverList& operator=(const ObserverList&) = delete;

  void add(std::uint32_t mask, ObserverFn callback, void* data, void* data2 = nullptr);
  // True when a live registration has exactly this mask, callback and data.
  bool find(std::uint32_t mask, ObserverFn callback, const void* data) const;
  // Drops every registration of the data; the number dropped.
  int remove(const void* data);
  // Live registrations.
  int count() const;

  // Calls callback(env, data, bits, sender, data2) for each registration
  // whose mask intersects the bits. Every such registration is called even
  // when an earlier one fails; the result is the first failing code, or 0.
  MsgCode notify(Env& env, void* sender, std::uint32_t bits);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace common

// Observer lists: watchers register an event mask, a callback and their data.
#include "common/observers.h"

#include <algorithm>
#include <vector>

namespace common {

namespace {
struct Registration {
  std::uint32_t mask;
  ObserverFn callback;
  void* data;
  void* data2;
  bool live;
};
}  // namespace

// Held by the list and, while a notify runs, by the notify itself, so that a
// callback that destroys the list leaves the running loop something valid.
struct ObserverList::State {
  std::vector<Registration> regs;
  int notifying = 0;  // nesting depth of running notifies
  bool destroyed = false;

  // Dead registrations stay in place while a notify walks by index.
  void compact() {
    if (notifying == 0)
      std::erase_if(regs, [](const Registration& r) { return !r.live; });
  }
};

ObserverList::ObserverList() : state_(std::make_shared<State>()) {}

ObserverList::~ObserverList() {
  state_->destroyed = true;
  for (auto& r : state_->regs) r.live = false;
}

void ObserverList::add(std::uint32_t mask, ObserverFn callback, void* data, void* data2) {
  state_->regs.push_back({mask, callback, data, data2, true});
}

bool ObserverList::find(std::uint32_t mask, ObserverFn callback, const void* data) const {
  return std::any_of(state_->regs.begin(), state_->regs.end(), [&](const Registration& r) {
    return r.live && r.mask == mask && r.callback == callback && r.data == data;
  });
}

int ObserverList::remove(const void* data) {
  int n = 0;
  for (auto& r : state_->regs)
    if (r.live && r.data == data) {
      r.live = false;
      ++n;
    }
  state_->compact();
  return n;
}

int ObserverList::count() const {
  return static_cast<int>(std::count_if(state_->regs.begin(), state_->regs.end(),
                                        [](const Registration& r) { return r.live; }));
}

MsgCode ObserverList::notify(Env& env, void* sender, std::uint32_t bits) {
  std::shared_ptr<State> state = state_;
  ++state->notifying;
  MsgCode result = 0;
  // Registrations added by a callback land beyond the end taken here.
  const std::size_t end = state->regs.size();
  for (std::size_t i = 0; i < end && !state->destroyed; ++i) {
    Registration r = state->regs[i];  // a copy: callbacks may grow the vector
    if (!r.live || (r.mask & bits) == 0 || r.callback == nullptr) continue;
    MsgCode code = r.callback(env, r.data, bits, sender, r.data2);
    if (code != 0 && result == 0) result = code;
  }
  --state->notifying;
  state->compact();
  return result;
}

}  // namespace common

/*
 * Tests a list of callbacks, each registered with a bit mask and two data pointers, that a sender
 * notifies with a set of bits. One callback, cb, serves all tests: it logs the call and then does
 * what its Watcher tells it, such as changing or destroying the list while notify is still
 * running. The logs then show who was called, in which order and with which arguments.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/env.h"
#include "common/observers.h"

using namespace common;

namespace {
// The test fills in list, owner or other when the chosen act needs them; the rest stay null.
struct Watcher {
  std::string name;
  std::vector<std::string>* log;
  ObserverList* list = nullptr;
  std::unique_ptr<ObserverList>* owner = nullptr;
  enum class Act { None, RemoveSelf, RemoveOther, AddOther, DestroyList, Fail } act = Act::None;
  Watcher* other = nullptr;
};

MsgCode cb(Env&, void* data, std::uint32_t bits, void* sender, void* data2) {
  auto* w = static_cast<Watcher*>(data);
  // Logged before the act, so the call is on record even if the act destroys the list. Sender and
  // data2 must be C strings here.
  w->log->push_back(w->name + ":" + std::to_string(bits) + ":" +
                    static_cast<const char*>(sender) + ":" + static_cast<const char*>(data2));
  switch (w->act) {
    case Watcher::Act::RemoveSelf: w->list->remove(w); break;
    case Watcher::Act::RemoveOther: w->list->remove(w->other); break;
    // The added entry passes "n" where the tests pass "x", so its calls can be told apart in the
    // log.
    case Watcher::Act::AddOther: w->list->add(0xff, cb, w->other, const_cast<char*>("n")); break;
    // Destroys the list from inside its own notify. The Watcher lives in the test and outlives it.
    case Watcher::Act::DestroyList: w->owner->reset(); break;
    case Watcher::Act::Fail: return msgcode("cmnsv", 99);
    case Watcher::Act::None: break;
  }
  return 0;
}
char kSender[] = "S";
char kD2[] = "x";
}  // namespace

TEST(ObserverList, FiltersByMaskInRegistrationOrderWithArguments) {
  Env env;
  std::vector<std::string> log;
  ObserverList list;
  Watcher a{"a", &log}, b{"b", &log}, c{"c", &log};
  list.add(0x1, cb, &a, kD2);
  list.add(0x6, cb, &b, kD2);
  list.add(0x2, cb, &c, kD2);
  // Bit 0x2 is in the masks 0x6 and 0x2 but not in 0x1, so b and c are called and a is not.
  EXPECT_EQ(list.notify(env, kSender, 0x2), 0u);
  EXPECT_EQ(log, (std::vector<std::string>{"b:2:S:x", "c:2:S:x"}));
  EXPECT_TRUE(list.find(0x6, cb, &b));
  // The mask must be equal, not just overlap: b was registered with 0x6.
  EXPECT_FALSE(list.find(0x2, cb, &b));
  EXPECT_EQ(list.remove(&b), 1);
  log.clear();
  list.notify(env, kSender, 0x7);
  // The callback receives all the bits sent, 7, not just those in its own mask.
  EXPECT_EQ(log, (std::vector<std::string>{"a:7:S:x", "c:7:S:x"}));
}

TEST(ObserverList, CallbacksMayChangeTheListDuringNotify) {
  Env env;
  std::vector<std::string> log;
  ObserverList list;
  Watcher late{"late", &log};
  Watcher a{"a", &log, &list, nullptr, Watcher::Act::RemoveSelf};
  Watcher c{"c", &log};
  Watcher b{"b", &log, &list, nullptr, Watcher::Act::RemoveOther, &c};
  Watcher d{"d", &log, &list, nullptr, Watcher::Act::AddOther, &late};
  for (Watcher* w : {&a, &b, &c, &d}) list.add(0xff, cb, w, kD2);
  list.notify(env, kSender, 1);
  // c was removed before its turn; late was added during the notify.
  EXPECT_EQ(log, (std::vector<std::string>{"a:1:S:x", "b:1:S:x", "d:1:S:x"}));
  EXPECT_EQ(list.count(), 3);  // b, d, late
  log.clear();
  // Otherwise d would register late a second time.
  d.act = Watcher::Act::None;
  // The act of b asks again for c, which is already gone, and the remaining watchers are still
  // called.
  list.notify(env, kSender, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"b:1:S:x", "d:1:S:x", "late:1:S:n"}));
}

TEST(ObserverList, ListDestroyedByACallbackStopsTheNotify) {
  Env env;
  std::vector<std::string> log;
  auto list = std::make_unique<ObserverList>();
  Watcher a{"a", &log, list.get(), &list, Watcher::Act::DestroyList};
  Watcher b{"b", &log};
  list->add(1, cb, &a, kD2);
  list->add(1, cb, &b, kD2);
  list->notify(env, kSender, 1);  // must not touch the freed list
  EXPECT_EQ(list, nullptr);
  // b was registered as well but must not be reached once the list is gone.
  EXPECT_EQ(log, (std::vector<std::string>{"a:1:S:x"}));
}

TEST(ObserverList, EveryWatcherIsToldAndTheFirstFailureReturned) {
  Env env;
  std::vector<std::string> log;
  ObserverList list;
  Watcher a{"a", &log, &list, nullptr, Watcher::Act::Fail};
  Watcher b{"b", &log};
  list.add(1, cb, &a, kD2);
  list.add(1, cb, &b, kD2);
  // The failure of a is kept and returned although b succeeds after it.
  EXPECT_EQ(list.notify(env, kSender, 1), msgcode("cmnsv", 99));
  EXPECT_EQ(log.size(), 2u);
}

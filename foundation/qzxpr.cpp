// Property lists: values attached to a record under 32-bit keys.
#include "foundation/qzxpr.h"

#include "common/env.h"

namespace qz {

namespace {
// Keeps a record's values in an unsorted vector searched key by key; setting looks a key up before
// appending, so a key occurs at most once. Set, remove and destroy all give up old values through
// one helper, which counts a null value or an empty callback as success.
common::MsgCode releaseValue(common::Env& env, const qzxpr::Entry& e) {
  return (e.value && e.release) ? e.release(env, e.value) : 0;
}
}  // namespace

qzxpr::Entry* qzxpr::find(std::uint32_t key) {
  for (auto& e : entries_)
    if (e.key == key) return &e;
  return nullptr;
}

common::MsgCode qzxprset(common::Env& env, std::unique_ptr<qzxpr>& list, std::uint32_t key,
                         void* value, qzxprRelease release) {
  if (!list) list = std::make_unique<qzxpr>();
  qzxpr::Entry* e = list->find(key);
  if (e) {
    // Returning here leaves the new value unstored, so its release callback will not be run by
    // this list.
    if (common::MsgCode code = releaseValue(env, *e)) return code;
    e = list->find(key);  // the release may have changed the list
  }
  if (!e) {
    list->entries_.push_back({key, nullptr, {}});
    e = &list->entries_.back();
  }
  e->value = value;
  e->release = std::move(release);
  return 0;
}

common::MsgCode qzxprget(common::Env&, const qzxpr* list, std::uint32_t key, void** value,
                         bool* found) {
  if (value) *value = nullptr;
  if (found) *found = false;
  if (!list) return 0;
  for (const auto& e : list->entries())
    if (e.key == key) {
      if (value) *value = e.value;
      if (found) *found = true;
      break;
    }
  return 0;
}

common::MsgCode qzxprremove(common::Env& env, qzxpr* list, std::uint32_t key) {
  if (!list) return 0;
  qzxpr::Entry* e = list->find(key);
  if (!e) return 0;
  if (common::MsgCode code = releaseValue(env, *e)) return code;
  list->entries_.erase(list->entries_.begin() + (e - list->entries_.data()));
  return 0;
}

common::MsgCode qzxprdestroy(common::Env& env, std::unique_ptr<qzxpr>& list) {
  if (!list) return 0;
  common::MsgCode result = 0;
  // The entries are moved out and the handle emptied before any callback runs, so a release that
  // looks at this handle finds no list instead of one half destroyed.
  auto entries = std::move(list->entries_);
  list.reset();
  // A failure does not stop the loop: release codes 0, 5, 0, 7 give 7.
  for (const auto& e : entries)
    if (common::MsgCode code = releaseValue(env, e)) result = code;
  return result;
}

}  // namespace qz

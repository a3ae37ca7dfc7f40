// Property lists: values attached to a record under 32-bit keys. The list
// owns its entries and, through each entry's release callback, their values.
// A list that does not exist yet (null) reads as empty.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

// Releases a value; 0 or a code (with the error pushed).
using qzxprRelease = std::function<common::MsgCode(common::Env& env, void* value)>;

class qzxpr {
 public:
  struct Entry {
    std::uint32_t key;
    void* value;
    qzxprRelease release;
  };
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  friend common::MsgCode qzxprset(common::Env&, std::unique_ptr<qzxpr>&, std::uint32_t, void*,
                                  qzxprRelease);
  friend common::MsgCode qzxprremove(common::Env&, qzxpr*, std::uint32_t);
  friend common::MsgCode qzxprdestroy(common::Env&, std::unique_ptr<qzxpr>&);
  Entry* find(std::uint32_t key);
  std::vector<Entry> entries_;
};

// Sets the key's value. An existing value is released first; when that
// release fails its code is returned and the entry keeps its old value. A new
// key is appended. A null list is created.
common::MsgCode qzxprset(common::Env& env, std::unique_ptr<qzxpr>& list, std::uint32_t key,
                         void* value, qzxprRelease release);
// Gives the value and found = true, or nullptr and false. Always 0.
common::MsgCode qzxprget(common::Env& env, const qzxpr* list, std::uint32_t key, void** value,
                         bool* found);
// Releases and drops the key's entry; an absent key is not an error. A failed
// release returns its code and keeps the entry.
common::MsgCode qzxprremove(common::Env& env, qzxpr* list, std::uint32_t key);
// Releases every value, first to last, and destroys the list (even when a
// release fails). Gives the code of the last failing release, or 0.
common::MsgCode qzxprdestroy(common::Env& env, std::unique_ptr<qzxpr>& list);

}  // namespace qz

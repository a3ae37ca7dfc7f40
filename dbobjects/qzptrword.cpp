// The words of a trigger's timing and events as the session's texts give them (qzptr s0 to s11).
#include "dbobjects/qzptrword.h"

#include "common/env.h"
#include "dbobjects/qzpdb.h"
#include "foundation/qzpst.h"

namespace qz {

namespace {

// The word of text number n, from the node's cache or the session's texts;
// `failed` when the text cannot be read (its errors are not kept).
std::string word(common::Env& env, qzpdb& db, int n, std::string_view failed) {
  std::string& slot = db.triggerWords[static_cast<std::size_t>(n)];
  if (!slot.empty()) return slot;
  std::string text;
  common::ErrorFrame quiet(env.errors());
  if (!db.session || qzpstfind(env, *db.session, 0, common::msgcode("qzptr", static_cast<std::uint32_t>(n)), text) ||
      text.empty())
    return std::string(failed);
  slot = text;
  return slot;
}

}  // namespace

std::string qzptrtname(common::Env& env, qzpdb& db, int timing) {
  constexpr std::string_view failed = "qzptrtname ERROR";
  switch (timing) {
    case 1: return word(env, db, 1, failed);
    case 2: return word(env, db, 2, failed);
    case 9: return word(env, db, 3, failed);
    case 10: return word(env, db, 4, failed);
    case 4: return "Instead Of";
    default: return word(env, db, 0, failed);
  }
}

std::string qzptrename(common::Env& env, qzpdb& db, int events) {
  constexpr std::string_view failed = "qzptrename ERROR";
  // Events 1, 2, 4, 3, 5, 6, 7 are texts 5 to 11.
  static constexpr int kText[] = {0, 5, 6, 8, 7, 9, 10, 11};
  return word(env, db, events >= 1 && events <= 7 ? kText[events] : 0, failed);
}

}  // namespace qz

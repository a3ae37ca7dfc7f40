// Closing every open library of a session, through the closer the
// open-library module installed.
#include "common/env.h"
#include "foundation/qzpcx.h"

namespace qz {

common::MsgCode qzpcxclibs(common::Env& env, qzpcx& cx) {
  common::MsgCode first = 0;
  for (;;) {
    qzpcxattrs a;
    a.mask = {kQzpcxMore, w2::kAllOpen, 0};
    if (common::MsgCode rc = qzpcxget(cx, a)) return first ? first : rc;
    if (!a.allOpen || a.allOpen->empty()) return first;
    qzpol* library = a.allOpen->at(0);
    const std::size_t before = a.allOpen->count();
    common::MsgCode rc = 0;
    if (cx.closeLibrary) rc = cx.closeLibrary(env, *library);
    if (rc && !first) first = rc;
    // A library the closer could not take off the lists (or no closer at
    // all) would be met again and again: stop there.
    qzpcxattrs again;
    again.mask = {kQzpcxMore, w2::kAllOpen, 0};
    if (common::MsgCode r = qzpcxget(cx, again)) return first ? first : r;
    if (again.allOpen && again.allOpen->count() >= before) {
      if (!first) {
        env.errors().push(kQzpcxLibraryStays);
        first = kQzpcxLibraryStays;
      }
      return first;
    }
  }
}

}  // namespace qz

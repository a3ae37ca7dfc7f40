// Named sessions: the sessions of one family, sorted by name, with the default session.
#include "foundation/qzpcl.h"

#include <vector>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpcxcreate.h"
#include "interp/qziin.h"

namespace qz {

namespace {

// Keeps the sessions of one family in a list ordered by name, so adding and finding both use a
// binary search over the names the sessions hold. The active session is recorded twice, as the
// list's pointer and as a flag in the session itself, and qzpclset moves both together. Deleting a
// member or the whole list first passes activity back to the default session through qzpclset,
// then takes members off the list before destroying them.
constexpr std::size_t kNameRoom = 30;

// A session without a name counts as the empty name. The view points into the session's own
// string, so it must not outlive a rename.
std::string_view nameOf(const qzpcx* cx) {
  std::string_view n = cx->sessionName ? std::string_view(*cx->sessionName) : std::string_view();
  return n.substr(0, std::min(n.size(), kNameRoom));
}

int compareNames(std::string_view a, std::string_view b) {
  // Only the key is cut here, since nameOf has already cut the member's name; a 31-byte key thus
  // matches a member sharing its first 30 bytes.
  a = a.substr(0, std::min(a.size(), kNameRoom));
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

common::MsgCode setActiveFlag(qzpcx& cx, int on) {
  qzpcxattrs a;
  a.mask = {kQzpcxMore, kQzpcxMore, w3::kActive};
  a.active = on;
  return qzpcxset(cx, a);
}

}  // namespace

std::unique_ptr<qzpcl> qzpclcreate(common::Env& env, const qzpclattrs& attrs) {
  if (!(attrs.mask & kQzpclHandle) || !attrs.defaultSession) {
    env.errors().push(kQzpclNoHandle);
    return nullptr;
  }
  auto list = std::make_unique<qzpcl>();
  qzpcx* cx = attrs.defaultSession;
  list->active = list->dflt = cx;
  list->members.append(cx);
  qzpcxattrs a;
  a.mask = {kQzpcxMore, kQzpcxMore, w3::kSessionName | w3::kSessionNameLength};
  a.sessionName.text = kQzpclDefaultName.data();
  a.sessionName.length = kQzpclDefaultName.size();
  if (qzpcxset(*cx, a)) return nullptr;
  return list;
}

// The session needs its name before this call, because the name decides its place and nothing here
// sorts again later.
common::MsgCode qzpcladd(common::Env& env, qzpcl& list, qzpcx* cx) {
  std::string_view name = nameOf(cx);
  auto pos = list.members.bsearch(name, [](std::string_view key, const qzpcx* m) {
    return compareNames(key, nameOf(m));
  });
  if (pos.found) {
    env.errors().push(kQzpclDuplicate, {name});
    return kQzpclDuplicate;
  }
  list.members.insertAt(pos.index, cx);
  return 0;
}

common::MsgCode qzpclfindcxbyname(common::Env&, qzpcl& list, std::string_view name,
                                  qzpcx*& out) {
  auto pos = list.members.bsearch(name, [](std::string_view key, const qzpcx* m) {
    return compareNames(key, nameOf(m));
  });
  // A miss is not an error: the code is 0 and out is null, so callers must test out.
  out = pos.found ? list.members.at(pos.index) : nullptr;
  return 0;
}

common::MsgCode qzpclget(common::Env&, const qzpcl& list, qzpclattrs& attrs) {
  if (attrs.mask & kQzpclDefault) attrs.defaultSession = list.dflt;
  if (attrs.mask & kQzpclActive) attrs.activeSession = list.active;
  return 0;
}

common::MsgCode qzpclset(common::Env& env, qzpcl& list, const qzpclattrs& attrs) {
  if (!(attrs.mask & kQzpclActive) || !attrs.activeSession || attrs.activeSession == list.active)
    return 0;
  // The old session gives up its flag before the pointer moves, so a failure here leaves the list
  // as it was.
  if (common::MsgCode rc = setActiveFlag(*list.active, 0)) return rc;
  qzpcx* now = attrs.activeSession;
  list.active = now;
  if (common::MsgCode rc = setActiveFlag(*now, 1)) return rc;
  // A shared interpreter follows the active session.
  if ((now->mode & kQzpcxSharedInterpreter) && now->interp) qziinsetsession(env, *now->interp, *now);
  return 0;
}

common::MsgCode qzpcldelete(common::Env& env, qzpcl& list, qzpcx* cx) {
  if (cx == list.dflt) {
    env.errors().push(kQzpclDeleteDefault);
    return kQzpclDeleteDefault;
  }
  if (!list.members.contains(cx)) {
    env.errors().push(kQzpclNotMember);
    return kQzpclNotMember;
  }
  if (cx == list.active) {
    qzpclattrs a;
    a.mask = kQzpclActive;
    a.activeSession = list.dflt;
    if (common::MsgCode rc = qzpclset(env, list, a)) return rc;
  }
  // Taken off before the destroy, because later searches read the name of the members they meet.
  list.members.removeItem(cx);
  return qzpcxdestroy(cx);
}

common::MsgCode qzpcldestroy(common::Env& env, std::unique_ptr<qzpcl> list) {
  if (!list) return 0;
  common::MsgCode first = 0;
  // Activity (and a shared interpreter) returns to the owner first, so that
  // nothing points at a member once it is gone.
  if (list->active != list->dflt && list->dflt) {
    qzpclattrs back;
    back.mask = kQzpclActive;
    back.activeSession = list->dflt;
    if (common::MsgCode rc = qzpclset(env, *list, back)) first = rc;
  }
  // Works from a copy with the list already emptied, so a destroy that looks into the list meets
  // no half-gone member.
  std::vector<qzpcx*> members(list->members.begin(), list->members.end());
  list->members.clear();
  for (qzpcx* member : members) {
    if (member->mode & kQzpcxOwnsSessionList) continue;
    common::MsgCode rc = qzpcxdestroy(member);
    if (rc && !first) first = rc;
  }
  return first;
}

}  // namespace qz

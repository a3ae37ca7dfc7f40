// Named sessions: the sessions of one family, sorted by name, with the
// default session (the family's first, named "DEFAULT") and the active one.
// Every session of the family points to the same list; the first owns it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/list.h"
#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;

class qzpcl {
 public:
  qzpcx* active = nullptr;
  qzpcx* dflt = nullptr;
  common::List<qzpcx> members{10};  // sorted by session name
  std::optional<std::string> lineText;
};

enum : std::uint32_t { kQzpclHandle = 0x1 };
enum : std::uint32_t { kQzpclDefault = 0x1, kQzpclActive = 0x2 };
struct qzpclattrs {
  std::uint32_t mask = 0;
  qzpcx* defaultSession = nullptr;  // create: the first session; get: the default
  qzpcx* activeSession = nullptr;
};

inline constexpr std::string_view kQzpclDefaultName = "DEFAULT";
inline constexpr common::MsgCode kQzpclNoHandle = common::msgcode("qzpcl", 1);
inline constexpr common::MsgCode kQzpclDeleteDefault = common::msgcode("qzpcl", 6);
inline constexpr common::MsgCode kQzpclDuplicate = common::msgcode("qzpcl", 7);
inline constexpr common::MsgCode kQzpclNotMember = common::msgcode("qzpcl", 8);

// Makes the list with the session (mask bit 1) as default, active and only
// member, and names that session "DEFAULT".
std::unique_ptr<qzpcl> qzpclcreate(common::Env& env, const qzpclattrs& attrs);
// Adds a session in name order; a name already listed is qzpcl 7.
common::MsgCode qzpcladd(common::Env& env, qzpcl& list, qzpcx* cx);
// The member of that name, or nullptr; names compare by their first 30
// bytes, case counts.
common::MsgCode qzpclfindcxbyname(common::Env& env, qzpcl& list, std::string_view name,
                                  qzpcx*& out);
common::MsgCode qzpclget(common::Env& env, const qzpcl& list, qzpclattrs& attrs);
// Mask bit 2 makes activeSession the active one.
common::MsgCode qzpclset(common::Env& env, qzpcl& list, const qzpclattrs& attrs);
// Destroys a member and removes it; the default cannot be deleted (qzpcl 6),
// a session not listed is qzpcl 8. A member whose destroy fails is removed
// all the same (the failure is returned): it no longer exists.
common::MsgCode qzpcldelete(common::Env& env, qzpcl& list, qzpcx* cx);
// Destroys every member that does not own the list, then the list; goes on
// past failures and returns the first.
common::MsgCode qzpcldestroy(common::Env& env, std::unique_ptr<qzpcl> list);

}  // namespace qz

// Kernel-call brackets and the engine sessions of a session context.
//
// qzpkccreate/qzpkcdestroy bracket every piece of engine work: the bracket
// opens a kernel user call on the session's engine instance, saves the
// engine block's call state and gives the call fresh state; closing puts
// the saved state back, so an engine callback that compiles or loads a unit
// leaves the outer call's state as it was. qzpkcbracket does both as RAII.
//
// qzpks records are the engine sessions of a session context, one per
// namespace, counted by references; the first is the instance's own.
#pragma once

#include <cstdint>

#include "common/msgcode.h"

namespace common { class Env; }
namespace engine::vm { class Session; }

namespace qz {

class qzpcx;

class qzpks {
 public:
  engine::vm::Session* session = nullptr;
  std::uint32_t references = 0;
  std::uint32_t flags = 0;
};
inline constexpr std::uint32_t kQzpksOwn = 0x1;  // the instance's own first session

inline constexpr common::MsgCode kQzpksSwitch = common::msgcode("qzpks", 1);
inline constexpr common::MsgCode kQzpksNoCurrent = common::msgcode("qzpks", 2);
inline constexpr common::MsgCode kQzpksNull = common::msgcode("qzpks", 3);
inline constexpr common::MsgCode kQzpksUser = common::msgcode("qzpks", 4);

// Opens a bracket: 0, or the code on top of the error stack (0 when empty)
// when the kernel refuses the call; a refused opening leaves nothing open.
common::MsgCode qzpkccreate(common::Env& env, qzpcx& cx, int save);
// Closes the bracket opened last. Always 0.
common::MsgCode qzpkcdestroy(common::Env& env, qzpcx& cx, int flag, int restore);

// Holds a bracket for a scope; ok() tells whether it opened.
class qzpkcbracket {
 public:
  qzpkcbracket(common::Env& env, qzpcx& cx) : env_(env), cx_(cx), rc_(qzpkccreate(env, cx, 1)) {}
  ~qzpkcbracket() {
    if (ok()) qzpkcdestroy(env_, cx_, 1, 1);
  }
  qzpkcbracket(const qzpkcbracket&) = delete;
  qzpkcbracket& operator=(const qzpkcbracket&) = delete;
  bool ok() const { return rc_ == 0; }
  common::MsgCode code() const { return rc_; }

 private:
  common::Env& env_;
  qzpcx& cx_;
  common::MsgCode rc_;
};

qzpks* qzpkscreate(common::Env& env, qzpcx& cx);
qzpks* qzpkscurrent(common::Env& env, qzpcx& cx);
common::MsgCode qzpksswitch(common::Env& env, qzpcx& cx, qzpks* record);
qzpks* qzpksfind(common::Env& env, qzpcx& cx, engine::vm::Session* session);
common::MsgCode qzpksreference(common::Env& env, qzpcx& cx, qzpks* record);
common::MsgCode qzpksunreference(common::Env& env, qzpcx& cx, qzpks* record);
common::MsgCode qzpksdestroy(common::Env& env, qzpcx& cx, qzpks* record);

}  // namespace qz

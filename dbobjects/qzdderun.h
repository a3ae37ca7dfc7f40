// The dictionary runner: runs an entry point of QNT_QZ in a fresh execution
// context of the session, on its second connection when it has one, and
// the runners that build each entry's argument list. Every runner answers
// 0 or the code on top of the environment's error stack.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/msgcode.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzppu;
class qzddecall;
class qzddesink;
class qzddecontext;

inline constexpr common::MsgCode kQzddeTooManyTypes = common::msgcode("qzdde", 3);
inline constexpr common::MsgCode kQzddeJavaNotInstalled = common::msgcode("qzdde", 4);
inline constexpr common::MsgCode kQzddeJavaVersion = common::msgcode("qzdde", 5);
inline constexpr common::MsgCode kQzddeJavaFailed = common::msgcode("qzdde", 6);

// While it lives, the session's dictionary work goes to its second
// connection (when that has a database session): the main slot serves the
// second connection's database session, the server-access mode word is 2
// and the kernel's current host is the second host. Everything is put back
// as it was on destruction, on every path; nested switches restore the
// enclosing one's state.
class qzddeswitch {
 public:
  qzddeswitch(common::Env& env, qzpcx& cx);
  ~qzddeswitch();
  qzddeswitch(const qzddeswitch&) = delete;
  qzddeswitch& operator=(const qzddeswitch&) = delete;
  bool active() const { return active_; }

 private:
  common::Env& env_;
  qzpcx& cx_;
  bool active_ = false;
  void* savedService_ = nullptr;
  void* savedHost_ = nullptr;
  std::uint16_t savedMode_ = 0;
};

// The QNT_QZ package unit of the session's root namespace; made from the
// built-in image when missing. Null with an error pushed.
qzppu* qzddefindpkg(common::Env& env, qzpcx& cx);

// Runs the named procedure entry with the call's IN arguments.
common::MsgCode qzdderunentry(common::Env& env, qzpcx& cx, std::string_view entry, qzddecall& call);

// (CALLBACK, CONTEXT): ALL_OBJ_OWNERS, ALL_PROGUNITS, ALL_JAVA_PACKAGES. On
// a non-native connection ALL_OBJ_OWNERS delivers nothing.
common::MsgCode qzdderun(common::Env& env, qzpcx& cx, std::string_view entry, qzddesink& sink,
                         qzddecontext* context);
// (CALLBACK, CONTEXT, [owner,] TYPE1 ... TYPE6): one object-type number per
// kind bit of the mask that names one, at most 6; none runs nothing.
common::MsgCode qzdde1run(common::Env& env, qzpcx& cx, std::string_view entry, qzddesink& sink,
                          qzddecontext* context, std::optional<std::string_view> owner, std::uint32_t kinds);
// (CALLBACK, CONTEXT, text 1, text 2).
common::MsgCode qzdde4run(common::Env& env, qzpcx& cx, std::string_view entry, qzddesink& sink,
                          qzddecontext* context, std::string_view text1, std::string_view text2);
// (CALLBACK, CONTEXT, owner).
common::MsgCode qzdde5run(common::Env& env, qzpcx& cx, std::string_view entry, qzddesink& sink,
                          qzddecontext* context, std::string_view owner);

// IS_JAVA_PRESENT into `flag` (left alone when the run fails).
common::MsgCode qzddeisjavapresent(common::Env& env, qzpcx& cx, int& flag);
// INIT: a refusal is answered as its status (qzdde 4 not installed, 5
// wrong version, 6 anything else) with nothing left on the error stack; the
// caller decides whether to go on.
common::MsgCode qzddeinit(common::Env& env, qzpcx& cx);

}  // namespace qz

// The interpreter, as far as the foundation needs it so far: the record that
// shows messages for its session and copies them to its log. The session
// holds it through the MessageSink interface, so the foundation below never
// depends on this layer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "common/msgcode.h"
#include "foundation/qzpcx.h"

namespace common { class Env; }

namespace qz {

enum : std::uint32_t { kQziinEcho = 0x1, kQziinQuiet = 0x2, kQziinLogging = 0x4 };

class qziin : public MessageSink {
 public:
  explicit qziin(qzpcx& cx) : cx_(&cx) {}
  ~qziin() override;
  qziin(const qziin&) = delete;
  qziin& operator=(const qziin&) = delete;

  qzpcx& session() { return *cx_; }
  void setSession(qzpcx& cx) { cx_ = &cx; }

  std::uint32_t flags = 0;  // kQziinEcho | kQziinQuiet | kQziinLogging
  // The log file the LOG command opened; owned, closed on destruction.
  std::FILE* log = nullptr;

  common::MsgCode message(common::Env& env, std::string_view text) override;

 private:
  qzpcx* cx_;
};

// Shows a ready text (it carries its own line ends) through the session's
// message output, then copies it to the log. Nothing happens while quiet.
common::MsgCode qziinmessage(common::Env& env, qziin& in, std::string_view text);
// Writes a text to the log only, when logging is on and a log is open.
common::MsgCode qziinlog(common::Env& env, qziin& in, std::string_view text);

}  // namespace qz

// A debugger front end whose answers are scripted, and a debugger session
// attached to a language session: what the debugger's session tests, its
// fuzz target and its bench drive the natives with, on the waiting thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "common/env.h"
#include "exec/qzbcx.h"

namespace rdbgsx {

class ScriptedFrontEnd final : public qz::qzbcxfrontend {
 public:
  // The n-th call of suspended (processPackets) runs stops[n] (packets[n])
  // when the list has one.
  std::vector<std::function<void()>> stops, packets;
  int suspendedCalls = 0, packetCalls = 0, altered = 0, quit = 0;

  // New lists, counted from their first call on.
  void restart(std::vector<std::function<void()>> newStops, std::vector<std::function<void()>> newPackets) {
    stops = std::move(newStops);
    packets = std::move(newPackets);
    suspendedCalls = packetCalls = 0;
  }

  common::MsgCode suspended(common::Env&, qz::qzbcx&) override {
    run(stops, suspendedCalls++);
    return 0;
  }
  common::MsgCode processPackets(common::Env&, qz::qzbcx&) override {
    run(packets, packetCalls++);
    return 0;
  }
  common::MsgCode breakpointAltered(common::Env&, qz::qzbcx&) override {
    ++altered;
    return 0;
  }
  common::MsgCode quitting(common::Env&, qz::qzbcx&) override {
    ++quit;
    return 0;
  }

 private:
  static void run(const std::vector<std::function<void()>>& list, int n) {
    if (n < static_cast<int>(list.size())) list[static_cast<std::size_t>(n)]();
  }
};

// A debugger session on `cx` in `mode` with that front end (none for mode
// 0); null with the error on env when it cannot be made.
inline std::unique_ptr<qz::qzbcx> attach(common::Env& env, qz::qzpcx& cx, int mode,
                                         std::unique_ptr<qz::qzbcxfrontend> frontend,
                                         qz::qzbcxcallbacks callbacks = {}) {
  qz::qzbcxattrs a;
  a.cx = &cx;
  a.mode = mode;
  a.frontend = std::move(frontend);
  a.callbacks = std::move(callbacks);
  return qz::qzbcxcreate(env, std::move(a));
}

}  // namespace rdbgsx

// A recording host for the debugger-UI session in place of the windows.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "javaui/qzuds.h"

namespace sessiontest {

using namespace qz;
using java::Ref;

// Raising only records the fact and runs no handler, so posted events stay queued until the test
// calls pump.
struct FakeSignal : qzudssignal {
  bool raised = false;
  int raises = 0;
  void raise() override {
    raised = true;
    ++raises;
  }
  void reset() override { raised = false; }
};

struct FakeEditor : qzudseditor {
  int leading = 0;
  int lines = 100;
  int caret = -1;
  std::map<int, unsigned> marks;
  int leadingBreaks() const override { return leading; }
  bool setCaret(int line) override {
    if (line < 1 || line > lines) return false;
    caret = line;
    return true;
  }
  void mark(int line, unsigned flags, bool on) override {
    if (on)
      marks[line] |= flags;
    else
      marks[line] &= ~flags;
  }
};

struct FakeHost : qzudshost {
  // Borrowed: createSignal hands ownership to its caller, so this pointer is valid only as long as
  // the caller keeps the signal.
  FakeSignal* signal = nullptr;
  std::function<void()> handler;
  bool menuFocus = true;
  // Last state set for each command id; the window argument is dropped, so calls for different
  // windows share one entry.
  std::map<std::uint16_t, bool> menu, toolbar, checks;
  std::vector<std::string> calls;
  FakeEditor editor;
  bool editorOpen = false;
  int printed = 0;
  std::vector<common::MsgCode> printedCodes;
  common::Env* env = nullptr;
  // Close hooks by window number. A test calls one to play the user closing that window.
  std::map<std::uintptr_t, std::function<void(std::uintptr_t)>> windows;
  std::uintptr_t nextWindow = 100;

  std::unique_ptr<qzudssignal> createSignal(std::function<void()> h) override {
    auto s = std::make_unique<FakeSignal>();
    signal = s.get();
    handler = std::move(h);
    return s;
  }
  bool focusHasMenu() override { return menuFocus; }
  void enableMenuCommand(std::uint16_t id, bool on) override { menu[id] = on; }
  void setToolbarButton(std::uintptr_t, std::uint16_t id, bool on) override { toolbar[id] = on; }
  void checkMenuCommand(std::uintptr_t, std::uint16_t id, bool on) override { checks[id] = on; }
  std::uintptr_t focusWindow() override { return 1; }
  void activateApp() override { calls.push_back("activate"); }
  void nextChildWindow() override { calls.push_back("next"); }
  void closeFocusWindow() override { calls.push_back("close"); }
  void accelerator(int key) override { calls.push_back("key " + std::to_string(key)); }
  void printErrors() override {
    ++printed;
    // The codes are copied before the list is cleared, so a test can still check them afterwards.
    for (int i = 0; i < env->errors().count(); ++i) printedCodes.push_back(env->errors().entry(i)->code);
    env->errors().clear();
  }
  qzudseditor* editorFor(const qzudsloc&, bool open) override {
    // Opening lasts: a call with open false gets null until some call has passed true, and the
    // editor from then on. The location is ignored, as one editor serves them all.
    if (open) editorOpen = true;
    return editorOpen ? &editor : nullptr;
  }
  void refreshBreaks() override { calls.push_back("refresh"); }
  std::uintptr_t openFrameWindow(const Ref&, std::string_view title, bool dialog, bool, bool console,
                                 std::function<void(std::uintptr_t)> closeHook) override {
    calls.push_back("open " + std::string(title) + (dialog ? " dialog" : "") + (console ? " console" : ""));
    windows[nextWindow] = std::move(closeHook);
    return nextWindow++;
  }
  void closeFrameWindow(std::uintptr_t w) override {
    calls.push_back("closewin " + std::to_string(w));
    windows.erase(w);
  }

  // Runs the event loop: the handler while the signal is raised.
  int pump() {
    // Counts handler runs, not events: a run on an empty queue counts too. The loop ends only when
    // the handler resets the signal, so a handler that never did so would hang the test.
    int n = 0;
    while (signal && signal->raised) {
      handler();
      ++n;
    }
    return n;
  }
};

// A session of our Java debugger UI over a recording host.
struct Rig {
  explicit Rig(bool hostFrames) {
    // Set before the session is created, because printErrors reads the errors through this
    // pointer.
    host.env = &env;
    qzudsdesc d;
    d.mask = 0x80;
    d.hostFrames = hostFrames;
    session = qzudscreate(ctx, d);
    // A constructor cannot use ASSERT, which returns from the function, so session may stay null
    // and the destructor checks for that.
    EXPECT_TRUE(session);
  }
  ~Rig() {
    if (session) {
      // Destroyed here, while the context, host and environment it was created with still exist.
      EXPECT_EQ(qzudsdestroy(session), 0u);
    }
  }
  common::Env env;
  FakeHost host;
  qzudscontext ctx{env, host};
  std::unique_ptr<qzuds> session;
};

}  // namespace sessiontest

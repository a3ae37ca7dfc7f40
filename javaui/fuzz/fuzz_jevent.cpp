// Event numbers and texts from the Java side, taken as untrusted, through
// the debugger-UI session's queue and dispatcher. The session has no Java
// object (the helper is not started), so every Java call fails and is
// reported: the point is that no event, text or order of them can crash the
// dispatcher or leave the queue and the signal out of step.
//
// Input: records of [number: 1 byte][text length: 1 byte][text]; a length
// of 255 means "no text".
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "javaui/qzuds.h"

namespace {

struct Signal final : qz::qzudssignal {
  bool raised = false;
  void raise() override { raised = true; }
  void reset() override { raised = false; }
};

struct Host final : qz::qzudshost {
  common::Env* env = nullptr;
  Signal* signal = nullptr;
  struct Editor final : qz::qzudseditor {
    int leadingBreaks() const override { return 3; }
    bool setCaret(int line) override { return line > 0 && line < 1000; }
    void mark(int, unsigned, bool) override {}
  } editor;
  std::unique_ptr<qz::qzudssignal> createSignal(std::function<void()>) override {
    auto s = std::make_unique<Signal>();
    signal = s.get();
    return s;
  }
  bool focusHasMenu() override { return true; }
  void enableMenuCommand(std::uint16_t, bool) override {}
  void setToolbarButton(std::uintptr_t, std::uint16_t, bool) override {}
  void checkMenuCommand(std::uintptr_t, std::uint16_t, bool) override {}
  std::uintptr_t focusWindow() override { return 1; }
  void activateApp() override {}
  void nextChildWindow() override {}
  void closeFocusWindow() override {}
  void accelerator(int key) override {
    if (key < 0 || key > 0xFFFF) std::abort();
  }
  void printErrors() override { env->errors().clear(); }
  qz::qzudseditor* editorFor(const qz::qzudsloc&, bool) override { return &editor; }
  void refreshBreaks() override {}
  std::uintptr_t openFrameWindow(const java::Ref&, std::string_view, bool, bool, bool,
                                 std::function<void(std::uintptr_t)>) override {
    return 0;
  }
  void closeFrameWindow(std::uintptr_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  common::Env env;
  Host host;
  host.env = &env;
  qz::qzudscontext ctx{env, host};
  qz::qzuds session(ctx);
  session.signal = host.createSignal({});
  session.queue = std::make_unique<qz::qzudsqueue>(*session.signal);
  session.hostFrames = size > 0 && (data[0] & 1);
  std::size_t posted = 0;
  for (std::size_t i = 0; i + 2 <= size;) {
    qz::qzudsevent ev;
    ev.number = data[i];
    const std::size_t len = data[i + 1];
    i += 2;
    if (len != 255) {
      const std::size_t n = len < size - i ? len : size - i;
      ev.argument = std::string(reinterpret_cast<const char*>(data + i), n);
      i += n;
    }
    const bool runLoop = (ev.number & 0x80) != 0;
    qz::qzudspost(session, std::move(ev));
    ++posted;
    // Now and then the event loop runs in between.
    if (runLoop)
      while (host.signal->raised) qz::qzudsdispatch(session);
  }
  std::size_t runs = 0;
  while (host.signal->raised) {
    qz::qzudsdispatch(session);
    if (++runs > posted + 1) std::abort();  // the signal must go down
  }
  if (session.queue->size() != 0) std::abort();  // nothing left with the signal down
  if (env.errors().count() != 0) std::abort();   // every failure was printed
  return 0;
}

// The debugger UI's frames in windows of ours: each Java frame the session
// shows while it hosts frames gets a window whose foreign view holds the
// frame's component (an X11 embedded frame), with the main menu for panes.
// The window's events reach its host window record: menu commands, help,
// activation, size changes, the close box.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "javaui/qzujw.h"
#include "toolkit/session.h"

namespace ui {

class UiContext;

class FrameWindows final : public qz::qzujwtoolkit {
 public:
  explicit FrameWindows(UiContext& ui) : ui_(ui) {}
  // Every window still open is closed (its component released).
  ~FrameWindows() override;
  FrameWindows(const FrameWindows&) = delete;
  FrameWindows& operator=(const FrameWindows&) = delete;

  // Opens a window for a frame's component; 0 with the error pending.
  std::uintptr_t open(qz::qzuds& session, const java::Ref& component, std::string_view title, bool dialog,
                      bool modal, bool console, std::function<void(std::uintptr_t)> closeHook);
  // Closes one: the component is released and the window destroyed; a
  // failed release leaves both and prints the error.
  void close(std::uintptr_t window);
  // The toolkit window of an open frame window (null when there is none).
  toolkit::Window windowOf(std::uintptr_t window) const;
  std::size_t count() const { return open_.size(); }

  // What a host window needs of the toolkit.
  std::uintptr_t createWindow(const WindowSpec& spec, const java::Ref& component) override;
  std::uint64_t hostId(std::uintptr_t window) override;
  void destroyWindow(std::uintptr_t window) override;
  void help(common::MsgCode identity) override;
  common::MsgCode menuCommand(std::uint16_t id, std::uintptr_t window) override;

 private:
  void handle(toolkit::Event& e);
  std::vector<std::unique_ptr<qz::qzujw>>::iterator find(std::uintptr_t window);

  UiContext& ui_;
  std::vector<std::unique_ptr<qz::qzujw>> open_;
};

}  // namespace ui

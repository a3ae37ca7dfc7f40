// The host window of a Java debugger UI frame: a toolkit window whose
// content hosts the Java component (a pane or dialog of the debugger UI),
// sized to the component's preferred size. It forwards menu commands to the
// menu dispatcher, tells the component when it is activated and
// deactivated, and releases the component when it closes.
//
// Embedding a Java component in a toolkit window works only where both use
// the same windowing system (X11): the toolkit's window then has a native
// view that the component's embedded frame is made a child of; elsewhere the
// session runs with host frames 0 (the Java side shows its own frames). The
// window side is reached through qzujwtoolkit, so the logic is the same with
// a real or a stand-in window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "javaui/qzuds.h"

namespace qz {

inline constexpr common::MsgCode kQzujwIdentity = common::msgcode("qzujw", 0);
inline constexpr common::MsgCode kQzujwConsole = common::msgcode("qzujw", 1);  // also: no component given
inline constexpr common::MsgCode kQzujwNoComponent = common::msgcode("qzujw", 1);
inline constexpr common::MsgCode kQzujwNoClass = common::msgcode("qzujw", 2);
inline constexpr std::uint16_t kCmdHelp = 0x6080;

// What a host window needs of the toolkit.
class qzujwtoolkit {
 public:
  virtual ~qzujwtoolkit() = default;
  struct WindowSpec {
    int width = 0, height = 0;
    std::string title;
    bool dialog = false, modal = false;
    common::MsgCode identity = kQzujwIdentity;
  };
  // Makes and shows the window hosting the component; 0 (with an error
  // pushed) when it cannot be made.
  virtual std::uintptr_t createWindow(const WindowSpec& spec, const java::Ref& component) = 0;
  // The native window id the component's frame goes into (its view), 0
  // when the window has none to give (the component is then not embedded).
  virtual std::uint64_t hostId(std::uintptr_t window) = 0;
  virtual void destroyWindow(std::uintptr_t window) = 0;
  virtual void help(common::MsgCode identity) = 0;
  // The menu dispatcher: 0 when the command was handled.
  virtual common::MsgCode menuCommand(std::uint16_t id, std::uintptr_t window) = 0;
};

struct qzujwdesc {
  java::Ref component;       // 0x10: an existing component to host
  std::string classPath;     // 0x8: else the class of a component to create
  bool dialog = false;       // 0x20
  bool modal = false;        // 0x40
  std::string title;         // 0x80
  common::MsgCode identity = kQzujwIdentity;  // 0x100
  std::function<void(std::uintptr_t window)> closeHook;  // 0x200
};

// One host window.
class qzujw {
 public:
  qzujw(qzuds& session, qzujwtoolkit& toolkit) : session_(session), toolkit_(toolkit) {}
  std::uintptr_t window() const { return window_; }
  const java::Ref& component() const { return component_; }
  common::MsgCode identity() const { return identity_; }

  // Events of the window.
  void menu(std::uint16_t id);
  void activated(bool on);
  // The view hosting the component has a new size: the component follows.
  void resized(int width, int height);
  void closeBox();

  // Releases the component and destroys the window; on a failed release
  // the window and its component stay and the error is returned.
  common::MsgCode close();

 private:
  friend std::unique_ptr<qzujw> qzujwopen(qzuds&, qzujwtoolkit&, const qzujwdesc&);
  qzuds& session_;
  qzujwtoolkit& toolkit_;
  std::uintptr_t window_ = 0;
  java::Ref component_;
  common::MsgCode identity_ = kQzujwIdentity;
  std::function<void(std::uintptr_t)> closeHook_;
};

// Opens a host window; null when the session hosts no frames (nothing
// reported) or on a failure before the window exists (error pending).
std::unique_ptr<qzujw> qzujwopen(qzuds& session, qzujwtoolkit& toolkit, const qzujwdesc& desc);

}  // namespace qz

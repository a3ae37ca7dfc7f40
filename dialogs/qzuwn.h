// The protocol every dialog and tool window module follows: its window is
// made by resource name through the UI context, its controls are the views
// named after the module and "v%d", one event procedure answers the window's
// and its controls' events, and one window record per loaded window lives
// exactly as long as the window. Closing only hides: the window and its
// record stay registered and the next open reuses them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "toolkit/session.h"

namespace prefs { class ResourceFile; }
namespace ui { class UiContext; }

namespace dialogs {

using EventHook = std::function<void(toolkit::Session&, toolkit::Event&)>;

// Descriptor bits common to every module; a module's own start at 0x10.
inline constexpr std::uint32_t kHook = 0x1;   // set and get
inline constexpr std::uint32_t kUser = 0x2;   // set and get
inline constexpr std::uint32_t kOwner = 0x4;  // get only
inline constexpr std::uint32_t kOpen = 0x8;   // get only

struct Descriptor {
  std::uint32_t mask = 0;
  EventHook hook;
  std::uintptr_t user = 0;
  ui::UiContext* owner = nullptr;
  bool open = false;
};

// What the protocol needs to know of a module.
struct ModuleInfo {
  std::string_view name;  // module prefix, resource name, help topic
  int controls = 0;       // controls "<name>v0" .. "<name>v<controls-1>"
  int ok = -1, cancel = -1, help = -1;  // button indices, -1 none
  bool printsErrors = true;   // errors pending after an event are shown
  bool answersOwnerOpen = true;  // get answers kOwner and kOpen
};

class Dialog : public std::enable_shared_from_this<Dialog> {
 public:
  Dialog(ui::UiContext& owner, const ModuleInfo& info);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  ui::UiContext& owner() const { return owner_; }
  toolkit::Session& session() const;
  toolkit::Window window() const { return window_; }
  const ModuleInfo& info() const { return info_; }
  // The registered name: the module's, with "_modal" for the modal variant.
  const std::string& resource() const { return resource_; }
  common::MsgCode identity() const;
  // A control by index; a null handle when the layout lacks it.
  toolkit::Control control(int index) const;
  bool isOpen() const { return open_; }
  bool isModal() const { return modal_; }
  std::uintptr_t userWord() const { return user_; }

  common::MsgCode set(const Descriptor& d);
  void get(Descriptor& d) const;
  // Shows the dialog (preparing its controls when it was closed) or raises
  // it when open.
  common::MsgCode show();
  // The close step: hides an open dialog; nothing on a closed one.
  common::MsgCode close();
  // Closes, unregisters and destroys the window; the record is freed once.
  // A dialog that stays open after the close request stays registered.
  common::MsgCode destroy();
  // Shows the dialog and runs a nested loop until it is hidden.
  common::MsgCode runModal();

  // The OK and Cancel buttons. Accept of a module closes on success; a
  // failing accept leaves the dialog open with what was typed.
  virtual common::MsgCode accept() { return close(); }
  virtual common::MsgCode cancel() { return close(); }

  // Texts of field-like controls; a missing control reads as empty.
  std::string text(int index) const;
  void setText(int index, std::string_view text);
  bool checked(int index) const;
  void setChecked(int index, bool on);

  // Pushes a toolkit failure as qzucx 9; its code (0 for success).
  common::MsgCode status(toolkit::Status st);
  // Pushes an error of the module (its own message number).
  common::MsgCode fail(int number, std::initializer_list<std::string_view> args = {});

  // Called by the registry when the window is gone (the record is freed).
  void released();
  // The event procedure (installed on the window and its views).
  void event(toolkit::Session& s, toolkit::Event& e);
  // Called once by load: window, controls, handler.
  common::MsgCode attach(toolkit::Window w, std::string resource, bool modal);

 protected:
  // Show step of a closed dialog: reset fields, fill lists, focus.
  virtual void prepare() {}
  // Show step of an already open dialog (besides raising it).
  virtual void prepareOpen() {}
  // Buttons other than OK, Cancel and Help.
  virtual void button(int /*index*/) {}
  // Events the protocol does not handle.
  virtual void other(toolkit::Event& /*e*/) {}
  // The window is gone; release what the module holds.
  virtual void freed() {}

 private:
  // Enter presses the focused button or OK; Escape is Cancel. True when
  // the key was the dialog's.
  bool dialogKey(toolkit::Event& e);
  bool enabled(toolkit::Control c) const;

 private:
  ui::UiContext& owner_;
  const ModuleInfo& info_;
  toolkit::Window window_;
  std::string resource_;
  std::vector<toolkit::Control> controls_;
  EventHook hook_;
  std::uintptr_t user_ = 0;
  bool open_ = false;
  bool modal_ = false;
  bool freed_ = false;
};

using Factory = std::shared_ptr<Dialog> (*)(ui::UiContext& ui);

// The registered record of a resource name, or null.
Dialog* find(ui::UiContext& ui, std::string_view resource);
// Loads and registers a new window of the resource with a new record; the
// descriptor is applied when given. Null with the error pending on failure.
Dialog* load(ui::UiContext& ui, std::string_view resource, Factory make, const Descriptor* d, bool modal = false);
// The same with the window from another resource file than the context's.
Dialog* loadFrom(ui::UiContext& ui, const prefs::ResourceFile& file, std::string_view resource, Factory make,
                 const Descriptor* d);
// Find, re-applying the descriptor, or load.
Dialog* instantiate(ui::UiContext& ui, std::string_view resource, Factory make, const Descriptor& d, bool modal = false);
// Instantiate, then show.
Dialog* open(ui::UiContext& ui, std::string_view resource, Factory make, const Descriptor& d, bool modal = false);
// Destroys every dialog window of the context (when it goes).
void destroyAll(ui::UiContext& ui);

// Typed forms for a module class T with a static ModuleInfo kInfo.
template <class T>
std::shared_ptr<Dialog> make(ui::UiContext& ui) {
  return std::make_shared<T>(ui);
}
template <class T>
T* findModule(ui::UiContext& ui, bool modal = false) {
  return static_cast<T*>(find(ui, modal ? std::string(T::kInfo.name) + "_modal" : std::string(T::kInfo.name)));
}
template <class T>
T* openModule(ui::UiContext& ui, const Descriptor& d = {}, bool modal = false) {
  const std::string name = modal ? std::string(T::kInfo.name) + "_modal" : std::string(T::kInfo.name);
  return static_cast<T*>(open(ui, name, &make<T>, d, modal));
}
template <class T>
T* instantiateModule(ui::UiContext& ui, const Descriptor& d = {}) {
  return static_cast<T*>(instantiate(ui, T::kInfo.name, &make<T>, d));
}

}  // namespace dialogs

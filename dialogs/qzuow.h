// The main window's title follows the session's connection: the base title
// alone while disconnected, then " - " and the connect string (without its
// password). The switch is heard from the session and the title is set
// once the command that made it is done.
#pragma once

#include <string>

#include "common/msgcode.h"
#include "toolkit/session.h"

namespace common { class Env; }
namespace ui { class UiContext; }

namespace dialogs {

// The title the window should show now.
std::string navigatorTitle(ui::UiContext& ui, std::string_view base);

class NavigatorTitle {
 public:
  NavigatorTitle(ui::UiContext& ui, toolkit::Window main);
  ~NavigatorTitle();
  NavigatorTitle(const NavigatorTitle&) = delete;
  NavigatorTitle& operator=(const NavigatorTitle&) = delete;
  // Sets the title from the connection (the window's RefreshTitle event).
  void refresh();

 private:
  static common::MsgCode onSwitch(common::Env& env, void* data, std::uint32_t bits, void* sender, void*);
  ui::UiContext& ui_;
  toolkit::Window main_;
  std::string base_;
};

}  // namespace dialogs

// The main window's title follows the session's connection: the base title
// alone while disconnected, then " - " and the connect string (without its
// password). The switch is heard from the session and the title is set
// once the command that made it is done.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/msgcode.h"
#include "toolkit/session.h"

namespace common { class Env; }
namespace ui { class UiContext; }
namespace nav { class Navigator; }

namespace dialogs {

// The title the window should show now.
std::string navigatorTitle(ui::UiContext& ui, std::string_view base);

// The main window of the environment (the navigator window, "qzuow"): its
// menu reaches the dispatcher, the outline's own commands reach the outline
// view, the host's About, quick tour and Java importer items are its own,
// its title follows the connection, and its close box runs the quit path
// (File ▸ Quit with its questions).
class MainWindow {
 public:
  static constexpr std::uint16_t kAbout = 0x6F01;
  static constexpr std::uint16_t kQuickTour = 0x6F02;
  static constexpr std::uint16_t kJavaImporter = 0x6F03;
  MainWindow(ui::UiContext& ui, toolkit::Window w);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  toolkit::Window window() const { return window_; }
  // The outline control that shows the navigator's tree.
  toolkit::Control outline() const;
  // Shows the window with a fresh tree from the root (an open window is
  // only raised). False when the tree could not be made (errors pending).
  bool show();
  // Hides the window and drops its tree; showing it again rebuilds it.
  void hide();
  bool isOpen() const { return open_; }
  // The tree while the window is open, else null.
  nav::Navigator* navigator() { return navigator_.get(); }
  // The main window of the context, while one lives.
  static MainWindow* of(ui::UiContext& ui);

  // A statement runs: Debug ▸ Break and Stop Program stop it (Escape and
  // Ctrl+Break do in every window).
  void runPolled();
  // The statement is over: the two entries follow the attached program again.
  void runEnded();

 private:
  void handle(toolkit::Session& s, toolkit::Event& e);
  // Break and Stop Program as the attached program's state has them.
  void followAttached();
  ui::UiContext& ui_;
  toolkit::Window window_;
  std::unique_ptr<class NavigatorTitle> title_;
  std::unique_ptr<nav::Navigator> navigator_;
  bool open_ = false;
  bool stopArmed_ = false;
};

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

// Fills Qt menus from menu layouts, for menu bars and popup menus alike:
// items (id, text, key, check, hidden, disabled), separators and submenus.
#pragma once

#include <QMenu>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "prefs/resource.h"

namespace toolkit {

// A layout number: decimal or 0x hex, nothing else around it.
bool parseNumber(std::string_view s, long& out);

class MenuFiller {
 public:
  // bind is called once for every item made, with its command id.
  using Bind = std::function<void(std::uint16_t, QAction*)>;
  MenuFiller(const std::string& file, prefs::LoadError& error, Bind bind)
      : file_(file), error_(error), bind_(std::move(bind)) {}

  // Fills m from the children of n (a submenu, or a popup menu's top node).
  // False with the error filled (file and line) on a fault.
  bool submenu(const prefs::Node& n, QMenu& m);

 private:
  bool item(const prefs::Node& n, QMenu& m);
  bool fail(const prefs::Node& n, std::string message);

  const std::string& file_;
  prefs::LoadError& error_;
  Bind bind_;
  std::set<std::uint16_t> ids_;  // an id is given once per menu
};

}  // namespace toolkit

// Fills Qt menus from menu layouts, for menu bars and popup menus alike: items.
#include "menu_filler.h"

#include <QKeySequence>

#include <charconv>

namespace toolkit {
namespace {

// Turns a tree of layout nodes into Qt menu actions, stopping at the first fault. submenu walks a
// node's children in order, calls itself for nested submenus and item for commands. Faults pass
// through fail, which records file, line and message and returns false up the recursion. Entries
// added before a fault stay in the menu. One filler keeps one set of ids, so they must differ
// across nested submenus too.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

bool flag(const prefs::Node& n, std::string_view prop, bool& out) {
  // An absent property counts as off and valid. "2" also leaves out false, but the false return
  // marks it as a fault.
  const std::string* v = n.text(prop);
  out = v && *v == "1";
  return !v || *v == "0" || *v == "1";
}

}  // namespace

bool parseNumber(std::string_view s, long& out) {
  int base = 10;
  // "0x1F" loses its prefix and reads as 31. A bare "0x" is too short for this branch, so decimal
  // parsing stops at the x and fails.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
  // The whole text must be used: "12a" is refused although out may already hold 12.
  return ec == std::errc{} && p == s.data() + s.size();
}

bool MenuFiller::fail(const prefs::Node& n, std::string message) {
  error_ = prefs::LoadError{file_, n.line(), std::move(message)};
  return false;
}

bool MenuFiller::submenu(const prefs::Node& n, QMenu& m) {
  // A popup's top node accepts no properties at all, a nested submenu just text.
  for (const auto& [prop, value] : n.properties())
    if (prop != "text" || n.kind() == "menu")
      return fail(n, "property " + prop + " does not apply to a " + n.kind());
  m.setObjectName(q(n.name()));
  for (std::size_t i = 0; i < n.childCount(); ++i) {
    const prefs::Node& c = n.childAt(i);
    if (c.kind() == "separator") {
      m.addSeparator();
    } else if (c.kind() == "submenu") {
      if (!submenu(c, *m.addMenu(q(c.text("text") ? *c.text("text") : c.name())))) return false;
    } else if (c.kind() == "item") {
      if (!item(c, m)) return false;
    } else {
      return fail(c, "a submenu holds items, separators and submenus");
    }
  }
  return true;
}

bool MenuFiller::item(const prefs::Node& n, QMenu& m) {
  for (const auto& [prop, value] : n.properties())
    if (prop != "text" && prop != "id" && prop != "key" && prop != "check" && prop != "hidden" &&
        prop != "disabled")
      return fail(n, "property " + prop + " does not apply to a menu item");
  long cmd = 0;
  const std::string* id = n.text("id");
  // Checked before the cast to 16 bits, where 65536 would wrap to 0.
  if (!id || !parseNumber(*id, cmd) || cmd <= 0 || cmd > 0xFFFF)
    return fail(n, "a menu item needs an id from 1 to 0xFFFF");
  auto u = static_cast<std::uint16_t>(cmd);
  if (!ids_.insert(u).second) return fail(n, "command id given twice in one menu: " + *id);
  bool check = false, hidden = false, disabled = false;
  if (!flag(n, "check", check) || !flag(n, "hidden", hidden) || !flag(n, "disabled", disabled))
    return fail(n, "check, hidden and disabled must be 0 or 1");
  QKeySequence seq;
  if (const std::string* key = n.text("key")) {
    seq = QKeySequence(q(*key), QKeySequence::PortableText);
    // Text that gives no key is a fault, not an item without a shortcut.
    if (seq.isEmpty() || seq[0].key() == Qt::Key_unknown) return fail(n, "key not understood: " + *key);
  }
  QAction* a = m.addAction(q(n.text("text") ? *n.text("text") : n.name()));
  a->setObjectName(q(n.name()));
  a->setShortcut(seq);
  a->setCheckable(check);
  a->setVisible(!hidden);
  a->setEnabled(!disabled);
  // bind_ runs last so that it can override the layout's state, as showPopup does to disable
  // items.
  bind_(u, a);
  return true;
}

}  // namespace toolkit

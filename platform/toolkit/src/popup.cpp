// Popup menus from menu layouts, run in a nested loop at a point of a view.
#include <QMenu>

#include <algorithm>
#include <map>

#include "menu_filler.h"
#include "session_impl.h"

namespace toolkit {

Status Session::showPopup(const prefs::ResourceFile& file, std::string_view name, Control at, int x, int y,
                          std::span<const std::uint16_t> disabled, std::uint16_t& chosen,
                          prefs::LoadError& error) {
  chosen = 0;
  QWidget* host = widget(at);
  if (!host) return Status::StaleHandle;
  const prefs::Node* n = file.find("menu", name);
  if (!n) {
    error = prefs::LoadError{file.path(), 0, "no menu named " + std::string(name)};
    return Status::LayoutError;
  }
  // No parent: a handler may destroy the view's window while the menu runs.
  QMenu menu;
  std::map<QAction*, std::uint16_t> ids;
  MenuFiller filler(file.path(), error, [&](std::uint16_t id, QAction* a) {
    ids.emplace(a, id);
    if (std::find(disabled.begin(), disabled.end(), id) != disabled.end()) a->setEnabled(false);
  });
  if (!filler.submenu(*n, menu)) return Status::LayoutError;
  QAction* picked = menu.exec(host->mapToGlobal(QPoint(x, y)));
  auto it = ids.find(picked);
  if (it == ids.end()) return Status::Cancelled;
  chosen = it->second;
  Event e;
  e.code = EventCode::PopupCommand;
  e.view = at;
  e.word2 = chosen;
  impl_->deliver(e);  // a view gone meanwhile answers stale and gets nothing
  return Status::Ok;
}

}  // namespace toolkit

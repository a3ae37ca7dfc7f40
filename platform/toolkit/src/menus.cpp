// Menu items by command id.
#include "toolkit/menus.h"

#include <QAction>

#include "session_impl.h"

namespace toolkit {
namespace {

// Applies f to the window's action of that id, or to every window's.
template <class F>
Status eachAction(Session& s, Window w, std::uint16_t id, F f) {
  Session::Impl& impl = s.impl();
  // A null window handle selects the loop over all windows below; a handle that is set but stale
  // is an error.
  if (w) {
    Entry* e = impl.window(w);
    if (!e) return Status::StaleHandle;
    auto it = e->actions.find(id);
    if (it == e->actions.end()) return Status::NotFound;
    f(*it->second);
    return Status::Ok;
  }
  // Windows without the id are passed over, so the answer is Ok even when no action matched.
  for (Entry& e : impl.entries)
    if (e.live && e.isWindow)
      if (auto it = e.actions.find(id); it != e.actions.end()) f(*it->second);
  return Status::Ok;
}

}  // namespace

Status setCommandEnabled(Session& s, Window w, std::uint16_t id, bool on) {
  return eachAction(s, w, id, [on](QAction& a) { a.setEnabled(on); });
}

Status setCommandChecked(Session& s, Window w, std::uint16_t id, bool on) {
  return eachAction(s, w, id, [on](QAction& a) {
    // An item laid out without check is left alone and the call still answers Ok.
    if (a.isCheckable()) a.setChecked(on);
  });
}

Status commandState(const Session& s, Window w, std::uint16_t id, bool& enabled, bool& checked) {
  // A state belongs to one window, so a null handle is stale here. The outputs are written only on
  // Ok.
  const Entry* e = s.impl().window(w);
  if (!e) return Status::StaleHandle;
  auto it = e->actions.find(id);
  if (it == e->actions.end()) return Status::NotFound;
  enabled = it->second->isEnabled();
  checked = it->second->isChecked();
  return Status::Ok;
}

}  // namespace toolkit

// The window registry of the UI context: every window, file dialog, alert
// and wizard it made, open ones first (most recently opened first), closed
// ones last (most recently closed last), and the cache of closed windows
// kept for reuse up to the context's limit.
#include <algorithm>

#include "common/env.h"
#include "prefs/resource.h"
#include "ui/qzucx.h"

namespace ui {

std::vector<RegistryEntry>::iterator UiContext::entry(toolkit::Window w) {
  return std::find_if(registry_.begin(), registry_.end(), [w](const RegistryEntry& e) { return e.handle == w; });
}

toolkit::Window UiContext::load(std::string_view name) { return load(name, layouts_); }

toolkit::Window UiContext::load(std::string_view name, const prefs::ResourceFile& from) {
  prefs::LoadError error;
  toolkit::Window w = session_.instantiateWindow(from, name, error);
  if (!w) {
    const std::string where = error.describe();
    env().errors().push(kUcxNoLayout, {name, where});
    return w;
  }
  enter(RegistryKind::Window, name, w);
  return w;
}

void UiContext::enter(RegistryKind kind, std::string_view name, toolkit::Window handle) {
  if (!handle || entry(handle) != registry_.end()) return;
  registry_.push_back({kind, std::string(name), handle, false, false});
}

void UiContext::toFront(toolkit::Window w) {
  auto it = entry(w);
  if (it == registry_.end()) return;
  it->open = true;
  std::rotate(registry_.begin(), it, it + 1);
}

common::MsgCode UiContext::closed(toolkit::Window w) {
  if (auto it = entry(w); it != registry_.end()) {
    it->open = false;
    // A window being removed stays where it is: the removal takes it out.
    if (it->removing) return 0;
    std::rotate(it, it + 1, registry_.end());
  }
  // The closed ordinary windows from the most recently closed back; those
  // beyond the limit go. A window still on screen is never counted closed.
  std::vector<toolkit::Window> evict;
  std::uint32_t kept = 0;
  for (auto it = registry_.rbegin(); it != registry_.rend(); ++it) {
    if (it->kind != RegistryKind::Window || it->open || it->removing || session_.isShown(it->handle)) continue;
    if (kept < closedWindowLimit) ++kept;
    else evict.push_back(it->handle);
  }
  for (toolkit::Window e : evict)
    if (common::MsgCode rc = remove(e)) return rc;
  return 0;
}

common::MsgCode UiContext::remove(toolkit::Window w) {
  auto it = std::find_if(registry_.begin(), registry_.end(), [w](const RegistryEntry& e) {
    return e.handle == w && e.kind == RegistryKind::Window;
  });
  if (it == registry_.end() || it->removing) return 0;
  it->removing = true;
  const toolkit::Status asked = session_.requestClose(w);
  it = entry(w);
  if (it == registry_.end()) return 0;  // its owner let it go meanwhile
  if (asked == toolkit::Status::Refused || session_.isShown(w)) {
    // The window refused (its user kept unsaved edits): it stays loaded, and
    // a later close only clears its open bit.
    it->open = true;
    return 0;
  }
  it->open = false;
  toolkit::Window sender = w;
  windowObservers.notify(env(), &sender, kUcxEvWindowRemoved);
  it = entry(w);
  if (it != registry_.end()) registry_.erase(it);
  const toolkit::Status st = session_.destroy(w);
  // An owner that destroyed its window when told is fine.
  return st == toolkit::Status::StaleHandle ? 0 : pushStatus(st);
}

common::MsgCode UiContext::removeObject(toolkit::Window w) {
  auto it = entry(w);
  if (it == registry_.end() || it->kind == RegistryKind::Window) return 0;
  registry_.erase(it);
  const toolkit::Status st = session_.destroy(w);
  return st == toolkit::Status::StaleHandle ? 0 : pushStatus(st);
}

void UiContext::forget(toolkit::Window w) {
  std::erase_if(registry_, [w](const RegistryEntry& e) { return e.handle == w; });
}

std::vector<toolkit::Window> UiContext::registry() const {
  std::vector<toolkit::Window> out;
  for (const RegistryEntry& e : registry_)
    if (e.kind == RegistryKind::Window) out.push_back(e.handle);
  return out;
}

toolkit::Window UiContext::find(std::string_view name, const std::function<bool(toolkit::Window)>& match) const {
  for (const RegistryEntry& e : registry_)
    if (e.kind == RegistryKind::Window && e.name == name && (!match || match(e.handle))) return e.handle;
  return {};
}

toolkit::Window UiContext::findObject(RegistryKind kind, std::string_view name) const {
  for (const RegistryEntry& e : registry_)
    if (e.kind == kind && e.name == name) return e.handle;
  return {};
}

toolkit::Window UiContext::object(RegistryKind kind, std::string_view name, const prefs::ResourceFile& from) {
  // Entries whose object went elsewhere are dropped on the way.
  std::erase_if(registry_, [this, kind](const RegistryEntry& e) { return e.kind == kind && !session_.widget(e.handle); });
  for (const RegistryEntry& e : registry_)
    if (e.kind == kind && e.name == name && !e.open) return e.handle;
  prefs::LoadError error;
  const bool alert = kind == RegistryKind::Alert;
  const toolkit::Window w =
      alert ? session_.instantiateAlert(from, name, error) : session_.instantiateFileDialog(from, name, error);
  if (!w) {
    env().errors().push(alert ? kUcxNoAlert : kUcxNoFileDialog, {name, error.describe()});
    return w;
  }
  enter(kind, name, w);
  return w;
}

toolkit::Status UiContext::runObject(toolkit::Window w, const std::function<toolkit::Status()>& run) {
  toFront(w);
  const toolkit::Status st = run();
  if (auto it = entry(w); it != registry_.end()) {
    it->open = false;
    std::rotate(it, it + 1, registry_.end());
  }
  if (st != toolkit::Status::Cancelled) pushStatus(st);
  return st;
}

toolkit::Status UiContext::runAlert(std::string_view name, std::string_view message, int& button,
                                    const prefs::ResourceFile* from) {
  button = 0;
  const toolkit::Window w = object(RegistryKind::Alert, name, from ? *from : layouts_);
  if (!w) return toolkit::Status::LayoutError;
  return runObject(w, [&] { return session_.runAlert(w, message, button); });
}

toolkit::Status UiContext::runFileDialog(std::string_view name, std::string& path) {
  path.clear();
  const toolkit::Window w = object(RegistryKind::FileDialog, name, layouts_);
  if (!w) return toolkit::Status::LayoutError;
  return runObject(w, [&] { return session_.runFileDialog(w, path); });
}

toolkit::Window UiContext::traverse(std::string_view name, Traverse mode, int& cursor) const {
  const int n = static_cast<int>(registry_.size());
  const bool forward = mode == Traverse::First || mode == Traverse::Next;
  int i = mode == Traverse::First ? 0 : mode == Traverse::Last ? n - 1 : forward ? cursor + 1 : cursor - 1;
  for (; i >= 0 && i < n; i += forward ? 1 : -1) {
    const RegistryEntry& e = registry_[static_cast<std::size_t>(i)];
    if (e.kind == RegistryKind::Window && e.name == name) {
      cursor = i;
      return e.handle;
    }
  }
  return {};
}

void UiContext::destroyAll() {
  // A copy: windows leave the registry while they go.
  const std::vector<RegistryEntry> all = registry_;
  for (const RegistryEntry& e : all) session_.destroy(e.handle);
  registry_.clear();
}

}  // namespace ui

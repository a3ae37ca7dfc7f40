// Wizards: pages shown one at a time, moved through by Back and Next (which
// skip pages passed over), left only when no handler refuses.
#include <QPushButton>
#include <QStackedWidget>

#include "session_impl.h"

namespace toolkit {
namespace {

// Works on a window by its handle and looks the entry up afresh, because a handler run through
// notify may destroy the window. Clicks wired in instantiateWizard pick a target with reachable
// and go to leave, which asks the handlers and then either calls show or marks the wizard finished
// and hides it. runWizard clears that mark, shows the first page, runs the window modally and
// reads the mark as its result.
struct Wizard {
  Session::Impl& s;
  Window w;

  Entry* entry() const { return s.window(w); }
  QPushButton* button(const char* name) const {
    return entry()->widget->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  // The nearest page from `from` in direction step that is not passed over, or -1.
  int reachable(int from, int step) const {
    const Entry* e = entry();
    for (int p = from + step; p >= 0 && p < static_cast<int>(e->pages.size()); p += step)
      if (!e->passOver[static_cast<std::size_t>(p)]) return p;
    return -1;
  }
  void show(int page) {
    Entry* e = entry();
    e->currentPage = page;
    e->widget->findChild<QStackedWidget*>(QStringLiteral("pages"))->setCurrentIndex(page);
    // With four pages and the last passed over, page 2 finds nothing ahead (3 is skipped, 4 ends
    // the search), so Finish is enabled there instead of Next.
    const bool more = reachable(page, 1) >= 0;
    button("back")->setEnabled(reachable(page, -1) >= 0);
    button("next")->setEnabled(more);
    button("finish")->setEnabled(!more);
    // Return goes on: Next while there is a page after this one, else Finish.
    button("next")->setDefault(more);
    button("finish")->setDefault(!more);
    // Sent last: handlers see the new page and buttons, and the entry is not touched again should
    // one destroy the window.
    notify(EventCode::WizardPageEntered, page, 0);
  }
  std::int32_t notify(EventCode code, std::int32_t word2, std::int32_t word3) {
    Event ev;
    ev.code = code;
    ev.window = w;
    ev.word2 = word2;
    ev.word3 = word3;
    s.deliver(ev);
    return ev.done;
  }
  // Leaves the current page for target (-1: finish) unless a handler refuses.
  void leave(int target) {
    if (!entry()) return;
    // A handler refuses by setting done; without a refusal the entry is checked again, as the
    // handler may have destroyed the window.
    if (notify(EventCode::WizardPageLeaving, entry()->currentPage, target) || !entry()) return;
    if (target >= 0) return show(target);
    entry()->finished = true;
    s.self.hide(w);
  }
};

}  // namespace

Window Session::instantiateWizard(const prefs::ResourceFile& file, std::string_view name,
                                  prefs::LoadError& error) {
  auto& c = impl_->container;
  if (!file.load("wizard", name, c, "QZPRFSUBTREE")) {
    error = prefs::LoadError{file.path(), 0, "no wizard named " + std::string(name)};
    return {};
  }
  Window w = buildWindow(*impl_, name, *c.child("QZPRFSUBTREE"), c, file.path(), error);
  // Dropped whether or not the build succeeded, so this wizard's tree does not stay in the shared
  // container.
  c.removeChild("QZPRFSUBTREE");
  if (!w) return w;
  Impl* s = impl_.get();
  // The click holds the handle, not the entry, so one that comes after the window is gone does
  // nothing.
  auto on = [s, w](auto action) { return [s, w, action] { if (s->window(w)) action(Wizard{*s, w}); }; };
  QWidget* top = widget(w);
  auto connect = [top](const char* name, auto fn) {
    QObject::connect(top->findChild<QPushButton*>(QString::fromLatin1(name)), &QPushButton::clicked, fn);
  };
  auto step = [](int by) {
    return [by](Wizard z) {
      if (int target = z.reachable(z.entry()->currentPage, by); target >= 0) z.leave(target);
    };
  };
  connect("back", on(step(-1)));
  connect("next", on(step(1)));
  connect("finish", on([](Wizard z) { z.leave(-1); }));
  // Cancel asks no leaving handler and does not set finished, which runWizard reports as
  // Cancelled.
  connect("cancel", on([](Wizard z) { z.s.self.hide(z.w); }));
  connect("help", on([](Wizard z) { z.notify(EventCode::WizardHelp, z.entry()->currentPage, 0); }));
  return w;
}

int Session::wizardPageCount(Window w) const {
  const Entry* e = impl_->window(w);
  return e ? static_cast<int>(e->pages.size()) : 0;
}

Control Session::wizardPage(Window w, int index) const {
  const Entry* e = impl_->window(w);
  if (!e || index < 0 || index >= static_cast<int>(e->pages.size())) return {};
  return impl_->viewHandle(e->pages[static_cast<std::size_t>(index)]);
}

int Session::wizardCurrent(Window w) const {
  const Entry* e = impl_->window(w);
  return e ? e->currentPage : -1;
}

Status Session::setWizardPassOver(Window w, int page, bool passOver) {
  Entry* e = impl_->window(w);
  if (!e) return Status::StaleHandle;
  if (e->pages.empty()) return Status::WrongKind;
  if (page < 0 || page >= static_cast<int>(e->pages.size())) return Status::BadValue;
  // The buttons keep their state until the next show works them out again.
  e->passOver[static_cast<std::size_t>(page)] = passOver;
  return Status::Ok;
}

Status Session::runWizard(Window w) {
  Entry* e = impl_->window(w);
  if (!e) return Status::StaleHandle;
  if (e->pages.empty()) return Status::WrongKind;
  e->finished = false;
  Wizard z{*impl_, w};
  z.notify(EventCode::WizardStarted, 0, 0);
  if (!impl_->window(w)) return Status::StaleHandle;
  // reachable starts one step past its origin, so page 0 is tested by itself: with 0 and 1 of
  // three passed over the search gives 2; with all passed over, -1 falls back to page 0.
  int first = impl_->window(w)->passOver[0] ? z.reachable(0, 1) : 0;
  z.show(first < 0 ? 0 : first);
  if (Status st = runModal(w); st != Status::Ok) return st;
  e = impl_->window(w);
  return e && e->finished ? Status::Ok : Status::Cancelled;
}

}  // namespace toolkit

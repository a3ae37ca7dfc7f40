// The session's inner state, shared by the session calls and the layout
// builder: one table of live objects (windows and views) addressed by slot,
// each with the generation its handle must carry.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "prefs/resource.h"
#include "toolkit/print.h"
#include "toolkit/session.h"
#include "toolkit/workbox.h"

class QAction;

namespace toolkit {

struct HandlerRec {
  Handler fn;
  Coverage coverage = Coverage::Own;
  bool removed = false;  // dropped while an event was on its way to it
};

struct Entry {
  std::uint32_t generation = 0;
  bool live = false;
  bool isWindow = false;
  QPointer<QWidget> widget;
  std::uint32_t window = 0;  // owning window's slot (its own for a window)
  std::uint32_t parent = 0;  // enclosing view's slot, 0 at the top
  std::string name;
  std::shared_ptr<HandlerRec> handler;
  bool updatePending = false;
  // Windows only.
  std::vector<std::uint32_t> views;  // in layout order
  std::uint32_t root = 0;
  std::uint32_t bars[4] = {0, 0, 0, 0};
  std::map<std::uint16_t, QAction*> actions;  // menu and tool-bar commands
  std::vector<QEventLoop*> loops;             // modal loops running on it
  bool destroyPending = false;
  // Wizards only: page views in order, pages passed over, the current page
  // and whether the last run ended with Finish.
  std::vector<std::uint32_t> pages;
  std::vector<bool> passOver;
  int currentPage = 0;
  bool finished = false;
};

struct Session::Impl {
  Session& self;
  std::vector<Entry> entries{1};  // slot 0 is never used
  std::vector<std::uint32_t> freeSlots;
  std::uint32_t nextGeneration = 1;
  int depth = 0;  // handlers running, nested
  std::vector<std::uint32_t> pendingDestroy;
  std::deque<Event> posted;
  QObject poster;
  QEventLoop* mainLoop = nullptr;
  bool mainEnded = false;
  prefs::Node container{"container", "QZPRFSUBTREE"};
  Window help;  // the help viewer, while it lives
  PrintScript printScript;  // answers the print dialogs when set
  WorkBoxScript workBoxScript;  // presses the work box's Stop when set

  explicit Impl(Session& s) : self(s) {}

  std::uint32_t allocate(bool isWindow, QWidget* w, std::uint32_t window, std::uint32_t parent,
                         std::string name);
  Entry* window(Window w);
  const Entry* window(Window w) const;
  Entry* view(Control v);
  const Entry* view(Control v) const;
  Window windowHandle(std::uint32_t slot) const { return {slot, entries[slot].generation}; }
  Control viewHandle(std::uint32_t slot) const { return {slot, entries[slot].generation}; }

  Status deliver(Event& e);
  void deliverPosted();
  void teardown(std::uint32_t slot);
  void freeSlot(std::uint32_t slot);
  void quitLoops(Entry& w);
  void closeBox(std::uint32_t slot);
};

// Builds the window described by layout (loaded under another name) as the
// window called name into a registered window entry;
// menus are looked up among the container's children. False with error
// filled on a fault; the partly built window is then gone.
Window buildWindow(Session::Impl& s, std::string_view name, const prefs::Node& layout,
                   const prefs::Node& container, const std::string& file, prefs::LoadError& error);

}  // namespace toolkit

namespace toolkit {

// Before a window's first show: the size its content asks for, wide enough
// for its title, each editor and list a readable page, inside the screen
// (fit.cpp). A window its owner sized already keeps that size.
void fitFirstShow(QWidget& window);
// Sets a window's modality so that the window system takes it (a shown
// window is shown again).
void setWindowModality(QWidget& window, Qt::WindowModality modality);

}  // namespace toolkit

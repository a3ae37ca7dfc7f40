// The toolkit session: windows and their views instantiated by name from
// resource layouts, handlers, event delivery (send now, post later), modal
// loops and the main loop. Handles are typed values that a destroyed object
// leaves stale: every call given one answers Status::StaleHandle.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/codes.h"

class QWidget;

namespace prefs {
class ResourceFile;
struct LoadError;
}  // namespace prefs

namespace toolkit {

// A handle: a slot and the generation the slot had when the object was made.
template <class Tag>
struct Handle {
  std::uint32_t slot = 0;
  std::uint32_t generation = 0;
  explicit operator bool() const { return generation != 0; }
  friend bool operator==(Handle, Handle) = default;
};
using Window = Handle<struct WindowTag>;
using Control = Handle<struct ControlTag>;  // any view: control, box, bar

// One event. window is the window concerned; view the control (null for
// events of the window itself). word2/word3 carry the code's data: the
// command id and its argument of MenuCommand, x and y of pointer events.
struct Event {
  EventCode code{};
  Window window;
  Control view;
  std::int32_t word2 = 0;
  std::int32_t word3 = 0;
  std::int32_t done = 0;  // key events: the key was used; close requests: refused
  std::string text;       // key text, link value
};

class Session;
using Handler = std::function<void(Session&, Event&)>;

// Which views a handler covers besides its own object.
enum class Coverage { Own, Descendants };

class Session {
 public:
  // Needs a QApplication. The session makes Qt keep running when its last
  // window closes: closing goes through the close-box event, and only
  // endMainLoop ends the main loop.
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Instantiates the named window from a resource file: its layout (and the
  // menu it names) is loaded under the container's "QZPRFSUBTREE" node,
  // built and dropped again. A layout fault fills error with file and line
  // and gives a null handle; nothing is left behind.
  Window instantiateWindow(const prefs::ResourceFile& file, std::string_view name,
                           prefs::LoadError& error);

  Status show(Window w);
  Status hide(Window w);
  Status raise(Window w);
  // Destroys the window and its views. Inside a handler the window lives
  // until the outermost handler returns; its handlers then get Destroyed and
  // nothing more.
  Status destroy(Window w);
  // Asks the window's handlers to close it with a CloseRequest event. A
  // handler refuses by setting the event's done word; Status::Refused then,
  // and the window stays. A handler that agrees closes (hides or destroys)
  // the window itself; with no handler the window is hidden.
  Status requestClose(Window w);
  Status setTitle(Window w, std::string_view title);
  Status title(Window w, std::string& out) const;
  Status name(Window w, std::string& out) const;
  bool isShown(Window w) const;

  Control rootView(Window w) const;
  Control bar(Window w, int number) const;  // 1 tool bar, 2 status bar, 3 auxiliary
  Control findView(Window w, std::string_view name) const;
  // The first view of that name inside a view (pages of one tabs view may
  // hold views of the same names).
  Control findView(Control within, std::string_view name) const;
  // A page of a tabs view by index; null outside the pages.
  Control tabPage(Control tabs, int index) const;
  Window windowOf(Control v) const;
  // The view holding the keyboard focus (a null handle when no view of a
  // live window has it).
  Control focusView() const;
  Status setSensitive(Control v, bool on);
  Status setViewShown(Control v, bool on);

  // Menu items of the window's menu bar and tool bars by command id.
  Status setMenuItem(Window w, Command id, bool enabled, bool checked);
  Status setMenuItemHidden(Window w, Command id, bool hidden);

  // Handlers. Passing an empty handler clears; removeHandlers drops both the
  // window's and its views' handlers. A handler removed while events are
  // being delivered gets none of them.
  Status addWindowHandler(Window w, Handler h, Coverage views = Coverage::Own);
  Status addViewHandler(Control v, Handler h, Coverage views = Coverage::Own);
  Status removeHandlers(Window w);

  // send: the handlers run before it returns. post: queued, delivered in
  // order from the event loop. requestUpdate: DeferredUpdate is delivered
  // to the view later, once however often it was asked for meanwhile.
  Status send(Event e);
  Status post(Event e);
  Status requestUpdate(Control v);

  // Shows the window and runs a nested loop until it is hidden or
  // destroyed; handlers may start further modal loops inside. The window
  // is modal for the whole run: the others take no input meanwhile, but a
  // window it opens modal does (the newest modal window is the one used).
  Status runModal(Window w);
  // The same nested loop, the other windows still taking input.
  Status runLoop(Window w);
  // Makes a window modal or not before it is shown; a window already shown
  // is hidden and shown again, since the window system reads modality only
  // when a window appears.
  Status setModal(Window w, bool modal);
  // Alerts and file dialogs, run modal from their layouts (nested loops, so
  // they may run inside handlers). runAlert answers the button number, 1 for
  // the first; Escape answers the last button. message replaces the
  // layout's when not empty. runFileDialog answers Cancelled when the user
  // cancels. A layout fault fills error and answers Status::LayoutError.
  Status runAlert(const prefs::ResourceFile& file, std::string_view name, std::string_view message,
                  int& button, prefs::LoadError& error);
  Status runFileDialog(const prefs::ResourceFile& file, std::string_view name, std::string& path,
                       prefs::LoadError& error);
  // The same as windows of their own that stay loaded for reuse: made once
  // from the layout (null with error filled on a fault), then run as often
  // as wanted (Busy while that one is already running), destroyed as any
  // window. A reused file dialog opens in the folder of its last run.
  Window instantiateAlert(const prefs::ResourceFile& file, std::string_view name, prefs::LoadError& error);
  Status runAlert(Window alert, std::string_view message, int& button);
  Window instantiateFileDialog(const prefs::ResourceFile& file, std::string_view name, prefs::LoadError& error);
  Status runFileDialog(Window dialog, std::string& path);
  // A popup menu from a menu layout that holds its items directly, shown at
  // a point of the view (its coordinates) until the user chooses an item or
  // dismisses it (Cancelled). The ids in disabled are shown greyed. The
  // chosen id is answered and also delivered to the view's handlers as
  // PopupCommand with the id in word2.
  Status showPopup(const prefs::ResourceFile& file, std::string_view name, Control at, int x, int y,
                   std::span<const std::uint16_t> disabled, std::uint16_t& chosen, prefs::LoadError& error);

  // Wizards: a window of pages, one shown at a time, with Back, Next,
  // Finish, Cancel and Help buttons. Leaving a page delivers
  // WizardPageLeaving to the window's handlers (word2 the page, word3 the
  // target page or -1 for Finish; setting done refuses), then
  // WizardPageEntered (word2). Back and Next skip pages passed over. Help
  // delivers WizardHelp (word2 the page). runWizard starts on the first
  // page that is not passed over (WizardStarted first, then entering it),
  // runs modal and answers Ok after Finish, Cancelled otherwise.
  Window instantiateWizard(const prefs::ResourceFile& file, std::string_view name,
                           prefs::LoadError& error);
  int wizardPageCount(Window w) const;  // 0 for a stale handle or a window
  Control wizardPage(Window w, int index) const;
  int wizardCurrent(Window w) const;  // -1 for a stale handle
  Status setWizardPassOver(Window w, int page, bool passOver);
  Status runWizard(Window w);

  // The help viewer: one window showing the topics of a help file (HTML
  // whose topics are its anchors). startHelp opens it on a file and topic
  // and hands back its window, for handlers; showHelpTopic answers
  // NothingShown for a topic the file lacks (and shows nothing); endHelp
  // destroys it. A followed link that is no topic of the file is delivered
  // to the viewer window's handlers as LinkFollowed with the link in text.
  Status startHelp(std::string_view file, std::string_view topic, Window& viewer);
  Status showHelpTopic(std::string_view topic);
  Status raiseHelp();
  void endHelp();

  // Cue cards: an HTML file whose cards are its anchors, in a window of its
  // own (hidden until a card is shown; destroy closes it). A followed link
  // that is no card of the file reaches the window's handlers as
  // LinkFollowed with the link in text. showCueCard answers NothingShown for
  // a card the file lacks and shows nothing.
  Status openCueCards(std::string_view file, std::string_view title, Window& viewer);
  Status showCueCard(Window viewer, std::string_view card);

  // The document viewer: an HTML file in a window of its own, shown at its
  // start; the caller keeps the window (destroy closes it). NotFound when
  // the file cannot be read.
  Status openDocument(std::string_view file, std::string_view title, Window& viewer);

  // The main loop, until endMainLoop.
  void run();
  void endMainLoop();

  // The Qt widget behind a handle (nullptr when stale): for screenshots and
  // for tests that drive windows through real input.
  QWidget* widget(Window w) const;
  QWidget* widget(Control v) const;
  // Every live window, in creation order.
  std::vector<Window> windows() const;

  struct Impl;
  // For the toolkit's own sources (the type is complete only there).
  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace toolkit

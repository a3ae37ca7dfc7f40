// The debugger-UI session: one per UI context, linking the library with the
// debugger user interface written in Java (class
// quorin/tbz/debugger/ui/DebugUISession) that runs in the process's VM.
//
// Native to Java: commands, panes, dialogs, breakpoints and locations are
// method calls on the Java session object. Java to native: the Java side
// posts events on its own thread; the callback only queues them and raises a
// toolkit signal, whose handler (qzudsdispatch, on the UI thread) acts on
// them one per call.
//
// The windowed side is reached through qzudshost (menus, tool bar, editors,
// frames), so this module needs no toolkit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/env.h"
#include "java/helper.h"
#include "javaui/qzudsqueue.h"

namespace qz {

inline constexpr const char* kQzudsSessionClass = "quorin/tbz/debugger/ui/DebugUISession";
inline constexpr const char* kQzudsManagerClass = "quorin/tbz/debugger/ui/NuxtaEventManager";
inline constexpr const char* kQzudsComponentClass = "quorin/tbz/debugger/ui/UIJVComponent";
inline constexpr const char* kQzudsLocationClass = "quorin/tbz/debugger/api/DbgLocation";
inline constexpr const char* kQzudsSourceClass = "quorin/tbz/debugger/api/DbgSource";

inline constexpr common::MsgCode kQzudsNoClass = common::msgcode("qzuds", 2);
inline constexpr common::MsgCode kQzudsNotAttached = common::msgcode("qzuds", 4);
inline constexpr common::MsgCode kQzpxcJavaMessage = common::msgcode("qzpxc", 19);

// Command ids of the menu command table.
inline constexpr std::uint16_t kCmdGo = 0x6031, kCmdInto = 0x6076, kCmdOver = 0x6077, kCmdOut = 0x6078;
inline constexpr std::uint16_t kCmdAttach = 0x6210, kCmdPause = 0x6212, kCmdStop = 0x6213, kCmdRunTo = 0x6219;

// Session states.
enum class qzudsstate : int { None = 0, Suspended = 2, Running = 3, Listening = 4, StopOnly = 5 };

// A place in a source: the fields of the library's source locator.
struct qzudsloc {
  std::string moduleName;  // 0x1
  std::int32_t moduleType = 0;  // 0x2
  std::string storage;     // 0x4 storage location
  std::string name;        // 0x8 unit or object name
  std::int32_t kind = 0;   // 0x10
  std::string further;     // 0x20
  std::int32_t line = 0;   // 0x40: counted over the whole stored source
  std::string owner;       // 0x80: non-empty for a stored object in the database
  bool stored() const { return !owner.empty(); }
};

// Margin marks of an editor line.
inline constexpr unsigned kMarkBreak = 0x1, kMarkBreakOff = 0x2, kMarkCurrent = 0x4;

// An open editor of a source as the session uses it.
class qzudseditor {
 public:
  virtual ~qzudseditor() = default;
  // Line breaks of the unit's leading text, which the editor does not show
  // (0 for stored objects, whose lines are not shifted).
  virtual int leadingBreaks() const = 0;
  // Moves the caret to (line, column 0) of the shown text; false when the
  // line is not there.
  virtual bool setCaret(int line) = 0;
  // Adds (on) or removes a mark on a line of the shown text.
  virtual void mark(int line, unsigned flags, bool on) = 0;
};

// A toolkit window hosting a Java frame (host frames 1).
struct qzudsframewindow {
  std::uintptr_t window = 0;
  java::Ref component;  // the UIJVComponent shown in it
};

// The windowed side of the session.
class qzudshost {
 public:
  virtual ~qzudshost() = default;
  virtual std::unique_ptr<qzudssignal> createSignal(std::function<void()> handler) = 0;
  // True when the focus window is a main window with a menu (the menu
  // enabling reaches only such a window).
  virtual bool focusHasMenu() = 0;
  // Enables a command in the focus window's menu and the application menu.
  virtual void enableMenuCommand(std::uint16_t id, bool on) = 0;
  virtual void setToolbarButton(std::uintptr_t toolbar, std::uint16_t id, bool on) = 0;
  // Sets the check mark of a command in a window's menu and the application menu.
  virtual void checkMenuCommand(std::uintptr_t window, std::uint16_t id, bool on) = 0;
  // The focus window (for check marks of the pane records).
  virtual std::uintptr_t focusWindow() = 0;
  virtual void activateApp() = 0;
  virtual void nextChildWindow() = 0;
  virtual void closeFocusWindow() = 0;
  virtual void accelerator(int key) = 0;
  // Prints what is pending on the error stack and clears it.
  virtual void printErrors() = 0;
  // The editor of a source: opened when `open` (a stored object may then
  // need a connection), else only one already open, never prompting. Null
  // when none; an error is pushed when the source itself is not found.
  virtual qzudseditor* editorFor(const qzudsloc& loc, bool open) = 0;
  // Every open program-unit and stored-unit editor redraws its breakpoint
  // marks (through qzudsdbreaks).
  virtual void refreshBreaks() = 0;
  // Host windows for Java frames: open one (0 with an error pushed on
  // failure) with the close hook the user's close calls; close one.
  virtual std::uintptr_t openFrameWindow(const java::Ref& component, std::string_view title, bool dialog,
                                         bool modal, bool console,
                                         std::function<void(std::uintptr_t window)> closeHook) = 0;
  virtual void closeFrameWindow(std::uintptr_t window) = 0;
};

class qzuds;
using qzudshook = std::function<void(qzuds& session, int reason)>;

// The UI context as the session sees it: the environment, the windowed
// side, and the context's session field (null when it has none).
struct qzudscontext {
  common::Env& env;
  qzudshost& host;
  qzuds* session = nullptr;
};

// Descriptor of qzudsset, qzudsget and qzudscreate: the presence mask, then
// the slots. The tool bar's slot (0x20) comes before the menu window's
// (0x10), as the descriptor's words have always been laid out.
struct qzudsdesc {
  std::uint32_t mask = 0;
  qzudscontext* owner = nullptr;  // 0x1: get only
  std::uintptr_t hostWord = 0;    // 0x2
  qzudshook hook;                 // 0x4: state hook
  std::uintptr_t hookData = 0;    // 0x4
  std::uintptr_t hostPair[2] = {0, 0};  // 0x8
  std::uintptr_t toolbar = 0;     // 0x20
  std::uintptr_t menuWindow = 0;  // 0x10
  int state = 0;                  // 0x40: get only
  bool hostFrames = false;        // 0x80: create only (and get)
};

class qzuds {
 public:
  explicit qzuds(qzudscontext& owner);
  ~qzuds();
  qzuds(const qzuds&) = delete;
  qzuds& operator=(const qzuds&) = delete;

  qzudscontext& owner;
  // The session's own user of the shared VM: started by create, stopped by
  // destroy (the VM itself stays for the process's other users).
  java::Helper helper;
  java::Ref sessionClass;
  java::Ref sessionObject;
  java::Ref eventManager;
  std::unique_ptr<qzudssignal> signal;
  std::unique_ptr<qzudsqueue> queue;
  std::unique_ptr<java::CallbackRegistration> callback;
  std::uintptr_t hostWord = 0;
  qzudshook hook;
  std::uintptr_t hookData = 0;
  std::uintptr_t hostPair[2] = {0, 0};
  std::string listenerHost;
  std::string listenerPort;
  std::uintptr_t toolbar = 0;
  std::uintptr_t menuWindow = 0;
  std::vector<std::string> openFrameNames;           // host frames 0
  std::vector<qzudsframewindow> openFrameWindows;    // host frames 1
  std::optional<qzudsloc> current;  // the location of the last stop shown
  std::uint32_t paneBits = 0;
  qzudsstate state = qzudsstate::None;
  bool hostFrames = false;
  bool helperStarted = false;

  // One call on the Java session object; a failure is pushed (sqzji #1) and
  // its code returned.
  common::MsgCode call(std::string_view method, std::span<const java::JValue> args, java::JValue& result);
  common::MsgCode callVoid(std::string_view method, std::span<const java::JValue> args = {});
  // One call on another Java object (its class taken and released here).
  common::MsgCode callOn(const java::Ref& object, std::string_view method, std::span<const java::JValue> args,
                         java::JValue& result);
};

// The process-wide attach-pending flag (UI thread only).
bool qzudsattachpending();
void qzudssetattachpending(bool on);

common::MsgCode qzudsset(qzuds& session, const qzudsdesc& desc);
common::MsgCode qzudsget(const qzuds& session, qzudsdesc& desc);

// Commands (menu and tool bar).
common::MsgCode qzudsattach(qzuds& session);
// Attaches to the program whose debug server has this address (HOST:PORT)
// and token, as halvec --debug-server prints them. A failure is pushed with
// the Java side's reason and leaves Attach enabled.
common::MsgCode qzudsattachto(qzuds& session, std::string_view address, std::string_view token);
// A watch expression for the Watch pane; an assignment (NAME := VALUE) in
// the stopped frame.
common::MsgCode qzudswatch(qzuds& session, std::string_view expression);
common::MsgCode qzudsassign(qzuds& session, std::string_view assignment);
common::MsgCode qzudsgo(qzuds& session);
common::MsgCode qzudspause(qzuds& session);
common::MsgCode qzudsstop(qzuds& session);
common::MsgCode qzudsinto(qzuds& session);
common::MsgCode qzudsover(qzuds& session);
common::MsgCode qzudsout(qzuds& session);
common::MsgCode qzudstoggle(qzuds& session, std::string_view pane);
common::MsgCode qzudsopen(qzuds& session, std::string_view dialog);
common::MsgCode qzudsclose(qzuds& session, std::string_view dialog);

// The pane or dialog name of a command id (low 16 bits), else nothing.
std::optional<std::string_view> qzudsid2name(std::uint32_t id);
// The pane bit of a pane name, 0 when it is none.
std::uint32_t qzudspanebit(std::string_view pane);
common::MsgCode qzudsupdate(qzuds& session);
void qzudsenable(qzuds& session, std::uint16_t id, bool on);
common::MsgCode qzudspaneshown(qzuds& session, std::string_view pane, bool shown);
// Whether a command is enabled in a state (the enabling table).
bool qzudsenabledin(qzudsstate state, std::uint16_t id);

// Breakpoints and locations.
struct qzudsbp {
  std::int32_t line = 0;
  bool enabled = false;
};
// The whole source of a unit that the attached program holds (for a stop in
// a unit this session lacks); none when no program is attached or it has
// no such unit.
common::MsgCode qzudssource(qzuds& session, const qzudsloc& loc, std::optional<std::string>& text);
common::MsgCode qzudsrunto(qzuds& session, const qzudsloc& loc);
common::MsgCode qzudsbreak(qzuds& session, const qzudsloc& loc, bool& set);
common::MsgCode qzudsgetbreaks(qzuds& session, const qzudsloc& loc, std::vector<qzudsbp>& out);
common::MsgCode qzudsdbreaks(qzuds& session, const qzudsloc& loc, qzudseditor& editor);
common::MsgCode qzudsglocation(qzuds& session, std::optional<qzudsloc>& out);
common::MsgCode qzudsgbplocation(qzuds& session, std::optional<qzudsloc>& out);
common::MsgCode qzudsloc2ulo(qzuds& session, const java::Ref& location, std::optional<qzudsloc>& out);
common::MsgCode qzudsshowloc(qzuds& session);
common::MsgCode qzudsgotoloc(qzuds& session, const qzudsloc& loc);
common::MsgCode qzudsclearloc(qzuds& session);
common::MsgCode qzudsisStoredPuOnStack(qzuds& session, std::string_view owner, std::string_view name, bool& answer);
// The editor line of a locator line: minus the leading text's line breaks.
int qzudsgdline(int leadingBreaks, int line);

// Life cycle and events.
// Host frames default to 0 on this platform (the Java side shows its own
// frames); descriptor bit 0x80 chooses.
std::unique_ptr<qzuds> qzudscreate(qzudscontext& ctx, const qzudsdesc& desc);
common::MsgCode qzudsdestroy(std::unique_ptr<qzuds>& session);
common::MsgCode qzudslisten(qzuds& session, std::string& host, std::string& port);
common::MsgCode qzudssave(qzuds& session);
// The Java thread's callback: queues the event (fetching its argument for
// the events that carry one) and raises the signal. Touches no error stack.
void qzudsjavaevent(qzuds& session, std::int32_t number, jobject event);
// Queues an event as the callback would (the argument already fetched).
void qzudspost(qzuds& session, qzudsevent event);
// The signal's handler: acts on the oldest queued event.
void qzudsdispatch(qzuds& session);
common::MsgCode qzudsshowframe(qzuds& session, std::string_view name);
common::MsgCode qzudshideframe(qzuds& session, std::string_view name);
void qzudsframeclosed(qzuds& session, std::uintptr_t window);

}  // namespace qz

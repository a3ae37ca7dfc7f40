// The UI context: the root of the windowed interface. It holds the toolkit
// session, the layouts, the language session it drives, the registry of the
// windows it made, the hooks a host may replace, and it links the UI to the
// core: while it lives, the session's messages, questions and error printing
// come through it. Destroying it gives the hooks back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "common/observers.h"
#include "toolkit/keymap.h"
#include "toolkit/session.h"

namespace common { class Env; }
namespace dialogs { class Dialog; }
namespace prefs { class ResourceFile; }
namespace toolkit { class PrintSettings; }
namespace qz {
class qzpcx;
class qziin;
class qzppu;
}  // namespace qz

namespace ui {

class InterpreterWindow;
class ProgramUnitEditor;
struct OpenedWindows;

inline constexpr common::MsgCode kUcxNoRecord = common::msgcode("qzucx", 2);
inline constexpr common::MsgCode kUcxNoLayout = common::msgcode("qzucx", 5);
inline constexpr common::MsgCode kUcxNoFileDialog = common::msgcode("qzucx", 6);
inline constexpr common::MsgCode kUcxNoAlert = common::msgcode("qzucx", 7);
inline constexpr common::MsgCode kUcxToolkit = common::msgcode("qzucx", 9);
inline constexpr common::MsgCode kUcxBadTitle = common::msgcode("qzucx", 10);
inline constexpr common::MsgCode kUcxLongTitle = common::msgcode("qzucx", 11);
inline constexpr common::MsgCode kUcxBadKeyMap = common::msgcode("qzucx", 14);
inline constexpr common::MsgCode kUcxBadSetting = common::msgcode("qzucx", 15);
// Openers of windows that come later answer this (with the window's name).
inline constexpr common::MsgCode kUeBadTabSize = common::msgcode("sqzue", 2);
inline constexpr common::MsgCode kUcxNotYet = common::msgcode("qzucx", 13);

// What a registry entry holds.
enum class RegistryKind : std::uint32_t { Window = 0, FileDialog = 1, Alert = 2, Wizard = 3 };
struct RegistryEntry {
  RegistryKind kind = RegistryKind::Window;
  std::string name;  // the resource name it was loaded by
  toolkit::Window handle;
  bool open = false;
  bool removing = false;
};

// Events of the context's window observers: an interpreter window was shown
// or hidden, a window was removed from the registry (sender: its handle, a
// toolkit::Window*), help was asked for (sender: the topic, a std::string*),
// a run stopped in stored code waits for commands (the panes that show
// stops show this one).
inline constexpr std::uint32_t kUcxEvWindowOpened = 0x1;
inline constexpr std::uint32_t kUcxEvWindowClosed = 0x2;
inline constexpr std::uint32_t kUcxEvWindowRemoved = 0x4;
inline constexpr std::uint32_t kUcxEvHelp = 0x8;
inline constexpr std::uint32_t kUcxEvStoredStop = 0x10;

// Walks of the registry by name (traverse).
enum class Traverse : int { First = 0, Next = 1, Last = 3, Previous = 2 };

// Key map actions the windows act on.
enum class KeyAction : int {
  None = 0, Accept = 1, Cancel = 2, Compile = 3, Apply = 4, Revert = 5,
  CurrentMessage = 6, PreviousMessage = 7, NextMessage = 8, Up = 9, Down = 10,
  PreviousUnit = 11, NextUnit = 12,
};

// The settings a host reads and changes as one descriptor: each mask bit
// selects its field.
struct UiSettings {
  std::uint32_t mask = 0;
  std::string keyMap;                    // 0x100: key sequences and their actions
  int promptDialogOption = 1;            // 0x2000
  std::string titleText;                 // 0x8000: the text of title directive p
  std::uint32_t closedWindowLimit = 0;   // 0x100000
  bool applyAfterCompile = true;         // 0x8000000
  bool applyWithoutAsking = false;       // 0x10000000
};
inline constexpr std::uint32_t kUcxSetKeyMap = 0x100, kUcxSetPromptOption = 0x2000, kUcxSetTitleText = 0x8000,
                               kUcxSetCacheLimit = 0x100000, kUcxSetApplyAfterCompile = 0x8000000,
                               kUcxSetApplyWithoutAsking = 0x10000000;
inline constexpr std::uint32_t kUcxNoCacheLimit = 0xFFFFFFFF;

// One suppression record per window module: controls removed when its
// windows load, and bits a host keeps for itself.
struct SuppressionRecord {
  common::MsgCode window = 0;   // the module's identity code
  std::uint32_t suppressed = 0;
  std::uint32_t controls = 0;   // bit i: control i goes
};

class UiContext {
 public:
  // The session must outlive the context. Installs the message, confirm and
  // error-print hooks in the session.
  UiContext(toolkit::Session& session, const prefs::ResourceFile& layouts, qz::qzpcx& cx);
  ~UiContext();
  UiContext(const UiContext&) = delete;
  UiContext& operator=(const UiContext&) = delete;

  toolkit::Session& session() { return session_; }
  const prefs::ResourceFile& layouts() const { return layouts_; }
  qz::qzpcx& cx() { return cx_; }
  qz::qziin& interpreter();
  common::Env& env();

  // --- Window registry: windows in front-to-back order.
  // Loads a window layout by name; a fault pushes qzucx 5 with the name and
  // the layout's description and answers a null handle.
  toolkit::Window load(std::string_view name);
  // The same from another resource file (a subsystem's own windows).
  toolkit::Window load(std::string_view name, const prefs::ResourceFile& from);
  // Enters a file dialog, alert or wizard (or a window made elsewhere).
  void enter(RegistryKind kind, std::string_view name, toolkit::Window handle);
  // The window was shown: first in the registry, open.
  void toFront(toolkit::Window w);
  // The window was hidden: last in the registry, closed; then the closed
  // ordinary windows beyond the cache limit are removed, the most recently
  // closed staying. The pending error of a failed removal.
  common::MsgCode closed(toolkit::Window w);
  // Asks an ordinary window to close and, unless it refuses, tells the
  // window observers, takes it out of the registry and destroys it.
  common::MsgCode remove(toolkit::Window w);
  // Takes a file dialog, alert or wizard out and destroys it.
  common::MsgCode removeObject(toolkit::Window w);
  void forget(toolkit::Window w);
  // The ordinary windows, front to back.
  std::vector<toolkit::Window> registry() const;
  const std::vector<RegistryEntry>& entries() const { return registry_; }
  // The first ordinary window of the name (for which match, when given,
  // answers true), from the front; names compare exactly.
  toolkit::Window find(std::string_view name, const std::function<bool(toolkit::Window)>& match = {}) const;
  // The first file dialog, alert or wizard of the name.
  toolkit::Window findObject(RegistryKind kind, std::string_view name) const;
  // Runs the alert of that name (from the layouts, or from another file):
  // the registered one, else one loaded and entered as an alert; one that
  // is up already (a question inside a question) gets a second of the name.
  // It is open in the registry while it runs. A fault is pushed (qzucx 7
  // with the name for a bad layout, 9 with the status).
  toolkit::Status runAlert(std::string_view name, std::string_view message, int& button,
                           const prefs::ResourceFile* from = nullptr);
  // The same for a file dialog (qzucx 6); Cancelled is pushed as nothing.
  toolkit::Status runFileDialog(std::string_view name, std::string& path);
  // Walks the ordinary windows of one name: First and Last start at the
  // front or back, Next and Previous go on from the cursor; the cursor is
  // left at the window answered, null when the walk leaves the registry.
  toolkit::Window traverse(std::string_view name, Traverse mode, int& cursor) const;
  // Told when windows go and when help is asked for.
  common::ObserverList windowObservers;

  // --- Settings.
  common::MsgCode set(const UiSettings& s);
  void get(UiSettings& s) const;
  std::uint32_t closedWindowLimit = kUcxNoCacheLimit;
  int promptDialogOption = 1;
  // The program-unit editors apply a clean compile's text; pending edits
  // are applied only when the user says so, so nothing reaches a unit
  // unasked.
  bool applyAfterCompile = true;
  bool applyWithoutAsking = false;

  // --- Titles and keys.
  // Sets a window's title from a template (null: "qzucx" text 5): %w the
  // w text, %o the o text, %p the p title hook's text (else the title
  // text), %m the m title hook's text; "[...]" before or after a directive
  // is written only when its text is not empty. qzucx 10 for a bad
  // template, 11 for a title of 256 bytes or more.
  common::MsgCode setWindowTitle(toolkit::Window w, const std::string* templ, std::string_view wText,
                                 std::string_view oText);
  // The title text alone (the same rules); 0 or the error pushed.
  common::MsgCode formatTitle(const std::string* templ, std::string_view wText, std::string_view oText,
                              std::string& out);
  std::function<std::string()> pTitleHook, mTitleHook;
  std::string titleText;
  // Feeds a Key event to the key map: the action of a sequence it
  // completes (the event's done word set), else 0 (also without a map or
  // for an event already used).
  int keyMatch(toolkit::Event& e);
  // The suppression records (ui/qzusu.h).
  std::vector<SuppressionRecord> suppressions;
  // Destroys every registered window, the outermost handler's window last
  // (the session defers a destroy until its handler returns).
  void destroyAll();
  // Ends the environment after the interpreter answered quit (its quit
  // hook asked every question first): every window goes and the main loop
  // ends.
  bool quit();

  // The interpreter window that takes input (most recently shown first).
  InterpreterWindow* activeInterpreter() const;
  void addInterpreter(InterpreterWindow* w);
  void removeInterpreter(InterpreterWindow* w);
  void interpreterToFront(InterpreterWindow* w);
  const std::vector<InterpreterWindow*>& interpreters() const { return interpreters_; }
  // The editor control of the source editor that was active last (null
  // when none); editors set it on activation and clear it when they go.
  toolkit::Control currentSourceView;
  // The cue-card window while it is open (qzucc).
  toolkit::Window cueCards;

  // --- Questions, messages and errors.
  // Hooks replace the built-in alerts (tests and hosts set them).
  using ConfirmHook = std::function<int(common::MsgCode code, std::string_view text, int buttons)>;
  using ErrorDisplayHook = std::function<void(std::string_view text)>;
  using MessageHook = std::function<void(std::string_view text)>;
  ConfirmHook confirmHook;
  ErrorDisplayHook errorDisplayHook;
  MessageHook messageHook;
  // Takes the command lines the UI would run at the interpreter instead:
  // its answer stands for the interpreter's (tests record lines with it).
  std::function<int(std::string_view line)> commandHook;

  // Shows the code's question text (formatted with the arguments) until
  // the user acknowledges it; a suppressed code shows nothing.
  void ack(common::MsgCode code, std::span<const std::string_view> args = {});
  // Yes (1) or no (0); a suppressed code answers yes without asking.
  int confirm(common::MsgCode code, std::span<const std::string_view> args = {});
  // 1 first button, 0 second, 2 any other.
  int confirm3(common::MsgCode code, std::span<const std::string_view> args = {});
  // An editor's unsaved-edits alert (its layout name; a hook gets the name
  // as the text): 1 save, 2 discard, 3 keep editing (also when the alert
  // cannot be shown).
  int askUnsaved(std::string_view alert);
  // A text of the layouts' string table (a label's status word); the key
  // itself when the table lacks it.
  std::string layoutText(std::string_view key) const;
  void message(std::string_view text);
  // Shows the errors pending on the innermost frame once (never while it
  // already shows errors); with clear the frame is emptied afterwards.
  void showErrors(bool clear = true);
  // The text of the error alert for the pending errors: the newest error,
  // then a note naming up to three older ones.
  std::string errorAlertText();
  // The editors' tab size: QZ_PREFS_TABSIZE when it is a number from 2 to
  // 100, else 2 (a bad value pushes sqzue 2; editors are made all the same).
  int tabSize();
  // Shows a topic of the help file (a window's module name, or "_CONTENTS"
  // for the whole environment); a topic the file lacks shows the contents.
  void help(std::string_view topic);
  // Pushes a toolkit failure as qzucx 9 with the status; answers the code
  // (0 for success).
  common::MsgCode pushStatus(toolkit::Status st);

  // Errors print as text (into the command pane) instead of in an alert
  // while a typed statement runs.
  bool printErrorsAsText = false;
  // Set once the interpreter answered quit; windows are going.
  bool quitting = false;
  // Where the library dialogs look first: 0 either, 1 the file system,
  // 2 the database (a host's choice).
  int defaultStorage = 0;
  // The next event reaching a dialog module is dropped (after its hook).
  bool swallowNextEvent = false;
  // The window records of the dialog modules (dialogs/), one per loaded
  // window; a record leaves when its window is destroyed.
  std::vector<std::shared_ptr<dialogs::Dialog>> dialogRecords;
  // An opened library stored by the older language version starts the
  // interactive conversion of its units unless this is set.
  bool skipConversionOnOpen = false;
  // The print settings chosen in the print dialogs, for every print (none
  // until a dialog was confirmed), and the document viewer's window (it
  // goes with the context).
  std::shared_ptr<toolkit::PrintSettings> printSettings;
  toolkit::Window documentViewer;
  // Every program-unit editor of the context, whoever holds it (each adds
  // itself while it lives).
  std::vector<ProgramUnitEditor*> programUnitEditors;
  // The editors and the compile dialog opened by commands (ui/qzucxopen.h).
  std::unique_ptr<OpenedWindows> opened;

 private:
  // Prints the announcement of a unit that lost its compiled state at the
  // prompt of the interpreter window that takes input (none: nothing).
  common::MsgCode announceUnit(qz::qzppu& unit);
  // The session's events the context itself follows (ui/qzucxstate.cpp).
  static common::MsgCode stateChange(common::Env& env, void* data, std::uint32_t bits, void* sender, void*);
  void watchSession();
  // The key map of the layouts and the settings of the environment.
  void loadSettings();
  void unwatchSession();
  toolkit::Session& session_;
  const prefs::ResourceFile& layouts_;
  qz::qzpcx& cx_;
  std::vector<RegistryEntry>::iterator entry(toolkit::Window w);
  // A registered alert or file dialog of the name that is not up, else a new
  // one entered; null with the error pushed.
  toolkit::Window object(RegistryKind kind, std::string_view name, const prefs::ResourceFile& from);
  // Runs an alert or file dialog open in the registry; closed (last) after.
  toolkit::Status runObject(toolkit::Window w, const std::function<toolkit::Status()>& run);
  toolkit::KeyMap keyMap_;
  std::string keyMapText_;
  std::vector<RegistryEntry> registry_;
  std::vector<InterpreterWindow*> interpreters_;
  bool showingErrors_ = false;
};

}  // namespace ui

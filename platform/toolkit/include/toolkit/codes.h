// Statuses, event codes and menu command ids of the windowing layer, numbered
// as the windows' code expects them. Event codes, outline node events and
// command ids reuse numbers (0x8003 is both a close request and a drop), so
// each lives in an enum of its own and they never convert into one another.
#pragma once

#include <cstdint>

namespace toolkit {

// Result of every toolkit call: 0 success, anything else a failure the
// caller pushes as an error with the number as text.
enum class Status : std::int32_t {
  Ok = 0,
  StaleHandle = 1,    // the window or view was destroyed (or never existed)
  NotFound = 2,       // no object, view or menu item of that name or id
  WrongKind = 3,      // the handle names an object of another kind
  LayoutError = 4,    // a resource layout could not be instantiated
  Busy = 5,           // refused while a modal loop on that window runs
  Refused = 6,        // a handler refused a close request
  Cancelled = 7,      // a dialog was dismissed without an answer
  FollowUp = 8,       // editor text set: the follow-up word's success value
  NothingShown = 9,   // help topic absent: not an error for the caller
  BadValue = 10,      // an attribute value or position outside its range
};

// Events delivered to window and view handlers.
enum class EventCode : std::uint32_t {
  ViewDestroyed = 0x1002,
  ScrollToCursor = 0x1008,
  PointerEntered = 0x100C,
  PointerLeft = 0x100D,
  DeferredUpdate = 0x100E,
  PaneKey = 0x1014,
  Resized = 0x1018,
  MousePressed = 0x101A,
  MouseReleased = 0x101B,
  MouseMoved = 0x101C,
  Paint = 0x101D,
  PopupCommand = 0x1029,
  ContextMenu = 0x102A,
  Button = 0x1066,
  CheckChanged = 0x1067,
  RadioChanged = 0x1068,
  FieldEdited = 0x1069,
  TextChanged = 0x106A,
  ListSelection = 0x106B,
  ListActivated = 0x106C,  // an item double-clicked or entered
  PoplistSelection = 0x106D,
  PoplistTyped = 0x106E,
  EditorChanged = 0x1097,
  WindowDestroyed = 0x2002,
  Activated = 0x2005,
  Deactivated = 0x2006,
  CloseBox = 0x2007,
  Shown = 0x2008,
  Key = 0x200B,
  MenuCommand = 0x200D,
  LinkFollowed = 0x4101,
  WizardStarted = 0x4201,
  WizardPageLeaving = 0x4203,
  WizardPageEntered = 0x4204,
  WizardHelp = 0x4205,
  TableSelection = 0x8FDF,
  ButtonBarButton = 0x8FE8,
  Destroyed = 0x8001,
  Final = 0x8002,
  CloseRequest = 0x8003,
  RebuildWindow = 0x8004,
  RebuildView = 0x8005,
  RefreshTitle = 0x8006,
};

// Menu, tool-bar and accelerator command ids (word 2 of a MenuCommand).
enum class Command : std::uint16_t {
  StartServerDebug = 0x6021,
  StopServerDebug = 0x6022,
  Go = 0x6031,
  Reset = 0x6032,
  StepDialog = 0x6033,
  BreakpointDialog = 0x6035,
  DebugTriggerDialog = 0x6036,
  LogWindow = 0x6041,
  SelectAll = 0x6048,
  Import = 0x6050,
  Export = 0x6051,
  Connect = 0x6055,
  Disconnect = 0x6056,
  NewPrompt = 0x6057,
  Clear = 0x6058,
  EditShownUnit = 0x6059,
  NavigatorPane = 0x6060,
  SourceSplit = 0x6061,
  LowerSplit = 0x6062,
  Hide = 0x6075,
  StepInto = 0x6076,
  StepOver = 0x6077,
  StepOut = 0x6078,
  Help = 0x6080,
  Indent = 0x6110,
  Unindent = 0x6111,
  ToggleBreakpoint = 0x6217,
  HiddenItem = 0x6218,
  RunToCursor = 0x6219,
  OpenSelection = 0x6411,
  EditSpec = 0x6429,
  Disable = 0x6466,
  Enable = 0x6467,
  PasteName = 0x646B,
  PasteCall = 0x646C,
  EditBody = 0x646F,
  Print = 0x800C,
  EditorPrint = 0x800E,
  Undo = 0x8010,
  Redo = 0x8012,
};

constexpr std::uint32_t code(EventCode c) { return static_cast<std::uint32_t>(c); }
constexpr std::uint16_t id(Command c) { return static_cast<std::uint16_t>(c); }

}  // namespace toolkit

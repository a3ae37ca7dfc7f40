// Node events of the outline control. They share numbers with window events
// and command ids (0x8003 is a drop here, a close request there), so they are
// an enum of their own.
#pragma once

#include <cstdint>

namespace outline {

enum class NodeEvent : std::uint32_t {
  MayDrop = 0x8002,
  DropCopy = 0x8003,
  Drop = 0x8004,
  Selected = 0x8006,
  LabelEditBegins = 0x800F,
  Destroyed = 0x8012,
  LabelEdited = 0x8014,
  New = 0x802D,
  Delete = 0x802E,
  Expand = 0x802F,
  Collapse = 0x8030,
  ExpandAll = 0x8031,
  CollapseAll = 0x8032,
  Cut = 0x8039,
  Copy = 0x803A,
  Clear = 0x803B,
  Paste = 0x803C,
  Duplicate = 0x803D,
  SaveLibrary = 0x803E,
  SaveAs = 0x803F,
  CloseLibrary = 0x8040,
  Revert = 0x8041,
  CompileNotCompiled = 0x8042,
  CompileAllLibraries = 0x8043,
  CompileAll = 0x8044,
  Grant = 0x8045,
  Open = 0x8047,
  Popup = 0x8048,
  EnableWord = 0x804A,
  Generate = 0x804B,
  SuperclassNotice = 0x8055,
  List = 0x8082,
  Disable = 0x8084,
  Enable = 0x8085,
  OpenLibraryInto = 0x8086,
  PasteName = 0x8089,
  PasteCall = 0x808A,
  Filter = 0x808B,
  OpenBody = 0x808D,
  CompileJavaSource = 0x808E,
  Resolver = 0x808F,
  Rename = 0x8090,
};

}  // namespace outline

// The outline's own commands (ids 0x6400 to 0x6472): the node event each
// sends to the selection and the enable-word bit that turns it on. The bits
// of paste, paste name and call, disable, enable and filter are the ones the
// node classes set; the others are this outline's.
#include "outline/outline.h"

namespace outline {

const std::vector<CommandRow>& commandTable() {
  using E = NodeEvent;
  static const std::vector<CommandRow> rows{
      {0x6400, E::New, 0x1},
      {0x6401, E::Delete, 0x2},
      {0x6402, E::Cut, 0x4},
      {0x6403, E::Copy, 0x8},
      {0x6404, E::Paste, 0x2000},
      {0x6405, E::Clear, 0x10},
      {0x6406, E::Duplicate, 0x20},
      {0x6407, E::Expand, 0},
      {0x6408, E::Collapse, 0},
      {0x6409, E::ExpandAll, 0},
      {0x640A, E::CollapseAll, 0},
      {0x640B, E::SaveLibrary, 0x40},
      {0x640C, E::SaveAs, 0x80},
      {0x640D, E::CloseLibrary, 0x100},
      {0x640E, E::Revert, 0x200},
      {0x640F, E::CompileNotCompiled, 0x400},
      {0x6410, E::CompileAllLibraries, 0x800},
      {0x6411, E::Open, 0x1000},
      {0x6412, E::CompileAll, 0x4000},
      {0x6413, E::Grant, 0x8000},
      {0x6414, E::Generate, 0x10000},
      {0x6415, E::List, 0x20000},
      {0x6416, E::OpenLibraryInto, 0x40000},
      {0x6466, E::Disable, 0x2000000},
      {0x6467, E::Enable, 0x4000000},
      {0x646B, E::PasteName, 0x800000},
      {0x646C, E::PasteCall, 0x1000000},
      {0x646D, E::Filter, 0x8000000},
      {0x646F, E::OpenBody, 0x80000},
      {0x6470, E::CompileJavaSource, 0x100000},
      {0x6471, E::Resolver, 0x200000},
      {0x6472, E::Rename, 0x10000000},
  };
  return rows;
}

}  // namespace outline

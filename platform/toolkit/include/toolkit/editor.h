// Operations on the source editor control (an "editor" view): attributes
// read and written through one mask-driven record, range replacement, the
// icon margin, line figures, indentation, undo and redo, printing and the
// component's version. Every position that crosses this layer counts
// characters (code points), lines from 1 and columns from 0, whatever the
// control counts inside.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/session.h"

namespace toolkit {
class PrintSettings;
}

namespace toolkit::editor {

struct Position {
  int line = 1;    // from 1
  int column = 0;  // from 0, in characters
  friend bool operator==(Position, Position) = default;
};

enum class Language : std::int32_t { Halvec = 2, Java = 3 };

// Which fields of Attributes a set writes or a get fills.
enum Field : std::uint32_t {
  Text = 0x001,
  LanguageWord = 0x002,
  Mode = 0x004,
  TabSize = 0x008,
  FollowUp = 0x020,
  CreationByte = 0x040,
  Caret = 0x080,
  Selection = 0x100,
  Editable = 0x200,
  Modified = 0x400,
  Width = 0x800,
};

struct Attributes {
  std::uint32_t mask = 0;
  std::string text;  // UTF-8
  Language language = Language::Halvec;
  std::int32_t mode = 0;
  std::int32_t tabSize = 2;  // 1 to 100
  std::int32_t followUp = 0;
  std::uint8_t creationByte = 0;
  Position caret;
  Position selectionStart, selectionEnd;  // equal: no selection
  bool editable = true;
  bool modified = false;
  std::int32_t width = 0;  // read only: the width of the text area in pixels
};

// Line icon flags, one word per line.
inline constexpr std::uint32_t kIconEnabledAction = 1;
inline constexpr std::uint32_t kIconDisabledAction = 2;
inline constexpr std::uint32_t kIconCurrentLine = 4;

// Hit-test areas.
enum class Area : std::int32_t { Outside = 0, Text = 1, LineNumbers = 2, IconMargin = 4 };

// Whether the view is an editor control (the editor class of views).
bool isEditor(const Session& s, Control v);

// Writes the fields of the mask. Setting the text sets the follow-up word
// to 1 as well; setting the follow-up word while it is already 1 answers
// Status::FollowUp, which callers count as success. A tab size outside 1 to
// 100 or a position outside the text answers Status::BadValue and changes
// nothing.
Status set(Session& s, Control v, const Attributes& a);
Status get(const Session& s, Control v, Attributes& a);  // fills the fields of a.mask
// Replaces the text between two positions (in either order).
Status replace(Session& s, Control v, Position from, Position to, std::string_view text);
// Ends a run of replacements: the caret goes to the end of the last one and
// is scrolled into view.
Status replaceDone(Session& s, Control v);
// The area under a point of the view (pixels) and the line there.
Status hitTest(const Session& s, Control v, int x, int y, Area& area, int& line);
// Number of lines (0 for an empty text) and the end column of a line.
Status lineCount(const Session& s, Control v, int& count);
Status lineEnd(const Session& s, Control v, int line, int& column);
// The selected lines (or the caret's) one tab stop in or out.
Status indent(Session& s, Control v);
Status unindent(Session& s, Control v);
// Shows or hides the control's own line-number column (a pane that writes
// its own numbers into the text hides it).
Status setLineNumbers(Session& s, Control v, bool shown);
Status setLineIcons(Session& s, Control v, int line, std::uint32_t flags);
Status lineIcons(const Session& s, Control v, int line, std::uint32_t& flags);
Status undo(Session& s, Control v);
Status redo(Session& s, Control v);
// Prints the text, coloured, to a PDF file.
Status print(Session& s, Control v, std::string_view pdfPath);
// Prints the text with the settings of the print dialogs.
Status print(Session& s, Control v, PrintSettings& settings);
std::string versionText();

}  // namespace toolkit::editor

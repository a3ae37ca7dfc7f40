// The compilation-message browser: the compiler messages of several
// program units in one list control. Each unit that has messages gets a
// heading line (kind, name, count), each message a heading line (number,
// line, column) and its text cut into lines. The browser watches every
// listed unit and rebuilds when one's messages change or one goes; it stops
// watching when the list is replaced and when it is destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "toolkit/session.h"

namespace common { class Env; }
namespace qz {
class qzppu;
class qzpmg;
}  // namespace qz

namespace ui {

class UiContext;

// Navigation answers these without pushing them.
inline constexpr common::MsgCode kUbpNoLine = common::msgcode("qzubp", 3);
inline constexpr common::MsgCode kUbpFirstLine = common::msgcode("qzubp", 4);
inline constexpr common::MsgCode kUbpLastLine = common::msgcode("qzubp", 5);

// Puts an editor's caret on a message's place (line, column counted from
// 1); a place past the line's end (a message at the end) goes to the end.
void showMessagePlace(toolkit::Session& s, toolkit::Control editor, int line, int column);
// The message list's share of a split editor window in percent, 0 while
// the list is hidden.
int messagePaneShare(toolkit::Session& s, toolkit::Control splitter, toolkit::Control list);

// The compiler closes every compile with a count (number 0, no place); the
// message lists show the messages that have a place.
bool listedMessage(const qz::qzpmg& m);
bool hasListedMessages(const qz::qzppu& unit);

// The pieces a message text is shown in: each runs to the first line end
// or the text's end, cut after the last blank within width characters, or
// at the width when there is none. Offsets and lengths in bytes; a cut
// never splits a character.
struct TextPiece {
  std::size_t offset = 0, length = 0;
};
std::vector<TextPiece> cutMessage(std::string_view text, int width);

class MessageBrowser {
 public:
  enum class LineKind : std::uint8_t { Unit = 1, Heading = 2, Text = 3 };
  struct Line {
    LineKind kind;
    qz::qzppu* unit;
    const qz::qzpmg* message;  // none for a unit heading
    TextPiece piece;
  };
  // Called when a line becomes the selection: its unit and message (none
  // for a unit heading).
  using SelectFn = std::function<void(qz::qzppu* unit, const qz::qzpmg* message)>;

  // list: a list control of a loaded window; the browser fills it.
  MessageBrowser(UiContext& ui, toolkit::Control list);
  ~MessageBrowser();
  MessageBrowser(const MessageBrowser&) = delete;
  MessageBrowser& operator=(const MessageBrowser&) = delete;

  // Replaces the units shown (borrowed; watched until replaced) and rebuilds.
  void setUnits(std::vector<qz::qzppu*> units);
  const std::vector<qz::qzppu*>& units() const { return units_; }
  // Rebuilds the lines: nothing selected, the cursor on line 0.
  void refresh();
  void setEmptyText(std::string text);
  SelectFn onSelect;

  const std::vector<Line>& lines() const { return lines_; }
  int selection() const { return selection_; }
  int cursor() const { return cursor_; }
  // The text a line shows.
  std::string lineText(int index) const;

  // Navigation: 0, or kUbpNoLine / kUbpFirstLine / kUbpLastLine.
  common::MsgCode select(int line);
  common::MsgCode nextMessage();
  common::MsgCode previousMessage();
  common::MsgCode nextUnit();
  common::MsgCode previousUnit();
  common::MsgCode currentMessage();
  common::MsgCode up();
  common::MsgCode down();
  // Selects the first line of that unit and message (its heading line).
  common::MsgCode locate(const qz::qzppu* unit, const qz::qzpmg* message);
  // The cursor to the last line.
  void last();

 private:
  void watch(bool on);
  void fill();
  void moveCursor(int line);
  static common::MsgCode onUnit(common::Env& env, void* data, std::uint32_t bits, void* sender, void* data2);

  UiContext& ui_;
  toolkit::Control list_;
  std::vector<qz::qzppu*> units_;
  std::vector<Line> lines_;
  std::vector<std::string> texts_;  // what each line shows
  std::string emptyText_;
  std::string unitFormat1_, unitFormat2_, headingFormat_;
  int selection_ = -1;
  int cursor_ = 0;
  bool filling_ = false;
};

}  // namespace ui

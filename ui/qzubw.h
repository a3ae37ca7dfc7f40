// The compilation-message window: the messages of a list of program units
// in a message browser; choosing a message opens the program-unit editor on
// its unit with the caret at the message's place. Closing hides the window
// (the browser stops watching the units) and a later open re-uses it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/msgcode.h"
#include "toolkit/session.h"

namespace qz {
class qzppu;
class qzpmg;
}  // namespace qz

namespace ui {

class UiContext;
class MessageBrowser;
class ProgramUnitEditor;

class MessageWindow {
 public:
  explicit MessageWindow(UiContext& ui);
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  bool loaded() const { return static_cast<bool>(window_); }
  bool isOpen() const { return open_; }
  toolkit::Window window() const { return window_; }
  // Shows the messages of these units (watched while shown); the title
  // names the object word (a library's name, say) when one is given.
  void open(std::vector<qz::qzppu*> units, std::string_view objectWord = {});
  void hide();
  // Selects a message (or a unit's heading with none): its editor opens.
  common::MsgCode select(const qz::qzppu* unit, const qz::qzpmg* message);
  MessageBrowser* browser() { return browser_.get(); }
  // The editor chosen messages open in, once one was opened.
  ProgramUnitEditor* editor() { return editor_.get(); }

 private:
  // A message move of the key map (the bell when there is none that way).
  void moveByKey(int action);
  void handle(toolkit::Session& s, toolkit::Event& e);
  void openMessage(qz::qzppu* unit, const qz::qzpmg* message);

  UiContext& ui_;
  toolkit::Window window_;
  toolkit::Control closeButton_, helpButton_;
  std::unique_ptr<MessageBrowser> browser_;
  std::unique_ptr<ProgramUnitEditor> editor_;
  bool open_ = false;
};

}  // namespace ui

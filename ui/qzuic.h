// The compile dialog: runs a compile job one step per pass of the event
// loop, showing a status line, a progress gauge and the compiler messages as
// they come, with Stop and Resume. The job says what is compiled; the dialog
// only schedules its steps. Choosing a message opens the message window on
// the units that reported messages and hides the dialog.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"
#include "toolkit/session.h"

namespace common { class Env; }
namespace qz {
class qzplc;
class qzppu;
class qzpmg;
}  // namespace qz

namespace ui {

class UiContext;
class MessageBrowser;
class MessageWindow;

// What the dialog runs. progress fills the percentage done and a status
// text; step runs one step (non-zero stops the scheduling); finish ends the
// job with the completion code (2 not finished, 1 finished with messages,
// 0 finished clean).
class CompileJob {
 public:
  virtual ~CompileJob() = default;
  virtual common::MsgCode progress(int& percent, std::string& status) = 0;
  virtual common::MsgCode step() = 0;
  virtual common::MsgCode finish(int completion) = 0;
};
// A job of the library compile service; finishing destroys it (closing
// early leaves the rest uncompiled).
std::unique_ptr<CompileJob> libraryCompileJob(common::Env& env, std::unique_ptr<qz::qzplc> job);

class CompileDialog {
 public:
  explicit CompileDialog(UiContext& ui);
  ~CompileDialog();
  CompileDialog(const CompileDialog&) = delete;
  CompileDialog& operator=(const CompileDialog&) = delete;

  bool loaded() const { return static_cast<bool>(window_); }
  toolkit::Window window() const { return window_; }
  bool isOpen() const { return open_; }

  // Shows the dialog and starts the job; the title names the object word
  // (a library's name) when one is given. With modal, returns once the
  // dialog is hidden; otherwise the steps run from the event loop.
  void run(std::unique_ptr<CompileJob> job, std::string_view objectWord = {}, bool modal = true);
  void stop();
  void resume();
  // Ends the run (the job finishes with its completion code) and hides.
  void hide();
  // One step of the job (what each deferred update runs).
  void step();
  // Opens the message window on a message of the run (asks first while the
  // run goes on) and hides the dialog.
  void activate(qz::qzppu* unit, const qz::qzpmg* message);

  bool closeWhenDone = false;
  bool finished() const { return finished_; }
  bool stopped() const { return stopRequested_; }
  int percent() const { return percent_; }
  std::string status() const;
  const std::vector<qz::qzppu*>& unitsWithMessages() const { return units_; }
  MessageBrowser* browser() { return browser_.get(); }
  MessageWindow* messageWindow() { return messages_.get(); }

 private:
  void handle(toolkit::Session& s, toolkit::Event& e);
  void schedule();
  void setStatus(std::string_view text);
  void setButtons(bool stopOn, bool resumeOn, bool doneOn, bool closeOn, bool gotoOn);
  void unwatch();
  std::string text(int cls, int number, std::string_view fallback);
  static common::MsgCode onSession(common::Env& env, void* data, std::uint32_t bits, void* sender, void* data2);

  UiContext& ui_;
  toolkit::Window window_;
  toolkit::Control status_, gauge_, stopButton_, resumeButton_, doneButton_, closeButton_, gotoButton_,
      helpButton_;
  std::unique_ptr<MessageBrowser> browser_;
  std::unique_ptr<MessageWindow> messages_;
  std::unique_ptr<CompileJob> job_;
  std::string objectWord_;
  std::vector<qz::qzppu*> units_;  // units that reported messages, first report first
  qz::qzppu* lastUnit_ = nullptr;
  int percent_ = 0;
  bool open_ = false, stopRequested_ = false, hasMessages_ = false, finished_ = false;
  bool quietSet_ = false, unitsChanged_ = false, watching_ = false;
};

}  // namespace ui

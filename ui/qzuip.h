// The interpreter command pane: a console over the session's interpreter in
// a multi-line text view. It shows a prompt, lets the user type only after
// it (what was written before is read-only), hands every finished line to
// the interpreter exactly as the terminal host does, and appends the output
// at the end, dropping the oldest lines beyond its limit in place.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTextCursor>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgcode.h"

class QPlainTextEdit;
namespace common { class Env; }

namespace ui {

class UiContext;

// The lines the pane keeps: 100 unless the user's QZ_PREFS_SCROLLBACK says
// another number from 10 to 100000 (another value pushes qzuip 2 with it and
// keeps 100).
inline constexpr int kCommandPaneLines = 100;
inline constexpr int kCommandPaneLinesMin = 10;
inline constexpr int kCommandPaneLinesMax = 100000;
inline constexpr common::MsgCode kUipBadScrollback = common::msgcode("qzuip", 2);
int commandPaneLineLimit(common::Env& env);

class CommandPane : public QObject {
 public:
  // Works on the given text view (not owned; it may go first).
  CommandPane(UiContext& ui, QPlainTextEdit* view);
  ~CommandPane() override;

  // Appends output at the end of the pane.
  void write(std::string_view text);
  // Output of the session: while the prompt waits with nothing typed (a
  // compile in a dialog, an apply in an editor) it goes on a line of its
  // own and a fresh prompt follows; else as write.
  void message(std::string_view text);
  // Prints the prompt (the interpreter's, or its run prompt) and marks where
  // input starts.
  void emitPrompt();
  // The prompt on a line of its own, input starting after it (a stop in
  // stored code asks for its commands this way).
  void promptOnNewLine();
  // A line end, then a prompt.
  void newPrompt();
  // Empties the pane, then prints the prompt.
  void clear();
  // Replaces what was typed after the prompt by the text (one line, with its
  // line end) and runs it as if typed: the interpreter's answer.
  int typeLine(std::string_view line);
  // A command the UI sends: it starts a new statement. A statement the
  // user had begun is given up (its lines stay in the pane) and the
  // command runs after a fresh prompt.
  int sendLine(std::string_view line);
  // What the user has typed after the prompt so far.
  std::string pendingInput() const;
  // The whole text of the pane.
  std::string text() const;

  bool busy() const { return busy_; }
  int lineLimit = kCommandPaneLines;
  // Called after every processed line (the window refreshes its panes).
  std::function<void(int answer)> afterLine;
  // Called when the interpreter answered quit.
  std::function<void()> onQuit;
  // Called to ask for a prompt; empty: the interpreter's own.
  std::function<std::string()> promptText;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int process(std::string line);
  int refuseWhileRunning();
  void recall(int step);
  int inputStart() const;
  void setInput(const QString& text);

  UiContext& ui_;
  QPointer<QPlainTextEdit> view_;
  QTextCursor start_;  // where the input after the prompt starts
  // The prompt line of the statement whose output is coming: the line
  // limit drops older lines only, never the head of the newest output.
  QTextCursor outputStart_;
  void trimOldLines();
  bool continuing_ = false;
  bool busy_ = false;
  std::size_t recallAt_ = 0;
  std::string prompt_;
};

}  // namespace ui

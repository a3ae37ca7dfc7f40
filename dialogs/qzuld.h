// Dialogs that ask for a file name and run one interpreter command on it:
// load (LOAD a source file), load-file (run a command file) and log (LOG to
// a file). Each show clears the field and the check boxes.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/qzuwn.h"

namespace dialogs {

inline constexpr common::MsgCode kLdCompiled = common::msgcode("qzuld", 3);
inline constexpr common::MsgCode kLdInvalid = common::msgcode("qzuld", 4);

// "." verb, the file keyword with the name, then each keyword given.
common::MsgCode formatFileCommand(ui::UiContext& ui, common::MsgCode verb, std::string_view file,
                                  std::span<const int> keywords, std::string& line);

class FileCommandDialog : public Dialog {
 public:
  enum : int { kFile = 1, kBrowse = 2 };
  using Dialog::Dialog;
  // The command line the choices make (no line when the name is empty:
  // the module's message 2 is pushed).
  common::MsgCode format(std::string& line);
  // Runs the file dialog "<module>_filedlg"; the chosen path goes into the
  // field (a cancelled dialog leaves it).
  common::MsgCode browse();

 protected:
  struct Box {
    int control;
    int keyword;  // qzikw number
  };
  virtual common::MsgCode verb() const = 0;
  virtual std::vector<Box> boxes() const = 0;
  void prepare() override;
  void button(int index) override;
};

class LoadDialog : public FileCommandDialog {
 public:
  static const ModuleInfo kInfo;
  explicit LoadDialog(ui::UiContext& ui) : FileCommandDialog(ui, kInfo) {}
  static LoadDialog* open(ui::UiContext& ui, const Descriptor& d = {}) { return openModule<LoadDialog>(ui, d); }
  // Runs LOAD; reports qzuld 3 when the unit it made got compiler messages
  // and is still there, qzuld 4 when it went without a valid compiled form.
  common::MsgCode accept() override;

 protected:
  common::MsgCode verb() const override;
  std::vector<Box> boxes() const override { return {{3, 76}}; }
};

class LoadFileDialog : public FileCommandDialog {
 public:
  static const ModuleInfo kInfo;
  explicit LoadFileDialog(ui::UiContext& ui) : FileCommandDialog(ui, kInfo) {}
  static LoadFileDialog* open(ui::UiContext& ui, const Descriptor& d = {}) {
    return openModule<LoadFileDialog>(ui, d);
  }
  // Runs the command file; a failure keeps the dialog open with its name.
  common::MsgCode accept() override;

 protected:
  common::MsgCode verb() const override;
  std::vector<Box> boxes() const override { return {{3, 16}, {4, 71}, {5, 76}}; }
};

class LogDialog : public FileCommandDialog {
 public:
  static const ModuleInfo kInfo;
  enum : int { kAppend = 3, kOff = 4, kShowWindow = 5 };
  explicit LogDialog(ui::UiContext& ui) : FileCommandDialog(ui, kInfo) {}
  static LogDialog* open(ui::UiContext& ui, const Descriptor& d = {}) { return openModule<LogDialog>(ui, d); }
  // Runs LOG; closes when a log file is open afterwards (then opens the log
  // window when asked).
  common::MsgCode accept() override;

 protected:
  common::MsgCode verb() const override;
  std::vector<Box> boxes() const override { return {{3, 72}, {4, 62}}; }
};

}  // namespace dialogs

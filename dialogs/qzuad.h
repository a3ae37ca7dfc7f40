// Library commands: ATTACH, OPEN and SAVE lines built from a request and
// run at the prompt, with the attached or open library that the command
// made handed back; and the attach, open and save dialogs built on them.
#pragma once

#include <optional>
#include <string>

#include "dialogs/qzuwn.h"

namespace common { class Env; }

namespace qz {
class qzpal;
class qzpns;
class qzpol;
}  // namespace qz

namespace dialogs {

inline constexpr common::MsgCode kAdNoName = common::msgcode("qzuad", 1);

struct LibraryRequest {
  enum class Command { Attach, Open, Save } command = Command::Attach;
  std::string name;                // the library as typed (SAVE: the name to save under)
  std::optional<bool> database;    // storage keyword: DATABASE or FILESYSTEM; none: either
  std::optional<bool> after;       // position: at the end (or after the neighbour), else front (before)
  std::string neighbour;           // the attached library the position is relative to
  std::string namespacePath;       // the namespace keyword's argument, when not empty
  qz::qzpol* library = nullptr;    // SAVE: the open library
  bool noConfirm = false;
};

// The command line of a request (qzuad 1 without a name).
common::MsgCode formatLibraryCommand(ui::UiContext& ui, const LibraryRequest& r, std::string& line,
                                     std::size_t room = 256);
// Runs it at the prompt. The interpreter's failure is returned (and the
// result left alone); created gets the attached library (ATTACH) or open
// library (OPEN, SAVE) the command announced.
common::MsgCode runLibraryCommand(ui::UiContext& ui, const LibraryRequest& r, void** created = nullptr);

// The storage radios of the attach and open dialogs: file system, database,
// either; without a connection only the file system is offered.
class LibraryDialog : public Dialog {
 public:
  enum : int { kNameLabel = 0, kName = 1, kBrowse = 2, kLabel = 3, kFiles = 4, kDatabase = 5, kEither = 6, kOk = 7, kCancel = 8, kHelp = 9 };
  using Dialog::Dialog;
  ~LibraryDialog() override;
  void setNamespace(qz::qzpns* ns) { watchNamespace(ns); }
  // The file dialog, or the database chooser when the database is chosen.
  common::MsgCode browse();

 protected:
  void prepareStorage(bool save);
  std::optional<bool> storage() const;
  void button(int index) override;
  virtual std::string helpTopic() const { return std::string(info().name); }
  void freed() override;
  // The namespace the command names, watched while held: when it is
  // deleted the dialog drops it and refuses OK (message 4 of the module).
  void watchNamespace(qz::qzpns* ns);
  // Refuses with message 4 when the held namespace went; 0 otherwise.
  common::MsgCode namespaceGone();
  qz::qzpns* ns_ = nullptr;

 private:
  static common::MsgCode onNamespace(common::Env& env, void* data, std::uint32_t bits, void* sender, void*);
  std::string goneNamespace_;  // the path of a namespace deleted meanwhile
};

class AttachDialog : public LibraryDialog {
 public:
  static const ModuleInfo kInfo;
  explicit AttachDialog(ui::UiContext& ui) : LibraryDialog(ui, kInfo) {}
  // Opens the dialog for a namespace (null: the current one) and an attached
  // library to attach after (null: at the front).
  static AttachDialog* open(ui::UiContext& ui, qz::qzpns* ns = nullptr, qz::qzpal* after = nullptr);
  // Modal: the attached library made while it was open, or null.
  static qz::qzpal* attach(ui::UiContext& ui, qz::qzpns* ns = nullptr, qz::qzpal* after = nullptr);
  common::MsgCode accept() override;

 protected:
  void prepare() override { prepareStorage(false); setText(kName, ""); }

 private:
  // The name of the library to attach after, kept by name: the library may
  // be detached while the dialog is open.
  std::optional<std::string> after_;
};

class OpenSaveDialog : public LibraryDialog {
 public:
  static const ModuleInfo kInfo;
  explicit OpenSaveDialog(ui::UiContext& ui) : LibraryDialog(ui, kInfo) {}
  ~OpenSaveDialog() override;
  // OPEN mode without a library, SAVE mode with one.
  static OpenSaveDialog* open(ui::UiContext& ui, qz::qzpns* ns = nullptr, qz::qzpol* library = nullptr);
  // Modal: the open library an OPEN made, or null.
  static qz::qzpol* run(ui::UiContext& ui, qz::qzpns* ns = nullptr, qz::qzpol* library = nullptr);
  common::MsgCode accept() override;
  bool saving() const { return saving_; }

 protected:
  void prepare() override;
  void freed() override;
  std::string helpTopic() const override { return saving() ? "qzusl" : "qzuol"; }

 private:
  // Holds the library to save, watched: a library closed meanwhile is
  // dropped, and OK then refuses with a message.
  void hold(qz::qzpol* library);
  static common::MsgCode onLibrary(common::Env& env, void* data, std::uint32_t bits, void* sender, void*);
  qz::qzpol* library_ = nullptr;
  bool saving_ = false;
  std::string libraryName_;  // for the message once it is gone
};

}  // namespace dialogs

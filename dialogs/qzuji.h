// The Java importer window: a tree of the Java packages and classes on the
// VM's class path, a field of class names (";" between them) that the tree
// selection fills or the developer types, and Import, which has the
// importer's Java side write a package specification and body wrapping
// each class and creates them as program units of the session (not
// compiled). Progress and each class's failure go to the messages pane;
// one class's failure does not stop the others.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dialogs/qzuwn.h"
#include "java/helper.h"
#include "outline/outline.h"

namespace common { class Env; }
namespace qz { class qzpns; }

namespace dialogs {

inline constexpr common::MsgCode kJiNoVm = common::msgcode("qzuji", 1);
inline constexpr common::MsgCode kJiNoClass = common::msgcode("qzuji", 2);
inline constexpr common::MsgCode kJiTargetGone = common::msgcode("qzuji", 3);

class JavaImporterWindow : public Dialog {
 public:
  static const ModuleInfo kInfo;
  enum : int { kTree = 1, kClassField = 3, kMessages = 5, kImport = 6, kClose = 7, kOptions = 8, kHelp = 9 };
  explicit JavaImporterWindow(ui::UiContext& ui) : Dialog(ui, kInfo) {}
  ~JavaImporterWindow() override;

  // Loads the window (starting Java and building the class tree) or finds
  // it, sets the target namespace (null: the default one) and shows it.
  // Null with the error pending.
  static JavaImporterWindow* open(ui::UiContext& ui, qz::qzpns* target = nullptr);

  outline::Outline* tree() const { return tree_.get(); }
  const std::vector<std::string>& classList() const { return classes_; }
  std::string messages() const;
  // Imports every class of the list; 0, or the error that stopped it.
  common::MsgCode import();
  // The refresh from the tree selection now (it otherwise runs once after
  // a burst of selection changes).
  void refresh();

  common::MsgCode cancel() override;

 protected:
  void prepare() override;
  void button(int index) override;
  void other(toolkit::Event& e) override;
  void freed() override;

 private:
  common::MsgCode build();
  void requestRefresh();
  void deselectAll();
  void clearList();
  void addPath(const std::string& path);
  void status(int number, std::string_view arg);
  using Dialog::status;
  void setImportEnabled(bool on);
  toolkit::Control messagesView() const;

  java::Helper helper_;
  std::unique_ptr<outline::Outline> tree_;
  std::vector<std::string> classes_;
  // The namespace imports go to (null: the current one), watched: once it
  // is deleted the window refuses to import instead of guessing another.
  void setTarget(qz::qzpns* target);
  static common::MsgCode onTarget(common::Env& env, void* data, std::uint32_t bits, void* sender, void*);
  qz::qzpns* target_ = nullptr;
  std::string targetGone_;
  bool refreshRequested_ = false;
  bool fieldEdited_ = false;
  bool deselecting_ = false;  // the window clears the selection itself
};

}  // namespace dialogs

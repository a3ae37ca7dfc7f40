// The database library choosers (pick a library stored in the database, to
// select, remove, rename or grant), the library actions built on them, and
// the access dialog that collects grants and revokes until OK.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dialogs/qzuwn.h"

namespace dialogs {

inline constexpr common::MsgCode kDdNoName = common::msgcode("qzudd", 2);
inline constexpr common::MsgCode kDdNoSecond = common::msgcode("qzudd", 3);
inline constexpr common::MsgCode kAcNoObject = common::msgcode("qzuac", 2);
inline constexpr common::MsgCode kAcNoUser = common::msgcode("qzuac", 3);
inline constexpr common::MsgCode kAcListed = common::msgcode("qzuac", 4);

using NameList = std::function<std::optional<std::vector<std::string>>()>;

class Chooser : public Dialog {
 public:
  enum class Kind { Select, Rename, Remove, Grant };
  enum : int { kList = 0, kOk = 1, kCancel = 2, kHelp = 3, kName = 5, kSecond = 7, kRefill = 8 };
  static const ModuleInfo kInfo;
  explicit Chooser(ui::UiContext& ui) : Dialog(ui, kInfo) {}

  // Runs the chooser of the kind modally over the names the list gives
  // (the database's libraries when none is given). chosen gets the name
  // (a name field's text as the prompt reads it), second the rename
  // window's new name as typed; both empty when cancelled.
  static common::MsgCode choose(ui::UiContext& ui, Kind kind, std::string_view initial, std::string& chosen,
                                std::string* second = nullptr, NameList list = {});

  common::MsgCode accept() override;
  common::MsgCode cancel() override;
  common::MsgCode fill();
  bool accepted() const { return accepted_; }
  std::string chosenName() const;

 protected:
  void button(int index) override;
  void other(toolkit::Event& e) override;

 private:
  bool present(int index) const;
  NameList list_;
  bool accepted_ = false;
};

// The names of the libraries stored in the database (optionally only those
// the connected user owns).
std::optional<std::vector<std::string>> databaseLibraries(ui::UiContext& ui, bool ownedOnly = false);
// The users granted access to a library of the connected user.
std::optional<std::vector<std::string>> libraryGrantees(ui::UiContext& ui, std::string_view library);
// GRANT or REVOKE at the prompt; the interpreter's failure is returned.
common::MsgCode libraryAccess(ui::UiContext& ui, std::string_view library, std::string_view user, bool grant);

// The library actions: choose (the name given first), then DELETE, RENAME,
// or the access dialog. Nothing happens without a connection or on Cancel.
common::MsgCode removeLibrary(ui::UiContext& ui, std::string_view name = {});
common::MsgCode renameLibrary(ui::UiContext& ui, std::string_view name = {});
common::MsgCode grantLibrary(ui::UiContext& ui, std::string_view name = {});

class AccessDialog : public Dialog {
 public:
  enum : int { kList = 0, kUser = 2, kAdd = 3, kRemove = 4, kOk = 5, kCancel = 6, kHelp = 7 };
  static const ModuleInfo kInfo;
  using ListFn = std::function<std::optional<std::vector<std::string>>(std::string_view object)>;
  using AccessFn = std::function<common::MsgCode(std::string_view object, std::string_view user, bool grant)>;
  explicit AccessDialog(ui::UiContext& ui) : Dialog(ui, kInfo) {}

  // Opens the dialog about an object. Opened for another object while it
  // holds changes, it drops them and starts again from the new object's
  // grantees: changes never go to an object they were not made for.
  static AccessDialog* open(ui::UiContext& ui, std::string_view object, ListFn list, AccessFn access);
  // The library grant dialog: GRANT and REVOKE lines at the prompt.
  static AccessDialog* openForLibrary(ui::UiContext& ui, std::string_view library);

  common::MsgCode add();
  common::MsgCode remove();
  // Runs the pending changes in the order made; each one done is forgotten,
  // so a failure leaves only those not yet done (the dialog stays open).
  common::MsgCode accept() override;
  common::MsgCode cancel() override;

  const std::vector<std::string>& grantees() const { return grantees_; }
  const std::vector<std::pair<std::string, bool>>& pending() const { return changes_; }
  const std::string& object() const { return object_; }

 protected:
  void prepare() override;
  void button(int index) override;
  void other(toolkit::Event& e) override;

 private:
  void showList();
  void enable(int index, bool on);
  std::string object_;
  ListFn list_;
  AccessFn access_;
  std::vector<std::string> grantees_;
  std::vector<std::pair<std::string, bool>> changes_;  // user, grant
};

}  // namespace dialogs

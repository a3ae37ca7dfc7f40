// The connect dialog: user name, password and database name become the
// connect string of a CONNECT command run straight at the interpreter,
// quietly, so the password is never shown, echoed, logged or kept in a
// history. Disconnect runs DISCONNECT at the prompt like a typed line.
#pragma once

#include <string>
#include <string_view>

#include "dialogs/qzuwn.h"
#include "ui/qzukd.h"

namespace dialogs {

inline constexpr common::MsgCode kCnNoUser = common::msgcode("qzucn", 2);
inline constexpr common::MsgCode kCnTooLong = common::msgcode("qzucn", 3);
inline constexpr common::MsgCode kCnIncomplete = common::msgcode("qzucn", 4);
inline constexpr common::MsgCode kCnCharacters = common::msgcode("qzucn", 5);

// Longest field and connect string, in bytes; longer ones are refused.
inline constexpr std::size_t kCnFieldMax = 31;
inline constexpr std::size_t kCnStringMax = 93;

struct ConnectParts {
  std::string user, password, database;
  ~ConnectParts();  // the password is wiped
};

// user [sep1 password] [sep2 database]; an empty part adds neither its
// separator nor its text.
std::string joinConnect(const ConnectParts& p, std::string_view sep1, std::string_view sep2);
// The inverse: the user ends at the first sep1 or sep2, the password at the
// last sep2 after it.
ConnectParts splitConnect(std::string_view s, std::string_view sep1, std::string_view sep2);

// The CONNECT option for the parts, written as a user types it.
ui::CommandOption connectOption(const ConnectParts& p, std::string_view sep1, std::string_view sep2);

class ConnectDialog : public Dialog {
 public:
  static const ModuleInfo kInfo;
  enum : int { kUser = 1, kPassword = 3, kDatabase = 5, kOk = 6, kCancel = 7, kHelp = 8 };

  explicit ConnectDialog(ui::UiContext& ui) : Dialog(ui, kInfo) {}
  static ConnectDialog* open(ui::UiContext& ui, const Descriptor& d = {});
  static ConnectDialog* find(ui::UiContext& ui) { return findModule<ConnectDialog>(ui); }
  // DISCONNECT at the active prompt; its errors stay pending.
  static common::MsgCode disconnect(ui::UiContext& ui);

  common::MsgCode accept() override;

 protected:
  void prepare() override;
};

}  // namespace dialogs

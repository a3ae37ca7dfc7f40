// Connect strings: "user/password@database", "user/password", "/" (external
// credentials) and "/@database". "user/" gives an empty, present password.
#pragma once

#include <string>
#include <string_view>

#include "db/secret.h"
#include "db/status.h"

namespace db {

struct ConnectSpec {
  bool external = false;    // "/" or "/@name": the operating-system user
  std::string user;         // as written; empty when external
  Secret password;          // present (maybe empty) unless external
  bool hasDatabase = false;
  std::string database;     // the name after "@"
};

// Parses the text; the password goes straight into guarded memory. An
// invalid text gives err::kBadConnectString and a text that never quotes it.
Status parseConnectString(std::string_view text, ConnectSpec& out);

}  // namespace db

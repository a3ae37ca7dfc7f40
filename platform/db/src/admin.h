// Administrative operations on a connection: users and privileges, each
// checked against the session user's privileges and run as its own
// transaction, as DDL is. Session and the dialect's SQL forms share them.
#pragma once

#include <functional>
#include <string_view>

#include "connection.h"
#include "db/secret.h"
#include "db/status.h"

namespace db::detail {

// Runs a catalog change as DDL does: commit what is open, change, commit.
Status catalogChange(Connection& c, const std::function<Status()>& change);

Status adminCreateUser(Connection& c, std::string_view name, const Secret& password);
Status adminAlterUserPassword(Connection& c, std::string_view name, const Secret& password);
Status adminDropUser(Connection& c, std::string_view name, bool cascade);
Status adminGrantSystem(Connection& c, std::string_view privilege, std::string_view grantee,
                        bool adminOption);
Status adminRevokeSystem(Connection& c, std::string_view privilege, std::string_view grantee);
Status adminGrantObject(Connection& c, std::string_view privilege, std::string_view owner,
                        std::string_view object, std::string_view grantee, bool grantOption);
Status adminRevokeObject(Connection& c, std::string_view privilege, std::string_view owner,
                         std::string_view object, std::string_view grantee);

}  // namespace db::detail

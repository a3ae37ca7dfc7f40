// Views: their text as sent, kept in the catalog for ALL_VIEWS, and
// CREATE OR REPLACE VIEW, which the storage does not have: the old view is
// dropped and the new one made in one transaction, both checked as the
// session user's own statements; a new view's query must be readable by
// the view's owner.
#pragma once

#include <string>

#include "connection.h"

namespace db::detail {

// Runs one statement of the storage's SQL as the session user's: through the authorizer.
Status runAsUser(Connection& c, const std::string& sql);

// Refuses a new view (1031) whose query its owner may not read: the storage
// checks no query at CREATE VIEW, so a read of the view is prepared as its
// owner, inside the statement's transaction, which the caller undoes.
Status ownerMayReadView(Connection& c, const std::string& stored);

Status recordViewText(Connection& c, const std::string& stored, const std::string& text);

// Runs `create` (the translated CREATE VIEW) in place of the view `stored`.
Status replaceView(Connection& c, const std::string& stored, const std::string& create,
                   const std::string& text);

}  // namespace db::detail

// The session's host variables (:NAME, made with CREATE) bound into a query
// typed at the prompt, so that it reads their values as a block would.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/external.h"
#include "db/statement.h"

namespace common { class Env; }

namespace qz {

class qzpcx;
class qzpbv;

// The variables the placeholders name, by position. A name the session has
// no variable of pushes qzcse 7 naming it and gives nothing: a placeholder
// left unbound would read as NULL without a word.
std::optional<std::vector<qzpbv*>> qzcsehosts(common::Env& env, qzpcx& cx, const std::vector<std::string>& names);

// The DATE variables among them, by placeholder name: the query is prepared
// again with these declared, so it reads them as dates (shown and joined by
// || in the session's date format), never as their stored text.
db::BindTypes qzcsedatebinds(const std::vector<std::string>& names, const std::vector<qzpbv*>& hosts);

// The variable's own bytes as a bind buffer, read when the query runs.
db::ValueBuffer qzcsebuffer(qzpbv& var);

}  // namespace qz

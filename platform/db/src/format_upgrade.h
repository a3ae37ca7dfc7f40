// The format of a data directory (SYS.META 'format'), and the upgrade of
// directories an earlier build wrote.
#pragma once

#include <string>

#include "connection.h"
#include "db/status.h"

namespace db::detail {

// The format this build writes. 2: RAW values carry their marker
// (raw_form.h). 3: the generated row triggers write a row BEFORE triggers
// changed in place of the statement's own write (triggers.h).
inline constexpr const char* kDataFormat = "3";

// Brings a database of an earlier format to this one, in one transaction;
// a format this build does not know is refused, untouched.
Status upgradeFormat(Connection& c);

// The CREATE TABLE text of format 1 in the form of format 2: RAW and LONG
// RAW columns get the check of the marked form, and the length check of
// RAW(n) counts the bytes without the marker.
std::string upgradeTableSql(std::string_view sql);

}  // namespace db::detail

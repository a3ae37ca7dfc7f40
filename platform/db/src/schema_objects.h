// Sequences and synonyms: objects kept in the catalog alone.
#pragma once

#include <string>
#include <string_view>

#include "connection.h"
#include "core/number.h"
#include "sql_text.h"

namespace db::detail {

struct SequenceOptions {
  core::Number start = core::Number::fromInt64(1);
  core::Number increment = core::Number::fromInt64(1);
  core::Number min = core::Number::fromInt64(1);
  core::Number max;  // 10^27 - 1 when not given
  bool startGiven = false, minGiven = false, maxGiven = false;
  bool cycle = false;
  long long cache = 20;
};

// The options after CREATE SEQUENCE name, from token i to the end.
Status parseSequenceOptions(const SqlTokens& t, std::size_t i, SequenceOptions& out);

Status createSequence(Connection& c, const std::string& owner, const std::string& name,
                      const SequenceOptions& opt);
Status dropSequence(Connection& c, const std::string& owner, const std::string& name);
// The next value of the sequence stored as "OWNER.NAME"; also its CURRVAL
// for the session from now on. The caller holds the write lock.
Status nextValue(Connection& c, const std::string& stored, std::string& out);
// CURRVAL: the session's last NEXTVAL of the sequence.
Status currentValue(Connection& c, const std::string& stored, std::string& out);

Status createSynonym(Connection& c, const std::string& owner, const std::string& name,
                     const std::string& targetOwner, const std::string& target, bool replace);
Status dropSynonym(Connection& c, const std::string& owner, const std::string& name);

}  // namespace db::detail

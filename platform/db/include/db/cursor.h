// A cursor: one statement of a session whose binds and defines are the
// caller's buffers. Binds are read when the statement runs (so a caller sets
// its buffers, executes, sets them again, executes again); defines are
// written at each fetch, one row after the other for an array fetch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/external.h"
#include "db/statement.h"
#include "db/status.h"

namespace db {

class Session;

// Where row i of an array fetch goes: the value at data + i × valueSkip (its
// room is `size` bytes), the indicator, length and code at their pointers +
// i × their skips, in bytes. A skip of 0 means the places are packed arrays
// (the value's skip is then `size`). `size` 0 takes the whole buffer for one row.
// A fetch never writes a value past the buffer's span: more rows than it
// holds is err::kBadConversion. The indicator, length and code places must
// hold as many rows as the value buffer.
struct RowLayout {
  std::size_t size = 0;
  std::size_t valueSkip = 0;
  std::size_t indicatorSkip = 0;
  std::size_t lengthSkip = 0;
  std::size_t codeSkip = 0;
};

// A define that keeps each fetched value as a value, for callers that would
// only read the bytes back (see keepExternal): the value, with the indicator
// and code a byte define would get. It holds one row.
struct ValueSlot {
  Value value;
  std::int16_t indicator = 0;
  std::uint16_t code = 0;
};

class Cursor {
 public:
  explicit Cursor(std::shared_ptr<Session> session);
  ~Cursor();
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  // Prepares a statement; earlier binds and defines are dropped.
  Status parse(std::string_view sql, const BindTypes& bindTypes = {});
  bool parsed() const { return parsed_; }

  // Positions count from 1. A name is given with or without its ':'; it
  // binds every placeholder of that name. A text, NUMBER or RAW bind with a
  // length place sends that many bytes of its buffer (the rest is room for
  // a value a block assigns).
  Status bind(int position, const ValueBuffer& buffer);
  Status bind(std::string_view name, const ValueBuffer& buffer);
  Status define(int position, const ValueBuffer& buffer, const RowLayout& layout = {});
  // A value define of `externalType` (kVarchar2 or kNumber) with a room of
  // `room` bytes; the slot must outlive the define. An array fetch of more
  // than one row into it is err::kBadConversion.
  Status define(int position, int externalType, std::size_t room, ValueSlot& slot);

  int columnCount() const;
  // The placeholders of the parsed statement, as Statement names them.
  int bindCount() const { return stmt_.bindCount(); }
  std::string bindName(int position) const { return stmt_.bindName(position); }
  // err::kBadColumn past the last column (callers describe until then).
  Status describe(int position, ColumnInfo& out) const;

  // Runs the statement with the bound buffers' current values; every
  // placeholder must be bound (err::kNotAllBound). After a block or CALL
  // statement, the values it assigned to placeholders are written to their
  // buffers (indicator, length and code as a fetch writes them).
  Status execute();
  // Fetches up to `rows` rows into the defines: ok when all came (more may
  // follow), err::kNoDataFound when the data ended first. `fetched` gets the
  // rows of this call. A NULL into a define without indicator ends the call
  // with err::kFetchedNull; a cut value into a define with neither indicator
  // nor return code with err::kTruncated (the row is written and counted).
  Status fetch(int rows, int* fetched = nullptr);
  // Execute, then fetch `rows`; with `exact`, more rows than that is
  // err::kExactFetchTooMany.
  Status executeFetch(int rows, bool exact, int* fetched = nullptr);

  // Rows changed by the last DML, or fetched so far by the query.
  long long rowsProcessed() const { return rows_; }
  // A value of the last fetch was cut to its buffer.
  bool lastFetchCut() const { return cut_; }
  bool isQuery() const { return stmt_.isQuery(); }

  void close();

 private:
  struct Bind {
    int position = 0;      // 0 when bound by name
    std::string name;
    ValueBuffer buffer;
  };
  struct Define {
    ValueBuffer buffer;
    RowLayout layout;
    ValueSlot* slot = nullptr;  // a value define: buffer.type and layout.size only
  };
  Status applyBinds();
  Status writeBlockBinds(const std::vector<Value>& before);
  Status writeRow(int row);
  Status keepRow(int row, std::size_t column, Define& d);

  std::shared_ptr<Session> session_;
  Statement stmt_;
  bool parsed_ = false;
  bool executed_ = false;
  bool ended_ = false;
  bool cut_ = false;
  long long rows_ = 0;
  std::vector<Bind> binds_;
  std::vector<Define> defines_;     // by position - 1; type 0 when not defined
  std::vector<int> columnTypes_;
};

}  // namespace db

// The SELECT command: a line whose first word is select. A query is run on
// the session's connection and shown as a text table (heading, dashes, one
// line per row, then the row count); the host variables it names are bound
// to their values. A SELECT INTO belongs in a block and is refused with a
// coded error. Both client layers fetch through their own runner and print
// the same bytes.
#include <memory>
#include <string>
#include <vector>

#include "common/env.h"
#include "exec/qzbcx.h"
#include "core/date_format.h"
#include "db/cursor.h"
#include "db/external.h"
#include "db/session.h"
#include "db/statement.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "interp/qzcmd.h"
#include "interp/qzcplclass.h"
#include "interp/qzcsebind.h"
#include "interp/qzcsecol.h"
#include "interp/qziin.h"

namespace qz {

namespace {

constexpr common::MsgCode kNotConnected = common::msgcode("qzcse", 1);
constexpr common::MsgCode kNoRows = common::msgcode("qzcse", 2);
constexpr common::MsgCode kOneRow = common::msgcode("qzcse", 3);
constexpr common::MsgCode kRows = common::msgcode("qzcse", 4);
constexpr common::MsgCode kNoColumns = common::msgcode("qzcse", 6);
// Lines collected before they are shown.
constexpr int kBlockLines = 10;

// The table as it is printed: lines gather in a block of ten and go out
// through the interpreter in one call.
class TablePrinter {
 public:
  TablePrinter(common::Env& env, qziin& in, std::vector<qzcsecol> cols, const core::DateFormat& date)
      : env_(env), in_(in), cols_(std::move(cols)), date_(date) {}

  common::MsgCode heading() {
    for (std::size_t i = 0; i < cols_.size(); ++i) {
      qzcsecell(block_, cols_[i].name, cols_[i].width, cols_[i].left);
      block_ += i + 1 < cols_.size() ? ' ' : '\n';
    }
    for (std::size_t i = 0; i < cols_.size(); ++i) {
      block_.append(static_cast<std::size_t>(cols_[i].width), '-');
      block_ += i + 1 < cols_.size() ? ' ' : '\n';
    }
    return flush();
  }
  // One fetched row, its values by column.
  common::MsgCode row(const std::vector<db::Value>& values) {
    for (std::size_t i = 0; i < cols_.size(); ++i) {
      const qzcsecol& c = cols_[i];
      qzcsecell(block_, qzcsevalue(c, values[i], date_), c.width, c.left);
      block_ += i + 1 < cols_.size() ? ' ' : '\n';
    }
    ++rows_;
    return rows_ % kBlockLines == 0 ? flush() : 0;
  }
  common::MsgCode flush() {
    if (block_.empty()) return 0;
    common::MsgCode rc = qziinmessage(env_, in_, block_);
    block_.clear();
    return rc;
  }
  common::MsgCode count() {
    if (common::MsgCode rc = flush()) return rc;
    if (rows_ == 0) return qziinprintf(env_, in_, kNoRows);
    if (rows_ == 1) return qziinprintf(env_, in_, kOneRow);
    const std::int32_t n[] = {static_cast<std::int32_t>(rows_)};
    return qziinprintf(env_, in_, kRows, {}, n);
  }
  std::size_t columns() const { return cols_.size(); }
  const qzcsecol& column(std::size_t i) const { return cols_[i]; }

 private:
  common::Env& env_;
  qziin& in_;
  std::vector<qzcsecol> cols_;
  const core::DateFormat& date_;
  std::string block_;
  long long rows_ = 0;
};

// The session's date format (ALTER SESSION may have set one), else the default.
core::DateFormat sessionDateFormat(db::Session& s) {
  const std::string mask = s.setting("NLS_DATE_FORMAT");
  if (!mask.empty())
    if (auto f = core::DateFormat::compile(mask)) return *f;
  return core::DateFormat::defaultFormat();
}

qzcsedesc describe(const db::ColumnInfo& c) {
  return {c.name, c.type, c.size, c.precision, c.scale};
}

// Ends a run that failed after rows were fetched: those rows are shown,
// then the client's error is pushed.
int failAfterRows(common::Env& env, qzpcx& cx, TablePrinter* table, const db::Status& st) {
  if (table) table->flush();
  qzpocerrpush(env, cx.connection ? cx.connection->errHandle : nullptr, st);
  return 1;
}

// The placeholders of a prepared query, by position.
template <class Prepared>
std::vector<std::string> placeholders(const Prepared& p) {
  std::vector<std::string> names;
  for (int i = 1; i <= p.bindCount(); ++i) names.push_back(p.bindName(i));
  return names;
}

// The call-interface runner: a statement whose values come as the client
// reads them.
int runCall(common::Env& env, qziin& in, db::Session& session, std::string_view text) {
  qzpcx& cx = in.session();
  db::Statement st;
  db::Status s = st.prepare(session, text);
  if (!s.ok()) return failAfterRows(env, cx, nullptr, s);
  const std::vector<std::string> names = placeholders(st);
  const auto hosts = qzcsehosts(env, cx, names);
  if (!hosts) return 1;
  if (const db::BindTypes dates = qzcsedatebinds(names, *hosts); !dates.empty()) {
    s = st.prepare(session, text, dates);
    if (!s.ok()) return failAfterRows(env, cx, nullptr, s);
  }
  for (std::size_t i = 0; i < hosts->size() && s.ok(); ++i) {
    const db::ValueBuffer b = qzcsebuffer(*(*hosts)[i]);
    db::Value v;
    s = db::readExternal(b.data, b.type, b.indicator, v);
    if (s.ok()) s = st.bind(static_cast<int>(i) + 1, v);
  }
  if (s.ok()) s = st.execute();
  if (!s.ok()) return failAfterRows(env, cx, nullptr, s);
  const int n = st.columnCount();
  if (n == 0) {
    env.errors().push(kNoColumns);
    return 1;
  }
  const core::DateFormat date = sessionDateFormat(session);
  std::vector<qzcsecol> cols;
  for (int i = 1; i <= n; ++i) cols.push_back(qzcsecolumn(describe(st.column(i)), date));
  TablePrinter table(env, in, std::move(cols), date);
  if (table.heading()) return 1;
  std::vector<db::Value> values(static_cast<std::size_t>(n));
  while ((s = st.fetch()).ok()) {
    for (int i = 1; i <= n; ++i) values[static_cast<std::size_t>(i - 1)] = st.value(i);
    if (table.row(values)) return 1;
  }
  if (s.number != db::err::kNoDataFound) return failAfterRows(env, cx, &table, s);
  return table.count() ? 1 : 0;
}

// The cursor runner: every column defined into a buffer of its own, read
// back after each fetch.
int runCursor(common::Env& env, qziin& in, db::Session& session, std::string_view text) {
  qzpcx& cx = in.session();
  // The cursor borrows the session, which the connection block owns.
  db::Cursor cur(std::shared_ptr<db::Session>(&session, [](db::Session*) {}));
  db::Status s = cur.parse(text);
  if (!s.ok()) return failAfterRows(env, cx, nullptr, s);
  const std::vector<std::string> names = placeholders(cur);
  const auto hosts = qzcsehosts(env, cx, names);
  if (!hosts) return 1;
  if (const db::BindTypes dates = qzcsedatebinds(names, *hosts); !dates.empty())
    if (!(s = cur.parse(text, dates)).ok()) return failAfterRows(env, cx, nullptr, s);
  for (std::size_t i = 0; i < hosts->size(); ++i)
    if (!(s = cur.bind(names[i], qzcsebuffer(*(*hosts)[i]))).ok()) return failAfterRows(env, cx, nullptr, s);
  const int n = cur.columnCount();
  if (n == 0) {
    env.errors().push(kNoColumns);
    return 1;
  }
  const core::DateFormat date = sessionDateFormat(session);
  struct Place {
    std::vector<unsigned char> data;
    int type = db::type::kVarchar2;
    std::int16_t indicator = 0;
    std::uint16_t length = 0;
    std::uint16_t code = 0;
  };
  std::vector<Place> places(static_cast<std::size_t>(n));
  std::vector<qzcsecol> cols;
  for (int i = 1; i <= n; ++i) {
    db::ColumnInfo info;
    if (!(s = cur.describe(i, info)).ok()) return failAfterRows(env, cx, nullptr, s);
    cols.push_back(qzcsecolumn(describe(info), date));
    Place& p = places[static_cast<std::size_t>(i - 1)];
    switch (info.type) {
      case db::type::kNumber: p.type = db::type::kNumber; p.data.resize(core::Number::kMaxBytes); break;
      case db::type::kDate: p.type = db::type::kDate; p.data.resize(7); break;
      default: p.type = db::type::kVarchar2; p.data.resize(static_cast<std::size_t>(std::max(info.size, 1)) + 1); break;
    }
    if (!(s = cur.define(i, {p.data, p.type, &p.indicator, &p.length, &p.code})).ok())
      return failAfterRows(env, cx, nullptr, s);
  }
  if (!(s = cur.execute()).ok()) return failAfterRows(env, cx, nullptr, s);
  TablePrinter table(env, in, std::move(cols), date);
  if (table.heading()) return 1;
  std::vector<db::Value> values(static_cast<std::size_t>(n));
  while ((s = cur.fetch(1)).ok()) {
    for (std::size_t i = 0; i < places.size(); ++i) {
      Place& p = places[i];
      db::Status r = db::readExternal(std::span<const unsigned char>(p.data.data(), p.length), p.type, &p.indicator, values[i]);
      if (!r.ok()) return failAfterRows(env, cx, &table, r);
    }
    if (table.row(values)) return 1;
  }
  if (s.number != db::err::kNoDataFound) return failAfterRows(env, cx, &table, s);
  return table.count() ? 1 : 0;
}

}  // namespace

int qzcseparse(common::Env& env, qzicd& cmd, qziin& in, qziprscan& s, std::unique_ptr<qzipt>& out) {
  const int rc = qzcplparse(env, cmd, in, s, out);
  if (rc != 0 || !out) return rc;
  auto text = qzikpfnd(out->keywords, kw::Text, false);
  if (!text || !text->text) return 0;
  if (qzcplselectinto(*text->text)) return 0;
  qzikp q;
  q.id = kw::Query;
  out->keywords.push_back(std::move(q));
  return 0;
}

int qzcseexecute(common::Env& env, qzicd& cmd, qziin& in, qzipt& pt) {
  // Rows selected INTO variables (host variables at the prompt) run as a
  // block of that one statement, as the statement command runs them.
  if (!qzikphas(pt.keywords, kw::Query)) return qzcplexecute(env, cmd, in, pt);
  auto text = qzikpfnd(pt.keywords, kw::Text, false);
  if (!text || !text->text) return 1;
  const std::string query = qzcplcut(*text->text).value_or(*text->text);
  qzpcx& cx = in.session();
  if (!qzpocisconnected(env, cx, 0)) {
    env.errors().push(kNotConnected);
    return 1;
  }
  // The query may call stored functions: a front end sets its breakpoints
  // first, as before a run.
  if (qzbcxbeforesql(env, cx)) return 1;
  db::Session& session = *cx.connection->main.service;
  int call = 0;
  if (qzpocchkdbklogon(env, cx, call)) return 1;
  return call ? runCall(env, in, session, query) : runCursor(env, in, session, query);
}

}  // namespace qz

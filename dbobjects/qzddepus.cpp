// Two dictionary reads that go straight to the database rather than through QNT_QZ: an owner's stored units.
#include "dbobjects/qzddepus.h"

#include <array>
#include <cstring>
#include <memory>

#include "common/env.h"
#include "db/cursor.h"
#include "db/session.h"
#include "db/statement.h"
#include "dbobjects/qzddekind.h"
#include "dbobjects/qzpdb.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"

namespace qz {

namespace {

// Runs two queries on the server's dictionary views, on a session borrowed from the context. Units
// are fetched in batches into a fixed block of rows and handed one by one to a callback, while
// source lines are read singly and appended to the caller's list. Both take no-data-found as the
// normal end and push other database failures on the error stack before returning them.
constexpr int kBatch = 100;
// Room for a name of up to 128 bytes and its terminator.
constexpr std::size_t kNameSlot = 129;

// The session of the second connection when there is one, else the main.
db::Session* dictionarySession(qzpcx& cx) {
  if (!cx.connection) return nullptr;
  return cx.connection->second.service ? cx.connection->second.service : cx.connection->main.service;
}

common::MsgCode failed(common::Env& env, qzpcx& cx, const db::Status& st) {
  return qzpocerrpush(env, cx.connection ? cx.connection->errHandle : nullptr, st);
}

// One row of the unit fetch: three texts with their indicators and codes.
struct UnitRow {
  // The texts must stay the first member, because the define of column c counts its room from c *
  // 129 bytes into the row.
  std::array<std::array<unsigned char, kNameSlot>, 3> text{};
  std::array<std::int16_t, 3> indicator{};
  std::array<std::uint16_t, 3> length{};
  std::array<std::uint16_t, 3> code{};
};

}  // namespace

common::MsgCode qzddepus(common::Env& env, qzpcx& cx, std::string_view owner,
                         const std::function<int(const qzddeunitrow&)>& row, std::vector<int>* batches) {
  db::Session* session = dictionarySession(cx);
  if (!session) {
    env.errors().push(kQzpocNoService);
    return kQzpocNoService;
  }
  if (cx.databaseNode) cx.databaseNode->runs.push_back("UNITS " + std::string(owner));
  // The shared pointer has an empty owner, so the cursor uses the session without ever deleting
  // it.
  db::Cursor cursor(std::shared_ptr<db::Session>(std::shared_ptr<void>(), session));
  db::Status st = cursor.parse(
      "SELECT OBJECT_NAME, OBJECT_TYPE, STATUS FROM ALL_OBJECTS WHERE OWNER = :1 AND OBJECT_TYPE IN "
      "('PROCEDURE', 'FUNCTION', 'PACKAGE', 'PACKAGE BODY', 'TYPE', 'TYPE BODY') ORDER BY OBJECT_NAME");
  // The bind is given pointers to this text and its length, so both are declared outside the block
  // below and outlive the execute.
  std::string ownerText(owner);
  std::uint16_t ownerLength = static_cast<std::uint16_t>(ownerText.size());
  if (st) {
    db::ValueBuffer b;
    b.data = std::span<unsigned char>(reinterpret_cast<unsigned char*>(ownerText.data()), ownerText.size());
    b.type = db::type::kVarchar2;
    b.length = &ownerLength;
    st = cursor.bind(1, b);
  }
  auto rows = std::make_unique<std::array<UnitRow, kBatch>>();
  for (int c = 0; st && c < 3; ++c) {
    UnitRow& first = (*rows)[0];
    db::ValueBuffer b;
    // Column c starts c * 129 bytes into the block, so its span is that much shorter, 258 bytes
    // for column 2. The layout below steps by a whole UnitRow, which puts row i of a fetch into
    // element i.
    b.data = std::span<unsigned char>(first.text[c].data(), sizeof(UnitRow) * kBatch - c * kNameSlot);
    b.type = db::type::kString;
    b.indicator = &first.indicator[c];
    b.length = &first.length[c];
    b.code = &first.code[c];
    db::RowLayout layout{kNameSlot, sizeof(UnitRow), sizeof(UnitRow), sizeof(UnitRow), sizeof(UnitRow)};
    st = cursor.define(c + 1, b, layout);
  }
  if (st) st = cursor.execute();
  if (!st) return failed(env, cx, st);
  for (;;) {
    int fetched = 0;
    st = cursor.fetch(kBatch, &fetched);
    // No-data-found can come with rows in the same fetch, so those are still delivered before the
    // return at the end of the loop.
    const bool end = st.number == db::err::kNoDataFound;
    if (!st && !end) return failed(env, cx, st);
    if (batches) batches->push_back(fetched);
    for (int i = 0; i < fetched; ++i) {
      const UnitRow& r = (*rows)[static_cast<std::size_t>(i)];
      auto text = [&](int c) {
        // A negative indicator means NULL and gives an empty text. The views point into the block
        // and hold only until the next fetch overwrites it.
        return r.indicator[c] < 0 ? std::string_view()
                                  : std::string_view(reinterpret_cast<const char*>(r.text[c].data()), r.length[c]);
      };
      const qzddeunitrow unit{owner, text(0), qzddetypecode(text(1)), text(2) == "VALID"};
      if (int rc = row(unit)) return static_cast<common::MsgCode>(rc);
    }
    if (end) return 0;
  }
}

common::MsgCode qzddesrclines(common::Env& env, qzpcx& cx, std::string_view owner, std::string_view name,
                              std::uint32_t kind, std::vector<std::string>& lines) {
  db::Session* session = dictionarySession(cx);
  if (!session) {
    env.errors().push(kQzpocNoService);
    return kQzpocNoService;
  }
  if (cx.databaseNode)
    cx.databaseNode->runs.push_back("SOURCE " + std::string(owner) + " " + std::string(name));
  // Lines are read as values, so a line of any length comes whole.
  db::Statement stmt;
  db::Status st = stmt.prepare(*session,
                               "SELECT TEXT FROM ALL_SOURCE WHERE OWNER = :1 AND NAME = :2 AND TYPE = :3 ORDER BY LINE");
  const std::string_view word = qzddetypeword(kind);
  if (st) st = stmt.bind(1, db::Value(std::string(owner)));
  if (st) st = stmt.bind(2, db::Value(std::string(name)));
  // A kind with no word is bound as NULL, and TYPE = NULL is true for no row, so such a kind finds
  // no lines.
  if (st) st = stmt.bind(3, word.empty() ? db::Value(db::Null{}) : db::Value(std::string(word)));
  if (st) st = stmt.execute();
  while (st && (st = stmt.fetch())) lines.push_back(db::toText(stmt.value(1)));
  // The status is a failure on every path to here, since the loop ends only on one. Lines appended
  // before a real error stay in the list.
  if (st.number == db::err::kNoDataFound) return 0;
  return failed(env, cx, st);
}

}  // namespace qz

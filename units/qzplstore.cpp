// The library store as the library code uses it: one place that makes the store of a library file.
#include "units/qzplstore.h"

#include <utility>

#include "common/env.h"
#include "store/codes.h"

namespace qz {

namespace {

// A local static is built at its first use, so it is ready whatever the initialization order of
// other files; it starts empty.
StoreMaker& maker() {
  static StoreMaker m;
  return m;
}

}  // namespace

// The maker is consulted on each call, so replacing it affects only stores made later.
std::unique_ptr<store::Store> qzplstorefile(std::string_view path) {
  if (maker()) return maker()(path);
  return store::Store::file(path);
}

void qzplsetstoremaker(StoreMaker m) { maker() = std::move(m); }

// The session goes first: if it fails, the output never hears of the table. If the output fails,
// the session's table is not undone here.
common::MsgCode qzplcreatetable(common::Env& env, store::Session& session,
                                store::RowOutput* output, const store::TableDef& def) {
  if (common::MsgCode rc = session.createTable(env, def)) return rc;
  if (output) return output->defineTable(env, def);
  return 0;
}

// A given output wins even when a session is present, so the session may be null then.
common::MsgCode qzplwriterow(common::Env& env, store::Session* session, store::RowOutput* output,
                             const store::TableDef& def, const store::Row& row) {
  if (output) return output->writeRow(env, def.name, def.columns, row);
  if (!session) {
    env.errors().push(store::codes::kClosed);
    return store::codes::kClosed;
  }
  return session->insert(env, def.name, def.columns, std::span<const store::Row>(&row, 1));
}

}  // namespace qz

// The library store as the library code uses it: one place that makes the
// store of a library file (so tests can put a store of their own in its
// place), and writes that go to a host's output in place of the store
// session when the library carries one.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "common/msgcode.h"
#include "store/output.h"
#include "store/store.h"

namespace common { class Env; }

namespace qz {

using StoreMaker = std::function<std::unique_ptr<store::Store>(std::string_view path)>;

// The store of the library file at `path`.
std::unique_ptr<store::Store> qzplstorefile(std::string_view path);
// Replaces how stores of library files are made; an empty maker restores the
// SQLite file store. Meant for tests that inject store faults.
void qzplsetstoremaker(StoreMaker maker);

// Creates the table in the session, and declares it to the output when one
// is given. 0 or the store's error.
common::MsgCode qzplcreatetable(common::Env& env, store::Session& session,
                                store::RowOutput* output, const store::TableDef& def);
// One row laid out by `def`'s columns: written to the output when one is
// given, else inserted into the session.
common::MsgCode qzplwriterow(common::Env& env, store::Session* session, store::RowOutput* output,
                             const store::TableDef& def, const store::Row& row);

}  // namespace qz

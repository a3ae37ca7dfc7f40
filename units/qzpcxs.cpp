// The libraries attached when a host's module was saved, kept with the module in QZ_ATTACHED_LIBS.
#include "units/qzpcxs.h"

#include <algorithm>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "units/qzpal.h"
#include "units/qzppa.h"
#include "units/qzpli.h"
#include "units/qzplitab.h"
#include "units/qzplstore.h"

namespace qz {

using common::Env;
using common::MsgCode;
using store::Condition;
using store::Outcome;

namespace {

// Keeps the names of a module's attached libraries as table rows and attaches them again when the
// module is loaded. Save, restore and delete share one path: get the store session, settle the
// owner, then work on the rows of that owner and module. Rows are numbered from the last library
// backwards, and the by-name attach puts each library at the front, so the two reversals together
// give the saved order. The descriptor forms of save and restore wrap the plain ones, adding the
// session's own list or the attach operation. The interpreter's quiet hook is held in one static
// shared by all sessions.
qzpcxsquieter& quieter() {
  static qzpcxsquieter q = nullptr;
  return q;
}

MsgCode push(Env& env, MsgCode code, std::initializer_list<std::string_view> args = {}) {
  env.errors().push(code, args);
  return code;
}

store::Session* sessionOf(Env& env, const common::Location& loc) {
  auto* s = dynamic_cast<store::Session*>(loc.storeSession.get());
  if (!s || !s->isOpen()) push(env, kQzpcxAttachedRows);
  return s;
}

bool isFile(const common::Location& loc) { return loc.kind == common::Location::Kind::File; }

// Save, restore and delete all select rows through this condition. Both columns are needed: MODID
// alone would also match another owner's module with the same number.
Condition moduleRows(const std::string& owner, std::uint32_t modid) {
  Condition c;
  c.add("OWNER", owner).add("MODID", store::Value{modid});
  return c;
}

}  // namespace

std::optional<std::string> qzpcxstoreowner(Env& env, store::Session& session,
                                           common::Location::Kind kind) {
  if (kind == common::Location::Kind::SessionOnly) return std::nullopt;
  // Rows in a file carry a fixed owner, so they are found again whichever user opens the file.
  if (kind == common::Location::Kind::File) return std::string(kFileOwner);
  auto owner = qzpliowner(env, session, kind);
  if (!owner) push(env, kQzpliStoreBegin, {session.storeName()});
  return owner;
}

bool qzpcxsvalidname(std::string_view name) {
  if (name.empty() || name.size() > kMaxSavedLibName) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Without the cast, a platform with signed char would see bytes from 0x80 up as negative,
    // below 0x20, and refuse names with such letters.
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

MsgCode qzpcxssave(Env& env, qzpcx&, bool wanted, const common::Location& loc,
                   store::RowOutput* output, std::span<const std::string> libraries) {
  store::Session* s = sessionOf(env, loc);
  if (!s) return kQzpcxAttachedRows;
  auto owner = qzpcxstoreowner(env, *s, loc.kind);
  if (!owner) return env.errors().last();
  if (!wanted) return 0;
  // Every name is checked before the table is touched, so a bad name leaves the module's earlier
  // rows in place.
  for (const std::string& name : libraries)
    if (!qzpcxsvalidname(name)) return push(env, kQzpliBadName, {name.substr(0, kMaxSavedLibName)});

  // Two answers in one: an empty optional means the question itself failed, a false value means
  // there is no table.
  auto exists = s->tableExists(env, kAttachedTable);
  if (!exists) return push(env, kQzpcxAttachedRows);
  if (!*exists) {
    if (!isFile(loc)) return push(env, kQzpcxAttachedRows);
    // The current form holds every column of the session form.
    if (qzplcreatetable(env, *s, output, qzpliatdef())) return push(env, kQzpcxAttachedRows);
  } else if (!output) {
    // Replace what an earlier save of the module left.
    if (s->remove(env, kAttachedTable, moduleRows(*owner, loc.moduleId)) == Outcome::Failed)
      return push(env, kQzpcxAttachedRows);
  }
  const std::size_t n = libraries.size();
  for (std::size_t k = 0; k < n; ++k) {
    // Walks from the last library to the first. For A, B, C it writes C as 1, B as 2 and A as 3.
    const std::size_t i = n - 1 - k;
    store::Row row{*owner, loc.moduleId, static_cast<std::uint32_t>(n - i), libraries[i]};
    if (qzplwriterow(env, s, output, qzpliatsessiondef(), row)) return push(env, kQzpcxAttachedRows);
  }
  return 0;
}

MsgCode qzpcxsrestore(Env& env, qzpcx& cx, bool wanted, const common::Location& loc,
                      const qzpcxsattach& attach) {
  store::Session* s = sessionOf(env, loc);
  if (!s) return kQzpcxAttachedRows;
  auto owner = qzpcxstoreowner(env, *s, loc.kind);
  if (!owner) return env.errors().last();
  if (!wanted) return 0;
  auto exists = s->tableExists(env, kAttachedTable);
  if (!exists) return push(env, kQzpcxAttachedRows);
  if (!*exists) return push(env, isFile(loc) ? kQzpcxNoAttachedTable : kQzpcxAttachedRows);

  std::vector<store::Row> rows;
  Outcome o = s->select(env, kAttachedTable, qzpliatsessiondef().columns,
                        moduleRows(*owner, loc.moduleId), rows);
  // A module saved with no libraries has no rows, which is a successful restore of nothing.
  if (o == Outcome::NoRows) return 0;
  if (o == Outcome::Failed) return push(env, kQzpcxAttachedRows);
  struct Saved {
    std::uint32_t itemid;
    std::string name;
  };
  std::vector<Saved> saved;
  for (const store::Row& r : rows) {
    // Columns 2 and 3 are the ITEMID and the name, in the order the save builds its row.
    auto itemid = qzplinumber(r[2]);
    auto* name = qzplitext(r[3]);
    if (!itemid || !name) return push(env, kQzpcxAttachedRows);
    saved.push_back({*itemid, *name});
  }
  // The select is given no order, so the rows are sorted here; rows with equal ITEMIDs keep the
  // order they were read in.
  std::stable_sort(saved.begin(), saved.end(),
                   [](const Saved& a, const Saved& b) { return a.itemid < b.itemid; });
  // A separate pass ahead of the attaching, so one bad name means that no library is attached.
  for (const Saved& lib : saved)
    if (!qzpcxsvalidname(lib.name))
      return push(env, kQzpliBadName, {lib.name.substr(0, kMaxSavedLibName)});
  for (const Saved& lib : saved) {
    if (!attach) return push(env, kQzpcxAttachedRows);
    // The first failure ends the restore. Libraries attached before it are not detached here.
    if (MsgCode rc = attach(env, cx, lib.name)) return rc;
  }
  return 0;
}

MsgCode qzpcxsattachbyname(Env& env, qzpcx& cx, std::string_view name) {
  const bool connected = cx.currentHost && cx.currentHost->session;
  std::string found;
  MsgCode rc;
  if (connected) {
    // Not found as a file: a library in the database is tried instead.
    common::ErrorFrame probe(env.errors());
    rc = qzppalibrary(env, cx, name, found, kQzppaAttach);
  } else {
    // Without a connection there is no database to fall back on, so a failed file search is final.
    rc = qzppalibrary(env, cx, name, found, kQzppaAttach);
    if (rc) return rc;
  }
  // At the front: restoring the saved rows from ITEMID 1 (the last library)
  // up rebuilds the saved order.
  qzpalattrs a;
  // Placement 0 puts C, then B, then A at the front in turn, which gives A, B, C again.
  a.mask = kQzpalLocation | kQzpalPlacement;
  a.placement = 0;
  if (rc == 0) {
    a.location = common::Location::file(found);
  } else {
    // Only the database case sets the name bit; a file is given by its location alone.
    a.mask |= kQzpalName;
    a.name = std::string(name);
    a.location = common::Location::database(name, 1);
  }
  return qzpalcreate(env, cx, a) ? 0 : env.errors().last();
}

MsgCode qzpcxssave(Env& env, qzpcx& cx, const qzpcxattrs& attrs, const common::Location& loc,
                   store::RowOutput* output) {
  const bool wanted = attrs.has1(w1::kAllAttached);
  std::vector<std::string> names;
  if (wanted) {
    // A descriptor of its own receives the list, as the caller's is const and serves only to tell
    // whether the list is wanted.
    qzpcxattrs list;
    list.mask[0] = w1::kAllAttached;
    if (MsgCode rc = qzpcxget(cx, list)) return rc;
    for (qzpal* al : *list.allAttached) names.push_back(al->name());
  }
  return qzpcxssave(env, cx, wanted, loc, output, names);
}

void qzpcxssetquieter(qzpcxsquieter q) { quieter() = q; }

MsgCode qzpcxsrestore(Env& env, qzpcx& cx, const qzpcxattrs& attrs, const common::Location& loc) {
  // The interpreter stays quiet while the libraries attach, and is left as
  // it was found on every path.
  struct Quiet {
    qzpcx& cx;
    bool was;
    // With no hook installed this gives false, and the destructor tests the hook again before
    // calling it.
    explicit Quiet(qzpcx& c) : cx(c), was(quieter() && quieter()(cx, true)) {}
    ~Quiet() {
      // An interpreter that was already quiet stays quiet; only one silenced here is given its
      // voice back.
      if (quieter() && !was) quieter()(cx, false);
    }
  } quiet(cx);
  return qzpcxsrestore(env, cx, attrs.has1(w1::kAllAttached), loc, qzpcxsattachbyname);
}

MsgCode qzpcxsdelete(Env& env, const common::Location& loc) {
  store::Session* s = sessionOf(env, loc);
  if (!s) return kQzpcxAttachedRows;
  if (isFile(loc)) {
    auto exists = s->tableExists(env, kAttachedTable);
    if (!exists || !*exists) return push(env, kQzpcxAttachedRows);
  }
  auto owner = qzpcxstoreowner(env, *s, loc.kind);
  if (!owner) return env.errors().last();
  // Anything but Done is an error here, so a module without rows fails, while the save accepts
  // that case.
  if (s->remove(env, kAttachedTable, moduleRows(*owner, loc.moduleId)) != Outcome::Done)
    return push(env, kQzpcxAttachedRows);
  return 0;
}

}  // namespace qz

// A library's attached-library rows (QZ_ATTACHED_LIBS): writing, deleting and finding them.
#include "units/qzpliat.h"

#include <memory>

#include "common/env.h"
#include "units/qzplstore.h"

namespace qz {

using common::Env;
using common::MsgCode;
using store::Condition;
using store::Outcome;

namespace {

// Hands the code back after pushing it, so a caller can report an error and return it in one
// expression.
MsgCode push(Env& env, MsgCode code, std::initializer_list<std::string_view> args = {}) {
  env.errors().push(code, args);
  return code;
}

// Gives the stored table the LOCATION column when an older or session form
// of it lacks one.
MsgCode ensureLocation(Env& env, store::Session& s) {
  // A table that cannot be described gives the error already on the stack; one that has the column
  // already is left untouched.
  auto def = s.table(env, kAttachedTable);
  if (!def) return env.errors().last();
  if (def->find("LOCATION")) return 0;
  // Relies on LOCATION being the last column of the definition. qzpliatinsert fills its row in the
  // same order, so a column added behind it would break both.
  const store::Column loc = qzpliatdef().columns.back();
  return s.addColumns(env, kAttachedTable, std::span<const store::Column>(&loc, 1));
}

}  // namespace

MsgCode qzpliatinsert(Env& env, qzpli& h, const qzpliat& source, std::uint32_t itemid) {
  if (!h.writable() || !h.session) return push(env, kQzpliNotWritable, {h.name()});
  // The values stand in the column order of qzpliatdef: MODID, OWNER, LIBNAME, ITEMID, LOCATION.
  // MODID and OWNER come from the handle, not from `source`, and a missing location is stored as
  // an empty value.
  store::Row row{h.row.modid, h.row.owner, source.libname, itemid,
                 source.location ? store::Value{*source.location} : store::Value{}};
  // The column check concerns the stored table, so it is skipped when the handle has an output.
  // Without it, writing to a table that lacks LOCATION would name a column the table does not
  // have.
  if (!h.output && ensureLocation(env, *h.session)) return qzplifail(env, h, kQzpliAttachedRow);
  if (qzplwriterow(env, h.session.get(), h.output, qzpliatdef(), row))
    return qzplifail(env, h, kQzpliAttachedRow);
  return 0;
}

MsgCode qzpliatremove(Env& env, qzpli& h) {
  if (!h.writable() || !h.session) return push(env, kQzpliNotWritable, {h.name()});
  auto exists = h.session->tableExists(env, kAttachedTable);
  if (!exists) return qzplifail(env, h, kQzpliAttachedRow);
  // With no table there can be no rows to delete, which counts as success.
  if (!*exists) return 0;
  Condition c;
  c.add("MODID", store::Value{h.row.modid});
  // Outcome::NoRows passes as success here; qzplirvoke, in contrast, treats it as an error.
  if (h.session->remove(env, kAttachedTable, c) == Outcome::Failed)
    return qzplifail(env, h, kQzpliAttachedRow);
  return 0;
}

std::vector<const qzpliat*> qzpliatfind(const qzpli& h, std::optional<std::string_view> name,
                                        std::uint32_t itemid) {
  std::vector<const qzpliat*> found;
  // The list is sorted by ascending ITEMID, so walking it backwards gives the highest first: rows
  // 1, 2 and 3 with no filter come out as 3, 2, 1. The pointers lead into h.attached and hold only
  // until that list changes.
  for (auto it = h.attached.rbegin(); it != h.attached.rend(); ++it) {
    if (itemid != 0 && it->itemid != itemid) continue;
    if (name && it->libname != *name) continue;
    found.push_back(&*it);
  }
  return found;
}

std::optional<std::uint32_t> qzplimodid(Env& env, store::Session& s, std::string_view user,
                                        std::string_view name) {
  Condition c;
  c.add("MODTYPE", kModType).add("MODNAME", name).add("OWNER", user);
  // Picks the column by its position in the module definition, so reordering that definition
  // changes what is read here. It is the single column selected, hence index 0 in the row below.
  const store::Column modid = qzplimoduledef().columns[4];
  std::vector<store::Row> rows;
  Outcome o = s.select(env, kModuleTable, std::span<const store::Column>(&modid, 1), c, rows);
  if (o == Outcome::Failed) {
    push(env, kQzpliSelect, {kModuleTable});
    return std::nullopt;
  }
  if (o == Outcome::NoRows) {
    push(env, kQzpliDbNotFound, {name});
    return std::nullopt;
  }
  // When several rows match, the first one decides. A value that is not a number is reported as a
  // failed select.
  auto id = qzplinumber(rows.front()[0]);
  if (!id) push(env, kQzpliSelect, {kModuleTable});
  return id;
}

namespace {

// A session of its own for one grant call; none with the error pushed.
std::unique_ptr<store::Session> grantSession(Env& env, store::Store& db, std::string_view user,
                                             bool write) {
  auto s = db.open(env, write ? store::Access::Write : store::Access::Read);
  if (!s) {
    push(env, kQzpliSession, {db.name()});
    return nullptr;
  }
  s->setOwner(user);
  return s;
}

// Ends a grant call's session: committed when rc is 0, else rolled back.
MsgCode finish(Env& env, store::Session& s, MsgCode rc) {
  // The commit runs before the close, and a failed commit becomes the result. Once grantSession
  // has given a session, each path of the grant calls must end here, or the session stays
  // unclosed.
  if (rc == 0 && s.writable() && s.commit(env)) rc = push(env, kQzpliCommit, {s.storeName()});
  s.close(env);
  return rc;
}

}  // namespace

MsgCode qzpligrant(Env& env, store::Store& db, std::string_view user, std::string_view name,
                   std::string_view grantee) {
  auto s = grantSession(env, db, user, true);
  if (!s) return env.errors().last();
  auto modid = qzplimodid(env, *s, user, name);
  // The error code is read before finish runs, so whatever finish does to the error stack cannot
  // replace it.
  if (!modid) return finish(env, *s, env.errors().last());
  store::Row row{std::string(kProduct), std::string(user), *modid, std::string(grantee)};
  MsgCode rc = 0;
  if (s->insert(env, kAccessTable, qzpliaccessdef().columns, std::span<const store::Row>(&row, 1)))
    rc = push(env, kQzpliInsert, {kAccessTable});
  return finish(env, *s, rc);
}

MsgCode qzplirvoke(Env& env, store::Store& db, std::string_view user, std::string_view name,
                   std::string_view grantee) {
  auto s = grantSession(env, db, user, true);
  if (!s) return env.errors().last();
  auto modid = qzplimodid(env, *s, user, name);
  if (!modid) return finish(env, *s, env.errors().last());
  Condition c;
  c.add("PRODUCT", kProduct).add("OWNER", user).add("MODID", store::Value{*modid});
  c.add("GRANTEE", grantee);
  MsgCode rc = 0;
  // Anything but Done is an error, so revoking a grant that does not exist reports qzpli 28 and
  // the session is rolled back.
  if (s->remove(env, kAccessTable, c) != Outcome::Done) rc = push(env, kQzpliDelete, {name});
  return finish(env, *s, rc);
}

std::optional<std::vector<std::string>> qzpliglist(Env& env, store::Store& db,
                                                   std::string_view user, std::string_view name) {
  auto s = grantSession(env, db, user, false);
  if (!s) return std::nullopt;
  auto modid = qzplimodid(env, *s, user, name);
  if (!modid) {
    // The 1 is merely a non-zero result that keeps finish from committing; the error itself is
    // already on the stack.
    finish(env, *s, 1);
    return std::nullopt;
  }
  Condition c;
  c.add("PRODUCT", kProduct).add("OWNER", user).add("MODID", store::Value{*modid});
  std::vector<store::Row> rows;
  Outcome o = s->select(env, kAccessTable, qzpliaccessdef().columns, c, rows);
  // No rows is not a failure: a library without grants gives an empty list, while none is kept for
  // errors.
  if (o == Outcome::Failed) {
    push(env, kQzpliSelect, {kAccessTable});
    finish(env, *s, 1);
    return std::nullopt;
  }
  std::vector<std::string> grantees;
  // Index 3 is GRANTEE, the fourth value qzpligrant writes. A row without text there is passed
  // over.
  for (const store::Row& r : rows)
    if (auto* g = qzplitext(r[3])) grantees.push_back(*g);
  finish(env, *s, 0);
  return grantees;
}

}  // namespace qz

// The library storage handle: one library kept in the library store.
#include "units/qzpli.h"

#include <algorithm>
#include <utility>

#include "common/env.h"
#include "common/filenames.h"
#include "common/observers.h"
#include "core/date.h"
#include "foundation/qzpcx.h"
#include "foundation/qzprf.h"
#include "foundation/qzpst.h"
#include "foundation/qzvge.h"
#include "store/codes.h"
#include "foundation/qzpoc.h"
#include "units/qzplidb.h"
#include "units/qzplilock.h"
#include "units/qzplstore.h"

namespace qz {

using common::Env;
using common::MsgCode;
using store::Condition;
using store::Outcome;

namespace {

// Opens, reads, changes and closes one library, kept as rows in a file store or in database
// tables. qzpliopen settles the mode, takes the caller's session or has openStore make one, and
// openSteps then finds or creates the module row and loads the items and attached libraries;
// abandon cleans up when a step fails. Later calls share the handle's row and session: qzpliset
// rewrites the module row, qzplifrc stamps and commits it, and qzpliclose ends an owned session
// and settles the working copy. Failed changes go through qzplifail, which rolls back and reloads
// the lists.
MsgCode push(Env& env, MsgCode code, std::initializer_list<std::string_view> args = {}) {
  env.errors().push(code, args);
  return code;
}

bool isFileKind(const common::Location& loc) { return loc.kind == common::Location::Kind::File; }

// A text for a counted-text column: any bytes, at most 65535 of them.
bool fitsCounted(std::string_view text) { return text.size() <= 0xFFFF; }

// Opens the store session of a handle that owns it: on the working copy
// when there is one, else on the library itself.
MsgCode openStore(Env& env, qzpli& h) {
  const std::string& libName = h.location->name;
  const std::string& path = h.workFile ? *h.workFile : libName;
  if (h.database) {
    h.store = std::make_unique<store::Store>(qzplidbbackend(*h.database));
  } else {
    h.store = qzplstorefile(path);
  }
  if (h.database) {
    // The database's library tables are there or not; nothing is made for the open.
  } else if (h.mode & kQzpliCreate) {
    // Only a create may make the store; a plain open of a missing file ends as not found instead
    // of leaving an empty library behind.
    if (h.store->create(env)) return push(env, kQzpliNotCreated, {libName});
  } else if (!common::isFile(path)) {
    return push(env, kQzpliNotFound, {libName});
  }
  store::Access access = store::Access::Read;
  if (h.mode & kQzpliWriteIfPossible)
    access = store::Access::WriteIfPossible;
  else if (h.mode & kQzpliWrite)
    access = store::Access::Write;
  std::unique_ptr<store::Session> s = h.store->open(env, access);
  if (!s) return push(env, kQzpliSession, {libName});
  // qzpliopen sets both access bits for this mode. The one that does not match what the session
  // got is dropped here, so later checks see the real access.
  if (h.mode & kQzpliWriteIfPossible) {
    if (s->writable())
      h.mode &= ~kQzpliRead;
    else
      h.mode &= ~kQzpliWrite;
  }
  h.session = std::move(s);
  return 0;
}

// Ends what a failed open made: the session it began and the working copy.
void abandon(Env& env, qzpli& h) {
  common::ErrorFrame frame(env.errors());
  // A session lent by the caller stays open; the handle only lets go of its pointer.
  if (h.ownsSession && h.session && h.session->isOpen()) h.session->close(env);
  h.session.reset();
  if (h.workFile) {
    common::removeFile(env, *h.workFile);
    h.workFile.reset();
    h.workLock = {};
  }
}

// Builds the condition that finds the library's module row. A file is keyed without the name, so
// its row is found whatever name it was stored under; in a database the name tells apart the
// libraries of one owner.
Condition moduleKey(const qzpli& h, std::string_view name) {
  Condition c;
  c.add("PRODUCT", h.row.product).add("MODTYPE", h.row.modtype).add("OWNER", h.row.owner);
  if (!h.isFile()) c.add("MODNAME", name);
  return c;
}

// A field read from a stored row, tolerating NULLs other tools may leave.
template <class T>
void take(const store::Value& v, T& out) {
  if (auto* p = std::get_if<T>(&v)) out = *p;
}

// The indexes follow the column order of qzplimoduledef, so the two must change together. A row
// with fewer than 18 values gives a default module, and a value of another type leaves that field
// at its default.
qzplimodule moduleFromRow(const store::Row& r) {
  qzplimodule m;
  if (r.size() < 18) return m;
  take(r[0], m.product);
  take(r[1], m.modtype);
  take(r[2], m.owner);
  take(r[3], m.modname);
  take(r[4], m.modid);
  take(r[5], m.nebVer);
  take(r[6], m.nextItemId);
  take(r[7], m.creator);
  take(r[8], m.createDate);
  take(r[9], m.createVer);
  take(r[10], m.modifier);
  take(r[11], m.modDate);
  take(r[12], m.modVer);
  take(r[13], m.copyright);
  take(r[14], m.reqRole);
  take(r[15], m.dwuVer);
  take(r[16], m.qzVer);
  take(r[17], m.greskVer);
  return m;
}

// Another user's database library opens for reading only, and only for a
// user it was granted to (by name or to PUBLIC) by its owner: a grant row
// made by anyone else (written when the tables were still open to user SQL)
// grants nothing.
MsgCode checkAccess(Env& env, qzpli& h) {
  const std::string& user = h.database->user();
  if (h.row.owner == user) return 0;
  // A handle open for writing skips the grants and is refused, whatever was granted. For reading,
  // one matching row is enough: the user's own name is tried first, then PUBLIC.
  if (!h.writable()) {
    for (std::string_view grantee : {std::string_view(user), std::string_view("PUBLIC")}) {
      Condition c;
      c.add("PRODUCT", h.row.product).add("OWNER", h.row.owner).add("MODID", store::Value{h.row.modid});
      c.add("GRANTEE", grantee);
      std::vector<store::Row> rows;
      Outcome o = h.session->select(env, kAccessTable, qzpliaccessdef().columns, c, rows);
      if (o == Outcome::Failed) return push(env, kQzpliSelect, {kAccessTable});
      if (o == Outcome::Done) return 0;
    }
  }
  return push(env, kQzpliNoAccess, {h.row.modname, h.row.owner, user});
}

MsgCode loadItems(Env& env, qzpli& h) {
  std::vector<store::Row> rows;
  Condition c;
  c.add("MODID", store::Value{h.row.modid});
  Outcome o = h.session->select(env, kItemTable, qzpliitemdef().columns, c, rows);
  if (o == Outcome::Failed) return push(env, kQzpliSelect, {kItemTable});
  // The list is built aside and moved in at the end, so a failed select or an unreadable row
  // leaves h.items as it was.
  std::vector<qzplic> items;
  items.reserve(rows.size());
  // Walked backwards: the row the select returned last becomes the first item.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    auto r = qzpliitemrow::fromRow(*it);
    if (!r) return push(env, kQzpliSelect, {kItemTable});
    items.push_back(qzplic{r->name, r->type, r->itemid, r->longId});
  }
  h.items = std::move(items);
  return 0;
}

// Rows of QZ_ATTACHED_LIBS for the library, appended to `base` and sorted
// by ITEMID.
MsgCode loadAttached(Env& env, qzpli& h, std::vector<qzpliat> base) {
  auto exists = h.session->tableExists(env, kAttachedTable);
  if (!exists) return push(env, kQzpliSelect, {kAttachedTable});
  // The table may be absent, since openSteps adds it only to a file opened for writing. The list
  // is then just `base`.
  if (*exists) {
    Condition c;
    c.add("MODID", store::Value{h.row.modid});
    std::vector<store::Row> rows;
    bool current = true;
    Outcome o;
    {
      common::ErrorFrame frame(env.errors());
      o = h.session->select(env, kAttachedTable, qzpliatdef().columns, c, rows);
    }
    // A table that lacks a column of the present layout fails the first select, so the older
    // layout is tried. Its rows carry no location to read, which is why `current` guards r[4]
    // below; they get the default location.
    if (o == Outcome::Failed) {
      current = false;
      rows.clear();
      o = h.session->select(env, kAttachedTable, qzpliatolddef().columns, c, rows);
      if (o == Outcome::Failed) return push(env, kQzpliSelect, {kAttachedTable});
    }
    std::string fallback;
    for (const store::Row& r : rows) {
      qzpliat at;
      at.modid = h.row.modid;
      at.owner = h.row.owner;
      take(r[2], at.libname);
      take(r[3], at.itemid);
      if (current) {
        if (auto* loc = qzplitext(r[4])) at.location = *loc;
      }
      if (!at.location) {
        // Looked up at the first row that needs it and then reused for the rest.
        if (fallback.empty()) fallback = qzplidefaultlocation(env, h.cx);
        at.location = fallback;
      }
      base.push_back(std::move(at));
    }
  }
  // The sort is stable, so for equal item ids the entries of `base` stay ahead of the stored ones:
  // base 5 with stored 2 and 5 gives 2, base 5, stored 5.
  std::stable_sort(base.begin(), base.end(),
                   [](const qzpliat& a, const qzpliat& b) { return a.itemid < b.itemid; });
  h.attached = std::move(base);
  return 0;
}

// Deletes every item row of the library with its long field.
MsgCode removeAllItems(Env& env, qzpli& h) {
  // The long fields go first, while h.items still holds their ids. An item with longId 0 has none
  // to delete.
  for (const qzplic& item : h.items)
    if (item.longId && h.session->deleteLong(env, kLongTable, h.row.modid, item.longId))
      return qzplifail(env, h, kQzpliDelete);
  Condition c;
  c.add("MODID", store::Value{h.row.modid});
  if (h.session->remove(env, kItemTable, c) == Outcome::Failed)
    return qzplifail(env, h, kQzpliDelete);
  h.items.clear();
  return 0;
}

// Replaces the stored module row by the handle's, found under the name the
// library had before (`oldName`). Columns of the stored row that this
// program does not write are carried over.
MsgCode rewriteModule(Env& env, qzpli& h, std::string_view oldName) {
  // With an output set the row goes there alone, and the stored row is neither removed nor
  // replaced.
  if (h.output) {
    if (qzplwriterow(env, nullptr, h.output, qzplimoduledef(), h.row.toRow()))
      return push(env, kQzpliInsert, {h.name()});
    return 0;
  }
  std::optional<store::TableDef> stored = h.session->table(env, kModuleTable);
  if (!stored) return qzplifail(env, h, kQzpliSelect, kModuleTable);
  Condition key = moduleKey(h, oldName);
  std::vector<store::Row> rows;
  // The empty column list asks for the row in the stored table's own layout; the merge below
  // relies on that when it writes by stored position.
  if (h.session->select(env, kModuleTable, {}, key, rows) == Outcome::Failed)
    return qzplifail(env, h, kQzpliSelect, kModuleTable);
  std::vector<store::Column> layout = qzplimoduledef().columns;
  store::Row row = h.row.toRow();
  if (!rows.empty() && stored->columns.size() > layout.size()) {
    // Keep the stored values of the columns other tools added.
    store::Row merged = rows.front();
    // Matched by name, not by place, as the stored order may differ. If 18 columns are written
    // here and the table has 20, those 18 are overwritten and the other 2 keep their values.
    for (std::size_t i = 0; i < layout.size(); ++i)
      if (auto pos = stored->find(layout[i].name)) merged[*pos] = row[i];
    layout = stored->columns;
    row = std::move(merged);
  }
  // The key uses the old name because h.row may already hold the new one; with the new name the
  // old row would stay beside the inserted one.
  if (h.session->remove(env, kModuleTable, key) == Outcome::Failed)
    return qzplifail(env, h, kQzpliDelete);
  if (h.session->insert(env, kModuleTable, layout, std::span<const store::Row>(&row, 1)))
    return qzplifail(env, h, kQzpliInsert);
  return 0;
}

// Makes sure a table is there, creating it only when `mayCreate` allows. An empty answer from
// tableExists means that the question itself failed, which is not the same as a missing table.
MsgCode ensureTable(Env& env, qzpli& h, const store::TableDef& def, bool mayCreate) {
  auto exists = h.session->tableExists(env, def.name);
  if (!exists) return push(env, kQzpliTableCreate, {def.name});
  if (*exists) return 0;
  if (!mayCreate) return push(env, kQzpliNoTables, {h.location->name});
  if (qzplcreatetable(env, *h.session, h.output, def)) return push(env, kQzpliTableCreate, {def.name});
  return 0;
}

// Steps of the open after the store session exists; 0 or the error.
MsgCode openSteps(Env& env, qzpli& h, const qzpliattrs& attrs) {
  const bool create = (attrs.mode & kQzpliCreate) != 0;
  const bool named = (attrs.mask & kQzpliName) != 0;
  if (named && !fitsCounted(attrs.name)) return push(env, kQzpliBadName, {attrs.name.substr(0, 64)});

  // The owner must be known before the table checks and the select, because conditions are built
  // from h.row.owner. For a library that is found, the session's owner is set again below from the
  // stored row.
  std::optional<std::string> owner = qzpliowner(env, *h.session, h.location->kind);
  if (!owner) return push(env, kQzpliNoOwner);
  h.row.owner = *owner;
  h.session->setOwner(*owner);

  if (h.isFile()) {
    if (MsgCode rc = ensureTable(env, h, qzplimoduledef(), h.lookup && create)) return rc;
    if (MsgCode rc = ensureTable(env, h, qzpliitemdef(), h.lookup && create)) return rc;
    // A file opened for writing gets the attached table even when the library is not being
    // created; the two tables above must already exist in that case.
    if (h.writable())
      if (MsgCode rc = ensureTable(env, h, qzpliatdef(), true)) return rc;
  }

  h.row.modtype = std::string(kModType);
  std::vector<store::Row> rows;
  Condition c;
  if (!h.lookup) {
    c.add("MODID", store::Value{h.location->moduleId});
  } else {
    // A file is searched by product, type and owner. A database is searched by type and name with
    // the owner left out, so that another user's library can be found at all; checkAccess then
    // decides whether it may be opened.
    if (h.isFile()) c.add("PRODUCT", h.row.product);
    c.add("MODTYPE", h.row.modtype);
    if (h.isFile()) c.add("OWNER", h.row.owner);
    if (!h.isFile()) {
      if (!named) return push(env, kQzpliNoName);
      c.add("MODNAME", attrs.name);
    }
  }
  Outcome o = h.session->select(env, kModuleTable, qzplimoduledef().columns, c, rows);
  if (o == Outcome::Failed) return push(env, kQzpliStoreBegin, {h.location->name});

  if (!h.lookup) {
    // The module id came with the location: take the stored row when there
    // is one, so a rewrite keeps what it holds.
    if (o == Outcome::Done) h.row = moduleFromRow(rows.front());
    // moduleFromRow replaced the whole row, so the id and type are set after it and win over
    // stored values.
    h.row.modid = h.location->moduleId;
    h.row.modtype = std::string(kModType);
    if (named) h.row.modname = attrs.name;
  } else if (create) {
    if (o == Outcome::Done) return push(env, kQzpliExists, {named ? attrs.name : h.location->name});
    if (!named || attrs.name.empty()) return push(env, kQzpliNoName);
    qzplimodule& m = h.row;
    m.createDate = m.modDate = qzplinow();
    m.modname = attrs.name;
    if (h.isFile()) {
      // A file library takes a fixed id, while libraries sharing database tables need one each,
      // drawn by qzplinextid.
      m.modid = kFileModId;
    } else {
      auto id = qzplinextid(env, *h.session);
      if (!id) return env.errors().last();
      m.modid = *id;
    }
    m.qzVer = qzvget(env).packed;
    m.modVer = m.nebVer = m.nextItemId = m.createVer = m.dwuVer = m.greskVer = 0;
    m.creator = m.modifier = m.copyright = m.reqRole = " ";
    if (qzplwriterow(env, h.session.get(), h.output, qzplimoduledef(), m.toRow()))
      return qzplifail(env, h, kQzpliInsert);
  } else {
    if (o == Outcome::NoRows) return push(env, kQzpliNotFound, {named ? attrs.name : h.location->name});
    std::string given = named ? attrs.name : std::string();
    h.row = moduleFromRow(rows.front());
    // The caller's name replaces the stored one in the handle only; the stored row takes it when
    // the module row is next rewritten.
    if (h.isFile() && named) h.row.modname = given;
    h.session->setOwner(h.row.owner);
    // Access is checked once the row is loaded, because it compares the stored owner and id, and
    // before the lock, so a refused user never takes one.
    if (h.database)
      if (MsgCode rc = checkAccess(env, h)) return rc;
    if (h.database && h.writable())
      if (MsgCode rc = qzplilock(env, *h.database, h)) return rc;
  }

  if (MsgCode rc = loadItems(env, h)) return rc;
  std::vector<qzpliat> base;
  // Entries the caller supplies come first; loadAttached adds the stored rows to them.
  if (attrs.mask & kQzpliAttached) base = attrs.attached;
  if (MsgCode rc = loadAttached(env, h, std::move(base))) return rc;

  if (h.lookup) {
    if (create) {
      // This has to follow loadItems, since the long fields are deleted by the ids in h.items. It
      // clears whatever items are stored under the new library's id.
      if (MsgCode rc = removeAllItems(env, h)) return rc;
    } else if (h.writable() && h.row.qzVer < kMinWritableVersion) {
      return push(env, kQzpliTooOld, {h.name()});
    }
  }

  if ((attrs.mask & kQzpliText)) {
    std::size_t n = attrs.text.size();
    // A length of 0 or one past the end means the whole text: 10 bytes with length 4 keep 4, with
    // 0 or 20 they keep 10.
    if ((attrs.mask & kQzpliTextLength) && attrs.textLength && attrs.textLength < n)
      n = attrs.textLength;
    h.text = attrs.text.substr(0, n);
  }
  return 0;
}

}  // namespace

// Draws a new module id by selecting the sequence expression as if it were a column of all_users.
// Only the first row is used, and a sequence can advance for each row returned, so ids need not be
// consecutive.
std::optional<std::uint32_t> qzplinextid(Env& env, store::Session& session) {
  static const store::Column next{"tool_modid.nextval", store::ColumnType::NumberId, 0};
  std::vector<store::Row> rows;
  std::optional<std::uint32_t> id;
  if (session.select(env, "all_users", std::span<const store::Column>(&next, 1), Condition{},
                     rows) == Outcome::Done)
    id = qzplinumber(rows.front()[0]);
  if (!id) push(env, kQzpliSelect, {"all_users"});
  return id;
}

store::DateBytes qzplinow() { return core::Date::now().toBytes(); }

// Takes the default location text from the resource file and falls back to kFileSystem when there
// is no context, no resource file or no text.
std::string qzplidefaultlocation(Env& env, qzpcx* cx) {
  std::string text;
  if (cx && cx->resfile) {
    common::ErrorFrame frame(env.errors());
    qzprftext(env, *cx->resfile, qzpstkey(common::msgcode("qzikw", 73), 's'), text, 30, false);
  }
  if (text.empty()) text = std::string(kFileSystem);
  return text;
}

// File libraries share one fixed owner. A session that already knows its owner is not asked again;
// otherwise the user is read from the store. An empty result means an error has been pushed.
std::optional<std::string> qzpliowner(Env& env, store::Session& session,
                                      common::Location::Kind kind) {
  if (kind == common::Location::Kind::File) return std::string(kFileOwner);
  if (!session.owner().empty()) return session.owner();
  std::vector<store::Row> rows;
  Outcome o = session.select(env, kDualTable, qzplidualdef().columns, Condition{}, rows);
  if (o != Outcome::Done) {
    push(env, kQzpliSelect, {kDualTable});
    return std::nullopt;
  }
  if (auto* user = qzplitext(rows.front()[0])) return *user;
  push(env, kQzpliSelect, {kDualTable});
  return std::nullopt;
}

// Reports a failed change and brings the handle back in line with the store: after the rollback
// the lists in memory may no longer match, so they are read again. The caller gets the first code
// even if the reload fails too. A closed or read-only session has nothing to undo.
MsgCode qzplifail(Env& env, qzpli& h, MsgCode code, std::string_view what) {
  env.errors().push(code, {what.empty() ? std::string_view(h.name()) : what});
  if (h.session && h.session->isOpen() && h.session->writable()) {
    h.session->rollback(env);
    qzplireload(env, h);
  }
  return code;
}

// Reads the items and the stored attached rows again. Attached entries that came only from a
// caller are dropped, and h.row is not reloaded, so whoever changed it must restore it, as
// qzpliset does.
MsgCode qzplireload(Env& env, qzpli& h) {
  if (!h.session) return 0;
  if (MsgCode rc = loadItems(env, h)) return rc;
  std::vector<qzpliat> own;
  return loadAttached(env, h, std::move(own));
}

std::unique_ptr<qzpli> qzpliopen(Env& env, qzpcx* cx, const qzpliattrs& attrs) {
  // A request without mode or location, or with a session-only location, gives null and pushes no
  // error.
  if (!(attrs.mask & kQzpliMode) || !(attrs.mask & kQzpliLocation) || !attrs.location)
    return nullptr;
  if (attrs.location->kind == common::Location::Kind::SessionOnly) return nullptr;

  auto h = std::make_unique<qzpli>();
  h->cx = cx;
  if (attrs.mask & kQzpliOutput) h->output = attrs.output;
  h->location = std::make_shared<common::Location>(*attrs.location);
  // The copied location must not hold the session too, or resetting h->session would not release
  // the handle's hold on it.
  h->location->storeSession.reset();
  if (attrs.location->storeSession) {
    h->session = std::dynamic_pointer_cast<store::Session>(attrs.location->storeSession);
    if (!h->session) {
      push(env, kQzpliInternal);
      return nullptr;
    }
  } else {
    h->ownsSession = true;
  }
  // No module id in the location means that the row must be looked up; with an id, openSteps skips
  // the search by name, the create and the access check.
  h->lookup = attrs.location->moduleId == 0;
  if (attrs.mask & kQzpliCallerWord) h->callerWord = attrs.callerWord;
  h->row.product = std::string(kProduct);
  if (attrs.mask & kQzpliDecoding) h->decoding = attrs.decoding;

  std::uint32_t m = attrs.mode;
  // Create implies write, so read is dropped first. Otherwise create with read would match the
  // test below, where read and write together mean write if possible, and could end up read-only.
  if (m & kQzpliCreate) m = (m & ~kQzpliRead) | kQzpliWrite;
  if (((m & kQzpliRead) && (m & kQzpliWrite)) || (m & kQzpliWriteIfPossible))
    m = (m & kQzpliCreate) | kQzpliRead | kQzpliWrite | kQzpliWriteIfPossible;
  h->mode = m;

  MsgCode rc = 0;
  // A file this open creates goes again when the open fails.
  const bool madeFile = h->ownsSession && isFileKind(*h->location) && (m & kQzpliCreate) &&
                        !common::exists(h->location->name);
  if (h->ownsSession) {
    if (!isFileKind(*h->location)) {
      // A database library lives in the library tables of the session's database.
      h->database = cx && cx->currentHost ? cx->currentHost->session : nullptr;
      if (!h->database) {
        push(env, kQzpliNoDatabase);
        return nullptr;
      }
    }
    // The working copy comes first, because openStore opens it in place of the library when there
    // is one.
    rc = qzpliworkfile(env, *h);
    if (!rc) rc = openStore(env, *h);
  } else if (!h->session->isOpen()) {
    // A lent session is used as it stands: it must be open already, and a read-only one takes the
    // write bit from the handle.
    rc = push(env, kQzpliSession, {h->location->name});
  } else if (!h->session->writable()) {
    h->mode &= ~kQzpliWrite;
  }
  if (!rc) rc = openSteps(env, *h, attrs);
  if (rc) {
    // The session is closed before the new file is removed below.
    abandon(env, *h);
    if (madeFile) {
      common::ErrorFrame frame(env.errors());
      common::removeFile(env, h->location->name);
    }
    return nullptr;
  }
  return h;
}

// Stamps the module row with the present version and time, rewrites it and commits. A handle on a
// lent session returns 0 and does nothing, which leaves the commit to the session's owner.
MsgCode qzplifrc(Env& env, qzpli* h) {
  if (!h || !h->ownsSession || !h->writable() || !h->session) return 0;
  h->row.qzVer = qzvget(env).packed;
  h->row.modDate = qzplinow();
  if (MsgCode rc = rewriteModule(env, *h, h->row.modname)) return rc;
  if (h->session->commit(env)) return push(env, kQzpliCommit, {h->name()});
  return 0;
}

MsgCode qzpliget(Env& env, const qzpli* h, qzpliattrs& a) {
  if (!h) return push(env, kQzpliInternal);
  if (a.mask & kQzpliMode) a.mode = h->mode;
  if (a.mask & kQzpliLocation) a.location = h->location;
  if (a.mask & kQzpliCallerWord) a.callerWord = h->callerWord;
  // This points into the handle: it ends with the handle, and a reload changes what it shows. The
  // attached list below is a copy.
  if (a.mask & kQzpliItems) a.items = &h->items;
  if (a.mask & kQzpliName) a.name = h->row.modname;
  if (a.mask & (kQzpliName | kQzpliNameLength)) a.nameLength = h->row.modname.size();
  if (a.mask & kQzpliDecoding) a.decoding = h->decoding;
  if (a.mask & kQzpliCreateDate) a.createDate = h->row.createDate;
  if (a.mask & kQzpliModDate) a.modDate = h->row.modDate;
  if (a.mask & kQzpliAttached) a.attached = h->attached;
  if (a.mask & kQzpliText) a.text = h->text.value_or("");
  if (a.mask & (kQzpliText | kQzpliTextLength)) a.textLength = h->text ? h->text->size() : 0;
  if (a.mask & kQzpliVersion) a.modVer = h->row.modVer;
  return 0;
}

MsgCode qzpliset(Env& env, qzpcx* cx, qzpli* h, const qzpliattrs& a) {
  if (!h) return push(env, kQzpliInternal);
  if (a.mask & kQzpliAttached) {
    h->attached = a.attached;
    std::stable_sort(h->attached.begin(), h->attached.end(),
                     [](const qzpliat& x, const qzpliat& y) { return x.itemid < y.itemid; });
    // A read-only handle may take a new attached list, in memory only. Combined with another
    // change it is refused below, though the new list stays in the handle.
    if ((a.mask & ~kQzpliAttached) == 0 && !h->writable()) return 0;
  }
  if (!h->writable() || !h->session) return push(env, kQzpliNotWritable, {h->name()});
  const std::string oldName = h->row.modname;
  bool renamed = false;
  if (a.mask & kQzpliName) {
    if (h->isFile()) return push(env, kQzpliFileRefused, {h->name()});
    if (!fitsCounted(a.name) || a.name.empty()) return push(env, kQzpliBadName, {a.name.substr(0, 64)});
    if (a.name != oldName) {
      // The key carries the new name, so a hit means that another library of this owner has it. An
      // unchanged name skips the check, as it would find the library's own row.
      Condition c = moduleKey(*h, a.name);
      std::vector<store::Row> rows;
      Outcome o = h->session->select(env, kModuleTable, qzplimoduledef().columns, c, rows);
      if (o == Outcome::Failed) return push(env, kQzpliSelect, {kModuleTable});
      if (o == Outcome::Done) return push(env, kQzpliNameTaken, {oldName, a.name});
      renamed = true;
    }
  }
  const auto oldDecoding = h->decoding;
  if (a.mask & kQzpliDecoding) h->decoding = a.decoding;
  if (renamed) h->row.modname = a.name;
  // Name and decoding are changed before the rewrite, which writes h.row, so a failure has to put
  // both back.
  if (MsgCode rc = rewriteModule(env, *h, oldName)) {
    h->row.modname = oldName;
    h->decoding = oldDecoding;
    return rc;
  }
  if (renamed && cx && cx->observers) {
    // Observers hear of a rename only after the module row was rewritten. If one reports failure
    // the caller gets an error, but the new name stays.
    if (cx->observers->notify(env, h, 0x1000)) return push(env, kQzpliInternal);
  }
  return 0;
}

// Closes the library and frees the handle; a null handle is fine. On an error the handle is not
// freed and stays with the caller. A lent session is released but not closed.
MsgCode qzpliclose(Env& env, std::unique_ptr<qzpli>& handle, bool keep) {
  if (!handle) return 0;
  qzpli& h = *handle;
  if (h.ownsSession && h.session && h.session->isOpen()) {
    if (h.session->close(env)) {
      // A store that did not close cleanly is not moved over the library:
      // its working copy goes, and the library file keeps what it held.
      h.session.reset();
      if (h.workFile) {
        common::ErrorFrame quiet(env.errors());
        qzpliworkdone(env, h, false);
      }
      return push(env, kQzpliClose, {h.name()});
    }
  }
  // The store must be let go before qzpliworkdone deals with the file it was working on.
  h.session.reset();
  if (MsgCode rc = qzpliworkdone(env, h, keep)) return rc;
  handle.reset();
  return 0;
}

}  // namespace qz

// Reading the model from the dictionary, one list at a time, on first demand (qzpdbsync.h): the node's owners.
#include "dbobjects/qzpowsync.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "common/env.h"
#include "db/session.h"
#include "dbobjects/qzddeattr.h"
#include "dbobjects/qzddecall.h"
#include "dbobjects/qzddeicd.h"
#include "dbobjects/qzddekind.h"
#include "dbobjects/qzddepus.h"
#include "dbobjects/qzdderun.h"
#include "dbobjects/qzjpk.h"
#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpdbsync.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpdi.h"
#include "foundation/qzpoc.h"

namespace qz {

using builtin::HandleKind;

namespace {

// Fills the model from the data dictionary, one list or detail group at a time. A list sync builds
// a sync word and gives qzpdbsync a reader plus rules for sameness, order and update; most readers
// run a dictionary entry whose rows a Rows sink turns into fresh records. Details of one unit or
// trigger are written straight into the record, mostly through a target object. Synced and stale
// bits, and flags for triggers, record what has been read until it is invalidated. Owners come
// first, since the other reads reach the session through owner.db.
qzpcx& sessionOf(qzpow& owner) { return *owner.db->session; }

// Called ahead of the run it describes, so a read that fails leaves its entry too.
void logRun(qzpdb& db, std::string text) { db.runs.push_back(std::move(text)); }

// Servers before 8.0.0 have no object tables and views, and list columns
// without their types' owners.
bool before8(common::Env& env, qzpow& owner) { return qzpdivcompare(env, sessionOf(owner), 0x08000000, 0, 1) != 0; }

template <class T>
bool replace(T& field, const T& value) {
  // An equal value reports false, so a re-read that brings nothing new counts as no change.
  if (field == value) return false;
  field = value;
  return true;
}

// A datatype is replaced when it describes another one (qzptdissame);
// true then.
bool replaceType(qzptd& field, const qzptd& value) {
  if (qzptdissame(field, value)) return false;
  field = value;
  return true;
}
bool replaceElement(std::optional<qzptd>& field, const std::optional<qzptd>& value) {
  // Same when both are absent or both describe one datatype; an element that appears or goes away
  // counts as a change.
  const bool same = field && value ? qzptdissame(*field, *value) : !field && !value;
  field = value;
  return !same;
}

// The owner's list word for a bit.
qzpdbsyncword ownerWord(qzpow& owner, std::uint32_t bit, std::uint32_t created, std::uint32_t changed) {
  // The two words go in by address because the owner's lists share them, one bit each: synced 0x5
  // says tables (0x1) and units (0x4) were read. Clearing a whole word would forget the other
  // lists as well.
  return {&owner.synced, &owner.stale, bit, &owner.listeners, &owner, created, changed};
}

// A unit as a listing row gives it. The row holds its state: no status
// query follows.
qzpso unitFrom(const qzddeunitrow& r) {
  qzpso u;
  u.name = r.name;
  u.kind = r.kind;
  u.state = r.valid ? 1 : 2;
  // Just the status bit is set, so source, errors and the other groups still count as unread and
  // qzpsoattrs fetches them on demand.
  u.synced = kQzpsoStatus;
  return u;
}

// Rows of the listing entries, collected for the merge.
class Rows : public qzddesink {
 public:
  // Owner names are gathered here and not in a target list, because qzpdbosync may add the
  // connected user before it makes the records.
  std::vector<std::string> owners;
  // The reader sets the pointer that fits the entry it runs and leaves the rest null. A row whose
  // target is null is refused with 1 and not stored.
  std::vector<qzpso>* units = nullptr;
  std::vector<qzpta>* tables = nullptr;
  std::vector<qzpso>* types = nullptr;
  std::vector<qzpcol>* columns = nullptr;
  std::vector<qzptr>* triggers = nullptr;
  std::vector<qzpat>* attributes = nullptr;
  std::vector<qzptm>* methods = nullptr;

  int owner(qzddecontext*, std::string_view name) override {
    owners.emplace_back(name);
    return 0;
  }
  int unit(qzddecontext*, const qzddeunitrow& r) override {
    if (!units) return 1;
    units->push_back(unitFrom(r));
    return 0;
  }
  int table(qzddecontext*, std::string_view n, std::string_view o, std::string_view t) override {
    return addTable(n, o, t);
  }
  int view(qzddecontext*, std::string_view n, std::string_view o, std::string_view t) override {
    return addTable(n, o, t);
  }
  int type(qzddecontext*, const qzddetyperow& r, std::unique_ptr<qzptd>& element) override {
    if (!types) return 1;
    qzpso t;
    t.name = r.name;
    t.kind = 0x400;
    // State 1 marks the type as stored. With 0, madeHere would take it for one made in the model
    // and never read.
    t.state = 1;
    t.typeKind = r.kind;
    t.incomplete = r.incomplete;
    t.upperBound = r.upperBound;
    // Copied, not moved, out of the pointer handed in. A null pointer leaves t.element empty,
    // which replaceElement later compares as "no element".
    if (element) t.element = *element;
    types->push_back(std::move(t));
    return 0;
  }
  int column(qzddecontext*, std::string_view name, std::unique_ptr<qzptd>& type) override {
    if (!columns) return 1;
    // A row without a datatype still becomes a column, with an empty qzptd, so the list keeps its
    // place for it.
    columns->push_back({std::string(name), type ? *type : qzptd{}});
    return 0;
  }
  int trigger(qzddecontext*, const qzddetriggerrow& r) override {
    if (!triggers) return 1;
    qzptr t;
    t.owner = r.owner;
    t.name = r.name;
    t.timing = r.timing;
    t.events = r.events;
    // Gives 1 or 2 but not 0, which is kept for triggers made here and would stop qzptrdefine from
    // reading the definition.
    t.state = r.enabled ? 1 : 2;
    triggers->push_back(std::move(t));
    return 0;
  }
  int attribute(qzddecontext*, std::string_view name, std::unique_ptr<qzptd>& type) override {
    if (!attributes) return 1;
    attributes->push_back({std::string(name), type ? *type : qzptd{}});
    return 0;
  }
  int method(qzddecontext*, std::string_view name, std::int32_t number, int kind) override {
    if (!methods) return 1;
    qzptm m;
    m.name = name;
    m.number = number;
    m.kind = kind;
    methods->push_back(std::move(m));
    return 0;
  }

 private:
  // Tables and views fill the same record type and the same target; the entry that tableSync runs
  // decides which of the two the rows are.
  int addTable(std::string_view n, std::string_view o, std::string_view t) {
    if (!tables) return 1;
    qzpta table;
    table.name = n;
    table.typeOwner = o;
    table.typeName = t;
    tables->push_back(std::move(table));
    return 0;
  }
};

// Writes the rows of a stored unit's detail entries into the unit.
class UnitTarget : public qzddeunittarget {
 public:
  // The unit is borrowed and must outlive the target. The append methods add to what is there, so
  // qzpsoattrs empties a group's list before it runs that group's entry.
  explicit UnitTarget(qzpso& unit) : unit_(unit) {}
  int setStatus(bool valid) override {
    unit_.state = valid ? 1 : 2;
    return 0;
  }
  int appendSource(std::string_view line) override {
    unit_.source.emplace_back(line);
    return 0;
  }
  int appendError(std::int32_t line, std::int32_t column, std::string_view text) override {
    unit_.errors.push_back({line, column, std::string(text)});
    return 0;
  }
  int appendUnit(std::string_view owner, std::string_view name, std::uint32_t kind, int direction) override {
    qzpref ref{std::string(owner), std::string(name), kind};
    // Direction 1 goes to the units this one references, 2 to those that reference it. Another
    // value is dropped and still returns 0.
    if (direction == 1) unit_.references.push_back(std::move(ref));
    else if (direction == 2) unit_.referencedBy.push_back(std::move(ref));
    return 0;
  }
  int setSuperclass(std::string_view name) override {
    unit_.java().superclass = name;
    return 0;
  }
  int appendSuperinterface(std::string_view name) override {
    unit_.java().interfaces.emplace_back(name);
    return 0;
  }
  int setModifiers(std::string_view text, std::int32_t modifiers, bool properties) override {
    unit_.java().modifierText = text;
    unit_.java().modifiers = modifiers;
    unit_.java().classProperties = properties;
    return 0;
  }
  int setResolver(std::string_view text) override {
    unit_.java().resolver = text;
    return 0;
  }
  // Fields and methods go in at their sorted place (qzjrfcompnames, qzjrmcompnames).
  int appendField(const qzddefieldrow& r) override {
    // Of the flags just bit 0x1, static, is kept.
    qzjrf f{std::string(r.name), std::string(r.type), std::string(r.modifierText), std::string(r.further),
            r.modifiers, static_cast<std::uint32_t>(r.flags & 0x1)};
    // upper_bound puts a field behind those that compare equal, so equals stay in the order they
    // came. The list is sorted again after each insert, which the next search relies on.
    auto at = std::upper_bound(unit_.java().fields.begin(), unit_.java().fields.end(), f,
                               [](const qzjrf& a, const qzjrf& b) { return qzjrfcompnames(a, b) < 0; });
    unit_.java().fields.insert(at, std::move(f));
    return 0;
  }
  int appendMethod(const qzddemethodrow& r) override {
    // The mask keeps constructor, abstract and static (0x1, 0x2, 0x4) and drops higher bits: 0xB
    // is stored as 0x3.
    qzjrm m{std::string(r.name),       std::string(r.returnType), std::string(r.modifierText),
            std::string(r.further),    std::string(r.parameters), std::string(r.exceptions),
            r.modifiers,               static_cast<std::uint32_t>(r.flags & 0x7)};
    auto at = std::upper_bound(unit_.java().javaMethods.begin(), unit_.java().javaMethods.end(), m,
                               [](const qzjrm& a, const qzjrm& b) { return qzjrmcompnames(a, b) < 0; });
    unit_.java().javaMethods.insert(at, std::move(m));
    return 0;
  }

 private:
  qzpso& unit_;
};

// Writes the answer of a trigger entry straight into the trigger. define replaces the texts,
// timing, events and state but leaves the columns alone; those arrive one by one through
// appendColumn, so qzptrdefine must clear the list before the run.
class TriggerTarget : public qzddetriggertarget {
 public:
  explicit TriggerTarget(qzptr& trigger) : trigger_(trigger) {}
  int define(const qzddetriggertext& t) override {
    trigger_.timing = t.timing;
    trigger_.events = t.events;
    trigger_.state = t.enabled ? 1 : 2;
    trigger_.condition = t.condition;
    trigger_.newClause = t.newClause;
    trigger_.oldClause = t.oldClause;
    trigger_.body = t.body;
    return 0;
  }
  int appendColumn(std::string_view name) override {
    trigger_.columns.emplace_back(name);
    return 0;
  }
  int setStatus(bool enabled) override {
    trigger_.state = enabled ? 1 : 2;
    return 0;
  }

 private:
  qzptr& trigger_;
};

// Name first, then kind, so a package (0x4) sorts ahead of its body (0x8). This has to agree with
// sameUnit: two units are the same exactly when neither is less than the other.
bool unitLess(const qzpso& a, const qzpso& b) { return a.name != b.name ? a.name < b.name : a.kind < b.kind; }
bool sameUnit(const qzpso& a, const qzpso& b) { return a.name == b.name && a.kind == b.kind; }
// A unit whose state changed was compiled again: its details are read anew,
// all but the state the row brought.
bool updateUnit(qzpso& u, const qzpso& row) {
  if (u.state == row.state) return false;
  u.state = row.state;
  // The row's word holds the status bit alone, so this one assignment forgets the other groups:
  // 0x70 (status, source, errors) becomes 0x10.
  u.synced = row.synced;
  // Were the mark left on, qzpsoattrs would clear synced and query the status the row has just
  // brought.
  u.stale = false;
  return true;
}
// State 0 is a record made in the model and not read from the dictionary; the merge gets this test
// to tell it from a stored one.
bool madeHere(const qzpso& u) { return u.state == 0; }

// A child a re-read no longer lists tells its watchers before it is freed.
template <class Child>
auto tellGone(common::Env& env, std::uint32_t event) {
  // env is held by reference, so the callback may be used only during the sync call it is passed
  // to. The child itself is the sender and is still whole when its watchers hear of it.
  return [&env, event](Child& c) { c.listeners.notify(env, &c, event); };
}

// A unit list's sync; the units whose state a row changed are told once
// the list is whole again (their watchers may read it).
common::MsgCode unitSync(common::Env& env, const qzpdbsyncword& w, std::vector<qzpso>& list,
                         const std::function<common::MsgCode(std::vector<qzpso>&)>& read) {
  // Kept by name and kind, not by pointer, since the merge may move records within the vector.
  std::vector<std::pair<std::string, std::uint32_t>> changed;
  const common::MsgCode rc = qzpdbsync(
      env, w, list, read, sameUnit, unitLess,
      [&](qzpso& u, const qzpso& row) {
        if (!updateUnit(u, row)) return false;
        changed.emplace_back(u.name, u.kind);
        return true;
      },
      madeHere, tellGone<qzpso>(env, kQzpsoEvDestroyed));
  // Each changed unit is looked up again in the finished list. This runs whatever rc is, so
  // changes already made are told even when the sync reports a failure.
  for (const auto& [name, kind] : changed)
    for (qzpso& u : list)
      if (u.name == name && u.kind == kind) u.listeners.notify(env, &u, kQzpsoEvState);
  return rc;
}
// The made-here test for records that carry no such mark, such as tables, columns, attributes and
// methods.
bool never(const auto&) { return false; }
bool byName(const auto& a, const auto& b) { return a.name < b.name; }
bool sameName(const auto& a, const auto& b) { return a.name == b.name; }
// Columns and attributes keep the dictionary's order.
bool inRowOrder(const auto&, const auto&) { return false; }

}  // namespace

// Searches the list as it stands and starts no read, so null can also mean that the list hasn't
// been read yet. The pointer aims into the vector and may dangle after the next sync.
qzpta* qzptafind(qzpow& owner, std::string_view name, bool view) {
  for (qzpta& t : view ? owner.views : owner.tables)
    if (t.name == name) return &t;
  return nullptr;
}

common::MsgCode qzpdbosync(common::Env& env, qzpdb& db) {
  // The owner list has a plain flag in place of a stale word. It is turned into a cleared synced
  // word here, which is why the sync word below passes null for stale.
  if (db.ownersStale) {
    db.ownersSynced = 0;
    db.ownersStale = false;
  }
  qzpdbsyncword w{&db.ownersSynced, nullptr, 0x1, &db.listeners, &db, kQzpdbEvOwnerCreated, kQzpdbEvOwnersChanged};
  qzpdb* node = &db;
  return qzpdbsync(
      env, w, db.owners,
      [&](std::vector<std::unique_ptr<qzpow>>& rows) {
        qzpcx& cx = *node->session;
        Rows sink;
        logRun(*node, "ALL_OBJ_OWNERS");
        const common::MsgCode rc = qzdderun(env, cx, "ALL_OBJ_OWNERS", sink, nullptr);
        // The connected user is always there.
        if (cx.connection && cx.connection->main.service) {
          const std::string& user = cx.connection->main.service->user();
          // Added only when the listing lacks the name, so the user isn't listed twice.
          if (std::find(sink.owners.begin(), sink.owners.end(), user) == sink.owners.end())
            sink.owners.push_back(user);
        }
        for (std::string& n : sink.owners) {
          // Each owner is a heap object of its own, so a pointer to it stays good when the vector
          // grows or is reordered.
          auto o = std::make_unique<qzpow>();
          o->name = std::move(n);
          // Must be set before the owner is used: sessionOf and the run log both go through it.
          o->db = node;
          rows.push_back(std::move(o));
        }
        // Handed back after the rows are made, so the connected user gets a row even when the
        // listing failed.
        return rc;
      },
      [](const auto& a, const auto& b) { return a->name == b->name; },
      [](const auto& a, const auto& b) { return a->name < b->name; }, [](auto&, const auto&) { return false; },
      [](const auto&) { return false; },
      // An owner no longer listed tells its watchers before it is freed.
      [&](std::unique_ptr<qzpow>& o) { o->listeners.notify(env, o.get(), kQzpowEvDestroyed); });
}

common::MsgCode qzpowssync(common::Env& env, qzpow& owner) {
  return unitSync(
      env, ownerWord(owner, kQzpowUnits, kQzpowEvUnitCreated, kQzpowEvUnitsChanged), owner.units,
      [&](std::vector<qzpso>& rows) {
        // The rows are kept small while they come, and the list grows once:
        // a unit record is large, and an owner may hold thousands.
        struct Row {
          std::string name;
          std::uint32_t kind;
          bool valid;
        };
        std::vector<Row> read;
        const common::MsgCode rc = qzddepus(env, sessionOf(owner), owner.name, [&](const qzddeunitrow& r) {
          // The name is copied into a string of its own, so nothing depends on the listing's row
          // after the callback returns.
          read.push_back({std::string(r.name), r.kind, r.valid});
          return 0;
        });
        rows.reserve(read.size());
        // The strings in read live through this loop, so the names lent to unitFrom hold until it
        // has copied them.
        for (Row& r : read) rows.push_back(unitFrom({.name = r.name, .kind = r.kind, .valid = r.valid}));
        return rc;
      });
}

common::MsgCode qzpowjssync(common::Env& env, qzpow& owner) {
  qzpcx& cx = sessionOf(owner);
  // Without Java this is no failure. The list isn't marked read, so a later call tests javaPresent
  // again.
  if (!cx.javaPresent) return 0;
  return unitSync(
      env, ownerWord(owner, kQzpowJavaUnits, kQzpowEvJavaCreated, kQzpowEvJavaChanged), owner.javaSources,
      [&](std::vector<qzpso>& rows) {
        Rows sink;
        sink.units = &rows;
        logRun(*owner.db, "SOME_USER_PROGUNITS " + owner.name);
        // The last argument narrows the general unit listing to kind 0x2000, Java sources.
        return qzdde1run(env, cx, "SOME_USER_PROGUNITS", sink, nullptr, owner.name, 0x2000);
      });
}

namespace {

// One body serves both lists. The bit, the events, the list and the entry name all follow view and
// must be picked to match, or one list's rows would be merged under the other's marks.
common::MsgCode tableSync(common::Env& env, qzpow& owner, bool view) {
  const std::uint32_t bit = view ? kQzpowViews : kQzpowTables;
  const auto w = view ? ownerWord(owner, bit, kQzpowEvViewCreated, kQzpowEvViewsChanged)
                      : ownerWord(owner, bit, kQzpowEvTableCreated, kQzpowEvTablesChanged);
  // Columns and triggers are read again with the list.
  if (qzpdbsyncneeded(w))
    for (qzpta& t : view ? owner.views : owner.tables) t.synced = 0;
  // The reset above has to come before this call, since after a good read qzpdbsyncneeded no
  // longer says yes and old columns and triggers would still count as read.
  return qzpdbsync(
      env, w, view ? owner.views : owner.tables,
      [&](std::vector<qzpta>& rows) {
        Rows sink;
        sink.tables = &rows;
        std::string entry = view ? "ALL_DBVIEWS" : "ALL_DBTABLES";
        // An old server gets the entry of the same name with _V7 added, so views are read through
        // ALL_DBVIEWS_V7.
        if (before8(env, owner)) entry += "_V7";
        logRun(*owner.db, entry + " " + owner.name);
        return qzdde5run(env, sessionOf(owner), entry, sink, nullptr, owner.name);
      },
      sameName<qzpta, qzpta>, byName<qzpta, qzpta>,
      [](qzpta& t, const qzpta& row) {
        bool changed = replace(t.typeOwner, row.typeOwner);
        // Written with |= because || would skip this replace, and leave the old type name, once
        // the owner had changed.
        changed |= replace(t.typeName, row.typeName);
        return changed;
      },
      never<qzpta>, tellGone<qzpta>(env, kQzptaEvDestroyed));
}

}  // namespace

common::MsgCode qzpowtsync(common::Env& env, qzpow& owner) { return tableSync(env, owner, false); }
common::MsgCode qzpowvsync(common::Env& env, qzpow& owner) { return tableSync(env, owner, true); }

// Copies a row's definition into the type and returns the one event to tell. A changed kind, limit
// or element gives the definition event, even when incomplete changed as well; a change of
// incomplete alone gives the state event. A limit going from 10 to 20 returns kQzptyEvDefinition.
std::uint32_t qzptyset(qzpso& type, const qzpso& row) {
  bool definition = replace(type.typeKind, row.typeKind);
  definition |= replace(type.upperBound, row.upperBound);
  definition |= replaceElement(type.element, row.element);
  const bool state = replace(type.incomplete, row.incomplete);
  // An unchanged type leaves here with its synced bits intact, and so keeps the attributes and
  // methods already read.
  if (!definition && !state) return 0;
  // Redefined, its attributes and methods are read again.
  type.synced = 0;
  return definition ? kQzptyEvDefinition : kQzptyEvState;
}

common::MsgCode qzpowysync(common::Env& env, qzpow& owner) {
  // The types a row changed are told once the list is whole again, with one
  // event each: the definition's, else the state's.
  std::vector<std::pair<std::string, std::uint32_t>> changed;
  const common::MsgCode rc = qzpdbsync(
      env, ownerWord(owner, kQzpowTypes, kQzpowEvTypeCreated, kQzpowEvTypesChanged), owner.types,
      [&](std::vector<qzpso>& rows) {
        Rows sink;
        sink.types = &rows;
        logRun(*owner.db, "ALL_DBTYPES " + owner.name);
        return qzdde5run(env, sessionOf(owner), "ALL_DBTYPES", sink, nullptr, owner.name);
      },
      sameName<qzpso, qzpso>, byName<qzpso, qzpso>,
      [&changed](qzpso& t, const qzpso& row) {
        const std::uint32_t event = qzptyset(t, row);
        // Event 0 means that the row matched, so the type isn't put on the list of those to tell.
        if (!event) return false;
        changed.emplace_back(t.name, event);
        return true;
      },
      madeHere, tellGone<qzpso>(env, kQzptyEvDestroyed));
  // Found again by name, because the merge may have moved the record; a type that is no longer
  // there is passed over.
  for (const auto& [name, event] : changed)
    if (qzpso* t = qzptyifind(owner, name)) t->listeners.notify(env, t, event);
  return rc;
}

common::MsgCode qzptacsync(common::Env& env, qzpow& owner, qzpta& table, bool) {
  // The word points at the table's own bits and has no stale word: columns are read again once the
  // table's synced is set back to 0, as tableSync does. list() makes the listener list when there
  // is none, so the word gets a real pointer.
  qzpdbsyncword w{&table.synced, nullptr, kQzptaColumns, &table.listeners.list(), &table, kQzptaEvColumnCreated,
                  kQzptaEvColumnsChanged};
  return qzpdbsync(
      env, w, table.columns,
      [&](std::vector<qzpcol>& rows) {
        Rows sink;
        sink.columns = &rows;
        // Has to follow the same server test as tableSync, since an old server lists columns
        // without their types' owners.
        const std::string entry = before8(env, owner) ? "ALL_COLUMNS_V7" : "ALL_COLUMNS";
        logRun(*owner.db, entry + " " + owner.name + " " + table.name);
        return qzdde4run(env, sessionOf(owner), entry, sink, nullptr, owner.name, table.name);
      },
      sameName<qzpcol, qzpcol>, inRowOrder<qzpcol, qzpcol>,
      [](qzpcol& c, const qzpcol& row) { return replaceType(c.type, row.type); }, never<qzpcol>);
}

// Triggers are matched by owner and name, because a trigger on this table may belong to another
// schema. Its details are not part of the listing and are read later by qzptrsync, qzptrdefine and
// qzptrmsync.
common::MsgCode qzptatsync(common::Env& env, qzpow& owner, qzpta& table, bool) {
  qzpdbsyncword w{&table.synced, nullptr, kQzptaTriggers, &table.listeners.list(), &table, kQzptaEvTriggerCreated,
                  kQzptaEvTriggersChanged};
  return qzpdbsync(
      env, w, table.triggers,
      [&](std::vector<qzptr>& rows) {
        Rows sink;
        sink.triggers = &rows;
        logRun(*owner.db, "ALL_TRIGS " + owner.name + " " + table.name);
        return qzdde4run(env, sessionOf(owner), "ALL_TRIGS", sink, nullptr, owner.name, table.name);
      },
      [](const qzptr& a, const qzptr& b) { return a.owner == b.owner && a.name == b.name; },
      [](const qzptr& a, const qzptr& b) { return a.owner != b.owner ? a.owner < b.owner : a.name < b.name; },
      [](qzptr& t, const qzptr& row) {
        const bool changed = t.timing != row.timing || t.events != row.events || t.state != row.state;
        if (changed) {
          t.timing = row.timing;
          t.events = row.events;
          t.state = row.state;
          // The row carries neither body nor messages, so they can't be compared. A change in what
          // it does carry is taken as a sign that they may differ too, and all three read marks
          // are dropped.
          qzptrinvalidate(t);
        }
        return changed;
      },
      [](const qzptr& t) { return t.state == 0; }, tellGone<qzptr>(env, kQzptrEvDestroyed));
}

namespace {

// One run of a trigger entry with the trigger as its record; the
// trigger's watchers hear of a status the run changed.
common::MsgCode triggerRun(common::Env& env, qzpow& owner, qzpta& table, qzptr& trigger, const char* entry) {
  TriggerTarget target(trigger);
  qzddecall call(*sessionOf(owner).packages);
  // The arguments go in by position: trigger owner, table, trigger, then the target that takes the
  // answer. Both entries that use this helper get the same four.
  call.name(trigger.owner);
  call.name(table.name);
  call.name(trigger.name);
  // The call holds the address of a local object, so the run has to end before this method
  // returns.
  call.object<qzddetriggertarget>(HandleKind::Trigger, &target);
  logRun(*owner.db, std::string(entry) + " " + trigger.owner + " " + table.name + " " + trigger.name);
  // Saved ahead of the run, because the target writes the new state straight into the trigger.
  const int before = trigger.state;
  const common::MsgCode rc = qzdderunentry(env, sessionOf(owner), entry, call);
  // Told even when the run failed after it had changed the state, so watchers don't go on showing
  // the old one.
  if (trigger.state != before) trigger.listeners.notify(env, &trigger, kQzptrEvState);
  return rc;
}

}  // namespace

common::MsgCode qzptrsync(common::Env& env, qzpow& owner, qzpta& table, qzptr& trigger) {
  if (trigger.statusRead) return 0;
  // Set before the run: a watcher told of the new state from within triggerRun may ask for the
  // status again, and then gets 0 at once and starts no second run.
  trigger.statusRead = true;
  if (trigger.state == 0) return 0;
  const common::MsgCode rc = triggerRun(env, owner, table, trigger, "TRIGGER_STATUS");
  // A failed read takes the mark back, so the next call tries again.
  if (rc) trigger.statusRead = false;
  return rc;
}

common::MsgCode qzptrdefine(common::Env& env, qzpow& owner, qzpta& table, qzptr& trigger) {
  if (trigger.defined) return 0;
  // The definition brings the status with it.
  trigger.defined = trigger.statusRead = true;
  // A trigger made here and not stored has no definition to read.
  if (trigger.state == 0) return 0;
  // The target appends columns, so without this a second read of a trigger on A and B would give A
  // B A B.
  trigger.columns.clear();
  const common::MsgCode rc = triggerRun(env, owner, table, trigger, "GET_TRIGGER");
  if (rc) {
    // Both marks were set on the strength of this one run, so both go when it fails, and qzptrsync
    // will ask for the status itself.
    trigger.defined = trigger.statusRead = false;
    return rc;
  }
  // Comes after the texts and columns are in place. When the run also changed the state,
  // triggerRun has told that already, so watchers hear kQzptrEvState first and kQzptrEvDefined
  // second.
  trigger.listeners.notify(env, &trigger, kQzptrEvDefined);
  return 0;
}

common::MsgCode qzptrmsync(common::Env& env, qzpow& owner, qzptr& trigger) {
  if (trigger.messagesRead) return 0;
  trigger.messagesRead = true;
  if (trigger.state == 0) return 0;
  // The new messages go into the same vector, which must not still hold those of an earlier read.
  trigger.messages.clear();
  qzpcx& cx = sessionOf(owner);
  // A trigger without an owner of its own is looked up under the owner passed in.
  const std::string& who = trigger.owner.empty() ? owner.name : trigger.owner;
  logRun(*owner.db, "GET_OBJ_ERRORS " + who + " " + trigger.name + " TRIGGER");
  const common::MsgCode rc = qzddegoerrors(env, cx, who, trigger.name, "TRIGGER", trigger.messages);
  // Messages have no event of their own: the caller reads trigger.messages after a 0, and after a
  // failure the next call reads again.
  if (rc) trigger.messagesRead = false;
  return rc;
}

// Reads those of the asked groups that aren't read yet, in the table's order, and stops at the
// first failure with the earlier groups kept. With synced at 0x10, asking for 0x50 (status and
// errors) runs the errors entry alone.
common::MsgCode qzpsoattrs(common::Env& env, qzpow& owner, qzpso& unit, std::uint32_t groups) {
  // A stale unit loses all its read marks here, but just the groups asked for are read now; the
  // others wait until someone asks.
  if (unit.stale) {
    unit.synced = 0;
    unit.stale = false;
  }
  struct Group {
    std::uint32_t bit;
    const char* entry;
    std::uint32_t event;  // told when the group was read; the status only when the state changed
  };
  // The status stands first because later groups depend on unit.state: a unit that this read finds
  // invalid gets no query for its fields.
  static constexpr Group kGroups[] = {{kQzpsoStatus, "PROGUNIT_STATUS", kQzpsoEvState},
                                      {kQzpsoSource, "PROGUNIT_SRCLINES", kQzpsoEvSource},
                                      {kQzpsoErrors, "PROGUNIT_ERRORS", kQzpsoEvErrors},
                                      {kQzpsoRefs, "PROGUNIT_REFS", kQzpsoEvRefs},
                                      {kQzpsoRefBy, "PROGUNIT_REFBY", kQzpsoEvRefBy},
                                      {kQzpsoSupers, "PROGUNIT_SUPERS", kQzpsoEvSupers},
                                      {kQzpsoFields, "PROGUNIT_FIELDS", kQzpsoEvFields},
                                      {kQzpsoJavaMethods, "PROGUNIT_METHODS", kQzpsoEvMethods},
                                      {kQzpsoResolver, "PROGUNIT_RESOLVER", kQzpsoEvResolver},
                                      {kQzpsoModifiers, "PROGUNIT_MODIFIERS", kQzpsoEvModifiers}};
  // Groups only a valid Java class has: an invalid one shows them empty.
  constexpr std::uint32_t kValidOnly = kQzpsoSupers | kQzpsoFields | kQzpsoJavaMethods | kQzpsoModifiers;
  qzpcx& cx = sessionOf(owner);
  for (const Group& g : kGroups) {
    if (!(groups & g.bit) || (unit.synced & g.bit)) continue;
    // A unit not stored yet has nothing to read but its status; its
    // groups stay read and empty until it is invalidated.
    if (g.bit != kQzpsoStatus && unit.state == 0) {
      unit.synced |= g.bit;
      continue;
    }
    // Each read starts from an empty list.
    if (g.bit == kQzpsoSource) unit.source.clear();
    if (g.bit == kQzpsoErrors) unit.errors.clear();
    if (g.bit == kQzpsoRefs) unit.references.clear();
    if (g.bit == kQzpsoRefBy) unit.referencedBy.clear();
    if (g.bit == kQzpsoSupers) {
      unit.java().superclass.clear();
      unit.java().interfaces.clear();
    }
    if (g.bit == kQzpsoFields) unit.java().fields.clear();
    if (g.bit == kQzpsoJavaMethods) unit.java().javaMethods.clear();
    if (g.bit == kQzpsoResolver) unit.java().resolver.clear();
    const int stateBefore = unit.state;
    common::MsgCode rc = 0;
    // Leaves rc at 0, so the group is still marked read and its event still sent, though no query
    // ran.
    if ((g.bit & kValidOnly) && unit.state != 1) {
      // Nothing is read.
    } else if (g.bit == kQzpsoSource && unit.kind != 0x2000) {
      // These lines go straight into the unit's source. A Java source, kind 0x2000, takes the
      // branch below and gets its lines through appendSource.
      rc = qzddesrclines(env, cx, owner.name, unit.name, unit.kind, unit.source);
    } else {
      UnitTarget target(unit);
      qzddecall call(*cx.packages);
      call.name(owner.name);
      // A Java class is asked for by its whole name.
      call.name(unit.java().longName.empty() ? unit.name : unit.java().longName);
      call.number(qzddeobjnum(unit.kind));
      call.object<qzddeunittarget>(HandleKind::StoredUnit, &target);
      logRun(*owner.db, std::string(g.entry) + " " + owner.name + " " + unit.name);
      rc = qzdderunentry(env, cx, g.entry, call);
    }
    // Leaves before the bit is set, so the failed group is read afresh at the next call.
    if (rc) return rc;
    // Set before the watchers are told, so one that asks for this group in its callback finds it
    // read and starts no second run.
    unit.synced |= g.bit;
    // A watcher's failure is its own: the group stays read.
    if (g.bit != kQzpsoStatus || unit.state != stateBefore) unit.listeners.notify(env, &unit, g.event);
  }
  return 0;
}

common::MsgCode qzptyattrs(common::Env& env, qzpow& owner, qzpso& type, std::uint32_t groups) {
  // Same rule as in qzpsoattrs: the mark becomes a cleared synced word, which makes both groups
  // unread.
  if (type.stale) {
    type.synced = 0;
    type.stale = false;
  }
  qzpcx& cx = sessionOf(owner);
  if (groups & kQzptyAttributes) {
    // The created event is 0 here and for the methods below, so a change in either list is told
    // through its own changed event, with the type as sender.
    qzpdbsyncword w{&type.synced, nullptr, kQzptyAttributes, &type.listeners.list(), &type, 0, kQzptyEvAttributes};
    const common::MsgCode rc = qzpdbsync(
        env, w, type.attributes,
        [&](std::vector<qzpat>& rows) {
          Rows sink;
          sink.attributes = &rows;
          logRun(*owner.db, "ALL_TY_ATTRS " + owner.name + " " + type.name);
          return qzdde4run(env, cx, "ALL_TY_ATTRS", sink, nullptr, owner.name, type.name);
        },
        sameName<qzpat, qzpat>, inRowOrder<qzpat, qzpat>,
        [](qzpat& a, const qzpat& row) { return replaceType(a.type, row.type); }, never<qzpat>);
    // A failure here also leaves the methods unread, so a caller that asked for both can't count
    // on either being new.
    if (rc) return rc;
  }
  if (groups & kQzptyMethods) {
    // Methods are matched by name and number, so overloads 1 and 2 of one name stay two records.
    // Of a matched pair just the kind is compared; parameters and return type don't come with the
    // row and are left as they are.
    qzpdbsyncword w{&type.synced, nullptr, kQzptyMethods, &type.listeners.list(), &type, 0, kQzptyEvMethods};
    return qzpdbsync(
        env, w, type.methods,
        [&](std::vector<qzptm>& rows) {
          Rows sink;
          sink.methods = &rows;
          logRun(*owner.db, "ALL_TY_METHODS " + owner.name + " " + type.name);
          return qzdde4run(env, cx, "ALL_TY_METHODS", sink, nullptr, owner.name, type.name);
        },
        [](const qzptm& a, const qzptm& b) { return a.name == b.name && a.number == b.number; },
        inRowOrder<qzptm, qzptm>, [](qzptm& m, const qzptm& row) { return replace(m.kind, row.kind); },
        never<qzptm>);
  }
  return 0;
}

// Marks lists stale and tells the owner's watchers, with one event per list in the table's order.
// Nothing is read here; the next sync of a marked list does that. qzpowinvalidate sets the same
// bits but tells nobody.
common::MsgCode qzpowlistinvalidate(common::Env& env, qzpow& owner, std::uint32_t lists) {
  struct Row {
    std::uint32_t bit;
    std::uint32_t event;
  };
  // The pairs are needed because list bits and event bits are numbered apart: views are 0x2 as a
  // list and 0x400 as an event.
  static constexpr Row kRows[] = {{kQzpowUnits, kQzpowEvUnitsInvalidated},
                                  {kQzpowLibraries, kQzpowEvLibrariesInvalidated},
                                  {kQzpowTables, kQzpowEvTablesInvalidated},
                                  {kQzpowViews, kQzpowEvViewsInvalidated},
                                  {kQzpowTypes, kQzpowEvTypesInvalidated},
                                  {kQzpowJavaUnits, kQzpowEvJavaInvalidated},
                                  {kQzpowJavaPackages, kQzpowEvJavaPackagesInvalidated}};
  for (const Row& r : kRows) {
    if (!(lists & r.bit)) continue;
    // Marked before the event goes out, so a watcher that asks for the list in its callback gets
    // it read again.
    owner.stale |= r.bit;
    // A table's or view's columns and triggers are read again with it.
    if (r.bit == kQzpowTables)
      for (qzpta& t : owner.tables) t.synced = 0;
    if (r.bit == kQzpowViews)
      for (qzpta& t : owner.views) t.synced = 0;
    // A watcher's failure ends the loop, and lists further down the table are then neither marked
    // nor told. If units and types were asked for and the units event fails, types stay as they
    // were.
    if (common::MsgCode rc = owner.listeners.notify(env, &owner, r.event)) return rc;
  }
  return 0;
}

common::MsgCode qzptyinvalidate(common::Env& env, qzpso& type) {
  // Marked before the watchers hear of it, so one that calls qzptyattrs in its callback reads the
  // type anew.
  qzpsoinvalidate(type);
  return type.listeners.notify(env, &type, kQzptyEvInvalidated);
}

}  // namespace qz

// Dependencies on database objects: dependency stubs, the DDL watch that
// invalidates the units compiled against an object that changed, and the
// guard that keeps a running unit from reading such an object.
#include "units/qzpnd.h"

#include <algorithm>

#include "common/env.h"
#include "db/schema_watch.h"
#include "db/session.h"
#include "engine/db_layout.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "nls/nls.h"
#include "units/qzppu.h"
#include "units/qzppuint.h"
#include "units/qzpss.h"

namespace qz {

void qzpndowe(qzpcx& cx, qzppu& u, std::string why) {
  const engine::CheckedUnit* form = u.checked.get();
  if (!form) return;
  if (!cx.dependencyWatch) cx.dependencyWatch = std::make_unique<qzpndwatch>();
  std::vector<qzpndowed>& owed = cx.dependencyWatch->owed;
  if (std::none_of(owed.begin(), owed.end(), [&](const qzpndowed& o) { return o.form == form; }))
    owed.push_back({&u, form, std::move(why)});
}

namespace {

// Dependency stubs stand for objects of the code namespace (tables, views,
// subprograms): every subprogram and specification kind.
constexpr std::uint32_t kStubKind = 0xF4;

bool isStubOf(const qzppu& u, std::string_view owner, std::string_view name) {
  return u.is(kQzppuDependencyStub) && u.remote && u.remote->owner == owner && u.remote->name == name;
}

std::vector<qzppu*> stubsOf(qzpcx& cx, std::string_view owner, std::string_view name) {
  std::vector<qzppu*> out;
  unitint::forEachUnit(cx, [&](qzppu& u) {
    if (!u.parent && isStubOf(u, owner, name)) out.push_back(&u);
  });
  return out;
}

bool alive(qzpcx& cx, const qzppu* unit) {
  bool found = false;
  unitint::forEachUnit(cx, [&](qzppu& u) { found = found || &u == unit; });
  return found;
}

qzpndwatch& watchOf(qzpcx& cx) {
  if (!cx.dependencyWatch) cx.dependencyWatch = std::make_unique<qzpndwatch>();
  return *cx.dependencyWatch;
}

bool layoutEvent(const db::DdlEvent& e) { return e.kind == "TABLE" || e.kind == "VIEW" || e.kind == "SYNONYM"; }

// The unit loses its compiled form; when a run holds it, the form is owed
// that and refused to read until then.
void invalidateOrOwe(common::Env& env, qzpcx& cx, qzppu& u, std::string why) {
  const engine::CheckedUnit* form = u.checked.get();
  {
    // Release mode drops no compiled form of its own accord; a stale one
    // goes all the same, so that it compiles again from its source.
    const std::uint32_t mode = cx.mode;
    if (mode & kQzpcxRestricted) cx.mode |= kQzpcxFeatureInvalidate;
    common::ErrorFrame quiet(env.errors());
    qzppuinvalidate(env, u, true, true);
    cx.mode = (cx.mode & ~kQzpcxFeatureInvalidate) | (mode & kQzpcxFeatureInvalidate);
  }
  if (!form || !alive(cx, &u) || u.checked.get() != form) return;
  qzpndowe(cx, u, std::move(why));
}

// What was owed while a run held it is done once the run let go; a form
// already dropped or compiled again owes nothing.
void payOwed(common::Env& env, qzpcx& cx) {
  if (!cx.dependencyWatch) return;
  std::vector<qzpndowed> owed = std::exchange(cx.dependencyWatch->owed, {});
  for (qzpndowed& o : owed)
    if (alive(cx, o.unit) && o.unit->checked.get() == o.form) invalidateOrOwe(env, cx, *o.unit, std::move(o.why));
}

// The object's columns changed (or it went): the units compiled against
// the stub lose their compiled form.
void recheck(common::Env& env, qzppu& stub, std::uint64_t now) {
  if (now != 0 && now == stub.specSignature) return;
  stub.specSignature = now;
  qzpndinvalidate(env, stub);
}

// Release mode: the forms that read a table whose layout differs now lose
// their compiled form (those that read `only`, when it is given). A form
// not compiled here (read from a library's compiled image, or compiled
// before release mode) tells of no table: it goes too, when its unit has
// the source to compile from again (then its layouts are known).
void recheckReleased(common::Env& env, qzpcx& cx, db::Session& database, const db::DdlEvent* only) {
  if (!(cx.mode & kQzpcxRestricted)) return;
  qzpndwatch& w = watchOf(cx);
  std::erase_if(w.released, [&](const qzpndwatch::layouts& l) {
    return !alive(cx, l.unit) || l.unit->checked.get() != l.form;
  });
  std::vector<std::pair<qzppu*, std::string>> changed;
  const std::string what = only ? only->owner + "." + only->name : std::string("a table or view it may read");
  unitint::forEachUnit(cx, [&](qzppu& u) {
    if (u.parent || !u.checked || qzppuimageonly(u) || u.is(kQzppuDependencyStub) ||
        u.is(kQzppuBuiltin) || u.is(kQzppuStoredStub))
      return;
    const auto& known = w.released;
    if (std::any_of(known.begin(), known.end(), [&](const auto& l) { return l.unit == &u; })) return;
    std::string why = "the table or view " + what + " changed since " + unitint::peekName(u) + " was compiled";
    if (!only) why = "the tables changed since " + unitint::peekName(u) + " was compiled";
    changed.emplace_back(&u, std::move(why));
  });
  for (const qzpndwatch::layouts& l : w.released)
    for (const engine::dblink::LayoutRead& r : l.reads) {
      if (only && (r.owner != only->owner || r.name != only->name)) continue;
      if (engine::dblink::layoutNow(database, r.owner, r.name) == r.digest) continue;
      changed.emplace_back(l.unit, engine::dblink::layoutChanged(unitint::peekName(*l.unit), r.owner, r.name));
      break;
    }
  for (auto& [unit, why] : changed)
    if (alive(cx, unit)) invalidateOrOwe(env, cx, *unit, std::move(why));
}

void tableChanged(common::Env& env, qzpcx& cx, db::Session& database, const db::DdlEvent& e) {
  if (!layoutEvent(e)) return;
  for (qzppu* stub : stubsOf(cx, e.owner, e.name))
    recheck(env, *stub,
            e.operation == db::DdlOperation::Drop ? 0 : engine::dblink::layoutNow(database, e.owner, e.name));
  recheckReleased(env, cx, database, &e);
}

// Every stub's object described again (the schema changed, by whom is not
// known).
void recheckAll(common::Env& env, qzpcx& cx, db::Session& database) {
  std::vector<qzppu*> stubs;
  unitint::forEachUnit(cx, [&](qzppu& u) {
    if (!u.parent && u.is(kQzppuDependencyStub) && u.remote) stubs.push_back(&u);
  });
  for (qzppu* stub : stubs) {
    // An invalidation before may have taken this one with it.
    if (alive(cx, stub))
      recheck(env, *stub, engine::dblink::layoutNow(database, stub->remote->owner, stub->remote->name));
  }
  recheckReleased(env, cx, database, nullptr);
}

void dropAll(common::Env& env, qzpcx& cx) {
  qzpssdropall(env, cx);
  std::vector<qzppu*> stubs;
  unitint::forEachUnit(cx, [&](qzppu& u) {
    if (!u.parent && u.is(kQzppuDependencyStub)) stubs.push_back(&u);
  });
  common::ErrorFrame quiet(env.errors());
  for (qzppu* s : stubs) {
    qzpndinvalidate(env, *s);
    s->specSignature = 0;
  }
}

}  // namespace

bool qzpndoffline::describe(std::string_view owner, std::string_view table, std::vector<engine::ColumnInfo>&) {
  if (first_.empty()) first_ = owner.empty() ? nls::toUpper(table) : nls::toUpper(owner) + "." + nls::toUpper(table);
  return false;
}

bool qzpndoffline::describeQuery(std::string_view, std::vector<engine::ColumnInfo>&) {
  failure_ = "not connected to a database: the query cannot be described";
  if (first_.empty()) first_ = "the query";
  return false;
}

db::Session* qzpnddatabase(common::Env& env, qzpcx& cx) {
  if (!cx.connection) return nullptr;
  common::ErrorFrame quiet(env.errors());
  return qzpocisconnected(env, cx, 0) ? cx.connection->main.service : nullptr;
}

void qzpndsync(common::Env& env, qzpcx& cx) {
  if (cx.unitBeingCompiled || (cx.mode & kQzpcxTornDown)) return;
  db::Session* now = qzpnddatabase(env, cx);
  qzpndwatch& w = watchOf(cx);
  payOwed(env, cx);
  w.fit.clear();
  if (w.database != now || (now && now->serial() != w.serial)) {
    // A new session of the same user and database (a .connect to where the
    // session was) sees the same objects: what was compiled stays, and the
    // DDL heard so far is still applied. Another database or user drops it.
    const std::string identity = now ? now->user() + "@" + now->database() : std::string();
    const bool same = w.database && now && identity == w.identity;
    std::vector<db::DdlEvent> heard = same ? std::exchange(w.pending, {}) : std::vector<db::DdlEvent>{};
    w.subscription.reset();
    w.pending.clear();
    if (w.database && !same) dropAll(env, cx);
    w.identity = identity;
    w.pending = std::move(heard);
    w.database = now;
    w.serial = now ? now->serial() : 0;
    w.schemaVersion = now ? db::schemaVersion(*now) : -1;
    if (now) {
      qzpndwatch* raw = &w;
      w.subscription = db::subscribeDdl(*now, [raw](const db::DdlEvent& e) { raw->pending.push_back(e); });
    }
  }
  if (!now) return;
  const std::vector<db::DdlEvent> events = std::exchange(w.pending, {});
  for (const db::DdlEvent& e : events) {
    qzpssddl(env, cx, *now, e);
    tableChanged(env, cx, *now, e);
  }
  // The events told of this session's DDL; a schema that moved besides
  // may have been changed by another process.
  w.elsewhere = {};  // read afresh, on this session
  w.dataVersion = w.elsewhere.look(*now);
  w.schemaMoved = false;
  const long long version = db::schemaVersion(*now);
  if (version == w.schemaVersion) return;
  w.schemaVersion = version;
  recheckAll(env, cx, *now);
}

void qzpnddon(common::Env& env, qzpcx& cx, qzppu& unit, const std::vector<qzpndobject>& described) {
  unit.depDependsOn.clear();
  // Release mode keeps no dependency lists, only the layouts the compiled
  // form read: a sync after DDL compares them.
  if (cx.mode & kQzpcxRestricted) {
    qzpndwatch& w = watchOf(cx);
    std::erase_if(w.released, [&](const qzpndwatch::layouts& l) { return l.unit == &unit; });
    if (unit.checked) w.released.push_back({&unit, unit.checked.get(), described});
    return;
  }
  qzpns* ns = unit.ns ? unit.ns : cx.currentNamespace;
  if (!ns) return;
  for (const qzpndobject& o : described) {
    qzppu* stub = nullptr;
    for (std::size_t i = 0; i < ns->units.count() && !stub; ++i)
      if (isStubOf(*ns->units.at(i), o.owner, o.name)) stub = ns->units.at(i);
    if (!stub) {
      const qzppuremote remote{o.name, o.owner, std::string(), false, std::string()};
      qzppuattrs a;
      a.words(pa::kKind | pa::kDependencyStub, pb::kExplicitName | pb::kExplicitNameLength | pb::kNamespace,
              pc::kRemote);
      a.kind = kStubKind;
      a.dependencyStub = 1;
      a.explicitName.text = o.name.c_str();
      a.explicitName.length = o.name.size();
      a.ns = ns;
      a.remote = &remote;
      common::ErrorFrame quiet(env.errors());
      stub = qzppucreate(env, cx, a);
      if (!stub) continue;
    }
    stub->specSignature = o.digest;
    if (!unit.depDependsOn.contains(stub)) unit.depDependsOn.append(stub);
  }
}

std::vector<qzppu*> qzpndrdon(qzpcx& cx, qzppu& stub) {
  std::vector<qzppu*> out;
  if (cx.mode & kQzpcxRestricted) return out;
  unitint::forEachUnit(cx, [&](qzppu& u) {
    if (&u != &stub && u.depDependsOn.contains(&stub)) out.push_back(&u);
  });
  return out;
}

common::MsgCode qzpndinvalidate(common::Env& env, qzppu& stub) {
  if (!stub.context) return 0;
  qzpcx& cx = *stub.context;
  const std::string owner = stub.remote ? stub.remote->owner : std::string();
  const std::string name = stub.remote ? stub.remote->name : unitint::peekName(stub);
  for (qzppu* u : qzpndrdon(cx, stub)) {
    // An observer of an earlier invalidation may have destroyed this one,
    // or an earlier invalidation dropped its list.
    if (!alive(cx, u) || !u->depDependsOn.contains(&stub)) continue;
    invalidateOrOwe(env, cx, *u, engine::dblink::layoutChanged(unitint::peekName(*u), owner, name));
  }
  return 0;
}

std::string qzpndstale(common::Env& env, qzpcx& cx, const engine::CheckedUnit& unit) {
  (void)env;
  if (!cx.dependencyWatch) return {};
  qzpndwatch& w = *cx.dependencyWatch;
  for (const qzpndowed& o : w.owed)
    if (o.form == &unit && alive(cx, o.unit) && o.unit->checked.get() == &unit) return o.why;
  // The session the watch was made on may have gone (a connection being
  // switched); the next sync follows the new one.
  db::Session* live = cx.connection ? cx.connection->main.service : nullptr;
  if (!w.database || w.database != live || live->serial() != w.serial) return {};
  // DDL heard since the last sync is applied at the next one; until then a
  // form that read a table it changed reads nothing. DDL of another
  // connection (of this process or another) tells no event: a schema
  // version that moved since the sync has every table compared.
  const std::size_t heard = w.pending.size();
  const long long elsewhere = w.elsewhere.look(*w.database);
  if (elsewhere != w.dataVersion) {
    w.dataVersion = elsewhere;
    w.schemaMoved = w.schemaMoved || db::schemaVersion(*w.database) != w.schemaVersion;
  }
  if (heard == 0 && !w.schemaMoved) return {};
  const qzpndwatch::mark now{heard, w.dataVersion};
  for (const auto& [form, at] : w.fit)
    if (form == &unit && at == now) return {};
  auto changedNow = [&](std::string_view owner, std::string_view name, std::uint64_t digest) {
    const bool told = w.schemaMoved || std::any_of(w.pending.begin(), w.pending.end(), [&](const db::DdlEvent& e) {
                        return layoutEvent(e) && e.owner == owner && e.name == name;
                      });
    return told && engine::dblink::layoutNow(*w.database, owner, name) != digest;
  };
  qzppu* holder = nullptr;
  unitint::forEachUnit(cx, [&](qzppu& u) {
    if (!holder && u.checked.get() == &unit) holder = &u;
  });
  std::string why;
  if (holder) {
    for (std::size_t i = 0; i < holder->depDependsOn.count() && why.empty(); ++i) {
      const qzppu* stub = holder->depDependsOn.at(i);
      if (stub->is(kQzppuDependencyStub) && stub->remote &&
          changedNow(stub->remote->owner, stub->remote->name, stub->specSignature))
        why = engine::dblink::layoutChanged(unitint::peekName(*holder), stub->remote->owner, stub->remote->name);
    }
    for (const qzpndwatch::layouts& l : w.released)
      for (const engine::dblink::LayoutRead& r : l.reads)
        if (why.empty() && l.form == &unit && changedNow(r.owner, r.name, r.digest))
          why = engine::dblink::layoutChanged(unitint::peekName(*holder), r.owner, r.name);
  }
  if (why.empty()) {
    std::erase_if(w.fit, [&](const auto& f) { return f.first == &unit; });
    w.fit.emplace_back(&unit, now);
    return {};
  }
  w.owed.push_back({holder, &unit, why});
  return why;
}

}  // namespace qz

// Dependencies on database objects: dependency stubs, the describer that
// notes what a compile described, and the DDL watch that invalidates the
// units compiled against an object that changed.
#include "units/qzpnd.h"

#include <algorithm>

#include "common/env.h"
#include "db/schema_watch.h"
#include "db/session.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "nls/nls.h"
#include "units/qzppu.h"
#include "units/qzppuint.h"
#include "units/qzpss.h"

namespace qz {

namespace {

// Dependency stubs stand for objects of the code namespace (tables, views,
// subprograms): every subprogram and specification kind.
constexpr std::uint32_t kStubKind = 0xF4;

std::uint64_t digest(const std::vector<engine::ColumnInfo>& columns) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (i * 8)) & 0xff;
      h *= 1099511628211ull;
    }
  };
  for (const engine::ColumnInfo& c : columns) {
    for (char ch : c.name) mix(static_cast<unsigned char>(ch));
    mix(static_cast<std::uint64_t>(c.kind));
    mix(static_cast<std::uint64_t>(c.length));
    mix(static_cast<std::uint64_t>(c.precision));
    mix(static_cast<std::uint64_t>(c.scale));
  }
  return h ? h : 1;
}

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

// The stub's object described now: its digest, 0 when it is gone.
std::uint64_t digestNow(db::Session& database, std::string_view owner, std::string_view name) {
  engine::dblink::Describer d(std::shared_ptr<db::Session>(std::shared_ptr<void>(), &database));
  std::vector<engine::ColumnInfo> columns;
  return d.describe(owner, name, columns) ? digest(columns) : 0;
}

// The object's columns changed (or it went): the units compiled against
// the stub lose their compiled form.
void recheck(common::Env& env, qzppu& stub, std::uint64_t now) {
  if (now != 0 && now == stub.specSignature) return;
  stub.specSignature = now;
  common::ErrorFrame quiet(env.errors());
  qzpndinvalidate(env, stub);
}

void tableChanged(common::Env& env, qzpcx& cx, db::Session& database, const db::DdlEvent& e) {
  if (e.kind != "TABLE" && e.kind != "VIEW" && e.kind != "SYNONYM") return;
  for (qzppu* stub : stubsOf(cx, e.owner, e.name))
    recheck(env, *stub, e.operation == db::DdlOperation::Drop ? 0 : digestNow(database, e.owner, e.name));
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
    bool alive = false;
    unitint::forEachUnit(cx, [&](qzppu& u) { alive = alive || &u == stub; });
    if (alive) recheck(env, *stub, digestNow(database, stub->remote->owner, stub->remote->name));
  }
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

qzpnddescriber::qzpnddescriber(db::Session& database)
    : database_(database), inner_(std::shared_ptr<db::Session>(std::shared_ptr<void>(), &database)) {}

bool qzpnddescriber::describe(std::string_view owner, std::string_view table,
                              std::vector<engine::ColumnInfo>& columns) {
  if (!inner_.describe(owner, table, columns)) return false;
  qzpndobject o{owner.empty() ? database_.user() : nls::toUpper(owner), nls::toUpper(table), digest(columns)};
  const bool seen = std::any_of(described_.begin(), described_.end(),
                                [&](const qzpndobject& d) { return d.owner == o.owner && d.name == o.name; });
  if (!seen) described_.push_back(std::move(o));
  return true;
}

bool qzpnddescriber::describeQuery(std::string_view query, std::vector<engine::ColumnInfo>& columns) {
  if (!inner_.describeQuery(query, columns)) return false;
  // Every table and view the query reads is a dependency, as a %ROWTYPE's
  // table is: a change of its columns changes what the query gives.
  const std::vector<std::string> read = db::objectsLastRead(database_);
  for (const std::string& stored : read) {
    const std::size_t dot = stored.find('.');
    std::vector<engine::ColumnInfo> ignored;
    (void)describe(std::string_view(stored).substr(0, dot), std::string_view(stored).substr(dot + 1), ignored);
  }
  return true;
}

db::Session* qzpnddatabase(common::Env& env, qzpcx& cx) {
  if (!cx.connection) return nullptr;
  common::ErrorFrame quiet(env.errors());
  return qzpocisconnected(env, cx, 0) ? cx.connection->main.service : nullptr;
}

void qzpndsync(common::Env& env, qzpcx& cx) {
  if (cx.unitBeingCompiled || (cx.mode & kQzpcxTornDown)) return;
  db::Session* now = qzpnddatabase(env, cx);
  if (!cx.dependencyWatch) cx.dependencyWatch = std::make_unique<qzpndwatch>();
  qzpndwatch& w = *cx.dependencyWatch;
  if (w.database != now) {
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
  const long long version = db::schemaVersion(*now);
  if (version == w.schemaVersion) return;
  w.schemaVersion = version;
  recheckAll(env, cx, *now);
}

void qzpnddon(common::Env& env, qzpcx& cx, qzppu& unit, const std::vector<qzpndobject>& described) {
  unit.depDependsOn.clear();
  // Release mode keeps no dependency lists: nothing is invalidated there.
  if (cx.mode & kQzpcxRestricted) return;
  qzpns* ns = unit.ns ? unit.ns : cx.currentNamespace;
  if (!ns) return;
  for (const qzpndobject& o : described) {
    qzppu* stub = nullptr;
    for (std::size_t i = 0; i < ns->units.count() && !stub; ++i)
      if (isStubOf(*ns->units.at(i), o.owner, o.name)) stub = ns->units.at(i);
    if (!stub) {
      const qzppuremote remote{o.name, o.owner, std::string()};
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
  common::MsgCode first = 0;
  qzpcx& cx = *stub.context;
  for (qzppu* u : qzpndrdon(cx, stub)) {
    // An observer of an earlier invalidation may have destroyed this one,
    // or an earlier invalidation dropped its list.
    bool alive = false;
    unitint::forEachUnit(cx, [&](qzppu& v) { alive = alive || &v == u; });
    if (!alive || !u->depDependsOn.contains(&stub)) continue;
    if (common::MsgCode rc = qzppuinvalidate(env, *u, true, true); rc && !first) first = rc;
  }
  return first;
}

}  // namespace qz

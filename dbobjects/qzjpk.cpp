// The Java package tree of an owner, read from the dictionary one level at a time: a package's sub-packages.
#include "dbobjects/qzjpk.h"

#include <algorithm>

#include "dbobjects/qzddeicd.h"
#include "dbobjects/qzdderun.h"
#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpdbsync.h"
#include "foundation/qzpcx.h"

namespace qz {

namespace {

// Keeps an owner's tree of Java packages and classes in step with the database, one level at a
// time. A sync first lets qzpowjroot apply a pending stale mark, then has qzpdbsync merge the rows
// a JavaRows sink collected from a dictionary run into the package's list, and last tells the
// listeners. Sub-packages are ordered by name, which the binary search in qzjpkfind relies on, and
// classes by long name.
int compare(std::string_view a, std::string_view b) { return a < b ? -1 : b < a ? 1 : 0; }

// The caller sets one of the two lists, and a row meant for the other is refused with 1, which
// ends the run as failed.
class JavaRows : public qzddesink {
 public:
  std::vector<std::unique_ptr<qzjpk>>* packages = nullptr;
  std::vector<qzpso>* classes = nullptr;

  int javaPackage(qzddecontext*, std::string_view, std::string_view name, std::string_view full) override {
    if (!packages) return 1;
    auto p = std::make_unique<qzjpk>();
    p->name = name;
    p->fullName = full;
    packages->push_back(std::move(p));
    return 0;
  }
  int javaUnit(qzddecontext*, const qzddejunitrow& r) override {
    if (!classes) return 1;
    qzpso c;
    c.name = r.objectName;
    c.kind = r.kind;
    c.state = r.valid ? 1 : 2;
    qzpsojava& java = c.java();
    // Classes are ordered by long name, so an empty one is filled with the object name.
    java.longName = r.longName.empty() ? r.objectName : r.longName;
    java.modifierText = r.modifierText;
    java.modifiers = r.modifiers;
    java.classProperties = (r.properties & 0x1) != 0;
    // The row brought the state and the modifiers.
    c.synced = kQzpsoStatus | kQzpsoModifiers;
    classes->push_back(std::move(c));
    return 0;
  }
};

void logRun(qzpow& owner, std::string text) { owner.db->runs.push_back(std::move(text)); }

// A package a re-read no longer lists goes with everything below it; its
// watchers are told first, then those below.
void tellGone(common::Env& env, qzjpk& p) {
  p.listeners.notify(env, &p, kQzjpkEvDestroyed);
  for (auto& sub : p.packages) tellGone(env, *sub);
  for (qzpso& c : p.classes) c.listeners.notify(env, &c, kQzpsoEvDestroyed);
}

// A sync that ran tells the package's watchers, changed or not.
common::MsgCode ran(common::Env& env, qzjpk& package, bool needed, common::MsgCode rc, std::uint32_t event) {
  // The flag was taken before the merge, so a call that found the level already read tells nobody,
  // and neither does a failed one.
  if (needed && rc == 0) package.listeners.notify(env, &package, event);
  return rc;
}

}  // namespace

// For example, java/util/List gives List, and a name without a slash comes back whole. The answer
// is a view into the argument's text.
std::string_view qzjpkshortname(std::string_view longName) {
  const std::size_t slash = longName.rfind('/');
  return slash == std::string_view::npos ? longName : longName.substr(slash + 1);
}

int qzjrfcompnames(const qzjrf& a, const qzjrf& b) {
  const int byName = compare(a.name, b.name);
  return byName ? byName : compare(a.type, b.type);
}

int qzjrmcompnames(const qzjrm& a, const qzjrm& b) {
  const int byName = compare(a.name, b.name);
  // If either return type is empty, the names alone decide. So f without a return type matches
  // both f returning int and f returning void, although those two differ from each other.
  if (byName || a.returnType.empty() || b.returnType.empty()) return byName;
  return compare(a.returnType, b.returnType);
}

// Only the marks are reset, here and in everything below; the lists stay, so the next sync has old
// entries to compare with the new rows.
void qzjpkinvalidate(qzjpk& package) {
  package.synced = 0;
  for (auto& p : package.packages) qzjpkinvalidate(*p);
  for (qzpso& c : package.classes) qzpsoinvalidate(c);
}

qzjpk& qzpowjroot(qzpow& owner) {
  if (owner.stale & kQzpowJavaPackages) {
    // The mark is cleared as it is applied, so the tree is invalidated once for each mark and not
    // on every call.
    owner.stale &= ~kQzpowJavaPackages;
    qzjpkinvalidate(*owner.javaRoot);
  }
  owner.synced |= kQzpowJavaPackages;
  return *owner.javaRoot;
}

qzjpk* qzjpkfind(qzjpk& package, std::string_view name) {
  // The search covers this level only, compares exactly and reads nothing from the database, so
  // the level must have been synced by qzjpkspsync first.
  auto at = std::lower_bound(package.packages.begin(), package.packages.end(), name,
                             [](const auto& p, std::string_view n) { return p->name < n; });
  return at != package.packages.end() && (*at)->name == name ? at->get() : nullptr;
}

common::MsgCode qzjpkspsync(common::Env& env, qzpow& owner, qzjpk& package) {
  (void)qzpowjroot(owner);
  qzpdbsyncword w{&package.synced, nullptr, kQzjpkPackages, &package.listeners, &package, kQzjpkEvPackageCreated, 0};
  // This is asked after qzpowjroot, because a stale mark applied there zeroes package.synced and
  // makes a new read necessary.
  const bool needed = qzpdbsyncneeded(w);
  return ran(env, package, needed, qzpdbsync(
      env, w, package.packages,
      [&](std::vector<std::unique_ptr<qzjpk>>& rows) {
        JavaRows sink;
        sink.packages = &rows;
        logRun(owner, "USER_JAVA_PACKAGES " + owner.name + " " + package.fullName);
        // The root's empty full name reaches the entry as NULL: the top level.
        return qzdde4run(env, *owner.db->session, "USER_JAVA_PACKAGES", sink, nullptr, owner.name,
                         package.fullName);
      },
      [](const auto& a, const auto& b) { return a->name == b->name; },
      [](const auto& a, const auto& b) { return a->name < b->name; }, [](auto&, const auto&) { return false; },
      [](const auto&) { return false; }, [&env](std::unique_ptr<qzjpk>& p) { tellGone(env, *p); }),
      kQzjpkEvPackagesSynced);
}

common::MsgCode qzjpkjpsync(common::Env& env, qzpow& owner, qzjpk& package) {
  (void)qzpowjroot(owner);
  qzpdbsyncword w{&package.synced, nullptr, kQzjpkClasses, &package.listeners, &package, kQzjpkEvClassCreated, 0};
  const bool needed = qzpdbsyncneeded(w);
  // Names are kept, not pointers, because the list holds its classes by value and a merge can move
  // them.
  std::vector<std::string> changedNames;  // classes whose state or modifiers a row changed
  const common::MsgCode rc = qzpdbsync(
      env, w, package.classes,
      [&](std::vector<qzpso>& rows) {
        JavaRows sink;
        sink.classes = &rows;
        logRun(owner, "USER_PKG_PROGUNITS " + owner.name + " " + package.fullName);
        return qzdde4run(env, *owner.db->session, "USER_PKG_PROGUNITS", sink, nullptr, owner.name,
                         package.fullName);
      },
      [](const qzpso& a, const qzpso& b) { return a.name == b.name && a.kind == b.kind; },
      [](const qzpso& a, const qzpso& b) { return a.java().longName < b.java().longName; },
      // A class whose state or modifiers changed is read anew.
      [&changedNames](qzpso& c, const qzpso& row) {
        qzpsojava& java = c.java();
        const qzpsojava& read = row.java();
        if (c.state == row.state && java.modifiers == read.modifiers && java.modifierText == read.modifierText &&
            java.classProperties == read.classProperties && !c.stale)
          return false;
        // A new modifier text alone, or just a stale mark, refreshes the fields below but does not
        // count as a change, so no state event follows.
        const bool changed = c.state != row.state || java.modifiers != read.modifiers;
        if (changed) changedNames.push_back(c.name);
        c.state = row.state;
        java.modifiers = read.modifiers;
        java.modifierText = read.modifierText;
        java.classProperties = read.classProperties;
        // Only the row's two marks are taken over, so any other group read earlier counts as
        // unread again.
        c.synced = row.synced;
        c.stale = false;
        return changed;
      },
      // Every class the entry no longer lists goes, whatever its state.
      [](const qzpso&) { return false; },
      [&env](qzpso& c) { c.listeners.notify(env, &c, kQzpsoEvDestroyed); });
  // The events wait until the merge is over. The match is by name alone, so a source and a class
  // sharing a name are both told.
  for (const std::string& name : changedNames)
    for (qzpso& c : package.classes)
      if (c.name == name) c.listeners.notify(env, &c, kQzpsoEvState);
  return ran(env, package, needed, rc, kQzjpkEvClassesSynced);
}

}  // namespace qz

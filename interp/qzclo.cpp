// LOAD: program units brought into the session from source files or from
// an attached library.
#include <string>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpst.h"
#include "foundation/qzpsu.h"
#include "interp/qzclib.h"
#include "interp/qzcmd.h"
#include "interp/qziin.h"
#include "units/qzpal.h"
#include "units/qzpdr.h"
#include "units/qzpli.h"
#include "units/qzpliitem.h"
#include "units/qzpns.h"
#include "units/qzppa.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"
#include "units/qzpspeval.h"

namespace qz {

namespace {

// Brings units into the session from source files, an attached library or the connected database.
// qzcloexecute settles the target namespace, picks one of the three sources and checks for
// leftover keywords at the end. Library and database loads go through qzcleachunit, which calls
// back for each unit name, while files are loaded in a loop of their own. The first failure ends
// the command, and units loaded before it stay.
constexpr common::MsgCode kLoNotAttached = common::msgcode("qzclo", 1);
constexpr common::MsgCode kLoNoSource = common::msgcode("qzclo", 2);
constexpr common::MsgCode kLoNoUnitName = common::msgcode("qzclo", 3);
constexpr common::MsgCode kLoNoNamespace = common::msgcode("qzclo", 6);
constexpr common::MsgCode kLoNoNamespaceName = common::msgcode("qzclo", 7);
constexpr common::MsgCode kLoNoFileName = common::msgcode("qzclo", 8);
constexpr common::MsgCode kLoLibraryFile = common::msgcode("qzclo", 9);
constexpr common::MsgCode kLoNoStored = common::msgcode("qzclo", 4);
constexpr common::MsgCode kLoNotConnected = common::msgcode("qzclo", 5);
constexpr common::MsgCode kLoNoOwner = common::msgcode("qzclo", 10);
// These three repeat numbers used above: kLoStored and kLoNotConnected are both 5. The first kind
// goes to the printing call, the second to the error stack, and they must not be exchanged.
constexpr common::MsgCode kLoStored = common::msgcode("qzclo", 5);  // class s
constexpr common::MsgCode kLoFile = common::msgcode("qzclo", 2);  // class s
constexpr common::MsgCode kLoUnit = common::msgcode("qzclo", 3);  // class s
constexpr common::MsgCode kWildcard = common::msgcode("qzpsu", 0);
constexpr int kStored = 90;

// Questions answered yes while the command runs, asked again afterwards.
class NoConfirm {
 public:
  NoConfirm(common::Env& env, qzpcx& cx, bool on) : env_(env), cx_(cx), on_(on) {
    if (on_) qzpsusuppress(env_, cx_, 0, kWildcard);
  }
  ~NoConfirm() {
    // Must lift exactly what the constructor set, so both pass the same code and test the same
    // flag. Copying is ruled out below because a second destructor would lift it twice.
    if (on_) qzpsuunsuppress(env_, cx_, 0, kWildcard);
  }
  NoConfirm(const NoConfirm&) = delete;
  NoConfirm& operator=(const NoConfirm&) = delete;

 private:
  common::Env& env_;
  qzpcx& cx_;
  bool on_;
};

int loadFiles(common::Env& env, qziin& in, const qzikp& files) {
  qzpcx& cx = in.session();
  static constexpr std::string_view kExtensions[] = {"hvs", ""};
  if (files.names.empty()) {
    env.errors().push(kLoNoFileName);
    return 1;
  }
  for (const qzisn& name : files.names) {
    std::string found;
    if (qzppanresolve(env, cx, qzclpath(env, name), found, kExtensions)) return 1;
    // Stays 0 when the type cannot be told. The file is then not refused here, and the load below
    // decides.
    int type = 0;
    {
      common::ErrorFrame frame(env.errors());
      qzppagftype(env, found, nullptr, type);
    }
    // Checked before loading, so that a library or executable given as a file name gets its own
    // message and is not read as source text.
    if (type == kQzppaLibrary || type == kQzppaExecutable) {
      env.errors().push(kLoLibraryFile, {found});
      return 1;
    }
    const std::string_view args[] = {found};
    qziinprintf(env, in, kLoFile, args);
    qzppu* unit = nullptr;
    int suspended = 0;
    if (qzpspfload(env, cx, found, unit, suspended)) return 1;
    // A load can succeed without giving a unit, and then there is nothing to attach the location
    // to.
    if (unit) {
      qzppuattrs a;
      a.words(0, pb::kLocation);
      a.location = common::Location::file(found);
      // The location must be complete before qzppuset hands it to the unit.
      a.location->subKind = 2;
      qzppuset(env, *unit, a);
    }
  }
  return 0;
}

int loadFromLibrary(common::Env& env, qziin& in, const qzikp& lib, qzpns& target, std::vector<qzikp>& list) {
  qzpcx& cx = in.session();
  if (lib.names.empty()) {
    env.errors().push(kLoNoSource);
    return 1;
  }
  const std::string libName = qzcllast(env, lib.names.front());
  qzpns* ns = qzclleading(env, cx, lib.names.front());
  // Only the namespace named by the leading parts is searched. A bare library name does not climb
  // to the parents as it does in qzclopenlib.
  qzpal* al = ns ? qzpns00allfind(env, *ns, libName) : nullptr;
  if (!al || !al->storage) {
    env.errors().push(kLoNotAttached);
    return 1;
  }
  return qzcleachunit(env, list, kLoNoUnitName, [&](const qzisn& name, std::uint32_t kinds) {
    // The parts are joined with dots, so the typed name a.b is looked for, and shown, as A.B.
    const std::string unitName = qzisngname(env, kQzisnPath | kQzisnUpper, name, '.').value_or("");
    const std::string_view args[] = {unitName, libName};
    qziinprintf(env, in, kLoUnit, args);
    std::vector<qzppu*> loaded =
        qzplipuload(env, cx, &target, *al->storage, unitName, kinds, {0x40000000u, 0, 0}, false);
    if (loaded.empty()) {
      // An error pushed by the load tells more than a missing unit does, so the general message is
      // added only when there is none.
      if (env.errors().count() == 0)
        env.errors().push(kQzikpNoUnit, {std::string(qzpputname(env, cx, kinds)), unitName});
      return 1;
    }
    return 0;
  });
}

// One stored unit of an object type as a new unit of the target namespace,
// compiled; stubs and copies of it in the root namespace go first.
common::MsgCode loadStoredOne(common::Env& env, qziin& in, qzpns& target, const std::string& owner,
                              const std::string& name, const qzclstoredgroup& group, bool& found) {
  qzpcx& cx = in.session();
  std::optional<std::string> source;
  if (common::MsgCode rc = qzclstoredsource(env, cx, owner, name, group.type, source)) return rc;
  found = source.has_value();
  // A missing object is no error here. The caller tries several groups for one name and complains
  // only if none was found.
  if (!found) return 0;
  // One stored object, named by its dictionary word ("Procedure", not the unit pair "Procedures").
  std::string kindWord;
  {
    common::ErrorFrame frame(env.errors());
    // Keeps the lowest bit set, since the word is looked up for one kind: 0x30 gives 0x10, and
    // 0xc0 gives 0x40. If no word is found, the name of the whole group is used.
    const std::uint32_t oneKind = group.kinds & (~group.kinds + 1);
    if (qzpstfind(env, cx, 0, common::msgcode("qzpdr", qzpdrwordnumber(qzpdrtype(oneKind))), kindWord))
      kindWord = std::string(qzpputname(env, cx, group.kinds));
  }
  const std::string_view args[] = {kindWord, name};
  qziinprintf(env, in, kLoStored, args);
  // Destroying a unit can make the list just fetched out of date, so each removal leaves the inner
  // loop and fetches a new one. The search ends with a pass that removes nothing.
  for (bool again = true; again && cx.rootNamespace;) {
    again = false;
    for (qzppu* u : qzpns07do_pumtch(env, cx.rootNamespace, name, group.kinds, 0x3f)) {
      // Full units of this name in the root stay; only the three sorts of stub are removed.
      if (!u->is(kQzppuStoredStub) && !u->is(kQzppuDependencyStub) && !u->is(kQzppuDebugStub)) continue;
      // A stub known to stand for another owner's unit is kept. One with no owner recorded is
      // removed.
      if (u->remote && !u->remote->owner.empty() && u->remote->owner != owner) continue;
      if (common::MsgCode rc = qzppudestroy(env, u)) return rc;
      again = true;
      break;
    }
  }
  qzppu* unit = qzclmakeunit(env, cx, target, *source);
  if (!unit) return env.errors().last();
  // Only kQzppuCompileFailed counts as failure. After any other result the unit stays, its
  // messages are printed and the load goes on.
  if (qzppucompile(env, *unit) == kQzppuCompileFailed) return env.errors().last();
  qzppuprintmsgs(env, *unit);
  return 0;
}

int loadStored(common::Env& env, qziin& in, qzpns& target, std::vector<qzikp>& list) {
  qzpcx& cx = in.session();
  // Needed because qzcleachunit answers 0 when there is no unit keyword, and the command would
  // seem to have worked. The list must still hold the keyword afterwards for the real pass.
  if (!qzikpprogunitfnd(list, false)) {
    env.errors().push(kLoNoUnitName);
    return 1;
  }
  if (!qzclconnected(cx)) {
    env.errors().push(kLoNotConnected);
    return 1;
  }
  return qzcleachunit(env, list, kLoNoUnitName, [&](const qzisn& name, std::uint32_t kinds) {
    // A stored function or procedure is one unit: its specification and body come together.
    if (kinds & 0x30) kinds |= 0x30;
    // Kinds can hold bits of both pairs, so each is completed separately: 0x40 alone becomes 0xc0,
    // and 0x50 becomes 0xf0 after both lines.
    if (kinds & 0xc0) kinds |= 0xc0;
    std::string owner, unit;
    if (qzclownername(env, cx, name, owner, unit)) return 1;
    bool exists = false;
    // Asked before any unit is looked for, so that an unknown owner is reported as such and not as
    // a missing unit.
    if (qzclownerexists(env, cx, owner, exists)) return 1;
    if (!exists) {
      env.errors().push(kLoNoOwner, {owner});
      return 1;
    }
    // A package body compiles against its specification: without a plain
    // one of that name in the target, the stored one comes with it.
    if ((kinds & kQzppuPackageBody) && !(kinds & kQzppuPackageSpec)) {
      common::ErrorFrame quiet(env.errors());
      // The mask is 1 here, not the 0x3f used for the root, so a specification found only under
      // the other bits does not count and the stored one is loaded.
      if (qzpns07do_pumtch(env, &target, unit, kQzppuPackageSpec, 1).empty()) kinds |= kQzppuPackageSpec;
    }
    bool any = false;
    // The order of the groups matters: the specification comes before the body, so one added just
    // above is in place when the body compiles.
    for (const qzclstoredgroup& g : qzclstoredgroups()) {
      if (!(kinds & g.kinds)) continue;
      bool found = false;
      if (loadStoredOne(env, in, target, owner, unit, g, found)) return 1;
      any = any || found;
    }
    // One group found is enough. Asking for a specification and a body when only the specification
    // is stored succeeds.
    if (!any) {
      env.errors().push(kLoNoStored, {unit, std::string(qzpputname(env, cx, kinds))});
      return 1;
    }
    return 0;
  });
}

}  // namespace

int qzcloexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  std::vector<qzikp> list = pt.keywords;
  qzpcx& cx = in.session();
  // Lives until the function returns, so questions are held back during the whole load and
  // restored on each way out, errors included.
  NoConfirm noConfirm(env, cx, qzikpfnd(list, kw::Noconfirm).has_value());
  // May be null. The library and database loads test for that, while loadFiles takes no target.
  qzpns* target = cx.currentNamespace;
  if (auto ns = qzikpfnd(list, kw::Namespace)) {
    if (ns->names.empty()) {
      env.errors().push(kLoNoNamespaceName);
      return 1;
    }
    target = qzclnamespace(env, cx, ns->names.front());
    if (!target) {
      env.errors().push(kLoNoNamespace);
      return 1;
    }
  }
  int rc = 0;
  // The first source found wins, in the order file, library, database. A second one typed stays in
  // the list for qzikpextra.
  if (auto files = qzikpfnd(list, kw::Filename)) {
    rc = loadFiles(env, in, *files);
  } else if (auto lib = qzikpfnd(list, kw::Lib)) {
    rc = target ? loadFromLibrary(env, in, *lib, *target, list) : 1;
  } else if (qzikpfnd(list, kStored)) {
    rc = target ? loadStored(env, in, *target, list) : 1;
  } else {
    env.errors().push(kLoNoSource);
    return 1;
  }
  if (rc) return 1;
  // Leftover keywords are looked at only after the load, so a result of 1 here does not undo it.
  return qzikpextra(env, cx, list) ? 1 : 0;
}

}  // namespace qz

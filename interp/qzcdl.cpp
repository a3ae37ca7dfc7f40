// DELETE: program units of a namespace or an open library, libraries
// stored in the database, debug actions, host variables, the search path
// or a namespace; the keywords present choose which, in that order.
#include <algorithm>
#include <string>

#include "common/env.h"
#include "exec/qzacx.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpcxbind.h"
#include "interp/qzclib.h"
#include "interp/qzcmd.h"
#include "interp/qziin.h"
#include "units/qzpal.h"
#include "units/qzpbv.h"
#include "units/qzpliitem.h"
#include "units/qzpns.h"
#include "units/qzpol.h"
#include "units/qzppu.h"

namespace qz {

namespace {

// Works on a private copy of the parsed keywords, picks one kind of deletion and runs the matching
// helper. A qzikpfnd lookup takes what it finds out of that copy, while the calls with false only
// probe, so keywords no branch used are still there for the closing check. Names are handled one
// at a time: the first failure returns 1, and nothing here restores what went before it. Only a
// wildcard over units goes on past a refusal, and only when the unit is running.
constexpr common::MsgCode kDlNoAction = common::msgcode("qzcdl", 1);
constexpr common::MsgCode kDlNoVariable = common::msgcode("qzcdl", 2);
constexpr common::MsgCode kDlNotLibrary = common::msgcode("qzcdl", 5);
constexpr common::MsgCode kDlBuiltin = common::msgcode("qzcdl", 6);
constexpr common::MsgCode kDlCurrent = common::msgcode("qzcdl", 7);
constexpr common::MsgCode kDlRoot = common::msgcode("qzcdl", 8);
constexpr common::MsgCode kDlNoNamespace = common::msgcode("qzcdl", 9);
constexpr common::MsgCode kDlNoLibName = common::msgcode("qzcdl", 10);
constexpr common::MsgCode kDlNoUnitName = common::msgcode("qzcdl", 11);
constexpr common::MsgCode kDlNoTargetName = common::msgcode("qzcdl", 12);
constexpr common::MsgCode kDlNoVariableName = common::msgcode("qzcdl", 13);
constexpr common::MsgCode kDlParent = common::msgcode("qzcdl", 14);
// These go to qziinprintf as reports, the codes above to the error stack. Numbers 2 and 5 occur in
// both groups, so the value alone does not tell kDlLibraryDeleted from kDlNoVariable.
constexpr common::MsgCode kDlLibraryDeleted = common::msgcode("qzcdl", 2);  // class s
constexpr common::MsgCode kDlUnitDeleted = common::msgcode("qzcdl", 3);     // class s
constexpr common::MsgCode kDlActionDeleted = common::msgcode("qzcdl", 5);   // class s
constexpr int kBind = kw::Bind, kChar = kw::Char, kNumber = kw::Number, kDate = kw::Date;
constexpr std::uint32_t kEveryOrigin = 0x3f;

// Such units count as absent: a name that matches nothing else ends in kQzikpNoUnit, not in a
// silent success.
bool passedOver(const qzppu& u) {
  return u.is(kQzppuDependencyStub) || u.is(kQzppuStoredStub) || u.is(kQzppuDebugStub) || u.remote.has_value();
}

// Deletes one unit per pass, because a destroy makes the fetched list stale. With two deletable
// units A and B, pass one destroys A, pass two B, and pass three finds nothing new and ends the
// loop.
common::MsgCode deleteUnits(common::Env& env, qziin& in, qzpns& ns, const std::string& name, std::uint32_t kinds) {
  qzpcx& cx = in.session();
  const bool wildcard = name == "*";
  bool reached = false;
  std::vector<qzppu*> seen;
  for (bool again = true; again;) {
    again = false;
    for (qzppu* u : qzpns07do_pumtch(env, &ns, name, kinds, kEveryOrigin)) {
      // A unit that was passed over or refused as running still matches on the next pass; without
      // this check it would be tried and reported again.
      if (std::find(seen.begin(), seen.end(), u) != seen.end()) continue;
      seen.push_back(u);
      // A wildcard skips built-in units quietly, but naming one is an error below.
      if (passedOver(*u) || (u->is(kQzppuBuiltin) && wildcard)) continue;
      const std::string unitName = qzppugname(env, cx, *u).value_or(name);
      const std::string kindWord(qzpputname(env, cx, u->kind));
      if (u->is(kQzppuBuiltin)) {
        env.errors().push(kDlBuiltin, {kindWord, unitName});
        return kDlBuiltin;
      }
      reached = true;
      const std::string_view args[] = {kindWord, unitName};
      qziinprintf(env, in, kDlUnitDeleted, args);
      if (common::MsgCode rc = qzppudestroy(env, u)) {
        // Running units are tolerated only under a wildcard: the queued error is dealt with at
        // once and the walk goes on over the same list, since nothing was removed from it.
        if (!wildcard || rc != kQzppuRunning) return rc;
        qzpcxperrors(env, cx, true);
        continue;
      }
      // The list changed: made again and walked from its start.
      again = true;
      break;
    }
  }
  if (!reached) {
    env.errors().push(kQzikpNoUnit, {std::string(qzpputname(env, cx, kinds)), name});
    return kQzikpNoUnit;
  }
  return 0;
}

int units(common::Env& env, qziin& in, std::vector<qzikp>& list) {
  qzpcx& cx = in.session();
  qzpns* libraryNs = nullptr;
  if (auto lib = qzikpfnd(list, kw::Lib)) {
    if (lib->names.empty()) {
      env.errors().push(kDlNoTargetName);
      return 1;
    }
    libraryNs = qzclnamespace(env, cx, lib->names.front());
    // A namespace without an owner is an ordinary one, not an open library, and is refused here.
    if (!libraryNs || !libraryNs->owner) {
      env.errors().push(kDlNotLibrary, {qzcllast(env, lib->names.front())});
      return 1;
    }
  }
  return qzcleachunit(env, list, kDlNoUnitName, [&](const qzisn& name, std::uint32_t kinds) {
    // With LIB given, the leading parts of the unit name are not used: a.b means b in the
    // library's namespace.
    qzpns* ns = libraryNs ? libraryNs : qzclleading(env, cx, name);
    const std::string last = name.parts.back() == "*" ? std::string("*") : qzcllast(env, name);
    if (!ns) {
      env.errors().push(kQzikpNoUnit, {std::string(qzpputname(env, cx, kinds)), last});
      return 1;
    }
    return deleteUnits(env, in, *ns, last, kinds) ? 1 : 0;
  });
}

int libraries(common::Env& env, qziin& in, const qzikp& lib) {
  qzpcx& cx = in.session();
  if (!qzclconnected(cx)) {
    env.errors().push(kQzclNotConnected);
    return 1;
  }
  for (const qzisn& name : lib.names) {
    if (name.parts.empty()) {
      env.errors().push(kDlNoLibName);
      return 1;
    }
    const std::string last = qzcllast(env, name);
    const std::string where = "DATABASE";
    const std::string_view args[] = {last, where};
    qziinprintf(env, in, kDlLibraryDeleted, args);
    if (qzpallremove(env, cx, last)) return 1;
  }
  return 0;
}

int actions(common::Env& env, qziin& in, std::vector<qzikp>& list) {
  qzpcx& cx = in.session();
  // Ends only because each lookup removes the ACTION it returns; a probing call would loop
  // forever.
  while (auto action = qzikpactionfnd(list)) {
    for (std::int32_t id : action->ints) {
      qzaac* a = cx.debugActions ? qzaacfind(*cx.debugActions, id) : nullptr;
      if (!a) {
        // Ten characters hold every non-negative id, up to 2147483647.
        env.errors().push(kDlNoAction, {std::to_string(id).substr(0, 10)});
        return 1;
      }
      const std::int32_t ints[] = {id};
      qziinprintf(env, in, kDlActionDeleted, {}, ints);
      // Needs no null check: a was found, so debugActions exists.
      cx.debugActions->deleted.push_back(id);
      if (qzaacdestroy(env, a)) return 1;
    }
  }
  return 0;
}

int namespaceForm(common::Env& env, qziin& in, const qzikp& nsKw) {
  qzpcx& cx = in.session();
  qzpns* ns = nsKw.names.empty() ? nullptr : qzclnamespace(env, cx, nsKw.names.front());
  if (!ns) {
    env.errors().push(kDlNoNamespace);
    return 1;
  }
  // Tested before the current namespace, so when the root is also current the root message is the
  // one given.
  if (ns == cx.rootNamespace) {
    env.errors().push(kDlRoot);
    return 1;
  }
  if (ns == cx.currentNamespace) {
    env.errors().push(kDlCurrent);
    return 1;
  }
  // The walk starts at the current namespace, already ruled out above, so a match is an ancestor.
  // With /a/b current, deleting /a stops here, while /a/c goes on to the destroy.
  for (qzpns* p = cx.currentNamespace; p; p = p->parent)
    if (p == ns) {
      env.errors().push(kDlParent);
      return 1;
    }
  return qzpnsdestroy(env, ns) ? 1 : 0;
}

}  // namespace

int qzcdlexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  std::vector<qzikp> list = pt.keywords;
  qzpcx& cx = in.session();
  int rc = 0;
  // Probed before LIB, because a unit keyword together with LIB means units inside that library,
  // not the library itself.
  if (qzikpprogunitfnd(list, false)) {
    rc = units(env, in, list);
  } else if (auto lib = qzikpfnd(list, kw::Lib)) {
    rc = libraries(env, in, *lib);
  } else if (qzikpactionfnd(list, false)) {
    rc = actions(env, in, list);
  } else if (qzikphas(list, kBind) || qzikphas(list, kChar) || qzikphas(list, kNumber) || qzikphas(list, kDate)) {
    // Goes by keyword, not by typed order: for NUMBER n CHAR c, c is deleted first.
    for (int id : {kBind, kChar, kNumber, kDate})
      while (auto k = qzikpfnd(list, id))
        for (const qzisn& name : k->names) {
          if (name.parts.empty()) {
            env.errors().push(kDlNoVariableName);
            return 1;
          }
          const std::string last = qzcllast(env, name);
          std::uint32_t number = 0;
          qzpbv* var = qzpbvfind(env, &cx, last, number);
          if (!var) {
            env.errors().push(kDlNoVariable, {last});
            return 1;
          }
          if (qzpbvdestroy(env, &cx, var)) return 1;
        }
  } else if (qzikpfnd(list, kw::Path)) {
    // Replaced by a fresh object instead of being reset, so the pointer stays non-null.
    cx.searchPath = std::make_unique<common::SearchPath>();
  } else if (auto ns = qzikpfnd(list, kw::Namespace)) {
    rc = namespaceForm(env, in, *ns);
  }
  if (rc) return 1;
  return qzikpextra(env, cx, list) ? 1 : 0;
}

}  // namespace qz

// OPEN and CLOSE: libraries opened for editing in a namespace of their own,
// and closed with or without saving.
#include <string>
#include <vector>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "interp/qzclib.h"
#include "interp/qzcmd.h"
#include "interp/qziin.h"
#include "units/qzpns.h"
#include "units/qzpol.h"
#include "units/qzppa.h"
#include "units/qzppu.h"

namespace qz {

namespace {

// Carries out OPEN and CLOSE on libraries. OPEN settles the parent namespace, resolves the name to
// a file or else to a database library, refuses a name already open, announces the action and only
// then creates the library. CLOSE takes its names one by one, destroying each library and
// remembering the unit texts of unmodified ones in the interpreter. Both return 0 on success and 1
// after a failure, and both look for leftover keywords last, when the work is already done.
constexpr common::MsgCode kOpUsage = common::msgcode("qzcop", 1);
constexpr common::MsgCode kOpNoFile = common::msgcode("qzcop", 2);
constexpr common::MsgCode kOpNoParent = common::msgcode("qzcop", 3);
constexpr common::MsgCode kOpOpeningFile = common::msgcode("qzcop", 2);  // class s
constexpr common::MsgCode kOpOpeningDb = common::msgcode("qzcop", 3);    // class s
constexpr common::MsgCode kClUsage = common::msgcode("qzccl", 1);
constexpr common::MsgCode kClNotOpen = common::msgcode("qzccl", 2);
constexpr common::MsgCode kClClosing = common::msgcode("qzccl", 2);  // class s

}  // namespace

int qzcopexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  // A copy, so that the keyword lookups leave the parsed command as it was.
  std::vector<qzikp> list = pt.keywords;
  qzpcx& cx = in.session();
  qzpns* parent = cx.currentNamespace;
  if (auto n = qzikpfnd(list, kw::Namespace)) {
    if (n->names.empty()) {
      env.errors().push(kOpUsage);
      return 1;
    }
    parent = qzclnamespace(env, cx, n->names.front());
    if (!parent) {
      env.errors().push(kOpNoParent, {qzcllast(env, n->names.front())});
      return 1;
    }
  }
  bool file = false, database = false;
  const std::optional<qzisn> named = qzcllibwhere(env, list, kOpUsage, file, database);
  if (!named) return 1;
  const qzisn& name = *named;
  const std::string last = qzcllast(env, name);
  qzpolattrs a;
  // The mask promises four attributes: namespace and mode are set here, name and location by
  // whichever branch below finds the library.
  a.mask = kQzpolNamespace | kQzpolName | kQzpolLocation | kQzpolMode;
  a.ns = parent;
  a.mode = kQzpliWrite;
  bool placed = false;
  std::string found;
  if (file) {
    const std::string path = qzclpath(env, name);
    if (qzppalibrary(env, cx, path, found, kQzppaEdit)) {
      // Only "not found" lets the search go on; any other failure to read the file ends the
      // command with its own error.
      if (env.errors().last() != kQzppaNotFound) return 1;
      // The message is taken back because the database may still have the library; it is pushed
      // again below when the database is not to be tried.
      env.errors().pop();
      // A directory of that name is said as such, not looked for in the database.
      if ((qzclhasext(path) || !database) &&
          qzcllibdirectory(env, cx, path, qzppaextensions(cx, kQzppaEdit)))
        return 1;
      if (!database) {
        env.errors().push(kQzppaNotFound, {path});
        return 1;
      }
    } else {
      if (qzcllibfile(env, found)) return 1;
      a.name = qzclbasename(last);
      a.location = common::Location::file(found);
      placed = true;
    }
  }
  if (!placed) {
    if (!qzclconnected(cx)) {
      // When a file was looked for first, the missing file is what gets reported, not the missing
      // connection.
      env.errors().push(file ? kOpNoFile : kQzclNotConnected, {last});
      return 1;
    }
    a.name = last;
    a.location = qzcldblocation(last);
  }
  // The action is announced once it can be taken: a library open already
  // gets the refusal alone.
  if (qzpcx04ollfind(cx, a.name)) {
    env.errors().push(kQzpolOpen, {a.name});
    return 1;
  }
  if (placed) {
    const std::string_view args[] = {found};
    qziinprintf(env, in, kOpOpeningFile, args);
  } else {
    const std::string where = "DATABASE";
    const std::string_view args[] = {last, where};
    qziinprintf(env, in, kOpOpeningDb, args);
  }
  if (!qzpolcreate(env, cx, a)) return 1;
  return qzikpextra(env, cx, list) ? 1 : 0;
}

int qzcclexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  std::vector<qzikp> list = pt.keywords;
  qzpcx& cx = in.session();
  int mode = 2;
  if (qzikpfnd(list, kw::Noconfirm)) mode = 0;
  // Tested after NOCONFIRM, so DISCARD wins when both are given; with neither, mode stays 2.
  if (qzikpfnd(list, 96)) mode = 1;  // DISCARD
  auto lib = qzikpfnd(list, kw::Lib);
  if (!lib) {
    env.errors().push(kClUsage);
    return 1;
  }
  // The first failure stops the loop without undoing earlier names: closing a, b and c with b not
  // open leaves a closed and c untouched.
  for (const qzisn& name : lib->names) {
    if (name.parts.empty()) {
      env.errors().push(kClUsage);
      return 1;
    }
    const std::string last = qzcllast(env, name);
    qzpol* ol = qzclopenlib(env, cx, name);
    if (!ol) {
      env.errors().push(kClNotOpen, {last});
      return 1;
    }
    const std::string_view args[] = {last};
    qziinprintf(env, in, kClClosing, args);
    // A library with nothing unsaved leaves its units' texts in its file.
    std::vector<qziin::KeptUnit> kept;
    // Gathered before qzpoldestroy, while the namespace can still be read, and handed to the
    // interpreter only once the library is really closed.
    if (!ol->modified() && ol->ns)
      for (const qzppu* u : ol->ns->units)
        if (u && !u->parent && u->source) kept.push_back({u->kind, u->explicitName, u->source});
    if (qzpoldestroy(env, ol, mode)) return 1;
    in.keptInClosed.insert(in.keptInClosed.end(), kept.begin(), kept.end());
  }
  return qzikpextra(env, cx, list) ? 1 : 0;
}

}  // namespace qz

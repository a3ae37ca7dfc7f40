// RENAME (the stored name of a library) and REVERT (open libraries taken
// back to their stored state).
#include <string>

#include "common/env.h"
#include "common/observers.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpcxbind.h"
#include "interp/qzclib.h"
#include "interp/qzcmd.h"
#include "interp/qziin.h"
#include "nls/nls.h"
#include "units/qzpal.h"
#include "units/qzpli.h"
#include "units/qzpns.h"
#include "units/qzpol.h"

namespace qz {

namespace {

constexpr common::MsgCode kRnNoLib = common::msgcode("qzcrn", 1);
constexpr common::MsgCode kRnNoTo = common::msgcode("qzcrn", 2);
constexpr common::MsgCode kRnNoSuch = common::msgcode("qzcrn", 3);
constexpr common::MsgCode kRnNotConnected = common::msgcode("qzcrn", 4);
constexpr common::MsgCode kRnNameTooLong = common::msgcode("qzcrn", 5);
constexpr common::MsgCode kRnAttached = common::msgcode("qzcrn", 7);
constexpr common::MsgCode kRnOpen = common::msgcode("qzcrn", 8);
// This has the same set and number as kRnNoTo above; what tells them apart is the route, since
// this one is printed with qziinprintf and kRnNoTo is pushed as an error. kRvReverting and
// kRvNotOpen share a number in the same way.
constexpr common::MsgCode kRnRenaming = common::msgcode("qzcrn", 2);  // class s
constexpr common::MsgCode kRvUsage = common::msgcode("qzcrv", 1);
constexpr common::MsgCode kRvNotOpen = common::msgcode("qzcrv", 2);
constexpr common::MsgCode kRvReverting = common::msgcode("qzcrv", 2);  // class s

}  // namespace

// Returns 1 on failure and 0 on success. The checks on both names come before the handle is
// opened, so a refused RENAME leaves the stored library untouched.
int qzcrnexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  std::vector<qzikp> list = pt.keywords;
  qzpcx& cx = in.session();
  auto lib = qzikpfnd(list, kw::Lib);
  // A missing keyword, a keyword without names and a path that comes out empty all end as the
  // empty string, so one test covers the three.
  const std::string oldName = lib && !lib->names.empty() ? qzclpath(env, lib->names.front()) : std::string();
  if (oldName.empty()) {
    env.errors().push(kRnNoLib);
    return 1;
  }
  auto to = qzikpfnd(list, kw::To);
  if (!to || to->names.empty()) {
    env.errors().push(kRnNoTo);
    return 1;
  }
  const std::string newName = qzisngname(env, kQzisnPath | kQzisnUpper, to->names.front()).value_or("");
  if (qzpcx00allfind(cx, newName)) {
    env.errors().push(kRnAttached, {oldName, newName, newName});
    return 1;
  }
  if (qzpcx04ollfind(cx, newName)) {
    env.errors().push(kRnOpen, {oldName, newName, newName});
    return 1;
  }
  // Attached and open libraries go by the last part, upper-cased unless quoted.
  const std::string oldLast = qzcllast(env, lib->names.front());
  // The library being renamed must not be open either. The third message argument names the
  // library in the way: the old name here, the new one in the two checks above.
  if (qzpcx04ollfind(cx, oldLast)) {
    env.errors().push(kRnOpen, {oldName, newName, oldName});
    return 1;
  }
  // The attached library is renamed through a handle opened for writing:
  // the attachment's own handle only reads.
  common::LocationRef location;
  std::string storedName;
  // An attached library supplies its own location and stored name, so the typed path no longer
  // matters. Anything else is looked for in the database under the upper-cased name: an unattached
  // tools becomes TOOLS and needs a connection.
  if (qzpal* al = qzpcx00allfind(cx, oldLast); al && al->storage) {
    location = al->storage->location;
    storedName = al->storage->name();
  } else {
    // The limit counts bytes: 255 pass, 256 are refused. The message shows just the first 64 of
    // them.
    if (oldName.size() > 255) {
      env.errors().push(kRnNameTooLong, {oldName.substr(0, 64)});
      return 1;
    }
    storedName = nls::toUpper(oldName);
    if (!qzclconnected(cx)) {
      env.errors().push(kRnNotConnected);
      return 1;
    }
    location = qzcldblocation(storedName);
  }
  qzpliattrs a;
  a.mask = kQzpliMode | kQzpliLocation | kQzpliName;
  a.mode = kQzpliWrite;
  a.location = location;
  a.name = storedName;
  std::unique_ptr<qzpli> handle;
  {
    // The frame closes before the handle is tested, so kRnNoSuch is pushed outside it.
    common::ErrorFrame frame(env.errors());
    handle = qzpliopen(env, &cx, a);
  }
  if (!handle) {
    env.errors().push(kRnNoSuch, {oldName});
    return 1;
  }
  const std::string_view args[] = {oldName, newName};
  qziinprintf(env, in, kRnRenaming, args);
  qzpliattrs r;
  r.mask = kQzpliName;
  r.name = newName;
  common::MsgCode rc = qzpliset(env, &cx, handle.get(), r);
  // The second step runs only if the name was set, and rc keeps the first failure for the close
  // and the return below.
  if (!rc) rc = qzplifrc(env, handle.get());
  {
    common::ErrorFrame frame(env.errors());
    // The handle is closed on both paths, before rc is tested; the last argument is true only when
    // both steps worked.
    qzpliclose(env, handle, rc == 0);
  }
  // A failed rename leaves here, so observers are not told of a change that did not happen.
  if (rc) return 1;
  // The store's list changed as by a removal and an addition: whoever lists
  // stored libraries reads them again.
  if (cx.observers) cx.observers->notify(env, nullptr, 0x400000);
  return qzikpextra(env, cx, list) ? 1 : 0;
}

int qzcrvexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  std::vector<qzikp> list = pt.keywords;
  qzpcx& cx = in.session();
  auto lib = qzikpfnd(list, kw::Lib);
  if (!lib) {
    env.errors().push(kRvUsage);
    return 1;
  }
  // Libraries are reverted in the order given and the first failure ends the command; those
  // already reverted stay so.
  for (const qzisn& name : lib->names) {
    if (name.parts.empty()) {
      env.errors().push(kRvUsage);
      return 1;
    }
    const std::string last = qzcllast(env, name);
    // The lookup takes the whole typed name; the last part is used for messages only.
    qzpol* ol = qzclopenlib(env, cx, name);
    if (!ol) {
      env.errors().push(kRvNotOpen, {last});
      return 1;
    }
    const std::string_view args[] = {last};
    qziinprintf(env, in, kRvReverting, args);
    if (qzpolrevert(env, ol)) return 1;
  }
  return qzikpextra(env, cx, list) ? 1 : 0;
}

}  // namespace qz

// SAVE: an open library written to its storage, or moved to a new storage
// under a new name first (SAVE AS). The new storage is opened before the
// old one is let go, so a failure leaves the library on its old storage.
#include <unistd.h>

#include <string>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "interp/qzccr.h"
#include "interp/qzclib.h"
#include "interp/qzcmd.h"
#include "interp/qziin.h"
#include "nls/nls.h"
#include "units/qzpli.h"
#include "units/qzpliat.h"
#include "units/qzpns.h"
#include "units/qzpol.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"
#include "units/qzppulookup.h"

namespace qz {

namespace {

constexpr common::MsgCode kSaUsage = common::msgcode("qzcsa", 1);
constexpr common::MsgCode kSaNotOpen = common::msgcode("qzcsa", 2);
constexpr common::MsgCode kSaNoAsName = common::msgcode("qzcsa", 3);
constexpr common::MsgCode kSaSaving = common::msgcode("qzcsa", 2);  // class s
constexpr common::MsgCode kSaOutside = common::msgcode("qzcsa", 4);  // class s
constexpr common::MsgCode kSaMoved = common::msgcode("qzcsa", 3);   // class s
constexpr int kAs = 97, kStrip = 79, kNosource = 85, kNocode = 109;

// Moves the open library to the prepared storage: 0, or the error with the
// library still on its old storage.
common::MsgCode moveTo(common::Env& env, qziin& in, qzpol& ol, const qzccrstorage& storage) {
  qzpcx& cx = in.session();
  if (common::MsgCode rc = qzccrfresh(env, in, storage)) return rc;
  qzpliattrs a;
  a.mask = kQzpliMode | kQzpliLocation | kQzpliName;
  a.mode = kQzpliWrite;
  a.location = storage.location;
  a.name = storage.name;
  std::unique_ptr<qzpli> fresh = qzpliopen(env, &cx, a);
  if (!fresh) return env.errors().count() ? env.errors().last() : kQzpliInternal;
  const qzpli* old = ol.storage.get();
  qzpli* now = fresh.get();
  const std::string oldName = ol.name();
  const bool rename = nls::toUpper(oldName) != nls::toUpper(storage.name);
  if (rename) {
    qzpnsattrs na;
    na.mask = kQzpnsName;
    na.name = storage.name.c_str();
    na.nameLength = storage.name.size();
    if (common::MsgCode rc = qzpnsset(env, ol.ns, na)) {
      common::ErrorFrame frame(env.errors());
      if (storage.location->kind == common::Location::Kind::File) ::unlink(storage.location->name.c_str());
      qzpliclose(env, fresh, false);
      return rc;
    }
  }
  for (std::size_t i = ol.ns->units.count(); i-- > 0;)
    if (qzppu* u = ol.ns->units.at(i)) qzppuchown(env, *u, old, now);
  qzpolattrs set;
  set.mask = kQzpolStorage;
  set.giveStorage = std::move(fresh);
  if (common::MsgCode rc = qzpolset(env, &ol, set)) return rc;
  if (rename)
    for (std::size_t i = ol.ns->units.count(); i-- > 0;) {
      qzppu* u = ol.ns->units.at(i);
      if (u && !qzppucompiledunit(*u) && !u->is(kQzppuDependencyStub)) qzppucompile(env, *u);
    }
  const std::string_view args[] = {oldName, storage.name};
  qziinprintf(env, in, kSaMoved, args);
  return 0;
}

}  // namespace

int qzcsaexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  std::vector<qzikp> list = pt.keywords;
  qzpcx& cx = in.session();
  const bool confirm = !qzikpfnd(list, kw::Noconfirm);
  auto lib = qzikpfnd(list, kw::Lib);
  if (!lib || lib->names.empty()) {
    env.errors().push(kSaUsage);
    return 1;
  }
  const std::string name = qzcllast(env, lib->names.front());
  qzpol* ol = qzclopenlib(env, cx, lib->names.front());
  if (!ol) {
    env.errors().push(kSaNotOpen, {name});
    return 1;
  }
  const bool strip = qzikpfnd(list, kStrip).has_value();
  const bool nosource = qzikpfnd(list, kNosource).has_value();
  const bool nocode = qzikpfnd(list, kNocode).has_value();
  bool moved = false;
  if (auto as = qzikpfnd(list, kAs)) {
    if (as->names.empty()) {
      env.errors().push(kSaNoAsName);
      return 1;
    }
    const bool database = qzikpfnd(list, kw::Database).has_value();
    if (!database) qzikpfnd(list, kw::File);
    qzccrstorage storage;
    if (qzccrbldextloc(env, in, as->names.front(), database, confirm, ol, storage)) return 1;
    if (storage.location) {
      if (moveTo(env, in, *ol, storage)) return 1;
      moved = true;
    }
  }
  if (!moved) {
    const std::string shown = ol->name();
    const std::string_view args[] = {shown};
    qziinprintf(env, in, kSaSaving, args);
  }
  if (qzpolxsave(env, ol, 0, strip ? 1 : 0, nosource ? 1 : 0, nocode ? 1 : 0)) return 1;
  // Saved as asked; but a row that attaching the library would leave out
  // is said now, with the way to allow it.
  if (ol->storage)
    for (const qzplioutrow& row : qzplioutside(env, cx, *ol->storage)) {
      const std::string shown = ol->name();
      const std::string_view args[] = {shown, row.libname, row.directory};
      std::string format, line;
      if (qzpstfind(env, cx, 0, kSaOutside, format) || qzxstprintf(env, line, 4096, format, args, {})) return 1;
      if (qziinmessage(env, in, line + "\n")) return 1;
    }
  return qzikpextra(env, cx, list) ? 1 : 0;
}

}  // namespace qz

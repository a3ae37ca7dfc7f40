// Attaching what a library's rows name, and detaching and re-attaching the
// attachments of a library around the replacement of its file.
#include <algorithm>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/sqzfi.h"
#include "nls/nls.h"
#include "units/qzpal.h"
#include "units/qzpliat.h"
#include "units/qzpns.h"
#include "units/qzppa.h"

namespace qz {

using common::Env;
using common::MsgCode;

namespace {

constexpr std::string_view kFileRows = "FILESYSTEM";
constexpr std::size_t kMaxLibName = 255;

bool usableName(std::string_view name) {
  if (name.empty() || name.size() > kMaxLibName) return false;
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// The name a row attaches under: the base name of LIBNAME read as a
// qualified name's last part, upper-cased unless it is quoted.
std::string attachName(Env& env, std::string_view libname) {
  const qzpnsqname q = qzpnsparse(sqzfibasename(env, libname));
  if (q.parts.empty()) return {};
  const qzpnsqname::Part& last = q.parts.back();
  return last.quoted ? last.text : nls::toUpper(last.text);
}

}  // namespace

MsgCode qzpliatlibs(Env& env, qzpcx& cx, qzpli& handle, qzpns& ns) {
  const std::vector<qzpliat> rows = handle.attached;  // attaching may reload the list
  for (const qzpliat& row : rows) {
    if (!usableName(row.libname)) {
      env.errors().push(kQzpliBadName, {row.libname.substr(0, 64)});
      return kQzpliBadName;
    }
    const std::string name = attachName(env, row.libname);
    if (name.empty()) {
      env.errors().push(kQzpliBadName, {row.libname.substr(0, 64)});
      return kQzpliBadName;
    }
    qzpal* linked = qzpns00allfind(env, ns, name);
    if (!linked) {
      qzpalattrs a;
      a.mask = kQzpalNamespace | kQzpalName | kQzpalLocation | kQzpalPlacement | kQzpalGivenName;
      a.ns = &ns;
      a.name = name;
      a.placement = 1;
      a.givenName = row.libname;
      if (row.location && *row.location == kFileRows) {
        std::string found;
        if (MsgCode rc = qzppalibrary(env, cx, row.libname, found, kQzppaEdit)) return rc;
        a.location = common::Location::file(found);
      } else {
        a.location = common::Location::database(name, 1);
      }
      a.location->subKind = 1;
      linked = qzpalcreate(env, cx, a);
      if (!linked) {
        if (env.errors().last() != kQzpalAttached) return env.errors().last();
        env.errors().pop();
        linked = qzpns10alfind(env, ns, name, false);
      }
    }
    // Link the row itself (the handle's list may have been read again).
    for (qzpliat& r : handle.attached)
      if (r.itemid == row.itemid && r.libname == row.libname) r.library = linked;
  }
  return 0;
}

std::optional<std::vector<qzplireattach>> qzplidtach(Env& env, qzpcx& cx, std::string_view name) {
  std::vector<qzplireattach> out;
  if (!cx.namespaces) return out;
  for (std::size_t n = cx.namespaces->count(); n-- > 0;) {
    qzpns* ns = cx.namespaces->at(n);
    for (std::size_t i = ns->attached.count(); i-- > 0;) {
      qzpal* al = ns->attached.at(i);
      if (al->name() != name || !al->storage || !al->storage->location) continue;
      qzplireattach r;
      r.ns = ns;
      r.name = al->name();
      r.location = std::make_shared<common::Location>(*al->storage->location);
      r.givenName = al->givenName;
      if (i == 0) {
        r.placement = 0;
      } else {
        r.placement = 2;
        r.position = static_cast<long>(i) - 1;
      }
      out.push_back(std::move(r));
      if (MsgCode rc = qzpaldestroy(env, al)) {
        (void)rc;
        return std::nullopt;
      }
    }
  }
  return out;
}

MsgCode qzpliattach(Env& env, qzpcx& cx, std::vector<qzplireattach>& list) {
  MsgCode first = 0;
  while (!list.empty()) {
    qzplireattach r = std::move(list.back());
    list.pop_back();
    qzpalattrs a;
    a.mask = kQzpalNamespace | kQzpalName | kQzpalLocation | kQzpalPlacement;
    a.ns = r.ns;
    a.name = r.name;
    a.location = r.location;
    a.placement = r.placement;
    a.position = r.position;
    if (r.givenName) {
      a.mask |= kQzpalGivenName;
      a.givenName = *r.givenName;
    }
    if (!qzpalcreate(env, cx, a) && !first) first = env.errors().last();
  }
  return first;
}

}  // namespace qz

// Attaching what a library's rows name, and detaching and re-attaching the
// attachments of a library around the replacement of its file.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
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

// Whether `path` lies inside `dir` (both as the file system resolves them,
// links and ".." followed).
bool inside(const std::filesystem::path& path, const std::filesystem::path& dir) {
  std::error_code ec;
  const std::filesystem::path d = std::filesystem::weakly_canonical(dir.empty() ? "." : dir, ec);
  if (ec) return false;
  auto p = path.begin();
  for (auto it = d.begin(); it != d.end(); ++it, ++p) {
    if (it->empty()) continue;  // the trailing separator of a directory
    if (p == path.end() || *p != *it) return false;
  }
  return true;
}

// A row may name a library file found along the session's search path or
// beside the library that holds the row; a name that leads anywhere else
// (an absolute path, a climb out with "..", a link) is refused, so opening
// a library never reads files its rows point at elsewhere on disk.
MsgCode checkPlace(Env& env, qzpcx& cx, const qzpli& handle, std::string_view libname,
                   const std::string& found) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path file = fs::weakly_canonical(found, ec);
  if (!ec) {
    if (handle.isFile() && handle.location && inside(file, fs::path(handle.location->name).parent_path()))
      return 0;
    if (cx.searchPath)
      for (const common::LocationRef& loc : cx.searchPath->locations())
        if (loc && loc->kind == common::Location::Kind::File && inside(file, loc->name)) return 0;
  }
  env.errors().push(kQzpliOutside, {handle.name(), libname});
  return kQzpliOutside;
}

// The directory that would have to be on the search path for a file:
// relative to the current directory when it lies inside it, as a user
// would type it, else in full.
std::string directoryOf(const std::string& found) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path file = fs::weakly_canonical(found, ec);
  const fs::path dir = (ec ? fs::path(found) : file).parent_path();
  const fs::path here = fs::weakly_canonical(fs::current_path(ec), ec);
  if (!ec && inside(dir, here)) {
    const fs::path rel = dir.lexically_relative(here);
    if (!rel.empty()) return rel.string();
  }
  return dir.string();
}

// Tells the user that a row was left out and how to allow it, through the
// session's interpreter (which logs it too) when there is one.
MsgCode tellLeftOut(Env& env, qzpcx& cx, const qzpli& handle, std::string_view libname, const std::string& found) {
  std::string format, line;
  if (MsgCode rc = qzpstfind(env, cx, 0, kQzpliLeftOut, format)) return rc;
  const std::string dir = directoryOf(found);
  const std::string_view args[] = {handle.name(), libname, dir};
  if (MsgCode rc = qzxstprintf(env, line, 1024, format, args, {})) return rc;
  line += '\n';
  return cx.interpreter ? cx.interpreter->message(env, line) : qzpcxmessage(env, cx, line);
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
        // A row leading outside the allowed places is left out: the library
        // that holds it still attaches, and the user is told how to allow it.
        if (checkPlace(env, cx, handle, row.libname, found)) {
          env.errors().pop();
          if (MsgCode rc = tellLeftOut(env, cx, handle, row.libname, found)) return rc;
          continue;
        }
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

std::vector<qzplioutrow> qzplioutside(Env& env, qzpcx& cx, const qzpli& handle) {
  std::vector<qzplioutrow> out;
  common::ErrorFrame quiet(env.errors());
  for (const qzpliat& row : handle.attached) {
    if (!row.location || *row.location != kFileRows || !usableName(row.libname)) continue;
    std::string found;
    if (qzppalibrary(env, cx, row.libname, found, kQzppaEdit)) continue;  // reported when attached
    if (checkPlace(env, cx, handle, row.libname, found))
      out.push_back({row.libname, directoryOf(found)});
  }
  return out;
}

std::optional<std::vector<qzplireattach>> qzplidtach(Env& env, qzpcx& cx, std::string_view name) {
  std::vector<qzplireattach> out;
  if (!cx.namespaces) return out;
  for (std::size_t n = cx.namespaces->count(); n-- > 0;) {
    qzpns* ns = cx.namespaces->at(n);
    for (std::size_t i = ns->attached.count(); i-- > 0;) {
      qzpal* al = ns->attached.at(i);
      if (al->name() != name || !al->storage || !al->storage->location) continue;
      qzpalattrs got;
      got.mask = kQzpalNamespace | kQzpalName | kQzpalLocation | kQzpalGivenName;
      if (qzpalget(env, al, got) || !got.location) return std::nullopt;
      qzplireattach r;
      r.ns = got.ns;
      r.name = got.name;
      r.location = std::make_shared<common::Location>(*got.location);
      if (!got.givenName.empty()) r.givenName = got.givenName;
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

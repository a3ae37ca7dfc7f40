// The storage of a library about to be created or saved under a new name,
// and a fresh library put in place there without losing what was there
// until the new one exists.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpcxbind.h"
#include "interp/qzccr.h"
#include "interp/qzclib.h"
#include "interp/qziin.h"
#include "units/qzpal.h"
#include "units/qzpli.h"
#include "units/qzpliitem.h"
#include "units/qzplstore.h"
#include "units/qzpol.h"

namespace qz {

namespace {

constexpr common::MsgCode kCrFilePrepared = common::msgcode("qzccr", 2);  // class s
constexpr common::MsgCode kCrDbPrepared = common::msgcode("qzccr", 3);    // class s
constexpr common::MsgCode kCrAskReplace = common::msgcode("qzccr", 1);    // class c
constexpr std::size_t kFileNameMax = 255;

bool sameStorage(const common::Location* a, const common::Location* b) {
  if (!a || !b || a->kind != b->kind) return false;
  if (a->kind == common::Location::Kind::File) {
    std::error_code ec;
    const bool same = std::filesystem::equivalent(a->name, b->name, ec);
    return ec ? a->name == b->name : same;
  }
  return a->name == b->name;
}

// Can a file be made or written at the path? A file made for the check is
// removed again.
common::MsgCode writeCheck(common::Env& env, const std::string& path, bool exists) {
  if (exists) {
    if (::access(path.c_str(), W_OK) == 0) return 0;
  } else {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(path.c_str());
      return 0;
    }
  }
  env.errors().push(kQzpliNotCreated, {path});
  return kQzpliNotCreated;
}

std::string randomHex(int digits) {
  std::random_device rd;
  std::mt19937_64 gen((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  std::uint64_t bits = gen();
  for (int i = 0; i < digits; ++i, bits >>= 4) out += kHex[bits & 0xF];
  return out;
}

// A new library in storage of its own, flushed and closed.
common::MsgCode makeEmpty(common::Env& env, qzpcx& cx, common::LocationRef location, const std::string& name) {
  qzpliattrs a;
  a.mask = kQzpliMode | kQzpliLocation | kQzpliName;
  a.mode = kQzpliCreate;
  a.location = std::move(location);
  a.name = name;
  std::unique_ptr<qzpli> h = qzpliopen(env, &cx, a);
  if (!h) return env.errors().count() ? env.errors().last() : kQzpliInternal;
  if (common::MsgCode rc = qzplifrc(env, h.get())) {
    common::ErrorFrame frame(env.errors());
    qzpliclose(env, h, false);
    return rc;
  }
  return qzpliclose(env, h, true);
}

// Whether the session user may write the existing database library at
// `location`: opened for writing (which checks its owner) and let go.
common::MsgCode writable(common::Env& env, qzpcx& cx, const common::Location& location, const std::string& name) {
  qzpliattrs a;
  a.mask = kQzpliMode | kQzpliLocation | kQzpliName;
  a.mode = kQzpliWrite;
  a.location = std::make_shared<common::Location>(location);
  a.name = name;
  std::unique_ptr<qzpli> h = qzpliopen(env, &cx, a);
  if (!h) return env.errors().last();
  common::ErrorFrame frame(env.errors());
  if (h->session && h->session->isOpen()) h->session->rollback(env);
  qzpliclose(env, h, false);
  return 0;
}

}  // namespace

common::MsgCode qzccrbldextloc(common::Env& env, qziin& in, const qzisn& name, bool database, bool confirm,
                               const qzpol* ignore, qzccrstorage& out) {
  qzpcx& cx = in.session();
  out = {};
  const std::string last = qzcllast(env, name);
  if (!database) {
    out.name = qzclbasename(last);
    std::string file = qzclpath(env, name);
    if (!qzclhasext(file)) file += ".hvl";
    if (out.name.empty() || file.size() > kFileNameMax) {
      env.errors().push(kQzccrNameTooLong, {file.substr(0, 64)});
      return kQzccrNameTooLong;
    }
    out.location = common::Location::file(file);
    const std::string_view args[] = {out.name, file};
    qziinprintf(env, in, kCrFilePrepared, args);
  } else {
    if (!qzclconnected(cx)) {
      env.errors().push(kQzclNotConnected);
      return kQzclNotConnected;
    }
    out.name = last;
    out.location = qzcldblocation(last);
    const std::string where = "DATABASE";
    const std::string_view args[] = {out.name, where};
    qziinprintf(env, in, kCrDbPrepared, args);
  }
  if (out.name.size() > 30) {
    env.errors().push(kQzccrNameTooLong, {out.name.substr(0, 64)});
    return kQzccrNameTooLong;
  }
  if (qzpcx00allfind(cx, out.name)) {
    env.errors().push(kQzccrTaken, {out.name});
    return kQzccrTaken;
  }
  if (const qzpol* open = qzpcx04ollfind(cx, out.name)) {
    if (open != ignore) {
      env.errors().push(kQzccrTaken, {out.name});
      return kQzccrTaken;
    }
    if (open->storage && sameStorage(open->storage->location.get(), out.location.get())) {
      out.location.reset();
      return 0;
    }
  }
  bool exists = false;
  if (common::MsgCode rc = qzplilxist(env, cx, *out.location, exists)) return rc;
  // Another user's database library: refused before the question offers to
  // replace it.
  if (exists && database)
    if (common::MsgCode rc = writable(env, cx, *out.location, out.name)) return rc;
  if (exists && confirm) {
    int yes = 0;
    const std::string_view args[] = {out.name};
    if (common::MsgCode rc = qzpcxconfirm(env, cx, kCrAskReplace, args, yes)) return rc;
    if (!yes) {
      env.errors().push(kQzccrDeclined);
      return kQzccrDeclined;
    }
  }
  out.exists = exists;
  if (!database) return writeCheck(env, out.location->name, exists);
  return 0;
}

common::MsgCode qzccrfresh(common::Env& env, qziin& in, const qzccrstorage& storage) {
  qzpcx& cx = in.session();
  if (!storage.location) return 0;
  if (storage.location->kind == common::Location::Kind::File) {
    // Built in a private directory beside the target, then moved over it
    // in one rename.
    namespace fs = std::filesystem;
    const std::string& target = storage.location->name;
    fs::path dir = fs::path(target).parent_path();
    if (dir.empty()) dir = ".";
    std::string tmpl = (dir / ".qzlib-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
      env.errors().push(kQzpliNotCreated, {target});
      return kQzpliNotCreated;
    }
    const std::string built = (fs::path(tmpl) / "new.hvl").string();
    common::MsgCode rc = makeEmpty(env, cx, common::Location::file(built), storage.name);
    if (!rc && ::rename(built.c_str(), target.c_str()) != 0) {
      env.errors().push(kQzpliNotCreated, {target});
      rc = kQzpliNotCreated;
    }
    std::error_code ec;
    fs::remove_all(tmpl, ec);
    return rc;
  }
  // A database library: made under a temporary name, the old one removed,
  // the new one renamed; the old one goes only once the new one exists.
  if (!storage.exists) return makeEmpty(env, cx, storage.location, storage.name);
  const std::string temp = "QZNEW_" + randomHex(12);
  if (common::MsgCode rc = makeEmpty(env, cx, qzcldblocation(temp), temp)) return rc;
  auto dropTemp = [&] {
    common::ErrorFrame frame(env.errors());
    qzplilremove(env, cx, *qzcldblocation(temp));
  };
  if (common::MsgCode rc = qzplilremove(env, cx, *storage.location)) {
    dropTemp();
    return rc;
  }
  qzpliattrs a;
  a.mask = kQzpliMode | kQzpliLocation | kQzpliName;
  a.mode = kQzpliWrite;
  a.location = qzcldblocation(temp);
  a.name = temp;
  std::unique_ptr<qzpli> h = qzpliopen(env, &cx, a);
  if (!h) return env.errors().last();
  qzpliattrs r;
  r.mask = kQzpliName;
  r.name = storage.name;
  common::MsgCode rc = qzpliset(env, &cx, h.get(), r);
  if (!rc) rc = qzplifrc(env, h.get());
  common::MsgCode closed = qzpliclose(env, h, rc == 0);
  return rc ? rc : closed;
}

}  // namespace qz

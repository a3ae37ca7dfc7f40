// GENERATE: an executable library file made from an open library. A new
// library is built in a private temporary directory beside the output file
// (each of the library's own units copied and compiled, its attachments
// kept), written, and moved to the output name only when all of it
// succeeded. The steps are called directly, never formatted into command
// lines, so names cannot change what they do.
#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <random>
#include <string>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpcxbind.h"
#include "interp/qzccr.h"
#include "interp/qzclib.h"
#include "interp/qzcmd.h"
#include "interp/qziin.h"
#include "units/qzpal.h"
#include "units/qzpns.h"
#include "units/qzpep.h"
#include "units/qzpol.h"
#include "units/qzppu.h"

namespace qz {

namespace {

constexpr common::MsgCode kGeNoFile = common::msgcode("qzcge", 1);
constexpr common::MsgCode kGeNoLib = common::msgcode("qzcge", 6);
constexpr common::MsgCode kGeNotOpen = common::msgcode("qzcge", 8);
constexpr common::MsgCode kGeNoLibName = common::msgcode("qzcge", 9);
constexpr common::MsgCode kGeCannotWrite = common::msgcode("qzcge", 10);
constexpr common::MsgCode kGeDeclined = common::msgcode("qzcge", 11);
constexpr common::MsgCode kGeGenerating = common::msgcode("qzcge", 2);  // class s
constexpr common::MsgCode kGeAskReplace = common::msgcode("qzcge", 1);  // class c
constexpr int kIncremental = 106, kLocal = kw::Local;

std::string randomName() {
  std::random_device rd;
  std::mt19937_64 gen((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "QZGEN_";
  std::uint64_t bits = gen();
  for (int i = 0; i < 16; ++i, bits >>= 4) out += kHex[bits & 0xF];
  return out;
}

// The interpreter kept quiet, the current namespace and the temporary
// directory put back or removed on every path.
class Scope {
 public:
  Scope(common::Env& env, qziin& in) : env_(env), in_(in), flags_(in.flags), ns_(in.session().currentNamespace) {
    in_.flags |= kQziinQuiet;
  }
  ~Scope() {
    if (library) {
      common::ErrorFrame frame(env_.errors());
      qzpoldestroy(env_, library, 1);
    }
    in_.flags = flags_;
    if (ns_ && in_.session().currentNamespace != ns_) qzpnscurrent(env_, ns_);
    if (!dir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

  std::string dir;
  qzpol* library = nullptr;

 private:
  common::Env& env_;
  qziin& in_;
  std::uint32_t flags_;
  qzpns* ns_;
};

bool ownUnit(const qzppu& u, const qzpol& source) {
  if (u.is(kQzppuBuiltin) || u.is(kQzppuStoredStub) || u.is(kQzppuDependencyStub) || u.is(kQzppuDebugStub))
    return false;
  return !u.library || u.library == source.storage.get();
}

}  // namespace

int qzcgeexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  std::vector<qzikp> list = pt.keywords;
  qzpcx& cx = in.session();
  auto lib = qzikpfnd(list, kw::Lib);
  if (!lib) {
    env.errors().push(kGeNoLib);
    return 1;
  }
  if (lib->names.empty()) {
    env.errors().push(kGeNoLibName);
    return 1;
  }
  const std::string libName = qzcllast(env, lib->names.front());
  qzpol* source = qzclopenlib(env, cx, lib->names.front());
  if (!source) {
    env.errors().push(kGeNotOpen, {libName});
    return 1;
  }
  std::string output = libName;
  if (auto file = qzikpfnd(list, kw::Filename)) {
    if (file->names.empty()) {
      env.errors().push(kGeNoFile);
      return 1;
    }
    output = qzclpath(env, file->names.front());
  }
  if (!qzclhasext(output)) {
    output += ".hvx";
    for (char& c : output) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (output.size() > 255) {
    env.errors().push(kGeCannotWrite, {output.substr(0, 64)});
    return 1;
  }
  {
    const std::string_view args[] = {output};
    qziinprintf(env, in, kGeGenerating, args);
  }
  if (qzclreplace(env, cx, output, true, kGeAskReplace, kGeDeclined)) return 1;
  const bool incremental = qzikpfnd(list, kIncremental).has_value();
  const bool local = qzikpfnd(list, kLocal).has_value();
  Scope scope(env, in);
  namespace fs = std::filesystem;
  fs::path dir = fs::path(output).parent_path();
  if (dir.empty()) dir = ".";
  std::string tmpl = (dir / ".qzgen-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) {
    env.errors().push(kGeCannotWrite, {output});
    return 1;
  }
  scope.dir = tmpl;
  std::string tempName = randomName();
  while (qzpcx04ollfind(cx, tempName) || qzpcx00allfind(cx, tempName)) tempName = randomName();
  const std::string tempFile = (fs::path(tmpl) / (tempName + ".hvl")).string();
  if (qzpnscurrent(env, source->ns)) return 1;
  qzpolattrs a;
  a.mask = kQzpolNamespace | kQzpolNew | kQzpolName | kQzpolLocation;
  a.ns = source->ns;
  a.newLibrary = 1;
  a.name = tempName;
  a.location = common::Location::file(tempFile);
  scope.library = qzpolcreate(env, cx, a);
  if (!scope.library) return 1;
  qzpol& made = *scope.library;
  // The library's own units, last first as they stand in its namespace.
  for (std::size_t i = source->ns->units.count(); i-- > 0;) {
    qzppu* u = source->ns->units.at(i);
    if (!u || !ownUnit(*u, *source)) continue;
    if (qzppuimageonly(*u)) {
      // Kept as its compiled image alone: copied as that image.
      std::optional<std::vector<std::uint8_t>> form = qzpepsencode(env, *u, {}, true);
      if (!form || !qzpepdecode(env, cx, made.ns, *form, {0x40000000u, 0, 0})) return 1;
      continue;
    }
    std::optional<std::string> text = qzppugsource(env, *u);
    if (!text || text->empty()) continue;
    if (!qzclmakeunit(env, cx, *made.ns, *text)) return 1;
  }
  // Its attachments, so that the new library attaches what it attaches.
  {
    qzpolattrs rows;
    rows.mask = kQzpolRows;
    rows.rows = source->rows();
    for (qzpliat& r : rows.rows) r.library = nullptr;
    if (qzpolset(env, &made, rows)) return 1;
  }
  (void)local;  // units are always copied one by one; the attachments always go with them
  if (qzccmlibrary(env, in, made, incremental)) return 1;
  if (qzpolxsave(env, &made, 0, 0, 0, 0)) return 1;
  qzpol* done = scope.library;
  scope.library = nullptr;
  if (qzpoldestroy(env, done, 1)) return 1;
  if (std::rename(tempFile.c_str(), output.c_str()) != 0) {
    env.errors().push(kGeCannotWrite, {output});
    return 1;
  }
  return qzikpextra(env, cx, list) ? 1 : 0;
}

}  // namespace qz

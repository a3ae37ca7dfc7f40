// CREATE: a library (in a file, in the database or only in memory),
// optionally filled from a library text and compiled; a namespace; and in a
// host-variable session a host variable or a program unit from source text
// on the command line.
#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "interp/qzccr.h"
#include "interp/qzclib.h"
#include "interp/qzcmd.h"
#include "interp/qziin.h"
#include "units/qzpbv.h"
#include "units/qzpns.h"
#include "units/qzpol.h"
#include "units/qzppa.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"
#include "units/qzpspeval.h"

namespace qz {

namespace {

// Runs CREATE. qzccrexecute works on a copy of the command's keywords and lets the first kind of
// object it finds there choose one helper, which looks up the further keywords it understands in
// the same list. Helpers push their own errors and return 0 or 1; createUnit has a third result
// for a unit made with compile errors. What is left on the list at the end goes to qzikpextra, so
// a helper must look up even those keywords whose value it does not need.
constexpr common::MsgCode kCrUsage = common::msgcode("qzccr", 1);
constexpr common::MsgCode kCrNoSource = common::msgcode("qzccr", 2);
constexpr common::MsgCode kCrNoParent = common::msgcode("qzccr", 4);
constexpr common::MsgCode kCrNoNamespaceName = common::msgcode("qzccr", 5);
constexpr common::MsgCode kCrNoTextName = common::msgcode("qzccr", 6);
// Has the same number as kCrNoParent. Codes pushed on the error stack and codes printed through
// qziinprintf lead to separate texts, so a shared number is no clash.
constexpr common::MsgCode kCrMemoryLibrary = common::msgcode("qzccr", 4);  // class s
constexpr common::MsgCode kCrNamespaceMade = common::msgcode("qzccr", 5);  // class s
constexpr common::MsgCode kCrCannotRead = common::msgcode("qziin", 2);
// Host-variable keywords: the datatype keywords name the variable; LENGTH,
// PRECISION and SCALE size it.
constexpr int kCharKw = 10, kLengthKw = 20, kRawKw = 111, kNumberKw = 26, kPrecisionKw = 34, kScaleKw = 41,
              kDateKw = 13;
constexpr int kTextKw = kw::Text, kNocompile = 86, kQuiet = kw::Quiet, kSession = 112, kUnit = 94,
              kSourceKw = kw::Source;

// Keeps the current namespace across the load and puts it back.
class KeepCurrent {
 public:
  KeepCurrent(common::Env& env, qzpcx& cx) : env_(env), cx_(cx), saved_(cx.currentNamespace) {}
  ~KeepCurrent() {
    // Runs on the early returns of loadText too. A null saved namespace is not put back: with none
    // current before the load, the library's own stays current.
    if (saved_ && cx_.currentNamespace != saved_) qzpnscurrent(env_, saved_);
  }
  KeepCurrent(const KeepCurrent&) = delete;
  KeepCurrent& operator=(const KeepCurrent&) = delete;

 private:
  common::Env& env_;
  qzpcx& cx_;
  qzpns* saved_;
};

// Binary mode keeps the bytes as they are in the file. An empty file gives an empty string, while
// nullopt means the file could not be opened or read.
std::optional<std::string> readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream s;
  s << f.rdbuf();
  if (f.bad()) return std::nullopt;
  return s.str();
}

int loadText(common::Env& env, qziin& in, qzpol& library, const qzikp& text, std::vector<qzikp>& list) {
  qzpcx& cx = in.session();
  if (text.names.empty()) {
    env.errors().push(kCrNoTextName);
    return 1;
  }
  static constexpr std::string_view kExtensions[] = {"hvd", ""};
  std::string found;
  if (qzppanresolve(env, cx, qzclpath(env, text.names.front()), found, kExtensions)) return 1;
  int type = 0;
  {
    // The result is not looked at and type starts at 0, so only a file recognised as a library or
    // an executable is refused; anything else goes on to be read as text.
    common::ErrorFrame frame(env.errors());
    qzppagftype(env, found, nullptr, type);
  }
  if (type == kQzppaLibrary || type == kQzppaExecutable) {
    env.errors().push(kQzccrLibraryFile, {found});
    return 1;
  }
  std::optional<std::string> content = readFile(found);
  if (!content) {
    env.errors().push(kCrCannotRead, {found});
    return 1;
  }
  {
    // The inner block ends before the compile below, so the caller's namespace is current again by
    // the time qzccmlibrary runs.
    KeepCurrent keep(env, cx);
    if (qzpnscurrent(env, library.ns)) return 1;
    if (qzccrloadtext(env, in, library, *content)) return 1;
  }
  if (qzikpfnd(list, kNocompile)) return 0;
  return qzccmlibrary(env, in, library, false) ? 1 : 0;
}

int createLibrary(common::Env& env, qziin& in, std::vector<qzikp>& list, const qzikp& lib) {
  qzpcx& cx = in.session();
  const bool confirm = !qzikpfnd(list, kw::Noconfirm);
  // The new library goes under the current namespace unless NAMESPACE names another parent.
  qzpns* parent = cx.currentNamespace;
  std::optional<qzikp> nsKw = qzikpfnd(list, kw::Namespace);
  if (nsKw && nsKw->names.empty()) {
    env.errors().push(kCrNoNamespaceName);
    return 1;
  }
  qzpol* made = nullptr;
  if (!lib.names.empty()) {
    const bool database = qzikpfnd(list, kw::Database).has_value();
    // A file is the default, so FILE changes nothing; it is looked up only so that the leftover
    // check does not see it.
    if (!database) qzikpfnd(list, kw::File);
    qzccrstorage storage;
    // With no library to ignore, any open or attached library of this name makes the call fail as
    // taken.
    if (qzccrbldextloc(env, in, lib.names.front(), database, confirm, nullptr, storage)) return 1;
    if (nsKw) {
      // The parent is resolved before qzccrfresh runs, so a wrong namespace name leaves an
      // existing library untouched.
      parent = qzclnamespace(env, cx, nsKw->names.front());
      if (!parent) {
        env.errors().push(kCrNoParent, {qzcllast(env, nsKw->names.front())});
        return 1;
      }
    }
    // A library that exists is replaced by a new one, never reopened.
    if (qzccrfresh(env, in, storage)) return 1;
    qzpolattrs a;
    a.mask = kQzpolNamespace | kQzpolName | kQzpolLocation | kQzpolMode;
    a.ns = parent;
    a.name = storage.name;
    a.location = storage.location;
    a.mode = kQzpliWrite;
    // qzccrfresh has already put an empty library in the storage, which is why it is opened here
    // in write mode and not in create mode.
    made = qzpolcreate(env, cx, a);
    if (!made) return 1;
  } else {
    if (nsKw) {
      parent = qzclnamespace(env, cx, nsKw->names.front());
      if (!parent) {
        env.errors().push(kCrNoParent, {qzcllast(env, nsKw->names.front())});
        return 1;
      }
    }
    qzpolattrs a;
    // No name and no location are given: the library lives in memory, and the name shown below is
    // read back from it.
    a.mask = kQzpolNamespace | kQzpolNew;
    a.ns = parent;
    a.newLibrary = 1;
    made = qzpolcreate(env, cx, a);
    if (!made) return 1;
    if (!qzikpfnd(list, kQuiet)) {
      const std::string name = made->name();
      const std::string_view args[] = {name};
      qziinprintf(env, in, kCrMemoryLibrary, args);
    }
  }
  // The library is already made and open here. A text that fails to load fails the command, but
  // nothing in this function takes the library away again.
  if (auto text = qzikpfnd(list, kTextKw))
    if (loadText(env, in, *made, *text, list)) return 1;
  return 0;
}

int createNamespace(common::Env& env, qziin& in, std::vector<qzikp>& list, const qzikp& nsKw) {
  qzpcx& cx = in.session();
  if (nsKw.names.empty()) {
    env.errors().push(kCrNoNamespaceName);
    return 1;
  }
  const qzisn& name = nsKw.names.front();
  // For a name with the parts A, B and C, the parent is the namespace that A and B lead to, and C
  // becomes the new name. The parent must exist; missing levels are not made.
  qzpns* parent = qzclleading(env, cx, name);
  if (!parent) {
    env.errors().push(kQzpnsNoParent);
    return 1;
  }
  const std::string last = qzcllast(env, name);
  qzpnsattrs a;
  a.mask = kQzpnsName | kQzpnsParent;
  // The attributes hold a bare pointer into last, which therefore has to outlive the qzpnscreate
  // call.
  a.name = last.c_str();
  a.nameLength = last.size();
  a.parent = parent;
  qzikpfnd(list, kSession);  // every namespace shares the session's engine session here
  qzpns* ns = qzpnscreate(env, cx, a);
  if (!ns) return 1;
  const std::string path = qzpnspath(env, *ns);
  const std::string_view args[] = {path};
  qziinprintf(env, in, kCrNamespaceMade, args);
  return 0;
}

int createUnit(common::Env& env, qziin& in, std::vector<qzikp>& list, const qzikp& unitKw) {
  qzpcx& cx = in.session();
  if (unitKw.names.empty()) {
    env.errors().push(kCrUsage);
    return 1;
  }
  auto source = qzikpfnd(list, kSourceKw);
  if (!source || !source->text || source->text->empty()) {
    env.errors().push(kCrNoSource);
    return 1;
  }
  const std::string name = qzcllast(env, unitKw.names.front());
  qzppu* unit = qzppucreatenamed(env, cx, *source->text, name);
  if (!unit || !cx.currentNamespace) return 1;
  const int rc = qzppucompile(env, *unit);
  // Compile errors do not undo the unit: its messages are printed and the command counts as
  // carried out.
  if (rc == kQzppuCompileErrors) {
    qzppuprintmsgs(env, *unit);
    return -1;  // done, without the leftover check
  }
  return rc == kQzppuCompileOk ? 0 : 1;
}

// CHAR, NUMBER, RAW or DATE: a host variable of that datatype, named by the
// keyword's value; LENGTH sizes CHAR and RAW, PRECISION and SCALE a NUMBER.
int createHostVariable(common::Env& env, qziin& in, std::vector<qzikp>& list, const qzikp& typeKw,
                       std::uint32_t datatype) {
  if (typeKw.names.empty()) {
    env.errors().push(kCrUsage);
    return 1;
  }
  const std::string name = qzcllast(env, typeKw.names.front());
  qzpbvattrs a;
  // The mask tells qzpbvcreate which fields are filled in; value16 adds a bit for each size
  // keyword that came with a number.
  a.mask = kQzpbvName | kQzpbvNameLength | kQzpbvType;
  a.name.text = name.c_str();
  a.name.length = name.size();
  a.datatype = datatype;
  // Each a 16-bit field, as the variable record keeps it.
  auto value16 = [&](int id, std::uint32_t bit, auto& field) {
    const auto kw = qzikpfnd(list, id);
    if (!kw || kw->ints.empty()) return;
    a.mask |= bit;
    // The field arrives by reference, so the reference is stripped to get the plain type for the
    // cast.
    field = static_cast<std::remove_reference_t<decltype(field)>>(kw->ints.front());
  };
  // Only the keywords that fit the datatype are looked up. LENGTH on a NUMBER, for example, stays
  // on the list for the leftover check.
  if (datatype == kQzpbvChar || datatype == kQzpbvRaw) value16(kLengthKw, kQzpbvSize, a.size);
  if (datatype == kQzpbvNumber) {
    value16(kPrecisionKw, kQzpbvAttr1, a.attr1);
    value16(kScaleKw, kQzpbvAttr2, a.attr2);
  }
  std::uint32_t number = 0;
  return qzpbvcreate(env, &in.session(), a, number) ? 0 : 1;
}

}  // namespace

int qzccrexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  std::vector<qzikp> list = pt.keywords;
  qzpcx& cx = in.session();
  int rc = 0;
  // LIB has to be tested before NAMESPACE: beside LIB, NAMESPACE names the parent of the library
  // and does not ask for a new namespace.
  if (auto lib = qzikpfnd(list, kw::Lib)) {
    rc = createLibrary(env, in, list, *lib);
  } else if (auto ns = qzikpfnd(list, kw::Namespace)) {
    rc = createNamespace(env, in, list, *ns);
  } else if (auto v = qzikpfnd(list, kCharKw)) {
    rc = createHostVariable(env, in, list, *v, kQzpbvChar);
  } else if (auto v = qzikpfnd(list, kNumberKw)) {
    rc = createHostVariable(env, in, list, *v, kQzpbvNumber);
  } else if (auto v = qzikpfnd(list, kRawKw)) {
    rc = createHostVariable(env, in, list, *v, kQzpbvRaw);
  } else if (auto v = qzikpfnd(list, kDateKw)) {
    rc = createHostVariable(env, in, list, *v, kQzpbvDate);
  } else if (auto unit = qzikpfnd(list, kUnit)) {
    rc = createUnit(env, in, list, *unit);
    if (rc < 0) return 0;
  } else {
    env.errors().push(kCrUsage);
    return 1;
  }
  if (rc) return 1;
  // Checked after the object is made, so a surplus keyword fails the command while the object
  // stays.
  return qzikpextra(env, cx, list) ? 1 : 0;
}

}  // namespace qz

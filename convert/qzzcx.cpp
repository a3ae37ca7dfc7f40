// The conversion record: the state of one conversion run.
#include "convert/qzzcx.h"

#include <algorithm>

#include "common/env.h"
#include "convert/qzpcv.h"
#include "foundation/qzpcx.h"
#include "foundation/qzprf.h"
#include "nls/nls.h"
#include "units/qzpns.h"
#include "units/qzpol.h"
#include "units/qzppu.h"

namespace qz {

qzzcx::qzzcx() = default;
qzzcx::~qzzcx() {
  // Destruction goes through the environment of cx, which is held as a plain pointer, so the
  // context must still exist when the last shared owner lets go. A record given up before its
  // handle was made skips this step.
  if (resources && cx && cx->env) qzprfdestroy(*cx->env, std::move(resources));
}

namespace {

// Same order as the enumerators of qzzcxtext, because qzzcxcached uses the enum value as the
// index: Char is 0 and loads qzzcx_char, Warn is 11 and loads qzzcx_warn. A new text needs the
// enum, this list and both array sizes in the record extended together.
constexpr std::array<std::string_view, 12> kCachedKeys = {
    "qzzcx_char", "qzzcx_nolen", "qzzcx_noval", "qzzcx_outdef", "qzzcx_a_newname", "qzzcx_a_noreturn",
    "qzzcx_a_overload", "qzzcx_err", "qzzcx_at", "qzzcx_conv", "qzzcx_skip", "qzzcx_warn",
};

// Units a conversion leaves out: built-in units, debug and stored stubs,
// dependency stubs, and units of another library than the one converted (or
// of any library when none is).
bool leftOut(const qzppu& u, const qzpol* library) {
  if (u.is(kQzppuBuiltin) || u.is(kQzppuDebugStub) || u.is(kQzppuStoredStub) || u.is(kQzppuDependencyStub))
    return true;
  if (library) return u.library && u.library != library->storage.get();
  return u.library != nullptr;
}

}  // namespace

// For example, "..\Lib/A" is ".._lib_a" after the character pass and "__lib_a" once ".." is
// replaced. The replacing ends because each step shortens the name; a dot left in front goes last.
std::string qzzcxplainname(std::string_view name) {
  std::string out;
  for (char ch : nls::toLower(name)) {
    // The cast keeps the bytes of multi-byte characters, negative where char is signed, from
    // counting as control characters.
    if (ch == '/' || ch == '\\' || static_cast<unsigned char>(ch) < 0x20) ch = '_';
    out += ch;
  }
  // No "..", and no name that starts with a dot (hidden, or a path step).
  for (std::size_t at; (at = out.find("..")) != std::string::npos;) out.replace(at, 2, "_");
  while (!out.empty() && out.front() == '.') out.erase(0, 1);
  return out.empty() ? "conversion" : out;
}

bool qzzcxsetmasks(const std::weak_ptr<qzzcx>& record, std::uint32_t autoMask, std::uint32_t skipMask) {
  const std::shared_ptr<qzzcx> r = record.lock();
  if (!r) return false;
  r->autoMask = autoMask;
  r->skipMask = skipMask;
  return true;
}

std::shared_ptr<qzzcx> qzzcxcreate(common::Env& env, qzpcx& cx, const qzzcxdesc& d) {
  const std::uint32_t source = d.mask & (kQzzcxLibrary | kQzzcxNamespace | kQzzcxUnits);
  if (!source) return nullptr;
  auto r = std::make_shared<qzzcx>();
  r->cx = &cx;
  std::vector<qzppu*> list;
  // The library bit wins over the namespace bit, and a unit list is used only when neither is set.
  if (d.mask & kQzzcxLibrary) {
    if (!d.library || !d.library->ns) {
      env.errors().push(kQzpolNull);
      return nullptr;
    }
    r->library = d.library;
    r->ns = d.library->ns;
  } else if (d.mask & kQzzcxNamespace) {
    r->ns = d.ns;
  }
  if (r->ns) {
    for (std::size_t i = 0; i < r->ns->units.count(); ++i) list.push_back(r->ns->units.at(i));
  } else if ((d.mask & kQzzcxUnits) && !(d.mask & (kQzzcxLibrary | kQzzcxNamespace)) && d.units) {
    list = *d.units;
  } else {
    env.errors().push(kQzppuNull);
    return nullptr;
  }
  for (qzppu* u : list) {
    if (!u) {
      env.errors().push(kQzppuNull);
      return nullptr;
    }
    if (!leftOut(*u, r->library)) r->units.push_back(u);
    // Marking does not follow the filter: a unit that leftOut drops is still marked.
    if ((d.mask & kQzzcxMark) && d.mark && qzpcvmarkv1v2(env, *u, 3)) return nullptr;
  }
  r->append = (d.mask & kQzzcxAppend) && d.append;
  if (d.mask & kQzzcxTitle)
    r->title = std::string(d.title);
  else if (r->library)
    r->title = r->library->name();
  if (d.mask & kQzzcxLogText) r->logText = std::string(d.logText);
  if ((d.mask & kQzzcxReportOnly) && d.reportOnly) r->skipMask = kQzpcvAllKinds;
  // Without a given name or a title the log name stays unset, and qzzcxwritelog then writes
  // nothing.
  if (d.mask & kQzzcxLogName) {
    r->logName = std::string(d.logName);
  } else if (r->title) {
    r->logName = qzzcxplainname(*r->title);
    r->derivedLogName = true;
  }
  qzprfattrs ra;
  ra.mask = kQzprfResourceName;
  ra.resourceName = "cv";
  r->resources = qzprfcreate(env, ra);
  if (!r->resources) return nullptr;
  qzprfattrs g;
  g.mask = kQzprfContainer;
  qzprfget(env, *r->resources, g);
  r->resourceNode = g.container;
  // Returning here drops the only owner, so the destructor hands the resource handle back.
  if (!r->resourceNode) return nullptr;
  return r;
}

std::string qzzcxgpuname(common::Env& env, qzppu& unit) {
  qzppuattrs a;
  a.words(pa::kName);
  if (qzppuget(env, &unit, a) == 0 && a.name.copy && !a.name.copy->empty()) return *a.name.copy;
  if (!unit.context) return {};
  std::string derived = qzppugname(env, *unit.context, unit).value_or("");
  if (derived.size() > kQzppuNameMax) derived.resize(kQzppuNameMax);
  return std::string(qzpputname(env, *unit.context, unit.kind)) + " " + derived;
}

std::optional<std::string> qzzcxsload(common::Env& env, qzzcx& record, std::string_view key) {
  if (!record.resources) return std::nullopt;
  std::string text;
  // Remembers how many errors were pending, so that only those this load adds are removed.
  const int depth = env.errors().count();
  if (qzprftext(env, *record.resources, key, text, kQzprfWhole, true) != 0) {
    // A missing key or file is no error here: callers fall back.
    while (env.errors().count() > depth) env.errors().pop();
    return std::nullopt;
  }
  return text;
}

const std::optional<std::string>& qzzcxcached(common::Env& env, qzzcx& record, qzzcxtext which) {
  const auto i = static_cast<std::size_t>(which);
  // The flag is kept apart from the text so that a missing key is remembered too and not looked up
  // again for every line.
  if (!record.cachedLoaded[i]) {
    record.cached[i] = qzzcxsload(env, record, kCachedKeys[i]);
    record.cachedLoaded[i] = true;
  }
  return record.cached[i];
}

}  // namespace qz

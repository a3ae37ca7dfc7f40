// Names, kinds and clashes of program units: display words of kinds, the
// name a unit goes by, generated and unique names, engine names, full names,
// the kind check against the allowed kinds, and the clash rules.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <utility>

#include "common/env.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "nls/nls.h"
#include "units/qzpns.h"
#include "units/qzpnsidx.h"
#include "units/qzppu.h"
#include "units/qzppuint.h"
#include "units/qzppurun.h"
#include "units/qzpsp.h"

namespace qz {

using namespace unitint;

namespace {

// String number of the display word of a kind code.
unsigned wordNumber(std::uint32_t kind) {
  switch (kind) {
    case 0x2: return 1;
    case 0x4: return 2;
    case 0x8: return 3;
    case 0x10: return 4;
    case 0x20: return 5;
    case 0x40: return 6;
    case 0x80: return 7;
    case 0x54: return 8;
    case 0xaa: return 9;
    case 0x0c: return 10;
    case 0xc0: return 11;
    case 0x30: return 12;
    case 0x100:
    case 0x200:
    case 0x30fc:
    case 0x30fe: return 13;
    case 0xf0: return 14;
    case 0xac: return 17;
    case 0x50: return 22;
    case 0xa0: return 23;
    case 0x400: return 25;
    case 0x800: return 26;
    case 0xc00: return 27;
    case 0x2000:
    case 0x3000: return 28;
    case 0x1000: return 29;
    default: return 15;
  }
}

// A string of module qzppu, looked up once per session.
const std::optional<std::string>& sessionString(common::Env& env, qzpcx& cx, unsigned n) {
  auto& slot = cx.unitWords[n];
  if (!slot) {
    common::ErrorFrame frame(env.errors());
    std::string text;
    if (qzpstfind(env, cx, 0, common::msgcode("qzppu", n), text) == 0) slot = std::move(text);
  }
  return slot;
}

// The generated-name pattern with the id in place of its number directive.
std::string formatId(std::string_view pattern, unsigned id) {
  // "%03u" by hand: this runs for every block typed at the prompt.
  char buffer[12];
  char* end = std::to_chars(buffer, buffer + sizeof buffer, id).ptr;
  std::string digits(static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, 3 - (end - buffer))), '0');
  digits.append(buffer, end);
  std::string out(pattern);
  std::size_t at = out.find("%03u");
  if (at == std::string::npos) return out + digits;
  return out.replace(at, 4, digits);
}

bool isPlainName(std::string_view name) {
  if (name.empty() || !nls::isAllUpper(name)) return false;
  nls::Cursor c(name);
  if (!nls::isAlpha(c.current())) return false;
  for (; !c.atEnd(); c.next()) {
    char32_t ch = c.current();
    if (!nls::isAlnum(ch) && ch != U'_' && ch != U'$' && ch != U'#') return false;
  }
  return true;
}

std::string namespacePath(const qzpns* ns) {
  std::string path;
  for (const qzpns* n = ns; n; n = n->parent) {
    if (!n->name || n->name->empty()) continue;
    std::string part = isPlainName(*n->name) ? *n->name : "\"" + *n->name + "\"";
    path = "/" + part + path;
  }
  return path;
}

}  // namespace

std::string_view qzpputname(common::Env& env, qzpcx& cx, std::uint32_t kind) {
  const auto& s = sessionString(env, cx, wordNumber(kind));
  return s ? std::string_view(*s) : std::string_view("qzpputname ERROR");
}

std::optional<std::string> qzppugenname(common::Env& env, qzpcx& cx) {
  // Ids wrap after 1000: a name still held by a live unit is passed over,
  // and when every one is held the search ends instead of going round.
  for (int tries = 0; tries < 1000; ++tries) {
    std::string name = formatId(cx.unitNamePattern.empty() ? "PU_%03u" : cx.unitNamePattern,
                                qzpcxidgen(cx));
    bool used = false;
    forEachUnit(cx, [&](qzppu& u) {
      used = used || peekNameView(u) == name || (u.generatedName && *u.generatedName == name);
    });
    if (!used) return name;
  }
  env.errors().push(kQzppuNamesExhausted);
  return std::nullopt;
}

std::optional<std::string> qzppugname(common::Env& env, qzpcx& cx, qzppu& u) {
  if (!u.is(kQzppuNameStale)) return u.nameCache;
  std::optional<std::string> name;
  if (auto whole = qzppugsource(env, u)) {
    common::ErrorFrame frame(env.errors());
    name = qzpspname(env, *whole);
  }
  if (!name && head(u).explicitName) name = head(u).explicitName;
  if (!name) {
    if (!u.parent) {
      if (!u.generatedName) u.generatedName = qzppugenname(env, cx);
      name = u.generatedName;
    } else {
      name = qzppugname(env, cx, *u.parent);
    }
  }
  if (!name) return std::nullopt;
  u.nameCache = cutName(*name);
  u.setFlag(kQzppuNameStale, false);
  return u.nameCache;
}

std::optional<std::string> qzppuuniquepuname(common::Env& env, qzpcx& cx) {
  std::string format;
  if (qzpstfind(env, cx, 0, common::msgcode("qzppu", 16), format, 254)) return std::nullopt;
  std::string out;
  std::array<std::int32_t, 1> id{qzpcxidgen(cx)};
  if (qzxstprintf(env, out, 255, format, {}, id)) return std::nullopt;
  return out;
}

std::string qzppugkgn(common::Env&, const qzpns* ns, std::string_view unitName,
                      std::optional<std::string_view> prefix) {
  std::string out = "/";
  if (prefix) {
    out.append(prefix->substr(0, std::min<std::size_t>(prefix->size(), 251)));
  } else if (ns && ns->name && !ns->name->empty()) {
    out.append(ns->name->substr(0, 252));
    out += '/';
  }
  out.append(unitName);
  return out;
}

std::string_view qzppupkgn(std::string_view name) {
  if (name.size() < 2 || name.front() != '/') return name;
  std::size_t at = name.find_last_of(std::string_view("/\x01", 2));
  return name.substr(at + 1);
}

std::optional<std::string_view> qzppugowner(const qzppu& u) {
  if (u.is(kQzppuStoredStub) && u.remote) return std::string_view(u.remote->owner);
  return std::nullopt;
}

common::MsgCode qzppufullnameprop(common::Env& env, qzppu& u, std::string& out) {
  std::string name = u.context ? qzppugname(env, *u.context, u).value_or("") : peekName(u);
  out = namespacePath(head(u).ns) + "/\"" + name + "\"";
  return 0;
}

common::MsgCode qzppugfullname(common::Env& env, qzppu& u, std::string& out) {
  if (auto owner = qzppugowner(u); owner && !owner->empty()) {
    std::string name = u.context ? qzppugname(env, *u.context, u).value_or("") : peekName(u);
    out = std::string(*owner) + "." + name.substr(0, 251);
    if (out.size() > 79) {  // at most 80 bytes with the terminator, cut on a character
      std::size_t n = 0;
      for (nls::Cursor c(out); !c.atEnd() && n + c.currentSize() <= 79; c.next()) n += c.currentSize();
      out.resize(n);
    }
    return 0;
  }
  return qzppufullnameprop(env, u, out);
}

std::string qzppulabel(common::Env& env, qzpcx& cx, qzppu& u) {
  qzppu& h = head(u);
  if (h.title && !h.title->empty() && u.kind == kQzppuBlock) return *h.title;
  std::string name = qzppugname(env, cx, u).value_or("");
  const bool compiled = qzppucompiledunit(u) != 0;
  std::string_view word = qzpputname(env, cx, u.kind);
  const auto& format = sessionString(env, cx, 18);
  std::string m19 = compiled ? "" : sessionString(env, cx, 19).value_or("");
  std::string m20 = compiled ? "" : sessionString(env, cx, 20).value_or("");
  std::string m21 = (h.location && h.location->subKind == 1) ? sessionString(env, cx, 21).value_or("") : "";
  if (!format) return name;
  std::array<std::string_view, 5> args{m19, name, m20, word, m21};
  std::string out;
  common::ErrorFrame frame(env.errors());
  if (qzxstprintf(env, out, 256, *format, args, {})) return name;
  return out;
}

common::MsgCode qzpputvalidate(common::Env& env, qzpcx& cx, qzppu& u) {
  if (!u.source && !u.leading && !u.trailing) return 0;
  qzppu& h = head(u);
  if (h.allowedKinds != kQzppuAnyKind && !(h.allowedKinds & u.kind)) {
    env.errors().push(kQzppuKindRefused, {qzpputname(env, cx, h.allowedKinds)});
    return kQzppuKindRefused;
  }
  return 0;
}

bool qzppukindsclash(std::uint32_t k, std::uint32_t v) {
  if (!(k & kQzppuSpecs) && !(k & kQzppuBodies)) return false;
  return k == v || ((k & kQzppuSpecs) && (v & kQzppuSpecs)) ||
         ((k & kQzppuBodies) && (v & kQzppuBodies)) ||
         ((k & kQzppuPackages) && !(v & kQzppuPackages)) ||
         ((k & kQzppuFunctions) && !(v & kQzppuFunctions)) ||
         ((k & kQzppuProcedures) && !(v & kQzppuProcedures));
}

common::MsgCode qzppugclashes(common::Env& env, qzpcx& cx, qzppu& x,
                              std::optional<std::string_view> name, std::uint32_t kind, qzpns* ns,
                              int& found, std::vector<qzppu*>* list) {
  found = 0;
  if (list) list->clear();
  if (!(cx.mode & kQzpcxClashCheck)) return 0;
  if (!name) kind = x.kind;
  // Only specifications and bodies clash (a block counts as a body).
  if (!(kind & kQzppuSpecs) && !(kind & kQzppuBodies)) return 0;
  std::string nm;
  if (name) {
    nm = *name;
  } else {
    nm = qzppugname(env, cx, x).value_or("");
    ns = head(x).ns;
  }
  // An anonymous block's generated name was chosen free of every live unit's
  // name, so it meets nothing: this spares a walk per block typed at the prompt.
  if (kind == kQzppuBlock && x.generatedName && nm == *x.generatedName) return 0;
  // A unit never clashes with its own edit chain.
  qzppu* xh = qzppuzero(&x);
  const bool xStored = x.is(kQzppuStoredStub);
  // Kinds first: most units cannot clash by kind, and their names need
  // not be looked at (nor copied).
  auto clashes = [&](qzppu& y) {
    if (!qzppukindsclash(kind, y.kind)) return false;
    if (y.is(kQzppuStoredStub) != xStored) return false;
    if (qzppuzero(&y) == xh) return false;
    if (y.is(kQzppuNameStale) && !qzppugname(env, cx, y)) return false;
    return y.nameCache == nm;
  };
  auto refuse = [&]() {
    if (list) list->clear();
    found = 0;
    env.errors().push(kQzppuBuiltinRefused, {nm});
    return kQzppuBuiltinRefused;
  };
  // In a large namespace only the units of that name are looked at.
  auto walk = [&](qzpns& space, auto&& visit) {
    const std::optional<std::vector<qzppu*>> named = qzpnsidxfind(env, space, nm, xh);
    const std::size_t n = named ? named->size() : space.units.count();
    for (std::size_t i = 0; i < n; ++i)
      if (!visit(named ? (*named)[i] : space.units.at(i))) return;
  };
  std::optional<common::MsgCode> refused;
  if (ns) {
    walk(*ns, [&](qzppu* y) {
      if (!clashes(*y)) return true;
      if (y->is(kQzppuBuiltin)) {
        refused = refuse();
        return false;
      }
      found = 1;
      if (!list) return false;
      list->push_back(y);
      return true;
    });
    if (refused) return *refused;
  }
  qzpns* root = cx.rootNamespace;
  if (root && ns != root && !(ns && ns->parent && ns->parent == cx.ownersNamespace)) {
    walk(*root, [&](qzppu* y) {
      if (!y->is(kQzppuBuiltin) || !clashes(*y)) return true;
      refused = refuse();
      return false;
    });
    if (refused) return *refused;
  }
  return 0;
}

common::MsgCode qzppurmclashes(common::Env& env, qzpcx& cx, std::span<qzppu* const> clashing,
                               qzpns* ns, std::string_view name, bool confirm, int& cancelled) {
  cancelled = 0;
  int agreed = 0;
  bool metOwn = false;
  qzpns* other = nullptr;
  std::array<std::string_view, 1> args{name};
  // A unit of this name in the namespace that a run uses, or whose removal
  // would take the compiled form of one a run uses (the block calling the
  // package), refuses the replacement before anything is asked or removed:
  // a specification removed while its body stays would leave neither the
  // old package nor a new one.
  if (confirm && std::any_of(clashing.begin(), clashing.end(), [ns](qzppu* y) { return y->ns == ns; })) {
    std::vector<qzppu*> named;
    unitint::forEachUnit(cx, [&](qzppu& u) {
      if (!u.parent && u.ns == ns && !u.is(kQzppuCompiling) && qzppugname(env, cx, u) == name) named.push_back(&u);
    });
    for (qzppu* u : named)
      if (common::MsgCode rc = qzppurunningwithusers(env, cx, *u)) return rc;
  }
  for (qzppu* y : clashing) {
    if (y->is(kQzppuCompiling)) continue;
    if (y->ns == ns) {
      metOwn = true;
      if (!y->is(kQzppuDependencyStub) && !agreed) {
        if (!confirm) {
          cancelled = 1;
          return 0;
        }
        if (common::MsgCode rc = qzpcxconfirm(env, cx, kQzppuAskRemove, args, agreed)) return rc;
        if (!agreed) {
          cancelled = 1;
          return 0;
        }
      }
      if (common::MsgCode rc = qzppunotify(env, *y, kQzppuEvRemoved, kQzpcxEvRemoved)) return rc;
      if (common::MsgCode rc = qzppudestroy(env, y)) return rc;
      continue;
    }
    if (metOwn) continue;
    if (other && y->ns != other) return 0;
    if (!other) {
      other = y->ns;
      if (cx.mode & kQzpcxToolSession) return 0;
    }
    if (!agreed) {
      if (!confirm) {
        cancelled = 1;
        return 0;
      }
      if (common::MsgCode rc = qzpcxconfirm(env, cx, kQzppuAskHide, args, agreed)) return rc;
      if (!agreed) {
        cancelled = 1;
        return 0;
      }
    }
    // The new unit now hides y in name resolution: what was compiled against
    // y must be compiled again.
    for (qzppu* d : dependantsOf(cx, *y)) {
      // Invalidating one unit may destroy another of the list.
      if (!y->dependsOn.usedBy(d)) continue;
      if (common::MsgCode rc = qzppuinvalidate(env, *d, false, true)) return rc;
    }
  }
  return 0;
}

}  // namespace qz

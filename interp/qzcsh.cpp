// SHOW: the units of the current namespace or of the database, the debug
// actions, the attached and open libraries, the variables of the frame the
// debug scope selects, and the stack frames. Every subject and option is a
// keyword without a value; keywords the listing did not use fail it.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "common/env.h"
#include "db/session.h"
#include "db/statement.h"
#include "engine/compile.h"
#include "exec/qzabp.h"
#include "exec/qzacx.h"
#include "exec/qzatr.h"
#include "exec/qzplv.h"
#include "exec/qzpms.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "interp/qzccokeep.h"
#include "interp/qzcmd.h"
#include "interp/qziin.h"
#include "units/qzpal.h"
#include "units/qzpnd.h"
#include "units/qzpns.h"
#include "units/qzpol.h"
#include "units/qzppu.h"

namespace qz {

namespace {

common::MsgCode msg(int n) { return common::msgcode("qzcsh", n); }

enum class Lang { Plain, Halvec, Java };

// The kind title of a plural keyword: both parts, BODY only, SPEC only.
int kindTitle(int id, bool spec, bool body) {
  int base = 0;
  switch (id) {
    case kw::Packages: base = 2; break;
    case kw::Subprograms: base = 5; break;
    case kw::Procedures: base = 8; break;
    case kw::Functions: base = 11; break;
    case kw::Programs: base = 14; break;
    case kw::Sources: return 36;
    case kw::Classes: return 37;
    default: return 0;
  }
  return spec && body ? base : (body ? base + 1 : base + 2);
}

// The dictionary's rows of stored units whose kind is in the mask.
common::MsgCode listStored(common::Env& env, qziin& in, std::uint32_t mask) {
  qzpcx& cx = in.session();
  if (!qzpocisconnected(env, cx, 0)) {
    env.errors().push(kQzpocNoService);
    return kQzpocNoService;
  }
  struct Type {
    std::string_view name;
    std::uint32_t kind;
  };
  static constexpr Type types[] = {{"PACKAGE", 0x4}, {"PACKAGE BODY", 0x8}, {"FUNCTION", 0x20},
                                   {"PROCEDURE", 0x80}, {"TYPE", 0x400}, {"TYPE BODY", 0x800},
                                   {"JAVA CLASS", 0x1000}, {"JAVA SOURCE", 0x2000}};
  db::Statement st;
  db::Status s = st.prepare(*cx.connection->main.service,
                            "SELECT OWNER, OBJECT_NAME, OBJECT_TYPE FROM ALL_OBJECTS ORDER BY OWNER, OBJECT_NAME, OBJECT_TYPE");
  if (s.ok()) s = st.execute();
  while (s.ok() && (s = st.fetch()).ok()) {
    const std::string type = db::toText(st.value(3));
    for (const Type& t : types) {
      if (t.name != type || !(t.kind & mask)) continue;
      const std::string owner = db::toText(st.value(1)), name = db::toText(st.value(2));
      const std::string word(qzpputname(env, cx, t.kind));
      const std::string_view args[] = {word, owner, name};
      if (common::MsgCode rc = qziinprintf(env, in, msg(31), args)) return rc;
    }
  }
  if (s.number == db::err::kNoDataFound) return 0;
  return qzpocerrpush(env, cx.connection->errHandle, s);
}

// The Java packages of the database: the package parts of the stored
// Java classes' names, each owner's packages once, in order.
common::MsgCode listJavaPackages(common::Env& env, qziin& in) {
  qzpcx& cx = in.session();
  if (!qzpocisconnected(env, cx, 0)) {
    env.errors().push(kQzpocNoService);
    return kQzpocNoService;
  }
  db::Statement st;
  db::Status s = st.prepare(*cx.connection->main.service,
                            "SELECT OWNER, OBJECT_NAME FROM ALL_OBJECTS WHERE OBJECT_TYPE = 'JAVA CLASS' "
                            "ORDER BY OWNER, OBJECT_NAME");
  if (s.ok()) s = st.execute();
  std::set<std::pair<std::string, std::string>> packages;
  while (s.ok() && (s = st.fetch()).ok()) {
    const std::string name = db::toText(st.value(2));
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos || slash == 0) continue;  // the unnamed package
    std::string package = name.substr(0, slash);
    std::replace(package.begin(), package.end(), '/', '.');
    packages.emplace(db::toText(st.value(1)), std::move(package));
  }
  if (s.number != db::err::kNoDataFound) return qzpocerrpush(env, cx.connection->errHandle, s);
  const std::string word(qzpputname(env, cx, 0xc));
  for (const auto& [owner, package] : packages) {
    const std::string_view args[] = {word, owner, package};
    if (common::MsgCode rc = qziinprintf(env, in, msg(31), args)) return rc;
  }
  return 0;
}

common::MsgCode listLocal(common::Env& env, qziin& in, std::uint32_t mask, bool user, bool builtin) {
  qzpcx& cx = in.session();
  if (!cx.currentNamespace) return 0;
  const common::List<qzppu>& units = cx.currentNamespace->units;
  for (std::size_t i = 0; i < units.count(); ++i) {
    qzppu* u = units.at(i);
    if (!u || !(u->kind & mask) || u->transient || u->is(kQzppuDependencyStub) || u->is(kQzppuStoredStub))
      continue;
    if (u->is(kQzppuBuiltin) ? !builtin : !user) continue;
    qzppuattrs a;
    a.words(0, pb::kLabel);
    if (common::MsgCode rc = qzppuget(env, u, a)) return rc;
    const std::string label = a.label.copy.value_or("");
    const std::string_view args[] = {label};
    if (common::MsgCode rc = qziinprintf(env, in, msg(17), args)) return rc;
  }
  return 0;
}

// Step 2: a unit listing when a plural kind keyword is given; 1 when the
// command is to fail.
int units(common::Env& env, qziin& in, std::vector<qzikp>& list, Lang lang) {
  std::optional<qzikp> kind = qzikpprogunitfnd(list, true, true);
  if (!kind) return 0;
  // DDL committed since the last compile, by this session or another
  // process, shows in the listing at once (no run holds a unit it could
  // take away).
  qzpcx& cx = in.session();
  if (!cx.running && (!cx.runList || cx.runList->empty())) qzccosync(env, in, cx);
  const bool stored = qzikpfnd(list, kw::Stored).has_value();
  bool user = true, builtin = false;
  if (!stored) {
    const bool u = qzikpfnd(list, kw::User).has_value(), b = qzikpfnd(list, kw::Builtin).has_value();
    user = !b || u;
    builtin = b;
  }
  bool spec = true, body = true;
  if (lang != Lang::Java) qzikpspecbody(list, spec, body);
  std::uint32_t mask = 0;
  if (qzikpputype(env, *kind, spec, body, mask)) return 1;
  if (lang == Lang::Halvec) {
    mask &= 0xfe;
    if (!mask) {
      env.errors().push(msg(2));
      return 1;
    }
  } else if (lang == Lang::Java) {
    if (!(mask & 0x3000) && mask != 0xc) {
      env.errors().push(msg(2));
      return 1;
    }
    mask = mask == 0xc ? 0 : (mask & 0x3000);
  }
  if (stored && qziinprintf(env, in, msg(30))) return 1;
  if (lang == Lang::Halvec && qziinprintf(env, in, msg(39))) return 1;
  if (lang == Lang::Java && qziinprintf(env, in, msg(38))) return 1;
  if (qziinprintf(env, in, msg(kindTitle(kind->id, spec, body)))) return 1;
  // Java packages are the database's: only a STORED listing has them.
  if (!mask) return stored && listJavaPackages(env, in) ? 1 : 0;
  const common::MsgCode rc = stored ? listStored(env, in, mask) : listLocal(env, in, mask, user, builtin);
  return rc ? 1 : 0;
}

common::MsgCode listActions(common::Env& env, qziin& in, int id) {
  qzpcx& cx = in.session();
  const int title = id == kw::Actions ? 18 : (id == kw::Breakpoints ? 19 : 26);
  if (common::MsgCode rc = qziinprintf(env, in, msg(title))) return rc;
  if (!cx.debugActions || !cx.debugActions->actions) return 0;
  // A disabled action is marked: it lists as an armed one would, yet never stops.
  std::string disabled;
  if (common::MsgCode rc = qzpstfind(env, cx, 0, msg(45), disabled)) return rc;
  const auto show = [&](const qzaac& a, int m, std::span<const std::string_view> t,
                        std::span<const std::int32_t> n) -> common::MsgCode {
    std::string format, line;
    if (common::MsgCode rc = qzpstfind(env, cx, 0, msg(m), format)) return rc;
    if (common::MsgCode rc = qzxstprintf(env, line, 1 << 16, format, t, n)) return rc;
    return qziinmessage(env, in, line + (a.enabled() ? "" : disabled) + "\n");
  };
  for (const auto& a : *cx.debugActions->actions) {
    if (auto* bp = dynamic_cast<qzabp*>(a.get()); bp && id != kw::Triggers) {
      if (bp->unit) {
        const std::string word(qzpputname(env, cx, bp->unit->kind));
        const std::string name = qzppugname(env, cx, *bp->unit).value_or("").substr(0, 29);
        const std::string_view t[] = {word, name};
        const std::int32_t n[] = {bp->id, bp->line};
        if (common::MsgCode rc = show(*bp, 20, t, n)) return rc;
        continue;
      }
      const std::vector<std::int32_t> ex = bp->exceptions.value_or(std::vector<std::int32_t>{});
      if (ex.size() == 1 && ex.front() == -1) {
        const std::int32_t n[] = {bp->id};
        if (common::MsgCode rc = show(*bp, 40, {}, n)) return rc;
        continue;
      }
      // One line: the first number, each further one, the closing text.
      std::string line, part, format;
      auto add = [&](int m, std::span<const std::int32_t> ints) {
        if (qzpstfind(env, cx, 0, msg(m), format) == 0 && qzxstprintf(env, part, 128, format, {}, ints) == 0) line += part;
      };
      for (std::size_t i = 0; i < ex.size(); ++i) {
        const std::int32_t first[] = {bp->id, ex[i]};
        const std::int32_t more[] = {ex[i]};
        if (i == 0) add(41, first);
        else add(42, more);
      }
      add(43, {});
      if (!bp->enabled()) line += disabled;
      if (common::MsgCode rc = qziinmessage(env, in, line + "\n")) return rc;
    } else if (auto* tr = dynamic_cast<qzatr*>(a.get()); tr && id != kw::Breakpoints) {
      const std::int32_t n[] = {tr->id};
      if (tr->triggerKind == 0) {
        if (common::MsgCode rc = show(*tr, 28, {}, n)) return rc;
      } else if (tr->triggerKind == 1) {
        if (common::MsgCode rc = show(*tr, 29, {}, n)) return rc;
      } else if (tr->triggerKind == 2 && tr->unit) {
        const std::string word(qzpputname(env, cx, tr->unit->kind));
        const std::string name = qzppugname(env, cx, *tr->unit).value_or("").substr(0, 29);
        const std::string_view t[] = {word, name};
        const std::int32_t ln[] = {tr->id, tr->line};
        if (common::MsgCode rc = show(*tr, 27, t, ln)) return rc;
      }
    }
  }
  return 0;
}

common::MsgCode listLibraries(common::Env& env, qziin& in) {
  qzpcx& cx = in.session();
  if (common::MsgCode rc = qziinprintf(env, in, msg(21))) return rc;
  if (cx.currentNamespace)
    for (std::size_t i = 0; i < cx.currentNamespace->attached.count(); ++i) {
      const std::string name = cx.currentNamespace->attached.at(i)->name().substr(0, 29);
      const std::string_view t[] = {name};
      if (common::MsgCode rc = qziinprintf(env, in, msg(22), t)) return rc;
    }
  if (common::MsgCode rc = qziinprintf(env, in, msg(34))) return rc;
  // The session's list of every open library, made fresh from the
  // namespaces; the names are copied first, as printing may reach a front
  // end that reads the list again.
  qzpcxattrs all;
  all.mask = {kQzpcxMore, w2::kAllOpen, 0};
  if (common::MsgCode rc = qzpcxget(cx, all)) return rc;
  std::vector<std::string> open;
  if (all.allOpen)
    for (std::size_t i = 0; i < all.allOpen->count(); ++i) open.push_back(all.allOpen->at(i)->name());
  for (const std::string& name : open) {
    const std::string_view t[] = {name};
    if (common::MsgCode rc = qziinprintf(env, in, msg(22), t)) return rc;
  }
  return 0;
}

common::MsgCode listVariables(common::Env& env, qziin& in, int id) {
  qzpcx& cx = in.session();
  qzpxc* xc = nullptr;
  engine::vm::FrameInfo frame;
  if (common::MsgCode rc = qzplvcurlocation(env, cx, xc, frame)) return rc;
  const int title = id == kw::Locals ? 23 : (id == kw::Parameters ? 24 : 25);
  if (common::MsgCode rc = qziinprintf(env, in, msg(title))) return rc;
  common::MsgCode failed = 0;
  auto print = [&](common::Env& e, qzpcx& c, qzplvvar& v) -> common::MsgCode {
    if (id == kw::Parameters && !v.fromParameters) return 0;
    if (id == kw::Variables && v.fromParameters) return 0;
    if (common::MsgCode rc = qzplvprint(e, c, v, 1, nullptr)) {
      failed = rc;
      v.stop = true;
    }
    return 0;
  };
  if (common::MsgCode rc = qzplvtraverse(env, cx, *xc, frame, print)) return rc;
  return failed;
}

common::MsgCode listStack(common::Env& env, qziin& in, int last, bool reverse) {
  qzpcx& cx = in.session();
  qzpmsframe f;
  if (common::MsgCode rc = qzpmsget(env, cx.machineState.get(), last, f)) return rc;
  const int n = f.number;
  // A stored call's machinery is left out, and the frames listed are
  // numbered without it, as SET SCOPE FRAME counts them.
  for (int k = 0; k <= n; ++k) {
    const int i = reverse ? n - k : k;
    if (qzpfrmachinery(env, cx, cx.machineState.get(), i)) continue;
    qzpmsframe fr;
    if (common::MsgCode rc = qzpmsget(env, cx.machineState.get(), i, fr)) return rc;
    std::string textOut;
    if (qzppu* u = qzpfrunit(env, cx, fr.frame)) {
      qzppuattrs a;
      a.words(0, pb::kLabel);
      if (common::MsgCode rc = qzppuget(env, u, a)) return rc;
      textOut = a.label.copy.value_or("").substr(0, 79);
    } else if (!fr.frame.unitName.empty()) {
      // Stored code the session holds no unit of: the database names it.
      textOut = fr.frame.unitName;
      // A named block of stored code is a trigger's body.
      if (fr.frame.unit && fr.frame.unit->kind == kQzppuBlock) {
        std::string word;
        qzpstfind(env, cx, 0, msg(44), word, 30);
        textOut += " - " + word;
      } else if (fr.frame.unit && fr.frame.unit->kind) {
        textOut += " - " + std::string(qzpputname(env, cx, fr.frame.unit->kind));
      }
      textOut = textOut.substr(0, 79);
    } else {
      // A typed block has no unit of its own to name it.
      qzpstfind(env, cx, 0, msg(35), textOut, 30);
    }
    const std::string_view t[] = {textOut};
    const std::int32_t ints[] = {qzpmslisted(env, cx, cx.machineState.get(), i),
                                 static_cast<std::int32_t>(fr.frame.line)};
    if (common::MsgCode rc = qziinprintf(env, in, msg(fr.frame.line ? 32 : 33), t, ints)) return rc;
  }
  return 0;
}

// The first of LOCALS, PARAMETERS, VARIABLES, taken out.
std::optional<qzikp> localFind(std::vector<qzikp>& list) {
  for (int id : {kw::Locals, kw::Parameters, kw::Variables})
    if (auto k = qzikpfnd(list, id)) return k;
  return std::nullopt;
}

}  // namespace

int qzcshexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  qzpcx& cx = in.session();
  std::vector<qzikp> list = pt.keywords;
  Lang lang = Lang::Plain;
  if (qzikpfnd(list, kw::Halvec)) lang = Lang::Halvec;
  else if (qzikpfnd(list, kw::Java)) lang = Lang::Java;
  if (units(env, in, list, lang)) return 1;
  common::MsgCode rc = 0;
  if (auto action = qzikpactionfnd(list, true, true)) {
    rc = listActions(env, in, action->id);
  } else if (qzikpfnd(list, kw::Libraries)) {
    rc = listLibraries(env, in);
  } else if (auto v = localFind(list)) {
    rc = listVariables(env, in, v->id);
  } else if (qzikpfnd(list, kw::Stack)) {
    rc = listStack(env, in, -2, qzikpfnd(list, kw::Reverse).has_value());
  } else if (qzikpfnd(list, kw::Scope)) {
    rc = listStack(env, in, -1, qzikpfnd(list, kw::Reverse).has_value());
  }
  if (rc) return 1;
  return qzikpextra(env, cx, list) ? 1 : 0;
}

}  // namespace qz

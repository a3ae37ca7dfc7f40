// Compiling a program unit through the compiler: messages are kept on the unit.
#include "units/qzppucomp.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <tuple>

#include "common/env.h"
#include "engine/compile.h"
#include "foundation/qzfca.h"
#include "foundation/qzhvs.h"
#include "foundation/qzpcx.h"
#include "foundation/qzper.h"
#include "units/qzpmg.h"
#include "units/qzpnd.h"
#include "units/qzpns.h"
#include "units/qzppu.h"
#include "units/qzppuint.h"
#include "units/qzppulookup.h"
#include "units/qzppurun.h"
#include "units/qzpsd.h"
#include "units/qzpsdfind.h"

namespace qz {

namespace {

// Where the last message of the running compile was found in each piece:
// messages mostly come in text order, so each is located from the one
// before instead of from the text's start.
struct MessageCursor {
  const std::string* text = nullptr;
  qzpmglinestart start;
};
thread_local std::array<MessageCursor, 3>* tCursors = nullptr;

class CursorScope {
 public:
  CursorScope() : was_(tCursors) { tCursors = &cursors_; }
  ~CursorScope() { tCursors = was_; }
  CursorScope(const CursorScope&) = delete;
  CursorScope& operator=(const CursorScope&) = delete;

 private:
  std::array<MessageCursor, 3> cursors_{};
  std::array<MessageCursor, 3>* was_;
};

std::uint32_t locate(common::Env& env, const std::string& text, std::uint32_t piece, std::uint32_t line,
                     std::uint32_t column) {
  const std::size_t index = piece == kQzpmgLeading ? 1 : piece == kQzpmgTrailing ? 2 : 0;
  if (!tCursors) return qzpmglocate(env, text, line, column);
  MessageCursor& c = (*tCursors)[index];
  if (c.text != &text) c = MessageCursor{&text, {}};
  return qzpmglocate(text, line, column, c.start);
}

// Restores the session's current namespace and unit being compiled, and
// lifts the head's compiling flag, on every way out of a compile.
class CompileScope {
 public:
  CompileScope(qzpcx& cx, qzppu& unit) : cx_(cx), ns_(cx.currentNamespace), was_(cx.unitBeingCompiled) {
    cx.unitBeingCompiled = &unit;
  }
  ~CompileScope() {
    cx_.unitBeingCompiled = was_;
    cx_.currentNamespace = ns_;
    if (head_) head_->setFlag(kQzppuCompiling, false);
  }
  CompileScope(const CompileScope&) = delete;
  CompileScope& operator=(const CompileScope&) = delete;
  void compiling(qzppu& head) {
    head_ = &head;
    head.setFlag(kQzppuCompiling, true);
  }

 private:
  qzpcx& cx_;
  qzpns* ns_;
  qzppu* was_;
  qzppu* head_ = nullptr;
};

// The resolution record of the unit in its own namespace names the unit
// itself: one borrowed from a parent or naming another unit is replaced.
void ownRecord(common::Env& env, qzpcx& cx, qzpns& ns, const std::string& name, qzppu& unit) {
  const bool body = qzpnsrbodykind(unit.kind);
  qzpnsrtable& table = body ? ns.bodyResolutions : ns.resolutions;
  auto it = table.find(name);
  if (it != table.end() && it->second->unit == &unit && it->second->ns == &ns) return;
  if (it != table.end()) qzpnsrremove(env, name, nullptr, ns, body);
  const std::uint32_t type = unit.is(kQzppuDebugStub) ? kQzpnsrDebugStub : kQzpnsrUnit;
  if (auto r = qzpnsrcreate(env, ns, name, unit.kind, &unit, nullptr, nullptr, nullptr, type))
    qzpnsradd(ns, name, std::move(r), body);
  (void)cx;
}

}  // namespace

common::MsgCode qzppucmsg(common::Env& env, qzppu& u, std::uint32_t number, std::uint32_t second,
                          std::uint32_t line, std::uint32_t column, std::string_view text) {
  if (number == 0 && std::any_of(u.messages.begin(), u.messages.end(),
                                 [](const auto& m) { return m->second == 0x7fffffff; }))
    return 0;
  qzpmgattrs a;
  a.number = number;
  a.second = second;
  std::uint32_t piece = kQzpmgMain;
  // A message with no place (the compile's summary) stays without one.
  if ((!u.leading && !u.trailing) || line == 0) {
    a.line = line;
    a.column = column;
  } else {
    const std::uint32_t l = line > 0 ? line - 1 : line, c = column > 0 ? column - 1 : column;
    std::uint32_t L1 = 0, C1 = 0, L2 = 0, C2 = 0;
    qzpputextsize(env, u.leading ? std::optional<std::string_view>(*u.leading) : std::nullopt, L1, C1);
    qzpputextsize(env, u.source ? std::optional<std::string_view>(*u.source) : std::nullopt, L2, C2);
    const std::uint32_t E = L1 + L2, F = L2 == 0 ? C1 + C2 : C2;
    if (l < L1 || (l == L1 && c < C1)) {
      a.line = l + 1;
      a.column = c + 1;
      piece = kQzpmgLeading;
    } else if (l < E || (l == E && c < F)) {
      a.line = l - L1 + 1;
      a.column = (l == L1 ? c - C1 : c) + 1;
    } else {
      a.line = l - E + 1;
      a.column = (l == E ? c - F : c) + 1;
      piece = kQzpmgTrailing;
    }
  }
  std::string copy(text);
  a.text.text = copy.c_str();
  a.text.length = copy.size();
  a.piece = piece;
  a.mask = kQzpmgNumber | kQzpmgSecond | kQzpmgLine | kQzpmgColumn | kQzpmgText | kQzpmgPiece;
  const std::optional<std::string>& where =
      piece == kQzpmgLeading ? u.leading : piece == kQzpmgTrailing ? u.trailing : u.source;
  if (where) {
    a.offset = locate(env, *where, piece, a.line, a.column);
    a.mask |= kQzpmgOffset;
  }
  std::unique_ptr<qzpmg> m = qzpmgcreate(env, a);
  if (!m) return env.errors().last();
  // The list reads in the text's order, whatever order the compiler found
  // things in; messages without a place stay last.
  auto rank = [](const qzpmg& g) {
    const std::uint32_t p = g.piece == kQzpmgLeading ? 0 : g.piece == kQzpmgTrailing ? 2 : 1;
    return std::tuple(g.line == 0, p, g.line, g.column);
  };
  const auto at = std::upper_bound(u.messages.begin(), u.messages.end(), m,
                                   [&](const auto& x, const auto& y) { return rank(*x) < rank(*y); });
  u.messages.insert(at, std::move(m));
  return qzppunotify(env, u, kQzppuEvMessage, kQzpcxEvMessage);
}

common::MsgCode qzppuinvbody(common::Env& env, qzppu& spec) {
  if (!spec.context || !(spec.kind & (kQzppuPackageSpec | kQzppuTypeSpec))) return 0;
  const std::uint32_t bodyKind = (spec.kind & kQzppuPackageSpec) ? kQzppuPackageBody : kQzppuTypeBody;
  const std::string name = unitint::peekName(spec);
  // The body still lists the specification though the specification's own
  // list was cleared for its compile.
  for (qzppu* d : unitint::dependantsOf(*spec.context, spec)) {
    if (d->kind != bodyKind || d->parent || !spec.dependsOn.usedBy(d) || unitint::peekName(*d) != name) continue;
    if (common::MsgCode rc = qzppuinvalidate(env, *d, true, true)) return rc;
  }
  return 0;
}

common::MsgCode qzppuluapply(common::Env& env, qzppu& u, bool specChanged,
                             const std::vector<qzppu*>& dependants, int errors) {
  common::MsgCode first = 0;
  auto keep = [&](common::MsgCode rc) {
    if (rc && !first) first = rc;
  };
  if (u.context && unitint::head(u).is(kQzppuCompiled)) keep(qzppudinstantiate(env, u));
  const bool invalidate = !(errors == 0 && (!specChanged || u.kind == kQzppuPackageBody));
  if (invalidate && u.context) {
    for (qzppu* d : dependants) {
      // An observer may have destroyed a unit of the list meanwhile, or an
      // earlier step invalidated it: either way it no longer lists u.
      if (!u.dependsOn.usedBy(d)) continue;
      keep(qzppuinvalidate(env, *d, true, false));
    }
  }
  keep(qzppuinvbody(env, u));
  if (errors == 0 && u.context && u.ns) {
    std::string name = unitint::peekName(u);
    int found = 0;
    std::vector<qzppu*> clashing;
    keep(qzppugclashes(env, *u.context, u, name, u.kind, u.ns, found, &clashing));
    std::erase_if(clashing, [](qzppu* c) { return !c->is(kQzppuDependencyStub); });
    int cancelled = 0;
    if (!clashing.empty()) keep(qzppurmclashes(env, *u.context, clashing, u.ns, name, false, cancelled));
  }
  return first;
}

int qzppucompile(common::Env& env, qzppu& u) {
  qzpcx* cxp = u.context;
  if (!cxp || !cxp->canCompile) {
    env.errors().push(kQzppuNoCompiler);
    return kQzppuCompileFailed;
  }
  qzpcx& cx = *cxp;
  // DDL committed since the last compile first invalidates what was
  // compiled against the objects it changed.
  if (!u.remote) qzpndsync(env, cx);
  CompileScope scope(cx, u);
  qzppu& h = *qzppuzero(&u);
  if (h.is(kQzppuBuiltin)) {
    env.errors().push(kQzppuBuiltinRefused);
    return kQzppuCompileFailed;
  }
  // A unit read back from its compiled image alone has nothing to compile.
  if (qzppuimageonly(h)) {
    env.errors().push(kQzppuNoSource, {unitint::peekName(h)});
    return kQzppuCompileFailed;
  }
  // Not while a run, going or paused, uses it: the run would go on with
  // code its source no longer shows.
  if (qzppurunning(env, cx, &h)) return kQzppuCompileFailed;
  if (h.is(kQzppuCompiling)) {
    env.errors().push(kQzppuNoName);
    return kQzppuCompileFailed;
  }
  scope.compiling(h);
  std::optional<std::string> name = qzppugname(env, cx, u);
  if (!name || u.is(kQzppuDependencyStub)) return kQzppuCompileFailed;
  qzpns* ns = unitint::head(u).ns;
  if (ns && ns != cx.currentNamespace && qzpnscurrent(env, ns)) return kQzppuCompileFailed;
  if (qzpputvalidate(env, cx, u)) return kQzppuCompileFailed;
  if (!u.parent) {
    int found = 0;
    if (qzppugclashes(env, cx, u, *name, u.kind, ns, found, nullptr)) return kQzppuCompileFailed;
    if (found) {
      std::array<std::string_view, 1> args{*name};
      int yes = 0;
      if (qzpcxconfirm(env, cx, kQzppuAskClash, args, yes)) return kQzppuCompileFailed;
      if (!yes) return kQzppuCompileCancelled;
    }
  }
  // An edit copy is compiled under its parent's name and record.
  if (ns && !u.parent) ownRecord(env, cx, *ns, *name, u);
  if (qzppunotify(env, u, kQzppuEvCompileStart, kQzpcxEvCompileStart)) return kQzppuCompileFailed;

  std::vector<qzppu*> dependants;
  if (qzppucompiledunit(h)) dependants = qzppurdon(env, cx, h, true);
  const bool hadForm = u.checked != nullptr;
  const std::uint64_t oldSignature = u.specSignature;
  if (qzppuinvalidate(env, u, false, false)) return kQzppuCompileFailed;

  std::optional<std::string> whole = qzppugsource(env, u);
  if (!whole) return kQzppuCompileFailed;
  // The limit is in characters: UTF-8 continuation bytes are not counted.
  const auto characters = static_cast<std::size_t>(std::count_if(
      whole->begin(), whole->end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  if (cx.largeSourceConfirm && characters > kQzppuLargeSource) {
    std::string length = std::to_string(characters), limit = std::to_string(kQzppuLargeSource);
    std::array<std::string_view, 3> args{*name, length, limit};
    int yes = 0;
    if (qzpcxconfirm(env, cx, kQzppuAskLarge, args, yes)) return kQzppuCompileFailed;
    if (!yes) return kQzppuCompileCancelled;
  }

  // Messages found by the compiler go to the unit as they come.
  u.messages.clear();
  CursorScope cursors;
  qzpsdunits units(env, cx);
  qzpsdhosts hosts(env, cx);
  engine::CompileOptions options;
  options.hosts = &hosts;
  // Tables, views and queries are described by the connected database; the
  // ones described become the unit's dependency stubs.
  // Without a database nothing is described: a unit that needs it is not
  // compiled then.
  std::optional<qzpnddescriber> describer;
  qzpndoffline offline;
  if (db::Session* database = qzpnddatabase(env, cx)) {
    describer.emplace(*database);
    options.describer = &*describer;
  } else {
    options.describer = &offline;
  }
  // A conversion callback in the service vector makes this a version-1
  // tolerant compile whose reports go to the callback.
  const qzpsdconversion convert = qzpsdgetconversion(cx.serviceVector.get());
  options.version1 = convert != nullptr;
  // The standard extensions, as the session's own units of those names.
  for (const auto& ext : cx.standardExtensions) {
    if (ext.name == *name) continue;
    qzppu* e = qzpsdfindpu(env, cx, ext.name, 0x200);
    if (e && qzpsdbuiltin(env, cx, *e)) options.extensions.push_back(e->checked);
  }
  common::MsgCode sinkFailure = 0;
  auto sink = [&](const engine::Diagnostic& d) {
    common::MsgCode rc = qzpsdcmsg(env, cx, d);
    if (rc && !sinkFailure) sinkFailure = rc;
  };
  // A kernel error raised inside (a unit lookup of the compiler that
  // fails) ends the compile: the kernel's messages are shown, and say why.
  engine::CompileResult result;
  if (whole->empty()) {
    env.errors().push(kQzpluEmptySource);
  } else if (!qzfcaprotect(env, cx, qzfcaon::Explain, [&] {
        auto view = [](const std::optional<std::string>& t) { return t ? std::string_view(*t) : std::string_view(); };
        const std::string_view leading = view(u.leading), source = view(u.source), trailing = view(u.trailing);
        qzhvsinstance* instance = (u.kind & kQzppuBlock) ? qzhvsof(cx) : nullptr;
        result = instance ? instance->compileMemo.compile(leading, source, trailing, options, &units, sink)
                          : engine::compileUnit(leading, source, trailing, options, &units, sink);
      })) {
    qzfcakgerr(env, cx);
    return kQzppuCompileFailed;
  }
  if (convert) {
    for (const engine::ConversionReport& r : result.conversions)
      convert(nullptr, cx, r.code, r.line, r.column, r.text.empty() ? nullptr : r.text.c_str());
  }
  if (!offline.first().empty()) {
    // What the compiler said without the tables' columns follows from the
    // missing connection: that is the one message, at its first error.
    engine::Diagnostic d;
    for (const engine::Diagnostic& e : result.diagnostics)
      if (e.isError() && e.line != 0) {
        d.line = e.line;
        d.column = e.column;
        break;
      }
    bool cut = false;
    qzperfind(env, cx, kQzppuNotConnected, d.text, 512, cut);
    if (const std::size_t at = d.text.find("%s"); at != std::string::npos) d.text.replace(at, 2, offline.first());
    d.number = kQzppuNotConnectedMessage;
    d.second = static_cast<std::uint32_t>(engine::Severity::Error);
    u.messages.clear();
    result.diagnostics.clear();
    result.unit.reset();
    sink(d);
    result.diagnostics.push_back(std::move(d));
  }
  int errors = 0;
  for (const engine::Diagnostic& d : result.diagnostics)
    if (d.isError() || d.second == static_cast<std::uint32_t>(engine::Severity::Fatal)) ++errors;
  if (!result.unit && errors == 0) errors = 1;

  if (errors == 0) {
    u.checked = result.unit;
    u.specSignature = result.signature;
    u.setFlag(kQzppuModified, true);
    u.dependsOn.clear();
    for (qzppu* d : units.used())
      if (d != &u) u.dependsOn.append(d);
    if (describer) qzpnddon(env, cx, u, describer->described());
  }
  u.setFlag(kQzppuCompiled, true);
  const bool specChanged = !hadForm || errors != 0 || u.specSignature != oldSignature;
  if (!u.parent) {
    if (qzppuluapply(env, u, specChanged, dependants, errors)) return kQzppuCompileFailed;
  }
  if (qzppunotify(env, u, kQzppuEvCompileEnd, 0)) return kQzppuCompileFailed;
  if (qzppunotify(env, u, kQzppuEvResults, kQzpcxEvResults)) return kQzppuCompileFailed;
  if (sinkFailure) return kQzppuCompileFailed;
  return errors == 0 ? kQzppuCompileOk : kQzppuCompileErrors;
}

}  // namespace qz

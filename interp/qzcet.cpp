// SET (the debug scope, and the current namespace) and LIST (the source of
// a unit at a location).
#include <string>

#include "common/env.h"
#include "engine/compile.h"
#include "exec/qzpms.h"
#include "exec/qzpprstop.h"
#include "foundation/qzpst.h"
#include "interp/qzcmd.h"
#include "interp/qziin.h"
#include "units/qzpns.h"

namespace qz {

namespace {
constexpr common::MsgCode kEtNoScope = common::msgcode("qzcet", 1);
constexpr common::MsgCode kEtNoNamespace = common::msgcode("qzcet", 2);
constexpr common::MsgCode kEtBadName = common::msgcode("qzcet", 4);
constexpr common::MsgCode kEtNoNamespaceName = common::msgcode("qzcet", 5);
constexpr common::MsgCode kEtUnknownNamespace = common::msgcode("qzcet", 6);
}  // namespace

int qzcetexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  std::vector<qzikp> list = pt.keywords;
  qzpcx& cx = in.session();
  if (auto nsKw = qzikpfnd(list, kw::Namespace)) {
    if (nsKw->names.empty() || (nsKw->names.front().parts.empty() && !nsKw->names.front().absolute)) {
      env.errors().push(kEtNoNamespaceName);
      return 1;
    }
    // Every part names a namespace: the lookup takes the parts before the
    // last as the namespace, so an empty unit part follows them.
    const qzisn& n = nsKw->names.front();
    qzpnsqname q;
    q.absolute = n.absolute;
    for (std::size_t i = 0; i < n.parts.size(); ++i) q.parts.push_back({n.parts[i], n.quoted[i]});
    q.parts.push_back({});
    qzpns* ns = qzpnsfind(env, cx, q);
    if (!ns) {
      env.errors().push(kEtUnknownNamespace, {n.typed.substr(0, 64)});
      return 1;
    }
    if (qzpnscurrent(env, ns)) return 1;
    const std::string name = ns->name.value_or("/");
    const std::string_view args[] = {name};
    if (qziinprintf(env, in, kEtNoNamespace, args)) return 1;
    return qzikpextra(env, cx, list) ? 1 : 0;
  }
  if (!qzikpfnd(list, kw::Scope)) {
    env.errors().push(kEtNoScope);
    return 1;
  }
  int how = kQzpmsUp;
  int count = 1;
  std::string unitName;
  std::uint32_t kinds = 0x30FE;
  if (auto frame = qzikpfnd(list, kw::Frame)) {
    how = kQzpmsTo;
    count = frame->ints.empty() ? 0 : frame->ints.front();
  } else if (qzikpfnd(list, kw::Outermost)) {
    how = kQzpmsTop;
  } else if (qzikpfnd(list, kw::Innermost)) {
    how = kQzpmsBottom;
  } else {
    if (qzikpfnd(list, kw::Up)) how = kQzpmsUp;
    else if (qzikpfnd(list, kw::Down)) how = kQzpmsDown;
    if (auto c = qzikpfnd(list, kw::Count); c && !c->ints.empty()) count = c->ints.front();
    if (auto unit = qzikpprogunitfnd(list)) {
      if (qzikpputype(env, *unit, false, true, kinds)) return 1;
      if (unit->names.empty()) {
        env.errors().push(kEtBadName);
        return 1;
      }
      unitName = qzisngname(env, kQzisnPath | kQzisnUpper, unit->names.front(), '.').value_or("");
      if (unitName.empty()) {
        env.errors().push(kEtBadName);
        return 1;
      }
    }
  }
  // A frame is named by its number in a stack listing, which leaves out a
  // stored call's machinery.
  if (how == kQzpmsTo && qzpmsabsolute(env, cx, cx.machineState.get(), count, count)) return 1;
  if (qzpmsscope(env, cx.machineState.get(), how, count, unitName, kinds)) return 1;
  // The source at the new scope: ".LIST SCOPE".
  std::string list1 = "list", scope = "SCOPE";
  qzpstfind(env, cx, 0, common::msgcode("qzcli", 1), list1, 29);
  qzpstfind(env, cx, 0, common::msgcode("qzikw", kw::Scope), scope, 29);
  {
    const std::string saved = in.input;
    const qziprcarry savedScan = in.inputScan;
    qziininterpret(env, in, "." + list1 + " " + scope + "\n", true);
    in.input = saved;
    in.inputScan = savedScan;
  }
  return qzikpextra(env, cx, list) ? 1 : 0;
}

int qzcliexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  std::vector<qzikp> list = pt.keywords;
  qzpcx& cx = in.session();
  qzppu* unit = nullptr;
  std::int32_t line = 0;
  const bool here = qzikphas(list, kw::Here), scope = qzikphas(list, kw::Scope);
  if (qzikpsrclocation(env, in, list, unit, line)) return 1;
  if (unit && in.currentLine && in.currentLine(env, in, in.callbackData, &pt, *unit, line)) return 1;
  // Stored code the session holds no unit for (a trigger's body): its line
  // as the database keeps it.
  if (!unit && (here || scope)) {
    qzpmsframe f;
    common::ErrorFrame quiet(env.errors());
    if (!qzpmsget(env, cx.machineState.get(), here ? -2 : -1, f) && !f.frame.unitName.empty())
      qzpprshowline(env, cx, f.frame.unitName, f.frame.unit ? f.frame.unit->kind : 0, f.frame.line);
  }
  return qzikpextra(env, cx, list) ? 1 : 0;
}

}  // namespace qz

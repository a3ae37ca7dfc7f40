// ENABLE and DISABLE: debug actions, logging, the compiler, the release
// debug options, confirmations.
#include <string>

#include "common/env.h"
#include "exec/qzacx.h"
#include "foundation/qzpsu.h"
#include "interp/qzcmd.h"
#include "interp/qziin.h"

namespace qz {

namespace {

// Switches session and interpreter settings on or off through one routine, toggle, which both
// commands call with a different flag. The flag also selects the message module, qzcen or qzcds,
// with the same numbers in each. NOCONFIRM is handled first and can accompany another option;
// after it just one branch runs, and keywords left in the copied list go to the closing check.
constexpr std::uint32_t kGroupBits = 0x7F800000;  // bits 23 to 30
// Equals 0x0D000000, wholly inside kGroupBits, so clearing the group removes these bits too.
constexpr std::uint32_t kReleaseDebug = (1u << 24) | (1u << 26) | (1u << 27);

int toggle(common::Env& env, qziin& in, qzipt& pt, bool on) {
  const char* module = on ? "qzcen" : "qzcds";
  const common::MsgCode missing = common::msgcode(module, 1);
  const common::MsgCode reportId = common::msgcode(module, 2);
  const common::MsgCode reportLog = common::msgcode(module, 3);
  const common::MsgCode reportSize = common::msgcode(module, 4);
  std::vector<qzikp> list = pt.keywords;
  qzpcx& cx = in.session();
  if (list.empty()) {
    env.errors().push(reportId);
    return 1;
  }
  // NOCONFIRM counts: each ENABLE needs its DISABLE.
  if (qzikpfnd(list, kw::Noconfirm)) {
    if (on ? qzpsusuppress(env, cx, 0, common::msgcode("qzpsu", 0))
           : qzpsuunsuppress(env, cx, 0, common::msgcode("qzpsu", 0)))
      return 1;
  }
  if (auto action = qzikpactionfnd(list)) {
    for (std::int32_t id : action->ints) {
      qzaac* a = cx.debugActions ? qzaacfind(*cx.debugActions, id) : nullptr;
      if (!a) {
        env.errors().push(missing, {std::to_string(id).substr(0, 10)});
        return 1;
      }
      const std::int32_t ints[] = {id};
      qziinprintf(env, in, reportId, {}, ints);
      if (qzaacset(env, *a, on ? 1 : 0)) return 1;
    }
  } else if (qzikpfnd(list, kw::Log)) {
    // Read before the flag changes, so observers hear only of a real switch: a second ENABLE LOG
    // prints its message but notifies nobody.
    const bool was = in.flags & kQziinLogging;
    if (on) in.flags |= kQziinLogging;
    else in.flags &= ~kQziinLogging;
    if (was != on) in.observers.notify(env, &in, on ? kQziinEvLogOn : kQziinEvLogOff);
    qziinprintf(env, in, reportLog);
  } else if (qzikpfnd(list, 107)) {  // COMPILER
    // With SIZE only the large-source confirmation changes; canCompile keeps its value.
    if (qzikpfnd(list, 108)) {       // SIZE
      cx.largeSourceConfirm = on ? 1 : 0;
      qziinprintf(env, in, reportSize);
    } else {
      cx.canCompile = on;
    }
  } else if (qzikpfnd(list, 110)) {  // RELEASE
    if (on) {
      cx.mode |= kQzpcxRestricted;
      // From a full group, plain RELEASE leaves none of the eight bits, and RELEASE DEBUG leaves
      // three.
      cx.mode = (cx.mode & ~kGroupBits) | (qzikpfnd(list, kw::Debug) ? kReleaseDebug : 0);
    } else {
      cx.mode &= ~kQzpcxRestricted;
      // Sets the whole group whatever it held before ENABLE; an earlier partial setting is not
      // brought back.
      cx.mode |= kGroupBits;
    }
  } else {
    qzikpfnd(list, 123);  // RESERVED: nothing
  }
  return qzikpextra(env, cx, list) ? 1 : 0;
}

}  // namespace

int qzcenexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) { return toggle(env, in, pt, true); }
int qzcdsexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) { return toggle(env, in, pt, false); }

}  // namespace qz

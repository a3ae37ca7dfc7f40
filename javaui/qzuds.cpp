// The debugger-UI session: one per UI context.
#include "javaui/qzuds.h"

#include <array>
#include <functional>

#include "common/env.h"
#include "javaui/sqzji.h"

namespace qz {

namespace {

// Ties a pane's menu command to the name the Java side is given and to its bit in the session's
// paneBits.
struct PaneRow {
  std::uint16_t id;
  std::string_view name;
  std::uint32_t bit;
};

// Bits must stay distinct, since paneBits holds one flag per pane: 0x6 there means that Stack and
// Variables are shown.
constexpr std::array<PaneRow, 9> kPanes{{
    {0x6201, "Debug Console", 0x1},
    {0x6202, "Stack", 0x2},
    {0x6203, "Variables", 0x4},
    {0x6204, "Watch", 0x8},
    {0x6205, "Form Values", 0x10},
    {0x6206, "Breakpoints", 0x20},
    {0x6207, "Triggers", 0x40},
    {0x6208, "Packages", 0x80},
    {0x6209, "Globals", 0x100},
}};

// Dialogs have no bit because the session keeps no record of which are open.
struct DialogRow {
  std::uint16_t id;
  std::string_view name;
};

constexpr std::array<DialogRow, 3> kDialogs{{
    {0x6214, "Break"},
    {0x6216, "Break On Exception"},
    {0x6215, "Debug Trigger"},
}};

// The commands whose enabling follows the state, in update order.
constexpr std::array<std::uint16_t, 8> kStateCommands{kCmdAttach, kCmdGo,  kCmdInto, kCmdOut,
                                                      kCmdOver,   kCmdRunTo, kCmdStop, kCmdPause};

// One flag for the process, not one per session: an attach asked in one session keeps Attach off
// in the others when their menus are updated.
bool attachPending = false;

common::MsgCode textCommand(qzuds& s, std::string_view method, std::string_view name) {
  java::JValue arg[] = {java::JValue::str(name)};
  return s.callVoid(method, arg);
}

}  // namespace

qzuds::qzuds(qzudscontext& o) : owner(o) {}
qzuds::~qzuds() = default;

common::MsgCode qzuds::call(std::string_view method, std::span<const java::JValue> args, java::JValue& result) {
  return sqzjireport(owner.env, helper.call(sessionClass, sessionObject, method, args, result));
}

common::MsgCode qzuds::callVoid(std::string_view method, std::span<const java::JValue> args) {
  java::JValue none;
  return call(method, args, none);
}

// The class reference is local, so it lasts just for this call. If the class can't be taken, the
// method is not tried and that status is reported instead.
common::MsgCode qzuds::callOn(const java::Ref& object, std::string_view method, std::span<const java::JValue> args,
                              java::JValue& result) {
  java::Ref cls;
  if (int s = helper.objectClass(object, cls)) return sqzjireport(owner.env, s);
  return sqzjireport(owner.env, helper.call(cls, object, method, args, result));
}

bool qzudsattachpending() { return attachPending; }
void qzudssetattachpending(bool on) { attachPending = on; }

// Slots whose bit is clear keep their values. Bits 0x1, 0x40 and 0x80 have no effect here, so
// owner, state and host frames can't be changed this way. The hook and its data share one bit and
// change together.
common::MsgCode qzudsset(qzuds& s, const qzudsdesc& d) {
  if (d.mask & 0x2) s.hostWord = d.hostWord;
  if (d.mask & 0x4) {
    s.hook = d.hook;
    s.hookData = d.hookData;
  }
  if (d.mask & 0x8) {
    s.hostPair[0] = d.hostPair[0];
    s.hostPair[1] = d.hostPair[1];
  }
  if (d.mask & 0x20) s.toolbar = d.toolbar;
  if (d.mask & 0x10) s.menuWindow = d.menuWindow;
  return 0;
}

// Fills only the slots asked for and leaves the rest of the descriptor as the caller had it. The
// owner slot points to the session's own context, which the caller does not own.
common::MsgCode qzudsget(const qzuds& s, qzudsdesc& d) {
  if (d.mask & 0x1) d.owner = &s.owner;
  if (d.mask & 0x2) d.hostWord = s.hostWord;
  if (d.mask & 0x4) {
    d.hook = s.hook;
    d.hookData = s.hookData;
  }
  if (d.mask & 0x8) {
    d.hostPair[0] = s.hostPair[0];
    d.hostPair[1] = s.hostPair[1];
  }
  if (d.mask & 0x20) d.toolbar = s.toolbar;
  if (d.mask & 0x10) d.menuWindow = s.menuWindow;
  if (d.mask & 0x40) d.state = static_cast<int>(s.state);
  if (d.mask & 0x80) d.hostFrames = s.hostFrames;
  return 0;
}

namespace {

// Attach is off while an attach is asked; a failed one turns it on again,
// so the user can correct the address or token and try once more.
common::MsgCode attaching(qzuds& s, const std::function<common::MsgCode()>& call) {
  // Raised before the call, because qzudsenabledin reads the flag and a menu update would
  // otherwise turn Attach on again. After a success it stays raised; qzudsstop lowers it.
  qzudssetattachpending(true);
  qzudsenable(s, kCmdAttach, false);
  const common::MsgCode rc = call();
  if (rc) {
    qzudssetattachpending(false);
    qzudsenable(s, kCmdAttach, true);
  }
  return rc;
}

}  // namespace

common::MsgCode qzudsattach(qzuds& s) {
  return attaching(s, [&] { return s.callVoid("attach"); });
}

common::MsgCode qzudsattachto(qzuds& s, std::string_view address, std::string_view token) {
  java::JValue args[] = {java::JValue::str(address), java::JValue::str(token)};
  const common::MsgCode rc = attaching(s, [&] { return s.callVoid("attachTo", args); });
  // The user reads why the program could not be attached, not the
  // helper's status.
  common::ErrorStack& errors = s.owner.env.errors();
  // The Java reason is the entry's second argument, so an entry with fewer than two is left as it
  // stands.
  if (rc != kSqzjiFailed || !errors.entry(-1) || errors.entry(-1)->args.size() < 2) return rc;
  std::string why = errors.entry(-1)->args[1];
  // Strips the joining punctuation: ": refused" becomes "refused". If only nothing or "." remains,
  // there is no reason to show and the first report stays.
  if (why.rfind(": ", 0) == 0) why.erase(0, 2);
  if (why.empty() || why == ".") return rc;
  // The old entry goes first, so one failed attach leaves one message, not two.
  errors.pop();
  errors.push(kQzudsNotAttached, {why});
  return kQzudsNotAttached;
}

common::MsgCode qzudswatch(qzuds& s, std::string_view expression) { return textCommand(s, "addWatch", expression); }
common::MsgCode qzudsassign(qzuds& s, std::string_view assignment) { return textCommand(s, "assign", assignment); }

common::MsgCode qzudsgo(qzuds& s) { return s.callVoid("go"); }
common::MsgCode qzudspause(qzuds& s) { return s.callVoid("pause"); }

common::MsgCode qzudsstop(qzuds& s) {
  // A failed stop leaves the pending flag and the Attach command untouched, as the program may
  // still be attached.
  if (common::MsgCode e = s.callVoid("stop")) return e;
  qzudssetattachpending(false);
  qzudsenable(s, kCmdAttach, true);
  return 0;
}

common::MsgCode qzudsinto(qzuds& s) { return s.callVoid("stepInto"); }
common::MsgCode qzudsover(qzuds& s) { return s.callVoid("stepOver"); }
common::MsgCode qzudsout(qzuds& s) { return s.callVoid("stepOut"); }
common::MsgCode qzudstoggle(qzuds& s, std::string_view pane) { return textCommand(s, "togglePane", pane); }
common::MsgCode qzudsopen(qzuds& s, std::string_view dialog) { return textCommand(s, "openDialog", dialog); }
common::MsgCode qzudsclose(qzuds& s, std::string_view dialog) { return textCommand(s, "closeDialog", dialog); }

std::optional<std::string_view> qzudsid2name(std::uint32_t id) {
  // Higher bits are dropped before the lookup, so 0x16202 is still found as 0x6202, "Stack".
  const auto low = static_cast<std::uint16_t>(id & 0xFFFF);
  for (const PaneRow& p : kPanes)
    if (p.id == low) return p.name;
  for (const DialogRow& d : kDialogs)
    if (d.id == low) return d.name;
  return std::nullopt;
}

// The match is exact, including case, and dialog names such as "Break" give 0.
std::uint32_t qzudspanebit(std::string_view pane) {
  for (const PaneRow& p : kPanes)
    if (p.name == pane) return p.bit;
  return 0;
}

bool qzudsenabledin(qzudsstate state, std::uint16_t id) {
  switch (state) {
    // Names the exceptions, so a command added to kStateCommands is on while suspended unless it
    // is listed here.
    case qzudsstate::Suspended: return id != kCmdAttach && id != kCmdPause;
    case qzudsstate::Running: return id == kCmdStop || id == kCmdPause;
    case qzudsstate::StopOnly: return id == kCmdStop;
    // Covers None and Listening: only Attach can be on, and not while an attach is pending.
    default: return id == kCmdAttach && !qzudsattachpending();
  }
}

// Menu and tool bar are set independently: without a menu in focus the button still changes, and a
// zero tool bar is skipped.
void qzudsenable(qzuds& s, std::uint16_t id, bool on) {
  qzudshost& host = s.owner.host;
  if (host.focusHasMenu()) host.enableMenuCommand(id, on);
  if (s.toolbar) host.setToolbarButton(s.toolbar, id, on);
}

common::MsgCode qzudsupdate(qzuds& s) {
  for (std::uint16_t id : kStateCommands) qzudsenable(s, id, qzudsenabledin(s.state, id));
  // Check marks are rebuilt from paneBits and cleared as well as set, so this also repairs marks
  // that qzudspaneshown could not reach.
  for (const PaneRow& p : kPanes) s.owner.host.checkMenuCommand(s.menuWindow, p.id, (s.paneBits & p.bit) != 0);
  return 0;
}

common::MsgCode qzudspaneshown(qzuds& s, std::string_view pane, bool shown) {
  for (const PaneRow& p : kPanes) {
    if (p.name != pane) continue;
    // The mark needs a focus window with a menu, but the bit below is recorded either way, so the
    // next qzudsupdate can show it.
    if (s.owner.host.focusHasMenu()) s.owner.host.checkMenuCommand(s.owner.host.focusWindow(), p.id, shown);
    if (shown)
      s.paneBits |= p.bit;
    else
      s.paneBits &= ~p.bit;
    return 0;
  }
  // An unknown pane name changes nothing and is not an error.
  return 0;
}

}  // namespace qz

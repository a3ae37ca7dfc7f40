// The debugger-UI session's life cycle, the Java side's events and the
// frames of the Java UI.
#include <charconv>

#include "javaui/qzuds.h"
#include "javaui/sqzji.h"

namespace qz {

namespace {

using java::JType;
using java::JValue;

// Texts from the Java side are not trusted: longer ones are cut here.
constexpr std::size_t kMaxArgument = 4096;

// Both threads use this list: qzudsjavaevent fetches the text just for these numbers, and act
// drops such an event when the text is missing. A new case in act that reads arg needs its number
// here, or it would get an empty string.
bool carriesArgument(std::int32_t n) {
  switch (n) {
    case 2: case 3: case 4: case 8: case 9: case 0x11: case 0x15: return true;
    default: return false;
  }
}

// The new state is stored before the commands are updated and the hook runs, so both can read it
// from the session. The hook is optional. The reason tells it which event caused the change: 1, 3,
// 4 or 5 through here, while event 5 passes 2 itself.
void stateChanged(qzuds& s, qzudsstate state, int reason) {
  s.state = state;
  qzudsupdate(s);
  if (s.hook) s.hook(s, reason);
}

// The menu accelerator key of event 0x11: a decimal number of a key code.
std::optional<int> keyOf(std::string_view text) {
  int key = 0;
  // The whole text must be the number: "13" gives 13, while "12a" stops early and gives nothing.
  // "65536" parses but is over 0xFFFF, and "-1" is negative, so both are refused, as is an empty
  // text.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), key);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || key < 0 || key > 0xFFFF)
    return std::nullopt;
  return key;
}

common::MsgCode act(qzuds& s, const qzudsevent& ev) {
  if (carriesArgument(ev.number) && !ev.argument) return 0;
  const std::string arg = ev.argument.value_or(std::string());
  switch (ev.number) {
    case 1:
      stateChanged(s, qzudsstate::Running, 1);
      return 0;
    case 5: {
      // Every step runs so the state and the commands agree with the Java
      // side; the first failure is the one printed.
      s.owner.host.activateApp();
      common::MsgCode first = 0;
      // The toggle runs when bit 0x1 of paneBits is clear, so a pane already shown is not switched
      // off by a second suspension.
      if (!(s.paneBits & 0x1)) first = qzudstoggle(s, *qzudsid2name(0x6201));
      // The state is set before the location is fetched, and the commands and the hook follow once
      // the location has been tried. That gap is why stateChanged is not used here.
      s.state = qzudsstate::Suspended;
      common::MsgCode shown = qzudsshowloc(s);
      if (!first) first = shown;
      qzudsupdate(s);
      if (s.hook) s.hook(s, 2);
      common::MsgCode told = s.callVoid("suspended");
      return first ? first : told;
    }
    case 10:
      return qzudsshowloc(s);
    case 7: {
      // The mark of the current line is removed before the session counts as running. A failure
      // here is still returned, but it does not hold back the state change.
      common::MsgCode e = qzudsclearloc(s);
      stateChanged(s, qzudsstate::Running, 3);
      return e;
    }
    case 6: {
      // All the steps run even if clearing fails, so the attach command becomes available again
      // and the state ends as None. When both calls fail, the code from clearing wins over the one
      // from "exited".
      common::MsgCode cleared = qzudsclearloc(s);
      common::MsgCode e = s.callVoid("exited");
      qzudssetattachpending(false);
      qzudsenable(s, kCmdAttach, true);
      stateChanged(s, qzudsstate::None, 4);
      return cleared ? cleared : e;
    }
    case 0x14:
      stateChanged(s, qzudsstate::StopOnly, 5);
      return 0;
    case 3:
      if (common::MsgCode e = qzudsshowframe(s, arg)) return e;
      return qzudspaneshown(s, arg, true);
    case 2:
      if (common::MsgCode e = qzudshideframe(s, arg)) return e;
      return qzudspaneshown(s, arg, true);
    case 4:
      if (common::MsgCode e = qzudshideframe(s, arg)) return e;
      return qzudspaneshown(s, arg, false);
    case 8:
      return qzudsshowframe(s, arg);
    case 9:
      return qzudshideframe(s, arg);
    case 0xB:
    case 0xC:
    case 0xD:
      s.owner.host.refreshBreaks();
      return 0;
    case 0xE: {
      std::optional<qzudsloc> loc;
      if (common::MsgCode e = qzudsgbplocation(s, loc)) return e;
      // The breakpoint's place is shown without the current-line mark and without changing
      // s.current. With no location there is nothing to do and the event succeeds.
      return loc ? qzudsgotoloc(s, *loc) : 0;
    }
    case 0x10:
      s.owner.host.nextChildWindow();
      return 0;
    case 0xF:
      s.owner.host.closeFocusWindow();
      return 0;
    case 0x11:
      // A text that is not a valid key code is ignored without a message.
      if (auto key = keyOf(arg)) s.owner.host.accelerator(*key);
      return 0;
    case 0x15:
      // The Java text becomes an error entry, and returning its code makes qzudsdispatch print it
      // like a failed call.
      s.owner.env.errors().push(kQzpxcJavaMessage, {arg});
      return s.owner.env.errors().last();
    default:
      return 0;
  }
}

}  // namespace

std::unique_ptr<qzuds> qzudscreate(qzudscontext& ctx, const qzudsdesc& desc) {
  common::Env& env = ctx.env;
  auto s = std::make_unique<qzuds>(ctx);
  if (sqzjistartup(&env, s->helper)) return nullptr;
  s->helperStarted = true;
  if (sqzjicfind(&env, s->helper, kQzudsSessionClass, s->sessionClass)) return nullptr;
  if (!s->sessionClass) {
    env.errors().push(kQzudsNoClass, {kQzudsSessionClass});
    return nullptr;
  }
  if (sqzjicinstantiate(&env, s->helper, s->sessionClass, {}, s->sessionObject)) return nullptr;
  if (!s->sessionObject) {
    env.errors().push(kQzudsNoClass, {kQzudsSessionClass});
    return nullptr;
  }
  JValue manager = JValue::result(JType::Object, kQzudsManagerClass);
  if (s->call("getNuxtaEventManager", {}, manager)) return nullptr;
  s->eventManager = std::move(manager.object);
  if (!s->eventManager) {
    env.errors().push(kQzudsNoClass, {kQzudsManagerClass});
    return nullptr;
  }
  // The signal and queue exist before the first event can arrive.
  qzuds* raw = s.get();
  s->signal = ctx.host.createSignal([raw] { qzudsdispatch(*raw); });
  s->queue = std::make_unique<qzudsqueue>(*s->signal);
  s->signal->raise();
  s->signal->reset();
  if (sqzjireport(env, s->helper.registerCallback(
                           s->eventManager,
                           [raw](std::int32_t number, jobject event) { qzudsjavaevent(*raw, number, event); },
                           s->callback)))
    return nullptr;
  qzudsset(*s, desc);
  // Without bit 0x80 in the mask the session keeps the hostFrames value it already had. The choice
  // matters later: qzudsshowframe and qzudshideframe keep different lists for the two modes.
  if (desc.mask & 0x80) s->hostFrames = desc.hostFrames;
  // The context learns of the session after the last step that can return null, so a failed
  // creation leaves ctx.session as it was.
  ctx.session = s.get();
  s->state = qzudsstate::None;
  qzudsupdate(*s);
  return s;
}

common::MsgCode qzudsdestroy(std::unique_ptr<qzuds>& session) {
  if (!session) return 0;
  qzuds& s = *session;
  if (s.owner.session == &s) s.owner.session = nullptr;
  // The Java thread must not call back into the record from here on: the
  // unregistration waits for a callback in progress.
  s.callback.reset();
  s.sessionClass.reset();
  s.sessionObject.reset();
  s.eventManager.reset();
  if (s.helperStarted) {
    // On failure the record is kept and helperStarted stays true, so the caller still owns the
    // session and a further call tries the shutdown again.
    if (common::MsgCode e = sqzjishutdown(&s.owner.env, s.helper)) return e;
    s.helperStarted = false;
  }
  session.reset();
  return 0;
}

common::MsgCode qzudslisten(qzuds& s, std::string& host, std::string& port) {
  if (common::MsgCode e = s.callVoid("startListener")) return e;
  // The listener is running from here on, so the state stays Listening even if asking for its host
  // or port fails. The caller's two strings are written once both answers are in.
  s.state = qzudsstate::Listening;
  JValue h = JValue::result(JType::Text), p = JValue::result(JType::Text);
  if (common::MsgCode e = s.call("getLocalHost", {}, h)) return e;
  s.listenerHost = std::move(h.text);
  if (common::MsgCode e = s.call("getLocalPort", {}, p)) return e;
  s.listenerPort = std::move(p.text);
  host = s.listenerHost;
  port = s.listenerPort;
  return 0;
}

common::MsgCode qzudssave(qzuds&) { return 0; }

void qzudsjavaevent(qzuds& s, std::int32_t number, jobject event) {
  qzudsevent ev;
  ev.number = number;
  if (carriesArgument(number) && event) {
    // Straight through the helper: this thread never touches the error stack.
    JNIEnv* env = nullptr;
    java::Ref cls, object;
    // If any step fails, the argument stays absent and the event is posted all the same; act then
    // ignores it. The queued event carries text and no Java reference, so the UI thread can take
    // it after this callback has returned.
    if (s.helper.envGet(env) == java::kOk && (object = java::Helper::global(env, event)) &&
        s.helper.objectClass(object, cls) == java::kOk) {
      JValue text = JValue::result(JType::Text);
      if (s.helper.call(cls, object, "getArgument", {}, text) == java::kOk) {
        if (text.text.size() > kMaxArgument) text.text.resize(kMaxArgument);
        ev.argument = std::move(text.text);
      }
    }
  }
  qzudspost(s, std::move(ev));
}

void qzudspost(qzuds& s, qzudsevent event) { s.queue->post(std::move(event)); }

void qzudsdispatch(qzuds& s) {
  // One event is handled per call. While more are waiting the signal stays raised, so the event
  // loop calls again. An empty queue is no error.
  std::optional<qzudsevent> ev = s.queue->take();
  if (!ev) return;
  if (act(s, *ev)) s.owner.host.printErrors();
}

common::MsgCode qzudsshowframe(qzuds& s, std::string_view name) {
  JValue arg[] = {JValue::str(name)};
  // Without host frames the Java side opens the window itself and the session just notes the name.
  // Showing the same name twice adds two entries, and qzudshideframe removes one at a time.
  if (!s.hostFrames) {
    if (common::MsgCode e = s.callVoid("showDebugFrame", arg)) return e;
    s.openFrameNames.emplace_back(name);
    return 0;
  }
  JValue component = JValue::result(JType::Object, kQzudsComponentClass);
  if (common::MsgCode e = s.call("getUIJVComponent", arg, component)) return e;
  // No component under this name means no window, and this counts as success.
  if (!component.object) return 0;
  std::string title;
  JValue modal = JValue::result(JType::Boolean), dialog = JValue::result(JType::Boolean);
  JValue t = JValue::result(JType::Text);
  // Title and flags are all read before the window is opened, so a failing call leaves no window
  // behind and no entry in openFrameWindows.
  if (common::MsgCode e = s.callOn(component.object, "getTitle", {}, t)) return e;
  if (common::MsgCode e = s.callOn(component.object, "isModal", {}, modal)) return e;
  if (common::MsgCode e = s.callOn(component.object, "isDialog", {}, dialog)) return e;
  qzuds* raw = &s;
  std::uintptr_t w = s.owner.host.openFrameWindow(component.object, t.text, dialog.number != 0, modal.number != 0,
                                                  name == *qzudsid2name(0x6201),
                                                  [raw](std::uintptr_t window) { qzudsframeclosed(*raw, window); });
  if (!w) return s.owner.env.errors().last();
  s.openFrameWindows.push_back({w, component.object});
  return 0;
}

common::MsgCode qzudshideframe(qzuds& s, std::string_view name) {
  // With no debugging under way, hiding a frame also ends a pending attach and enables the command
  // again. This happens before the Java calls, so it holds even when they fail.
  if (s.state == qzudsstate::None) {
    qzudssetattachpending(false);
    qzudsenable(s, kCmdAttach, true);
  }
  if (!s.hostFrames) {
    JValue arg[] = {JValue::str(name)};
    if (common::MsgCode e = s.callVoid("hideDebugFrame", arg)) return e;
    for (auto it = s.openFrameNames.begin(); it != s.openFrameNames.end(); ++it)
      if (*it == name) {
        s.openFrameNames.erase(it);
        break;
      }
    return 0;
  }
  for (auto it = s.openFrameWindows.begin(); it != s.openFrameWindows.end(); ++it) {
    if (!it->component) continue;
    JValue n = JValue::result(JType::Text);
    // The entries hold no name, so the component is asked for it. An error ends the search; a name
    // that is not found is success.
    if (common::MsgCode e = s.callOn(it->component, "getName", {}, n)) return e;
    if (n.text != name) continue;
    std::uintptr_t w = it->window;
    // The entry goes before the window is closed. If closing calls qzudsframeclosed, it then finds
    // no entry and does not start a second toggle for the same frame.
    s.openFrameWindows.erase(it);
    s.owner.host.closeFrameWindow(w);
    return 0;
  }
  return 0;
}

void qzudsframeclosed(qzuds& s, std::uintptr_t window) {
  for (const qzudsframewindow& f : s.openFrameWindows) {
    if (f.window != window || !f.component) continue;
    // A reference of our own is taken because the close or toggle below may change
    // openFrameWindows, and f points into that list. The return afterwards avoids going on with
    // the loop.
    java::Ref component = f.component;
    JValue n = JValue::result(JType::Text), dialog = JValue::result(JType::Boolean);
    common::MsgCode e = s.callOn(component, "getName", {}, n);
    if (!e) e = s.callOn(component, "isDialog", {}, dialog);
    // A dialog is closed and other frames are toggled. Each call runs if the one before succeeded,
    // and a failure is printed here since a window callback has no caller to return it to.
    if (!e) e = dialog.number ? qzudsclose(s, n.text) : qzudstoggle(s, n.text);
    if (e) s.owner.host.printErrors();
    return;
  }
}

}  // namespace qz

// The host window of a Java debugger UI frame.
#include "javaui/qzujw.h"

#include <utility>

#include "javaui/sqzji.h"

namespace qz {

using java::JType;
using java::JValue;

// Ties one Java component to one toolkit window, from opening to release. Opening takes the given
// component or instantiates one from the class path, reads its size, makes the window and only
// then passes the window's native id to the component's hostIn. Later window events become Java
// calls on the component; their errors are printed on the spot, while close() returns its error to
// the caller. Without host frames or a JNI environment nothing is opened and no error is pushed.
std::unique_ptr<qzujw> qzujwopen(qzuds& s, qzujwtoolkit& tk, const qzujwdesc& d) {
  if (!s.hostFrames || !sqzjiisvalid(s.helper)) return nullptr;
  common::Env& env = s.owner.env;
  java::Ref component = d.component;
  if (!component) {
    if (d.classPath.empty()) {
      env.errors().push(kQzujwNoComponent);
      return nullptr;
    }
    java::Ref cls;
    if (sqzjicfind(&env, s.helper, d.classPath, cls)) return nullptr;
    if (!cls) {
      env.errors().push(kQzujwNoClass, {d.classPath});
      return nullptr;
    }
    if (sqzjicinstantiate(&env, s.helper, cls, {}, component) || !component) return nullptr;
  }
  auto w = std::unique_ptr<qzujw>(new qzujw(s, tk));
  w->component_ = component;
  w->identity_ = d.identity;
  w->closeHook_ = d.closeHook;
  // The preferred size of the component.
  JValue dim = JValue::result(JType::Object, "java/awt/Dimension");
  if (s.callOn(component, "getSize", {}, dim)) return nullptr;
  qzujwtoolkit::WindowSpec spec;
  // A null Dimension is not an error: the spec then keeps its default size of 0 by 0.
  if (dim.object) {
    java::Ref dimClass;
    if (sqzjireport(env, s.helper.objectClass(dim.object, dimClass))) return nullptr;
    JValue width = JValue::result(JType::Size), height = JValue::result(JType::Size);
    if (sqzjireport(env, s.helper.field(dimClass, dim.object, "width", width)) ||
        sqzjireport(env, s.helper.field(dimClass, dim.object, "height", height)))
      return nullptr;
    spec.width = width.number;
    spec.height = height.number;
  }
  spec.title = d.title;
  spec.dialog = d.dialog;
  spec.modal = d.modal;
  spec.identity = d.identity;
  w->window_ = tk.createWindow(spec, component);
  if (!w->window_) return nullptr;
  // The component goes into the window's native view; a window it cannot
  // go into would stay empty, so it is taken down again.
  if (const std::uint64_t id = tk.hostId(w->window_)) {
    JValue arg[] = {JValue::num(static_cast<std::int32_t>(id))};
    JValue none;
    if (s.callOn(component, "hostIn", arg, none)) {
      // The class has no destructor that takes the window down, so returning null alone would
      // leave it on the screen.
      tk.destroyWindow(std::exchange(w->window_, 0));
      return nullptr;
    }
  }
  return w;
}

void qzujw::menu(std::uint16_t id) {
  if (id == kCmdHelp) {
    toolkit_.help(identity_);
    return;
  }
  if (toolkit_.menuCommand(id, window_)) session_.owner.host.printErrors();
}

void qzujw::activated(bool on) {
  if (!session_.hostFrames || !component_) return;
  JValue v;
  if (session_.callOn(component_, on ? "activate" : "deactivate", {}, v)) session_.owner.host.printErrors();
}

void qzujw::resized(int width, int height) {
  if (!session_.hostFrames || !component_) return;
  JValue args[] = {JValue::num(width), JValue::num(height)};
  JValue v;
  if (session_.callOn(component_, "setHostSize", args, v)) session_.owner.host.printErrors();
}

void qzujw::closeBox() {
  // A close hook replaces the default close: close() is not called here, so releasing the
  // component is left to the hook.
  if (closeHook_) {
    closeHook_(window_);
    return;
  }
  if (close()) session_.owner.host.printErrors();
}

common::MsgCode qzujw::close() {
  if (component_ && session_.hostFrames) {
    JValue v;
    if (common::MsgCode e = session_.callOn(component_, "releaseComponent", {}, v)) return e;
  }
  // Reached after a successful release, or directly when there is nothing to release through Java.
  // Both members end up cleared, so a second close() calls neither Java nor the toolkit and
  // returns 0.
  component_.reset();
  if (window_) toolkit_.destroyWindow(std::exchange(window_, 0));
  return 0;
}

}  // namespace qz

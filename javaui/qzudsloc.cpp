// Breakpoints and locations: the library's source locators against the Java
// side's DbgLocation and DbgSource objects, and the marks in the editors.
#include <array>

#include "javaui/qzuds.h"
#include "javaui/sqzji.h"

namespace qz {

namespace {

using java::JType;
using java::JValue;

// The location arguments in their order: line, owner schema, storage
// location, module type, module name, further text, kind, name.
std::vector<JValue> locationArgs(const qzudsloc& l, bool withLine) {
  // The order must match the parameters of the Java methods. With the line there are eight values,
  // as getSource, stepToLine and toggleBreakAtLine get them; without it seven, as for
  // getBreakpoints.
  std::vector<JValue> a;
  if (withLine) a.push_back(JValue::num(l.line, JType::Line));
  a.push_back(JValue::str(l.owner));
  a.push_back(JValue::str(l.storage));
  a.push_back(JValue::num(l.moduleType));
  a.push_back(JValue::str(l.moduleName));
  a.push_back(JValue::str(l.further));
  a.push_back(JValue::num(l.kind));
  a.push_back(JValue::str(l.name));
  return a;
}

// The output is written on success alone, so a failed call leaves the caller's value. numberOf and
// objectOf keep the same rule.
common::MsgCode textOf(qzuds& s, const java::Ref& o, std::string_view method, std::string& out) {
  JValue r = JValue::result(JType::Text);
  if (common::MsgCode e = s.callOn(o, method, {}, r)) return e;
  out = std::move(r.text);
  return 0;
}

common::MsgCode numberOf(qzuds& s, const java::Ref& o, std::string_view method, JType type, std::int32_t& out) {
  // Booleans use this too: they come back in the number field, with 0 for false.
  JValue r = JValue::result(type);
  if (common::MsgCode e = s.callOn(o, method, {}, r)) return e;
  out = r.number;
  return 0;
}

common::MsgCode objectOf(qzuds& s, const java::Ref& o, std::string_view method, std::string_view cls,
                         java::Ref& out) {
  JValue r = JValue::result(JType::Object, cls);
  if (common::MsgCode e = s.callOn(o, method, {}, r)) return e;
  out = std::move(r.object);
  return 0;
}

// A location object of the session (getDbgLocation, getBpLocation) as a locator.
common::MsgCode sessionLocation(qzuds& s, std::string_view method, std::optional<qzudsloc>& out) {
  JValue r = JValue::result(JType::Object, kQzudsLocationClass);
  if (common::MsgCode e = s.call(method, {}, r)) return e;
  // A null object is not an error. The output is left as it was, so callers pass in an empty
  // optional and test it afterwards.
  if (!r.object) return 0;
  return qzudsloc2ulo(s, r.object, out);
}

// Steps 3 and 4 of showing a location: the editor, the caret, the mark.
common::MsgCode showIn(qzuds& s, const qzudsloc& loc, bool mark) {
  common::ErrorStack& errors = s.owner.env.errors();
  // A missing editor can mean a failure or just that none was given. If the error count grew
  // during the call, the newest error is returned; otherwise the result is 0.
  const int before = errors.count();
  qzudseditor* editor = s.owner.host.editorFor(loc, true);
  if (!editor) return errors.count() > before ? errors.last() : 0;
  // Stored units use the line as it is. For others the editor's leading breaks are taken off
  // first. The mark is set only if the caret could be placed on that line.
  const int line = loc.stored() ? loc.line : qzudsgdline(editor->leadingBreaks(), loc.line);
  if (editor->setCaret(line) && mark) editor->mark(line, kMarkCurrent, true);
  return 0;
}

}  // namespace

int qzudsgdline(int leadingBreaks, int line) { return leadingBreaks > 0 ? line - leadingBreaks : line; }

common::MsgCode qzudssource(qzuds& s, const qzudsloc& loc, std::optional<std::string>& text) {
  text.reset();
  auto args = locationArgs(loc, true);
  JValue r = JValue::result(JType::Text);
  if (common::MsgCode e = s.call("getSource", args, r)) return e;
  // An empty source text is reported as absent, so the caller need not tell the two apart.
  if (!r.text.empty()) text = std::move(r.text);
  return 0;
}

common::MsgCode qzudsrunto(qzuds& s, const qzudsloc& loc) {
  auto args = locationArgs(loc, true);
  return s.callVoid("stepToLine", args);
}

common::MsgCode qzudsbreak(qzuds& s, const qzudsloc& loc, bool& set) {
  auto args = locationArgs(loc, true);
  JValue r = JValue::result(JType::Boolean);
  if (common::MsgCode e = s.call("toggleBreakAtLine", args, r)) return e;
  // This is the state after the toggle, as the Java side reports it. On an error the caller's
  // value is not touched.
  set = r.number != 0;
  return 0;
}

common::MsgCode qzudsgetbreaks(qzuds& s, const qzudsloc& loc, std::vector<qzudsbp>& out) {
  // The line is left out because the question is about the whole unit. Found breakpoints are
  // appended to the list without clearing it, and those read before a failure stay in it.
  auto args = locationArgs(loc, false);
  JValue en = JValue::result(JType::Object, "java/util/Enumeration");
  if (common::MsgCode e = s.call("getBreakpoints", args, en)) return e;
  if (!en.object) return 0;
  for (;;) {
    std::int32_t more = 0;
    if (common::MsgCode e = numberOf(s, en.object, "hasMoreElements", JType::Boolean, more)) return e;
    if (!more) return 0;
    java::Ref bp, location;
    if (common::MsgCode e = objectOf(s, en.object, "nextElement", "java/lang/Object", bp)) return e;
    // A null element ends the listing with success, whereas a breakpoint without a location is
    // skipped and the loop goes on.
    if (!bp) return 0;
    std::int32_t enabled = 0, line = 0;
    if (common::MsgCode e = numberOf(s, bp, "isEnabled", JType::Boolean, enabled)) return e;
    if (common::MsgCode e = objectOf(s, bp, "getLocation", kQzudsLocationClass, location)) return e;
    if (!location) continue;
    if (common::MsgCode e = numberOf(s, location, "getLine", JType::Line, line)) return e;
    out.push_back({line, enabled != 0});
  }
}

common::MsgCode qzudsdbreaks(qzuds& s, const qzudsloc& loc, qzudseditor& editor) {
  // The locator's line is the offset: the leading text's count for a client unit.
  const int offset = loc.line;
  std::vector<qzudsbp> list;
  // The whole list is fetched before the first mark is drawn, so a failing call leaves the editor
  // unchanged.
  common::MsgCode e = qzudsgetbreaks(s, loc, list);
  if (e) return e;
  for (const qzudsbp& b : list) editor.mark(b.line - offset, b.enabled ? kMarkBreak : kMarkBreakOff, true);
  return 0;
}

common::MsgCode qzudsloc2ulo(qzuds& s, const java::Ref& location, std::optional<qzudsloc>& out) {
  // The locator is built in a local and moved out at the end, so an error or an early return never
  // leaves the caller with a half-filled one.
  qzudsloc l;
  java::Ref source;
  if (common::MsgCode e = numberOf(s, location, "getLine", JType::Line, l.line)) return e;
  if (common::MsgCode e = objectOf(s, location, "getSource", kQzudsSourceClass, source)) return e;
  // A location without a source gives no locator, yet counts as success.
  if (!source) return 0;
  std::int32_t stored = 0;
  if (common::MsgCode e = numberOf(s, source, "getType", JType::Number, l.kind)) return e;
  if (common::MsgCode e = textOf(s, source, "getName", l.name)) return e;
  if (common::MsgCode e = numberOf(s, source, "isStored", JType::Boolean, stored)) return e;
  // A stored source is identified by its schema and name. Any other needs the module's name, type
  // and storage location, and its owner stays unset.
  if (stored) {
    if (common::MsgCode e = textOf(s, source, "getSchemaName", l.owner)) return e;
    // A stored source without its schema names no place we can open.
    if (l.owner.empty()) return 0;
  } else {
    if (common::MsgCode e = textOf(s, source, "getModuleName", l.moduleName)) return e;
    if (common::MsgCode e = numberOf(s, source, "getModuleType", JType::Number, l.moduleType)) return e;
    if (common::MsgCode e = textOf(s, source, "getStorageLocation", l.storage)) return e;
  }
  out = std::move(l);
  return 0;
}

common::MsgCode qzudsglocation(qzuds& s, std::optional<qzudsloc>& out) {
  return sessionLocation(s, "getDbgLocation", out);
}

common::MsgCode qzudsgbplocation(qzuds& s, std::optional<qzudsloc>& out) {
  return sessionLocation(s, "getBpLocation", out);
}

common::MsgCode qzudsshowloc(qzuds& s) {
  std::optional<qzudsloc> loc;
  if (common::MsgCode e = qzudsglocation(s, loc)) return e;
  // Without a location the call succeeds, and s.current and the editors stay as they are.
  if (!loc) return 0;
  // The location is remembered before the editor is asked for, because qzudsclearloc uses it to
  // find the mark again. It is kept even if no editor can be shown.
  s.current = std::move(loc);
  return showIn(s, *s.current, true);
}

common::MsgCode qzudsgotoloc(qzuds& s, const qzudsloc& loc) { return showIn(s, loc, false); }

common::MsgCode qzudsclearloc(qzuds& s) {
  if (!s.current) return 0;
  // Only an editor already open: clearing never opens one or asks for a
  // connection.
  common::ErrorStack& errors = s.owner.env.errors();
  const int before = errors.count();
  qzudseditor* editor = s.owner.host.editorFor(*s.current, false);
  if (!editor) return errors.count() > before ? errors.last() : 0;
  // This must be the same conversion as in showIn; otherwise the mark would be taken from a
  // different line than the one it was set on.
  const int line = s.current->stored() ? s.current->line : qzudsgdline(editor->leadingBreaks(), s.current->line);
  editor->mark(line, kMarkCurrent, false);
  editor->setCaret(line);
  return 0;
}

common::MsgCode qzudsisStoredPuOnStack(qzuds& s, std::string_view owner, std::string_view name, bool& answer) {
  answer = false;
  // The Java side is asked only while the program is suspended. In other states, and when the call
  // fails, the answer is false.
  if (s.state != qzudsstate::Suspended) return 0;
  JValue args[] = {JValue::str(owner), JValue::str(name)};
  JValue r = JValue::result(JType::Boolean);
  if (common::MsgCode e = s.call("isStoredPuOnStack", args, r)) return e;
  answer = r.number != 0;
  return 0;
}

}  // namespace qz

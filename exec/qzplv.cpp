// Variable values of a suspended run: the variables of a stack frame.
#include "exec/qzplv.h"

#include <algorithm>
#include <cctype>

#include "common/env.h"
#include "engine/unit_view.h"
#include "exec/qzpms.h"
#include "exec/qzpxc.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "units/qzppu.h"

namespace qz {

namespace {

using engine::vm::VarKind;
using engine::vm::VarNode;

// Turns the engine's variable trees into records for a callback and prints such records as
// indented text. A walk starts in qzplvtraverse, which reads a frame's variables, or in
// qzplvtraversevalues, which takes a ready list; both hand over to Walk, which calls back on a
// node before its components. Records link to their parents, and the name, depth, match and print
// functions climb those links. The records live on the walk's own stack and view strings held by
// the nodes, so a callback must copy what it wants to keep.
constexpr common::MsgCode kUnit = common::msgcode("qzplv", 1);
constexpr common::MsgCode kFirstMark = common::msgcode("qzplv", 2);
constexpr common::MsgCode kSeparator = common::msgcode("qzplv", 3);
constexpr common::MsgCode kClosing = common::msgcode("qzplv", 4);
constexpr common::MsgCode kNameOnly = common::msgcode("qzplv", 7);
constexpr common::MsgCode kNameValue = common::msgcode("qzplv", 8);
constexpr common::MsgCode kNameText = common::msgcode("qzplv", 10);
constexpr common::MsgCode kComposite = common::msgcode("qzplv", 11);
constexpr common::MsgCode kCursorLine = common::msgcode("qzplv", 13);
// Limit handed to qzpstfind for the short marks read by text(); format() passes none, since its
// templates may be longer.
constexpr std::size_t kTextRoom = 18;

std::string upper(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

int kindOf(const VarNode& n) {
  switch (n.kind) {
    case VarKind::Integer: return kQzplvInteger;
    case VarKind::Boolean: return kQzplvBoolean;
    case VarKind::Date: return kQzplvDate;
    case VarKind::Number: return kQzplvNumber;
    case VarKind::Text: return kQzplvText;
    case VarKind::Record: return kQzplvRecord;
    case VarKind::Collection: return kQzplvCollection;
    default:
      // Cursor variables have no value class of their own in the engine.
      return upper(n.type).find("CURSOR") != std::string::npos ? kQzplvCursor : kQzplvOther;
  }
}

// The element type's kind of a collection: that of its first element, or
// of the declared element type named in its type text.
int elementKind(const VarNode& n) {
  if (!n.children.empty()) return kindOf(n.children.front());
  // With no child read there is nothing to take a kind from, so an empty collection reports
  // kQzplvOther.
  return kQzplvOther;
}

struct Walk {
  common::Env& env;
  qzpcx& cx;
  const qzplvcallback& callback;
  // Set once a callback asks to stop; it ends the loops at every level of the recursion.
  bool stopped = false;

  // Visits one node and its components; true when the walk is to end.
  void visit(const VarNode& n, qzplvvar& rec) {
    rec.node = &n;
    rec.name = n.name;
    rec.kind = kindOf(n);
    // A collection read in a window holds its first elements only.
    rec.childCount = static_cast<int>(std::max(n.children.size(), n.elements));
    // A missing value stays distinct from an empty one: qzplvprint then prints the name alone for
    // scalars and texts.
    rec.valueText = n.hasValue ? std::optional<std::string_view>(n.value) : std::nullopt;
    rec.noValue = rec.kind == kQzplvOther;
    if (rec.kind == kQzplvCollection) rec.elementClass = elementKind(n);
    callback(env, cx, rec);
    // The stop is tested before descending, so a callback that stops on a record never sees its
    // components.
    if (rec.stop) {
      stopped = true;
      return;
    }
    if (rec.kind != kQzplvRecord && rec.kind != kQzplvCollection) return;
    for (std::size_t i = 0; i < n.children.size() && !stopped; ++i) {
      qzplvvar child;
      child.fromParameters = rec.fromParameters;
      // Elements get mode 0, and fields of a record element inherit that 0, while fields of a
      // plain record take the record's own mode.
      child.mode = rec.kind == kQzplvCollection ? 0 : rec.mode;
      child.index = static_cast<int>(i);
      // The link points at the caller's local record, which stays alive for as long as its
      // components are being visited.
      child.parent = &rec;
      visit(n.children[i], child);
      if (child.stop) rec.stop = true;
    }
  }

  void list(const std::vector<VarNode>& nodes, bool frame) {
    // Indexes count within each of the two lists.
    int params = 0, locals = 0;
    for (const VarNode& n : nodes) {
      if (stopped) return;
      qzplvvar rec;
      rec.fromParameters = frame && n.parameter;
      if (rec.fromParameters) {
        switch (n.mode) {
          case engine::ParamMode::In: rec.mode = 1; break;
          case engine::ParamMode::Out: rec.mode = 2; break;
          case engine::ParamMode::InOut: rec.mode = 3; break;
          default: rec.mode = 5; break;
        }
      } else {
        rec.mode = 3;
      }
      // Parameters A and B followed by local X get the indexes 0, 1 and 0.
      rec.index = rec.fromParameters ? params++ : locals++;
      visit(n, rec);
    }
  }
};

std::string text(common::Env& env, qzpcx& cx, common::MsgCode code) {
  std::string t;
  qzpstfind(env, cx, 0, code, t, kTextRoom);
  return t;
}

std::string format(common::Env& env, qzpcx& cx, common::MsgCode code, std::span<const std::string_view> args) {
  std::string f, out;
  if (qzpstfind(env, cx, 0, code, f) == 0) qzxstprintf(env, out, 1 << 12, f, args, {});
  return out;
}

}  // namespace

// Splits in one pass, with `cur` holding the part being built. For t(3).f the "(" pushes T and
// restarts `cur` as "(", the digit and ")" are appended, the dot pushes (3), and the end pushes F.
// Inside quotes, dots, parentheses and spaces are ordinary characters.
std::vector<std::string> qzplvparsename(std::string_view text) {
  std::vector<std::string> parts;
  std::string cur;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted) {
      cur += c;
    } else if (c == '.') {
      parts.push_back(std::move(cur));
      // A moved-from string has no specified content, so it is cleared before the next part.
      cur.clear();
    } else if (c == '(') {
      if (!cur.empty()) parts.push_back(std::move(cur));
      cur = "(";
    } else if (!std::isspace(static_cast<unsigned char>(c))) {
      cur += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  // Empty text gives one empty part, and "r." gives R and an empty part, so the result is never an
  // empty vector.
  if (!cur.empty() || parts.empty() || text.ends_with('.')) parts.push_back(std::move(cur));
  return parts;
}

std::string qzplvbuildname(const qzplvvar& v) {
  std::vector<const qzplvvar*> path;
  for (const qzplvvar* p = &v; p; p = p->parent) path.push_back(p);
  std::string out;
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    out += (*it)->name;
    // A dot follows only an enclosing record, since an element's name brings its own parentheses.
    // T(3).F comes from T without a dot, (3) as a record with one, then F.
    if (*it != &v && (*it)->kind == kQzplvRecord) out += '.';
  }
  return out;
}

int qzplvdepth(const qzplvvar& v) {
  int d = 1;
  for (const qzplvvar* p = v.parent; p; p = p->parent) ++d;
  return d;
}

bool qzplvmatches(const qzplvvar& v, const std::vector<std::string>& parts) {
  // Equal counts also guarantee that `p` is not null while the loop below climbs one parent per
  // part.
  if (static_cast<int>(parts.size()) != qzplvdepth(v)) return false;
  const qzplvvar* p = &v;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it, p = p->parent) {
    std::string name(p->name);
    // Both sides are folded, so case does not decide a match, not even for quoted parts.
    if (upper(name) != upper(*it)) return false;
  }
  return true;
}

common::MsgCode qzplvcurlocation(common::Env& env, qzpcx& cx, qzpxc*& xc, engine::vm::FrameInfo& frame) {
  xc = nullptr;
  qzpmsframe f;
  // -1 asks for the scope's frame. On failure `xc` stays null and `frame` is left as it was.
  if (common::MsgCode rc = qzpmsget(env, cx.machineState.get(), -1, f)) return rc;
  xc = f.xc;
  frame = f.frame;
  return 0;
}

common::MsgCode qzplvtraverse(common::Env& env, qzpcx& cx, qzpxc& xc, const engine::vm::FrameInfo& frame,
                              const qzplvcallback& callback, std::size_t window) {
  std::vector<VarNode> vars;
  // The depth counts within this run, not over the whole session, so `xc` and `frame` must come
  // from the same lookup.
  if (!xc.engine || !xc.run || !engine::vm::frameVariables(*xc.engine, *xc.run, frame.depth, vars, window)) {
    env.errors().push(kQzplvNoFrame);
    return kQzplvNoFrame;
  }
  Walk w{env, cx, callback};
  w.list(vars, true);
  // A walk ended by a callback's stop also returns 0; callers that need to know must record it in
  // the callback.
  return 0;
}

common::MsgCode qzplvtraversevalues(common::Env& env, qzpcx& cx, const std::vector<VarNode>& list,
                                    const qzplvcallback& callback) {
  Walk w{env, cx, callback};
  // With `frame` false, even nodes marked as parameters are listed as locals with mode 3.
  w.list(list, false);
  return 0;
}

common::MsgCode qzplvprint(common::Env& env, qzpcx& cx, const qzplvvar& v, int level, const qzplvvar* anchor) {
  const std::string unit = text(env, cx, kUnit);
  std::string line;
  auto repeat = [&](int n) {
    for (int i = 0; i < n; ++i) line += unit;
  };
  if (!v.parent || &v == anchor) {
    repeat(2 * level);
  } else {
    int d = 0;
    const qzplvvar* p = &v;
    // Counts the steps from the variable up to the anchor. For a field of top-level R this gives 1
    // with R as anchor; with a null anchor the loop runs past R to 2, and the correction below
    // brings it back to 1.
    while (p && p != anchor) {
      p = p->parent;
      ++d;
    }
    if (!p) d -= 1;  // the anchor is not on the path: count to the top
    // One unit fewer than the full indent, because the first mark or a plain unit fills the last
    // place. A field one step down at level 0 gets 1 unit plus that mark.
    repeat((d + level) * 2 - 1);
    line += v.index == 0 ? text(env, cx, kFirstMark) : unit;
  }
  // Must outlive the format calls, as the argument arrays only hold views of it.
  const std::string value(v.valueText.value_or(""));
  const std::string_view nameValue[] = {v.name, value};
  const std::string_view nameOnly[] = {v.name};
  switch (v.kind) {
    case kQzplvInteger: case kQzplvBoolean: case kQzplvDate: case kQzplvNumber:
      line += v.valueText ? format(env, cx, kNameValue, nameValue) : format(env, cx, kNameOnly, nameOnly);
      break;
    case kQzplvText:
      line += v.valueText ? format(env, cx, kNameText, nameValue) : format(env, cx, kNameOnly, nameOnly);
      break;
    case kQzplvRecord: case kQzplvCollection:
      line += format(env, cx, kComposite, nameOnly);
      break;
    case kQzplvCursor:
      line += format(env, cx, kCursorLine, nameValue);
      break;
    default:
      line += format(env, cx, kNameOnly, nameOnly);
      break;
  }
  // Closing marks: a component that is not a composite itself closes its
  // parent when it is the last one, and so on upwards.
  const bool composite = v.kind == kQzplvRecord || v.kind == kQzplvCollection;
  // A composite's own line gets no mark here, since its components follow on later lines.
  if (v.parent && !composite) {
    for (const qzplvvar* cur = &v; cur && cur != anchor && cur->parent;) {
      // If S is the last field of R and Y the last field of S, printing Y closes S, climbs, and
      // closes R; any earlier field of S gets one separator and the loop ends. childCount includes
      // elements that a window left unread.
      if (cur->index == cur->parent->childCount - 1) {
        line += text(env, cx, kClosing);
        cur = cur->parent;
      } else {
        line += text(env, cx, kSeparator);
        break;
      }
    }
  }
  line += '\n';
  // The interpreter takes the line when the session has one; otherwise it goes out as a session
  // message.
  if (cx.interpreter) return cx.interpreter->message(env, line);
  return qzpcxmessage(env, cx, line);
}

common::MsgCode qzplvenclosing(common::Env&, qzpcx&, qzppu& unit, std::int32_t line, std::string& name,
                               std::uint32_t& kind) {
  name.clear();
  kind = 0;
  // A unit without a checked form is no error: the name stays empty and the result is 0.
  if (!unit.checked) return 0;
  const engine::view::UnitView view = engine::view::describeUnit(*unit.checked);
  for (const engine::view::DeclView& d : view.declarations) {
    const bool sub = d.kind == engine::view::DeclKind::Procedure || d.kind == engine::view::DeclKind::Function;
    // Declarations without a body are passed over, so a forward declaration cannot claim the line.
    if (!sub || !d.hasBody) continue;
    // Both ends count as inside, and the first match in declaration order wins.
    if (static_cast<std::uint32_t>(line) >= d.line && static_cast<std::uint32_t>(line) <= d.endLine) {
      name = d.name;
      kind = d.kind == engine::view::DeclKind::Function ? 0x20 : 0x80;
      return 0;
    }
  }
  return 0;
}

}  // namespace qz

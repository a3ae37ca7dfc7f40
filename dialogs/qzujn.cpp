// The Java importer's class tree nodes.
#include "dialogs/qzujn.h"

#include "javaui/sqzji.h"

namespace dialogs {

namespace {

using java::JType;
using java::JValue;
using java::Ref;

// The navigator's program-unit icon.
constexpr int kClassIcon = 8;

// Carries what the recursive walk needs from one Java node to the next: javaTreeBuild() looks up
// the two Java classes and the outline class once, and child() and children() then share them by
// reference for the whole tree. The references inside belong to the caller and must outlive the
// walk.
struct Walk {
  common::Env& env;
  const java::Helper& helper;
  outline::Outline& o;
  outline::ClassId cls;
  Ref nodeClass, enumClass;
};

// Declared ahead because the two functions call each other: child() makes a node and calls
// children() for a package, which calls child() for each element. The recursion goes as deep as
// the packages nest.
common::MsgCode children(Walk& w, const Ref& javaNode, outline::Node parent);

// Makes the node of one Java node below parent (with its own children).
common::MsgCode child(Walk& w, const Ref& javaNode, outline::Node parent) {
  JValue label = JValue::result(JType::Text);
  if (int s = w.helper.call(w.nodeClass, javaNode, "toString", {}, label)) return qz::sqzjireport(w.env, s);
  JValue isClass = JValue::result(JType::Boolean);
  if (int s = w.helper.call(w.nodeClass, javaNode, "isClass", {}, isClass)) return qz::sqzjireport(w.env, s);
  JavaClassNode data{isClass.number ? JavaClassNode::Class : JavaClassNode::Package, label.text, javaNode};
  const outline::Node n = w.o.createNode(w.cls, data, parent, outline::Relation::LastChild);
  // A class is a leaf, so its Java children are not asked for. A node the outline did not make is
  // passed over with its subtree, without failing the walk.
  if (!n || data.kind == JavaClassNode::Class) return 0;
  return children(w, javaNode, n);
}

common::MsgCode children(Walk& w, const Ref& javaNode, outline::Node parent) {
  if (!javaNode) return 0;
  JValue en = JValue::result(JType::Object, "java/util/Enumeration");
  if (w.helper.call(w.nodeClass, javaNode, "getChildren", {}, en) || !en.object) return 0;
  for (;;) {
    JValue more = JValue::result(JType::Boolean);
    // An exception here fails the whole walk, while another failure ends this node's list and
    // keeps the children made so far.
    if (int s = w.helper.call(w.enumClass, en.object, "hasMoreElements", {}, more))
      return s == java::kException ? qz::sqzjireport(w.env, s) : 0;
    if (!more.number) return 0;
    JValue next = JValue::result(JType::Object, "java/lang/Object");
    if (int s = w.helper.call(w.enumClass, en.object, "nextElement", {}, next)) return qz::sqzjireport(w.env, s);
    if (!next.object) continue;  // a null element is skipped
    if (common::MsgCode rc = child(w, next.object, parent)) return rc;
  }
}

}  // namespace

outline::ClassId javaNodeClass(outline::Outline& o) {
  // Looked up by name first, so a second tree in the same outline reuses the class.
  if (outline::ClassId c = o.findClass("qzujn")) return c;
  outline::ClassSpec spec;
  spec.name = "qzujn";
  spec.display = [](outline::Outline&, outline::Node, const std::any& request, outline::NodeDisplay& d) {
    const auto* n = std::any_cast<JavaClassNode>(&request);
    // Data of another type is declined by answering false, with the display left untouched.
    if (!n) return false;
    d.label = n->label;
    // The root and packages are marked as having children without a check, so an empty package
    // carries the mark too.
    d.style = n->kind == JavaClassNode::Class ? 0 : outline::kHasChildren;
    d.icon = n->kind == JavaClassNode::Class ? kClassIcon : -1;
    d.data = *n;
    return true;
  };
  return o.createClass(std::move(spec));
}

common::MsgCode javaTreeBuild(common::Env& env, const java::Helper& helper, outline::Outline& o,
                              const java::Ref& javaRoot, outline::Node& root) {
  // Emptied first because some paths below answer 0 without a tree, as when a Java class is
  // missing; callers must test root as well as the code.
  root = {};
  Walk w{env, helper, o, javaNodeClass(o), {}, {}};
  if (helper.findClass(kJnNodeClass, w.nodeClass) || !w.nodeClass) return 0;
  if (helper.findClass("java/util/Enumeration", w.enumClass) || !w.enumClass) return 0;
  root = o.createNode(w.cls, JavaClassNode{JavaClassNode::Root, {}, javaRoot}, {}, outline::Relation::LastChild);
  if (!root) return 0;
  if (common::MsgCode rc = children(w, javaRoot, root)) {
    // A failed walk shows no tree rather than part of one.
    o.deleteNode(root);
    root = {};
    return rc;
  }
  return 0;
}

std::optional<std::string> javaClassPath(const java::Helper& helper, outline::Outline& o, outline::Node n) {
  // The pointer form of any_cast gives null for missing data or another type, so such a node
  // answers nothing instead of throwing.
  const auto* data = std::any_cast<JavaClassNode>(o.data(n));
  if (!data || data->kind != JavaClassNode::Class) return std::nullopt;
  Ref cls;
  if (helper.findClass(kJnNodeClass, cls) || !cls) return std::nullopt;
  JValue path = JValue::result(JType::Text);
  // A failed call and an empty path are treated alike, so refresh() never adds an empty name to
  // its list.
  if (helper.call(cls, data->node, "getPath", {}, path) || path.text.empty()) return std::nullopt;
  return path.text;
}

}  // namespace dialogs

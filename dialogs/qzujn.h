// The class tree of the Java importer window: one outline node per node of
// the tree of Java packages and classes that the importer's JCTree builds
// over the VM's class path. The whole tree is made at once, depth first in
// the order of the Java node's children. Packages show their name, classes
// the program-unit icon and their name; a class node answers its class
// path, the name the importer takes.
#pragma once

#include <optional>
#include <string>

#include "common/env.h"
#include "java/helper.h"
#include "outline/outline.h"

namespace dialogs {

inline constexpr const char* kJnNodeClass = "quorin/tbz/javaImporter/JCTreeNode";

// What a node of the tree holds.
struct JavaClassNode {
  enum Kind { Root = 0, Package = 1, Class = 2 };
  Kind kind = Root;
  std::string label;
  java::Ref node;  // the JCTreeNode; its global reference goes with the node
};

// The class "qzujn" of the outline, registered on first use.
outline::ClassId javaNodeClass(outline::Outline& o);

// Makes the root for the Java root node and every node below it. A Java
// exception while the children are walked deletes what was made and
// pushes the failure (sqzji 1), answering its code; a missing class or
// method or a null result only leaves a node without children.
common::MsgCode javaTreeBuild(common::Env& env, const java::Helper& helper, outline::Outline& o,
                              const java::Ref& javaRoot, outline::Node& root);

// The class path of a class node; nothing for the root, a package, or when
// the Java side gives none.
std::optional<std::string> javaClassPath(const java::Helper& helper, outline::Outline& o, outline::Node n);

}  // namespace dialogs

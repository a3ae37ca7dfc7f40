// The importer's Java classes through the Java helper: the class tree of the
// class path and the package a class is imported as.
#include <gtest/gtest.h>

#include "java/helper.h"

using java::Helper;
using java::JType;
using java::JValue;
using java::Ref;

namespace {

// Fixture for tests that call Java through a helper of their own. A helper that fails to start
// ends the test before its body runs. The lookups below use EXPECT, so a failed call is recorded
// and the test goes on with whatever result it has.
struct Importer : ::testing::Test {
  void SetUp() override { ASSERT_EQ(h.start(), java::kOk); }
  Ref cls(const char* path) {
    Ref c;
    EXPECT_EQ(h.findClass(path, c), java::kOk);
    EXPECT_TRUE(c) << path;
    return c;
  }
  // Calls a method without arguments that returns text. The class is taken from the object itself,
  // so the same function serves tree nodes, packages and the untyped elements of an enumeration.
  std::string text(const Ref& o, const char* method) {
    Ref c;
    EXPECT_EQ(h.objectClass(o, c), java::kOk);
    JValue r = JValue::result(JType::Text);
    EXPECT_EQ(h.call(c, o, method, {}, r), java::kOk) << method;
    return r.text;
  }
  // The child of a tree node with that name, or null.
  Ref child(const Ref& node, std::string_view name) {
    Ref nodeClass = cls("quorin/tbz/javaImporter/JCTreeNode");
    JValue en = JValue::result(JType::Object, "java/util/Enumeration");
    EXPECT_EQ(h.call(nodeClass, node, "getChildren", {}, en), java::kOk);
    Ref enClass;
    // Enumeration is only an interface, so the calls go through the class of the object that
    // implements it.
    EXPECT_EQ(h.objectClass(en.object, enClass), java::kOk);
    for (;;) {
      JValue more = JValue::result(JType::Boolean);
      EXPECT_EQ(h.call(enClass, en.object, "hasMoreElements", {}, more), java::kOk);
      // A Java boolean comes back in number: zero means the children are used up without a match,
      // and the empty Ref is the null answer.
      if (!more.number) return {};
      JValue next = JValue::result(JType::Object, "java/lang/Object");
      EXPECT_EQ(h.call(enClass, en.object, "nextElement", {}, next), java::kOk);
      if (text(next.object, "toString") == name) return next.object;
    }
  }
  Helper h;
};

TEST_F(Importer, ClassTreeOfTheClassPathLeadsToClassPaths) {
  Ref treeClass = cls("quorin/tbz/javaImporter/JCTree");
  Ref tree;
  ASSERT_EQ(h.newObject(treeClass, {}, tree), java::kOk);
  JValue root = JValue::result(JType::Object, "quorin/tbz/javaImporter/JCTreeNode");
  ASSERT_EQ(h.call(treeClass, tree, "getRoot", {}, root), java::kOk);
  Ref node = root.object;
  // Goes down one level per name. The ASSERT in the loop keeps a null node from being passed to
  // the next lookup.
  for (const char* part : {"quorin", "tbz", "javaImporter", "JavaToHALVEC"}) {
    node = child(node, part);
    ASSERT_TRUE(node) << part;
  }
  Ref nodeClass = cls("quorin/tbz/javaImporter/JCTreeNode");
  JValue isClass = JValue::result(JType::Boolean);
  ASSERT_EQ(h.call(nodeClass, node, "isClass", {}, isClass), java::kOk);
  EXPECT_EQ(isClass.number, 1);
  // The path joins the names below the root with dots; the root adds nothing to it.
  EXPECT_EQ(text(node, "getPath"), "quorin.tbz.javaImporter.JavaToHALVEC");
  // Inner classes are not listed.
  Ref client = child(child(child(child(root.object, "quorin"), "tbz"), "debugger"), "client");
  ASSERT_TRUE(client);
  // Finding the outer class first shows that the right node was reached, so the missing inner
  // class below is not just a wrong lookup.
  EXPECT_TRUE(child(client, "DbgClient"));
  EXPECT_FALSE(child(client, "DbgClient$Reply"));
}

TEST_F(Importer, ImportPackageNamesTheWrapperAndReportsAFailureAsAnException) {
  Ref j2h = cls("quorin/tbz/javaImporter/JavaToHALVEC");
  JValue pkg = JValue::result(JType::Object, "quorin/tbz/javaImporter/HALVECPackage");
  JValue args[] = {JValue::str("halvec/jvm/Probe"), JValue::num(0x1)};
  // The empty Ref stands where the object would be: importPackage is called on the class alone.
  ASSERT_EQ(h.call(j2h, {}, "importPackage", args, pkg), java::kOk);
  EXPECT_EQ(text(pkg.object, "getName"), "HALVEC_JVM_PROBE");  // 0x1: the full name
  // rfind from position 0 can match only at the start, so 0 means the specification begins with
  // this line.
  EXPECT_EQ(text(pkg.object, "getSpec").rfind("PACKAGE HALVEC_JVM_PROBE IS\n", 0), 0u);
  EXPECT_NE(text(pkg.object, "getBody").find("'halvec/jvm/Probe', 'add', '(II)I'"), std::string::npos);

  // A missing class: the import of that name fails with the exception's text.
  JValue missing[] = {JValue::str("no.such.Klass"), JValue::num(0)};
  EXPECT_EQ(h.call(j2h, {}, "importPackage", missing, pkg), java::kException);
  EXPECT_NE(Helper::takeException().find("no.such.Klass"), std::string::npos);
}

}  // namespace

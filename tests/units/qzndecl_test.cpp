// The declaration formatter over parsed units: the texts of subprograms and
// parameters, prefixes dropped by what they resolve to, "???" for a type of
// an unexpected kind, cutting at the room.
#include "units/qzndecl.h"

#include <gtest/gtest.h>

#include <string>

#include "common/env.h"
#include "engine/ast.h"
#include "engine/parser.h"
#include "foundation/qzpcxcreate.h"
#include "packages/qzpbu.h"
#include "units/qzpns.h"
#include "units_fixture.h"

namespace {

using namespace qz;

// STANDARD and X$STANDARD only, as a session without extensions answers.
const QznPrefixRule kStandardOnly = [](std::string_view p) { return p == "STANDARD" || p == "X$STANDARD"; };

std::vector<std::string> declarations(std::string_view source, const QznPrefixRule& rule = kStandardOnly) {
  common::Env env;
  auto list = qznsubprograms(env, source, rule);
  EXPECT_TRUE(list) << source;
  std::vector<std::string> out;
  for (const auto& s : list.value_or(std::vector<QznSubprogram>{})) out.push_back(s.declaration);
  return out;
}

TEST(DeclarationFormatter, ExamplesTable) {
  const auto got = declarations(
      "PACKAGE pk IS\n"
      "  FUNCTION f (a IN NUMBER) RETURN NUMBER;\n"
      "  PROCEDURE p;\n"
      "  FUNCTION g RETURN NUMBER;\n"
      "  PROCEDURE q (x OUT STANDARD.VARCHAR2);\n"
      "  v NUMBER;\n"
      "  PROCEDURE r (a NUMBER, b IN OUT DATE, c OUT pk2.t, d emp.sal%TYPE);\n"
      "END;\n");
  const std::vector<std::string> want = {
      "FUNCTION f (a IN NUMBER) RETURN NUMBER;",
      "PROCEDURE p;",
      "FUNCTION g RETURN NUMBER;",
      "PROCEDURE q (x OUT VARCHAR2);",
      "PROCEDURE r (a IN NUMBER, b IN OUT DATE, c OUT pk2.t, d IN emp.sal%TYPE);",
  };
  EXPECT_EQ(got, want);
  // A standalone subprogram is its own one declaration; quoted names keep
  // their quotes, others the source's spelling.
  EXPECT_EQ(declarations("FUNCTION \"f\" (\"a b\" NUMBER) RETURN X$STANDARD.NUMBER IS BEGIN RETURN 1; END;"),
            std::vector<std::string>{"FUNCTION \"f\" (\"a b\" IN NUMBER) RETURN NUMBER;"});
}

const engine::Node* firstSubprogram(const engine::ParseResult& r) {
  const engine::Node* pkg = r.tree->root->child(1);
  return pkg->child(0)->first;
}

TEST(DeclarationFormatter, WrongKindsNullNodesAndRoom) {
  common::Env env;
  engine::ParseResult r = engine::parseUnit("", "PACKAGE pk IS PROCEDURE p (a IN NUMBER); END;", "");
  const engine::Node* p = firstSubprogram(r);
  ASSERT_EQ(p->kind, engine::NodeKind::Subprogram);
  // A parameter whose type name is of an unexpected kind: "???" in its place.
  engine::Node* type = const_cast<engine::Node*>(p->child(0)->first->child(0)->child(0));
  type->kind = engine::NodeKind::NumberLit;
  std::string out;
  EXPECT_EQ(qznasformat(env, p->child(0)->first, r.tree->source, kStandardOnly, out), 0u);
  EXPECT_EQ(out, "a IN ???");
  // Formatting a node that is no subprogram as a declaration.
  EXPECT_EQ(qznsdformat(env, p->child(0)->first, r.tree->source, kStandardOnly, out), 0u);
  EXPECT_EQ(out, "???");
  // A null node is an error, not "???".
  EXPECT_EQ(qznsdformat(env, nullptr, "", kStandardOnly, out), kQznNullNode);
  EXPECT_EQ(env.errors().last(), kQznNullNode);

  // A long declaration into a 20-byte buffer: its first 19 bytes, no error.
  engine::ParseResult longer = engine::parseUnit(
      "", "PACKAGE pk IS FUNCTION long_function_name (a IN NUMBER) RETURN NUMBER; END;", "");
  env.errors().clear();
  EXPECT_EQ(qznsdformat(env, firstSubprogram(longer), longer.tree->source, kStandardOnly, out, 20), 0u);
  EXPECT_EQ(out, "FUNCTION long_funct");
  EXPECT_EQ(env.errors().last(), 0u);
}

TEST(DeclarationFormatter, PrefixesGoByWhatTheNameResolvesTo) {
  common::Env env;
  static const int kImage = 0, kData = 0;
  const qzpbuattr rows[] = {
      unitsfx::kStandard,
      {kQzpbuStdExtension | kQzpbuMakeUnit, "TEXT_IO", 0, "", kQzpbuSpec, &kData, &kImage},
      {kQzpbuMakeUnit, "PLAIN", 0, "", kQzpbuSpec, nullptr, &kImage},
  };
  qzpcxattrs a;
  a.mask[0] = w1::kBuiltins;
  a.builtins = rows;
  a.builtinCount = 3;
  qzpcxhandle cx(qzpcccreate(env, a));
  ASSERT_TRUE(cx);
  if (!cx->currentNamespace) cx->currentNamespace = cx->rootNamespace;
  const QznPrefixRule rule = qznsessionprefixes(*cx);
  EXPECT_EQ(declarations("PACKAGE pk IS PROCEDURE p (a TEXT_IO.file_type, b PLAIN.t, c STANDARD.DATE, "
                         "d \"STANDARD\".x, e standard.y); END;",
                         rule),
            std::vector<std::string>{"PROCEDURE p (a IN file_type, b IN PLAIN.t, c IN DATE, d IN \"STANDARD\".x, "
                                     "e IN y);"});
}

}  // namespace

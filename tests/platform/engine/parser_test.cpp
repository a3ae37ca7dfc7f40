/*
 * Checks the parser by comparing printed trees and reported positions with expected text. Small
 * helpers wrap a fragment in a block, parse it, expect no diagnostics and dump the part of the
 * tree in question; other tests walk the tree by child index. The root holds the owner's name as
 * child 0 and the unit as child 1, and a block holds declarations, statements and handlers as
 * children 0, 1 and 2. In a dump, _ stands for an absent optional child and a word after a colon
 * for a flag. Broken sources are judged by number, line and column.
 */
#include "engine/parser.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace engine {
namespace {

std::string messages(const ParseResult& r) {
  std::string out;
  for (const Diagnostic& d : r.diagnostics) out += formatDiagnostic(d) + "\n";
  return out;
}

// The dump of every child of a list, blank-separated.
std::string dumpChildren(const Node* list) {
  std::string out;
  for (const Node* k = list ? list->first : nullptr; k; k = k->next) {
    if (!out.empty()) out += ' ';
    out += dumpTree(k);
  }
  return out;
}

// For a unit that is not a block this gives whatever unit node stands there. The node is part of
// r's tree, so r has to be kept while the node is used.
const Node* block(const ParseResult& r) { return r.tree->root->child(1); }

// s brings its own semicolons. Just the statement list is dumped, so an EXCEPTION part in s has to
// parse but does not show: "NULL; EXCEPTION WHEN OTHERS THEN RAISE;" gives (NullStmt).
std::string stmts(const std::string& s) {
  ParseResult r = parseUnit({}, "BEGIN " + s + " END;", {});
  EXPECT_TRUE(r.diagnostics.empty()) << s << "\n" << messages(r);
  return dumpChildren(block(r)->child(1));
}

std::string decls(const std::string& s) {
  ParseResult r = parseUnit({}, "DECLARE " + s + " BEGIN NULL; END;", {});
  EXPECT_TRUE(r.diagnostics.empty()) << s << "\n" << messages(r);
  return dumpChildren(block(r)->child(0));
}

// Child 1 of the assignment is its right side. If recovery left no statement at all, an empty
// string comes back, so the comparison fails instead of a null node being read.
std::string expr(const std::string& s) {
  ParseResult r = parseUnit({}, "BEGIN x := " + s + "; END;", {});
  EXPECT_TRUE(r.diagnostics.empty()) << s << "\n" << messages(r);
  const Node* assign = block(r)->child(1)->first;
  return assign ? dumpTree(assign->child(1)) : std::string();
}

using Case = std::pair<std::string, std::string>;

TEST(Parser, ExpressionsFollowThePrecedenceTable) {
  // ** binds tighter than a sign on its left but accepts one on its right: -2 ** 2 is -(2 ** 2),
  // and 2 ** -1 is 2 ** (-1). Equal operators group from the left, so a - b - c is (a - b) - c.
  // NOT is looser than =, and AND tighter than OR. The spellings !=, ~= and ^= all become <>.
  const std::vector<Case> cases = {
      {"2 ** 3 * 2", "(Binary * (Binary ** (NumberLit 2) (NumberLit 3)) (NumberLit 2))"},
      {"-2 ** 2", "(Unary - (Binary ** (NumberLit 2) (NumberLit 2)))"},
      {"2 ** -1", "(Binary ** (NumberLit 2) (Unary - (NumberLit 1)))"},
      {"1 + 2 || 3", "(Binary || (Binary + (NumberLit 1) (NumberLit 2)) (NumberLit 3))"},
      {"a - b - c", "(Binary - (Binary - (Ident A) (Ident B)) (Ident C))"},
      {"a + b * c", "(Binary + (Ident A) (Binary * (Ident B) (Ident C)))"},
      {"NOT a = b", "(Unary NOT (Binary = (Ident A) (Ident B)))"},
      {"a OR b AND NOT c", "(Binary OR (Ident A) (Binary AND (Ident B) (Unary NOT (Ident C))))"},
      {"a <> b AND c != d AND e ~= f AND g ^= h",
       "(Binary AND (Binary AND (Binary AND (Binary <> (Ident A) (Ident B)) (Binary <> (Ident C) (Ident D))) "
       "(Binary <> (Ident E) (Ident F))) (Binary <> (Ident G) (Ident H)))"},
      {"x NOT BETWEEN 1 AND 2 AND y",
       "(Binary AND (Between :not (Ident X) (NumberLit 1) (NumberLit 2)) (Ident Y))"},
      {"2 IN (1, NULL)", "(In (NumberLit 2) (NumberLit 1) (NullLit))"},
      {"s NOT LIKE 'a%' ESCAPE '\\'", "(Like :not (Ident S) (StringLit 'a%') (StringLit '\\'))"},
      {"NULL LIKE '%'", "(Like (NullLit) (StringLit '%') _)"},
      {"x IS NOT NULL OR y IS NULL", "(Binary OR (IsNull :not (Ident X)) (IsNull (Ident Y)))"},
      {"(1 + 2) * 3", "(Binary * (Binary + (NumberLit 1) (NumberLit 2)) (NumberLit 3))"},
      {"TRUE", "(BoolLit TRUE)"},
      {"'it''s'", "(StringLit 'it''s')"},
      {".5 + 5. + 1.2E-3", "(Binary + (Binary + (NumberLit .5) (NumberLit 5.)) (NumberLit 1.2E-3))"},
      {"t(3).f", "(Dot F (Call (Ident T) (NumberLit 3)))"},
      {"m(i)(j)", "(Call (Call (Ident M) (Ident I)) (Ident J))"},
      {"o.attr.method(x)", "(Call (Dot METHOD (Dot ATTR (Ident O))) (Ident X))"},
      {"t.EXISTS(2) AND t.COUNT > t.LAST", "(Binary AND (Call (Dot EXISTS (Ident T)) (NumberLit 2)) "
                                           "(Binary > (Dot COUNT (Ident T)) (Dot LAST (Ident T))))"},
      {"c%ROWCOUNT + SQL%NOTFOUND", "(Binary + (Attr ROWCOUNT (Ident C)) (Attr NOTFOUND (Ident SQL)))"},
      {"f(1, b => 2)", "(Call (Ident F) (NumberLit 1) (NamedArg B (NumberLit 2)))"},
      {"t()", "(Call (Ident T))"},
      {":NEW.sal + :h", "(Binary + (Dot SAL (Host NEW)) (Host H))"},
      {"\"aB\" + ab", "(Binary + (Ident aB :quoted) (Ident AB))"},
      {"pkg.\"Mixed\"", "(Dot Mixed :quoted (Ident PKG))"},
      {"CASE x WHEN 1 THEN 'a' ELSE 'b' END",
       "(CaseExpr (Ident X) (Arm (NumberLit 1) (StringLit 'a')) (Else (StringLit 'b')))"},
      {"CASE WHEN a THEN 1 END", "(CaseExpr :searched _ (Arm (Ident A) (NumberLit 1)))"},
  };
  // Names without quotes are folded to upper case, quoted ones keep their case and are marked, and
  // numbers stay as written, such as "5.". An index and a call look alike to the parser, so t(3)
  // and f(1, b => 2) both become Call.
  for (const auto& [src, want] : cases) EXPECT_EQ(expr(src), want) << src;
}

TEST(Parser, Statements) {
  // What follows IN decides the kind of FOR loop: ".." makes a range, a parenthesised SELECT a
  // query, and another expression a cursor, so c(1) is a cursor with an argument. A label is a
  // node of its own ahead of its statement, while the name after END leaves no trace. Words such
  // as commit, source and class still work as plain names when := or an argument list follows.
  const std::vector<Case> cases = {
      {"x := 1;", "(Assign (Ident X) (NumberLit 1))"},
      {"t(k).f := 1; :h := 2;",
       "(Assign (Dot F (Call (Ident T) (Ident K))) (NumberLit 1)) (Assign (Host H) (NumberLit 2))"},
      {"IF a THEN NULL; ELSIF b THEN x := 1; ELSE RETURN; END IF;",
       "(If (Arm (Ident A) (StmtList (NullStmt))) (Arm (Ident B) (StmtList (Assign (Ident X) (NumberLit 1)))) "
       "(Else (StmtList (Return _))))"},
      {"CASE x WHEN 1 THEN NULL; WHEN 2 THEN NULL; ELSE NULL; END CASE;",
       "(Case (Ident X) (Arm (NumberLit 1) (StmtList (NullStmt))) (Arm (NumberLit 2) (StmtList (NullStmt))) "
       "(Else (StmtList (NullStmt))))"},
      {"CASE WHEN a > 1 THEN NULL; END CASE;",
       "(Case :searched _ (Arm (Binary > (Ident A) (NumberLit 1)) (StmtList (NullStmt))))"},
      {"<<o>> LOOP LOOP EXIT o; END LOOP; END LOOP o;",
       "(Label O) (Loop basic (StmtList (Loop basic (StmtList (Exit O _)))))"},
      {"WHILE i < 3 LOOP EXIT WHEN i = 2; END LOOP;",
       "(Loop while (Binary < (Ident I) (NumberLit 3)) (StmtList (Exit (Binary = (Ident I) (NumberLit 2)))))"},
      {"FOR i IN REVERSE 1..n LOOP NULL; END LOOP;",
       "(Loop range I :reverse (NumberLit 1) (Ident N) (StmtList (NullStmt)))"},
      {"FOR i IN -1 .. 3 LOOP NULL; END LOOP;",
       "(Loop range I (Unary - (NumberLit 1)) (NumberLit 3) (StmtList (NullStmt)))"},
      {"FOR r IN c(1) LOOP NULL; END LOOP;", "(Loop cursor R (Call (Ident C) (NumberLit 1)) (StmtList (NullStmt)))"},
      {"FOR r IN (SELECT a FROM t) LOOP NULL; END LOOP;",
       "(Loop query R (Sql query \"SELECT :1 FROM T\" _ (List (Ident A :col?))) (StmtList (NullStmt)))"},
      {"<<l>> GOTO l;", "(Label L) (Goto L)"},
      {"RAISE pkg.e; RETURN;", "(Raise (Dot E (Ident PKG))) (Return _)"},
      {"NULL; EXCEPTION WHEN OTHERS THEN RAISE;", "(NullStmt)"},
      {"p; pkg.p(1, a => 2);",
       "(CallStmt (Ident P)) (CallStmt (Call (Dot P (Ident PKG)) (NumberLit 1) (NamedArg A (NumberLit 2))))"},
      {"OPEN c(1); FETCH c INTO a, r.b; CLOSE c;",
       "(Open (Call (Ident C) (NumberLit 1))) (Fetch (Ident C) (List (Ident A) (Dot B (Ident R)))) (Close (Ident C))"},
      {"<<b>> DECLARE v NUMBER; BEGIN NULL; EXCEPTION WHEN OTHERS THEN NULL; END b;",
       "(Label B) (Block B (DeclList (VarDecl V (TypeRef (Ident NUMBER) _) _)) (StmtList (NullStmt)) "
       "(HandlerList (Handler (List (Others)) (StmtList (NullStmt)))))"},
      {"commit := 1;", "(Assign (Ident COMMIT) (NumberLit 1))"},
      {"source := 1; class(2);", "(Assign (Ident SOURCE) (NumberLit 1)) (CallStmt (Call (Ident CLASS) (NumberLit 2)))"},
  };
  for (const auto& [src, want] : cases) EXPECT_EQ(stmts(src), want) << src;
}

TEST(Parser, Declarations) {
  // Types of two words become one name, such as DOUBLE PRECISION. A parameter without a mode is
  // "in", and a table type without INDEX BY has _ in that place. A subprogram that is only
  // declared still gets empty declaration, statement and handler lists, so the child indexes are
  // the same with and without a body. The query of a cursor is kept as SQL text with numbered
  // references.
  const std::vector<Case> cases = {
      {"v NUMBER(5,2) NOT NULL := 1;",
       "(VarDecl V :notnull (TypeRef (Ident NUMBER) (List (NumberLit 5) (NumberLit 2))) (NumberLit 1))"},
      {"c CONSTANT VARCHAR2(3) DEFAULT 'a';",
       "(VarDecl C :const (TypeRef (Ident VARCHAR2) (List (NumberLit 3))) (StringLit 'a'))"},
      {"n NUMBER(*,2); d DOUBLE PRECISION; r LONG RAW;",
       "(VarDecl N (TypeRef (Ident NUMBER) (List (Star) (NumberLit 2))) _) "
       "(VarDecl D (TypeRef (Ident DOUBLE PRECISION) _) _) (VarDecl R (TypeRef (Ident LONG RAW) _) _)"},
      {"x emp.ename%TYPE; r emp%ROWTYPE;",
       "(VarDecl X (TypeRef (Attr TYPE (Dot ENAME (Ident EMP))) _) _) (VarDecl R (TypeRef (Attr ROWTYPE (Ident EMP)) _) _)"},
      {"TYPE r IS RECORD (a NUMBER NOT NULL := 0, b DATE);",
       "(TypeDecl R (RecordDef (Field A :notnull (TypeRef (Ident NUMBER) _) (NumberLit 0)) "
       "(Field B (TypeRef (Ident DATE) _) _)))"},
      {"TYPE t IS TABLE OF VARCHAR2(5) INDEX BY VARCHAR2(10);",
       "(TypeDecl T (TableDef (TypeRef (Ident VARCHAR2) (List (NumberLit 5))) "
       "(TypeRef (Ident VARCHAR2) (List (NumberLit 10)))))"},
      {"TYPE nt IS TABLE OF NUMBER NOT NULL;", "(TypeDecl NT (TableDef :notnull (TypeRef (Ident NUMBER) _) _))"},
      {"TYPE va IS VARRAY(3) OF point;", "(TypeDecl VA (VarrayDef (NumberLit 3) (TypeRef (Ident POINT) _)))"},
      {"SUBTYPE s IS HVS_INTEGER NOT NULL;", "(SubtypeDecl S :notnull (TypeRef (Ident HVS_INTEGER) _))"},
      {"CURSOR c(p NUMBER := 1) RETURN emp%ROWTYPE IS SELECT * FROM emp WHERE deptno = p;",
       "(CursorDecl C (ParamList (Param in P (TypeRef (Ident NUMBER) _) (NumberLit 1))) "
       "(TypeRef (Attr ROWTYPE (Ident EMP)) _) "
       "(Sql query \"SELECT * FROM EMP WHERE :1 = :2\" _ (List (Ident DEPTNO :col?) (Ident P :col?))))"},
      {"e EXCEPTION; PRAGMA EXCEPTION_INIT(e, -20001);",
       "(ExceptionDecl E) (Pragma EXCEPTION_INIT (Ident E) (Unary - (NumberLit 20001)))"},
      {"PROCEDURE p(a IN OUT NUMBER, b OUT DATE, c IN VARCHAR2 DEFAULT 'x');",
       "(Subprogram procedure P :spec (ParamList (Param inout A (TypeRef (Ident NUMBER) _) _) "
       "(Param out B (TypeRef (Ident DATE) _) _) (Param in C (TypeRef (Ident VARCHAR2) _) (StringLit 'x'))) "
       "_ (DeclList) (StmtList) (HandlerList))"},
      {"FUNCTION f RETURN NUMBER IS v NUMBER; BEGIN RETURN v; END f;",
       "(Subprogram function F (ParamList) (TypeRef (Ident NUMBER) _) (DeclList (VarDecl V (TypeRef (Ident NUMBER) _) _)) "
       "(StmtList (Return (Ident V))) (HandlerList))"},
  };
  for (const auto& [src, want] : cases) EXPECT_EQ(decls(src), want) << src;
}

TEST(Parser, UnitKindsAndNames) {
  struct U {
    std::string src;
    // Compared with the root node's flags, where the parser stores the unit kind.
    std::uint32_t kind;
    std::string name;
  };
  // A block has no name, even when it is labelled. An owner prefix is not part of the name, and a
  // closing "/" line is accepted. Statements with no BEGIN, SQL included, parse without a message
  // but get kUnitUnknown, so a caller has to look at the kind and cannot go by the diagnostics
  // alone.
  const std::vector<U> cases = {
      {"BEGIN NULL; END;", kUnitBlock, ""},
      {"<<top>> DECLARE x NUMBER; BEGIN NULL; END top;", kUnitBlock, ""},
      {"PROCEDURE p(a NUMBER);", kUnitProcedureSpec, "P"},
      {"PROCEDURE p(a NUMBER) IS BEGIN NULL; END;", kUnitProcedureBody, "P"},
      {"CREATE OR REPLACE PROCEDURE marta.p AS BEGIN NULL; END p;\n/\n", kUnitProcedureBody, "P"},
      {"FUNCTION f RETURN NUMBER;", kUnitFunctionSpec, "F"},
      {"FUNCTION f(x NUMBER) RETURN NUMBER IS BEGIN RETURN x; END;", kUnitFunctionBody, "F"},
      {"PACKAGE k IS x NUMBER; PROCEDURE p; CURSOR c RETURN emp%ROWTYPE; END k;", kUnitPackageSpec, "K"},
      {"PACKAGE BODY k IS PROCEDURE p IS BEGIN NULL; END; BEGIN x := 0; END;", kUnitPackageBody, "K"},
      {"TYPE point AS OBJECT (x NUMBER, MEMBER FUNCTION d RETURN NUMBER);", kUnitTypeSpec, "POINT"},
      {"TYPE nums AS TABLE OF NUMBER", kUnitTypeSpec, "NUMS"},
      {"TYPE BODY point AS MEMBER FUNCTION d RETURN NUMBER IS BEGIN RETURN x; END; END;", kUnitTypeBody, "POINT"},
      {"CREATE TRIGGER t AFTER DELETE ON emp BEGIN NULL; END;", kUnitTrigger, "T"},
      {"SELECT a INTO :h FROM t;", kUnitUnknown, ""},
      {"p(1);", kUnitUnknown, ""},
      {"source := 1;", kUnitUnknown, ""},
      {"CREATE OR REPLACE AND COMPILE NOFORCE FUNCTION f RETURN NUMBER;", kUnitFunctionSpec, "F"},
  };
  for (const U& c : cases) {
    ParseResult r = parseUnit({}, c.src, {});
    EXPECT_TRUE(r.diagnostics.empty()) << c.src << "\n" << messages(r);
    EXPECT_EQ(r.tree->root->flags, c.kind) << c.src;
    EXPECT_EQ(r.tree->root->text, c.name) << c.src;
  }
  // Prefix words before no unit word are not skipped: the text is statements.
  ParseResult stray = parseUnit({}, "OR REPLACE x := 1;", {});
  EXPECT_EQ(stray.tree->root->flags, kUnitUnknown);
  // One error names the first word, and the informational 503 at the same place tells that text
  // was skipped; the words after OR bring no errors of their own.
  EXPECT_EQ(messages(stray), "1:1 150 unexpected token: found \"OR\", expected a statement\n1:1 503 recovery skipped part of the source\n");
  ParseResult owned = parseUnit({}, "PACKAGE BODY marta.k AS END;", {});
  EXPECT_EQ(dumpTree(owned.tree->root->child(0)), "(Ident MARTA)");
}

TEST(Parser, ObjectTypeSpecKeepsAttributesMethodsAndPragmas) {
  ParseResult r = parseUnit({},
                            "TYPE point AS OBJECT (x NUMBER, y NUMBER,\n"
                            "  MEMBER FUNCTION dist(p point) RETURN NUMBER, MEMBER PROCEDURE move(dx NUMBER),\n"
                            "  STATIC FUNCTION origin RETURN point, MAP MEMBER FUNCTION key RETURN INTEGER,\n"
                            "  PRAGMA RESTRICT_REFERENCES (dist, WNDS, WNPS));",
                            {});
  ASSERT_TRUE(r.diagnostics.empty()) << messages(r);
  const Node* t = r.tree->root->child(1);
  ASSERT_EQ(t->childCount(), 7u);
  EXPECT_EQ(dumpTree(t->child(2)->first), "(ParamList (Param in P (TypeRef (Ident POINT) _) _))");
  EXPECT_TRUE(t->child(2)->has(kFlagMember | kFlagSpec));
  EXPECT_TRUE(t->child(4)->has(kFlagStatic));
  EXPECT_TRUE(t->child(5)->has(kFlagMap));
  EXPECT_EQ(dumpTree(t->child(6)), "(Pragma RESTRICT_REFERENCES (Ident DIST) (Ident WNDS) (Ident WNPS))");
}

TEST(Parser, TriggerHeading) {
  ParseResult r = parseUnit({},
                            "CREATE OR REPLACE TRIGGER trg BEFORE INSERT OR UPDATE OF sal, comm OR DELETE ON emp\n"
                            "  REFERENCING OLD AS o NEW AS n FOR EACH ROW WHEN (n.sal > 100)\n"
                            "BEGIN IF INSERTING THEN :n.sal := 0; END IF; END;",
                            {});
  ASSERT_TRUE(r.diagnostics.empty()) << messages(r);
  const Node* t = r.tree->root->child(1);
  // op adds the timing and the row flag, here 1 + 8 = 9; INSTEAD OF counts as 4, so the second
  // trigger below has 12. Child 0 lists the columns after UPDATE OF, and child 2 holds the OLD
  // name before the NEW one.
  EXPECT_EQ(t->op, 1 + 8);     // BEFORE, FOR EACH ROW
  EXPECT_EQ(t->flags, 1u | 2u | 4u);  // INSERT, UPDATE, DELETE
  EXPECT_EQ(dumpTree(t->child(0)), "(List (Ident SAL) (Ident COMM))");
  EXPECT_EQ(dumpTree(t->child(2)), "(Referencing (Ident O) (Ident N))");
  EXPECT_EQ(dumpTree(t->child(3)), "(Binary > (Dot SAL (Ident N)) (NumberLit 100))");
  ParseResult instead = parseUnit({}, "TRIGGER v INSTEAD OF UPDATE ON vw FOR EACH ROW BEGIN NULL; END;", {});
  EXPECT_EQ(instead.tree->root->child(1)->op, 4 + 8);
}

TEST(Parser, LanguageBodyAndJavaUnitsAreKeptAsText) {
  const std::string_view src = "FUNCTION f(a NUMBER) RETURN NUMBER IS LANGUAGE C NAME \"f\" LIBRARY lib;";
  ParseOptions stored;
  // Without this option the same text is refused with 414 at column 39, where the word LANGUAGE
  // starts.
  stored.storedUnit = true;
  ParseResult r = parseUnit({}, src, {}, stored);
  EXPECT_TRUE(r.diagnostics.empty()) << messages(r);
  EXPECT_EQ(messages(parseUnit({}, src, {})), "1:39 414 LANGUAGE bodies are not supported in client units\n");
  const Node* f = r.tree->root->child(1);
  EXPECT_TRUE(f->has(kFlagLanguage));
  // The body stands where the statement list would be, as child 3, and keeps the source's own case
  // and spacing without the closing semicolon.
  EXPECT_EQ(f->child(3)->text, "LANGUAGE C NAME \"f\" LIBRARY lib");

  // The Java text is not Halvec: "&&" must not be reported.
  ParseResult j = parseUnit({}, "CREATE JAVA SOURCE NAMED \"Hello\" AS class Hello { boolean f() { return a && b; } }",
                            {});
  // The name was quoted, so it stays "Hello" and is not folded. One message at the word JAVA
  // stands for the whole unit.
  EXPECT_EQ(j.tree->root->flags, kUnitJavaSource);
  EXPECT_EQ(j.tree->root->text, "Hello");
  EXPECT_EQ(messages(j), "1:8 415 Java units are not compiled here\n");
  // CLASS followed by a name opens a Java unit, whereas class(2); in the statement test is an
  // ordinary call, so the word alone does not decide.
  EXPECT_EQ(parseUnit({}, "CLASS x", {}).tree->root->flags, kUnitJavaClass);
}

struct SqlCase {
  std::string src;
  // The SQL without its INTO list, words in upper case and tokens one blank apart. A reference is
  // replaced by :n, where n is its place in refs counted from 1.
  std::string text;
  std::string into;
  std::string refs;
};

TEST(Parser, EmbeddedSqlKindTextIntoAndReferences) {
  // In the second case the groups and the names inside them are numbered together: the first UPPER
  // group is :1, e.ename :2, the second group :3 and v :4, so the outer text reads ":1 = :3" and
  // the inner numbers appear in the groups. :col? marks a name that may turn out to be a column;
  // host variables and the cursor after CURRENT OF do not carry it. Table names, aliases, literals
  // and COUNT(*) stay in the text.
  const std::vector<SqlCase> cases = {
      {"SELECT a, b x INTO v, r.f FROM t t1, u WHERE t1.a = y AND u.b = :h;",
       "SELECT :1 , :2 X FROM T T1 , U WHERE :3 = :4 AND :5 = :6", "(List (Ident V) (Dot F (Ident R)))",
       "(Ident A :col?) (Ident B :col?) (Dot A :col? (Ident T1)) (Ident Y :col?) (Dot B :col? (Ident U)) (Host H)"},
      // name(...) is a group: its Halvec expression and its SQL text, with
      // the refs inside it after it (analysis picks one of the two).
      {"SELECT COUNT(*) INTO n FROM emp e WHERE UPPER(e.ename) = UPPER(v);",
       "SELECT COUNT ( * ) FROM EMP E WHERE :1 = :3", "(List (Ident N))",
       "(SqlGroup UPPER ( :2 ) :col? (Call (Ident UPPER) (Dot ENAME (Ident E)))) (Dot ENAME :col? (Ident E)) "
       "(SqlGroup UPPER ( :4 ) :col? (Call (Ident UPPER) (Ident V))) (Ident V :col?)"},
      {"DELETE FROM t WHERE a = ids(i) AND b = r(i + 1).f AND COUNT(*) > 0;",
       "DELETE FROM T WHERE :1 = :2 AND :4 = :5 AND COUNT ( * ) > 0", "_",
       "(Ident A :col?) (SqlGroup IDS ( :3 ) :col? (Call (Ident IDS) (Ident I))) (Ident I :col?) (Ident B :col?) "
       "(SqlGroup R ( :6 + 1 ) . :7 :col? (Dot F (Call (Ident R) (Binary + (Ident I) (NumberLit 1))))) "
       "(Ident I :col?) (Ident F :col?)"},
      {"INSERT INTO t (a, b) VALUES (x + 1, 'lit');", "INSERT INTO T ( A , B ) VALUES ( :1 + 1 , 'lit' )", "_",
       "(Ident X :col?)"},
      {"INSERT INTO t SELECT * FROM u WHERE c = :NEW.c;", "INSERT INTO T SELECT * FROM U WHERE :1 = :2", "_",
       "(Ident C :col?) (Dot C (Host NEW))"},
      {"UPDATE t SET a = v WHERE CURRENT OF cur;", "UPDATE T SET :1 = :2 WHERE CURRENT OF :3", "_",
       "(Ident A :col?) (Ident V :col?) (Ident CUR)"},
      {"DELETE FROM t WHERE b IN (SELECT b FROM u);", "DELETE FROM T WHERE :1 IN ( SELECT :2 FROM U )", "_",
       "(Ident B :col?) (Ident B :col?)"},
      {"SELECT CASE WHEN a > 0 THEN 1 ELSE 0 END INTO x FROM t;",
       "SELECT CASE WHEN :1 > 0 THEN 1 ELSE 0 END FROM T", "(List (Ident X))", "(Ident A :col?)"},
      {"SELECT a INTO x FROM t FOR UPDATE OF a NOWAIT;", "SELECT :1 FROM T FOR UPDATE OF A NOWAIT", "(List (Ident X))",
       "(Ident A :col?)"},
      {"SELECT e.*, d.dname INTO r FROM emp e, dept d WHERE e.deptno = d.deptno;",
       "SELECT E . * , :1 FROM EMP E , DEPT D WHERE :2 = :3", "(List (Ident R))",
       "(Dot DNAME :col? (Ident D)) (Dot DEPTNO :col? (Ident E)) (Dot DEPTNO :col? (Ident D))"},
      {"LOCK TABLE t IN SHARE ROW EXCLUSIVE MODE NOWAIT;", "LOCK TABLE T IN SHARE ROW EXCLUSIVE MODE NOWAIT", "_", ""},
      {"COMMIT WORK;", "COMMIT WORK", "_", ""},
      {"ROLLBACK WORK TO SAVEPOINT sp;", "ROLLBACK WORK TO SAVEPOINT SP", "_", ""},
      {"SAVEPOINT sp;", "SAVEPOINT SP", "_", ""},
      {"SET TRANSACTION READ ONLY;", "SET TRANSACTION READ ONLY", "_", ""},
  };
  for (const SqlCase& c : cases) {
    ParseResult r = parseUnit({}, "BEGIN " + c.src + " END;", {});
    ASSERT_TRUE(r.diagnostics.empty()) << c.src << "\n" << messages(r);
    const Node* sql = block(r)->child(1)->first;
    // Stops here for another kind of node, because the lines below rely on child 0 being the INTO
    // list and child 1 the references.
    ASSERT_EQ(sql->kind, NodeKind::Sql) << c.src;
    EXPECT_EQ(sql->text, c.text) << c.src;
    EXPECT_EQ(dumpTree(sql->child(0)), c.into) << c.src;
    EXPECT_EQ(dumpChildren(sql->child(1)), c.refs) << c.src;
  }
}

TEST(Parser, StringLiteralValues) {
  ParseResult r = parseUnit({}, "BEGIN s := 'it''s'; t := ''; u := 'a\nb'''''; END;", {});
  const Node* a = block(r)->child(1)->first;
  // The tree keeps a literal as written, quotes included; stringValue takes off the outer quotes
  // and turns each doubled quote into one. In the third literal four quotes before the closing one
  // give two, and the line end stays.
  EXPECT_EQ(stringValue(a->child(1)), "it's");
  EXPECT_EQ(stringValue(a->next->child(1)), "");
  EXPECT_EQ(stringValue(a->next->next->child(1)), "a\nb''");
}

TEST(Parser, SqlTextBindsOnlyTheReferencesAnalysisKeeps) {
  ParseResult r = parseUnit({}, "BEGIN UPDATE t SET a = x WHERE b = :h AND c = 'p:1'; END;", {});
  const Node* sql = block(r)->child(1)->first;
  // Suppose A, B and C are columns and X is a variable.
  auto isBind = [](const Node* ref) { return !ref->has(kFlagMaybeColumn) || ref->text == "X"; };
  EXPECT_EQ(sqlText(sql, isBind), "UPDATE T SET A = :1 WHERE B = :2 AND C = 'p:1'");
  // With all references refused the names return to the text, a host variable with its colon.
  EXPECT_EQ(sqlText(sql, [](const Node*) { return false; }), "UPDATE T SET A = X WHERE B = :H AND C = 'p:1'");
  ParseResult q = parseUnit({}, "BEGIN DELETE FROM t WHERE \"Col\" = r.\"Fld\"; END;", {});
  // Quoted names get their quotes back, since "Col" without them would mean COL. R was not quoted
  // and stays bare.
  EXPECT_EQ(sqlText(block(q)->child(1)->first, [](const Node*) { return false; }),
            "DELETE FROM T WHERE \"Col\" = R.\"Fld\"");
}

struct ErrCase {
  std::string src;
  std::vector<std::tuple<int, int, int>> want;  // number, line, column (info messages left out)
};

std::vector<std::tuple<int, int, int>> reported(const ParseResult& r) {
  std::vector<std::tuple<int, int, int>> out;
  for (const Diagnostic& d : r.diagnostics) {
    // second carries the severity as a number. Leaving out the informational messages, such as the
    // 503 of recovery, keeps the expected lists to the actual findings.
    if (d.second != static_cast<std::uint32_t>(Severity::Info)) {
      out.emplace_back(d.number, static_cast<int>(d.line), static_cast<int>(d.column));
    }
  }
  return out;
}

TEST(Parser, IllFormedSourcesGetTheirMessageAtThePosition) {
  // The long names in the first two cases have 31 characters. Several rules depend on what
  // encloses a statement: EXIT is fine in a block inside a loop, a plain RETURN is judged by the
  // innermost subprogram, so a procedure inside a function may use it, and RAISE without a name
  // needs a handler around it. OTHERS has to stand alone and come last. x = NULL and NULL <> y are
  // both reported as 804, IS NULL is not.
  const std::vector<ErrCase> cases = {
      {"BEGIN abcdefghijabcdefghijabcdefghijx := 1; END;", {{103, 1, 7}}},
      {"BEGIN \"abcdefghijabcdefghijabcdefghijx\" := 1; END;", {{103, 1, 7}}},
      {"BEGIN x := 1;\n  /* never closed\nEND;", {{105, 2, 3}}},
      {"BEGIN\n  x := 'never closed;\nEND;", {{101, 2, 8}}},
      {"BEGIN x := 1 ! 2; END;", {{100, 1, 14}, {150, 1, 16}}},
      {"BEGIN x := 1E200; END;", {{104, 1, 12}}},
      // A malformed character swallows neither the line end after it nor
      // the quote that opens a literal.
      {"BEGIN NULL; \xD6\n", {{100, 1, 13}, {150, 2, 1}}},
      {"BEGIN x := \xC3'a'; END;", {{100, 1, 12}}},
      {"BEGIN x := ; END;", {{150, 1, 12}}},
      {"BEGIN IF x y := 1; END IF; END;", {{150, 1, 12}}},
      {"BEGIN NULL END;", {{150, 1, 12}}},
      {"BEGIN END;", {{150, 1, 7}}},
      {"PROCEDURE p IS BEGIN NULL; END q;", {{152, 1, 32}}},
      {"BEGIN LOOP NULL; END LOOP l; END;", {{152, 1, 27}}},
      {"BEGIN in := 1; END;", {{153, 1, 7}}},
      {"DECLARE select NUMBER; BEGIN NULL; END;", {{153, 1, 9}}},
      {"BEGIN SELECT a FROM t; END;", {{500, 1, 7}}},
      {"BEGIN EXIT; END;", {{502, 1, 7}}},
      {"BEGIN LOOP BEGIN EXIT; END; END LOOP; END;", {}},
      {"PROCEDURE p(a VARCHAR2(10)) IS BEGIN NULL; END;", {{404, 1, 23}}},
      {"FUNCTION f RETURN NUMBER(3) IS BEGIN RETURN 1; END;", {{404, 1, 25}}},
      {"PROCEDURE p(a OUT NUMBER := 0, b IN OUT DATE DEFAULT NULL);", {{605, 1, 26}, {605, 1, 46}}},
      {"DECLARE c CONSTANT NUMBER; n NUMBER NOT NULL; BEGIN NULL; END;", {{306, 1, 9}, {306, 1, 28}}},
      {"BEGIN NULL; EXCEPTION WHEN OTHERS THEN NULL; WHEN e THEN NULL; END;", {{508, 1, 51}}},
      {"BEGIN NULL; EXCEPTION WHEN e OR OTHERS THEN NULL; END;", {{508, 1, 33}}},
      {"BEGIN NULL; EXCEPTION WHEN OTHERS OR e THEN NULL; END;", {{508, 1, 28}}},
      {"BEGIN NULL; EXCEPTION WHEN e THEN NULL; WHEN f OR e THEN NULL; END;", {{509, 1, 51}}},
      {"DECLARE PRAGMA inline(p); BEGIN NULL; END;", {{803, 1, 16}}},
      {"FOR i IN REVERSE c LOOP NULL; END LOOP;", {{150, 1, 1}}},
      {"DECLARE PROCEDURE p IS BEGIN NULL; END; x NUMBER; BEGIN NULL; END;", {{150, 1, 41}}},
      {"PACKAGE k IS PROCEDURE p IS BEGIN NULL; END; END;", {{150, 1, 14}}},
      {"TRIGGER t INSTEAD OF UPDATE OF a ON v FOR EACH ROW BEGIN NULL; END;", {{150, 1, 1}}},
      {"TRIGGER t AFTER UPDATE ON e WHEN (a > 1) BEGIN NULL; END;", {{150, 1, 35}}},
      {"PROCEDURE p IS BEGIN RETURN 1; END;", {{504, 1, 22}}},
      {"FUNCTION f RETURN NUMBER IS BEGIN RETURN; END;", {{504, 1, 35}}},
      {"FUNCTION f RETURN NUMBER IS PROCEDURE q IS BEGIN RETURN; END; BEGIN BEGIN RETURN 1; END; END;", {}},
      {"BEGIN RAISE; EXCEPTION WHEN OTHERS THEN BEGIN RAISE; END; END;", {{510, 1, 7}}},
      {"TRIGGER t AFTER INSERT ON e BEGIN COMMIT; END;", {{611, 1, 35}}},
      {"BEGIN IF x = NULL OR NULL <> y OR x IS NULL THEN NULL; END IF; END;", {{804, 1, 12}, {804, 1, 27}}},
  };
  for (const ErrCase& c : cases) {
    ParseResult r = parseUnit({}, c.src, {});
    // Whole lists are compared, so an extra follow-up message fails a case just like a missing
    // one.
    EXPECT_EQ(reported(r), c.want) << c.src << "\n" << messages(r);
  }
}

TEST(Parser, RecoveryReportsIndependentErrorsAndKeepsTheRest) {
  ParseResult r = parseUnit({},
                            "DECLARE\n"
                            "  a NUMBER := ;\n"
                            "  b NUMBER;\n"
                            "BEGIN\n"
                            "  x := 1 +;\n"
                            "  y := 2\n"
                            "  z := 3;\n"
                            "  IF a THEN w := ; END IF;\n"
                            "  v := 4;\n"
                            "END;",
                            {});
  EXPECT_EQ(reported(r), (std::vector<std::tuple<int, int, int>>{{150, 2, 15}, {150, 5, 11}, {150, 7, 3}, {150, 8, 18}}))
      << messages(r);
  const Node* b = block(r);
  EXPECT_EQ(b->child(0)->childCount(), 2u);  // both declarations kept
  // x, y (z skipped with the broken statement), IF, v
  EXPECT_EQ(b->child(1)->childCount(), 4u) << dumpTree(b->child(1));
  // The last statement comes through whole, which shows that the parser found its way back after
  // the error inside the IF.
  EXPECT_EQ(dumpTree(b->child(1)->last), "(Assign (Ident V) (NumberLit 4))");
  EXPECT_EQ(r.errorCount(), 4);
}

TEST(Parser, OneMistakeGivesOneMessage) {
  // The report is placed at the first token that cannot continue what was begun. ELSEIF is itself
  // read as a name, so the error is at the b after it, column 10. After SQL without its semicolon,
  // y could still belong to the statement, so the error is at := in column 5. A missing END IF is
  // reported at the END that comes instead, with no second error at the end of the text.
  const std::vector<ErrCase> cases = {
      {"BEGIN\n  IF a THEN x := 1;\nEND;", {{150, 3, 1}}},               // END IF missing
      {"BEGIN\n  LOOP x := 1;\nEND;", {{150, 3, 1}}},                    // END LOOP missing
      {"BEGIN\n  CASE x WHEN 1 THEN NULL;\nEND;", {{150, 3, 1}}},        // END CASE missing
      {"BEGIN\n  IF a THEN NULL;\n  ELSEIF b THEN NULL;\n  END IF;\nEND;", {{150, 3, 10}}},
      {"PROCEDURE p(a NUMBER IS\nBEGIN\n  NULL;\nEND;", {{150, 1, 22}}},
      {"PACKAGE k IS\n  PROCEDURE p(;\n  x NUMBER;\nEND k;", {{150, 2, 15}}},
      {"DECLARE TYPE r IS RECORD (a NUMBER, b);\n  x NUMBER;\nBEGIN NULL; END;", {{150, 1, 38}}},
      {"BEGIN\n  UPDATE t SET a = 1\n  y := 2;\nEND;", {{150, 3, 5}}},  // ";" missing after SQL
      {"BEGIN\n  SELECT a INTO x FROM t WHERE (b = 1;\n  y := 2;\nEND;", {{150, 2, 38}}},
      {"BEGIN\n  FOR i IN 1..3\n    NULL;\n  END LOOP;\nEND;", {{150, 3, 5}}},
  };
  for (const ErrCase& c : cases) {
    ParseResult r = parseUnit({}, c.src, {});
    EXPECT_EQ(reported(r), c.want) << c.src << "\n" << messages(r);
  }
}

TEST(Parser, PositionsCountOverTheWholeSource) {
  // Two lines of leading piece move every position down two lines.
  ParseResult r = parseUnit("-- leading\n-- piece\n", "BEGIN\n  x := ;\nEND;", "\n-- trailing");
  EXPECT_EQ(reported(r), (std::vector<std::tuple<int, int, int>>{{150, 4, 8}}));
  // The offset counts from the start of the joined pieces: 11 + 9 for the two leading lines, 6 for
  // BEGIN and its line end, and 7 before the semicolon, 33 in all.
  EXPECT_EQ(r.diagnostics.front().offset, std::string("-- leading\n-- piece\nBEGIN\n  x := ").size());
  const Node* assign = block(r)->child(1)->first;
  EXPECT_EQ(assign->pos.line, 4u);
  EXPECT_EQ(assign->pos.column, 3u);
  // The list is empty here but still has a place, so a position can be read from it without a
  // check.
  EXPECT_EQ(block(r)->child(2)->pos.line, 5u);  // the handler list sits at the closing END
  // An error in the trailing piece is placed there.
  ParseResult t = parseUnit("", "BEGIN NULL; END;", "\nEND;");
  EXPECT_EQ(reported(t), (std::vector<std::tuple<int, int, int>>{{150, 2, 1}}));
  // Columns count characters, not bytes.
  ParseResult u = parseUnit({}, "BEGIN x := 'äö' + ; END;", {});
  // The literal 'äö' is 4 characters but 6 bytes in UTF-8, so a count of bytes would put the
  // semicolon at column 21 instead of 19.
  EXPECT_EQ(reported(u), (std::vector<std::tuple<int, int, int>>{{150, 1, 19}}));
}

TEST(Parser, NodesSpanTheirSourceText) {
  ParseResult r = parseUnit({}, "PROCEDURE p(a NUMBER) IS\n  v VARCHAR2(10) := 'x';\nBEGIN\n  v := f(1, 2) + 3;\n"
                                "  IF a IN (1, 2) THEN NULL; END IF;\nEND p;", {});
  ASSERT_TRUE(r.diagnostics.empty()) << messages(r);
  auto span = [&](const Node* n) {
    // end is the offset just past the node, so the difference is its length. In the checks below a
    // statement or declaration includes its semicolon and an expression does not.
    return r.tree->source.substr(n->pos.offset, n->end - n->pos.offset);
  };
  const Node* p = r.tree->root->child(1);
  EXPECT_EQ(span(r.tree->root), r.tree->source);
  EXPECT_EQ(span(p), r.tree->source);
  EXPECT_EQ(span(p->child(0)), "(a NUMBER)");
  const Node* v = p->child(2)->first;
  EXPECT_EQ(span(v), "v VARCHAR2(10) := 'x';");
  EXPECT_EQ(span(v->child(0)), "VARCHAR2(10)");
  const Node* assign = p->child(3)->first;
  EXPECT_EQ(span(assign), "v := f(1, 2) + 3;");
  EXPECT_EQ(span(assign->child(1)), "f(1, 2) + 3");
  EXPECT_EQ(span(assign->child(1)->first), "f(1, 2)");
  // From the IF statement this goes to its first arm and from there to the arm's condition.
  const Node* cond = assign->next->first->first;
  EXPECT_EQ(span(assign->next), "IF a IN (1, 2) THEN NULL; END IF;");
  EXPECT_EQ(span(cond), "a IN (1, 2)");
}

TEST(Parser, MessagesStayOnOneLine) {
  ParseResult r = parseUnit({}, "BEGIN x := 1 'line one\nline two and a rather long rest äöü äöü äöü'; END;", {});
  ASSERT_EQ(r.diagnostics.size(), 2u) << messages(r);
  const std::string& text = r.diagnostics[0].text;
  // The token quoted in the message contains a line end, which has to become a blank so that one
  // diagnostic stays one line of output. A long token is cut, and the dots before the closing
  // quote show it.
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  EXPECT_NE(text.find("\"'line one line two"), std::string::npos) << text;
  EXPECT_NE(text.find("...\""), std::string::npos) << text;
}

TEST(Parser, TooManyErrorsStopsWithAFatalMessage) {
  std::string src = "BEGIN\n";
  for (int i = 0; i < 50; ++i) src += "x := ;\n";
  src += "END;";
  ParseOptions opt;
  // The source has 50 broken statements, so the limit is reached long before the end and the
  // remaining 40 bring no messages.
  opt.maxErrors = 10;
  ParseResult r = parseUnit({}, src, {}, opt);
  // Ten errors, and the fatal message that stopped the parse counts too.
  EXPECT_EQ(r.errorCount(), 11);
  ASSERT_FALSE(r.diagnostics.empty());
  EXPECT_EQ(r.diagnostics.back().number, 900);
  EXPECT_EQ(r.diagnostics.back().second, static_cast<std::uint32_t>(Severity::Fatal));
}

TEST(Parser, DeepNestingStopsCleanly) {
  // Each parenthesis is one more level for the parser. 100000 of them must end in message 900, not
  // in an exhausted stack.
  std::string src = "BEGIN x := " + std::string(100000, '(') + "1; END;";
  ParseResult r = parseUnit({}, src, {});
  ASSERT_FALSE(r.diagnostics.empty());
  EXPECT_EQ(r.diagnostics.back().number, 900);
  // Long operator chains deepen the tree like nesting does.
  auto chain = [](int terms) {
    // Builds a chain with terms - 1 operators. Since || groups from the left, the tree gets one
    // level deeper with each, although the source has no nesting.
    std::string e = "BEGIN x := 'a'";
    for (int i = 1; i < terms; ++i) e += " || 'a'";
    return e + "; END;";
  };
  // A chain of 500 must pass without error, so the limit lies above what this needs and below the
  // 5000 terms that follow.
  EXPECT_FALSE(parseUnit({}, chain(500), {}).hasErrors());
  ParseResult longChain = parseUnit({}, chain(5000), {});
  ASSERT_FALSE(longChain.diagnostics.empty());
  EXPECT_EQ(longChain.diagnostics.back().number, 900);
  std::string ifs = "BEGIN ";
  for (int i = 0; i < 5000; ++i) ifs += "IF a THEN ";
  // Nothing is closed in this text, yet the last message is the fatal 900, so the depth limit
  // stops the parse ahead of any complaint about missing END IFs.
  ParseResult s = parseUnit({}, ifs, {});
  EXPECT_EQ(s.diagnostics.back().number, 900);
}

TEST(Parser, EmptyAndBlankTexts) {
  for (std::string_view src : {"", "  \n -- only a comment\n"}) {
    ParseResult r = parseUnit({}, src, {});
    // Even with nothing to parse there is a root node, so callers can read its flags without a
    // null check. Blanks and a comment count as no text: both sources give the same kind and an
    // error.
    ASSERT_NE(r.tree->root, nullptr);
    EXPECT_EQ(r.tree->root->flags, kUnitUnknown);
    EXPECT_TRUE(r.hasErrors()) << src;  // a block needs a statement
  }
}

}  // namespace
}  // namespace engine

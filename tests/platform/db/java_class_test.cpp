// Java classes from their bytes: the class-file reader over classes javac
// made (java/) and over small hand-made ones with one fault each, and
// CREATE JAVA CLASS storing them, short names for long class names, and
// nothing stored for malformed bytes.
#include <fstream>
#include <iterator>

#include "db/session.h"
#include "db/statement.h"
#include "db_fixture.h"
#include "platform/db/src/java_classfile.h"
#include "platform/db/src/java_store.h"

using namespace db;
using namespace dbtest;

namespace {

using ClassBytes = std::vector<std::uint8_t>;

// Looks in "java/" relative to the working directory, so the tests must run where that directory
// lies. A file that cannot be opened records a failure but does not stop the test; the caller then
// gets an empty vector.
ClassBytes fileBytes(const std::string& name) {
  std::ifstream in("java/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return ClassBytes(std::istreambuf_iterator<char>(in), {});
}

// Writes the high half of each byte first, so 0xCA becomes "CA" and the text can stand between the
// quotes of a hex literal.
std::string hexOf(const ClassBytes& b) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (auto v : b) {
    out += digits[v >> 4];
    out += digits[v & 15];
  }
  return out;
}

// A class with one field and one method throwing one exception; each part
// can be set to something faulty.
struct Spec {
  // The defaults together form a class the reader accepts (build({}) is read successfully below),
  // so a case that changes one part has that part as its one fault.
  std::string thisName = "p/T", fieldName = "f", fieldDesc = "I", methodName = "m", methodDesc = "()V";
  std::uint16_t access = 0x0021;
  // The true length of the Exceptions body: two bytes for the count and two for the single class
  // index. Another value changes the written length but not the body.
  std::uint32_t exceptionsLength = 4;
  // Must hold one whole entry, tag included, since build counts it as one. It lands at index 12.
  ClassBytes extraPoolEntry;  // appended to the pool
  std::uint16_t major = 61;
};

// Writes the parts in class-file order, with numbers high byte first. The pool indexes used
// further down (2, 4, 5 to 9, 11) are literal, so an entry inserted or moved among the first
// eleven means renumbering them and the count.
ClassBytes build(const Spec& s) {
  ClassBytes b;
  auto u1 = [&](unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); };
  auto u2 = [&](unsigned v) { u1(v >> 8); u1(v & 0xFF); };
  auto u4 = [&](std::uint32_t v) { u2(v >> 16); u2(v & 0xFFFF); };
  // The length is in bytes and the text goes in unconverted, which lets a Spec carry badly encoded
  // names through to the reader.
  auto utf8 = [&](const std::string& t) { u1(1); u2(static_cast<unsigned>(t.size())); b.insert(b.end(), t.begin(), t.end()); };
  u4(0xCAFEBABE);
  u2(0);
  u2(s.major);
  // The format stores the number of entries plus one, as index 0 is not used: eleven entries give
  // 12, and the extra one makes it 13.
  u2(s.extraPoolEntry.empty() ? 12 : 13);
  utf8(s.thisName);              // 1
  u1(7); u2(1);                  // 2 Class
  utf8("java/lang/Object");      // 3
  u1(7); u2(3);                  // 4 Class
  utf8(s.fieldName);             // 5
  utf8(s.fieldDesc);             // 6
  utf8(s.methodName);            // 7
  utf8(s.methodDesc);            // 8
  utf8("Exceptions");            // 9
  utf8("java/io/IOException");   // 10
  u1(7); u2(10);                 // 11 Class
  // Added last so that the indexes of the fixed entries stay as they are.
  b.insert(b.end(), s.extraPoolEntry.begin(), s.extraPoolEntry.end());
  u2(s.access); u2(2); u2(4);
  u2(0);                                  // interfaces
  u2(1); u2(0); u2(5); u2(6); u2(0);      // one field
  // 0x0401 is public and abstract; an abstract method has no Code attribute, so Exceptions can be
  // its one attribute.
  u2(1); u2(0x0401); u2(7); u2(8);        // one abstract method
  u2(1); u2(9); u4(s.exceptionsLength); u2(1); u2(11);
  u2(0);                                  // class attributes
  return b;
}

bool reads(const ClassBytes& b, db::detail::JavaClassFile& out, std::string& error) {
  return db::detail::readJavaClass(b, out, error);
}

TEST(ClassFileReader, ReadsWhatJavacWrote) {
  db::detail::JavaClassFile cf;
  std::string error;
  ASSERT_TRUE(reads(fileBytes("Shape.class"), cf, error)) << error;
  EXPECT_EQ(cf.name, "demo/shapes/Shape");
  EXPECT_EQ(cf.superName, "java/lang/Object");
  EXPECT_EQ(cf.major, 61);
  EXPECT_EQ(cf.access, 0x0421);  // public, super, abstract
  EXPECT_EQ(cf.interfaces, (std::vector<std::string>{"java/lang/Comparable", "java/io/Serializable"}));
  ASSERT_EQ(cf.fields.size(), 3u);
  EXPECT_EQ(cf.fields[0].name, "SIDES");
  // 0x001C is protected (0x0004), static (0x0008) and final (0x0010).
  EXPECT_EQ(cf.fields[0].access, 0x001C);
  EXPECT_EQ(cf.fields[1].descriptor, "Ljava/lang/String;");
  EXPECT_EQ(cf.fields[2].descriptor, "[[J");
  // Matches on name and descriptor together, as overloads share a name. The pointer leads into
  // cf.methods, so it must not be kept across the next read into cf.
  auto method = [&](std::string_view name, std::string_view desc) -> const db::detail::JavaMember* {
    for (const auto& m : cf.methods)
      if (m.name == name && m.descriptor == desc) return &m;
    return nullptr;
  };
  // Fatal on null, because the lines after these checks dereference the result of the same lookup.
  ASSERT_TRUE(method("<init>", "()V"));
  ASSERT_TRUE(method("area", "()D"));
  EXPECT_EQ(method("area", "()D")->access, 0x0401);
  ASSERT_TRUE(method("compareTo", "(Ldemo/shapes/Shape;)I"));
  EXPECT_EQ(method("compareTo", "(Ldemo/shapes/Shape;)I")->exceptions,
            (std::vector<std::string>{"java/lang/ClassCastException"}));
  ASSERT_TRUE(method("load", "(Ljava/io/File;)V"));
  EXPECT_EQ(method("load", "(Ljava/io/File;)V")->exceptions,
            (std::vector<std::string>{"java/io/IOException", "java/lang/InterruptedException"}));

  ASSERT_TRUE(reads(fileBytes("Groesse.class"), cf, error)) << error;
  // The literal is split before the "e", which would otherwise be taken as a further digit of the
  // \x9F escape.
  EXPECT_EQ(cf.name, "com/example/geometry/internal/Gr\xC3\xB6\xC3\x9F" "e");
  EXPECT_EQ(cf.access & 0x0600, 0x0600);  // interface, abstract

  ASSERT_TRUE(reads(build({}), cf, error)) << error;
  EXPECT_EQ(cf.name, "p/T");
  EXPECT_EQ(cf.methods.at(0).exceptions, (std::vector<std::string>{"java/io/IOException"}));
  // A character beyond the basic plane, as two encoded surrogates.
  Spec astral;
  // ED A0 BD encodes the surrogate D83D and ED B8 80 encodes DE00; together they are U+1F600. The
  // reader is expected to hand the name out in standard UTF-8, as the four bytes F0 9F 98 80.
  astral.thisName = "p/\xED\xA0\xBD\xED\xB8\x80";
  ASSERT_TRUE(reads(build(astral), cf, error)) << error;
  EXPECT_EQ(cf.name, "p/\xF0\x9F\x98\x80");
}

TEST(ClassFileReader, EveryTruncationIsRefused) {
  const ClassBytes whole = fileBytes("Shape.class");
  db::detail::JavaClassFile cf;
  std::string error;
  // Takes each proper prefix, from no bytes up to one byte short of the whole, so the cut falls
  // inside each structure of the file at some point.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    EXPECT_FALSE(reads(ClassBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)), cf, error))
        << n;
  }
  // The opposite fault: a complete class with one byte too many must not pass either.
  ClassBytes longer = whole;
  longer.push_back(0);
  EXPECT_FALSE(reads(longer, cf, error));
  EXPECT_NE(error.find("follow the end"), std::string::npos) << error;
}

TEST(ClassFileReader, MalformedClassesAreRefusedWithTheReason) {
  struct Case {
    const char* what;
    Spec spec;
    const char* reason;
  };
  // Starts from the valid default Spec and applies one change, which keeps each table row down to
  // its fault.
  auto with = [](auto change) {
    Spec s;
    change(s);
    return s;
  };
  // The extra pool entries rely on their place at index 12. {7, 0, 2} is a Class entry pointing at
  // entry 2, itself a Class and not a text. Tag 5 is a long, which takes two indexes, and with a
  // count of 13 there is no index 13 for its second half. In {15, 10, 0, 2} the handle kind is 10,
  // while the format defines 1 to 9. The zero-byte name gives its length, since the literal would
  // otherwise end at the zero.
  const Case cases[] = {
      {"version too old", with([](Spec& s) { s.major = 44; }), "version 44"},
      {"version too new", with([](Spec& s) { s.major = 70; }), "version 70"},
      {"unknown pool tag", with([](Spec& s) { s.extraPoolEntry = {2, 0, 0}; }), "unknown tag 2"},
      {"class naming a class", with([](Spec& s) { s.extraPoolEntry = {7, 0, 2}; }), "wrong kind"},
      {"long in the last slot", with([](Spec& s) { s.extraPoolEntry = {5, 0, 0, 0, 0, 0, 0, 0, 0}; }), "last slot"},
      {"bad method handle kind", with([](Spec& s) { s.extraPoolEntry = {15, 10, 0, 2}; }), "unknown kind"},
      {"array as this class", with([](Spec& s) { s.thisName = "[I"; }), "not a class name"},
      {"dotted class name", with([](Spec& s) { s.thisName = "p.T"; }), "not a class name"},
      {"empty name part", with([](Spec& s) { s.thisName = "p//T"; }), "not a class name"},
      {"zero byte in a name", with([](Spec& s) { s.thisName = std::string("p/\0T", 4); }), "modified UTF-8"},
      {"lone surrogate", with([](Spec& s) { s.thisName = "p/\xED\xA0\xBD"; }), "modified UTF-8"},
      {"four-byte UTF-8", with([](Spec& s) { s.thisName = "p/\xF0\x9F\x98\x80"; }), "modified UTF-8"},
      {"bad field descriptor", with([](Spec& s) { s.fieldDesc = "Q"; }), "field descriptor"},
      {"unterminated class type", with([](Spec& s) { s.fieldDesc = "Ljava/lang/String"; }), "field descriptor"},
      {"void field", with([](Spec& s) { s.fieldDesc = "V"; }), "field descriptor"},
      {"field name with a dot", with([](Spec& s) { s.fieldName = "a.b"; }), "field name"},
      {"method descriptor without return", with([](Spec& s) { s.methodDesc = "(I)"; }), "method descriptor"},
      {"void parameter", with([](Spec& s) { s.methodDesc = "(V)V"; }), "method descriptor"},
      {"method name with <", with([](Spec& s) { s.methodName = "<x>"; }), "method name"},
      {"Exceptions length", with([](Spec& s) { s.exceptionsLength = 6; }), ""},
      {"interface not abstract", with([](Spec& s) { s.access = 0x0201; }), "interface"},
      {"abstract and final", with([](Spec& s) { s.access = 0x0411; }), "abstract and final"},
  };
  db::detail::JavaClassFile cf;
  std::string error;
  for (const Case& c : cases) {
    EXPECT_FALSE(reads(build(c.spec), cf, error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    // A refused class must leave no name behind, even when the fault, such as a bad field
    // descriptor, comes after the class name in the bytes. A caller could otherwise take a
    // half-read class for a real one.
    EXPECT_TRUE(cf.name.empty()) << c.what;
  }
  ClassBytes magic = build({});
  magic[0] = 0xCB;
  EXPECT_FALSE(reads(magic, cf, error));
  EXPECT_NE(error.find("CAFEBABE"), std::string::npos) << error;
}

// Gives each test an administrator and a SCOTT session; ADAM exists as a second schema in which
// SCOTT may not create classes.
class JavaClasses : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    admin_ = adminWithScott();
    ASSERT_TRUE(admin_);
    ASSERT_TRUE(admin_->execute("CREATE USER adam IDENTIFIED BY pw").ok());
    grantDeveloper(*admin_, "ADAM");
    scott_ = logon("scott/tiger");
    ASSERT_TRUE(scott_);
  }
  void TearDown() override {
    // The members would outlive TearDown, so the sessions are ended here, before the base fixture
    // cleans up.
    scott_.reset();
    admin_.reset();
    DbTest::TearDown();
  }
  // Gives long name, stored name and status, sorted by long name. The outer join keeps classes
  // that have no row in javasnm, and NVL then shows their object name as the long one.
  Rows objects() {
    return rowsOf(*scott_, "SELECT NVL(longname, object_name), object_name, status FROM user_objects, javasnm "
                          "WHERE object_type = 'JAVA CLASS' AND object_name = short (+) ORDER BY 1");
  }
  std::unique_ptr<Session> admin_, scott_;
};

TEST_F(JavaClasses, StoredFromHexOrRawBindUnderTheirInternalNames) {
  // A hex literal may run over several lines.
  std::string hex = hexOf(fileBytes("Shape.class"));
  // Forty digits are twenty whole bytes, so the break falls between two bytes. The broken text is
  // used again in the later statements.
  hex.insert(40, "\n  ");
  ASSERT_TRUE(run(*scott_, "CREATE JAVA CLASS USING X'" + hex + "'").ok());
  ASSERT_TRUE(run(*scott_, "CREATE JAVA CLASS USING :b", nullptr, {Value{Bytes(fileBytes("Groesse.class"))}}).ok());
  Status st = run(*scott_, "CREATE OR REPLACE JAVA CLASS USING '" + hexOf(fileBytes("CoordinateTransformations.class")) + "'");
  ASSERT_TRUE(st.ok()) << st.render();
  // The package part alone takes 30 bytes, so both classes in it need a short name, while
  // demo/shapes/Shape, at 17 bytes, keeps its own.
  const std::string longName = "com/example/geometry/internal/CoordinateTransformations";
  const Rows rows = objects();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], longName);
  EXPECT_LE(rows[0][1].size(), 30u);  // a short name stands for it
  EXPECT_NE(rows[0][1], longName);
  EXPECT_EQ(rows[1][0], "com/example/geometry/internal/Gr\xC3\xB6\xC3\x9F" "e");  // 36 bytes
  // Nine leading bytes, whose value is left open, come before an underscore and the simple class
  // name. With CoordinateTransformations the same pattern would take 35 bytes, so there the name
  // has to be cut to fit 30.
  EXPECT_EQ(rows[1][1].substr(9), "_Gr\xC3\xB6\xC3\x9F" "e");
  EXPECT_EQ(rows[2], (std::vector<std::string>{"demo/shapes/Shape", "demo/shapes/Shape", "VALID"}));
  for (const auto& r : rows) EXPECT_EQ(r[2], "VALID");

  // Stored once: again without OR REPLACE is refused, with it the class is replaced.
  st = run(*scott_, "CREATE JAVA CLASS USING X'" + hex + "'");
  EXPECT_EQ(st.number, 955);
  EXPECT_TRUE(run(*scott_, "CREATE OR REPLACE JAVA CLASS USING X'" + hex + "'").ok());
  EXPECT_TRUE(run(*scott_, "ALTER JAVA CLASS \"demo/shapes/Shape\" RESOLVE").ok());
  // Dropped by the long name, the short name's row goes with it.
  ASSERT_TRUE(run(*scott_, "DROP JAVA CLASS \"" + longName + "\"").ok());
  EXPECT_EQ(objects().size(), 2u);
  // One row is left: the dropped class took its own along, and Shape never needed one.
  EXPECT_EQ(rowsOf(*scott_, "SELECT longname FROM javasnm"),
            (Rows{{"com/example/geometry/internal/Gr\xC3\xB6\xC3\x9F" "e"}}));
  // Another user's schema needs the ANY privilege.
  st = run(*scott_, "CREATE JAVA CLASS SCHEMA adam USING X'" + hex + "'");
  EXPECT_EQ(st.number, err::kInsufficientPrivileges);
}

TEST_F(JavaClasses, MalformedBytesStoreNothing) {
  // This class is used because storing it would also write a javasnm row, so the checks below can
  // catch a leftover in either place.
  ClassBytes bad = fileBytes("CoordinateTransformations.class");
  bad.resize(bad.size() - 1);
  // The same cut class comes once as a literal and once as a raw bind, so both ways in are held to
  // the same error; a bare magic number and a NULL bind must end in it too.
  const std::vector<std::pair<std::string, std::vector<Value>>> statements = {
      {"CREATE JAVA CLASS USING X'" + hexOf(bad) + "'", {}},
      {"CREATE JAVA CLASS USING :1", {Value{Bytes(bad.begin(), bad.end())}}},
      {"CREATE JAVA CLASS USING X'CAFEBABE'", {}},
      {"CREATE JAVA CLASS USING :1", {Value{Null{}}}},
  };
  for (const auto& [sql, binds] : statements) {
    const Status st = run(*scott_, sql, nullptr, binds);
    EXPECT_EQ(st.number, err::kBadClassFile) << sql << ": " << st.render();
  }
  EXPECT_TRUE(objects().empty());
  EXPECT_EQ(rowsOf(*scott_, "SELECT COUNT(*) FROM javasnm"), (Rows{{"0"}}));
  // Not hexadecimal, or no bytes at all: the statement is refused.
  EXPECT_FALSE(run(*scott_, "CREATE JAVA CLASS USING X'CAFEBABEZZ'").ok());
  EXPECT_EQ(run(*scott_, "CREATE JAVA CLASS AS 'x'").number, err::kInvalidStatement);
}

}  // namespace

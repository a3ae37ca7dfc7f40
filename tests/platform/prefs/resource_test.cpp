/*
 * Checks the resource text format from parsed text to looked-up node, and the errors for text that
 * breaks its rules. Most tests feed literals through parse(), then read string values with text()
 * or walk window children by hand. ResourceFile owns the nodes that find() returns, so the file
 * object has to outlive the pointers taken from it. The last tests turn to open files: how they
 * are found while they exist, what a failed open reports, and whether the shipped US file still
 * parses.
 */
#include <gtest/gtest.h>

#include "prefs/resource.h"

namespace {

// EXPECT is used because gtest's ASSERT macros cannot return from a function with a result. A
// failed parse therefore still returns null, and callers must ASSERT_TRUE before they dereference
// it.
std::unique_ptr<prefs::ResourceFile> parse(std::string_view text) {
  prefs::LoadError err;
  auto f = prefs::ResourceFile::parse(text, "t.res", err);
  EXPECT_TRUE(f) << err.describe();
  return f;
}

// A string object keeps its value in a property that is itself called "string". The bracketed
// results tell a missing object from one without that property, and both from an empty value.
std::string text(const prefs::ResourceFile& f, std::string_view key) {
  const prefs::Node* n = f.find("string", key);
  if (!n) return "<missing>";
  const std::string* t = n->text("string");
  return t ? *t : "<no text>";
}

}  // namespace

TEST(ResourceFormat, StringTablesValuesAndEscapes) {
  auto f = parse(
      "\xEF\xBB\xBF# comment\n"
      "[string]\n"
      "plain   =   some text  \n"
      "quoted = \"  keep  blanks \"\n"
      "esc = a\\tb\\nc\\\\d\\\"e\\s\n"
      "hash = # not a comment \\# either\n"
      "   # indented comment\n"
      "long = first part \\\n"
      "       second part\\\n"
      "   third\n"
      "empty =\n"
      "unicode = D\xC3\xA9j\xC3\xA0 vu\r\n"
      "percent = \"%s%s-%d: \"\n");
  ASSERT_TRUE(f);
  EXPECT_EQ(text(*f, "plain"), "some text");
  EXPECT_EQ(text(*f, "quoted"), "  keep  blanks ");
  EXPECT_EQ(text(*f, "esc"), "a\tb\nc\\d\"e ");
  EXPECT_EQ(text(*f, "hash"), "# not a comment # either");
  // The blank before a continuing backslash stays and the next line's indent goes: "first part "
  // joins "second part", while "second part" directly before its backslash runs into "third".
  EXPECT_EQ(text(*f, "long"), "first part second partthird");
  EXPECT_EQ(text(*f, "empty"), "");
  EXPECT_EQ(text(*f, "unicode"), "D\xC3\xA9j\xC3\xA0 vu");
  EXPECT_EQ(text(*f, "percent"), "%s%s-%d: ");
  EXPECT_EQ(f->find("string", "nothere"), nullptr);
  EXPECT_EQ(f->find("window", "plain"), nullptr);
}

TEST(ResourceFormat, ObjectsWithOrderedChildren) {
  auto f = parse(
      "[window qzuiw]\n"
      "title = Interpreter\n"
      "width = 400\n"
      "[pane qzuiw/source]\n"
      "rows = 20\n"
      "[button qzuiw/source/ok]\n"
      "label = OK\n"
      "[pane qzuiw/command]\n"
      "[menu qzuiw]\n"  // same name, other kind: a separate object
      "[string qzuiw]\n"
      "string = a single string object\n");
  ASSERT_TRUE(f);
  const prefs::Node* w = f->find("window", "qzuiw");
  ASSERT_TRUE(w);
  EXPECT_EQ(*w->text("title"), "Interpreter");
  // The length counts the characters of the value, so "400" gives 3. A missing property gives -1,
  // which keeps it apart from an empty one.
  EXPECT_EQ(w->textLength("width"), 3);
  EXPECT_EQ(w->textLength("height"), -1);
  ASSERT_EQ(w->childCount(), 2u);
  EXPECT_EQ(w->childAt(0).name(), "source");
  EXPECT_EQ(w->childAt(1).name(), "command");
  EXPECT_EQ(w->child("source")->child("ok")->kind(), "button");
  EXPECT_EQ(*w->child("source")->child("ok")->text("label"), "OK");
  EXPECT_TRUE(f->find("menu", "qzuiw"));
  EXPECT_EQ(text(*f, "qzuiw"), "a single string object");

  // Loading copies the object below a container under the child name given,
  // replacing what was there.
  prefs::Node container;
  // Both loads use the name SUB: the window goes in first and the string object then takes its
  // place, which is why the count stays 1 and the kind changes.
  ASSERT_TRUE(f->load("window", "qzuiw", container, "SUB"));
  ASSERT_TRUE(f->load("string", "qzuiw", container, "SUB"));
  ASSERT_EQ(container.childCount(), 1u);
  EXPECT_EQ(container.child("SUB")->kind(), "string");
  EXPECT_FALSE(f->load("window", "nothere", container, "SUB"));
  EXPECT_TRUE(container.removeChild("SUB"));
  EXPECT_FALSE(container.removeChild("SUB"));
}

TEST(ResourceFormat, ParseErrorsNameFileAndLine) {
  struct Case {
    const char* text;
    int line;
    const char* words;
  };
  // Lines count from 1 and point at the offending line. For a value continued past the end of the
  // text, that is the line where the value starts: 3 in the "runs" case, after the header and a
  // blank line.
  const Case cases[] = {
      {"[string]\nok = 1\nno equals here\n", 3, "neither"},
      {"name = outside\n", 1, "outside a section"},
      {"[window]\n", 1, "only [string]"},
      {"[Window w]\n", 1, "kind"},
      {"[window w\n", 1, "closing"},
      {"[string]\na = 1\na = 2\n", 3, "twice"},
      {"[window w]\n[window w]\n", 2, "twice"},
      {"[window w]\nx = 1\nx = 2\n", 3, "twice"},
      {"[window w]\n[pane v/child]\n", 2, "does not start"},
      {"[window w]\n[pane w/none/child]\n", 2, "no child"},
      {"[window w]\n[pane w/c]\n[pane w/c]\n", 3, "twice"},
      {"[window w]\nbad name = 1\n", 2, "property name"},
      {"[string]\nk = \"open\n", 2, "closing quote"},
      {"[string]\nk = \"a\" b\n", 2, "after the closing quote"},
      {"[string]\nk = bad \\q escape\n", 2, "unknown escape"},
      {"[string]\n\nk = runs \\\n", 3, "past the end"},
      {"[string]\nk = ok\nj = \xC3(\n", 3, "UTF-8"},
  };
  for (const auto& c : cases) {
    prefs::LoadError err;
    EXPECT_FALSE(prefs::ResourceFile::parse(c.text, "bad.res", err)) << c.text;
    EXPECT_EQ(err.file, "bad.res");
    EXPECT_EQ(err.line, c.line) << c.text << " -> " << err.describe();
    EXPECT_NE(err.message.find(c.words), std::string::npos) << err.describe();
  }
}

TEST(ResourceFile, OpenFilesAreListedWhileTheyExist) {
  auto f = parse("[string]\nonly_in_this_file = x\n");
  EXPECT_EQ(prefs::ResourceFile::findOpen("string", "only_in_this_file"), f.get());
  // Destroying the file is what takes it off the open list; findOpen hands out a plain pointer
  // that does not keep the file alive.
  f.reset();
  EXPECT_EQ(prefs::ResourceFile::findOpen("string", "only_in_this_file"), nullptr);

  prefs::LoadError err;
  EXPECT_FALSE(prefs::ResourceFile::open("/nonexistent/dir/qz.res", err));
  EXPECT_EQ(err.line, 0);
  EXPECT_EQ(err.file, "/nonexistent/dir/qz.res");
}

TEST(ResourceFile, TheShippedUsFileParses) {
  prefs::LoadError err;
  // QZ_SOURCE_ROOT is joined to the path by literal concatenation, so the build must define it as
  // a quoted string.
  auto f = prefs::ResourceFile::open(QZ_SOURCE_ROOT "/resources/qz/US/qz.res", err);
  ASSERT_TRUE(f) << err.describe();
  EXPECT_EQ(text(*f, "qzpers1"), "%s%s-%d: ");
  EXPECT_GT(f->objectCount(), 20u);
}

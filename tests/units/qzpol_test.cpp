// Open libraries: opening loads the stored units into a namespace of the
// library's own; saving writes them back with the deleted items, pending
// edits and attachment rows; a failed save loses nothing; revert and close.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "library_fixture.h"
#include "store/codes.h"
#include "units/qzpal.h"
#include "units/qzpcb.h"
#include "units/qzpep.h"
#include "units/qzpli.h"
#include "units/qzpliat.h"
#include "units/qzpliitem.h"
#include "units/qzplitab.h"
#include "units/qzplstore.h"
#include "units/qzpns.h"
#include "units/qzpol.h"
#include "units/qzppu.h"
#include "units/qzpsdfind.h"
#include "units_fixture.h"

namespace {

using namespace qz;
namespace fs = std::filesystem;

// The specification and the body share the name TALLY, so a lookup of that name must also give a
// kind to pick one of them. The procedure has a name of its own and can be found by name alone.
constexpr const char* kSpec = "PACKAGE tally IS\n  PROCEDURE add;\nEND tally;";
constexpr const char* kBody = "PACKAGE BODY tally IS\n  PROCEDURE add IS BEGIN NULL; END;\nEND tally;";
constexpr const char* kProc = "PROCEDURE ping IS\nBEGIN\n  tally.add;\nEND;";

common::MsgCode countEvents(common::Env&, void* data, std::uint32_t bits, void*, void*) {
  // The cast is unchecked: the pointer given to observers->add together with this callback must be
  // a vector of std::uint32_t. Each event is appended, so the vector keeps both the number and the
  // order of events.
  auto& seen = *static_cast<std::vector<std::uint32_t>*>(data);
  seen.push_back(bits);
  return 0;
}

// Gives each test its own temporary directory, helpers that make, open and read back library files
// in it, and a confirm hook that answers the library's questions from a flag and records them. The
// session cx and the error stack env come from the base fixture.
class OpenLibraryTest : public unitsfx::UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    std::string t = (fs::temp_directory_path() / "qzpol-XXXXXX").string();
    // mkdtemp writes the real name over the six X's in place, so it needs the string's own
    // writable buffer. dir is set only afterwards, when t holds the name of the directory that was
    // made.
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir = t;
    cx->confirmHook = [this](common::Env&, qzpcx&, common::MsgCode code,
                             std::span<const std::string_view>, int& answer) {
      // Each question is recorded before it is answered, so a test can check that one was asked,
      // or that none was. The answer travels through the reference, 1 for yes and 0 for no, while
      // the return value 0 reports that the hook itself succeeded.
      asked.push_back(code);
      answer = yes ? 1 : 0;
      return common::MsgCode{0};
    };
  }
  void TearDown() override {
    // A failing ASSERT leaves a test body early, so a store maker installed there is also taken
    // off here. Otherwise the next test would open its files through it.
    qzplsetstoremaker({});
    UnitTest::TearDown();
    fs::remove_all(dir);
  }
  std::string path(const std::string& f = "lib.hvl") const { return (dir / f).string(); }

  qzpol* openLib(const std::string& file = "lib.hvl", const std::string& name = "TALLY") {
    qzpolattrs a;
    // The mask names the members that count. Without kQzpolNew this opens a file that must already
    // hold a library; a refusal gives null and leaves its reason on the error stack, where top()
    // reads it.
    a.mask = kQzpolLocation | kQzpolName;
    a.location = common::Location::file(path(file));
    a.name = name;
    return qzpolcreate(env, *cx, a);
  }
  qzpol* newLib(const std::string& file = "lib.hvl", const std::string& name = "TALLY") {
    qzpolattrs a;
    a.mask = kQzpolNew | kQzpolLocation | kQzpolName;
    a.newLibrary = 1;
    a.location = common::Location::file(path(file));
    a.name = name;
    return qzpolcreate(env, *cx, a);
  }
  // A saved and closed library holding the package and the procedure.
  void makeLibrary(const std::string& file = "lib.hvl") {
    // An ASSERT in this helper returns only from the helper, and the calling test goes on. A test
    // that breaks at its first openLib may therefore have failed here.
    qzpol* ol = newLib(file);
    ASSERT_TRUE(ol) << top();
    for (const char* t : {kSpec, kBody, kProc}) make(t, ol->ns);
    ASSERT_EQ(qzpolsave(env, ol, 0, 0, 0), 0u) << top();
    // Mode 1 closes without saving, which loses nothing because the save just above has completed.
    // The file is left at version 1, the number from which the tests count.
    ASSERT_EQ(qzpoldestroy(env, ol, 1), 0u);
  }
  // What the library file holds: name -> source, read as another tool would.
  std::map<std::string, std::string> stored(const std::string& file = "lib.hvl") {
    // The key is the name, a slash and the kind as a number: the package body is "TALLY/8" and the
    // procedure "PING/128". The items come from a read handle of their own, so the map shows what
    // has reached the file and not what an open library holds in memory.
    std::map<std::string, std::string> out;
    qzpliattrs a;
    a.mask = kQzpliMode | kQzpliLocation | kQzpliName;
    a.mode = kQzpliRead;
    a.location = common::Location::file(path(file));
    a.name = "TALLY";
    auto h = qzpliopen(env, cx.get(), a);
    EXPECT_NE(h, nullptr) << top();
    // ASSERT cannot be used in a function that returns a value, so a failed open is recorded by
    // the EXPECT and gives an empty map. Size checks in the caller then fail as well.
    if (!h) return out;
    for (const qzplic& item : h->items) {
      auto bytes = qzplifind(env, *h, item.name, item.kind);
      EXPECT_TRUE(bytes);
      qzpepgetattrs g;
      g.mask = kQzpepGetSource;
      EXPECT_EQ(qzpepget(env, *cx, *bytes, g), 0u);
      // An item without source text still gets its key, with an empty string, so the size of the
      // map is the number of items.
      out[item.name + "/" + std::to_string(item.kind)] = g.source.copy.value_or("");
    }
    qzpliclose(env, h, false);
    return out;
  }
  std::string bytesOf(const std::string& f = "lib.hvl") const {
    // Binary mode keeps the comparison exact to the byte. A file that cannot be opened gives an
    // empty string, not an error.
    std::ifstream in(path(f), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  qzppu* unitIn(qzpol* ol, const std::string& name, std::uint32_t kind = kQzppuAnyKind) {
    return qzpns05pufind(env, ol->ns, name, kind);
  }
  void setSource(qzppu* u, const std::string& text) {
    qzppuattrs a;
    // The attribute holds only a pointer into text, which stays valid through the call because the
    // caller's string outlives it. The unit takes its name from the new source: giving PING a text
    // that starts with PROCEDURE pong renames it, and later lookups must use PONG.
    a.words(pa::kSource);
    a.source.text = text.c_str();
    ASSERT_EQ(qzppuset(env, *u, a), kQzppuDone) << top();
  }

  fs::path dir;
  // The answer the confirm hook gives; a test sets it to false to refuse a save.
  bool yes = true;
  std::vector<common::MsgCode> asked;
};

TEST_F(OpenLibraryTest, NewLibrarySavedAndOpenedAgainHoldsItsUnits) {
  std::vector<std::uint32_t> events;
  cx->observers->add(0xff0000, countEvents, &events);
  qzpol* ol = newLib();
  ASSERT_TRUE(ol) << top();
  // The whole vector is compared, so this checks the order and also that no third event came. It
  // has to stand before the save and the close, since the observer stays registered and the vector
  // may grow.
  EXPECT_EQ(events, (std::vector<std::uint32_t>{kQzpolEvCreated, kQzpolEvOpened}));
  // A new library counts as modified before it holds a single unit; the first save clears that.
  EXPECT_TRUE(ol->modified());
  EXPECT_EQ(ol->ns->parent, cx->currentNamespace);
  EXPECT_EQ(qzpollfind(*cx, "TALLY"), ol);
  for (const char* t : {kSpec, kBody, kProc}) make(t, ol->ns);
  ASSERT_EQ(qzpolsave(env, ol, 0, 0, 0), 0u) << top();
  EXPECT_FALSE(ol->modified());
  // The first completed save gives version 1 and each later one adds 1. Other tests use this
  // number to tell whether a save was completed.
  EXPECT_EQ(ol->storage->row.modVer, 1u);
  // Mode 0 saves a modified library before closing it, but nothing is modified here. The pointer
  // must not be used afterwards, so the next check looks the library up by name.
  ASSERT_EQ(qzpoldestroy(env, ol, 0), 0u);
  EXPECT_EQ(qzpollfind(*cx, "TALLY"), nullptr);

  ol = openLib();
  ASSERT_TRUE(ol) << top();
  EXPECT_FALSE(ol->modified());
  EXPECT_EQ(ol->ns->units.count(), 3u);
  qzppu* body = unitIn(ol, "TALLY", kQzppuPackageBody);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->source, kBody);
  // A loaded unit points back to the storage handle that the open library holds, not to a handle
  // of its own.
  EXPECT_EQ(body->library, ol->storage.get());
  ASSERT_TRUE(unitIn(ol, "PING"));
  EXPECT_EQ(unitIn(ol, "PING")->source, kProc);
  EXPECT_EQ(qzpoldestroy(env, ol, 1), 0u);
}

TEST_F(OpenLibraryTest, SavingWithNothingModifiedWritesNothingButTellsTheObservers) {
  makeLibrary();
  const std::string before = bytesOf();
  qzpol* ol = openLib();
  ASSERT_TRUE(ol);
  std::vector<std::uint32_t> events;
  cx->observers->add(kQzpolEvSaved, countEvents, &events);
  // Mode 2 asks before it saves a modified library. With nothing modified there is no question and
  // no write, yet the saved event is still sent once.
  EXPECT_EQ(qzpolsave(env, ol, 2, 0, 0), 0u);
  EXPECT_EQ(events.size(), 1u);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(qzpoldestroy(env, ol, 1), 0u);
  EXPECT_EQ(bytesOf(), before);
}

TEST_F(OpenLibraryTest, OpeningRefusals) {
  makeLibrary();
  qzpol* ol = openLib();
  ASSERT_TRUE(ol);
  EXPECT_EQ(openLib(), nullptr);
  EXPECT_EQ(top(), kQzpolOpen);
  // The stack is cleared after each expected refusal, so that the next top() can only report the
  // newer one.
  env.errors().clear();
  // An executable library is never opened for editing.
  fs::copy_file(path(), path("run.hvx"));
  // The copy has the same bytes as lib.hvl, so the refusal comes from the file name and not from
  // the contents.
  EXPECT_EQ(openLib("run.hvx", "RUN"), nullptr);
  EXPECT_EQ(top(), kQzpolExecutable);
  env.errors().clear();
  EXPECT_EQ(qzpolsave(env, nullptr, 0, 0, 0), kQzpolNull);
  qzpolattrs set;
  set.mask = kQzpolNamespace;
  EXPECT_EQ(qzpolset(env, ol, set), kQzpolRefused);
  EXPECT_FALSE(ol->modified());  // a refused set changes nothing
  EXPECT_EQ(qzpoldestroy(env, ol, 1), 0u);
}

TEST_F(OpenLibraryTest, GeneratedNameIsTriedAgainWhileTheNamespaceNameIsTaken) {
  makeLibrary();
  // The next generated name is borne by a namespace already.
  const std::uint16_t counter = cx->idCounter;
  qzpnsattrs na;
  char taken[16];
  // The counter is read but not advanced, so the create below tries this very name first. With a
  // counter of 4 the taken name is LIB_005. Even the largest 16-bit counter gives LIB_65536, which
  // fits the buffer.
  std::snprintf(taken, sizeof taken, "LIB_%03u", counter + 1u);
  na.mask = kQzpnsName | kQzpnsParent;
  na.name = taken;
  na.parent = cx->currentNamespace;
  ASSERT_TRUE(qzpnscreate(env, *cx, na));
  qzpolattrs a;
  // No kQzpolName in the mask, so the library has to generate a name. The checks below want one
  // that still starts with LIB_ but differs from the taken one, with all three units loaded under
  // it.
  a.mask = kQzpolLocation;
  a.location = common::Location::file(path());
  qzpol* ol = qzpolcreate(env, *cx, a);
  ASSERT_TRUE(ol) << top();
  EXPECT_NE(ol->name(), taken);
  EXPECT_EQ(ol->name().rfind("LIB_", 0), 0u);
  EXPECT_EQ(ol->ns->units.count(), 3u);
  EXPECT_EQ(qzpoldestroy(env, ol, 1), 0u);
}

TEST_F(OpenLibraryTest, PropertiesAndTheOldFormatTest) {
  makeLibrary();
  qzpol* ol = openLib();
  ASSERT_TRUE(ol);
  qzpolattrs g;
  g.mask = kQzpolNamespace | kQzpolName | kQzpolPath | kQzpolModified | kQzpolVersion |
           kQzpolLocation | kQzpolRows | kQzpolNew | kQzpolLibrary;
  // The nested attributes have a mask of their own: kQzpolLibrary asks for the storage's
  // properties, and this mask says which of them to fill in.
  g.library.mask = kQzpliName;
  ASSERT_EQ(qzpolget(env, ol, g), 0u);
  EXPECT_EQ(g.ns, ol->ns);
  EXPECT_EQ(g.name, "TALLY");
  EXPECT_EQ(g.path, "/TALLY");
  // The length leaves out any terminator: the slash and the five letters of TALLY make 6.
  EXPECT_EQ(g.pathLength, 6u);
  EXPECT_EQ(g.modified, 0);
  EXPECT_EQ(g.version, 1u);
  EXPECT_EQ(g.newLibrary, 0);
  EXPECT_EQ(g.location->name, path());
  EXPECT_TRUE(g.rows.empty());
  EXPECT_EQ(g.library.name, "TALLY");
  // Any accepted set marks the library modified.
  qzpolattrs s;
  s.mask = kQzpolCallerWord;
  s.callerWord = 7;
  ASSERT_EQ(qzpolset(env, ol, s), 0u);
  EXPECT_TRUE(ol->modified());
  EXPECT_EQ(qzpolget(env, nullptr, g), kQzpolNull);
  env.errors().clear();
  // Written by this program: not an old-format library, unless the
  // session's level is above the writer's version.
  EXPECT_EQ(qzpolv1v2(*ol), 0);
  // One above the version recorded in the file is the smallest level that turns the answer to 1,
  // which pins the comparison at its edge.
  cx->libraryVersion = ol->storage->row.qzVer + 1;
  EXPECT_EQ(qzpolv1v2(*ol), 1);
  EXPECT_EQ(qzpoldestroy(env, ol, 1), 0u);
}

TEST_F(OpenLibraryTest, LibraryWithoutStorageCannotBeSavedUntilItIsGivenOne) {
  qzpolattrs a;
  // Without a location the library gets no storage, only a namespace to put units in.
  a.mask = kQzpolNew | kQzpolName;
  a.newLibrary = 1;
  a.name = "LOOSE";
  qzpol* ol = qzpolcreate(env, *cx, a);
  ASSERT_TRUE(ol) << top();
  make(kProc, ol->ns);
  std::vector<std::uint32_t> events;
  cx->observers->add(kQzpolEvNoStorage, countEvents, &events);
  // The failure is reported twice, by the return code and by an event, and the library stays
  // modified, so the same units can be saved once there is somewhere to put them.
  EXPECT_EQ(qzpolsave(env, ol, 0, 0, 0), kQzpolNoStorage);
  EXPECT_EQ(events.size(), 1u);
  EXPECT_TRUE(ol->modified());
  env.errors().clear();

  qzpliattrs la;
  la.mask = kQzpliMode | kQzpliLocation | kQzpliName;
  la.mode = kQzpliCreate;
  la.location = common::Location::file(path("loose.hvl"));
  la.name = "LOOSE";
  qzpolattrs set;
  set.mask = kQzpolStorage;
  // The storage is opened in create mode here and handed over through the attributes. The save
  // that follows writes the procedure that had been waiting in the namespace, which is why the
  // file then holds exactly one item.
  set.giveStorage = qzpliopen(env, cx.get(), la);
  ASSERT_TRUE(set.giveStorage);
  ASSERT_EQ(qzpolset(env, ol, set), 0u);
  ASSERT_EQ(qzpolsave(env, ol, 0, 0, 0), 0u) << top();
  EXPECT_EQ(stored("loose.hvl").size(), 1u);
  EXPECT_EQ(qzpoldestroy(env, ol, 1), 0u);
}

TEST_F(OpenLibraryTest, AnsweringNoToTheSaveQuestionWritesNothing) {
  makeLibrary();
  const std::string before = bytesOf();
  qzpol* ol = openLib();
  ASSERT_TRUE(ol);
  setSource(unitIn(ol, "PING"), "PROCEDURE ping IS BEGIN NULL; END;");
  EXPECT_TRUE(ol->modified());
  yes = false;
  // Forgets earlier questions, so that the comparison below sees only what the save itself asks.
  asked.clear();
  // A no is not an error: the save returns 0. Only the modified flag, the unchanged version and
  // the unchanged bytes show that nothing was written.
  EXPECT_EQ(qzpolsave(env, ol, 2, 0, 0), 0u);
  EXPECT_EQ(asked, std::vector<common::MsgCode>{kQzpolAskSave});
  EXPECT_TRUE(ol->modified());
  EXPECT_EQ(ol->storage->row.modVer, 1u);
  EXPECT_EQ(qzpoldestroy(env, ol, 1), 0u);
  EXPECT_EQ(bytesOf(), before);
}

TEST_F(OpenLibraryTest, SaveAppliesEditsRemovesDeletedUnitsAndClosingWithoutSavingDiscards) {
  makeLibrary();
  qzpol* ol = openLib();
  ASSERT_TRUE(ol);
  // A pending edit copy of the procedure and the package body deleted.
  qzppu* copy = qzppuopen(env, *unitIn(ol, "PING"));
  ASSERT_TRUE(copy);
  // The new text goes to the edit copy, not to the unit, and the test never applies the copy
  // itself. The save has to carry it over, or the stored PING would keep its single call.
  setSource(copy, "PROCEDURE ping IS\nBEGIN\n  tally.add;\n  tally.add;\nEND;");
  ASSERT_EQ(qzppudestroy(env, unitIn(ol, "TALLY", kQzppuPackageBody)), 0u);
  // A destroyed unit stays on the namespace's deleted list until a save removes its item from the
  // file; the save empties the list.
  ASSERT_EQ(ol->ns->deleted.size(), 1u);
  ASSERT_EQ(qzpolsave(env, ol, 0, 0, 0), 0u) << top();
  EXPECT_TRUE(ol->ns->deleted.empty());
  auto s = stored();
  // Three items less the deleted body leave the specification and PING. The key with kind 8 must
  // be gone although the specification of the same name stays.
  EXPECT_EQ(s.size(), 2u);
  EXPECT_EQ(s.count("TALLY/8"), 0u);
  EXPECT_EQ(s["PING/128"], "PROCEDURE ping IS\nBEGIN\n  tally.add;\n  tally.add;\nEND;");
  EXPECT_EQ(ol->storage->row.modVer, 2u);

  // Closing with mode 1 drops an unsaved change; mode 0 saves one.
  setSource(unitIn(ol, "PING"), "PROCEDURE ping IS BEGIN NULL; END;");
  // The edit just made is dropped, so the file must still show the text with two calls. The same
  // edit is then made again and closed with mode 0, so the mode alone makes the difference.
  ASSERT_EQ(qzpoldestroy(env, ol, 1), 0u);
  EXPECT_EQ(stored()["PING/128"], "PROCEDURE ping IS\nBEGIN\n  tally.add;\n  tally.add;\nEND;");
  ol = openLib();
  ASSERT_TRUE(ol);
  setSource(unitIn(ol, "PING"), "PROCEDURE ping IS BEGIN NULL; END;");
  ASSERT_EQ(qzpoldestroy(env, ol, 0), 0u);
  EXPECT_EQ(stored()["PING/128"], "PROCEDURE ping IS BEGIN NULL; END;");
}

// The session closes every open library, nested ones too, without saving
// and without asking.
TEST_F(OpenLibraryTest, SessionClosesEveryOpenLibraryWithoutSaving) {
  makeLibrary();
  makeLibrary("two.hvl");
  qzpol* one = openLib();
  ASSERT_TRUE(one) << top();
  setSource(unitIn(one, "PING"), "PROCEDURE ping IS BEGIN NULL; END;");
  // A library opened without a namespace goes under the current one, so this makes the second
  // library a child of the first.
  ASSERT_EQ(qzpnscurrent(env, one->ns), 0u);
  qzpol* two = openLib("two.hvl", "OTHER");  // opened inside the first
  ASSERT_TRUE(two) << top();
  // The root is made current again so that the closing starts from outside both libraries.
  ASSERT_EQ(qzpnscurrent(env, cx->rootNamespace), 0u);
  // Taken after the edit to PING, which is only in memory. Equal bytes after the closing prove
  // that the edit was dropped.
  const std::string before = bytesOf();
  asked.clear();

  ASSERT_EQ(qzpcxclibs(env, *cx), 0u) << top();
  qzpcxattrs a;
  a.mask = {kQzpcxMore, w2::kAllOpen, 0};
  ASSERT_EQ(qzpcxget(*cx, a), 0u);
  EXPECT_TRUE(a.allOpen->empty());
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(bytesOf(), before);
  EXPECT_EQ(qzpcxclibs(env, *cx), 0u);  // nothing left: nothing to do

  // A closer that cannot take a library off the lists ends the loop.
  ASSERT_TRUE(openLib());
  auto closer = cx->closeLibrary;
  cx->closeLibrary = [](common::Env&, qzpol&) { return common::MsgCode{0}; };
  EXPECT_EQ(qzpcxclibs(env, *cx), kQzpcxLibraryStays);
  // The real closer has to be back before the next call, which closes the library that stayed
  // open.
  cx->closeLibrary = closer;
  EXPECT_EQ(qzpcxclibs(env, *cx), 0u);
  env.errors().clear();
}

TEST_F(OpenLibraryTest, RenamedUnitLeavesNoItemUnderItsOldName) {
  makeLibrary();
  qzpol* ol = openLib();
  ASSERT_TRUE(ol);
  setSource(unitIn(ol, "PING"), "PROCEDURE pong IS BEGIN NULL; END;");
  ASSERT_EQ(qzpolsave(env, ol, 0, 0, 0), 0u) << top();
  ASSERT_EQ(qzpoldestroy(env, ol, 1), 0u);
  auto s = stored();
  // Items are stored by name and kind, so writing PONG does not overwrite PING. The save must also
  // remove the item under the old name, or the next open would load both.
  EXPECT_EQ(s.count("PING/128"), 0u);
  EXPECT_EQ(s.count("PONG/128"), 1u);
}

TEST_F(OpenLibraryTest, FailedSaveKeepsTheLibraryItsEditsAndTheStore) {
  makeLibrary();
  const std::string before = bytesOf();
  auto faults = std::make_shared<libtest::Faults>();
  // The maker has to be installed before openLib, because that is where the library's store is
  // made. The faults object is shared by the test and each backend, so a fault can still be set
  // after the opening.
  qzplsetstoremaker([faults](std::string_view p) {
    return std::make_unique<store::Store>(std::make_unique<libtest::FaultyBackend>(p, faults));
  });
  qzpol* ol = openLib();
  ASSERT_TRUE(ol) << top();
  const std::string edited = "PROCEDURE ping IS BEGIN tally.add; tally.add; END;";
  setSource(unitIn(ol, "PING"), edited);
  ASSERT_EQ(qzppudestroy(env, unitIn(ol, "TALLY", kQzppuPackageBody)), 0u);
  make("PROCEDURE one IS BEGIN NULL; END;", ol->ns);
  make("PROCEDURE two IS BEGIN NULL; END;", ol->ns);
  // Set only now, so that the count starts with the inserts of this save. It is not reset before
  // the second save, which inserts both new units again and succeeds, so the fault strikes once.
  faults->failInsert = 2;  // the second new item fails, after the first was written
  EXPECT_NE(qzpolsave(env, ol, 0, 0, 0), 0u);
  env.errors().clear();
  EXPECT_TRUE(ol->modified());
  // The deletion must still be pending: if the failed save had emptied this list, the next one
  // would leave the package body in the file.
  EXPECT_EQ(ol->ns->deleted.size(), 1u);
  EXPECT_EQ(ol->storage->row.modVer, 1u);
  EXPECT_EQ(unitIn(ol, "PING")->source, edited);
  EXPECT_EQ(ol->storage->items.size(), 3u);  // the item list matches the store again
  // The file still holds its old contents; the next save goes through.
  ASSERT_EQ(qzpolsave(env, ol, 0, 0, 0), 0u) << top();
  ASSERT_EQ(qzpoldestroy(env, ol, 1), 0u);
  // Back to the normal store before reading, so that the result is checked without the faulty
  // backend in between.
  qzplsetstoremaker({});
  EXPECT_NE(bytesOf(), before);
  auto s = stored();
  // Three items at first, less the package body, plus ONE and TWO, make 4.
  EXPECT_EQ(s.size(), 4u);
  EXPECT_EQ(s["PING/128"], edited);
  EXPECT_EQ(s.count("TWO/128"), 1u);
}

TEST_F(OpenLibraryTest, FileThatCannotBeReplacedKeepsTheLibraryOpenAndNamesTheWorkingFile) {
  makeLibrary();
  qzpol* ol = openLib();
  ASSERT_TRUE(ol);
  const std::string edited = "PROCEDURE ping IS BEGIN NULL; END;";
  setSource(unitIn(ol, "PING"), edited);
  // The library's name now names a directory: the working file cannot replace it.
  fs::rename(path(), path("aside.hvl"));
  fs::create_directories(path() + "/x");
  EXPECT_EQ(qzpolsave(env, ol, 0, 0, 0), kQzpliNotMoved);
  const common::ErrorEntry* e = env.errors().entry(-1);
  ASSERT_TRUE(e);
  ASSERT_EQ(e->args.size(), 2u);
  // The first argument of the error is the path of the working file. It must still exist, because
  // it is where the user can find what could not be put in place.
  EXPECT_TRUE(fs::exists(e->args[0]));
  env.errors().clear();
  EXPECT_TRUE(ol->modified());
  EXPECT_EQ(qzpollfind(*cx, "TALLY"), ol);
  EXPECT_EQ(unitIn(ol, "PING")->source, edited);
  // Once the way is free the next save replaces the file.
  fs::remove_all(path());
  // At this point there is no lib.hvl at all, since the old one was moved to aside.hvl. The save
  // must therefore put a complete file there, not just change an existing one.
  ASSERT_EQ(qzpolsave(env, ol, 0, 0, 0), 0u) << top();
  EXPECT_FALSE(ol->modified());
  ASSERT_EQ(qzpoldestroy(env, ol, 1), 0u);
  EXPECT_EQ(stored()["PING/128"], edited);
}

TEST_F(OpenLibraryTest, AttachmentRowsFollowAttachAndDetachAndComeBackOnOpen) {
  makeLibrary("other.hvl");
  makeLibrary("third.hvl");
  makeLibrary();
  qzpol* ol = openLib();
  ASSERT_TRUE(ol);
  auto attach = [&](const std::string& file, const std::string& name) {
    qzpalattrs a;
    // No placement in this mask, so a library attached this way goes behind those already there.
    a.mask = kQzpalNamespace | kQzpalLocation | kQzpalName | kQzpalGivenName;
    a.ns = ol->ns;
    a.location = common::Location::file(path(file));
    a.name = name;
    a.givenName = path(file);
    return qzpalcreate(env, *cx, a);
  };
  qzpal* third = attach("third.hvl", "THIRD");
  ASSERT_TRUE(third) << top();
  qzpalattrs front;
  front.mask = kQzpalNamespace | kQzpalLocation | kQzpalName | kQzpalGivenName | kQzpalPlacement;
  front.ns = ol->ns;
  front.location = common::Location::file(path("other.hvl"));
  front.name = "OTHER";
  front.givenName = path("other.hvl");
  // Placement 0 puts OTHER in front although it is attached second. The rows must follow the order
  // of the attachments and not the order in time, as a later open attaches in row order.
  front.placement = 0;
  ASSERT_TRUE(qzpalcreate(env, *cx, front)) << top();
  EXPECT_TRUE(ol->modified());
  ASSERT_EQ(ol->rows().size(), 2u);
  EXPECT_EQ(ol->rows()[0].libname, path("other.hvl"));  // the same relative place
  EXPECT_EQ(ol->rows()[1].libname, path("third.hvl"));
  EXPECT_EQ(ol->rows()[0].location, "FILESYSTEM");
  ASSERT_EQ(qzpolsave(env, ol, 0, 0, 0), 0u) << top();
  ASSERT_EQ(qzpolsave(env, ol, 0, 0, 0), 0u);  // not modified: no second set of rows
  ASSERT_EQ(qzpoldestroy(env, ol, 1), 0u);

  ol = openLib();
  ASSERT_TRUE(ol) << top();
  ASSERT_EQ(ol->ns->attached.count(), 2u);
  EXPECT_EQ(ol->ns->attached.at(0)->name(), "OTHER");
  EXPECT_EQ(ol->ns->attached.at(1)->name(), "THIRD");
  ASSERT_EQ(ol->rows().size(), 2u);
  // Item ids count from 1, while the vector counts from 0. The row also points to its live
  // attachment, which ties it to the right library when that is detached.
  EXPECT_EQ(ol->rows()[0].itemid, 1u);
  EXPECT_EQ(ol->rows()[0].library, ol->ns->attached.at(0));
  // Detaching drops the row.
  ASSERT_EQ(qzpaldestroy(env, ol->ns->attached.at(0)), 0u);
  EXPECT_TRUE(ol->modified());
  ASSERT_EQ(ol->rows().size(), 1u);
  EXPECT_EQ(ol->rows()[0].libname, path("third.hvl"));
  ASSERT_EQ(qzpolsave(env, ol, 0, 0, 0), 0u);
  ASSERT_EQ(qzpoldestroy(env, ol, 1), 0u);
  ol = openLib();
  ASSERT_TRUE(ol);
  EXPECT_EQ(ol->ns->attached.count(), 1u);
  EXPECT_EQ(qzpoldestroy(env, ol, 1), 0u);
}

TEST_F(OpenLibraryTest, AttachmentsOfTheSavedLibraryElsewhereSeeTheNewContents) {
  makeLibrary();
  qzpalattrs at;
  // Without kQzpalNamespace the library is attached to the current namespace, outside the open
  // library that is saved below.
  at.mask = kQzpalLocation | kQzpalName;
  at.location = common::Location::file(path());
  at.name = "TALLY";
  ASSERT_TRUE(qzpalcreate(env, *cx, at)) << top();
  // This unit belongs to the attachment, which is taken off and put back by the save. The pointer
  // is therefore not used after that, and PING is looked up afresh.
  qzppu* before = qzpsdfindpu(env, *cx, "PING", 0x200);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->source, kProc);
  qzpol* ol = openLib();
  ASSERT_TRUE(ol);
  const std::string edited = "PROCEDURE ping IS BEGIN NULL; END;";
  setSource(unitIn(ol, "PING"), edited);
  ASSERT_EQ(qzpolsave(env, ol, 0, 0, 0), 0u) << top();
  // Detached around the replacement of the file and attached again.
  ASSERT_EQ(cx->currentNamespace->attached.count(), 1u);
  EXPECT_EQ(cx->currentNamespace->attached.at(0)->name(), "TALLY");
  qzppu* after = qzpsdfindpu(env, *cx, "PING", 0x200);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->source, edited);
  EXPECT_EQ(qzpoldestroy(env, ol, 1), 0u);
}

TEST_F(OpenLibraryTest, AttachingALibraryAttachesWhatItsRowsName) {
  makeLibrary("other.hvl");
  makeLibrary();
  qzpol* ol = openLib();
  ASSERT_TRUE(ol);
  qzpalattrs a;
  a.mask = kQzpalNamespace | kQzpalLocation | kQzpalName | kQzpalGivenName;
  a.ns = ol->ns;
  a.location = common::Location::file(path("other.hvl"));
  a.name = "OTHER";
  a.givenName = path("other.hvl");
  ASSERT_TRUE(qzpalcreate(env, *cx, a)) << top();
  // Mode 0 saves first, and this is what puts the attachment row into the file.
  ASSERT_EQ(qzpoldestroy(env, ol, 0), 0u) << top();

  qzpalattrs at;
  at.mask = kQzpalLocation | kQzpalName;
  at.location = common::Location::file(path());
  at.name = "TALLY";
  ASSERT_TRUE(qzpalcreate(env, *cx, at)) << top();
  qzpns& here = *cx->currentNamespace;
  // Only TALLY is attached by hand. OTHER comes from the stored row and stands behind the library
  // that named it, so TALLY's units are met first.
  ASSERT_EQ(here.attached.count(), 2u);
  EXPECT_EQ(here.attached.at(0)->name(), "TALLY");
  EXPECT_EQ(here.attached.at(1)->name(), "OTHER");
  EXPECT_EQ(here.attached.at(1)->givenName, path("other.hvl"));
}

TEST_F(OpenLibraryTest, OverlongRowNameIsNotWrittenAndTheSaveSaysSo) {
  makeLibrary();
  qzpol* ol = openLib();
  ASSERT_TRUE(ol);
  qzpliat good, bad;
  good.libname = "GOOD";
  good.location = "DATABASE";
  // The set accepts a name of 256 characters without complaint; the length is checked when the
  // rows are written by the save.
  bad.libname = std::string(256, 'x');
  bad.location = "DATABASE";
  qzpolattrs set;
  set.mask = kQzpolRows;
  set.rows = {good, bad};
  ASSERT_EQ(qzpolset(env, ol, set), 0u);
  setSource(unitIn(ol, "PING"), "PROCEDURE ping IS BEGIN NULL; END;");
  // The result is a partial save: the edit to PING reaches the file, but the error code, the
  // modified flag and the unchanged version all show that the save is not complete.
  EXPECT_EQ(qzpolsave(env, ol, 0, 0, 0), kQzpolRowName);
  EXPECT_TRUE(ol->modified());
  EXPECT_EQ(ol->storage->row.modVer, 1u);
  env.errors().clear();
  // Mode 1, because the overlong row is still there and a saving close would meet it again.
  ASSERT_EQ(qzpoldestroy(env, ol, 1), 0u);
  // The rest of the save was done.
  EXPECT_EQ(stored()["PING/128"], "PROCEDURE ping IS BEGIN NULL; END;");
}

TEST_F(OpenLibraryTest, HostileStoredRowNameIsRefusedBeforeAnythingIsOpened) {
  makeLibrary();
  {
    qzpliattrs a;
    a.mask = kQzpliMode | kQzpliLocation | kQzpliName;
    // A write handle used directly puts the row in the file without going through an open library.
    // The block ends before the opening, so the handle is closed and gone by then.
    a.mode = kQzpliWrite;
    a.location = common::Location::file(path());
    a.name = "TALLY";
    auto h = qzpliopen(env, cx.get(), a);
    ASSERT_TRUE(h);
    qzpliat row;
    // The line break inside the name is the point: a name used as text for a command could end one
    // line and begin another. The insert takes the row as it is, so the refusal has to come when
    // the library is opened.
    row.libname = "x.hvl\n.ATTACH LIB /etc/passwd";
    row.location = "FILESYSTEM";
    ASSERT_EQ(qzpliatinsert(env, *h, row, 1), 0u);
    ASSERT_EQ(qzplifrc(env, h.get()), 0u);
    ASSERT_EQ(qzpliclose(env, h, true), 0u);
  }
  EXPECT_EQ(openLib(), nullptr);
  EXPECT_EQ(top(), kQzpliBadName);
  env.errors().clear();
  // The refused opening must leave nothing behind, neither an entry on the list of open libraries
  // nor a child namespace, or the name would stay taken.
  EXPECT_EQ(qzpcx04ollfind(*cx, "TALLY"), nullptr);
  EXPECT_EQ(qzpnschild(*cx->currentNamespace, "TALLY"), nullptr);
}

TEST_F(OpenLibraryTest, RevertThrowsEditsAwayAndKeepsTheNamespaceCurrent) {
  makeLibrary();
  qzpol* ol = openLib();
  ASSERT_TRUE(ol);
  EXPECT_EQ(qzpolrevert(env, ol), 0u);  // nothing modified: nothing done
  setSource(unitIn(ol, "PING"), "PROCEDURE ping IS BEGIN NULL; END;");
  // The namespace is made current so that the revert has to deal with it: the library's namespace
  // must be the current one afterwards too.
  ASSERT_EQ(qzpnscurrent(env, ol->ns), 0u);
  qzpol* before = ol;
  // The revert can put another library object into ol, so it is passed as a variable and tested
  // again. Units and the namespace must be fetched anew through ol, not through pointers kept from
  // before.
  ASSERT_EQ(qzpolrevert(env, ol), 0u) << top();
  ASSERT_TRUE(ol);
  (void)before;
  EXPECT_FALSE(ol->modified());
  EXPECT_EQ(cx->currentNamespace, ol->ns);
  EXPECT_EQ(unitIn(ol, "PING")->source, kProc);
  EXPECT_EQ(qzpoldestroy(env, ol, 1), 0u);
  qzpol* loose = nullptr;
  EXPECT_EQ(qzpolrevert(env, loose), kQzpolNull);
}

TEST_F(OpenLibraryTest, DestroyingTheParentNamespaceSavesAndClosesItsOpenLibraries) {
  makeLibrary();
  qzpnsattrs na;
  na.mask = kQzpnsName | kQzpnsParent;
  na.name = "WORK";
  na.parent = cx->currentNamespace;
  qzpns* work = qzpnscreate(env, *cx, na);
  ASSERT_TRUE(work);
  qzpolattrs a;
  a.mask = kQzpolLocation | kQzpolName | kQzpolNamespace;
  a.ns = work;
  a.location = common::Location::file(path());
  a.name = "TALLY";
  qzpol* ol = qzpolcreate(env, *cx, a);
  ASSERT_TRUE(ol);
  setSource(unitIn(ol, "PING"), "PROCEDURE ping IS BEGIN NULL; END;");
  // Unlike the closing by the session, destroying a parent namespace saves first. ol is gone
  // afterwards, so the checks use the list and the file.
  ASSERT_EQ(qzpnsdestroy(env, work), 0u) << top();
  EXPECT_EQ(qzpcx04ollfind(*cx, "TALLY"), nullptr);
  EXPECT_EQ(stored()["PING/128"], "PROCEDURE ping IS BEGIN NULL; END;");
}

// A process saving an open library in a loop, each save raising the
// version and rewriting every unit with the version in its text. After each
// completed save it writes one byte to done, so the parent can kill it
// after a known number of saves however slow the machine is.
[[noreturn]] void saveForever(const std::string& file, int done) {
  // The child makes its own environment and session and uses nothing of the fixture it inherited
  // through the fork.
  common::Env env;
  qzpcxattrs fa;
  fa.mask[0] = w1::kBuiltins;
  fa.builtins = &unitsfx::kStandard;
  fa.builtinCount = 1;
  qzpcxhandle cx(qzpcccreate(env, fa));
  // _exit skips exit handlers and does not flush the stdio buffers copied from the parent, so the
  // child cannot print the test's output again. Each failure has its own code from 2 to 6, which
  // shows up in the parent's status.
  if (!cx) ::_exit(2);
  qzpolattrs a;
  a.mask = kQzpolLocation | kQzpolName;
  a.location = common::Location::file(file);
  a.name = "TALLY";
  qzpol* ol = qzpolcreate(env, *cx, a);
  if (!ol) ::_exit(3);
  for (;;) {
    // The version this save is about to create: with modVer 1 the texts end in "-- 2", and the
    // completed save sets modVer to 2. Text and version agree in the file only if both came from
    // the same save.
    const std::string v = std::to_string(ol->storage->row.modVer + 1);
    for (std::size_t i = 0; i < ol->ns->units.count(); ++i) {
      qzppu* u = ol->ns->units.at(i);
      // The name is read back from the unit, so the new text keeps it and the number of units
      // stays the same.
      const std::string name = qzppugname(env, *cx, *u).value_or("X");
      const std::string text = "PROCEDURE " + name + " IS BEGIN NULL; END; -- " + v;
      qzppuattrs s;
      s.words(pa::kSource);
      s.source.text = text.c_str();
      if (qzppuset(env, *u, s) != kQzppuDone) ::_exit(4);
    }
    if (qzpolsave(env, ol, 0, 0, 0)) ::_exit(5);
    const char one = 1;
    if (::write(done, &one, 1) != 1) ::_exit(6);
  }
}

TEST_F(OpenLibraryTest, KilledSaveLeavesTheLibraryFileWholeWithAllOldOrAllNewUnits) {
  {
    qzpol* ol = newLib();
    ASSERT_TRUE(ol);
    // The texts end in "-- 1" to match the version of this first save, so the rule checked below
    // already holds before any child has run.
    for (int i = 0; i < 12; ++i)
      make("PROCEDURE p" + std::to_string(i) + " IS BEGIN NULL; END; -- 1", ol->ns);
    ASSERT_EQ(qzpolsave(env, ol, 0, 0, 0), 0u) << top();
    ASSERT_EQ(qzpoldestroy(env, ol, 1), 0u);
  }
  std::uint32_t newest = 0;
  for (int round = 0; round < 8; ++round) {
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(done[0]);
      saveForever(path(), done[1]);
    }
    ::close(done[1]);
    // Let one or two saves complete, then kill the next one part way
    // through (at a different point each round).
    for (int saves = 0; saves < 1 + round % 2; ++saves) {
      char one;
      // The parent has closed its own write end, so if the child dies the read returns 0 and does
      // not block.
      if (::read(done[0], &one, 1) != 1) break;  // the child ended: reported below
    }
    // Even rounds wait for one save and odd rounds for two, then for 1 ms in round 0, 4 ms in
    // round 1 and up to 22 ms in round 7, so that the kill lands at different points of a save.
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + 3 * round));
    ::kill(pid, SIGKILL);
    ::close(done[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The loop in the child has no normal end, so it must have died from the signal. An exit
    // status here means that one of its own steps failed, and the round would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process stopped by itself: " << status;
    // The file opens and every unit carries the version the file records.
    qzpliattrs a;
    a.mask = kQzpliMode | kQzpliLocation | kQzpliName;
    a.mode = kQzpliRead;
    a.location = common::Location::file(path());
    a.name = "TALLY";
    auto h = qzpliopen(env, cx.get(), a);
    ASSERT_NE(h, nullptr) << "round " << round << ": " << top();
    // The dashes belong to the suffix so that a whole number is compared: a text ending in "-- 12"
    // does not pass for version 2.
    const std::string suffix = "-- " + std::to_string(h->row.modVer);
    newest = std::max(newest, h->row.modVer);
    ASSERT_EQ(h->items.size(), 12u) << "round " << round;
    auto units = stored();
    for (const auto& [key, text] : units)
      EXPECT_TRUE(text.ends_with(suffix)) << "round " << round << ": " << key << " " << text;
    qzpliclose(env, h, false);
    // Working files left by a killed save are cleared away between rounds. The library itself
    // stays, so the next child goes on from the version this round reached.
    for (auto& f : fs::directory_iterator(dir))
      if (f.path().filename() != "lib.hvl") fs::remove(f.path());
  }
  // Guards against passing without a real trial. The file starts at version 1, and eight rounds
  // with one or two completed saves each add at least 12, so a working run ends well above 2.
  EXPECT_GT(newest, 2u) << "the killed processes completed too few saves to test anything";
}

}  // namespace

namespace {

// The session's default finder gives name resolution the items of a
// namespace's open library: one deleted but not yet saved hides the name
// (and loads nothing); after the save the parent's unit of that name shows.
TEST_F(OpenLibraryTest, DefaultFinderSeesTheOpenLibrarysItems) {
  makeLibrary();
  qzpol* ol = openLib();
  ASSERT_TRUE(ol) << top();
  // A second PING in the root namespace, which can show through only when the open library no
  // longer claims the name.
  make("PROCEDURE ping IS BEGIN NULL; END;", cx->rootNamespace);
  qzpli* library = nullptr;
  std::uint32_t type = 0, itemKind = 0;
  // The root namespace has no open library of its own, so the finder has nothing to offer for it,
  // although TALLY, opened below it, holds a PING.
  EXPECT_EQ(cx->callbacks->obfind(env, *cx, *cx->rootNamespace, library, "PING", kQzppuProcedureBody, type,
                                  itemKind),
            nullptr);
  ASSERT_EQ(qzppudestroy(env, unitIn(ol, "PING")), 0u);
  qzpnsr* r = qzpnsrfind(env, *cx, *ol->ns, "PING", kQzppuProcedureBody);
  ASSERT_TRUE(r);
  // The deleted item still answers for its name until the save, so resolution stops at the open
  // library and does not go on to the parent. Asking for its unit then gives null, and the deleted
  // text is not loaded again.
  EXPECT_EQ(r->type, kQzpnsrOpenLibrary);
  EXPECT_EQ(r->library, ol->storage.get());
  EXPECT_EQ(qzpnsrgetpu(env, *cx, *r), nullptr);
  ASSERT_EQ(qzpolsave(env, ol, 0, 0, 0), 0u) << top();
  // The name is resolved again after the save because the earlier result described the item that
  // is now gone.
  r = qzpnsrfind(env, *cx, *ol->ns, "PING", kQzppuProcedureBody);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->type, kQzpnsrParent);
}

}  // namespace

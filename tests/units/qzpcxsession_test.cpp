// Saved attached libraries as a host uses them: the session's own attached
// libraries saved through its descriptor, and attached again by name with
// the interpreter quiet, in the order they had.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "foundation/qzpcxbind.h"
#include "foundation/sqzfi.h"
#include "interp/qziin.h"
#include "store/store.h"
#include "units/qzpal.h"
#include "units/qzpcxs.h"
#include "units/qzpli.h"
#include "units/qzpns.h"
#include "units_fixture.h"

namespace {

using namespace qz;
namespace fs = std::filesystem;

// Each test gets a fresh temporary directory holding two saved library files, LIBA and LIBB, and a
// separate host store that receives the session's saved list. Nothing is attached at the start, so
// a test attaches what it needs.
class SessionRows : public unitsfx::UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    std::string t = (fs::temp_directory_path() / "qzpcxs-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself, so dir can only be taken from t after this
    // call.
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir = t;
    cx->searchPath = sqzfiparsepath(env, dir.string());
    for (const char* name : {"LIBA", "LIBB"}) makeLibrary(name);
    auto st = store::Store::file((dir / "host.hvl").string());
    ASSERT_EQ(st->create(env), 0u);
    hostSession = st->open(env, store::Access::Write);
    ASSERT_NE(hostSession, nullptr);
    loc = common::Location::file((dir / "host.hvl").string());
    loc->storeSession = hostSession;
    loc->moduleId = 5;
    // The same descriptor serves save and restore; a default one, with this bit unset, asks for no
    // attached list.
    wanted.mask[0] = w1::kAllAttached;
  }
  void TearDown() override {
    hostSession.reset();
    UnitTest::TearDown();
    // The directory goes last, after the host session has been released and the base fixture torn
    // down.
    fs::remove_all(dir);
  }
  void makeLibrary(const std::string& name) {
    qzpliattrs a;
    a.mask = kQzpliMode | kQzpliLocation | kQzpliName;
    a.mode = kQzpliCreate;
    a.location = common::Location::file((dir / (name + ".hvl")).string());
    a.name = name;
    auto h = qzpliopen(env, cx.get(), a);
    ASSERT_NE(h, nullptr) << env.errors().last();
    ASSERT_EQ(qzplifrc(env, h.get()), 0u);
    ASSERT_EQ(qzpliclose(env, h, true), 0u);
  }
  std::vector<std::string> attachedNames() {
    std::vector<std::string> out;
    for (qzpal* al : cx->rootNamespace->attached) out.push_back(al->name());
    return out;
  }

  fs::path dir;
  std::shared_ptr<store::Session> hostSession;
  common::LocationRef loc;
  qzpcxattrs wanted;
};

TEST_F(SessionRows, SaveAndRestoreKeepTheAttachmentOrder) {
  ASSERT_EQ(qzpcxsattachbyname(env, *cx, "LIBB"), 0u) << env.errors().last();
  ASSERT_EQ(qzpcxsattachbyname(env, *cx, "LIBA"), 0u);
  // A new attachment goes to the front: LIBB and then LIBA gives LIBA, LIBB. Attaching the saved
  // names front to back would therefore turn the order round, which the check after the restore
  // would catch.
  ASSERT_EQ(attachedNames(), (std::vector<std::string>{"LIBA", "LIBB"}));
  ASSERT_EQ(qzpcxssave(env, *cx, wanted, *loc, nullptr), 0u) << env.errors().last();
  // Destroying an attachment takes it out of the list, so index 0 is the next one each time. A
  // failing destroy ends the test through the assertion instead of looping for ever.
  while (!cx->rootNamespace->attached.empty())
    ASSERT_EQ(qzpaldestroy(env, cx->rootNamespace->attached.at(0)), 0u);

  // The attachments are made while the interpreter is quiet.
  std::vector<bool> quietAtAttach;
  // The observer receives a single data pointer, so the session and the result vector travel
  // together in this pair.
  std::pair<qzpcx*, std::vector<bool>*> watch{cx.get(), &quietAtAttach};
  cx->observers->add(0x4, [](common::Env&, void* data, std::uint32_t, void*, void*) {
    auto* seen = static_cast<std::pair<qzpcx*, std::vector<bool>*>*>(data);
    seen->second->push_back((seen->first->interp->flags & kQziinQuiet) != 0);
    return common::MsgCode{0};
  }, &watch);
  cx->interp->flags = kQziinEcho;
  ASSERT_EQ(qzpcxsrestore(env, *cx, wanted, *loc), 0u) << env.errors().last();
  EXPECT_EQ(attachedNames(), (std::vector<std::string>{"LIBA", "LIBB"}));
  // One entry for each attachment: two libraries, both attached with the quiet bit set.
  EXPECT_EQ(quietAtAttach, (std::vector<bool>{true, true}));
  EXPECT_EQ(cx->interp->flags, kQziinEcho);

  // A descriptor that does not ask for the list saves and restores nothing.
  qzpcxattrs none;
  ASSERT_EQ(qzpcxsrestore(env, *cx, none, *loc), 0u);
  EXPECT_EQ(attachedNames().size(), 2u);
}

TEST_F(SessionRows, FailingRestoreLeavesTheInterpreterAsItWas) {
  ASSERT_EQ(qzpcxsattachbyname(env, *cx, "LIBA"), 0u);
  ASSERT_EQ(qzpcxssave(env, *cx, wanted, *loc, nullptr), 0u);
  ASSERT_EQ(qzpaldestroy(env, cx->rootNamespace->attached.at(0)), 0u);
  // The saved list still names LIBA, but its file is gone, so the restore fails while attaching.
  // Starting from flags of 0 makes a quiet bit left behind visible.
  fs::remove(dir / "LIBA.hvl");
  cx->interp->flags = 0;
  EXPECT_NE(qzpcxsrestore(env, *cx, wanted, *loc), 0u);
  EXPECT_EQ(cx->interp->flags, 0u);
  EXPECT_TRUE(attachedNames().empty());
}

// Searching every namespace for a library: the later namespace first.
TEST_F(SessionRows, LibrarySearchesOverTheNamespaces) {
  qzpns* first = qzpnscreate(env, *cx, {kQzpnsName | kQzpnsParent, "N1", 0, cx->rootNamespace});
  qzpns* second = qzpnscreate(env, *cx, {kQzpnsName | kQzpnsParent, "N2", 0, cx->rootNamespace});
  ASSERT_TRUE(first && second);
  // Attaches the same library file to the given namespace, so two calls make two attachments that
  // share the name LIBA.
  auto attachIn = [&](qzpns* ns) {
    qzpalattrs a;
    a.mask = kQzpalLocation | kQzpalNamespace;
    a.location = common::Location::file((dir / "LIBA.hvl").string());
    a.ns = ns;
    return qzpalcreate(env, *cx, a);
  };
  qzpal* inFirst = attachIn(first);
  qzpal* inSecond = attachIn(second);
  ASSERT_TRUE(inFirst && inSecond) << env.errors().last();
  EXPECT_EQ(qzpcx00allfind(*cx, "LIBA"), inSecond);
  auto all = qzpcxalfind(*cx, "LIBA");
  ASSERT_TRUE(all);
  ASSERT_EQ(all->count(), 2u);
  EXPECT_EQ(all->at(0), inSecond);
  EXPECT_EQ(all->at(1), inFirst);
  // LIBB exists as a file on the search path but is attached nowhere: both searches look only at
  // attachments, and the list search returns null, not an empty list.
  EXPECT_EQ(qzpcx00allfind(*cx, "LIBB"), nullptr);
  EXPECT_EQ(qzpcxalfind(*cx, "LIBB"), nullptr);
}

}  // namespace

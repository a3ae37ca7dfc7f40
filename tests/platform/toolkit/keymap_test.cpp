// Key maps: definitions and their faults, matching key by key, and keys
// typed into a window reaching its handler as Key events fed to a map.
#include <QTest>

#include "fixture.h"
#include "toolkit/keymap.h"
#include "toolkit/session.h"

using namespace toolkit;

namespace {

// Checks KeyMap first on its own, then behind a window. define reads entries of the form "keys =
// action" parted by semicolons, and match takes one key at a time, remembering the keys of an
// unfinished sequence until it ends, fails or reset drops it. In the last test a window handler
// passes the key and modifiers from word2 and word3 of a Key event to match, and sets done when
// the key fits.
TEST(KeyMap, BadDefinitionsNameTheEntry) {
  struct Case {
    std::string_view def, message;
  } cases[] = {
      {"Ctrl+Return", "entry 1: no '= action'"},
      {"Escape = 2; Ctrl+Return = x", "entry 2: the action must be a number"},
      {"Escape = 0", "above 0"},
      {"Ctrl+Nothing = 3", "key not understood"},
      {" = 3", "no keys"},
      {"F5 = 1; F5 = 2", "given twice"},
  };
  for (const Case& c : cases) {
    KeyMap m;
    std::string error;
    EXPECT_FALSE(m.define(c.def, error)) << c.def;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.def << " -> " << error;
  }
}

TEST(KeyMap, MatchesKeyByKey) {
  KeyMap m;
  std::string error;
  // Ctrl+K has an action of its own and also starts two longer sequences. The semicolon at the end
  // adds no entry.
  ASSERT_TRUE(m.define("Ctrl+Return = 1; Escape = 2; Ctrl+K = 6; Ctrl+K, Ctrl+N = 8; Ctrl+K, P = 7;", error))
      << error;
  using M = KeyMap::Match;
  // The steps share one map and depend on their order: Ctrl+N gives 8 only because Ctrl+K came
  // before it.
  struct Step {
    int key, mods;
    M want;
    int action;
  } steps[] = {
      {Qt::Key_Return, Qt::ControlModifier, M::CompleteRestart, 1},
      {Qt::Key_Escape, 0, M::CompleteRestart, 2},
      {Qt::Key_A, 0, M::NoMatch, 0},
      {Qt::Key_K, Qt::ControlModifier, M::Complete, 6},  // complete, and longer ones go on
      {Qt::Key_Control, Qt::ControlModifier, M::Open, 0},  // a lone modifier changes nothing
      {Qt::Key_N, Qt::ControlModifier, M::CompleteRestart, 8},
      {Qt::Key_K, Qt::ControlModifier, M::Complete, 6},
      {Qt::Key_P, 0, M::CompleteRestart, 7},
      {Qt::Key_K, Qt::ControlModifier, M::Complete, 6},
      {Qt::Key_Z, 0, M::NoMatch, 0},  // no sequence goes on so: start again
      {Qt::Key_Escape, 0, M::CompleteRestart, 2},
  };
  for (const Step& s : steps) {
    // Starting at -1 shows that match writes 0 when no action is complete.
    int action = -1;
    EXPECT_EQ(m.match(s.key, s.mods, action), s.want) << s.key;
    EXPECT_EQ(action, s.action) << s.key;
  }
  int action;
  m.match(Qt::Key_K, Qt::ControlModifier, action);
  m.reset();
  // Ctrl+N alone is not defined, so it could match only if the Ctrl+K before the reset were still
  // remembered.
  EXPECT_EQ(m.match(Qt::Key_N, Qt::ControlModifier, action), M::NoMatch);
}

TEST(KeyMap, KeysNoControlUsesReachTheWindowAsKeyEvents) {
  tktest::app();
  auto file = tktest::layouts("[window w]\n[box w/root]\n[label w/root/l]\ntext = L\n");
  Session s;
  prefs::LoadError e;
  Window w = s.instantiateWindow(*file, "w", e);
  s.show(w);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(s.widget(w)));
  KeyMap m;
  std::string error;
  ASSERT_TRUE(m.define("Ctrl+K, Ctrl+N = 8", error));
  std::vector<int> actions;
  s.addWindowHandler(w, [&](Session&, Event& ev) {
    if (ev.code != EventCode::Key) return;
    int action = 0;
    if (m.match(ev.word2, ev.word3, action) != KeyMap::Match::NoMatch) ev.done = 1;
    // Ctrl+K alone leaves action at 0 and is not recorded; Ctrl+N completes the sequence and adds
    // 8.
    if (action) actions.push_back(action);
  });
  s.widget(w)->activateWindow();
  QTest::keyClick(s.widget(w), Qt::Key_K, Qt::ControlModifier);
  QTest::keyClick(s.widget(w), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(actions, std::vector<int>{8});
}

}  // namespace

// A key map: key sequences of one or more keys, each bound to an action
// number, matched one key at a time as the keys of Key events come in.
// The definition is a text of entries "sequence = action" separated by ';',
// a sequence in the portable key text with chords separated by ", "
// (for example "Ctrl+Return = 1; Escape = 2; Ctrl+K, Ctrl+N = 8").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

class KeyMap {
 public:
  enum class Match {
    Open = 0,             // the keys so far begin a sequence: wait for more
    Complete = 1,         // a sequence matched, and longer ones go on from it
    CompleteRestart = 2,  // a sequence matched and none goes on: start again
    NoMatch = 3,          // no sequence begins so: start again
  };

  // False with error filled (which entry, what is wrong) on a bad definition.
  bool define(std::string_view definition, std::string& error);
  // One key: a Qt key code and Qt keyboard modifiers, as the Key event
  // carries them in words 2 and 3. action is set on a complete match.
  Match match(int key, int modifiers, int& action);
  void reset() { typed_.clear(); }

 private:
  struct Entry {
    std::vector<int> keys;  // key | modifiers per chord
    int action;
  };
  std::vector<Entry> entries_;
  std::vector<int> typed_;
};

}  // namespace toolkit

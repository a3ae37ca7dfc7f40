// The command table: the dot commands an interpreter knows, in creation order until the first line is handled.
#include "interp/qzict.h"

#include <algorithm>
#include <cctype>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "interp/qzcmd.h"
#include "interp/qziin.h"
#include "interp/qzictrows.h"

namespace qz {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // std::tolower is undefined for a negative char other than EOF, so bytes above 127 go through
  // unsigned char first.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The common prefix of two words plus one more character of `word`.
std::string prefixWith(std::string_view word, std::string_view other) {
  std::size_t n = 0;
  while (n < word.size() && n < other.size() && word[n] == other[n]) ++n;
  // One character past the common part tells the words apart: "list" against "load" share "l" and
  // give "li". A word that is wholly a prefix of the other has no such character and comes back
  // whole.
  if (n < word.size()) ++n;
  return lower(word.substr(0, n));
}

int notBuilt(common::Env& env, qzicd& cmd, qziin& in, qzipt&) {
  std::string word = qzicdword(env, in.session(), cmd);
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  env.errors().push(kQziinNotBuilt, {word});
  return 1;
}

}  // namespace

qzicdexecfn qzictexecute(std::string_view module) {
  struct Entry {
    std::string_view module;
    int (*fn)(common::Env&, qzicd&, qziin&, qzipt&);
  };
  static constexpr Entry built[] = {
      {"qzcbr", qzcbrexecute}, {"qzctr", qzctrexecute}, {"qzcst", qzcstexecute}, {"qzcgo", qzcgoexecute},
      {"qzcrs", qzcrsexecute}, {"qzcxc", qzcxcexecute}, {"qzcen", qzcenexecute}, {"qzcds", qzcdsexecute},
      {"qzcet", qzcetexecute}, {"qzcli", qzcliexecute}, {"qzcdl", qzcdlexecute}, {"qzche", qzcheexecute},
      {"qzcqu", qzcquexecute}, {"qzcin", qzcinexecute}, {"qzclg", qzclgexecute}, {"qzcte", qzcteexecute},
      {"qzcco", qzccoexecute}, {"qzcdi", qzcdiexecute}, {"qzcgr", qzcgrexecute}, {"qzcrk", qzcrkexecute},
      {"qzcsr", qzcsrexecute}, {"qzcsh", qzcshexecute},
      {"qzcde", qzcdeexecute},
      // The library commands.
      {"qzcat", qzcatexecute}, {"qzcdt", qzcdtexecute}, {"qzcop", qzcopexecute}, {"qzccl", qzcclexecute},
      {"qzcsa", qzcsaexecute}, {"qzcis", qzcisexecute}, {"qzcrn", qzcrnexecute}, {"qzcrv", qzcrvexecute},
      {"qzccr", qzccrexecute}, {"qzccm", qzccmexecute}, {"qzclo", qzcloexecute}, {"qzcex", qzcexexecute},
      {"qzcge", qzcgeexecute},
  };
  // A module without an entry still gets a callable function, so a new row parses as usual and
  // fails only when it is run.
  for (const Entry& e : built)
    if (e.module == module) return e.fn;
  return notBuilt;
}

std::unique_ptr<qzict> qzictcreate(common::Env& env, qzpcx& cx) {
  const bool host = (cx.mode & kQzpcxToolSession) != 0;
  const bool named = (cx.mode & kQzpcxSharedInterpreter) != 0;
  // Conditions are compared as whole values, not tested as bits; a value outside the four holds in
  // no session.
  auto holds = [&](std::uint8_t c) {
    return c == kQzictAlways || (c == kQzictHost && host) || (c == kQzictNamed && named) ||
           (c == kQzictHostNamed && host && named);
  };
  auto table = std::make_unique<qzict>();
  table->reserve(36);
  for (const qzictrow& row : qzictrows()) {
    if (!holds(row.condition)) continue;
    auto cmd = std::make_unique<qzicd>();
    cmd->module = row.module;
    cmd->nameCode = common::msgcode(row.module, 1);
    cmd->helpCode = common::msgcode(row.module, 2);
    // Keywords are filtered one by one after their row has passed, and the survivors keep their
    // declared order.
    for (const qzictkw& k : row.keywords)
      if (holds(k.condition)) cmd->keywords.push_back({k.id, k.parser, {}});
    cmd->parse = qzicddparse;
    cmd->execute = qzictexecute(row.module);
    table->push_back(std::move(cmd));
  }
  return table;
}

common::MsgCode qzictabbrev(common::Env& env, qzpcx& cx, qzict& table) {
  // The sort and the prefix loop read the word field directly, so each word must be there first;
  // an empty one ends the call with the table still unsorted.
  for (auto& c : table)
    if (qzicdword(env, cx, *c).empty()) return env.errors().last();
  // Only the owning pointers move, so a qzicd pointer taken earlier stays good. Equal words keep
  // their creation order.
  std::stable_sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a->word < b->word; });
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::string& w = table[i]->word;
    std::string before = i > 0 ? prefixWith(w, table[i - 1]->word) : lower(w.substr(0, 1));
    std::string after = i + 1 < table.size() ? prefixWith(w, table[i + 1]->word) : lower(w.substr(0, 1));
    // Sorted neighbours share the longest prefixes, so the longer candidate clears the whole
    // table: "copy" between "connect" and "list" gets "cop" and "c", and keeps "cop".
    table[i]->abbrev = before.size() >= after.size() ? before : after;
  }
  return 0;
}

qzicd* qzictfind(common::Env& env, qzpcx& cx, qzict& table, std::string_view typed) {
  const std::string t = lower(typed);
  for (auto& c : table) {
    const std::string& w = qzicdword(env, cx, *c);
    // Until qzictabbrev has run, one character is enough and the first match in creation order
    // wins.
    const std::size_t need = c->exact ? w.size() : (c->abbrev.empty() ? 1 : c->abbrev.size());
    // The typed word was lowered but w is not, so a command is found only if its stored word is in
    // lower case.
    if (need <= t.size() && t.size() <= w.size() && w.compare(0, t.size(), t) == 0) return c.get();
  }
  return nullptr;
}

}  // namespace qz

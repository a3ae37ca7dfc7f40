// HELP (the command list, a command's usage and help), QUIT and CONTEXT.
#include <cctype>
#include <string>

#include "common/env.h"
#include "foundation/qzpst.h"
#include "foundation/qzpsu.h"
#include "interp/qzcmd.h"
#include "interp/qziin.h"

namespace qz {

namespace {
constexpr common::MsgCode kHeUnknown = common::msgcode("qzche", 1);
constexpr std::size_t kPerLine = 6;
constexpr std::size_t kColumn = 13;
}  // namespace

int qzcheexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  std::vector<qzikp> list = pt.keywords;
  qzpcx& cx = in.session();
  auto command = qzikpfnd(list, kw::Command);
  const bool full = qzikpfnd(list, kw::Full).has_value();
  if (qzikpextra(env, cx, list)) return 1;
  if (!command || command->names.empty()) {
    // Every command, its minimum abbreviation in capitals.
    std::string line;
    std::size_t n = 0;
    for (const auto& c : *in.table) {
      std::string word = qzicdword(env, cx, *c);
      for (std::size_t i = 0; i < c->abbrev.size() && i < word.size(); ++i)
        word[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[i])));
      word.resize(std::max(word.size() + 1, kColumn), ' ');
      line += word;
      if (++n % kPerLine == 0) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        qziinmessage(env, in, line + "\n");
        line.clear();
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) qziinmessage(env, in, line + "\n");
    return 0;
  }
  const std::string typed = qzisngname(env, kQzisnPath, command->names.front()).value_or("");
  qzicd* c = qzictfind(env, cx, *in.table, typed);
  if (!c) {
    env.errors().push(kHeUnknown, {typed});
    return 1;
  }
  std::string usage, help;
  if (qzpstfind(env, cx, 1, c->nameCode, usage)) return 1;
  qziinmessage(env, in, usage + "\n");
  if (full) {
    if (qzpstfind(env, cx, 1, c->helpCode, help)) return 1;
    qziinmessage(env, in, help + "\n");
  }
  return 0;
}

int qzcquexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  std::vector<qzikp> list = pt.keywords;
  qzpcx& cx = in.session();
  const bool noConfirm = qzikpfnd(list, kw::Noconfirm).has_value();
  qzikpfnd(list, kw::All);
  // NOCONFIRM only answers questions; quitting asks none here, and the
  // suppression never outlives the command.
  (void)noConfirm;
  if (qzikpextra(env, cx, list)) return 1;
  return kQziinQuit;
}

}  // namespace qz

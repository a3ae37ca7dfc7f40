// HELP (the command list, a command's usage and help), QUIT and CONTEXT.
#include <algorithm>
#include <cctype>
#include <string>

#include "common/env.h"
#include "foundation/qzpcl.h"
#include "foundation/qzpst.h"
#include "foundation/qzpsu.h"
#include "exec/qzpprstop.h"
#include "interp/qzcmd.h"
#include "interp/qzcqu.h"
#include "interp/qziin.h"
#include "units/qzpns.h"
#include "units/qzpol.h"
#include "units/qzppu.h"

namespace qz {

namespace {
constexpr common::MsgCode kHeUnknown = common::msgcode("qzche", 1);
constexpr common::MsgCode kHeHelpTitle = common::msgcode("qzche", 2);
constexpr common::MsgCode kHeListTitle = common::msgcode("qzche", 5);
constexpr common::MsgCode kHeListEnd = common::msgcode("qzche", 6);
constexpr std::size_t kLineWidth = 80;
constexpr common::MsgCode kQuQuestion = common::msgcode("qzcqu", 1);
constexpr common::MsgCode kQuUnsavedQuestion = common::msgcode("qzcqu", 2);
constexpr common::MsgCode kEveryMessage = common::msgcode("qzpsu", 0);

// A command word with its minimum abbreviation in capitals and the rest in
// small letters, so the word itself shows how far it can be shortened.
std::string shownWord(common::Env& env, qzpcx& cx, qzicd& c) {
  std::string word = qzicdword(env, cx, c);
  for (std::size_t i = 0; i < word.size(); ++i) {
    const auto ch = static_cast<unsigned char>(word[i]);
    word[i] = static_cast<char>(i < c.abbrev.size() ? std::toupper(ch) : std::tolower(ch));
  }
  return word;
}

// Every command in columns as wide as the longest word and two blanks,
// as many columns to a line as fit in 80, between a title and a closing
// line.
common::MsgCode listAll(common::Env& env, qziin& in) {
  qzpcx& cx = in.session();
  if (common::MsgCode rc = qziinprintf(env, in, kHeListTitle)) return rc;
  std::size_t width = 0;
  for (const auto& c : *in.table) width = std::max(width, qzicdword(env, cx, *c).size());
  width += 2;
  std::string block, line;
  std::size_t column = 0;
  for (const auto& c : *in.table) {
    std::string word = shownWord(env, cx, *c);
    word.resize(width, ' ');
    line += word;
    column += width;
    if (column + width > kLineWidth) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      block += line + "\n";
      line.clear();
      column = 0;
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  if (!line.empty()) block += line + "\n";
  if (common::MsgCode rc = qziinmessage(env, in, block)) return rc;
  return qziinprintf(env, in, kHeListEnd);
}

// Whether a library holds a unit of the same name and kind with the same
// text, so ending the session loses nothing of it: an open one, or one
// closed with nothing unsaved (its file holds what it held).
bool keptInLibrary(qziin& in, const qzppu& u) {
  qzpcx& cx = in.session();
  if (u.source && std::any_of(in.keptInClosed.begin(), in.keptInClosed.end(), [&](const qziin::KeptUnit& k) {
        return k.kind == u.kind && k.source == u.source && k.name == u.explicitName;
      }))
    return true;
  qzpcxattrs all;
  all.mask = {kQzpcxMore, w2::kAllOpen, 0};
  if (qzpcxget(cx, all) != 0 || !all.allOpen || !u.source) return false;
  for (std::size_t i = 0; i < all.allOpen->count(); ++i) {
    const qzpol* library = all.allOpen->at(i);
    if (!library || !library->ns) continue;
    for (const qzppu* v : library->ns->units)
      if (v && !v->parent && v->kind == u.kind && v->source == u.source && v->explicitName == u.explicitName)
        return true;
  }
  return false;
}

common::MsgCode printHelp(common::Env& env, qziin& in, common::MsgCode code) {
  std::string text;
  if (common::MsgCode rc = qzpstfind(env, in.session(), 1, code, text)) return rc;
  return qziinmessage(env, in, text + "\n");
}

}  // namespace

int qzcheexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  std::vector<qzikp> list = pt.keywords;
  qzpcx& cx = in.session();
  auto command = qzikpfnd(list, kw::Command);
  if (!command) {
    // FULL alone explains nothing: it is left over once the list is shown.
    if (listAll(env, in)) return 1;
    return qzikpextra(env, cx, list) ? 1 : 0;
  }
  const bool full = qzikpfnd(list, kw::Full).has_value();
  std::string typed;
  if (!command->names.empty()) typed = qzisngname(env, kQzisnLast | kQzisnUpper, command->names.front()).value_or("");
  qzicd* c = typed.empty() ? nullptr : qzictfind(env, cx, *in.table, typed);
  if (!c) {
    env.errors().push(kHeUnknown, {typed});
    return 1;
  }
  if (qziinmessage(env, in, shownWord(env, cx, *c) + ":\n")) return 1;
  if (printHelp(env, in, c->nameCode)) return 1;
  if (full && (qziinprintf(env, in, kHeHelpTitle) || printHelp(env, in, c->helpCode))) return 1;
  return qzikpextra(env, cx, list) ? 1 : 0;
}

int qzcquexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  std::vector<qzikp> list = pt.keywords;
  qzpcx& cx = in.session();
  const bool noConfirm = qzikpfnd(list, kw::Noconfirm).has_value();
  const bool all = qzikpfnd(list, kw::All).has_value();
  if (qzikpextra(env, cx, list)) return 1;
  const bool primary = !cx.sessionList || cx.sessionList->dflt == &cx;
  qzpcl* sessions = cx.sessionList;
  // A session of its own (no family) ends the program like the first one.
  // So does a named session whose stored call stands stopped: that stop's
  // reader is still on the stack, so the session cannot be deleted under it.
  bool ending = primary || !sessions || qzpprstopped(cx);
  const bool reactivate = !ending && all && (cx.mode & kQzpcxSharedInterpreter) != 0;
  auto activate = [&](qzpcx* which) {
    qzpclattrs a;
    a.mask = kQzpclActive;
    a.activeSession = which;
    return qzpclset(env, *sessions, a);
  };
  if (reactivate) {
    if (activate(sessions->dflt)) return 1;
    ending = true;
  }
  // Asked only when ending loses something: library changes not saved
  // (named in the question), a program standing stopped, other named
  // sessions, or units in no library. A session with nothing to lose ends
  // at once, so a script that ends with QUIT needs no answer.
  std::string unsaved;
  {
    qzpcxattrs all;
    all.mask = {kQzpcxMore, w2::kAllOpen, 0};
    if (qzpcxget(cx, all) == 0 && all.allOpen)
      for (std::size_t i = 0; i < all.allOpen->count(); ++i)
        if (all.allOpen->at(i)->modified()) unsaved += (unsaved.empty() ? "" : ", ") + all.allOpen->at(i)->name();
  }
  const bool running = cx.runList && !cx.runList->empty();
  const bool others = sessions && sessions->members.count() > 1;
  // Units typed into the session and kept in no library go with it too.
  // A unit an attached library lent (loaded when a call needed it) is still
  // that library's as read: changing its text ends the loan. A unit whose
  // text an open library holds as it stands (inserted, then saved) is kept.
  std::size_t loose = 0;
  if (cx.rootNamespace)
    for (const qzppu* u : cx.rootNamespace->units)
      if (u && qzppulisted(*u) && !(u->kind & kQzppuBlock) && !u->library && !keptInLibrary(in, *u)) ++loose;
  // A windowed host asks its windows' questions in place of QUIT's: they
  // know of work the session does not (an editor's unapplied text).
  const bool hostAsks = (in.flags & kQziinQuitAsksHost) != 0;
  if (!noConfirm && (hostAsks || !unsaved.empty() || running || others || loose)) {
    int answer = 0;
    const std::string_view names[] = {unsaved};
    const common::MsgCode rc = unsaved.empty() || hostAsks
                                   ? qzpcxconfirm(env, cx, kQuQuestion, {}, answer)
                                   : qzpcxconfirm(env, cx, kQuUnsavedQuestion, names, answer);
    if (rc || !answer) {
      if (reactivate) activate(&cx);
      return rc ? 1 : 0;
    }
  }
  // From here on nothing more is asked: open libraries close as they are.
  if (qzpsusuppress(env, cx, 0, kEveryMessage)) return 1;
  if (qzpcxclibs(env, cx)) {
    // The session goes on, so its questions are asked again.
    qzpsuunsuppress(env, cx, 0, kEveryMessage);
    if (reactivate) activate(&cx);
    return 1;
  }
  if (ending) return kQziinQuit;
  return qzpcldelete(env, *sessions, &cx) ? 1 : 0;
}

}  // namespace qz

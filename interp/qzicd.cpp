// Command descriptors, keywords and the parse tree.
#include "interp/qzicd.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <string>
#include <utility>

#include "common/env.h"
#include "exec/qzabp.h"
#include "exec/qzacx.h"
#include "exec/qzatr.h"
#include "exec/qzpms.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "foundation/qzpup.h"
#include "foundation/qzpst.h"
#include "interp/qziin.h"
#include "interp/qziinf.h"
#include "interp/qzclib.h"
#include "units/qzppu.h"
#include "units/qzplustub.h"
#include "units/qzppucomp.h"
#include "units/qzppulookup.h"
#include "units/qzpns.h"

namespace qz {

namespace {

// The rest of the scan's current line, without blanks at either end.
std::string_view firstLine(const qziprscan& s) {
  std::string_view rest = s.text.substr(std::min(s.pos, s.text.size()));
  rest = rest.substr(0, rest.find('\n'));
  while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
  while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back()))) rest.remove_suffix(1);
  return rest;
}

// Whether a line reads "NAME LINE n" (a ";" after it allowed): never code.
bool looksLikeLocation(std::string_view line) {
  static const std::regex location(R"(^[A-Za-z][A-Za-z0-9_$#.]*\s+[Ll][Ii][Nn][Ee]\s+\d+\s*;?$)");
  return std::regex_match(line.begin(), line.end(), location);
}


constexpr std::size_t kWordRoom = 39;

bool prefixOf(std::string_view typed, std::string_view word) {
  if (typed.size() > word.size()) return false;
  for (std::size_t i = 0; i < typed.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(typed[i])) != std::tolower(static_cast<unsigned char>(word[i])))
      return false;
  return true;
}

// Whether the next word is a keyword of the command rather than a value:
// exception numbers begin with a digit, so a word that does not and names
// a keyword (TRIGGER after a bare EXCEPTION) is that keyword.
bool keywordNext(common::Env& env, qzicd& cmd, qziin& in, qziprscan& s) {
  const std::size_t at = s.pos;
  std::optional<qzisn> name;
  bool keyword = false;
  {
    common::ErrorFrame quiet(env.errors());
    if (qziprsname(env, s, name, 0) == 0 && name && !name->parts.empty() && !name->typed.empty() &&
        name->typed.front() != '"' && !std::isdigit(static_cast<unsigned char>(name->typed.front()))) {
      const std::string typed = qzisngname(env, kQzisnPath | kQzisnUpper, *name).value_or("");
      keyword = !typed.empty() && qziktfind(env, in.session(), cmd, typed) != nullptr;
    }
  }
  s.pos = at;
  return keyword;
}

// The value of one keyword.
int parseValue(common::Env& env, qzicd& cmd, qzikw& k, qziin& in, qziprscan& s, qzipt& pt) {
  qzikp p;
  p.id = k.id;
  p.word = k.word;
  switch (k.parser) {
    case qzikpkind::None:
      env.errors().push(kQzikwNoParser, {k.word});
      return 1;
    case qzikpkind::Flag:
      break;
    case qzikpkind::Integer: {
      std::int32_t v = 0;
      if (int rc = qziprinteger(env, s, v)) return rc;
      p.ints.push_back(v);
      break;
    }
    case qzikpkind::Integers:
      for (;;) {
        std::int32_t v = 0;
        if (int rc = qziprinteger(env, s, v)) return rc;
        p.ints.push_back(v);
        int rc = 0;
        if (!qziprcomma(s, rc)) {
          if (rc) return rc;
          break;
        }
      }
      break;
    case qzikpkind::SlashNames:
    case qzikpkind::DotNames: {
      const char sep = k.parser == qzikpkind::SlashNames ? '/' : '.';
      for (;;) {
        if (k.id == kw::Exception && keywordNext(env, cmd, in, s)) break;
        std::optional<qzisn> name;
        if (int rc = qziprsname(env, s, name, sep)) return rc;
        if (name) p.names.push_back(std::move(*name));
        int rc = 0;
        if (!qziprcomma(s, rc)) {
          if (rc) return rc;
          break;
        }
      }
      break;
    }
    case qzikpkind::Code:
      if (qziprblankrest(s)) {
        env.errors().push(kQzikpNoCode, {k.word});
        return 1;
      }
      // "NAME LINE n" after the code keyword is a location typed after the
      // wrong word: refused now, before the next lines are taken as code.
      if (const std::string_view first = firstLine(s); looksLikeLocation(first)) {
        env.errors().push(kQzikpNotCode, {k.word, std::string(first.substr(0, 60))});
        return 1;
      }
      [[fallthrough]];
    case qzikpkind::Halvec: {
      std::string text;
      if (int rc = qziprhalvec(env, s, text)) return rc;
      p.text = std::move(text);
      break;
    }
  }
  pt.keywords.push_back(std::move(p));
  return 0;
}

qzppu* findUnit(common::Env& env, qzpcx& cx, const std::string& name, std::uint32_t kinds) {
  common::ErrorFrame quiet(env.errors());
  return qzppufindorload(env, cx, name, kinds);
}

constexpr common::MsgCode kQzikpNoUser = common::msgcode("qzikp", 14);
constexpr common::MsgCode kQzikpTwoOwners = common::msgcode("qzikp", 15);
constexpr common::MsgCode kQzikpOwnerOffline = common::msgcode("qzikp", 16);

// The stored kind a source stub is asked for: the body of the kinds a
// location names, or a package's specification when SPEC alone names it
// (0: whichever the database has).
std::uint32_t storedKind(std::uint32_t kinds) {
  for (std::uint32_t k : {0x8u, 0x80u, 0x20u, 0x4u})
    if (kinds == k) return k;
  return 0;
}

}  // namespace

const std::string& qzicdword(common::Env& env, qzpcx& cx, qzicd& cmd) {
  if (cmd.word.empty()) {
    std::string text;
    if (qzpstfind(env, cx, 0, cmd.nameCode, text, kWordRoom) == 0)
      for (char c : text) cmd.word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return cmd.word;
}

const std::string& qzikwword(common::Env& env, qzpcx& cx, qzikw& k) {
  if (k.word.empty()) qzpstfind(env, cx, 0, common::msgcode("qzikw", static_cast<unsigned>(k.id)), k.word);
  return k.word;
}

qzikw* qziktfind(common::Env& env, qzpcx& cx, qzicd& cmd, std::string_view typed) {
  for (qzikw& k : cmd.keywords)
    if (prefixOf(typed, qzikwword(env, cx, k))) return &k;
  return nullptr;
}

int qzicddparse(common::Env& env, qzicd& cmd, qziin& in, qziprscan& s, std::unique_ptr<qzipt>& out) {
  qziprdot(s);
  std::optional<qzisn> word;
  if (int rc = qziprsname(env, s, word, 0)) return rc;
  if (!word) return 0;
  out = std::make_unique<qzipt>();
  out->cmd = &cmd;
  return qzicdkwdsparse(env, cmd, in, s, *out);
}

int qzicdkwdsparse(common::Env& env, qzicd& cmd, qziin& in, qziprscan& s, qzipt& pt) {
  qzpcx& cx = in.session();
  for (;;) {
    const std::size_t start = s.pos;
    std::optional<qzisn> name;
    if (int rc = qziprsname(env, s, name, 0)) return rc;
    if (!name) return 0;
    std::string typed = qzisngname(env, kQzisnPath | kQzisnUpper, *name).value_or("");
    qzikw* k = qziktfind(env, cx, cmd, typed);
    if (!k && cmd.module == "qzcco" && pt.keywords.empty()) {
      // CONNECT's first word may be the connect string itself, as on the
      // command line: it is read again as DATABASE's value.
      auto database = std::find_if(cmd.keywords.begin(), cmd.keywords.end(),
                                   [](const qzikw& w) { return w.id == kw::Database; });
      if (database != cmd.keywords.end()) {
        // This first reading holds the password too: wiped before it goes.
        std::fill(typed.begin(), typed.end(), '\0');
        for (std::string& part : name->parts) std::fill(part.begin(), part.end(), '\0');
        std::fill(name->typed.begin(), name->typed.end(), '\0');
        qzikwword(env, cx, *database);
        s.pos = start;
        if (int rc = parseValue(env, cmd, *database, in, s, pt)) return rc;
        continue;
      }
    }
    if (!k) {
      // A connect string typed without its keyword is no keyword either,
      // and its password is never shown.
      env.errors().push(kQzicdUnknownKeyword, {cmd.module == "qzcco" ? qziinmaskword(typed) : typed});
      return 1;
    }
    if (int rc = parseValue(env, cmd, *k, in, s, pt)) return rc;
  }
}

std::optional<qzikp> qzikpfnd(std::vector<qzikp>& list, int id, bool remove) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->id != id) continue;
    if (!remove) return *it;
    // Moved out whole, so the erased element leaves no copy of what was
    // typed (a connect string's password) in freed memory.
    qzikp found = std::move(*it);
    list.erase(it);
    return found;
  }
  return std::nullopt;
}

bool qzikphas(const std::vector<qzikp>& list, int id) {
  for (const qzikp& k : list)
    if (k.id == id) return true;
  return false;
}

common::MsgCode qzikpextra(common::Env& env, qzpcx& cx, const std::vector<qzikp>& list) {
  if (list.empty()) return 0;
  std::string separator;
  if (qzpstfind(env, cx, 0, kQzikpNoKind, separator, 28)) separator = ", ";
  std::string words;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) words += separator;
    words += list[i].word.substr(0, 30);
  }
  env.errors().push(kQzikpLeftOver, {words});
  return kQzikpLeftOver;
}

void qzikpspecbody(std::vector<qzikp>& list, bool& spec, bool& body, bool remove) {
  spec = qzikpfnd(list, kw::Spec, remove).has_value();
  body = qzikpfnd(list, kw::Body, remove).has_value();
  if (qzikpfnd(list, kw::All, remove)) spec = body = true;
  if (!spec && !body) spec = body = true;
}

std::optional<qzikp> qzikpprogunitfnd(std::vector<qzikp>& list, bool remove, bool plural) {
  static constexpr int singular[] = {kw::Program, kw::Package, kw::Subprogram, kw::Procedure, kw::Function, kw::Text};
  static constexpr int plurals[] = {kw::Programs, kw::Packages, kw::Subprograms, kw::Procedures, kw::Functions,
                                    kw::Sources, kw::Classes};
  if (plural) {
    for (int id : plurals)
      if (auto k = qzikpfnd(list, id, remove)) return k;
  } else {
    for (int id : singular)
      if (auto k = qzikpfnd(list, id, remove)) return k;
  }
  return std::nullopt;
}

std::optional<qzikp> qzikpactionfnd(std::vector<qzikp>& list, bool remove, bool plural) {
  const int ids[] = {plural ? kw::Actions : kw::Action, plural ? kw::Breakpoints : kw::Breakpoint,
                     plural ? kw::Triggers : kw::Trigger};
  for (int id : ids)
    if (auto k = qzikpfnd(list, id, remove)) return k;
  return std::nullopt;
}

common::MsgCode qzikpputype(common::Env& env, const qzikp& k, bool spec, bool body, std::uint32_t& kinds) {
  kinds = 0;
  auto pick = [&](std::uint32_t s, std::uint32_t b) { kinds = (spec ? s : 0) | (body ? b : 0); };
  switch (k.id) {
    case kw::Program:
    case kw::Programs:
      kinds = spec && body ? 0x30FF : (spec ? 0x54 : 0) | (body ? 0xAA : 0);
      break;
    case kw::Package: case kw::Packages: pick(0x04, 0x08); break;
    case kw::Subprogram: case kw::Subprograms: pick(0x50, 0xA0); break;
    case kw::Function: case kw::Functions: pick(0x10, 0x20); break;
    case kw::Procedure: case kw::Procedures: pick(0x40, 0x80); break;
    case kw::Text: case kw::Sources: kinds = 0x2000; break;
    case kw::Classes: kinds = 0x1000; break;
    default: break;
  }
  if (kinds) return 0;
  env.errors().push(kQzikpNoKind, {k.word});
  return kQzikpNoKind;
}

common::MsgCode qzikpsrclocation(common::Env& env, qziin& in, std::vector<qzikp>& list, qzppu*& unit,
                                 std::int32_t& line, int flags) {
  qzpcx& cx = in.session();
  unit = nullptr;
  line = 0;
  const auto lineKw = qzikpfnd(list, kw::Line);
  const bool lineGiven = lineKw && !lineKw->ints.empty();
  if (lineGiven) line = lineKw->ints.front();
  auto connected = [&] { return qzpocisconnected(env, cx, 0) && cx.connection && cx.connection->main.service; };
  std::optional<std::string> owner;
  if (auto user = qzikpfnd(list, kw::User)) {
    if (user->names.empty() || user->names.front().parts.empty()) {
      env.errors().push(kQzikpNoUser);
      return kQzikpNoUser;
    }
    if (!connected()) {
      env.errors().push(kQzikpOwnerOffline);
      return kQzikpOwnerOffline;
    }
    owner = qzisngname(env, kQzisnLast | kQzisnUpper, user->names.front()).value_or("");
  }
  auto unitKw = qzikpprogunitfnd(list);
  if (!unitKw) {
    std::optional<qzikp> action = qzikpactionfnd(list, false);
    if (action && (flags & kQzikpNoTrigger) && action->id == kw::Trigger) action.reset();
    if (action) {
      qzikpfnd(list, action->id);
      const int id = action->ints.empty() ? 0 : action->ints.front();
      qzaac* a = cx.debugActions ? qzaacfind(*cx.debugActions, id) : nullptr;
      if (!a) {
        env.errors().push(kQzikpNoAction, {std::to_string(id).substr(0, 10)});
        return kQzikpNoAction;
      }
      if (a->kind == kQzaacBreakpoint) {
        auto& bp = static_cast<qzabp&>(*a);
        unit = bp.unit;
        if (!lineGiven) line = bp.line;
      } else if (a->kind == kQzaacTrigger) {
        auto& trg = static_cast<qzatr&>(*a);
        if (!trg.unit) {
          env.errors().push(kQzikpTriggerNoUnit);
          return kQzikpTriggerNoUnit;
        }
        unit = trg.unit;
        if (!lineGiven) line = trg.line;
      }
    } else {
      std::int32_t at = 0;
      qzppu* where = nullptr;
      if (qzikpfnd(list, kw::Here)) {
        if (common::MsgCode rc = qziinframe(env, in, -2, where, at)) return rc;
      } else if (qzikpfnd(list, kw::Scope)) {
        if (common::MsgCode rc = qziinframe(env, in, -1, where, at)) return rc;
      } else {
        qzikpfnd(list, kw::Cursor);
        std::int32_t column = 0;
        if (common::MsgCode rc = qziinpane(env, in, where, at, column)) return rc;
        if (!where) {
          env.errors().push(kQzikpNoShownUnit);
          return kQzikpNoShownUnit;
        }
      }
      unit = where;
      if (!lineGiven) line = at;
    }
  } else {
    bool spec = false, body = true;
    if (!(flags & kQzikpBodyOnly)) qzikpspecbody(list, spec, body);
    else spec = false;
    std::uint32_t kinds = 0;
    if (common::MsgCode rc = qzikpputype(env, *unitKw, spec, body, kinds)) return rc;
    if (unitKw->names.empty()) {
      env.errors().push(kQzikpNoName);
      return kQzikpNoName;
    }
    if (unitKw->names.front().parts.empty()) {
      env.errors().push(kQzikpNoName);
      return kQzikpNoName;
    }
    const qzisn& typed = unitKw->names.front();
    std::string name = qzisngname(env, kQzisnUpper, typed).value_or("");
    // A path (/"lib"/NAME) names the unit in that namespace, as COMPILE and
    // DELETE take it: an open library's unit outside the current one.
    const bool path = typed.absolute || typed.parts.size() > 1;
    if (path) {
      name = qzcllast(env, typed);
      if (qzpns* ns = qzclleading(env, cx, typed)) {
        const std::vector<qzppu*> found = qzpns07do_pumtch(env, ns, name, kinds, 0x3f);
        if (!found.empty()) unit = found.front();
      }
    } else if (const std::size_t dot = name.find('.'); dot != std::string::npos) {
      // OWNER.NAME names a stored unit of that owner.
      if (owner) {
        env.errors().push(kQzikpTwoOwners);
        return kQzikpTwoOwners;
      }
      if (!connected()) {
        env.errors().push(kQzikpOwnerOffline);
        return kQzikpOwnerOffline;
      }
      owner = name.substr(0, dot);
      name = name.substr(dot + 1);
    }
    if (path) {
      // Found in its namespace above, or nowhere.
    } else if (!owner) {
      unit = findUnit(env, cx, name, kinds);
      if (unit && unit->is(kQzppuBuiltin)) {
        env.errors().push(kQzikpBuiltin);
        return kQzikpBuiltin;
      }
    } else {
      common::ErrorFrame quiet(env.errors());
      unit = qzppuownerpufind(env, cx, *owner, name, kinds);
    }
    if (!unit && !path && connected()) {
      // A stored unit: the one the session holds for the database user (or
      // the owner named), else a stand-in made from the source the
      // database keeps, so BREAK, LIST and STEP take it without a LOAD.
      std::string user = owner.value_or("");
      if (user.empty()) {
        common::ErrorFrame quiet(env.errors());
        qzpuporauser(env, cx, user);
      }
      if (!user.empty()) {
        {
          common::ErrorFrame quiet(env.errors());
          unit = qzppuownerpufind(env, cx, user, name, kinds);
        }
        if (!unit) {
          common::ErrorFrame quiet(env.errors());
          unit = qzplucreatesourcestub(env, cx, *cx.connection->main.service, user, name, storedKind(kinds));
          // A stop is placed on compiled code: the stand-in is compiled
          // from the stored source once.
          if (unit && !unit->checked) qzppucompile(env, *unit);
        }
        if (unit) name = user + "." + name;
        // A trigger of that name is said to be one: no unit stands for it.
        if (!unit && qzplustoredtrigger(env, *cx.connection->main.service, user, name)) {
          env.errors().push(kQzikpTrigger, {user + "." + name});
          return kQzikpTrigger;
        }
      }
    }
    if (!unit) {
      const std::string word(qzpputname(env, cx, kinds));
      env.errors().push(kQzikpNoUnit, {word, owner ? *owner + "." + name : name});
      return kQzikpNoUnit;
    }
  }
  if (!lineGiven && line == 0) line = -1;
  return 0;
}

}  // namespace qz

// The library text form read back into an open library. The text is what
// EXPORT writes: ATTACH lines, then for each unit two line ends and its
// source exactly as held. Nothing in it runs: an ATTACH line is taken only
// in the form EXPORT writes (one library name, placed at the end), any
// other command line is refused, and each unit text becomes a unit of the
// library's namespace without being run.
#include <string>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "interp/qzccr.h"
#include "interp/qzclib.h"
#include "interp/qzcmd.h"
#include "interp/qziin.h"
#include "interp/qzipr.h"
#include "units/qzpns.h"
#include "units/qzpol.h"
#include "units/qzppu.h"

namespace qz {

namespace {

constexpr common::MsgCode kIsInserted = common::msgcode("qzcis", 2);  // class s
constexpr int kEnd = 105;

bool complete(std::string_view text) {
  bool done = false, empty = false;
  qzipriscomplete(text, done, empty);
  return done || empty;
}

bool onlyComments(std::string_view text) {
  bool done = false, empty = false;
  qzipriscomplete(text, done, empty);
  return empty;
}

// One ATTACH line in the form EXPORT writes, run as that command.
common::MsgCode attachLine(common::Env& env, qziin& in, std::string_view line) {
  qzpcx& cx = in.session();
  auto refuse = [&] {
    std::string shown(line.substr(0, 64));
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
    env.errors().push(kQzccrCommandRefused, {shown});
    return kQzccrCommandRefused;
  };
  if (!in.abbreviated) {
    in.abbreviated = true;
    if (common::MsgCode rc = qzictabbrev(env, cx, *in.table)) return rc;
  }
  qziprscan s{line, 0, '\0'};
  qziprdot(s);
  std::optional<qzisn> word;
  if (qziprsname(env, s, word, 0) != 0 || !word) return refuse();
  qzicd* cmd = qzictfind(env, cx, *in.table, qzclpath(env, *word));
  if (!cmd || cmd->module != "qzcat") return refuse();
  s.pos = 0;
  std::unique_ptr<qzipt> pt;
  if (cmd->parse(env, *cmd, in, s, pt) != 0 || !pt) {
    common::ErrorFrame drop(env.errors());
    return refuse();
  }
  int libs = 0;
  for (const qzikp& k : pt->keywords) {
    if (k.id == kw::Lib && k.names.size() == 1) ++libs;
    else if (k.id != kEnd) return refuse();
  }
  if (libs != 1) return refuse();
  return qzcatexecute(env, *cmd, in, *pt) ? env.errors().last() : 0;
}

}  // namespace

common::MsgCode qzccrloadtext(common::Env& env, qziin& in, qzpol& library, std::string_view text) {
  qzpcx& cx = in.session();
  qzpns& ns = *library.ns;
  const std::string libName = library.name();
  std::size_t pos = 0;
  qzppu* previous = nullptr;
  while (pos < text.size()) {
    // Line ends between units are separators.
    while (pos < text.size() && text[pos] == '\n') ++pos;
    if (pos >= text.size()) break;
    if (text[pos] == '.') {
      std::size_t end = text.find('\n', pos);
      end = end == std::string_view::npos ? text.size() : end + 1;
      if (common::MsgCode rc = attachLine(env, in, text.substr(pos, end - pos))) return rc;
      pos = end;
      previous = nullptr;
      continue;
    }
    // A unit text runs to the first pair of line ends after which it is
    // complete; of a longer run of line ends, all but the last two are its
    // own (a source may end in line ends, the pair before the next unit is
    // the separator), and at the end of the text all of them.
    const std::size_t start = pos;
    std::size_t end = std::string_view::npos;
    std::size_t search = pos;
    for (;;) {
      const std::size_t gap = text.find("\n\n", search);
      if (gap == std::string_view::npos) break;
      std::size_t run = gap;
      while (run < text.size() && text[run] == '\n') ++run;
      if (complete(text.substr(start, gap - start))) {
        // Line ends that close the text are the last unit's own.
        end = run == text.size() ? run : run - 2;
        pos = end;
        break;
      }
      search = run;
    }
    if (end == std::string_view::npos) {
      end = text.size();
      pos = text.size();
      if (!complete(text.substr(start))) {
        env.errors().push(kQzccrUnfinished, {library.name()});
        return kQzccrUnfinished;
      }
    }
    std::string_view source = text.substr(start, end - start);
    if (onlyComments(source) && previous) {
      // Comments after a unit's end stay with that unit.
      std::optional<std::string> held = qzppugsource(env, *previous);
      std::string joined = held.value_or("") + std::string(text.substr(start - 2, 2)) + std::string(source);
      qzppuattrs s;
      s.words(pa::kSource | pa::kSourceLength);
      s.source.text = joined.c_str();
      s.source.length = joined.size();
      if (qzppuset(env, *previous, s) != kQzppuDone) return env.errors().last();
      continue;
    }
    qzppu* unit = qzclmakeunit(env, cx, ns, source);
    if (!unit) return env.errors().count() ? env.errors().last() : kQzccrUnfinished;
    const std::string unitName = qzppugname(env, cx, *unit).value_or("");
    const std::string kindWord(qzpputname(env, cx, unit->kind));
    const std::string_view args[] = {kindWord, unitName, libName};
    qziinprintf(env, in, kIsInserted, args);
    previous = unit;
  }
  return 0;
}

}  // namespace qz

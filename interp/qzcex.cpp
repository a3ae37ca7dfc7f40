// EXPORT: program-unit source written to a text file, either chosen units
// of the session or a library in the library text form: its ATTACH lines,
// then for each unit two line ends and its source exactly as held. The file
// is written beside its target and moved into place only when complete.
#include <string>

#include "common/env.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "interp/qzclib.h"
#include "interp/qzcmd.h"
#include "interp/qziin.h"
#include "interp/qzipr.h"
#include "nls/nls.h"
#include "units/qzpal.h"
#include "units/qzpep.h"
#include "units/qzpli.h"
#include "units/qzpliitem.h"
#include "units/qzpns.h"
#include "units/qzpol.h"
#include "units/qzppu.h"
#include "units/qzppulookup.h"

namespace qz {

namespace {

// Builds the whole output text in memory from one of three sources: an open or attached library,
// units found in the session's namespaces, or units stored in the database. qzcexexecute settles
// the file name and takes the library path when LIB is given; otherwise exportUnits turns the
// keywords into a kind mask and passes it to exportStored if the stored keyword is present. Each
// path collects the text together with a list of what went into it, asks about replacing the file,
// and then opens, writes, reports and commits through the caller's qzclout. The keyword list is
// used up along the way, so the check for leftover words has to come last.
constexpr common::MsgCode kExNoFile = common::msgcode("qzcex", 1);
constexpr common::MsgCode kExNoUnits = common::msgcode("qzcex", 2);
constexpr common::MsgCode kExCannotWrite = common::msgcode("qzcex", 3);
constexpr common::MsgCode kExNotAttached = common::msgcode("qzcex", 4);
constexpr common::MsgCode kExNoLibName = common::msgcode("qzcex", 5);
constexpr common::MsgCode kExNoKinds = common::msgcode("qzcex", 8);
constexpr common::MsgCode kExLineTooLong = common::msgcode("qzcex", 9);
constexpr common::MsgCode kExDeclined = common::msgcode("qzcex", 10);
constexpr common::MsgCode kExNotConnected = common::msgcode("qzcex", 6);
constexpr common::MsgCode kExNoStored = common::msgcode("qzcex", 7);
constexpr common::MsgCode kExNoOwner = common::msgcode("qzcex", 11);
// The same number can stand for two texts: 10 is the declined error and also this statement head.
// The class comes from the call that uses the code, not from the code itself, so an error constant
// passed to qziinprintf would pick a different text.
constexpr common::MsgCode kExStatementHead = common::msgcode("qzcex", 10);  // class s
constexpr common::MsgCode kExAskReplace = common::msgcode("qzcex", 1);  // class c
constexpr common::MsgCode kExUnitsTo = common::msgcode("qzcex", 2);     // class s
constexpr common::MsgCode kExUnitDone = common::msgcode("qzcex", 3);    // class s
constexpr common::MsgCode kExLibraryTo = common::msgcode("qzcex", 4);   // class s
constexpr common::MsgCode kExLibUnit = common::msgcode("qzcex", 5);     // class s
constexpr common::MsgCode kExNoSource = common::msgcode("qzcex", 6);    // class s
constexpr common::MsgCode kExAttachRow = common::msgcode("qzcex", 7);   // class s
constexpr common::MsgCode kExAttachRows = common::msgcode("qzcex", 8);  // class s
constexpr common::MsgCode kExAttachFormat = common::msgcode("qzcex", 9);  // class s
// Keyword numbers double as message numbers in the qzikw set, which is how attachLine gets the
// words for kw::Lib and kEnd.
constexpr int kSilent = 87, kStored = 90, kJava = kw::Java, kHalvec = 121, kEnd = 105;
constexpr std::size_t kAttachLineMax = 126;

// The name as it goes into an ATTACH line: as it stands when the scanner
// reads it back as exactly one name, else as one quoted part.
std::string lineName(common::Env& env, std::string_view name) {
  bool plain = !name.empty();
  // The cast matters: where char is signed, bytes from 0x80 up would be negative, pass the test
  // for control characters and force quotes on every accented name.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) plain = false;
  if (plain) {
    // A failed trial read only means that the name needs quotes, so its errors are kept in a frame
    // apart from the command's own.
    common::ErrorFrame frame(env.errors());
    qziprscan s{name, 0, '\0'};
    std::optional<qzisn> read;
    // The position check refuses a name the scanner leaves partly unread, and the comparison with
    // typed refuses one it read differently.
    plain = qziprsname(env, s, read, '/') == 0 && read && s.pos == name.size() && read->typed == name;
  }
  return plain ? std::string(name) : qzclquote(name);
}

// Replaces the content of line with one finished ATTACH line and returns 0, or returns a message
// code. The words and the format are looked up as messages, so the format alone decides spacing
// and line ends.
common::MsgCode attachLine(common::Env& env, qzpcx& cx, std::string_view libname, std::string& line) {
  std::string format;
  if (common::MsgCode rc = qzpstfind(env, cx, 0, kExAttachFormat, format)) return rc;
  const std::string attach = qzclword(env, cx, common::msgcode("qzcat", 1));
  const std::string lib = qzclword(env, cx, common::msgcode("qzikw", kw::Lib));
  const std::string end = qzclword(env, cx, common::msgcode("qzikw", kEnd));
  const std::string name = lineName(env, libname);
  // The name goes before END, so that the line reads back as LIB's value.
  const std::string_view args[] = {attach, lib, name, end};
  line.clear();
  // The buffer limit of 4096 is well above the real one, so an overlong line can be formatted and
  // then measured: 126 characters pass, 127 fail. A formatting failure gets the same error, and
  // whatever was on the error stack is cleared first so that only this one is reported.
  if (qzxstprintf(env, line, 4096, format, args, {}) || line.size() > kAttachLineMax) {
    env.errors().clear();
    env.errors().push(kExLineTooLong, {std::string(libname.substr(0, 64))});
    return kExLineTooLong;
  }
  return 0;
}

// The storage whose items a library export reads: an attached library's, or
// an open library's saved storage.
qzpli* exportedStorage(common::Env& env, qzpcx& cx, const qzisn& name, std::string& libName) {
  // libName is set even when no namespace is found, because the caller names the library in its
  // error. The returned pointer is borrowed from the library, which must stay open or attached
  // while it is used.
  qzpns* ns = qzclleading(env, cx, name);
  libName = qzcllast(env, name);
  if (!ns) return nullptr;
  // An attached library wins over an open one of the same name. Attachments are looked up from the
  // leading namespace, while the open libraries are tried there and then in each parent in turn.
  if (qzpal* al = qzpns00allfind(env, *ns, libName)) return al->storage.get();
  for (qzpns* at = ns; at; at = at->parent)
    if (qzpol* ol = qzclopen(*at, libName)) return ol->storage.get();
  return nullptr;
}

int exportLibrary(common::Env& env, qziin& in, const qzikp& lib, const std::string& file, bool silent,
                  qzclout& out) {
  qzpcx& cx = in.session();
  if (lib.names.empty()) {
    env.errors().push(kExNoLibName);
    return 1;
  }
  std::string libName;
  qzpli* storage = exportedStorage(env, cx, lib.names.front(), libName);
  if (!storage) {
    env.errors().push(kExNotAttached, {libName});
    return 1;
  }
  // Everything is read and checked before the file is touched.
  std::string text;
  // A copy, so the loop does not depend on the library's own list staying unchanged while words
  // are looked up and messages are shown.
  std::vector<qzpliat> rows = storage->attached;
  bool announced = false;
  for (const qzpliat& row : rows) {
    // A row naming the library itself is left out, whatever its case: in library UTILS a row
    // "utils" gives no ATTACH line.
    if (nls::toUpper(row.libname) == nls::toUpper(libName)) continue;
    std::string line;
    // The line is built before the heading is shown, so a first name that is too long fails
    // without a heading. With no rows left to write, the heading never appears.
    if (attachLine(env, cx, row.libname, line)) return 1;
    if (!announced) qziinprintf(env, in, kExAttachRows);
    announced = true;
    const std::string_view args[] = {row.libname};
    qziinprintf(env, in, kExAttachRow, args);
    text += line;
  }
  const std::vector<qzplic> items = storage->items;
  std::vector<std::pair<std::string, std::string>> shown;
  // Walked from the last item to the first: items held as A, B, C are written as C, B, A. The list
  // in shown grows in the same order, so the report matches the file.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    std::optional<store::Bytes> bytes = qzplifind(env, *storage, it->name, it->kind);
    if (!bytes) {
      // The lookup can come back empty without having pushed an error; one is added then, so that
      // the command does not fail silently.
      if (env.errors().count() == 0) env.errors().push(kQzpliNotFound, {it->name});
      return 1;
    }
    qzpep record;
    if (qzpepdget(env, cx, *bytes, record)) return 1;
    if (record.flags & 1) continue;  // a server copy
    // This tests whether the parts are present, not whether they hold text. A record with only
    // leading text is still exported, and the silent option hides the message but not the
    // skipping.
    if (!record.source && !record.leading && !record.trailing) {
      if (!silent) {
        const std::string_view args[] = {it->name};
        qziinprintf(env, in, kExNoSource, args);
      }
      continue;
    }
    text += "\n\n";
    text += record.leading.value_or("") + record.source.value_or("") + record.trailing.value_or("");
    shown.emplace_back(std::string(qzpputname(env, cx, it->kind)), it->name);
  }
  const std::string_view args[] = {libName, file};
  qziinprintf(env, in, kExLibraryTo, args);
  if (qzclreplace(env, cx, file, true, kExAskReplace, kExDeclined)) return 1;
  // The two calls report in opposite ways: open returns nonzero on failure, write returns true on
  // success.
  if (out.open(env, file, kExCannotWrite) || !out.write(text)) return 1;
  for (const auto& [kind, name] : shown) {
    const std::string_view a[] = {kind, name};
    qziinprintf(env, in, kExLibUnit, a);
  }
  return out.commit(env, kExCannotWrite) ? 1 : 0;
}

// Stored units of the database: for each, the statement head and the
// stored lines as they are.
int exportStored(common::Env& env, qziin& in, const qzikp& unitKw, std::uint32_t kinds, const std::string& file,
                 qzclout& out) {
  qzpcx& cx = in.session();
  if (!qzclconnected(cx)) {
    env.errors().push(kExNotConnected);
    return 1;
  }
  // Either bit of a pair selects both: 0x10 becomes 0x30 and 0x40 becomes 0xc0. The widened mask
  // picks the groups below and also names the kind in the not-found error.
  if (kinds & 0x30) kinds |= 0x30;
  if (kinds & 0xc0) kinds |= 0xc0;
  std::string head;
  if (qzpstfind(env, cx, 0, kExStatementHead, head)) return 1;
  std::string text;
  std::vector<std::pair<std::string, std::string>> shown;
  for (const qzisn& name : unitKw.names) {
    if (name.parts.empty()) {
      env.errors().push(kExNoUnits);
      return 1;
    }
    // The names of this command are split at "/": OWNER.NAME is read again.
    qziprscan scan{name.typed, 0, '\0'};
    std::optional<qzisn> dotted;
    if (qziprsname(env, scan, dotted, '.') || !dotted) return 1;
    std::string owner, unit;
    if (qzclownername(env, cx, *dotted, owner, unit)) return 1;
    bool exists = false;
    // A nonzero return means the question could not be answered; a missing owner is a normal
    // answer, given through exists.
    if (qzclownerexists(env, cx, owner, exists)) return 1;
    if (!exists) {
      env.errors().push(kExNoOwner, {owner});
      return 1;
    }
    bool any = false;
    // One name can match several groups, and each one with stored source adds its own statement. A
    // name that matches none ends the command before the file is touched, unlike a session unit,
    // which is reported and passed over.
    for (const qzclstoredgroup& g : qzclstoredgroups()) {
      if (!(kinds & g.kinds)) continue;
      std::optional<std::string> source;
      if (qzclstoredsource(env, cx, owner, unit, g.type, source)) return 1;
      if (!source) continue;
      any = true;
      text += head + *source;
      shown.emplace_back(std::string(qzpputname(env, cx, g.kinds)), owner + "." + unit);
    }
    if (!any) {
      env.errors().push(kExNoStored, {std::string(qzpputname(env, cx, kinds)), unit});
      return 1;
    }
  }
  const std::string_view args[] = {file};
  qziinprintf(env, in, kExUnitsTo, args);
  if (qzclreplace(env, cx, file, true, kExAskReplace, kExDeclined)) return 1;
  if (out.open(env, file, kExCannotWrite) || !out.write(text)) return 1;
  for (const auto& [kind, name] : shown) {
    const std::string_view a[] = {kind, name};
    qziinprintf(env, in, kExUnitDone, a);
  }
  return out.commit(env, kExCannotWrite) ? 1 : 0;
}

int exportUnits(common::Env& env, qziin& in, std::vector<qzikp>& list, const std::string& file, bool silent,
                int filter, qzclout& out) {
  qzpcx& cx = in.session();
  bool spec = true, body = true;
  // For filter 2 the words for specification and body are not looked for, so both stay true and
  // any such word remains in the list as a leftover.
  if (filter != 2) qzikpspecbody(list, spec, body);
  auto unitKw = qzikpprogunitfnd(list);
  if (!unitKw) {
    env.errors().push(kExNoUnits);
    return 1;
  }
  std::uint32_t kinds = 0;
  if (qzikpputype(env, *unitKw, spec, body, kinds)) return 1;
  // Filter 1 keeps only bits 0x02 to 0x80, so 0x3003 becomes 0x02; filter 2 keeps only 0x1000 and
  // 0x2000. A request for 0x01 alone under filter 1 leaves 0 and ends in the error below.
  if (filter == 1) kinds &= 0xfe;
  if (filter == 2) kinds &= 0x3000;
  if (!kinds) {
    env.errors().push(kExNoKinds);
    return 1;
  }
  if (qzikpfnd(list, kStored)) return exportStored(env, in, *unitKw, kinds, file, out);
  std::vector<qzppu*> units;
  for (const qzisn& name : unitKw->names) {
    if (name.parts.empty()) {
      env.errors().push(kExNoUnits);
      return 1;
    }
    qzpns* ns = qzclleading(env, cx, name);
    const std::string last = qzcllast(env, name);
    // A leading name that leads to no namespace counts as no match. The error is shown at once and
    // the loop goes on, so one wrong name does not keep the others from being exported.
    std::vector<qzppu*> found = ns ? qzpns07do_pumtch(env, ns, last, kinds, 0x3f) : std::vector<qzppu*>{};
    if (found.empty()) {
      env.errors().push(kQzikpNoUnit, {std::string(qzpputname(env, cx, kinds)), last});
      qzpcxperrors(env, cx, true);
    }
    units.insert(units.end(), found.begin(), found.end());
  }
  // Nothing was found and each name has already been reported, so an existing file is left as it
  // is.
  if (units.empty()) return 0;
  units = qzppusort(env, units);
  std::string text;
  std::vector<std::pair<std::string, std::string>> shown;
  for (qzppu* u : units) {
    const std::string name = qzppugname(env, cx, *u).value_or("");
    std::optional<std::string> source = qzppugsource(env, *u);
    if (!source || source->empty()) {
      if (!silent) {
        const std::string_view args[] = {name};
        qziinprintf(env, in, kExNoSource, args);
      }
      continue;
    }
    text += "\n\n" + *source;
    shown.emplace_back(std::string(qzpputname(env, cx, u->kind)), name);
  }
  const std::string_view args[] = {file};
  qziinprintf(env, in, kExUnitsTo, args);
  if (qzclreplace(env, cx, file, true, kExAskReplace, kExDeclined)) return 1;
  if (out.open(env, file, kExCannotWrite) || !out.write(text)) return 1;
  for (const auto& [kind, name] : shown) {
    const std::string_view a[] = {kind, name};
    qziinprintf(env, in, kExUnitDone, a);
  }
  return out.commit(env, kExCannotWrite) ? 1 : 0;
}

}  // namespace

int qzcexexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  // A working copy: qzikpfnd takes out each keyword it finds, and qzikpextra at the end complains
  // about what is left.
  std::vector<qzikp> list = pt.keywords;
  qzpcx& cx = in.session();
  auto fileKw = qzikpfnd(list, kw::Filename);
  if (!fileKw || fileKw->names.empty()) {
    env.errors().push(kExNoFile);
    return 1;
  }
  std::string file = qzclpath(env, fileKw->names.front());
  if (!qzclhasext(file)) file += ".hvd";
  // Measured after the extension is added: a name of 251 characters without one becomes 255 and
  // passes, while 252 becomes 256 and is refused.
  if (file.size() > 255) {
    env.errors().push(kExCannotWrite, {file.substr(0, 64)});
    return 1;
  }
  const bool silent = qzikpfnd(list, kSilent).has_value();
  int filter = 0;
  // The second keyword is looked for only when the first is absent, so giving both leaves it in
  // the list as a leftover.
  if (qzikpfnd(list, kHalvec)) filter = 1;
  else if (qzikpfnd(list, kJava)) filter = 2;
  qzclout out;
  int rc = 0;
  if (auto lib = qzikpfnd(list, kw::Lib)) rc = exportLibrary(env, in, *lib, file, silent, out);
  else rc = exportUnits(env, in, list, file, silent, filter, out);
  if (rc) return 1;
  return qzikpextra(env, cx, list) ? 1 : 0;
}

}  // namespace qz

// DESCRIBE: what the session knows about one thing: its current namespace,
// the versions, a program unit, a library, a table or view of the
// database, a debug action, or a parameter or variable of the frame the
// debug scope selects. Every line is a resource message.
#include <algorithm>
#include <climits>
#include <string>

#include "common/env.h"
#include "db/session.h"
#include "db/statement.h"
#include "exec/qzabp.h"
#include "exec/qzacx.h"
#include "exec/qzatr.h"
#include "exec/qzplv.h"
#include "exec/qzpxcsize.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "foundation/qzpst.h"
#include "foundation/qzxst.h"
#include "foundation/qzvge.h"
#include "interp/qzclib.h"
#include "interp/qzcmd.h"
#include "interp/qzcplclass.h"
#include "interp/qziin.h"
#include "exec/qzpxcimage.h"
#include "units/qzndecl.h"
#include "units/qzpal.h"
#include "units/qzpbr.h"
#include "units/qzpbv.h"
#include "units/qzpdr.h"
#include "units/qzpli.h"
#include "units/qzplustd.h"
#include "units/qzpns.h"
#include "units/qzpol.h"
#include "units/qzppu.h"
#include "units/qzpsp.h"

namespace qz {

namespace {

// Answers DESCRIBE. qzcdeexecute picks one helper by the first kind of keyword it finds; the
// helper looks the thing up in the session, the database dictionary or the selected debug frame
// and prints it line by line through say. Helpers return 0 when done and 1 on failure, and a line
// that cannot be printed normally ends the command at once. The same numbers serve printed lines
// and errors: 5 heads a unit when passed to say and reports a missing one when passed to fail.
common::MsgCode msg(int n) { return common::msgcode("qzcde", n); }
constexpr common::MsgCode kNotConnected = common::msgcode("qzcpl", 1);

// The spans only view the lists, and the lists often view temporaries such as name.substr(0, 79).
// Those live until the calling expression ends, which covers the qziinprintf call but nothing that
// would keep the views longer.
common::MsgCode say(common::Env& env, qziin& in, int n, std::initializer_list<std::string_view> texts = {},
                    std::initializer_list<std::int32_t> ints = {}) {
  return qziinprintf(env, in, msg(n), std::span<const std::string_view>(texts.begin(), texts.size()),
                     std::span<const std::int32_t>(ints.begin(), ints.size()));
}

// The result is 1 whatever the message, so that a helper can report and leave in one return
// statement.
int fail(common::Env& env, int n, std::vector<std::string> args = {}) {
  env.errors().pushv(msg(n), std::span<const std::string>(args));
  return 1;
}

// An unnamed unit gives an empty text, and a longer name is cut to 29 bytes.
std::string unitName(common::Env& env, qzpcx& cx, qzppu& u) { return qzppugname(env, cx, u).value_or("").substr(0, 29); }

// A message's own text, used as an argument of another.
std::string text(common::Env& env, qzpcx& cx, int n) {
  std::string t;
  common::ErrorFrame quiet(env.errors());
  // A message that cannot be found becomes an empty argument, so the line around it is still
  // printed.
  if (qzpstfind(env, cx, 0, msg(n), t)) t.clear();
  return t;
}

// Where a unit or library is stored: a file or a database library by its
// name (the current directory or the connected user's store without one),
// or nowhere.
int locationLine(common::Env& env, qziin& in, const common::LocationRef& loc) {
  using Kind = common::Location::Kind;
  if (!loc || loc->kind == Kind::SessionOnly) return say(env, in, 27) ? 1 : 0;
  // Only an empty name with the default sub-kind gets the wording of message 25 or 26; any other
  // empty name is printed as it is.
  std::string name = loc->name;
  if (name.empty() && loc->subKind == common::Location::kDefaultSubKind)
    name = text(env, in.session(), loc->kind == Kind::File ? 25 : 26);
  return say(env, in, 24, {name.substr(0, 79)}) ? 1 : 0;
}

// The host variables the unit reads or writes, with their modes and types.
int bindVariables(common::Env& env, qziin& in, const qzppu& u) {
  qzpcx& cx = in.session();
  for (const auto& ref : u.bindRefs) {
    // The unit keeps only the variable's number, so the variable is looked up anew; one that no
    // longer exists is skipped.
    const qzpbv* v = ref ? qzpbvlookup(env, &cx, ref->number) : nullptr;
    if (!v) continue;
    const std::string mode = text(env, cx, ref->mode == 1 ? 12 : ref->mode == 2 ? 13 : 14);
    std::string type;
    switch (v->datatype) {
      case kQzpbvChar:
      case 5: {
        std::string f;
        const std::int32_t size = v->size;
        // The CHAR text has a place for the length, so it is formatted here first; the finished
        // type is then itself an argument of message 19.
        if (qzpstfind(env, cx, 0, msg(17), f) == 0)
          qzxstprintf(env, type, 128, f, {}, std::span<const std::int32_t>(&size, 1));
        break;
      }
      case kQzpbvNumber: type = text(env, cx, 15); break;
      case kQzpbvDate: type = text(env, cx, 16); break;
      case kQzpbvRaw: type = text(env, cx, 60); break;
      default: type = text(env, cx, 18); break;
    }
    if (say(env, in, 19, {v->name.substr(0, 29), mode, type})) return 1;
  }
  return 0;
}

// The objects the compiled unit was compiled against, each looked up
// again: one gone or no longer compiled since is left out rather than
// shown from a stale record.
int cacheReferences(common::Env& env, qziin& in, const qzppu& u) {
  qzpcx& cx = in.session();
  const std::string session = text(env, cx, 68);
  struct Reference {
    std::string word, name, owner;
  };
  // Gathered first and printed later, so that the lines come out with the session's own namespace
  // current and outside the quiet error frame.
  std::vector<Reference> found;
  {
    // Names resolve as they did when the unit was compiled: from its own
    // namespace, whichever one is current.
    qzpns* const current = cx.currentNamespace;
    // A unit without a namespace of its own is resolved from whichever one is current.
    if (u.ns) cx.currentNamespace = u.ns;
    common::ErrorFrame quiet(env.errors());
    for (const qzpdr& d : qzpdrlist(env, cx, u)) {
      qzpdrattrs a;
      a.mask = kQzpdrWord | kQzpdrName | kQzpdrNameLength | kQzpdrSecond | kQzpdrSecondLength;
      a.nameLength = a.secondLength = 29;
      if (qzpdrget(env, cx, &d, a) == 0) found.push_back({a.word.substr(0, 29), a.name, a.second});
    }
    // Put back by hand, so nothing between the switch and this line may return early, or the
    // session would be left in the unit's namespace.
    cx.currentNamespace = current;
  }
  for (const Reference& r : found)
    if (say(env, in, 61, {r.word, r.name, r.owner.empty() ? session : r.owner})) return 1;
  return 0;
}

// SIZE: the source's length in characters, the image's debugger tables,
// its code, and the three together. A unit without compiled code has an
// image of neither.
int sizes(common::Env& env, qziin& in, qzppu& u, const std::optional<std::string>& source) {
  qzpxcsizes image;
  if (qzpxcsize(env, in.session(), u, image)) return 1;
  std::int64_t chars = 0;
  // Counts every byte that is not a continuation byte (binary 10xxxxxx). The two bytes C3 A9 make
  // one character: C3 & C0 is C0 and counts, A9 & C0 is 80 and does not. Without a source the
  // count is 0.
  for (unsigned char c : source.value_or("")) chars += (c & 0xC0) != 0x80;  // UTF-8 lead bytes
  // Message integers have 32 bits. The total is added up in 64 bits from the unclamped parts and
  // clamped only when printed, so the sum cannot wrap.
  const auto clamp = [](std::int64_t n) { return static_cast<std::int32_t>(std::min<std::int64_t>(n, INT32_MAX)); };
  const std::int64_t total = chars + image.code + image.debug;
  if (say(env, in, 56, {}, {clamp(chars)})) return 1;
  if (say(env, in, 57, {}, {clamp(image.debug)})) return 1;
  if (say(env, in, 58, {}, {clamp(image.code)})) return 1;
  return say(env, in, 59, {}, {clamp(total)}) ? 1 : 0;
}

// A unit stored in the database (CREATE PROCEDURE ...), which the session
// holds no unit of: its heading, parameters and state from the dictionary.
// `found` tells whether there is one.
int storedUnit(common::Env& env, qziin& in, const std::string& typed, std::uint32_t kinds, bool& found) {
  qzpcx& cx = in.session();
  found = false;
  // Splits at the first dot, and without one the owner is the connected user. A.B gives owner A
  // and name B; A.B.C leaves B.C as the name, which the check below turns away as not found,
  // without an error.
  const std::size_t dot = typed.find('.');
  const std::string owner = dot == std::string::npos ? qzcluser(cx) : typed.substr(0, dot);
  const std::string name = dot == std::string::npos ? typed : typed.substr(dot + 1);
  if (owner.empty() || name.empty() || name.find('.') != std::string::npos) return 0;
  // There is no stop at the first hit: each object type with a source of this name is described in
  // turn, so a package's specification and body can both appear.
  for (const qzclstoredgroup& g : qzclstoredgroups()) {
    if (!(g.kinds & kinds)) continue;
    std::optional<std::string> source;
    if (qzclstoredsource(env, cx, owner, name, g.type, source)) return 1;
    if (!source) continue;
    found = true;
    std::string kindWord;
    {
      common::ErrorFrame quiet(env.errors());
      // Keeps the lowest set bit alone, because a group may cover several kinds and qzpdrtype is
      // asked about one: 0110 & (1001 + 1) = 0110 & 1010 = 0010.
      const std::uint32_t oneKind = g.kinds & (~g.kinds + 1);
      if (qzpstfind(env, cx, 0, common::msgcode("qzpdr", qzpdrwordnumber(qzpdrtype(oneKind))), kindWord))
        kindWord = std::string(qzpputname(env, cx, g.kinds));
    }
    if (say(env, in, 5, {kindWord, owner + "." + name})) return 1;
    if (g.kinds & kQzppuSubprograms) {
      common::ErrorFrame quiet(env.errors());
      if (say(env, in, 35)) return 1;
      // A source whose parameters cannot be read gives an empty list, so the heading then stands
      // without lines below it.
      for (const qzpspparm& p : qzpspparams(env, *source).value_or(std::vector<qzpspparm>{}))
        if (say(env, in, p.mode == 1 ? 36 : (p.mode == 2 ? 37 : 38), {p.name, p.datatype})) return 1;
      if (g.kinds & kQzppuFunctions)
        if (auto r = qzpspreturntype(env, *source)) {
          if (say(env, in, 39, {*r})) return 1;
        }
    }
    if (say(env, in, 24, {text(env, cx, 26)})) return 1;
    // VALID or not, as the dictionary has it.
    db::Statement st;
    db::Status r = st.prepare(*cx.connection->main.service,
                              "SELECT STATUS FROM ALL_OBJECTS WHERE OWNER = :1 AND OBJECT_NAME = :2 AND OBJECT_TYPE = :3");
    // Each step runs only while r is ok, so after the chain r holds the first failure.
    if (r.ok()) r = st.bind(1, db::Value(owner));
    if (r.ok()) r = st.bind(2, db::Value(name));
    if (r.ok()) r = st.bind(3, db::Value(std::string(g.type)));
    if (r.ok()) r = st.execute();
    if (r.ok()) r = st.fetch();
    // No row is not a failure here: the unit is then reported with message 7, like one whose
    // status is other than VALID.
    if (!r.ok() && r.number != db::err::kNoDataFound) {
      qzpocerrpush(env, cx.connection->errHandle, r);
      return 1;
    }
    if (say(env, in, r.ok() && db::toText(st.value(1)) == "VALID" ? 6 : 7)) return 1;
  }
  return 0;
}

int unit(common::Env& env, qziin& in, const qzikp& k, bool spec, bool body, bool size) {
  qzpcx& cx = in.session();
  std::uint32_t kinds = 0;
  if (qzikpputype(env, k, spec, body, kinds)) return 1;
  // A qualified name finds the unit in the namespace its leading parts name.
  const std::string name = qzcllast(env, k.names.front());
  qzpns* ns = qzclleading(env, cx, k.names.front());
  // The session's own units win; the dictionary is asked only when none is found here and the
  // session is connected.
  qzppu* u = ns ? qzpns05pufind(env, ns, name, kinds) : nullptr;
  // A unit that was found is named by its own kind, a missing one by the kinds that were asked
  // for.
  const std::string word(qzpputname(env, cx, u ? u->kind : kinds));
  if (!u && qzclconnected(cx)) {
    // Not a unit of the session: a unit stored in the database, as LIST finds one.
    bool found = false;
    if (storedUnit(env, in, name, kinds, found)) return 1;
    if (found) return 0;
  }
  if (!u) return fail(env, 5, {word, name});
  const std::string shown = unitName(env, cx, *u);
  const std::optional<std::string> source = qzppugsource(env, *u);
  // The sizes come before the heading line, and a failure to work them out ends the command with
  // nothing else shown.
  if (size && sizes(env, in, *u, source)) return 1;
  if (say(env, in, 5, {word, shown})) return 1;
  // A unit kept as an image alone carries its specification.
  const std::optional<std::string> heading = source ? source : qzpxcimageinterface(*u);
  // Parameters and return type are read from the text of the heading, not from compiled data, so a
  // unit that is not compiled shows them too.
  if (heading && (u->kind & kQzppuSubprograms)) {
    common::ErrorFrame quiet(env.errors());
    if (say(env, in, 35)) return 1;
    for (const qzpspparm& p : qzpspparams(env, *heading).value_or(std::vector<qzpspparm>{}))
      if (say(env, in, p.mode == 1 ? 36 : (p.mode == 2 ? 37 : 38), {p.name, p.datatype})) return 1;
    if (u->kind & kQzppuFunctions)
      if (auto r = qzpspreturntype(env, *heading)) {
        if (say(env, in, 39, {*r})) return 1;
      }
  }
  if (locationLine(env, in, u->location)) return 1;
  if (say(env, in, u->is(kQzppuCompiled) ? 6 : 7)) return 1;
  if (say(env, in, u->openCopy ? 8 : 9)) return 1;
  if (u->kind & kQzppuPackages) {
    if (say(env, in, u->is(kQzppuBuiltin) ? 43 : 44)) return 1;
    if (say(env, in, qzpluisstdextension(cx, *u) ? 45 : 46)) return 1;
  }
  if (say(env, in, 10)) return 1;
  for (std::size_t i = 0; i < u->dependsOn.count(); ++i) {
    qzppu* d = u->dependsOn.at(i);
    if (d && say(env, in, 11, {qzpputname(env, cx, d->kind), unitName(env, cx, *d)})) return 1;
  }
  if (qzppucompiledunit(*u) && cacheReferences(env, in, *u)) return 1;
  if (bindVariables(env, in, *u)) return 1;
  if (say(env, in, 28)) return 1;
  // The list of users is made anew at each reading; an edit copy has none.
  qzppuattrs users;
  users.words(pa::kDependants, 0);
  common::List<qzppu>* usedBy = nullptr;
  {
    common::ErrorFrame quiet(env.errors());
    // Only a compiled unit is asked for its users. In every other case, and when the call fails,
    // usedBy stays null and the heading printed above has no lines below it.
    if (u->is(kQzppuCompiled) && qzppuget(env, u, users) == 0) usedBy = users.dependants;
  }
  for (std::size_t i = 0; usedBy && i < usedBy->count(); ++i) {
    qzppu* d = usedBy->at(i);
    if (d && say(env, in, 11, {qzpputname(env, cx, d->kind), unitName(env, cx, *d)})) return 1;
  }
  // Compared with ==, not masked: a package body does not get this list.
  if (source && u->kind == kQzppuPackageSpec && qzppucompiledunit(*u)) {
    // The subprograms the specification declares, as the navigator shows them.
    common::ErrorFrame quiet(env.errors());
    auto list = qznsubprograms(env, *source, qznsessionprefixes(cx));
    if (list && !list->empty()) {
      if (say(env, in, 41)) return 1;
      for (const QznSubprogram& s : *list)
        if (say(env, in, 42, {s.declaration.substr(0, 127)})) return 1;
    }
  }
  return 0;
}

// With DETAIL the library's number, then where it is stored.
int libraryPlace(common::Env& env, qziin& in, const qzpli* storage, bool detail) {
  // The number is 0 for a library without storage, and the null location passed on below makes
  // locationLine print its line for something stored nowhere.
  if (detail && say(env, in, 62, {}, {static_cast<std::int32_t>(storage ? storage->row.modid : 0)})) return 1;
  return locationLine(env, in, storage ? storage->location : nullptr);
}

int library(common::Env& env, qziin& in, const qzikp& k, bool detail) {
  qzpcx& cx = in.session();
  const std::string name = qzcllast(env, k.names.front());
  // The search starts in the namespace the leading parts name.
  qzpns* const from = qzclleading(env, cx, k.names.front());
  if (!from) return fail(env, 1, {name});
  // Walks from the starting namespace out through its parents. The attached libraries of the whole
  // chain are searched before any open one, so a library attached further out is chosen over an
  // open one of the same name close by.
  for (qzpns* ns = from; ns; ns = ns->parent)
    for (std::size_t i = 0; i < ns->attached.count(); ++i)
      if (qzpal* a = ns->attached.at(i); a && a->name() == name) {
        if (say(env, in, 20, {k.names.front().typed}) || say(env, in, 21)) return 1;
        if (libraryPlace(env, in, a->storage.get(), detail)) return 1;
        // An attached library without storage or items ends here, without the contents heading.
        if (!a->storage || a->storage->items.empty()) return 0;
        if (say(env, in, 23)) return 1;
        // The contents come from the item list of the storage; an open library below is listed
        // from the units in its namespace.
        for (const qzplic& item : a->storage->items)
          if (say(env, in, 11, {qzpputname(env, cx, item.kind), item.name.substr(0, 31)})) return 1;
        return 0;
      }
  for (qzpns* ns = from; ns; ns = ns->parent)
    if (qzpol* o = qzclopen(*ns, name)) {
      if (say(env, in, 20, {name}) || say(env, in, 22) || say(env, in, o->modified() ? 49 : 48)) return 1;
      if (libraryPlace(env, in, o->storage.get(), detail)) return 1;
      if (!o->ns || o->ns->units.count() == 0) return 0;
      if (say(env, in, 23)) return 1;
      for (std::size_t j = 0; j < o->ns->units.count(); ++j)
        if (qzppu* u = o->ns->units.at(j); u && say(env, in, 11, {qzpputname(env, cx, u->kind), unitName(env, cx, *u)}))
          return 1;
      return 0;
    }
  return fail(env, 1, {name});
}

// A table or view (OWNER.NAME, or NAME of the connected user): its
// columns from the dictionary, then its triggers.
int tableOrView(common::Env& env, qziin& in, const qzikp& k, bool view) {
  qzpcx& cx = in.session();
  if (!qzpocisconnected(env, cx, 0)) {
    env.errors().push(kNotConnected);
    return 1;
  }
  db::Session& s = *cx.connection->main.service;
  const qzisn& n = k.names.front();
  const std::string typed = n.typed;
  std::string owner = s.user(), name;
  // A quoted part is taken exactly as typed, while an unquoted one goes through qzcplname first.
  auto part = [&](std::size_t i) { return n.quoted[i] ? n.parts[i] : qzcplname(n.parts[i]); };
  // Only the last two parts count: A.B.C is looked up as owner B, name C.
  if (n.parts.size() >= 2) {
    owner = part(n.parts.size() - 2);
    name = part(n.parts.size() - 1);
  } else {
    // Relies on the caller having checked, with hasName, that the name has at least one part.
    name = part(0);
  }
  const char* exists = view ? "SELECT COUNT(*) FROM ALL_VIEWS WHERE OWNER = :1 AND VIEW_NAME = :2"
                            : "SELECT COUNT(*) FROM ALL_TABLES WHERE OWNER = :1 AND TABLE_NAME = :2";
  // Runs one query, with the owner bound to :1 and the name to :2, so each statement passed in
  // must use exactly these two. The callback sees one row at a time, and a nonzero result from it
  // stops the query as failed.
  auto query = [&](const char* sql, auto&& row) -> int {
    db::Statement st;
    db::Status r = st.prepare(s, sql);
    if (r.ok()) r = st.bind(1, db::Value(owner));
    if (r.ok()) r = st.bind(2, db::Value(name));
    if (r.ok()) r = st.execute();
    // A normal end leaves the loop with "no data found" in r, which the next check turns into
    // success; any other status is pushed as an error.
    while (r.ok() && (r = st.fetch()).ok())
      if (row(st)) return 1;
    if (r.number == db::err::kNoDataFound) return 0;
    qzpocerrpush(env, cx.connection->errHandle, r);
    return 1;
  };
  bool found = false;
  // COUNT(*) returns a row even when nothing matches, so a missing table shows as "0" and not as
  // an empty result.
  if (query(exists, [&](db::Statement& st) { found = db::toText(st.value(1)) != "0"; return 0; })) return 1;
  if (!found) return fail(env, view ? 7 : 6, {typed});
  if (say(env, in, view ? 55 : 50, {typed}) || say(env, in, 51)) return 1;
  // ALL_TAB_COLUMNS holds the columns of views as well as tables, so one query serves both.
  const char* columns =
      "SELECT COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE FROM ALL_TAB_COLUMNS "
      "WHERE OWNER = :1 AND TABLE_NAME = :2 ORDER BY COLUMN_ID";
  if (query(columns, [&](db::Statement& st) {
        std::string type = db::toText(st.value(2));
        const std::string len = db::toText(st.value(3)), p = db::toText(st.value(4)), sc = db::toText(st.value(5));
        // Precision 10 and scale 2 give NUMBER(10,2), scale 0 gives NUMBER(10), and without a
        // precision the type stays plain NUMBER. Character types and RAW get their length instead,
        // as in VARCHAR2(30).
        if (type == "NUMBER" && !p.empty()) type += "(" + p + (sc.empty() || sc == "0" ? "" : "," + sc) + ")";
        else if (type.find("CHAR") != std::string::npos || type == "RAW") type += "(" + len + ")";
        std::string text = db::toText(st.value(1)) + " " + type;
        if (db::toText(st.value(6)) == "N") text += " NOT NULL";
        return say(env, in, 52, {text.substr(0, 254)}) ? 1 : 0;
      }))
    return 1;
  // The triggers heading is printed even when the query below finds none.
  if (say(env, in, 53)) return 1;
  const char* triggers =
      "SELECT TRIGGER_NAME, TRIGGER_TYPE, TRIGGERING_EVENT FROM ALL_TRIGGERS "
      "WHERE TABLE_OWNER = :1 AND TABLE_NAME = :2 ORDER BY TRIGGER_NAME";
  return query(triggers, [&](db::Statement& st) {
    const std::string text = db::toText(st.value(1)) + " " + db::toText(st.value(2)) + " " + db::toText(st.value(3));
    return say(env, in, 54, {text.substr(0, 254)}) ? 1 : 0;
  });
}

int action(common::Env& env, qziin& in, const qzikp& k) {
  qzpcx& cx = in.session();
  const int id = k.ints.empty() ? 0 : k.ints.front();
  qzaac* a = cx.debugActions ? qzaacfind(*cx.debugActions, id) : nullptr;
  // Breakpoints and triggers are found by the same ids, and the casts tell them apart. Both are
  // null for an unknown id and for any other type of action, so one check covers the two cases.
  auto* bp = dynamic_cast<qzabp*>(a);
  auto* tr = dynamic_cast<qzatr*>(a);
  if (!bp && !tr) return fail(env, 2, {std::to_string(id)});
  // True means that a line could not be printed, as the callers' tests expect.
  auto location = [&](qzppu* u, std::int32_t line) {
    return say(env, in, 3, {qzpputname(env, cx, u->kind), unitName(env, cx, *u)}) || say(env, in, 4, {}, {line});
  };
  if (bp) {
    if (say(env, in, 2, {}, {id})) return 1;
    // A breakpoint without a unit is set on exceptions, and its place is then a line built from
    // their numbers.
    if (bp->unit) {
      if (location(bp->unit, bp->line)) return 1;
    } else {
      const std::vector<std::int32_t> ex = bp->exceptions.value_or(std::vector<std::int32_t>{});
      std::string line;
      auto piece = [&](int n, std::int32_t v) {
        std::string f, out;
        if (qzpstfind(env, cx, 0, msg(n), f) == 0) qzxstprintf(env, out, 128, f, {}, std::span<const std::int32_t>(&v, 1));
        line += out;
      };
      // A single -1 is shown by the fixed text of message 63 instead of as a number.
      if (ex.size() == 1 && ex.front() == -1) {
        std::string f;
        qzpstfind(env, cx, 0, msg(63), f);
        line += f;
      } else {
        // The first number uses message 64 and each later one message 65, all joined on one line:
        // -1403 and -1422 give 64 with -1403, then 65 with -1422.
        for (std::size_t i = 0; i < ex.size(); ++i) piece(i == 0 ? 64 : 65, ex[i]);
      }
      if (qziinmessage(env, in, line + "\n")) return 1;
    }
  } else {
    if (say(env, in, 34, {}, {id})) return 1;
    if (tr->triggerKind == 0 && say(env, in, 32)) return 1;
    if (tr->triggerKind == 1 && say(env, in, 33)) return 1;
    // A trigger of kind 2 is tied to a unit and a line; if it has no unit, no place is printed.
    if (tr->triggerKind == 2 && tr->unit && location(tr->unit, tr->line)) return 1;
  }
  return say(env, in, a->enabled() ? 30 : 31) ? 1 : 0;
}

// A parameter or variable: every record whose path matches all name parts
// is printed with its components.
int local(common::Env& env, qziin& in, const qzikp& k) {
  qzpcx& cx = in.session();
  const std::string typed = k.names.front().typed;
  const std::vector<std::string> parts = qzplvparsename(typed);
  qzpxc* xc = nullptr;
  engine::vm::FrameInfo frame;
  if (qzplvcurlocation(env, cx, xc, frame)) return 1;
  // The record last matched at the depth of the typed name. It outlasts a single call of visit,
  // because the components of a record arrive in later calls.
  const qzplvvar* anchor = nullptr;
  int found = 0;
  common::MsgCode failed = 0;
  auto visit = [&](common::Env& e, qzpcx& c, qzplvvar& v) -> common::MsgCode {
    const int d = qzplvdepth(v);
    const int n = static_cast<int>(parts.size());
    // For a name of two parts, each record at depth 2 sets the anchor or clears it. A record at
    // depth 3 is then considered only while an anchor stands and its chain of parents leads to
    // that anchor.
    if (d == n) anchor = qzplvmatches(v, parts) ? &v : nullptr;
    if (d < n || !anchor) return 0;
    // Components below a matched variable are printed with it.
    const qzplvvar* up = &v;
    while (up && up != anchor) up = up->parent;
    if (!up) return 0;
    // PARAMETER and VARIABLE each let one sort of record through; LOCAL passes both tests and
    // shows either sort.
    if (k.id == kw::Parameter && !v.fromParameters) return 0;
    if (k.id == kw::Variable && v.fromParameters) return 0;
    if (common::MsgCode rc = qzplvprint(e, c, v, 0, anchor)) {
      failed = rc;
      // The visitor itself still returns 0, so the failure travels in failed, which is tested
      // after the traversal.
      v.stop = true;
    }
    ++found;
    return 0;
  };
  if (qzplvtraverse(env, cx, *xc, frame, visit) || failed) return 1;
  return found ? 0 : fail(env, 4, {typed});
}

}  // namespace

int qzcdeexecute(common::Env& env, qzicd&, qziin& in, qzipt& pt) {
  qzpcx& cx = in.session();
  std::vector<qzikp> list = pt.keywords;
  bool spec = false, body = false;
  // The helpers take names.front() and its parts without checking, so every branch that passes
  // them a name has to test it here first.
  auto hasName = [](const std::optional<qzikp>& k) { return k && !k->names.empty() && !k->names.front().parts.empty(); };
  // Stays -1 when no keyword names a thing to describe; the helpers themselves return only 0 or 1.
  int rc = -1;
  if (qzikpfnd(list, kw::Namespace)) {
    // Without a current namespace, or when it has no name, the line shows "/".
    const std::string name = cx.currentNamespace && cx.currentNamespace->name ? *cx.currentNamespace->name : "/";
    rc = say(env, in, 47, {name}) ? 1 : 0;
  } else if (qzikpfnd(list, kw::Version)) {
    qzpcxattrs a;
    a.mask = {w1::kEngineVersion, 0, 0};
    qzpcxget(cx, a);
    const std::string engineVersion = a.engineVersion.copy.value_or("").substr(0, 79);
    rc = say(env, in, 40, {qzvget(env).banner, engineVersion}) ? 1 : 0;
  } else if (qzikpfnd(list, kw::Path)) {
    rc = say(env, in, 29) ? 1 : 0;
    if (rc == 0 && cx.searchPath)
      for (const common::LocationRef& loc : cx.searchPath->locations())
        if ((rc = locationLine(env, in, loc)) != 0) break;
  } else if (auto u = qzikpprogunitfnd(list)) {
    qzikpspecbody(list, spec, body);
    // SIZE is looked up only beside a unit and DETAIL only beside a library; elsewhere they stay
    // on the list for the leftover check.
    const bool size = qzikpfnd(list, kw::Size).has_value();
    rc = hasName(u) ? unit(env, in, *u, spec, body, size) : fail(env, 3);
  } else if (auto l = qzikpfnd(list, kw::Lib)) {
    const bool detail = qzikpfnd(list, kw::Detail).has_value();
    rc = hasName(l) ? library(env, in, *l, detail) : fail(env, 3);
  } else if (auto t = qzikpfnd(list, kw::Table)) {
    rc = hasName(t) ? tableOrView(env, in, *t, false) : fail(env, 3);
  } else if (auto v = qzikpfnd(list, kw::View)) {
    rc = hasName(v) ? tableOrView(env, in, *v, true) : fail(env, 3);
  } else if (auto a = qzikpactionfnd(list)) {
    rc = action(env, in, *a);
  } else {
    for (int id : {kw::Local, kw::Parameter, kw::Variable})
      if (auto k = qzikpfnd(list, id)) {
        rc = hasName(k) ? local(env, in, *k) : fail(env, 3);
        break;
      }
  }
  if (rc == 1) return 1;
  // Leftover keywords are checked before the missing-thing error, so message 3 is given only when
  // that check finds nothing to object to.
  if (qzikpextra(env, cx, list)) return 1;
  return rc == -1 ? fail(env, 3) : 0;
}

}  // namespace qz

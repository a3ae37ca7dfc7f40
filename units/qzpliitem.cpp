// The items of a library: its stored program units, one TOOL_HALVEC row and one long field.
#include "units/qzpliitem.h"

#include <algorithm>
#include <memory>

#include "common/env.h"
#include "common/filenames.h"
#include "core/date.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "units/qzpal.h"
#include "units/qzpep.h"
#include "units/qzplidb.h"
#include "units/qzpliat.h"
#include "units/qzppu.h"
#include "units/qzplstore.h"

namespace qz {

using common::Env;
using common::MsgCode;
using store::Condition;
using store::Outcome;

namespace {

// The two masks share no bit, so a kind made of a single bit falls in at most one group. Kind 2
// meets 0xAA and kind 4 meets 0x54, while kind 1 meets neither and is sorted behind the favoured
// group in both grouped orders.
constexpr std::uint32_t kBodies = 0xAA;
constexpr std::uint32_t kSpecs = 0x54;

MsgCode push(Env& env, MsgCode code, std::initializer_list<std::string_view> args = {}) {
  env.errors().push(code, args);
  return code;
}

// The star counts only as the whole pattern: "A*" matches just an item literally named that, and
// case matters.
bool nameMatches(std::string_view pattern, std::string_view name) {
  return pattern == "*" || pattern == name;
}

// The long id is part of the key, so two rows with equal name and kind are still told apart.
Condition itemKey(const qzpli& h, const qzplic& item) {
  Condition c;
  c.add("MODID", store::Value{h.row.modid}).add("NAME", item.name);
  c.add("TYPE", store::Value{item.kind}).add("HVSLFID_EP", store::Value{item.longId});
  return c;
}

// The stored bytes of one item.
std::optional<store::Bytes> readItem(Env& env, qzpli& h, const qzplic& item) {
  // An absent result from here always has an error pushed with it, which lets callers return
  // without reporting again.
  if (!h.session) {
    push(env, kQzpliInternal);
    return std::nullopt;
  }
  store::Bytes bytes;
  if (h.session->readLong(env, kLongTable, h.row.modid, item.longId, bytes)) {
    push(env, kQzpliLongRead, {item.name});
    return std::nullopt;
  }
  return bytes;
}

// The session's load guard for one kind and name, held for a scope: a
// second load of the same unit while the first is under way is refused.
class LoadGuard {
 public:
  // The last argument of qzpallck is false to take the entry and true to give it back. Only a
  // guard that got the entry releases it, otherwise a refused second load would free the entry of
  // the load still under way. The name is copied so the release uses the same key.
  LoadGuard(Env& env, qzpcx& cx, std::uint32_t kind, std::string_view name)
      : env_(env), cx_(cx), kind_(kind), name_(name) {
    held_ = qzpallck(env_, cx_, kind_, name_, false) == 0;
  }
  ~LoadGuard() {
    if (held_) qzpallck(env_, cx_, kind_, name_, true);
  }
  bool held() const { return held_; }

 private:
  Env& env_;
  qzpcx& cx_;
  std::uint32_t kind_;
  std::string name_;
  bool held_ = false;
};

}  // namespace

// Walks the items from back to front. The two grouped selectors drop no kind, they only order: the
// favoured group comes first and both parts keep the walk's order. With items A (kind 4), B (kind
// 2), C (kind 4) and bodies first, C is appended, B is inserted at position 0 and A is appended,
// giving B, C, A. Other selectors are bit masks that filter. The pointers lead into h.items and
// die when that vector changes.
std::vector<const qzplic*> qzplicmatch(const qzpli& h, std::string_view name,
                                       std::uint32_t selector) {
  std::vector<const qzplic*> out;
  const bool grouped = selector == kQzpliBodiesFirst || selector == kQzpliSpecsFirst;
  const std::uint32_t group = selector == kQzpliBodiesFirst ? kBodies : kSpecs;
  std::size_t front = 0;
  for (auto it = h.items.rbegin(); it != h.items.rend(); ++it) {
    if (!nameMatches(name, it->name)) continue;
    if (grouped) {
      if (it->kind & group)
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(front++), &*it);
      else
        out.push_back(&*it);
    } else if (it->kind & selector) {
      out.push_back(&*it);
    }
  }
  return out;
}

const qzplic* qzplicfind(const qzpli& h, std::string_view name, std::uint32_t selector) {
  auto m = qzplicmatch(h, name, selector);
  return m.empty() ? nullptr : m.front();
}

// No match gives an empty result without an error, while a failed read gives one with an error
// pushed; the error stack is what separates the two.
std::optional<store::Bytes> qzplifind(Env& env, qzpli& h, std::string_view name,
                                      std::uint32_t selector) {
  const qzplic* item = qzplicfind(h, name, selector);
  if (!item) return std::nullopt;
  return readItem(env, h, *item);
}

// Adds an item, or replaces the content of the one with the same name and exactly the same kind. A
// replacement keeps the item's row, item id and long id.
MsgCode qzpliinsert(Env& env, qzpli& h, std::string_view name, std::uint32_t kind,
                    std::span<const std::uint8_t> bytes) {
  const qzplic* existing = nullptr;
  for (const qzplic& it : h.items)
    if (it.name == name && it.kind == kind) existing = &it;
  if (!h.writable() || !h.session) return push(env, kQzpliNotWritable, {h.name()});
  if (name.empty() || name.find('\0') != std::string_view::npos)
    return push(env, kQzpliBadName, {name.substr(0, 64)});

  std::size_t length = bytes.size();
  // With a context, the length the unit itself declares decides what is stored. Given 120 bytes
  // that declare 100, the first 100 are kept; a declared 130 is refused, since first() below must
  // not run past the span. Without a context the bytes are stored whole.
  if (h.cx) {
    qzpepgetattrs g;
    g.mask = kQzpepGetTotal;
    if (qzpepget(env, *h.cx, bytes, g) || g.total > bytes.size())
      return push(env, kQzpliBadBytes, {name});
    length = g.total;
  }
  const auto content = bytes.first(length);

  if (!existing) {
    qzplic item{std::string(name), kind, kFileItemId, 0};
    // The long id comes from the session even when h.output receives the content.
    auto id = h.session->createLong(env, kLongTable, h.row.modid);
    if (!id) return qzplifail(env, h, kQzpliLongCreate);
    item.longId = *id;
    // Items of a library file all share kFileItemId; only the others draw a fresh id from the
    // database.
    if (!h.isFile()) {
      auto itemid = qzplinextid(env, *h.session);
      if (!itemid) return qzplifail(env, h, kQzpliSelect, "all_users");
      item.itemid = *itemid;
    }
    qzpliitemrow row{h.row.modid, item.name, kind, h.row.owner, item.itemid, item.longId};
    // An output gets the content first and the row second; the session branch writes them the
    // other way round.
    if (h.output) {
      if (h.output->writeLong(env, "GRESKLFDESC", h.row.modid, item.longId, content))
        return qzplifail(env, h, kQzpliLongWrite);
      if (qzplwriterow(env, nullptr, h.output, qzpliitemdef(), row.toRow()))
        return qzplifail(env, h, kQzpliInsert);
    } else {
      if (qzplwriterow(env, h.session.get(), nullptr, qzpliitemdef(), row.toRow()))
        return qzplifail(env, h, kQzpliInsert);
      if (h.session->writeLong(env, kLongTable, h.row.modid, item.longId, content))
        return qzplifail(env, h, kQzpliLongWrite);
    }
    // Done only after both writes succeeded, so a failed insert leaves the list as it was. Adding
    // at the front makes the item the last one the backward walk in qzplicmatch reaches.
    h.items.insert(h.items.begin(), std::move(item));
    return 0;
  }
  if (h.output) {
    if (h.output->writeLong(env, "GRESKLFDESC", h.row.modid, existing->longId, content))
      return qzplifail(env, h, kQzpliLongWrite);
    return 0;
  }
  if (h.session->writeLong(env, kLongTable, h.row.modid, existing->longId, content))
    return qzplifail(env, h, kQzpliLongWrite);
  return 0;
}

MsgCode qzpliremove(Env& env, qzpli& h, std::string_view name, std::uint32_t selector) {
  auto matches = qzplicmatch(h, name, selector);
  // Tested before writability, so removing something absent succeeds on a read-only library too.
  if (matches.empty()) return 0;
  if (!h.writable() || !h.session) return push(env, kQzpliNotWritable, {h.name()});
  // Copies are needed because erasing from h.items below would invalidate the matched pointers.
  std::vector<qzplic> gone;
  for (auto it = matches.rbegin(); it != matches.rend(); ++it) gone.push_back(**it);
  // Storage goes first and the list in memory second: after a failure midway h.items still names
  // every item, including those whose rows are already deleted. A row that is not found counts as
  // a failure here.
  for (const qzplic& item : gone) {
    if (h.session->deleteLong(env, kLongTable, h.row.modid, item.longId))
      return qzplifail(env, h, kQzpliLongDelete);
    if (h.session->remove(env, kItemTable, itemKey(h, item)) != Outcome::Done)
      return qzplifail(env, h, kQzpliCondition);
  }
  for (const qzplic& item : gone) {
    auto it = std::find_if(h.items.begin(), h.items.end(), [&](const qzplic& e) {
      return e.name == item.name && e.kind == item.kind && e.longId == item.longId;
    });
    if (it != h.items.end()) h.items.erase(it);
  }
  return 0;
}

MsgCode qzplicopy(Env& env, qzpli& source, qzpli& target) {
  // A copy is walked, so inserting cannot disturb the loop even if both handles are the same.
  const std::vector<qzplic> items = source.items;
  // Since qzpliinsert adds at the front, going backwards keeps the order: C, B, A is inserted as
  // A, B, C and ends up as C, B, A in an empty target. The first failure stops the copy and leaves
  // the earlier items in the target.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    auto bytes = readItem(env, source, *it);
    if (!bytes) return push(env, kQzpliCopyRead, {source.name()});
    if (qzpliinsert(env, target, it->name, it->kind, *bytes))
      return push(env, kQzpliCopyWrite, {target.name()});
  }
  return 0;
}

qzppu* qzpliciload(Env& env, qzpcx& cx, qzpns* ns, qzpli& h, const qzplic& item,
                   std::array<std::uint32_t, 3> words, bool keep) {
  // Held until the function returns, so it covers the decoding as well as the read.
  LoadGuard guard(env, cx, item.kind, item.name);
  if (!guard.held()) return nullptr;
  auto bytes = readItem(env, h, item);
  if (!bytes) return nullptr;
  // A zero first word means the caller chose no decoding; the library's pair then replaces the
  // first two words together, and the third stays the caller's.
  if (words[0] == 0) {
    words[0] = h.decoding[0];
    words[1] = h.decoding[1];
  }
  qzppuattrs extra;
  // All three attributes are marked as given even when keep is false, which passes an explicit
  // null library and a zero flag.
  extra.words(0, pb::kLocation | pb::kLibrary | pb::kReadOnly);
  extra.location = h.location;
  extra.library = keep ? &h : nullptr;
  extra.readOnly = keep ? 1 : 0;
  return qzpepdecode(env, cx, ns, *bytes, qzpepoptions{words[0], words[1], words[2]}, &extra);
}

// All or nothing: the result is either every matching unit or empty. An empty result also arises
// when nothing matches, so callers need the error stack to tell.
std::vector<qzppu*> qzplipuload(Env& env, qzpcx& cx, qzpns* ns, qzpli& h, std::string_view name,
                                std::uint32_t selector, std::array<std::uint32_t, 3> words,
                                bool keep) {
  std::vector<qzppu*> units;
  const std::vector<const qzplic*> matches = qzplicmatch(h, name, selector);
  // A unit can come back while errors were pushed on the way; comparing the count treats that as a
  // failure too, and the unit is destroyed with the earlier ones.
  const int before = env.errors().count();
  for (const qzplic* item : matches) {
    qzppu* u = qzpliciload(env, cx, ns, h, *item, words, keep);
    if (!u || env.errors().count() > before) {
      if (u) units.push_back(u);
      for (qzppu* made : units) qzppudestroy(env, made);
      return {};
    }
    units.push_back(u);
  }
  return units;
}

std::optional<std::string> qzplirsource(Env& env, qzpcx& cx, store::Session& session,
                                        std::uint32_t modid, std::uint32_t longId) {
  store::Bytes bytes;
  if (session.readLong(env, kLongTable, modid, longId, bytes)) {
    push(env, kQzpliLongRead, {std::to_string(longId)});
    return std::nullopt;
  }
  qzpepgetattrs g;
  g.mask = kQzpepGetSource;
  // A unit that carries no source text is reported as an error, not returned as empty text.
  if (qzpepget(env, cx, bytes, g) || !g.source.copy) {
    push(env, kQzpliInternal);
    return std::nullopt;
  }
  return g.source.copy;
}

namespace {

// A session on the library tables of the session's connection.
std::unique_ptr<store::Session> databaseSession(Env& env, qzpcx& cx, bool write,
                                                std::unique_ptr<store::Store>& st) {
  db::Session* conn = cx.currentHost ? cx.currentHost->session : nullptr;
  if (!conn) {
    push(env, kQzpliNoDatabase);
    return nullptr;
  }
  // The store is handed out through st because it has to outlive the session opened on it.
  st = std::make_unique<store::Store>(qzplidbbackend(*conn));
  auto s = st->open(env, write ? store::Access::Write : store::Access::Read);
  if (!s) push(env, kQzpliSession, {st->name()});
  return s;
}

}  // namespace

std::optional<std::vector<std::string>> qzplilist(Env& env, qzpcx& cx,
                                                  std::optional<std::string_view> name,
                                                  std::optional<std::string_view> owner) {
  // Declared before the session so that it is destroyed after it.
  std::unique_ptr<store::Store> st;
  auto s = databaseSession(env, cx, false, st);
  if (!s) return std::nullopt;
  // A database without the library tables holds no library.
  auto tables = s->tableExists(env, kModuleTable);
  if (!tables) {
    push(env, kQzpliSelect, {kModuleTable});
    return std::nullopt;
  }
  if (!*tables) return std::vector<std::string>{};
  Condition c;
  // A filter left out puts no condition on its column, so without an owner the libraries of all
  // owners are listed.
  if (name) c.add("MODNAME", *name);
  if (owner) c.add("OWNER", *owner);
  c.add("MODTYPE", kModType);
  const store::Column key[] = {qzplimoduledef().columns[3], qzplimoduledef().columns[2]};
  std::vector<store::Row> rows;
  // Finding no rows passes this test and yields an empty list; only a real failure gives an absent
  // result.
  if (s->select(env, kModuleTable, key, c, rows) == Outcome::Failed) {
    push(env, kQzpliSelect, {kModuleTable});
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (const store::Row& r : rows)
    if (auto* n = qzplitext(r[0])) names.push_back(*n);
  return names;
}

MsgCode qzplilxist(Env& env, qzpcx& cx, const common::Location& loc, bool& exists) {
  exists = false;
  switch (loc.kind) {
    case common::Location::Kind::File:
      exists = common::exists(loc.name);
      return 0;
    case common::Location::Kind::Database: {
      // No owner is given, so a library of this name under any owner counts as existing.
      auto names = qzplilist(env, cx, loc.name, std::nullopt);
      if (!names) return env.errors().last();
      exists = !names->empty();
      return 0;
    }
    default:
      return push(env, kQzpliKind);
  }
}

MsgCode qzplilremove(Env& env, qzpcx& cx, const common::Location& loc) {
  if (loc.kind == common::Location::Kind::File) return push(env, kQzpliFileRefused, {loc.name});
  if (loc.kind != common::Location::Kind::Database) return push(env, kQzpliKind);
  qzpliattrs a;
  a.mask = kQzpliMode | kQzpliLocation | kQzpliName;
  a.mode = kQzpliWrite;
  a.location = std::make_shared<common::Location>(loc);
  a.name = loc.name;
  auto h = qzpliopen(env, &cx, a);
  if (!h) return env.errors().last();
  // The code argument is evaluated before the rollback and close run, so the caller gets the
  // original failure. The rollback acts on the transaction of the shared database session,
  // including other uncommitted work in it.
  auto failed = [&](MsgCode code) {
    common::ErrorFrame frame(env.errors());
    if (h->session && h->session->isOpen()) h->session->rollback(env);
    qzpliclose(env, h, false);
    return code;
  };
  // Items go first, then grants, then the module row, all in one transaction that is committed
  // only at the end.
  if (qzpliremove(env, *h, "*", kQzpliAnyKind)) return failed(env.errors().last());
  auto exists = h->session->tableExists(env, kAccessTable);
  if (!exists) return failed(push(env, kQzpliDelete, {h->name()}));
  if (*exists) {
    Condition c;
    c.add("PRODUCT", h->row.product).add("OWNER", h->row.owner);
    c.add("MODID", store::Value{h->row.modid});
    // A library without grants has no rows to delete; that is no failure.
    if (h->session->remove(env, kAccessTable, c) == Outcome::Failed)
      return failed(push(env, kQzpliDelete, {h->name()}));
  }
  Condition m;
  m.add("PRODUCT", h->row.product).add("MODTYPE", h->row.modtype);
  m.add("OWNER", h->row.owner).add("MODNAME", h->row.modname);
  Outcome o = h->session->remove(env, kModuleTable, m);
  // Unlike the grants, the module row must be there: deleting nothing means the library is gone,
  // and the whole removal is rolled back.
  if (o == Outcome::NoRows) return failed(push(env, kQzpliDbNotFound, {h->name()}));
  if (o == Outcome::Failed) return failed(push(env, kQzpliDelete, {h->name()}));
  if (h->session->commit(env)) return failed(push(env, kQzpliCommit, {h->name()}));
  const std::string removed = h->name();
  // The deletion is already committed here, so an error from the close or the observers does not
  // bring the library back.
  if (qzpliclose(env, h, true)) return push(env, kQzpliInternal);
  if (cx.observers && cx.observers->notify(env, nullptr, 0x400000)) return push(env, kQzpliInternal);
  return 0;
}

// Sets result to -1 when a is older, 1 when it is newer and 0 when both dates are equal to the
// second; an unreadable date leaves it untouched.
MsgCode qzplinewer(Env& env, const qzpli& a, const qzpli& b, int& result) {
  auto da = core::Date::fromBytes(a.row.modDate);
  auto db = core::Date::fromBytes(b.row.modDate);
  if (!da || !db) return push(env, kQzpliDate);
  // Day and time become one count of seconds: day 99 at second 86399 gives 8639999, just below day
  // 100 at second 10 with 8640010.
  auto key = [](const core::Date& d) { return d.julianDay() * 86400 + d.secondsOfDay(); };
  auto ka = key(*da), kb = key(*db);
  result = ka < kb ? -1 : (ka > kb ? 1 : 0);
  return 0;
}

}  // namespace qz

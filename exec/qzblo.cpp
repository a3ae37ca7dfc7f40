// Debugger locations: a place in the program in the front end's terms.
#include "exec/qzblo.h"

#include <algorithm>
#include <cctype>

#include "common/env.h"
#include "exec/qzbmg.h"
#include "exec/qzpms.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "units/qzpli.h"
#include "units/qzplustub.h"
#include "units/qzpns.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"
#include "units/qzpss.h"

namespace qz {

namespace {

// Texts from the front end: an empty one is none.
std::optional<std::string> copy(std::optional<std::string_view> t) {
  // The front end's empty text and its null become the same absent value. sameText depends on
  // this, because it tells absent from empty.
  if (!t || t->empty()) return std::nullopt;
  return std::string(*t);
}

// Cuts after the last slash: lib/a.pll gives a.pll, a name without a slash is returned whole, and
// lib/ gives an empty name.
std::string baseName(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Sets the full name and its base together, so the base used in comparisons always belongs to the
// name. Without a file both keep what they had.
void setFile(qzblo& loc, std::optional<std::string_view> file) {
  if (!file || file->empty()) return;
  loc.fileName = std::string(*file);
  loc.fileBase = baseName(*file);
}

// An absent text and a present but empty one are different here, although both read as an empty
// view.
bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  const std::string_view x = a ? std::string_view(*a) : std::string_view();
  const std::string_view y = b ? std::string_view(*b) : std::string_view();
  return a.has_value() == b.has_value() && x == y;
}

bool sameTextNoCase(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  // The four-iterator form also compares lengths, so a prefix is not equal. The casts matter
  // because tolower is undefined for negative char values; letters are folded byte by byte.
  return std::equal(a->begin(), a->end(), b->begin(), b->end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// Where a unit lives: stored (owner), a library (kind 4), else its namespace.
void placeUnit(qzblo& loc, const qzppu& unit) {
  // The order of the tests decides: a unit with an owner is a stored one even if it also has a
  // library, and the namespace is what remains.
  if (auto owner = qzppugowner(unit); owner && !owner->empty()) {
    loc.kind = kQzbloStored;
    loc.owner = std::string(*owner);
    return;
  }
  if (unit.library) {
    loc.kind = kQzbloLibrary;
    loc.library = unit.library->name();
    if (unit.library->location) setFile(loc, unit.library->location->name);
    return;
  }
  loc.kind = kQzbloNamespace;
  // A namespace without a name leaves the library absent. qzblogetpus reads absent and empty alike
  // for this kind, so the root is still found.
  if (unit.ns && unit.ns->name) loc.library = *unit.ns->name;
}

// An absent name matches nothing, not even a unit without a name.
bool nameIs(common::Env& env, qzpcx& cx, qzppu& unit, const std::optional<std::string>& name) {
  return name && qzppugname(env, cx, unit).value_or("") == *name;
}

// The session's namespaces, the current one among them.
std::vector<qzpns*> namespacesOf(qzpcx& cx) {
  std::vector<qzpns*> spaces;
  if (cx.namespaces)
    for (std::size_t i = 0; i < cx.namespaces->count(); ++i)
      if (qzpns* ns = cx.namespaces->at(i)) spaces.push_back(ns);
  // The current namespace is added at the end unless the list holds it already. qzblogetpus walks
  // the result from the back, so an added one is searched first.
  if (cx.currentNamespace && std::find(spaces.begin(), spaces.end(), cx.currentNamespace) == spaces.end())
    spaces.push_back(cx.currentNamespace);
  return spaces;
}

}  // namespace

qzppu* qzblostandin(common::Env& env, qzpcx& cx, const std::string& owner, const std::string& name,
                    std::uint32_t kind) {
  // Errors in here stay in this frame: the caller learns of a failure only through the null
  // result.
  common::ErrorFrame quiet(env.errors());
  // A unit the session already holds is returned before the database is touched. Kind 0 sets no
  // restriction and is searched as any kind.
  if (qzppu* held = qzppuownerpufind(env, cx, owner, name, kind ? kind : kQzppuAnyKind)) return held;
  if (!cx.connection) return nullptr;
  // The second session is used when it is connected, else the main one; qzblotrigger chooses the
  // same way, so both look in the same database.
  db::Session* database = qzpocisconnected(env, cx, 1) ? cx.connection->second.service
                                                       : cx.connection->main.service;
  if (!database) return nullptr;
  qzppu* unit = qzplucreatesourcestub(env, cx, *database, owner, name, kind);
  if (unit && !unit->checked) qzppucompile(env, *unit);
  return unit;
}

bool qzblotrigger(common::Env& env, qzpcx& cx, const qzblo& loc) {
  if (loc.kind != kQzbloStored || !loc.owner || !loc.unitName || !cx.connection) return false;
  common::ErrorFrame quiet(env.errors());
  db::Session* database = qzpocisconnected(env, cx, 1) ? cx.connection->second.service
                                                       : cx.connection->main.service;
  if (!database || !qzplustoredtrigger(env, *database, *loc.owner, *loc.unitName)) return false;
  return !qzblostandin(env, cx, *loc.owner, *loc.unitName, loc.unitType);
}

std::unique_ptr<qzblo> qzblofromargs(std::optional<std::string_view> unitName, std::int32_t unitType,
                                     std::optional<std::string_view> fileName,
                                     std::optional<std::string_view> owner,
                                     std::optional<std::string_view> library, std::int32_t kind,
                                     std::int32_t line) {
  auto loc = std::make_unique<qzblo>();
  loc->unitName = copy(unitName);
  loc->unitType = static_cast<std::uint32_t>(unitType);
  loc->kind = static_cast<std::uint32_t>(kind);
  loc->line = line;
  // Only one half of the arguments is kept: the owner for a stored unit, file and library for the
  // other kinds. What the front end sends in the other half is dropped and cannot disturb a
  // comparison.
  if (kind == kQzbloStored) {
    loc->owner = copy(owner);
  } else {
    setFile(*loc, fileName);
    loc->library = copy(library);
  }
  return loc;
}

std::unique_ptr<qzblo> qzblofromunit(common::Env& env, qzpcx& cx, qzppu& unit) {
  auto loc = std::make_unique<qzblo>();
  loc->unitType = unit.kind;
  loc->unitName = qzppugname(env, cx, unit);
  placeUnit(*loc, unit);
  return loc;
}

namespace {
// The unit of a frame: the one whose compiled form runs there (a package's
// body, not its specification of the same name).
qzppu* frameUnit(common::Env& env, qzpcx& cx, const engine::vm::FrameInfo& frame) {
  // The lookup by name can return the specification where the body runs, so the result is checked
  // below against the compiled form of the frame.
  qzppu* byName = qzpfrunit(env, cx, frame);
  // A block the session runs (typed, say) has no name: its compiled form
  // finds it.
  if (!byName && frame.unit && frame.unitName.empty()) {
    // Identity of the compiled form is the only link to an unnamed block, so the pointers are
    // compared, and only for units of the block kind.
    for (qzpns* ns : namespacesOf(cx))
      for (std::size_t u = 0; u < ns->units.count(); ++u)
        if (qzppu* unit = ns->units.at(u); unit && unit->kind == kQzppuBlock && unit->checked.get() == frame.unit)
          return unit;
    return nullptr;
  }
  // The name is accepted when nothing contradicts it: no unit was found, the frame carries no
  // compiled form, or the forms are the same.
  if (!byName || !frame.unit || byName->checked.get() == frame.unit) return byName;
  // Name and compiled form disagree, so the unit that owns the running form is searched for; if no
  // namespace has it, the unit found by name is still the best answer.
  for (qzpns* ns : namespacesOf(cx))
    for (std::size_t u = 0; u < ns->units.count(); ++u)
      if (qzppu* unit = ns->units.at(u); unit && unit->checked.get() == frame.unit) return unit;
  return byName;
}
}  // namespace

std::unique_ptr<qzblo> qzblofromframe(common::Env& env, qzpcx& cx, const engine::vm::FrameInfo& frame) {
  qzppu* unit = frameUnit(env, cx, frame);
  if (!unit) return nullptr;
  std::unique_ptr<qzblo> loc = qzblofromunit(env, cx, *unit);
  loc->line = static_cast<std::int32_t>(frame.line);
  if (unit->kind == kQzppuPackageBody && !frame.subprogram.empty()) {
    // The engine names a package subprogram PKG.SUB already.
    const std::string& sub = frame.subprogram;
    const std::string unitName = loc->unitName.value_or("");
    // In the body of PKG, a subprogram RUN becomes PKG.RUN, while PKG.RUN is kept as it is.
    loc->secondary = sub.find('.') == std::string::npos ? unitName + "." + sub : sub;
  }
  return loc;
}

bool qzbloequal(const qzblo* a, const qzblo* b, bool ignoreLine) {
  // With a null on either side the result is true only if both are null.
  if (!a || !b) return a == b;
  if (!ignoreLine && a->line != b->line) return false;
  // An empty owner is turned into none before the comparison, so a location with an empty owner
  // equals one without.
  return a->unitType == b->unitType && a->kind == b->kind && sameText(a->unitName, b->unitName) &&
         sameText(a->library, b->library) && sameTextNoCase(a->fileBase, b->fileBase) &&
         sameText(a->hasOwner() ? a->owner : std::nullopt, b->hasOwner() ? b->owner : std::nullopt);
}

std::vector<qzppu*> qzblogetpus(common::Env& env, qzpcx& cx, const qzblo& loc) {
  std::vector<qzppu*> out;
  if (!loc.unitName) return out;
  const std::vector<qzpns*> spaces = namespacesOf(cx);
  const std::uint32_t kind = loc.unitType;
  // Goes from the last namespace to the first and takes at most one unit from each, so the order
  // of the result is the order of search; callers that take the front element depend on it.
  for (auto it = spaces.rbegin(); it != spaces.rend(); ++it) {
    qzpns* ns = *it;
    for (std::size_t u = 0; u < ns->units.count(); ++u) {
      qzppu* unit = ns->units.at(u);
      // The generated stub that calls a stored subprogram is not the unit.
      if (!unit || unit->kind != kind || qzpsscall(*unit) || !nameIs(env, cx, *unit, loc.unitName)) continue;
      // The unit is placed in a scratch location by the same rules as in qzblofromunit, so a
      // location made from a unit leads back to it.
      qzblo here;
      placeUnit(here, *unit);
      if (here.kind != loc.kind) continue;
      bool match = false;
      // An owner, where given, is the only thing compared. A stored location without an owner
      // matches no unit.
      if (loc.hasOwner()) match = here.owner == loc.owner;
      else if (loc.kind == kQzbloLibrary) match = sameText(here.library, loc.library);
      else if (loc.kind == kQzbloNamespace) match = here.library.value_or("") == loc.library.value_or("");
      if (match) {
        out.push_back(unit);
        break;  // the first unit of that name and kind in the namespace
      }
    }
  }
  if (out.empty() && loc.kind == kQzbloStored && loc.owner) {
    // A stored unit the session holds no stand-in of yet: made from the
    // database's source, so that the location has a unit to stand on.
    if (qzppu* unit = qzblostandin(env, cx, *loc.owner, *loc.unitName, kind)) out.push_back(unit);
  }
  return out;
}

common::MsgCode qzbloadd2message(common::Env& env, const qzblo& loc, qzbmg& msg) {
  // The reader knows a field only by its position, so this order is the layout. With all five
  // texts empty the record is five ub2 and four ub4, 26 bytes. A text that is refused leaves a
  // partial record behind, which the caller must drop.
  if (common::MsgCode rc = msg.string(env, loc.unitName)) return rc;
  if (common::MsgCode rc = msg.string(env, loc.secondary)) return rc;
  if (common::MsgCode rc = msg.string(env, loc.fileBase)) return rc;
  if (common::MsgCode rc = msg.string(env, loc.owner)) return rc;
  msg.ub4(loc.kind);
  if (common::MsgCode rc = msg.string(env, loc.library)) return rc;
  msg.ub4(loc.unitType);
  // A negative number is sent as its two's complement bits: -1 becomes FF FF FF FF.
  msg.ub4(static_cast<std::uint32_t>(loc.line));
  msg.ub4(static_cast<std::uint32_t>(loc.exception));
  return 0;
}

}  // namespace qz

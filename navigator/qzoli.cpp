// What an attached-library node does through the interpreter: DETACH, and
// the moves a drop asks for. Within one namespace a move is a reorder: a
// namespace holds one library of a name, so the library is detached and
// attached again at its new place, and when that attach fails it is
// attached again at its old place, so a failed move never loses it. Onto
// another namespace the library is attached there as well.
#include <optional>

#include "common/env.h"
#include "common/location.h"
#include "navigator/qzoclasses.h"
#include "navigator/qzonav.h"
#include "ui/qzucx.h"
#include "ui/qzukd.h"
#include "units/qzpal.h"
#include "units/qzpli.h"
#include "units/qzpns.h"

namespace nav {

namespace {

constexpr common::MsgCode kw(unsigned n) { return common::msgcode("qzikw", n); }
constexpr common::MsgCode kAttach = common::msgcode("qzcat", 1);
constexpr common::MsgCode kDetach = common::msgcode("qzcdt", 1);
constexpr unsigned kLib = 22, kAfter = 3, kBefore = 5, kDatabase = 15, kFilesystem = 73, kNoconfirm = 76,
                   kNamespace = 93, kStart = 104, kEnd = 105;

common::MsgCode pending(ui::UiContext& ui) {
  const common::MsgCode last = ui.env().errors().last();
  return last ? last : 1;
}

// Where a library is stored, read before a detach destroys it: its file,
// or the database library of its name.
struct Source {
  std::string name;
  common::LocationRef location;
  explicit Source(const qz::qzpal& al)
      : name(al.name()), location(al.storage ? al.storage->location : nullptr) {}
};

// ATTACH of the library from where it is stored into a namespace at a place.
common::MsgCode attach(ui::UiContext& ui, const Source& from, const qz::qzpns& ns, ui::CommandOption place) {
  std::vector<ui::CommandOption> opts;
  if (from.location && from.location->kind == common::Location::Kind::File) {
    opts.push_back({kw(kLib), {from.location->name}});
    opts.push_back({kw(kFilesystem), {}});
  } else {
    opts.push_back({kw(kLib), {nameArgument(from.name)}, true});
    opts.push_back({kw(kDatabase), {}});
  }
  opts.push_back({kw(kNamespace), {namespaceArgument(ns)}, true});
  opts.push_back(std::move(place));
  // No question about a file name's backslashes: the name is the one it was
  // attached under.
  opts.push_back({kw(kNoconfirm), {}});
  return command(ui, kAttach, opts) == 0 ? 0 : pending(ui);
}

ui::CommandOption before(const qz::qzpal* ref) {
  if (!ref) return {kw(kEnd), {}};
  return {kw(kBefore), {nameArgument(ref->name())}, true};
}

// What the selection of a dragged node stands for: the libraries, by
// namespace and name, since each move replaces the library it moves.
struct Dragged {
  qz::qzpns* ns;
  std::string name;
};

void collect(outline::Outline& o, Node n, std::vector<Dragged>& out) {
  if (qz::qzpal* al = attachedLibraryOf(o, n); al && al->ns) out.push_back({al->ns, al->name()});
}

// The library attached under that name now, null when it went meanwhile.
qz::qzpal* attachedNow(Navigator& nav, const Dragged& d) {
  qz::qzpal* al = qz::qzpns10alfind(nav.ui().env(), *d.ns, d.name, false);
  return al && al->ns == d.ns ? al : nullptr;
}

}  // namespace

std::string libraryArgument(const qz::qzpal& al) {
  const std::string ns = al.ns ? namespaceArgument(*al.ns) : "/";
  return ns + (ns == "/" ? "" : "/") + nameArgument(al.name());
}

common::MsgCode qzolidetach(Navigator& nav, const qz::qzpal& al) {
  const ui::CommandOption o{kw(kLib), {libraryArgument(al)}, true};
  return command(nav.ui(), kDetach, std::span(&o, 1)) == 0 ? 0 : pending(nav.ui());
}

common::MsgCode qzolidetachselected(Navigator& nav, Node heading) {
  outline::Outline& o = nav.outline();
  // Names first: each detach destroys its library and deletes its node.
  std::vector<Dragged> selected;
  for (Node k = o.selectionNext(heading, Relation::FirstChild); k; k = o.selectionNext(k, Relation::After))
    collect(o, k, selected);
  for (const Dragged& d : selected)
    if (qz::qzpal* al = attachedNow(nav, d))
      if (common::MsgCode rc = qzolidetach(nav, *al)) return rc;
  return 0;
}

bool qzolicandrop(Navigator& nav, const std::vector<Node>& dragged) {
  return allOfClasses(nav.outline(), dragged, "qzoli", "qzoal");
}

common::MsgCode qzolimove(Navigator& nav, qz::qzpal& al, qz::qzpns& ns, const qz::qzpal* ref) {
  ui::UiContext& ui = nav.ui();
  if (&al == ref) return 0;
  if (al.ns != &ns) return attach(ui, Source(al), ns, before(ref));
  // Where it stands now: after its predecessor, or first.
  std::size_t at = 0;
  while (at < ns.attached.count() && ns.attached.at(at) != &al) ++at;
  if (at == ns.attached.count()) return 0;
  const qz::qzpal* next = at + 1 < ns.attached.count() ? ns.attached.at(at + 1) : nullptr;
  if (next == ref) return 0;  // already in front of the reference (or last)
  const ui::CommandOption back = at > 0 ? ui::CommandOption{kw(kAfter), {nameArgument(ns.attached.at(at - 1)->name())}, true}
                                        : ui::CommandOption{kw(kStart), {}};
  const Source from(al);
  if (common::MsgCode rc = qzolidetach(nav, al)) return rc;
  const common::MsgCode moved = attach(ui, from, ns, before(ref));
  if (!moved) return 0;
  // Back where it was; the failed attach's error is the one answered.
  attach(ui, from, ns, back);
  return moved;
}

common::MsgCode qzolidrop(Navigator& nav, const std::vector<Node>& dragged, qz::qzpns& ns, const qz::qzpal* ref) {
  outline::Outline& o = nav.outline();
  std::vector<Dragged> libraries;
  for (Node n : dragged) {
    const std::string c = className(o, n);
    if (c == "qzoli") {
      collect(o, n, libraries);
    } else if (c == "qzoal") {
      // The heading stands for its selected libraries.
      for (Node k = o.selectionNext(n, Relation::FirstChild); k; k = o.selectionNext(k, Relation::After))
        collect(o, k, libraries);
    } else {
      break;
    }
  }
  // Found again by name before each move: an earlier move replaced the
  // library it moved (one dragged twice is then in place already).
  for (const Dragged& d : libraries)
    if (qz::qzpal* al = attachedNow(nav, d))
      if (common::MsgCode rc = qzolimove(nav, *al, ns, ref)) return rc;
  return 0;
}

}  // namespace nav

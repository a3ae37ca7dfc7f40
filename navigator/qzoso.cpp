// What stored-unit nodes do with the session: STORE of program units
// dropped on them, LOAD of stored units dropped on program units, the
// grants of EXECUTE on a stored unit, compile, drop, new and the node's
// popup menu. Every name reaches the command line through the command
// formatter or as an SQL identifier, never as typed.
#include <algorithm>
#include <array>
#include <optional>

#include "common/env.h"
#include "db/session.h"
#include "dbobjects/qzddeicd.h"
#include "dbobjects/qzdderun.h"
#include "dbobjects/qzpdb.h"
#include "dbobjects/qzpow.h"
#include "dbobjects/qzpowsync.h"
#include "dialogs/qzudd.h"
#include "dialogs/qzunu.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "navigator/qzoclasses.h"
#include "navigator/qzonav.h"
#include "prefs/resource.h"
#include "toolkit/session.h"
#include "ui/qzucx.h"
#include "ui/qzucxopen.h"
#include "ui/qzukd.h"
#include "ui/qzuswops.h"
#include "ui/qzuswstmt.h"
#include "units/qzpns.h"
#include "units/qzppu.h"

namespace nav {

namespace {

constexpr common::MsgCode kNoUser = common::msgcode("qzoso", 3);
constexpr std::uint32_t kSpecs = 0x54, kBodies = 0xAA;
constexpr std::uint32_t kInvalid = 2;
// The stored-unit menu's items that are no outline command of their own.
constexpr std::uint16_t kMenuEdit = 0x6429, kMenuCompile = 0x6424, kCompileAll = 0x6412;

common::MsgCode kw(int n) { return common::msgcode("qzikw", n); }

common::MsgCode failed(ui::UiContext& ui) { return ui.env().errors().last() ? ui.env().errors().last() : 1; }

std::string connectedUser(ui::UiContext& ui) {
  qz::qzpcx& cx = ui.cx();
  common::ErrorFrame quiet(ui.env().errors());
  if (!cx.connection || !cx.connection->main.service || !qz::qzpocisconnected(ui.env(), cx, 0)) return {};
  return cx.connection->main.service->user();
}

// The selected nodes below a heading (the nodes a dragged heading stands for).
std::vector<Node> selectedBelow(outline::Outline& o, Node heading) {
  std::vector<Node> out;
  for (Node k = o.selectionNext(heading, Relation::FirstChild); k; k = o.selectionNext(k, Relation::After))
    out.push_back(k);
  return out;
}

common::MsgCode storeOne(Navigator& nav, qz::qzppu& u, const std::string& owner, const std::string& user) {
  common::Env& env = nav.ui().env();
  std::string name;
  {
    common::ErrorFrame quiet(env.errors());
    name = qz::qzppugname(env, nav.ui().cx(), u).value_or("");
  }
  std::vector<ui::CommandOption> opts;
  opts.push_back({kw((u.kind & qz::kQzppuPackagesAndBodies & 0xC) ? 28 : 46), {name}});
  if ((u.kind & qz::kQzppuSpecs) && !(u.kind & qz::kQzppuBodies)) opts.push_back({kw(44), {}});
  else if (u.kind & qz::kQzppuBodies) opts.push_back({kw(7), {}});
  if (owner != user) opts.push_back({kw(103), {owner}});
  return command(nav.ui(), common::msgcode("qzcsr", 1), opts) == 0 ? 0 : failed(nav.ui());
}

qz::qzpso* unitRecord(ui::UiContext& ui, const StoredUnitKey& key, qz::qzpow*& owner) {
  qz::qzpdb* db = ui.cx().databaseNode.get();
  owner = db ? qz::qzpowifind(*db, key.owner) : nullptr;
  return owner ? qz::qzpsoifind(*owner, key.name, key.kind) : nullptr;
}

// The outline's command ids in the stored-unit menu with the enable-word
// bits that turn them on (outline/commands.cpp).
struct MenuItem {
  std::uint16_t id;
  std::uint32_t bit;
};
constexpr std::array<MenuItem, 6> kMenu{{{0x6411, 0x1000}, {kMenuEdit, 0x1000}, {kMenuCompile, 0x4000},
                                          {0x6403, 0x8}, {0x6401, 0x2}, {0x6413, 0x8000}}};

}  // namespace

std::string qzosouser(ui::UiContext& ui) { return connectedUser(ui); }

bool qzosocandrop(Navigator& nav, const std::vector<Node>& dragged) {
  return allOfClasses(nav.outline(), dragged, "qzopu", "qzops");
}

common::MsgCode qzosodrop(Navigator& nav, const std::vector<Node>& dragged, const std::string& owner) {
  outline::Outline& o = nav.outline();
  const std::string user = connectedUser(nav.ui());
  for (Node n : dragged) {
    const std::string c = className(o, n);
    std::vector<Node> units;
    if (c == "qzopu") units.push_back(n);
    else if (c == "qzops") units = selectedBelow(o, n);
    else {
      nav.ui().env().errors().push(common::msgcode("qzogn", 1));
      return common::msgcode("qzogn", 1);
    }
    for (Node k : units)
      if (qz::qzppu* u = unitOf(nav, k))
        if (common::MsgCode rc = storeOne(nav, *u, owner, user)) return rc;
  }
  return 0;
}

common::MsgCode qzosoload(Navigator& nav, const StoredUnitKey& unit, qz::qzpns& ns) {
  ui::UiContext& ui = nav.ui();
  std::vector<ui::CommandOption> opts;
  opts.push_back({kw(90), {}});
  // OWNER.NAME with each part written as the command line needs it.
  opts.push_back({kw(37), {ui::quoteArgument(unit.owner) + "." + ui::quoteArgument(unit.name)}, true});
  // Into the session's current namespace unless another is named.
  if (&ns != ui.cx().currentNamespace) opts.push_back({kw(93), {namespaceArgument(ns)}, true});
  const bool spec = unit.kind & kSpecs, body = unit.kind & kBodies;
  if (spec && !body) opts.push_back({kw(44), {}});
  else if (body && !spec) opts.push_back({kw(7), {}});
  return command(ui, common::msgcode("qzclo", 1), opts) == 0 ? 0 : failed(ui);
}

common::MsgCode qzosocompile(Navigator& nav, const StoredUnitKey& unit, bool all) {
  ui::UiContext& ui = nav.ui();
  if (!all) {
    // Only an invalid unit is compiled: its state is read when not known.
    qz::qzpow* owner = nullptr;
    qz::qzpso* u = unitRecord(ui, unit, owner);
    if (!u) return 0;
    if (common::MsgCode rc = qz::qzpsoattrs(ui.env(), *owner, *u, qz::kQzpsoStatus)) return rc;
    if (u->state != kInvalid) return 0;
  }
  return ui::compileStored(ui, unit.kind, unit.owner, unit.name, unit.owner == connectedUser(ui));
}

common::MsgCode qzosodropunit(Navigator& nav, const StoredUnitKey& unit) {
  ui::UiContext& ui = nav.ui();
  return ui::dropStored(ui, unit.kind, unit.owner, unit.name, unit.owner == connectedUser(ui));
}

bool qzosonew(Navigator& nav, const std::string& owner) {
  ui::UiContext& ui = nav.ui();
  qz::qzpdb* db = ui.cx().databaseNode.get();
  dialogs::UnitPlace place{.module = "qzunp", .stored = true, .owner = db ? qz::qzpowifind(*db, owner) : nullptr};
  dialogs::NewUnitDialog* dlg = dialogs::NewUnitDialog::instantiate(ui, place);
  if (!dlg) return false;
  const dialogs::CreatedUnit made = dlg->run();
  if (!made) return dlg->cancelled();
  return ui::openStoredUnitEditor(ui, made.owner ? made.owner->name : owner, made.storedName, made.storedKind) !=
         nullptr;
}

bool qzosopopup(Navigator& nav, const StoredUnitKey& unit, outline::NodeEventRecord& e, std::uint32_t enableWord) {
  ui::UiContext& ui = nav.ui();
  outline::Outline& o = nav.outline();
  std::vector<std::uint16_t> disabled;
  for (const MenuItem& m : kMenu)
    if (!(enableWord & m.bit)) disabled.push_back(m.id);
  std::uint16_t chosen = 0;
  prefs::LoadError error;
  const toolkit::Status st = ui.session().showPopup(ui.layouts(), "qzumn_spu", e.popupView, e.x, e.y, disabled, chosen, error);
  if (st == toolkit::Status::Cancelled) return true;
  if (st != toolkit::Status::Ok) {
    ui.pushStatus(st);
    return false;
  }
  if (chosen == kMenuEdit) return ui::openStoredUnitEditor(ui, unit.owner, unit.name, unit.kind) != nullptr;
  // The rest act on the selection as the outline's commands do; the node
  // the menu was asked for is part of it.
  const std::vector<Node> sel = o.selection();
  if (std::find(sel.begin(), sel.end(), e.node) == sel.end()) o.select(e.node, true, true);
  o.command(chosen == kMenuCompile ? kCompileAll : chosen);
  return true;
}

common::MsgCode qzosogrant(ui::UiContext& ui, const StoredUnitKey& unit) {
  auto grantees = [&ui, unit](std::string_view) -> std::optional<std::vector<std::string>> {
    struct Sink : qz::qzddesink {
      std::vector<std::string> names;
      int grantee(qz::qzddecontext*, std::string_view name) override {
        names.emplace_back(name);
        return 0;
      }
    } sink;
    if (qz::qzdde4run(ui.env(), ui.cx(), "PROGUNIT_GRANTEES", sink, nullptr, unit.owner, unit.name)) return std::nullopt;
    return std::move(sink.names);
  };
  // A grantee added was typed: it must be a user name. One removed came
  // from the dictionary as it is spelt there.
  auto access = [&ui, unit](std::string_view, std::string_view user, bool grant) -> common::MsgCode {
    std::optional<std::string> grantee = grant ? ui::sqlGrantee(user) : ui::sqlIdentifier(user);
    if (!grantee) {
      ui.env().errors().push(kNoUser, {std::string(user)});
      return kNoUser;
    }
    const std::string object = ui::sqlName(unit.owner, unit.name, unit.owner == connectedUser(ui));
    return ui::interpretCommand(ui, ui::grantStatement(object, *grantee, grant)) == 0 ? 0 : failed(ui);
  };
  return dialogs::AccessDialog::open(ui, unit.name, grantees, access) ? 0 : failed(ui);
}

}  // namespace nav

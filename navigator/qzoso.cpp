// What stored-unit nodes do with the session: STORE of program units
// dropped on them, LOAD of stored units dropped on program units, and the
// grants of EXECUTE on a stored unit. Every name reaches the command line
// through the command formatter or as an SQL identifier, never as typed.
#include <optional>

#include "common/env.h"
#include "db/session.h"
#include "dbobjects/qzddeicd.h"
#include "dbobjects/qzdderun.h"
#include "dialogs/qzudd.h"
#include "foundation/qzpcx.h"
#include "foundation/qzpoc.h"
#include "navigator/qzoclasses.h"
#include "navigator/qzonav.h"
#include "ui/qzucx.h"
#include "ui/qzukd.h"
#include "ui/qzuswstmt.h"
#include "units/qzpns.h"
#include "units/qzppu.h"

namespace nav {

namespace {

constexpr common::MsgCode kNoUser = common::msgcode("qzoso", 3);
constexpr std::uint32_t kSpecs = 0x54, kBodies = 0xAA;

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

}  // namespace

bool qzosocandrop(Navigator& nav, const std::vector<Node>& dragged) {
  if (dragged.empty()) return false;
  for (Node n : dragged) {
    const std::string c = className(nav.outline(), n);
    if (c != "qzopu" && c != "qzops") return false;
  }
  return true;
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
  if (&ns != ui.cx().currentNamespace) opts.push_back({kw(93), {qz::qzpnspath(ui.env(), ns)}});
  const bool spec = unit.kind & kSpecs, body = unit.kind & kBodies;
  if (spec && !body) opts.push_back({kw(44), {}});
  else if (body && !spec) opts.push_back({kw(7), {}});
  return command(ui, common::msgcode("qzclo", 1), opts) == 0 ? 0 : failed(ui);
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

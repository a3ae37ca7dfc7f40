// The Libraries heading (tool sessions): one node per library opened for
// editing, each holding the Program Units and Attached Libraries headings
// of the library's namespace. Opening and closing reach the tree through
// the session's observers; paste puts units into the library, close and
// save are interpreter commands.
#include <algorithm>
#include <functional>

#include "common/env.h"
#include "common/observers.h"
#include "foundation/qzpcx.h"
#include "navigator/qzoclasses.h"
#include "navigator/qzoclip.h"
#include "navigator/qzonav.h"
#include "ui/qzucx.h"
#include "units/qzpns.h"
#include "units/qzpol.h"
#include "units/qzppu.h"
#include "dialogs/qzuad.h"
#include "dialogs/qzumn.h"
#include "ui/qzucxopen.h"

// Qt's after the engine's: they have members named like Qt's keyword macros.
#include <QTimer>
#include <QWidget>

namespace nav {

namespace {

struct LibrariesData : NodeData {
  qz::qzpns* ns = nullptr;
};

struct OpenData : NodeData {
  qz::qzpol* library = nullptr;
};

int libraryCommand(Navigator& nav, qz::qzpol& ol, std::string_view verb, common::MsgCode extra = 0) {
  std::vector<ui::CommandOption> o{{common::msgcode("qzikw", 22), {ol.name()}}};
  if (extra) o.push_back({extra, {}});
  return command(nav.ui(), common::msgcode(verb, 1), o);
}

// CREATE of a library without a name yet, opened in the namespace.
int createLibrary(Navigator& nav, qz::qzpns* ns) {
  const std::vector<ui::CommandOption> o{{common::msgcode("qzikw", 22), {"\"\""}, true},
                                         {common::msgcode("qzikw", 93), {ns ? namespaceArgument(*ns) : "/"}, true}};
  return command(nav.ui(), common::msgcode("qzccr", 1), o);
}

// Closes the library; a modified one asks first: save (yes), discard (no)
// or keep it open (cancel, nothing is closed). 0 also when kept.
int closeLibrary(Navigator& nav, qz::qzpol& ol) {
  common::MsgCode how = common::msgcode("qzikw", 76);
  if (ol.modified()) {
    const std::string name = ol.name();
    const std::string_view args[] = {name};
    const int answer = nav.ui().confirm3(common::msgcode("qzool", 2), args);
    if (answer == 2) return 0;
    if (answer == 0) how = common::msgcode("qzikw", 96);
    if (answer == 1 && !ol.storage) {
      // Never saved: the save dialog asks where it goes, and once it is
      // saved there the close goes on. Cancel there keeps it open.
      if (!dialogs::saveUnplacedLibrary(nav.ui(), ol)) return 0;
      return libraryCommand(nav, ol, "qzccl", how);
    }
  }
  return libraryCommand(nav, ol, "qzccl", how);
}

// Compiles the library's units in the compile dialog: every one, or only
// those without a current compiled form.
int compileLibrary(Navigator& nav, qz::qzpol& ol, bool onlyNotCompiled) {
  std::vector<qz::qzppu*> units;
  if (ol.ns)
    for (qz::qzppu* u : ol.ns->units)
      if (u && !u->parent && !u->is(qz::kQzppuDependencyStub) && !(onlyNotCompiled && qz::qzppucompiledunit(*u)))
        units.push_back(u);
  if (units.empty()) return 0;
  return ui::compileInDialog(nav.ui(), units) ? 0 : 1;
}

// The library's namespace got a new name (a save under another name): the
// node shows it at once.
common::MsgCode onLibraryNamespace(common::Env&, void* data, std::uint32_t bits, void*, void*) {
  auto& d = *static_cast<OpenData*>(data);
  if (!d.nav || !d.library || !(bits & qz::kQzpnsEvRenamed)) return 0;
  outline::Outline& o = d.nav->outline();
  outline::NodeDisplay disp;
  if (o.nodeDisplay(d.node, disp) != outline::Status::Ok) return 0;
  disp.label = d.library->name();
  o.setNodeDisplay(d.node, disp);
  o.refresh(false);
  return 0;
}

// A save of a library that has no place yet: the save dialog asks where it
// goes (its OK saves it there). It opens once the command is done: its own
// events would show and clear the save's error while the command runs, and a
// close that asked for the save would then go on and close the library.
void askWhereToSave(Navigator& nav, qz::qzpol& ol) {
  ui::UiContext* u = &nav.ui();
  QWidget* tree = u->session().widget(nav.outline().view());
  if (!tree) return;
  QTimer::singleShot(0, tree, [u, library = &ol] {
    // Still open, and still without a place.
    qz::qzpcxattrs a;
    a.mask = {qz::kQzpcxMore, qz::w2::kAllOpen, 0};
    if (qz::qzpcxget(u->cx(), a) || !a.allOpen) return;
    if (std::find(a.allOpen->begin(), a.allOpen->end(), library) == a.allOpen->end() || library->storage) return;
    dialogs::OpenSaveDialog::open(*u, nullptr, library);
    u->showErrors();
  });
}

Node library(Navigator& nav, Node heading, qz::qzpol& ol) {
  ClassProcs procs;
  procs.display = [](Navigator&, Node, const Request& r, outline::NodeDisplay& out) {
    auto d = std::make_shared<OpenData>();
    d->library = static_cast<qz::qzpol*>(r.object);
    if (d->library->ns) d->watch(d->library->ns->observers, qz::kQzpnsEvRenamed, onLibraryNamespace);
    out.label = d->library->name();
    out.icon = 6;
    fill(out, d, false, outline::kHasChildren);
    return true;
  };
  procs.event = [](Navigator& nav, outline::NodeEventRecord& e) {
    auto* d = dataOf<OpenData>(nav.outline(), e.node);
    if (!d || !d->library) return;
    using E = outline::NodeEvent;
    qz::qzpol& ol = *d->library;
    int rc = -1;
    switch (e.code) {
      case E::Paste:
        if (pasteUnits(nav, ol.ns) == 0) e.handled = outline::kHandled;
        break;
      case E::New:
        rc = createLibrary(nav, ol.ns ? ol.ns->parent : nullptr);
        break;
      case E::Open:
        // Enter on the library makes a new unit in it.
        if (e.headingActs && ol.ns) rc = newUnit(nav, ol.ns);
        break;
      case E::Delete:
      case E::Cut:
      case E::Clear:
      case E::CloseLibrary:
        rc = closeLibrary(nav, ol);
        break;
      case E::SaveLibrary:
        rc = libraryCommand(nav, ol, "qzcsa");
        break;
      case E::Revert: {
        const std::string name = ol.name();
        const std::string_view args[] = {name};
        rc = nav.ui().confirm(common::msgcode("qzool", 1), args) == 1 ? libraryCommand(nav, ol, "qzcrv") : 0;
        break;
      }
      case E::Generate:
        rc = libraryCommand(nav, ol, "qzcge");
        break;
      case E::SaveAs:
        // Modal: the choice is made before the node's event ends.
        dialogs::OpenSaveDialog::run(nav.ui(), nullptr, &ol);
        rc = 0;
        break;
      case E::CompileNotCompiled:
      case E::CompileAll:
      case E::CompileAllLibraries:
        rc = compileLibrary(nav, ol, e.code == E::CompileNotCompiled);
        break;
      case E::OpenLibraryInto:
        dialogs::OpenSaveDialog::run(nav.ui(), ol.ns ? ol.ns->parent : nullptr);
        rc = 0;
        break;
      case E::EnableWord:
        if (clipboardHolds(nav, kClipUnits)) e.enableWord |= 0x2000;
        // What an opened library does itself.
        e.enableWord |= 0x1 | 0x2 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x4000 | 0x10000 | 0x40000;
        break;
      default: break;
    }
    if (rc == 0) e.handled = outline::kHandled;
  };
  Request r;
  r.object = &ol;
  Node n = createNode(nav, "qzool", procs, r, heading, Relation::LastChild);
  if (n && ol.ns) {
    Request inside;
    inside.ns = ol.ns;
    qzopscreate(nav, n, Relation::LastChild, inside);
    qzoalcreate(nav, n, Relation::LastChild, inside);
  }
  return n;
}

common::MsgCode onSession(common::Env&, void* data, std::uint32_t bits, void* sender, void*) {
  auto& d = *static_cast<LibrariesData*>(data);
  auto* ol = static_cast<qz::qzpol*>(sender);
  if (!d.nav || !ol) return 0;
  outline::Outline& o = d.nav->outline();
  if (bits & qz::kQzpolEvNoStorage) {
    // Only for the libraries opened in this heading's namespace.
    if (ol->ns && ol->ns->parent == d.ns && !ol->storage) askWhereToSave(*d.nav, *ol);
    return 0;
  }
  if (bits & qz::kQzpolEvClosing) {
    for (Node c = o.next(d.node, Relation::FirstChild); c; c = o.next(c, Relation::After))
      if (auto* od = dataOf<OpenData>(o, c); od && od->library == ol) {
        od->library = nullptr;
        o.deleteNode(c);
        break;
      }
  } else if (bits & qz::kQzpolEvOpened) {
    for (std::size_t i = 0; i < d.ns->open.count(); ++i)
      if (d.ns->open.at(i) == ol) library(*d.nav, d.node, *ol);
  }
  o.refresh(false);
  return 0;
}

}  // namespace

Node qzolscreate(Navigator& nav, Node ref, Relation where, const Request& r) {
  ClassProcs procs;
  procs.display = [](Navigator& nav, Node, const Request& r, outline::NodeDisplay& out) {
    auto d = std::make_shared<LibrariesData>();
    d->ns = r.ns ? r.ns : nav.ui().cx().rootNamespace;
    if (nav.ui().cx().observers) d->watch(*nav.ui().cx().observers, qz::kQzpolEvOpened | qz::kQzpolEvClosing | qz::kQzpolEvNoStorage,
                 onSession);
    fill(out, d, true, outline::kHasChildren);
    return true;
  };
  procs.event = [](Navigator& nav, outline::NodeEventRecord& e) {
    auto* d = dataOf<LibrariesData>(nav.outline(), e.node);
    if (!d) return;
    outline::Outline& o = nav.outline();
    using E = outline::NodeEvent;
    auto eachSelected = [&](const std::function<int(qz::qzpol&)>& fn) {
      for (Node c = o.selectionNext(e.node, Relation::FirstChild); c; c = o.selectionNext(c, Relation::After))
        if (auto* od = dataOf<OpenData>(o, c); od && od->library && fn(*od->library) != 0) return;
      e.handled = outline::kHandled;
    };
    switch (e.code) {
      case E::New:
        if (createLibrary(nav, d->ns) == 0) e.handled = outline::kHandled;
        break;
      case E::Delete:
      case E::Cut:
      case E::Clear:
      case E::CloseLibrary:
        eachSelected([&](qz::qzpol& ol) { return closeLibrary(nav, ol); });
        break;
      case E::CompileNotCompiled:
      case E::CompileAllLibraries:
      case E::CompileAll:
        eachSelected([&](qz::qzpol& ol) { return compileLibrary(nav, ol, e.code == E::CompileNotCompiled); });
        break;
      case E::OpenLibraryInto:
        dialogs::OpenSaveDialog::run(nav.ui(), d->ns);
        e.handled = outline::kHandled;
        break;
      case E::EnableWord:
        e.enableWord |= 0x1 | 0x2 | 0x100 | 0x400 | 0x800 | 0x4000 | 0x40000;
        break;
      default: break;
    }
  };
  Node n = createNode(nav, "qzols", procs, r, ref, where);
  auto* d = n ? dataOf<LibrariesData>(nav.outline(), n) : nullptr;
  if (d && d->ns)
    for (std::size_t i = 0; i < d->ns->open.count(); ++i)
      if (qz::qzpol* ol = d->ns->open.at(i)) library(nav, n, *ol);
  return n;
}

}  // namespace nav

// The conversion summary window.
#include "dialogs/qzzsm.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <any>
#include <string>

#include "common/env.h"
#include "convert/qzpcv.h"
#include "convert/qzzcx.h"
#include "convert/qzzcxlog.h"
#include "dialogs/qzzcv.h"
#include "dialogs/qzzcw.h"
#include "dialogs/qzzop.h"
#include "toolkit/editor.h"
#include "ui/qzucx.h"
#include "foundation/qzprf.h"
#include "ui/qzupw.h"
#include "units/qzpmg.h"
#include "units/qzppu.h"
#include "units/qzppucomp.h"

namespace dialogs {
namespace {

using namespace qz;

// A node of the tree: what it shows and the object it stands for.
struct Entry {
  // The order matters: makeOutline() gives children to types up to Unit, so the leaf types must
  // stay after it.
  enum Type { Root = 0, Unit = 1, Message = 2, Item = 3 } type = Unit;
  // Borrowed pointers. Message and item entries carry their unit as well; the root has none, so
  // openNode() does nothing for it. refreshUnit() and forgetUnit() remove nodes whose objects are
  // replaced or destroyed.
  qzppu* unit = nullptr;
  const qzpmg* message = nullptr;
  qzpcv* item = nullptr;
  std::string label;
};

// Messages every compile of a version-1 unit gives, which tell nothing.
bool shown(const qzpmg& m) { return m.number != 0 && m.number != 215 && m.number != 230 && m.number != 503; }

std::string cut(std::string s) {
  if (s.size() > 120) s.resize(120);
  return s;
}

}  // namespace

const ModuleInfo SummaryWindow::kInfo{"qzzsm", 4, -1, -1, -1};

SummaryWindow::SummaryWindow(ui::UiContext& ui) : Dialog(ui, kInfo) {}
SummaryWindow::~SummaryWindow() = default;

SummaryWindow* SummaryWindow::open(ui::UiContext& ui, std::shared_ptr<qzzcx> record, std::string_view title) {
  // An open summary is never reused: each finished run gets its own.
  SummaryWindow* w = nullptr;
  // A closed summary is used again, the last one found; open ones are passed over, so two runs can
  // show two summaries.
  for (const std::shared_ptr<Dialog>& d : ui.dialogRecords)
    if (d->resource() == kInfo.name && !d->isOpen()) w = static_cast<SummaryWindow*>(d.get());
  if (!w) {
    const prefs::ResourceFile* file = record->resources ? qzprfopen(ui.env(), *record->resources) : nullptr;
    if (!file) return nullptr;
    w = static_cast<SummaryWindow*>(loadFrom(ui, *file, kInfo.name, &make<SummaryWindow>, nullptr));
    if (!w) return nullptr;
    // The tree is made once per window and stays with it when it is reused. A window without one
    // is destroyed, so a later open() does not pick it up.
    if (!w->makeOutline()) {
      w->destroy();
      return nullptr;
    }
  }
  w->set(cvNoOpener());
  const std::string name = record->title.value_or("");
  std::string t(title);
  if (!name.empty()) t.append(" - ").append(name);
  w->status(w->session().setTitle(w->window(), t));
  // Set before show(), because prepare() builds nothing without a record. The name had to be read
  // from the record before this move.
  w->record_ = std::move(record);
  if (w->show()) return nullptr;
  return w;
}

bool SummaryWindow::makeOutline() {
  toolkit::Status st = toolkit::Status::Ok;
  outline_ = outline::Outline::create(session(), session().findView(window(), "summary"), st);
  if (!outline_) {
    status(st);
    return false;
  }
  outline::ClassSpec spec;
  spec.name = "qzzsn";
  // Turns the Entry given to createNode() into a display. The copy stored in d.data is what data()
  // later returns for the node; a request of another type is refused.
  spec.display = [](outline::Outline&, outline::Node, const std::any& request, outline::NodeDisplay& d) {
    const auto* e = std::any_cast<Entry>(&request);
    if (!e) return false;
    d.label = e->label;
    d.style = e->type <= Entry::Unit ? outline::kHasChildren : 0;
    d.data = *e;
    return true;
  };
  // The window owns the outline and the outline keeps this handler, so a shared pointer here would
  // keep the window alive through a cycle. weak_from_this() needs a window already held by a
  // shared pointer, so this cannot run in the constructor.
  std::weak_ptr<Dialog> weak = weak_from_this();
  spec.event = [weak](outline::Outline& o, outline::NodeEventRecord& r) {
    auto self = std::static_pointer_cast<SummaryWindow>(weak.lock());
    if (!self) return;
    if (r.code == outline::NodeEvent::Open) {
      self->openNode(r.node);
      r.handled |= outline::kHandled;
    } else if (r.code == outline::NodeEvent::Popup) {
      self->popup(r);
      r.handled |= outline::kHandled;
    }
  };
  outline_->createClass(std::move(spec));
  return true;
}

void SummaryWindow::build() {
  outline::Outline& o = *outline_;
  const outline::ClassId cls = o.findClass("qzzsn");
  common::Env& env = owner().env();
  const outline::Node root = o.createNode(cls, Entry{Entry::Root, nullptr, nullptr, nullptr, {}}, {},
                                          outline::Relation::LastChild);
  if (!root) return;
  o.setRoot(root);
  for (qzppu* u : record_->units) {
    Entry unit{Entry::Unit, u, nullptr, nullptr, cut(qzzcxgpuname(env, *u))};
    const outline::Node un = o.createNode(cls, unit, root, outline::Relation::LastChild);
    if (!un) continue;
    // The unit reports its destruction to onUnit(), and watched_ lists it so that unwatch() can
    // take the observer off. A unit whose node was not made is not watched.
    u->observers.add(kQzppuEvDestroy, &SummaryWindow::onUnit, this, u);
    watched_.push_back(u);
    addEntries(un, u);
  }
}

void SummaryWindow::addEntries(outline::Node un, qzppu* u) {
  outline::Outline& o = *outline_;
  const outline::ClassId cls = o.findClass("qzzsn");
  common::Env& env = owner().env();
  // Messages come first, then items, both in the order of the unit's lists. Messages that shown()
  // rejects, empty slots and items of kind kQzpcvNone get no line.
  for (const std::unique_ptr<qzpmg>& m : u->messages)
    if (m && shown(*m))
      o.createNode(cls, Entry{Entry::Message, u, m.get(), nullptr, cut(qzzcxmformat(env, *record_, *m))}, un,
                   outline::Relation::LastChild);
  if (qzpcvlist* items = qzpcvgcvlist(env, *u))
    for (const std::unique_ptr<qzpcv>& i : *items) {
      if (!i || i->kind == kQzpcvNone) continue;
      const std::optional<std::string> line = qzzcxcformat(env, *record_, *i);
      o.createNode(cls, Entry{Entry::Item, u, nullptr, i.get(), cut(line.value_or(""))}, un,
                   outline::Relation::LastChild);
    }
}

// Runs after a compile, when the message pointers in the old nodes may be stale: the unit's
// children are deleted and made again from its lists. The item must not be null, because message
// entries hold a null item and would match it.
void SummaryWindow::refreshUnit(qzppu* unit, const qzpcv* item) {
  if (!outline_ || !record_) return;
  outline::Outline& o = *outline_;
  using R = outline::Relation;
  for (outline::Node n = o.next(o.root(), R::FirstChild); n; n = o.next(n, R::After)) {
    auto* e = std::any_cast<Entry>(o.data(n));
    if (!e || e->unit != unit) continue;
    // The unit's line tells its state after the compile.
    e->label = cut(qzzcxgpuname(owner().env(), *unit));
    // The label lives in two places, the Entry that fitLines() measures and the display that is
    // drawn, so both get the new text.
    outline::NodeDisplay d;
    if (o.nodeDisplay(n, d) == outline::Status::Ok) {
      d.label = e->label;
      o.setNodeDisplay(n, d);
    }
    while (outline::Node c = o.next(n, R::FirstChild)) o.deleteNode(c);
    addEntries(n, unit);
    o.refresh(false);
    for (outline::Node c = o.next(n, R::FirstChild); c; c = o.next(c, R::After))
      if (const auto* ce = std::any_cast<Entry>(o.data(c)); ce && ce->item == item) {
        o.showNode(c);
        o.select(c, true, true);
      }
    return;
  }
}

common::MsgCode SummaryWindow::onUnit(common::Env&, void* data, std::uint32_t bits, void*, void* unit) {
  if (bits & kQzppuEvDestroy) static_cast<SummaryWindow*>(data)->forgetUnit(static_cast<qzppu*>(unit));
  return 0;
}

void SummaryWindow::forgetUnit(qzppu* unit) {
  // The unit leaves watched_, the record and the tree, so that unwatch() and a later build() do
  // not touch it. The walk ends with the deletion, since the next step would start from a deleted
  // node.
  std::erase(watched_, unit);
  if (record_) std::erase(record_->units, unit);
  if (!outline_) return;
  outline::Outline& o = *outline_;
  for (outline::Node n = o.next(o.root(), outline::Relation::FirstChild); n; n = o.next(n, outline::Relation::After)) {
    const auto* e = std::any_cast<Entry>(o.data(n));
    if (e && e->unit == unit) {
      o.deleteNode(n);
      o.refresh(false);
      return;
    }
  }
}

// Both cancel() and freed() call this; a second call finds the list empty and does nothing.
void SummaryWindow::unwatch() {
  for (qzppu* u : watched_) u->observers.remove(this);
  watched_.clear();
}

void SummaryWindow::prepare() {
  if (!outline_ || !record_) return;
  build();
  fitLines();
}

void SummaryWindow::fitLines() {
  QWidget* top = session().widget(window());
  QWidget* tree = session().widget(outline_->view());
  // A window shown before keeps the size it has (the user's).
  if (!top || !tree || top->testAttribute(Qt::WA_Resized)) return;
  const QFontMetrics fm(tree->font());
  int widest = 0;
  outline::Outline& o = *outline_;
  for (outline::Node u = o.next(o.root(), outline::Relation::FirstChild); u; u = o.next(u, outline::Relation::After)) {
    if (const auto* e = std::any_cast<Entry>(o.data(u))) widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(e->label)));
    for (outline::Node c = o.next(u, outline::Relation::FirstChild); c; c = o.next(c, outline::Relation::After))
      if (const auto* e = std::any_cast<Entry>(o.data(c)))
        widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(e->label)) + 24);
  }
  // Two levels of indentation, the icons, the scroll bar and the frames.
  const int title = QFontMetrics(QApplication::font()).horizontalAdvance(top->windowTitle()) + 160;
  QSize want = top->sizeHint().expandedTo(QSize(std::max(widest + 120, title), fm.lineSpacing() * 20 + 80));
  // A free area of 1920x1040 allows at most 1904x992.
  if (const QScreen* screen = top->screen()) want = want.boundedTo(screen->availableGeometry().adjusted(0, 0, -16, -48).size());
  top->resize(want);
}

void SummaryWindow::popup(const outline::NodeEventRecord& r) {
  const auto* e = std::any_cast<Entry>(outline_->data(r.node));
  if (!e || !record_ || !record_->resources) return;
  const prefs::ResourceFile* file = qzprfopen(owner().env(), *record_->resources);
  if (!file) return;
  // The bar's actions on the entry the menu was asked for; those that do
  // not apply to it are greyed.
  std::vector<std::uint16_t> disabled;
  if (!e->unit) disabled.push_back(kCmdOpenEntry);
  if (!e->item || cvTopic(e->item->kind).empty()) disabled.push_back(kCmdExplainEntry);
  if (!e->item || e->item->applied()) disabled.push_back(kCmdConvertEntry);
  // button() works on the selection, not on the event's node, so the entry is selected before a
  // command is passed on.
  outline_->select(r.node, true, true);
  std::uint16_t chosen = 0;
  prefs::LoadError error;
  const toolkit::Status st =
      session().showPopup(*file, "qzzsm_popup", r.popupView ? r.popupView : outline_->view(), r.x, r.y, disabled, chosen, error);
  if (st == toolkit::Status::Cancelled) return;
  if (st != toolkit::Status::Ok) {
    status(st);
    return;
  }
  if (chosen == kCmdOpenEntry) button(kOpen);
  else if (chosen == kCmdExplainEntry) button(kExplain);
  else if (chosen == kCmdConvertEntry) button(kConvert);
}

void SummaryWindow::button(int index) {
  if (!outline_) return;
  const std::vector<outline::Node> chosen = outline_->selection();
  if (chosen.empty()) return;
  // With several entries selected, the first alone is acted on.
  const auto* e = std::any_cast<Entry>(outline_->data(chosen.front()));
  if (!e) return;
  switch (index) {
    case kOpen: openNode(chosen.front()); break;
    case kExplain:
      if (e->item) cvExplain(owner(), *e->item);
      break;
    case kConvert:
      // The confirmation window shows the change; its Convert applies it.
      // It runs modal: nothing can take the unit away while it is up.
      if (e->item && e->unit && !e->item->applied() && record_) {
        // Taken out of the entry, which belongs to a tree node, so the steps after the modal
        // window do not depend on that node.
        qzppu* unit = e->unit;
        qzpcv* item = e->item;
        if (ConfirmWindow* c = ConfirmWindow::open(owner(), record_, *unit, *item)) c->runModal();
        // Converted: the unit is compiled as a run compiles what it
        // applied, and its entries show the item converted and the
        // messages the compile left.
        if (item->applied() && std::find(watched_.begin(), watched_.end(), unit) != watched_.end()) {
          qzppucompile(owner().env(), *unit);
          refreshUnit(unit, item);
        }
      }
      break;
    default: break;
  }
}

void SummaryWindow::openNode(outline::Node node) {
  if (!outline_) return;
  const auto* e = std::any_cast<Entry>(outline_->data(node));
  if (!e || !e->unit) return;
  // Made at the first use and kept, so later entries open in the same editor.
  if (!editor_) editor_ = std::make_unique<ui::ProgramUnitEditor>(owner());
  if (!editor_->loaded()) return;
  editor_->open(*e->unit);
  // Units and messages just open the text; an item also places the caret.
  if (!e->item || !editor_->copy()) return;
  namespace ed = toolkit::editor;
  ed::Attributes a;
  a.mask = ed::Caret;
  a.caret = {static_cast<int>(std::max<std::uint32_t>(e->item->line, 1)),
             static_cast<int>(e->item->column > 0 ? e->item->column - 1 : 0)};
  status(ed::set(session(), editor_->editorView(), a));
}

void SummaryWindow::other(toolkit::Event& e) {
  if (e.code == toolkit::EventCode::MenuCommand) {
    // Ids in the outline's own range are passed to the outline, so its commands work from the
    // window's menu.
    const auto id = static_cast<std::uint16_t>(e.word2);
    if (id == kCmdClose) cancel();
    else if (id == kCmdHelp) owner().help(kInfo.name);
    else if (id == kCmdOptions && record_) OptionsDialog::open(owner(), record_);
    else if (id >= outline::kFirstCommand && id <= outline::kLastCommand && outline_) outline_->command(id);
  } else if (e.code == toolkit::EventCode::Activated && outline_) {
    outline_->activate();
  }
}

common::MsgCode SummaryWindow::cancel() {
  // The tree goes before the record whose units and items it shows.
  unwatch();
  if (outline_)
    if (outline::Node root = outline_->root()) outline_->deleteNode(root);
  // outline_ and editor_ stay, so open() can take this closed window again.
  record_.reset();
  return close();
}

void SummaryWindow::freed() {
  // The observers go first, since a unit destroyed later would otherwise call into a freed window.
  // The tree goes before the record whose units its entries point to.
  unwatch();
  outline_.reset();
  record_.reset();
  editor_.reset();
}

}  // namespace dialogs

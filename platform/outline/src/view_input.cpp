// The tree view's side: user input on the outline becomes node events.
// Opening a node (Enter, double click), expanding and collapsing, the
// selection, the context menu (pointer or menu key) and label editing (F2,
// when the outline allows it and the node's label is editable); type-ahead
// is the view's own keyboard search over the labels.
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include "tree_model.h"

namespace outline {
namespace {

class LabelDelegate : public QStyledItemDelegate {
 public:
  LabelDelegate(Outline::Impl& o, QObject* parent) : QStyledItemDelegate(parent), o_(o) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    NodeEventRecord e;
    e.code = NodeEvent::LabelEditBegins;
    e.node = o_.handle(o_.slotOf(index));
    o_.deliver(e);
    if (!o_.node(e.node)) return nullptr;  // the node went meanwhile
    return QStyledItemDelegate::createEditor(parent, option, index);
  }

 private:
  Outline::Impl& o_;
};

// Keys of the view and double clicks of its viewport. Enter and double
// click open the node (Shift: in a new editor), Delete deletes the
// selection, the menu key and Shift+F10 ask for the node's popup menu.
class ViewInput : public QObject {
 public:
  explicit ViewInput(Outline::Impl& o) : o_(o) {}

  bool eventFilter(QObject* watched, QEvent* ev) override {
    // Only input is looked at: other events come while the view is being
    // destroyed, when it is a tree view no longer.
    if (ev->type() != QEvent::MouseButtonDblClick && ev->type() != QEvent::KeyPress) return false;
    QTreeView* v = o_.view;
    if (!v) return false;
    if (ev->type() == QEvent::MouseButtonDblClick && watched == v->viewport()) {
      auto* m = static_cast<QMouseEvent*>(ev);
      QModelIndex i = v->indexAt(m->position().toPoint());
      if (!i.isValid()) return false;
      open(i, m->modifiers());
      return true;
    }
    if (ev->type() != QEvent::KeyPress || watched != v) return false;
    auto* k = static_cast<QKeyEvent*>(ev);
    auto mods = k->modifiers() & ~Qt::KeypadModifier;
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && v->currentIndex().isValid()) {
      open(v->currentIndex(), mods);
      return true;
    }
    if (k->key() == Qt::Key_Delete && mods == Qt::NoModifier) {
      o_.self->command(0x6401);
      return true;
    }
    if ((k->key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
        (k->key() == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
      QModelIndex i = v->currentIndex();
      if (i.isValid()) popup(i, v->visualRect(i).center());
      return true;
    }
    return false;
  }

  void open(const QModelIndex& i, Qt::KeyboardModifiers mods) {
    NodeEventRecord e;
    e.code = NodeEvent::Open;
    e.node = o_.handle(o_.slotOf(i));
    e.newEditor = mods & Qt::ShiftModifier;
    e.headingActs = true;
    e.popupView = o_.viewHandle;
    o_.deliver(e);
  }

  // at: viewport coordinates; the event carries the view's.
  void popup(const QModelIndex& i, QPoint at) {
    NodeEventRecord e;
    e.code = NodeEvent::Popup;
    e.node = o_.handle(o_.slotOf(i));
    e.popupView = o_.viewHandle;
    QPoint p = o_.view->viewport()->mapTo(o_.view.data(), at);
    e.x = p.x();
    e.y = p.y();
    o_.deliver(e);
  }

 private:
  Outline::Impl& o_;
};

}  // namespace

void Outline::Impl::connectView() {
  QTreeView* v = view;
  v->setModel(model.get());
  v->setHeaderHidden(true);
  v->setSelectionMode(QAbstractItemView::ExtendedSelection);
  v->setEditTriggers(QAbstractItemView::EditKeyPressed);
  v->setContextMenuPolicy(Qt::CustomContextMenu);
  auto in = std::make_unique<ViewInput>(*this);
  v->setItemDelegate(new LabelDelegate(*this, in.get()));
  v->setExpandsOnDoubleClick(false);  // a double click opens the node
  v->installEventFilter(in.get());
  v->viewport()->installEventFilter(in.get());
  QObject* ctx = in.get();
  input = std::move(in);

  auto nodeEvent = [this](NodeEvent code, const QModelIndex& i) {
    NodeEventRecord e;
    e.code = code;
    e.node = handle(slotOf(i));
    e.popupView = viewHandle;
    return e;
  };
  QObject::connect(v, &QTreeView::expanded, ctx, [this, nodeEvent](const QModelIndex& i) {
    NodeEventRecord e = nodeEvent(NodeEvent::Expand, i);
    deliver(e);
    // Whatever the class built, the children count as built now.
    if (NodeRec* n = node(e.node)) n->display.style &= ~kNotBuilt;
  });
  QObject::connect(v, &QTreeView::collapsed, ctx, [this, nodeEvent](const QModelIndex& i) {
    NodeEventRecord e = nodeEvent(NodeEvent::Collapse, i);
    deliver(e);
  });
  ViewInput* keys = static_cast<ViewInput*>(ctx);
  QObject::connect(v, &QWidget::customContextMenuRequested, ctx, [this, keys](const QPoint& p) {
    QModelIndex i = view->indexAt(p);
    if (!i.isValid()) i = view->currentIndex();
    if (i.isValid()) keys->popup(i, p);
  });
  QObject::connect(v->selectionModel(), &QItemSelectionModel::selectionChanged, ctx,
                   [this, nodeEvent](const QItemSelection& selected, const QItemSelection&) {
                     std::vector<Node> fresh;
                     for (const QModelIndex& i : selected.indexes()) fresh.push_back(handle(slotOf(i)));
                     for (Node n : fresh) {
                       if (!node(n)) continue;
                       NodeEventRecord e = nodeEvent(NodeEvent::Selected, index(n.slot));
                       deliver(e);
                     }
                     self->updateCommands();
                   });
}

void Outline::Impl::disconnectView() {
  if (!view) return;
  view->removeEventFilter(input.get());
  view->viewport()->removeEventFilter(input.get());
  view->setItemDelegate(new QStyledItemDelegate(view.data()));
  if (view->model() == model.get()) view->setModel(nullptr);
}

}  // namespace outline
